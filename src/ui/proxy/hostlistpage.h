#pragma once

#include "proxy/hostfilterproxymodel.h"
#include "proxy/proxyhost.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;
class QMenu;
class QTableView;

namespace norvane {

class BusyIndicator;
class ContentUnavailableView;
class HostTableModel;
class ProxyStore;

// The page of the proxy hosts: the status filter bar, the searchable, sortable host table and the status
// bar with the count and sync texts. It holds the list's search, filter, selection and sort order; the
// window sets the search from its field, hears of a new selection and hands the requests on to the sheets.
class HostListPage : public QWidget
{
    Q_OBJECT

public:
    explicit HostListPage(ProxyStore* store, QWidget* parent = nullptr);
    ~HostListPage() override;

    void setSearch(const QString& search);
    void setFilter(const QString& filter);
    void setSelectedID(std::optional<qint64> id);
    void setSortOrder(const QList<HostSortKey>& sortOrder);

    QString search() const;
    QString filter() const;
    std::optional<qint64> selectedID() const { return m_selectedID; }
    // The host of the store whose id is selected; none without a selection or once the host is gone.
    std::optional<ProxyHost> selectedHost() const;
    QList<HostSortKey> sortOrder() const;

    QTableView* table() const { return m_table; }
    HostFilterProxyModel* proxyModel() const { return m_proxy; }
    // The row menu that is open, if any.
    QMenu* contextMenu() const;
    // Builds and opens the row menu for a point of the table's viewport; none over empty space.
    QMenu* openContextMenu(const QPoint& viewportPos);

    static QString demoSyncText();

Q_SIGNALS:
    void selectedIDChanged(std::optional<qint64> id);
    void editHostRequested(const norvane::ProxyHost& host);
    void toggleHostRequested(const norvane::ProxyHost& host);
    void deleteHostRequested(const norvane::ProxyHost& host);

private:
    std::optional<ProxyHost> storeHost(qint64 id) const;
    std::optional<qint64> idAt(const QModelIndex& proxyIndex) const;
    void headerClicked(int section);
    void selectionChangedByUser();
    void applySelection();
    void applySortIndicator();
    void updateDerived();
    void updateSyncText();

    QPointer<ProxyStore> m_store;
    HostTableModel* m_model = nullptr;
    HostFilterProxyModel* m_proxy = nullptr;
    QComboBox* m_filter = nullptr;
    BusyIndicator* m_busy = nullptr;
    QTableView* m_table = nullptr;
    ContentUnavailableView* m_placeholder = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_sync = nullptr;
    QPointer<QMenu> m_contextMenu;
    std::optional<qint64> m_selectedID;
    bool m_syncingSelection = false;
};

} // namespace norvane
