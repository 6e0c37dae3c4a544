/*
 * Starts its own executable again as a child that connects, saves, deletes and restores against a
 * fake gateway, then searches the child's output and the files under its folders for the API key.
 * The key reaches the child through its environment, and the child answers with report lines that
 * are compared, in order, with an expected list. main chooses the role from the first argument
 * before Qt Test comes into play. A second test runs in this process and checks that a certificate
 * refused when the login was saved is still refused on restore.
 */
#include "common/settings.h"
#include "dnsfixtures.h"
#include "keychaintest.h"
#include "unifigatewayfixture.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <cstdio>

using namespace norvane;
using namespace norvane::test;
using test::PrivateSession;

namespace {

// Both sides use this name: the parent puts the key under it in the child's environment and
// runChild reads it from there.
const char* const secretVariable = "NORVANE_TEST_UNIFI_KEY";

void say(const QString& line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    // Standard output to a pipe is buffered in blocks, so without the flush a crash would lose the
    // lines already reported.
    std::fflush(stdout);
}

// The child's side: what a user does with the UniFi side in one run, with the application's own settings
// and the system keychain, each outcome on standard output as a window would show it.
int runChild(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString secret = qEnvironmentVariable(secretVariable);
    // Exit codes 2 and 3 mark a failed setup. A failure of the store itself still ends in 0 and
    // shows only in the printed lines.
    if (secret.isEmpty())
        return 2;
    FakeGateway gateway;
    if (!gateway.start())
        return 3;
    gateway.setApiKey(secret);
    const QString site = gateway.addSite(QStringLiteral("Default"));
    gateway.addPolicy(site,
                      UniFiGatewayFixture::policy("A_RECORD", "nas.home.arpa", "ipv4Address", "192.168.1.30", 60));
    const std::unique_ptr<QSettings> settings = makeAppSettings();
    const auto outcome = [](const QString& failure) { return failure.isEmpty() ? QStringLiteral("ok") : failure; };

    {
        // Each block stands for one run: the store dies at the closing brace, so the next one
        // starts from what the settings, the keychain and the gateway hold.
        UniFiStore store(settings.get());
        // The key is entered with a leading space and a trailing newline while the gateway was
        // given the bare one, and the connection must still succeed.
        say(QStringLiteral("connect: ")
            + outcome(failureOf(store.connect(gateway.baseURL(), QStringLiteral(" ") + secret + u'\n', true, true))));
        say(QStringLiteral("save: ")
            + outcome(failureOf(
                store.save(test::txtRecord(QString(), QStringLiteral("x.home.arpa"), QStringLiteral("t")), true))));
        // first() needs a non-empty list. It is the seeded nas.home.arpa that goes here, not the
        // x.home.arpa just saved, as the expected activity shows.
        QCoro::waitFor(store.deleteRecord(store.records().first()));
        say(QStringLiteral("delete: ") + outcome(store.error()));
        // The newest entry comes first, so the parent expects deleted, created, connected.
        for (const ActivityEntry& entry : store.activity())
            say(QStringLiteral("activity: ") + entry.title + u' ' + entry.detail);
        say(QStringLiteral("label: ") + store.connectionLabel());
    }
    {
        UniFiStore store(settings.get());
        QCoro::waitFor(store.restoreConnection());
        // The suffix tells a real restore from a store that reports no error but still shows demo
        // data.
        say(QStringLiteral("restore: ") + outcome(store.error())
            + (store.isDemo() ? QStringLiteral(" demo") : QStringLiteral(" connected")));
    }
    {
        UniFiStore store(settings.get());
        // The wrong key begins with the real one, so the parent's search would also find this one
        // written down as plain text, UTF-16 or hex.
        say(QStringLiteral("wrong key: ")
            + outcome(failureOf(store.connect(gateway.baseURL(), secret + QStringLiteral("-old"), true, false))));
    }
    {
        // The key was revoked on the gateway: the restore fails and says why.
        gateway.setApiKey(QStringLiteral("rotated"));
        UniFiStore store(settings.get());
        QCoro::waitFor(store.restoreConnection());
        say(QStringLiteral("revoked: ") + outcome(store.error()));
    }
    return 0;
}

// Every form in which a key could end up written down.
QList<QByteArray> formsOf(const QString& secret)
{
    // Two bytes for each UTF-16 unit, in the machine's byte order: the 34-character key gives 68
    // bytes.
    const QByteArray utf16(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2);
    return { secret.toUtf8(), utf16, secret.toUtf8().toBase64(), secret.toUtf8().toHex() };
}

// The regular files under root, the keyring's own folder left out.
QStringList filesUnder(const QString& root, const QString& excluded)
{
    QStringList files;
    // Hidden entries are needed because the settings and the keyring both sit below dot folders of
    // the home directory.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The added slash keeps a sibling such as "keyrings-old" in the search. An empty exclusion
        // has to be tested first, since it would become "/" and drop every absolute path.
        if (!excluded.isEmpty() && path.startsWith(excluded + u'/'))
            continue;
        // QDir::System also lists sockets and pipes, which the caller could not open and read like
        // a file.
        if (QFileInfo(path).isFile())
            files.append(path);
    }
    return files;
}

} // namespace

// The API key after a run that saved, restored and used it: in the keychain and nowhere else.
class TestUniFiSecrets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void apiKeyStaysInTheKeychain()
    {
        PrivateSession session;
        QVERIFY(session.busReady());
        QVERIFY(session.startKeyring());
        // A new random key for each run, "nv" and 32 hex digits, so a match cannot come from
        // earlier data or from fixed text.
        const QString secret = QStringLiteral("nv") + QUuid::createUuid().toString(QUuid::Id128);
        QTemporaryDir temp;
        QVERIFY(temp.isValid());

        QProcess child;
        QProcessEnvironment environment = session.environment();
        environment.insert(QString::fromLatin1(secretVariable), secret);
        // Temporary files of the child land in a folder that is searched below.
        environment.insert(QStringLiteral("TMPDIR"), temp.path());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--secrets-child") });
        QVERIFY(child.waitForFinished(test::processLimitMs));
        // An exit code means nothing after a crash, so the status is checked first.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QByteArray out = child.readAllStandardOutput();
        const QByteArray err = child.readAllStandardError();

        const QString rejected
            = QStringLiteral("UniFi rejected the API key or its permissions. Check the key in UniFi Network.");
        const QStringList lines = QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
        const QStringList expected{
            QStringLiteral("connect: ok"),
            QStringLiteral("save: ok"),
            QStringLiteral("delete: ok"),
            QStringLiteral("activity: DNS record deleted nas.home.arpa"),
            QStringLiteral("activity: DNS record created x.home.arpa"),
            QStringLiteral("activity: Connected to UniFi 127.0.0.1"),
            QStringLiteral("label: 127.0.0.1"),
            QStringLiteral("restore: ok connected"),
            QStringLiteral("wrong key: ") + rejected,
            QStringLiteral("revoked: Could not restore the UniFi connection. ") + rejected,
        };
        // This comes before the search: a child that stopped early would have written little, and
        // the search would pass without proving much.
        QCOMPARE(lines, expected);

        // Not in what the process printed, and not in any file it could have written.
        const QString home = environment.value(QStringLiteral("HOME"));
        const QString keyrings = home + QStringLiteral("/.local/share/keyrings");
        QStringList files = filesUnder(home, keyrings);
        files += filesUnder(environment.value(QStringLiteral("XDG_RUNTIME_DIR")), QString());
        files += filesUnder(temp.path(), QString());
        const QString settingsFile = home + QStringLiteral("/.config/Norvane/Norvane.conf");
        // Guards against a wrong root, which would give an empty list and a loop that checks
        // nothing.
        QVERIFY2(files.contains(settingsFile), qPrintable(files.join(u' ')));
        QVERIFY(QDir(keyrings).exists());
        for (const QByteArray& form : formsOf(secret)) {
            QVERIFY(!out.contains(form));
            QVERIFY(!err.contains(form));
            for (const QString& path : files) {
                QFile file(path);
                QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
                QVERIFY2(!file.readAll().contains(form), qPrintable(path));
            }
        }
        // The scan does read the settings file: the gateway address is there.
        QFile settings(settingsFile);
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(settings.readAll().contains("unifiGatewayURL=https://127.0.0.1:"));
    }

    void savedRefusalOfAnUntrustedCertificateStands()
    {
        // A login saved without consent to the self-signed certificate is restored without it too.
        UniFiGatewayFixture world;
        QVERIFY(world.setUp());
        // Saved straight through CredentialStore and not by connecting, so the gateway has seen no
        // request before the restore.
        QCOMPARE(failureOf(CredentialStore::save(
                     UniFiCredentials{ world.gateway->baseURL(), world.gateway->apiKey(), false, QString() })),
                 QString());
        auto store = world.makeStore();
        QCoro::waitFor(store->restoreConnection());
        QCOMPARE(store->error(),
                 QStringLiteral("Could not restore the UniFi connection. The gateway's certificate is not trusted. "
                                "SHA-256: ")
                     + TestCertificate::shared().fingerprint());
        QVERIFY(store->isDemo());
        // The refusal happens during the TLS handshake, before any request could carry the key.
        QVERIFY(world.gateway->requests().isEmpty());
        // The gateway may notice the broken handshake later than the store does, so this waits
        // with the event loop running.
        QTRY_VERIFY(world.gateway->failedHandshakes() > 0);
        world.tearDown();
    }
};

int main(int argc, char** argv)
{
    // Must come before the application object below: runChild makes its own, and a process can
    // hold only one QCoreApplication at a time. Qt's ready-made test main leaves no room for this
    // branch.
    if (argc >= 2 && qstrcmp(argv[1], "--secrets-child") == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestUniFiSecrets test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_unifisecrets.moc"
