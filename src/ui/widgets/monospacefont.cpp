/*
 * Picks a fixed-width font by measuring glyph advances: the system's fixed font is tried first,
 * then four families in turn, and the system font is returned after all when none passes.
 */
#include "widgets/monospacefont.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStringList>

namespace norvane {

bool hasEqualAdvances(const QFont& font)
{
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(u'0');
    // The comparison below is relative to this width, so a font without a usable advance for the
    // digit fails here.
    if (width <= 0)
        return false;
    // Narrow, wide and punctuation glyphs: a proportional font differs in at least one of them.
    for (const QChar glyph : QStringLiteral("iWm.l_ {"))
        if (!qFuzzyCompare(metrics.horizontalAdvance(glyph), width))
            return false;
    return true;
}

QFont monospaceFont()
{
    const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (hasEqualAdvances(system))
        return system;
    for (const QString& family : { QStringLiteral("monospace"), QStringLiteral("DejaVu Sans Mono"),
                                   QStringLiteral("Noto Sans Mono"), QStringLiteral("Liberation Mono") }) {
        // Starting from a copy keeps the system font's size; only family and hints change.
        QFont candidate = system;
        candidate.setFamilies({ family });
        candidate.setStyleHint(QFont::TypeWriter);
        candidate.setFixedPitch(true);
        if (hasEqualAdvances(candidate))
            return candidate;
    }
    return system;
}

} // namespace norvane
