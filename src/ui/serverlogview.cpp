/*
 * Shows the proxy server's audit log in a read-only table, with a placeholder when there are no
 * rows. The log object holds the entries, loading state and error; update() copies them into the
 * widgets, and loadIfWanted() asks for a load when the view is visible and none was requested.
 */
#include "serverlogview.h"

#include "auditlogtablemodel.h"
#include "common/detachedtask.h"
#include "proxy/proxystore.h"
#include "proxy/serverauditlog.h"
#include "widgets/busyindicator.h"
#include "widgets/contentunavailableview.h"
#include "widgets/errorlabel.h"
#include "widgets/tablestyle.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

namespace norvane {

ServerLogView::ServerLogView(ServerAuditLog* log, ProxyStore* store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_log(log)
    , m_model(new AuditLogTableModel(this))
    , m_table(new QTableView)
    , m_placeholder(new ContentUnavailableView(tr("No Server Log"), QStringLiteral("clock"), QString()))
    , m_error(new ErrorLabel(this))
    , m_busy(new BusyIndicator(this))
{
    setObjectName(QStringLiteral("serverLogView"));
    m_table->setObjectName(QStringLiteral("serverLogTable"));
    m_placeholder->setObjectName(QStringLiteral("serverLogPlaceholder"));
    m_error->setObjectName(QStringLiteral("serverLogError"));
    m_busy->setObjectName(QStringLiteral("serverLogBusy"));
    // The model goes in before the header is sized: a header has no sections to resize without
    // one.
    m_table->setModel(m_model);
    ui::styleReadOnlyTable(m_table);
    m_table->setAccessibleName(tr("Server Log"));
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->resizeSection(AuditLogTableModel::WhenColumn, 150);
    header->setStretchLastSection(true);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(12, 4, 12, 4);
    top->addWidget(m_error, 1);
    top->addWidget(m_busy);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(ContentUnavailableView::overlay(m_table, m_placeholder, this), 1);

    QObject::connect(log, &ServerAuditLog::changed, this, [this] {
        update();
        // A newly connected server's log loads at once while the view is open.
        loadIfWanted();
    });
    // Leaving or entering the demo only redraws; loading starts from the log's own signal or from
    // showing the view.
    QObject::connect(store, &ProxyStore::isDemoChanged, this, &ServerLogView::update);
    update();
}

void ServerLogView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt marks a widget visible before it sends this event, so the isVisible() test below already
    // passes.
    loadIfWanted();
}

void ServerLogView::loadIfWanted()
{
    // The message may come after the view is gone; self is null by then and m_error is left alone.
    if (isVisible() && m_log && !m_log->isRequested() && m_store && !m_store->isDemo())
        runDetached(m_log->load(), [this, self = QPointer<ServerLogView>(this)](const QString& message) {
            if (self)
                m_error->setText(message);
        });
}

void ServerLogView::update()
{
    // A destroyed store counts as demo, which also keeps the log from being read below.
    const bool demo = !m_store || m_store->isDemo();
    m_model->setEntries(demo ? QList<AuditLogEntry>() : m_log->entries());
    m_busy->setVisible(!demo && m_log->isLoading());
    m_error->setText(demo ? QString() : m_log->error());
    // Must follow setEntries(), since it reads the new row count.
    m_placeholder->setVisible(m_model->rowCount() == 0);
    m_placeholder->setDescription(demo ? tr("Connect to a server to see the changes its users made.")
                                       : tr("The server has recorded no changes yet."));
}

} // namespace norvane
