#include "proxy/certificaterequests.h"

#include <QCoreApplication>

namespace norvane {

QString ReachabilityResult::text() const
{
    if (verdict == QLatin1StringView("ok"))
        return QCoreApplication::translate("norvane::ReachabilityResult", "Reachable");
    if (verdict == QLatin1StringView("no-host"))
        return QCoreApplication::translate("norvane::ReachabilityResult", "No server answers for this name");
    if (verdict == QLatin1StringView("failed"))
        return QCoreApplication::translate("norvane::ReachabilityResult", "Could not be reached");
    if (verdict == QLatin1StringView("404"))
        return QCoreApplication::translate("norvane::ReachabilityResult",
                                           "Reached a server, but not this proxy manager (HTTP 404)");
    if (verdict.startsWith(QLatin1StringView("other:")))
        //: %1 is the server's own explanation.
        return QCoreApplication::translate("norvane::ReachabilityResult", "Not reachable: %1").arg(verdict.mid(6));
    //: %1 is what the server answered, such as an HTTP status.
    return QCoreApplication::translate("norvane::ReachabilityResult", "Not reachable (%1)").arg(verdict);
}

} // namespace norvane
