#pragma once

#include "proxy/nginxcollection.h"
#include "proxy/nginxfield.h"
#include "proxy/proxystore.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <vector>

namespace norvane {

class NginxCollectionBase;
class ProxyStore;

// A certificate's name for a field's value: its nice name, "None" for zero, its number when unknown.
QString certificateText(const ProxyStore* store, qint64 id);

// The rows of one of the proxy manager's other lists: one column per field the kind marks as a column, then
// the status where the kind has one. The same model serves every kind.
class NginxTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Role
    {
        IDRole = Qt::UserRole + 1,
        EnabledRole,
        // Numbers as numbers, texts folded to lower case, so sorting needs no parsing.
        SortRole,
    };

    NginxTableModel(NginxCollectionBase* collection, const ProxyStore* store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    int statusColumn() const;
    std::optional<int> rowForID(qint64 id) const;

private:
    QVariant sortKey(int row, int column) const;

    QPointer<NginxCollectionBase> m_collection;
    QPointer<const ProxyStore> m_store;
    QList<NginxField> m_columns;
    // The sort keys of each column, made for all rows at the first sort by it, so that a sort compares
    // ready values instead of reading two rows' fields per comparison. Dropped when the rows change.
    mutable std::vector<std::vector<QVariant>> m_sortKeys;
};

// Search and status filter over an NginxTableModel: the search matches any column's text, ignoring case.
class NginxFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    enum class Status
    {
        All,
        Enabled,
        Disabled,
    };

    explicit NginxFilterModel(NginxTableModel* source, QObject* parent = nullptr);

    QString search() const { return m_search; }
    void setSearch(const QString& search);
    Status status() const { return m_status; }
    void setStatus(Status status);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString m_search;
    Status m_status = Status::All;
};

} // namespace norvane
