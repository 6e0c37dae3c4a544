#pragma once

#include "common/httpsession.h"

#include <QString>

namespace norvane {

// The HTTP session of one gateway connection. Each connection gets its own network manager, so a
// certificate accepted for one connection is never reused by the connection cache of another.
//
// Trust rule: a certificate the system does not trust is accepted only when the user allowed it and the
// request goes to the connection's own host, compared exactly; otherwise the platform's TLS error stands.
// Redirects are never followed: the 3xx answer itself comes back to the caller.
class UniFiSession : public HttpSession
{
    Q_OBJECT

public:
    UniFiSession(QString host, bool allowUntrusted, QObject* parent = nullptr);

    const QString& host() const { return m_host; }
    bool allowUntrusted() const { return m_allowUntrusted; }

protected:
    void prepare(QNetworkRequest& request) override;
    void started(QNetworkReply* reply) override;

private:
    const QString m_host;
    const bool m_allowUntrusted;
};

} // namespace norvane
