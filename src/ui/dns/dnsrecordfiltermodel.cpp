#include "dns/dnsrecordfiltermodel.h"

#include "common/collation.h"
#include "dns/dnsrecordtablemodel.h"

#include <algorithm>
#include <numeric>

namespace norvane {

DNSRecordFilterModel::DNSRecordFilterModel(DNSRecordTableModel* source, QObject* parent)
    : QAbstractProxyModel(parent)
    , m_source(source)
{
    QAbstractProxyModel::setSourceModel(source);
    // The table model only ever resets; anything else from it is taken as a reset as well.
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, &DNSRecordFilterModel::beginResetModel);
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        sortSourceRows();
        selectRows();
        endResetModel();
    });
    const auto reset = [this] {
        beginResetModel();
        sortSourceRows();
        selectRows();
        endResetModel();
    };
    connect(source, &QAbstractItemModel::rowsInserted, this, reset);
    connect(source, &QAbstractItemModel::rowsRemoved, this, reset);
    connect(source, &QAbstractItemModel::rowsMoved, this, reset);
    connect(source, &QAbstractItemModel::dataChanged, this, [this] { relayout(true); });
    sortSourceRows();
    selectRows();
}

void DNSRecordFilterModel::setSortKeys(const QList<SortKey>& keys)
{
    if (keys == m_sortKeys)
        return;
    m_sortKeys = keys;
    relayout(true);
}

void DNSRecordFilterModel::setSearch(const QString& search)
{
    if (search == m_search)
        return;
    m_search = search;
    relayout(false);
}

void DNSRecordFilterModel::sortSourceRows()
{
    m_order.resize(size_t(m_source->rowCount()));
    std::iota(m_order.begin(), m_order.end(), 0);
    std::stable_sort(m_order.begin(), m_order.end(), [this](int left, int right) {
        for (const SortKey& key : std::as_const(m_sortKeys)) {
            const int order = m_source->compare(left, right, key.column);
            if (order != 0)
                return key.order == Qt::AscendingOrder ? order < 0 : order > 0;
        }
        return false;
    });
}

void DNSRecordFilterModel::selectRows()
{
    std::vector<char> matches;
    m_source->findMatches(caseInsensitiveSearchForm(m_search), matches);
    m_proxyToSource.clear();
    m_proxyToSource.reserve(m_order.size());
    m_sourceToProxy.assign(m_order.size(), -1);
    for (const int row : m_order) {
        if (!matches[size_t(row)])
            continue;
        m_sourceToProxy[size_t(row)] = int(m_proxyToSource.size());
        m_proxyToSource.push_back(row);
    }
}

void DNSRecordFilterModel::relayout(bool resort)
{
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> sourceRows;
    sourceRows.reserve(size_t(before.size()));
    for (const QModelIndex& index : before)
        sourceRows.push_back(m_proxyToSource[size_t(index.row())]);

    if (resort)
        sortSourceRows();
    selectRows();

    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int row = m_sourceToProxy[size_t(sourceRows[size_t(i)])];
        after.append(row < 0 ? QModelIndex() : index(row, before[i].column()));
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QString DNSRecordFilterModel::recordID(int row) const
{
    if (row < 0 || size_t(row) >= m_proxyToSource.size())
        return {};
    return m_source->recordID(m_proxyToSource[size_t(row)]);
}

int DNSRecordFilterModel::rowOf(const QString& recordID) const
{
    const int sourceRow = m_source->rowOf(recordID);
    return sourceRow < 0 ? -1 : m_sourceToProxy[size_t(sourceRow)];
}

QModelIndex DNSRecordFilterModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex DNSRecordFilterModel::parent(const QModelIndex&) const
{
    return {};
}

QModelIndex DNSRecordFilterModel::sibling(int row, int column, const QModelIndex&) const
{
    return index(row, column);
}

int DNSRecordFilterModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_proxyToSource.size());
}

int DNSRecordFilterModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_source->columnCount();
}

bool DNSRecordFilterModel::hasChildren(const QModelIndex& parent) const
{
    return !parent.isValid() && rowCount() > 0;
}

QVariant DNSRecordFilterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Columns map one to one; the base class would look the column up through row 0, which an empty
    // listing does not have.
    if (orientation == Qt::Horizontal)
        return m_source->headerData(section, orientation, role);
    return QAbstractProxyModel::headerData(section, orientation, role);
}

QModelIndex DNSRecordFilterModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || proxyIndex.model() != this || size_t(proxyIndex.row()) >= m_proxyToSource.size())
        return {};
    return m_source->index(m_proxyToSource[size_t(proxyIndex.row())], proxyIndex.column());
}

QModelIndex DNSRecordFilterModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.model() != m_source)
        return {};
    const size_t row = size_t(sourceIndex.row());
    if (row >= m_sourceToProxy.size() || m_sourceToProxy[row] < 0)
        return {};
    return index(m_sourceToProxy[row], sourceIndex.column());
}

} // namespace norvane
