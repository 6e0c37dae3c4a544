/*
 * Builds a summary of the proxy server as a form of labels and refills it from the store. The
 * constructor makes the labels once and keeps pointers to them; after that one slot, update(),
 * rereads the store and rewrites the values, whichever signal fired. The counts of the other kinds
 * are matched to their labels by position. The page changes nothing in the store: its button only
 * emits connectRequested.
 */
#include "proxy/serveroverview.h"

#include "proxy/nginxcollection.h"
#include "proxy/nginxlistpage.h"
#include "proxy/proxystore.h"
#include "widgets/displaytext.h"
#include "widgets/groupedform.h"
#include "widgets/icons.h"
#include "widgets/uistyle.h"
#include "widgets/workspaceguard.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace norvane {

// store must not be null: its kinds are read and its signals connected without a check. The first
// update() comes last, once the labels it writes to exist.
ServerOverview::ServerOverview(ProxyStore* store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("overviewPage"));
    auto* form = new GroupedForm(this);
    form->setContentMargins(24, 20, 24, 20);

    FormSection* server = form->addSection(tr("Server"));
    m_name = server->addValueRow(tr("Name"), QStringLiteral("overviewName"));
    m_connection = server->addValueRow(tr("Connection"), QStringLiteral("overviewConnection"));
    m_url = server->addValueRow(tr("URL"), QStringLiteral("overviewURL"));
    // The whole row is kept besides the value label, so that update() can hide the caption
    // together with the address.
    m_urlRow = FormSection::rowOf(m_url);
    auto* connect = new QPushButton(symbolIcon(QStringLiteral("server.rack")), tr("Connect to Server\u2026"));
    connect->setObjectName(QStringLiteral("overviewConnectButton"));
    connect->setAccessibleName(tr("Connect to Server"));
    // Outside a dialog a push button answers only the space bar by default; with autoDefault,
    // Enter and Return press it too while it has focus.
    connect->setAutoDefault(true);
    auto* buttonRow = new QWidget;
    auto* buttonLayout = new QHBoxLayout(buttonRow);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->addWidget(connect);
    buttonLayout->addStretch(1);
    server->addWideRow(buttonRow);

    FormSection* configuration = form->addSection(tr("Configuration"));
    m_hosts = configuration->addValueRow(tr("Proxy Hosts"), QStringLiteral("overviewProxyHosts"));
    m_enabled = configuration->addValueRow(tr("Enabled Hosts"), QStringLiteral("overviewEnabledHosts"));
    // Enabled hosts whose configuration nginx refused: counted among the enabled, yet not served.
    m_offline = configuration->addValueRow(tr("Offline Hosts"), QStringLiteral("overviewOfflineHosts"));
    m_ssl = configuration->addValueRow(tr("Hosts with SSL"), QStringLiteral("overviewHostsWithSSL"));
    m_certificates = configuration->addValueRow(tr("Certificates"), QStringLiteral("overviewCertificates"));
    m_expiring
        = configuration->addValueRow(tr("Expiring within 30 Days"), QStringLiteral("overviewExpiringCertificates"));
    // Labels are appended in the order of all(), which update() relies on to pair counts with
    // kinds. The object name is the prefix plus the stem with its first letter raised: a stem
    // "streams" would give "overviewStreams".
    for (NginxCollectionBase* collection : store->kinds().all()) {
        const QString stem = NginxListPage::stem(*collection);
        m_kindCounts.append(configuration->addValueRow(
            collection->title(), QStringLiteral("overview") + stem.left(1).toUpper() + stem.mid(1)));
        QObject::connect(collection, &NginxCollectionBase::itemsChanged, this, &ServerOverview::update);
    }

    m_demoNote = form->addSection();
    m_demoNote->setObjectName(QStringLiteral("overviewDemoSection"));
    auto* note = new QLabel(tr("This workspace contains sample hosts. Changes are stored locally. Connect "
                               "to a Nginx Proxy Manager server to manage its configuration."));
    note->setObjectName(QStringLiteral("overviewDemoNote"));
    note->setWordWrap(true);
    ui::makeSecondary(note);
    m_demoNote->addWideRow(note);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);

    QObject::connect(connect, &QPushButton::clicked, this, &ServerOverview::connectRequested);
    // One list can hold these signals because they share a type, a member function without
    // arguments. A signal with a parameter needs its own connect call.
    for (auto signal : std::initializer_list<void (ProxyStore::*)()>{
             &ProxyStore::hostsChanged, &ProxyStore::certificatesChanged, &ProxyStore::isDemoChanged,
             &ProxyStore::serverNameChanged, &ProxyStore::baseURLChanged, &ProxyStore::connectingChanged }) {
        QObject::connect(store, signal, this, &ServerOverview::update);
    }
    update();
}

// Hides QWidget::update(), so a bare update() in this class refills the labels and does not
// schedule a repaint.
void ServerOverview::update()
{
    if (!m_store)
        return;
    const QList<ProxyHost>& hosts = m_store->hosts();
    const bool demo = m_store->isDemo();
    FormSection::setValue(m_name, displayText(m_store->serverName()));
    // Connecting outranks demo, so a connect begun in the demo workspace shows its progress here;
    // "Connected" is what remains when neither holds.
    FormSection::setValue(m_connection,
                          m_store->isConnecting() ? connectingText(*m_store)
                              : demo              ? tr("Demo")
                                                  : tr("Connected"));
    FormSection::setValue(m_url, displayText(m_store->baseURL()));
    m_urlRow->setVisible(!demo);
    FormSection::setValue(m_hosts, QString::number(hosts.size()));
    // One pass over the hosts for the three counts: the list may be long and this runs on several signals.
    qsizetype enabled = 0, offline = 0, ssl = 0;
    for (const ProxyHost& host : hosts) {
        enabled += host.enabled ? 1 : 0;
        offline += host.isOffline() ? 1 : 0;
        // SSL is counted whether or not the host is enabled. An enabled host with certificate 5,
        // an enabled one with 0 and a disabled one with 7 give 2 enabled and 2 with SSL.
        ssl += host.certificateId > 0 ? 1 : 0;
    }
    FormSection::setValue(m_enabled, QString::number(enabled));
    FormSection::setValue(m_offline, QString::number(offline));
    FormSection::setValue(m_ssl, QString::number(ssl));
    FormSection::setValue(m_certificates, QString::number(m_store->certificates().size()));
    FormSection::setValue(m_expiring, QString::number(m_store->expiringCertificateCount()));
    const QList<NginxCollectionBase*> kinds = m_store->kinds().all();
    // Both sizes bound the loop: a kind without a label made in the constructor is passed over,
    // not read out of range.
    for (qsizetype i = 0; i < kinds.size() && i < m_kindCounts.size(); ++i)
        FormSection::setValue(m_kindCounts.at(i), QString::number(kinds.at(i)->size()));
    m_demoNote->setVisible(demo);
}

} // namespace norvane
