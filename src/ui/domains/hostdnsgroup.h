#pragma once

#include "domains/domainchange.h"
#include "proxy/proxyhost.h"

#include <QPointer>
#include <QWidget>
#include <optional>

namespace norvane {

class DomainStore;

// The DNS group of the host inspector: each of a host's names with its status on the Domains page and the one
// action that fixes it ("Create DNS Records", "Point to Proxy", or "Enable Host" for a disabled host).
class HostDNSGroup : public QWidget
{
    Q_OBJECT

public:
    explicit HostDNSGroup(QWidget* parent = nullptr);

    void setDomainStore(DomainStore* domains);
    void setHost(const std::optional<ProxyHost>& host);
    // Whether there is anything to show: a store and a host.
    bool isShown() const;

Q_SIGNALS:
    void domainActionRequested(norvane::DomainAction action, const QStringList& names);
    void enableHostRequested();
    void shownChanged(bool shown);
    // The rows were made anew; actions() lists their buttons in order.
    void rebuilt();

public:
    QList<QWidget*> actions() const;

private:
    void rebuild();

    QPointer<DomainStore> m_domains;
    std::optional<ProxyHost> m_host;
};

} // namespace norvane
