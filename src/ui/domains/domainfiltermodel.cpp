/*
 * Chooses and orders the rows of a DomainTableModel by search text, status and sort keys. The
 * setters store the new value and, once the model is active, have the base class choose or order
 * the rows again through acceptsSourceRow() and sourceOrder(). The search result is kept as one
 * entry per source row; it is dropped when the search changes or the source resets, and made again
 * by the first row test that needs it. On the way to the view, data() adds the status icons and
 * makes hidden characters visible.
 */
#include "domains/domainfiltermodel.h"

#include "common/collation.h"
#include "domains/domaintablemodel.h"
#include "widgets/displaytext.h"
#include "widgets/icons.h"

#include <algorithm>
#include <numeric>

namespace norvane {

// The statuses come from allCases, so one added there appears in the picker without a change here.
QStringList DomainStatusFilter::values()
{
    QStringList values{ all(), needsAttention() };
    for (DomainStatus status : DomainStatuses::allCases)
        values.append(DomainStatuses::rawValue(status));
    return values;
}

// A status is shown by its title. The two other values go through the translation context they are
// marked with in the header, and a text without a translation comes back as it is.
QString DomainStatusFilter::displayText(const QString& value)
{
    for (DomainStatus status : DomainStatuses::allCases) {
        if (DomainStatuses::rawValue(status) == value)
            return DomainStatuses::title(status);
    }
    return QCoreApplication::translate("norvane::DomainStatusFilter", value.toUtf8().constData());
}

// Keeps the rows at hand but sets no source model; until activate() does, sourceModel() is null
// and nothing is listed.
DomainFilterModel::DomainFilterModel(DomainTableModel* rows, QObject* parent)
    : OrderedFilterProxyModel(parent)
    , m_rows(rows)
    , m_publishedIcon(symbolIcon(QStringLiteral("checkmark.circle.fill")))
    , m_attentionIcon(symbolIcon(QStringLiteral("exclamationmark.triangle")))
    , m_disabledIcon(symbolIcon(QStringLiteral("minus.circle")))
{
    // The matches are made again before the rows are chosen again after a change of the source.
    connect(rows, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_matches.clear(); });
}

void DomainFilterModel::activate()
{
    if (!sourceModel()) {
        // Set before the source model, because the rows may be tested as soon as there is a
        // source, and acceptsSourceRow() refuses every row while this is false.
        m_active = true;
        setSourceModel(m_rows);
    }
}

void DomainFilterModel::setSearch(const QString& search)
{
    if (search == m_search)
        return;
    m_search = search;
    // Matches of the old search have the same size as new ones, so the size test in
    // acceptsSourceRow() would take them as current.
    m_matches.clear();
    if (isActive())
        refilter();
}

// Const because it is called from a row test; m_matches is mutable for this. The search text is
// converted once here, not for every row.
void DomainFilterModel::matchSearch() const
{
    m_rows->findMatches(caseInsensitiveSearchForm(m_search), m_matches);
}

void DomainFilterModel::setStatusFilter(const QString& filter)
{
    if (filter == m_statusFilter)
        return;
    m_statusFilter = filter;
    // Any text that is neither "Needs Attention" nor a status stays at -2 and lists everything; a
    // status replaces the code with its enum number in the loop.
    m_statusCode = filter == DomainStatusFilter::needsAttention() ? -1 : -2;
    for (DomainStatus status : DomainStatuses::allCases) {
        if (DomainStatuses::rawValue(status) == filter)
            m_statusCode = int(status);
    }
    if (isActive())
        refilter();
}

void DomainFilterModel::setSortKeys(const QList<SortKey>& keys)
{
    if (keys == m_sortKeys)
        return;
    m_sortKeys = keys;
    if (isActive())
        reorder();
}

// Keeps the earlier columns as tie breakers. From column 0 ascending, a click on 3 gives 3
// ascending, 0 ascending; a second click gives 3 descending, 0 ascending; a click on 0 then gives
// 0 ascending, 3 descending. A column outside the table changes nothing.
QList<DomainFilterModel::SortKey> DomainFilterModel::clickedHeader(QList<SortKey> keys, int column)
{
    if (column < 0 || column >= DomainTableModel::ColumnCount)
        return keys;
    if (!keys.isEmpty() && keys.first().column == column) {
        keys.first().order = keys.first().order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        return keys;
    }
    keys.removeIf([column](const SortKey& key) { return key.column == column; });
    keys.prepend(SortKey{ column, Qt::AscendingOrder });
    return keys;
}

// The number test for the status comes first, so the text search is only made when a row gets past
// it.
bool DomainFilterModel::acceptsSourceRow(int sourceRow) const
{
    if (!m_active || sourceRow < 0 || size_t(sourceRow) >= m_rows->join().rows().size())
        return false;
    if (m_statusCode != -2) {
        const DomainStatus status = m_rows->row(sourceRow).status;
        if (m_statusCode == -1 ? !DomainStatuses::needsAttention(status) : int(status) != m_statusCode)
            return false;
    }
    if (m_search.isEmpty())
        return true;
    // An empty or differently sized list means that the matches were dropped or never made. One
    // call fills them for all rows, and the following row tests only read them.
    if (m_matches.size() != m_rows->join().rows().size())
        matchSearch();
    return m_matches[size_t(sourceRow)] != 0;
}

// Returns the source rows in the order they are to be shown, before any filter: the result {2, 0,
// 1} puts source row 2 first.
std::vector<int> DomainFilterModel::sourceOrder() const
{
    if (!sourceModel())
        return {};
    std::vector<int> order(size_t(m_rows->rowCount()));
    std::iota(order.begin(), order.end(), 0);
    std::vector<std::pair<const std::vector<int>*, bool>> keys;
    for (const SortKey& key : m_sortKeys)
        keys.emplace_back(&m_rows->sortRanks(key.column), key.order == Qt::AscendingOrder);
    // Compares ranks, not texts, and goes on to the next key only on a tie. Descending turns the
    // sign around instead of reversing the list, so rows that tie on every key keep the join's
    // order in both directions.
    std::stable_sort(order.begin(), order.end(), [&keys](int left, int right) {
        for (const auto& [ranks, ascending] : keys) {
            const int c = (*ranks)[size_t(left)] - (*ranks)[size_t(right)];
            if (c != 0)
                return ascending ? c < 0 : c > 0;
        }
        return false;
    });
    return order;
}

QString DomainFilterModel::key(int row) const
{
    const QModelIndex source = mapToSource(index(row, 0));
    return source.isValid() ? m_rows->row(source.row()).key : QString();
}

// A name can be in the join and still be filtered out; mapFromSource() then gives an invalid
// index, whose row is -1.
int DomainFilterModel::rowOf(const QString& key) const
{
    const int sourceRow = m_rows->join().rowOf(key);
    if (sourceRow < 0 || !sourceModel())
        return -1;
    return mapFromSource(m_rows->index(sourceRow, 0)).row();
}

int DomainFilterModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : DomainTableModel::ColumnCount;
}

QVariant DomainFilterModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::DecorationRole && index.isValid() && index.column() == DomainTableModel::StatusColumn) {
        // The status is read as a number through its own role, so the icon does not depend on the
        // translated text. A value outside the cases falls through to the base class.
        switch (DomainStatus(OrderedFilterProxyModel::data(index, DomainTableModel::StatusRole).toInt())) {
        case DomainStatus::published:
            return m_publishedIcon;
        case DomainStatus::hostDisabled:
            return m_disabledIcon;
        case DomainStatus::noDNSRecord:
        case DomainStatus::pointsElsewhere:
        case DomainStatus::noProxyHost:
            return m_attentionIcon;
        }
    }
    // Names and records come from the servers: hidden characters are shown, and a tooltip is never markup.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        const QVariant value = OrderedFilterProxyModel::data(index, role);
        if (value.isNull())
            return value;
        // Each line is treated by itself and the line breaks are put back afterwards, so a cell or
        // tooltip with several records keeps its lines.
        QStringList lines = value.toString().split(u'\n');
        for (QString& line : lines)
            line = displayText(line);
        const QString shown = lines.join(u'\n');
        return role == Qt::DisplayRole ? QVariant(shown) : QVariant(toolTipText(shown));
    }
    return OrderedFilterProxyModel::data(index, role);
}

QVariant DomainFilterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Columns map one to one; the base class would look the column up through row 0, which an empty listing
    // does not have.
    if (orientation == Qt::Horizontal)
        return m_rows->headerData(section, orientation, role);
    return OrderedFilterProxyModel::headerData(section, orientation, role);
}

} // namespace norvane
