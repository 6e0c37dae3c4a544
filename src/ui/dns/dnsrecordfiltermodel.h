#pragma once

#include "widgets/orderedfilterproxymodel.h"

#include <QList>
#include <vector>

namespace norvane {

class DNSRecordTableModel;

// The rows of the DNS table: the records whose domain name or value contains the search text, sorted by
// a list of keys where the first key decides and later keys break ties; full ties keep the store's order.
class DNSRecordFilterModel : public OrderedFilterProxyModel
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

protected:
    void prepareFilter() override;
    bool acceptsSourceRow(int sourceRow) const override;
    std::vector<int> sourceOrder() const override;

private:
    DNSRecordTableModel* m_source = nullptr;
    QString m_search;
    QList<SortKey> m_sortKeys;
    // Per source row, whether it matches the search; found in one scan before each pass.
    std::vector<char> m_matches;
};

} // namespace norvane
