#pragma once

#include "proxy/certificaterequests.h"
#include "proxy/proxyhost.h"

#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace norvane {

class ContentUnavailableView;

// The inspector pane's content: every setting of the selected host as read-only values and the three
// host actions, or the "No Selection" placeholder when no host is selected.
class HostInspector : public QWidget
{
    Q_OBJECT

public:
    explicit HostInspector(QWidget* parent = nullptr);

    void setHost(const std::optional<ProxyHost>& host);
    // The names the Access row shows for the host's access list.
    void setAccessLists(const QList<AccessListName>& lists);
    const std::optional<ProxyHost>& host() const { return m_host; }

Q_SIGNALS:
    // Each carries the host the inspector shows.
    void editRequested(const norvane::ProxyHost& host);
    void toggleRequested(const norvane::ProxyHost& host);
    void deleteRequested(const norvane::ProxyHost& host);

private:
    std::optional<ProxyHost> m_host;
    QStackedWidget* m_stack = nullptr;
    ContentUnavailableView* m_placeholder = nullptr;
    QLabel* m_domain = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_id = nullptr;
    QLabel* m_forwardHost = nullptr;
    QLabel* m_port = nullptr;
    QLabel* m_scheme = nullptr;
    QLabel* m_certificate = nullptr;
    QLabel* m_forceHTTPS = nullptr;
    QLabel* m_blockExploits = nullptr;
    QLabel* m_access = nullptr;
    QLabel* m_http2 = nullptr;
    QLabel* m_websockets = nullptr;
    QLabel* m_caching = nullptr;
    QLabel* m_hsts = nullptr;
    QLabel* m_trust = nullptr;
    QLabel* m_locations = nullptr;
    QLabel* m_advanced = nullptr;
    QList<AccessListName> m_accessLists;
    QPushButton* m_edit = nullptr;
    QPushButton* m_toggle = nullptr;
    QPushButton* m_delete = nullptr;
};

} // namespace norvane
