#pragma once

#include <QAbstractTableModel>
#include <QCollatorSortKey>
#include <QIcon>

#include <vector>

namespace norvane {

class UniFiStore;

// The store's DNS records as table rows (Domain, Type, Value, TTL, Status). The display texts and the
// collation keys of the sortable columns are computed once per record when the store publishes a new
// list, so sorting and searching large sites never rebuild them per comparison.
class DNSRecordTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        DomainColumn,
        TypeColumn,
        ValueColumn,
        TTLColumn,
        StatusColumn,
        ColumnCount,
    };
    enum Role
    {
        RecordIDRole = Qt::UserRole + 1,
        EditableRole,
    };

    explicit DNSRecordTableModel(UniFiStore* store, QObject* parent = nullptr);
    ~DNSRecordTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static bool isSortable(int column);

    QString recordID(int row) const;
    // Search over the Domain and Value texts only.
    bool matches(int row, const QString& search) const;
    // Localized standard order of a sortable column; negative, zero or positive.
    int compare(int leftRow, int rightRow, int column) const;

private:
    struct Row
    {
        QString id;
        QString domainName;
        QString recordType;
        QString value;
        QString ttl;
        bool enabled = false;
        bool editable = false;
        QCollatorSortKey domainKey;
        QCollatorSortKey typeKey;
        QCollatorSortKey valueKey;
    };

    void reload();

    UniFiStore* m_store = nullptr;
    std::vector<Row> m_rows;
    QIcon m_enabledIcon;
    QIcon m_disabledIcon;
};

} // namespace norvane
