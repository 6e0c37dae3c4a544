/*
 * Cleans up a reply's error text, with a translated sentence as the fallback.
 */
#include "common/networkfailure.h"

#include <QCoreApplication>
#include <QNetworkReply>

namespace norvane {

QString networkFailureText(const QNetworkReply& reply)
{
    QString text = reply.errorString().trimmed();
    while (text.endsWith(u':'))
        text.chop(1);
    // Checked after the chopping, since a text of colons alone is empty only by now.
    if (text.isEmpty() || text == QLatin1StringView("Unknown error"))
        return QCoreApplication::translate("norvane::networkFailureText", "The network request failed.");
    return text;
}

} // namespace norvane
