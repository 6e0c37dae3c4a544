#pragma once

#include "proxy/proxyhost.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

class QCheckBox;

namespace norvane {

class DomainStore;

// The new-host editor's "Create DNS records on <site>" option: on when the proxy's address is known and a UniFi
// site is selected, off and unavailable otherwise; it makes the new host's records once the host exists.
class NewHostDNSOption : public QObject
{
    Q_OBJECT

public:
    // toggle: the editor's check box, whose state, availability and names the option keeps up to date.
    NewHostDNSOption(DomainStore* domains, QCheckBox* toggle, QObject* parent = nullptr);

    // "Create DNS records on Default"; without a site, "Create DNS records".
    QString label() const;
    bool isWanted() const;
    // While the sheet saves, or once it only closes, the option cannot be changed.
    void setLocked(bool locked);

    // Makes the records of the host's names that have none; the failures as the sheet shows them, one line each
    // ("The proxy host was created, but the DNS record for <name> was not: <reason>"), or an empty text.
    QCoro::Task<QString> createRecords(ProxyHost host);

Q_SIGNALS:
    void labelChanged(const QString& label);

private:
    void update();

    QPointer<DomainStore> m_domains;
    QCheckBox* m_toggle = nullptr;
    bool m_locked = false;
};

} // namespace norvane
