#pragma once

#include "proxy/proxyhost.h"

#include <QAbstractTableModel>
#include <QCollatorSortKey>
#include <QIcon>
#include <QPointer>
#include <QThreadPool>
#include <optional>
#include <vector>

namespace norvane {

class ProxyStore;

// The proxy hosts of a store as the four columns of the host list. Everything the search and the sort
// need is computed once per host when the store's list changes, so a keystroke or a header click never
// formats or collates a host again.
class HostTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        DomainColumn,
        DestinationColumn,
        SSLColumn,
        StatusColumn,
        ColumnCount,
    };

    enum Role
    {
        HostIDRole = Qt::UserRole + 1,
    };

    struct Row
    {
        ProxyHost host;
        QString domain;
        QString destination;
        // NFC forms, so that canonically equivalent texts match in the search; the domain names also
        // case-folded, so that a keystroke compares plain text instead of folding every host again. Every
        // domain name counts: they are kept one after another, each ended by a NUL.
        QString searchDomains;
        QString searchDestination;
        // Positions in the collation order of the two sortable columns (equal texts share one), so that
        // sorting compares integers.
        int domainRank = 0;
        int destinationRank = 0;
    };

    explicit HostTableModel(ProxyStore* store, QObject* parent = nullptr);
    ~HostTableModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const Row& row(int row) const { return m_rows[static_cast<size_t>(row)]; }
    // The first row whose host has this id, in the store's order.
    std::optional<int> rowForID(qint64 id) const;

    // Whether the rows of the store's latest list are still being built; the reset that takes them in follows.
    bool isBuilding() const;

private:
    void reload();
    void takeRows(std::vector<Row> rows);
    // A long list's pieces run on the pool given, the global one unless told.
    static std::vector<Row> buildRows(const QList<ProxyHost>& hosts, QThreadPool* pool = nullptr);

    QPointer<ProxyStore> m_store;
    std::vector<Row> m_rows;
    // Each change of the store's list counts one up; the rows in are of m_builtGeneration.
    quint64 m_generation = 0;
    quint64 m_builtGeneration = 0;
    // One thread of its own for the builds of long lists, which hand their pieces to a pool of their own.
    // Declared last, so that their builds are waited for before the rest goes.
    QThreadPool m_pieces;
    QThreadPool m_builder;
    QIcon m_domainIcon;
    QIcon m_enabledIcon;
    QIcon m_disabledIcon;
    QIcon m_offlineIcon;
};

} // namespace norvane
