#include "common/httpsession.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace norvane {

HttpSession::HttpSession(QObject* parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_manager->setStrictTransportSecurityEnabled(false);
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
    QNetworkReply* reply
        = body ? m_manager->sendCustomRequest(request, method, *body) : m_manager->sendCustomRequest(request, method);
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
    if (first)
        Q_EMIT cancelled();
}

} // namespace norvane
