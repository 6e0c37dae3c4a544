#include "benchserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace norvane::bench {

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
    Connection(QTcpSocket* socket, const QHash<QByteArray, QByteArray>* responses,
               std::shared_ptr<std::atomic<qint64>> requests)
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
        m_buffer += m_socket->readAll();
        for (;;) {
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArrayView head(m_buffer.constData(), end);
            qsizetype bodyLength = 0;
            const qsizetype lengthAt = head.toByteArray().toLower().indexOf("\r\ncontent-length:");
            if (lengthAt >= 0) {
                const qsizetype lineEnd = head.indexOf("\r\n", lengthAt + 2);
                const QByteArrayView value
                    = head.sliced(lengthAt + 17, (lineEnd < 0 ? head.size() : lineEnd) - lengthAt - 17);
                bodyLength = value.trimmed().toLongLong();
            }
            if (m_buffer.size() < end + 4 + bodyLength)
                return;
            const qsizetype firstSpace = head.indexOf(' ');
            const qsizetype secondSpace = head.indexOf(' ', firstSpace + 1);
            const QByteArray target = head.sliced(firstSpace + 1, secondSpace - firstSpace - 1).toByteArray();
            auto it = m_responses->constFind(target);
            if (it == m_responses->constEnd() && target.contains('?'))
                it = m_responses->constFind(target.left(target.indexOf('?')));
            m_socket->write(it == m_responses->constEnd() ? notFound : it.value());
            ++*m_requests;
            m_buffer.remove(0, end + 4 + bodyLength);
        }
    }

    QTcpSocket* m_socket;
    const QHash<QByteArray, QByteArray>* m_responses;
    std::shared_ptr<std::atomic<qint64>> m_requests;
    QByteArray m_buffer;
};

class Server : public QTcpServer
{
public:
    Server(QHash<QByteArray, QByteArray> responses, std::optional<TlsIdentity> tls,
           std::shared_ptr<std::atomic<qint64>> requests)
        : m_responses(std::move(responses))
        , m_tls(std::move(tls))
        , m_requests(std::move(requests))
    {
    }

protected:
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
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        new Connection(socket, &m_responses, m_requests);
    }

private:
    const QHash<QByteArray, QByteArray> m_responses;
    const std::optional<TlsIdentity> m_tls;
    std::shared_ptr<std::atomic<qint64>> m_requests;
};

} // namespace

BenchServer::BenchServer(QHash<QByteArray, QByteArray> responses, std::optional<TlsIdentity> tls)
    : m_requests(std::make_shared<std::atomic<qint64>>(0))
{
    m_thread.start();
    m_anchor = new QObject;
    m_anchor->moveToThread(&m_thread);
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
    return m_requests->load();
}

QByteArray BenchServer::jsonResponse(const QByteArray& body)
{
    return QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: ")
        + QByteArray::number(body.size()) + QByteArrayLiteral("\r\nConnection: keep-alive\r\n\r\n") + body;
}

} // namespace norvane::bench
