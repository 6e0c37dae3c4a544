/*
 * Builds log entries, moving the by-value strings in to avoid copies.
 */
#include "common/activityentry.h"

namespace norvane {

ActivityEntry ActivityEntry::make(QString title, QString detail)
{
    return { QUuid::createUuid(), std::move(title), std::move(detail), QDateTime::currentDateTime() };
}

} // namespace norvane
