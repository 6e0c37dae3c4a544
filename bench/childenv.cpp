/*
 * Prepares a throw-away home and environment for the benchmarked application and times one start
 * of it. The clock read here before the launch and the stamp written by the preloaded probe both
 * come from CLOCK_MONOTONIC, which is why times from two processes can be subtracted.
 */
#include "childenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <ctime>

namespace norvane::bench {

namespace {

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

} // namespace

QProcessEnvironment childEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    // A runtime folder of its own: the application is one instance per runtime folder, and a Norvane the user
    // runs would otherwise take the benchmark's start.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (env.value(QStringLiteral("NORVANE_BENCH_PRIVATE_BUS")) != QLatin1String("1"))
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // A sanitizer build of the application accepts the preloaded start-up probe ahead of its runtime.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    // Options already set are kept, with the new one joined on by a colon.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (asan.isEmpty() ? QString() : asan + u':') + QStringLiteral("verify_asan_link_order=0"));
    QDir().mkpath(home + QStringLiteral("/.config/Norvane"));
    QDir().mkpath(home + QStringLiteral("/runtime"));
    // Access for the owner alone, as the XDG rules ask of a runtime folder.
    QFile::setPermissions(home + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return env;
}

QString settingsFile(const QString& home)
{
    return home + QStringLiteral("/.config/Norvane/Norvane.conf");
}

std::optional<double> runUntilPainted(const QProcessEnvironment& env, const QString& stampFile)
{
    // A stamp left by an earlier run would otherwise be read as this one's.
    QFile::remove(stampFile);
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProgram(QStringLiteral(NORVANE_APP_BINARY));
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 started = monotonicNs();
    app.start();
    // After a minute the process is killed and waited for, so it is gone before the stamp is read.
    if (!app.waitForFinished(60000)) {
        app.kill();
        app.waitForFinished();
    }
    QFile stamp(stampFile);
    if (!stamp.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Nanoseconds to milliseconds: a stamp 250,000,000 after started gives 250.0. Creating the
    // process is included.
    return double(stamp.readAll().trimmed().toLongLong() - started) / 1e6;
}

} // namespace norvane::bench
