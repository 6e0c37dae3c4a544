// The request body of a DNS policy: a record built from the input is checked and encoded by payload(), and
// then, with some fields edited, by payload() of an update of the record as it was; each outcome (the first
// problem's message, or the exact body) is compared with the rules written out again here.
// Dictionaries: dnstext
#include "common/serviceerror.h"
#include "dnsreference.h"
#include "fuzzsupport.h"
#include "unifi/dnsrecord.h"

#include <variant>

using namespace norvane;
namespace ref = norvane::fuzz::reference;

namespace {

// The record types these rules cover. A type that maps to none of them is refused before any field
// is looked at.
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

// raw serves twice: input types are matched against it, and it is the exact spelling the body must
// carry, however the record wrote its type.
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

// Matches without regard to case, first the full name, then the short one: "Txt" becomes "TXT",
// fails the first pass and matches as "TXT_RECORD" in the second. "FORWARD" matches in neither,
// since its full name does not end in "_RECORD".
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

// The one field that holds what a record of this kind points at or contains. An unset field stays
// nullopt, distinct from an empty text, which the comparison with the stored record relies on.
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

// An unset value is out of range, so a missing number gets the same message as a bad one.
bool within(const std::optional<qint64>& value, qint64 low, qint64 high)
{
    return value && *value >= low && *value <= high;
}

using Outcome = std::variant<QString, QJsonObject>;

// The gateway's limits on a name and a text, in code points.
bool gatewayName(const QString& name)
{
    // QString::size() counts UTF-16 units, so a character outside the basic plane would count
    // twice there; here it counts once.
    const qsizetype length = name.toUcs4().size();
    return length >= 1 && length <= 127;
}

// With stored, the body of an update: a field equal to the stored one is held to the gateway's own limits
// (the OpenAPI document's minimum, maximum and length), every other one to the editor's rules.
Outcome expectedPayload(const DNSRecord& r, const DNSRecord* stored = nullptr)
{
    // True only for a field that is set and equal to the stored one. Two unset fields do not count
    // as kept, and without a stored record nothing does.
    const auto kept = [&](auto field) { return stored && (r.*field).has_value() && r.*field == stored->*field; };
    const std::optional<KindRow> row = kindOf(r.type);
    if (!row)
        return QStringLiteral("This record type can only be edited in UniFi Network.");
    // From here the order of the checks matters: compare() expects the message of the first
    // problem, so swapping two checks changes the expected outcome for a record that breaks both.
    const Kind kind = row->kind;
    const bool domainKept = kept(&DNSRecord::domain);
    // Underscores pass only for CNAME and TXT names: a new "_dmarc.example.com" is accepted for
    // TXT but refused for A. Kept unchanged, it passes for either, by its length alone.
    if (!r.domain
        || !(domainKept ? gatewayName(*r.domain)
                        : ref::isValidDomain(*r.domain, kind == Kind::cname || kind == Kind::txt)))
        return QStringLiteral("Enter a valid domain.");
    QJsonObject body{ { QStringLiteral("type"), QString::fromLatin1(row->raw) },
                      { QStringLiteral("domain"), *r.domain },
                      { QStringLiteral("enabled"), r.enabled } };
    if (kind == Kind::a || kind == Kind::aaaa || kind == Kind::cname) {
        // Only an unchanged CNAME TTL gets the higher limit: 100000 passes there, but is refused
        // once edited, or on an A or AAAA record even when kept. The message names 86400 in each
        // case.
        const qint64 highest = kept(&DNSRecord::ttlSeconds) && kind == Kind::cname ? 604800 : 86400;
        if (!within(r.ttlSeconds, 0, highest))
            return QStringLiteral("Enter a TTL between 0 and 86400 seconds.");
        body.insert(QStringLiteral("ttlSeconds"), *r.ttlSeconds);
    }
    if (kind == Kind::mx || kind == Kind::srv) {
        if (!within(r.priority, 0, 65535))
            return QStringLiteral("Enter a priority between 0 and 65535.");
        body.insert(QStringLiteral("priority"), *r.priority);
    }
    // An unset target becomes an empty text, which every branch below refuses, so both get that
    // kind's own message.
    const QString target = targetOf(r, kind).value_or(QString());
    const bool targetKept = stored && targetOf(r, kind) && targetOf(r, kind) == targetOf(*stored, kind);
    switch (kind) {
    case Kind::a:
        // A kept address need only be non-empty; its form is checked when the user has changed it.
        if (targetKept ? target.isEmpty() : !ref::isValidIPv4(target))
            return QStringLiteral("Enter a valid IPv4 address.");
        body.insert(QStringLiteral("ipv4Address"), target);
        break;
    case Kind::aaaa:
        if (targetKept ? target.isEmpty() : !ref::isValidIPv6(target))
            return QStringLiteral("Enter a valid IPv6 address.");
        body.insert(QStringLiteral("ipv6Address"), target);
        break;
    case Kind::cname:
        if (targetKept ? !gatewayName(target) : !ref::isValidDomain(target, false))
            return QStringLiteral("Enter a valid target domain.");
        // Case is ignored, so "HOST.lan" pointing to "host.lan" is refused. A stored record that
        // already points to itself still passes while both names are unchanged; editing either one
        // brings the check back.
        if (!(targetKept && domainKept) && target.compare(*r.domain, Qt::CaseInsensitive) == 0)
            return QStringLiteral("A CNAME record cannot point to itself.");
        body.insert(QStringLiteral("targetDomain"), target);
        break;
    case Kind::mx:
        if (targetKept ? !gatewayName(target) : !ref::isValidDomain(target, false))
            return QStringLiteral("Enter a valid mail server domain.");
        body.insert(QStringLiteral("mailServerDomain"), target);
        break;
    case Kind::txt:
        // Both text checks are the same for kept and edited values, so targetKept plays no part
        // here.
        if (target.isEmpty())
            return QStringLiteral("Enter the TXT record text.");
        if (target.toUcs4().size() > 1024)
            return QStringLiteral("Enter at most 1,024 characters.");
        body.insert(QStringLiteral("text"), target);
        break;
    case Kind::srv: {
        // Service and protocol share one rule and one message: unset is refused, a kept value must
        // be non-empty, and an edited one must be a valid label.
        const auto label = [&](auto field) {
            return (r.*field).has_value()
                && (kept(field) ? !(r.*field)->isEmpty() : ref::isValidServiceLabel(*(r.*field)));
        };
        if (!label(&DNSRecord::service) || !label(&DNSRecord::protocol))
            return QStringLiteral("Enter a valid service and protocol, such as _ldap and _tcp.");
        if (targetKept ? !gatewayName(target) : !ref::isValidDomain(target, false))
            return QStringLiteral("Enter a valid target server domain.");
        if (!within(r.weight, 0, 65535))
            return QStringLiteral("Enter a weight between 0 and 65535.");
        // Port 0 passes only when it is the stored value left alone; a new or changed port starts
        // at 1. The weight above may be 0 either way.
        if (!within(r.port, kept(&DNSRecord::port) ? 0 : 1, 65535))
            return QStringLiteral("Enter a port between 1 and 65535.");
        body.insert(QStringLiteral("service"), *r.service);
        body.insert(QStringLiteral("protocol"), *r.protocol);
        body.insert(QStringLiteral("serverDomain"), target);
        body.insert(QStringLiteral("weight"), *r.weight);
        body.insert(QStringLiteral("port"), *r.port);
        break;
    }
    case Kind::forwardDomain:
        // An edited address is refused only when it is valid in neither form.
        if (targetKept ? target.isEmpty() : !ref::isValidIPv4(target) && !ref::isValidIPv6(target))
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
    // Bytes 0 to 199 pick from the 18 names, for example 20 % 18 = 2 gives "AAAA_RECORD"; the
    // other 56 values lead to free text. The table also holds types that kindOf() refuses, such as
    // "PTR".
    const uint8_t choice = in.byte();
    if (choice < 200)
        return QString::fromLatin1(types[choice % (sizeof(types) / sizeof(types[0]))]);
    return in.text();
}

// Checks one outcome of payload() (or of payload(stored)) against the rules.
void compare(const DNSRecord& record, const DNSRecord* stored)
{
    // Copied so that a change made by payload() shows up, whether it returns or throws.
    const DNSRecord before = record;
    const Outcome expected = expectedPayload(record, stored);
    std::optional<QByteArray> body;
    QString message;
    try {
        body = stored ? record.payload(*stored) : record.payload();
    } catch (const ServiceError& error) {
        message = error.message();
    }
    fuzz::expect(record == before, "payload() changed the record");

    // A text in the variant means refusal, and the refusal must carry exactly that message.
    if (const QString* expectedMessage = std::get_if<QString>(&expected)) {
        if (body)
            fuzz::fail("payload() accepted a record its rules refuse");
        if (message != *expectedMessage) {
            std::fprintf(stderr, "expected \"%s\", got \"%s\"\n", qUtf8Printable(*expectedMessage),
                         qUtf8Printable(message));
            fuzz::fail("payload() reported another problem than the first one");
        }
        return;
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
    // Objects compare by keys and values, so key order is free, but an extra key fails just as a
    // missing one does.
    fuzz::expect(sent.object() == wanted, "the body differs from the one its rules give");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    DNSRecord record;
    record.id = QStringLiteral("fuzz");
    // The order of these reads decides which input bytes feed which field; changing it gives saved
    // inputs another meaning. Fields are filled whatever the type, so the comparison also catches
    // a body that carries another kind's field.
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
    // Texts past the gateway's limit of 1,024 characters, which one length byte cannot reach.
    if (record.text && in.flag())
        record.text = record.text->repeated(1 + in.byte() % 16);

    compare(record, nullptr);

    // The record as the gateway sent it, then the user's edits: each field the mask marks takes another value.
    DNSRecord stored = record;
    const uint16_t edited = static_cast<uint16_t>(in.byte() | (in.byte() << 8));
    // Bits 0 to 13 each choose one field: a mask of 0x0011 edits the domain and the TTL. next()
    // runs only for a chosen field, so the others use up no input. A drawn value may equal the old
    // one, and then the field still counts as kept.
    const auto edit = [&](int bit, auto field, auto next) {
        if (edited & (1u << bit))
            record.*field = next();
    };
    const auto text = [&] { return in.optionalText(); };
    const auto number = [&] { return in.optionalNumber(); };
    edit(0, &DNSRecord::domain, text);
    edit(1, &DNSRecord::ipv4Address, text);
    edit(2, &DNSRecord::ipv6Address, text);
    edit(3, &DNSRecord::targetDomain, text);
    edit(4, &DNSRecord::ttlSeconds, number);
    edit(5, &DNSRecord::mailServerDomain, text);
    edit(6, &DNSRecord::text, text);
    edit(7, &DNSRecord::serverDomain, text);
    edit(8, &DNSRecord::ipAddress, text);
    edit(9, &DNSRecord::priority, number);
    edit(10, &DNSRecord::weight, number);
    edit(11, &DNSRecord::port, number);
    edit(12, &DNSRecord::service, text);
    edit(13, &DNSRecord::protocol, text);
    if (edited & (1u << 14))
        record.enabled = !record.enabled;
    // Runs even if the record was refused above, so the stored values may break the editor's
    // rules; that is what reaches the looser limits for kept fields. The type is not edited, so
    // both records use the same target field.
    compare(record, &stored);
    return 0;
}
