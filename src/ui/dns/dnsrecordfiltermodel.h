#pragma once

#include <QSortFilterProxyModel>

namespace norvane {

class DNSRecordTableModel;

// The rows of the DNS table: the records whose domain name or value contains the search text, sorted by
// a list of keys where the first key decides and later keys break ties. Full ties keep the store's order.
class DNSRecordFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    struct SortKey
    {
        int column = 0;
        Qt::SortOrder order = Qt::AscendingOrder;
        friend bool operator==(const SortKey&, const SortKey&) = default;
    };

    explicit DNSRecordFilterModel(DNSRecordTableModel* source, QObject* parent = nullptr);

    QList<SortKey> sortKeys() const { return m_sortKeys; }
    void setSortKeys(const QList<SortKey>& keys);

    QString search() const { return m_search; }
    // Re-filters only; the per-record texts and keys are not rebuilt.
    void setSearch(const QString& search);

    // The id of the record in a row of this model; empty for an invalid row.
    QString recordID(int row) const;
    // The row of this model that shows a record id, or -1.
    int rowOf(const QString& recordID) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    DNSRecordTableModel* m_source = nullptr;
    QString m_search;
    QList<SortKey> m_sortKeys;
};

} // namespace norvane
