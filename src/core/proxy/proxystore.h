#pragma once

#include "common/store.h"
#include "proxy/proxycertificate.h"
#include "proxy/proxyhost.h"
#include "proxy/proxytransport.h"

#include <QCoroTask>
#include <QSettings>
#include <chrono>
#include <memory>
#include <optional>

namespace norvane {

class HttpSession;

// The observable state of the proxy-manager side: the demo workspace until a server is connected, then the
// server's hosts and certificates. All of it lives on the main thread.
//
// Operations that may fail throw ServiceError from the awaited task; the others put their message into
// error(). C++ reserves "delete", so the host deletion is deleteHost().
class ProxyStore : public Store
{
    Q_OBJECT
    Q_PROPERTY(QString baseURL READ baseURL NOTIFY baseURLChanged)
    Q_PROPERTY(QString serverName READ serverName NOTIFY serverNameChanged)

public:
    // settings: the store to read "demoHosts" and "serverURL" from; nullptr means the application's own.
    explicit ProxyStore(QSettings* settings = nullptr, QObject* parent = nullptr);
    ~ProxyStore() override;

    const QList<ProxyHost>& hosts() const { return m_hosts; }
    const QList<ProxyCertificate>& certificates() const { return m_certificates; }
    QString baseURL() const { return m_baseURL; }
    QString serverName() const { return m_serverName; }

    // Host changes; demo branch locally, else on the server.
    QCoro::Task<> save(ProxyHost host, bool isNew); // throws
    QCoro::Task<> toggle(ProxyHost host); // failures go to error()
    QCoro::Task<> deleteHost(ProxyHost host); // failures go to error()

    // Connection.
    QCoro::Task<> connect(QString url, QString email, QString password, bool saveCredentials); // throws
    QCoro::Task<> restoreConnection();
    QCoro::Task<> forgetCredentials(); // throws the keychain's ServiceError
    QCoro::Task<> refresh();

    // The inactivity timeout of requests (nothing sent or received for that long); 20 seconds unless a test
    // shortens it. It fails with "The request timed out.".
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_requestTimeout = timeout; }

Q_SIGNALS:
    void hostsChanged();
    void certificatesChanged();
    void baseURLChanged();
    void serverNameChanged();

private:
    // One request to the server at baseURL, with the current token when authenticated.
    QCoro::Task<QByteArray> request(QString path, QByteArray method, std::optional<QJsonObject> body,
                                    bool authenticated);
    template <typename T> QCoro::Task<QList<T>> fetch(QString path);
    struct Login
    {
        QString email;
        QString password;
    };
    // The connect after the busy guard: signs in with the login, or goes on with a token the server has just
    // renewed; saveLogin keeps the login in the keychain, keepToken the session token beside it.
    QCoro::Task<> open(QString url, Login login, std::optional<ProxyTransport::SessionToken> renewed, bool saveLogin,
                       bool keepToken);
    QCoro::Task<> saveOnServer(ProxyHost host, bool isNew);
    QCoro::Task<> toggleOnServer(ProxyHost host);
    QCoro::Task<> deleteOnServer(ProxyHost host);
    // A host change the server accepted, in a form that can be applied again to a freshly loaded list.
    struct HostChange
    {
        enum class Kind
        {
            Saved,
            Enabled,
            Deleted,
        };
        Kind kind;
        ProxyHost host;
    };
    static void applyChange(QList<ProxyHost>& hosts, const HostChange& change);
    void noteChange(HostChange change);

    void saveInDemo(ProxyHost host, bool isNew);
    void toggleInDemo(const ProxyHost& host);
    void deleteInDemo(const ProxyHost& host);
    void persist();
    void setHosts(QList<ProxyHost> hosts);
    void setBaseURL(const QString& baseURL);
    void setCertificates(QList<ProxyCertificate> certificates);

    std::unique_ptr<QSettings> m_ownSettings;
    // One session for the store's whole life, cancelled with the store.
    std::shared_ptr<HttpSession> m_session;
    std::chrono::milliseconds m_requestTimeout{ 20000 };

    QList<ProxyHost> m_hosts;
    QList<ProxyCertificate> m_certificates;
    QString m_baseURL;
    QString m_serverName;
    QString m_token;
    bool m_didRestoreCredentials = false;
    quint64 m_connectAttempts = 0;
    // Set while a refresh loads the lists.
    std::optional<QList<HostChange>> m_changesDuringRefresh;
};

} // namespace norvane
