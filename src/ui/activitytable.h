#pragma once

#include "common/activityentry.h"

#include <QWidget>

class QTableView;

namespace norvane {

class ActivityTableModel;
class ContentUnavailableView;
class ProxyStore;
class ServerAuditLog;
class ServerLogView;

// The activity page: the session's entries of both stores, newest first, or the "No Activity" placeholder.
class ActivityTable : public QWidget
{
    Q_OBJECT

public:
    explicit ActivityTable(QWidget* parent = nullptr);

    void setEntries(const QList<ActivityEntry>& entries);
    ActivityTableModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }
    // Adds the second view, the proxy manager's own log, and the tabs that switch between the two.
    void setServerLog(ServerAuditLog* log, ProxyStore* store);
    ServerLogView* serverLogView() const { return m_serverLog; }

private:
    ActivityTableModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    ContentUnavailableView* m_placeholder = nullptr;
    ServerLogView* m_serverLog = nullptr;
};

} // namespace norvane
