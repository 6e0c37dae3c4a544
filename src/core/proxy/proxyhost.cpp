#include "proxy/proxyhost.h"

#include "common/json.h"
#include "common/serviceerror.h"
#include "proxy/proxylocation.h"

#include <QCoreApplication>
#include <QHash>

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

// Lenient: meta is none of the thirteen keys, so what it holds never fails a host.
void readNginxState(const QJsonObject& object, KeyForm form, ProxyHost& host)
{
    QJsonValue online;
    QJsonValue error;
    if (form == KeyForm::SnakeCase) {
        const QJsonObject meta = object.value(QLatin1StringView("meta")).toObject();
        online = meta.value(QLatin1StringView("nginx_online"));
        error = meta.value(QLatin1StringView("nginx_err"));
    } else {
        online = object.value(QLatin1StringView("nginxOnline"));
        error = object.value(QLatin1StringView("nginxError"));
    }
    if (online.isBool())
        host.nginxOnline = online.toBool();
    else if (online.isDouble() && (online.toDouble() == 0 || online.toDouble() == 1))
        host.nginxOnline = online.toDouble() == 1;
    if (error.isString()) {
        host.nginxError = error.toString();
        // nginx's complaint is a line or two; a runaway text is cut before it reaches a label or an alert.
        constexpr qsizetype longest = 2000;
        if (host.nginxError.size() > longest) {
            const qsizetype cut = host.nginxError.at(longest - 1).isHighSurrogate() ? longest - 1 : longest;
            host.nginxError = host.nginxError.left(cut) + QChar(0x2026);
        }
    }
}

} // namespace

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
    //: %1 is the port number the server gave.
    return QCoreApplication::translate("norvane::ProxyHost", "The forward port %1 is outside the range 1 to 65535.")
        .arg(forwardPort);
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

QList<ProxyHost> ProxyHost::listFromJson(const QByteArray& bytes, KeyForm form)
{
    const QJsonArray array = json::parseArray(bytes);
    QList<ProxyHost> hosts;
    hosts.reserve(array.size());
    for (const QJsonValue& value : array)
        hosts.append(fromJson(json::requireObject(value, QLatin1StringView("host")), form));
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
