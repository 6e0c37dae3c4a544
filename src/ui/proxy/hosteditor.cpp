/*
 * Builds the modal sheet that creates or edits one proxy host and saves it through the store. Most
 * controls write straight into the working copy m_host, while the domain names and the port stay
 * text in their fields until save() parses them. Changes that affect validity or availability go
 * through updateEnablement(), which decides what is enabled, shown and reported. The constructor
 * has to create the widgets before it fills the pickers and runs that method. save() is a
 * coroutine that can outlive the sheet, and after a creation that is unconfirmed or left DNS
 * problems the sheet can only be closed.
 */
#include "proxy/hosteditor.h"

#include "common/detachedtask.h"
#include "common/domainname.h"
#include "common/serviceerror.h"
#include "domains/newhostdnsoption.h"
#include "proxy/letsencryptsheet.h"
#include "proxy/nginxcollection.h"
#include "proxy/proxystore.h"
#include "widgets/busyindicator.h"
#include "widgets/displaytext.h"
#include "widgets/errorlabel.h"
#include "widgets/fieldproblem.h"
#include "widgets/groupedform.h"
#include "widgets/monospacefont.h"
#include "widgets/theme.h"
#include "widgets/uistyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace norvane {

namespace {
constexpr int fieldWidth = 240;
// The certificate picker's last choice, which opens the request sheet instead of choosing.
constexpr qint64 requestCertificateChoice = -1;

// The pattern the server checks each domain name against.
const QRegularExpression& serverDomainPattern()
{
    // The class lists forbidden characters, so whatever it leaves out is accepted: "*.example.com"
    // matches, while "app:80" fails on the colon. The anchors make the whole name count, and the
    // plus sign refuses an empty name. Being static, the pattern is built on the first call and
    // reused.
    static const QRegularExpression pattern(QStringLiteral("^[^&| @!#%^();:/\\\\}{=+?<>,~`'\"]+$"));
    return pattern;
}

// The box carries no text of its own because its caption is a separate label in the form row;
// without the accessible name a screen reader would have nothing to announce.
QCheckBox* makeToggle(const QString& name, const QString& accessibleName)
{
    auto* toggle = new QCheckBox;
    toggle->setObjectName(name);
    toggle->setAccessibleName(accessibleName);
    return toggle;
}
} // namespace

// Works in a fixed order: settle the host, create the widgets with its values, fill the pickers,
// connect the signals, then compute the enabled state once. Setting the initial values before
// connecting keeps the setup from counting as user edits. The store may be null, in which case the
// pickers hold just their fixed entries.
HostEditor::HostEditor(ProxyStore* store, ProxyHost host, bool isNew, QWidget* parent)
    : BusySheet(parent)
    , m_store(store)
    , m_workspace(store)
    , m_isNew(isNew)
    , m_host(std::move(host))
{
    // Without a certificate there is no TLS to force, no HTTP/2 and no HSTS: the switches show off from the
    // start, and the copy the save compares with is the host as shown, so an untouched form changes nothing.
    settleTLS(m_host);
    m_original = m_host;
    setObjectName(QStringLiteral("hostEditor"));
    setWindowTitle(isNew ? tr("New Proxy Host") : tr("Edit Proxy Host"));
    setWindowModality(Qt::WindowModal);
    // Within an 800x600 screen; the Details tab scrolls.
    setFixedSize(510, 580);

    auto* title = new QLabel(windowTitle(), this);
    title->setObjectName(QStringLiteral("editorTitle"));
    title->setFont(ui::headlineFont(font()));
    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    header->addWidget(title);

    m_form = new GroupedForm(this);
    m_form->setObjectName(QStringLiteral("editorForm"));
    m_form->setContentMargins(20, 0, 20, 12);

    FormSection* forwarding = m_form->addSection(tr("Forwarding"), tr("Separate multiple domain names with commas."));
    m_domains = new QLineEdit(m_host.domainNames.join(QStringLiteral(", ")));
    m_domains->setObjectName(QStringLiteral("domainsField"));
    m_domains->setPlaceholderText(tr("app.example.com"));
    forwarding->addControlRow(tr("Domain Names"), m_domains);
    m_scheme = new QComboBox;
    m_scheme->setObjectName(QStringLiteral("schemeField"));
    m_scheme->addItem(tr("HTTP"), QStringLiteral("http"));
    m_scheme->addItem(tr("HTTPS"), QStringLiteral("https"));
    // A scheme outside the two choices shows no choice and is kept until the user picks one.
    m_scheme->setCurrentIndex(m_scheme->findData(m_host.forwardScheme));
    forwarding->addControlRow(tr("Forward Scheme"), m_scheme);
    m_forwardHost = new QLineEdit(m_host.forwardHost);
    m_forwardHost->setObjectName(QStringLiteral("forwardHostField"));
    m_forwardHost->setPlaceholderText(tr("192.168.1.20"));
    forwarding->addControlRow(tr("Forward Host"), m_forwardHost);
    m_port = new QLineEdit(QString::number(m_host.forwardPort));
    m_port->setObjectName(QStringLiteral("portField"));
    m_port->setPlaceholderText(tr("8080"));
    forwarding->addControlRow(tr("Forward Port"), m_port);
    // The casts give the list one element type; the four pointers have different classes and could
    // not be deduced together.
    for (QWidget* field : { static_cast<QWidget*>(m_domains), static_cast<QWidget*>(m_scheme),
                            static_cast<QWidget*>(m_forwardHost), static_cast<QWidget*>(m_port) })
        field->setFixedWidth(fieldWidth);
    // Why Add or Save stays disabled, under the field at fault.
    m_problems = {
        new FieldProblem(m_domains, FormSection::addProblemLabel(m_domains),
                         [this] {
                             // The form's own check comes first because its messages say what to
                             // correct; the server's pattern is asked once that check has nothing
                             // to report.
                             const QString problem = domainsProblem(m_domains->text());
                             return problem.isEmpty() ? serverDomainsProblem(m_domains->text()) : problem;
                         }),
        new FieldProblem(m_forwardHost, FormSection::addProblemLabel(m_forwardHost),
                         [this] { return forwardHostProblem(m_forwardHost->text()); }),
        new FieldProblem(m_port, FormSection::addProblemLabel(m_port), [this] { return portProblem(m_port->text()); }),
    };

    FormSection* security = m_form->addSection(tr("Security"));
    m_certificate = new QComboBox;
    m_certificate->setObjectName(QStringLiteral("certificateField"));
    m_certificate->setFixedWidth(fieldWidth);
    security->addControlRow(tr("SSL Certificate"), m_certificate);
    m_sslForced = makeToggle(QStringLiteral("forceHTTPSField"), tr("Force HTTPS"));
    m_sslForced->setChecked(m_host.sslForced);
    security->addControlRow(tr("Force HTTPS"), m_sslForced);
    m_blockExploits = makeToggle(QStringLiteral("blockExploitsField"), tr("Block Common Exploits"));
    m_blockExploits->setChecked(m_host.blockExploits);
    security->addControlRow(tr("Block Common Exploits"), m_blockExploits);

    FormSection* options = m_form->addSection(tr("Options"));
    m_http2 = makeToggle(QStringLiteral("http2Field"), tr("HTTP/2 Support"));
    m_http2->setChecked(m_host.http2Support);
    options->addControlRow(tr("HTTP/2 Support"), m_http2);
    m_websockets = makeToggle(QStringLiteral("websocketField"), tr("WebSocket Support"));
    m_websockets->setChecked(m_host.allowWebsocketUpgrade);
    options->addControlRow(tr("WebSocket Support"), m_websockets);

    // Creates m_tabs, m_hsts, m_domainList and m_accessList, among others. It needs m_form for the
    // Details tab, and has to run before the layout takes m_tabs and before the fill methods and
    // updateEnablement() touch these widgets.
    buildNewerFields();

    auto* error = new ErrorLabel;
    error->setObjectName(QStringLiteral("editorError"));
    m_errorLabel = error;
    m_errorRow = new QWidget(this);
    m_errorRow->setObjectName(QStringLiteral("editorErrorRow"));
    auto* errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(20, 0, 20, 12);
    errorLayout->addWidget(error);
    // The row is hidden rather than just the label, so that its margins take no space while there
    // is no error.
    m_errorRow->setVisible(false);

    m_busy = new BusyIndicator(this);
    m_busy->setObjectName(QStringLiteral("editorBusy"));
    m_busy->setVisible(false);
    m_demoNote = new QLabel(tr("Demo workspace"), this);
    m_demoNote->setObjectName(QStringLiteral("editorDemoNote"));
    m_demoNote->setFont(ui::calloutFont(font()));
    ui::makeSecondary(m_demoNote);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    // Return presses the focused button; from a field it presses Add or Save.
    m_cancel->setAutoDefault(true);
    m_save = new QPushButton(isNew ? tr("Add") : tr("Save"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(20, 20, 20, 20);
    bottom->setSpacing(10);
    bottom->addWidget(m_busy);
    bottom->addWidget(m_demoNote);
    bottom->addStretch(1);
    bottom->addWidget(m_cancel);
    bottom->addWidget(m_save);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(m_tabs, 1);
    layout->addWidget(m_errorRow);
    layout->addWidget(ui::makeDivider(this));
    layout->addLayout(bottom);

    fillCertificates();
    fillAccessLists();
    fillDomainList();

    // The text field is the one source for the names: the list is rebuilt from it on each change,
    // whether typed or made by the list's own Add and Remove buttons.
    QObject::connect(m_domains, &QLineEdit::textChanged, this, [this] {
        fillDomainList();
        updateEnablement();
    });
    QObject::connect(m_port, &QLineEdit::textChanged, this, &HostEditor::updateEnablement);
    QObject::connect(m_forwardHost, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_host.forwardHost = text;
        updateEnablement();
    });
    // Uses activated, which fires for the user's choices and not for setCurrentIndex(), so a
    // scheme outside the two entries is not overwritten just by being shown.
    QObject::connect(m_scheme, &QComboBox::activated, this,
                     [this](int index) { m_host.forwardScheme = m_scheme->itemData(index).toString(); });
    QObject::connect(m_certificate, &QComboBox::activated, this, [this](int index) {
        // The entry's data tells a choice from a command: 0 is no certificate, -1 opens the
        // request sheet, and other values are certificate ids.
        const qint64 id = m_certificate->itemData(index).toLongLong();
        if (id == requestCertificateChoice)
            requestCertificate();
        else
            certificateChosen(id);
    });
    QObject::connect(m_sslForced, &QCheckBox::toggled, this, [this](bool on) { m_host.sslForced = on; });
    QObject::connect(m_blockExploits, &QCheckBox::toggled, this, [this](bool on) { m_host.blockExploits = on; });
    QObject::connect(m_http2, &QCheckBox::toggled, this, [this](bool on) { m_host.http2Support = on; });
    QObject::connect(m_websockets, &QCheckBox::toggled, this, [this](bool on) { m_host.allowWebsocketUpgrade = on; });
    QObject::connect(m_cancel, &QPushButton::clicked, this, &HostEditor::reject);
    QObject::connect(m_save, &QPushButton::clicked, this, [this] {
        // After a creation that ended with problems this button reads "Close", and it must never
        // start a second save.
        if (m_createdWithProblems) {
            accept();
            return;
        }
        // The conditions behind the button's enabled state are tested again at the moment of the
        // click, so a store that began to refuse changes or a save already running cannot be
        // overtaken.
        if (valid() && !m_saving && !m_workspace.refusal(m_store.data()))
            runDetached(save());
    });
    // The store can change while the sheet is open. Lists loaded late refill the pickers without
    // losing the host's choice, and a new server version may reveal the forwarded proto switch.
    if (store) {
        QObject::connect(store, &ProxyStore::isDemoChanged, this, &HostEditor::updateEnablement);
        QObject::connect(store, &ProxyStore::connectingChanged, this, &HostEditor::updateEnablement);
        QObject::connect(store, &ProxyStore::certificatesChanged, this, &HostEditor::fillCertificates);
        QObject::connect(&store->kinds().accessLists, &NginxCollectionBase::itemsChanged, this,
                         &HostEditor::fillAccessLists);
        QObject::connect(store, &ProxyStore::serverVersionChanged, this, &HostEditor::updateEnablement);
    }
    // Runs last because it reads and sets widgets from the whole sheet, including the tabs and
    // both buttons.
    updateEnablement();
}

// The problem objects hold callbacks that read the fields through this, so they are deleted while
// the members still exist; the base class destroys the child widgets only after this body.
HostEditor::~HostEditor()
{
    // The fields go one by one; a field losing the focus on its way must not ask about the others.
    qDeleteAll(m_problems);
}

// Applies the dependencies from the top down: no certificate clears Force HTTPS, HTTP/2 and HSTS,
// and no HSTS clears its subdomains option. With certificate 0 and both HSTS flags on, the first
// block clears hstsEnabled and the second then clears hstsSubdomains, so the order matters. With
// certificate 3 and HSTS off, only the subdomains flag is touched.
void HostEditor::settleTLS(ProxyHost& host)
{
    if (host.certificateId == 0) {
        host.sslForced = false;
        host.http2Support = false;
        host.hstsEnabled = false;
    }
    if (!host.hstsEnabled)
        host.hstsSubdomains = false;
}

// Remembers the TLS switches when the user goes to "None" and gives them back with the next
// certificate. A host with certificate 5 and Force HTTPS on loses the switch on "None" and regains
// it on choosing 7. Going from 5 straight to 7 changes the id alone, and a host that began without
// a certificate has nothing to restore, so its switches stay off.
void HostEditor::certificateChosen(qint64 id)
{
    const bool hadCertificate = m_host.certificateId != 0;
    m_host.certificateId = id;
    if (id == 0 && hadCertificate) {
        // The snapshot has to be taken before settleTLS() clears the very values it keeps.
        m_tlsBeforeNone
            = TLSSwitches{ m_host.sslForced, m_host.http2Support, m_host.hstsEnabled, m_host.hstsSubdomains };
        settleTLS(m_host);
    } else if (id != 0 && !hadCertificate && m_tlsBeforeNone) {
        m_host.sslForced = m_tlsBeforeNone->sslForced;
        m_host.http2Support = m_tlsBeforeNone->http2Support;
        m_host.hstsEnabled = m_tlsBeforeNone->hstsEnabled;
        m_host.hstsSubdomains = m_tlsBeforeNone->hstsSubdomains;
        m_tlsBeforeNone.reset();
    }
    // The boxes are being brought in line with m_host, so their toggled handlers have nothing to
    // write back. Blocking them also avoids running updateEnablement() from the HSTS handler
    // before the last box is set; it runs once at the end.
    const QSignalBlocker ssl(m_sslForced);
    const QSignalBlocker http2(m_http2);
    const QSignalBlocker hsts(m_hsts);
    const QSignalBlocker subdomains(m_hstsSubdomains);
    m_sslForced->setChecked(m_host.sslForced);
    m_http2->setChecked(m_host.http2Support);
    m_hsts->setChecked(m_host.hstsEnabled);
    m_hstsSubdomains->setChecked(m_host.hstsSubdomains);
    updateEnablement();
}

// Rebuilds the picker from the store's current certificates and selects the host's id again, so it
// can run whenever the store's list changes. "None" stays first and the request entry last, even
// with no store or an empty list.
void HostEditor::fillCertificates()
{
    const QSignalBlocker blocker(m_certificate);
    m_certificate->clear();
    m_certificate->addItem(tr("None"), qint64(0));
    if (m_store) {
        for (const ProxyCertificate& certificate : m_store->certificates())
            m_certificate->addItem(displayName(certificate.niceName), certificate.id);
    }
    m_certificate->addItem(tr("Request a New Certificate\u2026"), requestCertificateChoice);
    // An id that names no known certificate shows no choice and is kept until the user picks one.
    m_certificate->setCurrentIndex(m_certificate->findData(m_host.certificateId));
}

// Reached when the user picks the last entry of the certificate picker. That entry is a command
// and must not remain selected, so the earlier choice is put back before anything else, including
// when no sheet can be opened.
void HostEditor::requestCertificate()
{
    // The picker shows the host's certificate until the sheet has issued a new one.
    m_certificate->setCurrentIndex(m_certificate->findData(m_host.certificateId));
    if (!m_store || m_saving)
        return;
    // One request sheet at a time: a second request brings the open one forward instead of
    // starting another.
    if (m_requestSheet) {
        m_requestSheet->raise();
        return;
    }
    auto* sheet = new LetsEncryptSheet(m_store, domainPieces(m_domains->text()), this);
    // The sheet deletes itself when closed, so this editor frees it only if it is destroyed first,
    // as its parent.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_requestSheet = sheet;
    QObject::connect(sheet, &LetsEncryptSheet::certificateIssued, this, [this](const ProxyCertificate& certificate) {
        // The new id goes into m_host first; the refill then selects it by that id. In the other
        // order the picker would still show the previous certificate.
        certificateChosen(certificate.id);
        fillCertificates();
    });
    sheet->open();
}

LetsEncryptSheet* HostEditor::requestSheet() const
{
    return m_requestSheet;
}

// Splits the field's text at commas and trims the parts. Truly empty parts are dropped before
// trimming, but a part made of spaces survives as an empty name: "a.com,,b.com" gives two names,
// whereas "a.com, ,b.com" gives three with an empty one in the middle, which domainsProblem() then
// reports. Rows of the domain list use the same indexes as this result.
QStringList HostEditor::domainPieces(const QString& domains)
{
    QStringList pieces;
    for (const QString& piece : domains.split(QLatin1Char(','), Qt::SkipEmptyParts))
        pieces.append(piece.trimmed());
    return pieces;
}

// Reads an optional sign and decimal digits over the full 64-bit range, and leaves the port range
// to portProblem(). Nothing is trimmed, so " 80" gives no value, while "+80" and "0080" both give
// 80. "-1" is read as a number and refused later for its range.
std::optional<qint64> HostEditor::parsePort(const QString& port)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < port.size() && (port[i] == QLatin1Char('+') || port[i] == QLatin1Char('-'))) {
        negative = port[i] == QLatin1Char('-');
        ++i;
    }
    // Covers both an empty text and a sign without digits.
    if (i == port.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < port.size(); ++i) {
        const char16_t c = port[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Accumulate towards the sign so that the most negative value still fits.
        if (negative) {
            // Adding the digit to the minimum first keeps this test itself from overflowing. The
            // limit ends in 808, so after 922337203685477580 a last digit 8 still fits on the
            // negative side, and 9 does not. Integer division rounds towards zero, which gives
            // exactly the lowest value allowed here.
            if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
                return std::nullopt;
            value = value * 10 - digit;
        } else {
            // Tested before multiplying, because signed overflow is undefined. The maximum ends in
            // 807: after 922337203685477580 the digit 7 passes, but for 8 the bound drops to
            // 922337203685477579 and the text is refused.
            if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
                return std::nullopt;
            value = value * 10 + digit;
        }
    }
    return value;
}

// Combines the three checks that need nothing but the texts. The server's pattern for names and
// the custom locations are not part of it; valid() adds those.
bool HostEditor::isValid(const QString& domains, const QString& forwardHost, const QString& port)
{
    return domainsProblem(domains).isEmpty() && forwardHostProblem(forwardHost).isEmpty()
        && portProblem(port).isEmpty();
}

// Returns the message for the first problem found, or an empty text when there is none. Names are
// tested in the order typed, so a second faulty name is reported once the first is corrected.
QString HostEditor::domainsProblem(const QString& domains)
{
    const QStringList pieces = domainPieces(domains);
    if (pieces.isEmpty())
        return tr("Enter at least one domain name.");
    for (const QString& piece : pieces) {
        if (piece.isEmpty())
            return tr("Remove the empty name between the commas.");
        if (piece.contains(QLatin1Char(' ')) || piece.contains(QLatin1Char('/')))
            return tr("A domain name cannot contain spaces or slashes.");
        // A Unicode name reaches browsers and the DNS only in its ACE form, which IDNA must give.
        if (!domainToAce(piece))
            return tr("Enter a valid domain.");
    }
    return QString();
}

// Spaces alone count as no host, in step with save(), which trims the value before sending it.
QString HostEditor::forwardHostProblem(const QString& forwardHost)
{
    return forwardHost.trimmed().isEmpty() ? tr("Enter the host to forward to.") : QString();
}

// Text that is no number and a number outside the range share one message. Both ends are included:
// "1" and "65535" pass, "0" and "65536" do not.
QString HostEditor::portProblem(const QString& port)
{
    const std::optional<qint64> value = parsePort(port);
    return value && *value >= 1 && *value <= 65535 ? QString() : tr("Enter a port between 1 and 65535.");
}

// The full condition for saving. It reads the names and the port from their fields, as m_host
// receives those only in save(), and one invalid custom location is enough to block the whole
// host. A host without locations passes that last test.
bool HostEditor::valid() const
{
    if (!isValid(m_domains->text(), m_host.forwardHost, m_port->text()))
        return false;
    if (!serverDomainsProblem(m_domains->text()).isEmpty())
        return false;
    return std::all_of(m_host.locations.begin(), m_host.locations.end(), isValidLocation);
}

bool HostEditor::isServerDomain(const QString& name)
{
    return serverDomainPattern().match(name).hasMatch();
}

// Names the first piece the server's pattern refuses. A text without pieces gives no problem here;
// domainsProblem() is what asks for at least one name.
QString HostEditor::serverDomainsProblem(const QString& domains)
{
    for (const QString& piece : domainPieces(domains)) {
        if (!isServerDomain(piece))
            //: %1 is the domain name as typed.
            return tr("The server does not accept \u201c%1\u201d.").arg(displayText(piece));
    }
    return QString();
}

// The scheme must match in lower case, which locationEdited() ensures for typed values. The
// forward path is not tested and may stay empty, and the path needs some text but no particular
// first character.
bool HostEditor::isValidLocation(const ProxyLocation& location)
{
    return !location.path.trimmed().isEmpty()
        && (location.forwardScheme == QLatin1StringView("http") || location.forwardScheme == QLatin1StringView("https"))
        && !location.forwardHost.trimmed().isEmpty() && location.forwardPort >= 1 && location.forwardPort <= 65535;
}

// A host that already carries the field decides this alone, even without a store, so an existing
// value is not hidden because the server version is unknown.
bool HostEditor::offersTrustForwardedProto() const
{
    // Only where the server has the field: a host that carries it, a server from 2.14, or the demo.
    return m_host.trustForwardedProto.has_value()
        || (m_store && (m_store->isDemo() || m_store->serverVersion().hasTrustForwardedProto()));
}

// Creates the remaining Details sections and the other three tabs, sets their values from m_host,
// and connects their signals last. Since the values are set before the connections exist, opening
// the sheet writes nothing back into m_host.
void HostEditor::buildNewerFields()
{
    // Details: the domain names as a list beside the text field, then caching and the access list.
    FormSection* names = m_form->addSection(tr("Domain Name List"),
                                            tr("Each name is checked as the server checks it. The list and the "
                                               "text field above show the same names."));
    m_domainList = new QListWidget;
    m_domainList->setObjectName(QStringLiteral("domainList"));
    m_domainList->setAccessibleName(tr("Domain Names"));
    m_domainList->setFixedHeight(96);
    m_newDomain = new QLineEdit;
    m_newDomain->setObjectName(QStringLiteral("newDomainField"));
    m_newDomain->setPlaceholderText(tr("www.example.com"));
    m_newDomain->setAccessibleName(tr("New Domain Name"));
    auto* addDomain = new QPushButton(tr("Add"));
    addDomain->setObjectName(QStringLiteral("addDomainButton"));
    addDomain->setAutoDefault(false);
    auto* removeDomain = new QPushButton(tr("Remove"));
    removeDomain->setObjectName(QStringLiteral("removeDomainButton"));
    removeDomain->setAutoDefault(false);
    auto* listBox = new QWidget;
    auto* listLayout = new QVBoxLayout(listBox);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(m_domainList);
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(m_newDomain, 1);
    addRow->addWidget(addDomain);
    addRow->addWidget(removeDomain);
    listLayout->addLayout(addRow);
    names->addWideRow(listBox);

    FormSection* access = m_form->addSection(tr("Access"));
    m_caching = makeToggle(QStringLiteral("cachingField"), tr("Cache Assets"));
    m_caching->setChecked(m_host.cachingEnabled);
    access->addControlRow(tr("Cache Assets"), m_caching);
    m_accessList = new QComboBox;
    m_accessList->setObjectName(QStringLiteral("accessListField"));
    m_accessList->setFixedWidth(fieldWidth);
    m_accessList->setAccessibleName(tr("Access List"));
    access->addControlRow(tr("Access List"), m_accessList);

    // Custom locations: a row each, the selected one's advanced configuration below.
    auto* locationsPage = new QWidget;
    locationsPage->setObjectName(QStringLiteral("locationsTab"));
    auto* locationsLayout = new QVBoxLayout(locationsPage);
    locationsLayout->setContentsMargins(20, 12, 20, 12);
    m_locations = new QTableWidget(0, LocationColumnCount);
    m_locations->setObjectName(QStringLiteral("locationsTable"));
    m_locations->setHorizontalHeaderLabels(
        { tr("Path"), tr("Scheme"), tr("Forward Host"), tr("Port"), tr("Forward Path") });
    m_locations->verticalHeader()->hide();
    m_locations->setAccessibleName(tr("Custom Locations"));
    m_locations->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_locations->setSelectionMode(QAbstractItemView::SingleSelection);
    // The five columns share the sheet's width; the scheme and the port need less.
    m_locations->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_locations->horizontalHeader()->setSectionResizeMode(LocationSchemeColumn, QHeaderView::ResizeToContents);
    m_locations->horizontalHeader()->setSectionResizeMode(LocationPortColumn, QHeaderView::ResizeToContents);
    auto* addLocation = new QPushButton(tr("Add Location"));
    addLocation->setObjectName(QStringLiteral("addLocationButton"));
    addLocation->setAutoDefault(false);
    auto* removeLocation = new QPushButton(tr("Remove Location"));
    removeLocation->setObjectName(QStringLiteral("removeLocationButton"));
    removeLocation->setAutoDefault(false);
    auto* locationButtons = new QHBoxLayout;
    locationButtons->addWidget(addLocation);
    locationButtons->addWidget(removeLocation);
    locationButtons->addStretch(1);
    m_locationConfig = new QPlainTextEdit;
    m_locationConfig->setObjectName(QStringLiteral("locationConfigField"));
    m_locationConfig->setAccessibleName(tr("Location Configuration"));
    m_locationConfig->setFont(monospaceFont());
    m_locationConfig->setPlaceholderText(tr("# nginx directives for this location"));
    m_locationConfig->setFixedHeight(110);
    locationsLayout->addWidget(m_locations, 1);
    locationsLayout->addLayout(locationButtons);
    locationsLayout->addWidget(new QLabel(tr("Advanced configuration of the selected location")));
    locationsLayout->addWidget(m_locationConfig);

    // SSL: what depends on the certificate chosen in Details.
    auto* ssl = new GroupedForm;
    ssl->setObjectName(QStringLiteral("sslTab"));
    ssl->setContentMargins(20, 12, 20, 12);
    FormSection* hsts
        = ssl->addSection(tr("HTTP Strict Transport Security"),
                          tr("Available with a certificate; choose it, Force HTTPS and HTTP/2 on the Details tab."));
    m_hsts = makeToggle(QStringLiteral("hstsField"), tr("HSTS Enabled"));
    m_hsts->setChecked(m_host.hstsEnabled);
    hsts->addControlRow(tr("HSTS Enabled"), m_hsts);
    m_hstsSubdomains = makeToggle(QStringLiteral("hstsSubdomainsField"), tr("HSTS Subdomains"));
    m_hstsSubdomains->setChecked(m_host.hstsSubdomains);
    hsts->addControlRow(tr("HSTS Subdomains"), m_hstsSubdomains);
    m_trustSection = ssl->addSection(tr("Upstream"));
    m_trust = makeToggle(QStringLiteral("trustForwardedProtoField"), tr("Trust Upstream Forwarded Proto Headers"));
    // A host without this field shows the switch off, but m_host keeps the missing value until the
    // user toggles it; missing and false remain different states.
    m_trust->setChecked(m_host.trustForwardedProto.value_or(false));
    m_trustSection->addControlRow(tr("Trust Upstream Forwarded Proto Headers"), m_trust);

    // Advanced: the host's own nginx configuration.
    auto* advanced = new QWidget;
    advanced->setObjectName(QStringLiteral("advancedTab"));
    auto* advancedLayout = new QVBoxLayout(advanced);
    advancedLayout->setContentsMargins(20, 12, 20, 12);
    auto* advancedNote = new QLabel(tr("Custom nginx configuration, added to this host's server block."));
    advancedNote->setWordWrap(true);
    ui::makeSecondary(advancedNote);
    m_advancedConfig = new QPlainTextEdit(m_host.advancedConfig);
    m_advancedConfig->setObjectName(QStringLiteral("advancedConfigField"));
    m_advancedConfig->setAccessibleName(tr("Custom Nginx Configuration"));
    m_advancedConfig->setFont(monospaceFont());
    m_advancedConfig->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_advancedConfig->setPlaceholderText(tr("# location /status { stub_status; }"));
    advancedLayout->addWidget(advancedNote);
    advancedLayout->addWidget(m_advancedConfig, 1);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("editorTabs"));
    m_tabs->setDocumentMode(true);
    m_tabs->setAccessibleName(tr("Proxy Host"));
    m_tabs->tabBar()->setObjectName(QStringLiteral("editorTabBar"));
    m_tabs->tabBar()->setAccessibleName(tr("Editor Sections"));
    m_tabs->addTab(m_form, tr("Details"));
    m_tabs->addTab(locationsPage, tr("Custom Locations"));
    m_tabs->addTab(ssl, tr("SSL"));
    m_tabs->addTab(advanced, tr("Advanced"));
    fillLocations();

    QObject::connect(addDomain, &QPushButton::clicked, this, [this] {
        // The name is not checked here. It joins the text field, whose change handler rebuilds the
        // list and refreshes the problems: adding "b.com" to "a.com" gives "a.com, b.com". A text
        // with a comma becomes several names.
        const QString name = m_newDomain->text().trimmed();
        if (name.isEmpty())
            return;
        QStringList pieces = domainPieces(m_domains->text());
        pieces.append(name);
        m_domains->setText(pieces.join(QStringLiteral(", ")));
        m_newDomain->clear();
    });
    QObject::connect(m_newDomain, &QLineEdit::returnPressed, addDomain, &QPushButton::click);
    QObject::connect(removeDomain, &QPushButton::clicked, this, [this] {
        // The row serves as an index into freshly split pieces, which works because
        // fillDomainList() adds one row per piece in the same order. With nothing selected the row
        // is -1 and nothing happens.
        const int row = m_domainList->currentRow();
        QStringList pieces = domainPieces(m_domains->text());
        if (row < 0 || row >= pieces.size())
            return;
        pieces.removeAt(row);
        m_domains->setText(pieces.join(QStringLiteral(", ")));
    });
    QObject::connect(m_caching, &QCheckBox::toggled, this, [this](bool on) { m_host.cachingEnabled = on; });
    QObject::connect(m_accessList, &QComboBox::activated, this,
                     [this](int index) { m_host.accessListId = m_accessList->itemData(index).toLongLong(); });
    // HSTS needs a refresh that most other switches do not, because the subdomains box is
    // available only while HSTS is on.
    QObject::connect(m_hsts, &QCheckBox::toggled, this, [this](bool on) {
        m_host.hstsEnabled = on;
        updateEnablement();
    });
    QObject::connect(m_hstsSubdomains, &QCheckBox::toggled, this, [this](bool on) { m_host.hstsSubdomains = on; });
    QObject::connect(m_trust, &QCheckBox::toggled, this, [this](bool on) { m_host.trustForwardedProto = on; });
    QObject::connect(m_advancedConfig, &QPlainTextEdit::textChanged, this,
                     [this] { m_host.advancedConfig = m_advancedConfig->toPlainText(); });
    QObject::connect(addLocation, &QPushButton::clicked, this, [this] {
        // A new location starts from the host's own target, with port 80 if the port field holds
        // no number. Without a forward host it is invalid at once and blocks saving until its cell
        // is filled.
        ProxyLocation location;
        location.path = QStringLiteral("/");
        location.forwardHost = m_host.forwardHost;
        location.forwardPort = parsePort(m_port->text()).value_or(80);
        m_host.locations.append(location);
        fillLocations();
        // Selecting the new row, after the table has been rebuilt, makes it current and loads its
        // configuration into the field below.
        m_locations->selectRow(m_locations->rowCount() - 1);
        updateEnablement();
    });
    QObject::connect(removeLocation, &QPushButton::clicked, this, [this] {
        const int row = m_locations->currentRow();
        if (row < 0 || row >= m_host.locations.size())
            return;
        m_host.locations.removeAt(row);
        fillLocations();
        updateEnablement();
    });
    QObject::connect(m_locations, &QTableWidget::itemChanged, this, &HostEditor::locationEdited);
    QObject::connect(m_locations, &QTableWidget::currentCellChanged, this, [this](int row) {
        // Loading a row's text must not look like typing, or the textChanged handler would write
        // it back into a location.
        const QSignalBlocker blocker(m_locationConfig);
        const bool known = row >= 0 && row < m_host.locations.size();
        m_locationConfig->setPlainText(known ? m_host.locations.at(row).advancedConfig : QString());
        m_locationConfig->setEnabled(known);
    });
    QObject::connect(m_locationConfig, &QPlainTextEdit::textChanged, this, [this] {
        // Edits go to the location of the current row; without one there is nowhere to keep them,
        // and they are ignored.
        const int row = m_locations->currentRow();
        if (row >= 0 && row < m_host.locations.size())
            m_host.locations[row].advancedConfig = m_locationConfig->toPlainText();
    });
    // No row is current yet, so the field stays locked until currentCellChanged reports a known
    // one.
    m_locationConfig->setEnabled(false);
}

// Clears the list and makes one row for each piece, including empty ones, so that a row number
// stays a valid index into domainPieces(). Refused names are kept and coloured instead of skipped
// for the same reason.
void HostEditor::fillDomainList()
{
    const QStringList pieces = domainPieces(m_domains->text());
    m_domainList->clear();
    for (const QString& piece : pieces) {
        auto* item = new QListWidgetItem(displayText(piece), m_domainList);
        if (!isServerDomain(piece)) {
            item->setForeground(errorTextColor(palette()));
            item->setToolTip(tr("The server does not accept this name."));
        }
    }
}

// Runs at the start and again when the store's lists change. A host using list 7 before the names
// are loaded shows "Access list #7"; the next run finds 7 among the loaded lists and shows its
// name instead.
void HostEditor::fillAccessLists()
{
    const QSignalBlocker blocker(m_accessList);
    m_accessList->clear();
    m_accessList->addItem(tr("Publicly Accessible"), qint64(0));
    if (m_store) {
        // The lists the store loaded with the other kinds.
        for (const AccessList& list : m_store->kinds().accessLists.items())
            m_accessList->addItem(displayName(list.name), list.id);
    }
    // A list the server did not name stays chosen until the user picks another.
    if (m_host.accessListId != 0 && m_accessList->findData(m_host.accessListId) < 0)
        //: An access list whose name is not known; %1 is its number.
        m_accessList->addItem(tr("Access list #%1").arg(m_host.accessListId), m_host.accessListId);
    m_accessList->setCurrentIndex(m_accessList->findData(m_host.accessListId));
}

// Redraws the table from m_host.locations, with table row and list index equal. The other location
// handlers rely on that match, so a change to the list has to be followed by this call.
void HostEditor::fillLocations()
{
    // Setting an item emits itemChanged, which would send the half-filled table through
    // locationEdited() as if the user had typed it.
    const QSignalBlocker blocker(m_locations);
    m_locations->setRowCount(int(m_host.locations.size()));
    for (int row = 0; row < m_host.locations.size(); ++row) {
        const ProxyLocation& location = m_host.locations.at(row);
        const QString cells[LocationColumnCount] = { location.path, location.forwardScheme, location.forwardHost,
                                                     QString::number(location.forwardPort), location.forwardPath };
        for (int column = 0; column < LocationColumnCount; ++column)
            m_locations->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
}

// Copies one edited cell into the matching location. The trimmed text goes into m_host while the
// cell keeps what was typed, and "HTTPS" is stored as "https" because isValidLocation() compares
// in lower case.
void HostEditor::locationEdited(QTableWidgetItem* item)
{
    const int row = item->row();
    if (row < 0 || row >= m_host.locations.size())
        return;
    ProxyLocation& location = m_host.locations[row];
    const QString text = item->text().trimmed();
    switch (item->column()) {
    case LocationPathColumn:
        location.path = text;
        break;
    case LocationSchemeColumn:
        location.forwardScheme = text.toLower();
        break;
    case LocationHostColumn:
        location.forwardHost = text;
        break;
    case LocationPortColumn:
        // Text that is no number becomes 0, a port isValidLocation() refuses, so a cell holding
        // "abc" keeps the host from being saved.
        location.forwardPort = parsePort(text).value_or(0);
        break;
    case LocationForwardPathColumn:
        location.forwardPath = text;
        break;
    default:
        break;
    }
    // Setting the colour emits itemChanged once more and leads back here. The second pass sets the
    // same brush, which the item ignores, so it ends there.
    item->setForeground(isValidLocation(location) ? palette().text().color() : errorTextColor(palette()));
    updateEnablement();
}

// Adds the DNS section at most once, and only for a new host with a domain store. Without this
// call m_dnsOption stays null, and save() and updateEnablement() skip the DNS part.
void HostEditor::offerDNSRecords(DomainStore* domains)
{
    if (!m_isNew || !domains || m_dnsOption)
        return;
    FormSection* dns = m_form->addSection(tr("DNS"));
    QCheckBox* toggle = makeToggle(QStringLiteral("createDNSField"), QString());
    QWidget* row = dns->addControlRow(QString(), toggle);
    // The row is made with an empty caption, because the text belongs to the option and may change
    // later. The label is therefore found by its object name and kept up to date through
    // labelChanged.
    auto* label = row->findChild<QLabel*>(QStringLiteral("rowLabel"));
    m_dnsOption = new NewHostDNSOption(domains, toggle, this);
    label->setText(m_dnsOption->label());
    QObject::connect(m_dnsOption, &NewHostDNSOption::labelChanged, label, &QLabel::setText);
    // Its place in the order is where it is shown: after the access list, before the tabs.
    setTabOrder(m_accessList, toggle);
}

// Derives the state of the whole sheet from m_host, the fields, the store and the two flags
// m_saving and m_createdWithProblems. It can be called after any change and in any number, since
// it computes everything anew.
void HostEditor::updateEnablement()
{
    for (FieldProblem* problem : std::as_const(m_problems))
        problem->refresh();
    const bool editable = !m_saving && !m_createdWithProblems;
    // Disables the pages and not the tab widget, so the user can still switch tabs and read the
    // values during a save.
    for (int page = 0; page < m_tabs->count(); ++page)
        m_tabs->widget(page)->setEnabled(editable);
    // These calls do not unlock anything during a save: a widget inside a disabled page stays
    // disabled whatever its own setting.
    m_sslForced->setEnabled(m_host.certificateId != 0);
    m_http2->setEnabled(m_host.certificateId != 0);
    m_hsts->setEnabled(m_host.certificateId != 0);
    m_hstsSubdomains->setEnabled(m_host.certificateId != 0 && m_host.hstsEnabled);
    m_trustSection->setVisible(offersTrustForwardedProto());
    m_cancel->setEnabled(!m_saving);
    m_cancel->setVisible(!m_createdWithProblems);
    // A host that was created needs no more saving; any other change waits while the store connects.
    const std::optional<QString> refused = m_createdWithProblems ? std::nullopt : m_workspace.refusal(m_store.data());
    // A created host may be closed even if its fields would not pass valid(); in the other cases
    // the form must be valid and the store willing.
    m_save->setEnabled((valid() || m_createdWithProblems) && !m_saving && !refused);
    // Compared first, so the label is touched only when the text differs. setError() does not call
    // back into this method, which keeps the two from looping.
    if (const QString shown = m_workspace.errorText(m_error, refused); shown != m_error)
        setError(shown);
    if (m_dnsOption)
        m_dnsOption->setLocked(m_saving || m_createdWithProblems);
    m_busy->setVisible(m_saving);
    m_demoNote->setVisible(m_store && m_store->isDemo());
}

void HostEditor::setSaving(bool saving)
{
    m_saving = saving;
    updateEnablement();
}

// Keeps the text in m_error as well as in the label, because updateEnablement() hands it to the
// workspace to decide what to show next. An empty text hides the row.
void HostEditor::setError(const QString& error)
{
    m_error = error;
    m_errorLabel->setText(error);
    m_errorRow->setVisible(!error.isEmpty());
}

// Locks the sheet, completes m_host from the fields, sends a copy to the store and then deals with
// the outcome. The caller must have checked valid() first: an unreadable port would become 0 here.
// The sheet may be destroyed during either wait, so after each co_await the guard is tested before
// a member is used.
QCoro::Task<> HostEditor::save()
{
    // Turns null when the sheet is destroyed, which a plain this inside the suspended coroutine
    // could not show.
    QPointer<HostEditor> self(this);
    setSaving(true);
    setError(QString());
    m_host.domainNames = domainPieces(m_domains->text());
    m_host.forwardHost = m_host.forwardHost.trimmed();
    m_host.forwardPort = parsePort(m_port->text()).value_or(0);
    // Applied once more so that what is sent obeys the TLS rules whatever the switches did before.
    settleTLS(m_host);
    for (ProxyLocation& location : m_host.locations) {
        location.path = location.path.trimmed();
        location.forwardHost = location.forwardHost.trimmed();
    }
    // The values needed across the wait are copied into locals, which live in the coroutine's own
    // frame. The store call and the later DNS step then work with the host as it was at the click.
    const ProxyHost host = m_host;
    const bool isNew = m_isNew;
    const std::optional<ProxyHost> original = isNew ? std::nullopt : std::optional<ProxyHost>(m_original);
    QPointer<ProxyStore> store = m_store;

    bool failed = false;
    bool unconfirmed = false;
    QString failure;
    try {
        if (!store)
            throw ServiceError(tr("The proxy store is no longer available."));
        co_await store->save(host, isNew, original);
    } catch (const UnconfirmedChange& error) {
        // This handler stands before the one for std::exception because the first match wins; the
        // general handler would lose the difference between a refused change and one whose result
        // is unknown.
        failed = true;
        unconfirmed = true;
        failure = failureText(error);
    } catch (const std::exception& error) {
        failed = true;
        failure = failureText(error);
    }
    // The handlers above only record the outcome in locals, so nothing of the sheet is used before
    // this test.
    if (!self)
        co_return;
    // Only a creation is treated this way. An unconfirmed edit falls through to the ordinary
    // failure below, where the sheet stays editable and the save can be repeated.
    if (unconfirmed && isNew) {
        // The server may have made the host, as the list read again shows: saving again could make a second.
        self->m_createdWithProblems = true;
        self->m_save->setText(tr("Close"));
        self->setError(failure);
        self->setSaving(false);
        co_return;
    }
    // DNS records come second, since they are wanted only for a host that was really created. An
    // empty result means no problems, and the sheet goes on to close normally.
    if (!failed && isNew && m_dnsOption && m_dnsOption->isWanted()) {
        const QString problems = co_await m_dnsOption->createRecords(host);
        if (!self)
            co_return;
        if (!problems.isEmpty()) {
            // The host exists now: saving again would make a second one, so the sheet only closes.
            self->m_createdWithProblems = true;
            self->m_save->setText(tr("Close"));
            // The message is set before setSaving(), whose updateEnablement() reads m_error and,
            // with m_createdWithProblems already true, hides Cancel and enables the renamed
            // button.
            self->setError(problems);
            self->setSaving(false);
            co_return;
        }
    }
    if (!failed) {
        // Cleared directly instead of through setSaving(), so the saving state has ended when
        // accept() runs and the controls are refreshed once, afterwards.
        self->m_saving = false;
        self->accept();
        self->updateEnablement();
    } else {
        // Leaves the sheet open with what the user entered, unlocks it and shows the reason, so
        // that the save can be tried again.
        self->setError(failure);
        self->setSaving(false);
    }
}

} // namespace norvane
