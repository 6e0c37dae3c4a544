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
// saves the login in the keychain) or forgets the saved login.
class ConnectionSheet : public BusySheet
{
    Q_OBJECT

public:
    explicit ConnectionSheet(ProxyStore* store, QWidget* parent = nullptr);
    ~ConnectionSheet() override;

    bool isConnecting() const { return m_connecting; }
    QString error() const { return m_error; }

protected:
    bool holdsOpen() const override { return m_connecting; }

private:
    QCoro::Task<> connectToServer();
    QCoro::Task<> forgetSavedLogin();
    void setError(const QString& error);
    void updateEnablement();

    QPointer<ProxyStore> m_store;
    bool m_connecting = false;
    QString m_error;

    QWidget* m_form = nullptr;
    QLineEdit* m_url = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_forget = nullptr;
    ErrorLabel* m_errorLabel = nullptr;
    BusyIndicator* m_busy = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_connect = nullptr;
};

} // namespace norvane
