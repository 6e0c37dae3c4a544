#include "unifi/unifisession.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace norvane {

UntrustedCertificateError::UntrustedCertificateError(QString fingerprint)
    //: %1 is the certificate's fingerprint, pairs of hexadecimal digits separated by colons.
    : ServiceError(
        QCoreApplication::translate("norvane::UniFiSession", "The gateway's certificate is not trusted. SHA-256: %1")
            .arg(fingerprint))
    , m_fingerprint(std::move(fingerprint))
{
}

UniFiSession::UniFiSession(QString host, bool allowUntrusted, QString pinnedFingerprint, QObject* parent)
    : HttpSession(parent)
    , m_host(std::move(host))
    , m_allowUntrusted(allowUntrusted)
    , m_fingerprint(pinnedFingerprint.trimmed().toUpper())
{
}

QString UniFiSession::fingerprintOf(const QSslCertificate& certificate)
{
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

QString UniFiSession::certificateChangedMessage()
{
    return QCoreApplication::translate("norvane::UniFiSession",
                                       "The gateway's certificate has changed since you trusted it.");
}

void UniFiSession::throwIfCertificateRefused() const
{
    switch (m_refusal) {
    case Refusal::None:
        return;
    case Refusal::Untrusted:
        throw UntrustedCertificateError(m_refusedFingerprint);
    case Refusal::Changed:
        throw ServiceError(certificateChangedMessage());
    }
}

void UniFiSession::prepare(QNetworkRequest& request)
{
    // Nothing of a connection outlives it: no cache and no stored credentials; cookies die with the manager.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
}

void UniFiSession::started(QNetworkReply* reply)
{
    // The URL's host, not the peer's certificate names: the user's choice covers the address they typed.
    // Not answering the signal with ignoreSslErrors() ends the handshake before the request is sent.
    QObject::connect(reply, &QNetworkReply::sslErrors, this, [this, reply] {
        if (isCancelled() || reply->url().host() != m_host)
            return;
        const QString presented = fingerprintOf(reply->sslConfiguration().peerCertificate());
        if (presented.isEmpty())
            return;
        if (!m_allowUntrusted) {
            m_refusal = Refusal::Untrusted;
            m_refusedFingerprint = presented;
            return;
        }
        if (m_fingerprint.isEmpty())
            m_fingerprint = presented;
        if (presented != m_fingerprint) {
            m_refusal = Refusal::Changed;
            m_refusedFingerprint = presented;
            return;
        }
        reply->ignoreSslErrors();
    });
}

} // namespace norvane
