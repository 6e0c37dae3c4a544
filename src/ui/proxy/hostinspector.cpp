#include "proxy/hostinspector.h"

#include "widgets/contentunavailableview.h"
#include "widgets/displaytext.h"
#include "widgets/groupedform.h"
#include "widgets/uistyle.h"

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
    m_caching = options->addValueRow(tr("Cache Assets"), QStringLiteral("inspectorCaching"));
    m_hsts = options->addValueRow(tr("HSTS"), QStringLiteral("inspectorHSTS"));
    m_trust = options->addValueRow(tr("Trust Forwarded Proto"), QStringLiteral("inspectorTrustForwardedProto"));
    m_locations = options->addValueRow(tr("Custom Locations"), QStringLiteral("inspectorLocations"));
    m_advanced = options->addValueRow(tr("Advanced Config"), QStringLiteral("inspectorAdvancedConfig"));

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

void HostInspector::setAccessLists(const QList<AccessListName>& lists)
{
    m_accessLists = lists;
    setHost(m_host);
}

void HostInspector::setHost(const std::optional<ProxyHost>& host)
{
    m_host = host;
    if (!host) {
        m_stack->setCurrentWidget(m_placeholder);
        return;
    }
    const ProxyHost& h = *host;
    FormSection::setValue(m_domain, displayName(h.domain()));
    FormSection::setValue(m_status, h.enabled ? tr("Enabled") : tr("Disabled"));
    FormSection::setValue(m_id, QString::number(h.id));
    FormSection::setValue(m_forwardHost, displayText(h.forwardHost));
    FormSection::setValue(m_port, QString::number(h.forwardPort));
    FormSection::setValue(m_scheme, displayText(h.forwardScheme.toUpper()));
    FormSection::setValue(m_certificate, h.certificateId >= 1 ? tr("#%1").arg(h.certificateId) : tr("None"));
    FormSection::setValue(m_forceHTTPS, onOff(h.sslForced));
    FormSection::setValue(m_blockExploits, onOff(h.blockExploits));
    QString access = h.accessListId != 0 ? tr("Restricted") : tr("Public");
    for (const AccessListName& list : std::as_const(m_accessLists))
        if (h.accessListId != 0 && list.id == h.accessListId)
            access = displayName(list.name);
    FormSection::setValue(m_access, access);
    FormSection::setValue(m_http2, onOff(h.http2Support));
    FormSection::setValue(m_websockets, onOff(h.allowWebsocketUpgrade));
    FormSection::setValue(m_caching, onOff(h.cachingEnabled));
    FormSection::setValue(m_hsts,
                          !h.hstsEnabled         ? onOff(false)
                              : h.hstsSubdomains ? tr("On, with subdomains")
                                                 : onOff(true));
    FormSection::setValue(m_trust, onOff(h.trustForwardedProto.value_or(false)));
    FormSection::rowOf(m_trust)->setVisible(h.trustForwardedProto.has_value());
    QStringList paths;
    for (const ProxyLocation& location : h.locations)
        paths.append(displayText(location.path));
    FormSection::setValue(m_locations, paths.isEmpty() ? tr("None") : paths.join(QStringLiteral(", ")));
    FormSection::setValue(m_advanced, h.advancedConfig.trimmed().isEmpty() ? tr("None") : tr("Custom"));
    m_toggle->setText(h.enabled ? tr("Disable Host") : tr("Enable Host"));
    m_stack->setCurrentWidget(m_stack->widget(1));
}

} // namespace norvane
