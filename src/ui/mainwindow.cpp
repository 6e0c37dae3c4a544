#include "mainwindow.h"

#include "aboutdialog.h"
#include "activitytable.h"
#include "activitytablemodel.h"
#include "common/detachedtask.h"
#include "common/settings.h"
#include "dns/unifidnsview.h"
#include "domains/domainspage.h"
#include "domains/domainstore.h"
#include "domains/domaintablemodel.h"
#include "proxy/certificatetable.h"
#include "proxy/hostactions.h"
#include "proxy/hostinspector.h"
#include "proxy/hostlistpage.h"
#include "proxy/hosttablemodel.h"
#include "proxy/nginxcollection.h"
#include "proxy/nginxlistpage.h"
#include "proxy/proxypresenter.h"
#include "proxy/proxystore.h"
#include "proxy/serveroverview.h"
#include "sidebar.h"
#include "unifi/dnsrecord.h"
#include "unifi/unifistore.h"
#include "widgets/applicationstyle.h"
#include "widgets/busystatus.h"
#include "widgets/displaytext.h"
#include "widgets/icons.h"
#include "widgets/uistyle.h"
#include "widgets/viewstate.h"
#include "widgets/workspaceguard.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

namespace norvane {

MainWindow::MainWindow(QSettings* settings, QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    // The window's fields and destructive entries are drawn as the application draws them.
    ui::installApplicationStyle();
    if (!settings) {
        m_ownSettings = makeAppSettings();
        settings = m_ownSettings.get();
    }
    m_settings = settings;
    m_store = new ProxyStore(settings, this);
    m_unifi = new UniFiStore(settings, this);
    m_proxy = new ProxyPresenter(m_store, this);
    m_domains = new DomainStore(m_store, m_unifi, settings, this);
    m_proxy->setDomainStore(m_domains);

    m_sidebar = new Sidebar;
    m_sidebar->setMinimumWidth(180);
    m_sidebar->setMaximumWidth(280);

    // Only the host list is built here; every other page is built from its store's state the first time it
    // is shown or asked for (see the page accessors), which keeps the start short.
    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("detailPages"));
    m_hostList = new HostListPage(m_store);
    m_pages->addWidget(m_hostList);
    m_kindPages.fill(nullptr, m_store->kinds().all().size());
    for (NginxCollectionBase* collection : m_store->kinds().all())
        QObject::connect(collection, &NginxCollectionBase::itemsChanged, this, &MainWindow::updateSidebar);
    // The middle column keeps the widest minimum of its pages, so that no page is cut when shown.
    m_pages->setMinimumWidth(middleMinimumWidth());

    m_inspectorPane = new QWidget;
    m_inspectorPane->setObjectName(QStringLiteral("inspectorPane"));
    m_inspectorPane->setMinimumWidth(260);
    m_inspectorPane->setMaximumWidth(380);
    m_inspector = new HostInspector(m_inspectorPane);
    auto* inspectorLayout = new QVBoxLayout(m_inspectorPane);
    inspectorLayout->setContentsMargins(0, 0, 0, 0);
    inspectorLayout->addWidget(m_inspector);
    connectDomains();

    // Where the inspector goes while folded away and asked for: a pane over the right of the content,
    // outside the window's layout.
    m_inspectorOverlay = new QWidget(this);
    m_inspectorOverlay->setObjectName(QStringLiteral("inspectorOverlay"));
    m_inspectorOverlay->setAccessibleName(tr("Inspector"));
    m_inspectorOverlay->setAutoFillBackground(true);
    m_inspectorOverlay->setBackgroundRole(QPalette::Window);
    auto* overlayLayout = new QHBoxLayout(m_inspectorOverlay);
    overlayLayout->setContentsMargins(0, 0, 0, 0);
    overlayLayout->setSpacing(0);
    auto* edge = new QFrame(m_inspectorOverlay);
    edge->setFrameShape(QFrame::VLine);
    edge->setFrameShadow(QFrame::Plain);
    edge->setFixedWidth(1);
    edge->setForegroundRole(QPalette::Mid);
    overlayLayout->addWidget(edge);
    m_inspectorOverlay->hide();

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("mainSplitter"));
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_pages);
    m_splitter->addWidget(m_inspectorPane);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setStretchFactor(2, 0);
    m_splitter->setSizes({ 210, 680, 290 });
    setCentralWidget(m_splitter);
    updateMinimumWidth();

    buildToolbar();
    buildMenus();
    addHelpMenu(this);
    buildKeyboard();
    buildStatusBar();

    // The status area also tells, on every page, what each side is busy with.
    m_proxyStatus = new BusyStatus;
    m_proxyStatus->setObjectName(QStringLiteral("proxyBusyStatus"));
    m_dnsStatus = new BusyStatus;
    m_dnsStatus->setObjectName(QStringLiteral("dnsBusyStatus"));
    statusBar()->addWidget(m_proxyStatus);
    statusBar()->addWidget(m_dnsStatus);

    // Sidebar and pages.
    QObject::connect(m_sidebar, &Sidebar::destinationSelected, this, &MainWindow::setDestination);
    QObject::connect(m_sidebar, &Sidebar::connectRequested, m_proxy, &ProxyPresenter::openConnection);
    QObject::connect(m_hostList, &HostListPage::selectedIDChanged, this, &MainWindow::selectionChanged);
    QObject::connect(m_hostList, &HostListPage::editHostRequested, m_proxy, &ProxyPresenter::editHost);
    QObject::connect(m_hostList, &HostListPage::toggleHostRequested, m_proxy, &ProxyPresenter::toggleHost);
    QObject::connect(m_hostList, &HostListPage::deleteHostRequested, m_proxy, &ProxyPresenter::askToDeleteHost);
    QObject::connect(m_inspector, &HostInspector::editRequested, m_proxy, &ProxyPresenter::editHost);
    QObject::connect(m_inspector, &HostInspector::toggleRequested, m_proxy, &ProxyPresenter::toggleHost);
    QObject::connect(m_inspector, &HostInspector::deleteRequested, m_proxy, &ProxyPresenter::askToDeleteHost);

    // Store state shown by the window itself.
    QObject::connect(m_store, &ProxyStore::hostsChanged, this, [this] {
        updateSidebar();
        updateInspector();
        updateToolbar();
    });
    QObject::connect(m_store, &ProxyStore::certificatesChanged, this, &MainWindow::updateCertificates);
    // The Access row names the host's list from those the store loaded with the other kinds.
    QObject::connect(&m_store->kinds().accessLists, &NginxCollectionBase::itemsChanged, this,
                     [this] { m_inspector->setAccessLists(m_store->kinds().accessLists.items()); });
    m_inspector->setAccessLists(m_store->kinds().accessLists.items());
    // After each connect or refresh: the server's version, for what the editor offers.
    QObject::connect(m_store, &ProxyStore::lastSyncedChanged, this, [this] {
        if (!m_store->isDemo())
            runDetached(m_store, m_store->loadServerDetails());
    });
    QObject::connect(m_store, &ProxyStore::activityChanged, this, &MainWindow::updateActivity);
    QObject::connect(m_unifi, &UniFiStore::activityChanged, this, &MainWindow::updateActivity);
    QObject::connect(m_store, &ProxyStore::isBusyChanged, this, &MainWindow::updateToolbar);
    QObject::connect(m_store, &ProxyStore::isBusyChanged, this, &MainWindow::updateBusyStatus);
    QObject::connect(m_unifi, &UniFiStore::isBusyChanged, this, &MainWindow::updateBusyStatus);
    QObject::connect(m_store, &ProxyStore::connectingChanged, this, [this] {
        updateToolbar();
        updateInspector();
        updateBusyStatus();
    });
    QObject::connect(m_unifi, &UniFiStore::connectingChanged, this, [this] {
        updateInspector();
        updateBusyStatus();
    });
    QObject::connect(m_unifi, &UniFiStore::rateLimitNoteChanged, this, &MainWindow::updateBusyStatus);
    for (auto signal :
         std::initializer_list<void (ProxyStore::*)()>{ &ProxyStore::isDemoChanged, &ProxyStore::serverNameChanged }) {
        QObject::connect(m_store, signal, this, [this] {
            updateTitle();
            updateSidebar();
            updateCertificates();
        });
    }
    QObject::connect(m_unifi, &UniFiStore::connectionLabelChanged, this, &MainWindow::updateTitle);
    QObject::connect(m_unifi, &UniFiStore::errorChanged, this, &MainWindow::updateDNSAlert);

    m_sidebar->setDestination(m_destination);
    updatePage();
    updateToolbar();
    updateTitle();
    updateSidebar();
    updateInspector();
    updateSearchField();
    updateCertificates();
    updateActivity();
    updateDNSAlert();
    restoreViewState();
}

MainWindow::~MainWindow()
{
    // Ending the stores' running operations may still change their state; the window is no longer there to
    // show it.
    m_store->disconnect(this);
    for (NginxCollectionBase* collection : m_store->kinds().all())
        collection->disconnect(this);
    m_unifi->disconnect(this);
    // The sheets, then the pages read the stores, which are children of this window too: they go first.
    delete m_proxy;
    delete takeCentralWidget();
    // The stores may still write to the settings store, which this window may own.
    delete m_domains;
    delete m_store;
    delete m_unifi;
}

void MainWindow::buildToolbar()
{
    m_toolbar = new QToolBar(tr("Toolbar"), this);
    m_toolbar->setObjectName(QStringLiteral("mainToolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolbar->setIconSize(QSize(18, 18));
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, m_toolbar);

    m_refreshAction = new QAction(symbolIcon(QStringLiteral("arrow.clockwise")), tr("Refresh"), this);
    m_refreshAction->setObjectName(QStringLiteral("refreshAction"));
    m_refreshAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    ui::setToolTipWithShortcut(m_refreshAction, tr("Refresh"));
    QObject::connect(m_refreshAction, &QAction::triggered, m_proxy, &ProxyPresenter::refresh);

    m_addAction = new QAction(symbolIcon(QStringLiteral("plus")), tr("Add Proxy Host"), this);
    m_addAction->setObjectName(QStringLiteral("addHostAction"));
    m_addAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    ui::setToolTipWithShortcut(m_addAction, tr("Add Proxy Host"));
    QObject::connect(m_addAction, &QAction::triggered, m_proxy, &ProxyPresenter::newHost);

    m_editAction = new QAction(symbolIcon(QStringLiteral("square.and.pencil")), tr("Edit Host"), this);
    m_editAction->setObjectName(QStringLiteral("editHostAction"));
    m_editAction->setShortcut(QKeySequence(Qt::Key_F2));
    ui::setToolTipWithShortcut(m_editAction, tr("Edit Selected Host"));
    QObject::connect(m_editAction, &QAction::triggered, this, [this] {
        if (const std::optional<ProxyHost> host = selectedHost())
            m_proxy->editHost(*host);
    });

    m_inspectorAction = new QAction(symbolIcon(QStringLiteral("sidebar.right")), tr("Inspector"), this);
    m_inspectorAction->setObjectName(QStringLiteral("inspectorAction"));
    m_inspectorAction->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));
    ui::setToolTipWithShortcut(m_inspectorAction, tr("Show or Hide Inspector"));
    m_inspectorAction->setCheckable(true);
    QObject::connect(m_inspectorAction, &QAction::triggered, this, &MainWindow::toggleInspector);

    m_searchField = new QLineEdit(m_toolbar);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setFixedWidth(240);
    m_searchField->addAction(symbolIcon(QStringLiteral("magnifyingglass")), QLineEdit::LeadingPosition);
    QObject::connect(m_searchField, &QLineEdit::textChanged, this, &MainWindow::searchEdited);
    // Escape clears the search, as in any search field.
    m_searchField->installEventFilter(this);

    auto* spacer = new QWidget(m_toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    m_toolbar->addAction(m_refreshAction);
    m_toolbar->addAction(m_addAction);
    m_toolbar->addAction(m_editAction);
    m_spacerAction = m_toolbar->addWidget(spacer);
    m_toolbar->addWidget(m_searchField);
    m_toolbar->addSeparator();
    m_toolbar->addAction(m_inspectorAction);
}

void MainWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    m_connectAction = file->addAction(symbolIcon(QStringLiteral("server.rack")), tr("Connect to Server\u2026"));
    m_connectAction->setObjectName(QStringLiteral("connectAction"));
    QObject::connect(m_connectAction, &QAction::triggered, m_proxy, &ProxyPresenter::openConnection);
    file->addAction(m_addAction);
    file->addAction(m_editAction);
    file->addSeparator();
    QAction* quit = file->addAction(tr("&Quit"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    QObject::connect(quit, &QAction::triggered, this, &QWidget::close);

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    edit->setObjectName(QStringLiteral("editMenu"));
    m_copyAction = edit->addAction(symbolIcon(QStringLiteral("doc.on.doc")), tr("Copy"));
    m_copyAction->setObjectName(QStringLiteral("copyAction"));
    m_copyAction->setShortcut(QKeySequence::Copy);
    QObject::connect(m_copyAction, &QAction::triggered, this, &MainWindow::copySelection);
    m_copyDestinationAction = edit->addAction(tr("Copy Destination"));
    m_copyDestinationAction->setObjectName(QStringLiteral("copyDestinationAction"));
    QObject::connect(m_copyDestinationAction, &QAction::triggered, this, [this] {
        if (const std::optional<ProxyHost> host = selectedHost())
            HostActions::copyToClipboard(host->destination());
    });
    m_openInBrowserAction = edit->addAction(symbolIcon(QStringLiteral("globe")), tr("Open in Browser"));
    m_openInBrowserAction->setObjectName(QStringLiteral("openInBrowserAction"));
    QObject::connect(m_openInBrowserAction, &QAction::triggered, this, [this] {
        if (const std::optional<ProxyHost> host = selectedHost())
            HostActions::openInBrowser(*host);
    });

    QMenu* view = menuBar()->addMenu(tr("&View"));
    m_sidebarAction = view->addAction(tr("Show Sidebar"));
    m_sidebarAction->setObjectName(QStringLiteral("sidebarAction"));
    m_sidebarAction->setCheckable(true);
    m_sidebarAction->setChecked(true);
    m_sidebarAction->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    QObject::connect(m_sidebarAction, &QAction::toggled, this, [this](bool shown) {
        rememberPaneWidths();
        m_sidebar->setVisible(shown);
        updateMinimumWidth();
        updateInspectorFold();
    });
    view->addAction(m_inspectorAction);
    view->addSeparator();
    view->addAction(m_refreshAction);
}

QMenu* MainWindow::createPopupMenu()
{
    // The toolbar is part of the window's layout; there is nothing to hide from a context menu.
    return nullptr;
}

bool MainWindow::shouldRestoreAtStart()
{
    return qgetenv("XCODE_RUNNING_FOR_PREVIEWS") != "1";
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // The splitter has its final width only now; the panes take their remembered widths from it.
    applyPaneWidths();
    if (!shouldRestoreAtStart())
        return;
    // Two independent tasks; neither waits for the other, and both report only through their store.
    runDetached(m_store, m_store->restoreConnection());
    runDetached(m_unifi, m_unifi->restoreConnection());
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    updateInspectorFold();
    placeInspectorOverlay();
}

int MainWindow::middleMinimumWidth() const
{
    // The DNS page, the widest, counts before it is built: its table's minimum is fixed.
    return qMax(qMax(520, UniFiDNSView::tableMinimumWidth()), m_pages->QStackedWidget::minimumSizeHint().width());
}

void MainWindow::updateMinimumWidth()
{
    // The inspector does not count: below the width it needs it folds away instead.
    const bool sidebarShown = !m_sidebarAction || m_sidebarAction->isChecked();
    const int sidebar = sidebarShown ? m_sidebar->minimumWidth() + m_splitter->handleWidth() : 0;
    m_splitter->setMinimumWidth(sidebar + m_pages->minimumWidth());
}

void MainWindow::updateInspectorFold()
{
    int needed = m_pages->minimumWidth() + m_splitter->handleWidth() + m_inspectorPane->minimumWidth();
    if (!m_sidebarAction || m_sidebarAction->isChecked())
        needed += m_sidebar->minimumWidth() + m_splitter->handleWidth();
    const bool folded = m_splitter->width() < needed;
    if (folded == m_inspectorFolded)
        return;
    m_inspectorFolded = folded;
    // Folding puts the overlay away; unfolding brings back the docked pane as the user left it.
    m_overlayShown = false;
    updateInspector();
}

void MainWindow::placeInspectorOverlay()
{
    if (!m_inspectorOverlay->isVisible())
        return;
    const QRect content = m_splitter->geometry();
    const int width = qBound(m_inspectorPane->minimumWidth(), m_inspectorWidth, m_inspectorPane->maximumWidth());
    m_inspectorOverlay->setGeometry(content.right() + 1 - qMin(width, content.width()), content.top(),
                                    qMin(width, content.width()), content.height());
    m_inspectorOverlay->raise();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    saveViewState();
    QMainWindow::closeEvent(event);
}

QString MainWindow::geometryKey()
{
    return QStringLiteral("window/geometry");
}

QString MainWindow::sidebarWidthKey()
{
    return QStringLiteral("window/sidebarWidth");
}

QString MainWindow::inspectorWidthKey()
{
    return QStringLiteral("window/inspectorWidth");
}

QString MainWindow::hostColumnsKey()
{
    return QStringLiteral("columns/hosts");
}

QString MainWindow::certificateColumnsKey()
{
    return QStringLiteral("columns/certificates");
}

QString MainWindow::activityColumnsKey()
{
    return QStringLiteral("columns/activity");
}

QString MainWindow::destinationKey()
{
    return QStringLiteral("view/destination");
}

QString MainWindow::sidebarShownKey()
{
    return QStringLiteral("view/sidebarShown");
}

QString MainWindow::inspectorShownKey()
{
    return QStringLiteral("view/inspectorShown");
}

QString MainWindow::hostSortKey()
{
    return QStringLiteral("sorting/hosts");
}

namespace {
// The names the host list's sort order is stored under, by column; the columns that do not sort have none.
QStringList hostSortColumnNames()
{
    QStringList names(HostTableModel::ColumnCount);
    names[HostTableModel::DomainColumn] = QStringLiteral("domain");
    names[HostTableModel::DestinationColumn] = QStringLiteral("destination");
    return names;
}

// A stored pane width, or the fallback when it is missing, not a number or outside the pane's limits.
int storedWidth(const QSettings* settings, const QString& key, const QWidget* pane, int fallback)
{
    bool ok = false;
    const int width = settings->value(key).toInt(&ok);
    if (!ok || width < pane->minimumWidth() || width > pane->maximumWidth())
        return fallback;
    return width;
}
} // namespace

void MainWindow::restoreViewState()
{
    resize(1180, 720);
    const QVariant geometry = m_settings->value(geometryKey());
    if (geometry.typeId() == QMetaType::QByteArray && restoreGeometry(geometry.toByteArray()))
        ui::bringOnScreen(this);
    m_sidebarWidth = storedWidth(m_settings, sidebarWidthKey(), m_sidebar, m_sidebarWidth);
    m_inspectorWidth = storedWidth(m_settings, inspectorWidthKey(), m_inspectorPane, m_inspectorWidth);
    for (const auto& [table, key] : columnTables()) {
        if (table)
            ui::restoreColumnWidths(table->horizontalHeader(), m_settings, key);
    }
    applyPaneWidths();

    if (const std::optional<ui::SortKeys> keys
        = ui::restoreSortKeys(m_settings, hostSortKey(), hostSortColumnNames())) {
        QList<HostSortKey> order;
        for (const auto& [column, direction] : *keys)
            order.append({ static_cast<HostTableModel::Column>(column), direction });
        m_hostList->setSortOrder(order);
    }
    if (const std::optional<bool> shown = ui::restoreFlag(m_settings, inspectorShownKey())) {
        m_showInspector = *shown;
        updateInspector();
    }
    if (const std::optional<bool> shown = ui::restoreFlag(m_settings, sidebarShownKey()))
        m_sidebarAction->setChecked(*shown);
    // A page that no longer exists (or was never one) leaves the host list.
    const QString page = m_settings->value(destinationKey()).toString();
    for (Destination destination : Destinations::allCases) {
        if (Destinations::rawValue(destination) == page)
            setDestination(destination);
    }
}

std::array<std::pair<QTableView*, QString>, 3> MainWindow::columnTables() const
{
    // A page not built yet has no table: its stored widths stay as they are until it is.
    return { { { m_hostList->table(), hostColumnsKey() },
               { m_certificates ? m_certificates->table() : nullptr, certificateColumnsKey() },
               { m_activity ? m_activity->table() : nullptr, activityColumnsKey() } } };
}

void MainWindow::applyPaneWidths()
{
    const int handles = 2 * m_splitter->handleWidth();
    const int total = qMax(m_splitter->width(), width());
    m_splitter->setSizes(
        { m_sidebarWidth, qMax(0, total - m_sidebarWidth - m_inspectorWidth - handles), m_inspectorWidth });
}

void MainWindow::rememberPaneWidths()
{
    // A hidden pane keeps the width it had when it was last shown.
    if (m_sidebar->isVisible())
        m_sidebarWidth = m_sidebar->width();
    if (m_inspectorPane->isVisible())
        m_inspectorWidth = m_inspectorPane->width();
}

void MainWindow::saveViewState()
{
    rememberPaneWidths();
    QList<SettingChange> changes{ { geometryKey(), saveGeometry() },
                                  { sidebarWidthKey(), m_sidebarWidth },
                                  { inspectorWidthKey(), m_inspectorWidth } };
    for (const auto& [table, key] : columnTables()) {
        if (table)
            changes.append(ui::columnWidthsSetting(table->horizontalHeader(), key));
    }
    ui::SortKeys keys;
    for (const HostSortKey& key : m_hostList->sortOrder())
        keys.append({ int(key.column), key.order });
    changes.append(ui::sortKeysSetting(keys, hostSortColumnNames(), hostSortKey()));
    changes.append({ inspectorShownKey(), m_showInspector });
    changes.append({ sidebarShownKey(), m_sidebarAction->isChecked() });
    // No page selected is stored as none, which the next start reads as the host list.
    changes.append({ destinationKey(), m_destination ? Destinations::rawValue(*m_destination) : QString() });
    if (const QString message = writeSettings(*m_settings, changes).message(); !message.isEmpty())
        m_store->setError(message);
    if (m_dnsView)
        m_dnsView->saveSortOrder();
}

void MainWindow::buildKeyboard()
{
    // Ctrl+F: to the search field from anywhere in the window, as in any application with one.
    m_findAction = new QAction(tr("Find"), this);
    m_findAction->setObjectName(QStringLiteral("findAction"));
    m_findAction->setShortcut(QKeySequence::Find);
    m_findAction->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(m_findAction, &QAction::triggered, this, &MainWindow::focusSearchField);
    addAction(m_findAction);

    // Escape puts the inspector away while it lies over the content.
    m_closeOverlayAction = new QAction(tr("Hide Inspector"), this);
    m_closeOverlayAction->setObjectName(QStringLiteral("closeInspectorOverlayAction"));
    m_closeOverlayAction->setShortcut(QKeySequence(Qt::Key_Escape));
    m_closeOverlayAction->setShortcutContext(Qt::WindowShortcut);
    m_closeOverlayAction->setEnabled(false);
    QObject::connect(m_closeOverlayAction, &QAction::triggered, this, [this] {
        if (isInspectorOverlaid())
            toggleInspector();
    });
    addAction(m_closeOverlayAction);

    QObject::connect(m_splitter, &QSplitter::splitterMoved, this, &MainWindow::rememberPaneWidths);

    // Sidebar, then the page, then the inspector, then the search field; the pages are chained in
    // themselves, and hidden ones drop out of the chain.
    setTabOrder(m_sidebar, m_pages);
    setTabOrder(m_pages, m_inspectorPane);
    setTabOrder(m_inspectorPane, m_searchField);

    // Names for assistive technology; the buttons' own texts already say what they do.
    m_sidebar->setAccessibleName(tr("Sidebar"));
    m_pages->setAccessibleName(tr("Page"));
    m_inspectorPane->setAccessibleName(tr("Inspector"));
    m_toolbar->setAccessibleName(tr("Toolbar"));
    for (QAction* action : { m_refreshAction, m_addAction, m_editAction, m_inspectorAction }) {
        if (QWidget* button = m_toolbar->widgetForAction(action)) {
            button->setAccessibleName(action->text());
            button->setAccessibleDescription(action->toolTip());
        }
    }
}

void MainWindow::buildStatusBar()
{
    // Shown only while a failure waits on a page the user is not looking at (the DNS page shows its own
    // alerts only once it is opened), so it costs no room otherwise.
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    bar->setSizeGripEnabled(false);
    m_statusArea = new QWidget(bar);
    m_statusArea->setObjectName(QStringLiteral("windowStatusArea"));
    auto* row = new QHBoxLayout(m_statusArea);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(6);
    // The triangle is drawn the first time a failure shows the area.
    m_statusIcon = new QLabel(m_statusArea);
    const int size = m_statusIcon->fontMetrics().height();
    m_statusIcon->setFixedSize(size, size);
    m_statusMessage = new QLabel(m_statusArea);
    m_statusMessage->setObjectName(QStringLiteral("windowStatusMessage"));
    // The message quotes what failed, perhaps in a server's words: plain text, and never wider than the window.
    m_statusMessage->setTextFormat(Qt::PlainText);
    m_statusMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_statusMessage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* show = new QPushButton(tr("Show DNS Records"), m_statusArea);
    show->setObjectName(QStringLiteral("windowStatusShowButton"));
    show->setAutoDefault(false);
    show->setAccessibleDescription(tr("Opens the DNS page, which shows the failure"));
    QObject::connect(show, &QPushButton::clicked, this, [this] { setDestination(Destination::dns); });
    row->addWidget(m_statusIcon);
    row->addWidget(m_statusMessage, 1);
    row->addWidget(show);
    bar->addWidget(m_statusArea, 1);
    bar->hide();
}

void MainWindow::updateDNSAlert()
{
    // The DNS page shows the UniFi store's failures itself while it is open; elsewhere the sidebar row and
    // the status area say one is waiting, until the page has shown it and the user has dismissed it.
    const QString error = m_destination == Destination::dns ? QString() : m_unifi->error();
    m_sidebar->model()->setDNSAlert(error);
    m_statusMessage->setText(displayText(error));
    m_statusMessage->setToolTip(toolTipText(error));
    m_statusMessage->setAccessibleName(error.isEmpty() ? QString() : tr("Error: %1").arg(displayText(error)));
    if (!error.isEmpty() && m_statusIcon->pixmap().isNull()) {
        const int size = m_statusIcon->width();
        m_statusIcon->setPixmap(symbolIcon(QStringLiteral("exclamationmark.triangle")).pixmap(size, size));
    }
    m_statusArea->setVisible(!error.isEmpty());
    updateStatusBar();
}

void MainWindow::updateStatusBar()
{
    // The bar takes room only while it has something to say: a waiting failure or work in progress.
    statusBar()->setVisible(m_statusArea->isVisibleTo(statusBar()) || m_store->isBusy() || m_unifi->isBusy());
}

void MainWindow::focusSearchField()
{
    m_searchField->setFocus(Qt::ShortcutFocusReason);
    m_searchField->selectAll();
}

void MainWindow::setDestination(std::optional<Destination> destination)
{
    if (destination == m_destination) {
        m_sidebar->setDestination(destination);
        return;
    }
    const bool wasDNS = m_destination == Destination::dns;
    m_destination = destination;
    m_sidebar->setDestination(destination);
    if (destination == Destination::dns && !wasDNS)
        dnsPage()->resetViewState();
    updatePage();
    updateSearchField();
    updateToolbar();
    updateTitle();
    updateInspector();
    updateDNSAlert();
}

QString MainWindow::search() const
{
    return m_hostList->search();
}

QString MainWindow::dnsSearch() const
{
    // A page not built yet has never been searched.
    return m_dnsView ? m_dnsView->search() : QString();
}

QString MainWindow::domainSearch() const
{
    return m_domainsPage ? m_domainsPage->search() : QString();
}

QString MainWindow::filter() const
{
    return m_hostList->filter();
}

QList<HostSortKey> MainWindow::sortOrder() const
{
    return m_hostList->sortOrder();
}

std::optional<qint64> MainWindow::selectedID() const
{
    return m_hostList->selectedID();
}

void MainWindow::setSelectedID(std::optional<qint64> id)
{
    if (id == m_hostList->selectedID())
        return;
    m_hostList->setSelectedID(id);
    selectionChanged();
}

void MainWindow::selectionChanged()
{
    updateInspector();
    updateToolbar();
}

std::optional<ProxyHost> MainWindow::selectedHost() const
{
    return m_hostList->selectedHost();
}

bool MainWindow::isInspectorPresented() const
{
    if (m_destination != Destination::hosts)
        return false;
    return m_inspectorFolded ? m_overlayShown : m_showInspector;
}

bool MainWindow::isInspectorOverlaid() const
{
    return m_inspectorFolded && isInspectorPresented();
}

void MainWindow::updatePage()
{
    QWidget* page = m_hostList;
    if (m_destination) {
        switch (*m_destination) {
        case Destination::overview:
            page = overviewPage();
            break;
        case Destination::hosts:
            page = m_hostList;
            break;
        case Destination::certificates:
            page = certificatePage();
            break;
        case Destination::activity:
            page = activityPage();
            break;
        case Destination::dns:
            page = dnsPage();
            break;
        case Destination::redirectionHosts:
        case Destination::streams:
        case Destination::deadHosts:
        case Destination::accessLists:
            page = kindPage(m_destination);
            break;
        case Destination::domains:
            page = domainsPage();
            break;
        }
    }
    m_pages->setCurrentWidget(page);
}

namespace {
// The destinations of the other kinds, in the order of ProxyKinds::all().
constexpr std::array<Destination, 4> kindDestinations{ Destination::redirectionHosts, Destination::streams,
                                                       Destination::deadHosts, Destination::accessLists };
} // namespace

NginxListPage* MainWindow::kindPage(std::optional<Destination> destination)
{
    for (std::size_t i = 0; i < kindDestinations.size(); ++i) {
        const auto index = qsizetype(i);
        if (destination != kindDestinations[i] || index >= m_kindPages.size())
            continue;
        if (!m_kindPages.at(index)) {
            m_kindPages[index] = new NginxListPage(m_store, m_store->kinds().all().at(index));
            addPage(m_kindPages.at(index));
        }
        return m_kindPages.at(index);
    }
    return nullptr;
}

void MainWindow::addPage(QWidget* page, bool widensColumn)
{
    m_pages->addWidget(page);
    placeInFocusChain(page);
    // A page wider than the others so far widens the middle column, so that it is not cut when shown.
    if (widensColumn && page->minimumSizeHint().width() > m_pages->minimumWidth()) {
        m_pages->setMinimumWidth(middleMinimumWidth());
        updateMinimumWidth();
        updateInspectorFold();
    }
}

void MainWindow::placeInFocusChain(QWidget* page)
{
    // Built after the window, the page's widgets joined the end of its focus chain: they go back among the
    // pages, before the inspector, where they would be had the page been built with the window.
    QWidget* after = m_inspectorPane->previousInFocusChain();
    while (after != page && after->focusPolicy() == Qt::NoFocus)
        after = after->previousInFocusChain();
    QList<QWidget*> widgets;
    for (QWidget* widget = page; widget == page || page->isAncestorOf(widget); widget = widget->nextInFocusChain())
        widgets.append(widget);
    QList<QWidget*> placed;
    for (QWidget* widget : std::as_const(widgets)) {
        if (widget->focusPolicy() == Qt::NoFocus)
            continue;
        // A widget whose focus goes to one of its parts moves with its parts.
        const bool part = std::any_of(placed.cbegin(), placed.cend(), [widget](const QWidget* whole) {
            return whole->focusProxy() && whole->isAncestorOf(widget);
        });
        if (part)
            continue;
        setTabOrder(after, widget);
        after = widget;
        placed.append(widget);
    }
}

ServerOverview* MainWindow::overviewPage()
{
    if (!m_overview) {
        m_overview = new ServerOverview(m_store);
        QObject::connect(m_overview, &ServerOverview::connectRequested, m_proxy, &ProxyPresenter::openConnection);
        addPage(m_overview);
    }
    return m_overview;
}

CertificateTable* MainWindow::certificatePage()
{
    if (!m_certificates) {
        m_certificates = new CertificateTable;
        m_certificates->setStore(m_store);
        m_certificates->setCertificates(m_store->certificates(), m_store->isDemo());
        ui::restoreColumnWidths(m_certificates->table()->horizontalHeader(), m_settings, certificateColumnsKey());
        addPage(m_certificates);
    }
    return m_certificates;
}

ActivityTable* MainWindow::activityPage()
{
    if (!m_activity) {
        m_activity = new ActivityTable;
        m_activity->setServerLog(&m_store->kinds().auditLog, m_store);
        m_activity->setEntries(ActivityTableModel::merged(m_store->activity(), m_unifi->activity()));
        ui::restoreColumnWidths(m_activity->table()->horizontalHeader(), m_settings, activityColumnsKey());
        addPage(m_activity);
    }
    return m_activity;
}

UniFiDNSView* MainWindow::dnsPage()
{
    if (!m_dnsView) {
        m_dnsView = new UniFiDNSView(m_unifi);
        // The DNS page keeps its own column widths beside the window's.
        m_dnsView->setViewSettings(m_settings);
        QObject::connect(m_dnsView, &UniFiDNSView::selectedRecordChanged, this, &MainWindow::updateEditActions);
        addPage(m_dnsView);
    }
    return m_dnsView;
}

DomainsPage* MainWindow::domainsPage()
{
    if (!m_domainsPage) {
        m_domainsPage = new DomainsPage(m_domains);
        // Its header of address fields is wider than the column; the column does not grow for it, which would
        // fold the inspector away on a window of the default size.
        addPage(m_domainsPage, false);
    }
    return m_domainsPage;
}

void MainWindow::updateToolbar()
{
    const bool dns = m_destination == Destination::dns;
    const bool hosts = m_destination == Destination::hosts;
    m_refreshAction->setVisible(!dns);
    m_refreshAction->setEnabled(!m_store->isBusy());
    // The hosts shown while the store connects are about to be replaced: changes wait for it.
    const bool changes = !m_store->isConnecting();
    m_addAction->setVisible(hosts);
    m_addAction->setEnabled(changes);
    m_editAction->setVisible(hosts);
    m_editAction->setEnabled(changes && selectedHost().has_value());
    m_inspectorAction->setEnabled(hosts);
    m_inspectorAction->setChecked(isInspectorPresented());
    updateEditActions();

    // The DNS and Domains pages bring their own groups while they are shown.
    const QList<QAction*> wanted = dns          ? dnsPage()->toolbarActions()
        : m_destination == Destination::domains ? domainsPage()->toolbarActions()
                                                : QList<QAction*>();
    if (wanted != m_shownDNSActions) {
        for (QAction* action : std::as_const(m_shownDNSActions)) {
            if (action)
                m_toolbar->removeAction(action);
        }
        m_toolbar->insertActions(m_spacerAction, wanted);
        m_shownDNSActions = wanted;
        for (QAction* action : wanted) {
            if (QWidget* button = m_toolbar->widgetForAction(action))
                button->setAccessibleName(action->text());
        }
    }
}

void MainWindow::updateTitle()
{
    const QString title = m_destination ? Destinations::title(*m_destination) : tr("Norvane");
    QString subtitle;
    if (m_destination == Destination::dns)
        subtitle = displayText(m_unifi->connectionLabel());
    else
        subtitle = m_store->isDemo() ? tr("Demo Server") : displayText(m_store->serverName());
    //: Window title: the page, then the server or gateway it shows.
    setWindowTitle(tr("%1 \u2014 %2").arg(title, subtitle));
}

void MainWindow::updateSidebar()
{
    m_sidebar->model()->setProxyHeader(m_store->isDemo() ? tr("Demo Server") : m_store->serverName());
    m_sidebar->model()->setHostCount(static_cast<int>(m_store->hosts().size()));
    const QList<NginxCollectionBase*> kinds = m_store->kinds().all();
    for (qsizetype i = 0; i < kinds.size() && i < qsizetype(kindDestinations.size()); ++i)
        m_sidebar->model()->setCount(kindDestinations[std::size_t(i)], int(kinds.at(i)->size()));
}

void MainWindow::updateInspector()
{
    // The pane may be about to hide: its width is kept for when it comes back and for the next run.
    rememberPaneWidths();
    const bool overlaid = isInspectorOverlaid();
    QWidget* home = overlaid ? m_inspectorOverlay : m_inspectorPane;
    if (m_inspector->parentWidget() != home) {
        m_inspector->setParent(home);
        home->layout()->addWidget(m_inspector);
        m_inspector->show();
    }
    m_inspectorPane->setVisible(isInspectorPresented() && !overlaid);
    m_inspectorOverlay->setVisible(overlaid);
    if (m_closeOverlayAction)
        m_closeOverlayAction->setEnabled(overlaid);
    placeInspectorOverlay();
    m_inspector->setHost(selectedHost());
    m_inspector->setChangesAllowed(!m_store->isConnecting(), !m_store->isConnecting() && !m_unifi->isConnecting());
    m_inspectorAction->setChecked(isInspectorPresented());
}

void MainWindow::updateSearchField()
{
    const QScopedValueRollback guard(m_updatingSearchField, true);
    if (m_destination == Destination::dns) {
        m_searchField->setPlaceholderText(tr("Search DNS Records"));
        m_searchField->setAccessibleName(tr("Search DNS Records"));
        m_searchField->setText(dnsPage()->search());
    } else if (NginxListPage* page = kindPage(m_destination)) {
        //: The search field's text on a page such as Streams; %1 is the page.
        m_searchField->setPlaceholderText(tr("Search %1").arg(Destinations::title(*m_destination)));
        m_searchField->setAccessibleName(m_searchField->placeholderText());
        m_searchField->setText(page->search());
    } else if (m_destination == Destination::domains) {
        m_searchField->setPlaceholderText(tr("Search Domains"));
        m_searchField->setAccessibleName(tr("Search Domains"));
        m_searchField->setText(domainsPage()->search());
    } else {
        m_searchField->setPlaceholderText(tr("Search Hosts"));
        m_searchField->setAccessibleName(tr("Search Hosts"));
        m_searchField->setText(m_hostList->search());
    }
}

void MainWindow::searchEdited(const QString& text)
{
    if (m_updatingSearchField)
        return;
    if (m_destination == Destination::dns)
        dnsPage()->setSearch(text);
    else if (m_destination == Destination::domains)
        domainsPage()->setSearch(text);
    else if (NginxListPage* page = kindPage(m_destination))
        page->setSearch(text);
    else
        m_hostList->setSearch(text);
}

void MainWindow::updateCertificates()
{
    if (m_certificates)
        m_certificates->setCertificates(m_store->certificates(), m_store->isDemo());
    m_sidebar->model()->setCount(Destination::certificates, m_store->expiringCertificateCount());
}

void MainWindow::updateActivity()
{
    // A page not built yet reads the entries of the moment when it is.
    if (m_activity)
        m_activity->setEntries(ActivityTableModel::merged(m_store->activity(), m_unifi->activity()));
}

void MainWindow::connectDomains()
{
    DomainTableModel* rows = m_domains->model();
    m_sidebar->model()->setDomainAttentionCount(rows->attentionCount());
    QObject::connect(rows, &DomainTableModel::attentionCountChanged, m_sidebar->model(),
                     &SidebarModel::setDomainAttentionCount);
    m_inspector->setDomainStore(m_domains);
    // The Domains page asks and runs the inspector's domain actions, built for them if it is not yet.
    QObject::connect(
        m_inspector, &HostInspector::domainActionRequested, this,
        [this](DomainAction action, const QStringList& names) { domainsPage()->requestAction(action, names); });
}

void MainWindow::updateBusyStatus()
{
    m_proxyStatus->setBusy(m_store->isBusy(), m_proxy->busyText());
    // A wait for the gateway's rate limit says so in place of the work it holds up.
    QString dnsText = m_unifi->rateLimitNote();
    if (dnsText.isEmpty())
        dnsText = m_dnsView           ? m_dnsView->busyText()
            : m_unifi->isConnecting() ? connectingText(*m_unifi)
                                      : UniFiDNSView::signingInBusyText();
    m_dnsStatus->setBusy(m_unifi->isBusy(), dnsText);
    updateStatusBar();
}

void MainWindow::updateEditActions()
{
    if (!m_copyAction)
        return;
    const bool hosts = m_destination == Destination::hosts;
    const std::optional<ProxyHost> host = hosts ? selectedHost() : std::nullopt;
    const std::optional<DNSRecord> record
        = m_destination == Destination::dns ? dnsPage()->selectedRecord() : std::nullopt;
    m_copyAction->setEnabled((host && !HostActions::copiedDomain(*host).isEmpty()) || record.has_value());
    m_copyDestinationAction->setEnabled(host.has_value());
    m_openInBrowserAction->setEnabled(host && HostActions::browserURL(*host).isValid());
}

void MainWindow::copySelection()
{
    // Text selected in a value of the inspector is what the user means to copy.
    if (auto* label = qobject_cast<QLabel*>(QApplication::focusWidget()); label && label->hasSelectedText()) {
        HostActions::copyToClipboard(label->selectedText());
        return;
    }
    if (m_destination == Destination::hosts) {
        if (const std::optional<ProxyHost> host = selectedHost(); host && !HostActions::copiedDomain(*host).isEmpty())
            HostActions::copyToClipboard(HostActions::copiedDomain(*host));
    } else if (m_destination == Destination::dns) {
        if (const std::optional<DNSRecord> record = dnsPage()->selectedRecord())
            HostActions::copyToClipboard(record->domainName());
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_searchField && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && !m_searchField->text().isEmpty()) {
            // Claimed before the window's shortcuts, so that Escape clears the text first.
            if (event->type() == QEvent::KeyPress)
                m_searchField->clear();
            event->accept();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::toggleInspector()
{
    if (m_inspectorFolded)
        m_overlayShown = !m_overlayShown;
    else
        m_showInspector = !m_showInspector;
    updateInspector();
}

} // namespace norvane
