#pragma once

#include <QColor>
#include <QPalette>

namespace norvane {

// The desktop's light/dark preference as the XDG desktop portal reports it
// (org.freedesktop.appearance color-scheme: 0 no preference, 1 prefer dark, 2 prefer light).
enum class ColorScheme
{
    NoPreference,
    Dark,
    Light
};

// Called once at start-up, after the QApplication exists: reads the preference from the desktop portal on
// the session bus and applies it, then keeps following it while the application runs. Without a portal,
// or with no preference, the style's own palette stays. Returns the preference found.
ColorScheme followPlatformColorScheme();

// Applies a preference: Dark or Light switch to darkPalette()/lightPalette() unless the palette in effect at
// start-up already is of that kind (a desktop's own palette is kept); NoPreference restores that palette.
void applyColorScheme(ColorScheme scheme);

// The palette a preference asks for, given the palette the platform offers.
QPalette paletteForScheme(ColorScheme scheme, const QPalette& platformPalette);

// Palettes for the Fusion style, close to the GNOME look; also used by the screenshot tool.
QPalette darkPalette();
QPalette lightPalette();

// Whether the palette draws light text on a dark window.
bool isDark(const QPalette& palette);

// Opaque colour for secondary text on the window background: the palette's placeholder text, blended onto
// the window colour when it is translucent (Qt's default placeholder is the text colour at half alpha).
QColor secondaryTextColor(const QPalette& palette);

// A red for error messages that stays readable on the palette's window colour.
QColor errorTextColor(const QPalette& palette);

// The border of text fields: the text colour blended into the window colour far enough to stand out
// (3:1) from the window and from the field's own base colour.
QColor fieldBorderColor(const QPalette& palette);

// The border of the text field that has the focus: the palette's highlight, made lighter (dark palettes)
// or darker until it stands out (3:1) from the window, the field and the form cards.
QColor focusBorderColor(const QPalette& palette);

// The fill of a grouped form's cards: the base colour, or in a dark palette the window colour lightened.
QColor cardColor(const QPalette& palette);

// The WCAG contrast ratio of two opaque colours, from 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);

// A colour blended over another: amount 0 gives under, 1 gives over.
QColor blend(const QColor& over, const QColor& under, qreal amount);

// An amber for warnings (a host nginx refused) that stays readable on the palette's base colour.
QColor warningTextColor(const QPalette& palette);

} // namespace norvane
