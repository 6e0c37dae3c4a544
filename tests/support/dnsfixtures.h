/*
 * Builds DNSRecord values for tests from a few arguments. Each typed builder calls record() for
 * the id, type, domain and enabled flag, then fills in the fields of its own type; the rest keep
 * the defaults of DNSRecord. Strings are taken by value and moved along, so a caller's own copy
 * stays as it was.
 */
#pragma once

#include "unifi/dnsrecord.h"

#include <QString>

// Builders for DNS records in tests: one valid record of each kind under home.arpa.
namespace norvane::test {

// Takes the type as given, without a check, so a test can also build a record of a type that no
// other builder here offers.
inline DNSRecord record(QString id, QString type, QString domain)
{
    DNSRecord r;
    r.id = std::move(id);
    r.type = std::move(type);
    r.enabled = true;
    r.domain = std::move(domain);
    return r;
}

inline DNSRecord aRecord(QString id, QString domain, QString address)
{
    DNSRecord r = record(std::move(id), QStringLiteral("A_RECORD"), std::move(domain));
    r.ipv4Address = std::move(address);
    // One hour, well under the 86400 seconds that the fake gateway accepts for this type.
    r.ttlSeconds = 3600;
    return r;
}

inline DNSRecord aaaaRecord(QString id, QString domain, QString address)
{
    DNSRecord r = record(std::move(id), QStringLiteral("AAAA_RECORD"), std::move(domain));
    r.ipv6Address = std::move(address);
    r.ttlSeconds = 3600;
    return r;
}

inline DNSRecord cnameRecord(QString id, QString domain, QString target)
{
    DNSRecord r = record(std::move(id), QStringLiteral("CNAME_RECORD"), std::move(domain));
    r.targetDomain = std::move(target);
    r.ttlSeconds = 3600;
    return r;
}

// Sets no time to live: the fake gateway's schema for this type has no such key and refuses
// unknown ones.
inline DNSRecord mxRecord(QString id, QString domain, QString server, qint64 priority)
{
    DNSRecord r = record(std::move(id), QStringLiteral("MX_RECORD"), std::move(domain));
    r.mailServerDomain = std::move(server);
    r.priority = priority;
    return r;
}

inline DNSRecord txtRecord(QString id, QString domain, QString text)
{
    DNSRecord r = record(std::move(id), QStringLiteral("TXT_RECORD"), std::move(domain));
    r.text = std::move(text);
    return r;
}

inline DNSRecord srvRecord(QString id, QString domain, QString service, QString protocol, QString server)
{
    DNSRecord r = record(std::move(id), QStringLiteral("SRV_RECORD"), std::move(domain));
    r.service = std::move(service);
    r.protocol = std::move(protocol);
    r.serverDomain = std::move(server);
    // Three different numbers, so that a mix-up of priority, weight and port shows in a
    // comparison.
    r.priority = 10;
    r.weight = 5;
    r.port = 389;
    return r;
}

inline DNSRecord forwardRecord(QString id, QString domain, QString server)
{
    DNSRecord r = record(std::move(id), QStringLiteral("FORWARD_DOMAIN"), std::move(domain));
    // This type keeps its address in ipAddress, not in ipv4Address or ipv6Address.
    r.ipAddress = std::move(server);
    return r;
}

} // namespace norvane::test
