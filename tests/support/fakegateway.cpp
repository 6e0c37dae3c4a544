/*
 * Plays a UniFi gateway's DNS policy interface over TLS for tests, inside the test's own process
 * and event loop. Bytes from a socket are gathered into requests, and each request is recorded and
 * then passes through the staged faults, the hold, the canned answers and the rate limit before it
 * reaches the real routing. The routing checks the API key, resolves the path and reads or changes
 * the sites and policies held in memory. Tests set that state directly, and start() must have
 * succeeded before a client connects.
 */
#include "fakegateway.h"

#include "fakeserverbase.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace norvane::test {

namespace {

// An unreadable file gives empty bytes, from which a null certificate or key is made; start()
// refuses to run with either.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The target before the query, still percent-encoded, as the gateway routes it.
QByteArray rawPathOf(const RecordedRequest& request)
{
    // For "/a/b?limit=5" this gives "/a/b"; a target with no question mark is returned whole.
    const qsizetype question = request.target.indexOf('?');
    return question < 0 ? request.target : request.target.left(question);
}

bool matches(const QByteArray& method, const QByteArray& path, const RecordedRequest& request)
{
    const QByteArray rawPath = rawPathOf(request);
    const bool methodMatches = method.isEmpty() || method == request.method;
    const bool pathMatches = path.endsWith('*') ? rawPath.startsWith(path.chopped(1)) : rawPath == path;
    return methodMatches && pathMatches;
}

QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// The application layer's error envelope.
QByteArray errorBody(int status, const char* statusName, const char* code, const QString& message,
                     const QByteArray& path)
{
    // The request path is told without "/proxy/network", so "/proxy/network/v1" becomes "/v1".
    // Time and request id differ from one error to the next, so compare single fields and not the
    // whole body.
    return compact(QJsonObject{
        { QStringLiteral("statusCode"), status },
        { QStringLiteral("statusName"), QLatin1StringView(statusName) },
        { QStringLiteral("code"), QLatin1StringView(code) },
        { QStringLiteral("message"), message },
        { QStringLiteral("timestamp"), now() },
        { QStringLiteral("requestPath"), QString::fromUtf8(path).replace(QStringLiteral("/proxy/network"), QString()) },
        { QStringLiteral("requestId"), QUuid::createUuid().toString(QUuid::WithoutBraces) },
    });
}

// RFC 3986 section 5.2.4, as an HTTP server resolves the path before routing.
QByteArray removeDotSegments(QByteArray input)
{
    // Each round either resolves a dot segment or moves one whole segment to the output. With
    // "/a/b/../c", "/a" and "/b" move over, "/../c" becomes "/c" and takes "/b" back off, and the
    // result is "/a/c". It works on the encoded path, so "%2e%2e" stays an ordinary segment.
    QByteArray output;
    while (!input.isEmpty()) {
        if (input.startsWith("../"))
            input.remove(0, 3);
        else if (input.startsWith("./"))
            input.remove(0, 2);
        else if (input.startsWith("/./"))
            input.replace(0, 3, "/");
        else if (input == "/.")
            input = "/";
        else if (input.startsWith("/../") || input == "/..") {
            // "/../x" goes on as "/x", and a closing "/.." as "/". The last output segment goes
            // with it; when the output is already empty nothing is cut, so a path cannot climb
            // above the root.
            input = input.size() == 3 ? QByteArray("/") : input.mid(3);
            const qsizetype slash = output.lastIndexOf('/');
            output.truncate(slash < 0 ? 0 : slash);
        } else if (input == "." || input == "..")
            input.clear();
        else {
            // The search starts at 1 because the leading slash belongs to the segment being moved:
            // "/b/c" gives "/b" and leaves "/c".
            const qsizetype next = input.indexOf('/', 1);
            const qsizetype end = next < 0 ? input.size() : next;
            output += input.left(end);
            input.remove(0, end);
        }
    }
    return output;
}

// The create/update schema of each policy type: what it allows and what it requires.
struct PolicySchema
{
    // For each type in the table the allowed and required keys are the same, so a body must hold
    // exactly those. The integers are the keys that need a whole number; apart from "enabled", the
    // others must be strings.
    QStringList allowed;
    QStringList required;
    QStringList integers;
};

// The minimum, maximum and length limits of the create/update schemas (OpenAPI 10.5.66).
bool withinLimits(const QString& type, const QString& key, const QJsonValue& value)
{
    // The caller has already checked the kind of value, so a number here is whole and toInteger()
    // loses nothing.
    if (value.isDouble()) {
        const qint64 number = value.toInteger();
        qint64 highest = 65535; // priority, weight, port
        // A time to live of 86401 is thus refused for an A record but accepted for a CNAME record,
        // which may go up to 604800.
        if (key == QLatin1StringView("ttlSeconds"))
            highest = type == QLatin1StringView("CNAME_RECORD") ? 604800 : 86400;
        return number >= 0 && number <= highest;
    }
    if (!value.isString())
        return true;
    // Counts code points and not UTF-16 units, so an emoji outside the basic plane counts as one
    // character, not two.
    const qsizetype length = value.toString().toUcs4().size();
    if (key == QLatin1StringView("text"))
        return length >= 1 && length <= 1024;
    if (key == QLatin1StringView("domain") || key == QLatin1StringView("targetDomain")
        || key == QLatin1StringView("mailServerDomain") || key == QLatin1StringView("serverDomain"))
        return length >= 1 && length <= 127;
    // Other strings, such as addresses, service and protocol, have no length rule here, so even an
    // empty one passes.
    return true;
}

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid.
const QMap<QString, PolicySchema>& schemas()
{
    static const QMap<QString, PolicySchema> table = [] {
        const auto list = [](std::initializer_list<const char*> names) {
            QStringList result;
            for (const char* name : names)
                result.append(QLatin1StringView(name));
            return result;
        };
        QMap<QString, PolicySchema> t;
        t.insert(QStringLiteral("A_RECORD"),
                 { list({ "type", "enabled", "domain", "ipv4Address", "ttlSeconds" }),
                   list({ "type", "enabled", "domain", "ipv4Address", "ttlSeconds" }), list({ "ttlSeconds" }) });
        t.insert(QStringLiteral("AAAA_RECORD"),
                 { list({ "type", "enabled", "domain", "ipv6Address", "ttlSeconds" }),
                   list({ "type", "enabled", "domain", "ipv6Address", "ttlSeconds" }), list({ "ttlSeconds" }) });
        t.insert(QStringLiteral("CNAME_RECORD"),
                 { list({ "type", "enabled", "domain", "targetDomain", "ttlSeconds" }),
                   list({ "type", "enabled", "domain", "targetDomain", "ttlSeconds" }), list({ "ttlSeconds" }) });
        t.insert(QStringLiteral("MX_RECORD"),
                 { list({ "type", "enabled", "domain", "mailServerDomain", "priority" }),
                   list({ "type", "enabled", "domain", "mailServerDomain", "priority" }), list({ "priority" }) });
        t.insert(QStringLiteral("TXT_RECORD"),
                 { list({ "type", "enabled", "domain", "text" }), list({ "type", "enabled", "domain", "text" }), {} });
        t.insert(QStringLiteral("SRV_RECORD"),
                 { list({ "type", "enabled", "domain", "serverDomain", "service", "protocol", "port", "priority",
                          "weight" }),
                   list({ "type", "enabled", "domain", "serverDomain", "service", "protocol", "port", "priority",
                          "weight" }),
                   list({ "port", "priority", "weight" }) });
        t.insert(QStringLiteral("FORWARD_DOMAIN"),
                 { list({ "type", "enabled", "domain", "ipAddress" }),
                   list({ "type", "enabled", "domain", "ipAddress" }),
                   {} });
        return t;
    }();
    return table;
}

} // namespace

namespace {

// A self-signed certificate of its own for CN localhost with the SANs localhost and 127.0.0.1.
TestCertificate makeCertificate()
{
    // Each early return hands back this empty pair, so a failure shows as a null certificate and
    // key and not as an error of its own.
    TestCertificate result;
    QTemporaryDir dir;
    if (!dir.isValid())
        return result;
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // The key is written without a passphrase, since it is read back below with none. Both files
    // live in the temporary directory, which is removed on return, so they must be loaded before
    // that.
    openssl.start(QStringLiteral("openssl"),
                  { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                    QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                    QStringLiteral("-nodes"), QStringLiteral("-keyout"), dir.filePath(QStringLiteral("key.pem")),
                    QStringLiteral("-out"), dir.filePath(QStringLiteral("cert.pem")), QStringLiteral("-days"),
                    QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                    QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1") });
    // Also covers a machine with no openssl program, where the wait returns false because nothing
    // was started.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return result;
    result.certificate = QSslCertificate(readFile(dir.filePath(QStringLiteral("cert.pem"))), QSsl::Pem);
    // The algorithm must be named and has to agree with the "ec" asked for above, or the key would
    // come out null.
    result.key = QSslKey(readFile(dir.filePath(QStringLiteral("key.pem"))), QSsl::Ec, QSsl::Pem);
    return result;
}

} // namespace

// One certificate for the whole process, so openssl runs once however many gateways a test program
// starts.
const TestCertificate& TestCertificate::shared()
{
    static const TestCertificate made = makeCertificate();
    return made;
}

// Has the same names as shared() but a key of its own. A client sees a certificate for the same
// host with another fingerprint, as after a change on the gateway.
const TestCertificate& TestCertificate::other()
{
    static const TestCertificate made = makeCertificate();
    return made;
}

// SHA-256 as upper-case hex pairs with colons between them: 32 bytes give 95 characters.
QString TestCertificate::fingerprint() const
{
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

// Needs a started server, as it changes the configuration of m_server. Connections already open
// keep the certificate they were set up with; new handshakes show this one.
void FakeGateway::setCertificate(const TestCertificate& certificate)
{
    QSslConfiguration config = m_server->sslConfiguration();
    config.setLocalCertificate(certificate.certificate);
    config.setPrivateKey(certificate.key);
    m_server->setSslConfiguration(config);
}

FakeGateway::FakeGateway(QObject* parent)
    : QObject(parent)
{
}

FakeGateway::~FakeGateway() = default;

// Returns false when no certificate could be made or the port could not be opened. Tests must
// check it, because baseURL() would otherwise point at port 0.
bool FakeGateway::start()
{
    const TestCertificate& tls = TestCertificate::shared();
    if (tls.certificate.isNull() || tls.key.isNull())
        return false;
    m_server = new QSslServer(this);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(tls.certificate);
    config.setPrivateKey(tls.key);
    // The gateway asks the client for no certificate; clients identify themselves by the API key
    // alone.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->setSslConfiguration(config);
    // QSslServer queues a connection once its handshake is done, so onConnection() gets sockets
    // that are already encrypted.
    QObject::connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &FakeGateway::onConnection);
    // Counts clients that broke off during the handshake, for example because they did not accept
    // the certificate. Such a client never gets as far as a recorded request.
    QObject::connect(m_server, &QSslServer::errorOccurred, this, [this] { ++m_failedHandshakes; });
    // Port 0 lets the system choose a free one, so several gateways can run at once; port() tells
    // which it was.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 FakeGateway::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QString FakeGateway::baseURL(const QString& host) const
{
    return QStringLiteral("https://%1:%2").arg(host).arg(port());
}

QString FakeGateway::addSite(const QString& name, const QString& id)
{
    const QString siteID = id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : id;
    m_sites.append(QJsonObject{ { QStringLiteral("id"), siteID },
                                { QStringLiteral("internalReference"), name.toLower() },
                                { QStringLiteral("name"), name } });
    // The empty list matters: a site with no entry here is answered with 404 and not with an empty
    // page.
    m_policies.insert(siteID, {});
    return siteID;
}

void FakeGateway::clearSites()
{
    m_sites.clear();
    m_policies.clear();
}

// Puts a policy in place without the checks that a POST goes through, so a test can also set up
// records that the interface would refuse. A given id is kept, while the metadata is always
// replaced.
QString FakeGateway::addPolicy(const QString& siteID, QJsonObject policy)
{
    if (!policy.contains(QLatin1StringView("id")))
        policy.insert(QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces));
    policy.insert(QStringLiteral("metadata"),
                  QJsonObject{ { QStringLiteral("origin"), QStringLiteral("USER_DEFINED") } });
    m_policies[siteID].append(policy);
    return policy.value(QLatin1StringView("id")).toString();
}

// Changes the list behind the client's back, as another administrator would, and leaves no
// recorded request.
void FakeGateway::removePolicy(const QString& siteID, const QString& policyID)
{
    m_policies[siteID].removeIf(
        [&](const QJsonObject& policy) { return policy.value(QLatin1StringView("id")).toString() == policyID; });
}

void FakeGateway::releaseHeld()
{
    m_holding = false;
    // The list is taken over before the first answer is written, so m_held is already empty while
    // the loop runs. Each answer is worked out now and not on arrival, so it shows the policies as
    // they are at release.
    const auto held = std::exchange(m_held, {});
    for (const Held& entry : held) {
        if (entry.socket)
            write(entry.socket, respond(entry.request, takeCanned(entry.request, false)));
    }
}

void FakeGateway::setResponse(const QByteArray& method, const QByteArray& path, const CannedResponse& response)
{
    // A second rule for the same method and path replaces the first and moves to the end.
    // Otherwise the earliest match wins, so a wildcard set before an exact path hides it.
    m_canned.removeIf([&](const CannedRule& rule) { return rule.method == method && rule.path == path; });
    m_canned.append(CannedRule{ method, path, response });
}

// Called with true for the faults and with false for ordinary answers, so that dispatch() can look
// for each at its own point. Rules of the other sort are passed over and stay in place.
std::optional<CannedResponse> FakeGateway::takeCanned(const RecordedRequest& request, bool misbehaviour)
{
    for (qsizetype i = 0; i < m_canned.size(); ++i) {
        const CannedResponse& candidate = m_canned[i].response;
        const bool misbehaves = candidate.silent || candidate.hangUp || candidate.hangUpAfterActing
            || candidate.cutAfter >= 0 || candidate.endless != CannedResponse::Endless::No;
        if (misbehaves != misbehaviour || !matches(m_canned[i].method, m_canned[i].path, request))
            continue;
        // Copied before the removal, because candidate refers to the entry that removeAt()
        // destroys.
        const CannedResponse response = m_canned[i].response;
        if (response.once)
            m_canned.removeAt(i);
        return response;
    }
    return std::nullopt;
}

FakeGateway::Response FakeGateway::respond(const RecordedRequest& request, const std::optional<CannedResponse>& canned)
{
    // A canned answer goes out even while the rate limit is on, and does not use up one of its
    // refusals.
    if (canned)
        return { canned->status, canned->body, canned->headers };
    // With a count of 2, the next two requests get 429 and the third is answered properly. The
    // limit comes before the API key check, so it hits requests without a key too.
    if (m_rateLimited > 0) {
        --m_rateLimited;
        HeaderFields headers;
        if (!m_retryAfter.isEmpty())
            headers.append({ "Retry-After", m_retryAfter });
        return { 429,
                 errorBody(429, "TOO_MANY_REQUESTS", "api.rate-limit.exceeded", QStringLiteral("Rate limit exceeded"),
                           rawPathOf(request)),
                 headers };
    }
    return answer(request);
}

void FakeGateway::onConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (m_server->hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(m_server->nextPendingConnection());
        if (!socket)
            continue;
        QObject::connect(socket, &QSslSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        QObject::connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        // Data that came in before readyRead was connected raises no further signal, so it is read
        // here.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void FakeGateway::onReadyRead(QSslSocket* socket)
{
    // TCP may split a request or join several, so the bytes are kept per socket until a whole
    // request is there.
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        // Without the blank line the head is incomplete; the bytes stay in the buffer for the next
        // call.
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        RecordedRequest request;
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        if (requestLine.size() < 2) {
            socket->disconnectFromHost();
            return;
        }
        request.method = requestLine[0];
        request.target = requestLine[1];
        const qsizetype length = readHeaderFields(lines, request.headers);
        // The 4 is the blank line's "\\r\\n\\r\\n". With the head ending at 100 and a body of 20,
        // 124 bytes are needed; until then nothing is taken out and the head is parsed again next
        // time.
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        dispatch(socket, request);
    }
}

void FakeGateway::stop()
{
    if (!m_server)
        return;
    // close() only stops new connections. The open sockets are children of the server and are
    // aborted one by one, so that clients lose them at once.
    m_server->close();
    const QList<QSslSocket*> sockets = m_server->findChildren<QSslSocket*>();
    for (QSslSocket* socket : sockets)
        socket->abort();
}

void FakeGateway::resetMidBody(QSslSocket* socket, const CannedResponse& canned)
{
    // The header promises the full length but only the first part follows: with a body of 500
    // bytes and cutAfter at 200, the client is left waiting for 300.
    socket->write("HTTP/1.1 " + QByteArray::number(canned.status) + ' ' + reasonPhrase(canned.status)
                  + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(canned.body.size())
                  + "\r\n\r\n" + canned.body.left(canned.cutAfter));
    socket->flush();
    // Give the part time to arrive, then drop the connection with a reset instead of a close.
    QPointer<QSslSocket> guarded(socket);
    // The guarded pointer covers a client that leaves within the 100 milliseconds, in which case
    // the socket may be gone.
    QTimer::singleShot(100, this, [guarded] {
        if (!guarded)
            return;
#ifdef Q_OS_UNIX
        // Lingering switched on with a time of zero makes the close send a reset, which the client
        // sees as an error and not as an orderly end. On other systems the abort below has to do.
        const struct linger reset
        {
            1, 0
        };
        ::setsockopt(int(guarded->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
#endif
        guarded->abort();
    });
}

void FakeGateway::dispatch(QSslSocket* socket, const RecordedRequest& request)
{
    // Recorded before anything else, so that tests also see the requests that are held, dropped or
    // refused.
    m_requests.append(request);
    // Misbehaviour comes before holding: a held answer is made when it is released.
    if (const std::optional<CannedResponse> fault = takeCanned(request, true)) {
        // The change is really made but its answer is lost, so the client cannot tell whether it
        // took effect.
        if (fault->hangUpAfterActing)
            answer(request);
        misbehave(socket, *fault);
        return;
    }
    // No canned answer is taken for a held request yet; releaseHeld() does that, so rules set in
    // the meantime still count.
    if (m_holding) {
        m_held.append({ socket, request });
        return;
    }
    const std::optional<CannedResponse> canned = takeCanned(request, false);
    // A delay set on the canned answer goes before the general one; zero means that none was set.
    const std::chrono::milliseconds delay = canned && canned->delay.count() > 0 ? canned->delay : m_delay;
    if (delay.count() > 0) {
        QPointer<QSslSocket> guarded(socket);
        // The canned answer was chosen on arrival, but respond() runs after the delay, so a normal
        // request takes effect only then. If the client has left by that time, nothing is changed.
        QTimer::singleShot(delay, this, [this, guarded, request, canned] {
            if (guarded)
                write(guarded, respond(request, canned));
        });
        return;
    }
    write(socket, respond(request, canned));
}

void FakeGateway::misbehave(QSslSocket* socket, const CannedResponse& canned)
{
    // When several faults are set, the first in this order wins: silence, hanging up, a cut body,
    // then the endless stream. A silent socket stays open and simply gets no answer.
    if (canned.silent) {
        m_silenced.append(socket);
    } else if (canned.hangUp || canned.hangUpAfterActing) {
        socket->abort();
    } else if (canned.cutAfter >= 0) {
        resetMidBody(socket, canned);
    } else {
        // Counted up here and down again by the second callback, so a test can see whether a
        // client has let go of the stream.
        ++m_openStreams;
        streamEndlessly(
            socket, canned.endless, [this](qint64 bytes) { m_streamed += bytes; }, [this] { --m_openStreams; });
    }
}

FakeGateway::Response FakeGateway::answer(const RecordedRequest& request)
{
    const QByteArray rawPath = rawPathOf(request);

    const std::optional<QByteArray> key = request.header("X-API-KEY");
    // A missing key and a wrong key give different bodies, the full envelope here and a short
    // error object below, so a client has to cope with both shapes.
    if (!key || key->isEmpty())
        return { 401,
                 errorBody(401, "UNAUTHORIZED", "api.authentication.missing-credentials",
                           QStringLiteral("Missing credentials"), rawPath) };
    if (QString::fromUtf8(*key) != m_apiKey)
        return { 401, R"({"error":{"code":401,"message":"Unauthorized"}})" };

    // The dots are resolved before routing, so an id of ".." sent without encoding ends up at
    // another path. The error bodies still name the path as it was sent.
    const QByteArray path = removeDotSegments(rawPath);
    const QByteArray& prefix = m_prefix;
    const Response notFound{
        404, errorBody(404, "NOT_FOUND", "api.request.not-found", QStringLiteral("Not found"), rawPath)
    };
    if (!path.startsWith(prefix))
        return notFound;
    QStringList segments;
    // Split first and decoded afterwards, so "a%2Fb" stays one segment with the value "a/b". The
    // prefix has to end in a slash, or the first segment would be empty and no route would fit.
    for (const QByteArray& raw : path.mid(prefix.size()).split('/'))
        segments.append(QString::fromUtf8(QByteArray::fromPercentEncoding(raw)));

    if (segments == QStringList{ QStringLiteral("sites") }) {
        if (request.method != "GET")
            return { 405,
                     errorBody(405, "METHOD_NOT_ALLOWED", "api.request.method-not-allowed",
                               QStringLiteral("Method not allowed"), rawPath) };
        const QUrlQuery query(request.query());
        const qint64 offset = query.hasQueryItem(QStringLiteral("offset"))
            ? query.queryItemValue(QStringLiteral("offset")).toLongLong()
            : 0;
        // The smallest of the requested limit (25 if none is given), 200 and the test's own cap. A
        // request for 500 with a cap of 100 gets 100, and the page reports that number.
        const qint64 limit = std::min<qint64>({ query.hasQueryItem(QStringLiteral("limit"))
                                                    ? query.queryItemValue(QStringLiteral("limit")).toLongLong()
                                                    : 25,
                                                200, m_pageCap });
        QJsonArray data;
        // Each page is full whatever the offset, with ids that go on from it, and no total is
        // given. The client has to stop by a limit of its own.
        if (m_endlessSites) {
            for (qint64 i = 0; i < limit; ++i)
                data.append(QJsonObject{ { QStringLiteral("id"), QStringLiteral("endless-%1").arg(offset + i) },
                                         { QStringLiteral("internalReference"), QStringLiteral("s") },
                                         { QStringLiteral("name"), QStringLiteral("Site") } });
        } else {
            // With 30 sites, an offset of 25 and a limit of 25, this adds the entries 25 to 29. An
            // offset past the end gives an empty page.
            for (qint64 i = offset; i < std::min<qint64>(offset + limit, m_sites.size()); ++i)
                data.append(m_sites[i]);
        }
        QJsonObject page{ { QStringLiteral("offset"), offset },
                          { QStringLiteral("limit"), limit },
                          { QStringLiteral("count"), data.size() },
                          { QStringLiteral("data"), data } };
        if (!m_omitTotalCount && !m_endlessSites)
            page.insert(QStringLiteral("totalCount"), qint64(m_sites.size()));
        return { 200, compact(page) };
    }
    if (segments.size() >= 4 && segments.size() <= 5 && segments[0] == QLatin1StringView("sites")
        && segments[2] == QLatin1StringView("dns") && segments[3] == QLatin1StringView("policies")) {
        // Has to come before answerPolicies(), whose lookup with [] would otherwise create a list
        // for an unknown site.
        if (!m_policies.contains(segments[1]))
            return notFound;
        return answerPolicies(request, segments[1],
                              segments.size() == 5 ? std::optional<QString>(segments[4]) : std::nullopt);
    }
    return notFound;
}

FakeGateway::Response FakeGateway::answerPolicies(const RecordedRequest& request, const QString& siteID,
                                                  const std::optional<QString>& policyID)
{
    const QByteArray rawPath = rawPathOf(request);
    // A reference into the stored map, so the append, replace and erase below change the gateway's
    // own data.
    QList<QJsonObject>& list = m_policies[siteID];
    const auto badRequest = [&](const char* code, const QString& message) {
        return Response{ 400, errorBody(400, "BAD_REQUEST", code, message, rawPath) };
    };

    // Strict validation of a create or update body against the schema of its type.
    const auto validate = [&](QJsonObject& body) -> std::optional<Response> {
        // Compares the start only, so a charset after the type is accepted.
        if (!request.header("Content-Type").value_or(QByteArray()).startsWith("application/json"))
            return Response{ 415,
                             errorBody(415, "UNSUPPORTED_MEDIA_TYPE", "api.request.unsupported-media-type",
                                       QStringLiteral("Unsupported media type"), rawPath) };
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return badRequest("api.request.malformed-body", QStringLiteral("Malformed request body"));
        body = document.object();
        const QString type = body.value(QLatin1StringView("type")).toString();
        if (!schemas().contains(type))
            return badRequest("api.request.invalid-discriminator", QStringLiteral("Unknown policy type"));
        // The lookup is on a const map and gives a copy, which the reference keeps alive until the
        // lambda returns.
        const PolicySchema& schema = schemas()[type];
        // Unknown keys are reported before missing ones, and the keys come in alphabetical order,
        // so a body with several mistakes always gets the same answer.
        for (const QString& key : body.keys()) {
            if (!schema.allowed.contains(key))
                return badRequest("api.request.unknown-property",
                                  QStringLiteral("Unknown request body property '$.%1'").arg(key));
        }
        for (const QString& key : schema.required) {
            if (!body.contains(key))
                return badRequest("api.request.missing-property",
                                  QStringLiteral("Missing request body property '$.%1'").arg(key));
        }
        for (const QString& key : body.keys()) {
            const QJsonValue value = body.value(key);
            // A whole number may be written as 3600.0. With 3600.5, toInteger() falls back to 0,
            // the two sides differ and the value is refused.
            const bool ok = key == QLatin1StringView("enabled") ? value.isBool()
                : schema.integers.contains(key) ? value.isDouble() && value.toDouble() == double(value.toInteger())
                                                : value.isString();
            if (!ok || !withinLimits(type, key, value))
                return badRequest("api.request.invalid-property",
                                  QStringLiteral("Invalid request body property '$.%1'").arg(key));
        }
        return std::nullopt;
    };
    const auto metadata = QJsonObject{ { QStringLiteral("origin"), QStringLiteral("USER_DEFINED") } };

    if (!policyID) {
        if (request.method == "GET") {
            const QUrlQuery query(request.query());
            const qint64 offset = query.queryItemValue(QStringLiteral("offset")).toLongLong();
            const qint64 limit = std::min<qint64>({ query.hasQueryItem(QStringLiteral("limit"))
                                                        ? query.queryItemValue(QStringLiteral("limit")).toLongLong()
                                                        : 25,
                                                    200, m_pageCap });
            QJsonArray data;
            for (qint64 i = offset; i < std::min<qint64>(offset + limit, list.size()); ++i)
                data.append(list[i]);
            QJsonObject page{ { QStringLiteral("offset"), offset },
                              { QStringLiteral("limit"), limit },
                              { QStringLiteral("count"), data.size() },
                              { QStringLiteral("data"), data } };
            if (!m_omitTotalCount)
                page.insert(QStringLiteral("totalCount"), qint64(list.size()));
            return { 200, compact(page) };
        }
        if (request.method == "POST") {
            QJsonObject body;
            if (auto failure = validate(body))
                return *failure;
            // The body cannot override the id or the metadata, because the schema has already
            // refused both keys.
            QJsonObject created{ { QStringLiteral("type"), body.value(QLatin1StringView("type")) },
                                 { QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces) },
                                 { QStringLiteral("enabled"), body.value(QLatin1StringView("enabled")) },
                                 { QStringLiteral("metadata"), metadata } };
            for (auto it = body.constBegin(); it != body.constEnd(); ++it)
                created.insert(it.key(), it.value());
            list.append(created);
            // Trims only the answer and not the stored policy, so a later GET still shows the
            // record in full.
            if (!m_createAnswerKeys.isEmpty()) {
                for (const QString& key : created.keys()) {
                    if (!m_createAnswerKeys.contains(key))
                        created.remove(key);
                }
            }
            return { 201, compact(created) };
        }
        return { 405,
                 errorBody(405, "METHOD_NOT_ALLOWED", "api.request.method-not-allowed",
                           QStringLiteral("Method not allowed"), rawPath) };
    }

    const auto it = std::find_if(list.begin(), list.end(), [&](const QJsonObject& policy) {
        return policy.value(QLatin1StringView("id")).toString() == *policyID;
    });
    // Applies to each method, so changing or deleting a policy that is already gone gives 404.
    if (it == list.end())
        return {
            404, errorBody(404, "NOT_FOUND", "api.request.not-found", QStringLiteral("DNS policy not found"), rawPath)
        };
    if (request.method == "GET")
        return { 200, compact(*it) };
    if (request.method == "PUT") {
        QJsonObject body;
        if (auto failure = validate(body))
            return *failure;
        // Replaces the whole policy instead of merging, which is why the schema asks for each key.
        // The id comes from the path.
        QJsonObject updated = body;
        updated.insert(QStringLiteral("id"), *policyID);
        updated.insert(QStringLiteral("metadata"), metadata);
        *it = updated;
        return { 200, compact(updated) };
    }
    if (request.method == "DELETE") {
        list.erase(it);
        // Success with no body at all, so write() sends no content type either; a client must not
        // try to parse it as JSON.
        return { 200, QByteArray() };
    }
    return { 405,
             errorBody(405, "METHOD_NOT_ALLOWED", "api.request.method-not-allowed",
                       QStringLiteral("Method not allowed"), rawPath) };
}

void FakeGateway::write(QSslSocket* socket, const Response& response)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    bool hasContentType = false;
    for (const auto& [name, value] : response.headers) {
        out += name + ": " + value + "\r\n";
        hasContentType = hasContentType || name.compare("content-type", Qt::CaseInsensitive) == 0;
    }
    if (!response.body.isEmpty() && !hasContentType)
        out += "Content-Type: application/json\r\n";
    // Always worked out from the body, so a canned answer should not bring a length header of its
    // own.
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    // The socket stays open after the answer, and the next request on it is picked up by
    // onReadyRead().
    out += "Connection: keep-alive\r\n\r\n";
    out += response.body;
    socket->write(out);
}

} // namespace norvane::test
