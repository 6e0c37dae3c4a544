#include "proxy/hostfilterproxymodel.h"

#include "common/collation.h"

#include <algorithm>
#include <numeric>

namespace norvane {

HostFilterProxyModel::HostFilterProxyModel(HostTableModel* hosts, QObject* parent)
    : OrderedFilterProxyModel(parent)
    , m_hosts(hosts)
{
    setSourceModel(hosts);
}

void HostFilterProxyModel::setSearch(const QString& search)
{
    if (search == m_search)
        return;
    m_search = search;
    m_normalizedSearch.setPattern(search.normalized(QString::NormalizationForm_C));
    m_foldedSearch.setPattern(caseInsensitiveSearchForm(search));
    refilter();
}

void HostFilterProxyModel::setStatusFilter(const QString& filter)
{
    if (filter == m_statusFilter)
        return;
    m_statusFilter = filter;
    m_requiredEnabled = filter == HostStatusFilter::enabled() ? std::optional<bool>(true)
        : filter == HostStatusFilter::disabled()              ? std::optional<bool>(false)
                                                              : std::nullopt;
    refilter();
}

void HostFilterProxyModel::setSortOrder(const QList<HostSortKey>& sortOrder)
{
    if (sortOrder == m_sortOrder)
        return;
    m_sortOrder = sortOrder;
    reorder();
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
    if (m_requiredEnabled && row.host.enabled != *m_requiredEnabled)
        return false;
    if (m_search.isEmpty())
        return true;
    return m_foldedSearch.indexIn(row.searchDomains) >= 0 || m_normalizedSearch.indexIn(row.searchDestination) >= 0;
}

bool HostFilterProxyModel::acceptsSourceRow(int sourceRow) const
{
    return sourceRow >= 0 && sourceRow < m_hosts->rowCount() && accepts(m_hosts->row(sourceRow));
}

std::vector<int> HostFilterProxyModel::sourceOrder() const
{
    const size_t rows = static_cast<size_t>(m_hosts->rowCount());
    const size_t keys = static_cast<size_t>(m_sortOrder.size());
    // The ranks the keys compare, copied row by row into one block (negated for a descending key), so that
    // the sort reads neighbouring integers instead of reaching into each host's row.
    std::vector<int> ranks(rows * keys);
    for (size_t row = 0; row < rows; ++row) {
        const HostTableModel::Row& r = m_hosts->row(static_cast<int>(row));
        for (size_t k = 0; k < keys; ++k) {
            const HostSortKey& key = m_sortOrder.at(qsizetype(k));
            const int rank = key.column == HostTableModel::DestinationColumn ? r.destinationRank : r.domainRank;
            ranks[row * keys + k] = key.order == Qt::AscendingOrder ? rank : -rank;
        }
    }
    std::vector<int> order(rows);
    std::iota(order.begin(), order.end(), 0);
    // Stable: hosts that compare equal under every key keep the store's order.
    std::stable_sort(order.begin(), order.end(), [&ranks, keys](int left, int right) {
        const int* a = ranks.data() + size_t(left) * keys;
        const int* b = ranks.data() + size_t(right) * keys;
        return std::lexicographical_compare(a, a + keys, b, b + keys);
    });
    return order;
}

} // namespace norvane
