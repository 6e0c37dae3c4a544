#pragma once

#include "domains/domainchange.h"
#include "proxy/nginxkinds.h"
#include "proxy/proxyhost.h"

#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace norvane {

class ContentUnavailableView;
class DomainStore;
class HostDNSGroup;

// The inspector pane's content: every setting of the selected host as read-only values and the three
// host actions, or the "No Selection" placeholder when no host is selected.
class HostInspector : public QWidget
{
    Q_OBJECT

public:
    explicit HostInspector(QWidget* parent = nullptr);

    void setHost(const std::optional<ProxyHost>& host);
    // The names the Access row shows for the host's access list.
    void setAccessLists(const QList<AccessList>& lists);
    const std::optional<ProxyHost>& host() const { return m_host; }
    // Shows the DNS group: each of the host's names with its status and the one action that fixes it.
    void setDomainStore(DomainStore* domains);
    // Edit, Enable or Disable, and Delete wait while the proxy store connects (hostChanges false), the DNS
    // group's fixes while either side does (domainFixes false).
    void setChangesAllowed(bool hostChanges, bool domainFixes);

Q_SIGNALS:
    // Each carries the host the inspector shows.
    void editRequested(const norvane::ProxyHost& host);
    void toggleRequested(const norvane::ProxyHost& host);
    void deleteRequested(const norvane::ProxyHost& host);
    // A name's DNS action, such as creating its record (the window asks the Domains page to carry it out).
    void domainActionRequested(norvane::DomainAction action, const QStringList& names);

private:
    std::optional<ProxyHost> m_host;
    QStackedWidget* m_stack = nullptr;
    ContentUnavailableView* m_placeholder = nullptr;
    QLabel* m_domain = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_nginxError = nullptr;
    QLabel* m_id = nullptr;
    QLabel* m_forwardHost = nullptr;
    QLabel* m_port = nullptr;
    QLabel* m_problem = nullptr;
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
    QList<AccessList> m_accessLists;
    QPushButton* m_edit = nullptr;
    QPushButton* m_toggle = nullptr;
    QPushButton* m_delete = nullptr;
    HostDNSGroup* m_dns = nullptr;
    bool m_domainFixes = true;
};

} // namespace norvane
