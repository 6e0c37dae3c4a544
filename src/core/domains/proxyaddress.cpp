/*
 * Converts the proxy manager's address between its two texts, the JSON kept in the settings store
 * and the host of a server URL, and compares it with the addresses of DNS records. fromJson() and
 * fromServerURL() both pass what they read through the DNS record validators and give none when
 * nothing usable is left.
 */
#include "domains/proxyaddress.h"

#include "unifi/dnsrecord.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

namespace norvane {

namespace {

std::optional<in6_addr> parseIPv6(QStringView text)
{
    if (!DNSRecord::isValidIPv6(text))
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    in6_addr address{};
    if (inet_pton(AF_INET6, bytes.constData(), &address) != 1)
        return std::nullopt;
    return address;
}

} // namespace

QString ProxyAddress::text() const
{
    if (ipv4.isEmpty())
        return ipv6;
    if (ipv6.isEmpty())
        return ipv4;
    return ipv4 + QStringLiteral(", ") + ipv6;
}

bool ProxyAddress::isIPv4(QStringView address) const
{
    return !ipv4.isEmpty() && address == ipv4;
}

bool ProxyAddress::isIPv6(QStringView address) const
{
    if (ipv6.isEmpty())
        return false;
    // Equal texts match without parsing. Other spellings are compared as the 16 bytes they stand
    // for, so "fd00:0::2" matches "fd00::2".
    if (address.compare(ipv6, Qt::CaseInsensitive) == 0)
        return true;
    const std::optional<in6_addr> mine = parseIPv6(ipv6);
    const std::optional<in6_addr> theirs = parseIPv6(address);
    // A text that does not parse has no bytes and so matches nothing here.
    return mine && theirs && std::memcmp(&*mine, &*theirs, sizeof(in6_addr)) == 0;
}

QByteArray ProxyAddress::toJson() const
{
    QJsonObject object;
    if (!ipv4.isEmpty())
        object.insert(QStringLiteral("ipv4"), ipv4);
    if (!ipv6.isEmpty())
        object.insert(QStringLiteral("ipv6"), ipv6);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<ProxyAddress> ProxyAddress::fromJson(const QByteArray& bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue ipv4 = object.value(QLatin1StringView("ipv4"));
    const QJsonValue ipv6 = object.value(QLatin1StringView("ipv6"));
    ProxyAddress address;
    // A missing key leaves that family empty, but a key holding null, a number or a bad address
    // refuses the whole object, even when the other family is good.
    if (!ipv4.isUndefined()) {
        if (!ipv4.isString() || !DNSRecord::isValidIPv4(ipv4.toString()))
            return std::nullopt;
        address.ipv4 = ipv4.toString();
    }
    if (!ipv6.isUndefined()) {
        if (!ipv6.isString() || !DNSRecord::isValidIPv6(ipv6.toString()))
            return std::nullopt;
        address.ipv6 = ipv6.toString();
    }
    // An object with neither key, such as {}, passes both checks above and still counts as none.
    if (address.isEmpty())
        return std::nullopt;
    return address;
}

std::optional<ProxyAddress> ProxyAddress::fromServerURL(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return std::nullopt;
    // QUrl gives an IPv6 literal without its brackets.
    const QString host = parsed.host();
    ProxyAddress address;
    if (DNSRecord::isValidIPv4(host))
        address.ipv4 = host;
    else if (host.contains(u':') && DNSRecord::isValidIPv6(host))
        address.ipv6 = host;
    else
        return std::nullopt;
    return address;
}

ProxyAddress ProxyAddress::demo()
{
    return ProxyAddress{ QStringLiteral("192.168.1.2"), QString() };
}

} // namespace norvane
