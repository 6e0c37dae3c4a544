#include "hostfilterproxymodel.h"

#include "collation.h"

namespace norvane {

HostFilterProxyModel::HostFilterProxyModel(HostTableModel* hosts, QObject* parent)
    : QSortFilterProxyModel(parent)
    , m_hosts(hosts)
{
    setSourceModel(hosts);
    // The keys are applied in lessThan, directions included, so the proxy itself always sorts ascending.
    sort(0, Qt::AscendingOrder);
}

void HostFilterProxyModel::setSearch(const QString& search)
{
    if (search == m_search)
        return;
    m_search = search;
    m_normalizedSearch = search.normalized(QString::NormalizationForm_C);
    invalidateFilter();
}

void HostFilterProxyModel::setStatusFilter(const QString& filter)
{
    if (filter == m_statusFilter)
        return;
    m_statusFilter = filter;
    invalidateFilter();
}

void HostFilterProxyModel::setSortOrder(const QList<HostSortKey>& sortOrder)
{
    if (sortOrder == m_sortOrder)
        return;
    m_sortOrder = sortOrder;
    invalidate();
}

bool HostFilterProxyModel::isSortable(int column)
{
    return column == HostTableModel::DomainColumn || column == HostTableModel::DestinationColumn;
}

QList<HostSortKey> HostFilterProxyModel::clickedHeader(QList<HostSortKey> sortOrder, HostTableModel::Column column)
{
    if (!isSortable(column))
        return sortOrder;
    if (!sortOrder.isEmpty() && sortOrder.first().column == column) {
        HostSortKey& first = sortOrder.first();
        first.order = first.order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        return sortOrder;
    }
    sortOrder.removeIf([column](const HostSortKey& key) { return key.column == column; });
    sortOrder.prepend(HostSortKey{ column, Qt::AscendingOrder });
    return sortOrder;
}

bool HostFilterProxyModel::accepts(const HostTableModel::Row& row) const
{
    if (m_statusFilter == HostStatusFilter::enabled() && !row.host.enabled)
        return false;
    if (m_statusFilter == HostStatusFilter::disabled() && row.host.enabled)
        return false;
    if (m_search.isEmpty())
        return true;
    return localizedCaseInsensitiveContains(row.searchDomain, m_search)
        || row.searchDestination.contains(m_normalizedSearch, Qt::CaseSensitive);
}

bool HostFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (sourceParent.isValid() || sourceRow < 0 || sourceRow >= m_hosts->rowCount())
        return false;
    return accepts(m_hosts->row(sourceRow));
}

bool HostFilterProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const HostTableModel::Row& a = m_hosts->row(left.row());
    const HostTableModel::Row& b = m_hosts->row(right.row());
    for (const HostSortKey& key : m_sortOrder) {
        const int c = key.column == HostTableModel::DestinationColumn ? a.destinationKey.compare(b.destinationKey)
                                                                      : a.domainKey.compare(b.domainKey);
        if (c != 0)
            return key.order == Qt::AscendingOrder ? c < 0 : c > 0;
    }
    // Re-sorting starts from the current order; the row number keeps ties in the store's order.
    return left.row() < right.row();
}

} // namespace norvane
