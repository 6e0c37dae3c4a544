#pragma once

#include <QProxyStyle>

namespace norvane::ui {

// The platform's style with what the screens need on top: the borders of text fields in a colour that
// stands out from the window in light and dark palettes alike (the style's own outline is a shade of the
// window colour), and menu entries marked destructive in the palette's error red.
class ApplicationStyle : public QProxyStyle
{
    Q_OBJECT

public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

// Puts ApplicationStyle over the application's current style, once; later calls do nothing.
void installApplicationStyle();

} // namespace norvane::ui
