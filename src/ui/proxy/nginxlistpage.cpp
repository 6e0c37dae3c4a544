/*
 * Shows one collection of the proxy manager as a page: filter bar, table, inspector and status
 * line, with an editor and a delete question opened on demand. Records reach the table through a
 * source model and a filter model on top of it, while the selection is held as a record id,
 * m_selectedID, and not as a row. Clicks turn a row into that id, and a rearrangement of the rows
 * turns the id back into a row; m_syncingSelection tells the two directions apart. Changes start
 * from the selected record as the collection holds it, and only while changesAllowed() holds.
 */
#include "proxy/nginxlistpage.h"

#include "common/detachedtask.h"
#include "common/timeformat.h"
#include "proxy/hostlistpage.h"
#include "proxy/nginxcollection.h"
#include "proxy/nginxeditor.h"
#include "proxy/nginxinspector.h"
#include "proxy/nginxtablemodel.h"
#include "proxy/proxystore.h"
#include "widgets/alerts.h"
#include "widgets/busyindicator.h"
#include "widgets/contentunavailableview.h"
#include "widgets/displaytext.h"
#include "widgets/tablekeys.h"
#include "widgets/tablestyle.h"
#include "widgets/uistyle.h"
#include "widgets/workspaceguard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace norvane {

// The result prefixes the object names set in the constructor, so Streams gives streamsPage,
// streamsAddButton and streamsTable; changing a stem renames them. Without a default label the
// compiler can warn about a kind not handled here, and AccessLists leaves the switch to reach the
// final return, which gives each path a value.
QString NginxListPage::stem(const NginxCollectionBase& collection)
{
    switch (collection.kind()) {
    case NginxCollectionBase::Kind::RedirectionHosts:
        return QStringLiteral("redirectionHosts");
    case NginxCollectionBase::Kind::Streams:
        return QStringLiteral("streams");
    case NginxCollectionBase::Kind::DeadHosts:
        return QStringLiteral("deadHosts");
    case NginxCollectionBase::Kind::AccessLists:
        break;
    }
    return QStringLiteral("accessLists");
}

// Signals are connected after the widgets are filled and the first sort is done, so the handlers
// do not run on a half-built page. The two calls at the end then produce the state those handlers
// would have set.
NginxListPage::NginxListPage(ProxyStore* store, NginxCollectionBase* collection, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_collection(collection)
    , m_model(new NginxTableModel(collection, store, this))
    , m_filterModel(new NginxFilterModel(m_model, this))
    , m_filter(new QComboBox(this))
    , m_add(new QPushButton(this))
    , m_busy(new BusyIndicator(this))
    , m_table(new QTableView(this))
    , m_inspector(new NginxInspector(collection, store, this))
    , m_placeholder(new ContentUnavailableView(tr("Nothing Here"), QStringLiteral("network"), QString()))
    , m_count(new QLabel(this))
    , m_sync(new QLabel(this))
{
    const QString name = stem(*collection);
    setObjectName(name + QStringLiteral("Page"));

    // Filter bar: the status filter only where the kind can be switched off.
    auto* filterBar = new QHBoxLayout;
    filterBar->setContentsMargins(12, 8, 12, 8);
    filterBar->setSpacing(8);
    auto* showLabel = new QLabel(tr("Show"), this);
    showLabel->setBuddy(m_filter);
    m_filter->setObjectName(QStringLiteral("kindStatusFilter"));
    m_filter->addItem(tr("All"), int(NginxFilterModel::Status::All));
    m_filter->addItem(tr("Enabled"), int(NginxFilterModel::Status::Enabled));
    m_filter->addItem(tr("Disabled"), int(NginxFilterModel::Status::Disabled));
    m_filter->setAccessibleName(tr("Show"));
    //: %1 is the list ("Streams").
    m_filter->setAccessibleDescription(tr("Which of the %1 the table lists").arg(collection->title()));
    // A hidden filter cannot be moved by the user and stays on All, its first item.
    showLabel->setVisible(collection->canToggle());
    m_filter->setVisible(collection->canToggle());
    m_add->setObjectName(name + QStringLiteral("AddButton"));
    m_add->setText(tr("Add\u2026"));
    m_add->setAutoDefault(false);
    //: %1 is the list ("Streams").
    m_add->setAccessibleName(tr("Add to %1").arg(collection->title()));
    // isBusyChanged reports only later changes, so the state at creation is read here.
    m_busy->setVisible(store->isBusy());
    filterBar->addWidget(showLabel);
    filterBar->addWidget(m_filter);
    filterBar->addStretch(1);
    filterBar->addWidget(m_busy);
    filterBar->addWidget(m_add);

    // Table.
    m_table->setObjectName(name + QStringLiteral("Table"));
    m_table->setModel(m_filterModel);
    ui::styleListTable(m_table);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the table for the next widget instead of walking through its cells, which the tab
    // order set below relies on.
    m_table->setTabKeyNavigation(false);
    m_table->setSortingEnabled(true);
    m_table->sortByColumn(0, Qt::AscendingOrder);
    QHeaderView* header = m_table->horizontalHeader();
    header->setStretchLastSection(true);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->setAccessibleName(collection->title());
    m_table->setAccessibleDescription(tr("Return edits the selected row; Delete asks to delete it"));
    new TableKeys(
        m_table, [this] { editSelected(); }, [this] { askToDeleteSelected(); });
    m_placeholder->setObjectName(name + QStringLiteral("Placeholder"));

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    // Neither pane can be dragged down to nothing, and the stretch factors give extra width to the
    // table while the inspector keeps its own.
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(ContentUnavailableView::overlay(m_table, m_placeholder, splitter));
    splitter->addWidget(m_inspector);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    m_inspector->setMinimumWidth(220);

    // Status bar.
    auto* statusBar = new QHBoxLayout;
    statusBar->setContentsMargins(12, 7, 12, 7);
    m_count->setObjectName(name + QStringLiteral("Count"));
    m_sync->setObjectName(name + QStringLiteral("SyncText"));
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
    layout->addWidget(splitter, 1);
    layout->addWidget(ui::makeDivider(this));
    layout->addLayout(statusBar);

    setTabOrder(m_filter, m_add);
    setTabOrder(m_add, m_table);
    setTabOrder(m_table, m_inspector);

    // Connected after the items were added, because the first addItem() already moves the index
    // from -1 to 0. The status travels as the item's data, so the translated texts can change
    // freely.
    QObject::connect(m_filter, &QComboBox::currentIndexChanged, this, [this] {
        {
            // Filtering out the selected row makes the table drop its selection. Without the
            // guard, selectionChangedByUser() would take that for a click and forget m_selectedID.
            const QScopedValueRollback guard(m_syncingSelection, true);
            m_filterModel->setStatus(NginxFilterModel::Status(m_filter->currentData().toInt()));
        }
        applySelection();
        updateDerived();
    });
    QObject::connect(m_add, &QPushButton::clicked, this, &NginxListPage::newRecord);
    QObject::connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                     &NginxListPage::selectionChangedByUser);
    // The activated row becomes the selected one first, since editSelected() works from
    // m_selectedID and not from an index.
    QObject::connect(m_table, &QTableView::activated, this, [this](const QModelIndex& index) {
        setSelectedID(index.data(NginxTableModel::IDRole).toLongLong());
        editSelected();
    });
    QObject::connect(m_table, &QTableView::customContextMenuRequested, this,
                     [this](const QPoint& pos) { openContextMenu(pos); });
    QObject::connect(m_inspector, &NginxInspector::editRequested, this, &NginxListPage::editSelected);
    QObject::connect(m_inspector, &NginxInspector::toggleRequested, this, &NginxListPage::toggleSelected);
    QObject::connect(m_inspector, &NginxInspector::deleteRequested, this, &NginxListPage::askToDeleteSelected);

    // A reset empties the table's selection without a selectionChanged signal, so m_selectedID
    // survives it and the same record can be found at its new row. Slots run in the order they
    // were connected, and the view connected to this model in setModel() above, so its own reset
    // is over by the time the row is selected again.
    const auto rowsRearranged = [this] {
        applySelection();
        updateDerived();
    };
    QObject::connect(m_filterModel, &QAbstractItemModel::modelReset, this, rowsRearranged);
    QObject::connect(m_filterModel, &QAbstractItemModel::layoutChanged, this, rowsRearranged);
    // Rows that come and go change only the count and the placeholder here. setSearch() and the
    // status filter cause such signals too, and call applySelection() themselves once filtering
    // has finished.
    QObject::connect(m_filterModel, &QAbstractItemModel::rowsInserted, this, &NginxListPage::updateDerived);
    QObject::connect(m_filterModel, &QAbstractItemModel::rowsRemoved, this, &NginxListPage::updateDerived);
    QObject::connect(store, &ProxyStore::isBusyChanged, this, [this] { m_busy->setVisible(m_store->isBusy()); });
    QObject::connect(store, &ProxyStore::isDemoChanged, this, &NginxListPage::updateSyncText);
    QObject::connect(store, &ProxyStore::connectingChanged, this, &NginxListPage::updateChangeActions);
    QObject::connect(store, &ProxyStore::lastSyncedChanged, this, &NginxListPage::updateSyncText);
    QObject::connect(store, &ProxyStore::certificatesChanged, this,
                     [this] { m_inspector->setRecord(selectedValues()); });

    updateDerived();
    updateChangeActions();
}

// The editor is created with window() and not with this page, so it would not go away with the
// page's children. Both pointers are QPointers, and deleting one that is already null does
// nothing.
NginxListPage::~NginxListPage()
{
    // The sheets read the collection, which goes with the store.
    delete m_editor;
    delete m_deleteConfirmation;
}

// The guard covers only the filtering, during which the table may lose its selected row. The id is
// kept even if the search hides its record, so clearing the search selects that row again.
void NginxListPage::setSearch(const QString& search)
{
    if (search == m_filterModel->search())
        return;
    {
        const QScopedValueRollback guard(m_syncingSelection, true);
        m_filterModel->setSearch(search);
    }
    applySelection();
    updateDerived();
}

QString NginxListPage::search() const
{
    return m_filterModel->search();
}

// Accepts an id that is filtered out or not in the collection at all. In the first case the table
// shows no selection but the inspector still gets the record; in the second the inspector gets
// nothing.
void NginxListPage::setSelectedID(std::optional<qint64> id)
{
    if (id == m_selectedID)
        return;
    m_selectedID = id;
    applySelection();
    m_inspector->setRecord(selectedValues());
}

// Looks the id up on each call, so the values are those the collection holds now and not those at
// the time of the click. Gives nothing when no id is set, the collection is gone or the record no
// longer exists.
std::optional<QVariantMap> NginxListPage::selectedValues() const
{
    if (!m_selectedID || !m_collection)
        return std::nullopt;
    const int row = m_collection->indexOf(*m_selectedID);
    if (row < 0)
        return std::nullopt;
    return m_collection->valuesAt(row);
}

// Runs for programmatic selection changes as well, which the flag filters out. The table allows a
// single selection, so the first row is the whole answer, and an empty list clears the id.
void NginxListPage::selectionChangedByUser()
{
    if (m_syncingSelection)
        return;
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    const std::optional<qint64> id = rows.isEmpty()
        ? std::nullopt
        : std::optional<qint64>(rows.first().data(NginxTableModel::IDRole).toLongLong());
    if (id == m_selectedID)
        return;
    m_selectedID = id;
    m_inspector->setRecord(selectedValues());
}

// Goes from id to source row to filtered row, and selects the result. mapFromSource() gives an
// invalid index for a row the filter hides; the table's selection is then cleared while
// m_selectedID stays, ready for when the row returns.
void NginxListPage::applySelection()
{
    // The rollback restores the earlier value and not plain false, so a call made under another
    // guard does not end that one early.
    const QScopedValueRollback guard(m_syncingSelection, true);
    QItemSelectionModel* selection = m_table->selectionModel();
    QModelIndex target;
    if (m_selectedID)
        if (const std::optional<int> row = m_model->rowForID(*m_selectedID))
            target = m_filterModel->mapFromSource(m_model->index(*row, 0));
    // Moves the current index along with the selection, so that the arrow keys continue from the
    // selected row.
    if (target.isValid())
        selection->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else if (selection->hasSelection())
        selection->clearSelection();
    m_inspector->setRecord(selectedValues());
}

// Counts the rows left after filtering: with 12 records of which 3 match, the text says 3, and the
// placeholder appears only at 0.
void NginxListPage::updateDerived()
{
    const int count = m_filterModel->rowCount();
    //: The number of listed rows of a page such as Streams.
    m_count->setText(tr("%1 listed").arg(count));
    m_placeholder->setVisible(count == 0);
    m_placeholder->setDescription(m_filterModel->search().isEmpty() ? tr("Add one or change the status filter.")
                                                                    : tr("Nothing matches your search."));
}

// The pointers turn null when the store or collection is destroyed. Callers that got true may
// therefore use m_collection without a check of its own.
bool NginxListPage::changesAllowed() const
{
    return m_store && m_collection && !m_store->isConnecting();
}

void NginxListPage::updateChangeActions()
{
    m_add->setEnabled(changesAllowed());
    m_inspector->setRecord(selectedValues());
    // A question about a row of the workspace a connect is replacing has no answer that would hold.
    if (!changesAllowed() && m_deleteConfirmation)
        m_deleteConfirmation->done(QMessageBox::Cancel);
    updateSyncText();
}

// The first state that applies wins: connecting, then demo, then the time of the last sync. With
// none of them the label is emptied, so an old time does not linger.
void NginxListPage::updateSyncText()
{
    if (!m_store)
        return;
    if (m_store->isConnecting())
        m_sync->setText(connectingText(*m_store));
    else if (m_store->isDemo())
        m_sync->setText(HostListPage::demoSyncText());
    else if (m_store->lastSynced().isValid())
        m_sync->setText(tr("Updated %1").arg(shortTimeText(m_store->lastSynced())));
    else
        m_sync->clear();
}

void NginxListPage::newRecord()
{
    if (changesAllowed())
        openEditor(m_collection->blankValues(), true);
}

void NginxListPage::editSelected()
{
    if (!changesAllowed())
        return;
    if (const std::optional<QVariantMap> values = selectedValues())
        openEditor(*values, false);
}

// Keeps to one editor at a time; a second request while one is open is ignored.
void NginxListPage::openEditor(const QVariantMap& values, bool isNew)
{
    if (m_editor || !m_collection)
        return;
    auto* sheet = new NginxEditor(m_collection, m_store, values, isNew, window());
    m_editor = sheet;
    // The sheet emits this signal itself, so it is deleted later and not inside its own call.
    // Clearing m_editor at once lets another editor open before that deletion happens, and the
    // comparison keeps a late signal from clearing a newer sheet's pointer.
    QObject::connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_editor == sheet)
            m_editor = nullptr;
        sheet->deleteLater();
    });
    // open() returns at once, so the result arrives through finished and not here.
    sheet->open();
}

// Only starts the change and leaves the table as it is; the model resets its rows when the
// collection emits itemsChanged.
void NginxListPage::toggleSelected()
{
    if (!changesAllowed() || !m_collection->canToggle())
        return;
    if (const std::optional<QVariantMap> values = selectedValues())
        runDetached(m_store.data(), m_collection->toggleValues(*values));
}

// The values are read first because they prove that the id is set and its record present, which
// the name lookup below depends on.
void NginxListPage::askToDeleteSelected()
{
    const std::optional<QVariantMap> values = selectedValues();
    if (!values || !changesAllowed())
        return;
    const QString name = displayName(m_collection->nameAt(m_collection->indexOf(*m_selectedID)));
    // The dialog acts on the copy taken now.
    const QVariantMap record = *values;
    // The selection may move or the collection may go while the question is open, so the callback
    // uses its captured record and checks the collection again.
    confirmDeletion(window(), this, m_deleteConfirmation,
                    { QStringLiteral("kindDeleteConfirmation"),
                      //: %1 is the name of what is deleted.
                      tr("Delete %1?").arg(name), tr("This removes it from the server's configuration."),
                      tr("Delete") },
                    [this, record] {
                        if (m_collection)
                            runDetached(m_store.data(), m_collection->deleteValues(record));
                    });
}

// Returns null, with no menu, when the position is not over a row. An earlier menu is closed
// first, and since menus delete themselves on closing, m_contextMenu becomes null on its own.
QMenu* NginxListPage::openContextMenu(const QPoint& viewportPos)
{
    if (m_contextMenu)
        m_contextMenu->close();
    const QModelIndex index = m_table->indexAt(viewportPos);
    if (!index.isValid())
        return nullptr;
    // The menu's actions work on the selected record, so the clicked row has to be selected before
    // they can run.
    setSelectedID(index.data(NginxTableModel::IDRole).toLongLong());
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("nginxContextMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool changes = changesAllowed();
    QAction* edit = menu->addAction(tr("Edit\u2026"));
    edit->setObjectName(QStringLiteral("contextEdit"));
    edit->setEnabled(changes);
    QObject::connect(edit, &QAction::triggered, this, &NginxListPage::editSelected);
    if (m_collection->canToggle()) {
        const bool enabled = index.data(NginxTableModel::EnabledRole).toBool();
        QAction* toggle = menu->addAction(enabled ? tr("Disable") : tr("Enable"));
        toggle->setObjectName(QStringLiteral("contextToggle"));
        toggle->setEnabled(changes);
        QObject::connect(toggle, &QAction::triggered, this, &NginxListPage::toggleSelected);
    }
    menu->addSeparator();
    QAction* remove = menu->addAction(tr("Delete\u2026"));
    remove->setObjectName(QStringLiteral("contextDelete"));
    remove->setEnabled(changes);
    QObject::connect(remove, &QAction::triggered, this, &NginxListPage::askToDeleteSelected);
    m_contextMenu = menu;
    // popup() does not wait for a choice, which is why the menu can be returned while still open.
    menu->popup(m_table->viewport()->mapToGlobal(viewportPos));
    return menu;
}

} // namespace norvane
