/*
 * Shows one proxy host as rows of read-only text with buttons for acting on it, or a placeholder
 * when there is none. The constructor builds both pages once; setHost() then keeps its own copy of
 * the host, rewrites the row values and picks the page. The buttons change no host themselves:
 * they emit a signal carrying the stored copy, and the rows change only when setHost() runs again.
 * The DNS group gets the same host and a store of its own, and its requests are passed on as
 * signals too.
 */
#include "proxy/hostinspector.h"

#include "domains/hostdnsgroup.h"
#include "widgets/contentunavailableview.h"
#include "widgets/displaytext.h"
#include "widgets/flatbutton.h"
#include "widgets/groupedform.h"
#include "widgets/uistyle.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace norvane {

namespace {
// Goes through HostInspector::tr() because a free function has no tr() of its own, so the words
// share the class's translation context.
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
    m_nginxError = proxy->addValueRow(tr("Nginx Error"), QStringLiteral("inspectorNginxError"));
    // The message is running text that may take several lines, so it wraps and starts at the left.
    m_nginxError->setWordWrap(true);
    m_nginxError->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_id = proxy->addValueRow(tr("ID"), QStringLiteral("inspectorID"));
    // Why the host as the server sent it cannot be saved unchanged; shown only then.
    m_problem = new QLabel;
    m_problem->setObjectName(QStringLiteral("inspectorProblem"));
    // The text is shown as written: without this, QLabel's automatic detection could render parts
    // of it as rich text.
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setWordWrap(true);
    m_problem->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_problem->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_problem->setAccessibleName(tr("Problem"));
    ui::makeError(m_problem);
    proxy->addControlRow(tr("Problem"), m_problem);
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

    // Shown once there is a Domains store to ask. The form's rows keep a fixed minimum height, which would
    // squeeze several names into one row: this one takes the height of its names.
    FormSection* dns = form->addSection(tr("DNS"));
    dns->setObjectName(QStringLiteral("inspectorDNSSection"));
    m_dns = new HostDNSGroup;
    dns->addWideRow(m_dns)->setMinimumHeight(0);
    dns->setVisible(false);
    // The section starts hidden and follows the group from here on, so its title does not stand
    // over an empty group.
    QObject::connect(m_dns, &HostDNSGroup::shownChanged, dns, &QWidget::setVisible);
    QObject::connect(m_dns, &HostDNSGroup::domainActionRequested, this, &HostInspector::domainActionRequested);
    // The group's request to enable the host takes the same path as the toggle button, so whoever
    // handles toggleRequested() needs no second case.
    QObject::connect(m_dns, &HostDNSGroup::enableHostRequested, this, [this] {
        if (m_host)
            Q_EMIT toggleRequested(*m_host);
    });
    // New buttons wait as the old ones did while a side connects. They join the end of the window's tab chain;
    // Tab reaches them where they are shown, after the value above the group (selectable by click, so it can
    // anchor them, yet no tab stop itself) and before Edit.
    QObject::connect(m_dns, &HostDNSGroup::rebuilt, this, [this] {
        // Each call places one button right after the previous one, so with actions A and B the
        // chain becomes the Advanced Config value, A, B. Starting from the same anchor on each
        // rebuild keeps that order.
        QWidget* previous = m_advanced;
        for (QWidget* action : m_dns->actions()) {
            action->setEnabled(m_domainFixes);
            QWidget::setTabOrder(previous, action);
            previous = action;
        }
    });

    FormSection* actions = form->addSection();
    m_edit = new FlatButton(FlatButton::Look::Link, tr("Edit Host\u2026"));
    m_edit->setObjectName(QStringLiteral("inspectorEditButton"));
    // The text stays empty until setHost() knows whether the host is enabled.
    m_toggle = new FlatButton(FlatButton::Look::Link, QString());
    m_toggle->setObjectName(QStringLiteral("inspectorToggleButton"));
    m_delete = new FlatButton(FlatButton::Look::Link, tr("Delete Host\u2026"));
    m_delete->setObjectName(QStringLiteral("inspectorDeleteButton"));
    for (QPushButton* button : { m_edit, m_toggle, m_delete }) {
        // Return presses a focused button here too, not only Space.
        button->setAutoDefault(true);
        actions->addWideRow(button);
    }
    // The destructive action reads in red, as the platform marks a destructive role.
    ui::markDestructive(m_delete);
    m_edit->setAccessibleDescription(tr("Opens the editor for this host"));
    m_delete->setAccessibleDescription(tr("Asks before deleting this host"));

    // The order matters: setHost() reaches the form as widget 1 of the stack, so the placeholder
    // has to be added first.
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

    // Starts on the placeholder, through the same path a cleared selection takes.
    setHost(std::nullopt);
}

// Runs setHost() again with the host it already has, because the Access row's name is looked up
// there and not kept apart. The lists may therefore arrive before or after the host.
void HostInspector::setAccessLists(const QList<AccessList>& lists)
{
    m_accessLists = lists;
    setHost(m_host);
}

void HostInspector::setDomainStore(DomainStore* domains)
{
    m_dns->setDomainStore(domains);
}

void HostInspector::setChangesAllowed(bool hostChanges, bool domainFixes)
{
    for (QPushButton* button : { m_edit, m_toggle, m_delete })
        button->setEnabled(hostChanges);
    // The DNS buttons can be replaced later, so their flag is also stored for the rebuilt handler;
    // the three host buttons are made once and need only be set here.
    m_domainFixes = domainFixes;
    for (QWidget* action : m_dns->actions())
        action->setEnabled(domainFixes);
}

void HostInspector::setHost(const std::optional<ProxyHost>& host)
{
    m_host = host;
    // The DNS group is told before the early return, so that it also learns when there is no host.
    // The rows are not touched in that case and keep their old text behind the placeholder.
    m_dns->setHost(host);
    if (!host) {
        m_stack->setCurrentWidget(m_placeholder);
        return;
    }
    const ProxyHost& h = *host;
    // Every name the host answers for, one a line; the row says how many there are.
    QStringList names;
    for (const QString& name : h.domainNames)
        names.append(displayName(name));
    FormSection::setValue(m_domain, names.isEmpty() ? displayName(h.domain()) : names.join(QLatin1Char('\n')));
    // The row's title is found by its object name and set on each call, so going from three names
    // to one brings back the singular.
    if (auto* label = FormSection::rowOf(m_domain)->findChild<QLabel*>(QStringLiteral("rowLabel")))
        label->setText(names.size() > 1 ? tr("Domains") : tr("Domain"));
    // Offline is tested first, so a host that is enabled but offline reads Offline.
    const QString status = h.isOffline() ? tr("Offline") : h.enabled ? tr("Enabled") : tr("Disabled");
    FormSection::setValue(m_status, status);
    // Enabled, yet not served: nginx refused the configuration, and its words say why.
    FormSection::setValue(m_nginxError, h.nginxError.isEmpty() ? tr("No details given") : displayLines(h.nginxError));
    FormSection::rowOf(m_nginxError)->setVisible(h.isOffline());
    FormSection::setValue(m_id, QString::number(h.id));
    FormSection::setValue(m_forwardHost, displayText(h.forwardHost));
    FormSection::setValue(m_port, QString::number(h.forwardPort));
    const std::optional<QString> problem = h.problem();
    FormSection::setValue(m_problem, problem.value_or(QString()));
    FormSection::rowOf(m_problem)->setVisible(problem.has_value());
    FormSection::setValue(m_scheme, displayText(h.forwardScheme.toUpper()));
    // Only ids from 1 up name a certificate: 7 reads as #7, while 0 or a negative id reads as
    // None.
    FormSection::setValue(m_certificate, h.certificateId >= 1 ? tr("#%1").arg(h.certificateId) : tr("None"));
    FormSection::setValue(m_forceHTTPS, onOff(h.sslForced));
    FormSection::setValue(m_blockExploits, onOff(h.blockExploits));
    // An id of 0 means no access list and reads Public. Another id reads as the list's name if
    // setAccessLists() supplied it, else as Restricted, so with id 3 and no list 3 known the row
    // still shows that access is limited.
    QString access = h.accessListId != 0 ? tr("Restricted") : tr("Public");
    for (const AccessList& list : std::as_const(m_accessLists))
        if (h.accessListId != 0 && list.id == h.accessListId)
            access = displayName(list.name);
    FormSection::setValue(m_access, access);
    FormSection::setValue(m_http2, onOff(h.http2Support));
    FormSection::setValue(m_websockets, onOff(h.allowWebsocketUpgrade));
    FormSection::setValue(m_caching, onOff(h.cachingEnabled));
    // The subdomains flag counts only with HSTS on: a host with HSTS off and subdomains set still
    // reads Off.
    FormSection::setValue(m_hsts,
                          !h.hstsEnabled         ? onOff(false)
                              : h.hstsSubdomains ? tr("On, with subdomains")
                                                 : onOff(true));
    // An unset value hides the row, which keeps it apart from a value of false, shown as Off.
    FormSection::setValue(m_trust, onOff(h.trustForwardedProto.value_or(false)));
    FormSection::rowOf(m_trust)->setVisible(h.trustForwardedProto.has_value());
    QStringList paths;
    for (const ProxyLocation& location : h.locations)
        paths.append(displayText(location.path));
    FormSection::setValue(m_locations, paths.isEmpty() ? tr("None") : paths.join(QStringLiteral(", ")));
    // Text of only whitespace counts as no configuration.
    FormSection::setValue(m_advanced, h.advancedConfig.trimmed().isEmpty() ? tr("None") : tr("Custom"));
    // Follows the enabled flag and not the status row, so an enabled host that is offline still
    // offers to be disabled.
    m_toggle->setText(h.enabled ? tr("Disable Host") : tr("Enable Host"));
    m_stack->setCurrentWidget(m_stack->widget(1));
}

} // namespace norvane
