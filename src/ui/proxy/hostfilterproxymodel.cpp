/*
 * Narrows and orders the rows of a HostTableModel by a search text, a status filter and a list of
 * sort keys. Each setter returns early on an unchanged value; otherwise it stores the value,
 * prepares what the row tests need and asks the base class to filter or order again. The overrides
 * tell the base class whether a row passes, whether none can fail, and in which order the rows
 * come.
 */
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
    // A text other than the two known values, such as "All Hosts", leaves no required state, so
    // accepts() lets both enabled and disabled hosts through.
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

// From domain ascending, a click on the destination gives destination ascending, then domain
// ascending; a second click there turns only the first key to descending. An unsortable column
// returns the order unchanged.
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
    // A hit in either text is enough. The domain pattern is case-folded, while the destination
    // pattern keeps the case that was typed.
    return m_foldedSearch.indexIn(row.searchDomains) >= 0 || m_normalizedSearch.indexIn(row.searchDestination) >= 0;
}

bool HostFilterProxyModel::acceptsSourceRow(int sourceRow) const
{
    return sourceRow >= 0 && sourceRow < m_hosts->rowCount() && accepts(m_hosts->row(sourceRow));
}

bool HostFilterProxyModel::acceptsEveryRow() const
{
    return !m_requiredEnabled && m_search.isEmpty();
}

std::vector<int> HostFilterProxyModel::sourceOrder() const
{
    const size_t rows = static_cast<size_t>(m_hosts->rowCount());
    std::vector<int> order(rows);
    std::iota(order.begin(), order.end(), 0);
    // The ranks are positions in a collation order, each below the number of rows: one stable counting sort
    // per key, the last key first, sorts by all of them, and hosts equal under every key keep the store's
    // order. That takes linear time, where comparing would take several milliseconds for a long list.
    std::vector<int> sorted(rows);
    std::vector<size_t> starts;
    for (qsizetype k = m_sortOrder.size() - 1; k >= 0; --k) {
        const HostSortKey& key = m_sortOrder.at(k);
        const bool byDestination = key.column == HostTableModel::DestinationColumn;
        const bool descending = key.order == Qt::DescendingOrder;
        const auto rankOf = [&](int row) {
            const HostTableModel::Row& r = m_hosts->row(row);
            // The clamp keeps the index within starts even if a rank lies outside the expected
            // range.
            const int rank = std::clamp(byDestination ? r.destinationRank : r.domainRank, 0, int(rows));
            return size_t(descending ? int(rows) - rank : rank);
        };
        // With ranks 2, 0, 1 the counts land one slot up and add up to 0, 1, 2, 3, 3, so starts[r]
        // is the first place for rank r and the rows come out as 1, 2, 0. A rank can equal the row
        // count, hence the two extra slots.
        starts.assign(rows + 2, 0);
        for (const int row : order)
            ++starts[rankOf(row) + 1];
        for (size_t i = 1; i < starts.size(); ++i)
            starts[i] += starts[i - 1];
        for (const int row : order)
            sorted[starts[rankOf(row)]++] = row;
        order.swap(sorted);
    }
    return order;
}

} // namespace norvane
