#pragma once

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QString>

namespace norvane {

// The icon for one of the symbol image names the screens use ("network", "server.rack", "globe", ...):
// the freedesktop theme's icon when the theme has it, else the project's own bundled one, so no button is
// left blank. Symbols are monochrome and drawn in the palette's text colour of the moment (highlighted text
// when selected, the disabled text colour when disabled), so they read in light and dark palettes alike.
// An unknown name gives a null icon.
QIcon symbolIcon(const QString& symbolName);

// The same symbol drawn in a palette role instead of the text colour, looked up whenever it is painted, so it
// follows a palette change (for example QPalette::PlaceholderText for the secondary foreground).
QIcon symbolIcon(const QString& symbolName, QPalette::ColorRole role);

// The same symbol in a fixed colour (for example an error red); selected and disabled states still use the
// palette's colours for those states.
QIcon symbolIcon(const QString& symbolName, const QColor& color);

// The symbol names symbolIcon() knows.
QStringList symbolNames();

// The application's own icon: the installed theme icon "org.norvane.Norvane" when present, else the bundled
// copy of the same file. Meant for QApplication::setWindowIcon().
QIcon applicationIcon();

} // namespace norvane
