#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

namespace norvane {

class HttpSession;

// How much of a body the network layer reads ahead of the exchange that takes it out.
inline constexpr qint64 httpReadAheadBytes = qint64(1) << 20;

// What an exchange allows one answer.
struct HttpLimits
{
    // Nothing sent or received for this long ends the exchange.
    std::chrono::milliseconds timeout;
    // A body that announces or reaches more than this many bytes is not read.
    qint64 maximumBytes;
};

// What came back of one request.
struct HttpAnswer
{
    // None when no answer head arrived: the transfer failed first, or the peer speaks no HTTP.
    std::optional<int> status;
    // NoError when the transfer completed; with a status, an error means that the body broke off.
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // The network layer's description of the error, as the user reads it.
    QString failure;
    // The Location of a redirect, as the answer gives it.
    QUrl location;
    // The Retry-After of a rate limit or an outage, as the answer gives it; empty without one.
    QByteArray retryAfter;
    // A request that is not safe lost its answer: the connection ended before any of it, so whether the server
    // made the change is unknown until what it holds is read again.
    bool unconfirmed = false;
    // The body passed HttpLimits::maximumBytes: the transfer was aborted and the body is empty.
    bool tooLarge = false;
    QByteArray body;
};

// Sends one request on the session and takes its body out of the reply as it arrives, so that no more than the
// cap and the read-ahead is ever held. A silence of limits.timeout fails with "The request timed out.", a
// cancelled session with "Operation canceled" (both ServiceError); every other outcome is the answer's to tell.
QCoro::Task<HttpAnswer> exchange(std::shared_ptr<HttpSession> session, QNetworkRequest request, QByteArray method,
                                 std::optional<QByteArray> body, HttpLimits limits);

} // namespace norvane
