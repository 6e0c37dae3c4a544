#pragma once

#include "widgets/busysheet.h"

#include <QCoroTask>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace norvane {

class BusyIndicator;
class ErrorLabel;
class ProxyStore;

// The sheet in which the user enters a Nginx Proxy Manager address and login, connects (which always
// saves the login in the keychain) or forgets the saved login. For an account with a second factor it then
// asks for the code, also when a connect it did not start (the restore at start) waits for one.
class ConnectionSheet : public BusySheet
{
    Q_OBJECT

public:
    explicit ConnectionSheet(ProxyStore* store, QWidget* parent = nullptr);
    ~ConnectionSheet() override;

    bool isConnecting() const { return m_connecting; }
    QString error() const { return m_error; }
    // The store waits for a two-factor code, which this sheet asks for.
    bool asksForCode() const;

public Q_SLOTS:
    // Cancelling while a code is asked for ends that login.
    void reject() override;

protected:
    bool holdsOpen() const override { return m_connecting && !asksForCode(); }

private:
    QCoro::Task<> connectToServer();
    QCoro::Task<> forgetSavedLogin();
    void submitCode();
    void twoFactorChanged();
    void storeBusyChanged();
    void setError(const QString& error);
    void updateEnablement();

    QPointer<ProxyStore> m_store;
    bool m_connecting = false;
    // A code went to the server and its answer is awaited.
    bool m_verifying = false;
    // The code is asked for a connect this sheet did not start: the sheet closes when that one succeeds.
    bool m_answersStoreLogin = false;
    QString m_error;

    QWidget* m_form = nullptr;
    QLineEdit* m_url = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_forget = nullptr;
    QWidget* m_codeRow = nullptr;
    QLabel* m_codeNote = nullptr;
    QLineEdit* m_code = nullptr;
    ErrorLabel* m_errorLabel = nullptr;
    BusyIndicator* m_busy = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_connect = nullptr;
};

} // namespace norvane
