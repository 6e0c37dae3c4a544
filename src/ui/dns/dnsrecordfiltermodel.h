#pragma once

#include <QAbstractProxyModel>
#include <QList>
#include <vector>

namespace norvane {

class DNSRecordTableModel;

// The rows of the DNS table: the records whose domain name or value contains the search text, sorted by
// a list of keys where the first key decides and later keys break ties; full ties keep the store's order.
//
// The sorted order of all records is kept, so a keystroke walks it once and announces one layout change.
// A sort-and-filter proxy would re-sort the rows that come back and announce every changed range of
// rows, which over tens of thousands of records takes far longer than a frame.
class DNSRecordFilterModel : public QAbstractProxyModel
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
    // Re-filters only; the per-record texts, keys and the order are not rebuilt.
    void setSearch(const QString& search);

    // The id of the record in a row of this model; empty for an invalid row.
    QString recordID(int row) const;
    // The row of this model that shows a record id, or -1.
    int rowOf(const QString& recordID) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

private:
    void sortSourceRows();
    void selectRows();
    // Re-selects the rows (and re-sorts first when asked) under one layout change.
    void relayout(bool resort);

    DNSRecordTableModel* m_source = nullptr;
    QString m_search;
    QList<SortKey> m_sortKeys;
    std::vector<int> m_order; // every source row, in the listing's order
    std::vector<int> m_proxyToSource; // the listed rows
    std::vector<int> m_sourceToProxy; // -1 for rows not listed
};

} // namespace norvane
