#include "unifi/unifisession.h"

#include <QNetworkReply>

namespace norvane {

UniFiSession::UniFiSession(QString host, bool allowUntrusted, QObject* parent)
    : HttpSession(parent)
    , m_host(std::move(host))
    , m_allowUntrusted(allowUntrusted)
{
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
    QObject::connect(reply, &QNetworkReply::sslErrors, this, [this, reply] {
        if (m_allowUntrusted && !isCancelled() && reply->url().host() == m_host)
            reply->ignoreSslErrors();
    });
}

} // namespace norvane
