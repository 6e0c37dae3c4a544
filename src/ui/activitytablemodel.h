#pragma once

#include "common/activityentry.h"

#include <QAbstractTableModel>

namespace norvane {

// The session activity of both stores as the three columns of the activity page.
class ActivityTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        TimeColumn,
        ActionColumn,
        HostColumn,
        ColumnCount,
    };

    explicit ActivityTableModel(QObject* parent = nullptr);

    void setEntries(const QList<ActivityEntry>& entries);
    const QList<ActivityEntry>& entries() const { return m_entries; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The proxy entries followed by the UniFi entries, newest first; equal dates keep that merged order.
    static QList<ActivityEntry> merged(const QList<ActivityEntry>& proxy, const QList<ActivityEntry>& unifi);

private:
    QList<ActivityEntry> m_entries;
};

} // namespace norvane
