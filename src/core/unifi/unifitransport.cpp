#include "unifi/unifitransport.h"

#include "common/httpexchange.h"
#include "unifi/unifisession.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QJsonDocument>
#include <QLocale>
#include <QTimeZone>
#include <QTimer>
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
    // The echoed limit only says how full a page is; one that is no number is as good as none.
    return Page{ data.value().toArray(), json::optionalInt64(object, QLatin1StringView("totalCount")),
                 json::toInt64(object.value(QLatin1StringView("limit"))) };
}

std::chrono::seconds rateLimitWait(const QByteArray& retryAfter, const QDateTime& now)
{
    const QByteArray text = retryAfter.trimmed();
    std::chrono::seconds wait{ 1 };
    bool isNumber = false;
    const qint64 seconds = text.toLongLong(&isNumber);
    if (isNumber && seconds >= 0) {
        wait = std::chrono::seconds(std::min<qint64>(seconds, maxRateLimitWait.count()));
    } else {
        // The one HTTP date form servers send today: "Wed, 21 Oct 2015 07:28:00 GMT".
        QDateTime when
            = QLocale::c().toDateTime(QString::fromLatin1(text), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
        if (when.isValid()) {
            when.setTimeZone(QTimeZone::utc());
            const qint64 ahead = now.secsTo(when);
            wait = std::chrono::seconds(std::clamp<qint64>(ahead, 0, maxRateLimitWait.count()));
        }
    }
    return wait;
}

namespace {

// The message of the Network application's error envelope ({"statusCode": 400, ..., "message": ...}). The
// console's own layer answers {"error":{"message": ...}} for its refusals of the key, which say no more.
QString gatewayMessage(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object().value(QLatin1StringView("message")).toString().trimmed();
}

// Waits for the rate limit to pass, or until the session is cancelled.
QCoro::Task<> waitOut(std::shared_ptr<UniFiSession> session, std::chrono::seconds wait)
{
    if (session->isCancelled())
        co_return;
    // The coroutine resumes inside the timer's own signal; the timer goes once that has returned.
    const std::unique_ptr<QTimer, void (*)(QTimer*)> timer(new QTimer, [](QTimer* t) { t->deleteLater(); });
    timer->setSingleShot(true);
    // A coarse timer may fire 5 % early, and the gateway counts the wait it asked for.
    timer->setTimerType(Qt::PreciseTimer);
    QTimer* const shortened = timer.get();
    QObject::connect(session.get(), &HttpSession::cancelled, shortened, [shortened] { shortened->start(0); });
    timer->start(wait);
    Q_EMIT session->rateLimited(static_cast<int>(wait.count()));
    co_await shortened;
    Q_EMIT session->rateLimited(0);
}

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
    const QString address = base + session->apiPath() + u'/' + path;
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
    HttpAnswer answer = co_await exchange(channel, request, method, body, limits);
    // A 429 is a request the gateway did not process, so repeating it is safe; once only, so that a gateway
    // that keeps refusing ends the operation instead of stalling it.
    if (answer.status == 429) {
        const std::chrono::seconds wait = rateLimitWait(answer.retryAfter, QDateTime::currentDateTimeUtc());
        co_await waitOut(session, wait);
        answer = co_await exchange(channel, request, method, body, limits);
        if (answer.status == 429)
            throw GatewayRefusal(QCoreApplication::translate("norvane::UniFiTransport",
                                                             "UniFi is limiting the rate of requests and refused this "
                                                             "one again after a wait. Try again in a minute."),
                                 429);
    }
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
        throw GatewayRefusal(QCoreApplication::translate(
                                 "norvane::UniFiTransport",
                                 "UniFi rejected the API key or its permissions. Check the key in UniFi Network."),
                             status);
    if (status == 404)
        throw GatewayRefusal(notFoundMessage(), status);
    //: %1 is the HTTP status code, such as 500.
    QString message = QCoreApplication::translate("norvane::UniFiTransport",
                                                  "UniFi returned HTTP %1. The operation was not confirmed.")
                          .arg(status);
    // The gateway's own words say what it refused ("Domain is already in use").
    const QString words = gatewayMessage(answer.body);
    if (!words.isEmpty())
        message += u' ' + shownServerMessage(words);
    throw GatewayRefusal(message, status);
}

QString notFoundMessage()
{
    return QCoreApplication::translate("norvane::UniFiTransport",
                                       "The site or DNS endpoint was not found. Check that your "
                                       "gateway supports the Network Integration DNS API.");
}

} // namespace norvane::UniFiTransport
