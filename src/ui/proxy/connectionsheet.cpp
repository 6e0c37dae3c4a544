#include "proxy/connectionsheet.h"

#include "common/serviceerror.h"
#include "proxy/proxystore.h"
#include "widgets/busyindicator.h"
#include "widgets/detachedtask.h"
#include "widgets/errorlabel.h"
#include "widgets/failuretext.h"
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
    layout->addWidget(m_errorLabel);
    layout->addLayout(bottom);
    for (QLabel* label : { title, intro, keychainNote, forgetNote })
        label->setFixedWidth(460 - 48);

    for (QLineEdit* field : { m_url, m_email, m_password })
        QObject::connect(field, &QLineEdit::textChanged, this, &ConnectionSheet::updateEnablement);
    QObject::connect(m_cancel, &QPushButton::clicked, this, &ConnectionSheet::reject);
    QObject::connect(m_connect, &QPushButton::clicked, this, [this] {
        if (m_connect->isEnabled())
            runDetached(connectToServer());
    });
    QObject::connect(m_forget, &QPushButton::clicked, this, [this] { runDetached(forgetSavedLogin()); });
    if (store)
        QObject::connect(store, &ProxyStore::isBusyChanged, this, &ConnectionSheet::updateEnablement);
    updateEnablement();
}

ConnectionSheet::~ConnectionSheet() = default;

void ConnectionSheet::updateEnablement()
{
    const bool busy = m_store && m_store->isBusy();
    m_form->setEnabled(!m_connecting && !busy);
    m_forget->setEnabled(!m_connecting && !busy);
    m_cancel->setEnabled(!m_connecting);
    // A text of spaces counts as filled; the store rejects a blank address itself.
    m_connect->setEnabled(!m_connecting && !busy && !m_url->text().isEmpty() && !m_email->text().isEmpty()
                          && !m_password->text().isEmpty());
    m_busy->setVisible(m_connecting);
}

void ConnectionSheet::setError(const QString& error)
{
    m_error = error;
    m_errorLabel->setText(error);
}

QCoro::Task<> ConnectionSheet::connectToServer()
{
    QPointer<ConnectionSheet> self(this);
    m_connecting = true;
    setError(QString());
    updateEnablement();
    QPointer<ProxyStore> store = m_store;
    const QString url = m_url->text();
    const QString email = m_email->text();
    const QString password = m_password->text();

    bool failed = false;
    QString failure;
    try {
        if (!store)
            throw ServiceError(tr("The proxy store is no longer available."));
        co_await store->connect(url, email, password, true);
    } catch (const std::exception& error) {
        failed = true;
        failure = failureText(error);
    }
    if (!self)
        co_return;
    if (!failed) {
        self->m_password->clear();
        self->m_connecting = false;
        self->accept();
    } else {
        self->m_connecting = false;
        self->setError(failure);
    }
    self->updateEnablement();
}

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
