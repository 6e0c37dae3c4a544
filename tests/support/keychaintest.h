#pragma once

#include "common/serviceerror.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

namespace norvane::test {

// What became of a task that was given a bounded time to finish.
template <typename T> struct Outcome
{
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    bool finished = false;
    std::optional<Value> value;
    std::optional<QString> error; // the message of a thrown ServiceError

    // The task's result; throws (failing the test) when it did not finish or failed.
    Value get() const
    {
        if (!finished)
            throw std::runtime_error("the keychain did not answer in time");
        if (error)
            throw std::runtime_error("unexpected failure: " + error->toStdString());
        return *value;
    }
};

// Runs the event loop until the task finishes or the limit passes, so a keychain that never answers fails
// the test instead of hanging it. A task left behind keeps its state alive until it ends.
template <typename T> Outcome<T> settle(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    struct State
    {
        Outcome<T> outcome;
        QEventLoop* loop = nullptr;
    };
    auto state = std::make_shared<State>();
    auto body = [](QCoro::Task<T> running, std::shared_ptr<State> s) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await running;
                s->outcome.value.emplace();
            } else {
                s->outcome.value.emplace(co_await running);
            }
        } catch (const ServiceError& error) {
            s->outcome.error = error.message();
        } catch (const std::exception& error) {
            s->outcome.error = QString::fromUtf8(error.what());
        }
        s->outcome.finished = true;
        if (s->loop)
            s->loop->quit();
    };
    const QCoro::Task<> watcher = body(std::move(task), state);
    if (!state->outcome.finished) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
        state->loop = nullptr;
    }
    return state->outcome;
}

// Number of Secret Service items (locked or not) that QtKeychain keeps for this service and account,
// counted through D-Bus so that no secret leaves the keyring. -1 when the service does not answer.
// type narrows the count to QtKeychain's text ("plaintext") or binary ("base64") items.
inline int secretServiceItemCount(const QString& service, const QString& account, const QString& type = QString())
{
    QString attributes = QStringLiteral("dict:string:string:user,%1,server,%2").arg(account, service);
    if (!type.isEmpty())
        attributes += QStringLiteral(",type,") + type;
    QProcess search;
    search.start(QStringLiteral("dbus-send"),
                 { QStringLiteral("--session"), QStringLiteral("--print-reply"),
                   QStringLiteral("--reply-timeout=10000"), QStringLiteral("--dest=org.freedesktop.secrets"),
                   QStringLiteral("/org/freedesktop/secrets"),
                   QStringLiteral("org.freedesktop.Secret.Service.SearchItems"), attributes });
    if (!search.waitForFinished(15000) || search.exitStatus() != QProcess::NormalExit || search.exitCode() != 0) {
        search.kill();
        search.waitForFinished(1000);
        return -1;
    }
    return static_cast<int>(search.readAllStandardOutput().count("object path \"/org/freedesktop/secrets/collection/"));
}

constexpr int processLimitMs = 20000;

// Saves data as QtKeychain's binary mode does on the Secret Service (its schema, type "base64", the data in
// base64), the form earlier saves left. Through secret-tool, so that this process's QtKeychain is not
// bound to the main thread.
inline bool saveInOlderBinaryForm(const QString& service, const QString& account, const QByteArray& data)
{
    QProcess store;
    store.start(QStringLiteral("secret-tool"),
                { QStringLiteral("store"), QStringLiteral("--label=") + service, QStringLiteral("xdg:schema"),
                  QStringLiteral("org.qt.keychain"), QStringLiteral("user"), account, QStringLiteral("server"), service,
                  QStringLiteral("type"), QStringLiteral("base64") });
    if (!store.waitForStarted(processLimitMs))
        return false;
    store.write(data.toBase64());
    store.closeWriteChannel();
    if (!store.waitForFinished(processLimitMs)) {
        store.kill();
        store.waitForFinished(1000);
        return false;
    }
    return store.exitStatus() == QProcess::NormalExit && store.exitCode() == 0;
}

// A session bus of our own, with no services that D-Bus could start on demand, and optionally gnome-keyring
// on it: the real Secret Service, but private to one test. The tests of several processes run at once and
// share the accounts, so each keeps its items where no other test sees or changes them; and the user's own
// keychain is never reached, however the test is started.
class PrivateSession
{
public:
    PrivateSession()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("home"));
        QDir(m_dir.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(path(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile config(path(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write(
            QByteArray("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:path=")
            + path(QStringLiteral("bus")).toUtf8()
            + QByteArray("</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n"));
        config.close();

        m_bus.setProgram(QStringLiteral("dbus-daemon"));
        m_bus.setArguments({ QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                             QStringLiteral("--print-address=1") });
        m_bus.start();
        if (!m_bus.waitForStarted(processLimitMs))
            return;
        while (!m_bus.canReadLine() && m_bus.waitForReadyRead(processLimitMs)) { }
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    }

    ~PrivateSession()
    {
        stop(m_keyring);
        stop(m_bus);
    }

    bool busReady() const { return !m_address.isEmpty(); }

    // Points this process at the bus. Call it before the first keychain call: the Secret Service client
    // connects once and stays on the bus it found.
    void useInThisProcess() const { qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8()); }

    // The environment of a process on this bus: its own HOME and runtime folder, no display to prompt on
    // and no desktop that would steer QtKeychain to another wallet.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                                  "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID",
                                  "GNOME_KEYRING_CONTROL", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" })
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("run")));
        return env;
    }

    // Starts gnome-keyring on the bus with an unlocked login collection (created on first start, read
    // back from HOME on later starts) and waits until it owns the Secret Service name.
    bool startKeyring()
    {
        stop(m_keyring);
        m_keyring.setProcessEnvironment(environment());
        m_keyring.setProgram(QStringLiteral("gnome-keyring-daemon"));
        m_keyring.setArguments(
            { QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets") });
        m_keyring.start();
        if (!m_keyring.waitForStarted(processLimitMs))
            return false;
        m_keyring.write("faults-test-keyring");
        m_keyring.closeWriteChannel();
        QDeadlineTimer deadline(processLimitMs);
        while (!deadline.hasExpired()) {
            if (busCall({ QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                          QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                          QStringLiteral("string:org.freedesktop.secrets") })
                    .contains("boolean true"))
                return true;
            QTest::qWait(20);
        }
        return false;
    }

    bool lockLoginCollection()
    {
        busCall({ QStringLiteral("--dest=org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                  QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                  QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login") });
        return busCall({ QStringLiteral("--dest=org.freedesktop.secrets"),
                         QStringLiteral("/org/freedesktop/secrets/collection/login"),
                         QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                         QStringLiteral("string:org.freedesktop.Secret.Collection"), QStringLiteral("string:Locked") })
            .contains("boolean true");
    }

    // Runs this test program as a child that performs one credential operation on this bus and prints
    // its outcome. The child is killed when it does not answer in time (outcome "no answer").
    QString runChild(const QStringList& arguments) const
    {
        QProcess child;
        child.setProcessEnvironment(environment());
        child.start(QCoreApplication::applicationFilePath(),
                    QStringList{ QStringLiteral("--keychain-child") } + arguments);
        if (!child.waitForFinished(processLimitMs)) {
            child.kill();
            child.waitForFinished(processLimitMs);
            return QStringLiteral("no answer");
        }
        return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    }

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QByteArray busCall(QStringList arguments) const
    {
        QProcess send;
        send.start(QStringLiteral("dbus-send"),
                   QStringList{ QStringLiteral("--bus=") + m_address, QStringLiteral("--print-reply"),
                                QStringLiteral("--reply-timeout=5000") }
                       + arguments);
        if (!send.waitForFinished(processLimitMs)) {
            send.kill();
            send.waitForFinished(processLimitMs);
        }
        return send.readAllStandardOutput();
    }

    static void stop(QProcess& process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_keyring;
    QString m_address;
};

} // namespace norvane::test
