/*
 * Checks what a store does when saving or reading its login goes wrong: the keychain refuses a
 * write, holds an answer back, is locked or is absent from the bus. Most tests run in this
 * process, on a fixture with a fake gateway and a wrapper round its keychain that can fail, hold
 * and count calls. The last one starts this same executable as a child on a private session bus,
 * where no wrapper is installed. The child prints one line per step, and the parent checks those
 * lines by position, so both sides have to agree on their order and wording.
 */
#include "common/settings.h"
#include "dnsfixtures.h"
#include "faultykeychain.h"
#include "keychaintest.h"
#include "unifigatewayfixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <cstdio>

using namespace norvane;
using namespace norvane::test;
using test::PrivateSession;
using Operation = FaultyKeychain::Operation;

namespace {

// The store puts this in front of the keychain's own message when a restore fails; a failed
// connect shows that message without it.
const QString restorePrefix = QStringLiteral("Could not restore the UniFi connection. ");
const QString keychainFailure = QStringLiteral("Keychain: The keychain is not available");

// Reads the file itself, not the values QSettings holds in memory, so a comparison shows what has
// reached the disk. A file that can't be opened gives an empty array, so two missing files compare
// equal.
QByteArray settingsBytes(const QSettings& settings)
{
    QFile file(settings.fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void say(const QString& line)
{
    // One call has to stay one line, because the parent splits the output at line breaks and looks
    // lines up by index. Output to a pipe is buffered in blocks; the flush sends the line before
    // the next step begins.
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// The child's side, on a bus whose keychain fails: a connect that saves the login, then a restore at the
// start of a later run. Each line says what the user would see and whether the store stayed as it was.
int runChild(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    FakeGateway gateway;
    // The parent doesn't look at the exit code. An early return shows up there as fewer than the
    // three lines it expects.
    if (!gateway.start())
        return 3;
    const QString site = gateway.addSite(QStringLiteral("Default"));
    gateway.addPolicy(site,
                      UniFiGatewayFixture::policy("A_RECORD", "nas.home.arpa", "ipv4Address", "192.168.1.30", 60));
    // Declared outside both blocks: the second store opens on the settings the first one left, as
    // a later run would.
    const std::unique_ptr<QSettings> settings = makeAppSettings();
    {
        UniFiStore store(settings.get());
        // An edit to the demo data makes this store differ from a fresh one. Without it, a failed
        // connect that reset the store to its defaults could still pass as unchanged.
        const QString demoSave = failureOf(
            store.save(test::txtRecord(QString(), QStringLiteral("demo.home.arpa"), QStringLiteral("t")), true));
        if (!demoSave.isEmpty())
            return 4;
        const UniFiStoreState before(store);
        const QByteArray disk = settingsBytes(*settings);
        const auto connect = test::settle(store.connect(gateway.baseURL(), gateway.apiKey(), true, true));
        say(QStringLiteral("connect: ")
            + (connect.finished ? connect.error.value_or(QStringLiteral("ok")) : QStringLiteral("no answer")));
        // Memory and disk are both compared, as a connect could put back one and leave the other
        // altered.
        const bool unchanged = UniFiStoreState(store) == before && settingsBytes(*settings) == disk;
        say(QStringLiteral("store: ") + (unchanged ? QStringLiteral("as before") : QStringLiteral("changed")));
    }
    {
        UniFiStore store(settings.get());
        const auto restore = test::settle(store.restoreConnection());
        // An empty error leaves two spaces, "restore:  (demo)", and the parent compares against
        // exactly that text.
        say(QStringLiteral("restore: ") + (restore.finished ? store.error() : QStringLiteral("no answer"))
            + (store.isDemo() ? QStringLiteral(" (demo)") : QStringLiteral(" (connected)")));
    }
    return 0;
}

} // namespace

// The UniFi side meeting a keychain that fails or does not answer.
class TestUniFiKeychain : public QObject
{
    Q_OBJECT

    std::unique_ptr<UniFiGatewayFixture> m_world;
    std::shared_ptr<FaultyKeychain> m_keychain;
    FakeGateway& gateway() { return *m_world->gateway; }

    std::optional<UniFiCredentials> savedLogin()
    {
        // Reads past the wrapper, so an injected failure or a hold can't affect the check and the
        // read isn't counted. The wrapper has to go back in before returning, or the rest of the
        // test would run on the plain keychain.
        CredentialStore::setBackend(m_world->keychain);
        std::optional<UniFiCredentials> saved = UniFiGatewayFixture::savedLogin();
        CredentialStore::setBackend(m_keychain);
        return saved;
    }

    // Runs this program as a child on the session's bus; its standard output, line by line.
    static QStringList runChild(const PrivateSession& session)
    {
        QProcess child;
        child.setProcessEnvironment(session.environment());
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--unifi-keychain-child") });
        // A child that is still running is killed and waited for, so none outlives the test. The
        // single line returned then fails the caller's check for three.
        if (!child.waitForFinished(test::processLimitMs)) {
            child.kill();
            child.waitForFinished(test::processLimitMs);
            return { QStringLiteral("no answer") };
        }
        // Skipping empty parts drops the piece after the last line break, so three printed lines
        // give three entries.
        return QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    void init()
    {
        m_world = std::make_unique<UniFiGatewayFixture>();
        QVERIFY(m_world->setUp());
        m_keychain = std::make_shared<FaultyKeychain>(m_world->keychain);
        CredentialStore::setBackend(m_keychain);
    }

    void cleanup()
    {
        // Comes first so that a test that stopped early, with calls still held, doesn't leave them
        // waiting while the fixture is taken down.
        m_keychain->release();
        m_world->tearDown();
        m_world.reset();
        m_keychain.reset();
    }

    void failedSaveUndoesTheConnect_data()
    {
        QTest::addColumn<bool>("connectedBefore");
        QTest::newRow("from the demo workspace") << false;
        QTest::newRow("from an earlier connection") << true;
    }

    void failedSaveUndoesTheConnect()
    {
        QFETCH(bool, connectedBefore);
        auto store = m_world->makeStore();
        // Either branch moves the store away from its initial state, so the comparison below can
        // tell a true return to that state from a plain reset.
        if (connectedBefore)
            QCOMPARE(m_world->connect(*store), QString());
        else
            QCOMPARE(failureOf(store->save(
                         test::txtRecord(QString(), QStringLiteral("demo.home.arpa"), QStringLiteral("t")), true)),
                     QString());

        FakeGateway other;
        QVERIFY(other.start());
        const QString site = other.addSite(QStringLiteral("Other"));
        m_keychain->fail(Operation::Write);
        const UniFiStoreState before(*store);
        const QByteArray disk = settingsBytes(*m_world->settings);
        QCOMPARE(failureOf(store->connect(other.baseURL(), other.apiKey(), true, true)), keychainFailure);
        QVERIFY(UniFiStoreState(*store) == before);
        QCOMPARE(settingsBytes(*m_world->settings), disk);
        // The count covers the whole test: neither way of setting up wrote to the keychain, and
        // the connect tried its save once without repeating it.
        QCOMPARE(m_keychain->calls(Operation::Write), 1);
        // Both listings were read, and then nothing of them was kept.
        QCOMPARE(other.requests().size(), 2);
        QCOMPARE(savedLogin(), std::nullopt);

        // The workspace that was there is still the one in use.
        const qsizetype sent = gateway().requests().size();
        if (connectedBefore) {
            QCoro::waitFor(store->loadSite(m_world->labSite));
            QCOMPARE(store->error(), QString());
            QCOMPARE(store->records(), m_world->recordsOf(m_world->labSite));
            QCOMPARE(gateway().requests().size(), sent + 1);
        } else {
            QVERIFY(store->isDemo());
            QCOMPARE(store->connectionLabel(), QStringLiteral("Demo Gateway"));
        }
        // Still the two listings from the failed connect: the site load above went to the first
        // gateway.
        QCOMPARE(other.requests().size(), 2);
    }

    void restoreWaitingForTheKeychainBlocksNothing()
    {
        QCOMPARE(failureOf(CredentialStore::save(UniFiCredentials{ gateway().baseURL(), gateway().apiKey(), true,
                                                                   TestCertificate::shared().fingerprint() })),
                 QString());
        auto store = m_world->makeStore();
        m_keychain->hold();
        const auto restore = startTask(store->restoreConnection());
        QCOMPARE(m_keychain->waiting(), 1);
        QVERIFY(!restore->done);
        // Waiting for the keychain doesn't set the busy flag; if it did, the edits below would be
        // refused or skipped.
        QVERIFY(!store->isBusy());

        // Meanwhile the demo workspace works as ever.
        QCOMPARE(failureOf(store->save(test::txtRecord(QString(), QStringLiteral("new.home.arpa"), QStringLiteral("t")),
                                       true)),
                 QString());
        QCoro::waitFor(store->deleteRecord(store->records().first()));
        QCoro::waitFor(store->loadSite(QStringLiteral("demo")));
        QCOMPARE(store->error(), QString());
        // One record added and one deleted bring the count back to that of the examples. The two
        // activity entries below are those same edits, as loading a site adds none.
        QCOMPARE(store->records().size(), DNSRecord::examples().size());
        QCOMPARE(store->records().last().domain, std::optional(QStringLiteral("new.home.arpa")));
        QVERIFY(!store->lastSynced().isNull());
        QCOMPARE(store->activity().size(), 2);
        QVERIFY(!store->isBusy());
        QVERIFY(gateway().requests().isEmpty());
        QVERIFY(!restore->done);

        // The keychain answers at last, with a failure: the message, and the demo edits are kept.
        m_keychain->fail(Operation::Read);
        // The read was already held when the failure was set, so its outcome is settled on
        // release, not on arrival.
        m_keychain->release();
        QTRY_VERIFY(restore->done);
        QCOMPARE(store->error(), restorePrefix + keychainFailure);
        QVERIFY(store->isDemo());
        QCOMPARE(store->records().last().domain, std::optional(QStringLiteral("new.home.arpa")));
        QVERIFY(gateway().requests().isEmpty());
    }

    void connectWhileTheRestoreWaits()
    {
        QCOMPARE(failureOf(CredentialStore::save(UniFiCredentials{ gateway().baseURL(), gateway().apiKey(), true,
                                                                   TestCertificate::shared().fingerprint() })),
                 QString());
        // Saving the login above went through the wrapper too, so later writes are counted from
        // here.
        const int writes = m_keychain->calls(Operation::Write);
        auto store = m_world->makeStore();
        m_keychain->hold();
        const auto restore = startTask(store->restoreConnection());
        QCOMPARE(m_keychain->waiting(), 1);

        // The user connects from the sheet; its save waits for the same keychain.
        const auto connect = startTask(store->connect(gateway().baseURL(), gateway().apiKey(), true, true));
        // The two waiting calls are the restore's read and the connect's write. The connect gets
        // to its write only after both gateway listings, hence two requests by now.
        QTRY_COMPARE(m_keychain->waiting(), 2);
        QVERIFY(store->isBusy());
        QCOMPARE(gateway().requests().size(), 2);

        m_keychain->release();
        QTRY_VERIFY(restore->done && connect->done);
        QCOMPARE(connect->failure, QString());
        // One connection: the restore saw the connect under way and stood back.
        QCOMPARE(gateway().requests().size(), 2);
        QCOMPARE(store->activity().size(), 1);
        QCOMPARE(store->error(), QString());
        QVERIFY(!store->isDemo());
        QVERIFY(!store->isBusy());
        QCOMPARE(m_keychain->calls(Operation::Read), 1);
        QCOMPARE(m_keychain->calls(Operation::Write), writes + 1);
    }

    // A login an earlier version saved in QtKeychain's binary form is restored from, and the first connect
    // that saves the login leaves the new item alone in the keychain.
    void olderBinaryLoginMovesOnTheFirstSave()
    {
        // The helpers below reach the secret service directly, so they need the isolated name
        // under which the fixture's keychain files its items.
        const QString service = m_world->keychain->isolated(CredentialStore::serviceName());
        const QString account(CredentialStore::unifiAccount);
        const UniFiCredentials older{ gateway().baseURL(), gateway().apiKey(), true,
                                      TestCertificate::shared().fingerprint() };
        QVERIFY(saveInOlderBinaryForm(service, account, older.toJsonBytes()));
        auto store = m_world->makeStore();
        QCoro::waitFor(store->restoreConnection());
        QCOMPARE(store->error(), QString());
        QVERIFY(!store->isDemo());
        // A restore only reads, so the item in the older form is still there.
        QCOMPARE(secretServiceItemCount(service, account, QStringLiteral("base64")), 1);

        FakeGateway other;
        QVERIFY(other.start());
        other.addSite(QStringLiteral("Other"));
        QCOMPARE(failureOf(store->connect(other.baseURL(), other.apiKey(), true, true)), QString());
        QCOMPARE(secretServiceItemCount(service, account, QStringLiteral("base64")), 0);
        // Counted without the type filter: with none left in the older form, the one item is the
        // new one.
        QCOMPARE(secretServiceItemCount(service, account), 1);
        const std::optional<UniFiCredentials> saved = savedLogin();
        QVERIFY(saved);
        QCOMPARE(saved->url, other.baseURL());
        QCOMPARE(saved->apiKey, other.apiKey());
    }

    void storeGoneWhileTheRestoreWaits()
    {
        auto store = m_world->makeStore();
        m_keychain->hold();
        const auto restore = startTask(store->restoreConnection());
        QCOMPARE(m_keychain->waiting(), 1);
        // The restore is suspended in its keychain read when its store is destroyed. The failure
        // set next sends it down the path that would report an error on that store; it has to end
        // quietly instead.
        store.reset();
        m_keychain->fail(Operation::Read);
        m_keychain->release();
        QTRY_VERIFY(restore->done);
        QCOMPARE(restore->failure, QString());
    }

    void keychainOnTheBusFails_data()
    {
        QTest::addColumn<bool>("keyring");
        QTest::newRow("no secret service on the bus") << false;
        QTest::newRow("locked collection") << true;
    }

    void keychainOnTheBusFails()
    {
        QFETCH(bool, keyring);
        PrivateSession session;
        QVERIFY(session.busReady());
        if (keyring) {
            QVERIFY(session.startKeyring());
            QVERIFY(session.lockLoginCollection());
        }
        const QStringList lines = runChild(session);
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].startsWith(QStringLiteral("connect: Keychain: ")), qPrintable(lines[0]));
        // The wording after the prefix comes from the real keychain service, so the test asks only
        // that there is some.
        QVERIFY2(lines[0].size() > QStringLiteral("connect: Keychain: ").size(), qPrintable(lines[0]));
        QCOMPARE(lines[1], QStringLiteral("store: as before"));
        if (keyring) {
            // A locked item reads as missing: nothing to restore, and no message.
            QVERIFY2(
                lines[2] == QLatin1StringView("restore:  (demo)")
                    || lines[2].startsWith(QStringLiteral("restore: ") + restorePrefix + QStringLiteral("Keychain: ")),
                qPrintable(lines[2]));
        } else {
            // With no service at all the read itself fails, so here a message is required.
            QVERIFY2(lines[2].startsWith(QStringLiteral("restore: ") + restorePrefix + QStringLiteral("Keychain: ")),
                     qPrintable(lines[2]));
            QVERIFY(lines[2].endsWith(QStringLiteral(" (demo)")));
        }
    }
};

int main(int argc, char** argv)
{
    // The role is picked before any application object exists, because each role creates its own
    // and a process may have only one at a time. It also keeps the child's argument away from the
    // test runner, which would reject it as unknown.
    if (argc >= 2 && qstrcmp(argv[1], "--unifi-keychain-child") == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestUniFiKeychain test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_unifikeychain.moc"
