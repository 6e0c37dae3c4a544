/*
 * Shows the Domains page: the proxy address, a status filter, the table, a footer and the three
 * DNS actions. The chosen rows are kept as names in m_selectedKeys, and the table's own selection
 * is drawn from them; m_updatingSelection marks changes made by the page, so that they are not
 * taken for the user's choice. Signals of the stores and of the filter model lead to
 * updateActions() and updateFooter(). A triggered action passes its matching names to the runner,
 * whose result comes back as the footer's text.
 */
#include "domains/domainspage.h"

#include "common/serviceerror.h"
#include "domains/domainactionrunner.h"
#include "domains/domainfiltermodel.h"
#include "domains/domainstore.h"
#include "domains/domaintablemodel.h"
#include "domains/proxyaddresssource.h"
#include "proxy/proxystore.h"
#include "unifi/unifistore.h"
#include "widgets/busyindicator.h"
#include "widgets/contentunavailableview.h"
#include "widgets/errorlabel.h"
#include "widgets/icons.h"
#include "widgets/tablestyle.h"
#include "widgets/uistyle.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

namespace norvane {

DomainsPage::DomainsPage(DomainStore* store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_rows(new DomainFilterModel(store->model(), this))
    , m_runner(new DomainActionRunner(store, this))
{
    setObjectName(QStringLiteral("domainsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The first three append to the page's layout, so their order is the page from top to bottom.
    // All four must come before the calls at the end of the constructor, which use the table,
    // labels and actions without testing them.
    buildHeader();
    buildTable();
    buildFooter();
    buildActions();
    setTabOrder(m_ipv4, m_ipv6);
    setTabOrder(m_ipv6, m_filter);
    setTabOrder(m_filter, m_table);

    // Both a reset and a new order of the rows can leave the table's selection on the wrong rows
    // or without any, so each draws it again from the names.
    connect(m_rows, &QAbstractItemModel::modelReset, this, &DomainsPage::rowsRearranged);
    connect(m_rows, &QAbstractItemModel::layoutChanged, this, &DomainsPage::rowsRearranged);
    connect(store->proxyAddress(), &ProxyAddressSource::addressChanged, this, [this] {
        showAddress();
        updateActions();
    });
    connect(store, &DomainStore::isRunningChanged, this, &DomainsPage::updateActions);
    connect(m_runner, &DomainActionRunner::finished, this, &DomainsPage::runFinished);
    // Either store can be absent; the page then goes without its signals, and the functions below
    // test for null as well.
    if (UniFiStore* unifi = store->unifiStore()) {
        connect(unifi, &UniFiStore::isBusyChanged, this, &DomainsPage::updateActions);
        connect(unifi, &UniFiStore::connectingChanged, this, &DomainsPage::connectingChanged);
        connect(unifi, &UniFiStore::selectedSiteIDChanged, this, &DomainsPage::updateFooter);
        connect(unifi, &UniFiStore::sitesChanged, this, &DomainsPage::updateFooter);
        connect(unifi, &UniFiStore::connectionLabelChanged, this, &DomainsPage::updateFooter);
    }
    if (ProxyStore* proxy = store->proxyStore()) {
        connect(proxy, &ProxyStore::isBusyChanged, this, &DomainsPage::updateActions);
        connect(proxy, &ProxyStore::connectingChanged, this, &DomainsPage::connectingChanged);
    }

    showAddress();
    applySortIndicator();
    rowsRearranged();
}

DomainsPage::~DomainsPage()
{
    // The address fields lose focus while the base class takes them down, and would commit into a page that is
    // no longer there.
    for (QLineEdit* field : { m_ipv4, m_ipv6 })
        disconnect(field, nullptr, this, nullptr);
}

void DomainsPage::buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("domainsHeader"));
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);

    auto* addressLabel = new QLabel(tr("Proxy address"), header);
    m_ipv4 = new QLineEdit(header);
    m_ipv4->setObjectName(QStringLiteral("proxyIPv4Field"));
    m_ipv4->setPlaceholderText(tr("IPv4 address"));
    m_ipv4->setAccessibleName(tr("Proxy IPv4 address"));
    m_ipv4->setAccessibleDescription(
        tr("Where the gateway's clients reach the proxy manager; leave both fields empty for the default"));
    m_ipv4->setFixedWidth(130);
    addressLabel->setBuddy(m_ipv4);
    m_ipv6 = new QLineEdit(header);
    m_ipv6->setObjectName(QStringLiteral("proxyIPv6Field"));
    m_ipv6->setPlaceholderText(tr("IPv6 (optional)"));
    m_ipv6->setAccessibleName(tr("Proxy IPv6 address"));
    m_ipv6->setFixedWidth(170);
    // editingFinished also comes when a field merely loses focus, so commitAddress() has to find
    // out for itself whether anything was typed.
    for (QLineEdit* field : { m_ipv4, m_ipv6 })
        connect(field, &QLineEdit::editingFinished, this, &DomainsPage::commitAddress);

    m_origin = new QLabel(header);
    m_origin->setObjectName(QStringLiteral("proxyAddressOrigin"));
    m_origin->setTextFormat(Qt::PlainText);
    m_origin->setFont(ui::calloutFont(font()));
    ui::makeSecondary(m_origin);
    m_useDefault = new QPushButton(tr("Use Default"), header);
    m_useDefault->setObjectName(QStringLiteral("proxyAddressDefaultButton"));
    m_useDefault->setAutoDefault(false);
    m_useDefault->setAccessibleDescription(tr("Forgets the address you entered and uses the default again"));
    connect(m_useDefault, &QPushButton::clicked, this, [this] {
        if (m_store)
            m_store->proxyAddress()->clearUserAddress();
    });

    auto* showLabel = new QLabel(tr("Show"), header);
    m_filter = new QComboBox(header);
    m_filter->setObjectName(QStringLiteral("domainStatusFilter"));
    // The item shows the translated text and carries the English value as its data. Everything
    // else reads the data, so the filter works the same in every language.
    for (const QString& value : DomainStatusFilter::values())
        m_filter->addItem(DomainStatusFilter::displayText(value), value);
    m_filter->setAccessibleName(tr("Show"));
    m_filter->setAccessibleDescription(tr("Which domains the table lists"));
    showLabel->setBuddy(m_filter);
    // Connected after the items are added: the first item makes the current index go from -1 to 0,
    // and this handler would then use a table and a footer that are not built yet.
    connect(m_filter, &QComboBox::currentIndexChanged, this, [this] {
        {
            // Filtering removes rows, and the table drops them from its selection. Without the
            // guard, selectionChangedByUser() would take that for a choice and forget the hidden
            // names.
            const QScopedValueRollback guard(m_updatingSelection, true);
            m_rows->setStatusFilter(m_filter->currentData().toString());
        }
        applySelection();
        updateFooter();
    });

    m_busy = new BusyIndicator(header);
    m_busy->setObjectName(QStringLiteral("domainsBusy"));
    m_busy->setAccessibleName(tr("Loading"));

    row->addWidget(addressLabel);
    row->addWidget(m_ipv4);
    row->addWidget(m_ipv6);
    row->addWidget(m_origin);
    row->addWidget(m_useDefault);
    row->addStretch(1);
    row->addWidget(m_busy);
    row->addWidget(showLabel);
    row->addWidget(m_filter);
    column->addLayout(row);

    m_addressError = new ErrorLabel(header);
    m_addressError->setObjectName(QStringLiteral("proxyAddressError"));
    m_addressError->setText(QString());
    column->addWidget(m_addressError);

    // The cast holds because the constructor gives the page a QVBoxLayout before it calls the
    // build functions.
    auto* page = static_cast<QVBoxLayout*>(layout());
    page->addWidget(header);
    page->addWidget(ui::makeDivider(this));
}

void DomainsPage::buildTable()
{
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("domainTable"));
    m_table->setModel(m_rows);
    ui::styleListTable(m_table);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setIconSize(QSize(16, 16));
    // Tab leaves the table instead of walking through its cells, so the keyboard focus can get out
    // of it.
    m_table->setTabKeyNavigation(false);
    m_table->setAccessibleName(tr("Domains"));
    m_table->setAccessibleDescription(
        tr("Every domain of the proxy hosts and of the DNS records that point to the proxy, with its status"));

    QHeaderView* columns = m_table->horizontalHeader();
    columns->setSectionsClickable(true);
    columns->setSortIndicatorShown(true);
    columns->setMinimumSectionSize(60);
    // The domain column takes the width the others leave. The two columns in the middle can be
    // dragged, and the status column keeps its width.
    columns->setSectionResizeMode(DomainTableModel::DomainColumn, QHeaderView::Stretch);
    columns->setSectionResizeMode(DomainTableModel::ProxyHostColumn, QHeaderView::Interactive);
    columns->setSectionResizeMode(DomainTableModel::DNSRecordColumn, QHeaderView::Interactive);
    columns->setSectionResizeMode(DomainTableModel::StatusColumn, QHeaderView::Fixed);
    columns->resizeSection(DomainTableModel::ProxyHostColumn, 170);
    columns->resizeSection(DomainTableModel::DNSRecordColumn, 170);
    columns->resizeSection(DomainTableModel::StatusColumn, 150);
    // 570 in all. With the starting widths of 170, 170 and 150, about 80 are left for the
    // stretching domain column, still above the smallest section size of 60.
    m_table->setMinimumWidth(160 + 130 + 130 + 150);
    connect(columns, &QHeaderView::sectionClicked, this, &DomainsPage::headerClicked);
    // setModel() gives the table a new selection model, so this connection has to come after it.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DomainsPage::selectionChangedByUser);
    connect(m_table, &QTableView::customContextMenuRequested, this, [this](const QPoint& position) {
        // popup() returns at once, so the menu lives on the heap and deletes itself when it
        // closes. An empty one is never shown and has to be deleted here.
        QMenu* menu = buildContextMenu(position);
        if (menu->actions().isEmpty()) {
            delete menu;
            return;
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_table->viewport()->mapToGlobal(position));
    });

    m_emptyState = new ContentUnavailableView(tr("No Domains"), QStringLiteral("link"), QString(), this);
    m_emptyState->setObjectName(QStringLiteral("domainsEmptyState"));
    auto* page = static_cast<QVBoxLayout*>(layout());
    // The stretch of 1 gives the table all the spare height; the header and the footer keep their
    // own.
    page->addWidget(ContentUnavailableView::overlay(m_table, m_emptyState, this), 1);
    page->addWidget(ui::makeDivider(this));
}

void DomainsPage::buildFooter()
{
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("domainsFooter"));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(12, 7, 12, 7);
    m_count = new QLabel(footer);
    m_count->setObjectName(QStringLiteral("domainCount"));
    m_footerStatus = new QLabel(footer);
    m_footerStatus->setObjectName(QStringLiteral("domainFooterStatus"));
    // The site's name and the gateway's label are put into this text, so it must not be read as
    // markup.
    m_footerStatus->setTextFormat(Qt::PlainText);
    for (QLabel* label : { m_count, m_footerStatus }) {
        label->setFont(ui::calloutFont(font()));
        ui::makeSecondary(label);
    }
    row->addWidget(m_count);
    row->addStretch(1);
    row->addWidget(m_footerStatus);
    static_cast<QVBoxLayout*>(layout())->addWidget(footer);
}

// Makes the three actions once, for the toolbar and the context menu alike, so updateActions()
// sets their state for both places.
void DomainsPage::buildActions()
{
    // The toolbar shows the short word beside the icon, so that the group leaves the window's own buttons on a
    // small screen; menus and assistive technology get the whole title.
    const auto make = [this](DomainAction action, const char* name, const char* symbol, const QString& shortText,
                             const QString& tip) {
        auto* qaction = new QAction(symbolIcon(QLatin1StringView(symbol)), DomainActions::title(action), this);
        qaction->setIconText(shortText);
        qaction->setObjectName(QLatin1StringView(name));
        qaction->setToolTip(tip);
        qaction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // The names are collected when the action is triggered, not when it is made. Of a mixed
        // selection, only the names whose status belongs to this action are passed on.
        connect(qaction, &QAction::triggered, this,
                [this, action] { requestAction(action, selectedOfStatus(action)); });
        addAction(qaction);
        return qaction;
    };
    m_createAction = make(DomainAction::createRecords, "domainsCreateAction", "plus", tr("Create"),
                          tr("Create DNS records for the selected names that have none"));
    m_pointAction = make(DomainAction::pointToProxy, "domainsPointAction", "arrow.clockwise", tr("Point"),
                         tr("Point the selected names' DNS records to the proxy"));
    m_deleteAction = make(DomainAction::deleteRecords, "domainsDeleteAction", "trash", tr("Delete"),
                          tr("Delete the DNS records of the selected names that no proxy host serves"));
}

// The order here is also the order in the context menu.
QList<QAction*> DomainsPage::toolbarActions() const
{
    return { m_createAction, m_pointAction, m_deleteAction };
}

void DomainsPage::setSearch(const QString& search)
{
    if (search == m_rows->search())
        return;
    {
        // Searching hides rows just as the status filter does, so the names are guarded in the
        // same way. applySelection() then selects those of them that are still listed.
        const QScopedValueRollback guard(m_updatingSelection, true);
        m_rows->setSearch(search);
    }
    applySelection();
    updateFooter();
}

QString DomainsPage::search() const
{
    return m_rows->search();
}

// Ignores an empty list and any request while a store connects. The runner turns down a request by
// itself when a confirmation is open or a run is going.
void DomainsPage::requestAction(DomainAction action, const QStringList& names)
{
    if (!m_store || names.isEmpty() || connecting())
        return;
    m_runner->ask(action, names);
}

// The names are stored first because applySelection() reads them. That call is guarded and does
// not reach selectionChangedByUser(), so the actions have to be updated here.
void DomainsPage::setSelectedKeys(const QStringList& keys)
{
    m_selectedKeys = keys;
    applySelection();
    updateActions();
}

// Looks the names up in the join, not in the filtered rows, so a selected name counts even while a
// search or filter hides it. A name that has left the join gives a negative row and is skipped.
QStringList DomainsPage::selectedOfStatus(DomainAction action) const
{
    QStringList keys;
    if (!m_store)
        return keys;
    const DomainJoin& join = m_store->model()->join();
    for (const QString& key : m_selectedKeys) {
        const int row = join.rowOf(key);
        if (row >= 0 && join.rows()[size_t(row)].status == DomainActions::status(action))
            keys.append(key);
    }
    return keys;
}

void DomainsPage::commitAddress()
{
    // Passing through a field without typing must not count as input: the address shown may be the
    // default, and committing it would turn it into one entered by the user. An edit of either
    // field commits both together.
    if (!m_store || (!m_ipv4->isModified() && !m_ipv6->isModified()))
        return;
    try {
        // Throws a ServiceError when it does not take the address; the two lines after it are then
        // skipped and the message is shown instead.
        m_store->proxyAddress()->setUserAddress(m_ipv4->text(), m_ipv6->text());
        m_addressError->setText(QString());
        showAddress();
    } catch (const ServiceError& error) {
        // The fields keep what the user typed, so that it can be corrected.
        m_addressError->setText(error.message());
    }
}

// Treats each field by itself: while the user is typing in the IPv4 field, the IPv6 field can
// still take a new value.
void DomainsPage::showAddress()
{
    if (!m_store)
        return;
    const ProxyAddressSource* source = m_store->proxyAddress();
    const ProxyAddress address = source->address();
    // Typing in progress is not overwritten by a change from elsewhere, such as a lookup that ends.
    if (!m_ipv4->hasFocus() || !m_ipv4->isModified()) {
        m_ipv4->setText(address.ipv4);
        m_ipv4->setModified(false);
    }
    if (!m_ipv6->hasFocus() || !m_ipv6->isModified()) {
        m_ipv6->setText(address.ipv6);
        m_ipv6->setModified(false);
    }
    const QString host = source->serverHostName();
    QString origin;
    switch (source->origin()) {
    case ProxyAddressSource::Origin::user:
        origin = tr("Entered by you");
        break;
    case ProxyAddressSource::Origin::demo:
        origin = tr("Demo workspace");
        break;
    case ProxyAddressSource::Origin::serverAddress:
        origin = tr("From the server's address");
        break;
    case ProxyAddressSource::Origin::lookup:
        //: %1 is the proxy server's host name.
        origin = tr("Looked up from %1").arg(host);
        break;
    // Without an address there are three cases: a lookup is going on, a host name is known but
    // gave no address, or there is no host name to look up at all.
    case ProxyAddressSource::Origin::none:
        if (source->isLookingUp())
            //: %1 is the proxy server's host name.
            origin = tr("Looking up %1\u2026").arg(host);
        else if (!host.isEmpty())
            //: %1 is the proxy server's host name.
            origin = tr("%1 could not be looked up: enter the proxy's address").arg(host);
        else
            origin = tr("Enter the proxy's address");
        break;
    }
    m_origin->setText(origin);
    // There is something to go back from only while the user's own address is in use.
    m_useDefault->setVisible(source->isUserSet());
}

void DomainsPage::headerClicked(int section)
{
    {
        // A new order changes the rows under the selection; the guard keeps the names as they are
        // until applySelection() finds their new rows.
        const QScopedValueRollback guard(m_updatingSelection, true);
        m_rows->setSortKeys(DomainFilterModel::clickedHeader(m_rows->sortKeys(), section));
    }
    applySortIndicator();
    applySelection();
}

void DomainsPage::applySortIndicator()
{
    QHeaderView* header = m_table->horizontalHeader();
    // The indicator only follows the model's first sort key, so setting it is not announced as a
    // change of its own. Without any key, section -1 shows no indicator.
    const QSignalBlocker blocker(header);
    const QList<DomainFilterModel::SortKey> keys = m_rows->sortKeys();
    if (keys.isEmpty())
        header->setSortIndicator(-1, Qt::AscendingOrder);
    else
        header->setSortIndicator(keys.first().column, keys.first().order);
}

// Skips the changes the page makes itself. A choice by the user replaces the whole list, so names
// that were kept while hidden drop out then.
void DomainsPage::selectionChangedByUser()
{
    if (m_updatingSelection)
        return;
    QStringList keys;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        keys.append(m_rows->key(index.row()));
    m_selectedKeys = keys;
    updateActions();
}

void DomainsPage::applySelection()
{
    // The selection is a set of names: it survives sorting, filtering and every change of the stores, and
    // shows again when its rows do.
    const QScopedValueRollback guard(m_updatingSelection, true);
    // All ranges are collected first and applied in one step, so the table changes its selection
    // once and not per name. With a, b and c chosen and b hidden by a search, only a and c are
    // selected; b stays in the list of names and is selected again when its row is back.
    QItemSelection selection;
    for (const QString& key : std::as_const(m_selectedKeys)) {
        const int row = m_rows->rowOf(key);
        // Covers the row from the first to the last column, because selectedRows() only reports
        // rows that are selected in full.
        if (row >= 0)
            selection.select(m_rows->index(row, 0), m_rows->index(row, DomainTableModel::ColumnCount - 1));
    }
    // Replaces what the table had selected; if none of the names is listed, this clears the
    // selection.
    m_table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// Runs after each rearrangement, because the statuses and the number of rows may have changed
// along with their places. A selected name can now belong to a different action than before.
void DomainsPage::rowsRearranged()
{
    applySelection();
    updateActions();
    updateFooter();
}

// Sets the three actions and the busy indicator from the state of the stores and the selected
// names. It has to run after every change of one of these, since nothing is remembered from the
// last call.
void DomainsPage::updateActions()
{
    if (!m_store)
        return;
    const UniFiStore* unifi = m_store->unifiStore();
    const ProxyStore* proxy = m_store->proxyStore();
    // While either side connects, the rows join a workspace that is about to be replaced.
    const bool free = !m_store->isRunning() && unifi && !unifi->isBusy() && !connecting();
    // Beyond the common condition, creating needs the store's consent and pointing needs a known
    // proxy address, while deleting needs neither. Each also needs at least one selected name with
    // the matching status.
    const bool canCreate = m_store->canCreateRecords();
    m_createAction->setEnabled(free && canCreate && !selectedOfStatus(DomainAction::createRecords).isEmpty());
    m_pointAction->setEnabled(free && m_store->proxyAddress()->isKnown()
                              && !selectedOfStatus(DomainAction::pointToProxy).isEmpty());
    m_deleteAction->setEnabled(free && !selectedOfStatus(DomainAction::deleteRecords).isEmpty());
    // Wider than the condition for the actions: a busy proxy store shows the indicator but does
    // not by itself disable them.
    m_busy->setVisible(m_store->isRunning() || (unifi && unifi->isBusy()) || (proxy && proxy->isBusy()));
}

// Closing the confirmation with Cancel goes through the runner's usual handler, which sees no
// click on the confirm button and makes no change.
void DomainsPage::connectingChanged()
{
    // A question about rows of a workspace a connect is replacing has no answer that would hold.
    if (connecting() && m_runner->confirmation())
        m_runner->confirmation()->done(QMessageBox::Cancel);
    updateActions();
}

// One connecting side is enough, since the rows are joined from both. An absent store counts as
// not connecting.
bool DomainsPage::connecting() const
{
    const UniFiStore* unifi = m_store ? m_store->unifiStore() : nullptr;
    const ProxyStore* proxy = m_store ? m_store->proxyStore() : nullptr;
    return (unifi && unifi->isConnecting()) || (proxy && proxy->isConnecting());
}

void DomainsPage::updateFooter()
{
    const int count = m_rows->rowCount();
    //: The number of listed domains; the word stays the same for every count.
    m_count->setText(tr("%1 domains").arg(count));
    // Before its first activation the model lists nothing whatever the stores hold, so a count of
    // 0 says nothing then and the empty state stays hidden.
    m_emptyState->setVisible(count == 0 && m_rows->isActive());
    // The search goes before the status filter: when both are set and nothing is listed, the text
    // speaks of the search.
    if (!m_rows->search().isEmpty())
        m_emptyState->setDescription(tr("No domains match your search."));
    else if (m_filter->currentData().toString() != DomainStatusFilter::all())
        m_emptyState->setDescription(tr("No domains have this status."));
    else
        m_emptyState->setDescription(tr("Add a proxy host, or a DNS record that points to the proxy."));
    // Once a run has ended, its result takes the place of the line about the site.
    if (!m_lastRun.isEmpty()) {
        m_footerStatus->setText(m_lastRun);
        return;
    }
    const UniFiStore* unifi = m_store ? m_store->unifiStore() : nullptr;
    const QString site = m_store ? m_store->siteName() : QString();
    if (!unifi || site.isEmpty())
        m_footerStatus->setText(tr("No UniFi site selected"));
    else
        //: %1 is the UniFi site's name, %2 the gateway.
        m_footerStatus->setText(tr("DNS records of %1 on %2").arg(site, unifi->connectionLabel()));
}

// Stores the text before updating the footer, which reads it there: 3 changes made out of 5 give
// "3 of 5 DNS changes made".
void DomainsPage::runFinished(DomainAction, const DomainRunResult& result)
{
    //: After a run of changes: %1 is how many were made, %2 how many there were.
    m_lastRun = tr("%1 of %2 DNS changes made").arg(result.done).arg(result.total);
    updateFooter();
    updateActions();
}

// The caller owns the menu and must expect an empty one, either because the click hit no row or
// because no action is enabled for the selection.
QMenu* DomainsPage::buildContextMenu(const QPoint& viewportPosition)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("domainsContextMenu"));
    const QModelIndex index = m_table->indexAt(viewportPosition);
    if (!index.isValid())
        return menu;
    // A click outside the selection makes that row the selection, as elsewhere.
    const QString key = m_rows->key(index.row());
    // Has to happen before the actions are read below: setSelectedKeys() updates them for the
    // clicked row. A click inside the selection keeps all of its names.
    if (!m_selectedKeys.contains(key))
        setSelectedKeys({ key });
    for (QAction* action : toolbarActions()) {
        if (action->isEnabled())
            menu->addAction(action);
    }
    return menu;
}

// The first show activates the model, so the cost of choosing and sorting rows comes only when the
// page is opened. Later shows find it active and do nothing more.
void DomainsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_rows->isActive()) {
        {
            const QScopedValueRollback guard(m_updatingSelection, true);
            m_rows->activate();
        }
        // Called once the guard is released, so that the selection, the actions and the footer
        // match the rows that have just appeared, including names that were chosen before the page
        // was shown.
        rowsRearranged();
    }
}

} // namespace norvane
