#pragma once

#include "common/activityentry.h"
#include "proxy/proxycertificate.h"
#include "proxy/proxyhost.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSettings>
#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace norvane {

// The observable state of the proxy-manager side: the demo workspace until a server is connected, then the
// server's hosts and certificates. All of it lives on the main thread.
//
// Operations that may fail throw ServiceError from the awaited task; the others put their message into
// error(). C++ reserves "delete", so the host deletion is deleteHost().
class ProxyStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isDemo READ isDemo NOTIFY isDemoChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(QString error READ error WRITE setError NOTIFY errorChanged)
    Q_PROPERTY(QString baseURL READ baseURL NOTIFY baseURLChanged)
    Q_PROPERTY(QString serverName READ serverName NOTIFY serverNameChanged)
    Q_PROPERTY(QDateTime lastSynced READ lastSynced NOTIFY lastSyncedChanged)

public:
    // settings: the store to read "demoHosts" and "serverURL" from; nullptr means the application's own.
    explicit ProxyStore(QSettings* settings = nullptr, QObject* parent = nullptr);
    ~ProxyStore() override;

    const QList<ProxyHost>& hosts() const { return m_hosts; }
    const QList<ProxyCertificate>& certificates() const { return m_certificates; }
    const QList<ActivityEntry>& activity() const { return m_activity; }
    bool isDemo() const { return m_isDemo; }
    bool isBusy() const { return m_isBusy; }
    // Empty when there is none.
    QString error() const { return m_error; }
    void setError(const QString& error);
    void clearError() { setError(QString()); }
    QString baseURL() const { return m_baseURL; }
    QString serverName() const { return m_serverName; }
    // Invalid when never synced.
    QDateTime lastSynced() const { return m_lastSynced; }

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
    void activityChanged();
    void isDemoChanged();
    void isBusyChanged();
    void errorChanged();
    void baseURLChanged();
    void serverNameChanged();
    void lastSyncedChanged();

private:
    QCoro::Task<QByteArray> request(QString path, QByteArray method, std::optional<QJsonObject> body,
                                    bool authenticated);
    // An authenticated GET decoded from the wire form; T is ProxyHost or ProxyCertificate.
    template <typename T> QCoro::Task<QList<T>> fetch(QString path);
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
    void addActivity(const QString& title, const QString& detail);
    void setBusy(bool busy);
    void setHosts(QList<ProxyHost> hosts);
    void setLastSynced(const QDateTime& when);
    void setBaseURL(const QString& baseURL);
    void setCertificates(QList<ProxyCertificate> certificates);

    QSettings* m_settings = nullptr;
    std::unique_ptr<QSettings> m_ownSettings;
    QNetworkAccessManager* m_network = nullptr;
    std::chrono::milliseconds m_requestTimeout{ 20000 };

    QList<ProxyHost> m_hosts;
    QList<ProxyCertificate> m_certificates;
    QList<ActivityEntry> m_activity;
    bool m_isDemo = true;
    bool m_isBusy = false;
    QString m_error;
    QString m_baseURL;
    QString m_serverName;
    QDateTime m_lastSynced;
    QString m_token;
    bool m_didRestoreCredentials = false;
    quint64 m_connectAttempts = 0;
    // Set while a refresh loads the lists.
    std::optional<QList<HostChange>> m_changesDuringRefresh;
};

} // namespace norvane
