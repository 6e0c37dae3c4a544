/*
 * Keeps two row tables, proxy to source and the inverse with -1 for rows not listed, and answers
 * index and mapping calls from them. Rebuilding stores the subclass's permutation in m_order and
 * then runs the selection that fills both tables; a filter change runs the selection alone and
 * reuses the stored order. Layout and data changes are wrapped in layout signals that carry
 * persistent indexes over by source row, while inserted, removed or moved source rows lead to a
 * full model reset.
 */
#include "widgets/orderedfilterproxymodel.h"

#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>

namespace norvane {

OrderedFilterProxyModel::OrderedFilterProxyModel(QObject* parent)
    : QAbstractProxyModel(parent)
{
}

void OrderedFilterProxyModel::setSourceModel(QAbstractItemModel* source)
{
    beginResetModel();
    // This has to happen while sourceModel() still returns the old model; otherwise its signals
    // would go on rebuilding this proxy after the switch.
    if (sourceModel())
        sourceModel()->disconnect(this);
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        // The table models only ever reset; anything else from them is treated like a reset as well.
        const auto reset = [this] {
            beginResetModel();
            rebuild();
            endResetModel();
        };
        connect(source, &QAbstractItemModel::modelReset, this, reset);
        connect(source, &QAbstractItemModel::rowsInserted, this, reset);
        connect(source, &QAbstractItemModel::rowsRemoved, this, reset);
        connect(source, &QAbstractItemModel::rowsMoved, this, reset);
        connect(source, &QAbstractItemModel::layoutChanged, this, [this] { relayout(true); });
        connect(source, &QAbstractItemModel::dataChanged, this, [this] {
            // A changed value can move or hide its row, so the layout is redone first and the
            // whole listing is then reported as changed, because the range in source rows no
            // longer says where the rows are listed.
            relayout(true);
            if (rowCount() > 0)
                Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        });
        connect(source, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    }
    rebuild();
    endResetModel();
}

void OrderedFilterProxyModel::rebuild()
{
    m_order = sourceModel() ? sourceOrder() : std::vector<int>();
    select();
}

void OrderedFilterProxyModel::select()
{
    const int sourceRows = sourceModel() ? sourceModel()->rowCount() : 0;
    // Runs before acceptsEveryRow() and before the first row is tested, so both can rely on what
    // it worked out.
    if (sourceModel())
        prepareFilter();
    m_proxyToSource.clear();
    m_proxyToSource.reserve(m_order.size());
    m_sourceToProxy.assign(static_cast<size_t>(sourceRows), -1);
    if (sourceModel() && acceptsEveryRow()) {
        for (const int row : m_order) {
            // A row number outside the source is skipped, as it would index past the end of
            // m_sourceToProxy.
            if (row < 0 || row >= sourceRows)
                continue;
            m_sourceToProxy[static_cast<size_t>(row)] = static_cast<int>(m_proxyToSource.size());
            m_proxyToSource.push_back(row);
        }
        return;
    }
    // From this many rows a filter that allows it tests them in pieces side by side.
    constexpr int parallelRows = 8192;
    // One char per row rather than std::vector<bool>, whose packed bits would make threads writing
    // neighbouring rows race on the same word.
    std::vector<char> accepted;
    const bool parallel = sourceModel() && sourceRows >= parallelRows && acceptsRowsInParallel();
    if (parallel) {
        accepted.resize(static_cast<size_t>(sourceRows));
        std::vector<int> starts;
        // Pieces are 2048 rows long: 10000 rows give the starts 0, 2048, 4096, 6144 and 8192, and
        // the last piece ends at 10000.
        for (int begin = 0; begin < sourceRows; begin += parallelRows / 4)
            starts.push_back(begin);
        // Blocks until all pieces are done, so the captured locals stay valid and the flags are
        // complete before they are read below. Flags are stored by source row, so the order in
        // which pieces finish does not matter.
        QtConcurrent::blockingMap(starts, [&](int begin) {
            const int end = std::min(sourceRows, begin + parallelRows / 4);
            for (int row = begin; row < end; ++row)
                accepted[static_cast<size_t>(row)] = acceptsSourceRow(row) ? 1 : 0;
        });
    }
    // Walks the permutation, not the source, so the listing keeps its order. With m_order {2, 0,
    // 1} and row 0 rejected, m_proxyToSource becomes {2, 1} and m_sourceToProxy {-1, 1, 0}.
    for (const int row : m_order) {
        if (row < 0 || row >= sourceRows || !(parallel ? accepted[static_cast<size_t>(row)] : acceptsSourceRow(row)))
            continue;
        m_sourceToProxy[static_cast<size_t>(row)] = static_cast<int>(m_proxyToSource.size());
        m_proxyToSource.push_back(row);
    }
}

void OrderedFilterProxyModel::relayout(bool newOrder)
{
    // Must come before the persistent indexes are read: views and selection models may create
    // theirs in answer to this signal.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> sourceRows;
    sourceRows.reserve(static_cast<size_t>(before.size()));
    // Source rows are noted now, because the selection below overwrites m_proxyToSource.
    for (const QModelIndex& index : before)
        sourceRows.push_back(m_proxyToSource[static_cast<size_t>(index.row())]);

    // A new order is asked for and then filtered; the same order is only filtered again.
    if (newOrder)
        rebuild();
    else
        select();

    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const size_t source = static_cast<size_t>(sourceRows[static_cast<size_t>(i)]);
        // A source row that is no longer listed, or lies beyond the new row count, turns its
        // persistent indexes invalid, so a selection on it is dropped.
        const int row = source < m_sourceToProxy.size() ? m_sourceToProxy[source] : -1;
        after.append(row < 0 ? QModelIndex() : index(row, before[i].column()));
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void OrderedFilterProxyModel::refilter()
{
    relayout(false);
}

void OrderedFilterProxyModel::reorder()
{
    relayout(true);
}

QModelIndex OrderedFilterProxyModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex OrderedFilterProxyModel::parent(const QModelIndex&) const
{
    return {};
}

QModelIndex OrderedFilterProxyModel::sibling(int row, int column, const QModelIndex&) const
{
    return index(row, column);
}

int OrderedFilterProxyModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_proxyToSource.size());
}

int OrderedFilterProxyModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

bool OrderedFilterProxyModel::hasChildren(const QModelIndex& parent) const
{
    return !parent.isValid() && rowCount() > 0;
}

QVariant OrderedFilterProxyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Columns map one to one; the base class would look the column up through row 0, which an empty
    // listing does not have.
    if (orientation == Qt::Horizontal)
        return sourceModel() ? sourceModel()->headerData(section, orientation, role) : QVariant();
    // For vertical headers the base class maps the section to its source row, so a row keeps its
    // header wherever it is listed.
    return QAbstractProxyModel::headerData(section, orientation, role);
}

QModelIndex OrderedFilterProxyModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel() || proxyIndex.model() != this)
        return {};
    return sourceModel()->index(m_proxyToSource[static_cast<size_t>(proxyIndex.row())], proxyIndex.column());
}

QModelIndex OrderedFilterProxyModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.model() != sourceModel())
        return {};
    const size_t row = static_cast<size_t>(sourceIndex.row());
    // The tables may be older than the source while it is announcing a change, so the row is
    // checked against their size too.
    if (row >= m_sourceToProxy.size() || m_sourceToProxy[row] < 0)
        return {};
    return index(m_sourceToProxy[row], sourceIndex.column());
}

} // namespace norvane
