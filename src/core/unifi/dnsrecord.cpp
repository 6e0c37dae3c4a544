/*
 * Converts DNS records between the gateway's JSON and typed fields, checks them and puts them into
 * words for display. Much hangs on kind(), which maps the type text to an enum: target(),
 * setTarget(), value() and check() switch on it, and a type it does not know can be shown but not
 * edited. check() holds the one set of rules behind both payload() overloads and problem(); it
 * throws ServiceError at the first problem and fills a request body when given one. fromJson() and
 * toJson() stay outside these rules, so a record with values out of range can still be read and
 * stored.
 */
#include "unifi/dnsrecord.h"

#include "common/domainname.h"
#include "common/json.h"
#include "common/serviceerror.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <arpa/inet.h>
#include <array>
#include <netinet/in.h>

namespace norvane {

namespace {

const QString emDash = QStringLiteral("\u2014");

// Compares code units because QChar::isLetterOrDigit() also accepts letters and digits of other
// scripts, such as "é", which the callers must refuse.
bool isAsciiLetterOrDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

QString numberOrDash(const std::optional<qint64>& number)
{
    return number ? QString::number(*number) : emDash;
}

// An absent number is out of range. check() relies on this when it dereferences a number right
// after the test.
bool inRange(const std::optional<qint64>& number, qint64 low, qint64 high)
{
    return number && *number >= low && *number <= high;
}

// Mixes in the presence flag first, so an unset field still takes its place in the sequence and
// the same address in ipv4Address or in ipAddress is combined differently.
template <typename T> void hashOptional(QtPrivate::QHashCombine& combine, size_t& seed, const std::optional<T>& value)
{
    seed = combine(seed, value.has_value());
    if (value)
        seed = combine(seed, *value);
}

// An unset value leaves its key out instead of writing null, while an empty string is written.
// fromJson() thus reads back the same distinction.
void putString(QJsonObject& object, QLatin1StringView key, const std::optional<QString>& value)
{
    if (value)
        object.insert(key, *value);
}

void putInt(QJsonObject& object, QLatin1StringView key, const std::optional<qint64>& value)
{
    if (value)
        object.insert(key, *value);
}

} // namespace

// Accepts the type in any case and with or without its suffix: "a" is looked up as "A" and, if
// that matches nothing, as "A_RECORD". No match means a type that is only shown.
std::optional<DNSRecordKind> DNSRecord::kind() const
{
    const QString upper = type.toUpper();
    if (const auto kind = DNSRecordKinds::fromRawValue(upper))
        return kind;
    return DNSRecordKinds::fromRawValue(QString(upper + QStringLiteral("_RECORD")));
}

QString DNSRecord::recordType() const
{
    if (const auto k = kind())
        return DNSRecordKinds::recordType(*k);
    // An unknown type loses its suffix for display: "NS_RECORD" reads as "NS". The removal is
    // case-sensitive, so "ns_record" stays whole.
    QString label = type;
    label.remove(QStringLiteral("_RECORD"));
    return label;
}

// Each kind keeps its main value in a field of its own. An empty result means either an unknown
// kind or an unset field; callers that must tell the two apart ask kind() as well.
std::optional<QString> DNSRecord::target() const
{
    const auto k = kind();
    if (!k)
        return std::nullopt;
    // Without a default label, a compiler that warns of unhandled enumerators points here when a
    // kind is added. setTarget() and the target switches in check() must then follow the same
    // mapping.
    switch (*k) {
    case DNSRecordKind::a:
        return ipv4Address;
    case DNSRecordKind::aaaa:
        return ipv6Address;
    case DNSRecordKind::cname:
        return targetDomain;
    case DNSRecordKind::mx:
        return mailServerDomain;
    case DNSRecordKind::txt:
        return text;
    case DNSRecordKind::srv:
        return serverDomain;
    case DNSRecordKind::forwardDomain:
        return ipAddress;
    }
    return std::nullopt;
}

// Writes only the field of the current kind, so the type has to be set first; the fields of other
// kinds keep what they held. An empty optional clears the field, and an unknown kind changes
// nothing.
void DNSRecord::setTarget(std::optional<QString> value)
{
    const auto k = kind();
    if (!k)
        return;
    switch (*k) {
    case DNSRecordKind::a:
        ipv4Address = std::move(value);
        break;
    case DNSRecordKind::aaaa:
        ipv6Address = std::move(value);
        break;
    case DNSRecordKind::cname:
        targetDomain = std::move(value);
        break;
    case DNSRecordKind::mx:
        mailServerDomain = std::move(value);
        break;
    case DNSRecordKind::txt:
        text = std::move(value);
        break;
    case DNSRecordKind::srv:
        serverDomain = std::move(value);
        break;
    case DNSRecordKind::forwardDomain:
        ipAddress = std::move(value);
        break;
    }
}

QString DNSRecord::domainName() const
{
    if (!domain)
        return emDash;
    // An SRV record is known by its full owner name: "_ldap", "_tcp" and "example.com" read as
    // "_ldap._tcp.example.com". If the service or the protocol is unset, the domain stands alone.
    if (kind() == DNSRecordKind::srv && service && protocol)
        return *service + u'.' + *protocol + u'.' + *domain;
    return *domain;
}

QString DNSRecord::value() const
{
    const auto k = kind();
    const auto t = target();
    if (!k || !t)
        //: Shown in place of the value of a record Norvane cannot show.
        return QCoreApplication::translate("norvane::DNSRecord", "See UniFi Network");
    // Follows the order of a zone file: an MX reads "10 mail.example.com", an SRV "10 5 389
    // ldap.example.com" for priority, weight, port and target. An unset number shows as a dash, so
    // the others keep their places.
    switch (*k) {
    case DNSRecordKind::mx:
        return numberOrDash(priority) + u' ' + *t;
    case DNSRecordKind::txt:
        return u'"' + *t + u'"';
    case DNSRecordKind::srv:
        return numberOrDash(priority) + u' ' + numberOrDash(weight) + u' ' + numberOrDash(port) + u' ' + *t;
    case DNSRecordKind::forwardDomain:
        return QStringLiteral("\u2192 ") + *t;
    case DNSRecordKind::a:
    case DNSRecordKind::aaaa:
    case DNSRecordKind::cname:
        break;
    }
    return *t;
}

namespace {

// Takes the untranslated literal. The call sites mark it with QT_TRANSLATE_NOOP so that Qt's tools
// find it, and the lookup happens only here, in the language in use when the error is thrown.
[[noreturn]] void refuse(const char* message)
{
    throw ServiceError(QCoreApplication::translate("norvane::DNSRecord", message));
}

// Characters as the gateway counts them: code points, not UTF-16 units (a surrogate pair is one).
qsizetype characterCount(const QString& text)
{
    // Starts from the UTF-16 size and takes one off for each pair: a letter and one emoji have
    // size 3 and count as 2. A lone surrogate counts as one character.
    qsizetype count = text.size();
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && text.at(i + 1).isLowSurrogate()) {
            --count;
            // Steps over the low half, which has been dealt with.
            ++i;
        }
    }
    return count;
}

// A name the gateway sent: whatever it holds, within its length limits.
bool isGatewayName(const QString& name)
{
    const qsizetype length = characterCount(name);
    return length >= 1 && length <= 127;
}

// What one field of a record is checked by: the editor's rules, or, for a field the gateway sent and the user
// left as it was, the gateway's own limits.
struct FieldRules
{
    // A reference and a plain pointer: the rules must not outlive either record, so they are made
    // on the stack of check().
    const DNSRecord& record;
    // Null when there is no earlier state to compare with; then no field counts as kept.
    const DNSRecord* stored;

    // Compares the same member in both records. A field unset in both is not kept, so a missing
    // value never gets the looser limits, and a caller may dereference a kept field.
    template <typename T> bool kept(std::optional<T> DNSRecord::*field) const
    {
        return stored && (record.*field).has_value() && record.*field == stored->*field;
    }
};

} // namespace

QString DNSRecord::textTooLongMessage()
{
    return QCoreApplication::translate("norvane::DNSRecord", "Enter at most 1,024 characters.");
}

QByteArray DNSRecord::payload() const
{
    QJsonObject body;
    // With no stored record every field has to meet the editor's rules.
    check(nullptr, &body);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QByteArray DNSRecord::payload(const DNSRecord& stored) const
{
    QJsonObject body;
    // Fields equal to those in stored are held to the gateway's limits only, so a record it
    // accepted can be saved after a change elsewhere. If check() throws, the half-filled body is
    // dropped with the local.
    check(&stored, &body);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

std::optional<QString> DNSRecord::problem() const
{
    if (!kind())
        return std::nullopt; // shown as it is, and not editable here
    try {
        // Passing the record as its own stored state makes every set field count as kept. The
        // gateway's own data is thus not reported for breaking rules meant for typed input.
        check(this, nullptr); // the checks alone: the table asks this of every record it shows
    } catch (const ServiceError& error) {
        return error.message();
    }
    return std::nullopt;
}

// Both pointers may be null. The order of the tests decides which message the user reads when
// several fields are wrong, because the first refusal ends the check.
void DNSRecord::check(const DNSRecord* stored, QJsonObject* body) const
{
    const auto k = kind();
    if (!k)
        refuse(QT_TRANSLATE_NOOP("norvane::DNSRecord", "This record type can only be edited in UniFi Network."));
    const FieldRules rules{ *this, stored };
    // Names such as "_dmarc.example.com" are common for TXT and CNAME records, so a typed domain
    // may hold underscores there; for the other kinds it may not.
    const bool underscoreInDomain = *k == DNSRecordKind::cname || *k == DNSRecordKind::txt;
    const bool domainKept = rules.kept(&DNSRecord::domain);
    // The test for a value comes first, so everything below may dereference domain.
    if (!domain || !(domainKept ? isGatewayName(*domain) : isValidDomain(*domain, underscoreInDomain)))
        refuse(QT_TRANSLATE_NOOP("norvane::DNSRecord", "Enter a valid domain."));

    // Does nothing without a body, which lets problem() run exactly the tests that payload() runs.
    const auto put = [body](const QString& key, const QJsonValue& value) {
        if (body)
            body->insert(key, value);
    };
    // Writes the raw value of the kind, not the type text as held: a type that was matched by its
    // short form goes out in the full one.
    put(QStringLiteral("type"), DNSRecordKinds::rawValue(*k));
    put(QStringLiteral("domain"), *domain);
    put(QStringLiteral("enabled"), enabled);
    if (DNSRecordKinds::usesTTL(*k)) {
        // The gateway keeps a CNAME for up to a week; the editor offers a day for every kind.
        // A kept value is refused with the limit it broke, so the message never names one it is within.
        const bool weekLimit = *k == DNSRecordKind::cname && rules.kept(&DNSRecord::ttlSeconds);
        // A stored CNAME with 172800 seconds passes while that value is untouched; changed to
        // 172801 it is refused with the limit of 86400. An A record with 172800 is refused either
        // way, and so is an unset TTL.
        if (!inRange(ttlSeconds, 0, weekLimit ? 604800 : 86400)) {
            if (weekLimit)
                refuse(QT_TRANSLATE_NOOP("norvane::DNSRecord", "Enter a TTL between 0 and 604800 seconds."));
            refuse(QT_TRANSLATE_NOOP("norvane::DNSRecord", "Enter a TTL between 0 and 86400 seconds."));
        }
        put(QStringLiteral("ttlSeconds"), *ttlSeconds);
    }
    if (DNSRecordKinds::usesPriority(*k)) {
        if (!inRange(priority, 0, 65535))
            refuse(QT_TRANSLATE_NOOP("norvane::DNSRecord", "Enter a priority between 0 and 65535."));
        put(QStringLiteral("priority"), *priority);
    }

    // An unset target reads as empty, and each kind below refuses an empty one, so no body is
    // completed without a target.
    const QString t = target().value_or(QString());
    bool targetKept = false;
    // Picks out the same field as target() does for each kind. A mismatch would apply the looser
    // limits to a value the user typed.
    switch (*k) {
    case DNSRecordKind::a:
        targetKept = rules.kept(&DNSRecord::ipv4Address);
        break;
    case DNSRecordKind::aaaa:
        targetKept = rules.kept(&DNSRecord::ipv6Address);
        break;
    case DNSRecordKind::cname:
        targetKept = rules.kept(&DNSRecord::targetDomain);
        break;
    case DNSRecordKind::mx:
        targetKept = rules.kept(&DNSRecord::mailServerDomain);
        break;
    case DNSRecordKind::txt:
        targetKept = rules.kept(&DNSRecord::text);
        break;
    case DNSRecordKind::srv:
        targetKept = rules.kept(&DNSRecord::serverDomain);
        break;
    case DNSRecordKind::forwardDomain:
        targetKept = rules.kept(&DNSRecord::ipAddress);
        break;
    }
    switch (*k) {
    case DNSRecordKind::a:
        // A kept address only has to be non-empty; its form is the gateway's affair. The same
        // holds for AAAA and forward domain records.
        if (targetKept ? t.isEmpty() : !isValidIPv4(t))
            refuse(QT_TRANSLATE_NOOP("norvane::DNSRecord", "Enter a valid IPv4 address."));
        put(QStringLiteral("ipv4Address"), t);
        break;
    case DNSRecordKind::aaaa:
        if (targetKept ? t.isEmpty() : !isValidIPv6(t))
            refuse(QT_TRANSLATE_NOOP("norvane::DNSRecord", "Enter a valid IPv6 address."));
        put(QStringLiteral("ipv6Address"), t);
        break;
    case DNSRecordKind::cname:
        if (!(targetKept ? isGatewayName(t) : isValidDomain(t, false)))
            refuse(QT_TRANSLATE_NOOP("norvane::DNSRecord", "Enter a valid target domain."));
        // Both as the gateway has them: its own business.
        if (!(targetKept && domainKept) && t.compare(*domain, Qt::CaseInsensitive) == 0)
            refuse(QT_TRANSLATE_NOOP("norvane::DNSRecord", "A CNAME record cannot point to itself."));
        put(QStringLiteral("targetDomain"), t);
        break;
    case DNSRecordKind::mx:
        if (!(targetKept ? isGatewayName(t) : isValidDomain(t, false)))
            refuse(QT_TRANSLATE_NOOP("norvane::DNSRecord", "Enter a valid mail server domain."));
        put(QStringLiteral("mailServerDomain"), t);
        break;
    case DNSRecordKind::txt:
        if (t.isEmpty())
            refuse(QT_TRANSLATE_NOOP("norvane::DNSRecord", "Enter the TXT record text."));
        // Thrown directly because textTooLongMessage() is translated already, whereas refuse()
        // expects the source text.
        if (characterCount(t) > maxTextCharacters)
            throw ServiceError(textTooLongMessage());
        put(QStringLiteral("text"), t);
        break;
    case DNSRecordKind::srv: {
        // An unset label fails under either rule. Past the test below, service and protocol
        // therefore have values to dereference.
        const auto label = [&](std::optional<QString> DNSRecord::*field) {
            const std::optional<QString>& value = this->*field;
            return value && (rules.kept(field) ? !value->isEmpty() : isValidServiceLabel(*value));
        };
        if (!label(&DNSRecord::service) || !label(&DNSRecord::protocol))
            refuse(
                QT_TRANSLATE_NOOP("norvane::DNSRecord", "Enter a valid service and protocol, such as _ldap and _tcp."));
        if (!(targetKept ? isGatewayName(t) : isValidDomain(t, false)))
            refuse(QT_TRANSLATE_NOOP("norvane::DNSRecord", "Enter a valid target server domain."));
        // Weight, like priority, has one range for typed and kept values alike, unlike the port
        // after it.
        if (!inRange(weight, 0, 65535))
            refuse(QT_TRANSLATE_NOOP("norvane::DNSRecord", "Enter a weight between 0 and 65535."));
        // The gateway takes port 0 ("no service here"); the editor asks for a real one.
        if (!inRange(port, rules.kept(&DNSRecord::port) ? 0 : 1, 65535))
            refuse(QT_TRANSLATE_NOOP("norvane::DNSRecord", "Enter a port between 1 and 65535."));
        put(QStringLiteral("service"), *service);
        put(QStringLiteral("protocol"), *protocol);
        put(QStringLiteral("serverDomain"), t);
        put(QStringLiteral("weight"), *weight);
        put(QStringLiteral("port"), *port);
        break;
    }
    case DNSRecordKind::forwardDomain:
        // The conditional operator binds loosest: a kept address must be non-empty, and any other
        // is refused only when it is neither valid IPv4 nor valid IPv6.
        if (targetKept ? t.isEmpty() : !isValidIPv4(t) && !isValidIPv6(t))
            refuse(QT_TRANSLATE_NOOP("norvane::DNSRecord", "Enter the IPv4 or IPv6 address of the DNS server."));
        put(QStringLiteral("ipAddress"), t);
        break;
    }
}

// The rules for a typed name. Only ASCII gets past the loop, so a Unicode name has to be given in
// its "xn--" form.
bool DNSRecord::isValidDomain(QStringView name, bool allowUnderscore)
{
    if (name.isEmpty() || name.size() > 127)
        return false;
    // split() keeps empty parts, so "a..b" and "example.com." with its final dot each yield an
    // empty label and are refused.
    for (QStringView label : name.split(u'.')) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        for (QChar c : label) {
            if (!isAsciiLetterOrDigit(c) && c != u'-' && !(allowUnderscore && c == u'_'))
                return false;
        }
    }
    // An "xn--" label stands for a Unicode one, which IDNA2008 must take as well.
    return domainToAce(name.toString()).has_value();
}

// Takes the strict dotted form only: four decimal numbers from 0 to 255, without spaces, signs or
// shortened forms.
bool DNSRecord::isValidIPv4(QStringView text)
{
    const QList<QStringView> pieces = text.split(u'.');
    if (pieces.size() != 4)
        return false;
    for (QStringView piece : pieces) {
        // "1.2.3." splits into four pieces, the last of them empty, and so gets past the count
        // above.
        if (piece.isEmpty())
            return false;
        for (QChar c : piece) {
            if (!isAsciiDigit(c))
                return false;
        }
        // Some parsers read "010" as octal 8, so a leading zero would leave the address ambiguous.
        // A single "0" passes.
        if (piece.size() > 1 && piece.front() == u'0')
            return false;
        // Without leading zeros anything below 256 has at most three digits; longer pieces never parse.
        if (piece.size() > 3 || piece.toInt() >= 256)
            return false;
    }
    return true;
}

bool DNSRecord::isValidIPv6(QStringView text)
{
    // A zone index names an interface of this machine, meaningless to the gateway. A NUL would cut the C
    // string short and let trailing garbage pass.
    if (text.contains(u'%') || text.contains(QChar(u'\0')))
        return false;
    // Held in a named variable because inet_pton() reads through the pointer; a temporary would be
    // gone by then.
    const QByteArray bytes = text.toUtf8();
    in6_addr address{};
    return inet_pton(AF_INET6, bytes.constData(), &address) == 1;
}

bool DNSRecord::isValidServiceLabel(QStringView label)
{
    // At least one character must follow the underscore, which counts towards the 63. The size
    // test also has to come before front() and label[1] are read.
    if (label.size() < 2 || label.size() > 63 || label.front() != u'_')
        return false;
    if (label[1] == u'-' || label.back() == u'-')
        return false;
    // Skips the leading underscore, since a further one is not allowed: "_ldap" passes, "_my_app"
    // does not.
    for (QChar c : label.sliced(1)) {
        if (!isAsciiLetterOrDigit(c) && c != u'-')
            return false;
    }
    return true;
}

// Writes every set field whatever the kind, together with the id and the type text as held, so
// that fromJson() can restore the record. payload() instead sends only what its kind uses, and no
// id.
QJsonObject DNSRecord::toJson() const
{
    QJsonObject object{
        { QStringLiteral("id"), id },
        { QStringLiteral("type"), type },
        { QStringLiteral("enabled"), enabled },
    };
    putString(object, QLatin1StringView("domain"), domain);
    putString(object, QLatin1StringView("ipv4Address"), ipv4Address);
    putString(object, QLatin1StringView("ipv6Address"), ipv6Address);
    putString(object, QLatin1StringView("targetDomain"), targetDomain);
    putInt(object, QLatin1StringView("ttlSeconds"), ttlSeconds);
    putString(object, QLatin1StringView("mailServerDomain"), mailServerDomain);
    putString(object, QLatin1StringView("text"), text);
    putString(object, QLatin1StringView("serverDomain"), serverDomain);
    putString(object, QLatin1StringView("ipAddress"), ipAddress);
    putInt(object, QLatin1StringView("priority"), priority);
    putInt(object, QLatin1StringView("weight"), weight);
    putInt(object, QLatin1StringView("port"), port);
    putString(object, QLatin1StringView("service"), service);
    putString(object, QLatin1StringView("protocol"), protocol);
    return object;
}

namespace {

// The keys of a record in declaration order.
constexpr std::array<QLatin1StringView, 17> recordKeys{
    QLatin1StringView("id"),           QLatin1StringView("type"),         QLatin1StringView("enabled"),
    QLatin1StringView("domain"),       QLatin1StringView("ipv4Address"),  QLatin1StringView("ipv6Address"),
    QLatin1StringView("targetDomain"), QLatin1StringView("ttlSeconds"),   QLatin1StringView("mailServerDomain"),
    QLatin1StringView("text"),         QLatin1StringView("serverDomain"), QLatin1StringView("ipAddress"),
    QLatin1StringView("priority"),     QLatin1StringView("weight"),       QLatin1StringView("port"),
    QLatin1StringView("service"),      QLatin1StringView("protocol"),
};

} // namespace

// Needs id, type and enabled; the other fields may be missing or null. Keys it does not know are
// ignored, and ranges are left to problem().
DNSRecord DNSRecord::fromJson(const QJsonObject& object)
{
    using namespace json;
    // One pass over the object instead of a lookup per field (a site of 50,000 records is decoded while
    // the next page is on its way); the fields are then read in declaration order, so the first problem
    // reported is the one a field-by-field reading finds.
    std::array<std::optional<QJsonValue>, recordKeys.size()> found;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString key = it.key();
        // The position in recordKeys is the index used for found and in all the reads below, so a
        // key inserted in the middle shifts every number after it.
        for (size_t i = 0; i < recordKeys.size(); ++i) {
            if (key == recordKeys[i]) {
                found[i] = it.value();
                break;
            }
        }
    }
    // Hands out a reference into found, which outlives all uses in this function. A null counts as
    // present here, so a required field that is null is reported as a wrong type, not as missing.
    const auto present = [&](size_t i) -> const QJsonValue& {
        if (!found[i])
            throwMissing(recordKeys[i]);
        return *found[i];
    };
    const auto string = [&](size_t i) {
        const QJsonValue& value = present(i);
        if (!value.isString())
            throwWrongType(recordKeys[i], QLatin1StringView("a string"));
        return value.toString();
    };
    // Missing and null both read as unset, while an empty string stays a value.
    const auto optionalText = [&](size_t i) -> std::optional<QString> {
        if (!found[i] || found[i]->isNull())
            return std::nullopt;
        if (!found[i]->isString())
            throwWrongType(recordKeys[i], QLatin1StringView("a string"));
        return found[i]->toString();
    };
    const auto optionalNumber = [&](size_t i) -> std::optional<qint64> {
        if (!found[i] || found[i]->isNull())
            return std::nullopt;
        // A value that cannot be read as an integer is an error, not an unset field; otherwise the
        // record would silently lose a number.
        const std::optional<qint64> number = toInt64(*found[i]);
        if (!number)
            throwWrongType(recordKeys[i], QLatin1StringView("an integer"));
        return number;
    };

    DNSRecord record;
    record.id = string(0);
    record.type = string(1);
    const QJsonValue& enabled = present(2);
    if (!enabled.isBool())
        throwWrongType(recordKeys[2], QLatin1StringView("a boolean"));
    record.enabled = enabled.toBool();
    record.domain = optionalText(3);
    record.ipv4Address = optionalText(4);
    record.ipv6Address = optionalText(5);
    record.targetDomain = optionalText(6);
    record.ttlSeconds = optionalNumber(7);
    record.mailServerDomain = optionalText(8);
    record.text = optionalText(9);
    record.serverDomain = optionalText(10);
    record.ipAddress = optionalText(11);
    record.priority = optionalNumber(12);
    record.weight = optionalNumber(13);
    record.port = optionalNumber(14);
    record.service = optionalText(15);
    record.protocol = optionalText(16);
    return record;
}

// An exception from any element leaves the loop, so callers get the complete list or none of it.
QList<DNSRecord> DNSRecord::listFromJson(const QByteArray& bytes)
{
    const QJsonArray array = json::parseArray(bytes);
    QList<DNSRecord> records;
    records.reserve(array.size());
    for (const QJsonValue& element : array)
        records.append(fromJson(json::requireObject(element, QLatin1StringView("record"))));
    return records;
}

// Built on toJson(), not payload(), so ids and records of unknown types survive the way through
// listFromJson().
QByteArray DNSRecord::listToJson(const QList<DNSRecord>& records)
{
    QJsonArray array;
    for (const DNSRecord& record : records)
        array.append(record.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QList<DNSRecord> DNSRecord::examples()
{
    // Sets just the fields an A record uses. The TTL of 14400 seconds, four hours, lies within the
    // editor's limit of a day.
    auto sample = [](const char* id, const char* domain, const char* address) {
        DNSRecord record;
        record.id = QLatin1StringView(id);
        record.type = QStringLiteral("A_RECORD");
        record.enabled = true;
        record.domain = QLatin1StringView(domain);
        record.ipv4Address = QLatin1StringView(address);
        record.ttlSeconds = 14400;
        return record;
    };
    return { sample("demo-home", "home.home.arpa", "192.168.1.20"),
             sample("demo-photos", "photos.home.arpa", "192.168.1.24") };
}

// Each field is mixed into the running seed, so the order is part of the result. Equal records
// must hash alike: a field that equality ignores must not be added here, or equal records could
// land in different buckets.
size_t qHash(const DNSRecord& r, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, r.id);
    seed = combine(seed, r.type);
    seed = combine(seed, r.enabled);
    hashOptional(combine, seed, r.domain);
    hashOptional(combine, seed, r.ipv4Address);
    hashOptional(combine, seed, r.ipv6Address);
    hashOptional(combine, seed, r.targetDomain);
    hashOptional(combine, seed, r.ttlSeconds);
    hashOptional(combine, seed, r.mailServerDomain);
    hashOptional(combine, seed, r.text);
    hashOptional(combine, seed, r.serverDomain);
    hashOptional(combine, seed, r.ipAddress);
    hashOptional(combine, seed, r.priority);
    hashOptional(combine, seed, r.weight);
    hashOptional(combine, seed, r.port);
    hashOptional(combine, seed, r.service);
    hashOptional(combine, seed, r.protocol);
    return seed;
}

} // namespace norvane
