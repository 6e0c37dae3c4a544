/*
 * Converts the moment to local time before formatting, so one held in UTC shows the user's clock
 * time.
 */
#include "common/timeformat.h"

#include <QLocale>

namespace norvane {

QString shortTimeText(const QDateTime& moment)
{
    const QLocale locale;
    const QTime time = moment.toLocalTime().time();
    if (locale.language() == QLocale::C)
        return time.toString(QStringLiteral("HH:mm"));
    return locale.toString(time, QLocale::ShortFormat);
}

} // namespace norvane
