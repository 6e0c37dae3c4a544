#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace norvane {

// The HTTP session of one gateway connection. Each connection gets its own network manager, so a
// certificate accepted for one connection is never reused by the connection cache of another.
//
// Trust rule: a certificate the system does not trust is accepted only when the user allowed it and the
// request goes to the connection's own host, compared exactly; otherwise the platform's TLS error stands.
// Redirects are never followed: the 3xx answer itself comes back to the caller.
class UniFiSession : public QObject
{
    Q_OBJECT

public:
    UniFiSession(QString host, bool allowUntrusted, QObject* parent = nullptr);
    ~UniFiSession() override;

    const QString& host() const { return m_host; }
    bool allowUntrusted() const { return m_allowUntrusted; }
    bool isCancelled() const { return m_cancelled; }

    // Starts one request; the caller owns the reply. Returns nullptr once the session is cancelled.
    QNetworkReply* send(QNetworkRequest request, const QByteArray& method, const std::optional<QByteArray>& body);

    // Aborts every request still running and refuses new ones.
    void cancel();

private:
    void onSslErrors(QNetworkReply* reply);

    const QString m_host;
    const bool m_allowUntrusted;
    bool m_cancelled = false;
    QNetworkAccessManager* m_manager;
    QList<QPointer<QNetworkReply>> m_inFlight;
};

} // namespace norvane
