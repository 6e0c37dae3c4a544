#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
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

// What a server has answered so far, shared with its thread.
struct ServedRequests
{
    std::atomic<qint64> total{ 0 };
    mutable QMutex mutex;
    QHash<QByteArray, qint64> byRequest; // "METHOD /path" (no query)
    QHash<QByteArray, int> answerMs; // the same keys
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
    // How long the server works on a request before it answers, in ms, by "METHOD /path" (no query); none
    // unless set. A connection waits for its answer; the others are served meanwhile.
    void setAnswerTimes(QHash<QByteArray, int> msByRequest);
    // Requests answered so far.
    qint64 requestCount() const;
    // Requests answered so far with this method and path (the query left out).
    qint64 requestCount(const QByteArray& method, const QByteArray& path) const;

    // A complete JSON 200 response.
    static QByteArray jsonResponse(const QByteArray& body);
    // The same, its body compressed with gzip (Content-Encoding: gzip), as servers behind nginx send.
    static QByteArray gzipJsonResponse(const QByteArray& body);
    // The gzip form (RFC 1952) of the data.
    static QByteArray gzip(const QByteArray& data);

private:
    QThread m_thread;
    QObject* m_anchor = nullptr;
    QTcpServer* m_server = nullptr;
    quint16 m_port = 0;
    std::shared_ptr<ServedRequests> m_requests;
};

} // namespace norvane::bench
