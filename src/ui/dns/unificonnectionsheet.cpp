/*
 * Collects an address, a key and a trust choice, and runs two coroutines against the store: one
 * connects, the other forgets the saved key. Both can outlive the sheet, so each holds a guarded
 * pointer to it and tests that pointer after the wait before touching a member. Which controls are
 * usable is worked out in one place from the store's busy state, the running forget and the two
 * text fields, and is refreshed whenever one of these changes. A certificate refused in one
 * attempt is remembered with its address, so that the next attempt for that address can name it.
 */
#include "dns/unificonnectionsheet.h"

#include "common/detachedtask.h"
#include "common/serviceerror.h"
#include "unifi/unifisession.h"
#include "unifi/unifistore.h"
#include "widgets/busyindicator.h"
#include "widgets/errorlabel.h"
#include "widgets/uistyle.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace norvane {

UniFiConnectionSheet::UniFiConnectionSheet(UniFiStore* store, QWidget* parent)
    : BusySheet(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("unifiConnectionSheet"));
    setWindowTitle(tr("Connect to UniFi Gateway"));
    setFixedWidth(500);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);

    auto* title = new QLabel(tr("Connect to UniFi Gateway"), this);
    title->setObjectName(QStringLiteral("unifiConnectionTitle"));
    title->setFont(ui::headlineFont(font()));
    auto* intro
        = new QLabel(tr("Use a local API key from UniFi Network → Settings → Control Plane → Integrations."), this);
    intro->setWordWrap(true);
    ui::makeSecondary(intro);

    // The inputs share one parent widget, so disabling it while the store is busy locks all of
    // them at once.
    m_form = new QWidget(this);
    m_form->setObjectName(QStringLiteral("unifiConnectionForm"));
    auto* form = new QFormLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_urlField = new QLineEdit(m_form);
    m_urlField->setObjectName(QStringLiteral("unifiURLField"));
    m_urlField->setPlaceholderText(tr("https://192.168.1.1"));
    m_urlField->setAccessibleName(tr("Gateway URL"));
    m_urlField->setAccessibleDescription(tr("The address of the UniFi gateway"));
    m_urlField->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    m_keyField = new QLineEdit(m_form);
    m_keyField->setObjectName(QStringLiteral("unifiAPIKeyField"));
    m_keyField->setEchoMode(QLineEdit::Password);
    m_keyField->setAccessibleName(tr("API Key"));
    m_keyField->setAccessibleDescription(tr("A local API key from UniFi Network"));
    m_keyField->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_allowUntrusted = new QCheckBox(tr("Allow Untrusted Gateway Certificate"), m_form);
    m_allowUntrusted->setObjectName(QStringLiteral("unifiAllowUntrusted"));
    // The form lets every field that is not fixed grow, which would stretch the checkbox over the
    // whole column; the fixed policy keeps it as wide as its label.
    m_allowUntrusted->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_allowUntrusted->setAccessibleName(tr("Allow Untrusted Gateway Certificate"));
    form->addRow(tr("Gateway URL:"), m_urlField);
    form->addRow(tr("API Key:"), m_keyField);
    form->addRow(QString(), m_allowUntrusted);

    m_trustNote = new QLabel(this);
    m_trustNote->setObjectName(QStringLiteral("unifiTrustNote"));
    m_trustNote->setWordWrap(true);
    m_trustNote->setFont(ui::calloutFont(font()));
    ui::makeSecondary(m_trustNote);

    auto* savedNote = new QLabel(tr("Your API key and certificate trust choice are saved in Keychain for "
                                    "this gateway and used to reconnect when you open the app."),
                                 this);
    savedNote->setWordWrap(true);
    savedNote->setFont(ui::calloutFont(font()));
    ui::makeSecondary(savedNote);

    m_forgetButton = new QPushButton(tr("Forget Saved API Key"), this);
    m_forgetButton->setObjectName(QStringLiteral("unifiForgetButton"));
    // Buttons in a dialog are auto-default unless told otherwise, and a focused one would then
    // take the Enter key from Connect. Cancel is set the same way.
    m_forgetButton->setAutoDefault(false);
    m_forgetButton->setAccessibleDescription(
        tr("Delete the saved API key from the keychain; the current session stays connected"));
    auto* forgetRow = new QHBoxLayout;
    forgetRow->addWidget(m_forgetButton);
    forgetRow->addStretch(1);
    auto* forgetNote = new QLabel(tr("Forgetting the saved key leaves the current session connected."), this);
    forgetNote->setFont(ui::captionFont(font()));
    ui::makeSecondary(forgetNote);

    m_errorLabel = new ErrorLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("unifiConnectionErrorLabel"));
    m_errorLabel->label()->setObjectName(QStringLiteral("unifiConnectionError"));
    // Read out as a failure, not only drawn in red beside the warning symbol.
    m_errorLabel->label()->setAccessibleDescription(tr("Error"));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_busyIndicator = new BusyIndicator(this);
    m_busyIndicator->setObjectName(QStringLiteral("unifiConnectionBusyIndicator"));
    m_busyIndicator->setAccessibleName(tr("Connecting"));
    m_cancelButton = new QPushButton(tr("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("unifiCancelButton"));
    m_cancelButton->setAutoDefault(false);
    m_cancelButton->setAccessibleDescription(tr("Close without connecting"));
    m_connectButton = new QPushButton(tr("Connect"), this);
    m_connectButton->setObjectName(QStringLiteral("unifiConnectButton"));
    m_connectButton->setDefault(true);
    m_connectButton->setAccessibleDescription(tr("Connect to the gateway with this API key and save the login"));
    buttons->addWidget(m_busyIndicator);
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_connectButton);

    layout->addWidget(title);
    layout->addWidget(intro);
    layout->addWidget(m_form);
    layout->addWidget(m_trustNote);
    layout->addWidget(savedNote);
    // The forget button and its note read as one part.
    auto* forgetPart = new QVBoxLayout;
    forgetPart->setSpacing(6);
    forgetPart->addLayout(forgetRow);
    forgetPart->addWidget(forgetNote);
    layout->addLayout(forgetPart);
    layout->addWidget(m_errorLabel);
    layout->addLayout(buttons);

    // Each call places its second widget directly after its first, so the calls must follow the
    // chain from the address to Connect.
    setTabOrder(m_urlField, m_keyField);
    setTabOrder(m_keyField, m_allowUntrusted);
    setTabOrder(m_allowUntrusted, m_forgetButton);
    setTabOrder(m_forgetButton, m_cancelButton);
    setTabOrder(m_cancelButton, m_connectButton);

    connect(m_urlField, &QLineEdit::textChanged, this, &UniFiConnectionSheet::updateControls);
    connect(m_keyField, &QLineEdit::textChanged, this, &UniFiConnectionSheet::updateControls);
    connect(m_allowUntrusted, &QCheckBox::toggled, this, &UniFiConnectionSheet::updateTrustNote);
    connect(m_forgetButton, &QPushButton::clicked, this, &UniFiConnectionSheet::startForget);
    connect(m_cancelButton, &QPushButton::clicked, this, &UniFiConnectionSheet::reject);
    connect(m_connectButton, &QPushButton::clicked, this, &UniFiConnectionSheet::startConnect);
    // The store can become busy or idle through work started elsewhere, so the controls follow its
    // signal and not just this sheet's own actions.
    connect(m_store, &UniFiStore::isBusyChanged, this, &UniFiConnectionSheet::updateControls);

    // The two update calls below are still needed: an empty address leaves the text unchanged and
    // emits no textChanged, and the unchecked box has not emitted toggled, so neither slot is
    // certain to have run.
    m_urlField->setText(m_store->gatewayURL());
    updateTrustNote();
    updateControls();
    adjustSize();
}

UniFiConnectionSheet::~UniFiConnectionSheet() = default;

void UniFiConnectionSheet::showEvent(QShowEvent* event)
{
    // A spontaneous show comes from the window system, for example when a minimized window is
    // restored, and must not overwrite an address being typed. A show from the program starts
    // again from the store's address.
    if (!event->spontaneous())
        m_urlField->setText(m_store->gatewayURL());
    QDialog::showEvent(event);
}

// Derives every state afresh from the store and the fields, so it can be called at any time and in
// any order.
void UniFiConnectionSheet::updateControls()
{
    const bool busy = m_store->isBusy();
    m_form->setEnabled(!busy);
    // The extra flag keeps the button off for the whole of a running forget, whether or not the
    // store reports itself busy during it.
    m_forgetButton->setEnabled(!busy && !m_forgetting);
    m_busyIndicator->setVisible(busy);
    m_cancelButton->setEnabled(!busy);
    // This expression is also the precondition for connecting, since startConnect() tests the
    // button. An address of spaces alone counts as filled in.
    m_connectButton->setEnabled(!busy && !m_urlField->text().isEmpty() && !m_keyField->text().isEmpty());
}

void UniFiConnectionSheet::updateTrustNote()
{
    m_trustNote->setText(m_allowUntrusted->isChecked()
                             ? tr("Certificate verification will be disabled for this gateway connection only. Use "
                                  "this only on a network you trust.")
                             : tr("TLS certificates are verified. Enable the option above only if your gateway uses a "
                                  "self-signed certificate."));
    // The note is what the toggle means; a screen reader gives it with the toggle.
    m_allowUntrusted->setAccessibleDescription(m_trustNote->text());
}

// No error and an empty message look the same to the label, but error() still tells them apart.
void UniFiConnectionSheet::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    m_errorLabel->setText(m_error.value_or(QString()));
    // The sheet keeps its width and grows or shrinks with the message.
    adjustSize();
}

// The busy state is read from the store on each call, so work started outside this sheet holds it
// open as well.
bool UniFiConnectionSheet::holdsOpen() const
{
    return m_store->isBusy();
}

void UniFiConnectionSheet::startConnect()
{
    // The button's enabled state already combines the idle store and the two filled fields, so the
    // rule need not be repeated here.
    if (!m_connectButton->isEnabled())
        return;
    runDetached(connectToGateway());
}

// The inputs are copied into locals before the wait, so the attempt and the address remembered
// with a refused certificate stay the same even if the fields change or the sheet is destroyed
// meanwhile.
QCoro::Task<> UniFiConnectionSheet::connectToGateway()
{
    QPointer<UniFiConnectionSheet> self(this);
    QPointer<UniFiStore> store(m_store);
    setError(std::nullopt);
    const QString url = m_urlField->text();
    const QString key = m_keyField->text();
    const bool allowUntrusted = m_allowUntrusted->isChecked();
    // Allowing the certificate the sheet has just shown trusts that one alone.
    const QString fingerprint = m_offeredFor == url.trimmed() ? m_offeredFingerprint : QString();
    std::optional<QString> failure;
    try {
        // Handlers are tried in order, so the certificate error is listed before the general one;
        // only it carries a fingerprint to remember.
        co_await store->connect(url, key, allowUntrusted, true, fingerprint);
    } catch (const UntrustedCertificateError& error) {
        failure = failureText(error);
        if (self) {
            // The next attempt passes this fingerprint on if its trimmed address equals the one
            // stored here. A trailing space makes no difference, but any other edit of the address
            // makes that attempt send an empty fingerprint.
            m_offeredFingerprint = error.fingerprint();
            m_offeredFor = url.trimmed();
        }
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    // With the sheet gone there is no one to show the result to, so success and failure both end
    // here.
    if (!self)
        co_return;
    if (failure) {
        setError(failure);
        // The sheet stays open with its fields as typed, so the user can correct one of them or
        // change the trust choice and try again.
        updateControls();
        co_return;
    }
    // The sheet object may be shown again, so a key that has been used is not left in its field.
    m_keyField->clear();
    accept();
}

void UniFiConnectionSheet::startForget()
{
    // A second forget, or one during other store work, is refused even if a click arrives before
    // the button is disabled.
    if (m_forgetting || m_store->isBusy())
        return;
    runDetached(forgetSavedKey());
}

QCoro::Task<> UniFiConnectionSheet::forgetSavedKey()
{
    QPointer<UniFiConnectionSheet> self(this);
    // This is set before the first wait, so the guard in startForget() already holds when control
    // returns to the event loop.
    m_forgetting = true;
    updateControls();
    std::optional<QString> failure;
    try {
        co_await m_store->forgetCredentials();
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self)
        co_return;
    // The flag must be cleared before updateControls() runs below, or the forget button would stay
    // disabled.
    m_forgetting = false;
    if (failure) {
        setError(failure);
    } else {
        // A typed key is dropped only when the forget succeeded; after a failure it stays beside
        // the message.
        m_keyField->clear();
        setError(std::nullopt);
    }
    updateControls();
    // Emitted last, so a listener finds error() and the controls in their final state, and no
    // member is used after it. If the sheet was destroyed during the wait, the signal is not sent.
    Q_EMIT forgetFinished();
}

} // namespace norvane
