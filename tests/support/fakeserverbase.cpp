/*
 * Takes apart the requests a fake HTTP/1.1 server records and supplies parts of its answers.
 * readHeaderFields turns the split head into a field list and a body length, while
 * RecordedRequest's methods work out their values afresh from the stored target, headers and body.
 * streamEndlessly stands apart: it writes a response head, then refills the socket from its write
 * signals until the connection ends or the size cap is reached.
 */
#include "fakeserverbase.h"

#include <QJsonDocument>
#include <QSslSocket>
#include <QTcpSocket>
#include <memory>

namespace norvane::test {

QString RecordedRequest::path() const
{
    const qsizetype question = target.indexOf('?');
    return QString::fromUtf8(question < 0 ? target : target.left(question));
}

QString RecordedRequest::query() const
{
    const qsizetype question = target.indexOf('?');
    // Only the first question mark splits, so "/a?b=c?d" gives "b=c?d".
    return question < 0 ? QString() : QString::fromUtf8(target.mid(question + 1));
}

bool RecordedRequest::hasHeader(QByteArrayView name) const
{
    return header(name).has_value();
}

std::optional<QByteArray> RecordedRequest::header(QByteArrayView name) const
{
    // The first match wins when a field was sent more than once.
    for (const auto& [key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QList<QByteArray> RecordedRequest::headerNames() const
{
    QList<QByteArray> names;
    for (const auto& header : headers)
        names.append(header.first.toLower());
    return names;
}

QJsonObject RecordedRequest::json() const
{
    return QJsonDocument::fromJson(body).object();
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 415:
        return "Unsupported Media Type";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    // A code outside the list still gets a non-empty phrase, so 418 gives "Status".
    default:
        return "Status";
    }
}

qsizetype readHeaderFields(const QList<QByteArray>& lines, HeaderFields& headers)
{
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Drops lines without a colon and those with nothing before it, such as ":x".
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        headers.append({ name, value });
        // The last Content-Length wins, and one that is no number counts as 0.
        if (name.compare("content-length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
    }
    return contentLength;
}

void streamEndlessly(QTcpSocket* socket, CannedResponse::Endless framing, std::function<void(qint64)> written,
                     std::function<void()> ended)
{
    const bool chunked = framing == CannedResponse::Endless::Chunked;
    socket->write(chunked ? "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                          : "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
    const QByteArray record = R"({"id":"x","type":"TXT_RECORD","enabled":true,"domain":"a.home.arpa","text":"y"},)";
    QByteArray chunk = "[";
    while (chunk.size() < 60000)
        chunk += record;
    // 750 records of 80 bytes after the bracket make 60001 bytes, so the chunked size line reads
    // "ea61".
    const QByteArray piece = chunked ? QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n" : chunk;
    auto* tls = qobject_cast<QSslSocket*>(socket);
    // Shared because each connection keeps its own copy of pump; -1 marks the body as ended, so
    // later signals write nothing.
    const auto sent = std::make_shared<qint64>(0);
    const auto pump = [socket, tls, piece, chunked, sent, written] {
        // Both limits are 1 MiB; over TLS, data also waits in encrypted form, which bytesToWrite()
        // does not count.
        while (*sent >= 0 && socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 1 << 20
               && (!tls || tls->encryptedBytesToWrite() < 1 << 20)) {
            if (*sent > (qint64(1) << 30)) {
                if (chunked)
                    socket->write("0\r\n\r\n");
                else
                    socket->disconnectFromHost();
                *sent = -1;
                return;
            }
            socket->write(piece);
            *sent += piece.size();
            written(piece.size());
        }
    };
    // Over TLS it is the encrypted bytes leaving for the network that make room again.
    if (tls)
        QObject::connect(tls, &QSslSocket::encryptedBytesWritten, socket, pump);
    else
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [ended] { ended(); });
    // Called last, so that a disconnect during this first fill still reaches ended().
    pump();
}

} // namespace norvane::test
