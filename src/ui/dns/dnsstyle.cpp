/*
 * Styles a label by copying its current font or palette, changing the copy and setting it back.
 * Font factors are relative to the size the label has at that moment, so applying a role twice
 * shrinks or enlarges it twice. The dimmed colours keep the palette's own hue and change only its
 * opacity, while the error colour is fixed.
 */
#include "dnsstyle.h"

#include <QFrame>
#include <QLabel>

namespace norvane::dnsstyle {

namespace {
void scaleFont(QWidget* widget, qreal factor, bool bold = false)
{
    QFont font = widget->font();
    // A font sized in pixels reports a point size of -1, so its pixel size is scaled instead, with
    // a floor of 8: 20 at 0.85 gives 17, while 8 would give 7 and stays 8.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else
        font.setPixelSize(qMax(8, qRound(font.pixelSize() * factor)));
    // The default of false also removes bold from a label that had it.
    font.setBold(bold);
    widget->setFont(font);
}
} // namespace

void makeHeadline(QLabel* label)
{
    scaleFont(label, 1.15, true);
}

void makeSecondary(QLabel* label)
{
    QPalette palette = label->palette();
    QColor dimmed = palette.color(QPalette::WindowText);
    dimmed.setAlphaF(0.6);
    palette.setColor(QPalette::WindowText, dimmed);
    label->setPalette(palette);
}

void makeCallout(QLabel* label)
{
    makeSecondary(label);
    scaleFont(label, 0.92);
}

void makeCaption(QLabel* label)
{
    makeSecondary(label);
    scaleFont(label, 0.85);
}

void makeErrorText(QLabel* label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0xD7, 0x00, 0x15));
    label->setPalette(palette);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

QFrame* makeDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    // A plain frame draws its line in the WindowText colour, so fading that colour fades the
    // divider.
    QPalette palette = line->palette();
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(0.18);
    palette.setColor(QPalette::WindowText, colour);
    line->setPalette(palette);
    return line;
}

QString demoStorageNote()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("Demo DNS — stored on this Mac");
#else
    return QStringLiteral("Demo DNS — stored on this computer");
#endif
}

} // namespace norvane::dnsstyle
