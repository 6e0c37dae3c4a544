#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace norvane {

// Where the gateway's clients reach the proxy manager: an IPv4 address, an IPv6 address, or both. An empty
// text means that family is not known.
struct ProxyAddress
{
    QString ipv4;
    QString ipv6;

    bool isEmpty() const { return ipv4.isEmpty() && ipv6.isEmpty(); }
    // "192.168.1.2", "fd00::2" or "192.168.1.2, fd00::2"; empty when neither is known.
    QString text() const;

    // Whether a record's address is this one: IPv4 texts compare exactly, IPv6 addresses by value, so that
    // "fd00::2" and "FD00:0:0::2" are the same address.
    bool isIPv4(QStringView address) const;
    bool isIPv6(QStringView address) const;

    // The address in the settings store: {"ipv4": ..., "ipv6": ...}. Reading checks both with the DNS record
    // validators; anything else reads as none.
    QByteArray toJson() const;
    static std::optional<ProxyAddress> fromJson(const QByteArray& bytes);

    // The host of a server address when it is an IP literal ("http://192.168.1.2:81/api", "http://[fd00::2]/");
    // none for a name or an address that does not parse.
    static std::optional<ProxyAddress> fromServerURL(const QString& url);

    // What the demo workspaces assume.
    static ProxyAddress demo();

    friend bool operator==(const ProxyAddress&, const ProxyAddress&) = default;
};

} // namespace norvane
