/*
 * Shows the details of one proxy host as read-only rows with three buttons below, or a placeholder
 * when no host is selected. The constructor builds both pages of a stack once, and setHost() then
 * fills the rows and picks the page. The buttons change nothing themselves: each emits a request
 * carrying the host last given to setHost(), and the new state appears only when setHost() is
 * called again.
 */
#include "hostinspector.h"

#include "contentunavailableview.h"
#include "groupedform.h"
#include "uistyle.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace norvane {

namespace {
QString onOff(bool value)
{
    return value ? QStringLiteral("On") : QStringLiteral("Off");
}
} // namespace

HostInspector::HostInspector(QWidget* parent)
    : QWidget(parent)
    , m_stack(new QStackedWidget(this))
    , m_placeholder(new ContentUnavailableView(QStringLiteral("No Selection"), QStringLiteral("network"),
                                               QStringLiteral("Select a proxy host to view its details.")))
{
    setObjectName(QStringLiteral("hostInspector"));
    m_placeholder->setObjectName(QStringLiteral("inspectorPlaceholder"));

    auto* form = new GroupedForm;
    form->setObjectName(QStringLiteral("inspectorForm"));
    form->setContentMargins(14, 16, 14, 16);
    FormSection* proxy = form->addSection(QStringLiteral("Proxy Host"));
    // The value widgets returned by addValueRow are kept as members, because setHost() rewrites
    // their texts for each host instead of building the form anew.
    m_domain = proxy->addValueRow(QStringLiteral("Domain"), QStringLiteral("inspectorDomain"));
    m_status = proxy->addValueRow(QStringLiteral("Status"), QStringLiteral("inspectorStatus"));
    m_id = proxy->addValueRow(QStringLiteral("ID"), QStringLiteral("inspectorID"));
    FormSection* forwarding = form->addSection(QStringLiteral("Forwarding"));
    m_forwardHost = forwarding->addValueRow(QStringLiteral("Host"), QStringLiteral("inspectorForwardHost"));
    m_port = forwarding->addValueRow(QStringLiteral("Port"), QStringLiteral("inspectorPort"));
    m_scheme = forwarding->addValueRow(QStringLiteral("Scheme"), QStringLiteral("inspectorScheme"));
    FormSection* security = form->addSection(QStringLiteral("Security"));
    m_certificate = security->addValueRow(QStringLiteral("Certificate"), QStringLiteral("inspectorCertificate"));
    m_forceHTTPS = security->addValueRow(QStringLiteral("Force HTTPS"), QStringLiteral("inspectorForceHTTPS"));
    m_blockExploits = security->addValueRow(QStringLiteral("Block Exploits"), QStringLiteral("inspectorBlockExploits"));
    m_access = security->addValueRow(QStringLiteral("Access"), QStringLiteral("inspectorAccess"));
    FormSection* options = form->addSection(QStringLiteral("Options"));
    m_http2 = options->addValueRow(QStringLiteral("HTTP/2"), QStringLiteral("inspectorHTTP2"));
    m_websockets = options->addValueRow(QStringLiteral("WebSockets"), QStringLiteral("inspectorWebSockets"));

    FormSection* actions = form->addSection();
    m_edit = new QPushButton(QStringLiteral("Edit Host\u2026"));
    m_edit->setObjectName(QStringLiteral("inspectorEditButton"));
    // Created without a text, since its wording depends on whether the host is enabled; setHost()
    // supplies it.
    m_toggle = new QPushButton;
    m_toggle->setObjectName(QStringLiteral("inspectorToggleButton"));
    m_delete = new QPushButton(QStringLiteral("Delete Host\u2026"));
    m_delete->setObjectName(QStringLiteral("inspectorDeleteButton"));
    for (QPushButton* button : { m_edit, m_toggle, m_delete }) {
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 2px 0px; border: none; }"));
        actions->addWideRow(button);
    }
    // The destructive action reads in red, as the platform marks a destructive role.
    ui::makeLink(m_edit);
    ui::makeLink(m_toggle);
    ui::makeError(m_delete);

    // The order matters: the placeholder takes index 0 and the form index 1, and setHost() reaches
    // the form by that index. Adding a page before the form would make it show the wrong one.
    m_stack->addWidget(m_placeholder);
    m_stack->addWidget(form);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    // The host is looked up at the time of the click, not when the connection is made, so the
    // request concerns the host now on display. Without a host the click does nothing; the other
    // two buttons follow the same rule.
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

    // Starts on the placeholder. This comes last because setHost() needs the stack and its pages
    // to be in place.
    setHost(std::nullopt);
}

void HostInspector::setHost(const std::optional<ProxyHost>& host)
{
    // Stored before the empty case is handled, so that clearing the selection also clears what the
    // buttons would send.
    m_host = host;
    // The rows keep the previous host's texts behind the placeholder. They are not seen, as the
    // form comes back only after every row has been rewritten.
    if (!host) {
        m_stack->setCurrentWidget(m_placeholder);
        return;
    }
    const ProxyHost& h = *host;
    m_domain->setText(h.domain());
    m_status->setText(h.enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
    m_id->setText(QString::number(h.id));
    m_forwardHost->setText(h.forwardHost);
    m_port->setText(QString::number(h.forwardPort));
    m_scheme->setText(h.forwardScheme.toUpper());
    // Certificate IDs count from 1 here: 7 reads "#7", while 0 or a negative number reads "None".
    m_certificate->setText(h.certificateId >= 1 ? QStringLiteral("#") + QString::number(h.certificateId)
                                                : QStringLiteral("None"));
    m_forceHTTPS->setText(onOff(h.sslForced));
    m_blockExploits->setText(onOff(h.blockExploits));
    // Any access list other than 0 counts as a restriction; the row does not say which list it is.
    m_access->setText(h.accessListId != 0 ? QStringLiteral("Restricted") : QStringLiteral("Public"));
    m_http2->setText(onOff(h.http2Support));
    m_websockets->setText(onOff(h.allowWebsocketUpgrade));
    // The button names the change it asks for, the opposite of the Status row: an enabled host
    // reads "Enabled" there and "Disable Host" here.
    m_toggle->setText(h.enabled ? QStringLiteral("Disable Host") : QStringLiteral("Enable Host"));
    // The form is brought forward last, once its texts belong to the new host.
    m_stack->setCurrentWidget(m_stack->widget(1));
}

} // namespace norvane
