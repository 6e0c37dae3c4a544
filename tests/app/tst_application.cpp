// The application as the system starts it: the real norvane binary with its command line (help, version and
// errors without a display), its memory kept from dumps, and one instance per user (a second start shows the
// first one's window and leaves, also after the first was killed or when both start at once). Each child runs
// with a throw-away HOME and runtime folder and no session bus, so it never touches the user's settings,
// keychain or running Norvane.

#include "application.h"
#include "credentials/credentialstore.h"
#include "mainwindow.h"
#include "singleinstance.h"

#include <QDialog>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

using namespace norvane;
using namespace Qt::StringLiterals;

namespace {

// No saved logins: the window in this process stays on its demo workspaces.
class NoKeychain : public KeychainBackend
{
public:
    QCoro::Task<KeychainResult> read(QString, QString) override
    {
        co_return KeychainResult{ KeychainResult::Status::NotFound, {}, {}, 0 };
    }
    QCoro::Task<KeychainResult> write(QString, QString, QByteArray, QString) override { co_return KeychainResult{}; }
    QCoro::Task<KeychainResult> remove(QString, QString) override { co_return KeychainResult{}; }
};

// A HOME and a runtime folder of its own for the children of one test.
struct Sandbox
{
    QTemporaryDir dir;
    QString runtime = dir.filePath(u"runtime"_s);

    Sandbox()
    {
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString lockPath() const { return runtime + u"/org.norvane.Norvane.lock"_s; }
    QString socketPath() const { return runtime + u"/org.norvane.Norvane.socket"_s; }

    // display: the offscreen platform; without it the child has neither a display nor a platform named.
    QProcessEnvironment environment(bool display = true) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = dir.filePath(u"home"_s);
        env.insert(u"HOME"_s, home);
        env.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
        env.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
        env.insert(u"XDG_CACHE_HOME"_s, home + u"/.cache"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, runtime);
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"disabled:"_s);
        for (const QString& name : { u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"XDG_ACTIVATION_TOKEN"_s,
                                     u"DESKTOP_STARTUP_ID"_s, u"QT_QPA_PLATFORM"_s })
            env.remove(name);
        if (display)
            env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        // A sanitizer build accepts the preloaded probe ahead of its runtime.
        const QString asan = env.value(u"ASAN_OPTIONS"_s);
        env.insert(u"ASAN_OPTIONS"_s, (asan.isEmpty() ? QString() : asan + u':') + u"verify_asan_link_order=0"_s);
        return env;
    }

    std::unique_ptr<QProcess> launch(const QStringList& arguments = {},
                                     const QProcessEnvironment& env = QProcessEnvironment()) const
    {
        auto process = std::make_unique<QProcess>();
        process->setProgram(QStringLiteral(NORVANE_APP_BINARY));
        process->setArguments(arguments);
        process->setProcessEnvironment(env.isEmpty() ? environment() : env);
        process->start();
        return process;
    }

    // Whether another process holds the instance lock. Taking it for a moment only makes a starting instance
    // try once more.
    bool lockHeld() const
    {
        const int fd = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        return held;
    }
    // The instance holds the lock and listens.
    bool instanceServing() const { return lockHeld() && QFile::exists(socketPath()); }
};

bool finished(const QProcess& process)
{
    return process.state() == QProcess::NotRunning;
}

void stop(QProcess& process)
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(30000);
    }
}

} // namespace

class ApplicationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QFile::exists(QStringLiteral(NORVANE_APP_BINARY)));
        CredentialStore::setBackend(std::make_shared<NoKeychain>());
        qputenv("XCODE_RUNNING_FOR_PREVIEWS", "1");
    }
    void cleanupTestCase() { CredentialStore::setBackend(nullptr); }

    void commandLineWithoutADisplay_data();
    void commandLineWithoutADisplay();
    void memoryIsNotDumpable();
    void secondStartShowsTheFirstAndLeaves();
    void startAfterAStaleInstance_data();
    void startAfterAStaleInstance();
    void twoStartsAtOnceLeaveOneInstance();
    void secondStartBringsTheWindowToTheFront_data();
    void secondStartBringsTheWindowToTheFront();
    void requestsThatAreNotActivationsAreDropped();
};

void ApplicationTest::commandLineWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const QString version = u"Norvane "_s + QStringLiteral(NORVANE_EXPECTED_VERSION) + u'\n';
    // out and err: the whole text, or "~" and a part that it contains.
    QTest::newRow("--version") << QStringList{ u"--version"_s } << 0 << version << QString();
    QTest::newRow("-v") << QStringList{ u"-v"_s } << 0 << version << QString();
    QTest::newRow("--help") << QStringList{ u"--help"_s } << 0
                            << u"~Manage the proxy hosts and DNS records of your home network.\n"_s << QString();
    QTest::newRow("-h") << QStringList{ u"-h"_s } << 0 << u"~  -v, --version"_s << QString();
    QTest::newRow("--help-all") << QStringList{ u"--help-all"_s } << 0 << u"~--help-all"_s << QString();
    QTest::newRow("Qt's own options are left to Qt")
        << QStringList{ u"-platform"_s, u"offscreen"_s, u"-style=Fusion"_s, u"--reverse"_s, u"--version"_s } << 0
        << version << QString();
    QTest::newRow("unknown long option") << QStringList{ u"--bogus"_s } << 1 << QString()
                                         << u"Norvane: Unknown option 'bogus'.\n"_s;
    QTest::newRow("unknown short option")
        << QStringList{ u"-x"_s, u"--version"_s } << 1 << QString() << u"Norvane: Unknown option 'x'.\n"_s;
    QTest::newRow("value for a flag") << QStringList{ u"--version=2"_s } << 1 << QString()
                                      << u"Norvane: Unexpected value after '--version'.\n"_s;
    QTest::newRow("Qt option without its value")
        << QStringList{ u"-platform"_s } << 1 << QString() << u"Norvane: Missing value after '-platform'.\n"_s;
    QTest::newRow("argument") << QStringList{ u"hosts.txt"_s } << 1 << QString()
                              << u"Norvane: Unexpected argument 'hosts.txt'.\n"_s;
}

void ApplicationTest::commandLineWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    Sandbox sandbox;
    std::unique_ptr<QProcess> app = sandbox.launch(arguments, sandbox.environment(false));
    QVERIFY(app->waitForFinished(60000));
    const QString stdOut = QString::fromLocal8Bit(app->readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(app->readAllStandardError());
    // Without a display a platform would abort the process; it ends by itself with its own exit code.
    QCOMPARE(app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(app->exitCode(), exitCode);
    const auto check = [](const QString& actual, const QString& expected) {
        return expected.startsWith(u'~') ? actual.contains(expected.mid(1)) : actual == expected;
    };
    QVERIFY2(check(stdOut, out), qPrintable(stdOut));
    QVERIFY2(check(stdErr, err), qPrintable(stdErr));
    // Nothing reached for a window or the instance lock.
    QVERIFY(!QFile::exists(sandbox.lockPath()));
}

void ApplicationTest::memoryIsNotDumpable()
{
    Sandbox sandbox;
    const QString report = sandbox.dir.filePath(u"dumpable"_s);
    QProcessEnvironment env = sandbox.environment();
    env.insert(u"LD_PRELOAD"_s, QStringLiteral(NORVANE_DUMPABLE_PROBE));
    env.insert(u"NORVANE_DUMPABLE_OUT"_s, report);
    std::unique_ptr<QProcess> app = sandbox.launch({}, env);
    QTRY_VERIFY_WITH_TIMEOUT(sandbox.instanceServing(), 60000);
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("0\n"));
    QVERIFY(!finished(*app));
    stop(*app);
}

void ApplicationTest::secondStartShowsTheFirstAndLeaves()
{
    Sandbox sandbox;
    std::unique_ptr<QProcess> first = sandbox.launch();
    QTRY_VERIFY_WITH_TIMEOUT(sandbox.instanceServing(), 60000);

    std::unique_ptr<QProcess> second = sandbox.launch();
    QVERIFY(second->waitForFinished(60000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(second->readAllStandardOutput(), QByteArray());
    QVERIFY(!finished(*first));
    QVERIFY(sandbox.instanceServing());

    // Once the first has quit, the next start is the instance.
    first->terminate();
    QVERIFY(first->waitForFinished(60000));
    std::unique_ptr<QProcess> third = sandbox.launch();
    QTRY_VERIFY_WITH_TIMEOUT(sandbox.instanceServing(), 60000);
    QVERIFY(!finished(*third));
    stop(*third);
}

void ApplicationTest::startAfterAStaleInstance_data()
{
    QTest::addColumn<bool>("killed");
    QTest::newRow("instance killed") << true;
    QTest::newRow("a plain file where the socket belongs") << false;
}

void ApplicationTest::startAfterAStaleInstance()
{
    QFETCH(bool, killed);
    Sandbox sandbox;
    if (killed) {
        std::unique_ptr<QProcess> first = sandbox.launch();
        QTRY_VERIFY_WITH_TIMEOUT(sandbox.instanceServing(), 60000);
        first->kill();
        QVERIFY(first->waitForFinished(60000));
    } else {
        QFile file(sandbox.socketPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("left over");
    }
    // What was left behind: the socket file, no lock.
    QVERIFY(QFile::exists(sandbox.socketPath()));
    QVERIFY(!sandbox.lockHeld());

    std::unique_ptr<QProcess> next = sandbox.launch();
    QTRY_VERIFY_WITH_TIMEOUT(sandbox.lockHeld(), 60000);
    // It answers on the socket it made in place of the stale one.
    SingleInstance client(sandbox.runtime);
    QCOMPARE(client.start(QByteArray(), QDeadlineTimer(60000)), SingleInstance::Role::secondary);
    QVERIFY(!finished(*next));
    stop(*next);
}

void ApplicationTest::twoStartsAtOnceLeaveOneInstance()
{
    Sandbox sandbox;
    std::unique_ptr<QProcess> a = sandbox.launch();
    std::unique_ptr<QProcess> b = sandbox.launch();
    QTRY_VERIFY_WITH_TIMEOUT(finished(*a) || finished(*b), 60000);
    QProcess& left = finished(*a) ? *a : *b;
    QProcess& instance = finished(*a) ? *b : *a;
    QCOMPARE(left.exitStatus(), QProcess::NormalExit);
    QCOMPARE(left.exitCode(), 0);
    QVERIFY(!finished(instance));
    QTRY_VERIFY_WITH_TIMEOUT(sandbox.instanceServing(), 60000);
    stop(instance);
}

void ApplicationTest::secondStartBringsTheWindowToTheFront_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QByteArray>("token");
    QTest::newRow("minimized, Wayland token") << u"minimized"_s << QByteArray("wayland-token_42");
    QTest::newRow("behind another window, X11 startup id") << u"behind"_s << QByteArray("launcher-1_TIME123");
    QTest::newRow("with its About box open, no token") << u"about"_s << QByteArray();
    // The token is handed to the window system: one with spaces or control characters is dropped.
    QTest::newRow("minimized, unacceptable token") << u"minimized"_s << QByteArray("bad token");
}

// This process is the instance, with the real main window; the real binary is the second start.
void ApplicationTest::secondStartBringsTheWindowToTheFront()
{
    QFETCH(QString, situation);
    QFETCH(QByteArray, token);
    Sandbox sandbox;
    SingleInstance instance(sandbox.runtime);
    QCOMPARE(instance.start({}), SingleInstance::Role::primary);
    QSettings settings(sandbox.dir.filePath(u"settings.conf"_s), QSettings::IniFormat);
    MainWindow window(&settings);
    presentOnActivation(&instance, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QWidget other;
    if (situation == u"minimized") {
        window.showMinimized();
        QTRY_VERIFY(window.isMinimized());
    } else if (situation == u"behind") {
        other.resize(300, 200);
        other.show();
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
    } else {
        window.findChild<QAction*>(u"aboutAction"_s)->trigger();
    }
    auto* about = window.findChild<QDialog*>(u"aboutDialog"_s);
    if (situation == u"about") {
        QVERIFY(about);
        QTRY_VERIFY(about->isVisible());
        // The user goes to another window meanwhile.
        other.show();
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
    }

    QSignalSpy requests(&instance, &SingleInstance::activationRequested);
    QProcessEnvironment env = sandbox.environment();
    if (!token.isEmpty())
        env.insert(situation == u"behind" ? u"DESKTOP_STARTUP_ID"_s : u"XDG_ACTIVATION_TOKEN"_s,
                   QString::fromLatin1(token));
    std::unique_ptr<QProcess> second = sandbox.launch({}, env);
    // The second start waits for this process's answer, so the event loop has to keep running meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(finished(*second), 60000);
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().first().toByteArray(), SingleInstance::isAcceptableToken(token) ? token : QByteArray());

    QTRY_VERIFY(!window.isMinimized());
    QVERIFY(window.isVisible());
    if (about)
        QTRY_VERIFY(about->isActiveWindow());
    else
        QTRY_VERIFY(window.isActiveWindow());
}

// Any process of the user can reach the socket: what is not a short activation request changes nothing.
void ApplicationTest::requestsThatAreNotActivationsAreDropped()
{
    Sandbox sandbox;
    SingleInstance instance(sandbox.runtime);
    QCOMPARE(instance.start({}), SingleInstance::Role::primary);
    QSignalSpy requests(&instance, &SingleInstance::activationRequested);
    for (const QByteArray& request :
         { QByteArray("quit\n"), QByteArray("activatefoo\n"), QByteArray(4096, 'a'), QByteArray("activate") }) {
        QLocalSocket client;
        client.connectToServer(sandbox.socketPath());
        QVERIFY(client.waitForConnected(30000));
        client.write(request);
        QVERIFY(client.waitForBytesWritten(30000));
        if (request.endsWith('\n') || request.size() > 1024)
            QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState, 30000);
        QCOMPARE(requests.size(), 0);
        QCOMPARE(client.readAll(), QByteArray());
    }
    // A well-formed request still works after them; a token that the window system should not see is dropped.
    for (const QByteArray& token : { QByteArray("good-token"), QByteArray("bad\x01token") }) {
        QLocalSocket client;
        client.connectToServer(sandbox.socketPath());
        QVERIFY(client.waitForConnected(30000));
        client.write("activate " + token + '\n');
        QByteArray reply;
        QTRY_VERIFY_WITH_TIMEOUT((reply += client.readAll()) == "shown\n", 30000);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.takeFirst().first().toByteArray(), token == "good-token" ? token : QByteArray());
    }
}

QTEST_MAIN(ApplicationTest)
#include "tst_application.moc"
