/*
 * Leaves the costly work to the source model and keeps only the criteria and a flag per source
 * row. A new search refilters, which scans the source once and then reads the flags row by row;
 * new sort keys reorder by comparing source rows. Id lookups translate between this model's row
 * numbers and the source's.
 */
#include "dns/dnsrecordfiltermodel.h"

#include "common/collation.h"
#include "dns/dnsrecordtablemodel.h"

#include <algorithm>
#include <numeric>

namespace norvane {

DNSRecordFilterModel::DNSRecordFilterModel(DNSRecordTableModel* source, QObject* parent)
    : OrderedFilterProxyModel(parent)
    , m_source(source)
{
    setSourceModel(source);
}

void DNSRecordFilterModel::setSortKeys(const QList<SortKey>& keys)
{
    if (keys == m_sortKeys)
        return;
    m_sortKeys = keys;
    reorder();
}

void DNSRecordFilterModel::setSearch(const QString& search)
{
    if (search == m_search)
        return;
    m_search = search;
    refilter();
}

void DNSRecordFilterModel::prepareFilter()
{
    m_source->findMatches(caseInsensitiveSearchForm(m_search), m_matches);
}

bool DNSRecordFilterModel::acceptsSourceRow(int sourceRow) const
{
    // The size check also rejects a row that has no flag yet, rather than reading past the vector.
    return sourceRow >= 0 && size_t(sourceRow) < m_matches.size() && m_matches[size_t(sourceRow)];
}

std::vector<int> DNSRecordFilterModel::sourceOrder() const
{
    std::vector<int> order(size_t(m_source->rowCount()));
    std::iota(order.begin(), order.end(), 0);
    // With Type ascending, then Domain descending, two records of equal type compare 0 on the
    // first key, and a Domain result of -3 then makes the lambda return false, so the left row
    // does not go first.
    std::stable_sort(order.begin(), order.end(), [this](int left, int right) {
        for (const SortKey& key : std::as_const(m_sortKeys)) {
            const int c = m_source->compare(left, right, key.column);
            if (c != 0)
                return key.order == Qt::AscendingOrder ? c < 0 : c > 0;
        }
        return false;
    });
    return order;
}

QString DNSRecordFilterModel::recordID(int row) const
{
    const QModelIndex source = mapToSource(index(row, 0));
    return source.isValid() ? m_source->recordID(source.row()) : QString();
}

int DNSRecordFilterModel::rowOf(const QString& recordID) const
{
    const int sourceRow = m_source->rowOf(recordID);
    // An invalid index has row -1, so an id the source knows but this model does not map gives -1
    // too.
    return sourceRow < 0 ? -1 : mapFromSource(m_source->index(sourceRow, 0)).row();
}

} // namespace norvane
