#include "proxy/certificatetransport.h"

#include "common/httpexchange.h"
#include "common/serviceerror.h"
#include "proxy/proxytransport.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrl>

namespace norvane::CertificateTransport {

QString serverMessage(const QByteArray& body)
{
    const QJsonValue message = QJsonDocument::fromJson(body)
                                   .object()
                                   .value(QLatin1StringView("error"))
                                   .toObject()
                                   .value(QLatin1StringView("message"));
    return message.isString() ? message.toString().trimmed() : QString();
}

QByteArray multipart(const QList<std::pair<QByteArray, QByteArray>>& files, QByteArray& contentType)
{
    QByteArray boundary = "norvane-";
    for (int i = 0; i < 4; ++i)
        boundary += QByteArray::number(QRandomGenerator::global()->generate(), 16);
    contentType = "multipart/form-data; boundary=" + boundary;
    QByteArray body;
    for (const auto& [name, content] : files) {
        if (content.isEmpty())
            continue;
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + name + "\"; filename=\"" + name + ".pem\"\r\n";
        body += "Content-Type: application/x-pem-file\r\n\r\n";
        body += content;
        body += "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return body;
}

QCoro::Task<QByteArray> request(QString path, QByteArray method, std::optional<QByteArray> body, QByteArray contentType,
                                QString base, QString token, std::shared_ptr<HttpSession> session,
                                std::chrono::milliseconds timeout)
{
    const QUrl url(base + QLatin1Char('/') + path, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw ServiceError(QCoreApplication::translate("norvane::ProxyTransport", "Invalid server URL."));
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    if (body)
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    const HttpLimits limits{ timeout, ProxyTransport::maxResponseBytes };
    const HttpAnswer answer = co_await exchange(session, request, method, body, limits);
    if (answer.tooLarge)
        throw ServiceError(QCoreApplication::translate("norvane::ProxyTransport",
                                                       "The server's answer is larger than 32 MB and was not read."));
    if (!answer.status) {
        if (answer.error != QNetworkReply::NoError)
            throw ServiceError(answer.failure);
        throw ServiceError(
            QCoreApplication::translate("norvane::ProxyTransport", "The server returned an invalid response."));
    }
    const int status = *answer.status;
    if (status >= 200 && status <= 299) {
        if (answer.error != QNetworkReply::NoError)
            throw ServiceError(answer.failure);
        co_return answer.body;
    }
    const QString message = serverMessage(answer.body);
    if (status == 401 || (status == 400 && (message == QLatin1StringView("Token has expired"))))
        throw ServiceError(QCoreApplication::translate(
            "norvane::ProxyTransport", "Your session expired or your credentials are incorrect. Please reconnect."));
    if (message.isEmpty())
        //: %1 is the HTTP status code, such as 500.
        throw ServiceError(
            QCoreApplication::translate("norvane::ProxyTransport",
                                        "The server returned HTTP %1. Check your connection and permissions.")
                .arg(status));
    //: %1 is the HTTP status code, %2 the server's own explanation (for example certbot's output).
    throw ServiceError(
        QCoreApplication::translate("norvane::CertificateTransport", "The server refused the request (HTTP %1):\n%2")
            .arg(QString::number(status), message));
}

} // namespace norvane::CertificateTransport
