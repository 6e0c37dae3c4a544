// The request body of a DNS policy: a record built from the input is checked and encoded by payload(),
// and the outcome (the first problem's message, or the exact body) is compared with the rules written out
// again here.
// Dictionaries: dnstext
#include "common/serviceerror.h"
#include "dnsreference.h"
#include "fuzzsupport.h"
#include "unifi/dnsrecord.h"

#include <variant>

using namespace norvane;
namespace ref = norvane::fuzz::reference;

namespace {

enum class Kind
{
    a,
    aaaa,
    cname,
    mx,
    txt,
    srv,
    forwardDomain,
};

struct KindRow
{
    Kind kind;
    const char* raw;
};
constexpr KindRow kinds[] = { { Kind::a, "A_RECORD" },
                              { Kind::aaaa, "AAAA_RECORD" },
                              { Kind::cname, "CNAME_RECORD" },
                              { Kind::mx, "MX_RECORD" },
                              { Kind::txt, "TXT_RECORD" },
                              { Kind::srv, "SRV_RECORD" },
                              { Kind::forwardDomain, "FORWARD_DOMAIN" } };

std::optional<KindRow> kindOf(const QString& type)
{
    const QString upper = type.toUpper();
    for (const KindRow& row : kinds) {
        if (upper == QLatin1StringView(row.raw))
            return row;
    }
    for (const KindRow& row : kinds) {
        if (upper + QStringLiteral("_RECORD") == QLatin1StringView(row.raw))
            return row;
    }
    return std::nullopt;
}

std::optional<QString> targetOf(const DNSRecord& r, Kind kind)
{
    switch (kind) {
    case Kind::a:
        return r.ipv4Address;
    case Kind::aaaa:
        return r.ipv6Address;
    case Kind::cname:
        return r.targetDomain;
    case Kind::mx:
        return r.mailServerDomain;
    case Kind::txt:
        return r.text;
    case Kind::srv:
        return r.serverDomain;
    case Kind::forwardDomain:
        return r.ipAddress;
    }
    return std::nullopt;
}

bool within(const std::optional<qint64>& value, qint64 low, qint64 high)
{
    return value && *value >= low && *value <= high;
}

using Outcome = std::variant<QString, QJsonObject>;

Outcome expectedPayload(const DNSRecord& r)
{
    const std::optional<KindRow> row = kindOf(r.type);
    if (!row)
        return QStringLiteral("This record type can only be edited in UniFi Network.");
    const Kind kind = row->kind;
    if (!r.domain || !ref::isValidDomain(*r.domain, kind == Kind::cname || kind == Kind::txt))
        return QStringLiteral("Enter a valid domain.");
    QJsonObject body{ { QStringLiteral("type"), QString::fromLatin1(row->raw) },
                      { QStringLiteral("domain"), *r.domain },
                      { QStringLiteral("enabled"), r.enabled } };
    if (kind == Kind::a || kind == Kind::aaaa || kind == Kind::cname) {
        if (!within(r.ttlSeconds, 0, 86400))
            return QStringLiteral("Enter a TTL between 0 and 86400 seconds.");
        body.insert(QStringLiteral("ttlSeconds"), *r.ttlSeconds);
    }
    if (kind == Kind::mx || kind == Kind::srv) {
        if (!within(r.priority, 0, 65535))
            return QStringLiteral("Enter a priority between 0 and 65535.");
        body.insert(QStringLiteral("priority"), *r.priority);
    }
    const QString target = targetOf(r, kind).value_or(QString());
    switch (kind) {
    case Kind::a:
        if (!ref::isValidIPv4(target))
            return QStringLiteral("Enter a valid IPv4 address.");
        body.insert(QStringLiteral("ipv4Address"), target);
        break;
    case Kind::aaaa:
        if (!ref::isValidIPv6(target))
            return QStringLiteral("Enter a valid IPv6 address.");
        body.insert(QStringLiteral("ipv6Address"), target);
        break;
    case Kind::cname:
        if (!ref::isValidDomain(target, false))
            return QStringLiteral("Enter a valid target domain.");
        if (target.compare(*r.domain, Qt::CaseInsensitive) == 0)
            return QStringLiteral("A CNAME record cannot point to itself.");
        body.insert(QStringLiteral("targetDomain"), target);
        break;
    case Kind::mx:
        if (!ref::isValidDomain(target, false))
            return QStringLiteral("Enter a valid mail server domain.");
        body.insert(QStringLiteral("mailServerDomain"), target);
        break;
    case Kind::txt:
        if (target.isEmpty())
            return QStringLiteral("Enter the TXT record text.");
        body.insert(QStringLiteral("text"), target);
        break;
    case Kind::srv:
        if (!r.service || !r.protocol || !ref::isValidServiceLabel(*r.service)
            || !ref::isValidServiceLabel(*r.protocol))
            return QStringLiteral("Enter a valid service and protocol, such as _ldap and _tcp.");
        if (!ref::isValidDomain(target, false))
            return QStringLiteral("Enter a valid target server domain.");
        if (!within(r.weight, 0, 65535))
            return QStringLiteral("Enter a weight between 0 and 65535.");
        if (!within(r.port, 1, 65535))
            return QStringLiteral("Enter a port between 1 and 65535.");
        body.insert(QStringLiteral("service"), *r.service);
        body.insert(QStringLiteral("protocol"), *r.protocol);
        body.insert(QStringLiteral("serverDomain"), target);
        body.insert(QStringLiteral("weight"), *r.weight);
        body.insert(QStringLiteral("port"), *r.port);
        break;
    case Kind::forwardDomain:
        if (!ref::isValidIPv4(target) && !ref::isValidIPv6(target))
            return QStringLiteral("Enter the IPv4 or IPv6 address of the DNS server.");
        body.insert(QStringLiteral("ipAddress"), target);
        break;
    }
    return body;
}

// Types as the gateway and the editor write them, short and long, in any case; or any text.
QString typeFrom(fuzz::Input& in)
{
    static const char* const types[]
        = { "A_RECORD", "a",          "AAAA_RECORD", "aaaa",       "CNAME_RECORD", "cname",          "MX_RECORD",
            "mx",       "TXT_RECORD", "Txt",         "SRV_RECORD", "srv",          "FORWARD_DOMAIN", "forward_domain",
            "A",        "NS_RECORD",  "FORWARD",     "PTR" };
    const uint8_t choice = in.byte();
    if (choice < 200)
        return QString::fromLatin1(types[choice % (sizeof(types) / sizeof(types[0]))]);
    return in.text();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    DNSRecord record;
    record.id = QStringLiteral("fuzz");
    record.type = typeFrom(in);
    record.enabled = in.flag();
    record.domain = in.optionalText();
    record.ipv4Address = in.optionalText();
    record.ipv6Address = in.optionalText();
    record.targetDomain = in.optionalText();
    record.ttlSeconds = in.optionalNumber();
    record.mailServerDomain = in.optionalText();
    record.text = in.optionalText();
    record.serverDomain = in.optionalText();
    record.ipAddress = in.optionalText();
    record.priority = in.optionalNumber();
    record.weight = in.optionalNumber();
    record.port = in.optionalNumber();
    record.service = in.optionalText();
    record.protocol = in.optionalText();

    const DNSRecord before = record;
    const Outcome expected = expectedPayload(record);
    std::optional<QByteArray> body;
    QString message;
    try {
        body = record.payload();
    } catch (const ServiceError& error) {
        message = error.message();
    }
    fuzz::expect(record == before, "payload() changed the record");

    if (const QString* expectedMessage = std::get_if<QString>(&expected)) {
        if (body)
            fuzz::fail("payload() accepted a record its rules refuse");
        if (message != *expectedMessage) {
            std::fprintf(stderr, "expected \"%s\", got \"%s\"\n", qUtf8Printable(*expectedMessage),
                         qUtf8Printable(message));
            fuzz::fail("payload() reported another problem than the first one");
        }
        return 0;
    }
    if (!body) {
        std::fprintf(stderr, "refused with \"%s\"\n", qUtf8Printable(message));
        fuzz::fail("payload() refused a record its rules accept");
    }
    QJsonParseError error{};
    const QJsonDocument sent = QJsonDocument::fromJson(*body, &error);
    fuzz::expect(error.error == QJsonParseError::NoError && sent.isObject(), "the body is not a JSON object");
    // Both sides through the same serialiser, so that only the keys and values are compared.
    const QJsonObject wanted
        = QJsonDocument::fromJson(QJsonDocument(std::get<QJsonObject>(expected)).toJson(QJsonDocument::Compact))
              .object();
    fuzz::expect(sent.object() == wanted, "the body differs from the one its rules give");
    return 0;
}
