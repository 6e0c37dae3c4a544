/*
 * Plans the DNS changes for the proxy's names and carries them out through the UniFi store. plan()
 * builds a list of changes from the table model's join, and run() works through such a list as a
 * coroutine, waiting for each change before the next and collecting successes and failures in one
 * result. Two flags steer this: m_running turns a second run away, and m_stopRequested, set by
 * stop(), is read between changes.
 */
#include "domains/domainstore.h"

#include "common/domainname.h"
#include "common/serviceerror.h"
#include "domains/domainjoin.h"
#include "domains/domaintablemodel.h"
#include "domains/proxyaddresssource.h"
#include "proxy/proxystore.h"
#include "unifi/unifistore.h"

#include <QCoreApplication>

namespace norvane {

namespace {

QString reasonOf(const std::exception_ptr& failure)
{
    return failureText(failure, QCoreApplication::translate("norvane::DomainStore", "The request failed."));
}

bool holdsRecord(const UniFiStore& store, const QString& id)
{
    // After a delete, run() takes a record that is still listed as one that was not removed.
    return std::any_of(store.records().cbegin(), store.records().cend(),
                       [&id](const DNSRecord& record) { return record.id == id; });
}

} // namespace

// The address source is declared before the model, so it exists when the model is given it. Both
// are children of this object and are deleted with it.
DomainStore::DomainStore(ProxyStore* proxy, UniFiStore* unifi, QSettings* settings, QObject* parent)
    : QObject(parent)
    , m_proxy(proxy)
    , m_unifi(unifi)
    , m_address(new ProxyAddressSource(proxy, settings, this))
    , m_model(new DomainTableModel(proxy, unifi, m_address, this))
{
}

DomainStore::~DomainStore() = default;

ProxyStore* DomainStore::proxyStore() const
{
    return m_proxy;
}

UniFiStore* DomainStore::unifiStore() const
{
    return m_unifi;
}

QString DomainStore::siteName() const
{
    if (!m_unifi)
        return QString();
    for (const UniFiSite& site : m_unifi->sites()) {
        if (site.id == m_unifi->selectedSiteID())
            return site.name;
    }
    return QString();
}

bool DomainStore::canCreateRecords() const
{
    return m_address->isKnown() && m_unifi && !m_unifi->selectedSiteID().isEmpty();
}

DomainPlan DomainStore::plan(DomainAction action, const QStringList& names) const
{
    // While the model is still indexing a long host list, this join is that of the list before.
    return DomainPlan::make(action, m_model->join(), names);
}

DomainPlan DomainStore::planForHost(const ProxyHost& host) const
{
    return plan(DomainAction::createRecords, host.domainNames);
}

void DomainStore::stop()
{
    // With no run in progress the request is dropped.
    if (m_running)
        m_stopRequested = true;
}

void DomainStore::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    Q_EMIT isRunningChanged();
}

// The plan is taken by value so that it lives in the coroutine's frame; the references into its
// changes stay valid across each co_await.
QCoro::Task<DomainRunResult> DomainStore::run(DomainPlan plan)
{
    DomainRunResult result;
    result.total = int(plan.changes.size());
    if (m_running) {
        const QString busy = tr("Wait for the DNS changes in progress to finish.");
        for (const DomainChange& change : std::as_const(plan.changes))
            result.failures.append({ change.domain, busy });
        co_return result;
    }
    setRunning(true);
    m_stopRequested = false;
    // Either object can be deleted while a change is awaited, so these guards are checked before
    // members are used again.
    const QPointer<DomainStore> self(this);
    const QPointer<UniFiStore> unifi = m_unifi;

    for (qsizetype i = 0; i < plan.changes.size(); ++i) {
        const DomainChange& change = plan.changes.at(i);
        // Goes on instead of leaving the loop, so every remaining change is listed as failed.
        if (!self || !unifi) {
            result.failures.append({ change.domain, tr("The window was closed.") });
            continue;
        }
        // Changes not reached count neither as done nor as failed: a stop during the second of
        // five, both successful, gives done 2, no failures and total 5.
        if (m_stopRequested) {
            result.stopped = true;
            break;
        }
        Q_EMIT progressChanged(int(i), result.total, change.domain);
        std::exception_ptr failure;
        QString reason;
        try {
            if (change.kind == DomainChange::Kind::remove) {
                // The store reports a failed delete through its error text rather than to its caller; the
                // reason goes into this run's summary instead, and the text is put back as it was.
                const QString errorBefore = unifi->error();
                const DNSRecord record = change.record;
                co_await unifi->deleteRecord(record);
                // Checked before the error text is read, as the store may have gone during the
                // wait.
                if (!unifi) {
                    reason = tr("The window was closed.");
                } else if (const bool refused = unifi->error() != errorBefore && !unifi->error().isEmpty();
                           refused || holdsRecord(*unifi, record.id)) {
                    // A record deleted elsewhere leaves the list and is refused all the same: it says so.
                    reason = refused
                        ? unifi->error()
                        : QCoreApplication::translate("norvane::UniFiStore", "Wait for the current request to finish.");
                    unifi->setError(errorBefore);
                }
            } else {
                const DNSRecord record = change.record;
                const bool isNew = change.kind == DomainChange::Kind::create;
                co_await unifi->save(record, isNew);
            }
        } catch (...) {
            // Kept for after the try block, so one failed change does not end the loop.
            failure = std::current_exception();
        }
        if (failure)
            reason = reasonOf(failure);
        if (reason.isEmpty())
            ++result.done;
        else
            result.failures.append({ change.domain, reason });
    }
    if (self) {
        // After a stop the first number stays below the total, such as 2 of 5.
        Q_EMIT progressChanged(result.done + int(result.failures.size()), result.total, QString());
        m_stopRequested = false;
        setRunning(false);
    }
    co_return result;
}

} // namespace norvane
