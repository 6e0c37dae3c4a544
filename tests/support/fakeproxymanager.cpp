#include "fakeproxymanager.h"

#include "fakeserverbase.h"
#include "gzip.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

namespace norvane::test {

namespace {

const QStringList hostBooleans = {
    QStringLiteral("ssl_forced"),    QStringLiteral("caching_enabled"),         QStringLiteral("block_exploits"),
    QStringLiteral("http2_support"), QStringLiteral("allow_websocket_upgrade"), QStringLiteral("enabled"),
    QStringLiteral("hsts_enabled"),  QStringLiteral("hsts_subdomains"),         QStringLiteral("trust_forwarded_proto"),
};

bool isInteger(const QJsonValue& value)
{
    return value.isDouble() && value.toVariant().typeId() == QMetaType::LongLong;
}

// The schema of a host's custom locations: four required keys, two optional, nothing else.
std::optional<QString> validateLocations(const QJsonArray& locations, const QString& field)
{
    const QStringList allowed = { QStringLiteral("id"),
                                  QStringLiteral("path"),
                                  QStringLiteral("forward_scheme"),
                                  QStringLiteral("forward_host"),
                                  QStringLiteral("forward_port"),
                                  QStringLiteral("forward_path"),
                                  QStringLiteral("advanced_config") };
    for (const QJsonValue& item : locations) {
        const QJsonObject location = item.toObject();
        if (!item.isObject())
            return field + QStringLiteral(" items be object");
        for (auto it = location.begin(); it != location.end(); ++it)
            if (!allowed.contains(it.key()))
                return field + QStringLiteral(" items NOT have additional properties");
        for (const QString& required : { QStringLiteral("path"), QStringLiteral("forward_scheme"),
                                         QStringLiteral("forward_host"), QStringLiteral("forward_port") })
            if (!location.contains(required))
                return field + QStringLiteral(" items have required property '") + required + QLatin1Char('\'');
        if (location.value(QLatin1StringView("path")).toString().isEmpty())
            return field + QStringLiteral(" path NOT have fewer than 1 characters");
        const QJsonValue scheme = location.value(QLatin1StringView("forward_scheme"));
        if (scheme != QLatin1StringView("http") && scheme != QLatin1StringView("https"))
            return field + QStringLiteral(" forward_scheme be equal to one of the allowed values");
        if (location.value(QLatin1StringView("forward_host")).toString().isEmpty())
            return field + QStringLiteral(" forward_host NOT have fewer than 1 characters");
        const QJsonValue port = location.value(QLatin1StringView("forward_port"));
        if (!isInteger(port) || port.toInteger() < 1 || port.toInteger() > 65535)
            return field + QStringLiteral(" forward_port be <= 65535");
        for (const QString& text : { QStringLiteral("forward_path"), QStringLiteral("advanced_config") })
            if (location.contains(text) && !location.value(text).isString())
                return field + QLatin1Char(' ') + text + QStringLiteral(" be string");
    }
    return std::nullopt;
}

} // namespace

FakeProxyManager::FakeProxyManager(Version version, QObject* parent)
    : QObject(parent)
    , m_version(version)
{
    QObject::connect(&m_server, &QTcpServer::newConnection, this, &FakeProxyManager::onNewConnection);
}

FakeProxyManager::~FakeProxyManager()
{
    for (auto it = m_connections.keyBegin(); it != m_connections.keyEnd(); ++it)
        (*it)->disconnect(this);
}

void FakeProxyManager::stop()
{
    m_server.close();
    const QList<QTcpSocket*> sockets = m_connections.keys();
    for (QTcpSocket* socket : sockets)
        socket->abort();
}

bool FakeProxyManager::start()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

quint16 FakeProxyManager::port() const
{
    return m_server.serverPort();
}

QString FakeProxyManager::baseURL() const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(port());
}

QString FakeProxyManager::apiUrl() const
{
    return baseURL() + QStringLiteral("/api");
}

void FakeProxyManager::setAccount(const QString& email, const QString& password)
{
    m_email = email;
    m_password = password;
}

QString FakeProxyManager::issueToken()
{
    // Shaped like the server's JWTs: three base64url parts.
    const auto part = [] {
        QByteArray bytes(24, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    const QString token = QStringLiteral("eyJhbGciOiJSUzI1NiIsInR5cCI6IkpXVCJ9.") + QString::fromLatin1(part())
        + QLatin1Char('.') + QString::fromLatin1(part());
    m_tokens.append(token);
    return token;
}

void FakeProxyManager::expireTokens()
{
    for (const QString& token : std::as_const(m_tokens))
        m_expiredTokens.insert(token);
}

void FakeProxyManager::reinstall()
{
    for (const QString& token : std::as_const(m_tokens))
        m_foreignTokens.insert(token);
}

void FakeProxyManager::setNginxRejects(qint64 id, const QString& nginxError)
{
    if (nginxError.isEmpty())
        m_nginxRejects.remove(id);
    else
        m_nginxRejects.insert(id, nginxError);
    const int index = indexOfHost(id);
    if (index >= 0 && m_hosts[index].value(QLatin1StringView("enabled")).toBool())
        m_hosts[index].insert(QStringLiteral("meta"), nginxMeta(id));
}

// What a configuration of the host leaves in its meta: whether nginx took it, and nginx's words if not.
QJsonObject FakeProxyManager::nginxMeta(qint64 id) const
{
    const auto rejected = m_nginxRejects.constFind(id);
    if (rejected == m_nginxRejects.constEnd())
        return QJsonObject{ { QStringLiteral("nginx_online"), true },
                            { QStringLiteral("nginx_err"), QJsonValue::Null } };
    return QJsonObject{ { QStringLiteral("nginx_online"), false }, { QStringLiteral("nginx_err"), *rejected } };
}

// The server sorts a host's names (JavaScript's sort: by UTF-16 code units) whenever it stores them.
void FakeProxyManager::sortHost(QJsonObject& host) const
{
    QStringList names;
    for (const QJsonValue& name : host.value(QLatin1StringView("domain_names")).toArray())
        names.append(name.toString());
    std::sort(names.begin(), names.end());
    host.insert(QStringLiteral("domain_names"), QJsonArray::fromStringList(names));
}

QString FakeProxyManager::now() const
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QJsonObject FakeProxyManager::owner() const
{
    return QJsonObject{
        { QStringLiteral("id"), 1 },
        { QStringLiteral("created_on"), QStringLiteral("2026-12-01 09:00:00") },
        { QStringLiteral("modified_on"), QStringLiteral("2026-12-01 09:00:00") },
        { QStringLiteral("is_disabled"), false },
        { QStringLiteral("email"), m_email },
        { QStringLiteral("name"), QStringLiteral("Administrator") },
        { QStringLiteral("nickname"), QStringLiteral("Admin") },
        { QStringLiteral("avatar"), QString() },
        { QStringLiteral("roles"), QJsonArray{ QStringLiteral("admin") } },
    };
}

qint64 FakeProxyManager::addHost(const ProxyHost& host)
{
    QJsonObject object = host.toJson(KeyForm::SnakeCase);
    const qint64 id = host.id > 0 ? host.id : m_nextHostId;
    m_nextHostId = std::max(m_nextHostId, id + 1);
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("created_on"), now());
    object.insert(QStringLiteral("modified_on"), now());
    object.insert(QStringLiteral("owner_user_id"), 1);
    object.insert(QStringLiteral("caching_enabled"), false);
    object.insert(QStringLiteral("meta"), nginxMeta(id));
    object.insert(QStringLiteral("locations"), QJsonArray());
    object.insert(QStringLiteral("hsts_enabled"), false);
    object.insert(QStringLiteral("hsts_subdomains"), false);
    object.insert(QStringLiteral("trust_forwarded_proto"), false);
    sortHost(object);
    m_hosts.append(object);
    return id;
}

qint64 FakeProxyManager::addCertificate(const QString& niceName, const QStringList& domainNames,
                                        const QString& provider, const QString& expiresOn)
{
    const qint64 id = m_nextCertificateId++;
    QJsonObject meta;
    if (provider == QLatin1StringView("other")) {
        meta.insert(QStringLiteral("certificate"),
                    QStringLiteral("-----BEGIN CERTIFICATE-----\nMIIBfake\n-----END CERTIFICATE-----\n"));
        meta.insert(QStringLiteral("certificate_key"), QString::fromLatin1(privateKeyPem()));
    } else {
        meta.insert(QStringLiteral("dns_challenge"), false);
        meta.insert(QStringLiteral("letsencrypt_agree"), true);
    }
    QJsonObject object{
        { QStringLiteral("id"), id },
        { QStringLiteral("created_on"), now() },
        { QStringLiteral("modified_on"), now() },
        { QStringLiteral("owner_user_id"), 1 },
        { QStringLiteral("provider"), provider },
        { QStringLiteral("nice_name"), niceName },
        { QStringLiteral("domain_names"), QJsonArray::fromStringList(domainNames) },
        { QStringLiteral("expires_on"), expiresOn.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(expiresOn) },
        { QStringLiteral("meta"), meta },
    };
    m_certificates.append(object);
    return id;
}

QByteArray FakeProxyManager::privateKeyPem()
{
    return QByteArrayLiteral("-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQCfakekey\n"
                             "-----END PRIVATE KEY-----\n");
}

std::optional<QJsonObject> FakeProxyManager::hostObject(qint64 id) const
{
    const int index = indexOfHost(id);
    if (index < 0)
        return std::nullopt;
    return m_hosts[index];
}

void FakeProxyManager::removeHost(qint64 id)
{
    const int index = indexOfHost(id);
    if (index >= 0)
        m_hosts.removeAt(index);
}

void FakeProxyManager::removeCertificate(qint64 id)
{
    const int index = indexOfCertificate(id);
    if (index >= 0)
        m_certificates.removeAt(index);
}

int FakeProxyManager::indexOfHost(qint64 id) const
{
    for (int i = 0; i < m_hosts.size(); ++i)
        if (m_hosts[i].value(QLatin1StringView("id")).toInteger() == id)
            return i;
    return -1;
}

void FakeProxyManager::setResponse(const QByteArray& method, const QString& path, const CannedResponse& response)
{
    m_canned.insert(QString::fromLatin1(method) + QLatin1Char(' ') + path, response);
}

void FakeProxyManager::releaseHeld()
{
    m_holding = false;
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held& entry : held)
        if (entry.socket)
            send(entry.socket, entry.answer);
}

void FakeProxyManager::releaseHeldKinds()
{
    m_holdingKinds = false;
    const QList<Held> held = std::exchange(m_heldKinds, {});
    for (const Held& entry : held)
        if (entry.socket)
            send(entry.socket, entry.answer);
}

QList<RecordedRequest> FakeProxyManager::kindRequestsTo(const QByteArray& method, const QString& path) const
{
    QList<RecordedRequest> matching;
    const QString full = QStringLiteral("/api/") + path;
    for (const RecordedRequest& request : m_kindRequests)
        if (request.method == method && request.path() == full)
            matching.append(request);
    return matching;
}

QList<RecordedRequest> FakeProxyManager::requestsTo(const QByteArray& method, const QString& path) const
{
    QList<RecordedRequest> matching;
    const QString full = QStringLiteral("/api/") + path;
    for (const RecordedRequest& request : m_requests)
        if (request.method == method && request.path() == full)
            matching.append(request);
    return matching;
}

// ---- HTTP/1.1 framing -----------------------------------------------------------------------------------

void FakeProxyManager::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        m_connections.insert(socket, {});
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            socket->deleteLater();
        });
    }
}

std::optional<RecordedRequest> FakeProxyManager::takeRequest(QByteArray& buffer)
{
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return std::nullopt;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    RecordedRequest request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    const qsizetype contentLength = readHeaderFields(lines, request.headers);
    const qsizetype bodyStart = headerEnd + 4;
    if (buffer.size() < bodyStart + contentLength)
        return std::nullopt;
    request.body = buffer.mid(bodyStart, contentLength);
    buffer.remove(0, bodyStart + contentLength);
    return request;
}

void FakeProxyManager::onReadyRead(QTcpSocket* socket)
{
    auto connection = m_connections.find(socket);
    if (connection == m_connections.end())
        return;
    connection->buffer += socket->readAll();
    while (std::optional<RecordedRequest> request = takeRequest(connection->buffer)) {
        const QString path = request->path();
        const QString apiPath = path.startsWith(QLatin1StringView("/api/")) ? path.mid(5) : path;
        // The health answer the version is read from comes beside the lists too.
        const bool otherKind = FakeNginxObjects::owns(apiPath) || (apiPath.isEmpty() && request->method == "GET");
        if (otherKind) {
            m_kindRequests.append(*request);
        } else {
            m_requests.append(*request);
            Q_EMIT requestReceived();
        }
        const QString cannedKey = QString::fromLatin1(request->method) + QLatin1Char(' ') + apiPath;
        std::optional<CannedResponse> canned;
        if (const auto it = m_canned.constFind(cannedKey); it != m_canned.constEnd()) {
            canned = *it;
            if (canned->once)
                m_canned.remove(cannedKey);
        }
        if (m_silent || (canned && canned->silent))
            continue;
        if (canned && (canned->hangUp || canned->hangUpAfterActing)) {
            if (canned->hangUpAfterActing)
                handle(*request);
            socket->abort();
            return;
        }
        if (canned && canned->endless != CannedResponse::Endless::No) {
            ++m_openStreams;
            streamEndlessly(
                socket, canned->endless, [this](qint64 bytes) { m_streamed += bytes; }, [this] { --m_openStreams; });
            return;
        }
        if (canned && canned->actsFirst)
            handle(*request);
        Answer answer
            = canned ? Answer{ canned->status, canned->body, canned->headers, canned->cutAfter } : handle(*request);
        if (!canned && apiPath.startsWith(QLatin1StringView("nginx/certificates")))
            addDebug(answer);
        const bool encoded = std::any_of(answer.headers.cbegin(), answer.headers.cend(), [](const auto& field) {
            return field.first.compare("Content-Encoding", Qt::CaseInsensitive) == 0;
        });
        if (m_compressing && !encoded && answer.body.size() > 1024 && answer.cutAfter < 0
            && request->header("Accept-Encoding").value_or(QByteArray()).contains("gzip")) {
            answer.body = gzipped(answer.body);
            answer.headers.append(std::pair<QByteArray, QByteArray>("Content-Encoding", "gzip"));
        }
        std::chrono::milliseconds delay = canned && canned->delay.count() > 0 ? canned->delay : m_delay;
        if (request->method == "POST"
            && (apiPath == QLatin1StringView("tokens") || apiPath == QLatin1StringView("tokens/2fa")))
            delay = std::max(delay, m_loginDelay);
        if (otherKind ? m_holdingKinds : m_holding) {
            (otherKind ? m_heldKinds : m_held).append({ socket, answer });
        } else if (delay.count() > 0) {
            QTimer::singleShot(delay, socket, [this, socket, answer] { send(socket, answer); });
        } else {
            send(socket, answer);
        }
        connection = m_connections.find(socket);
        if (connection == m_connections.end())
            return;
    }
}

void FakeProxyManager::send(QTcpSocket* socket, const Answer& answer)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
    bool hasType = false;
    for (const auto& [name, value] : answer.headers) {
        out += name + ": " + value + "\r\n";
        hasType = hasType || name.compare("content-type", Qt::CaseInsensitive) == 0;
    }
    if (!hasType && !answer.body.isEmpty())
        out += "Content-Type: application/json; charset=utf-8\r\n";
    out += "X-Powered-By: Nginx Proxy Manager\r\n";
    out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: keep-alive\r\n\r\n";
    if (answer.cutAfter >= 0) {
        out += answer.body.left(answer.cutAfter);
        socket->write(out);
        socket->flush();
        socket->abort();
        return;
    }
    out += answer.body;
    socket->write(out);
}

// ---- The API --------------------------------------------------------------------------------------------

FakeProxyManager::Answer FakeProxyManager::json(int status, const QJsonValue& value) const
{
    QByteArray body;
    if (value.isArray())
        body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else if (value.isObject())
        body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isBool())
        body = value.toBool() ? "true" : "false";
    return { status, body, {} };
}

FakeProxyManager::Answer FakeProxyManager::error(int status, const QString& message) const
{
    QJsonObject inner{ { QStringLiteral("message"), message } };
    // Older servers leave the code out of their 500 answers.
    if (status != 500 || m_version == Version::V2_15)
        inner.insert(QStringLiteral("code"), status);
    return json(status, QJsonObject{ { QStringLiteral("error"), inner } });
}

FakeProxyManager::Answer FakeProxyManager::notFound(qint64 id, int v211Status) const
{
    switch (m_version) {
    case Version::V2_11:
        return error(v211Status, QStringLiteral("Internal Error"));
    case Version::V2_12:
        return error(404, QStringLiteral("Item Not Found - ") + QString::number(id));
    case Version::V2_15:
        break;
    }
    return error(404, QStringLiteral("Not Found - ") + QString::number(id));
}

QJsonValue FakeProxyManager::versioned(const QJsonValue& value) const
{
    return m_version == Version::V2_11 && value.isBool() ? QJsonValue(value.toBool() ? 1 : 0) : value;
}

QJsonObject FakeProxyManager::renderHost(QJsonObject host, bool expand) const
{
    if (m_version != Version::V2_15)
        host.remove(QStringLiteral("trust_forwarded_proto"));
    for (const QString& key : hostBooleans)
        if (host.contains(key))
            host.insert(key, versioned(host.value(key)));
    if (expand) {
        QJsonObject user = owner();
        if (m_version == Version::V2_11) {
            user.insert(QStringLiteral("is_disabled"), 0);
            user.insert(QStringLiteral("is_deleted"), 0);
        }
        host.insert(QStringLiteral("owner"), user);
        host.insert(QStringLiteral("certificate"), QJsonValue::Null);
        const qint64 certificateId = host.value(QLatin1StringView("certificate_id")).toInteger();
        for (const QJsonObject& certificate : m_certificates)
            if (certificate.value(QLatin1StringView("id")).toInteger() == certificateId)
                host.insert(QStringLiteral("certificate"), certificate);
        host.insert(QStringLiteral("access_list"), QJsonValue::Null);
        if (m_version == Version::V2_11) {
            host.insert(QStringLiteral("use_default_location"), true);
            host.insert(QStringLiteral("ipv6"), true);
        }
    }
    return host;
}

std::optional<FakeProxyManager::Answer> FakeProxyManager::checkAuth(const RecordedRequest& request,
                                                                    const QString& apiPath) const
{
    const QByteArray authorization = request.header("Authorization").value_or(QByteArray());
    if (!authorization.startsWith("Bearer ") || authorization.size() <= 7) {
        if (m_version == Version::V2_15)
            return error(404, QStringLiteral("Not Found - /") + apiPath);
        return error(403, QStringLiteral("Permission Denied"));
    }
    const QString token = QString::fromUtf8(authorization.mid(7));
    if (!m_tokens.contains(token) || m_foreignTokens.contains(token))
        return error(500, QStringLiteral("Internal Error")); // what a malformed JWT or another key's gives
    if (m_expiredTokens.contains(token)) {
        if (m_version == Version::V2_15) {
            QJsonObject inner{ { QStringLiteral("code"), 400 },
                               { QStringLiteral("message"), QStringLiteral("Token has expired") },
                               { QStringLiteral("message_i18n"),
                                 QJsonObject{ { QStringLiteral("name"), QStringLiteral("TokenExpiredError") },
                                              { QStringLiteral("message"), QStringLiteral("jwt expired") } } } };
            return json(400, QJsonObject{ { QStringLiteral("error"), inner } });
        }
        return error(401, QStringLiteral("Token has expired"));
    }
    return std::nullopt;
}

FakeProxyManager::Answer FakeProxyManager::handle(const RecordedRequest& request)
{
    // The front nginx stays up when the server behind it has died.
    if (m_objects.hasDied())
        return { 502,
                 "<html><head><title>502 Bad Gateway</title></head><body>502 Bad Gateway</body></html>",
                 { { "Content-Type", "text/html" } } };
    const QString notFoundPrefix
        = m_version == Version::V2_15 ? QStringLiteral("Not Found - ") : QStringLiteral("Item Not Found - ");
    const QString path = request.path();
    if (!path.startsWith(QLatin1StringView("/api/")))
        return { 404, "<!doctype html><title>Nginx Proxy Manager</title>", { { "Content-Type", "text/html" } } };
    const QString apiPath = path.mid(5);
    const QByteArray& method = request.method;

    if (apiPath == QLatin1StringView("tokens") && method == "POST")
        return login(request);
    if (FakeNginxObjects::owns(apiPath)) {
        if (const std::optional<Answer> refused = checkAuth(request, apiPath))
            return *refused;
        const FakeNginxObjects::Reply reply = m_objects.handle(request, apiPath);
        return { reply.status, reply.body, {} };
    }
    if (apiPath == QLatin1StringView("tokens/2fa") && method == "POST" && m_version == Version::V2_15)
        return loginWithCode(request);
    if (apiPath == QLatin1StringView("tokens") && method == "GET") {
        // A fresh token for a valid one, as the server's own UI renews its session; the old one stays valid too.
        if (const std::optional<Answer> refused = checkAuth(request, apiPath))
            return *refused;
        return tokenAnswer();
    }
    if (std::optional<Answer> answer = handleCertificates(request, apiPath))
        return *answer;

    static const QRegularExpression hostPattern(QStringLiteral("^nginx/proxy-hosts/(\\d+)(?:/(enable|disable))?$"));
    const bool known = apiPath == QLatin1StringView("nginx/proxy-hosts")
        || apiPath == QLatin1StringView("nginx/certificates") || hostPattern.match(apiPath).hasMatch();
    if (!known)
        return error(404, notFoundPrefix + QLatin1Char('/') + apiPath);
    if (const std::optional<Answer> refused = checkAuth(request, apiPath))
        return *refused;

    if (apiPath == QLatin1StringView("nginx/proxy-hosts")) {
        if (method == "GET")
            return listHosts(request);
        if (method == "POST")
            return createHost(request);
    } else if (apiPath == QLatin1StringView("nginx/certificates")) {
        if (method == "GET")
            return listCertificates();
    } else {
        const QRegularExpressionMatch match = hostPattern.match(apiPath);
        const qint64 id = match.captured(1).toLongLong();
        const QString action = match.captured(2);
        if (action.isEmpty() && method == "PUT")
            return updateHost(request, id);
        if (action.isEmpty() && method == "DELETE")
            return deleteHost(id);
        if (action.isEmpty() && method == "GET") {
            const int index = indexOfHost(id);
            // 2.11 answers a missing host with an empty object.
            if (index < 0 && m_version == Version::V2_11)
                return json(200, QJsonObject());
            return index < 0 ? notFound(id, 500) : json(200, renderHost(m_hosts[index], false));
        }
        if (!action.isEmpty() && method == "POST")
            return setEnabled(id, action == QLatin1StringView("enable"));
    }
    return error(404, notFoundPrefix + QLatin1Char('/') + apiPath);
}

FakeProxyManager::Answer FakeProxyManager::login(const RecordedRequest& request)
{
    const QString must = m_version == Version::V2_11 ? QStringLiteral("should") : QStringLiteral("must");
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return error(400, QStringLiteral("Unexpected token in JSON"));
    const QJsonObject body = document.object();
    for (auto it = body.begin(); it != body.end(); ++it)
        if (it.key() != QLatin1StringView("identity") && it.key() != QLatin1StringView("secret")
            && it.key() != QLatin1StringView("scope"))
            return error(400, QStringLiteral("data ") + must + QStringLiteral(" NOT have additional properties"));
    for (const QString& key : { QStringLiteral("identity"), QStringLiteral("secret") }) {
        if (!body.contains(key))
            return error(400,
                         QStringLiteral("data ") + must + QStringLiteral(" have required property '") + key
                             + QLatin1Char('\''));
        if (!body.value(key).isString() || body.value(key).toString().isEmpty())
            return error(400,
                         QStringLiteral("data/") + key + QLatin1Char(' ') + must
                             + QStringLiteral(" NOT have fewer than 1 characters"));
    }
    const bool knownUser
        = body.value(QLatin1StringView("identity")).toString().compare(m_email, Qt::CaseInsensitive) == 0;
    const bool rightSecret = knownUser && body.value(QLatin1StringView("secret")).toString() == m_password;
    if (!rightSecret) {
        switch (m_version) {
        case Version::V2_11:
            return error(401,
                         knownUser ? QStringLiteral("Invalid password") : QStringLiteral("No relevant user found"));
        case Version::V2_12:
            return error(401, QStringLiteral("Invalid email or password"));
        case Version::V2_15: {
            QJsonObject inner{ { QStringLiteral("code"), 400 },
                               { QStringLiteral("message"), QStringLiteral("Invalid email or password") } };
            if (knownUser)
                inner.insert(QStringLiteral("message_i18n"), QStringLiteral("error.invalid-auth"));
            return json(400, QJsonObject{ { QStringLiteral("error"), inner } });
        }
        }
    }
    if (!m_twoFactorCode.isEmpty() && m_version == Version::V2_15) {
        QByteArray bytes(24, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        const QString challenge
            = QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        m_challenges.insert(challenge);
        return json(
            200,
            QJsonObject{ { QStringLiteral("requires_2fa"), true }, { QStringLiteral("challenge_token"), challenge } });
    }
    return tokenAnswer();
}

FakeProxyManager::Answer FakeProxyManager::tokenAnswer()
{
    const QString expires
        = QDateTime::currentDateTimeUtc().addMSecs(m_tokenLifetime.count()).toString(Qt::ISODateWithMs);
    return json(200, QJsonObject{ { QStringLiteral("token"), issueToken() }, { QStringLiteral("expires"), expires } });
}

FakeProxyManager::Answer FakeProxyManager::loginWithCode(const RecordedRequest& request)
{
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    if (!document.isObject())
        return error(400, QStringLiteral("data must be object"));
    const QJsonObject body = document.object();
    for (auto it = body.begin(); it != body.end(); ++it)
        if (it.key() != QLatin1StringView("challenge_token") && it.key() != QLatin1StringView("code"))
            return error(400, QStringLiteral("data must NOT have additional properties"));
    for (const QString& key : { QStringLiteral("challenge_token"), QStringLiteral("code") })
        if (!body.value(key).isString())
            return error(400, QStringLiteral("data must have required property '") + key + QLatin1Char('\''));
    const QString code = body.value(QLatin1StringView("code")).toString();
    if (code.size() < 6)
        return error(400, QStringLiteral("data/code must NOT have fewer than 6 characters"));
    if (code.size() > 8)
        return error(400, QStringLiteral("data/code must NOT have more than 8 characters"));
    const QString challenge = body.value(QLatin1StringView("challenge_token")).toString();
    if (!m_challenges.contains(challenge))
        return error(400, QStringLiteral("Invalid or expired challenge token"));
    if (code != m_twoFactorCode)
        return error(400, QStringLiteral("Invalid verification code"));
    m_challenges.remove(challenge);
    return tokenAnswer();
}

FakeProxyManager::Answer FakeProxyManager::listHosts(const RecordedRequest& request) const
{
    const bool expand = request.query().contains(QLatin1StringView("expand="));
    // Ordered by the stored JSON text of the names, as the server's query orders them.
    QList<QJsonObject> hosts = m_hosts;
    const auto namesText = [](const QJsonObject& host) {
        return QJsonDocument(host.value(QLatin1StringView("domain_names")).toArray()).toJson(QJsonDocument::Compact);
    };
    std::stable_sort(hosts.begin(), hosts.end(),
                     [&](const QJsonObject& a, const QJsonObject& b) { return namesText(a) < namesText(b); });
    QJsonArray array;
    for (const QJsonObject& host : std::as_const(hosts))
        array.append(renderHost(host, expand));
    return json(200, array);
}

FakeProxyManager::Answer FakeProxyManager::listCertificates() const
{
    QJsonArray array;
    for (QJsonObject certificate : m_certificates) {
        if (m_version == Version::V2_11)
            certificate.insert(QStringLiteral("is_deleted"), 0);
        array.append(certificate);
    }
    return json(200, array);
}

std::optional<QString> FakeProxyManager::validateHostBody(const QJsonObject& body, bool creating) const
{
    const bool old = m_version == Version::V2_11;
    const QString must = old ? QStringLiteral("should") : QStringLiteral("must");
    const QString sep = old ? QStringLiteral(".") : QStringLiteral("/");
    QStringList allowed = {
        QStringLiteral("domain_names"),   QStringLiteral("forward_scheme"),  QStringLiteral("forward_host"),
        QStringLiteral("forward_port"),   QStringLiteral("certificate_id"),  QStringLiteral("ssl_forced"),
        QStringLiteral("hsts_enabled"),   QStringLiteral("hsts_subdomains"), QStringLiteral("http2_support"),
        QStringLiteral("block_exploits"), QStringLiteral("caching_enabled"), QStringLiteral("allow_websocket_upgrade"),
        QStringLiteral("access_list_id"), QStringLiteral("advanced_config"), QStringLiteral("enabled"),
        QStringLiteral("meta"),           QStringLiteral("locations"),
    };
    if (m_version == Version::V2_15)
        allowed.append(QStringLiteral("trust_forwarded_proto"));
    for (auto it = body.begin(); it != body.end(); ++it)
        if (!allowed.contains(it.key()))
            return QStringLiteral("data ") + must + QStringLiteral(" NOT have additional properties");
    if (creating) {
        for (const QString& key : { QStringLiteral("domain_names"), QStringLiteral("forward_scheme"),
                                    QStringLiteral("forward_host"), QStringLiteral("forward_port") })
            if (!body.contains(key))
                return QStringLiteral("data ") + must + QStringLiteral(" have required property '") + key
                    + QLatin1Char('\'');
    } else if (body.isEmpty() && !old) {
        return QStringLiteral("data must NOT have fewer than 1 properties");
    }
    const auto field
        = [&](const QString& key) -> QString { return QStringLiteral("data") + sep + key + QLatin1Char(' ') + must; };
    for (auto it = body.begin(); it != body.end(); ++it) {
        const QString& key = it.key();
        const QJsonValue value = it.value();
        if (hostBooleans.contains(key)) {
            if (!value.isBool())
                return field(key) + QStringLiteral(" be boolean");
        } else if (key == QLatin1StringView("domain_names")) {
            if (!value.isArray())
                return field(key) + QStringLiteral(" be array");
            const QJsonArray names = value.toArray();
            if (names.isEmpty())
                return field(key) + QStringLiteral(" NOT have fewer than 1 items");
            static const QRegularExpression forbidden(QStringLiteral("[&| @!#%^();:/\\\\}{=+?<>,~`'\"]"));
            QStringList seen;
            for (const QJsonValue& name : names) {
                if (!name.isString())
                    return field(key) + QStringLiteral(" be string");
                if (name.toString().contains(forbidden))
                    return field(key) + QStringLiteral(" match pattern");
                if (seen.contains(name.toString()))
                    return field(key) + QStringLiteral(" NOT have duplicate items");
                seen.append(name.toString());
            }
        } else if (key == QLatin1StringView("forward_scheme")) {
            if (value != QLatin1StringView("http") && value != QLatin1StringView("https"))
                return field(key) + QStringLiteral(" be equal to one of the allowed values");
        } else if (key == QLatin1StringView("forward_host")) {
            if (!value.isString())
                return field(key) + QStringLiteral(" be string");
            if (value.toString().isEmpty() || value.toString().size() > 255)
                return field(key) + QStringLiteral(" NOT have fewer than 1 characters");
        } else if (key == QLatin1StringView("forward_port")) {
            if (!isInteger(value))
                return field(key) + QStringLiteral(" be integer");
            if (value.toInteger() < 1 || value.toInteger() > 65535)
                return field(key) + QStringLiteral(" be <= 65535");
        } else if (key == QLatin1StringView("certificate_id")) {
            if (!(isInteger(value) && value.toInteger() >= 0) && value != QLatin1StringView("new"))
                return field(key) + QStringLiteral(" match a schema in anyOf");
        } else if (key == QLatin1StringView("access_list_id")) {
            if (!isInteger(value) || value.toInteger() < 0)
                return field(key) + QStringLiteral(" be integer");
        } else if (key == QLatin1StringView("advanced_config")) {
            if (!value.isString())
                return field(key) + QStringLiteral(" be string");
        } else if (key == QLatin1StringView("meta")) {
            if (!value.isObject())
                return field(key) + QStringLiteral(" be object");
        } else if (key == QLatin1StringView("locations")) {
            if (!value.isArray())
                return field(key) + QStringLiteral(" be array");
            if (const std::optional<QString> invalid = validateLocations(value.toArray(), field(key)))
                return invalid;
        }
    }
    return std::nullopt;
}

std::optional<QString> FakeProxyManager::duplicateDomain(const QJsonArray& names, qint64 exceptId) const
{
    for (const QJsonObject& host : m_hosts) {
        if (host.value(QLatin1StringView("id")).toInteger() == exceptId)
            continue;
        const QJsonArray taken = host.value(QLatin1StringView("domain_names")).toArray();
        for (const QJsonValue& name : names)
            for (const QJsonValue& other : taken)
                if (name.toString().compare(other.toString(), Qt::CaseInsensitive) == 0)
                    return name.toString() + QStringLiteral(" is already in use");
    }
    return std::nullopt;
}

namespace {
// What the server does to every saved host: no certificate means no forced TLS or HTTP/2, and HSTS
// depends on forced TLS. From 2.12 a "certificate_id": 0 in the body has become the text "0" by then, which
// counts as a certificate, so the first step is skipped.
void cleanSslHsts(QJsonObject& host, bool zeroKeepsSwitches)
{
    if (!zeroKeepsSwitches && host.value(QLatin1StringView("certificate_id")).toInteger() == 0
        && host.value(QLatin1StringView("certificate_id")) != QLatin1StringView("new")) {
        host.insert(QStringLiteral("ssl_forced"), false);
        host.insert(QStringLiteral("http2_support"), false);
    }
    if (!host.value(QLatin1StringView("ssl_forced")).toBool())
        host.insert(QStringLiteral("hsts_enabled"), false);
    if (!host.value(QLatin1StringView("hsts_enabled")).toBool())
        host.insert(QStringLiteral("hsts_subdomains"), false);
}
} // namespace

bool FakeProxyManager::sendsZeroCertificate(const QJsonObject& body) const
{
    const QJsonValue certificate = body.value(QLatin1StringView("certificate_id"));
    return m_version != Version::V2_11 && isInteger(certificate) && certificate.toInteger() == 0;
}

FakeProxyManager::Answer FakeProxyManager::createHost(const RecordedRequest& request)
{
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    if (!document.isObject())
        return error(400,
                     QStringLiteral("data ")
                         + (m_version == Version::V2_11 ? QStringLiteral("should") : QStringLiteral("must"))
                         + QStringLiteral(" be object"));
    const QJsonObject body = document.object();
    if (const std::optional<QString> invalid = validateHostBody(body, true))
        return error(400, *invalid);
    if (const std::optional<QString> taken
        = duplicateDomain(body.value(QLatin1StringView("domain_names")).toArray(), 0))
        return error(400, *taken);

    QJsonObject host{
        { QStringLiteral("id"), m_nextHostId++ },          { QStringLiteral("created_on"), now() },
        { QStringLiteral("modified_on"), now() },          { QStringLiteral("owner_user_id"), 1 },
        { QStringLiteral("access_list_id"), 0 },           { QStringLiteral("certificate_id"), 0 },
        { QStringLiteral("ssl_forced"), false },           { QStringLiteral("caching_enabled"), false },
        { QStringLiteral("block_exploits"), false },       { QStringLiteral("advanced_config"), QString() },
        { QStringLiteral("meta"), QJsonObject() },         { QStringLiteral("allow_websocket_upgrade"), false },
        { QStringLiteral("http2_support"), false },        { QStringLiteral("enabled"), true },
        { QStringLiteral("locations"), QJsonValue::Null }, { QStringLiteral("hsts_enabled"), false },
        { QStringLiteral("hsts_subdomains"), false },      { QStringLiteral("trust_forwarded_proto"), false },
    };
    for (auto it = body.begin(); it != body.end(); ++it)
        host.insert(it.key(), it.value());
    cleanSslHsts(host, sendsZeroCertificate(body));
    sortHost(host);
    // The answer is read before nginx is configured: its meta is what the body gave.
    const QJsonObject answer = renderHost(host, true);
    host.insert(QStringLiteral("meta"), nginxMeta(host.value(QLatin1StringView("id")).toInteger()));
    m_hosts.append(host);
    return json(201, answer);
}

FakeProxyManager::Answer FakeProxyManager::updateHost(const RecordedRequest& request, qint64 id)
{
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    const QJsonObject body = document.object();
    if (const std::optional<QString> invalid = validateHostBody(body, false))
        return error(400, *invalid);
    const int index = indexOfHost(id);
    if (index < 0)
        return notFound(id, 400);
    if (body.contains(QLatin1StringView("domain_names")))
        if (const std::optional<QString> taken
            = duplicateDomain(body.value(QLatin1StringView("domain_names")).toArray(), id))
            return error(400, *taken);
    QJsonObject host = m_hosts[index];
    for (auto it = body.begin(); it != body.end(); ++it)
        host.insert(it.key(), it.value());
    host.insert(QStringLiteral("modified_on"), now());
    cleanSslHsts(host, sendsZeroCertificate(body));
    sortHost(host);
    // Only an enabled host is configured again; a disabled one keeps the meta it had.
    if (host.value(QLatin1StringView("enabled")).toBool())
        host.insert(QStringLiteral("meta"), nginxMeta(id));
    m_hosts[index] = host;
    return json(200, renderHost(host, true));
}

void FakeProxyManager::switchHost(qint64 id, bool enabled)
{
    const int index = indexOfHost(id);
    if (index >= 0)
        m_hosts[index].insert(QStringLiteral("enabled"), enabled);
}

FakeProxyManager::Answer FakeProxyManager::setEnabled(qint64 id, bool enabled)
{
    const int index = indexOfHost(id);
    // 2.11 reads a missing host as one that is not enabled.
    if (index < 0 && !enabled && m_version == Version::V2_11)
        return error(400, QStringLiteral("Host is already disabled"));
    if (index < 0)
        return notFound(id, 500);
    if (m_hosts[index].value(QLatin1StringView("enabled")).toBool() == enabled)
        return error(400,
                     enabled ? QStringLiteral("Host is already enabled") : QStringLiteral("Host is already disabled"));
    m_hosts[index].insert(QStringLiteral("enabled"), enabled);
    // Enabling writes the configuration again; disabling removes it and leaves the meta alone.
    if (enabled)
        m_hosts[index].insert(QStringLiteral("meta"), nginxMeta(id));
    return json(200, true);
}

FakeProxyManager::Answer FakeProxyManager::deleteHost(qint64 id)
{
    const int index = indexOfHost(id);
    if (index < 0)
        return notFound(id, 500);
    m_hosts.removeAt(index);
    return json(200, true);
}

} // namespace norvane::test
