/*
 * Presents a collection's records as table rows, then filters and sorts them for the list page.
 * NginxTableModel keeps no copy of the records: a row number is the record's position in the
 * collection, and cells are read from there when asked for. Its columns are the fields marked as
 * columns, followed by a status column where the kind can be toggled. NginxFilterModel tests rows
 * by their enabled state and shown text, and sorts by SortRole, whose keys the source model caches
 * until the records or certificates change.
 */
#include "proxy/nginxtablemodel.h"

#include "proxy/nginxcollection.h"
#include "proxy/proxystore.h"
#include "widgets/displaytext.h"
#include "widgets/theme.h"

#include <QBrush>
#include <QGuiApplication>

namespace norvane {

// An id of 0 means no certificate. A certificate without a nice name is shown by its domains, such
// as "a.example, b.example", and an id the store does not list, or a null store, falls back to the
// number itself, so 7 gives "7".
QString certificateText(const ProxyStore* store, qint64 id)
{
    if (id == 0)
        return QCoreApplication::translate("norvane::NginxField", "None");
    if (store)
        for (const ProxyCertificate& certificate : store->certificates())
            if (certificate.id == id)
                return certificate.niceName.isEmpty() ? certificate.domainNames.join(QStringLiteral(", "))
                                                      : certificate.niceName;
    return QString::number(id);
}

NginxTableModel::NginxTableModel(NginxCollectionBase* collection, const ProxyStore* store, QObject* parent)
    : QAbstractTableModel(parent)
    , m_collection(collection)
    , m_store(store)
{
    for (const NginxField& field : collection->fields())
        if (field.column)
            m_columns.append(field);
    QObject::connect(collection, &NginxCollectionBase::itemsChanged, this, [this] {
        beginResetModel();
        // The keys must go before endResetModel(), because the filter model sorts again on that
        // signal and would otherwise read keys of the old rows.
        m_sortKeys.clear();
        endResetModel();
    });
    // A certificate column sorts by the certificate's name.
    if (store)
        QObject::connect(store, &ProxyStore::certificatesChanged, this, [this] { m_sortKeys.clear(); });
}

// A valid parent means a cell, and cells have no children in a flat table.
int NginxTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_collection ? 0 : int(m_collection->size());
}

int NginxTableModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_collection)
        return 0;
    return int(m_columns.size()) + (m_collection->canToggle() ? 1 : 0);
}

// The status column comes right after the field columns: with three of them it is column 3 of 4.
// Otherwise the result is -1, which no valid index matches.
int NginxTableModel::statusColumn() const
{
    return m_collection && m_collection->canToggle() ? int(m_columns.size()) : -1;
}

std::optional<int> NginxTableModel::rowForID(qint64 id) const
{
    if (!m_collection)
        return std::nullopt;
    const int row = m_collection->indexOf(id);
    return row < 0 ? std::nullopt : std::optional<int>(row);
}

QVariant NginxTableModel::data(const QModelIndex& index, int role) const
{
    if (!m_collection || !index.isValid() || index.row() >= m_collection->size())
        return {};
    // Sorting and status filtering ask for these roles row by row, so they are answered before the
    // record's whole value map is fetched.
    if (role == SortRole)
        return sortKey(index.row(), index.column());
    if (role == EnabledRole)
        return m_collection->enabledAt(index.row());
    const QVariantMap values = m_collection->valuesAt(index.row());
    if (role == IDRole)
        return values.value(QStringLiteral("id"));
    // A record the server sent with a value out of range is drawn in the warning colour and says why, as a
    // proxy host is.
    const QString problem = m_collection->rangeProblem(values);
    // Decided before the column is looked at, so the whole row takes the error colour, and a
    // status cell that is also offline shows that colour and not the warning one.
    if (!problem.isEmpty() && role == Qt::ForegroundRole)
        return QBrush(errorTextColor(QGuiApplication::palette()));
    if (!problem.isEmpty() && role == Qt::AccessibleDescriptionRole)
        return problem;
    if (index.column() == statusColumn()) {
        // Enabled, but nginx refused its configuration, as a proxy host shows it.
        if (NginxCollectionBase::isOffline(values)) {
            const QString error = values.value(NginxCollectionBase::nginxErrorKey).toString();
            if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
                return tr("Offline");
            if (role == Qt::ForegroundRole)
                return QBrush(warningTextColor(QGuiApplication::palette()));
            if (role == Qt::ToolTipRole && !error.isEmpty())
                return toolTipText(error);
            return {};
        }
        const bool enabled = m_collection->enabledAt(index.row());
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return enabled ? tr("Enabled") : tr("Disabled");
        return {};
    }
    // at() must not be called past the end of the list, so a column beyond the fields stops here.
    if (index.column() >= m_columns.size())
        return {};
    const NginxField& field = m_columns.at(index.column());
    const QVariant value = values.value(field.key);
    const QString text = field.type == NginxField::Type::Certificate ? certificateText(m_store, value.toLongLong())
                                                                     : field.displayText(value);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // Server data: hidden characters made visible.
        return displayText(text);
    case Qt::ToolTipRole:
        return QString(toolTipText(text) + toolTipText(problem));
    default:
        return {};
    }
}

// Builds the keys of a whole column on the first request, so the many comparisons of a sort do not
// format the same texts again. The cache is cleared only by the two signals connected in the
// constructor; records that change without itemsChanged would keep their old keys.
QVariant NginxTableModel::sortKey(int row, int column) const
{
    if (column < 0 || column >= columnCount())
        return {};
    // Holds after a clear, when the size is 0, and gives each column an empty list that means "not
    // built yet".
    if (m_sortKeys.size() != size_t(columnCount()))
        m_sortKeys.assign(size_t(columnCount()), {});
    std::vector<QVariant>& keys = m_sortKeys[size_t(column)];
    if (keys.empty()) {
        const int rows = rowCount();
        keys.reserve(size_t(rows));
        for (int r = 0; r < rows; ++r) {
            if (column == statusColumn()) {
                // Enabled gets the smaller key, so an ascending sort lists enabled records first.
                keys.push_back(m_collection->enabledAt(r) ? 0 : 1);
                continue;
            }
            const NginxField& field = m_columns.at(column);
            const QVariant value = m_collection->valuesAt(r).value(field.key);
            // Numbers stay numbers, so 80 sorts before 443, which as text would come the other way
            // round. A certificate's value is a number too, but is left out here to sort by its
            // name.
            if (field.type != NginxField::Type::Certificate && value.typeId() == QMetaType::LongLong)
                keys.push_back(value.toLongLong());
            else
                keys.push_back((field.type == NginxField::Type::Certificate
                                    ? certificateText(m_store, value.toLongLong())
                                    : field.displayText(value))
                                   .toLower());
        }
    }
    return size_t(row) < keys.size() ? keys[size_t(row)] : QVariant();
}

QVariant NginxTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == statusColumn())
        return tr("Status");
    return section >= 0 && section < m_columns.size() ? m_columns.at(section).label : QVariant();
}

NginxFilterModel::NginxFilterModel(NginxTableModel* source, QObject* parent)
    : QSortFilterProxyModel(parent)
{
    // Sorting goes by the cached keys and not by the shown text, and rows are sorted and filtered
    // again as the source changes.
    setSourceModel(source);
    setSortRole(NginxTableModel::SortRole);
    setDynamicSortFilter(true);
}

void NginxFilterModel::setSearch(const QString& search)
{
    if (search == m_search)
        return;
    m_search = search;
    // Rows leave and return through removal and insertion signals and not a reset, so whoever
    // tracks a selection must restore it after this call.
    invalidateFilter();
}

void NginxFilterModel::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    invalidateFilter();
}

// A row must pass the status test and the search. The status test reads EnabledRole, which ignores
// the column, so a row that shows "Offline" is still sorted in by its enabled flag.
bool NginxFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QModelIndex first = sourceModel()->index(sourceRow, 0, sourceParent);
    if (m_status != Status::All) {
        const bool enabled = first.data(NginxTableModel::EnabledRole).toBool();
        // With Disabled chosen the right side is false, so only rows with enabled false pass.
        if (enabled != (m_status == Status::Enabled))
            return false;
    }
    const QString needle = m_search.trimmed();
    if (needle.isEmpty())
        return true;
    // One matching column is enough. The text compared is the one shown, the status column
    // included, so a search can also find a row by its status word or by a certificate's name.
    for (int column = 0; column < sourceModel()->columnCount(); ++column)
        if (sourceModel()
                ->index(sourceRow, column, sourceParent)
                .data()
                .toString()
                .contains(needle, Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace norvane
