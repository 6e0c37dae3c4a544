/*
 * Builds the sheet for logging in to a proxy server and keeps its controls in step with the store.
 * One Connect button serves two steps: it starts connectToServer(), or sends the code while the
 * store waits for one. Signals from the store and edits in the fields normally lead to
 * updateEnablement(), which derives the state of the controls from m_connecting, m_verifying and
 * the store. A login started here closes the sheet from its own coroutine; one started elsewhere
 * is marked by m_answersStoreLogin and closes it from storeBusyChanged().
 */
#include "proxy/connectionsheet.h"

#include "common/detachedtask.h"
#include "common/serviceerror.h"
#include "proxy/proxystore.h"
#include "widgets/busyindicator.h"
#include "widgets/displaytext.h"
#include "widgets/errorlabel.h"
#include "widgets/uistyle.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvane {

ConnectionSheet::ConnectionSheet(ProxyStore* store, QWidget* parent)
    : BusySheet(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("connectionSheet"));
    setWindowTitle(tr("Connect to Server"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(460);

    auto* title = new QLabel(tr("Connect to Server"), this);
    title->setObjectName(QStringLiteral("connectionTitle"));
    title->setFont(ui::headlineFont(font()));
    auto* intro = new QLabel(tr("Enter the address and credentials for your Nginx Proxy Manager server."), this);
    intro->setWordWrap(true);
    ui::makeSecondary(intro);

    m_form = new QWidget(this);
    auto* form = new QFormLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(8);
    // The address starts out as the store's base URL; email and password start empty, so Connect
    // stays disabled until they are filled in.
    m_url = new QLineEdit(store ? store->baseURL() : QString(), m_form);
    m_url->setObjectName(QStringLiteral("serverURLField"));
    m_url->setPlaceholderText(tr("https://npm.example.com"));
    m_email = new QLineEdit(m_form);
    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->setPlaceholderText(tr("admin@example.com"));
    m_password = new QLineEdit(m_form);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Server URL:"), m_url);
    form->addRow(tr("Email:"), m_email);
    form->addRow(tr("Password:"), m_password);
    m_url->setAccessibleName(tr("Server URL"));
    m_email->setAccessibleName(tr("Email"));
    m_password->setAccessibleName(tr("Password"));

    auto* keychainNote = new QLabel(
        tr("Your login is saved in Keychain after connecting and used to reconnect when you open the app."), this);
    keychainNote->setWordWrap(true);
    keychainNote->setFont(ui::calloutFont(font()));
    ui::makeSecondary(keychainNote);

    m_forget = new QPushButton(tr("Forget Saved Login"), this);
    m_forget->setObjectName(QStringLiteral("forgetButton"));
    m_forget->setAutoDefault(true);
    auto* forgetNote = new QLabel(tr("Forgetting the saved login leaves the current session connected."), this);
    forgetNote->setWordWrap(true);
    forgetNote->setFont(ui::captionFont(font()));
    ui::makeSecondary(forgetNote);

    // The second factor, shown only while the store waits for it. The code is handed on and never kept.
    m_codeRow = new QWidget(this);
    m_codeRow->setObjectName(QStringLiteral("twoFactorRow"));
    auto* codeLayout = new QVBoxLayout(m_codeRow);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    codeLayout->setSpacing(8);
    m_codeNote = new QLabel(m_codeRow);
    m_codeNote->setObjectName(QStringLiteral("twoFactorNote"));
    m_codeNote->setTextFormat(Qt::PlainText);
    m_codeNote->setWordWrap(true);
    // The sheet is 460 wide and its layout keeps a margin of 24 on the left and right, which
    // leaves 460 - 48 = 412 for wrapped text.
    m_codeNote->setFixedWidth(460 - 48);
    auto* codeForm = new QFormLayout;
    codeForm->setContentsMargins(0, 0, 0, 0);
    codeForm->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    codeForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    codeForm->setHorizontalSpacing(10);
    m_code = new QLineEdit(m_codeRow);
    m_code->setObjectName(QStringLiteral("twoFactorField"));
    m_code->setAccessibleName(tr("Two-factor code"));
    // Matches the longest code updateEnablement() accepts. Spaces count towards this limit,
    // although the code is trimmed before it is measured and sent.
    m_code->setMaxLength(8);
    m_code->setPlaceholderText(tr("123456"));
    codeForm->addRow(tr("Two-factor code:"), m_code);
    codeLayout->addWidget(m_codeNote);
    codeLayout->addLayout(codeForm);
    m_codeRow->setVisible(false);

    m_errorLabel = new ErrorLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("connectionError"));

    m_busy = new BusyIndicator(this);
    m_busy->setObjectName(QStringLiteral("connectionBusy"));
    m_busy->setVisible(false);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    // Return presses the focused button; from a field it presses Connect.
    m_cancel->setAutoDefault(true);
    m_connect = new QPushButton(tr("Connect"), this);
    m_connect->setObjectName(QStringLiteral("connectButton"));
    m_connect->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(10);
    bottom->addWidget(m_busy);
    bottom->addStretch(1);
    bottom->addWidget(m_cancel);
    bottom->addWidget(m_connect);

    auto* forgetRow = new QHBoxLayout;
    forgetRow->setContentsMargins(0, 0, 0, 0);
    forgetRow->addWidget(m_forget);
    forgetRow->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);
    // The window follows the layout's size hint, so the sheet grows when the code row or an error
    // appears and shrinks when it goes.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(title);
    layout->addWidget(intro);
    layout->addWidget(m_form);
    layout->addWidget(keychainNote);
    // The button and its caption belong together; the column's spacing would pull them apart.
    auto* forgetGroup = new QVBoxLayout;
    forgetGroup->setSpacing(6);
    forgetGroup->addLayout(forgetRow);
    forgetGroup->addWidget(forgetNote);
    layout->addLayout(forgetGroup);
    layout->addWidget(m_codeRow);
    layout->addWidget(m_errorLabel);
    layout->addLayout(bottom);
    for (QLabel* label : { title, intro, keychainNote, forgetNote })
        label->setFixedWidth(460 - 48);

    // The code field is included because the length of its text decides whether Connect is enabled
    // while a code is asked for.
    for (QLineEdit* field : { m_url, m_email, m_password, m_code })
        QObject::connect(field, &QLineEdit::textChanged, this, &ConnectionSheet::updateEnablement);
    QObject::connect(m_cancel, &QPushButton::clicked, this, &ConnectionSheet::reject);
    QObject::connect(m_connect, &QPushButton::clicked, this, [this] {
        if (!m_connect->isEnabled())
            return;
        if (asksForCode())
            submitCode();
        else
            runDetached(connectToServer());
    });
    QObject::connect(m_forget, &QPushButton::clicked, this, [this] { runDetached(forgetSavedLogin()); });
    if (store) {
        QObject::connect(store, &ProxyStore::isBusyChanged, this, &ConnectionSheet::storeBusyChanged);
        QObject::connect(store, &ProxyStore::twoFactorChanged, this, &ConnectionSheet::twoFactorChanged);
    }
    // Opened for a login that already waits for its code.
    if (asksForCode())
        twoFactorChanged();
    updateEnablement();
}

ConnectionSheet::~ConnectionSheet()
{
    // A sheet that goes while it asks for the code takes that login with it.
    if (asksForCode())
        m_store->cancelTwoFactor();
}

bool ConnectionSheet::asksForCode() const
{
    // True implies that the store still exists, so callers use m_store without a further null
    // check once this has returned true.
    return m_store && m_store->awaitsTwoFactorCode();
}

void ConnectionSheet::reject()
{
    // The login is ended before the base class handles the closing. Without a pending code there
    // is nothing to cancel, and the store is left alone.
    if (asksForCode())
        m_store->cancelTwoFactor();
    BusySheet::reject();
}

void ConnectionSheet::twoFactorChanged()
{
    // The store no longer waits, because a code was handed in or the login ended. Only the
    // controls are refreshed; m_verifying stays set, so the code row remains visible until the
    // outcome is known.
    if (!asksForCode()) {
        updateEnablement();
        return;
    }
    // Being asked again means that no answer is outstanding, for example after a refused code.
    m_verifying = false;
    // With m_connecting set, connectToServer() is suspended in this very login and closes the
    // sheet itself. Otherwise storeBusyChanged() has to do it.
    if (!m_connecting)
        m_answersStoreLogin = true;
    //: %1 is the e-mail address of the account.
    m_codeNote->setText(tr("%1 signs in with a second factor. Enter the code from your authenticator app, or a "
                           "backup code.")
                            .arg(displayText(m_store->twoFactorAccount())));
    // After a refused code, the server's words.
    setError(m_store->twoFactorProblem());
    updateEnablement();
    // Focus comes after updateEnablement(), which shows the row and enables the field; a disabled
    // field cannot take the focus.
    m_code->setFocus();
}

void ConnectionSheet::submitCode()
{
    // The code is copied out before the field is cleared, so after a refusal the user starts with
    // an empty field.
    const QString code = m_code->text().trimmed();
    m_code->clear();
    m_verifying = true;
    setError(QString());
    updateEnablement();
    // The call comes last. If the store asks again before it returns, twoFactorChanged() clears
    // m_verifying and sets the new error, and nothing here may overwrite that.
    m_store->submitTwoFactorCode(code);
}

void ConnectionSheet::storeBusyChanged()
{
    // The login this sheet gave the code for has ended: on success the sheet has done its part.
    if (m_answersStoreLogin && m_store && !m_store->isBusy()) {
        // The mark is cleared before the outcome is examined, so later busy changes that belong to
        // other work do not close the sheet.
        m_answersStoreLogin = false;
        m_verifying = false;
        // Leaving demo mode is the sign of success. A store that is still in demo mode keeps the
        // sheet open, with the form enabled again for another try.
        if (!m_store->isDemo()) {
            accept();
            return;
        }
    }
    updateEnablement();
}

void ConnectionSheet::updateEnablement()
{
    const bool busy = m_store && m_store->isBusy();
    const bool asking = asksForCode();
    m_form->setEnabled(!m_connecting && !busy);
    m_forget->setEnabled(!m_connecting && !busy);
    // While a code is being verified the store may no longer ask for one. The row then stays in
    // place with its field disabled instead of vanishing until the answer comes.
    m_codeRow->setVisible(asking || m_verifying);
    m_code->setEnabled(asking);
    // Agrees with holdsOpen(): a running connect cannot be cancelled here, except while it waits
    // for a code, when reject() can end the login.
    m_cancel->setEnabled(!m_connecting || asking);
    if (asking) {
        // The server takes codes of 6 to 8 characters: an authenticator's code or a backup code.
        const qsizetype length = m_code->text().trimmed().size();
        // The trimmed length counts: " 12345 " has 7 characters but only 5 after trimming, so
        // Connect stays disabled, while "123456" enables it.
        m_connect->setEnabled(length >= 6 && length <= 8);
    } else {
        // A text of spaces counts as filled; the store rejects a blank address itself.
        m_connect->setEnabled(!m_connecting && !busy && !m_url->text().isEmpty() && !m_email->text().isEmpty()
                              && !m_password->text().isEmpty());
    }
    // The indicator rests while the sheet waits for the user to type a code, and runs again once
    // the code has been submitted.
    m_busy->setVisible((m_connecting && !asking) || m_verifying);
}

void ConnectionSheet::setError(const QString& error)
{
    m_error = error;
    m_errorLabel->setText(error);
}

QCoro::Task<> ConnectionSheet::connectToServer()
{
    // The sheet can be destroyed while the coroutine is suspended. Input is therefore copied into
    // locals before the wait, and members are touched afterwards only once this pointer has been
    // checked.
    QPointer<ConnectionSheet> self(this);
    m_connecting = true;
    setError(QString());
    updateEnablement();
    QPointer<ProxyStore> store = m_store;
    const QString url = m_url->text();
    const QString email = m_email->text();
    const QString password = m_password->text();

    // Failure has its own flag, so an error with an empty text is not mistaken for success.
    bool failed = false;
    QString failure;
    try {
        // Thrown inside the try block, so a vanished store ends in the same error display as a
        // refused login.
        if (!store)
            throw ServiceError(tr("The proxy store is no longer available."));
        // A login with a second factor stays suspended here while the user enters the code;
        // twoFactorChanged() and submitCode() run in the meantime.
        co_await store->connect(url, email, password, true);
    } catch (const std::exception& error) {
        failed = true;
        failure = failureText(error);
    }
    if (!self)
        co_return;
    self->m_verifying = false;
    if (!failed) {
        self->m_password->clear();
        // Cleared before accept(), so that holdsOpen() no longer reports a running connect when
        // the sheet closes.
        self->m_connecting = false;
        self->accept();
    } else {
        // The password is kept on this path, so the user can correct one field and try again.
        self->m_connecting = false;
        self->setError(failure);
    }
    self->updateEnablement();
}

// Runs without setting m_connecting, so it does not hold the sheet open. Success empties the
// password field and the error but leaves address and email; failure only shows its text.
QCoro::Task<> ConnectionSheet::forgetSavedLogin()
{
    QPointer<ConnectionSheet> self(this);
    QPointer<ProxyStore> store = m_store;
    bool failed = false;
    QString failure;
    try {
        if (!store)
            throw ServiceError(tr("The proxy store is no longer available."));
        co_await store->forgetCredentials();
    } catch (const std::exception& error) {
        failed = true;
        failure = failureText(error);
    }
    // As in connectToServer(), the sheet may be gone by now, and then there is nowhere left to
    // show the outcome.
    if (!self)
        co_return;
    if (!failed) {
        self->m_password->clear();
        self->setError(QString());
    } else {
        self->setError(failure);
    }
}

} // namespace norvane
