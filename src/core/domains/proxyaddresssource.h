#pragma once

#include "domains/proxyaddress.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <optional>

class QHostInfo;
class QSettings;

namespace norvane {

class ProxyStore;

// The proxy's address as the Domains page uses it: the user's own when set (kept in the settings store under
// "proxyAddress"), else the demo address in the demo workspace, else the host of the connected server's
// address when it is an IP literal, else what looking that name up gave.
class ProxyAddressSource : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLookingUp READ isLookingUp NOTIFY addressChanged)

public:
    // Where the address in use comes from.
    enum class Origin
    {
        user,
        demo,
        serverAddress,
        lookup,
        // Still looking the name up, or the lookup found nothing.
        none,
    };
    Q_ENUM(Origin)

    // settings: where the user's address is kept; not owned, must outlive this object.
    ProxyAddressSource(ProxyStore* store, QSettings* settings, QObject* parent = nullptr);
    ~ProxyAddressSource() override;

    ProxyAddress address() const;
    ProxyAddress defaultAddress() const { return m_default; }
    bool isKnown() const { return !address().isEmpty(); }
    bool isUserSet() const { return m_user.has_value(); }
    Origin origin() const;
    bool isLookingUp() const { return m_lookupID >= 0; }
    // The connected server's host name when it is not an IP literal, the name that is or was looked up.
    QString serverHostName() const { return m_lookupHost; }

    // Keeps the user's address: both texts are trimmed, each may be empty but not both, and each must pass
    // the DNS record validators. Throws ServiceError with the first problem; nothing is kept then. Two empty
    // texts go back to the default, as clearUserAddress() does.
    void setUserAddress(const QString& ipv4, const QString& ipv6);
    void clearUserAddress();

    static QString settingsKey();

Q_SIGNALS:
    void addressChanged();

private:
    // Writes the user's address through, or removes it (none).
    void keep(const std::optional<QVariant>& stored);
    void updateDefault();
    void lookedUp(quint64 serial, const QHostInfo& info);
    void setDefault(const ProxyAddress& address, Origin origin);
    void abortLookup();

    QPointer<ProxyStore> m_store;
    QSettings* m_settings = nullptr;
    std::optional<ProxyAddress> m_user;
    ProxyAddress m_default;
    Origin m_defaultOrigin = Origin::none;
    int m_lookupID = -1;
    // Answers of lookups started before the last one are dropped.
    quint64 m_lookupSerial = 0;
    QString m_lookupHost;
};

} // namespace norvane
