#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace norvane::bench {

// Deterministic data shaped like what the two servers send, so that every run measures the same bytes.

// A host list as a 2.15-era Nginx Proxy Manager returns it from "nginx/proxy-hosts": every host with the
// extra keys (timestamps, owner_user_id, caching, HSTS, locations), meta, the expanded owner and a
// certificate object for hosts that use one.
QByteArray proxyHostList215(int count);

// The same hosts as the server sends them to a request without "expand": no owner, certificate or
// access list objects (about 600 bytes a host instead of 1,070).
QByteArray plainProxyHostList215(int count);

// The same hosts in the settings store's form ("demoHosts"), property-name keys only.
QByteArray demoHosts(int count);

// DNS policies of one site as the gateway's Integration API sends them, mixing the seven kinds with the
// gateway's metadata object; ids are UUID texts.
QList<QByteArray> dnsPolicies(int count);

// The settings store's form ("demoDNSRecords").
QByteArray demoDNSRecords(int count);

inline constexpr char siteId[] = "88f7af54-98f8-306a-a1c7-c9349722b1f6";

// Responses of a gateway with one site holding the given policies in pages of 100 with totalCount,
// keyed by request target.
QHash<QByteArray, QByteArray> gatewayResponses(const QList<QByteArray>& policies);

// The request targets of reading that site: the sites page, then every policy page.
QList<QByteArray> gatewayTargets(int policyCount);

// Responses of a proxy manager that accepts any login and lists the given host list and one certificate.
QHash<QByteArray, QByteArray> proxyManagerResponses(const QByteArray& hostList);

// The same, with every list gzip-compressed as a server behind nginx sends it, and a token that expires
// a day from now, for both the login (POST) and its renewal (GET).
QHash<QByteArray, QByteArray> gzipProxyManagerResponses(const QByteArray& hostList);

// How long a 2.15 server works on each request of a connect, in ms, by "METHOD /path", so that a floor
// holds the server's time as a user's does: the login hashes the password (about 475 ms, observed), the
// host list takes about 403 ms for 10,000 hosts (observed; taken as growing with the count), the
// certificates 31 ms (observed); a token renewal, which hashes nothing, is taken as 20 ms.
QHash<QByteArray, int> proxyManagerAnswerTimes(int hosts);

// Words that occur in the generated names, for search texts that hit and miss.
QString searchWord();

} // namespace norvane::bench
