#pragma once

#include "common/serviceerror.h"
#include "proxy/proxyhost.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace norvane {

class HttpSession;

// The exchange with the proxy manager's REST API. Address, token and session are passed in, as on the
// gateway side, so that a connect can use them before it commits anything to the store.
namespace ProxyTransport {

inline constexpr std::chrono::milliseconds defaultTimeout{ 20000 };
// Far more than any answer but a list; a larger answer is refused rather than held in memory.
inline constexpr qint64 maxResponseBytes = qint64(32) << 20;
// A list: room for 100,000 hosts of 2 KB each. A 2.15 server lists a host in about 0.6 KB, 1.1 KB with its
// owner and certificate expanded.
inline constexpr qint64 maxListBytes = qint64(200) << 20;
inline constexpr int maxRedirects = 10;

// What request() throws for an answer outside 2xx (a redirect it would not follow included): the server
// answered, and refused. Failures to reach it are plain ServiceErrors.
class StatusError : public ServiceError
{
public:
    StatusError(QString message, int status)
        : ServiceError(std::move(message))
        , m_status(status)
    {
    }
    int status() const noexcept { return m_status; }

private:
    int m_status;
};

// The answer of a login ("POST tokens") or of a token's renewal ("GET tokens").
struct SessionToken
{
    QString token;
    // When the server says the token ends; invalid when it does not say.
    QDateTime expires;
};
// Reads it; an answer without a token throws ServiceError.
SessionToken readSessionToken(const QByteArray& answer);

// Sends one request to base + "/" + path and returns the body of a 2xx answer; with a token it carries
// "Authorization: Bearer " + token. Redirects are followed here, at most maxRedirects of them, and only on the
// same host and never down to http, so the token and the login stay with this server. Other statuses, transport
// failures and answers over maxBytes throw ServiceError. With gzip, the server may compress its answer, which
// is then returned as it came (see inflate()).
QCoro::Task<QByteArray> request(QString path, QByteArray method, std::optional<QJsonObject> body, QString base,
                                std::optional<QString> token, std::shared_ptr<HttpSession> session,
                                std::chrono::milliseconds timeout = defaultTimeout, qint64 maxBytes = maxResponseBytes,
                                bool gzip = false);

// The body of an answer asked for with gzip, decompressed when the server compressed it. More than maxBytes
// once decompressed, or a broken stream, throws ServiceError.
QByteArray inflate(const QByteArray& body, qint64 maxBytes);

// An authenticated GET of a list of up to maxListBytes, decompressed and decoded from the wire form on a worker
// thread, so that a long list never holds up the main thread; T is ProxyHost or ProxyCertificate. The list
// travels compressed, as servers send it: Qt would decompress it on the main thread, and it refuses lists that
// compress as well as long ones do.
template <typename T>
QCoro::Task<QList<T>> fetch(QString path, QString base, QString token, std::shared_ptr<HttpSession> session,
                            std::chrono::milliseconds timeout = defaultTimeout);

} // namespace ProxyTransport

} // namespace norvane
