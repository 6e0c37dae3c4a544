#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

namespace norvane {

class ProxyStore;

// One line of the proxy manager's own audit log: a change any of its users made.
struct AuditLogEntry
{
    qint64 id = 0;
    QDateTime when;
    QString user;
    // As the server names them: "proxy-host", "access-list", "created", "disabled", ...
    QString objectType;
    qint64 objectId = 0;
    QString action;
    // The object's name as the entry recorded it (its domain names, its name, its port); empty when none.
    QString objectName;

    // The server's list (GET /api/audit-log?expand=user), newest first. Of each entry's "meta" only the
    // name is read: it may hold the whole object, an access list's users among it.
    static QList<AuditLogEntry> listFromJson(const QByteArray& bytes);
    // The object type and the action in words ("Access list", "Deleted"); unknown ones as sent.
    static QString objectTypeText(const QString& type);
    static QString actionText(const QString& action);
};

// The server's audit log, loaded on demand (when its view is first shown) and again with every refresh once
// it has been; empty in the demo workspace. Its failures are its own, shown in its view.
class ServerAuditLog : public QObject
{
    Q_OBJECT

public:
    explicit ServerAuditLog(ProxyStore& store);

    const QList<AuditLogEntry>& entries() const { return m_entries; }
    bool isLoading() const { return m_loading; }
    // Whether it was asked for since the server was connected.
    bool isRequested() const { return m_requested; }
    QString error() const { return m_error; }

    QCoro::Task<> load();
    // Forgets the entries of the server that was connected before.
    void reset();

Q_SIGNALS:
    void changed();

private:
    ProxyStore& m_store;
    QList<AuditLogEntry> m_entries;
    QString m_error;
    bool m_loading = false;
    bool m_requested = false;
    quint64 m_generation = 0;
};

} // namespace norvane
