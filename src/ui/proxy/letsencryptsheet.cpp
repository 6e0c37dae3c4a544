/*
 * Shows a sheet that collects domain names, consent and a challenge type, then has the server
 * request a Let's Encrypt certificate. Edits that bear on validity and store state changes lead to
 * updateEnablement, which works out anew what is visible, enabled and reported from the widgets,
 * m_working and m_providers. Loading the providers, testing reachability and requesting run as
 * detached coroutines, each rechecking that the sheet still exists after its wait. The test and
 * the request set m_working for their duration, which locks the fields. A certificate that was
 * issued is announced by signal before the sheet accepts.
 */
#include "proxy/letsencryptsheet.h"

#include "common/detachedtask.h"
#include "common/serviceerror.h"
#include "proxy/proxystore.h"
#include "widgets/displaytext.h"
#include "widgets/errorlabel.h"
#include "widgets/groupedform.h"
#include "widgets/monospacefont.h"
#include "widgets/sheetlayout.h"
#include "widgets/uistyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

namespace norvane {

namespace {
constexpr int fieldWidth = 260;

// The server's own pattern for a certificate's names.
bool isServerDomain(const QString& name)
{
    // The pattern only bars the listed characters and the empty string; it does not check that a
    // name is well formed. So "app.example.com", "*.example.com" and even "app" pass, while
    // "app.example.com:80" fails on the colon and "my app" on the space. Being static, it is
    // compiled once.
    static const QRegularExpression pattern(QStringLiteral("^[^&| @!#%^();:/\\\\}{=+?<>,~`'\"]+$"));
    return pattern.match(name).hasMatch();
}
} // namespace

// Builds both challenge sections up front and leaves it to updateEnablement to show one of them.
// The store may be null: the sheet still opens, but the store's signals are not connected and the
// coroutines return at once.
LetsEncryptSheet::LetsEncryptSheet(ProxyStore* store, const QStringList& domains, QWidget* parent)
    : BusySheet(parent)
    , m_store(store)
    , m_workspace(store)
{
    setObjectName(QStringLiteral("letsEncryptSheet"));
    setWindowTitle(tr("Request a Let\u2019s Encrypt Certificate"));
    setWindowModality(Qt::WindowModal);
    // Within an 800x600 screen; the form scrolls.
    resize(560, 560);

    QHBoxLayout* header = makeSheetHeader(this);

    auto* form = new GroupedForm(this);
    form->setContentMargins(20, 0, 20, 12);
    FormSection* names = form->addSection(tr("Certificate"), tr("Separate multiple domain names with commas."));
    // Joined in the form that domains() reads back, which splits at the commas and trims the
    // blanks.
    m_domains = new QLineEdit(domains.join(QStringLiteral(", ")));
    m_domains->setObjectName(QStringLiteral("certificateDomainsField"));
    m_domains->setPlaceholderText(tr("app.example.com"));
    m_domains->setFixedWidth(fieldWidth);
    names->addControlRow(tr("Domain Names"), m_domains);
    m_email = new QLineEdit;
    m_email->setObjectName(QStringLiteral("certificateEmailField"));
    m_email->setPlaceholderText(tr("you@example.com"));
    m_email->setFixedWidth(fieldWidth);
    m_emailRow = names->addControlRow(tr("E-mail Address"), m_email);
    m_agree = new QCheckBox(tr("I agree to the Let\u2019s Encrypt Terms of Service"));
    m_agree->setObjectName(QStringLiteral("certificateAgreeField"));
    names->addWideRow(m_agree);

    FormSection* challenge = form->addSection(tr("Challenge"));
    m_dnsChallenge = new QCheckBox;
    m_dnsChallenge->setObjectName(QStringLiteral("dnsChallengeField"));
    m_dnsChallenge->setAccessibleName(tr("Use a DNS Challenge"));
    challenge->addControlRow(tr("Use a DNS Challenge"), m_dnsChallenge);

    // HTTP challenge: the server's own test of whether Let's Encrypt can reach it under each name.
    m_httpSection = new QWidget;
    auto* httpLayout = new QVBoxLayout(m_httpSection);
    httpLayout->setContentsMargins(0, 0, 0, 0);
    auto* httpNote = new QLabel(tr("Let\u2019s Encrypt connects to each name on port 80. Test first whether the "
                                   "server can be reached under them."));
    httpNote->setWordWrap(true);
    ui::makeSecondary(httpNote);
    m_test = new QPushButton(tr("Test Reachability"));
    m_test->setObjectName(QStringLiteral("testReachabilityButton"));
    // An auto-default button in a dialog can be pressed by Return in a field; the test should run
    // only when it is asked for.
    m_test->setAutoDefault(false);
    m_reachability = new QLabel;
    m_reachability->setObjectName(QStringLiteral("reachabilityResults"));
    // The lines contain text that came from the server, so markup in it is to be shown as typed,
    // not rendered.
    m_reachability->setTextFormat(Qt::PlainText);
    m_reachability->setWordWrap(true);
    m_reachability->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_reachability->setVisible(false);
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(m_test);
    testRow->addStretch(1);
    httpLayout->addWidget(httpNote);
    httpLayout->addLayout(testRow);
    httpLayout->addWidget(m_reachability);
    challenge->addWideRow(m_httpSection);

    m_dnsSection = new QWidget;
    auto* dnsLayout = new QVBoxLayout(m_dnsSection);
    dnsLayout->setContentsMargins(0, 0, 0, 0);
    m_provider = new QComboBox;
    m_provider->setObjectName(QStringLiteral("dnsProviderField"));
    m_provider->setAccessibleName(tr("DNS Provider"));
    m_providerName = new QLineEdit;
    m_providerName->setObjectName(QStringLiteral("dnsProviderNameField"));
    m_providerName->setAccessibleName(tr("DNS Provider"));
    m_providerName->setPlaceholderText(tr("cloudflare"));
    m_credentials = new QPlainTextEdit;
    m_credentials->setObjectName(QStringLiteral("dnsCredentialsField"));
    m_credentials->setAccessibleName(tr("Credentials"));
    m_credentials->setFont(monospaceFont());
    // The credentials are not kept anywhere, an undo history included.
    m_credentials->setUndoRedoEnabled(false);
    m_credentials->setFixedHeight(90);
    m_propagation = new QSpinBox;
    m_propagation->setObjectName(QStringLiteral("propagationField"));
    m_propagation->setRange(0, 3600);
    // A spin box shows this text in place of its minimum, so 0 reads as "Server default";
    // request() passes the 0 on as it is.
    m_propagation->setSpecialValueText(tr("Server default"));
    m_propagation->setSuffix(tr(" s"));
    auto* providerRow = new QHBoxLayout;
    providerRow->addWidget(new QLabel(tr("DNS Provider")));
    providerRow->addStretch(1);
    providerRow->addWidget(m_provider);
    providerRow->addWidget(m_providerName);
    auto* propagationRow = new QHBoxLayout;
    propagationRow->addWidget(new QLabel(tr("Propagation Time")));
    propagationRow->addStretch(1);
    propagationRow->addWidget(m_propagation);
    auto* credentialsLabel = new QLabel(tr("Credentials (sent to the server, not kept by Norvane)"));
    dnsLayout->addLayout(providerRow);
    dnsLayout->addWidget(credentialsLabel);
    dnsLayout->addWidget(m_credentials);
    dnsLayout->addLayout(propagationRow);
    challenge->addWideRow(m_dnsSection);

    m_error = new ErrorLabel;
    m_error->setObjectName(QStringLiteral("certificateError"));
    m_error->label()->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long error scrolls within 140 pixels instead of pushing the form out of the sheet.
    auto* errorScroll = new QScrollArea(this);
    errorScroll->setWidget(m_error);
    errorScroll->setWidgetResizable(true);
    errorScroll->setFrameShape(QFrame::NoFrame);
    errorScroll->setMaximumHeight(140);
    errorScroll->setContentsMargins(20, 0, 20, 0);
    m_error->setText(QString());
    errorScroll->setVisible(false);

    m_footer = makeSheetFooter(this, tr("Request Certificate"), QStringLiteral("requestButton"),
                               QStringLiteral("certificateBusy"), QStringLiteral("certificateStatus"));
    layOutSheet(this, header, form, errorScroll, m_footer);

    // The server uses its account's address from 2.13 on; before, it asks for one.
    const bool wantsEmail = store && !store->isDemo() && !store->serverVersion().hasModernCertificateApi();
    // Decided once, here. valid() looks at this row's visibility to know whether an address is
    // required, so hiding it also lifts that condition.
    m_emailRow->setVisible(wantsEmail);

    QObject::connect(m_domains, &QLineEdit::textChanged, this, &LetsEncryptSheet::updateEnablement);
    QObject::connect(m_email, &QLineEdit::textChanged, this, &LetsEncryptSheet::updateEnablement);
    QObject::connect(m_agree, &QCheckBox::toggled, this, &LetsEncryptSheet::updateEnablement);
    QObject::connect(m_dnsChallenge, &QCheckBox::toggled, this, &LetsEncryptSheet::updateEnablement);
    QObject::connect(m_providerName, &QLineEdit::textChanged, this, &LetsEncryptSheet::updateEnablement);
    QObject::connect(m_credentials, &QPlainTextEdit::textChanged, this, &LetsEncryptSheet::updateEnablement);
    // activated is emitted for a choice by the user, not for changes made in code, so filling the
    // list does not put a template into the credentials.
    QObject::connect(m_provider, &QComboBox::activated, this, &LetsEncryptSheet::providerChosen);
    QObject::connect(m_test, &QPushButton::clicked, this, [this] {
        if (!m_working)
            runDetached(testReachability());
    });
    // The conditions are tested again at the click, so a request starts only if they hold at that
    // moment, whatever the button's state was based on.
    QObject::connect(m_footer.submit, &QPushButton::clicked, this, [this] {
        if (valid() && !m_working && !m_workspace.refusal(m_store.data()))
            runDetached(request());
    });
    // finished is emitted for accept and reject alike, so the credentials leave the field however
    // the dialog ends.
    QObject::connect(this, &LetsEncryptSheet::finished, this, [this] { m_credentials->clear(); });
    // Has to be set before the first updateEnablement below, which shows or hides this area.
    m_errorScroll = errorScroll;
    if (store) {
        QObject::connect(store, &ProxyStore::connectingChanged, this, &LetsEncryptSheet::updateEnablement);
        QObject::connect(store, &ProxyStore::isDemoChanged, this, &LetsEncryptSheet::updateEnablement);
    }
    updateEnablement();
    runDetached(loadProviders());
}

LetsEncryptSheet::~LetsEncryptSheet() = default;

QString LetsEncryptSheet::error() const
{
    return m_error->text();
}

// Trims each piece before removing duplicates, so that blanks don't hide one: "a.com, ,b.com,
// a.com" gives a.com and b.com, in the order first typed. The comparison is case-sensitive, so
// "A.com" would stay beside "a.com".
QStringList LetsEncryptSheet::domains() const
{
    QStringList pieces;
    for (const QString& piece : m_domains->text().split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!piece.trimmed().isEmpty())
            pieces.append(piece.trimmed());
    pieces.removeDuplicates();
    return pieces;
}

bool LetsEncryptSheet::valid() const
{
    const QStringList names = domains();
    if (names.isEmpty() || !std::all_of(names.begin(), names.end(), isServerDomain))
        return false;
    if (!m_agree->isChecked())
        return false;
    // isVisibleTo asks whether the row would show along with the sheet. Plain isVisible is false
    // until the sheet itself is on screen, and the address would go unchecked until then.
    if (m_emailRow->isVisibleTo(this) && !m_email->text().trimmed().contains(QLatin1Char('@')))
        return false;
    if (m_dnsChallenge->isChecked()) {
        // The same choice as in request(): the typed name while there is no provider list,
        // otherwise the id stored with the selected item. The two must stay alike, or what is
        // checked is not what is sent.
        const QString provider
            = m_providers.isEmpty() ? m_providerName->text().trimmed() : m_provider->currentData().toString();
        if (provider.isEmpty() || m_credentials->toPlainText().trimmed().isEmpty())
            return false;
    }
    return true;
}

// Can be called at any time, as it derives everything from current state. Code that changes
// m_working, m_providers or the error text has to call it afterwards, directly or through
// setWorking.
void LetsEncryptSheet::updateEnablement()
{
    const bool dns = m_dnsChallenge->isChecked();
    m_dnsSection->setVisible(dns);
    m_httpSection->setVisible(!dns);
    m_provider->setVisible(!m_providers.isEmpty());
    m_providerName->setVisible(m_providers.isEmpty());
    for (QWidget* field : std::initializer_list<QWidget*>{ m_domains, m_email, m_agree, m_dnsChallenge, m_provider,
                                                           m_providerName, m_credentials, m_propagation })
        field->setEnabled(!m_working);
    const QStringList names = domains();
    // The test needs usable names only; consent, address and credentials don't matter to it.
    m_test->setEnabled(!m_working && !names.isEmpty() && std::all_of(names.begin(), names.end(), isServerDomain));
    // No refusal is looked up during the sheet's own work, so none is added to the error text
    // meanwhile.
    const std::optional<QString> refused = m_working ? std::nullopt : m_workspace.refusal(m_store.data());
    m_footer.showState(m_working, valid() && !refused);
    if (const QString shown = m_workspace.errorText(m_error->text(), refused); shown != m_error->text())
        m_error->setMultilineText(shown);
    // Comes after the text may have been replaced above, since the area's visibility follows from
    // the final text.
    m_errorScroll->setVisible(!m_error->text().isEmpty());
}

void LetsEncryptSheet::setWorking(bool working, const QString& status)
{
    m_working = working;
    m_footer.status->setText(status);
    updateEnablement();
}

void LetsEncryptSheet::providerChosen()
{
    // The server's template shows how this provider's credentials are written; typed credentials stay.
    const int index = m_provider->currentIndex();
    // Items are added in the order of m_providers, so one index serves both. The index is -1
    // without a selection. Text of blanks alone counts as empty and is replaced.
    if (index >= 0 && index < m_providers.size() && m_credentials->toPlainText().trimmed().isEmpty())
        m_credentials->setPlainText(m_providers.at(index).credentials);
    updateEnablement();
}

QCoro::Task<> LetsEncryptSheet::loadProviders()
{
    // Lives in the coroutine's frame and turns null if the sheet is deleted during the wait;
    // members may be touched after a co_await only once it has been checked.
    QPointer<LetsEncryptSheet> self(this);
    QPointer<ProxyStore> store = m_store;
    if (!store)
        co_return;
    QList<DnsProvider> providers;
    try {
        providers = co_await store->dnsProviders();
    } catch (const std::exception&) {
        // Without the list the provider is typed.
    }
    if (!self)
        co_return;
    // After a failure the list is empty, which makes updateEnablement show the name field instead
    // of the combo box.
    m_providers = providers;
    const QSignalBlocker blocker(m_provider);
    m_provider->clear();
    // The name is only for display; the id kept as item data is what valid() and request() read.
    for (const DnsProvider& provider : std::as_const(m_providers))
        m_provider->addItem(displayName(provider.name), provider.id);
    updateEnablement();
}

QCoro::Task<> LetsEncryptSheet::testReachability()
{
    QPointer<LetsEncryptSheet> self(this);
    QPointer<ProxyStore> store = m_store;
    if (!store)
        co_return;
    setWorking(true, tr("Testing reachability\u2026"));
    m_error->setText(QString());
    const QStringList names = domains();
    QList<ReachabilityResult> results;
    QString failure;
    try {
        results = co_await store->testReachability(names);
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self)
        co_return;
    QStringList lines;
    for (const ReachabilityResult& result : std::as_const(results))
        //: One line of the reachability test: %1 a domain name, %2 the verdict.
        lines.append(tr("%1: %2").arg(displayText(result.domain), displayText(result.text())));
    // A failed call leaves no results, so the lines of an earlier test are cleared and hidden, and
    // only the error shows.
    m_reachability->setText(lines.join(QLatin1Char('\n')));
    m_reachability->setVisible(!lines.isEmpty());
    // Set before setWorking, whose updateEnablement then reveals the error area.
    m_error->setMultilineText(failure);
    setWorking(false);
}

QCoro::Task<> LetsEncryptSheet::request()
{
    QPointer<LetsEncryptSheet> self(this);
    QPointer<ProxyStore> store = m_store;
    if (!store)
        co_return;
    LetsEncryptRequest request;
    request.domainNames = domains();
    request.email = m_email->text().trimmed();
    request.agreeToTerms = m_agree->isChecked();
    request.dnsChallenge = m_dnsChallenge->isChecked();
    // Credentials typed before the DNS challenge was switched off again stay in the hidden field
    // and are not sent.
    if (request.dnsChallenge) {
        request.dnsProvider
            = m_providers.isEmpty() ? m_providerName->text().trimmed() : m_provider->currentData().toString();
        // Sent exactly as typed; valid() trims a copy merely to see whether anything is there.
        request.dnsCredentials = m_credentials->toPlainText();
        request.propagationSeconds = m_propagation->value();
    }
    // Emptied before setWorking, so that the error area of an earlier attempt is hidden while this
    // one runs.
    m_error->setText(QString());
    setWorking(true, tr("Requesting the certificate\u2026 This can take a few minutes."));
    std::optional<ProxyCertificate> issued;
    QString failure;
    try {
        issued = co_await store->requestCertificate(std::move(request));
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self)
        co_return;
    if (issued) {
        m_credentials->clear();
        // Cleared before the signal and accept, so that whatever reacts to them finds the sheet no
        // longer working.
        m_working = false;
        Q_EMIT certificateIssued(*issued);
        accept();
        co_return;
    }
    // After a failure the sheet stays open with its fields as they were, credentials included,
    // ready for another attempt.
    m_error->setMultilineText(failure);
    setWorking(false);
}

} // namespace norvane
