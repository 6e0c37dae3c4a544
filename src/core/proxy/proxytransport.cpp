#include "proxy/proxytransport.h"

#include "common/httpexchange.h"
#include "common/serviceerror.h"
#include "proxy/redirectpolicy.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QUrl>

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
std::optional<QString> serverMessage(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue message
        = document.object().value(QLatin1StringView("error")).toObject().value(QLatin1StringView("message"));
    if (!message.isString() || message.toString().trimmed().isEmpty())
        return std::nullopt;
    return message.toString();
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

QCoro::Task<QByteArray> request(QString path, QByteArray method, std::optional<QJsonObject> body, QString base,
                                std::optional<QString> token, std::shared_ptr<HttpSession> session,
                                std::chrono::milliseconds timeout)
{
    std::optional<Payload> payload;
    if (body)
        payload = Payload{ QJsonDocument(*body).toJson(QJsonDocument::Compact), QByteArrayLiteral("application/json") };
    // A plain call, not a coroutine: send() takes its own copies.
    return send(std::move(path), std::move(method), std::move(payload), std::move(base), std::move(token),
                std::move(session), timeout, true);
}

QCoro::Task<QByteArray> send(QString path, QByteArray method, std::optional<Payload> body, QString base,
                             std::optional<QString> token, std::shared_ptr<HttpSession> session,
                             std::chrono::milliseconds timeout, bool followRedirects)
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
    const HttpLimits limits{ timeout, maxResponseBytes };

    // Redirects are followed here rather than by Qt: only with the same scheme, host and port. (Qt 6.4's
    // own following also sends the redirected request twice now and then, which a creation must not risk.)
    for (int hop = 0;; ++hop) {
        QNetworkRequest request(url);
        if (token)
            request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
        if (payload)
            request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);

        const HttpAnswer answer = co_await exchange(session, request, method, payload, limits);
        if (answer.tooLarge)
            throw ServiceError(QCoreApplication::translate(
                "norvane::ProxyTransport", "The server's answer is larger than 32 MB and was not read."));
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
        throw refusalOf(status, answer.body);
    }
}

ServerRefusal sessionRefusal(int status)
{
    return ServerRefusal(sessionMessage(), status, true);
}

ServerRefusal refusalOf(int status, const QByteArray& body)
{
    const std::optional<QString> message = serverMessage(body);
    // Servers from 2.13 answer bad credentials and an expired token with 400 instead of 401.
    if (status == 401
        || (status == 400
            && (message == QLatin1StringView("Invalid email or password")
                || message == QLatin1StringView("Token has expired"))))
        return ServerRefusal(sessionMessage(), status, true);
    if (!message)
        return ServerRefusal(httpStatusMessage(status), status, false);
    // The server's own words tell the user what is wrong with the data; only a runaway one is cut.
    if (message->size() > maxServerMessageLength) {
        qsizetype cut = maxServerMessageLength;
        if (message->at(cut - 1).isHighSurrogate())
            --cut;
        return ServerRefusal(message->left(cut) + QChar(0x2026), status, false);
    }
    return ServerRefusal(*message, status, false);
}

} // namespace norvane::ProxyTransport
