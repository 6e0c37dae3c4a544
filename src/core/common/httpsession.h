#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace norvane {

// GET, HEAD and OPTIONS change nothing on a server (RFC 9110's safe methods); every other request is sent once.
bool isSafeMethod(QByteArrayView method);

// The network managers of one side's connection and the replies running on them. Cancelling ends every running
// exchange before a manager can go: a reply deleted with its manager never reports that it finished, and a
// coroutine awaiting it would never resume. Redirects are never followed here; each transport has its own rule.
class HttpSession : public QObject
{
    Q_OBJECT

public:
    explicit HttpSession(QObject* parent = nullptr);
    ~HttpSession() override;

    bool isCancelled() const { return m_cancelled; }

    // Starts one request; the caller owns the reply. Returns nullptr once the session is cancelled. A request
    // that is not safe goes out on a new connection and never twice: when that connection ends before any
    // answer, the reply fails with ContentReSendError instead.
    QNetworkReply* send(QNetworkRequest request, const QByteArray& method, const std::optional<QByteArray>& body);

    // Aborts every request still running (each reports finished) and refuses new ones.
    void cancel();

Q_SIGNALS:
    // Emitted once, when cancel() first runs: whoever waits on the session without a request running stops too.
    void cancelled();

protected:
    // A side's own rules: each request passes here before it goes out, each reply once it runs.
    virtual void prepare(QNetworkRequest& request);
    virtual void started(QNetworkReply* reply);

private:
    QNetworkAccessManager* makeManager();

    bool m_cancelled = false;
    QNetworkAccessManager* m_manager;
    // Requests that are not safe, each on a new connection.
    QNetworkAccessManager* m_changes;
    QList<QPointer<QNetworkReply>> m_inFlight;
    // The changes still under way, which share m_changes' connections.
    QList<QPointer<QNetworkReply>> m_changesInFlight;
};

} // namespace norvane
