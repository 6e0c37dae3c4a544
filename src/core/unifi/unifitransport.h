#pragma once

#include "common/json.h"
#include "common/serviceerror.h"

#include <QByteArray>
#include <QCoroTask>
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

inline constexpr std::chrono::milliseconds defaultTimeout{ 25000 };
inline constexpr qint64 pageSize = 100;
inline constexpr qint64 maxItems = 100000;
// A page of 100 policies is a few tens of kilobytes; anything near these sizes is a broken or hostile
// gateway, and without a bound an endless answer would be buffered until memory runs out.
inline constexpr qint64 maxResponseBytes = qint64(16) << 20;
inline constexpr qint64 maxListingBytes = qint64(64) << 20;
// How much of a body the network layer reads ahead of the transport.
inline constexpr qint64 readAheadBytes = qint64(1) << 20;

// One identifier as a single path segment: everything outside the unreserved set percent-encoded, and an
// identifier of dots alone with its dots encoded, so that an id can never reach another resource. (QUrl
// cannot carry an encoded dot, so request() refuses such a segment instead of sending a dot-segment.)
QString pathSegment(const QString& id);

// Sends one request to base + "/proxy/network/integration/v1/" + path and returns the body of a 2xx
// answer. Other statuses, transport failures and answers over maxResponseBytes throw ServiceError.
QCoro::Task<QByteArray> request(QString path, QByteArray method, std::optional<QByteArray> body, QString base,
                                QString key, std::shared_ptr<UniFiSession> session,
                                std::chrono::milliseconds timeout = defaultTimeout);

// One page of a list: its items and the total the gateway reports, if any.
struct Page
{
    QJsonArray data;
    std::optional<qint64> totalCount;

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
    std::optional<qint64> total;
    const QByteArray method = QByteArrayLiteral("GET");
    // Once the gateway has reported its total, the next page is requested before this one is decoded
    // whenever a full page would leave items to read, so decoding overlaps the next round trip.
    std::optional<QCoro::Task<QByteArray>> ahead;
    qint64 aheadOffset = -1;
    for (;;) {
        QByteArray bytes;
        if (ahead && aheadOffset == offset) {
            bytes = co_await std::move(*ahead);
            ahead.reset();
        } else {
            if (ahead) { // a short page moved the offset; the early answer is not used
                try {
                    co_await std::move(*ahead);
                } catch (...) {
                }
                ahead.reset();
            }
            const QString pageAddress = pagePath(path, offset);
            bytes = co_await request(pageAddress, method, std::nullopt, base, key, session, timeout);
        }
        received += bytes.size();
        if (received > maxListingBytes)
            throw ServiceError(QStringLiteral("The gateway returned too many results."));
        if (total && offset + pageSize < *total && offset + pageSize < maxItems) {
            aheadOffset = offset + pageSize;
            const QString aheadAddress = pagePath(path, aheadOffset);
            ahead.emplace(request(aheadAddress, method, std::nullopt, base, key, session, timeout));
        }
        const Page page = Page::fromJson(bytes);
        if (!total && page.totalCount && *page.totalCount > 0) // one allocation, not a doubling series
            result.reserve(static_cast<qsizetype>(std::min(*page.totalCount, maxItems)));
        total = page.totalCount;
        for (const QJsonValue& item : page.data)
            result.append(T::fromJson(json::requireObject(item, QLatin1StringView("data"))));
        offset += page.data.size();
        if (page.data.isEmpty())
            co_return result;
        if (page.totalCount ? offset >= *page.totalCount : page.data.size() < pageSize)
            co_return result;
        if (offset >= maxItems)
            throw ServiceError(QStringLiteral("The gateway returned too many results."));
    }
}

} // namespace UniFiTransport

} // namespace norvane
