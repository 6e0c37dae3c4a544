#include "unifi/unifitransport.h"

#include "common/httpexchange.h"
#include "unifi/unifisession.h"

#include <QCoreApplication>
#include <QUrl>

namespace norvane::UniFiTransport {

QString pathSegment(const QString& id)
{
    QString segment = QString::fromLatin1(QUrl::toPercentEncoding(id));
    // "." and ".." are unreserved yet name the current and parent segment.
    if (!segment.isEmpty() && segment.count(u'.') == segment.size())
        segment.replace(u'.', QStringLiteral("%2E"));
    return segment;
}

QString pagePath(const QString& path, qint64 offset)
{
    return path + QStringLiteral("?offset=") + QString::number(offset) + QStringLiteral("&limit=")
        + QString::number(pageSize);
}

QString tooManyResultsMessage()
{
    return QCoreApplication::translate("norvane::UniFiTransport", "The gateway returned too many results.");
}

Page Page::fromJson(const QByteArray& bytes)
{
    const QJsonObject object = json::parseObject(bytes);
    const auto data = object.constFind(QLatin1StringView("data"));
    if (data == object.constEnd())
        json::throwMissing(QLatin1StringView("data"));
    if (!data.value().isArray())
        json::throwWrongType(QLatin1StringView("data"), QLatin1StringView("a list"));
    return Page{ data.value().toArray(), json::optionalInt64(object, QLatin1StringView("totalCount")) };
}

namespace {

// Errors the network layer reports on its own, as opposed to those it derives from an HTTP status.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ConnectionRefusedError && error <= QNetworkReply::UnknownProxyError)
        || error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
}

} // namespace

QCoro::Task<QByteArray> request(QString path, QByteArray method, std::optional<QByteArray> body, QString base,
                                QString key, std::shared_ptr<UniFiSession> session, std::chrono::milliseconds timeout)
{
    const QString address = base + QStringLiteral("/proxy/network/integration/v1/") + path;
    const QUrl url(address, QUrl::StrictMode);
    // QUrl decodes %2E back into a dot, so an identifier of dots alone would become a dot-segment that the
    // gateway resolves to another resource. Only an address that survives parsing unchanged is sent.
    const QStringList segments = url.path(QUrl::FullyEncoded).split(u'/');
    const bool hasDotSegment = segments.contains(QStringLiteral(".")) || segments.contains(QStringLiteral(".."));
    if (!url.isValid() || url.isRelative() || hasDotSegment || url.toString(QUrl::FullyEncoded) != address)
        throw ServiceError(QCoreApplication::translate("norvane::UniFiTransport", "Invalid gateway URL."));

    QNetworkRequest request(url);
    request.setRawHeader(QByteArrayLiteral("X-API-KEY"), key.toUtf8());
    request.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json"));
    if (body)
        request.setRawHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));

    const HttpLimits limits{ timeout, maxResponseBytes };
    const std::shared_ptr<HttpSession> channel = session;
    const HttpAnswer answer = co_await exchange(channel, request, method, body, limits);
    if (answer.tooLarge)
        //: %1 is a number of megabytes.
        throw ServiceError(QCoreApplication::translate("norvane::UniFiTransport",
                                                       "The gateway's answer is larger than %1 MB and was not read.")
                               .arg(maxResponseBytes >> 20));
    if (answer.error == QNetworkReply::SslHandshakeFailedError)
        session->throwIfCertificateRefused();
    if (answer.unconfirmed)
        throw UnconfirmedChange(
            QCoreApplication::translate("norvane::UniFiTransport", "UniFi did not confirm the change."));
    if (isTransportFailure(answer.error))
        throw ServiceError(answer.failure);
    if (!answer.status)
        throw ServiceError(QCoreApplication::translate("norvane::UniFiTransport", "Invalid gateway response."));
    const int status = *answer.status;
    if (status >= 200 && status <= 299) {
        // A 2xx whose body broke off or did not decompress is no answer at all.
        if (answer.error != QNetworkReply::NoError)
            throw ServiceError(answer.failure);
        co_return answer.body;
    }
    if (status == 401 || status == 403)
        throw ServiceError(QCoreApplication::translate(
            "norvane::UniFiTransport",
            "UniFi rejected the API key or its permissions. Check the key in UniFi Network."));
    if (status == 404)
        throw ServiceError(QCoreApplication::translate("norvane::UniFiTransport",
                                                       "The site or DNS endpoint was not found. Check that your "
                                                       "gateway supports the Network Integration DNS API."));
    //: %1 is the HTTP status code, such as 500.
    throw ServiceError(QCoreApplication::translate("norvane::UniFiTransport",
                                                   "UniFi returned HTTP %1. The operation was not confirmed.")
                           .arg(status));
}

} // namespace norvane::UniFiTransport
