/*
 * Declares a read-only table model whose content is replaced as a whole through setEntries() and
 * read by views through data().
 */
#pragma once

#include "proxy/serverauditlog.h"

#include <QAbstractTableModel>

namespace norvane {

// The server log's rows: when, who, what object, what action, the object's name; newest first.
class AuditLogTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        WhenColumn,
        UserColumn,
        ObjectColumn,
        ActionColumn,
        NameColumn,
        // Must stay last: counting from 0, it equals the number of columns before it, here 5.
        ColumnCount,
    };

    using QAbstractTableModel::QAbstractTableModel;

    void setEntries(const QList<AuditLogEntry>& entries);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // A row number is an index into this list.
    QList<AuditLogEntry> m_entries;
};

} // namespace norvane
