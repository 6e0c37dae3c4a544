#pragma once

#include "fakenginxobjects.h"
#include "fakeserverbase.h"
#include "proxy/proxyhost.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTcpServer>
#include <chrono>
#include <optional>
#include <utility>

class QTcpSocket;

namespace norvane::test {

// A Nginx Proxy Manager for tests, on 127.0.0.1 and a free port, speaking plain HTTP/1.1. It validates what
// it receives as the real server does (strict request schemas, bearer tokens, duplicate domains, enable and
// disable states), answers with bodies shaped like the real ones (extra keys, owner, certificates' "meta"
// with private keys) and records every request. The version chooses the dialect: 2.11 sends booleans as
// 0/1 and refuses logins with 401; 2.12 sends JSON booleans and still 401; 2.15 answers bad logins and
// expired tokens with 400 and an error body. Every version renews a valid token on "GET tokens".
class FakeProxyManager : public QObject
{
    Q_OBJECT

public:
    enum class Version
    {
        V2_11,
        V2_12,
        V2_15,
    };

    explicit FakeProxyManager(Version version = Version::V2_15, QObject* parent = nullptr);
    ~FakeProxyManager() override;

    // Listens on 127.0.0.1, port 0. False when no socket could be opened.
    bool start();
    // Stops listening and resets every open connection: the port refuses from now on.
    void stop();
    quint16 port() const;
    // "http://127.0.0.1:<port>", the address a user types, and the same with "/api".
    QString baseURL() const;
    QString apiUrl() const;
    Version version() const { return m_version; }
    void setVersion(Version version) { m_version = version; }

    // The one account that may log in (default admin@example.com / changeme).
    void setAccount(const QString& email, const QString& password);
    // A valid token, as a login would give it.
    QString issueToken();
    // Every token issued so far is refused as expired from now on.
    void expireTokens();
    // In the order they were issued.
    QStringList issuedTokens() const { return m_tokens; }
    // A reinstalled server (a new signing key): every token issued so far is answered with 500 "Internal Error",
    // as a token signed by another key is, and GET tokens refuses it the same way.
    void reinstall();
    // The "expires" a login or a renewal announces lies this far ahead; one day unless set.
    void setTokenLifetime(std::chrono::milliseconds lifetime) { m_tokenLifetime = lifetime; }
    // Logins (POST tokens and tokens/2fa) answer only after this long; the real one hashes the password for
    // about half a second.
    void setLoginDelay(std::chrono::milliseconds delay) { m_loginDelay = delay; }
    // The account signs in with a second factor (2.15): the login answers with requires_2fa and a challenge
    // token, and POST tokens/2fa with the challenge and this code gives the token. Empty turns it off.
    void setTwoFactorCode(const QString& code) { m_twoFactorCode = code; }

    // Server-side data. A host with id 0 is given the next free id; returns the id used.
    qint64 addHost(const ProxyHost& host);
    // A custom ("other") certificate carries its PEM key in "meta", as real servers send it. A null expiresOn
    // is sent as null, an empty one as an empty text.
    qint64 addCertificate(const QString& niceName, const QStringList& domainNames, const QString& provider,
                          const QString& expiresOn);
    // The stored objects in the server's own shape (JSON booleans whatever the version).
    QList<QJsonObject> hostObjects() const { return m_hosts; }
    std::optional<QJsonObject> hostObject(qint64 id) const;
    // Deletes a host or a certificate, as another client would.
    void removeHost(qint64 id);
    // Switches a host on or off, as another client would.
    void switchHost(qint64 id, bool enabled);
    void removeCertificate(qint64 id);
    // Redirection hosts, streams, 404 hosts, access lists and the audit log.
    FakeNginxObjects& objects() { return m_objects; }
    // nginx refuses this host's configuration from now on, with this error text (empty accepts it again): its
    // meta says so at once when it is enabled, and after every configuration (create, update, enable).
    void setNginxRejects(qint64 id, const QString& nginxError);
    // The private key the fake puts into custom certificates' meta, for leak checks.
    static QByteArray privateKeyPem();

    // Faults: the answer to requests of this method and path, in place of the fake's own. path is relative to
    // "/api" without a leading slash ("tokens", "nginx/proxy-hosts/3"); a later answer for the same request
    // replaces an earlier one.
    void setResponse(const QByteArray& method, const QString& path, const CannedResponse& response);
    void clearResponses() { m_canned.clear(); }
    // Reads every request and answers none.
    void setSilent(bool silent) { m_silent = silent; }
    // Every answer goes out only after this long (a slow server).
    void setDelay(std::chrono::milliseconds delay) { m_delay = delay; }
    // Answers of more than 1 KB go out gzip-compressed to clients that accept it, as real servers send them.
    void setCompressing(bool compressing) { m_compressing = compressing; }
    // Keeps answers back until releaseHeld(), which sends them and stops holding; the request is handled (and
    // recorded) on arrival.
    void setHolding(bool holding) { m_holding = holding; }
    void releaseHeld();
    int heldCount() const { return static_cast<int>(m_held.size()); }
    // Clients' connections not yet closed.
    int openConnections() const { return static_cast<int>(m_connections.size()); }
    // Bytes handed out by endless answers so far, and those still streaming to a connected client.
    qint64 streamedBytes() const { return m_streamed; }
    int openStreams() const { return m_openStreams; }

    const QList<RecordedRequest>& requests() const { return m_requests; }
    QList<RecordedRequest> requestsTo(const QByteArray& method, const QString& path) const;
    void clearRequests()
    {
        m_requests.clear();
        m_kindRequests.clear();
    }
    // The requests to the other kinds' endpoints (redirection hosts, streams, 404 hosts, access lists, audit
    // log) and to the health answer (GET /api/, the server's version) are kept apart from those above, and held
    // apart: they load beside the hosts, and the hosts' exchanges stay countable on their own.
    const QList<RecordedRequest>& kindRequests() const { return m_kindRequests; }
    QList<RecordedRequest> kindRequestsTo(const QByteArray& method, const QString& path) const;
    void setHoldingKinds(bool holding) { m_holdingKinds = holding; }
    void releaseHeldKinds();
    int heldKindsCount() const { return static_cast<int>(m_heldKinds.size()); }

    // ---- Certificates and the health answer ---------------------------------------------
    // Let's Encrypt issuing (create and renew) succeeds unless a failure is set: it then answers as the real
    // server does, 500 "Internal Error" with this text as certbot's lines in debug.stack between certbot's own
    // first and last lines and the server's JavaScript frames, until cleared with an empty text. No ACME server
    // is ever reached. Every error on a certificate path carries the debug member, as on the real server.
    void setIssueFailure(const QString& certbotOutput) { m_issueFailure = certbotOutput; }
    // The reachability test's verdict for a domain; "ok" for any not set.
    void setReachability(const QString& domain, const QString& verdict) { m_reachability.insert(domain, verdict); }
    // The stored certificate objects, meta with uploaded keys included (as the server keeps them).
    QList<QJsonObject> certificateObjects() const { return m_certificates; }
    // A self-signed certificate and its key in PEM for name, valid for validDays; made with the platform's
    // TLS library, as a user's files would be.
    static std::pair<QByteArray, QByteArray> makeCertificatePem(const QString& name, int validDays);

Q_SIGNALS:
    void requestReceived();

private:
    struct Connection
    {
        QByteArray buffer;
    };
    struct Answer
    {
        int status = 200;
        QByteArray body;
        HeaderFields headers;
        qsizetype cutAfter = -1;
    };
    struct Held
    {
        QPointer<QTcpSocket> socket;
        Answer answer;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    std::optional<RecordedRequest> takeRequest(QByteArray& buffer);
    void send(QTcpSocket* socket, const Answer& answer);

    Answer handle(const RecordedRequest& request);
    std::optional<Answer> checkAuth(const RecordedRequest& request, const QString& apiPath) const;
    Answer login(const RecordedRequest& request);
    Answer loginWithCode(const RecordedRequest& request);
    // A new token lasting the token lifetime (a day unless a test sets it), as logins and renewals
    // ("GET tokens") give it.
    Answer tokenAnswer();
    QJsonObject nginxMeta(qint64 id) const;
    void sortHost(QJsonObject& host) const;
    bool sendsZeroCertificate(const QJsonObject& body) const;
    Answer listHosts(const RecordedRequest& request) const;
    Answer listCertificates() const;
    Answer createHost(const RecordedRequest& request);
    Answer updateHost(const RecordedRequest& request, qint64 id);
    Answer setEnabled(qint64 id, bool enabled);
    Answer deleteHost(qint64 id);

    Answer error(int status, const QString& message) const;
    Answer notFound(qint64 id, int v211Status) const;
    Answer json(int status, const QJsonValue& value) const;
    std::optional<QString> validateHostBody(const QJsonObject& body, bool creating) const;
    std::optional<QString> duplicateDomain(const QJsonArray& names, qint64 exceptId) const;
    QJsonObject renderHost(QJsonObject host, bool expand) const;
    QJsonObject owner() const;
    QJsonValue versioned(const QJsonValue& value) const;
    int indexOfHost(qint64 id) const;
    QString now() const;

    Version m_version;
    QTcpServer m_server;
    QHash<QTcpSocket*, Connection> m_connections;
    QList<RecordedRequest> m_requests;
    QHash<QString, CannedResponse> m_canned; // "METHOD path"
    bool m_silent = false;
    bool m_holding = false;
    bool m_compressing = false;
    std::chrono::milliseconds m_delay{ 0 };
    QList<Held> m_held;
    QList<RecordedRequest> m_kindRequests;
    bool m_holdingKinds = false;
    QList<Held> m_heldKinds;
    qint64 m_streamed = 0;
    int m_openStreams = 0;

    QString m_email = QStringLiteral("admin@example.com");
    QString m_password = QStringLiteral("changeme");
    QStringList m_tokens;
    QSet<QString> m_expiredTokens;
    QSet<QString> m_foreignTokens; // signed by the key before a reinstall
    std::chrono::milliseconds m_tokenLifetime{ std::chrono::hours(24) };
    std::chrono::milliseconds m_loginDelay{ 0 };
    QString m_twoFactorCode;
    QSet<QString> m_challenges;
    QHash<qint64, QString> m_nginxRejects;

    std::optional<Answer> handleCertificates(const RecordedRequest& request, const QString& apiPath);
    Answer createCertificate(const RecordedRequest& request);
    Answer validateFiles(const RecordedRequest& request, QJsonObject* files) const;
    Answer uploadCertificate(const RecordedRequest& request, qint64 id);
    Answer renewCertificate(qint64 id);
    Answer testHttp(const RecordedRequest& request);
    int indexOfCertificate(qint64 id) const;
    Answer certificateNotFound(qint64 id) const;
    Answer issueFailure(const QStringList& domains) const;
    // Adds the debug member the server puts beside the error of any request on a certificate path.
    static void addDebug(Answer& answer);
    QString m_issueFailure;
    QHash<QString, QString> m_reachability;

    QList<QJsonObject> m_hosts;
    QList<QJsonObject> m_certificates;
    qint64 m_nextHostId = 1;
    qint64 m_nextCertificateId = 1;
    FakeNginxObjects m_objects{ [this] {
        return m_version == Version::V2_11 ? 11 : m_version == Version::V2_12 ? 12 : 15;
    } };
};

} // namespace norvane::test
