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

// The form in which list pages keep their searchable texts: NFC, case-folded. Plain containment between two
// texts in this form finds what localizedCaseInsensitiveContains() finds, with the folding done once per text.
inline QString caseInsensitiveSearchForm(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C).toCaseFolded();
}

} // namespace norvane
