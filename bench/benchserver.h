#pragma once

#include <QByteArray>
#include <QHash>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QThread>
#include <atomic>
#include <memory>
#include <optional>

class QTcpServer;

namespace norvane::bench {

// A self-signed certificate for 127.0.0.1, made with openssl into a temporary folder.
struct TlsIdentity
{
    QSslCertificate certificate;
    QSslKey key;

    static TlsIdentity generate(); // aborts the run when openssl is missing
};

// A minimal HTTP/1.1 server with keep-alive on its own thread, answering every request from a table of
// pre-built responses keyed by request target ("/path?query"), so that serving costs only a hash lookup
// and a write. TLS when an identity is given. Unknown targets get a 404.
class BenchServer
{
public:
    BenchServer(QHash<QByteArray, QByteArray> bodies, std::optional<TlsIdentity> tls);
    ~BenchServer();

    quint16 port() const { return m_port; }
    // Requests answered so far.
    qint64 requestCount() const;

    // A complete JSON 200 response.
    static QByteArray jsonResponse(const QByteArray& body);

private:
    QThread m_thread;
    QObject* m_anchor = nullptr;
    QTcpServer* m_server = nullptr;
    quint16 m_port = 0;
    std::shared_ptr<std::atomic<qint64>> m_requests;
};

} // namespace norvane::bench
