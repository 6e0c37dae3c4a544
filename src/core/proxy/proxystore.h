#pragma once

#include "common/serviceerror.h"
#include "common/store.h"
#include "credentials/credentials.h"
#include "proxy/certificaterequests.h"
#include "proxy/proxycertificate.h"
#include "proxy/proxyhost.h"
#include "proxy/proxyserverversion.h"
#include "proxy/proxytransport.h"

#include <QCoroTask>
#include <QFuture>
#include <QJsonObject>
#include <QSettings>
#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>

namespace norvane {

class HttpSession;
class ProxyKinds;

// A two-factor login the user cancelled: a restore says nothing of it.
class TwoFactorCancelled : public ServiceError
{
public:
    using ServiceError::ServiceError;
};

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
    Q_PROPERTY(bool awaitsTwoFactorCode READ awaitsTwoFactorCode NOTIFY twoFactorChanged)

public:
    // settings: the store to read "demoHosts" and "serverURL" from; nullptr means the application's own.
    explicit ProxyStore(QSettings* settings = nullptr, QObject* parent = nullptr);
    ~ProxyStore() override;

    const QList<ProxyHost>& hosts() const { return m_hosts; }
    const QList<ProxyCertificate>& certificates() const { return m_certificates; }
    QString baseURL() const { return m_baseURL; }
    QString serverName() const { return m_serverName; }
    // Redirection hosts, streams, 404 hosts and access lists; they load with connect() and refresh().
    ProxyKinds& kinds() const { return *m_kinds; }

    // Host changes; demo branch locally, else on the server.
    // An update applies only the fields that differ from `original`, the copy the editor opened (the store's
    // own copy of the host when none is given), so that what another client changed meanwhile stays; it never
    // sends "enabled", and when nothing differs it sends nothing and logs nothing.
    QCoro::Task<> save(ProxyHost host, bool isNew, std::optional<ProxyHost> original = std::nullopt); // throws
    QCoro::Task<> toggle(ProxyHost host); // failures go to error()
    QCoro::Task<> deleteHost(ProxyHost host); // failures go to error()

    // Connection.
    QCoro::Task<> connect(QString url, QString email, QString password, bool saveCredentials); // throws
    QCoro::Task<> restoreConnection();
    QCoro::Task<> forgetCredentials(); // throws the keychain's ServiceError
    QCoro::Task<> refresh();

    // A connect to an account with a second factor waits here for the code: the connection sheet shows the
    // account and, after a refused code, the server's words; the code goes to the server and nowhere else.
    bool awaitsTwoFactorCode() const { return m_twoFactor.has_value(); }
    QString twoFactorAccount() const { return m_twoFactor ? m_twoFactor->account : QString(); }
    QString twoFactorProblem() const { return m_twoFactor ? m_twoFactor->problem : QString(); }
    void submitTwoFactorCode(const QString& code);
    // The waiting connect fails with TwoFactorCancelled.
    void cancelTwoFactor();

    // The inactivity timeout of requests (nothing sent or received for that long); 20 seconds unless a test
    // shortens it. It fails with "The request timed out.".
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_requestTimeout = timeout; }

Q_SIGNALS:
    void hostsChanged();
    void certificatesChanged();
    void baseURLChanged();
    void serverNameChanged();
    void twoFactorChanged();

private:
    friend class NginxCollectionBase;
    friend class ServerAuditLog;
    // Adds the other lists' load failures to error().
    void noteKindFailures(const QString& failures);

    // One request to the server at baseURL, with the current token when authenticated.
    QCoro::Task<QByteArray> request(QString path, QByteArray method, std::optional<QJsonObject> body,
                                    bool authenticated);
    template <typename T> QCoro::Task<QList<T>> fetch(QString path);
    // An authenticated request of the session: renews the token past half its life first, asks the server
    // whether a 500 is the token's, and on a refused session signs in again once with the saved login and
    // repeats the request once. A list may be up to maxListBytes and come compressed: decodeOnWorker() (in
    // proxy/listdecoding.h) decompresses and reads it.
    QCoro::Task<QByteArray> call(QString path, QByteArray method, std::optional<QJsonObject> body, bool list = false);
    // The same for any body, with its own inactivity timeout and redirect rule.
    QCoro::Task<QByteArray> callWith(QString path, QByteArray method, std::optional<ProxyTransport::Payload> body,
                                     std::chrono::milliseconds timeout, bool followRedirects, bool list = false);
    struct Login
    {
        QString email;
        QString password;
        // Typed in the sheet just now: a refusal reads in the server's own words ("Invalid password"), as its
        // web UI shows them. A saved login refused later reads as a session that ended.
        bool typed = false;
    };
    // The connect after the busy guard: signs in with the login (asking for its second factor when the account
    // has one), or goes on with a token the server has just renewed; saveLogin keeps the login in the keychain,
    // keepToken the session token beside it.
    QCoro::Task<> open(QString url, Login login, std::optional<ProxyTransport::SessionToken> renewed, bool saveLogin,
                       bool keepToken);
    QCoro::Task<> renewIfDue();
    QCoro::Task<bool> renew(QString base, QString token);
    QCoro::Task<bool> tokenHolds(QString base, QString token);
    QCoro::Task<bool> signInAgain(QString base, QString refusedToken);
    // The lists of a connect or refresh go out together and meet a gone session together: one of them asks
    // the server (whether the token holds, or signs in again) and the others wait for its answer.
    enum class SessionQuestion
    {
        renewal,
        tokenHolds,
        signInAgain,
    };
    QCoro::Task<bool> askOnce(SessionQuestion question, QString base, QString token);
    // Takes the token of a login or renewal answer and when to renew it; a session whose token is kept in the
    // keychain keeps the new one there too.
    void adoptToken(const ProxyTransport::SessionToken& session);
    // Writes the token beside the saved login, after the writes before it; the future ends with the write.
    QFuture<void> writeKeptToken(ProxySessionToken token);
    // The token answer for a login that asked for a second factor.
    QCoro::Task<QJsonObject> secondFactor(QString challenge, QString account);
    // Whether the object at path (id) is gone from the server, another client having deleted it, by the
    // refusal of a change to it (ProxyTransport::absenceOf()). Where only reading it back tells (2.11, or a
    // server whose version is not known yet), it is read back: 200 {} or 404 means gone.
    QCoro::Task<bool> isGone(ServerRefusal refusal, QString path, qint64 id);
    // The object at path (id) as the server holds it now: gone (404, or 2.11's 200 {}), there, or not known.
    struct Reading
    {
        enum class State
        {
            unknown,
            gone,
            present,
        };
        State state = State::unknown;
        QJsonObject object;
    };
    QCoro::Task<Reading> readBack(QString path, qint64 id);
    // The one commit rule of every kind's enable, disable and delete: sends the request to path, for the object
    // at recordPath (id); enabled is the state an enable or disable asks for, none for a delete. Only the
    // server's own `true` confirms at once; any other 2xx answer, and a refusal for a state already held, is
    // settled by reading the object back. The request is never repeated. readFirst reads the object before
    // asking, and does not ask for a state it holds already.
    QCoro::Task<ProxyTransport::ChangeOutcome> commitChange(QString path, QString recordPath, qint64 id,
                                                            std::optional<bool> enabled, QString goneMessage,
                                                            bool readFirst = false);
    // Takes a host another client deleted out of the list.
    void dropGoneHost(const ProxyHost& host);
    QCoro::Task<> checkNginx(qint64 id);
    QCoro::Task<> saveOnServer(ProxyHost host, bool isNew, std::optional<ProxyHost> original);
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

    // The stored demo hosts, or the samples when there are none or they cannot be read.
    QList<ProxyHost> readDemoHosts(const QVariant& stored);
    // Another process changed the stored demo hosts: they are shown instead, and the change at hand is not made.
    bool reloadIfChangedElsewhere();
    static QString changedElsewhereMessage();
    void saveInDemo(ProxyHost host, bool isNew, std::optional<ProxyHost> original);
    // The store's copy of a host, if it has one.
    std::optional<ProxyHost> storedHost(qint64 id) const;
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
    // Past this moment, half the token's life, the next request renews it first; invalid when the login
    // gave no expiry. Held in memory only.
    QDateTime m_renewAt;
    struct PendingAnswer
    {
        QString base;
        QString token;
        QFuture<bool> answer;
    };
    std::optional<PendingAnswer> m_pendingAnswers[3];
    // Set while a connect runs: its requests neither renew nor sign in again on their own.
    bool m_connecting = false;
    // The account of the saved login whose session this is, when its token is kept in the keychain: renewals
    // and signing in again keep the new token there, so that the next start finds the latest.
    std::optional<QString> m_keptTokenAccount;
    // The last write of a kept token; forgetCredentials() waits for it before it removes the token.
    QFuture<void> m_tokenWrite;
    struct TwoFactorPrompt
    {
        QString account;
        QString problem;
    };
    std::optional<TwoFactorPrompt> m_twoFactor;
    // The answer to the prompt, taken by the waiting connect at once; none means cancelled.
    std::optional<std::optional<QString>> m_twoFactorAnswer;
    // The connect suspended until the answer comes; it is resumed at once by the answer, or by the store's end.
    std::coroutine_handle<> m_twoFactorWaiter;
    struct TwoFactorAnswer;
    void answerTwoFactor(std::optional<QString> code);
    bool m_didRestoreCredentials = false;
    quint64 m_connectAttempts = 0;
    // Set while a refresh loads the lists.
    std::optional<QList<HostChange>> m_changesDuringRefresh;
    std::unique_ptr<ProxyKinds> m_kinds;

    // ---- Certificates, and what the host editor picks from --------------------------------------------
    // Demo branch locally (requesting or uploading makes a demo certificate), else on the server. Those that
    // throw report the server's own text.
public:
    // The connected server's version: unknown in the demo and until loadServerDetails() has run.
    const ProxyServerVersion& serverVersion() const { return m_serverVersion; }
    // The name of the access list of kinds(), or none when the id names no known list.
    std::optional<QString> accessListName(qint64 id) const;
    // The hosts whose certificate this is, in list order.
    QList<ProxyHost> hostsUsing(qint64 certificateId) const;
    // An object of any kind that uses a certificate: the server keeps its certificate and Force SSL when the
    // certificate is deleted.
    struct CertificateUser
    {
        enum class Kind
        {
            proxyHost,
            redirectionHost,
            deadHost,
            stream,
        };
        Kind kind;
        QString name;
    };
    // Every object whose certificate this is: proxy hosts, redirection hosts, 404 hosts, streams, each in list
    // order.
    QList<CertificateUser> certificateUsers(qint64 certificateId) const;
    // How many certificates expire within 30 days of now (expired ones included).
    int expiringCertificateCount() const;

    // Reads the server's version; a failure leaves it as it was. (The access lists load with the other kinds.)
    QCoro::Task<> loadServerDetails();
    QCoro::Task<QList<DnsProvider>> dnsProviders(); // throws
    QCoro::Task<QList<ReachabilityResult>> testReachability(QStringList domains); // throws
    QCoro::Task<ProxyCertificate> requestCertificate(LetsEncryptRequest request); // throws
    // Validates with the server first, then creates the certificate and uploads the files.
    QCoro::Task<ProxyCertificate> uploadCertificate(CustomCertificateUpload upload); // throws
    QCoro::Task<> renewCertificate(ProxyCertificate certificate); // throws
    QCoro::Task<> deleteCertificate(ProxyCertificate certificate); // throws

Q_SIGNALS:
    void serverVersionChanged();
    // loadServerDetails() has finished, whatever it could read.
    void serverDetailsLoaded();

private:
    // A certificate request through call(): the session's renewal and signing in again hold for it, but it
    // follows no redirect, since some carry a private key or DNS credentials.
    QCoro::Task<QByteArray> certificateRequest(QString path, QByteArray method, std::optional<QByteArray> body,
                                               QByteArray contentType, std::chrono::milliseconds timeout);
    // Takes a certificate another client deleted out of the list, when the refusal says it is gone.
    bool dropGoneCertificate(const ServerRefusal& refusal, qint64 id);
    void loadDemoCertificates();
    void persistCertificates();
    void replaceCertificate(const ProxyCertificate& certificate);
    ProxyCertificate makeDemoCertificate(QString niceName, QStringList domainNames, QString provider,
                                         QString expiresOn);

    ProxyServerVersion m_serverVersion;
};

} // namespace norvane
