#pragma once

#include <chrono>

class QWidget;

namespace norvane::bench {

// Runs the event loop until every table of the window has taken in its store's latest lists (a long list's
// rows are built away from the main thread and taken in later), or the limit passes; false then.
bool settleTables(QWidget& window, std::chrono::milliseconds limit = std::chrono::seconds(60));

} // namespace norvane::bench
