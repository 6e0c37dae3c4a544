#include "proxy/proxytransport.h"

#include "common/httpexchange.h"
#include "common/json.h"
#include "common/serviceerror.h"
#include "proxy/redirectpolicy.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUrl>
#include <QtEndian>
#include <algorithm>
#include <limits>
#include <zlib.h>

namespace norvane::ProxyTransport {

namespace {

QString httpStatusMessage(int status)
{
    //: %1 is the HTTP status code, such as 500.
    return QCoreApplication::translate("norvane::ProxyTransport",
                                       "The server returned HTTP %1. Check your connection and permissions.")
        .arg(status);
}

QString sessionMessage()
{
    return QCoreApplication::translate("norvane::ProxyTransport",
                                       "Your session expired or your credentials are incorrect. Please reconnect.");
}

// The message of an {"error":{"message":"..."}} body, as every version words its refusals; none for another body.
std::optional<QString> serverMessage(const QJsonObject& answer)
{
    const QJsonValue message = answer.value(QLatin1StringView("error")).toObject().value(QLatin1StringView("message"));
    if (!message.isString() || message.toString().trimmed().isEmpty())
        return std::nullopt;
    return message.toString();
}

// The lines of the body's debug.stack (the error's stack, one line an element) that say why. The stack
// starts with the error's type ("CommandError: ", "Error: ") and ends with the server's JavaScript frames
// ("    at …"); those are left out, and so are Node's "Command failed: <the command>" and certbot's pointers to
// its log on the server. None when nothing is left.
std::optional<QString> stackReason(const QJsonObject& answer)
{
    const QJsonValue stack = answer.value(QLatin1StringView("debug")).toObject().value(QLatin1StringView("stack"));
    if (!stack.isArray())
        return std::nullopt;
    static const QRegularExpression errorType(QStringLiteral("^[A-Za-z]*Error(?:: |$)"));
    static const QLatin1StringView leftOut[] = {
        QLatin1StringView("Command failed: "),
        QLatin1StringView("Saving debug log to "),
        QLatin1StringView("Ask for help or search for solutions at "),
    };
    QStringList reason;
    bool first = true;
    for (const QJsonValue& element : stack.toArray()) {
        if (!element.isString())
            continue;
        for (QString line : element.toString().split(u'\n')) {
            while (!line.isEmpty() && line.back().isSpace())
                line.chop(1);
            if (line.isEmpty())
                continue;
            if (std::exchange(first, false))
                line.remove(errorType);
            const QString trimmed = line.trimmed();
            if (trimmed.isEmpty())
                continue;
            const bool frame = trimmed.size() < line.size() && trimmed.startsWith(QLatin1StringView("at "));
            if (frame || std::any_of(std::begin(leftOut), std::end(leftOut), [&](QLatin1StringView start) {
                    return trimmed.startsWith(start);
                }))
                continue;
            reason.append(line);
        }
    }
    if (reason.isEmpty())
        return std::nullopt;
    return reason.join(u'\n');
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QString tooLargeMessage(qint64 maxBytes)
{
    //: %1 is a number of megabytes.
    return QCoreApplication::translate("norvane::ProxyTransport",
                                       "The server's answer is larger than %1 MB and was not read.")
        .arg(maxBytes >> 20);
}

} // namespace

QCoro::Task<QByteArray> request(QString path, QByteArray method, std::optional<QJsonObject> body, QString base,
                                std::optional<QString> token, std::shared_ptr<HttpSession> session,
                                std::chrono::milliseconds timeout, qint64 maxBytes, bool gzip)
{
    std::optional<Payload> payload;
    if (body)
        payload = Payload{ QJsonDocument(*body).toJson(QJsonDocument::Compact), QByteArrayLiteral("application/json") };
    // A plain call, not a coroutine: send() takes its own copies.
    return send(std::move(path), std::move(method), std::move(payload), std::move(base), std::move(token),
                std::move(session), timeout, true, maxBytes, gzip);
}

QCoro::Task<QByteArray> send(QString path, QByteArray method, std::optional<Payload> body, QString base,
                             std::optional<QString> token, std::shared_ptr<HttpSession> session,
                             std::chrono::milliseconds timeout, bool followRedirects, qint64 maxBytes, bool gzip)
{
    QUrl url(base + QLatin1Char('/') + path, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw ServiceError(QCoreApplication::translate("norvane::ProxyTransport", "Invalid server URL."));
    std::optional<QByteArray> payload;
    QByteArray contentType;
    if (body) {
        payload = std::move(body->bytes);
        contentType = std::move(body->contentType);
        body.reset();
    }
    const HttpLimits limits{ timeout, maxBytes };

    // Redirects are followed here rather than by Qt: only with the same scheme, host and port. (Qt 6.4's
    // own following also sends the redirected request twice now and then, which a creation must not risk.)
    for (int hop = 0;; ++hop) {
        QNetworkRequest request(url);
        if (token)
            request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
        if (payload)
            request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        // Asked for here, Qt leaves the answer compressed.
        if (gzip)
            request.setRawHeader("Accept-Encoding", "gzip");

        const HttpAnswer answer = co_await exchange(session, request, method, payload, limits);
        if (answer.tooLarge)
            throw ServiceError(tooLargeMessage(maxBytes));
        // Only a signed-in request changes what the user manages; a lost login is a plain network failure.
        if (answer.unconfirmed && token)
            throw UnconfirmedChange(
                QCoreApplication::translate("norvane::ProxyTransport", "The server did not confirm the change."));
        if (!answer.status) {
            if (answer.error != QNetworkReply::NoError)
                throw ServiceError(answer.failure);
            throw ServiceError(
                QCoreApplication::translate("norvane::ProxyTransport", "The server returned an invalid response."));
        }
        const int status = *answer.status;
        if (status >= 200 && status <= 299) {
            // A transfer cut off after the status line is a failure, not a short answer.
            if (answer.error != QNetworkReply::NoError)
                throw ServiceError(answer.failure);
            co_return answer.body;
        }
        if (followRedirects && isRedirectStatus(status) && answer.location.isValid() && hop < maxRedirects) {
            const QUrl target = url.resolved(answer.location);
            if (isSafeRedirect(url, target)) {
                // As browsers do: 303, and 301/302 after a POST, continue with a GET without body.
                if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
                    method = "GET";
                    payload.reset();
                }
                url = target;
                continue;
            }
        }
        // A refusal's body may have come compressed too; its message is read from the plain text.
        QByteArray refusal = answer.body;
        if (gzip) {
            try {
                refusal = inflate(answer.body, maxResponseBytes);
            } catch (const ServiceError&) {
            }
        }
        throw refusalOf(status, refusal);
    }
}

SessionToken readSessionToken(const QByteArray& answer)
{
    return readSessionToken(json::parseObject(answer));
}

SessionToken readSessionToken(const QJsonObject& object)
{
    SessionToken session{ json::requireString(object, QLatin1StringView("token")), QDateTime() };
    // Only a hint for keeping the token: an answer without a readable one is still a good login.
    const QJsonValue expires = object.value(QLatin1StringView("expires"));
    if (expires.isString())
        session.expires = QDateTime::fromString(expires.toString(), Qt::ISODateWithMs);
    return session;
}

QByteArray inflate(const QByteArray& body, qint64 maxBytes)
{
    // A server that does not compress sends the JSON itself, which never starts with gzip's two bytes.
    if (body.size() < 2 || static_cast<unsigned char>(body[0]) != 0x1f || static_cast<unsigned char>(body[1]) != 0x8b)
        return body;
    const auto broken = [] {
        return ServiceError(
            QCoreApplication::translate("norvane::ProxyTransport", "The server's answer could not be decompressed."));
    };
    z_stream stream{};
    // Shorter than a gzip stream's head and tail, or zlib cannot start.
    if (body.size() < 18 || inflateInit2(&stream, 15 + 16) != Z_OK) // gzip only
        throw broken();
    const auto end = qScopeGuard([&stream] { inflateEnd(&stream); });
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
    stream.avail_in = static_cast<uInt>(body.size());
    // A gzip stream ends with its size (modulo 4 GB): a hint to take all the room at once, not a promise. One
    // byte more lets the stream end without more room, and tells a body of exactly maxBytes from a longer one.
    const qint64 announced = qFromLittleEndian<quint32>(body.constData() + body.size() - 4);
    QByteArray out;
    out.resize(std::clamp<qint64>(announced + 1, 1 << 16, maxBytes + 1));
    qint64 written = 0;
    for (;;) {
        if (written == out.size())
            out.resize(std::min(maxBytes + 1, written * 2));
        const qint64 room = std::min<qint64>(out.size() - written, std::numeric_limits<uInt>::max());
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + written);
        stream.avail_out = static_cast<uInt>(room);
        const int result = ::inflate(&stream, Z_NO_FLUSH);
        written += room - stream.avail_out;
        if (written > maxBytes)
            throw ServiceError(tooLargeMessage(maxBytes));
        if (result == Z_STREAM_END) {
            if (stream.avail_in == 0)
                break;
            // Several gzip members in a row make one body.
            if (inflateReset(&stream) != Z_OK)
                throw broken();
        } else if (result != Z_OK || (stream.avail_in == 0 && stream.avail_out > 0)) {
            // A fault in the stream, or a stream that stops short of its end.
            throw broken();
        }
    }
    out.truncate(written);
    return out;
}

ServerRefusal sessionRefusal(int status)
{
    return ServerRefusal(sessionMessage(), status, true);
}

ServerRefusal refusalOf(int status, const QByteArray& body)
{
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    const std::optional<QString> message = serverMessage(answer);
    const QString said = message ? shownServerMessage(*message) : QString();
    // Servers from 2.13 answer bad credentials and an expired token with 400 instead of 401.
    if (status == 401
        || (status == 400
            && (message == QLatin1StringView("Invalid email or password")
                || message == QLatin1StringView("Token has expired"))))
        return ServerRefusal(sessionMessage(), status, true, said);
    if (!message)
        return ServerRefusal(httpStatusMessage(status), status, false);
    // The server hides its reason behind "Internal Error", but where it adds its stack the reason is there.
    if (message == QLatin1StringView("Internal Error"))
        if (const std::optional<QString> reason = stackReason(answer))
            return ServerRefusal(shownServerMessage(*reason), status, false, said);
    // The server's own words tell the user what is wrong with the data; only a runaway one is cut.
    return ServerRefusal(said, status, false, said);
}

Absence absenceOf(const ServerRefusal& refusal, qint64 id)
{
    if (refusal.refusesSession())
        return Absence::present;
    const QString& said = refusal.serverMessage();
    const QString number = QString::number(id);
    const QString itemNotFound = QStringLiteral("Item Not Found - ") + number;
    const QString notFound = QStringLiteral("Not Found - ") + number;
    if (refusal.status() == 404 && (said == itemNotFound || said == notFound))
        return Absence::gone;
    if (refusal.status() == 500
        || (refusal.status() == 400
            && (said == QLatin1StringView("Internal Error") || said == QLatin1StringView("Host is already disabled"))))
        return Absence::perhapsGone;
    return Absence::present;
}

} // namespace norvane::ProxyTransport
