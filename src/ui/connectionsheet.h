#pragma once

#include <QCoroTask>
#include <QDialog>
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
class ConnectionSheet : public QDialog
{
    Q_OBJECT

public:
    explicit ConnectionSheet(ProxyStore* store, QWidget* parent = nullptr);
    ~ConnectionSheet() override;

    bool isConnecting() const { return m_connecting; }
    QString error() const { return m_error; }

public Q_SLOTS:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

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
