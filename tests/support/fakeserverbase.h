#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QTcpSocket;

// What both fake servers share: the plain HTTP/1.1 pieces they speak, the request they record and the canned
// answer a test puts in place of theirs.
namespace norvane::test {

using HeaderFields = QList<std::pair<QByteArray, QByteArray>>;

// One request as a fake received it.
struct RecordedRequest
{
    QByteArray method;
    QByteArray target; // path and query exactly as sent
    HeaderFields headers; // in the order and spelling they arrived
    QByteArray body;

    // The target before the query, such as "/api/tokens", still percent-encoded.
    QString path() const;
    // The target after "?", without it; empty when there is none.
    QString query() const;
    bool hasHeader(QByteArrayView name) const;
    // The value of a header (case-insensitive name), or none when absent.
    std::optional<QByteArray> header(QByteArrayView name) const;
    // In the order they arrived, in lower case.
    QList<QByteArray> headerNames() const;
    // The body as a JSON object; empty when it is none.
    QJsonObject json() const;
};

// An answer that replaces what a fake would have said, for the requests it was set for.
struct CannedResponse
{
    // How an endless answer is framed.
    enum class Endless
    {
        No,
        Chunked, // a chunked 200 answer whose chunks never end
        Unframed, // a 200 answer with neither length nor chunks, ended only by the connection
    };

    int status = 200;
    QByteArray body{};
    HeaderFields headers{};
    // Answer nothing at all and keep the connection open (a silent server).
    bool silent = false;
    // Close the connection without answering.
    bool hangUp = false;
    // Used for the next matching request only; later ones get the fake's own answer again.
    bool once = false;
    // Answer only after this long.
    std::chrono::milliseconds delay{ 0 };
    // Announce the whole body but send only its first cutAfter bytes, then reset the connection.
    qsizetype cutAfter = -1;
    // Stream a body without end, about 1 MB ahead of what the client has read, until it gives up.
    Endless endless = Endless::No;
    // Act on the request as the fake would, then close the connection without answering: an answer lost after
    // the server made the change.
    bool hangUpAfterActing = false;
    // Act on the request as the fake would, then give this answer in place of its own (the proxy manager's).
    bool actsFirst = false;
};

QByteArray reasonPhrase(int status);

// Appends the fields of a request head, split into lines (the request line first, which is skipped), in the
// order and spelling they arrived; returns the Content-Length they give, or 0.
qsizetype readHeaderFields(const QList<QByteArray>& lines, HeaderFields& headers);

// Answers on the socket with an endless 200 body (see CannedResponse::Endless), kept topped up as the client
// reads so that the server never buffers much. written(n) is told of every n bytes put on the wire; ended()
// once the connection is gone. A client that never gives up meets the body's end after 1 GiB and fails its
// test instead of the machine.
void streamEndlessly(QTcpSocket* socket, CannedResponse::Endless framing, std::function<void(qint64)> written,
                     std::function<void()> ended);

} // namespace norvane::test
