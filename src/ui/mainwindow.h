#pragma once

#include "destination.h"
#include "proxy/hostfilterproxymodel.h"
#include "proxy/proxyhost.h"

#include <QMainWindow>
#include <array>
#include <memory>
#include <optional>
#include <utility>

class QAction;
class QLabel;
class QLineEdit;
class QSettings;
class QSplitter;
class QStackedWidget;
class QTableView;
class QToolBar;

namespace norvane {

class ActivityTable;
class BusyStatus;
class CertificateTable;
class DomainStore;
class DomainsPage;
class HostInspector;
class HostListPage;
class NginxListPage;
class ProxyPresenter;
class ProxyStore;
class ServerOverview;
class Sidebar;
class UniFiDNSView;
class UniFiStore;

// The application's window, a shell: the sidebar of destinations, the toolbar with the search field, the
// page of the selected destination and, on the host page, the inspector. It owns both stores and its own
// layout; the pages hold their lists' state, the proxy presenter and the DNS page present their sheets.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // settings: the store both sides keep their demo data and addresses in; nullptr means the application's.
    explicit MainWindow(QSettings* settings = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    ProxyStore* proxyStore() const { return m_store; }
    UniFiStore* unifiStore() const { return m_unifi; }
    // The proxy side's sheets and alerts.
    ProxyPresenter* proxyPresenter() const { return m_proxy; }
    DomainStore* domainStore() const { return m_domains; }
    // The page of one of the other kinds (redirection hosts, streams, 404 hosts, access lists), built if it
    // is not yet; none for the other destinations.
    NginxListPage* kindPage(std::optional<Destination> destination);
    // The other pages, each built from its store's state the first time it is shown or asked for.
    ServerOverview* overviewPage();
    CertificateTable* certificatePage();
    ActivityTable* activityPage();
    UniFiDNSView* dnsPage();
    DomainsPage* domainsPage();

    std::optional<Destination> destination() const { return m_destination; }
    void setDestination(std::optional<Destination> destination);
    // The host list's and the DNS page's search texts, which the search field edits by turns.
    QString search() const;
    QString dnsSearch() const;
    QString domainSearch() const;
    QString filter() const;
    std::optional<qint64> selectedID() const;
    void setSelectedID(std::optional<qint64> id);
    QList<HostSortKey> sortOrder() const;
    // The host of the store whose id is selected, looked up in the full list.
    std::optional<ProxyHost> selectedHost() const;
    // Whether the user wants the inspector beside the host list (kept while it is folded away).
    bool showInspector() const { return m_showInspector; }
    // Whether the inspector is on screen: docked beside the host list, or over it while folded.
    bool isInspectorPresented() const;
    // Below the width the three columns need, the inspector folds away; asked for, it comes back as a pane
    // over the content.
    bool isInspectorFolded() const { return m_inspectorFolded; }
    bool isInspectorOverlaid() const;
    void toggleInspector();

    // Whether the start-up reconnection runs: not inside a design-time preview host.
    static bool shouldRestoreAtStart();

    // The settings keys of the window's own layout, beside the application's.
    static QString geometryKey();
    static QString sidebarWidthKey();
    static QString inspectorWidthKey();
    static QString hostColumnsKey();
    static QString certificateColumnsKey();
    static QString activityColumnsKey();
    // What the window shows, beside its layout: the page, whether the sidebar and the inspector are shown,
    // and the host list's sort order (the DNS page keeps its own, "sorting/dns").
    static QString destinationKey();
    static QString sidebarShownKey();
    static QString inspectorShownKey();
    static QString hostSortKey();
    // Writes the window's size, position, pane widths, column widths, sort order, page and shown panes to the
    // settings store.
    void saveViewState();

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    QMenu* createPopupMenu() override;

private:
    void buildToolbar();
    void buildMenus();
    void buildKeyboard();
    void buildStatusBar();
    void connectDomains();
    void addPage(QWidget* page, bool widensColumn = true);
    void placeInFocusChain(QWidget* page);
    void restoreViewState();
    void applyPaneWidths();
    void rememberPaneWidths();
    // The narrowest the middle column may be: the widest minimum of its pages.
    int middleMinimumWidth() const;
    void updateMinimumWidth();
    void updateInspectorFold();
    void placeInspectorOverlay();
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
    void updateDNSAlert();
    void selectionChanged();
    void updateEditActions();
    void updateBusyStatus();
    void updateStatusBar();
    // Edit > Copy: the selected row's domain, or the text selected in an inspector value.
    void copySelection();
    void searchEdited(const QString& text);

    std::unique_ptr<QSettings> m_ownSettings;
    QSettings* m_settings = nullptr;
    ProxyStore* m_store = nullptr;
    UniFiStore* m_unifi = nullptr;
    DomainStore* m_domains = nullptr;

    ProxyPresenter* m_proxy = nullptr;

    // Window state.
    std::optional<Destination> m_destination = Destination::hosts;
    bool m_showInspector = true;
    bool m_inspectorFolded = false;
    bool m_overlayShown = false;
    bool m_started = false;
    int m_sidebarWidth = 210;
    int m_inspectorWidth = 290;

    // Widgets.
    QSplitter* m_splitter = nullptr;
    Sidebar* m_sidebar = nullptr;
    QStackedWidget* m_pages = nullptr;
    ServerOverview* m_overview = nullptr;
    HostListPage* m_hostList = nullptr;
    // In the order of ProxyKinds::all(); none until built.
    QList<NginxListPage*> m_kindPages;
    CertificateTable* m_certificates = nullptr;
    ActivityTable* m_activity = nullptr;
    UniFiDNSView* m_dnsView = nullptr;
    DomainsPage* m_domainsPage = nullptr;
    QWidget* m_inspectorPane = nullptr;
    QWidget* m_inspectorOverlay = nullptr;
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
    QAction* m_copyAction = nullptr;
    QAction* m_copyDestinationAction = nullptr;
    QAction* m_openInBrowserAction = nullptr;
    QAction* m_closeOverlayAction = nullptr;
    QLineEdit* m_searchField = nullptr;
    QWidget* m_statusArea = nullptr;
    QLabel* m_statusIcon = nullptr;
    QLabel* m_statusMessage = nullptr;
    BusyStatus* m_proxyStatus = nullptr;
    BusyStatus* m_dnsStatus = nullptr;
    QList<QAction*> m_shownDNSActions;
    bool m_updatingSearchField = false;
};

} // namespace norvane
