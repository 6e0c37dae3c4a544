/*
 * Shows a one-line value that is shortened only while it is painted. Painting and tooltips both
 * ask isElided(), which measures afresh, so no cached state can go stale after a resize or a font
 * change.
 */
#include "widgets/valuelabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace norvane {

ValueLabel::ValueLabel(QWidget* parent)
    : QLabel(parent)
{
    // Markup in a value is shown literally, and the width measured for text() matches what is
    // drawn.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

bool ValueLabel::isElided() const
{
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

QString ValueLabel::shownText() const
{
    return isElided() ? fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width()) : text();
}

// The smaller of the label's own hint and room for twice "M…M" plus margins. A hint of 300 with 60
// for the characters gives 60, while a short value's 20 stays 20.
QSize ValueLabel::minimumSizeHint() const
{
    const QSize hint = QLabel::minimumSizeHint();
    // Room for a few characters around the ellipsis.
    const int shortest = fontMetrics().horizontalAdvance(QStringLiteral("M\u2026M")) * 2;
    const QMargins margins = contentsMargins();
    return QSize(qMin(hint.width(), shortest + margins.left() + margins.right()), hint.height());
}

void ValueLabel::paintEvent(QPaintEvent* event)
{
    if (!isElided()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), shownText(),
                          foregroundRole());
}

bool ValueLabel::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // The whole text, only while it does not fit; it is data, never markup.
        auto* help = static_cast<QHelpEvent*>(event);
        if (isElided())
            QToolTip::showText(help->globalPos(), text().toHtmlEscaped(), this, rect());
        else
            QToolTip::hideText();
        // Handled here in both cases, so QLabel's own tooltip handling does not run.
        return true;
    }
    return QLabel::event(event);
}

} // namespace norvane
