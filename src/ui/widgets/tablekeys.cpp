/*
 * Filters a table's key events, claiming four keys at the shortcut-override stage and calling the
 * matching handler only at the key press, so that one stroke does not run it twice.
 */
#include "widgets/tablekeys.h"

#include <QAbstractItemView>
#include <QKeyEvent>

namespace norvane {

TableKeys::TableKeys(QAbstractItemView* table, std::function<void()> edit, std::function<void()> remove)
    : QObject(table)
    , m_edit(std::move(edit))
    , m_remove(std::move(remove))
{
    table->installEventFilter(this);
}

bool TableKeys::eventFilter(QObject*, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Enter on the keypad carries KeypadModifier, so that one is ignored; with Ctrl, Shift or Alt
    // the key is left to the table.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    const bool remove = key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace;
    const bool edit = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!remove && !edit)
        return false;
    // Accepting the override keeps a shortcut of the window from taking the key first.
    event->accept();
    if (event->type() == QEvent::KeyPress) {
        const std::function<void()>& handler = remove ? m_remove : m_edit;
        // An empty handler is skipped, but the key is still consumed.
        if (handler)
            handler();
    }
    return true;
}

} // namespace norvane
