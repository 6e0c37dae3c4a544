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

// An answer outside 2xx. The user reads the server's own message when its body carries one (an
// {"error":{"message"}} object, as every version sends), else a sentence with the status; a session the server
// refused (401, or 400 with "Invalid email or password"/"Token has expired" from 2.13) reads as the session
// message. The store decides from the status and the session flag whether to sign in again.
class ServerRefusal : public ServiceError
{
public:
    ServerRefusal(QString message, int status, bool refusesSession, QString serverMessage = QString())
        : ServiceError(std::move(message))
        , m_status(status)
        , m_refusesSession(refusesSession)
        , m_serverMessage(std::move(serverMessage))
    {
    }

    int status() const noexcept { return m_status; }
    bool refusesSession() const noexcept { return m_refusesSession; }
    // The body's error.message as the server wrote it (cut as a shown one is), empty without one: what a
    // refused login says, and what tells an object deleted meanwhile from another failure.
    const QString& serverMessage() const noexcept { return m_serverMessage; }

private:
    int m_status;
    bool m_refusesSession;
    QString m_serverMessage;
};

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

// The refusal an answer with this status and body stands for. An "Internal Error" whose body carries the
// server's debug.stack (every error on a certificate path does) reads as the stack's own lines: for a failed
// Let's Encrypt request, certbot's.
ServerRefusal refusalOf(int status, const QByteArray& body);

// What a refused change says of its object (id): gone from the server (2.12 and later answer 404 "Item Not
// Found - N" or "Not Found - N"), perhaps gone (2.11 answers a missing object's update with 400 "Internal
// Error", its delete or enable with 500 and its disable with "Host is already disabled": only reading it back
// tells), or present.
enum class Absence
{
    present,
    perhapsGone,
    gone,
};
Absence absenceOf(const ServerRefusal& refusal, qint64 id);
// What an enable, disable or delete came to on the server, for the list to show.
struct ChangeOutcome
{
    enum class Result
    {
        // Made as asked.
        made,
        // The server holds another state than the list showed (another client changed it): enabled is it.
        refreshed,
        // Another client deleted the object: it leaves the list, error() says so.
        gone,
        // error() says why; the list stays as it is.
        failed,
    };
    Result result = Result::failed;
    bool enabled = false;
};
// A session the server no longer accepts, found out otherwise than from this status alone.
ServerRefusal sessionRefusal(int status);

// The answer of a login ("POST tokens") or of a token's renewal ("GET tokens").
struct SessionToken
{
    QString token;
    // When the server says the token ends; invalid when it does not say.
    QDateTime expires;
};
// Reads it; an answer without a token throws ServiceError.
SessionToken readSessionToken(const QByteArray& answer);
SessionToken readSessionToken(const QJsonObject& answer);

// Sends one request to base + "/" + path and returns the body of a 2xx answer; with a token it carries
// "Authorization: Bearer " + token. Redirects are followed here, at most maxRedirects of them, and only with
// the same scheme, host and port, so the token and the login stay with this server. Other statuses throw
// ServerRefusal; transport failures and answers over maxBytes throw ServiceError. With gzip, the server may
// compress its answer, which is then returned as it came (see inflate()); a refusal's message is read from it
// decompressed.
QCoro::Task<QByteArray> request(QString path, QByteArray method, std::optional<QJsonObject> body, QString base,
                                std::optional<QString> token, std::shared_ptr<HttpSession> session,
                                std::chrono::milliseconds timeout = defaultTimeout, qint64 maxBytes = maxResponseBytes,
                                bool gzip = false);

// A request body that is not a JSON object (a multipart upload), with its content type.
struct Payload
{
    QByteArray bytes;
    QByteArray contentType;
};

// The same exchange for any body. With followRedirects false a redirect ends the exchange as a refusal: a
// request that carries a private key goes to the address the user connected to, or nowhere.
QCoro::Task<QByteArray> send(QString path, QByteArray method, std::optional<Payload> body, QString base,
                             std::optional<QString> token, std::shared_ptr<HttpSession> session,
                             std::chrono::milliseconds timeout = defaultTimeout, bool followRedirects = true,
                             qint64 maxBytes = maxResponseBytes, bool gzip = false);

// The body of an answer asked for with gzip, decompressed when the server compressed it. More than maxBytes
// once decompressed, or a broken stream, throws ServiceError. A list is decompressed on a worker with its
// decoding: see proxy/listdecoding.h.
QByteArray inflate(const QByteArray& body, qint64 maxBytes);

} // namespace ProxyTransport

} // namespace norvane
