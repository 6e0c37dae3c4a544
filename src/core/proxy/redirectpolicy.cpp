#include "proxy/redirectpolicy.h"

namespace norvane {

namespace {

int defaultPort(const QString& scheme)
{
    return scheme == QLatin1StringView("https") ? 443 : 80;
}

} // namespace

bool isSafeRedirect(const QUrl& from, const QUrl& to)
{
    if (!from.isValid() || !to.isValid() || to.isRelative())
        return false;
    const QString scheme = from.scheme().toLower();
    if (scheme != QLatin1StringView("https") && scheme != QLatin1StringView("http"))
        return false;
    if (to.scheme().toLower() != scheme)
        return false;
    // Another port of the same host is another service, which must not receive the login or the token.
    if (from.port(defaultPort(scheme)) != to.port(defaultPort(scheme)))
        return false;
    const QString fromHost = from.host(QUrl::FullyEncoded);
    return !fromHost.isEmpty() && fromHost.compare(to.host(QUrl::FullyEncoded), Qt::CaseInsensitive) == 0;
}

} // namespace norvane
