#pragma once

#include "fakeserverbase.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace norvane::test {

// The fake proxy manager's redirection hosts, streams, 404 hosts, access lists and audit log. Bodies are
// validated as each version's schemas say (the keys each accepts, required keys, types, patterns and ranges,
// an access-list user's password), answers are shaped like the real ones (2.11's 0/1 booleans, the server's
// masked passwords with their hints) and every change lands in the audit log.
class FakeNginxObjects
{
public:
    enum class Kind
    {
        RedirectionHosts,
        Streams,
        DeadHosts,
        AccessLists,
    };
    struct Reply
    {
        int status = 200;
        QByteArray body;
    };

    // version: 11, 12 or 15, read at every request.
    explicit FakeNginxObjects(std::function<int()> version);

    // Whether apiPath ("nginx/streams/3/enable", "audit-log") is one of these endpoints.
    static bool owns(const QString& apiPath);
    Reply handle(const RecordedRequest& request, const QString& apiPath);

    // Server-side data in the server's own shape (JSON booleans, access-list users with their real passwords);
    // id 0 takes the next free id. Returns the id used.
    qint64 add(Kind kind, QJsonObject object);
    QList<QJsonObject> objects(Kind kind) const { return m_objects.value(int(kind)); }
    std::optional<QJsonObject> object(Kind kind, qint64 id) const;
    // Deletes the object, or switches it on or off, as another client would.
    void removeObject(Kind kind, qint64 id);
    void switchObject(Kind kind, qint64 id, bool enabled);
    // nginx refuses the configuration of this object (of a kind but access lists; it may not exist yet) from
    // now on, with this error text; empty accepts it again. As on the servers, its meta says so after the next
    // configuration (create, update, enable), and a create's own answer never does.
    void setNginxRejects(Kind kind, qint64 id, const QString& nginxError);
    // Changes fields of the stored object directly, as another client's update would.
    void changeObject(Kind kind, qint64 id, const QJsonObject& fields);
    // 2.15.1's process dies at a second disable of a 404 host; the front nginx answers 502 to everything after.
    bool hasDied() const { return m_died; }
    // An entry of the audit log, as a change by another user would leave it.
    void addAuditEntry(const QString& objectType, qint64 objectId, const QString& action, const QJsonObject& meta,
                       const QString& userName);
    QList<QJsonObject> auditLog() const { return m_audit; }

    static QString path(Kind kind);

private:
    Reply error(int status, const QString& message) const;
    // What a request for a missing object gets: 404 from 2.12; 2.11 answers with v211Status and "Internal Error".
    Reply notFound(qint64 id, int v211Status) const;
    Reply json(int status, const QJsonValue& value) const;
    std::optional<QString> validate(Kind kind, const QJsonObject& body, bool creating) const;
    std::optional<QString> validateAccessItems(const QJsonValue& value, bool creating) const;
    QJsonObject render(Kind kind, QJsonObject object, bool expandItems) const;
    QJsonObject masked(QJsonObject list) const;
    QJsonValue versioned(const QJsonValue& value) const;
    int indexOf(Kind kind, qint64 id) const;
    // What configuring the object leaves in its meta: whether nginx took it, and nginx's words if not.
    QJsonObject configured(Kind kind, QJsonObject object) const;
    void audit(Kind kind, qint64 id, const QString& action, const QJsonObject& meta);
    Reply list(Kind kind, const RecordedRequest& request) const;
    Reply create(Kind kind, const QJsonObject& body);
    Reply update(Kind kind, qint64 id, const QJsonObject& body);
    Reply setEnabled(Kind kind, qint64 id, bool enabled);
    Reply remove(Kind kind, qint64 id);
    Reply auditList(const RecordedRequest& request) const;
    QString must() const;
    QString field(const QString& key) const;

    std::function<int()> m_version;
    QHash<int, QList<QJsonObject>> m_objects;
    QHash<int, qint64> m_nextId;
    bool m_died = false;
    QList<QJsonObject> m_audit;
    qint64 m_nextItemId = 1;
    QHash<std::pair<int, qint64>, QString> m_nginxRejects;
};

} // namespace norvane::test
