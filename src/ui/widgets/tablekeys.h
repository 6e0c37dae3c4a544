#pragma once

#include <QObject>
#include <functional>

class QAbstractItemView;

namespace norvane {

// The keys a record table answers itself, the same on every page: Return or Enter edits the selected row,
// Delete or Backspace asks to delete it. The table keeps these keys even where the window binds them to
// something else; what a page does without a selection or while busy is up to its handlers.
class TableKeys : public QObject
{
    Q_OBJECT

public:
    // Watches the table's keys; owned by the table.
    TableKeys(QAbstractItemView* table, std::function<void()> edit, std::function<void()> remove);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_edit;
    std::function<void()> m_remove;
};

} // namespace norvane
