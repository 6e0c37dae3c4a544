#pragma once

#include "domains/domainchange.h"

#include <QPointer>
#include <QWidget>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;

namespace norvane {

class BusyIndicator;
class ContentUnavailableView;
class DomainActionRunner;
class DomainFilterModel;
class DomainStore;
class ErrorLabel;

// The page of the destination "Domains": every name of every proxy host and every name a DNS record of the
// selected site sends to the proxy, with the proxy's address in its header, a status filter, and the three
// actions that make the DNS match the hosts.
class DomainsPage : public QWidget
{
    Q_OBJECT

public:
    explicit DomainsPage(DomainStore* store, QWidget* parent = nullptr);
    ~DomainsPage() override;

    // The window's search text while this page is shown.
    void setSearch(const QString& search);
    QString search() const;

    // "Create DNS Records", "Point to Proxy", "Delete DNS Records": the window shows them in its toolbar while
    // the page is displayed. Each acts on the selected rows of its status.
    QList<QAction*> toolbarActions() const;

    // Asks for an action on the given names, as the toolbar does for the selection (the inspector uses it).
    void requestAction(DomainAction action, const QStringList& names);

    // Presentation state, for the window and for tests.
    QStringList selectedKeys() const { return m_selectedKeys; }
    void setSelectedKeys(const QStringList& keys);
    QTableView* table() const { return m_table; }
    DomainFilterModel* rows() const { return m_rows; }
    DomainActionRunner* runner() const { return m_runner; }
    // The row menu for a point of the table's viewport; no actions on empty space.
    QMenu* buildContextMenu(const QPoint& viewportPosition);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildHeader();
    void buildTable();
    void buildFooter();
    void buildActions();

    void commitAddress();
    void showAddress();
    void headerClicked(int section);
    void applySortIndicator();
    void selectionChangedByUser();
    void applySelection();
    void rowsRearranged();
    void updateActions();
    // Whether either side is connecting.
    bool connecting() const;
    void connectingChanged();
    void updateFooter();
    void runFinished(DomainAction action, const DomainRunResult& result);
    QStringList selectedOfStatus(DomainAction action) const;

    QPointer<DomainStore> m_store;
    DomainFilterModel* m_rows = nullptr;
    DomainActionRunner* m_runner = nullptr;
    QStringList m_selectedKeys;
    bool m_updatingSelection = false;
    QString m_lastRun;

    QLineEdit* m_ipv4 = nullptr;
    QLineEdit* m_ipv6 = nullptr;
    QLabel* m_origin = nullptr;
    QPushButton* m_useDefault = nullptr;
    ErrorLabel* m_addressError = nullptr;
    QComboBox* m_filter = nullptr;
    BusyIndicator* m_busy = nullptr;
    QTableView* m_table = nullptr;
    ContentUnavailableView* m_emptyState = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_footerStatus = nullptr;

    QAction* m_createAction = nullptr;
    QAction* m_pointAction = nullptr;
    QAction* m_deleteAction = nullptr;
};

} // namespace norvane
