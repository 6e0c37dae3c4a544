/*
 * Serves canned HTTP responses over loopback, plain or TLS, from a thread of its own. BenchServer
 * creates a Server on that thread; for each accepted descriptor the Server makes a socket and
 * hangs a Connection on it, which cuts requests out of the byte stream, looks up the target and
 * writes the stored bytes back. Counts and answer times sit in one ServedRequests shared by both
 * threads: its total is atomic, its two hashes are used under its mutex. Construction and
 * destruction both block until the server thread has done its part.
 */
#include "benchserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace norvane::bench {

// Key and certificate are parsed into memory before returning, because the temporary folder is
// deleted when dir goes out of scope.
TlsIdentity TlsIdentity::generate()
{
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                    QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                    QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                    QStringLiteral("subjectAltName=IP:127.0.0.1") });
    // waitForFinished is false both when openssl could not be started and when it needs more than
    // a minute, so either ends the run just as a non-zero exit code does.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        std::fputs("norvane_bench: openssl could not make a test certificate\n", stderr);
        std::exit(2);
    }
    QFile keyFile(key), certFile(cert);
    if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly)) {
        std::fputs("norvane_bench: the test certificate could not be read\n", stderr);
        std::exit(2);
    }
    return { QSslCertificate(certFile.readAll(), QSsl::Pem), QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem) };
}

namespace {

const QByteArray notFound
    = QByteArrayLiteral("HTTP/1.1 404 Not Found\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");

// One client connection: reads requests as they arrive and answers each from the table.
class Connection : public QObject
{
public:
    // The socket is the parent, so deleting the socket on disconnect deletes this object too. The
    // response table is only pointed to, not owned.
    Connection(QTcpSocket* socket, const QHash<QByteArray, QByteArray>* responses,
               std::shared_ptr<ServedRequests> requests)
        : QObject(socket)
        , m_socket(socket)
        , m_responses(responses)
        , m_requests(std::move(requests))
    {
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void onReadyRead()
    {
        // Read even while an answer is pending: the bytes then wait in m_buffer until the timer
        // calls this method again.
        m_buffer += m_socket->readAll();
        // One answer at a time per connection, in order, as HTTP/1.1 wants.
        while (!m_answering) {
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArrayView head(m_buffer.constData(), end);
            qsizetype bodyLength = 0;
            // Header names are case-insensitive, so the search runs on a lower-cased copy, whose
            // offsets match those in head. The pattern is 17 bytes long with its CR LF, hence the
            // 17 below.
            const qsizetype lengthAt = head.toByteArray().toLower().indexOf("\r\ncontent-length:");
            if (lengthAt >= 0) {
                // The last header has no line end inside head, which stops before the blank line;
                // its value then runs to the end of head.
                const qsizetype lineEnd = head.indexOf("\r\n", lengthAt + 2);
                const QByteArrayView value
                    = head.sliced(lengthAt + 17, (lineEnd < 0 ? head.size() : lineEnd) - lengthAt - 17);
                bodyLength = value.trimmed().toLongLong();
            }
            // The 4 is the blank-line separator. Until the whole body has arrived nothing is
            // removed or counted, and the next readyRead parses the head again.
            if (m_buffer.size() < end + 4 + bodyLength)
                return;
            // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 bytes
            // from 4: "/a?x=1".
            const qsizetype firstSpace = head.indexOf(' ');
            const qsizetype secondSpace = head.indexOf(' ', firstSpace + 1);
            const QByteArray target = head.sliced(firstSpace + 1, secondSpace - firstSpace - 1).toByteArray();
            // An entry with the exact query wins; otherwise the entry for the bare path answers
            // whatever the query is.
            auto it = m_responses->constFind(target);
            if (it == m_responses->constEnd() && target.contains('?'))
                it = m_responses->constFind(target.left(target.indexOf('?')));
            const QByteArray& response = it == m_responses->constEnd() ? notFound : it.value();
            const QByteArray path = target.contains('?') ? target.left(target.indexOf('?')) : target;
            const QByteArray request = head.first(firstSpace).toByteArray() + ' ' + path;
            int answerMs = 0;
            {
                const QMutexLocker lock(&m_requests->mutex);
                ++m_requests->byRequest[request];
                answerMs = m_requests->answerMs.value(request);
            }
            ++m_requests->total;
            // head is a view into m_buffer and must not be used after this; target and request are
            // copies for that reason. What remains is the start of the next request.
            m_buffer.remove(0, end + 4 + bodyLength);
            if (answerMs <= 0) {
                m_socket->write(response);
                continue;
            }
            // The server's own work: other connections are served meanwhile.
            m_answering = true;
            // With this as context the timer's call is dropped if the connection goes first. The
            // lambda holds its own copy of the response, and calling onReadyRead again picks up
            // requests that were buffered during the wait and may bring no further readyRead.
            QTimer::singleShot(answerMs, Qt::PreciseTimer, this, [this, response] {
                m_socket->write(response);
                m_answering = false;
                onReadyRead();
            });
        }
    }

    QTcpSocket* m_socket;
    const QHash<QByteArray, QByteArray>* m_responses;
    std::shared_ptr<ServedRequests> m_requests;
    QByteArray m_buffer;
    bool m_answering = false;
};

class Server : public QTcpServer
{
public:
    Server(QHash<QByteArray, QByteArray> responses, std::optional<TlsIdentity> tls,
           std::shared_ptr<ServedRequests> requests)
        : m_responses(std::move(responses))
        , m_tls(std::move(tls))
        , m_requests(std::move(requests))
    {
    }

protected:
    // Takes the raw descriptor, so the TLS choice is made before any byte is read. QSslSocket
    // delivers decrypted data through the same readyRead, which lets Connection treat both kinds
    // alike.
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket* socket = nullptr;
        if (m_tls) {
            auto* ssl = new QSslSocket(this);
            ssl->setSocketDescriptor(descriptor);
            ssl->setLocalCertificate(m_tls->certificate);
            ssl->setPrivateKey(m_tls->key);
            ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
            ssl->startServerEncryption();
            socket = ssl;
        } else {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
        }
        // Turns off Nagle's algorithm, so small responses are not held back and added to the
        // measured times.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        new Connection(socket, &m_responses, m_requests);
    }

private:
    const QHash<QByteArray, QByteArray> m_responses;
    const std::optional<TlsIdentity> m_tls;
    std::shared_ptr<ServedRequests> m_requests;
};

} // namespace

BenchServer::BenchServer(QHash<QByteArray, QByteArray> responses, std::optional<TlsIdentity> tls)
    : m_requests(std::make_shared<ServedRequests>())
{
    m_thread.start();
    m_anchor = new QObject;
    m_anchor->moveToThread(&m_thread);
    // Runs on the server thread, so the server and its sockets belong to that thread's event loop.
    // Blocking keeps the by-reference captures valid and has m_port set before the constructor
    // returns. Port 0 lets the system pick a free one.
    QMetaObject::invokeMethod(
        m_anchor,
        [&] {
            m_server = new Server(std::move(responses), std::move(tls), m_requests);
            m_server->listen(QHostAddress::LocalHost, 0);
            m_port = m_server->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

BenchServer::~BenchServer()
{
    // The server must be deleted on the thread it lives on, and before quit, while the event loop
    // can still run this call. wait then keeps m_thread from being destroyed while running.
    QMetaObject::invokeMethod(
        m_anchor,
        [this] {
            delete m_server;
            delete m_anchor;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

qint64 BenchServer::requestCount() const
{
    return m_requests->total.load();
}

// Replaces the whole table; requests already waiting for their answer keep the time they were
// given.
void BenchServer::setAnswerTimes(QHash<QByteArray, int> msByRequest)
{
    const QMutexLocker lock(&m_requests->mutex);
    m_requests->answerMs = std::move(msByRequest);
}

qint64 BenchServer::requestCount(const QByteArray& method, const QByteArray& path) const
{
    const QMutexLocker lock(&m_requests->mutex);
    return m_requests->byRequest.value(method + ' ' + path);
}

QByteArray BenchServer::jsonResponse(const QByteArray& body)
{
    return QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: ")
        + QByteArray::number(body.size()) + QByteArrayLiteral("\r\nConnection: keep-alive\r\n\r\n") + body;
}

QByteArray BenchServer::gzipJsonResponse(const QByteArray& body)
{
    // Content-Length must be the compressed size. The request's Accept-Encoding is not looked at.
    const QByteArray compressed = gzip(body);
    return QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n"
                             "Content-Encoding: gzip\r\nVary: Accept-Encoding\r\nContent-Length: ")
        + QByteArray::number(compressed.size()) + QByteArrayLiteral("\r\nConnection: keep-alive\r\n\r\n") + compressed;
}

QByteArray BenchServer::gzip(const QByteArray& data)
{
    // qCompress writes a 4-byte length and a zlib stream: a 2-byte header, the deflate data and an
    // Adler-32. gzip wants the same deflate data between its own header and a CRC-32 with the length.
    const QByteArray zlib = qCompress(data, 6);
    // The CRC-32 remainder of each byte value, built on first use. Entry 128 shifts right seven
    // times to 1, and the eighth step turns it into 0xEDB88320.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> entries{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    quint32 crc = 0xFFFFFFFFU;
    // The quint8 cast stops a negative char from being sign-extended into the upper bits.
    for (const char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    crc ^= 0xFFFFFFFFU;
    const auto littleEndian = [](quint32 value) {
        QByteArray bytes(4, Qt::Uninitialized);
        for (int i = 0; i < 4; ++i)
            bytes[i] = char((value >> (8 * i)) & 0xFF);
        return bytes;
    };
    QByteArray out = QByteArrayLiteral("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03");
    out.reserve(out.size() + zlib.size() + 8);
    // Skips 4 + 2 bytes in front and leaves off the last 4: of 30 bytes, the 20 from offset 6 are
    // kept.
    out += QByteArrayView(zlib).sliced(6, zlib.size() - 10);
    out += littleEndian(crc);
    out += littleEndian(quint32(data.size()));
    return out;
}

} // namespace norvane::bench
