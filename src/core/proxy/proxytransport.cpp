#include "proxy/proxytransport.h"

#include "common/httpexchange.h"
#include "common/serviceerror.h"
#include "proxy/proxycertificate.h"
#include "proxy/redirectpolicy.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QJsonDocument>
#include <QUrl>
#include <QtConcurrentRun>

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

template <typename T> Decoded<T> decodeList(const QByteArray& bytes)
{
    try {
        return { T::listFromJson(bytes, KeyForm::SnakeCase), std::nullopt };
    } catch (const ServiceError& error) {
        return { {}, error.message() };
    }
}

} // namespace

QCoro::Task<QByteArray> request(QString path, QByteArray method, std::optional<QJsonObject> body, QString base,
                                std::optional<QString> token, std::shared_ptr<HttpSession> session,
                                std::chrono::milliseconds timeout, qint64 maxBytes)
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

        const HttpAnswer answer = co_await exchange(session, request, method, payload, limits);
        if (answer.tooLarge)
            //: %1 is a number of megabytes.
            throw ServiceError(QCoreApplication::translate("norvane::ProxyTransport",
                                                           "The server's answer is larger than %1 MB and was not read.")
                                   .arg(maxBytes >> 20));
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
            throw ServiceError(QCoreApplication::translate(
                "norvane::ProxyTransport",
                "Your session expired or your credentials are incorrect. Please reconnect."));
        throw ServiceError(httpStatusMessage(status));
    }
}

template <typename T>
QCoro::Task<QList<T>> fetch(QString path, QString base, QString token, std::shared_ptr<HttpSession> session,
                            std::chrono::milliseconds timeout)
{
    const QByteArray method = QByteArrayLiteral("GET");
    const std::optional<QString> bearer = std::move(token);
    QByteArray bytes = co_await request(std::move(path), method, std::nullopt, std::move(base), bearer,
                                        std::move(session), timeout, maxListBytes);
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
