#pragma once

class QTableView;

namespace norvane::ui {

// The look shared by the read-only tables: no selection, no sorting, no grid, alternating rows; the
// keyboard reaches them and moves through their rows.
void styleReadOnlyTable(QTableView* table);

} // namespace norvane::ui
