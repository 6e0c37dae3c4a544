#pragma once

#include "proxy/proxyhost.h"

#include <QObject>
#include <QPointer>
#include <optional>

class QMessageBox;
class QWidget;

namespace norvane {

class ConnectionSheet;
class HostEditor;
class ProxyStore;

// The proxy manager's sheets and alerts over the window, as the DNS page keeps its own: the host editor,
// the connection sheet, the delete confirmation and the alert for the store's error, and the operations the
// pages, the inspector and the toolbar ask for. One sheet of a kind at a time.
class DomainStore;

class ProxyPresenter : public QObject
{
    Q_OBJECT

public:
    // window: the widget the sheets and alerts are modal to; it owns this presenter.
    ProxyPresenter(ProxyStore* store, QWidget* window);
    ~ProxyPresenter() override;

    void openConnection();
    void newHost();
    void editHost(const ProxyHost& host);
    void toggleHost(const ProxyHost& host);
    void askToDeleteHost(const ProxyHost& host);
    void refresh();

    // What is open right now, for whoever needs to answer it.
    HostEditor* hostEditor() const;
    // Whether the open host editor adds a host.
    bool isCreating() const;
    ConnectionSheet* connectionSheet() const;
    QMessageBox* errorAlert() const;
    QMessageBox* deleteConfirmation() const;

    // What the store is busy with, for the window's status area: "Connecting to 192.168.1.1…" while a connect
    // or the start-up reconnection runs, "Loading hosts…" while a refresh this presenter started runs, else
    // "Signing in…" (the store's other busy work).
    QString busyText() const;

    // The host "Add Proxy Host" starts from.
    static ProxyHost blankHost();
    // "Delete " + domain + "?", with "host" in place of the domain when there is none.
    static QString deleteTitle(const std::optional<ProxyHost>& host);

    // Where the new-host editor offers to create the host's DNS records; none means no offer.
    void setDomainStore(DomainStore* domains) { m_domains = domains; }

private:
    void openEditor(const ProxyHost& host, bool isNew);
    void showErrorIfNeeded();

    ProxyStore* m_store = nullptr;
    DomainStore* m_domains = nullptr;
    QWidget* m_window = nullptr;
    QPointer<HostEditor> m_editor;
    QPointer<ConnectionSheet> m_connectionSheet;
    QPointer<QMessageBox> m_errorAlert;
    QPointer<QMessageBox> m_deleteConfirmation;
    bool m_loadingHosts = false;
};

} // namespace norvane
