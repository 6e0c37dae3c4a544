#include "proxy/proxytransport.h"

#include "common/httpexchange.h"
#include "common/json.h"
#include "common/serviceerror.h"
#include "proxy/proxycertificate.h"
#include "proxy/redirectpolicy.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QUrl>
#include <QtConcurrentRun>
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

// Servers from 2.13 answer bad credentials and an expired token with 400 instead of 401.
bool isSessionRefusal(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue message
        = document.object().value(QLatin1StringView("error")).toObject().value(QLatin1StringView("message"));
    return message == QLatin1StringView("Invalid email or password")
        || message == QLatin1StringView("Token has expired");
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What a worker hands back: the list, or the message it failed with (exceptions stay on their own thread).
template <typename T> struct Decoded
{
    QList<T> list;
    std::optional<QString> failure;
};

template <typename T> Decoded<T> decodeList(const QByteArray& body)
{
    try {
        return { T::listFromJson(inflate(body, maxListBytes), KeyForm::SnakeCase), std::nullopt };
    } catch (const ServiceError& error) {
        return { {}, error.message() };
    }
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
    QUrl url(base + QLatin1Char('/') + path, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw ServiceError(QCoreApplication::translate("norvane::ProxyTransport", "Invalid server URL."));
    std::optional<QByteArray> payload;
    if (body)
        payload = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    const HttpLimits limits{ timeout, maxBytes };

    // Redirects are followed here rather than by Qt: only on the same host and never down to http. (Qt 6.4's
    // own following also sends the redirected request twice now and then, which a creation must not risk.)
    for (int hop = 0;; ++hop) {
        QNetworkRequest request(url);
        if (token)
            request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
        if (payload)
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // Asked for here, Qt leaves the answer compressed.
        if (gzip)
            request.setRawHeader("Accept-Encoding", "gzip");

        const HttpAnswer answer = co_await exchange(session, request, method, payload, limits);
        if (answer.tooLarge)
            throw ServiceError(tooLargeMessage(maxBytes));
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
        if (isRedirectStatus(status) && answer.location.isValid() && hop < maxRedirects) {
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
        if (status == 401 || (status == 400 && isSessionRefusal(answer.body)))
            throw StatusError(QCoreApplication::translate(
                                  "norvane::ProxyTransport",
                                  "Your session expired or your credentials are incorrect. Please reconnect."),
                              status);
        throw StatusError(httpStatusMessage(status), status);
    }
}

SessionToken readSessionToken(const QByteArray& answer)
{
    const QJsonObject object = json::parseObject(answer);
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

template <typename T>
QCoro::Task<QList<T>> fetch(QString path, QString base, QString token, std::shared_ptr<HttpSession> session,
                            std::chrono::milliseconds timeout)
{
    const QByteArray method = QByteArrayLiteral("GET");
    const std::optional<QString> bearer = std::move(token);
    QByteArray bytes = co_await request(std::move(path), method, std::nullopt, std::move(base), bearer,
                                        std::move(session), timeout, maxListBytes, true);
    // The worker takes the only reference to the bytes, and frees them there too. It touches nothing else, so a
    // store that goes meanwhile only finds the list unwanted when this resumes.
    QFuture<Decoded<T>> decoding = QtConcurrent::run(&decodeList<T>, std::move(bytes));
    Decoded<T> decoded = co_await decoding;
    if (decoded.failure)
        throw ServiceError(*decoded.failure);
    co_return std::move(decoded.list);
}

template QCoro::Task<QList<ProxyHost>> fetch<ProxyHost>(QString, QString, QString, std::shared_ptr<HttpSession>,
                                                        std::chrono::milliseconds);
template QCoro::Task<QList<ProxyCertificate>>
    fetch<ProxyCertificate>(QString, QString, QString, std::shared_ptr<HttpSession>, std::chrono::milliseconds);

} // namespace norvane::ProxyTransport
