#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <vector>

namespace norvane {

class UniFiStore;

// The store's DNS records as table rows (Domain, Type, Value, TTL, Status). The display texts, their
// search form and each sortable column's position in the localized standard order are computed once per
// record when the store publishes a new list, so sorting compares integers and a keystroke only scans.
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

    // An inactive model has no rows and builds none when the store publishes a list; a page that is not
    // shown yet costs nothing until setActive(true) builds its rows.
    explicit DNSRecordTableModel(UniFiStore* store, QObject* parent = nullptr, bool active = true);
    ~DNSRecordTableModel() override;

    bool isActive() const { return m_active; }
    void setActive(bool active);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static bool isSortable(int column);

    QString recordID(int row) const;
    // The row of a record id, or -1.
    int rowOf(const QString& recordID) const;

    // Marks (1) every row whose Domain or Value text contains a search text given in
    // caseInsensitiveSearchForm() (collation.h), in one
    // scan over all rows' texts laid end to end.
    void findMatches(const QString& foldedSearch, std::vector<char>& rows) const;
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
        // Why the record as the gateway sent it cannot be saved unchanged; empty when it can.
        QString problem;
        // Positions in the collation order of each sortable column; equal texts share one.
        int domainRank = 0;
        int typeRank = 0;
        int valueRank = 0;
    };

    void reload();

    UniFiStore* m_store = nullptr;
    bool m_active = true;
    std::vector<Row> m_rows;
    QHash<QString, int> m_rowOfID;
    // Every row's Domain and Value texts in caseInsensitiveSearchForm(), each followed by a NUL, and where each row
    // starts.
    QString m_searchText;
    std::vector<qsizetype> m_searchStarts;
    QIcon m_enabledIcon;
    QIcon m_disabledIcon;
};

} // namespace norvane
