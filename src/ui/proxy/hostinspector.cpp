#include "proxy/hostinspector.h"

#include "domains/domainname.h"
#include "domains/domainstore.h"
#include "domains/domaintablemodel.h"
#include "domains/proxyaddresssource.h"
#include "widgets/contentunavailableview.h"
#include "widgets/groupedform.h"
#include "widgets/uistyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace norvane {

namespace {
QString onOff(bool value)
{
    return value ? HostInspector::tr("On") : HostInspector::tr("Off");
}
} // namespace

HostInspector::HostInspector(QWidget* parent)
    : QWidget(parent)
    , m_stack(new QStackedWidget(this))
    , m_placeholder(new ContentUnavailableView(tr("No Selection"), QStringLiteral("network"),
                                               tr("Select a proxy host to view its details.")))
{
    setObjectName(QStringLiteral("hostInspector"));
    m_placeholder->setObjectName(QStringLiteral("inspectorPlaceholder"));

    auto* form = new GroupedForm;
    form->setObjectName(QStringLiteral("inspectorForm"));
    form->setContentMargins(14, 16, 14, 16);
    FormSection* proxy = form->addSection(tr("Proxy Host"));
    m_domain = proxy->addValueRow(tr("Domain"), QStringLiteral("inspectorDomain"));
    m_status = proxy->addValueRow(tr("Status"), QStringLiteral("inspectorStatus"));
    m_id = proxy->addValueRow(tr("ID"), QStringLiteral("inspectorID"));
    FormSection* forwarding = form->addSection(tr("Forwarding"));
    m_forwardHost = forwarding->addValueRow(tr("Host"), QStringLiteral("inspectorForwardHost"));
    m_port = forwarding->addValueRow(tr("Port"), QStringLiteral("inspectorPort"));
    m_scheme = forwarding->addValueRow(tr("Scheme"), QStringLiteral("inspectorScheme"));
    FormSection* security = form->addSection(tr("Security"));
    m_certificate = security->addValueRow(tr("Certificate"), QStringLiteral("inspectorCertificate"));
    m_forceHTTPS = security->addValueRow(tr("Force HTTPS"), QStringLiteral("inspectorForceHTTPS"));
    m_blockExploits = security->addValueRow(tr("Block Exploits"), QStringLiteral("inspectorBlockExploits"));
    m_access = security->addValueRow(tr("Access"), QStringLiteral("inspectorAccess"));
    FormSection* options = form->addSection(tr("Options"));
    m_http2 = options->addValueRow(tr("HTTP/2"), QStringLiteral("inspectorHTTP2"));
    m_websockets = options->addValueRow(tr("WebSockets"), QStringLiteral("inspectorWebSockets"));

    // Filled in once there is a Domains store to ask.
    m_dnsSection = form->addSection(tr("DNS"));
    m_dnsSection->setObjectName(QStringLiteral("inspectorDNSSection"));
    m_dnsRows = new QWidget;
    m_dnsRows->setObjectName(QStringLiteral("inspectorDNSRows"));
    new QVBoxLayout(m_dnsRows);
    m_dnsRows->layout()->setContentsMargins(0, 0, 0, 0);
    // The form's rows keep a fixed minimum height, which would squeeze a group of several names into one row:
    // this one takes the height of its names.
    m_dnsSection->addWideRow(m_dnsRows)->setMinimumHeight(0);
    m_dnsSection->setVisible(false);

    FormSection* actions = form->addSection();
    m_edit = new QPushButton(tr("Edit Host\u2026"));
    m_edit->setObjectName(QStringLiteral("inspectorEditButton"));
    m_toggle = new QPushButton;
    m_toggle->setObjectName(QStringLiteral("inspectorToggleButton"));
    m_delete = new QPushButton(tr("Delete Host\u2026"));
    m_delete->setObjectName(QStringLiteral("inspectorDeleteButton"));
    for (QPushButton* button : { m_edit, m_toggle, m_delete }) {
        button->setFlat(true);
        // Return presses a focused button here too, not only Space.
        button->setAutoDefault(true);
        button->setCursor(Qt::PointingHandCursor);
        // Without a frame the focus shows as an underline, so keyboard users see where they are.
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 2px 0px; border: none; }"
                                             "QPushButton:focus { text-decoration: underline; }"));
        actions->addWideRow(button);
    }
    // The destructive action reads in red, as the platform marks a destructive role.
    ui::makeLink(m_edit);
    ui::makeLink(m_toggle);
    ui::makeError(m_delete);
    m_edit->setAccessibleDescription(tr("Opens the editor for this host"));
    m_delete->setAccessibleDescription(tr("Asks before deleting this host"));

    m_stack->addWidget(m_placeholder);
    m_stack->addWidget(form);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    QObject::connect(m_edit, &QPushButton::clicked, this, [this] {
        if (m_host)
            Q_EMIT editRequested(*m_host);
    });
    QObject::connect(m_toggle, &QPushButton::clicked, this, [this] {
        if (m_host)
            Q_EMIT toggleRequested(*m_host);
    });
    QObject::connect(m_delete, &QPushButton::clicked, this, [this] {
        if (m_host)
            Q_EMIT deleteRequested(*m_host);
    });

    setHost(std::nullopt);
}

void HostInspector::setHost(const std::optional<ProxyHost>& host)
{
    m_host = host;
    if (!host) {
        m_stack->setCurrentWidget(m_placeholder);
        return;
    }
    const ProxyHost& h = *host;
    FormSection::setValue(m_domain, h.domain());
    FormSection::setValue(m_status, h.enabled ? tr("Enabled") : tr("Disabled"));
    FormSection::setValue(m_id, QString::number(h.id));
    FormSection::setValue(m_forwardHost, h.forwardHost);
    FormSection::setValue(m_port, QString::number(h.forwardPort));
    FormSection::setValue(m_scheme, h.forwardScheme.toUpper());
    FormSection::setValue(m_certificate, h.certificateId >= 1 ? tr("#%1").arg(h.certificateId) : tr("None"));
    FormSection::setValue(m_forceHTTPS, onOff(h.sslForced));
    FormSection::setValue(m_blockExploits, onOff(h.blockExploits));
    FormSection::setValue(m_access, h.accessListId != 0 ? tr("Restricted") : tr("Public"));
    FormSection::setValue(m_http2, onOff(h.http2Support));
    FormSection::setValue(m_websockets, onOff(h.allowWebsocketUpgrade));
    m_toggle->setText(h.enabled ? tr("Disable Host") : tr("Enable Host"));
    m_stack->setCurrentWidget(m_stack->widget(1));
    updateDNS();
}

void HostInspector::setDomainStore(DomainStore* domains)
{
    m_domains = domains;
    if (domains) {
        QObject::connect(domains->model(), &QAbstractItemModel::modelReset, this, &HostInspector::updateDNS);
        QObject::connect(domains, &DomainStore::isRunningChanged, this, &HostInspector::updateDNS);
    }
    updateDNS();
}

void HostInspector::updateDNS()
{
    m_dnsSection->setVisible(m_domains && m_host);
    if (!m_domains || !m_host)
        return;
    // The rows are few (one per name) and made afresh: the names, their statuses and their actions all change.
    // A row's button may be the one whose click led here: it goes once its signal has returned.
    for (QWidget* old : m_dnsRows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    auto* rows = static_cast<QVBoxLayout*>(m_dnsRows->layout());
    const DomainJoin& join = m_domains->model()->join();
    const bool canAct = !m_domains->isRunning();
    const auto addLink = [this](QWidget* row, const QString& text, auto onClick) {
        auto* button = new QPushButton(text, row);
        button->setObjectName(QStringLiteral("inspectorDNSAction"));
        button->setFlat(true);
        button->setAutoDefault(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 2px 0px; border: none; }"
                                             "QPushButton:focus { text-decoration: underline; }"));
        ui::makeLink(button);
        QObject::connect(button, &QPushButton::clicked, this, onClick);
        static_cast<QVBoxLayout*>(row->layout())->addWidget(button);
    };
    for (const QString& name : m_host->domainNames) {
        const QString key = domainKey(name);
        if (key.isEmpty())
            continue;
        auto* row = new QWidget(m_dnsRows);
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(0, 3, 0, 3);
        column->setSpacing(2);
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        auto* nameLabel = new QLabel(name, row);
        nameLabel->setObjectName(QStringLiteral("inspectorDNSName"));
        nameLabel->setTextFormat(Qt::PlainText);
        auto* status = new QLabel(row);
        status->setObjectName(QStringLiteral("inspectorDNSStatus"));
        status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ui::makeSecondary(status);
        line->addWidget(nameLabel, 1);
        line->addWidget(status);
        column->addLayout(line);
        rows->addWidget(row);
        // Shown now rather than when the layout gets to it, so that the group's height below counts it.
        row->show();

        const int index = join.rowOf(key);
        if (isWildcardKey(key) || index < 0) {
            status->setText(tr("Wildcard"));
            status->setToolTip(tr("Serves every name below it that has a DNS record; no record is made for it."));
            continue;
        }
        const DomainRow& domain = join.rows()[size_t(index)];
        status->setText(DomainStatuses::title(domain.status));
        const QString recordNote = join.recordNote(domain);
        const QString note = domain.status == DomainStatus::pointsElsewhere && !recordNote.isEmpty()
            ? recordNote
            : DomainStatuses::explanation(domain.status);
        status->setToolTip(note.toHtmlEscaped());
        if (!canAct)
            continue;
        if (domain.status == DomainStatus::hostDisabled && join.hosts().at(domain.host).id == m_host->id) {
            addLink(row, tr("Enable Host"), [this] {
                if (m_host)
                    Q_EMIT toggleRequested(*m_host);
            });
            continue;
        }
        const std::optional<DomainAction> fix = DomainActions::fixing(domain.status);
        if (!fix || (*fix == DomainAction::createRecords && !m_domains->canCreateRecords()))
            continue;
        // Only an action that would change something is offered.
        if (m_domains->plan(*fix, { key }).changes.isEmpty())
            continue;
        addLink(row, DomainActions::title(*fix), [this, fix, key] { Q_EMIT domainActionRequested(*fix, { key }); });
    }
    if (!m_domains->proxyAddress()->isKnown()) {
        auto* unknown = new QLabel(tr("Enter the proxy's address on the Domains page."), m_dnsRows);
        unknown->setObjectName(QStringLiteral("inspectorDNSNote"));
        unknown->setWordWrap(true);
        ui::makeSecondary(unknown);
        rows->addWidget(unknown);
        unknown->show();
    }
}

} // namespace norvane
