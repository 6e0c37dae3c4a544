#include "mainwindow.h"

#include "activitytable.h"
#include "activitytablemodel.h"
#include "common/settings.h"
#include "dns/unifidnsview.h"
#include "domains/domainspage.h"
#include "domains/domainstore.h"
#include "domains/domaintablemodel.h"
#include "proxy/certificatetable.h"
#include "proxy/connectionsheet.h"
#include "proxy/hosteditor.h"
#include "proxy/hostinspector.h"
#include "proxy/hostlistpage.h"
#include "proxy/proxystore.h"
#include "proxy/serveroverview.h"
#include "sidebar.h"
#include "unifi/unifistore.h"
#include "widgets/detachedtask.h"
#include "widgets/icons.h"
#include "widgets/uistyle.h"
#include "widgets/viewstate.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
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
    m_domains = new DomainStore(m_store, m_unifi, settings, this);

    m_sidebar = new Sidebar;
    m_sidebar->setMinimumWidth(180);
    m_sidebar->setMaximumWidth(280);

    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("detailPages"));
    m_pages->setMinimumSize(520, 550);
    m_overview = new ServerOverview(m_store);
    m_hostList = new HostListPage(m_store);
    m_certificates = new CertificateTable;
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
    buildDomainsPage();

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
    buildKeyboard();

    // Sidebar and pages.
    QObject::connect(m_sidebar, &Sidebar::destinationSelected, this, &MainWindow::setDestination);
    QObject::connect(m_sidebar, &Sidebar::connectRequested, this, &MainWindow::openConnection);
    QObject::connect(m_overview, &ServerOverview::connectRequested, this, &MainWindow::openConnection);
    QObject::connect(m_hostList, &HostListPage::filterChanged, this,
                     [this](const QString& filter) { m_filter = filter; });
    QObject::connect(m_hostList, &HostListPage::sortOrderChanged, this,
                     [this](const QList<HostSortKey>& order) { m_sortOrder = order; });
    QObject::connect(m_hostList, &HostListPage::selectedIDChanged, this, &MainWindow::setSelectedID);
    QObject::connect(m_hostList, &HostListPage::editHostRequested, this, &MainWindow::editHost);
    QObject::connect(m_hostList, &HostListPage::toggleHostRequested, this, &MainWindow::toggleHost);
    QObject::connect(m_hostList, &HostListPage::deleteHostRequested, this, &MainWindow::askToDeleteHost);
    QObject::connect(m_inspector, &HostInspector::editRequested, this, &MainWindow::editHost);
    QObject::connect(m_inspector, &HostInspector::toggleRequested, this, &MainWindow::toggleHost);
    QObject::connect(m_inspector, &HostInspector::deleteRequested, this, &MainWindow::askToDeleteHost);

    // Store state shown by the window itself.
    QObject::connect(m_store, &ProxyStore::hostsChanged, this, [this] {
        updateSidebar();
        updateInspector();
        updateToolbar();
    });
    QObject::connect(m_store, &ProxyStore::certificatesChanged, this, &MainWindow::updateCertificates);
    QObject::connect(m_store, &ProxyStore::activityChanged, this, &MainWindow::updateActivity);
    QObject::connect(m_unifi, &UniFiStore::activityChanged, this, &MainWindow::updateActivity);
    QObject::connect(m_store, &ProxyStore::isBusyChanged, this, &MainWindow::updateToolbar);
    for (auto signal : { &ProxyStore::isDemoChanged, &ProxyStore::serverNameChanged }) {
        QObject::connect(m_store, signal, this, [this] {
            updateTitle();
            updateSidebar();
            updateCertificates();
        });
    }
    QObject::connect(m_unifi, &UniFiStore::connectionLabelChanged, this, &MainWindow::updateTitle);
    QObject::connect(m_store, &ProxyStore::errorChanged, this, &MainWindow::showErrorIfNeeded);

    m_sidebar->setDestination(m_destination);
    updatePage();
    updateToolbar();
    updateTitle();
    updateSidebar();
    updateInspector();
    updateSearchField();
    updateCertificates();
    updateActivity();
    restoreViewState();
}

MainWindow::~MainWindow()
{
    // The pages and sheets read the stores, which are children of this window too: they go first.
    delete m_editorSheet;
    delete m_connectionSheet;
    delete m_errorAlert;
    delete m_deleteConfirmation;
    delete takeCentralWidget();
    // The stores may still write to the settings store, which this window may own.
    delete m_domains;
    delete m_store;
    delete m_unifi;
}

HostEditor* MainWindow::hostEditor() const
{
    return m_editorSheet;
}

ConnectionSheet* MainWindow::connectionSheet() const
{
    return m_connectionSheet;
}

QMessageBox* MainWindow::errorAlert() const
{
    return m_errorAlert;
}

QMessageBox* MainWindow::deleteConfirmation() const
{
    return m_deleteConfirmation;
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
    QObject::connect(m_refreshAction, &QAction::triggered, this, &MainWindow::refresh);

    m_addAction = new QAction(symbolIcon(QStringLiteral("plus")), tr("Add Proxy Host"), this);
    m_addAction->setObjectName(QStringLiteral("addHostAction"));
    m_addAction->setToolTip(tr("Add Proxy Host"));
    m_addAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    QObject::connect(m_addAction, &QAction::triggered, this, &MainWindow::newHost);

    m_editAction = new QAction(symbolIcon(QStringLiteral("square.and.pencil")), tr("Edit Host"), this);
    m_editAction->setObjectName(QStringLiteral("editHostAction"));
    m_editAction->setToolTip(tr("Edit Selected Host"));
    QObject::connect(m_editAction, &QAction::triggered, this, &MainWindow::editSelectedHost);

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
    QObject::connect(m_connectAction, &QAction::triggered, this, &MainWindow::openConnection);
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

ProxyHost MainWindow::blankHost()
{
    ProxyHost host;
    host.id = 0;
    host.domainNames = { QString() };
    host.forwardHost = QString();
    host.forwardPort = 80;
    host.forwardScheme = QStringLiteral("http");
    host.certificateId = 0;
    host.sslForced = false;
    host.http2Support = true;
    host.blockExploits = true;
    host.allowWebsocketUpgrade = true;
    host.enabled = true;
    host.accessListId = 0;
    host.advancedConfig = QString();
    return host;
}

QString MainWindow::deleteTitle(const std::optional<ProxyHost>& host)
{
    //: %1 is the host's domain, or the word for a host when there is none.
    return tr("Delete %1?").arg(host ? host->domain() : tr("host"));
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
    QPointer<ProxyStore> store = m_store;
    QPointer<UniFiStore> unifi = m_unifi;
    runDetached(m_store->restoreConnection(), [store](const QString& message) {
        if (store)
            store->setError(message);
    });
    runDetached(m_unifi->restoreConnection(), [unifi](const QString& message) {
        if (unifi)
            unifi->setError(message);
    });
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
    for (const auto& [table, key] : columnTables()) {
        const QVariant state = m_settings->value(key);
        if (state.typeId() == QMetaType::QByteArray)
            ui::restoreColumnWidths(table->horizontalHeader(), state.toByteArray());
    }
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
        m_settings->setValue(key, table->horizontalHeader()->saveState());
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
}

void MainWindow::setSelectedID(std::optional<qint64> id)
{
    if (id == m_selectedID)
        return;
    m_selectedID = id;
    m_hostList->setSelectedID(id);
    updateInspector();
    updateToolbar();
}

std::optional<ProxyHost> MainWindow::selectedHost() const
{
    if (!m_selectedID)
        return std::nullopt;
    for (const ProxyHost& host : m_store->hosts()) {
        if (host.id == *m_selectedID)
            return host;
    }
    return std::nullopt;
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
        case Destination::domains:
            page = m_domainsPage;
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

    // The DNS and Domains pages bring their own groups while they are shown.
    const QList<QAction*> wanted = dns          ? m_dnsView->toolbarActions()
        : m_destination == Destination::domains ? m_domainsPage->toolbarActions()
                                                : QList<QAction*>();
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
        subtitle = m_unifi->connectionLabel();
    else
        subtitle = m_store->isDemo() ? tr("Demo Server") : m_store->serverName();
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
        m_searchField->setText(m_dnsSearch);
    } else if (m_destination == Destination::domains) {
        m_searchField->setPlaceholderText(tr("Search Domains"));
        m_searchField->setAccessibleName(tr("Search Domains"));
        m_searchField->setText(m_domainSearch);
    } else {
        m_searchField->setPlaceholderText(tr("Search Hosts"));
        m_searchField->setAccessibleName(tr("Search Hosts"));
        m_searchField->setText(m_search);
    }
}

void MainWindow::searchEdited(const QString& text)
{
    if (m_updatingSearchField)
        return;
    if (m_destination == Destination::dns) {
        m_dnsSearch = text;
        m_dnsView->setSearch(text);
    } else if (m_destination == Destination::domains) {
        m_domainSearch = text;
        m_domainsPage->setSearch(text);
    } else {
        m_search = text;
        m_hostList->setSearch(text);
    }
}

void MainWindow::updateCertificates()
{
    m_certificates->setCertificates(m_store->certificates(), m_store->isDemo());
}

void MainWindow::updateActivity()
{
    m_activity->setEntries(ActivityTableModel::merged(m_store->activity(), m_unifi->activity()));
}

void MainWindow::openConnection()
{
    if (m_connectionSheet)
        return;
    m_showConnection = true;
    auto* sheet = new ConnectionSheet(m_store, this);
    m_connectionSheet = sheet;
    QObject::connect(sheet, &QDialog::finished, this, [this, sheet] {
        m_showConnection = false;
        m_connectionSheet = nullptr;
        sheet->deleteLater();
    });
    sheet->open();
}

void MainWindow::newHost()
{
    // One sheet at a time; the open one keeps its copy.
    if (m_editorSheet)
        return;
    m_creating = true;
    m_editor = blankHost();
    auto* sheet = new HostEditor(m_store, *m_editor, true, this);
    sheet->offerDNSRecords(m_domains);
    m_editorSheet = sheet;
    QObject::connect(sheet, &QDialog::finished, this, [this, sheet] {
        m_editor.reset();
        m_editorSheet = nullptr;
        sheet->deleteLater();
    });
    sheet->open();
}

void MainWindow::buildDomainsPage()
{
    m_domainsPage = new DomainsPage(m_domains);
    m_pages->addWidget(m_domainsPage);
    DomainTableModel* rows = m_domains->model();
    m_sidebar->model()->setDomainAttentionCount(rows->attentionCount());
    QObject::connect(rows, &DomainTableModel::attentionCountChanged, m_sidebar->model(),
                     &SidebarModel::setDomainAttentionCount);
    m_inspector->setDomainStore(m_domains);
    QObject::connect(m_inspector, &HostInspector::domainActionRequested, m_domainsPage, &DomainsPage::requestAction);
}

void MainWindow::editHost(const ProxyHost& host)
{
    if (m_editorSheet)
        return;
    m_creating = false;
    m_editor = host;
    auto* sheet = new HostEditor(m_store, host, false, this);
    m_editorSheet = sheet;
    QObject::connect(sheet, &QDialog::finished, this, [this, sheet] {
        m_editor.reset();
        m_editorSheet = nullptr;
        sheet->deleteLater();
    });
    sheet->open();
}

void MainWindow::editSelectedHost()
{
    if (const std::optional<ProxyHost> host = selectedHost())
        editHost(*host);
}

void MainWindow::toggleHost(const ProxyHost& host)
{
    QPointer<ProxyStore> store = m_store;
    runDetached(m_store->toggle(host), [store](const QString& message) {
        if (store)
            store->setError(message);
    });
}

void MainWindow::askToDeleteHost(const ProxyHost& host)
{
    m_deleting = host;
    if (m_deleteConfirmation)
        m_deleteConfirmation->done(QMessageBox::Cancel);
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("deleteConfirmation"));
    box->setIcon(QMessageBox::Warning);
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(deleteTitle(m_deleting));
    box->setText(deleteTitle(m_deleting));
    box->setInformativeText(tr("This removes the proxy configuration. Your upstream service is not affected."));
    QPushButton* remove = box->addButton(tr("Delete Proxy Host"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("deleteButton"));
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    ui::styleAlert(box);
    m_deleteConfirmation = box;
    // The dialog acts on the copy taken now; later changes of the list do not change it.
    const ProxyHost copy = host;
    QObject::connect(box, &QMessageBox::finished, this, [this, box, remove, copy] {
        if (box->clickedButton() == remove) {
            QPointer<ProxyStore> store = m_store;
            runDetached(m_store->deleteHost(copy), [store](const QString& message) {
                if (store)
                    store->setError(message);
            });
        }
        if (m_deleteConfirmation == box) {
            m_deleting.reset();
            m_deleteConfirmation = nullptr;
        }
        box->deleteLater();
    });
    box->open();
}

void MainWindow::refresh()
{
    QPointer<ProxyStore> store = m_store;
    runDetached(m_store->refresh(), [store](const QString& message) {
        if (store)
            store->setError(message);
    });
}

void MainWindow::toggleInspector()
{
    m_showInspector = !m_showInspector;
    updateInspector();
}

void MainWindow::showErrorIfNeeded()
{
    const QString error = m_store->error();
    if (error.isEmpty()) {
        if (m_errorAlert) {
            QMessageBox* alert = m_errorAlert;
            m_errorAlert = nullptr;
            alert->done(QMessageBox::Ok);
        }
        return;
    }
    if (m_errorAlert) {
        m_errorAlert->setInformativeText(error);
        return;
    }
    auto* alert = new QMessageBox(this);
    alert->setObjectName(QStringLiteral("errorAlert"));
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowModality(Qt::WindowModal);
    alert->setWindowTitle(tr("Unable to Complete Request"));
    alert->setText(tr("Unable to Complete Request"));
    alert->setInformativeText(error);
    QPushButton* ok = alert->addButton(QMessageBox::Ok);
    ok->setObjectName(QStringLiteral("okButton"));
    alert->setDefaultButton(ok);
    alert->setEscapeButton(ok);
    ui::styleAlert(alert);
    m_errorAlert = alert;
    // Any way of dismissing the alert clears the store's error.
    QObject::connect(alert, &QMessageBox::finished, this, [this, alert] {
        if (m_errorAlert == alert) {
            m_errorAlert = nullptr;
            m_store->clearError();
        }
        alert->deleteLater();
    });
    alert->open();
}

} // namespace norvane
