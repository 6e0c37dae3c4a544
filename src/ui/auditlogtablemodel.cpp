/*
 * Turns audit log entries into the text of a read-only, five-column table. setEntries() swaps the
 * list inside a model reset, and data() then works in two steps: the column selects the raw text
 * and the role decides how it is prepared. Rows appear in the order of the list, since nothing
 * here sorts it.
 */
#include "auditlogtablemodel.h"

#include "widgets/displaytext.h"

#include <QLocale>

namespace norvane {

void AuditLogTableModel::setEntries(const QList<AuditLogEntry>& entries)
{
    beginResetModel();
    m_entries = entries;
    endResetModel();
}

int AuditLogTableModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so only the invalid root index reports rows.
    return parent.isValid() ? 0 : int(m_entries.size());
}

int AuditLogTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AuditLogTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const AuditLogEntry& entry = m_entries.at(index.row());
    QString text;
    switch (index.column()) {
    case WhenColumn:
        // Converted to the user's time zone and written in the default locale's short format.
        text = QLocale().toString(entry.when.toLocalTime(), QLocale::ShortFormat);
        break;
    case UserColumn:
        text = entry.user;
        break;
    case ObjectColumn:
        text = AuditLogEntry::objectTypeText(entry.objectType);
        break;
    case ActionColumn:
        text = AuditLogEntry::actionText(entry.action);
        break;
    case NameColumn:
        text = entry.objectName;
        break;
    default:
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // The server's words: hidden characters made visible.
        return displayText(text);
    case Qt::ToolTipRole:
        // Receives the raw text rather than the result of displayText(), unlike the roles above.
        return toolTipText(text);
    default:
        return {};
    }
}

QVariant AuditLogTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // A vertical header gets no text, so the rows are not numbered.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case WhenColumn:
        return tr("When");
    case UserColumn:
        return tr("User");
    case ObjectColumn:
        return tr("Object");
    case ActionColumn:
        return tr("Action");
    case NameColumn:
        return tr("Name");
    default:
        return {};
    }
}

} // namespace norvane
