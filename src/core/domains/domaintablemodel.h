#pragma once

#include "domains/domainjoin.h"

#include <QAbstractTableModel>
#include <QCollatorSortKey>
#include <QHash>
#include <QPointer>
#include <array>
#include <vector>

namespace norvane {

class ProxyAddressSource;
class ProxyStore;
class UniFiStore;

// The rows of the Domains page (Domain, Proxy Host, DNS Record, Status) over the proxy store's hosts, the UniFi
// store's records of the selected site and the proxy's address. Every change of any of them resets the rows.
// What searching and sorting need beyond the join (search texts, collation positions) is made on first use
// after a change, so rows that are only counted for the sidebar cost the join alone.
class DomainTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        DomainColumn,
        ProxyHostColumn,
        DNSRecordColumn,
        StatusColumn,
        ColumnCount,
    };
    enum Role
    {
        // The row's name in domainKey() form.
        KeyRole = Qt::UserRole + 1,
        // The DomainStatus as an int.
        StatusRole,
    };

    DomainTableModel(ProxyStore* proxy, UniFiStore* unifi, ProxyAddressSource* address, QObject* parent = nullptr);
    ~DomainTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const DomainJoin& join() const { return m_join; }
    const DomainRow& row(int row) const { return m_join.rows()[size_t(row)]; }
    // The rows whose status asks for something to be done (the sidebar badge).
    int attentionCount() const { return m_attentionCount; }
    // The Proxy Host column: the serving host's destination, with the wildcard name it serves the row by.
    QString hostText(int row) const;
    // What the Status column's tooltip says: why the row has its status.
    QString statusNote(int row) const;

    // Marks (1) every row whose Domain, Proxy Host or DNS Record text contains a search text given in
    // caseInsensitiveSearchForm() (collation.h).
    void findMatches(const QString& foldedSearch, std::vector<char>& rows) const;
    // Each row's position in the localized standard order of a column's texts (Status: the order of
    // DomainStatus); equal texts share one. Made on first use after a change.
    const std::vector<int>& sortRanks(int column) const;

    // Whether the store's latest host list is still being taken in: a long list's names are indexed on the
    // thread pool first, and the rows are those of the list before until then.
    bool isJoining() const;

Q_SIGNALS:
    void attentionCountChanged(int count);

private:
    void reloadHosts();
    void reloadRecords();
    void rowsChanged();
    QString displayText(int row, int column) const;

    QPointer<ProxyStore> m_proxy;
    QPointer<UniFiStore> m_unifi;
    QPointer<ProxyAddressSource> m_address;
    DomainJoin m_join;
    quint64 m_hostsGeneration = 0;
    quint64 m_joinedGeneration = 0;
    int m_attentionCount = 0;

    // Made on first use after the rows changed.
    mutable std::vector<QString> m_hostTexts;
    mutable std::vector<char> m_hostTextMade;
    mutable std::array<std::vector<int>, ColumnCount> m_ranks;
    mutable std::array<bool, ColumnCount> m_ranked{};
    mutable QString m_searchText;
    mutable std::vector<qsizetype> m_searchStarts;
    mutable bool m_searchTextMade = false;
    // The names' positions and collation keys outlive a change of the rows: after a change that brings no new
    // name the positions still order the rows, and otherwise only new names are collated.
    mutable QHash<QString, int> m_domainRankOf;
    mutable QHash<QString, QCollatorSortKey> m_domainSortKeys;
};

} // namespace norvane
