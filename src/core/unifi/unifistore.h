#pragma once

#include "common/store.h"
#include "unifi/dnsrecord.h"
#include "unifi/unifisite.h"

#include <QCoroTask>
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
class UniFiStore : public Store
{
    Q_OBJECT
    Q_PROPERTY(QString selectedSiteID READ selectedSiteID NOTIFY selectedSiteIDChanged)
    Q_PROPERTY(QString gatewayURL READ gatewayURL NOTIFY gatewayURLChanged)
    Q_PROPERTY(QString connectionLabel READ connectionLabel NOTIFY connectionLabelChanged)
    Q_PROPERTY(QString rateLimitNote READ rateLimitNote NOTIFY rateLimitNoteChanged)

public:
    // defaults: the settings store for "demoDNSRecords", "unifiGatewayURL" and "unifiAPIPath" (not owned; must
    // outlive the store).
    explicit UniFiStore(QSettings* defaults, QObject* parent = nullptr);
    ~UniFiStore() override;

    const QList<UniFiSite>& sites() const { return m_sites; }
    QString selectedSiteID() const { return m_selectedSiteID; }
    const QList<DNSRecord>& records() const { return m_records; }
    QString gatewayURL() const { return m_gatewayURL; }
    bool didRestoreCredentials() const { return m_didRestoreCredentials; }
    void setDidRestoreCredentials(bool value) { m_didRestoreCredentials = value; }
    // "Demo Gateway", else the host of gatewayURL, else "UniFi Gateway".
    QString connectionLabel() const;
    // While a request waits out the gateway's rate limit before its repeat, what the status area says of it
    // ("UniFi is limiting requests. Trying again in 10 seconds…"); empty otherwise.
    QString rateLimitNote() const { return m_rateLimitNote; }
    // The API path the gateway answered on (UniFiSession::consolePath or directPath), as remembered in the
    // settings; empty before any gateway answered.
    QString apiPath() const { return m_apiPath; }

    // trustedFingerprint: with allowUntrusted, the SHA-256 fingerprint of the untrusted certificate the user
    // agreed to (UntrustedCertificateError gives it); empty to accept the first one the gateway presents. The
    // accepted fingerprint is saved with the login, and another certificate is refused before anything is sent.
    QCoro::Task<> connect(QString url, QString key, bool allowUntrusted, bool saveCredentials,
                          QString trustedFingerprint = QString()); // throws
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
    void gatewayURLChanged();
    void connectionLabelChanged();
    void rateLimitNoteChanged();

private:
    void persist();
    QCoro::Task<> reloadRecords();
    // The stored demo records, or the samples when there are none or they cannot be read.
    QList<DNSRecord> readDemoRecords(const QVariant& stored);
    // Another process changed the stored demo records: they are shown instead, and the change at hand is not made.
    bool reloadIfChangedElsewhere();
    static QString changedElsewhereMessage();
    void setRateLimitWait(int seconds);
    // Drops a record the gateway no longer has from the list.
    void dropRecord(const QString& id);

    std::chrono::milliseconds m_requestTimeout{ 25000 };

    QList<UniFiSite> m_sites;
    QString m_selectedSiteID;
    QList<DNSRecord> m_records;
    QString m_gatewayURL;
    QString m_apiKey;
    QString m_apiPath;
    QString m_rateLimitNote;
    bool m_didRestoreCredentials = false;
    std::shared_ptr<UniFiSession> m_session;
};

} // namespace norvane
