#pragma once

#include "common/settings.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <optional>
#include <utility>

class QHeaderView;
class QSettings;
class QString;
class QWidget;

namespace norvane::ui {

// Restores the widths of the columns the user sizes (interactive ones, except a last one that takes the
// rest) from a state QHeaderView::saveState() gave for this table. Only those widths are taken; fixed widths,
// stretching, order, visibility and the sort indicator stay as the page set them. A state is refused whole
// when it does not parse, was saved from a header over another number of columns, has another table's
// columns in those places (not interactive there), hides one of them, or makes one narrower than
// minimumWidth (at least the header's minimum section size) or absurdly wide. Returns whether it was taken.
bool restoreColumnWidths(QHeaderView* header, const QByteArray& state, int minimumWidth = 0);
// The same for the state stored under a settings key; a value that is no byte array is refused.
bool restoreColumnWidths(QHeaderView* header, const QSettings* settings, const QString& key, int minimumWidth = 0);
// A header's state under a settings key, for restoreColumnWidths(), to be written by writeSettings().
SettingChange columnWidthsSetting(const QHeaderView* header, const QString& key);

// A table's sort order as the settings store keeps it: one "column:ascending" or "column:descending" text per
// key, the first deciding. columnNames gives the sortable columns' names by column number (an empty name for
// a column that does not sort).
using SortKeys = QList<std::pair<int, Qt::SortOrder>>;
SettingChange sortKeysSetting(const SortKeys& keys, const QStringList& columnNames, const QString& key);
// The stored order; none when it is missing, or names a column that does not sort, an unknown direction or a
// column twice.
std::optional<SortKeys> restoreSortKeys(const QSettings* settings, const QString& key, const QStringList& columnNames);

// A stored true or false; none for anything else.
std::optional<bool> restoreFlag(const QSettings* settings, const QString& key);

// Moves a top-level window whose frame lies on no screen onto the screen nearest to it (the primary
// screen when none is), keeping its size where it fits. Returns whether it moved.
bool bringOnScreen(QWidget* window);

} // namespace norvane::ui
