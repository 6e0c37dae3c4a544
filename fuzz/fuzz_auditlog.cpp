// The proxy manager's audit log (GET audit-log?expand=user). Each entry's meta may hold the whole object it
// names, an access list's users and their passwords among it: only the object's name may come out of it.
// Dictionaries: json proxy nginxkinds auditlog
#include "common/serviceerror.h"
#include "fuzzsupport.h"
#include "proxy/serverauditlog.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace norvane;

namespace {

const QString planted = QStringLiteral("fuzz-planted-p\u00e4ssword");

std::optional<QList<AuditLogEntry>> decode(const QByteArray& bytes)
{
    try {
        return AuditLogEntry::listFromJson(bytes);
    } catch (const ServiceError&) {
        return std::nullopt;
    }
}

bool same(const AuditLogEntry& a, const AuditLogEntry& b)
{
    return a.id == b.id && a.when == b.when && a.user == b.user && a.objectType == b.objectType
        && a.objectId == b.objectId && a.action == b.action && a.objectName == b.objectName;
}

bool mentions(const AuditLogEntry& entry, const QString& text)
{
    for (const QString* field : { &entry.user, &entry.objectType, &entry.action, &entry.objectName })
        if (field->contains(text))
            return true;
    return false;
}

void checkEntries(const QList<AuditLogEntry>& entries)
{
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const AuditLogEntry& entry = entries[i];
        // The view names who made every change.
        fuzz::expect(!entry.user.isEmpty(), "an entry without a user to show");
        fuzz::expect(entry.objectType.isEmpty() || !AuditLogEntry::objectTypeText(entry.objectType).isEmpty(),
                     "an object type without words");
        fuzz::expect(entry.action.isEmpty() || !AuditLogEntry::actionText(entry.action).isEmpty(),
                     "an action without words");
        if (i > 0) {
            const AuditLogEntry& newer = entries[i - 1];
            fuzz::expect(newer.when != entry.when ? newer.when > entry.when : newer.id >= entry.id,
                         "the log is not newest first");
        }
    }
}

// The same list with a password and users carrying it planted in every entry's meta object.
QJsonArray withPlantedPasswords(QJsonArray list)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        QJsonObject entry = list[i].toObject();
        if (!list[i].isObject() || !entry.value(QLatin1StringView("meta")).isObject())
            continue;
        QJsonObject meta = entry.value(QLatin1StringView("meta")).toObject();
        meta.insert(QLatin1StringView("password"), planted);
        meta.insert(QLatin1StringView("items"),
                    QJsonArray{ QJsonObject{ { QStringLiteral("username"), QStringLiteral("fuzz") },
                                             { QStringLiteral("password"), planted },
                                             { QStringLiteral("hint"), planted } } });
        entry.insert(QLatin1StringView("meta"), meta);
        list[i] = entry;
    }
    return list;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    if (const std::optional<QList<AuditLogEntry>> entries = decode(bytes))
        checkEntries(*entries);

    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isArray())
        return 0;
    const std::optional<QList<AuditLogEntry>> plain = decode(document.toJson(QJsonDocument::Compact));
    const std::optional<QList<AuditLogEntry>> planting
        = decode(QJsonDocument(withPlantedPasswords(document.array())).toJson(QJsonDocument::Compact));
    fuzz::expect(plain.has_value() == planting.has_value(), "a meta's other keys decided whether the log reads");
    if (!plain)
        return 0;
    fuzz::expect(plain->size() == planting->size(), "a meta's other keys changed the log's length");
    for (qsizetype i = 0; i < plain->size(); ++i) {
        fuzz::expect(same(plain->at(i), planting->at(i)), "a meta's other keys changed an entry");
        // Only an input that held the text itself may show it.
        if (!bytes.contains(planted.toUtf8()))
            fuzz::expect(!mentions(planting->at(i), planted), "an entry shows a password from its meta");
    }
    return 0;
}
