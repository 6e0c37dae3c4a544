#pragma once

#include "domains/domainchange.h"
#include "proxy/proxyhost.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

class QSettings;

namespace norvane {

class DomainTableModel;
class ProxyAddressSource;
class ProxyStore;
class UniFiStore;

// The Domains side of the window: the proxy's address, the rows that join both stores, and the changes that
// make the gateway's DNS match the proxy hosts. The changes go through the UniFi store's own operations, so
// its checks, duplicate rules, demo workspace and activity log apply to each of them.
class DomainStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)

public:
    // settings: where the user's proxy address is kept; not owned, must outlive the store.
    DomainStore(ProxyStore* proxy, UniFiStore* unifi, QSettings* settings, QObject* parent = nullptr);
    ~DomainStore() override;

    ProxyStore* proxyStore() const;
    UniFiStore* unifiStore() const;
    ProxyAddressSource* proxyAddress() const { return m_address; }
    DomainTableModel* model() const { return m_model; }

    // The name of the UniFi store's selected site; empty when none is selected.
    QString siteName() const;
    // Records can be made: the proxy's address is known and a site is selected.
    bool canCreateRecords() const;

    DomainPlan plan(DomainAction action, const QStringList& names) const;
    // The records a new host's names need: an A (and AAAA) record for each of its names that has none.
    DomainPlan planForHost(const ProxyHost& host) const;

    // Runs the changes one after another through the UniFi store; a failed change is noted and the next one
    // runs, and nothing already done is undone. Never throws. One run at a time: a second call while one runs
    // returns at once with every change failed.
    QCoro::Task<DomainRunResult> run(DomainPlan plan);
    bool isRunning() const { return m_running; }
    // Ends the running plan after the change in progress.
    void stop();

Q_SIGNALS:
    void isRunningChanged();
    // Before each change: how many are done, how many there are, and the name the next one is for.
    void progressChanged(int done, int total, const QString& domain);

private:
    void setRunning(bool running);

    QPointer<ProxyStore> m_proxy;
    QPointer<UniFiStore> m_unifi;
    ProxyAddressSource* m_address = nullptr;
    DomainTableModel* m_model = nullptr;
    bool m_running = false;
    bool m_stopRequested = false;
};

} // namespace norvane
