/*
 * Generates the data the benchmarks run on: JSON lists of proxy hosts and DNS policies, and the
 * tables of complete HTTP responses that BenchServer serves. The generators draw from a random
 * engine with a fixed seed, so repeated runs of one build work on the same data. Lists are put
 * together as text in the servers' shape; the demo variants pass that text through the
 * application's own types to get its stored form. Response tables are keyed by request target, so
 * their keys have to match what the client sends, query included where the key has one.
 */
#include "fixtures.h"

#include "benchserver.h"
#include "proxy/proxyhost.h"
#include "unifi/dnsrecord.h"

#include <QDateTime>
#include <QUuid>
#include <array>
#include <random>

namespace norvane::bench {

namespace {

constexpr std::array<const char*, 20> services{ "grafana", "plex",   "nas",   "gitea",     "wiki",   "home",   "photos",
                                                "media",   "status", "notes", "jellyfin",  "sonarr", "radarr", "pihole",
                                                "vault",   "minio",  "cloud", "paperless", "immich", "frigate" };
constexpr std::array<const char*, 4> zones{ "lab.example.net", "home.arpa", "int.example.org", "srv.example.com" };
constexpr std::array<int, 8> ports{ 80, 443, 3000, 8080, 8096, 8123, 9000, 32400 };

// Adds the quotes only and escapes nothing, so the text must already be valid inside a JSON
// string.
QByteArray quoted(const QByteArray& text)
{
    return '"' + text + '"';
}

QByteArray boolText(bool value)
{
    return value ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
}

// Gives names such as "grafana-12.home.arpa". The index keeps names of different entries apart;
// two names made with one index can be equal.
QByteArray name(std::mt19937& random, int index)
{
    return QByteArray(services[random() % services.size()]) + '-' + QByteArray::number(index) + '.'
        + zones[random() % zones.size()];
}

const QByteArray owner = QByteArrayLiteral(
    R"({"id":1,"created_on":"2026-12-01 09:12:03","modified_on":"2026-12-01 09:12:03","is_disabled":false,)"
    R"("email":"admin@example.com","name":"Administrator","nickname":"Admin","avatar":"","roles":["admin"]})");

// Writes hosts with the ids 1 to count. The expanded part draws no random numbers, so both forms
// describe the same hosts for the same count. A new random call anywhere in the loop changes the
// data of everything after it.
QByteArray hostList215(int count, bool expanded)
{
    std::mt19937 random(215);
    QByteArray out;
    // A rough size per host, so that the buffer seldom has to grow.
    out.reserve(qsizetype(count) * 1400);
    out += '[';
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            out += ',';
        // One host in four has no certificate, written as 0; the others use one of the ids 1 to 5.
        const int certificate = random() % 4 == 0 ? 0 : int(random() % 5) + 1;
        QByteArray names = quoted(name(random, i));
        // Draws of 0 and 1 add no name, 2 adds one and 3 adds two, so a host has one to three
        // names.
        for (unsigned extra = random() % 4; extra > 1; --extra)
            names += ',' + quoted(name(random, i));
        const QByteArray forwardHost = random() % 3 == 0
            ? QByteArray("svc-" + QByteArray::number(i % 97) + ".internal")
            : QByteArray("192.168." + QByteArray::number(random() % 8) + '.' + QByteArray::number(random() % 250 + 2));
        // In the raw string \n stays a backslash and an n, which is the JSON escape for a line
        // break; a real one would make the JSON invalid.
        const QByteArray advanced = random() % 10 == 0
            ? QByteArrayLiteral(R"(proxy_read_timeout 300;\nclient_max_body_size 0;)")
            : QByteArray();
        // Builds the object without its closing brace, which the plain or the expanded branch
        // adds. Forced SSL and HTTP/2 follow the certificate, so no host without one claims them.
        out += R"({"id":)" + QByteArray::number(i)
            + R"(,"created_on":"2026-12-02 10:00:00","modified_on":"2026-12-20 18:30:12","owner_user_id":1,)"
            + R"("domain_names":[)" + names + R"(],"forward_host":)" + quoted(forwardHost) + R"(,"forward_port":)"
            + QByteArray::number(ports[random() % ports.size()]) + R"(,"access_list_id":)"
            + QByteArray::number(random() % 8 == 0 ? 1 : 0) + R"(,"certificate_id":)" + QByteArray::number(certificate)
            + R"(,"ssl_forced":)" + boolText(certificate > 0) + R"(,"caching_enabled":)" + boolText(random() % 2)
            + R"(,"block_exploits":)" + boolText(random() % 4 != 0) + R"(,"advanced_config":)" + quoted(advanced)
            + R"(,"meta":{"letsencrypt_agree":false,"dns_challenge":false,"nginx_online":true,"nginx_err":null})"
            + R"(,"allow_websocket_upgrade":)" + boolText(random() % 2) + R"(,"http2_support":)"
            + boolText(certificate > 0) + R"(,"forward_scheme":)" + (random() % 5 == 0 ? "\"https\"" : "\"http\"")
            + R"(,"enabled":)" + boolText(random() % 6 != 0)
            + R"(,"locations":[],"hsts_enabled":false,"hsts_subdomains":false,"trust_forwarded_proto":false)";
        if (!expanded) {
            out += '}';
            continue;
        }
        // The nested certificate repeats the id from certificate_id and is null where that is 0.
        out += R"(,"owner":)" + owner + R"(,"certificate":)"
            + (certificate > 0
                   ? QByteArray(R"({"id":)" + QByteArray::number(certificate)
                                + R"(,"created_on":"2026-11-02 10:00:00","modified_on":"2026-11-02 10:00:00",)"
                                  R"("owner_user_id":1,"provider":"letsencrypt","nice_name":"Wildcard )"
                                + QByteArray::number(certificate)
                                + R"(","domain_names":["*.lab.example.net"],"expires_on":"2027-03-01 10:00:00",)"
                                  R"("meta":{"letsencrypt_agree":true,"dns_challenge":true}})")
                   : QByteArrayLiteral("null"))
            + R"(,"access_list":null})";
    }
    out += ']';
    return out;
}

} // namespace

QByteArray proxyHostList215(int count)
{
    return hostList215(count, true);
}

QByteArray plainProxyHostList215(int count)
{
    return hostList215(count, false);
}

// Reads the server's snake_case keys and writes property names, the key form in which the demo
// hosts are stored.
QByteArray demoHosts(int count)
{
    return ProxyHost::listToJson(ProxyHost::listFromJson(proxyHostList215(count), KeyForm::SnakeCase),
                                 KeyForm::PropertyNames);
}

// Returns one JSON object per policy rather than a finished list, so that callers can cut them
// into pages or join them.
QList<QByteArray> dnsPolicies(int count)
{
    std::mt19937 random(1066);
    const QUuid space = QUuid::fromString(QLatin1StringView("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));
    QList<QByteArray> policies;
    policies.reserve(count);
    for (int i = 0; i < count; ++i) {
        // A version 5 UUID is a hash of the namespace and the index, so policy i has the same id
        // in every run and for every count.
        const QByteArray id = QUuid::createUuidV5(space, QByteArray::number(i)).toByteArray(QUuid::WithoutBraces);
        const QByteArray domain = name(random, i);
        const bool enabled = random() % 8 != 0;
        // Twenty equal chances: 12 for A records, 2 each for AAAA and CNAME, and 1 each for MX,
        // TXT, SRV and forward domains.
        const unsigned pick = random() % 20;
        QByteArray fields;
        QByteArray type;
        if (pick < 12) {
            type = "A_RECORD";
            fields = R"("ipv4Address":"10.)" + QByteArray::number(random() % 256) + '.'
                + QByteArray::number(random() % 256) + '.' + QByteArray::number(random() % 254 + 1)
                + R"(","ttlSeconds":)" + QByteArray::number(random() % 2 ? 3600 : 14400);
        } else if (pick < 14) {
            type = "AAAA_RECORD";
            // The last group is the index in hexadecimal, so addresses do not repeat within the
            // first 65,536 policies.
            fields = R"("ipv6Address":"fd00::)" + QByteArray::number(random() % 65536, 16) + ':'
                + QByteArray::number(i % 65536, 16) + R"(","ttlSeconds":3600)";
        } else if (pick < 16) {
            type = "CNAME_RECORD";
            // The target carries the next index, but its service and zone are drawn afresh, so it
            // need not be the name of the next policy.
            fields = R"("targetDomain":")" + name(random, i + 1) + R"(","ttlSeconds":300)";
        } else if (pick == 16) {
            type = "MX_RECORD";
            fields = R"("mailServerDomain":"mail.)" + name(random, i) + R"(","priority":10)";
        } else if (pick == 17) {
            type = "TXT_RECORD";
            fields = R"("text":"v=spf1 include:_spf.example.com ~all")";
        } else if (pick == 18) {
            type = "SRV_RECORD";
            fields = R"("serverDomain":"sip.)" + name(random, i)
                + R"(","priority":10,"weight":5,"port":5060,"service":"_sip","protocol":"_tcp")";
        } else {
            type = "FORWARD_DOMAIN";
            fields = R"("ipAddress":"192.168.1.)" + QByteArray::number(random() % 254 + 1) + R"(")";
        }
        // The type's own fields come last, behind a comma written here, so each branch above must
        // leave fields filled and without a comma at either end.
        policies.append(R"({"type":")" + type + R"(","id":")" + id + R"(","enabled":)" + boolText(enabled)
                        + R"(,"metadata":{"origin":"USER_DEFINED"},"domain":")" + domain + "\"," + fields + '}');
    }
    return policies;
}

QByteArray demoDNSRecords(int count)
{
    // The objects are joined into one array and passed through DNSRecord, which gives the form the
    // demo records are stored in.
    QByteArray array = "[";
    const QList<QByteArray> policies = dnsPolicies(count);
    for (qsizetype i = 0; i < policies.size(); ++i)
        array += (i ? "," : "") + policies[i];
    array += ']';
    return DNSRecord::listToJson(DNSRecord::listFromJson(array));
}

// Stores one response for the site list and one per page of policies. The keys carry the full
// query, so offset and limit must come in exactly this order and form to be found.
QHash<QByteArray, QByteArray> gatewayResponses(const QList<QByteArray>& policies)
{
    const QByteArray prefix = "/proxy/network/integration/v1/";
    QHash<QByteArray, QByteArray> responses;
    responses.insert(prefix + "sites?offset=0&limit=100",
                     BenchServer::jsonResponse(R"({"offset":0,"limit":100,"count":1,"totalCount":1,"data":[{"id":")"
                                               + QByteArray(siteId)
                                               + R"(","internalReference":"default","name":"Default"}]})"));
    const qsizetype total = policies.size();
    // The test for offset 0 makes an empty list still give one page, with count and total 0. 250
    // policies give the offsets 0, 100 and 200 with 100, 100 and 50 entries.
    for (qsizetype offset = 0; offset == 0 || offset < total; offset += 100) {
        const qsizetype count = std::min<qsizetype>(100, total - offset);
        QByteArray body = R"({"offset":)" + QByteArray::number(offset) + R"(,"limit":100,"count":)"
            + QByteArray::number(count) + R"(,"totalCount":)" + QByteArray::number(total) + R"(,"data":[)";
        for (qsizetype i = 0; i < count; ++i)
            body += (i ? "," : "") + policies[offset + i];
        body += "]}";
        responses.insert(prefix + "sites/" + siteId + "/dns/policies?offset=" + QByteArray::number(offset)
                             + "&limit=100",
                         BenchServer::jsonResponse(body));
    }
    return responses;
}

// Lists the same targets that gatewayResponses stores, in reading order: the site list, then each
// page. Prefix, page size and query must stay the same in both, or requests end in a 404. 250
// policies make 4 targets.
QList<QByteArray> gatewayTargets(int policyCount)
{
    const QByteArray prefix = "/proxy/network/integration/v1/";
    QList<QByteArray> targets{ prefix + "sites?offset=0&limit=100" };
    for (int offset = 0; offset == 0 || offset < policyCount; offset += 100)
        targets.append(prefix + "sites/" + siteId + "/dns/policies?offset=" + QByteArray::number(offset)
                       + "&limit=100");
    return targets;
}

namespace {
// The other kinds a proxy manager lists beside its hosts, count of each, in 2.15's shape.
QByteArray otherKindList(const QByteArray& kind, int count)
{
    QByteArray list = "[";
    for (int i = 1; i <= count; ++i) {
        const QByteArray n = QByteArray::number(i);
        if (i > 1)
            list += ',';
        // Opens the object with the fields shared by the four kinds; the branch for the kind adds
        // its own and closes it.
        list += R"({"id":)" + n
            + R"(,"created_on":"2026-11-02T10:00:00.000Z","modified_on":"2026-11-02T10:00:00.000Z",)"
            + R"("owner_user_id":1,"meta":{"nginx_online":true,"nginx_err":null},)";
        // A kind that matches none of the three names falls through to the access-list form.
        // Stream ports start at 10001, so a thousand streams get a thousand different ports.
        if (kind == "redirection-hosts")
            list += R"("domain_names":["old-)" + n
                + R"(.lab.example.net"],"forward_http_code":301,)"
                  R"("forward_scheme":"auto","forward_domain_name":"new-)"
                + n
                + R"(.lab.example.net","preserve_path":true,"certificate_id":0,"ssl_forced":false,)"
                  R"("hsts_enabled":false,"hsts_subdomains":false,"http2_support":false,"block_exploits":true,)"
                  R"("advanced_config":"","enabled":true,"certificate":null})";
        else if (kind == "streams")
            list += R"("incoming_port":)" + QByteArray::number(10000 + i) + R"(,"forwarding_host":"10.0.0.)"
                + QByteArray::number(i % 250 + 1)
                + R"(","forwarding_port":22,"tcp_forwarding":true,"udp_forwarding":false,"certificate_id":0,)"
                  R"("enabled":true,"certificate":null})";
        else if (kind == "dead-hosts")
            list += R"("domain_names":["gone-)" + n
                + R"(.lab.example.net"],"certificate_id":0,"ssl_forced":false,"hsts_enabled":false,)"
                  R"("hsts_subdomains":false,"http2_support":false,"advanced_config":"","enabled":true,"certificate":null})";
        else
            list += R"("name":"List )" + n
                + R"(","satisfy_any":false,"pass_auth":false,"proxy_host_count":0,)"
                  R"("items":[{"id":1,"username":"user","password":"","hint":"p*******"}],)"
                  R"("clients":[{"id":1,"address":"10.0.0.0/8","directive":"allow"}]})";
    }
    return list + ']';
}
} // namespace

QHash<QByteArray, QByteArray> proxyManagerResponses(const QByteArray& hostList)
{
    QHash<QByteArray, QByteArray> responses;
    // Keys hold no method, so a POST and a GET to this path get the same answer.
    responses.insert("/api/tokens",
                     BenchServer::jsonResponse(R"({"token":"bench-token","expires":"2027-01-01T04:38:26.536Z"})"));
    // Stored without a query, so BenchServer's fallback to the bare path returns this list
    // whichever expansions the client asks for.
    responses.insert("/api/nginx/proxy-hosts", BenchServer::jsonResponse(hostList));
    responses.insert(
        "/api/nginx/certificates",
        BenchServer::jsonResponse(
            R"([{"id":1,"created_on":"2026-11-02 10:00:00","modified_on":"2026-11-02 10:00:00","owner_user_id":1,)"
            R"("provider":"letsencrypt","nice_name":"Wildcard 1","domain_names":["*.lab.example.net"],)"
            R"("expires_on":"2027-03-01 10:00:00","meta":{"letsencrypt_agree":true,"dns_challenge":true}}])"));
    // Beside the hosts, a thousand of each other kind, loaded with the same connect.
    responses.insert("/api/nginx/redirection-hosts",
                     BenchServer::jsonResponse(otherKindList("redirection-hosts", 1000)));
    responses.insert("/api/nginx/streams", BenchServer::jsonResponse(otherKindList("streams", 1000)));
    responses.insert("/api/nginx/dead-hosts", BenchServer::jsonResponse(otherKindList("dead-hosts", 1000)));
    // This key has its query, so only this exact target is answered; the bare path or another
    // query gives a 404.
    responses.insert("/api/nginx/access-lists?expand=items,clients",
                     BenchServer::jsonResponse(otherKindList("access-lists", 1000)));
    return responses;
}

QHash<QByteArray, QByteArray> gzipProxyManagerResponses(const QByteArray& hostList)
{
    // A day left, as a fresh login gets: a saved token with more than an hour left is worth reusing.
    const QByteArray expires = QDateTime::currentDateTimeUtc().addDays(1).toString(Qt::ISODateWithMs).toLatin1();
    QHash<QByteArray, QByteArray> responses = proxyManagerResponses(QByteArray());
    for (auto it = responses.begin(); it != responses.end(); ++it) {
        // Only the body behind the blank line is kept. The old headers state the uncompressed
        // length, so gzipJsonResponse writes new ones.
        const QByteArray body = it.value().mid(it.value().indexOf("\r\n\r\n") + 4);
        it.value() = BenchServer::gzipJsonResponse(body);
    }
    // The login and a token renewal (GET with the token) answer alike.
    responses.insert("/api/tokens",
                     BenchServer::jsonResponse(R"({"token":"bench-token","expires":")" + expires + R"("})"));
    // insert replaces the entry that is already there under this key.
    responses.insert("/api/nginx/proxy-hosts", BenchServer::gzipJsonResponse(hostList));
    return responses;
}

// Milliseconds by method and path without the query, as BenchServer::setAnswerTimes expects.
// Requests not listed, such as streams and access lists, are answered at once. The host list's
// time grows with its length: 10,000 hosts take 403 ms, and 2,500 take 100 after truncation. The
// product is formed in 64 bits because it would overflow an int above about 5.3 million hosts.
QHash<QByteArray, int> proxyManagerAnswerTimes(int hosts)
{
    return { { "POST /api/tokens", 475 },
             { "GET /api/tokens", 20 },
             { "GET /api/nginx/proxy-hosts", int(qint64(hosts) * 403 / 10000) },
             { "GET /api/nginx/certificates", 31 } };
}

// Has the form of a generated name without its zone, so it also matches longer indexes such as
// "grafana-120", where the generator drew that service.
QString searchWord()
{
    return QStringLiteral("grafana-12");
}

} // namespace norvane::bench
