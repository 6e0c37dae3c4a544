/*
 * Fetches the server's audit log and turns its JSON into entries sorted newest first, with
 * fallbacks for the names of the object and the user. load() gets the bytes through the store, has
 * listFromJson() decode them on a worker and then announces the result with changed(). reset()
 * raises a generation counter, by which a load that is still waiting learns that its answer
 * belongs to a server no longer connected. The two text functions put the server's words into
 * translated ones for display.
 */
#include "proxy/serverauditlog.h"

#include "common/json.h"
#include "common/servertime.h"
#include "common/serviceerror.h"
#include "proxy/listdecoding.h"
#include "proxy/proxystore.h"

#include <QCoreApplication>
#include <QJsonArray>

namespace norvane {

namespace {

// Takes the first usable key in this order: name, nice_name, domain_names, incoming_port, email.
// An object with both a nice_name and domain names therefore shows its nice_name.
QString nameFromMeta(const QJsonObject& meta)
{
    const QJsonValue name = meta.value(QLatin1StringView("name"));
    // An empty string counts as absent, so that the next key gets its turn.
    if (name.isString() && !name.toString().isEmpty())
        return name.toString();
    const QJsonValue niceName = meta.value(QLatin1StringView("nice_name"));
    if (niceName.isString() && !niceName.toString().isEmpty())
        return niceName.toString();
    const QJsonValue domains = meta.value(QLatin1StringView("domain_names"));
    if (domains.isArray()) {
        // ["a.example", "b.example"] reads as "a.example, b.example"; elements that are not
        // strings are skipped, and an array without a single string falls through to the port.
        QStringList names;
        for (const QJsonValue& domain : domains.toArray())
            if (domain.isString())
                names << domain.toString();
        if (!names.isEmpty())
            return names.join(QStringLiteral(", "));
    }
    // An incoming_port of 8080 reads as "Port 8080", translated in the context of ProxyStream.
    if (const std::optional<qint64> port = json::toInt64(meta.value(QLatin1StringView("incoming_port"))))
        return QCoreApplication::translate("norvane::ProxyStream", "Port %1").arg(*port);
    const QJsonValue email = meta.value(QLatin1StringView("email"));
    return email.isString() ? email.toString() : QString();
}

} // namespace

QList<AuditLogEntry> AuditLogEntry::listFromJson(const QByteArray& bytes)
{
    QList<AuditLogEntry> entries;
    for (const QJsonValue& element : json::parseArray(bytes)) {
        const QJsonObject object = json::requireObject(element, QLatin1StringView("list element"));
        AuditLogEntry entry;
        entry.id = json::requireInt64(object, QLatin1StringView("id"));
        // An unreadable time becomes an invalid QDateTime instead of costing the entry; Qt orders
        // invalid times before valid ones, so the descending sort below puts such entries last.
        entry.when
            = parseServerTime(json::requireString(object, QLatin1StringView("created_on"))).value_or(QDateTime());
        entry.objectType = json::requireString(object, QLatin1StringView("object_type"));
        entry.objectId = json::optionalInt64(object, QLatin1StringView("object_id")).value_or(0);
        entry.action = json::requireString(object, QLatin1StringView("action"));
        const QJsonValue meta = object.value(QLatin1StringView("meta"));
        if (meta.isObject())
            entry.objectName = nameFromMeta(meta.toObject());
        const QJsonValue user = object.value(QLatin1StringView("user"));
        if (user.isObject()) {
            const QJsonObject who = user.toObject();
            // toString() gives an empty string for a missing or non-string value, which leads on
            // to the email and then to the number.
            entry.user = who.value(QLatin1StringView("name")).toString();
            if (entry.user.isEmpty())
                entry.user = who.value(QLatin1StringView("email")).toString();
        }
        if (entry.user.isEmpty())
            //: The author of a server log entry whose user the server did not name; %1 is its number.
            entry.user = QCoreApplication::translate("norvane::AuditLogEntry", "User %1")
                             .arg(json::optionalInt64(object, QLatin1StringView("user_id")).value_or(0));
        entries.append(entry);
    }
    // Entries of the same moment are ordered by id, the higher first: of 41 and 42 with equal
    // times, 42 comes first.
    std::stable_sort(entries.begin(), entries.end(), [](const AuditLogEntry& a, const AuditLogEntry& b) {
        return a.when != b.when ? a.when > b.when : a.id > b.id;
    });
    return entries;
}

QString AuditLogEntry::objectTypeText(const QString& type)
{
    if (type == QLatin1StringView("proxy-host"))
        return QCoreApplication::translate("norvane::AuditLogEntry", "Proxy host");
    if (type == QLatin1StringView("redirection-host"))
        return QCoreApplication::translate("norvane::AuditLogEntry", "Redirection host");
    if (type == QLatin1StringView("dead-host"))
        return QCoreApplication::translate("norvane::AuditLogEntry", "404 host");
    if (type == QLatin1StringView("stream"))
        return QCoreApplication::translate("norvane::AuditLogEntry", "Stream");
    if (type == QLatin1StringView("access-list"))
        return QCoreApplication::translate("norvane::AuditLogEntry", "Access list");
    if (type == QLatin1StringView("certificate"))
        return QCoreApplication::translate("norvane::AuditLogEntry", "Certificate");
    if (type == QLatin1StringView("user"))
        return QCoreApplication::translate("norvane::AuditLogEntry", "User");
    if (type == QLatin1StringView("setting"))
        return QCoreApplication::translate("norvane::AuditLogEntry", "Setting");
    // A type not listed above is shown as sent.
    return type;
}

QString AuditLogEntry::actionText(const QString& action)
{
    if (action == QLatin1StringView("created"))
        return QCoreApplication::translate("norvane::AuditLogEntry", "Created");
    if (action == QLatin1StringView("updated"))
        return QCoreApplication::translate("norvane::AuditLogEntry", "Updated");
    if (action == QLatin1StringView("deleted"))
        return QCoreApplication::translate("norvane::AuditLogEntry", "Deleted");
    if (action == QLatin1StringView("enabled"))
        return QCoreApplication::translate("norvane::AuditLogEntry", "Enabled");
    if (action == QLatin1StringView("disabled"))
        return QCoreApplication::translate("norvane::AuditLogEntry", "Disabled");
    if (action == QLatin1StringView("renewed"))
        return QCoreApplication::translate("norvane::AuditLogEntry", "Renewed");
    return action;
}

ServerAuditLog::ServerAuditLog(ProxyStore& store)
    : m_store(store)
{
}

void ServerAuditLog::reset()
{
    // A load suspended in load() still holds the old number and returns before it writes anything.
    // That is also why m_loading can be cleared here: the next load() may start at once, and the
    // old one will not reset its flag.
    ++m_generation;
    m_entries.clear();
    m_error.clear();
    m_requested = false;
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<> ServerAuditLog::load()
{
    // Set before the early returns, so isRequested() holds in the demo workspace and during a
    // running load as well.
    m_requested = true;
    if (m_store.isDemo()) {
        Q_EMIT changed();
        co_return;
    }
    if (m_loading)
        co_return;
    // The store, and this object with it, may be gone after a co_await. Both values live in the
    // coroutine's own frame, and the token is tested first, so m_generation is read only while the
    // store's lifetime token still exists.
    const std::weak_ptr<const bool> self = m_store.m_lifetime;
    const quint64 generation = m_generation;
    m_loading = true;
    Q_EMIT changed();
    QList<AuditLogEntry> entries;
    QString error;
    try {
        // A long log is read on a worker, as the lists are.
        QByteArray bytes = co_await m_store.call(QStringLiteral("audit-log?expand=user"), "GET", std::nullopt, true);
        entries = co_await ProxyTransport::decodeOnWorker(std::move(bytes), &AuditLogEntry::listFromJson);
    } catch (const std::exception& failure) {
        // Kept in a local: m_error may be touched only after the check that follows.
        error = failureText(failure);
    }
    // A log of a server that is no longer the connected one is dropped.
    if (self.expired() || generation != m_generation)
        co_return;
    // After a failure the earlier entries stay beside the error; after a success the empty text
    // clears an old error.
    m_loading = false;
    m_error = error;
    if (error.isEmpty())
        m_entries = std::move(entries);
    Q_EMIT changed();
}

} // namespace norvane
