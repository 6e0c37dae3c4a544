#pragma once

#include "common/activityentry.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSettings;

namespace norvane {

class HttpSession;

// What both sides' stores hold and change the same way: the demo flag, the busy flag, the error text, the
// activity log, the time of the last sync, and the settings their demo workspace is written through to.
//
// An operation holds the busy flag through a BusyScope, so every way out of it lowers the flag. A store's
// destructor calls endOperations() first: the store reads as gone from then on (an operation checks
// `self.expired()` on a copy of m_lifetime after each suspension), and every session it uses is cancelled, so
// no operation is left waiting for a reply that would never report.
class Store : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isDemo READ isDemo NOTIFY isDemoChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(QString error READ error WRITE setError NOTIFY errorChanged)
    Q_PROPERTY(QDateTime lastSynced READ lastSynced NOTIFY lastSyncedChanged)
    Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY connectingChanged)
    Q_PROPERTY(QString connectingTo READ connectingTo NOTIFY connectingChanged)

public:
    ~Store() override;

    bool isDemo() const { return m_isDemo; }
    bool isBusy() const { return m_isBusy; }
    // While a connect or the start-up reconnection reaches a server, the host it reaches: what is shown until
    // then is about to be replaced, and the pages hold their changes back.
    bool isConnecting() const { return m_isConnecting; }
    QString connectingTo() const { return m_connectingTo; }
    // Empty when there is none.
    QString error() const { return m_error; }
    void setError(const QString& error);
    // An error whose line breaks are its own (a server's message of several lines): shown line by line, while
    // a line break inside any other error is made visible as the rest of outside text is.
    void setMultilineError(const QString& error);
    bool errorIsMultiline() const { return m_errorIsMultiline; }
    void clearError() { setError(QString()); }
    const QList<ActivityEntry>& activity() const { return m_activity; }
    // Invalid when never synced.
    QDateTime lastSynced() const { return m_lastSynced; }

Q_SIGNALS:
    void isDemoChanged();
    void isBusyChanged();
    void connectingChanged();
    void errorChanged();
    void activityChanged();
    void lastSyncedChanged();

protected:
    // The busy flag, raised for as long as the scope lives; it is not lowered on a store that is gone.
    class [[nodiscard]] BusyScope
    {
    public:
        explicit BusyScope(Store& store);
        BusyScope(BusyScope&& other) noexcept;
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;
        BusyScope& operator=(BusyScope&&) = delete;
        ~BusyScope();

    private:
        Store* m_store;
        std::weak_ptr<const bool> m_lifetime;
    };

    // The connecting state, held for as long as the scope lives. Scopes nest (a restore around its connect):
    // the inner one gives back what the outer one set.
    class [[nodiscard]] ConnectingScope
    {
    public:
        ConnectingScope(Store& store, const QString& host);
        ConnectingScope(const ConnectingScope&) = delete;
        ConnectingScope& operator=(const ConnectingScope&) = delete;
        ~ConnectingScope();

    private:
        Store* m_store;
        std::weak_ptr<const bool> m_lifetime;
        bool m_wasConnecting;
        QString m_previousHost;
    };

    // settings: where the demo workspace is written through to; nullptr writes nothing.
    explicit Store(QSettings* settings, QObject* parent = nullptr);

    QSettings* settings() const { return m_settings; }
    void setSettings(QSettings* settings) { m_settings = settings; }

    BusyScope holdBusy() { return BusyScope(*this); }
    void setConnecting(bool connecting, const QString& host);
    void setBusy(bool busy);
    void addActivity(const QString& title, const QString& detail);
    void setLastSynced(const QDateTime& when);
    // Leaves the demo workspace, for good.
    void leaveDemo();

    // Writes a value of the demo workspace through to the settings at once; nothing once the store has left the
    // demo. A file that cannot be written keeps the change in memory, and the user is told it will not last.
    void writeDemo(const QString& key, const QVariant& value);
    // Writes any other value through, as writeDemo() does. Before anything is written over a file or a value
    // that could not be read, the file is copied beside itself and the user told once; without a copy nothing is
    // written (false).
    bool writeSetting(const QString& key, const QVariant& value);

    // The demo value under key as read at start: a change another process makes to it is then seen.
    void noteDemoRead(const QString& key, const QVariant& stored);
    // Reads a demo list as writeDemo() stored it under key (a JSON array of objects), giving each entry to
    // readEntry, which throws ServiceError for one it cannot read. The entries it reads are kept, the rest are
    // lost: the file is copied beside itself at once and the user told (message, %1 the copy's path). False for
    // a value that is missing or no list at all, for which the samples stand in (told too, unless missing).
    bool readDemoList(const QString& key, const QVariant& stored, const QString& message,
                      const std::function<void(const QJsonObject&)>& readEntry);
    // The value under key could not be read (message: what the user is told once it is kept, %1 the copy's
    // path), or could again.
    void noteUnreadable(const QString& key, const QString& message);
    void noteReadable(const QString& key);
    // The demo value under key as the file now holds it, when another process changed it since this store read
    // or wrote it: the store reloads it and makes no change over it. None when it is as this store left it.
    std::optional<QVariant> demoChangedElsewhere(const QString& key);

    // Cancels this session when the store goes (a session is given up on by whoever holds it last).
    void endWithStore(const std::shared_ptr<HttpSession>& session);
    void endOperations();

    // Expires when endOperations() runs; coroutines keep a weak copy and check it after every suspension.
    std::shared_ptr<const bool> m_lifetime = std::make_shared<const bool>(true);

    // Held here so that an operation can change several of them before it signals any: observers then never
    // see a half-done change. The setters above signal at once.
    QList<ActivityEntry> m_activity;
    bool m_isDemo = true;
    bool m_isBusy = false;
    bool m_isConnecting = false;
    QString m_connectingTo;
    QString m_error;
    bool m_errorIsMultiline = false;
    QDateTime m_lastSynced;

private:
    // Through the settings writer; the user is told of a copy kept or a change lost. False when not written.
    bool write(const QString& key, const QVariant& value);
    void noteDemoLost(const QString& key, const QString& message);

    QSettings* m_settings = nullptr;
    QHash<QString, QVariant> m_demoSeen;
    QHash<QString, QString> m_unreadable;
    // The copies the user has been told of.
    QStringList m_toldCopies;
    std::vector<std::weak_ptr<HttpSession>> m_sessions;
};

} // namespace norvane
