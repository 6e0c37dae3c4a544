#pragma once

#include <QCollator>
#include <QStringView>

namespace norvane {

// The "localized standard" comparison of the tables: locale-aware, case-insensitive, digit runs by value.
// Under the C/POSIX locale ICU ignores numeric mode and case, so English is used there instead.
const QCollator& standardCollator();

inline int localizedStandardCompare(QStringView a, QStringView b)
{
    return standardCollator().compare(a, b);
}

// Locale case-insensitive containment (the search fields).
bool localizedCaseInsensitiveContains(const QString& haystack, const QString& needle);

} // namespace norvane
