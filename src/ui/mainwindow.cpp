#include "mainwindow.h"

#include "aboutdialog.h"
#include "activitytable.h"
#include "activitytablemodel.h"
#include "common/settings.h"
#include "dns/unifidnsview.h"
#include "proxy/certificatetable.h"
#include "proxy/hostinspector.h"
#include "proxy/hostlistpage.h"
#include "proxy/proxypresenter.h"
#include "proxy/proxystore.h"
#include "proxy/serveroverview.h"
#include "sidebar.h"
#include "unifi/unifistore.h"
#include "widgets/detachedtask.h"
#include "widgets/displaytext.h"
#include "widgets/icons.h"
#include "widgets/uistyle.h"
#include "widgets/viewstate.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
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

namespace norvane {

MainWindow::MainWindow(QSettings* settings, QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    if (!settings) {
        m_ownSettings = makeAppSettings();
        settings = m_ownSettings.get();
    }
    m_settings = settings;
    m_store = new ProxyStore(settings, this);
    m_unifi = new UniFiStore(settings, this);
    m_proxy = new ProxyPresenter(m_store, this);

    m_sidebar = new Sidebar;
    m_sidebar->setMinimumWidth(180);
    m_sidebar->setMaximumWidth(280);

    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("detailPages"));
    m_pages->setMinimumSize(520, 550);
    m_overview = new ServerOverview(m_store);
    m_hostList = new HostListPage(m_store);
    m_certificates = new CertificateTable;
    m_certificates->setStore(m_store);
    m_activity = new ActivityTable;
    m_dnsView = new UniFiDNSView(m_unifi);
    // The DNS page keeps its own column widths beside the window's.
    m_dnsView->setViewSettings(settings);
    for (QWidget* page :
         { static_cast<QWidget*>(m_overview), static_cast<QWidget*>(m_hostList), static_cast<QWidget*>(m_certificates),
           static_cast<QWidget*>(m_activity), static_cast<QWidget*>(m_dnsView) })
        m_pages->addWidget(page);

    m_inspectorPane = new QWidget;
    m_inspectorPane->setObjectName(QStringLiteral("inspectorPane"));
    m_inspectorPane->setMinimumWidth(260);
    m_inspectorPane->setMaximumWidth(380);
    m_inspector = new HostInspector(m_inspectorPane);
    auto* inspectorLayout = new QVBoxLayout(m_inspectorPane);
    inspectorLayout->setContentsMargins(0, 0, 0, 0);
    inspectorLayout->addWidget(m_inspector);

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

    buildToolbar();
    buildMenus();
    addHelpMenu(this);
    buildKeyboard();
    buildStatusBar();

    // Sidebar and pages.
    QObject::connect(m_sidebar, &Sidebar::destinationSelected, this, &MainWindow::setDestination);
    QObject::connect(m_sidebar, &Sidebar::connectRequested, m_proxy, &ProxyPresenter::openConnection);
    QObject::connect(m_overview, &ServerOverview::connectRequested, m_proxy, &ProxyPresenter::openConnection);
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
    QObject::connect(m_store, &ProxyStore::accessListsChanged, this,
                     [this] { m_inspector->setAccessLists(m_store->accessLists()); });
    m_inspector->setAccessLists(m_store->accessLists());
    // After each connect or refresh: the server's version and access lists, for the editor and inspector.
    QObject::connect(m_store, &ProxyStore::lastSyncedChanged, this, [this] {
        if (!m_store->isDemo())
            runDetached(m_store, m_store->loadServerDetails());
    });
    QObject::connect(m_store, &ProxyStore::activityChanged, this, &MainWindow::updateActivity);
    QObject::connect(m_unifi, &UniFiStore::activityChanged, this, &MainWindow::updateActivity);
    QObject::connect(m_store, &ProxyStore::isBusyChanged, this, &MainWindow::updateToolbar);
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
    // The sheets, then the pages read the stores, which are children of this window too: they go first.
    delete m_proxy;
    delete takeCentralWidget();
    // The stores may still write to the settings store, which this window may own.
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
    m_refreshAction->setToolTip(tr("Refresh"));
    m_refreshAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    QObject::connect(m_refreshAction, &QAction::triggered, m_proxy, &ProxyPresenter::refresh);

    m_addAction = new QAction(symbolIcon(QStringLiteral("plus")), tr("Add Proxy Host"), this);
    m_addAction->setObjectName(QStringLiteral("addHostAction"));
    m_addAction->setToolTip(tr("Add Proxy Host"));
    m_addAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    QObject::connect(m_addAction, &QAction::triggered, m_proxy, &ProxyPresenter::newHost);

    m_editAction = new QAction(symbolIcon(QStringLiteral("square.and.pencil")), tr("Edit Host"), this);
    m_editAction->setObjectName(QStringLiteral("editHostAction"));
    m_editAction->setToolTip(tr("Edit Selected Host"));
    QObject::connect(m_editAction, &QAction::triggered, this, [this] {
        if (const std::optional<ProxyHost> host = selectedHost())
            m_proxy->editHost(*host);
    });

    m_inspectorAction = new QAction(symbolIcon(QStringLiteral("sidebar.right")), tr("Inspector"), this);
    m_inspectorAction->setObjectName(QStringLiteral("inspectorAction"));
    m_inspectorAction->setToolTip(tr("Show or Hide Inspector"));
    m_inspectorAction->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));
    m_inspectorAction->setCheckable(true);
    QObject::connect(m_inspectorAction, &QAction::triggered, this, &MainWindow::toggleInspector);

    m_searchField = new QLineEdit(m_toolbar);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setFixedWidth(240);
    m_searchField->addAction(symbolIcon(QStringLiteral("magnifyingglass")), QLineEdit::LeadingPosition);
    QObject::connect(m_searchField, &QLineEdit::textChanged, this, &MainWindow::searchEdited);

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

    QMenu* view = menuBar()->addMenu(tr("&View"));
    m_sidebarAction = view->addAction(tr("Show Sidebar"));
    m_sidebarAction->setObjectName(QStringLiteral("sidebarAction"));
    m_sidebarAction->setCheckable(true);
    m_sidebarAction->setChecked(true);
    m_sidebarAction->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    QObject::connect(m_sidebarAction, &QAction::toggled, this, [this](bool shown) {
        rememberPaneWidths();
        m_sidebar->setVisible(shown);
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

namespace {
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
    for (const auto& [table, key] : columnTables())
        ui::restoreColumnWidths(table->horizontalHeader(), m_settings, key);
    applyPaneWidths();
}

std::array<std::pair<QTableView*, QString>, 3> MainWindow::columnTables() const
{
    return { { { m_hostList->table(), hostColumnsKey() },
               { m_certificates->table(), certificateColumnsKey() },
               { m_activity->table(), activityColumnsKey() } } };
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
    m_settings->setValue(geometryKey(), saveGeometry());
    m_settings->setValue(sidebarWidthKey(), m_sidebarWidth);
    m_settings->setValue(inspectorWidthKey(), m_inspectorWidth);
    for (const auto& [table, key] : columnTables())
        ui::saveColumnWidths(table->horizontalHeader(), m_settings, key);
    m_settings->sync();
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
    bar->setObjectName(QStringLiteral("windowStatusBar"));
    bar->setSizeGripEnabled(false);
    m_statusArea = new QWidget(bar);
    m_statusArea->setObjectName(QStringLiteral("windowStatusArea"));
    auto* row = new QHBoxLayout(m_statusArea);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(6);
    auto* icon = new QLabel(m_statusArea);
    const int size = icon->fontMetrics().height();
    icon->setPixmap(symbolIcon(QStringLiteral("exclamationmark.triangle")).pixmap(size, size));
    icon->setFixedSize(size, size);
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
    row->addWidget(icon);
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
    statusBar()->setVisible(!error.isEmpty());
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
        m_dnsView->resetViewState();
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
    return m_dnsView->search();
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
    return m_showInspector && m_destination == Destination::hosts;
}

void MainWindow::updatePage()
{
    QWidget* page = m_hostList;
    if (m_destination) {
        switch (*m_destination) {
        case Destination::overview:
            page = m_overview;
            break;
        case Destination::hosts:
            page = m_hostList;
            break;
        case Destination::certificates:
            page = m_certificates;
            break;
        case Destination::activity:
            page = m_activity;
            break;
        case Destination::dns:
            page = m_dnsView;
            break;
        }
    }
    m_pages->setCurrentWidget(page);
}

void MainWindow::updateToolbar()
{
    const bool dns = m_destination == Destination::dns;
    const bool hosts = m_destination == Destination::hosts;
    m_refreshAction->setVisible(!dns);
    m_refreshAction->setEnabled(!m_store->isBusy());
    m_addAction->setVisible(hosts);
    m_editAction->setVisible(hosts);
    m_editAction->setEnabled(selectedHost().has_value());
    m_inspectorAction->setEnabled(hosts);
    m_inspectorAction->setChecked(m_showInspector);

    // The DNS page brings its own group while it is shown.
    const QList<QAction*> wanted = dns ? m_dnsView->toolbarActions() : QList<QAction*>();
    if (wanted != m_shownDNSActions) {
        for (QAction* action : std::as_const(m_shownDNSActions)) {
            if (action)
                m_toolbar->removeAction(action);
        }
        m_toolbar->insertActions(m_spacerAction, wanted);
        m_shownDNSActions = wanted;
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
}

void MainWindow::updateInspector()
{
    // The pane may be about to hide: its width is kept for when it comes back and for the next run.
    rememberPaneWidths();
    m_inspectorPane->setVisible(isInspectorPresented());
    m_inspector->setHost(selectedHost());
    m_inspectorAction->setChecked(m_showInspector);
}

void MainWindow::updateSearchField()
{
    const QScopedValueRollback guard(m_updatingSearchField, true);
    if (m_destination == Destination::dns) {
        m_searchField->setPlaceholderText(tr("Search DNS Records"));
        m_searchField->setAccessibleName(tr("Search DNS Records"));
        m_searchField->setText(m_dnsView->search());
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
        m_dnsView->setSearch(text);
    else
        m_hostList->setSearch(text);
}

void MainWindow::updateCertificates()
{
    m_certificates->setCertificates(m_store->certificates(), m_store->isDemo());
    m_sidebar->model()->setExpiringCertificateCount(m_store->expiringCertificateCount());
}

void MainWindow::updateActivity()
{
    m_activity->setEntries(ActivityTableModel::merged(m_store->activity(), m_unifi->activity()));
}

void MainWindow::toggleInspector()
{
    m_showInspector = !m_showInspector;
    updateInspector();
}

} // namespace norvane
