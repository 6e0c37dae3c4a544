#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace norvane {

// One running instance per user. The first start holds a lock file in the user's runtime folder and listens on a
// local socket beside it; a later start asks that instance to show its window, and leaves. The lock is an advisory
// lock of the open file, so the system drops it with the process however it ends, and a socket left behind by a
// killed instance is replaced by the next one that gets the lock.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Role
    {
        // This process holds the lock: it is the instance.
        primary,
        // Another process is the instance and has been asked to show its window.
        secondary,
        // Another process holds the lock but did not answer in time.
        unreachable,
        // No lock could be made (no usable runtime folder): the process runs on its own.
        unguarded,
    };

    // folder: where the lock and the socket live; empty means the user's runtime folder.
    explicit SingleInstance(QString folder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Becomes the instance, or hands activationToken (the launcher's startup token, may be empty) to the one that
    // is, waiting at most until the deadline for it to answer.
    Role start(const QByteArray& activationToken, QDeadlineTimer deadline = QDeadlineTimer(20000));
    Role role() const { return m_role; }

    QString lockPath() const;
    QString socketPath() const;

    // The launcher's token for handing focus to another process: Wayland's activation token or X11's startup id.
    static QByteArray activationTokenFromEnvironment();
    // What a token may be: printable ASCII without spaces, of a sane length. Anything else is dropped.
    static bool isAcceptableToken(const QByteArray& token);

Q_SIGNALS:
    // A later start asked for the window; token is its startup token or empty.
    void activationRequested(const QByteArray& token);

private:
    bool tryLock();
    void listen();
    void serve(QLocalSocket* client);
    bool askRunningInstance(const QByteArray& token, QDeadlineTimer deadline);

    QString m_folder;
    int m_lockFile = -1;
    Role m_role = Role::unguarded;
    QLocalServer* m_server = nullptr;
};

} // namespace norvane
