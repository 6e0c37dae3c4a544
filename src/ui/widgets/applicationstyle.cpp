#include "widgets/applicationstyle.h"

#include "widgets/theme.h"
#include "widgets/uistyle.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleOption>
#include <QTextEdit>

namespace norvane::ui {

namespace {

// The field's outline over the style's own: the same rounded rectangle, in the border colour, or in the
// highlight while the field has focus.
void drawFieldOutline(const QStyleOption* option, QPainter* painter, qreal radius)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QColor color = option->state & QStyle::State_HasFocus ? focusBorderColor(option->palette)
                                                                : fieldBorderColor(option->palette);
    painter->setPen(QPen(color, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter->restore();
}

bool isTextArea(const QWidget* widget)
{
    return qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget);
}

} // namespace

void ApplicationStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const
{
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element == PE_FrameLineEdit || (element == PE_Frame && isTextArea(widget)))
        drawFieldOutline(option, painter, element == PE_FrameLineEdit ? 2 : 0);
}

void ApplicationStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const
{
    const auto* menu = qobject_cast<const QMenu*>(widget);
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element == CE_MenuItem && menu && item && !(item->state & State_Selected) && (item->state & State_Enabled)) {
        // The option does not name its action; the action is the one drawn in this place.
        for (QAction* action : menu->actions()) {
            if (isDestructive(action) && menu->actionGeometry(action) == item->rect) {
                QStyleOptionMenuItem red = *item;
                const QColor color = errorTextColor(item->palette);
                for (QPalette::ColorRole role : { QPalette::Text, QPalette::WindowText, QPalette::ButtonText })
                    red.palette.setColor(role, color);
                QProxyStyle::drawControl(element, &red, painter, widget);
                return;
            }
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void installApplicationStyle()
{
    if (!qApp || qobject_cast<ApplicationStyle*>(QApplication::style()))
        return;
    // The proxy takes the current style over; the application takes the proxy.
    QApplication::setStyle(new ApplicationStyle(QApplication::style()->name()));
}

} // namespace norvane::ui
