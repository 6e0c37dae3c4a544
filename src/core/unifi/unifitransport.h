#pragma once

#include "common/json.h"
#include "common/serviceerror.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

namespace norvane {

class UniFiSession;

// The exchange with the gateway's Network Integration API. Address, key and session are passed in, so
// a connect can use them before it commits anything to the store.
namespace UniFiTransport {

// A status the gateway refused a request with, beside the sentence the user reads: a caller that can tell
// more from the status (a 404) looks at it.
class GatewayRefusal : public ServiceError
{
public:
    GatewayRefusal(QString message, int status)
        : ServiceError(std::move(message))
        , m_status(status)
    {
    }

    int status() const noexcept { return m_status; }

private:
    int m_status;
};

inline constexpr std::chrono::milliseconds defaultTimeout{ 25000 };
inline constexpr qint64 pageSize = 100;
inline constexpr qint64 maxItems = 100000;
// A page of 100 policies is a few tens of kilobytes; anything near these sizes is a broken or hostile
// gateway, and without a bound an endless answer would be buffered until memory runs out.
inline constexpr qint64 maxResponseBytes = qint64(16) << 20;
inline constexpr qint64 maxListingBytes = qint64(64) << 20;

// One identifier as a single path segment: everything outside the unreserved set percent-encoded, and an
// identifier of dots alone with its dots encoded, so that an id can never reach another resource. (QUrl
// cannot carry an encoded dot, so request() refuses such a segment instead of sending a dot-segment.)
QString pathSegment(const QString& id);

// The longest wait a rate limit is given before its one repeat, whatever the gateway asks for.
inline constexpr std::chrono::seconds maxRateLimitWait{ 10 };

// How long to wait before repeating a request the gateway refused with 429: its Retry-After (seconds or an
// HTTP date, counted from now), at most maxRateLimitWait; a second without a readable one.
std::chrono::seconds rateLimitWait(const QByteArray& retryAfter, const QDateTime& now);

// Sends one request to base + session's API path + "/" + path and returns the body of a 2xx answer. A 429
// (a request the gateway did not process) is repeated once, after rateLimitWait(); the session tells of the
// wait. Other statuses throw GatewayRefusal, transport failures and answers over maxResponseBytes ServiceError.
QCoro::Task<QByteArray> request(QString path, QByteArray method, std::optional<QByteArray> body, QString base,
                                QString key, std::shared_ptr<UniFiSession> session,
                                std::chrono::milliseconds timeout = defaultTimeout);

// "The site or DNS endpoint was not found. …": the gateway's answer to a 404.
QString notFoundMessage();

// "The gateway returned too many results.": a listing past maxItems items or maxListingBytes bytes.
QString tooManyResultsMessage();

// One page of a list: its items, the total the gateway reports and the limit it served the page by, if any.
struct Page
{
    QJsonArray data;
    std::optional<qint64> totalCount;
    std::optional<qint64> limit;

    static Page fromJson(const QByteArray& bytes); // throws ServiceError
};

// The path of the page at offset: path + "?offset=" + offset + "&limit=100".
QString pagePath(const QString& path, qint64 offset);

// Reads a whole paged list, decoding each item with T::fromJson. A listing that does not end within
// maxItems items or maxListingBytes bytes fails.
template <typename T>
QCoro::Task<QList<T>> pages(QString path, QString base, QString key, std::shared_ptr<UniFiSession> session,
                            std::chrono::milliseconds timeout = defaultTimeout)
{
    QList<T> result;
    qint64 offset = 0;
    qint64 received = 0;
    const QByteArray method = QByteArrayLiteral("GET");
    // Decoding overlaps the next round trip. Once a page's envelope tells where the listing goes on, the next
    // page is requested before its items are decoded. Where the gateway serves full pages and reports its
    // total, the next page is requested even before this one is parsed, at the offset a full page leads to;
    // only a page that comes back short after full ones (a list that shrank meanwhile) leaves that request
    // unused.
    const QString firstAddress = pagePath(path, 0);
    std::optional<QCoro::Task<QByteArray>> next;
    next.emplace(request(firstAddress, method, std::nullopt, base, key, session, timeout));
    std::optional<qint64> total;
    bool lastWasFull = false;
    // A gateway may serve fewer items a page than asked for, by a limit of its own that it echoes; a page is
    // full by that limit, and a listing without a total goes on while pages are full.
    qint64 step = pageSize;
    for (;;) {
        const QByteArray bytes = co_await std::move(*next);
        next.reset();
        const qint64 guessed = offset + step;
        if (lastWasFull && total && guessed < *total && guessed < maxItems) {
            const QString aheadAddress = pagePath(path, guessed);
            next.emplace(request(aheadAddress, method, std::nullopt, base, key, session, timeout));
        }
        received += bytes.size();
        if (received > maxListingBytes)
            throw ServiceError(tooManyResultsMessage());
        const Page page = Page::fromJson(bytes);
        if (offset == 0 && page.totalCount && *page.totalCount > 0) // one allocation, not a doubling series
            result.reserve(static_cast<qsizetype>(std::min(*page.totalCount, maxItems)));
        const qint64 served = page.limit && *page.limit > 0 ? std::min(*page.limit, pageSize) : pageSize;
        const qint64 following = offset + page.data.size();
        const bool last
            = page.data.isEmpty() || (page.totalCount ? following >= *page.totalCount : page.data.size() < served);
        if (last || following != guessed)
            next.reset(); // an early request the listing does not need runs to its end unread
        if (!last && !next) {
            if (following >= maxItems)
                throw ServiceError(tooManyResultsMessage());
            const QString nextAddress = pagePath(path, following);
            next.emplace(request(nextAddress, method, std::nullopt, base, key, session, timeout));
        }
        for (const QJsonValue& item : page.data)
            result.append(T::fromJson(json::requireObject(item, QLatin1StringView("data"))));
        if (last)
            co_return result;
        offset = following;
        total = page.totalCount;
        step = served;
        lastWasFull = page.data.size() == served;
    }
}

} // namespace UniFiTransport

} // namespace norvane
