/*
 * Ties a check box to whether the domain store can create records, and creates a new host's
 * records when asked. Changes of site or proxy address and calls to setLocked() all go through
 * update(), which sets the box's state and announces the label. The caller is expected to ask
 * isWanted(), and to call createRecords() once the host exists.
 */
#include "domains/newhostdnsoption.h"

#include "domains/domainstore.h"
#include "domains/domaintablemodel.h"
#include "domains/proxyaddresssource.h"
#include "unifi/unifistore.h"

#include <QCheckBox>

namespace norvane {

NewHostDNSOption::NewHostDNSOption(DomainStore* domains, QCheckBox* toggle, QObject* parent)
    : QObject(parent)
    , m_domains(domains)
    , m_toggle(toggle)
{
    // The starting tick is set here because update() only ever clears it. The store must not be
    // null at this point, though later calls allow for it having gone.
    m_toggle->setChecked(domains->canCreateRecords());
    if (UniFiStore* unifi = domains->unifiStore()) {
        connect(unifi, &UniFiStore::selectedSiteIDChanged, this, &NewHostDNSOption::update);
        connect(unifi, &UniFiStore::sitesChanged, this, &NewHostDNSOption::update);
    }
    connect(domains->proxyAddress(), &ProxyAddressSource::addressChanged, this, &NewHostDNSOption::update);
    update();
}

QString NewHostDNSOption::label() const
{
    const QString site = m_domains ? m_domains->siteName() : QString();
    //: %1 is the UniFi site's name.
    return site.isEmpty() ? tr("Create DNS records") : tr("Create DNS records on %1").arg(site);
}

bool NewHostDNSOption::isWanted() const
{
    return m_domains && m_domains->canCreateRecords() && m_toggle->isChecked();
}

void NewHostDNSOption::setLocked(bool locked)
{
    m_locked = locked;
    update();
}

void NewHostDNSOption::update()
{
    const bool possible = m_domains && m_domains->canCreateRecords();
    // Losing the site or the address clears the tick, even while locked. When they come back the
    // box becomes available again but stays unticked until the user ticks it.
    if (!possible)
        m_toggle->setChecked(false);
    m_toggle->setEnabled(possible && !m_locked);
    m_toggle->setToolTip(possible ? QString() : tr("Needs the proxy's address and a UniFi site"));
    m_toggle->setAccessibleName(label());
    Q_EMIT labelChanged(label());
}

// The host is taken by value because the coroutine may outlast the caller's own copy. The result
// is empty when nothing failed, and also when the store is gone.
QCoro::Task<QString> NewHostDNSOption::createRecords(ProxyHost host)
{
    QPointer<DomainStore> domains = m_domains;
    QStringList lines;
    const auto failed = [&lines](const QString& name, const QString& reason) {
        //: %1 is a domain name, %2 why its DNS record was not created.
        const QString line = tr("The proxy host was created, but the DNS record for %1 was not: %2").arg(name, reason);
        // The same failure for the same name is listed once, for example when a host repeats a
        // name.
        if (!lines.contains(line))
            lines.append(line);
    };
    if (!domains)
        co_return QString();
    // Names that already have a record keep it; one that answers elsewhere is worth a word.
    const DomainJoin& join = domains->model()->join();
    for (const QString& name : std::as_const(host.domainNames)) {
        const int row = join.rowOf(name);
        if (row >= 0 && join.rows()[size_t(row)].status == DomainStatus::pointsElsewhere)
            failed(name, tr("The name already has a DNS record that does not point to the proxy."));
    }
    // The join is read before this point only: the run may change the model while the coroutine is
    // suspended.
    const DomainPlan plan = domains->planForHost(host);
    const DomainRunResult result = co_await domains->run(plan);
    for (const DomainFailure& failure : result.failures)
        failed(failure.domain, failure.reason);
    co_return lines.join(u'\n');
}

} // namespace norvane
