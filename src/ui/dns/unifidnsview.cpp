/*
 * Shows the DNS records of the store's selected site in a searchable, sorted table and turns
 * clicks, keys and menu entries into store operations. The store's signals drive the page: they
 * refill the site picker, the rows, the labels and the actions, while user actions call the store
 * and see their results come back through those signals. The selection lives in m_selectedID as a
 * record id, and m_updatingSelection marks changes the page makes itself so that they are not
 * taken for the user's. The toolbar actions, site picker and connection button are disabled while
 * the store is busy. The models must exist before the builders run, and the widgets before the
 * store's signals are connected.
 */
#include "dns/unifidnsview.h"

#include "common/detachedtask.h"
#include "dns/dnsrecordeditor.h"
#include "dns/dnsrecordfiltermodel.h"
#include "dns/dnsrecordtablemodel.h"
#include "dns/unificonnectionsheet.h"
#include "unifi/unifistore.h"
#include "widgets/alerts.h"
#include "widgets/busyindicator.h"
#include "widgets/contentunavailableview.h"
#include "widgets/displaytext.h"
#include "widgets/icons.h"
#include "widgets/tablekeys.h"
#include "widgets/tablestyle.h"
#include "widgets/uistyle.h"
#include "widgets/viewstate.h"
#include "widgets/workspaceguard.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QShowEvent>
#include <QTableView>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>

namespace norvane {

namespace {
// Column widths and sort order are stored under these keys; with another key, what was saved
// before would no longer be found.
const QString columnsKey = QStringLiteral("columns/dns");
const QString sortKey = QStringLiteral("sorting/dns");

// The names the sort order is stored under, by column; the columns that do not sort have none.
QStringList sortColumnNames()
{
    // The list is indexed by column number, so it spans all columns although three get a name; TTL
    // and Status stay empty strings.
    QStringList names(DNSRecordTableModel::ColumnCount);
    names[DNSRecordTableModel::DomainColumn] = QStringLiteral("domain");
    names[DNSRecordTableModel::TypeColumn] = QStringLiteral("type");
    names[DNSRecordTableModel::ValueColumn] = QStringLiteral("value");
    return names;
}
// Domain starts at 220 and may shrink to 160. Value has no width of its own to start from, but
// columnResized() and tableMinimumWidth() both reserve its 150.
constexpr int domainMinimumWidth = 160;
constexpr int domainIdealWidth = 220;
constexpr int valueMinimumWidth = 150;

// A free function has no tr(), so the translation context of the class is written out in full.
QString demoStorageNote()
{
#ifdef Q_OS_MACOS
    return QCoreApplication::translate("norvane::UniFiDNSView", "Demo DNS — stored on this Mac");
#else
    return QCoreApplication::translate("norvane::UniFiDNSView", "Demo DNS — stored on this computer");
#endif
}
} // namespace

// The store is kept as a plain pointer and must be valid here: its signals are connected and its
// state is read before the constructor returns.
UniFiDNSView::UniFiDNSView(UniFiStore* store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("dnsPage"));

    // The rows are built when the page is first shown: a window that opens on another page does not pay
    // for collating and sorting every record at start-up.
    m_model = new DNSRecordTableModel(m_store, this, false);
    // The table shows m_rows, which filters and sorts m_model. Row numbers from the table are
    // therefore rows of m_rows and become ids through its recordID().
    m_rows = new DNSRecordFilterModel(m_model, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Header, table and footer each append themselves to the page's layout, so the order of these
    // calls is their order from top to bottom.
    buildHeader();
    buildTable();
    buildFooter();
    buildActions();
    setTabOrder(m_sitePicker, m_connectionButton);
    setTabOrder(m_connectionButton, m_table);

    // The model's own handler runs first (it connected first), so the rows are fresh here.
    connect(m_store, &UniFiStore::recordsChanged, this, &UniFiDNSView::recordsChanged);
    connect(m_store, &UniFiStore::sitesChanged, this, &UniFiDNSView::reloadSites);
    connect(m_store, &UniFiStore::selectedSiteIDChanged, this, &UniFiDNSView::syncSitePicker);
    connect(m_store, &UniFiStore::isBusyChanged, this, &UniFiDNSView::updateBusyState);
    connect(m_store, &UniFiStore::isDemoChanged, this, &UniFiDNSView::updateRowState);
    // While a connect runs, the footer shows its progress in place of the connection label, so
    // both its start and its end update the row state.
    connect(m_store, &UniFiStore::connectingChanged, this, [this] {
        // A question about a record of the workspace a connect is replacing has no answer that would hold.
        if (m_store->isConnecting() && m_deleteConfirmation)
            m_deleteConfirmation->done(QMessageBox::Cancel);
        updateRowState();
    });
    connect(m_store, &UniFiStore::connectionLabelChanged, this, &UniFiDNSView::updateRowState);
    connect(m_store, &UniFiStore::gatewayURLChanged, this, &UniFiDNSView::updateRowState);
    connect(m_store, &UniFiStore::errorChanged, this, &UniFiDNSView::showErrorIfNeeded);

    // The signals tell only of later changes, so what the store already holds is read once here.
    // The default sort order applies until setViewSettings() finds a stored one.
    reloadSites();
    resetSortOrder();
    updateBusyState();
    updateRowState();
}

UniFiDNSView::~UniFiDNSView() = default;

void UniFiDNSView::buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("dnsHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);

    auto* siteLabel = new QLabel(tr("Site"), header);
    m_sitePicker = new QComboBox(header);
    m_sitePicker->setObjectName(QStringLiteral("dnsSitePicker"));
    m_sitePicker->setAccessibleName(tr("Site"));
    m_sitePicker->setAccessibleDescription(tr("The UniFi site whose DNS records are listed"));
    // Label, gap and picker together take 230 pixels however long the translated label is: a label
    // of 30 with the gap of 8 leaves 192 for the picker.
    m_sitePicker->setFixedWidth(230 - siteLabel->sizeHint().width() - row->spacing());
    siteLabel->setBuddy(m_sitePicker);
    // QComboBox emits activated only for a choice made by the user, so refilling or syncing the
    // picker does not start a load.
    connect(m_sitePicker, &QComboBox::activated, this, &UniFiDNSView::siteChosen);

    m_busyIndicator = new BusyIndicator(header);
    m_busyIndicator->setObjectName(QStringLiteral("dnsBusyIndicator"));
    m_busyIndicator->setAccessibleName(tr("Loading"));

    m_connectionButton = new QPushButton(tr("Connection…"), header);
    m_connectionButton->setObjectName(QStringLiteral("dnsConnectionButton"));
    m_connectionButton->setAutoDefault(false);
    m_connectionButton->setAccessibleName(tr("Gateway Connection"));
    m_connectionButton->setAccessibleDescription(tr("Connect to a UniFi gateway or forget the saved API key"));
    connect(m_connectionButton, &QPushButton::clicked, this, &UniFiDNSView::openConnectionSheet);

    row->addWidget(siteLabel);
    row->addWidget(m_sitePicker);
    row->addStretch(1);
    row->addWidget(m_busyIndicator);
    row->addWidget(m_connectionButton);

    // The cast relies on the constructor having installed a QVBoxLayout; buildTable() and
    // buildFooter() rely on it too.
    auto* page = static_cast<QVBoxLayout*>(layout());
    page->addWidget(header);
    page->addWidget(ui::makeDivider(this));
}

void UniFiDNSView::buildTable()
{
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("dnsRecordTable"));
    m_table->setModel(m_rows);
    ui::styleListTable(m_table);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setIconSize(QSize(16, 16));
    // Tab leaves the table instead of walking its cells: rows are chosen with the arrow keys.
    m_table->setTabKeyNavigation(false);
    m_table->setAccessibleName(tr("DNS Records"));
    m_table->setAccessibleDescription(
        tr("The DNS records of the selected site. Return edits the selected record, Delete deletes it."));
    // Lets eventFilter() place the menu that is opened from the keyboard; menus opened with the
    // mouse arrive through customContextMenuRequested.
    m_table->installEventFilter(this);
    new TableKeys(
        m_table, [this] { editSelectedRecord(); }, [this] { deleteSelectedRecord(); });
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    QHeaderView* columns = m_table->horizontalHeader();
    columns->setSectionsClickable(true);
    // A click on a column header moves the indicator, and sortIndicatorChanged() then hands m_rows
    // the whole list of sort keys, so earlier columns can still break ties.
    columns->setSortIndicatorShown(true);
    columns->setMinimumSectionSize(60);
    // The user sizes Domain; Value takes the rest; the other three keep their widths.
    columns->setSectionResizeMode(DNSRecordTableModel::DomainColumn, QHeaderView::Interactive);
    columns->setSectionResizeMode(DNSRecordTableModel::TypeColumn, QHeaderView::Fixed);
    columns->setSectionResizeMode(DNSRecordTableModel::ValueColumn, QHeaderView::Stretch);
    columns->setSectionResizeMode(DNSRecordTableModel::TTLColumn, QHeaderView::Fixed);
    columns->setSectionResizeMode(DNSRecordTableModel::StatusColumn, QHeaderView::Fixed);
    columns->resizeSection(DNSRecordTableModel::DomainColumn, domainIdealWidth);
    // The widths 80, 85 and 100 appear again in tableMinimumWidth(); change both places together.
    columns->resizeSection(DNSRecordTableModel::TypeColumn, 80);
    columns->resizeSection(DNSRecordTableModel::TTLColumn, 85);
    columns->resizeSection(DNSRecordTableModel::StatusColumn, 100);
    m_table->setMinimumWidth(tableMinimumWidth());
    connect(columns, &QHeaderView::sortIndicatorChanged, this, &UniFiDNSView::sortIndicatorChanged);
    // Connected after the starting widths are set, so that these do not pass through
    // columnResized() as if the user had dragged them.
    connect(columns, &QHeaderView::sectionResized, this, &UniFiDNSView::columnResized);

    // This selection model came with setModel() above. Another setModel() call would bring a new
    // one, and this connection would have to be made again.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &UniFiDNSView::selectionChangedByUser);
    connect(m_table, &QTableView::customContextMenuRequested, this, &UniFiDNSView::showContextMenu);
    connect(m_table, &QTableView::doubleClicked, this, &UniFiDNSView::rowDoubleClicked);

    m_emptyState = new ContentUnavailableView(tr("No DNS Records"), QStringLiteral("globe"),
                                              tr("Add a DNS record for the selected site."), this);
    m_emptyState->setObjectName(QStringLiteral("dnsEmptyState"));
    QWidget* area = ContentUnavailableView::overlay(m_table, m_emptyState, this);

    auto* page = static_cast<QVBoxLayout*>(layout());
    // The stretch of 1 gives the table all spare height; header and footer keep their own.
    page->addWidget(area, 1);
    page->addWidget(ui::makeDivider(this));
}

void UniFiDNSView::buildFooter()
{
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("dnsFooter"));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(12, 7, 12, 7);
    m_countLabel = new QLabel(footer);
    m_countLabel->setObjectName(QStringLiteral("dnsRecordCount"));
    m_statusLabel = new QLabel(footer);
    m_statusLabel->setObjectName(QStringLiteral("dnsFooterStatus"));
    // The connection label comes from the store, so it is shown literally and never read as rich
    // text.
    m_statusLabel->setTextFormat(Qt::PlainText);
    for (QLabel* label : { m_countLabel, m_statusLabel }) {
        label->setFont(ui::calloutFont(font()));
        ui::makeSecondary(label);
    }
    row->addWidget(m_countLabel);
    row->addStretch(1);
    row->addWidget(m_statusLabel);
    static_cast<QVBoxLayout*>(layout())->addWidget(footer);
}

void UniFiDNSView::buildActions()
{
    m_refreshAction = new QAction(symbolIcon(QStringLiteral("arrow.clockwise")), tr("Refresh DNS"), this);
    m_refreshAction->setObjectName(QStringLiteral("dnsRefreshAction"));
    m_refreshAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    ui::setToolTipWithShortcut(m_refreshAction, tr("Refresh DNS Records"));
    connect(m_refreshAction, &QAction::triggered, this, &UniFiDNSView::refresh);

    m_addAction = new QAction(symbolIcon(QStringLiteral("plus")), tr("Add DNS Record"), this);
    m_addAction->setObjectName(QStringLiteral("dnsAddAction"));
    m_addAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    ui::setToolTipWithShortcut(m_addAction, tr("Add DNS Record"));
    connect(m_addAction, &QAction::triggered, this, &UniFiDNSView::addRecord);

    m_editAction = new QAction(symbolIcon(QStringLiteral("square.and.pencil")), tr("Edit DNS Record"), this);
    m_editAction->setObjectName(QStringLiteral("dnsEditAction"));
    m_editAction->setShortcut(QKeySequence(Qt::Key_F2));
    ui::setToolTipWithShortcut(m_editAction, tr("Edit DNS Record"));
    connect(m_editAction, &QAction::triggered, this, &UniFiDNSView::editSelectedRecord);

    // The proxy pages bind the same keys. These answer wherever focus is in the window (the sidebar, the
    // search field, the table) while the page is shown: a hidden page and the toolbar that no longer
    // holds them do not count, and the window hides its own actions of these keys here.
    for (QAction* action : { m_refreshAction, m_addAction, m_editAction }) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
}

// The page stays the owner of these actions; a toolbar only shows them and must not delete them.
QList<QAction*> UniFiDNSView::toolbarActions() const
{
    return { m_refreshAction, m_addAction, m_editAction };
}

void UniFiDNSView::setSearch(const QString& search)
{
    if (search == m_search)
        return;
    m_search = search;
    // Filtering can remove the selected row, which the table reports as a deselection. The flag
    // keeps m_selectedID through that: search for something that hides the selected record and the
    // highlight goes, clear the search and applySelection() highlights it again.
    m_updatingSelection = true;
    m_rows->setSearch(search);
    m_updatingSelection = false;
    applySelection();
    updateRowState();
}

// done() makes each dialog emit finished, and the handlers set in openEditor() and
// openConnectionSheet() then clear the pointers and delete the sheets.
void UniFiDNSView::resetViewState()
{
    if (m_editor)
        m_editor->done(QDialog::Rejected);
    if (m_connectionSheet)
        m_connectionSheet->done(QDialog::Rejected);
    if (m_deleteConfirmation)
        m_deleteConfirmation->done(QMessageBox::Cancel);
    // The id goes first, because applySelection() copies it into the table. That call also
    // silences selectionChangedByUser(), so updateActions() must follow to disable Edit and
    // announce the change.
    m_selectedID.reset();
    applySelection();
    updateActions();
}

QList<std::pair<int, Qt::SortOrder>> UniFiDNSView::sortOrder() const
{
    QList<std::pair<int, Qt::SortOrder>> keys;
    for (const DNSRecordFilterModel::SortKey& key : m_rows->sortKeys())
        keys.append({ key.column, key.order });
    return keys;
}

void UniFiDNSView::saveSortOrder()
{
    writeViewSetting(ui::sortKeysSetting(sortOrder(), sortColumnNames(), sortKey));
}

void UniFiDNSView::writeViewSetting(const SettingChange& change)
{
    // The pointer is a QPointer, so settings that were destroyed count as none and the change is
    // simply not kept.
    if (!m_viewSettings)
        return;
    // Left to Qt to flush: a column being dragged changes many times a second.
    if (const QString message = writeSettings(*m_viewSettings, { change }, Flush::later).message(); !message.isEmpty())
        m_store->setError(message);
}

// Sets a complete sort order without saving it, so that the default and a restored order are not
// written back. The list must not be empty, since its first key places the indicator.
void UniFiDNSView::applySortKeys(const QList<std::pair<int, Qt::SortOrder>>& keys)
{
    QList<DNSRecordFilterModel::SortKey> sortKeys;
    for (const auto& [column, order] : keys)
        sortKeys.append({ column, order });
    m_updatingSelection = true;
    m_rows->setSortKeys(sortKeys);
    m_updatingSelection = false;
    applySelection();
    // Without the blocker, setting the indicator would enter sortIndicatorChanged(), which sorts
    // again and saves.
    QSignalBlocker blocker(m_table->horizontalHeader());
    m_table->horizontalHeader()->setSortIndicator(sortKeys.first().column, sortKeys.first().order);
}

// Searches the store's records one by one and returns a copy, which stays valid when the store
// replaces its list.
std::optional<DNSRecord> UniFiDNSView::recordWithID(const QString& id) const
{
    for (const DNSRecord& record : m_store->records()) {
        if (record.id == id)
            return record;
    }
    return std::nullopt;
}

// Looks in the store and not in the listed rows, so a selected record that the search hides is
// still returned.
std::optional<DNSRecord> UniFiDNSView::selectedRecord() const
{
    if (!m_selectedID)
        return std::nullopt;
    return recordWithID(*m_selectedID);
}

void UniFiDNSView::reloadSites()
{
    QSignalBlocker blocker(m_sitePicker);
    m_sitePicker->clear();
    for (const UniFiSite& site : m_store->sites())
        m_sitePicker->addItem(displayName(site.name), site.id);
    syncSitePicker();
}

void UniFiDNSView::syncSitePicker()
{
    QSignalBlocker blocker(m_sitePicker);
    const QString selected = m_store->selectedSiteID();
    // An index of -1 leaves the picker blank. That happens with no selected site, and also when
    // findData() knows no entry with the store's id.
    m_sitePicker->setCurrentIndex(selected.isEmpty() ? -1 : m_sitePicker->findData(selected));
}

void UniFiDNSView::siteChosen(int index)
{
    // An index below zero has no item data and gives an empty string, so it can be read before the
    // check. Choosing the current site again does nothing; reloading it is the task of refresh().
    const QString siteID = m_sitePicker->itemData(index).toString();
    if (index < 0 || siteID == m_store->selectedSiteID())
        return;
    // The id belongs to the site being left, so it is dropped before the load begins and stays
    // dropped even if the load fails.
    m_selectedID.reset();
    applySelection();
    updateActions();
    startWork(Work::loadingRecords, [this, siteID] { return m_store->loadSite(siteID); });
    // The picker shows the store's site, which changes only when the load succeeds.
    syncSitePicker();
}

// An id whose record is gone is kept in m_selectedID: the highlight is cleared and
// selectedRecord() returns none, yet the record is selected again if a later load brings the id
// back.
void UniFiDNSView::recordsChanged()
{
    applySelection();
    updateRowState();
    updateActions();
}

void UniFiDNSView::selectionChangedByUser()
{
    // Without this check, a row that the search filters out would erase m_selectedID, and the
    // selection could not return with the row.
    if (m_updatingSelection)
        return;
    const QModelIndexList selected = m_table->selectionModel()->selectedRows();
    if (selected.isEmpty())
        m_selectedID.reset();
    else
        m_selectedID = m_rows->recordID(selected.first().row());
    updateActions();
}

// Makes the table's highlight follow m_selectedID. It ends by clearing m_updatingSelection rather
// than restoring it, so callers set the flag around their own model changes and call this
// afterwards.
void UniFiDNSView::applySelection()
{
    // The selection is an id: it survives re-sorting, filtering and reloads, and shows again when its
    // row does.
    m_updatingSelection = true;
    const int row = m_selectedID ? m_rows->rowOf(*m_selectedID) : -1;
    if (row < 0) {
        m_table->selectionModel()->clearSelection();
    } else {
        const QModelIndex index = m_rows->index(row, 0);
        // Setting the current index as well as the selection lets the arrow keys continue from
        // this row.
        m_table->selectionModel()->setCurrentIndex(index,
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    m_updatingSelection = false;
}

// Starting from Domain ascending, a click on Type gives Type, Domain; one on Value then gives
// Value, Type, Domain. Turning Type to descending after that gives Type descending, Value, Domain.
void UniFiDNSView::sortIndicatorChanged(int section, Qt::SortOrder order)
{
    QList<DNSRecordFilterModel::SortKey> keys = m_rows->sortKeys();
    // A column's old key is removed before the new one goes in front, so each column appears at
    // most once and a changed direction replaces the old one.
    if (DNSRecordTableModel::isSortable(section)) {
        // The clicked column leads; the earlier keys now break its ties.
        keys.removeIf([section](const DNSRecordFilterModel::SortKey& key) { return key.column == section; });
        keys.prepend({ section, order });
        m_updatingSelection = true;
        m_rows->setSortKeys(keys);
        m_updatingSelection = false;
        applySelection();
        saveSortOrder();
    }
    // TTL and Status do not sort: the indicator goes back to the leading key.
    QSignalBlocker blocker(m_table->horizontalHeader());
    // The list has a first key even when the clicked column does not sort, because the constructor
    // set the Domain order.
    m_table->horizontalHeader()->setSortIndicator(keys.first().column, keys.first().order);
}

void UniFiDNSView::resetSortOrder()
{
    applySortKeys({ { DNSRecordTableModel::DomainColumn, Qt::AscendingOrder } });
}

// Takes a function rather than a task, because a QCoro task begins to run as soon as it is created
// and m_work has to be set before that. If the store is already busy, m_work keeps describing the
// earlier work.
void UniFiDNSView::startWork(Work work, const std::function<QCoro::Task<>()>& start)
{
    // Known before the store turns busy, so that the status tells it from the start; the task runs up to
    // its first wait here, and work done at once leaves nothing to tell.
    if (!m_store->isBusy())
        m_work = work;
    runDetached(m_store, start());
    // If the store is still busy here, m_work stays until updateBusyState() sees the store idle
    // again.
    if (!m_store->isBusy())
        m_work = Work::none;
}

// The first match wins: work this page started, then a connect, then an open editor. Saving does
// not go through startWork(), so with m_work at none the open editor is what tells a save from a
// sign-in.
QString UniFiDNSView::busyText() const
{
    switch (m_work) {
    case Work::loadingRecords:
        return tr("Loading DNS records\u2026");
    case Work::deleting:
        return tr("Deleting DNS record\u2026");
    case Work::none:
        break;
    }
    if (m_store->isConnecting())
        return connectingText(*m_store);
    return m_editor ? tr("Saving DNS record\u2026") : signingInBusyText();
}

QString UniFiDNSView::signingInBusyText()
{
    return tr("Signing in\u2026");
}

int UniFiDNSView::tableMinimumWidth()
{
    // Domain 160, Value 150 and the three unchanging columns 80, 85 and 100 add up to 575 pixels.
    return domainMinimumWidth + valueMinimumWidth + 80 + 85 + 100;
}

void UniFiDNSView::updateBusyState()
{
    const bool busy = m_store->isBusy();
    // Work that waited ends after startWork() has returned, so its label is cleared here;
    // otherwise the next sign-in would be reported as the old load or deletion.
    if (!busy)
        m_work = Work::none;
    m_sitePicker->setEnabled(!busy);
    m_connectionButton->setEnabled(!busy);
    m_busyIndicator->setVisible(busy);
    updateActions();
}

// Reads the store's busy state and the selected record, so it has to run after either changes. It
// emits selectedRecordChanged() on each call, even when the record is the same one, so receivers
// must cope with repeats.
void UniFiDNSView::updateActions()
{
    const bool busy = m_store->isBusy();
    m_refreshAction->setEnabled(!busy);
    m_addAction->setEnabled(!busy);
    const std::optional<DNSRecord> selected = selectedRecord();
    // A record without a kind() can be listed, copied and deleted, but not edited. The double
    // click, the row menu and editSelectedRecord() keep the same rule.
    m_editAction->setEnabled(!busy && selected && selected->kind());
    Q_EMIT selectedRecordChanged();
}

void UniFiDNSView::updateRowState()
{
    // Counts the rows left by the search, not all the records of the site.
    const int count = m_rows->rowCount();
    //: The number of listed DNS records.
    m_countLabel->setText(tr("%n records", nullptr, count));
    // A connect in progress takes precedence over both the demo note and the connection label.
    if (m_store->isConnecting())
        m_statusLabel->setText(connectingText(*m_store));
    else
        m_statusLabel->setText(m_store->isDemo() ? demoStorageNote() : displayText(m_store->connectionLabel()));
    m_emptyState->setVisible(count == 0);
    m_emptyState->setDescription(m_search.isEmpty() ? tr("Add a DNS record for the selected site.")
                                                    : tr("No records match your search."));
}

// The record is the one under the given point, whatever is selected. The caller has to dispose of
// the returned menu: showContextMenu() deletes an empty one at once and lets a shown one delete
// itself on closing.
QMenu* UniFiDNSView::buildContextMenu(const QPoint& viewportPosition)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("dnsContextMenu"));
    const QModelIndex index = m_table->indexAt(viewportPosition);
    const std::optional<DNSRecord> record
        = index.isValid() ? recordWithID(m_rows->recordID(index.row())) : std::nullopt;
    if (!record)
        return menu;

    // Laid out as the host list's row menu: edit, copy, then the destructive entry apart.
    const bool busy = m_store->isBusy();
    QAction* edit = menu->addAction(symbolIcon(QStringLiteral("square.and.pencil")),
                                    tr("Edit %1 Record…").arg(menuText(record->recordType())));
    edit->setObjectName(QStringLiteral("dnsContextEditAction"));
    // The busy state is read once, while the menu is built; an open menu does not follow later
    // changes.
    edit->setEnabled(record->kind() && !busy);
    // The lambda holds its own copy of the record, because the store may replace its list while
    // the menu is open.
    connect(edit, &QAction::triggered, this, [this, r = *record] { openEditor(r, false); });
    QAction* copy = menu->addAction(symbolIcon(QStringLiteral("doc.on.doc")), tr("Copy"));
    copy->setObjectName(QStringLiteral("dnsContextCopyAction"));
    // Copies the domain name only, not the record's value.
    connect(copy, &QAction::triggered, this, [domain = record->domainName()] {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(domain);
    });
    menu->addSeparator();
    QAction* remove = menu->addAction(symbolIcon(QStringLiteral("trash")), tr("Delete Record…"));
    remove->setObjectName(QStringLiteral("dnsContextDeleteAction"));
    ui::markDestructive(remove);
    remove->setEnabled(!busy);
    connect(remove, &QAction::triggered, this, [this, r = *record] { askToDelete(r); });
    return menu;
}

void UniFiDNSView::showContextMenu(const QPoint& viewportPosition)
{
    QMenu* menu = buildContextMenu(viewportPosition);
    if (menu->actions().isEmpty()) {
        delete menu;
        return;
    }
    // popup() returns while the menu is still open, so the menu deletes itself on closing instead
    // of being deleted here.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_table->viewport()->mapToGlobal(viewportPosition));
}

void UniFiDNSView::rowDoubleClicked(const QModelIndex& index)
{
    // Uses the clicked row and not m_selectedID. A double click does not pass through
    // m_editAction, so the conditions that would disable it are checked again.
    const std::optional<DNSRecord> record = recordWithID(m_rows->recordID(index.row()));
    if (record && record->kind() && !m_store->isBusy())
        openEditor(*record, false);
}

// Loads the current site again. Unlike siteChosen(), it keeps m_selectedID, so the same record is
// highlighted afterwards if it is still listed.
void UniFiDNSView::refresh()
{
    if (m_store->isBusy())
        return;
    startWork(Work::loadingRecords, [this] { return m_store->loadSite(m_store->selectedSiteID()); });
}

void UniFiDNSView::addRecord()
{
    if (m_store->isBusy())
        return;
    // A new record starts as an enabled A record with a TTL of 14400 seconds, which is four hours.
    // Its id is made here, before the store knows the record: an uppercase UUID without braces.
    DNSRecord record;
    record.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    record.type = QStringLiteral("A_RECORD");
    record.enabled = true;
    record.domain = QString();
    record.ipv4Address = QString();
    record.ttlSeconds = 14400;
    openEditor(record, true);
}

// Return in the table calls this directly, not through m_editAction, so the action being disabled
// does not stop it and the checks are needed here.
void UniFiDNSView::editSelectedRecord()
{
    const std::optional<DNSRecord> record = selectedRecord();
    if (record && record->kind() && !m_store->isBusy())
        openEditor(*record, false);
}

void UniFiDNSView::openEditor(const DNSRecord& record, bool isNew)
{
    // One editor at a time: a second request is ignored and leaves the open one, with whatever was
    // typed, as it is.
    if (m_editor)
        return;
    auto* editor = new DNSRecordEditor(m_store, record, isNew, this);
    m_editor = editor;
    editor->setWindowModality(Qt::WindowModal);
    // A closed sheet no longer counts as open, though it is deleted only later.
    connect(editor, &QDialog::finished, this, [this, editor] {
        if (m_editor == editor)
            m_editor = nullptr;
        // The dialog is still emitting finished at this point, so it must not be deleted directly;
        // deleteLater() waits for the event loop.
        editor->deleteLater();
    });
    // open() returns at once. Nothing after it may assume that the user has finished; the end is
    // handled in the finished handler.
    editor->open();
}

void UniFiDNSView::openConnectionSheet()
{
    if (m_connectionSheet || m_store->isBusy())
        return;
    auto* sheet = new UniFiConnectionSheet(m_store, this);
    m_connectionSheet = sheet;
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_connectionSheet == sheet)
            m_connectionSheet = nullptr;
        sheet->deleteLater();
    });
    sheet->open();
}

// Asks first and starts the deletion only from the callback. A question that is already open stays
// and the new request is dropped.
void UniFiDNSView::askToDelete(const DNSRecord& record)
{
    if (m_deleteConfirmation)
        return;
    // The record is captured by value because the answer comes later: the selection or the store's
    // list may have changed by then, yet the record named in the question is the one passed to
    // deleteRecord().
    confirmDeletion(
        this, this, m_deleteConfirmation,
        { QStringLiteral("dnsDeleteConfirmation"),
          //: %1 is the record's domain name.
          tr("Delete %1?").arg(displayName(record.domainName())),
          tr("Devices using this gateway for DNS may no longer resolve this domain."), tr("Delete DNS Record"),
          QStringLiteral("dnsConfirmDeleteButton"), QStringLiteral("dnsCancelDeleteButton") },
        [this, record] { startWork(Work::deleting, [this, record] { return m_store->deleteRecord(record); }); });
}

// Brings the alert in line with the store's error: an empty error closes it, a new one opens it or
// changes its text. On a hidden page the error stays in the store, and showEvent() calls this
// again.
void UniFiDNSView::showErrorIfNeeded()
{
    const QString error = m_store->error();
    if (error.isEmpty()) {
        if (m_errorAlert)
            m_errorAlert->done(QMessageBox::Ok);
        return;
    }
    // Like the page's other dialogs, the alert belongs to the page: it waits until the page is shown.
    if (!isVisible())
        return;
    // An error that arrives while the alert is open replaces its text, so alerts do not pile up.
    if (m_errorAlert) {
        m_errorAlert->setInformativeText(displayText(error));
        return;
    }
    QMessageBox* alert
        = makeWarning(this, QStringLiteral("dnsErrorAlert"), tr("UniFi Request Failed"), displayText(error));
    m_errorAlert = alert;
    QPushButton* ok = alert->addButton(QMessageBox::Ok);
    ok->setObjectName(QStringLiteral("dnsErrorOKButton"));
    alert->setDefaultButton(ok);
    alert->setEscapeButton(ok);
    ui::styleAlert(alert);
    // The alert can outlive the store, so its handler checks this guarded pointer before it calls
    // clearError().
    QPointer<UniFiStore> store(m_store);
    // A closed alert no longer counts as shown: an error that comes before it is deleted gets a new one.
    connect(alert, &QMessageBox::finished, this, [this, store, alert] {
        // The pointer is cleared before clearError(), because an emptied error can lead back into
        // this method, which would otherwise call done() on the closing alert again.
        if (m_errorAlert == alert)
            m_errorAlert = nullptr;
        if (store)
            store->clearError();
        alert->deleteLater();
    });
    alert->open();
}

// Needs no kind(), unlike editing, so records of other types can be deleted too.
void UniFiDNSView::deleteSelectedRecord()
{
    const std::optional<DNSRecord> record = selectedRecord();
    if (record && !m_store->isBusy())
        askToDelete(*record);
}

// Handles only context menu events of the table that come from the keyboard; everything else takes
// the usual way.
bool UniFiDNSView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_table || event->type() != QEvent::ContextMenu
        || static_cast<QContextMenuEvent*>(event)->reason() != QContextMenuEvent::Keyboard)
        return QWidget::eventFilter(watched, event);
    // The menu key opens the selected row's menu beside that row, not wherever the pointer is.
    const int row = m_selectedID ? m_rows->rowOf(*m_selectedID) : -1;
    // visualRect() is in viewport coordinates, which is what showContextMenu() expects.
    if (row >= 0)
        showContextMenu(m_table->visualRect(m_rows->index(row, DNSRecordTableModel::DomainColumn)).center());
    // The event is consumed even when no selected row is listed; otherwise the table would go on
    // to request a menu at a position of its own.
    return true;
}

// The pointer is set first because restoreColumns() reads it. Passing null stops the saving and
// leaves the present widths and sort order as they are.
void UniFiDNSView::setViewSettings(QSettings* settings)
{
    m_viewSettings = settings;
    restoreColumns();
    if (settings) {
        if (const std::optional<ui::SortKeys> stored = ui::restoreSortKeys(settings, sortKey, sortColumnNames()))
            applySortKeys(*stored);
    }
}

QSettings* UniFiDNSView::viewSettings() const
{
    return m_viewSettings;
}

void UniFiDNSView::restoreColumns()
{
    if (!m_viewSettings)
        return;
    // Only the Domain width is the user's to keep; the helper leaves the other columns as they are.
    m_restoringColumns = true;
    // The flag keeps columnResized() from limiting the restored widths and writing them straight
    // back.
    ui::restoreColumnWidths(m_table->horizontalHeader(), m_viewSettings, columnsKey, domainMinimumWidth);
    m_restoringColumns = false;
}

// Limits a new Domain width, then saves it. With a viewport of 700 and 265 for the unchanging
// columns, Value's 150 leaves 285: a drag to 400 becomes 285, and one to 100 becomes 160. At a
// viewport of 500 only 85 would be left, so Domain's minimum of 160 wins.
void UniFiDNSView::columnResized(int column, int, int newSize)
{
    if (m_restoringColumns || column != DNSRecordTableModel::DomainColumn)
        return;
    QHeaderView* columns = m_table->horizontalHeader();
    // Domain keeps its minimum, and while the table is on screen leaves Value its minimum too.
    int limited = std::max(newSize, domainMinimumWidth);
    // Before the table is shown its viewport need not have its real width, so only the lower limit
    // applies then.
    if (m_table->isVisible()) {
        int others = 0;
        for (int c = 0; c < DNSRecordTableModel::ColumnCount; ++c) {
            if (c != DNSRecordTableModel::DomainColumn && c != DNSRecordTableModel::ValueColumn)
                others += columns->sectionSize(c);
        }
        const int widest = m_table->viewport()->width() - others - valueMinimumWidth;
        limited = std::max(domainMinimumWidth, std::min(limited, widest));
    }
    if (limited != newSize) {
        // The inner call finds the width within its limits and saves it, and this one returns
        // without saving. The repetition ends there because limiting a limited width does not
        // change it.
        columns->resizeSection(column, limited); // comes back here with the limited width
        return;
    }
    writeViewSetting(ui::columnWidthsSetting(columns, columnsKey));
}

void UniFiDNSView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs on the first showing only, as the model stays active afterwards. Building the rows is
    // guarded like any other row change, and recordsChanged() is called by hand because the
    // store's records have not changed and no signal will come.
    if (!m_model->isActive()) {
        m_updatingSelection = true;
        m_model->setActive(true);
        m_updatingSelection = false;
        recordsChanged();
    }
    // Runs each time the page is shown, to bring up an error that arrived while it was hidden.
    showErrorIfNeeded();
}

} // namespace norvane
