/*
 * Lists the proxy hosts in a table with a status picker above it and a count and sync text below.
 * Rows go from the store through m_model and then m_proxy, which searches, filters and sorts, to
 * the view. The selection is held as a host id, since row numbers change when rows are rearranged;
 * applySelection() puts it back in the table, and m_syncingSelection keeps that from being taken
 * for a user's choice. Editing, toggling and deleting are not done here: the page emits a signal
 * carrying the host.
 */
#include "proxy/hostlistpage.h"

#include "common/timeformat.h"
#include "proxy/hostactions.h"
#include "proxy/hosttablemodel.h"
#include "proxy/proxystore.h"
#include "widgets/busyindicator.h"
#include "widgets/contentunavailableview.h"
#include "widgets/icons.h"
#include "widgets/tablekeys.h"
#include "widgets/tablestyle.h"
#include "widgets/uistyle.h"
#include "widgets/workspaceguard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScopedValueRollback>
#include <QTableView>
#include <QVBoxLayout>

namespace norvane {

HostListPage::HostListPage(ProxyStore* store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_model(new HostTableModel(store, this))
    , m_proxy(new HostFilterProxyModel(m_model, this))
    , m_filter(new QComboBox(this))
    , m_busy(new BusyIndicator(this))
    , m_table(new QTableView(this))
    , m_placeholder(new ContentUnavailableView(tr("No Hosts"), QStringLiteral("network"), QString()))
    , m_count(new QLabel(this))
    , m_sync(new QLabel(this))
{
    setObjectName(QStringLiteral("hostListPage"));

    // Filter bar.
    auto* filterBar = new QHBoxLayout;
    filterBar->setContentsMargins(12, 8, 12, 8);
    filterBar->setSpacing(8);
    auto* showLabel = new QLabel(tr("Show"), this);
    showLabel->setBuddy(m_filter);
    m_filter->setObjectName(QStringLiteral("statusFilter"));
    // The item data is the filter value; the text is what the user reads.
    for (const QString& value : { HostStatusFilter::all(), HostStatusFilter::enabled(), HostStatusFilter::disabled() })
        m_filter->addItem(HostStatusFilter::displayText(value), value);
    m_filter->setAccessibleName(tr("Show"));
    m_filter->setAccessibleDescription(tr("Which hosts the table lists"));
    // Sizes the picker so that label, gap and picker together take 175 pixels: with a label of 40
    // and a gap of 8 it gets 127.
    m_filter->setFixedWidth(175 - showLabel->sizeHint().width() - filterBar->spacing());
    m_busy->setObjectName(QStringLiteral("hostListBusy"));
    m_busy->setVisible(store->isBusy());
    filterBar->addWidget(showLabel);
    filterBar->addWidget(m_filter);
    filterBar->addStretch(1);
    filterBar->addWidget(m_busy);

    // Table.
    m_table->setObjectName(QStringLiteral("hostTable"));
    // Setting the model gives the view a new selection model, so this comes before the
    // selectionModel() connection further down; a model set later would leave that connection on
    // the old one.
    m_table->setModel(m_proxy);
    ui::styleListTable(m_table);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setIconSize(QSize(16, 16));
    // The view must not sort on its own: clicks go to headerClicked(), which keeps the full list
    // of sort keys instead of one column.
    m_table->setSortingEnabled(false);
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setMinimumSectionSize(60);
    header->setSectionResizeMode(HostTableModel::DomainColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(HostTableModel::DestinationColumn, QHeaderView::Interactive);
    header->setSectionResizeMode(HostTableModel::SSLColumn, QHeaderView::Fixed);
    header->setSectionResizeMode(HostTableModel::StatusColumn, QHeaderView::Fixed);
    header->resizeSection(HostTableModel::DomainColumn, 200);
    header->resizeSection(HostTableModel::DestinationColumn, 180);
    header->resizeSection(HostTableModel::SSLColumn, 65);
    header->resizeSection(HostTableModel::StatusColumn, 95);
    // Room for 140 and 130 pixels in the two text columns plus the fixed widths of the other two,
    // 430 in all.
    m_table->setMinimumWidth(140 + 130 + 65 + 95);
    m_table->setAccessibleName(tr("Proxy Hosts"));
    m_table->setAccessibleDescription(tr("Return edits the selected host; Delete asks to delete it"));
    // Tab then leaves the table for the next widget instead of stepping through its cells.
    m_table->setTabKeyNavigation(false);
    new TableKeys(
        m_table,
        [this] {
            if (const std::optional<ProxyHost> host = selectedHost())
                Q_EMIT editHostRequested(*host);
        },
        [this] {
            if (const std::optional<ProxyHost> host = selectedHost())
                Q_EMIT deleteHostRequested(*host);
        });
    m_placeholder->setObjectName(QStringLiteral("hostListPlaceholder"));

    // Status bar.
    auto* statusBar = new QHBoxLayout;
    statusBar->setContentsMargins(12, 7, 12, 7);
    m_count->setObjectName(QStringLiteral("hostCount"));
    m_sync->setObjectName(QStringLiteral("syncText"));
    for (QLabel* label : { m_count, m_sync }) {
        label->setFont(ui::calloutFont(font()));
        ui::makeSecondary(label);
    }
    statusBar->addWidget(m_count);
    statusBar->addStretch(1);
    statusBar->addWidget(m_sync);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(filterBar);
    layout->addWidget(ui::makeDivider(this));
    layout->addWidget(ContentUnavailableView::overlay(m_table, m_placeholder, this), 1);
    layout->addWidget(ui::makeDivider(this));
    layout->addLayout(statusBar);

    // Handles the user's choice; setFilter() blocks this signal and does the same steps itself.
    // The guard covers selection changes that filtering causes in the view, which would otherwise
    // overwrite m_selectedID.
    QObject::connect(m_filter, &QComboBox::currentIndexChanged, this, [this] {
        const QString text = m_filter->currentData().toString();
        {
            const QScopedValueRollback guard(m_syncingSelection, true);
            m_proxy->setStatusFilter(text);
        }
        applySelection();
    });
    QObject::connect(header, &QHeaderView::sectionClicked, this, &HostListPage::headerClicked);
    QObject::connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                     &HostListPage::selectionChangedByUser);
    // A double click (or a single one where the platform activates so) edits the host under the pointer.
    QObject::connect(m_table, &QTableView::activated, this, [this](const QModelIndex& index) {
        const std::optional<qint64> id = idAt(index);
        if (!id)
            return;
        if (const std::optional<ProxyHost> host = storeHost(*id))
            Q_EMIT editHostRequested(*host);
    });
    QObject::connect(m_table, &QTableView::customContextMenuRequested, this,
                     [this](const QPoint& pos) { openContextMenu(pos); });

    // Whatever changes the rows (store changes, search, filter) is reflected in the derived texts, and the
    // selection follows its id.
    const auto rowsRearranged = [this] {
        applySelection();
        updateDerived();
    };
    QObject::connect(m_proxy, &QAbstractItemModel::modelReset, this, rowsRearranged);
    QObject::connect(m_proxy, &QAbstractItemModel::layoutChanged, this, rowsRearranged);
    QObject::connect(m_proxy, &QAbstractItemModel::rowsInserted, this, &HostListPage::updateDerived);
    QObject::connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, &HostListPage::updateDerived);
    QObject::connect(store, &ProxyStore::isBusyChanged, this, [this] { m_busy->setVisible(m_store->isBusy()); });
    QObject::connect(store, &ProxyStore::isDemoChanged, this, &HostListPage::updateSyncText);
    QObject::connect(store, &ProxyStore::connectingChanged, this, &HostListPage::updateSyncText);
    QObject::connect(store, &ProxyStore::lastSyncedChanged, this, &HostListPage::updateSyncText);

    applySortIndicator();
    updateDerived();
    updateSyncText();
}

HostListPage::~HostListPage() = default;

QMenu* HostListPage::contextMenu() const
{
    return m_contextMenu;
}

QString HostListPage::demoSyncText()
{
#ifdef Q_OS_MACOS
    return tr("Demo data \u2014 stored on this Mac");
#else
    return tr("Demo data \u2014 stored on this computer");
#endif
}

void HostListPage::setSearch(const QString& search)
{
    if (search == m_proxy->search())
        return;
    {
        // Filtering can drop the selected row, and the view would report that as a deselection.
        // With the flag set, m_selectedID survives, and the host is selected again once the search
        // lets it through.
        const QScopedValueRollback guard(m_syncingSelection, true);
        m_proxy->setSearch(search);
    }
    applySelection();
    updateDerived();
}

void HostListPage::setFilter(const QString& filter)
{
    if (filter == m_filter->currentData().toString())
        return;
    // Without the blocker the picker's change would run its own handler before the steps below.
    const QSignalBlocker blocker(m_filter);
    m_filter->setCurrentIndex(m_filter->findData(filter));
    {
        const QScopedValueRollback guard(m_syncingSelection, true);
        m_proxy->setStatusFilter(filter);
    }
    applySelection();
    updateDerived();
}

QString HostListPage::search() const
{
    return m_proxy->search();
}

QString HostListPage::filter() const
{
    return m_proxy->statusFilter();
}

// Emits no selectedIDChanged(). An id that is not listed is kept, and the next applySelection()
// that finds its row selects it.
void HostListPage::setSelectedID(std::optional<qint64> id)
{
    if (id == m_selectedID)
        return;
    m_selectedID = id;
    applySelection();
}

void HostListPage::setSortOrder(const QList<HostSortKey>& sortOrder)
{
    {
        const QScopedValueRollback guard(m_syncingSelection, true);
        m_proxy->setSortOrder(sortOrder);
    }
    applySortIndicator();
    applySelection();
}

QList<HostSortKey> HostListPage::sortOrder() const
{
    return m_proxy->sortOrder();
}

void HostListPage::headerClicked(int section)
{
    // The header flips its indicator on any click; the sort order decides what it shows.
    if (HostFilterProxyModel::isSortable(section)) {
        const QList<HostSortKey> order
            = HostFilterProxyModel::clickedHeader(m_proxy->sortOrder(), static_cast<HostTableModel::Column>(section));
        setSortOrder(order);
    } else {
        applySortIndicator();
    }
}

void HostListPage::applySortIndicator()
{
    QHeaderView* header = m_table->horizontalHeader();
    const QSignalBlocker blocker(header);
    const QList<HostSortKey> order = m_proxy->sortOrder();
    // Section -1 shows no arrow, for an empty sort order. Otherwise only the first key shows, as
    // the header has a single indicator.
    if (order.isEmpty())
        header->setSortIndicator(-1, Qt::AscendingOrder);
    else
        header->setSortIndicator(order.first().column, order.first().order);
}

std::optional<qint64> HostListPage::idAt(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid())
        return std::nullopt;
    return proxyIndex.data(HostTableModel::HostIDRole).toLongLong();
}

// Asks the store and not the table, so a selected host that the search or filter hides is still
// returned; one that has left the store is not.
std::optional<ProxyHost> HostListPage::selectedHost() const
{
    return m_selectedID ? storeHost(*m_selectedID) : std::nullopt;
}

// Returns a copy, so the caller's host does not change when the store's list does. The scan is
// linear, and the first host with the id wins.
std::optional<ProxyHost> HostListPage::storeHost(qint64 id) const
{
    if (!m_store)
        return std::nullopt;
    for (const ProxyHost& host : m_store->hosts()) {
        if (host.id == id)
            return host;
    }
    return std::nullopt;
}

// Takes over the table's selection as the new id unless the page is changing it itself. An empty
// selection gives no id, and the signal goes out only if the id differs from the stored one.
void HostListPage::selectionChangedByUser()
{
    if (m_syncingSelection)
        return;
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    const std::optional<qint64> id = rows.isEmpty() ? std::nullopt : idAt(rows.first());
    if (id == m_selectedID)
        return;
    m_selectedID = id;
    Q_EMIT selectedIDChanged(id);
}

// Makes the table's selection match m_selectedID, going from the id to the model's row and from
// there to the proxy's. Either step can fail, when the model has no such host or the filter drops
// it; the table then shows no selection while the id stays stored.
void HostListPage::applySelection()
{
    // The rollback restores the earlier value and not simply false. When a model signal calls this
    // inside setSearch(), the flag was already true and stays true until the guard there ends.
    const QScopedValueRollback guard(m_syncingSelection, true);
    QItemSelectionModel* selection = m_table->selectionModel();
    QModelIndex target;
    if (m_selectedID) {
        if (const std::optional<int> row = m_model->rowForID(*m_selectedID))
            target = m_proxy->mapFromSource(m_model->index(*row, 0));
    }
    if (target.isValid()) {
        const QModelIndexList rows = selection->selectedRows();
        // Skips a row that is already the only one selected, which leaves the current index where
        // the user put it.
        if (rows.size() != 1 || rows.first().row() != target.row())
            selection->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else if (selection->hasSelection()) {
        selection->clearSelection();
    }
}

void HostListPage::updateDerived()
{
    const int count = m_proxy->rowCount();
    //: The number of listed hosts.
    m_count->setText(tr("%n hosts", nullptr, count));
    m_placeholder->setVisible(count == 0);
    // The text is set even while the placeholder is hidden. It depends on the search alone, so
    // with a search text the search is named as the cause even if the status filter also plays a
    // part.
    m_placeholder->setDescription(m_proxy->search().isEmpty() ? tr("Add a proxy host or change the status filter.")
                                                              : tr("No hosts match your search."));
}

void HostListPage::updateSyncText()
{
    if (!m_store)
        return;
    // The first case that applies wins: connecting, demo data, then the time of the last sync. A
    // store with none of these leaves the text empty.
    if (m_store->isConnecting())
        m_sync->setText(connectingText(*m_store));
    else if (m_store->isDemo())
        m_sync->setText(demoSyncText());
    else if (m_store->lastSynced().isValid())
        m_sync->setText(tr("Updated %1").arg(shortTimeText(m_store->lastSynced())));
    else
        m_sync->clear();
}

// Opens the menu for the host under the pointer, whether or not it is selected, and returns it;
// null means that no row is at that place or the store no longer has its host.
QMenu* HostListPage::openContextMenu(const QPoint& viewportPos)
{
    if (m_contextMenu)
        m_contextMenu->close();
    const std::optional<qint64> id = idAt(m_table->indexAt(viewportPos));
    if (!id)
        return nullptr;
    const std::optional<ProxyHost> found = storeHost(*id);
    if (!found)
        return nullptr;
    // The actions capture their own copy, so they act on the host as it was when the menu opened
    // even if the store's list is replaced meanwhile.
    const ProxyHost host = *found;
    // The hosts shown while the store connects are about to be replaced: changes wait for it.
    const bool changes = !m_store->isConnecting();

    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("hostContextMenu"));
    // A new menu is made for each opening, and this frees it on closing; as a mere child of the
    // page each one would stay until the page goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Laid out as the DNS page's row menu: edit, copy, then the destructive entry apart.
    QAction* edit = menu->addAction(symbolIcon(QStringLiteral("square.and.pencil")), tr("Edit Host\u2026"));
    edit->setObjectName(QStringLiteral("contextEditHost"));
    edit->setEnabled(changes);
    QObject::connect(edit, &QAction::triggered, this, [this, host] { Q_EMIT editHostRequested(host); });
    QAction* toggle = menu->addAction(host.enabled ? tr("Disable Host") : tr("Enable Host"));
    toggle->setObjectName(QStringLiteral("contextToggleHost"));
    toggle->setEnabled(changes);
    QObject::connect(toggle, &QAction::triggered, this, [this, host] { Q_EMIT toggleHostRequested(host); });
    QAction* copy = menu->addAction(symbolIcon(QStringLiteral("doc.on.doc")), tr("Copy"));
    copy->setObjectName(QStringLiteral("contextCopyHost"));
    // Copying changes no host, so it does not wait for the connection; the entry is off only when
    // there is no domain to copy.
    copy->setEnabled(!HostActions::copiedDomain(host).isEmpty());
    QObject::connect(copy, &QAction::triggered, this,
                     [host] { HostActions::copyToClipboard(HostActions::copiedDomain(host)); });
    QAction* copyDestination = menu->addAction(tr("Copy Destination"));
    copyDestination->setObjectName(QStringLiteral("contextCopyDestination"));
    QObject::connect(copyDestination, &QAction::triggered, this,
                     [host] { HostActions::copyToClipboard(host.destination()); });
    QAction* open = menu->addAction(symbolIcon(QStringLiteral("globe")), tr("Open in Browser"));
    open->setObjectName(QStringLiteral("contextOpenInBrowser"));
    // Like copying, this works while the store connects and depends only on whether the host
    // yields a valid URL.
    open->setEnabled(HostActions::browserURL(host).isValid());
    QObject::connect(open, &QAction::triggered, this, [host] { HostActions::openInBrowser(host); });
    menu->addSeparator();
    QAction* remove = menu->addAction(symbolIcon(QStringLiteral("trash")), tr("Delete Host\u2026"));
    remove->setObjectName(QStringLiteral("contextDeleteHost"));
    remove->setEnabled(changes);
    ui::markDestructive(remove);
    QObject::connect(remove, &QAction::triggered, this, [this, host] { Q_EMIT deleteHostRequested(host); });
    m_contextMenu = menu;
    // Unlike exec(), popup() returns at once, so the caller gets the menu while it is still open.
    menu->popup(m_table->viewport()->mapToGlobal(viewportPos));
    return menu;
}

} // namespace norvane
