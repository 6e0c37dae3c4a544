#include "proxy/proxyhost.h"

#include "common/json.h"
#include "common/serviceerror.h"
#include "proxy/nginxfield.h"
#include "proxy/proxylocation.h"

#include <QCoreApplication>
#include <QHash>
#include <QThreadPool>
#include <QtConcurrentMap>
#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>

namespace norvane {

QString toSnakeCase(QStringView propertyName)
{
    QString result;
    result.reserve(propertyName.size() + 4);
    for (qsizetype i = 0; i < propertyName.size(); ++i) {
        const QChar c = propertyName[i];
        if (c.isUpper()) {
            if (i > 0 && (propertyName[i - 1].isLower() || propertyName[i - 1].isDigit()))
                result += QLatin1Char('_');
            result += c.toLower();
        } else {
            result += c;
        }
    }
    return result;
}

namespace {

// The thirteen keys in declaration order, in both forms, converted once.
struct HostKeys
{
    QLatin1StringView id, domainNames, forwardHost, forwardPort, forwardScheme, certificateId, sslForced, http2Support,
        blockExploits, allowWebsocketUpgrade, enabled, accessListId, advancedConfig;
};

constexpr HostKeys propertyKeys{
    QLatin1StringView("id"),
    QLatin1StringView("domainNames"),
    QLatin1StringView("forwardHost"),
    QLatin1StringView("forwardPort"),
    QLatin1StringView("forwardScheme"),
    QLatin1StringView("certificateId"),
    QLatin1StringView("sslForced"),
    QLatin1StringView("http2Support"),
    QLatin1StringView("blockExploits"),
    QLatin1StringView("allowWebsocketUpgrade"),
    QLatin1StringView("enabled"),
    QLatin1StringView("accessListId"),
    QLatin1StringView("advancedConfig"),
};

const HostKeys& keysFor(KeyForm form)
{
    if (form == KeyForm::PropertyNames)
        return propertyKeys;
    // The wire names, derived from the property names by the snake_case rule and kept for the run.
    static const QList<QByteArray> storage = [] {
        QList<QByteArray> names;
        for (QLatin1StringView key :
             { propertyKeys.id, propertyKeys.domainNames, propertyKeys.forwardHost, propertyKeys.forwardPort,
               propertyKeys.forwardScheme, propertyKeys.certificateId, propertyKeys.sslForced,
               propertyKeys.http2Support, propertyKeys.blockExploits, propertyKeys.allowWebsocketUpgrade,
               propertyKeys.enabled, propertyKeys.accessListId, propertyKeys.advancedConfig })
            names.append(toSnakeCase(QString(key)).toLatin1());
        return names;
    }();
    static const HostKeys snake{
        QLatin1StringView(storage[0]),  QLatin1StringView(storage[1]),  QLatin1StringView(storage[2]),
        QLatin1StringView(storage[3]),  QLatin1StringView(storage[4]),  QLatin1StringView(storage[5]),
        QLatin1StringView(storage[6]),  QLatin1StringView(storage[7]),  QLatin1StringView(storage[8]),
        QLatin1StringView(storage[9]),  QLatin1StringView(storage[10]), QLatin1StringView(storage[11]),
        QLatin1StringView(storage[12]),
    };
    return snake;
}

// Servers up to 2.11 send a host's booleans as the integers 0 and 1; only the wire form accepts them.
bool readBool(const QJsonObject& object, QLatin1StringView key, KeyForm form)
{
    if (form == KeyForm::SnakeCase) {
        const auto it = object.constFind(key);
        if (it != object.constEnd() && it.value().isDouble()) {
            const std::optional<qint64> number = json::toInt64(it.value());
            if (number == 0 || number == 1)
                return *number == 1;
            json::throwWrongType(key, QLatin1StringView("a boolean"));
        }
    }
    return json::requireBool(object, key);
}

// The keys added after the first thirteen; a value missing from an object reads as the server's default.
struct NewerKeys
{
    QLatin1StringView cachingEnabled, hstsEnabled, hstsSubdomains, trustForwardedProto, locations;
};

const NewerKeys& newerKeysFor(KeyForm form)
{
    static const NewerKeys property{ QLatin1StringView("cachingEnabled"), QLatin1StringView("hstsEnabled"),
                                     QLatin1StringView("hstsSubdomains"), QLatin1StringView("trustForwardedProto"),
                                     QLatin1StringView("locations") };
    static const NewerKeys snake{ QLatin1StringView("caching_enabled"), QLatin1StringView("hsts_enabled"),
                                  QLatin1StringView("hsts_subdomains"), QLatin1StringView("trust_forwarded_proto"),
                                  QLatin1StringView("locations") };
    return form == KeyForm::PropertyNames ? property : snake;
}

bool readOptionalBool(const QJsonObject& object, QLatin1StringView key, KeyForm form)
{
    if (!object.contains(key) || object.value(key).isNull())
        return false;
    return readBool(object, key, form);
}

// nginx's complaint is a line or two; a runaway text is cut before it reaches a label or an alert.
QString cutNginxError(QString error)
{
    constexpr qsizetype longest = 2000;
    if (error.size() <= longest)
        return error;
    const qsizetype cut = error.at(longest - 1).isHighSurrogate() ? longest - 1 : longest;
    return error.left(cut) + QChar(0x2026);
}

// Lenient: meta is none of the thirteen keys, so what it holds never fails a host.
void readNginxState(const QJsonObject& object, KeyForm form, ProxyHost& host)
{
    std::optional<NginxVerdict> verdict;
    if (form == KeyForm::SnakeCase)
        verdict = readNginxVerdict(object);
    else
        verdict = readNginxVerdict(object.value(QLatin1StringView("nginxOnline")),
                                   object.value(QLatin1StringView("nginxError")));
    if (!verdict)
        return;
    host.nginxOnline = verdict->online;
    if (!verdict->error.isEmpty())
        host.nginxError = verdict->error;
}

} // namespace

std::optional<NginxVerdict> readNginxVerdict(const QJsonValue& online, const QJsonValue& error)
{
    NginxVerdict verdict;
    bool said = false;
    if (online.isBool()) {
        verdict.online = online.toBool();
        said = true;
    } else if (online.isDouble() && (online.toDouble() == 0 || online.toDouble() == 1)) {
        verdict.online = online.toDouble() == 1;
        said = true;
    }
    if (error.isString()) {
        verdict.error = cutNginxError(error.toString());
        said = true;
    }
    return said ? std::optional<NginxVerdict>(verdict) : std::nullopt;
}

std::optional<NginxVerdict> readNginxVerdict(const QJsonObject& wireObject)
{
    const QJsonObject meta = wireObject.value(QLatin1StringView("meta")).toObject();
    return readNginxVerdict(meta.value(QLatin1StringView("nginx_online")), meta.value(QLatin1StringView("nginx_err")));
}

QString nginxRejectedMessage(const QString& nginxError)
{
    // nginx ends its lines with a line break; the last one would show as an empty line.
    const QString error = nginxError.trimmed();
    if (error.isEmpty())
        return QCoreApplication::translate("norvane::ProxyStore", "Saved, but nginx rejected the configuration.");
    //: %1 is nginx's own error text.
    return QCoreApplication::translate("norvane::ProxyStore", "Saved, but nginx rejected the configuration: %1")
        .arg(error);
}

QString ProxyHost::domain() const
{
    return domainNames.isEmpty() ? QCoreApplication::translate("norvane::ProxyHost", "Untitled host")
                                 : domainNames.first();
}

QString ProxyHost::destination() const
{
    return forwardHost + QLatin1Char(':') + QString::number(forwardPort);
}

std::optional<QString> ProxyHost::problem() const
{
    if (forwardPort >= 1 && forwardPort <= 65535)
        return std::nullopt;
    return outOfRangeText(QCoreApplication::translate("norvane::ProxyHost", "forward port"), forwardPort, 1, 65535);
}

QJsonObject ProxyHost::toJson(KeyForm form) const
{
    const HostKeys& k = keysFor(form);
    QJsonObject object;
    object.insert(k.id, id);
    object.insert(k.domainNames, QJsonArray::fromStringList(domainNames));
    object.insert(k.forwardHost, forwardHost);
    object.insert(k.forwardPort, forwardPort);
    object.insert(k.forwardScheme, forwardScheme);
    object.insert(k.certificateId, certificateId);
    object.insert(k.sslForced, sslForced);
    object.insert(k.http2Support, http2Support);
    object.insert(k.blockExploits, blockExploits);
    object.insert(k.allowWebsocketUpgrade, allowWebsocketUpgrade);
    object.insert(k.enabled, enabled);
    object.insert(k.accessListId, accessListId);
    object.insert(k.advancedConfig, advancedConfig);
    const NewerKeys& n = newerKeysFor(form);
    object.insert(n.cachingEnabled, cachingEnabled);
    object.insert(n.hstsEnabled, hstsEnabled);
    object.insert(n.hstsSubdomains, hstsSubdomains);
    if (trustForwardedProto)
        object.insert(n.trustForwardedProto, *trustForwardedProto);
    object.insert(n.locations, ProxyLocation::listToJson(locations, form));
    if (!nginxOnline || !nginxError.isEmpty()) {
        const QJsonValue error = nginxError.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(nginxError);
        if (form == KeyForm::SnakeCase) {
            object.insert(QLatin1StringView("meta"),
                          QJsonObject{ { QLatin1StringView("nginx_online"), nginxOnline },
                                       { QLatin1StringView("nginx_err"), error } });
        } else {
            object.insert(QLatin1StringView("nginxOnline"), nginxOnline);
            object.insert(QLatin1StringView("nginxError"), error);
        }
    }
    return object;
}

QJsonObject ProxyHost::changes(const ProxyHost& from, const ProxyHost& to, KeyForm form)
{
    const HostKeys& k = keysFor(form);
    const QJsonObject values = to.toJson(form);
    QJsonObject changed;
    const auto note = [&](bool differs, QLatin1StringView key) {
        if (differs)
            changed.insert(key, values.value(key));
    };
    note(from.domainNames != to.domainNames, k.domainNames);
    note(from.forwardHost != to.forwardHost, k.forwardHost);
    note(from.forwardPort != to.forwardPort, k.forwardPort);
    note(from.forwardScheme != to.forwardScheme, k.forwardScheme);
    note(from.certificateId != to.certificateId, k.certificateId);
    note(from.sslForced != to.sslForced, k.sslForced);
    note(from.http2Support != to.http2Support, k.http2Support);
    note(from.blockExploits != to.blockExploits, k.blockExploits);
    note(from.allowWebsocketUpgrade != to.allowWebsocketUpgrade, k.allowWebsocketUpgrade);
    note(from.accessListId != to.accessListId, k.accessListId);
    note(from.advancedConfig != to.advancedConfig, k.advancedConfig);
    const NewerKeys& n = newerKeysFor(form);
    note(from.cachingEnabled != to.cachingEnabled, n.cachingEnabled);
    note(from.hstsEnabled != to.hstsEnabled, n.hstsEnabled);
    note(from.hstsSubdomains != to.hstsSubdomains, n.hstsSubdomains);
    // A copy read from a server before 2.14 has no value to send.
    note(to.trustForwardedProto && from.trustForwardedProto != to.trustForwardedProto, n.trustForwardedProto);
    note(from.locations != to.locations, n.locations);
    return changed;
}

ProxyHost ProxyHost::fromJson(const QJsonObject& object, KeyForm form)
{
    const HostKeys& k = keysFor(form);
    ProxyHost host;
    host.id = json::requireInt64(object, k.id);
    host.domainNames = json::requireStringList(object, k.domainNames);
    host.forwardHost = json::requireString(object, k.forwardHost);
    host.forwardPort = json::requireInt64(object, k.forwardPort);
    host.forwardScheme = json::requireString(object, k.forwardScheme);
    host.certificateId = json::requireInt64(object, k.certificateId);
    host.sslForced = readBool(object, k.sslForced, form);
    host.http2Support = readBool(object, k.http2Support, form);
    host.blockExploits = readBool(object, k.blockExploits, form);
    host.allowWebsocketUpgrade = readBool(object, k.allowWebsocketUpgrade, form);
    host.enabled = readBool(object, k.enabled, form);
    host.accessListId = json::requireInt64(object, k.accessListId);
    host.advancedConfig = json::requireString(object, k.advancedConfig);
    const NewerKeys& n = newerKeysFor(form);
    host.cachingEnabled = readOptionalBool(object, n.cachingEnabled, form);
    host.hstsEnabled = readOptionalBool(object, n.hstsEnabled, form);
    host.hstsSubdomains = readOptionalBool(object, n.hstsSubdomains, form);
    if (object.contains(n.trustForwardedProto) && !object.value(n.trustForwardedProto).isNull())
        host.trustForwardedProto = readBool(object, n.trustForwardedProto, form);
    host.locations = ProxyLocation::listFromJson(object.value(n.locations), form);
    readNginxState(object, form, host);
    return host;
}

namespace {

// The list through the JSON parser as a whole: the reference for every result and message.
QList<ProxyHost> parseWholeList(const QByteArray& bytes, KeyForm form)
{
    const QJsonArray array = json::parseArray(bytes);
    QList<ProxyHost> hosts;
    hosts.reserve(array.size());
    for (const QJsonValue& value : array)
        hosts.append(ProxyHost::fromJson(json::requireObject(value, QLatin1StringView("host")), form));
    return hosts;
}

// Reads a host list without building a JSON document of all of it: at 100,000 hosts that document alone takes
// six times the answer's size, and building it takes most of the time. It reads each host's thirteen fields, the
// keys added since (caching, HSTS, trust forwarded proto, an empty list of locations) and the nginx state (meta's
// nginx_online and nginx_err on the wire, nginxOnline and nginxError in the settings), and steps over the rest; it
// accepts only what it reads exactly as the JSON parser does (plain integers, the common escapes, valid UTF-8, no
// repeated field). Whatever else it meets it leaves to the parser: one host it cannot read is parsed alone, a list it
// cannot follow is parsed whole; results and messages stay the parser's.
// The white space JSON allows between tokens.
constexpr bool isJsonSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

class HostListReader
{
public:
    // Reads up to end (the whole of bytes without one): a part of a list ends there as the list would at its end.
    HostListReader(const QByteArray& bytes, KeyForm form, std::optional<qsizetype> end = std::nullopt)
        : m_begin(bytes.constData())
        , m_p(m_begin)
        , m_end(m_begin + end.value_or(bytes.size()))
        , m_form(form)
    {
        const HostKeys& k = keysFor(form);
        const QLatin1StringView names[fieldCount] = {
            k.id,
            k.domainNames,
            k.forwardHost,
            k.forwardPort,
            k.forwardScheme,
            k.certificateId,
            k.sslForced,
            k.http2Support,
            k.blockExploits,
            k.allowWebsocketUpgrade,
            k.enabled,
            k.accessListId,
            k.advancedConfig,
        };
        std::copy(std::begin(names), std::end(names), std::begin(m_names));
    }

    qsizetype offset() const { return m_p - m_begin; }
    void seek(qsizetype offset) { m_p = m_begin + offset; }

    // Steps over white space and the character if it comes next.
    bool take(char c)
    {
        skipSpace();
        if (m_p == m_end || *m_p != c)
            return false;
        ++m_p;
        return true;
    }
    bool atEnd()
    {
        skipSpace();
        return m_p == m_end;
    }

    // One host object, or none (the position then is anywhere inside it).
    std::optional<ProxyHost> readHost()
    {
        if (!take('{'))
            return std::nullopt;
        ProxyHost host;
        unsigned seen = 0;
        unsigned seenState = 0;
        unsigned seenNewer = 0;
        do {
            skipSpace();
            QByteArrayView key;
            bool escaped = false;
            if (!scanString(&key, &escaped) || escaped || !take(':'))
                return std::nullopt;
            skipSpace();
            const int field = fieldOf(key);
            if (field < 0) {
                const int newer = newerKeyOf(key);
                if (newer >= 0) {
                    if (seenNewer & (1u << newer))
                        return std::nullopt;
                    seenNewer |= 1u << newer;
                    if (!readNewer(host, newer))
                        return std::nullopt;
                    continue;
                }
                const int state = stateKeyOf(key);
                if (state < 0) {
                    if (!skipValue(0))
                        return std::nullopt;
                    continue;
                }
                if (seenState & (1u << state))
                    return std::nullopt;
                seenState |= 1u << state;
                if (!readState(host, state))
                    return std::nullopt;
                continue;
            }
            if (seen & (1u << field))
                return std::nullopt;
            seen |= 1u << field;
            if (!readField(host, field))
                return std::nullopt;
        } while (take(','));
        if (!take('}') || seen != (1u << fieldCount) - 1)
            return std::nullopt;
        return host;
    }

    // The length of the object starting at the position, for the parser: strings and nesting followed as
    // loosely as the parser reads them. None when it does not end or nests deeper than the parser allows.
    std::optional<qsizetype> objectLength()
    {
        skipSpace();
        const char* start = m_p;
        if (start == m_end || *start != '{')
            return std::nullopt;
        int depth = 0;
        for (const char* p = start; p < m_end; ++p) {
            switch (*p) {
            case '"':
                for (++p; p < m_end && *p != '"'; ++p) {
                    if (*p == '\\')
                        ++p;
                }
                break;
            case '{':
            case '[':
                if (++depth > 1000)
                    return std::nullopt;
                break;
            case '}':
            case ']':
                if (--depth == 0)
                    return p + 1 - start;
                break;
            default:
                break;
            }
        }
        return std::nullopt;
    }

private:
    static constexpr int fieldCount = 13;
    enum StateKey
    {
        metaKey, // the wire form's "meta", which holds the two below
        onlineKey,
        errorKey,
    };

    // The keys added after the first thirteen, as in fromJson(): a missing or null value is the server's default.
    enum NewerKey
    {
        cachingKey,
        hstsKey,
        hstsSubdomainsKey,
        trustForwardedProtoKey,
        locationsKey,
    };

    int newerKeyOf(QByteArrayView key) const
    {
        const NewerKeys& n = newerKeysFor(m_form);
        const QLatin1StringView names[]
            = { n.cachingEnabled, n.hstsEnabled, n.hstsSubdomains, n.trustForwardedProto, n.locations };
        for (int i = 0; i < int(std::size(names)); ++i) {
            if (key == QByteArrayView(names[i].data(), names[i].size()))
                return i;
        }
        return -1;
    }

    // Only an empty list of locations is read here; the host of a list with some goes to the parser.
    bool readNewer(ProxyHost& host, int key)
    {
        if (literal("null")) {
            if (key == trustForwardedProtoKey)
                host.trustForwardedProto.reset();
            return true;
        }
        switch (key) {
        case cachingKey:
            return readBool(&host.cachingEnabled);
        case hstsKey:
            return readBool(&host.hstsEnabled);
        case hstsSubdomainsKey:
            return readBool(&host.hstsSubdomains);
        case trustForwardedProtoKey: {
            bool trust = false;
            if (!readBool(&trust))
                return false;
            host.trustForwardedProto = trust;
            return true;
        }
        default:
            if (!take('[') || !take(']'))
                return false;
            host.locations.clear();
            return true;
        }
    }

    // The top-level key of the nginx state in this form, or -1.
    int stateKeyOf(QByteArrayView key) const
    {
        if (m_form == KeyForm::SnakeCase)
            return key == QByteArrayView("meta") ? metaKey : -1;
        if (key == QByteArrayView("nginxOnline"))
            return onlineKey;
        if (key == QByteArrayView("nginxError"))
            return errorKey;
        return -1;
    }

    bool readState(ProxyHost& host, int key)
    {
        switch (key) {
        case onlineKey:
            return readNginxOnline(host);
        case errorKey:
            return readNginxError(host);
        default:
            return readMeta(host);
        }
    }

    // As readNginxState(): a boolean, or 0 or 1; any other value says nothing. A number the reader does not
    // read exactly (a fraction, an exponent) goes to the parser.
    bool readNginxOnline(ProxyHost& host)
    {
        if (literal("true")) {
            host.nginxOnline = true;
            return true;
        }
        if (literal("false")) {
            host.nginxOnline = false;
            return true;
        }
        if (m_p < m_end && (*m_p == '-' || (*m_p >= '0' && *m_p <= '9'))) {
            qint64 number = 0;
            if (!readInteger(&number))
                return false;
            if (number == 0 || number == 1)
                host.nginxOnline = number == 1;
            return true;
        }
        return skipValue(1);
    }

    // A string is nginx's error; any other value says nothing.
    bool readNginxError(ProxyHost& host)
    {
        if (m_p == m_end || *m_p != '"')
            return skipValue(1);
        QString error;
        if (!readString(&error))
            return false;
        host.nginxError = cutNginxError(std::move(error));
        return true;
    }

    // The wire form's meta: of an object, nginx_online and nginx_err; anything else in it, or another value,
    // says nothing. An escaped or repeated key goes to the parser.
    bool readMeta(ProxyHost& host)
    {
        if (m_p == m_end || *m_p != '{')
            return skipValue(0);
        ++m_p;
        if (take('}'))
            return true;
        unsigned seen = 0;
        do {
            skipSpace();
            QByteArrayView key;
            bool escaped = false;
            if (!scanString(&key, &escaped) || escaped || !take(':'))
                return false;
            skipSpace();
            const int state = key == QByteArrayView("nginx_online") ? onlineKey
                : key == QByteArrayView("nginx_err")                ? errorKey
                                                                    : -1;
            if (state < 0) {
                if (!skipValue(1))
                    return false;
                continue;
            }
            if (seen & (1u << state))
                return false;
            seen |= 1u << state;
            if (!readState(host, state))
                return false;
        } while (take(','));
        return take('}');
    }

    void skipSpace()
    {
        while (m_p < m_end && isJsonSpace(*m_p))
            ++m_p;
    }

    // The value of four hexadecimal digits, or -1.
    static int hex4(const char* p)
    {
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = p[i];
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0)
                return -1;
            value = value * 16 + digit;
        }
        return value;
    }

    bool literal(QByteArrayView word)
    {
        if (m_end - m_p < word.size() || QByteArrayView(m_p, word.size()) != word)
            return false;
        m_p += word.size();
        return true;
    }

    // The field's number in declaration order, or -1 for a key the record does not have.
    int fieldOf(QByteArrayView key) const
    {
        for (int i = 0; i < fieldCount; ++i) {
            const QLatin1StringView name = m_names[i];
            if (name.size() == key.size() && std::memcmp(name.data(), key.data(), key.size()) == 0)
                return i;
        }
        return -1;
    }

    // A string at the position: its raw text between the quotes, and whether it holds escapes. Refuses
    // control characters, escapes other than the JSON ones, escaped surrogates and invalid UTF-8.
    bool scanString(QByteArrayView* raw, bool* escaped)
    {
        if (m_p == m_end || *m_p != '"')
            return false;
        const char* start = ++m_p;
        bool ascii = true;
        *escaped = false;
        while (m_p < m_end) {
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                *raw = QByteArrayView(start, m_p - start);
                ++m_p;
                return ascii || raw->isValidUtf8();
            }
            if (c < 0x20)
                return false;
            if (c >= 0x80) {
                ascii = false;
            } else if (c == '\\') {
                *escaped = true;
                if (++m_p == m_end)
                    return false;
                if (*m_p == 'u') {
                    if (m_end - m_p < 5)
                        return false;
                    const int unit = hex4(m_p + 1);
                    if (unit < 0 || (unit >= 0xd800 && unit <= 0xdfff))
                        return false;
                    m_p += 4;
                } else if (!std::strchr("\"\\/bfnrt", *m_p) || *m_p == '\0') {
                    return false;
                }
            }
            ++m_p;
        }
        return false;
    }

    bool readString(QString* out)
    {
        QByteArrayView raw;
        bool escaped = false;
        if (!scanString(&raw, &escaped))
            return false;
        if (!escaped) {
            *out = QString::fromUtf8(raw);
            return true;
        }
        QByteArray text;
        text.reserve(raw.size());
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const char c = raw[i];
            if (c != '\\') {
                text += c;
                continue;
            }
            switch (raw[++i]) {
            case 'b':
                text += '\b';
                break;
            case 'f':
                text += '\f';
                break;
            case 'n':
                text += '\n';
                break;
            case 'r':
                text += '\r';
                break;
            case 't':
                text += '\t';
                break;
            case 'u': {
                const char16_t unit = char16_t(hex4(raw.data() + i + 1));
                text += QStringView(&unit, 1).toUtf8();
                i += 4;
                break;
            }
            default: // '"', '\\' and '/' stand for themselves
                text += raw[i];
                break;
            }
        }
        *out = QString::fromUtf8(text);
        return true;
    }

    // A plain integer of up to 18 digits, which the parser keeps exactly; none for fractions and exponents.
    bool readInteger(qint64* out)
    {
        const char* p = m_p;
        const bool negative = p < m_end && *p == '-';
        if (negative)
            ++p;
        const char* digits = p;
        while (p < m_end && *p >= '0' && *p <= '9')
            ++p;
        const qsizetype count = p - digits;
        if (count == 0 || count > 18 || (count > 1 && *digits == '0'))
            return false;
        if (p < m_end && (*p == '.' || *p == 'e' || *p == 'E'))
            return false;
        qint64 value = 0;
        for (const char* d = digits; d < p; ++d)
            value = value * 10 + (*d - '0');
        *out = negative ? -value : value;
        m_p = p;
        return true;
    }

    // A number whose value is not needed: integers and short decimal fractions, never exponents.
    bool skipNumber()
    {
        const char* start = m_p;
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        const char* digits = m_p;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        if (m_p == digits || (m_p - digits > 1 && *digits == '0'))
            return false;
        if (m_p < m_end && *m_p == '.') {
            const char* fraction = ++m_p;
            while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
            if (m_p == fraction)
                return false;
        }
        return m_p - start <= 24 && (m_p == m_end || (*m_p != 'e' && *m_p != 'E'));
    }

    bool skipValue(int depth)
    {
        if (m_p == m_end || depth > 32)
            return false;
        switch (*m_p) {
        case '"': {
            QByteArrayView raw;
            bool escaped = false;
            return scanString(&raw, &escaped);
        }
        case '{':
            ++m_p;
            if (take('}'))
                return true;
            do {
                skipSpace();
                QByteArrayView raw;
                bool escaped = false;
                if (!scanString(&raw, &escaped) || !take(':'))
                    return false;
                skipSpace();
                if (!skipValue(depth + 1))
                    return false;
            } while (take(','));
            return take('}');
        case '[':
            ++m_p;
            if (take(']'))
                return true;
            do {
                skipSpace();
                if (!skipValue(depth + 1))
                    return false;
            } while (take(','));
            return take(']');
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return skipNumber();
        }
    }

    bool readBool(bool* out)
    {
        if (literal("true")) {
            *out = true;
            return true;
        }
        if (literal("false")) {
            *out = false;
            return true;
        }
        // Servers up to 2.11 write 0 and 1; only the wire form accepts them.
        qint64 number = 0;
        if (m_form != KeyForm::SnakeCase || !readInteger(&number) || (number != 0 && number != 1))
            return false;
        *out = number == 1;
        return true;
    }

    bool readStringList(QStringList* out)
    {
        if (!take('['))
            return false;
        if (take(']'))
            return true;
        do {
            skipSpace();
            QString item;
            if (!readString(&item))
                return false;
            out->append(std::move(item));
        } while (take(','));
        return take(']');
    }

    bool readScheme(QString* out)
    {
        if (!readString(out))
            return false;
        // Nearly every host says one of the two; sharing them saves an allocation per host.
        static const QString http = QStringLiteral("http");
        static const QString https = QStringLiteral("https");
        if (*out == http)
            *out = http;
        else if (*out == https)
            *out = https;
        return true;
    }

    bool readField(ProxyHost& host, int field)
    {
        switch (field) {
        case 0:
            return readInteger(&host.id);
        case 1:
            return readStringList(&host.domainNames);
        case 2:
            return readString(&host.forwardHost);
        case 3:
            return readInteger(&host.forwardPort);
        case 4:
            return readScheme(&host.forwardScheme);
        case 5:
            return readInteger(&host.certificateId);
        case 6:
            return readBool(&host.sslForced);
        case 7:
            return readBool(&host.http2Support);
        case 8:
            return readBool(&host.blockExploits);
        case 9:
            return readBool(&host.allowWebsocketUpgrade);
        case 10:
            return readBool(&host.enabled);
        case 11:
            return readInteger(&host.accessListId);
        default:
            return readString(&host.advancedConfig);
        }
    }

    const char* m_begin;
    const char* m_p;
    const char* m_end;
    KeyForm m_form;
    QLatin1StringView m_names[fieldCount];
};

// One host the reader could not read, through the parser. None when it is not JSON by itself; a host the parser
// reads but that lacks a field or has one of the wrong type throws ServiceError.
std::optional<ProxyHost> parseOneHost(const QByteArray& bytes, qsizetype offset, qsizetype length, KeyForm form)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes.mid(offset, length), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return ProxyHost::fromJson(document.object(), form);
}

// The hosts of a list from one element's start up to a bound, and why the reading stopped.
struct HostRun
{
    enum class Stop
    {
        AfterLast, // no comma after a host: `end` is where the reader stands, white space skipped
        WholeList, // something the reader cannot follow: the list is for the parser as a whole
        HostFailed, // a host the parser read alone was refused: `failure` holds what it threw
    };

    qsizetype from = 0;
    qsizetype to = 0;
    QList<ProxyHost> hosts;
    Stop stop = Stop::AfterLast;
    qsizetype end = 0;
    std::exception_ptr failure;
};

// Keeps what the parser throws for a host in the run, so that it can run on any thread; the run's owner rethrows.
void readRun(const QByteArray& bytes, KeyForm form, HostRun& run)
{
    HostListReader reader(bytes, form, run.to);
    reader.seek(run.from);
    do {
        const qsizetype start = reader.offset();
        if (std::optional<ProxyHost> host = reader.readHost()) {
            run.hosts.append(std::move(*host));
            continue;
        }
        reader.seek(start);
        const std::optional<qsizetype> length = reader.objectLength();
        if (!length) {
            run.stop = HostRun::Stop::WholeList;
            return;
        }
        const qsizetype objectStart = reader.offset();
        try {
            std::optional<ProxyHost> host = parseOneHost(bytes, objectStart, *length, form);
            if (!host) {
                run.stop = HostRun::Stop::WholeList;
                return;
            }
            run.hosts.append(std::move(*host));
        } catch (const ServiceError&) {
            run.stop = HostRun::Stop::HostFailed;
            run.failure = std::current_exception();
            return;
        }
        reader.seek(objectStart + *length);
    } while (reader.take(','));
    run.end = reader.offset();
}

// A list this long is read in parts on several threads; a shorter one is read faster by one.
constexpr qsizetype parallelListBytes = qsizetype(1) << 20;
constexpr qsizetype smallestPart = qsizetype(256) << 10;

// Where a part of the list may start: the comma, at or after `target`, of the first "}," + `opening`, `opening` being
// how the list's first host opens ('{' and its first key). A key's raw quotes never stand inside a string, so
// this finds an object that opens with a host's first key after the end of another: most often the next host,
// and never the middle of a string, which a cut found without reading everything before it could fall into.
// Nested objects may look the same (an expanded owner's items in a list of their own): a cut is only a guess,
// and one where the reader of the whole list would find no comma is noticed when the parts are read.
std::optional<qsizetype> cutAfter(QByteArrayView bytes, qsizetype target, QByteArrayView opening)
{
    for (qsizetype at = bytes.indexOf(opening, target); at >= 0; at = bytes.indexOf(opening, at + 1)) {
        qsizetype p = at;
        const auto skipBack = [&] {
            while (p > 0 && isJsonSpace(bytes[p - 1]))
                --p;
        };
        skipBack();
        if (p == 0 || bytes[p - 1] != ',')
            continue;
        const qsizetype comma = --p;
        if (comma < target)
            continue;
        skipBack();
        if (p > 0 && bytes[p - 1] == '}')
            return comma;
    }
    return std::nullopt;
}

// How the first host opens: '{', white space and its first key with both quotes; none when it is not an object
// whose first key has no escape.
std::optional<QByteArrayView> openingAt(QByteArrayView bytes, qsizetype from)
{
    qsizetype p = from;
    if (p >= bytes.size() || bytes[p] != '{')
        return std::nullopt;
    ++p;
    while (p < bytes.size() && isJsonSpace(bytes[p]))
        ++p;
    if (p >= bytes.size() || bytes[p] != '"')
        return std::nullopt;
    const qsizetype quote = bytes.indexOf('"', p + 1);
    if (quote < 0 || bytes.sliced(p, quote - p).contains('\\'))
        return std::nullopt;
    return bytes.sliced(from, quote + 1 - from);
}

// The list's element runs, read in parallel when the list is long. Each run but the last ends at a cut (a comma at
// or after its share of the bytes); it counts only when its reading stopped right there, where the reader of the
// whole list would have gone on past that comma to the next run's start. The runs are joined in order up to the
// first that does not count, and the list is read on from that run's start by one reader, as it would have been
// all along.
QList<HostRun> readRuns(const QByteArray& bytes, KeyForm form, qsizetype from)
{
    const qsizetype length = bytes.size() - from;
    const int parts = length < parallelListBytes
        ? 1
        : int(std::min<qsizetype>(QThreadPool::globalInstance()->maxThreadCount(), length / smallestPart));
    QList<HostRun> runs;
    const std::optional<QByteArrayView> opening = parts > 1 ? openingAt(bytes, from) : std::nullopt;
    if (opening) {
        qsizetype start = from;
        for (int part = 1; part < parts; ++part) {
            const std::optional<qsizetype> comma
                = cutAfter(bytes, std::max(start, from + length * part / parts), *opening);
            if (!comma)
                break;
            runs.append(HostRun{ start, *comma, {}, HostRun::Stop::AfterLast, 0, {} });
            start = *comma + 1;
        }
        runs.append(HostRun{ start, bytes.size(), {}, HostRun::Stop::AfterLast, 0, {} });
    }
    if (runs.size() < 2) {
        runs = { HostRun{ from, bytes.size(), {}, HostRun::Stop::AfterLast, 0, {} } };
        readRun(bytes, form, runs.first());
        return runs;
    }
    // The calling thread takes part, so that a list read on a worker of the same pool cannot wait for itself.
    QtConcurrent::blockingMap(runs, [&bytes, form](HostRun& run) { readRun(bytes, form, run); });
    for (qsizetype i = 0; i + 1 < runs.size(); ++i) {
        const HostRun& run = runs.at(i);
        if (run.stop != HostRun::Stop::AfterLast || run.end != run.to) {
            HostRun rest{ run.from, bytes.size(), {}, HostRun::Stop::AfterLast, 0, {} };
            readRun(bytes, form, rest);
            runs.resize(i);
            runs.append(std::move(rest));
            break;
        }
    }
    return runs;
}

} // namespace

QList<ProxyHost> ProxyHost::listFromJson(const QByteArray& bytes, KeyForm form)
{
    HostListReader reader(bytes, form);
    if (!reader.take('['))
        return parseWholeList(bytes, form);
    if (reader.take(']'))
        return reader.atEnd() ? QList<ProxyHost>() : parseWholeList(bytes, form);
    QList<HostRun> runs = readRuns(bytes, form, reader.offset());
    const HostRun& last = runs.constLast();
    if (last.stop == HostRun::Stop::WholeList)
        return parseWholeList(bytes, form);
    if (last.stop == HostRun::Stop::HostFailed) {
        // The parser reads the whole list before any host: a fault of form further on is what it reports.
        json::parse(bytes);
        std::rethrow_exception(last.failure);
    }
    reader.seek(last.end);
    if (!reader.take(']') || !reader.atEnd())
        return parseWholeList(bytes, form);
    if (runs.size() == 1)
        return std::move(runs.first().hosts);
    qsizetype count = 0;
    for (const HostRun& run : std::as_const(runs))
        count += run.hosts.size();
    QList<ProxyHost> hosts;
    hosts.reserve(count);
    for (HostRun& run : runs) {
        for (ProxyHost& host : run.hosts)
            hosts.append(std::move(host));
    }
    return hosts;
}

QByteArray ProxyHost::listToJson(const QList<ProxyHost>& hosts, KeyForm form)
{
    QJsonArray array;
    for (const ProxyHost& host : hosts)
        array.append(host.toJson(form));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

const QList<ProxyHost>& ProxyHost::examples()
{
    static const QList<ProxyHost> samples = [] {
        struct Row
        {
            qint64 id;
            const char* word;
            const char* forwardHost;
            qint64 port;
            qint64 certificate;
            bool secure;
            bool enabled;
        };
        const Row rows[] = {
            { 1, "home", "192.168.1.20", 8123, 1, true, true },   { 2, "photos", "192.168.1.24", 2283, 1, true, true },
            { 3, "git", "192.168.1.30", 3000, 1, true, true },    { 4, "media", "192.168.1.24", 8096, 1, true, true },
            { 5, "status", "192.168.1.20", 3001, 1, true, true }, { 6, "notes", "192.168.1.30", 8080, 0, false, false },
        };
        QList<ProxyHost> list;
        for (const Row& row : rows) {
            ProxyHost host;
            host.id = row.id;
            host.domainNames = { QLatin1StringView(row.word) + QStringLiteral(".home.arpa") };
            host.forwardHost = QLatin1StringView(row.forwardHost);
            host.forwardPort = row.port;
            host.forwardScheme = QStringLiteral("http");
            host.certificateId = row.certificate;
            host.sslForced = row.secure;
            host.http2Support = true;
            host.blockExploits = true;
            host.allowWebsocketUpgrade = true;
            host.enabled = row.enabled;
            list.append(host);
        }
        // Two samples show the newer fields: git's API on its own port, media for the demo's Family access list.
        ProxyLocation api;
        api.path = QStringLiteral("/api");
        api.forwardHost = QStringLiteral("192.168.1.30");
        api.forwardPort = 3001;
        list[2].locations = { api };
        list[3].accessListId = 1;
        return list;
    }();
    return samples;
}

size_t qHash(const ProxyHost& host, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, host.id);
    seed = combine(seed, host.domainNames.size());
    for (const QString& name : host.domainNames)
        seed = combine(seed, name);
    seed = combine(seed, host.forwardHost);
    seed = combine(seed, host.forwardPort);
    seed = combine(seed, host.forwardScheme);
    seed = combine(seed, host.certificateId);
    seed = combine(seed, host.sslForced);
    seed = combine(seed, host.http2Support);
    seed = combine(seed, host.blockExploits);
    seed = combine(seed, host.allowWebsocketUpgrade);
    seed = combine(seed, host.enabled);
    seed = combine(seed, host.accessListId);
    seed = combine(seed, host.advancedConfig);
    seed = combine(seed, host.cachingEnabled);
    seed = combine(seed, host.hstsEnabled);
    seed = combine(seed, host.hstsSubdomains);
    seed = combine(seed, host.trustForwardedProto.has_value());
    seed = combine(seed, host.trustForwardedProto.value_or(false));
    seed = combine(seed, host.locations.size());
    for (const ProxyLocation& location : host.locations)
        seed = combine(seed, location);
    return seed;
}

} // namespace norvane
