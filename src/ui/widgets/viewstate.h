#pragma once

#include <QByteArray>

class QHeaderView;
class QWidget;

namespace norvane::ui {

// Restores a table header's column widths saved with QHeaderView::saveState(). Only the widths of the
// columns the user may resize are taken: a state that does not parse, belongs to another table (other
// column count, resize modes, order or hidden columns) or has absurd widths leaves the header as it was.
// The sort indicator stays whatever the page set. Returns whether the state was taken.
bool restoreColumnWidths(QHeaderView* header, const QByteArray& state);

// Moves a top-level window whose frame lies on no screen onto the screen nearest to it (the primary
// screen when none is), keeping its size where it fits. Returns whether it moved.
bool bringOnScreen(QWidget* window);

} // namespace norvane::ui
