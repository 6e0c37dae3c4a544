#include "common/collation.h"

#include <QLocale>

namespace norvane {

namespace {
QCollator makeCollator()
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setIgnorePunctuation(false);
    return collator;
}
} // namespace

const QCollator& standardCollator()
{
    // One per thread: QCollator is not safe to share across threads, and building one per call is slow.
    thread_local const QCollator collator = makeCollator();
    return collator;
}

bool localizedCaseInsensitiveContains(const QString& haystack, const QString& needle)
{
    if (needle.isEmpty())
        return true;
    // Qt's case folding is locale-independent apart from a few languages; it is what QString offers and
    // matches the platform's behaviour for the scripts home-lab names use. Canonical equivalents compare
    // equal through NFC on both sides.
    const QString h = haystack.normalized(QString::NormalizationForm_C);
    const QString n = needle.normalized(QString::NormalizationForm_C);
    return h.contains(n, Qt::CaseInsensitive);
}

} // namespace norvane
