#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace norvane {

class FormSection;
class ProxyStore;

// The overview page: the server's name, connection state and address, the configuration counts and, in
// the demo workspace, a note about the sample data.
class ServerOverview : public QWidget
{
    Q_OBJECT

public:
    explicit ServerOverview(ProxyStore* store, QWidget* parent = nullptr);

Q_SIGNALS:
    void connectRequested();

private:
    void update();

    QPointer<ProxyStore> m_store;
    QLabel* m_name = nullptr;
    QLabel* m_connection = nullptr;
    QLabel* m_url = nullptr;
    QWidget* m_urlRow = nullptr;
    QLabel* m_hosts = nullptr;
    QLabel* m_enabled = nullptr;
    QLabel* m_offline = nullptr;
    QLabel* m_ssl = nullptr;
    QLabel* m_certificates = nullptr;
    // One count per other kind, in the order of ProxyKinds::all().
    QList<QLabel*> m_kindCounts;
    FormSection* m_demoNote = nullptr;
};

} // namespace norvane
