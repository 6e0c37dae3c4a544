#include "common/httpsession.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <cstring>

namespace norvane {

namespace {

// A body that can be read once. Qt's HTTP/1 channel sends the current request again when its connection ends
// before any byte of the answer (to survive a kept-alive connection the server closed while idle), whatever
// the method; the server may have acted on the first one. Before sending again it rewinds the body, and a
// body that cannot be rewound ends the reply with ContentReSendError. Qt offers no attribute that turns the
// resend off, and "Connection: close" or a fresh connection do not either: the first request on a new
// connection is sent again just the same.
class OneShotBody : public QIODevice
{
public:
    explicit OneShotBody(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_read + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = std::min(maxSize, qint64(m_bytes.size()) - m_read);
        std::memcpy(data, m_bytes.constData() + m_read, size_t(count));
        m_read += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_read = 0;
};

} // namespace

bool isSafeMethod(QByteArrayView method)
{
    return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

HttpSession::HttpSession(QObject* parent)
    : QObject(parent)
    , m_manager(makeManager())
    , m_changes(makeManager())
{
}

QNetworkAccessManager* HttpSession::makeManager()
{
    auto* manager = new QNetworkAccessManager(this);
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    manager->setStrictTransportSecurityEnabled(false);
    return manager;
}

HttpSession::~HttpSession()
{
    cancel();
}

void HttpSession::prepare(QNetworkRequest&) { }

void HttpSession::started(QNetworkReply*) { }

QNetworkReply* HttpSession::send(QNetworkRequest request, const QByteArray& method,
                                 const std::optional<QByteArray>& body)
{
    if (m_cancelled)
        return nullptr;
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    prepare(request);
    QNetworkReply* reply = nullptr;
    if (isSafeMethod(method)) {
        reply = body ? m_manager->sendCustomRequest(request, method, *body)
                     : m_manager->sendCustomRequest(request, method);
    } else {
        // Without a length and with buffering allowed, Qt copies a sequential body into a buffer it can rewind.
        // A request without a body gets an empty one, which Qt cannot rewind either.
        auto* once = new OneShotBody(body.value_or(QByteArray()));
        request.setHeader(QNetworkRequest::ContentLengthHeader, once->bytesAvailable());
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        // Never on a connection that sat idle: the server may have closed it meanwhile, and the change would
        // fail although the server never saw it. Changes have a manager of their own, which sends them in the
        // order they were made; with none of them under way its connections are dropped before the next one
        // (an expiry of 0 alone leaves that to a timer, which a busy machine runs after the next change has
        // taken the stale connection). On such a connection, an end before any answer means that the server
        // had the request.
        m_changesInFlight.removeIf([](const QPointer<QNetworkReply>& p) { return p.isNull() || p->isFinished(); });
        if (m_changesInFlight.isEmpty())
            m_changes->clearConnectionCache();
        request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, 0);
        reply = m_changes->sendCustomRequest(request, method, once);
        m_changesInFlight.append(reply);
        once->setParent(reply);
    }
    // The reply may be parented elsewhere by the caller; the session only needs to reach it to abort it.
    m_inFlight.removeIf([](const QPointer<QNetworkReply>& p) { return p.isNull() || p->isFinished(); });
    m_inFlight.append(reply);
    started(reply);
    return reply;
}

void HttpSession::cancel()
{
    const bool first = !m_cancelled;
    m_cancelled = true;
    const auto replies = std::exchange(m_inFlight, {});
    for (const QPointer<QNetworkReply>& reply : replies) {
        if (reply && !reply->isFinished())
            reply->abort();
    }
    m_manager->clearConnectionCache();
    m_changes->clearConnectionCache();
    if (first)
        Q_EMIT cancelled();
}

} // namespace norvane
