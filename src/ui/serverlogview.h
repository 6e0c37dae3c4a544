#pragma once

#include <QPointer>
#include <QWidget>

class QTableView;

namespace norvane {

class AuditLogTableModel;
class BusyIndicator;
class ContentUnavailableView;
class ErrorLabel;
class ProxyStore;
class ServerAuditLog;

// The activity page's second view: the proxy manager's own audit log, loaded when the view is first shown
// and again with each refresh; its failure shows above the table.
class ServerLogView : public QWidget
{
    Q_OBJECT

public:
    ServerLogView(ServerAuditLog* log, ProxyStore* store, QWidget* parent = nullptr);

    QTableView* table() const { return m_table; }
    AuditLogTableModel* model() const { return m_model; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void update();
    void loadIfWanted();

    QPointer<ProxyStore> m_store;
    ServerAuditLog* m_log = nullptr;
    AuditLogTableModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    ContentUnavailableView* m_placeholder = nullptr;
    ErrorLabel* m_error = nullptr;
    BusyIndicator* m_busy = nullptr;
};

} // namespace norvane
