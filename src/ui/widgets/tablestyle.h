#pragma once

class QTableView;

namespace norvane::ui {

// The look shared by the read-only tables: no selection, no sorting, no grid, alternating rows; the
// keyboard reaches them and moves through their rows.
void styleReadOnlyTable(QTableView* table);

// The look shared by the list pages' tables (hosts, the other kinds, DNS records, domains): whole rows are
// selected, nothing is edited in place, a context menu of the page's own, no frame or grid, alternating rows of
// one line that elide, no row numbers, left-aligned column titles.
void styleListTable(QTableView* table);

} // namespace norvane::ui
