#pragma once

#include "common/httpsession.h"
#include "common/serviceerror.h"

#include <QString>

class QSslCertificate;

namespace norvane {

// "The gateway's certificate is not trusted. SHA-256: AB:CD:...": the gateway presented a certificate the
// system does not trust and the user has not agreed to one. It carries the fingerprint, for the user to agree to.
class UntrustedCertificateError : public ServiceError
{
public:
    explicit UntrustedCertificateError(QString fingerprint);

    const QString& fingerprint() const noexcept { return m_fingerprint; }

private:
    QString m_fingerprint;
};

// The HTTP session of one gateway connection. Each connection gets its own network manager, so a
// certificate accepted for one connection is never reused by the connection cache of another.
//
// Trust rule: a certificate the system does not trust is accepted only when the user allowed it, the request
// goes to the connection's own host (compared exactly), and it is the certificate the user agreed to: the
// one whose fingerprint was given, or without one the first the gateway presents, which every later handshake
// of the session must then present again. Any other is refused before a byte of HTTP is sent.
// Redirects are never followed: the 3xx answer itself comes back to the caller.
class UniFiSession : public HttpSession
{
    Q_OBJECT

public:
    // pinnedFingerprint: the SHA-256 fingerprint ("AB:CD:...") of the one untrusted certificate to accept;
    // empty to take the first one presented.
    UniFiSession(QString host, bool allowUntrusted, QString pinnedFingerprint = QString(), QObject* parent = nullptr);

    // The Integration API's path on the gateway: consolePath on a UniFi OS console, directPath on a
    // self-hosted Network Application.
    static constexpr QLatin1StringView consolePath{ "/proxy/network/integration/v1" };
    static constexpr QLatin1StringView directPath{ "/integration/v1" };

    const QString& host() const { return m_host; }
    // consolePath until a connect finds out otherwise.
    const QString& apiPath() const { return m_apiPath; }
    void setApiPath(const QString& path) { m_apiPath = path; }
    bool allowUntrusted() const { return m_allowUntrusted; }
    // The fingerprint of the untrusted certificate this session accepts; empty while it has accepted none.
    const QString& acceptedFingerprint() const { return m_fingerprint; }

    // When the session refused the gateway's certificate, throws why (UntrustedCertificateError, or the
    // changed-certificate message): the transport's account of a failed handshake, in place of the platform's.
    void throwIfCertificateRefused() const;

    // "AB:CD:..." of a certificate's DER form.
    static QString fingerprintOf(const QSslCertificate& certificate);
    static QString certificateChangedMessage();

Q_SIGNALS:
    // The gateway limited the rate of requests: one is repeated after this many seconds; zero once it goes out.
    void rateLimited(int seconds);

protected:
    void prepare(QNetworkRequest& request) override;
    void started(QNetworkReply* reply) override;

private:
    enum class Refusal
    {
        None,
        Untrusted,
        Changed,
    };

    const QString m_host;
    QString m_apiPath = consolePath;
    const bool m_allowUntrusted;
    QString m_fingerprint;
    Refusal m_refusal = Refusal::None;
    QString m_refusedFingerprint;
};

} // namespace norvane
