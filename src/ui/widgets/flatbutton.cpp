/*
 * Paints a push button by hand and works out its size without asking the style. The size hints and
 * paintEvent() share padding() and iconSpacing, so the room asked for matches the room drawn in; a
 * change to one side needs the same change on the other.
 */
#include "widgets/flatbutton.h"

#include "widgets/uistyle.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

namespace norvane {

namespace {
constexpr int iconSpacing = 8;
} // namespace

FlatButton::FlatButton(Look look, const QString& text, QWidget* parent)
    : FlatButton(look, QIcon(), text, parent)
{
}

FlatButton::FlatButton(Look look, const QIcon& icon, const QString& text, QWidget* parent)
    : QPushButton(icon, text, parent)
    , m_look(look)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt send the hover events that event() turns into repaints.
    setAttribute(Qt::WA_Hover);
    if (look == Look::Link)
        ui::makeLink(this);
}

QMargins FlatButton::padding() const
{
    return m_look == Look::Row ? QMargins(8, 6, 8, 6) : QMargins(0, 2, 0, 2);
}

QSize FlatButton::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    int width = metrics.horizontalAdvance(text());
    int height = metrics.height();
    if (!icon().isNull()) {
        // A Row with a 16-pixel icon and a text 100 wide gets 100 + 16 + 8, plus 16 of padding:
        // 140.
        width += iconSize().width() + iconSpacing;
        height = qMax(height, iconSize().height());
    }
    const QMargins m = padding();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

QSize FlatButton::minimumSizeHint() const
{
    // Narrower than the text: it elides rather than push its column wider.
    const QSize hint = sizeHint();
    // The floor leaves room for four "M" beside icon and padding; a text shorter than that keeps
    // its full width as the minimum.
    return QSize(qMin(hint.width(),
                      padding().left() + padding().right() + fontMetrics().horizontalAdvance(u'M') * 4
                          + (icon().isNull() ? 0 : iconSize().width() + iconSpacing)),
                 hint.height());
}

bool FlatButton::event(QEvent* event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QPushButton::event(event);
}

void FlatButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const bool enabled = isEnabled();
    const QColor text = pal.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);

    if (m_look == Look::Row && enabled && (isDown() || underMouse() || hasFocus())) {
        // A veil of the text colour, so it shows on light and dark backgrounds alike.
        QColor veil = pal.color(QPalette::WindowText);
        veil.setAlphaF(isDown() ? 0.16f : 0.09f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(path, veil);
    }

    QRect area = rect().marginsRemoved(padding());
    if (!icon().isNull()) {
        // QRect::center() rounds down for an even height, which the + 1 makes up for: in an area
        // 20 high from 0, the centre is 9 and a 16-pixel icon starts at 2, with 2 pixels left on
        // either side.
        const QRect iconRect(area.left(), area.center().y() - iconSize().height() / 2 + 1, iconSize().width(),
                             iconSize().height());
        icon().paint(&painter, iconRect, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
        // QRect::right() is the last pixel inside the icon, hence the + 1 before the gap.
        area.setLeft(iconRect.right() + 1 + iconSpacing);
    }
    QFont font = this->font();
    // Without a frame, a link shows the focus by its underline, so keyboard users see where they are.
    if (m_look == Look::Link && hasFocus())
        font.setUnderline(true);
    painter.setFont(font);
    painter.setPen(text);
    const QString shown = QFontMetrics(font).elidedText(this->text(), Qt::ElideRight, area.width());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, shown);
}

} // namespace norvane
