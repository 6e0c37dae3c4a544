#include "dnsrecordtablemodel.h"

#include "collation.h"
#include "icons.h"
#include "unifistore.h"

namespace norvane {

DNSRecordTableModel::DNSRecordTableModel(UniFiStore* store, QObject* parent)
    : QAbstractTableModel(parent)
    , m_store(store)
    , m_enabledIcon(symbolIcon(QStringLiteral("checkmark.circle")))
    , m_disabledIcon(symbolIcon(QStringLiteral("minus.circle")))
{
    connect(m_store, &UniFiStore::recordsChanged, this, [this] {
        beginResetModel();
        reload();
        endResetModel();
    });
    reload();
}

DNSRecordTableModel::~DNSRecordTableModel() = default;

void DNSRecordTableModel::reload()
{
    const QCollator& collator = standardCollator();
    const QList<DNSRecord>& records = m_store->records();
    m_rows.clear();
    m_rows.reserve(records.size());
    for (const DNSRecord& record : records) {
        const QString domainName = record.domainName();
        const QString recordType = record.recordType();
        const QString value = record.value();
        m_rows.push_back(Row{
            record.id,
            domainName,
            recordType,
            value,
            record.ttlSeconds ? QString::number(*record.ttlSeconds) + QStringLiteral(" s") : QStringLiteral("—"),
            record.enabled,
            record.kind().has_value(),
            collator.sortKey(domainName),
            collator.sortKey(recordType),
            collator.sortKey(value),
        });
    }
}

int DNSRecordTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DNSRecordTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DNSRecordTableModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case DomainColumn:
            return row.domainName;
        case TypeColumn:
            return row.recordType;
        case ValueColumn:
            return row.value;
        case TTLColumn:
            return row.ttl;
        case StatusColumn:
            return row.enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled");
        }
        break;
    case Qt::ToolTipRole:
        if (index.column() == DomainColumn)
            return row.domainName;
        if (index.column() == ValueColumn)
            return row.value;
        break;
    case Qt::DecorationRole:
        if (index.column() == StatusColumn)
            return row.enabled ? m_enabledIcon : m_disabledIcon;
        break;
    case RecordIDRole:
        return row.id;
    case EditableRole:
        return row.editable;
    }
    return {};
}

QVariant DNSRecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case DomainColumn:
        return QStringLiteral("Domain");
    case TypeColumn:
        return QStringLiteral("Type");
    case ValueColumn:
        return QStringLiteral("Value");
    case TTLColumn:
        return QStringLiteral("TTL");
    case StatusColumn:
        return QStringLiteral("Status");
    }
    return {};
}

bool DNSRecordTableModel::isSortable(int column)
{
    return column == DomainColumn || column == TypeColumn || column == ValueColumn;
}

QString DNSRecordTableModel::recordID(int row) const
{
    if (row < 0 || size_t(row) >= m_rows.size())
        return {};
    return m_rows[size_t(row)].id;
}

bool DNSRecordTableModel::matches(int row, const QString& search) const
{
    if (search.isEmpty())
        return true;
    const Row& r = m_rows[size_t(row)];
    return localizedCaseInsensitiveContains(r.domainName, search) || localizedCaseInsensitiveContains(r.value, search);
}

int DNSRecordTableModel::compare(int leftRow, int rightRow, int column) const
{
    const Row& left = m_rows[size_t(leftRow)];
    const Row& right = m_rows[size_t(rightRow)];
    switch (column) {
    case DomainColumn:
        return left.domainKey.compare(right.domainKey);
    case TypeColumn:
        return left.typeKey.compare(right.typeKey);
    case ValueColumn:
        return left.valueKey.compare(right.valueKey);
    }
    return 0;
}

} // namespace norvane
