/*
 * Runs coroutine tasks to their end from blocking code, sends the proxy manager's requests on a
 * bare network manager, and measures event loop gaps. Request failures travel as text: the reply
 * check yields an error string, the list and connect coroutines hand the first one up, and empty
 * means success.
 */
#include "proxyserving.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <exception>
#include <memory>

namespace norvane::bench {

namespace {

// Taking the task by value keeps it alive in this coroutine's frame while suspended. Only
// exceptions derived from std::exception become text; one with an empty message would read as
// success.
QCoro::Task<QString> settle(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        co_return QString::fromUtf8(error.what());
    }
    co_return QString();
}

QNetworkRequest authorized(const QString& url)
{
    QNetworkRequest request{ QUrl(url) };
    request.setRawHeader("Authorization", "Bearer bench-token");
    return request;
}

// The reply's error, or what it lacked; its body is read and dropped.
QString drain(QNetworkReply* reply)
{
    const QByteArray body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    if (body.isEmpty())
        return QStringLiteral("an empty answer from %1").arg(reply->url().path());
    return QString();
}

} // namespace

QString runToEnd(QCoro::Task<> task)
{
    return QCoro::waitFor(settle(std::move(task)));
}

QCoro::Task<QString> bareConnect(QNetworkAccessManager* manager, QString base, bool signIn)
{
    QNetworkReply* login = nullptr;
    if (signIn) {
        QNetworkRequest request{ QUrl(base + QStringLiteral("/api/tokens")) };
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        const QJsonObject credentials{ { QStringLiteral("identity"), benchEmail },
                                       { QStringLiteral("secret"), benchPassword } };
        login = manager->post(request, QJsonDocument(credentials).toJson(QJsonDocument::Compact));
    } else {
        login = manager->get(authorized(base + QStringLiteral("/api/tokens")));
    }
    // Frees the reply on the early return too; otherwise it would live as long as the manager.
    const std::unique_ptr<QNetworkReply> answer(login);
    co_await login;
    const QString failure = drain(login);
    if (!failure.isEmpty())
        co_return failure;
    co_return co_await bareLists(manager, base);
}

QCoro::Task<QString> bareLists(QNetworkAccessManager* manager, QString base)
{
    // Both requests are sent before either is awaited, so their waits overlap.
    const std::unique_ptr<QNetworkReply> hosts(
        manager->get(authorized(base + QStringLiteral("/api/nginx/proxy-hosts"))));
    const std::unique_ptr<QNetworkReply> certificates(
        manager->get(authorized(base + QStringLiteral("/api/nginx/certificates"))));
    QNetworkReply* first = hosts.get();
    co_await first;
    QNetworkReply* second = certificates.get();
    // The second reply may already have finished during the wait for the first.
    if (!second->isFinished())
        co_await second;
    const QString failure = drain(first);
    co_return failure.isEmpty() ? drain(second) : failure;
}

Heartbeat::Heartbeat()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { beat(); });
}

void Heartbeat::start()
{
    m_clock.start();
    m_last = 0;
    m_longest = 0;
    m_timer.start();
}

double Heartbeat::stop()
{
    // Counts the gap still open: a block lasting right up to this call has had no tick to record
    // it.
    beat();
    m_timer.stop();
    return double(m_longest) / 1e6;
}

// Ticks at 1, 2 and 19 ms leave a longest gap of 17 ms, held in nanoseconds.
void Heartbeat::beat()
{
    const qint64 now = m_clock.nsecsElapsed();
    m_longest = std::max(m_longest, now - m_last);
    m_last = now;
}

} // namespace norvane::bench
