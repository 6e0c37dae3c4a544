/*
 * Decides which address stands for the proxy: the user's own, kept in the settings, or a default
 * worked out from the store. updateDefault() runs at construction and whenever the store's demo
 * state or base URL changes, and starts a host lookup when the URL holds a name. The answer
 * arrives later in lookedUp(), where a serial number tells a current answer from a stale one. The
 * user's address hides the default but does not stop it from being kept up to date.
 */
#include "domains/proxyaddresssource.h"

#include "common/serviceerror.h"
#include "common/settings.h"
#include "proxy/proxystore.h"
#include "unifi/dnsrecord.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QSettings>
#include <QUrl>

namespace norvane {

ProxyAddressSource::ProxyAddressSource(ProxyStore* store, QSettings* settings, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_settings(settings)
{
    // Stored text that fromJson() refuses leaves m_user empty, so the default address applies.
    if (m_settings) {
        const QVariant stored = m_settings->value(settingsKey());
        if (stored.typeId() == QMetaType::QByteArray || stored.typeId() == QMetaType::QString)
            m_user = ProxyAddress::fromJson(stored.toByteArray());
    }
    if (m_store) {
        connect(m_store, &ProxyStore::isDemoChanged, this, &ProxyAddressSource::updateDefault);
        connect(m_store, &ProxyStore::baseURLChanged, this, &ProxyAddressSource::updateDefault);
    }
    updateDefault();
}

ProxyAddressSource::~ProxyAddressSource()
{
    abortLookup();
}

QString ProxyAddressSource::settingsKey()
{
    return QStringLiteral("proxyAddress");
}

ProxyAddress ProxyAddressSource::address() const
{
    return m_user ? *m_user : m_default;
}

ProxyAddressSource::Origin ProxyAddressSource::origin() const
{
    return m_user ? Origin::user : m_defaultOrigin;
}

void ProxyAddressSource::setUserAddress(const QString& ipv4, const QString& ipv6)
{
    const QString four = ipv4.trimmed();
    const QString six = ipv6.trimmed();
    if (four.isEmpty() && six.isEmpty()) {
        clearUserAddress();
        return;
    }
    // Both checks come before m_user is touched, so a throw leaves the address in use and the
    // stored one as they were.
    if (!four.isEmpty() && !DNSRecord::isValidIPv4(four))
        throw ServiceError(tr("Enter a valid IPv4 address, such as 192.168.1.2."));
    if (!six.isEmpty() && !DNSRecord::isValidIPv6(six))
        throw ServiceError(tr("Enter a valid IPv6 address, such as fd00::2, or leave it empty."));
    const ProxyAddress address{ four, six };
    if (m_user == address)
        return;
    // The new address is in use even if writing it fails; keep() then reports the failure through
    // the store.
    m_user = address;
    keep(address.toJson());
    Q_EMIT addressChanged();
}

void ProxyAddressSource::clearUserAddress()
{
    if (!m_user)
        return;
    m_user.reset();
    keep(std::nullopt);
    Q_EMIT addressChanged();
}

void ProxyAddressSource::keep(const std::optional<QVariant>& stored)
{
    if (!m_settings)
        return;
    const SettingsWrite write = writeSettings(*m_settings, { { settingsKey(), stored } });
    // The address is the proxy's: the user hears of a copy kept or an address lost where the proxy's errors are.
    if (const QString message = write.message(); !message.isEmpty() && m_store)
        m_store->setError(message);
}

void ProxyAddressSource::updateDefault()
{
    // Without a store, or once it has been destroyed and the QPointer reads null, the demo address
    // applies.
    if (!m_store || m_store->isDemo()) {
        abortLookup();
        m_lookupHost.clear();
        setDefault(ProxyAddress::demo(), Origin::demo);
        return;
    }
    const QString url = m_store->baseURL();
    if (const std::optional<ProxyAddress> literal = ProxyAddress::fromServerURL(url)) {
        abortLookup();
        m_lookupHost.clear();
        setDefault(*literal, Origin::serverAddress);
        return;
    }
    const QString host = QUrl(url, QUrl::StrictMode).host();
    // A base URL that changes only around the host, such as its port from 81 to 82, keeps the
    // running lookup or its result. After a lookup that found nothing the origin is none, so the
    // same name is looked up again.
    if (host == m_lookupHost && (isLookingUp() || m_defaultOrigin == Origin::lookup))
        return;
    abortLookup();
    m_lookupHost = host;
    // Set directly rather than through setDefault(), which would signal before m_lookupID is
    // known; observers are to find isLookingUp() already true.
    m_default = ProxyAddress();
    m_defaultOrigin = Origin::none;
    if (host.isEmpty()) {
        Q_EMIT addressChanged();
        return;
    }
    const quint64 serial = ++m_lookupSerial;
    m_lookupID = QHostInfo::lookupHost(host, this, [this, serial](const QHostInfo& info) { lookedUp(serial, info); });
    Q_EMIT addressChanged();
}

void ProxyAddressSource::lookedUp(quint64 serial, const QHostInfo& info)
{
    // abortLookup() raises the serial and clears the ID, so an answer already on its way when its
    // lookup was aborted is dropped here.
    if (serial != m_lookupSerial || m_lookupID < 0)
        return;
    // Cleared before the signal below, so that observers read isLookingUp() as false.
    m_lookupID = -1;
    ProxyAddress found;
    for (const QHostAddress& address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && found.ipv4.isEmpty()) {
            found.ipv4 = address.toString();
        } else if (address.protocol() == QAbstractSocket::IPv6Protocol && found.ipv6.isEmpty() && !address.isLinkLocal()
                   && address.scopeId().isEmpty()) {
            // A link-local address names an interface of this machine, meaningless to the gateway's clients.
            found.ipv6 = address.toString();
        }
    }
    // The lookup has ended either way, so observers hear of it even when nothing was found.
    m_default = found;
    m_defaultOrigin = found.isEmpty() ? Origin::none : Origin::lookup;
    Q_EMIT addressChanged();
}

void ProxyAddressSource::setDefault(const ProxyAddress& address, Origin origin)
{
    // The origin counts as well: the same address reached by another way is still news to
    // observers.
    const bool changed = address != m_default || origin != m_defaultOrigin;
    m_default = address;
    m_defaultOrigin = origin;
    if (changed)
        Q_EMIT addressChanged();
}

void ProxyAddressSource::abortLookup()
{
    if (m_lookupID < 0)
        return;
    QHostInfo::abortHostLookup(m_lookupID);
    m_lookupID = -1;
    ++m_lookupSerial;
}

} // namespace norvane
