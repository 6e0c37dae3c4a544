/*
 * Shows the session's activity in a read-only table with a placeholder laid over it while there
 * are no entries. setEntries() updates the model and the placeholder together, and the constructor
 * ends with an empty call so that a new page starts in a consistent state. setServerLog() later
 * rearranges the same layout, moving the existing view into a stack beside the server's log.
 */
#include "activitytable.h"

#include "activitytablemodel.h"
#include "serverlogview.h"
#include "widgets/contentunavailableview.h"
#include "widgets/tablestyle.h"

#include <QHeaderView>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

namespace norvane {

ActivityTable::ActivityTable(QWidget* parent)
    : QWidget(parent)
    , m_model(new ActivityTableModel(this))
    , m_table(new QTableView)
    , m_placeholder(new ContentUnavailableView(tr("No Activity"), QStringLiteral("clock"),
                                               tr("Changes made during this session appear here.")))
{
    setObjectName(QStringLiteral("activityPage"));
    m_table->setObjectName(QStringLiteral("activityTable"));
    m_placeholder->setObjectName(QStringLiteral("activityPlaceholder"));
    // The model comes before the header setup, because the header has no sections to size until a
    // model supplies the columns.
    m_table->setModel(m_model);
    ui::styleReadOnlyTable(m_table);
    m_table->setAccessibleName(tr("Activity"));
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionResizeMode(ActivityTableModel::TimeColumn, QHeaderView::Fixed);
    header->resizeSection(ActivityTableModel::TimeColumn, 100);
    header->setSectionResizeMode(ActivityTableModel::ActionColumn, QHeaderView::Interactive);
    header->resizeSection(ActivityTableModel::ActionColumn, 240);
    header->setStretchLastSection(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ContentUnavailableView::overlay(m_table, m_placeholder, this));
    setEntries({});
}

void ActivityTable::setServerLog(ServerAuditLog* log, ProxyStore* store)
{
    // Only the first call has an effect; a later one is ignored even if it brings another log or
    // store.
    if (m_serverLog)
        return;
    auto* tabs = new QTabBar(this);
    tabs->setObjectName(QStringLiteral("activityViews"));
    tabs->addTab(tr("This Session"));
    tabs->addTab(tr("Server Log"));
    tabs->setAccessibleName(tr("Activity views"));
    tabs->setExpanding(false);
    auto* stack = new QStackedWidget(this);
    // Must run before the tabs and stack are added, while the session view is still the layout's
    // only item. takeAt() hands over the item but not the widget, so the item is deleted here and
    // the widget lives on in the stack.
    QLayoutItem* session = layout()->takeAt(0);
    stack->addWidget(session->widget());
    delete session;
    m_serverLog = new ServerLogView(log, store, stack);
    stack->addWidget(m_serverLog);
    auto* box = static_cast<QVBoxLayout*>(layout());
    box->addWidget(tabs, 0, Qt::AlignHCenter);
    box->addWidget(stack, 1);
    // Tab and page indexes must match: 0 is the session, 1 the server log.
    QObject::connect(tabs, &QTabBar::currentChanged, stack, &QStackedWidget::setCurrentIndex);
    // The tab bar was created after the table, so without this the Tab key would reach it later
    // than the table shown below it.
    setTabOrder(tabs, m_table);
}

void ActivityTable::setEntries(const QList<ActivityEntry>& entries)
{
    m_model->setEntries(entries);
    m_placeholder->setVisible(entries.isEmpty());
}

} // namespace norvane
