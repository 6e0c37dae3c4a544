#pragma once

#include "common/activityentry.h"
#include "unifi/dnsrecord.h"
#include "unifi/unifisite.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSettings>
#include <chrono>
#include <memory>

namespace norvane {

class UniFiSession;

// The observable state of the UniFi side: the demo workspace until a gateway is connected, then the
// gateway's sites and the selected site's DNS policies. All of it lives on the main thread.
//
// Operations that may fail throw ServiceError from the awaited task; the others put their message into
// error(). C++ reserves "delete", so the record deletion is deleteRecord().
class UniFiStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString selectedSiteID READ selectedSiteID NOTIFY selectedSiteIDChanged)
    Q_PROPERTY(bool isDemo READ isDemo NOTIFY isDemoChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(QString gatewayURL READ gatewayURL NOTIFY gatewayURLChanged)
    Q_PROPERTY(QDateTime lastSynced READ lastSynced NOTIFY lastSyncedChanged)
    Q_PROPERTY(QString error READ error WRITE setError NOTIFY errorChanged)
    Q_PROPERTY(QString connectionLabel READ connectionLabel NOTIFY connectionLabelChanged)

public:
    // defaults: the settings store for "demoDNSRecords" and "unifiGatewayURL" (not owned; must outlive the store).
    explicit UniFiStore(QSettings* defaults, QObject* parent = nullptr);
    ~UniFiStore() override;

    const QList<UniFiSite>& sites() const { return m_sites; }
    QString selectedSiteID() const { return m_selectedSiteID; }
    const QList<DNSRecord>& records() const { return m_records; }
    bool isDemo() const { return m_isDemo; }
    bool isBusy() const { return m_isBusy; }
    QString gatewayURL() const { return m_gatewayURL; }
    QDateTime lastSynced() const { return m_lastSynced; }
    QString error() const { return m_error; }
    void setError(const QString& error);
    void clearError() { setError(QString()); }
    const QList<ActivityEntry>& activity() const { return m_activity; }
    bool didRestoreCredentials() const { return m_didRestoreCredentials; }
    void setDidRestoreCredentials(bool value) { m_didRestoreCredentials = value; }
    // "Demo Gateway", else the host of gatewayURL, else "UniFi Gateway".
    QString connectionLabel() const;

    QCoro::Task<> connect(QString url, QString key, bool allowUntrusted, bool saveCredentials); // throws
    QCoro::Task<> restoreConnection();
    QCoro::Task<> loadSite(QString siteID);
    QCoro::Task<> save(DNSRecord record, bool isNew); // throws
    QCoro::Task<> deleteRecord(DNSRecord record); // failures go to error()
    // Deletes the saved login from the keychain; the current session stays connected, and the start-up
    // restore no longer brings the login back in this run.
    QCoro::Task<> forgetCredentials(); // throws the keychain's ServiceError

    // The transfer (inactivity) timeout of requests; 25 seconds unless a test shortens it.
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_requestTimeout = timeout; }

Q_SIGNALS:
    void sitesChanged();
    void selectedSiteIDChanged();
    void recordsChanged();
    void isDemoChanged();
    void isBusyChanged();
    void gatewayURLChanged();
    void lastSyncedChanged();
    void errorChanged();
    void activityChanged();
    void connectionLabelChanged();

private:
    void persist();
    void addActivity(const QString& title, const QString& detail);
    void setBusy(bool busy);

    QSettings* m_defaults = nullptr;
    std::chrono::milliseconds m_requestTimeout{ 25000 };

    QList<UniFiSite> m_sites;
    QString m_selectedSiteID;
    QList<DNSRecord> m_records;
    bool m_isDemo = true;
    bool m_isBusy = false;
    QString m_gatewayURL;
    QDateTime m_lastSynced;
    QString m_error;
    QList<ActivityEntry> m_activity;
    QString m_apiKey;
    bool m_didRestoreCredentials = false;
    std::shared_ptr<UniFiSession> m_session;
    // Expires when the store is destroyed; coroutines check it after every suspension.
    std::shared_ptr<const bool> m_lifetime = std::make_shared<const bool>(true);
};

} // namespace norvane
