#pragma once

#include <QIcon>
#include <QString>

namespace norvane {

// The icon for one of the symbol image names the screens use ("network", "server.rack", "globe", ...):
// the freedesktop theme's icon when the theme has it, else the project's own bundled one, so no button is
// left blank.
QIcon symbolIcon(const QString& symbolName);

} // namespace norvane
