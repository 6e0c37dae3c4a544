#include "singleinstance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace norvane {

namespace {

const QString baseName = QStringLiteral("org.norvane.Norvane");
// A request is one short line: "activate", a space and the token when there is one.
constexpr qsizetype maxRequest = 1024;
constexpr qsizetype maxToken = 512;
const QByteArray requestWord = QByteArrayLiteral("activate");
const QByteArray answer = QByteArrayLiteral("shown\n");
// How long the instance keeps a client that sends nothing.
constexpr int clientTimeoutMs = 5000;

// The milliseconds that the blocking socket calls may wait: -1 for no limit.
int msLeft(const QDeadlineTimer& deadline)
{
    return deadline.isForever() ? -1 : int(qMax<qint64>(0, deadline.remainingTime()));
}

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent)
    , m_folder(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : std::move(folder))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close(); // removes the socket file
    if (m_lockFile >= 0)
        ::close(m_lockFile); // drops the lock; the file stays for the next start
}

QString SingleInstance::lockPath() const
{
    return QDir(m_folder).filePath(baseName + QStringLiteral(".lock"));
}

QString SingleInstance::socketPath() const
{
    return QDir(m_folder).filePath(baseName + QStringLiteral(".socket"));
}

SingleInstance::Role SingleInstance::start(const QByteArray& activationToken, QDeadlineTimer deadline)
{
    if (m_role != Role::unguarded || m_lockFile >= 0)
        return m_role;
    if (m_folder.isEmpty())
        return m_role = Role::unguarded;
    const QByteArray lockFile = QFile::encodeName(lockPath());
    m_lockFile = ::open(lockFile.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lockFile < 0)
        return m_role = Role::unguarded;
    for (;;) {
        if (tryLock()) {
            listen();
            return m_role = Role::primary;
        }
        if (askRunningInstance(activationToken, deadline)) {
            ::close(m_lockFile);
            m_lockFile = -1;
            return m_role = Role::secondary;
        }
        if (deadline.hasExpired()) {
            ::close(m_lockFile);
            m_lockFile = -1;
            return m_role = Role::unreachable;
        }
        // The instance holds the lock but does not listen yet, or is quitting: ask again, or take over once it
        // has gone.
        QThread::msleep(50);
    }
}

bool SingleInstance::tryLock()
{
    int result = 0;
    do {
        result = ::flock(m_lockFile, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

void SingleInstance::listen()
{
    // Holding the lock makes this the only process that may replace the socket: one left by an instance that
    // was killed is stale.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = m_server->nextPendingConnection())
            serve(client);
    });
    // Without the socket this instance still runs; a later start then finds no one to ask and says so.
    m_server->listen(socketPath());
}

void SingleInstance::serve(QLocalSocket* client)
{
    QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    QTimer::singleShot(clientTimeoutMs, client, [client] {
        client->abort();
        client->deleteLater();
    });
    QObject::connect(client, &QLocalSocket::readyRead, this, [this, client] {
        if (!client->canReadLine()) {
            if (client->bytesAvailable() > maxRequest) {
                client->abort();
                client->deleteLater();
            }
            return;
        }
        QByteArray line = client->readLine(maxRequest + 1);
        line.chop(1);
        if (line != requestWord && !line.startsWith(QByteArray(requestWord + ' '))) {
            client->abort();
            client->deleteLater();
            return;
        }
        QByteArray token = line.mid(requestWord.size() + 1);
        if (!isAcceptableToken(token))
            token.clear();
        Q_EMIT activationRequested(token);
        client->write(answer);
        client->flush();
        client->disconnectFromServer();
    });
}

bool SingleInstance::askRunningInstance(const QByteArray& token, QDeadlineTimer deadline)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(msLeft(deadline)))
        return false;
    QByteArray request = requestWord;
    if (isAcceptableToken(token))
        request += ' ' + token;
    socket.write(request + '\n');
    QByteArray reply;
    while (!reply.contains('\n') && reply.size() < answer.size()) {
        if (socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(msLeft(deadline));
        if (!socket.waitForReadyRead(msLeft(deadline)))
            break;
        reply += socket.read(answer.size() - reply.size());
    }
    return reply == answer;
}

QByteArray SingleInstance::activationTokenFromEnvironment()
{
    for (const char* name : { "XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID" }) {
        const QByteArray token = qgetenv(name);
        if (isAcceptableToken(token))
            return token;
    }
    return {};
}

bool SingleInstance::isAcceptableToken(const QByteArray& token)
{
    if (token.isEmpty() || token.size() > maxToken)
        return false;
    return std::all_of(token.cbegin(), token.cend(), [](char c) { return c > ' ' && c < 127; });
}

} // namespace norvane
