/*
 * Gives a table the look and behaviour of a plain list that is read, not used: no selection,
 * editing, focus or sorting.
 */
#include "tablestyle.h"

#include <QHeaderView>
#include <QTableView>

namespace norvane::ui {

void styleReadOnlyTable(QTableView* table)
{
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setFocusPolicy(Qt::NoFocus);
    table->setSortingEnabled(false);
    table->setFrameShape(QFrame::NoFrame);
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideRight);
    table->verticalHeader()->hide();
    // Rows follow the font but keep a minimum of 28 pixels: a text height of 15 gives 28, one of
    // 20 gives 32.
    table->verticalHeader()->setDefaultSectionSize(qMax(28, table->fontMetrics().height() + 12));
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setSectionsClickable(false);
}

} // namespace norvane::ui
