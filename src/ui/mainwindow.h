#pragma once

#include "destination.h"
#include "proxy/hostfilterproxymodel.h"
#include "proxy/proxyhost.h"

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <memory>
#include <optional>
#include <utility>

class QAction;
class QLineEdit;
class QMessageBox;
class QSettings;
class QSplitter;
class QStackedWidget;
class QTableView;
class QToolBar;

namespace norvane {

class ActivityTable;
class CertificateTable;
class ConnectionSheet;
class DomainStore;
class DomainsPage;
class HostEditor;
class HostInspector;
class HostListPage;
class ProxyStore;
class ServerOverview;
class Sidebar;
class UniFiDNSView;
class UniFiStore;

// The application's window: the sidebar of destinations, the page of the selected destination and, on
// the host page, the inspector. It owns both stores and all window state, and it presents the sheets,
// the error alert and the delete confirmation.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // settings: the store both sides keep their demo data and addresses in; nullptr means the application's.
    explicit MainWindow(QSettings* settings = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    ProxyStore* proxyStore() const { return m_store; }
    UniFiStore* unifiStore() const { return m_unifi; }
    DomainStore* domainStore() const { return m_domains; }

    std::optional<Destination> destination() const { return m_destination; }
    void setDestination(std::optional<Destination> destination);
    QString search() const { return m_search; }
    QString dnsSearch() const { return m_dnsSearch; }
    QString domainSearch() const { return m_domainSearch; }
    QString filter() const { return m_filter; }
    std::optional<qint64> selectedID() const { return m_selectedID; }
    void setSelectedID(std::optional<qint64> id);
    QList<HostSortKey> sortOrder() const { return m_sortOrder; }
    // The host of the store whose id is selected, looked up in the full list.
    std::optional<ProxyHost> selectedHost() const;
    bool showInspector() const { return m_showInspector; }
    bool isInspectorPresented() const;

    // The window actions.
    void openConnection();
    void newHost();
    void editHost(const ProxyHost& host);
    void editSelectedHost();
    void toggleHost(const ProxyHost& host);
    void askToDeleteHost(const ProxyHost& host);
    void refresh();
    void toggleInspector();

    // What is open right now, for whoever needs to answer it.
    HostEditor* hostEditor() const;
    bool isCreating() const { return m_creating; }
    ConnectionSheet* connectionSheet() const;
    QMessageBox* errorAlert() const;
    QMessageBox* deleteConfirmation() const;

    // The host "Add Proxy Host" starts from.
    static ProxyHost blankHost();
    // "Delete " + domain + "?", with "host" in place of the domain when there is none.
    static QString deleteTitle(const std::optional<ProxyHost>& host);
    // Whether the start-up reconnection runs: not inside a design-time preview host.
    static bool shouldRestoreAtStart();

    // The settings keys of the window's own layout, beside the application's.
    static QString geometryKey();
    static QString sidebarWidthKey();
    static QString inspectorWidthKey();
    static QString hostColumnsKey();
    static QString certificateColumnsKey();
    static QString activityColumnsKey();
    // Writes the window's size, position, pane widths and column widths to the settings store.
    void saveViewState();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    QMenu* createPopupMenu() override;

private:
    void buildToolbar();
    void buildMenus();
    void buildKeyboard();
    void buildDomainsPage();
    void restoreViewState();
    void applyPaneWidths();
    void rememberPaneWidths();
    // Each table whose column widths the window keeps, with its settings key.
    std::array<std::pair<QTableView*, QString>, 3> columnTables() const;
    void focusSearchField();
    void updatePage();
    void updateToolbar();
    void updateTitle();
    void updateSidebar();
    void updateInspector();
    void updateSearchField();
    void updateCertificates();
    void updateActivity();
    void showErrorIfNeeded();
    void searchEdited(const QString& text);

    std::unique_ptr<QSettings> m_ownSettings;
    QSettings* m_settings = nullptr;
    ProxyStore* m_store = nullptr;
    UniFiStore* m_unifi = nullptr;
    DomainStore* m_domains = nullptr;

    // Window state.
    std::optional<Destination> m_destination = Destination::hosts;
    QString m_search;
    QString m_dnsSearch;
    QString m_domainSearch;
    QString m_filter = HostStatusFilter::all();
    std::optional<qint64> m_selectedID;
    QList<HostSortKey> m_sortOrder{ HostSortKey{} };
    std::optional<ProxyHost> m_editor;
    bool m_creating = false;
    bool m_showConnection = false;
    bool m_showInspector = true;
    std::optional<ProxyHost> m_deleting;
    bool m_started = false;
    int m_sidebarWidth = 210;
    int m_inspectorWidth = 290;

    // Widgets.
    QSplitter* m_splitter = nullptr;
    Sidebar* m_sidebar = nullptr;
    QStackedWidget* m_pages = nullptr;
    ServerOverview* m_overview = nullptr;
    HostListPage* m_hostList = nullptr;
    CertificateTable* m_certificates = nullptr;
    ActivityTable* m_activity = nullptr;
    UniFiDNSView* m_dnsView = nullptr;
    DomainsPage* m_domainsPage = nullptr;
    QWidget* m_inspectorPane = nullptr;
    HostInspector* m_inspector = nullptr;
    QToolBar* m_toolbar = nullptr;
    QAction* m_refreshAction = nullptr;
    QAction* m_addAction = nullptr;
    QAction* m_editAction = nullptr;
    QAction* m_spacerAction = nullptr;
    QAction* m_inspectorAction = nullptr;
    QAction* m_sidebarAction = nullptr;
    QAction* m_connectAction = nullptr;
    QAction* m_findAction = nullptr;
    QLineEdit* m_searchField = nullptr;
    QList<QAction*> m_shownDNSActions;
    bool m_updatingSearchField = false;

    QPointer<HostEditor> m_editorSheet;
    QPointer<ConnectionSheet> m_connectionSheet;
    QPointer<QMessageBox> m_errorAlert;
    QPointer<QMessageBox> m_deleteConfirmation;
};

} // namespace norvane
