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

// An amber for warnings (a certificate about to expire) that stays readable on the palette's window colour.
QColor warningTextColor(const QPalette& palette);

} // namespace norvane
