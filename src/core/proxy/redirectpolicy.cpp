#include "proxy/redirectpolicy.h"

namespace norvane {

bool isSafeRedirect(const QUrl& from, const QUrl& to)
{
    if (!from.isValid() || !to.isValid() || to.isRelative())
        return false;
    const QString fromScheme = from.scheme().toLower();
    const QString toScheme = to.scheme().toLower();
    const bool secureTarget = toScheme == QLatin1StringView("https");
    if (!secureTarget && toScheme != QLatin1StringView("http"))
        return false;
    if (fromScheme == QLatin1StringView("https") && !secureTarget)
        return false;
    const QString fromHost = from.host(QUrl::FullyEncoded);
    return !fromHost.isEmpty() && fromHost.compare(to.host(QUrl::FullyEncoded), Qt::CaseInsensitive) == 0;
}

} // namespace norvane
