/*
 * Presents a list of activity entries as a read-only table model and formats each cell's text on
 * demand. setEntries() replaces the whole list and keeps the order it is given, so sorting is left
 * to merged(), a static helper that does not touch the model.
 */
#include "activitytablemodel.h"

#include "common/timeformat.h"
#include "widgets/displaytext.h"

#include <algorithm>

namespace norvane {

ActivityTableModel::ActivityTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void ActivityTableModel::setEntries(const QList<ActivityEntry>& entries)
{
    // The reset makes attached views drop their selection and their old indexes, which may no
    // longer fit the new list.
    beginResetModel();
    m_entries = entries;
    endResetModel();
}

QList<ActivityEntry> ActivityTableModel::merged(const QList<ActivityEntry>& proxy, const QList<ActivityEntry>& unifi)
{
    QList<ActivityEntry> entries = proxy + unifi;
    // Proxy entries of 10:05 and 10:01 with UniFi entries of 10:05 and 10:03 give proxy 10:05,
    // UniFi 10:05, 10:03, 10:01. The comparison must stay strict, as the sort requires equal dates
    // to count as neither before the other.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ActivityEntry& a, const ActivityEntry& b) { return a.date > b.date; });
    return entries;
}

int ActivityTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

int ActivityTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ActivityTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    const ActivityEntry& entry = m_entries.at(index.row());
    QString text;
    switch (index.column()) {
    case TimeColumn:
        text = shortTimeText(entry.date);
        break;
    case ActionColumn:
        text = displayText(entry.title);
        break;
    case HostColumn:
        // Every entry's detail is the name of the host or record it concerns.
        text = displayName(entry.detail);
        break;
    default:
        return QVariant();
    }
    // The tooltip is made from the cell's full text, so words cut off by a narrow column can still
    // be read.
    return role == Qt::ToolTipRole ? toolTipText(text) : text;
}

QVariant ActivityTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The base class answers the rest, which includes numbering the rows from 1 in a vertical
    // header.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case TimeColumn:
        return tr("Time");
    case ActionColumn:
        return tr("Action");
    case HostColumn:
        return tr("Host");
    default:
        return QVariant();
    }
}

} // namespace norvane
