#include "dnsrecordfiltermodel.h"

#include "dnsrecordtablemodel.h"

namespace norvane {

DNSRecordFilterModel::DNSRecordFilterModel(DNSRecordTableModel* source, QObject* parent)
    : QSortFilterProxyModel(parent)
    , m_source(source)
{
    setSourceModel(source);
    setDynamicSortFilter(true);
    // The keys decide the order; the proxy's own column and direction only keep sorting switched on.
    sort(0, Qt::AscendingOrder);
}

void DNSRecordFilterModel::setSortKeys(const QList<SortKey>& keys)
{
    if (keys == m_sortKeys)
        return;
    m_sortKeys = keys;
    invalidate();
}

void DNSRecordFilterModel::setSearch(const QString& search)
{
    if (search == m_search)
        return;
    m_search = search;
    invalidateFilter();
}

QString DNSRecordFilterModel::recordID(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return m_source->recordID(mapToSource(index(row, 0)).row());
}

int DNSRecordFilterModel::rowOf(const QString& recordID) const
{
    if (recordID.isEmpty())
        return -1;
    for (int row = 0; row < m_source->rowCount(); ++row) {
        if (m_source->recordID(row) == recordID)
            return mapFromSource(m_source->index(row, 0)).row();
    }
    return -1;
}

bool DNSRecordFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (sourceParent.isValid())
        return false;
    return m_source->matches(sourceRow, m_search);
}

bool DNSRecordFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    for (const SortKey& key : m_sortKeys) {
        const int order = m_source->compare(left.row(), right.row(), key.column);
        if (order != 0)
            return key.order == Qt::AscendingOrder ? order < 0 : order > 0;
    }
    return left.row() < right.row();
}

} // namespace norvane
