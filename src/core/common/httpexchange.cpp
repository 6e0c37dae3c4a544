#include "common/httpexchange.h"

#include "common/httpsession.h"
#include "common/networkfailure.h"
#include "common/serviceerror.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QTimer>

namespace norvane {

namespace {

struct ReplyDeleter
{
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

QString cancelledMessage()
{
    return QCoreApplication::translate("norvane::HttpExchange", "Operation canceled");
}

// What the reply's handlers learn while the coroutine waits.
struct Progress
{
    QByteArray body;
    bool tooLarge = false;
    bool timedOut = false;
};

} // namespace

QCoro::Task<HttpAnswer> exchange(std::shared_ptr<HttpSession> session, QNetworkRequest request, QByteArray method,
                                 std::optional<QByteArray> body, HttpLimits limits)
{
    // The exchange keeps its own watch instead of Qt's transfer timeout, whose abort reads like a cancellation.
    request.setTransferTimeout(0);
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(session->send(request, method, body));
    if (!reply)
        throw ServiceError(cancelledMessage());
    QNetworkReply* const raw = reply.get();

    // The body is taken out of the reply as it arrives and the network thread reads no further ahead than
    // that, so a body without end or without a length is stopped soon after the cap instead of being
    // buffered whole. The cap's abort is queued, so this coroutine never resumes inside the reply's own signal.
    raw->setReadBufferSize(httpReadAheadBytes);
    const auto progress = std::make_shared<Progress>();
    auto* silence = new QTimer(raw);
    silence->setSingleShot(true);
    silence->setInterval(limits.timeout);
    QObject::connect(silence, &QTimer::timeout, raw, [raw, progress] {
        progress->timedOut = true;
        raw->abort();
    });
    const qint64 cap = limits.maximumBytes;
    const auto collect = [raw, progress, silence, cap] {
        // An aborted reply is closed and has nothing left to read.
        if (progress->tooLarge || progress->timedOut || !raw->isOpen())
            return;
        silence->start();
        const QVariant declared = raw->header(QNetworkRequest::ContentLengthHeader);
        // Room for an announced body at once: growing a long one step by step copies it over and over, and
        // the copies hold up the main thread.
        if (progress->body.isEmpty() && declared.isValid() && declared.toLongLong() <= cap)
            progress->body.reserve(declared.toLongLong());
        progress->body += raw->readAll();
        if (progress->body.size() > cap || (declared.isValid() && declared.toLongLong() > cap)) {
            progress->tooLarge = true;
            progress->body = QByteArray();
            silence->stop();
            QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, collect);
    QObject::connect(raw, &QNetworkReply::readyRead, raw, collect);
    QObject::connect(raw, &QNetworkReply::uploadProgress, silence, qOverload<>(&QTimer::start));
    silence->start();

    co_await raw;
    collect();
    silence->stop();

    if (progress->timedOut)
        throw ServiceError(QCoreApplication::translate("norvane::HttpExchange", "The request timed out."));
    HttpAnswer answer;
    if (progress->tooLarge) {
        answer.tooLarge = true;
        co_return answer;
    }
    answer.error = raw->error();
    // Nothing but the session aborts a reply now: a cancellation is the session's, not the server's.
    if (answer.error == QNetworkReply::OperationCanceledError && session->isCancelled())
        throw ServiceError(cancelledMessage());
    if (answer.error != QNetworkReply::NoError)
        answer.failure = networkFailureText(*raw);
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        answer.status = status.toInt();
    // Qt ends such a request with ContentReSendError where it would have sent it again (see HttpSession), and
    // with RemoteHostClosedError once it has used up its own attempts.
    answer.unconfirmed = !answer.status && !isSafeMethod(method)
        && (answer.error == QNetworkReply::ContentReSendError || answer.error == QNetworkReply::RemoteHostClosedError);
    // Qt describes the first as "Unknown error"; what happened is that the connection closed.
    if (answer.unconfirmed) {
        answer.error = QNetworkReply::RemoteHostClosedError;
        answer.failure = QCoreApplication::translate("norvane::HttpExchange", "Connection closed");
    }
    answer.location = raw->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    answer.retryAfter = raw->rawHeader(QByteArrayLiteral("Retry-After"));
    answer.body = std::move(progress->body);
    co_return answer;
}

} // namespace norvane
