#include "unifi/unifisession.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace norvane {

UniFiSession::UniFiSession(QString host, bool allowUntrusted, QObject* parent)
    : QObject(parent)
    , m_host(std::move(host))
    , m_allowUntrusted(allowUntrusted)
    , m_manager(new QNetworkAccessManager(this))
{
    // Nothing of a connection outlives it: no cache and no stored credentials; cookies die with the manager.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_manager->setStrictTransportSecurityEnabled(false);
}

UniFiSession::~UniFiSession()
{
    cancel();
}

QNetworkReply* UniFiSession::send(QNetworkRequest request, const QByteArray& method,
                                  const std::optional<QByteArray>& body)
{
    if (m_cancelled)
        return nullptr;
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);

    QNetworkReply* reply
        = body ? m_manager->sendCustomRequest(request, method, *body) : m_manager->sendCustomRequest(request, method);
    // The reply may be parented elsewhere by the caller; the session only needs to reach it to abort it.
    m_inFlight.removeIf([](const QPointer<QNetworkReply>& p) { return p.isNull() || p->isFinished(); });
    m_inFlight.append(reply);
    QObject::connect(reply, &QNetworkReply::sslErrors, this, [this, reply] { onSslErrors(reply); });
    return reply;
}

void UniFiSession::onSslErrors(QNetworkReply* reply)
{
    // The URL's host, not the peer's certificate names: the user's choice covers the address they typed.
    if (m_allowUntrusted && !m_cancelled && reply->url().host() == m_host)
        reply->ignoreSslErrors();
}

void UniFiSession::cancel()
{
    m_cancelled = true;
    const auto replies = std::exchange(m_inFlight, {});
    for (const QPointer<QNetworkReply>& reply : replies) {
        if (reply && !reply->isFinished())
            reply->abort();
    }
    m_manager->clearConnectionCache();
}

} // namespace norvane
