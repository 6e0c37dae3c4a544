#pragma once

#include <QDateTime>
#include <QString>

namespace norvane {

// A moment as the user's locale writes a short time of day: hours and minutes, no date. The C locale's
// short format carries seconds, so "HH:mm" stands in for it there.
QString shortTimeText(const QDateTime& moment);

} // namespace norvane
