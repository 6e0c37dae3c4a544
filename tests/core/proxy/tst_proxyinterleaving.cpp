// Operations that overlap as a user can make them overlap: the busy guard holds where there is one, and
// where there is none the store ends in agreement with the server.

#include "credentials/credentials.h"
#include "credentials/credentialstore.h"
#include "fakeproxymanager.h"
#include "faultykeychain.h"
#include "proxy/proxystore.h"
#include "proxytestsupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

using namespace norvane;
using norvane::test::FakeProxyManager;
using norvane::test::FaultyKeychain;
using norvane::test::serverHost;

namespace {

const QString admin = QStringLiteral("admin@example.com");
const QString password = QStringLiteral("changeme");
// Compared word for word with the failure a refused connect ends with, so a rewording in the store
// must be made here too.
const QString waitMessage = QStringLiteral("Wait for the current request to finish.");

// A task started now and watched until it ends; the failure it ended with, empty when none.
struct Running
{
    explicit Running(QCoro::Task<> task)
        : pending(test::startTask(std::move(task)))
    {
    }
    // Runs the event loop until the task ends, at most 60 seconds. A task that hangs yields a
    // fixed text instead of an empty string, so the caller's comparison with QString() fails with
    // a readable reason rather than blocking the run.
    QString finish()
    {
        if (!QTest::qWaitFor([this] { return pending->done; }, 60000))
            return QStringLiteral("(the task did not end)");
        return pending->failure;
    }
    std::shared_ptr<test::PendingTask> pending;
};

} // namespace

// Each overlap is built the same way: the fake holds its answers, one operation is started as a
// Running, a second is started or refused while the first waits, and then the answers are
// released. The store, the fake and the settings come from the base fixture and are set up afresh
// by init() for each test row.
class TestProxyInterleaving : public test::ProxyStoreTest
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void secondConnectIsRefusedWhileOneRuns();
    void connectDuringRefreshIsRefused();
    void refreshDuringConnectIsSkipped();
    void changeDuringRefreshSurvivesIt_data();
    void changeDuringRefreshSurvivesIt();
    void twoSavesAtOnce();
    void deleteOfHostARefreshRemoved();
    void connectDuringRestoreKeepsTheUsersServer_data();
    void connectDuringRestoreKeepsTheUsersServer();

private:
    void connectStore();
    // The server's hosts as the store would decode them, in the server's order.
    QList<ProxyHost> serverHosts() const;
    void waitForRequests(int count) const;
};

void TestProxyInterleaving::init()
{
    QVERIFY(openFixture());
    // Three hosts with ids 1 to 3, the middle one disabled. Tests pick them by position, and
    // twoSavesAtOnce() counts on there being three.
    m_fake->addHost(serverHost(1, QStringLiteral("a.example.test"), true));
    m_fake->addHost(serverHost(2, QStringLiteral("b.example.test"), false));
    m_fake->addHost(serverHost(3, QStringLiteral("c.example.test"), true));
    makeStore();
}

void TestProxyInterleaving::cleanup()
{
    // The restore test installs its own keychain for the whole process. Clearing it here, which Qt
    // Test does even after a failed test, keeps it out of the next one.
    CredentialStore::setBackend(nullptr);
    closeFixture();
}

// Clears the recorded requests at the end, so that the counts and waitForRequests() in the tests
// see only what follows the connection.
void TestProxyInterleaving::connectStore()
{
    NORVANE_AWAIT(m_store->connect(m_fake->baseURL(), admin, password, false));
    QVERIFY(!m_store->isDemo());
    m_fake->clearRequests();
}

QList<ProxyHost> TestProxyInterleaving::serverHosts() const
{
    QList<ProxyHost> hosts;
    for (const QJsonObject& object : m_fake->hostObjects())
        hosts << ProxyHost::fromJson(object, KeyForm::SnakeCase);
    return hosts;
}

// Waits with the event loop running, since the fake and the store need it to make progress. A
// failed check leaves only this helper; the calling test goes on to its next line.
void TestProxyInterleaving::waitForRequests(int count) const
{
    QTRY_VERIFY(m_fake->requests().size() >= count);
}

void TestProxyInterleaving::secondConnectIsRefusedWhileOneRuns()
{
    m_fake->setHolding(true);
    Running first(m_store->connect(m_fake->baseURL(), admin, password, false));
    waitForRequests(1);
    QVERIFY(m_store->isBusy());
    // Refused before anything is sent: the request count below is still the one login of the first
    // connect.
    QCOMPARE(test::failureOf(m_store->connect(m_fake->baseURL(), admin, password, false)), waitMessage);
    QVERIFY(m_store->isBusy()); // the refused one did not lower the flag of the running one
    QCOMPARE(m_fake->requests().size(), 1);

    // Holding ends before the release. A connect goes on to ask for its lists once the login is
    // answered, and those answers would be held in turn if holding were still on, leaving finish()
    // to time out.
    m_fake->setHolding(false);
    m_fake->releaseHeld();
    QCOMPARE(first.finish(), QString());
    QVERIFY(!m_store->isDemo());
    QVERIFY(!m_store->isBusy());
    QCOMPARE(m_store->activity().size(), 1);
    QCOMPARE(m_fake->requestsTo("POST", QStringLiteral("tokens")).size(), 1);
    QCOMPARE(m_store->hosts(), serverHosts());
}

void TestProxyInterleaving::connectDuringRefreshIsRefused()
{
    connectStore();
    m_fake->setHolding(true);
    Running refresh(m_store->refresh());
    waitForRequests(1);
    QCOMPARE(test::failureOf(m_store->connect(m_fake->baseURL(), admin, password, false)), waitMessage);
    // connectStore() forgot its own login, so zero here means the refused connect did not get as
    // far as asking for a token.
    QCOMPARE(m_fake->requestsTo("POST", QStringLiteral("tokens")).size(), 0);
    m_fake->setHolding(false);
    m_fake->releaseHeld();
    QCOMPARE(refresh.finish(), QString());
    QVERIFY(m_store->error().isEmpty());
    QVERIFY(!m_store->isBusy());
    QCOMPARE(m_store->hosts(), serverHosts());
}

void TestProxyInterleaving::refreshDuringConnectIsSkipped()
{
    m_fake->setHolding(true);
    Running connect(m_store->connect(m_fake->baseURL(), admin, password, false));
    waitForRequests(1);
    // Taken while the connect waits for its login, so an unchanged value shows that the skipped
    // refresh did not pass itself off as a sync.
    const QDateTime synced = m_store->lastSynced();
    NORVANE_AWAIT(m_store->refresh()); // returns at once, without a message
    QCOMPARE(m_store->lastSynced(), synced);
    QVERIFY(m_store->error().isEmpty());
    QVERIFY(m_store->isBusy());
    m_fake->setHolding(false);
    m_fake->releaseHeld();
    QCOMPARE(connect.finish(), QString());
    QCOMPARE(m_fake->requests().size(), 3); // login and the two lists, nothing of the skipped refresh
    QVERIFY(!m_store->isBusy());
}

void TestProxyInterleaving::changeDuringRefreshSurvivesIt_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("refreshFirst"); // the server reads the list before it applies the change

    // Three changes in two orders give six rows.
    for (const char* change : { "toggle", "delete", "update" }) {
        QTest::addRow("%s, list read before it", change) << QString::fromLatin1(change) << true;
        QTest::addRow("%s, list read after it", change) << QString::fromLatin1(change) << false;
    }
}

void TestProxyInterleaving::changeDuringRefreshSurvivesIt()
{
    QFETCH(QString, change);
    QFETCH(bool, refreshFirst);
    connectStore();
    const ProxyHost host = m_store->hosts().at(0);

    // Starts the change only when called, so that either branch below can place it before or after
    // the refresh. The edit touches the port alone.
    const auto startChange = [&] {
        if (change == QLatin1StringView("toggle"))
            return m_store->toggle(host);
        if (change == QLatin1StringView("delete"))
            return m_store->deleteHost(host);
        ProxyHost edited = host;
        edited.forwardPort = 9443;
        return m_store->save(edited, false);
    };

    // Every request is handled on arrival and its answer held back, so the server's order is fixed here
    // and the answers then arrive in the same order.
    m_fake->setHolding(true);
    // Optional because a Running starts its task on construction, and which of the two is
    // constructed first depends on the row.
    std::optional<Running> refresh;
    std::optional<Running> changing;
    if (refreshFirst) {
        refresh.emplace(m_store->refresh());
        waitForRequests(1);
        changing.emplace(startChange());
    } else {
        changing.emplace(startChange());
        waitForRequests(1);
        refresh.emplace(m_store->refresh());
    }
    waitForRequests(2);
    m_fake->setHolding(false);
    m_fake->releaseHeld();
    QCOMPARE(changing->finish(), QString());
    QCOMPARE(refresh->finish(), QString());

    QVERIFY2(m_store->error().isEmpty(), qPrintable(m_store->error()));
    QVERIFY(!m_store->isBusy());
    QCOMPARE(m_store->hosts(), serverHosts());
    QCOMPARE(m_store->activity().size(), 2); // the connection and the change, once
}

void TestProxyInterleaving::twoSavesAtOnce()
{
    connectStore();
    m_fake->setHolding(true);
    // Id 0 stands for a host the server has yet to number, and the second argument marks a
    // creation. All four saves run while their answers are held; unlike a second connect, none of
    // them is refused.
    Running first(m_store->save(serverHost(0, QStringLiteral("d.example.test"), true), true));
    Running second(m_store->save(serverHost(0, QStringLiteral("e.example.test"), true), true));
    ProxyHost edited = m_store->hosts().at(1);
    edited.forwardPort = 1000;
    Running third(m_store->save(edited, false));
    edited.forwardPort = 2000;
    Running fourth(m_store->save(edited, false));
    waitForRequests(4);
    m_fake->setHolding(false);
    m_fake->releaseHeld();
    QCOMPARE(first.finish(), QString());
    QCOMPARE(second.finish(), QString());
    QCOMPARE(third.finish(), QString());
    QCOMPARE(fourth.finish(), QString());

    // Three hosts from init() and two created make five; the two edits add none. The log also has
    // five entries: the connection and four saves.
    QCOMPARE(m_fake->hostObjects().size(), 5);
    QCOMPARE(m_store->hosts(), serverHosts());
    QCOMPARE(m_store->activity().size(), 5);
    QVERIFY(!m_store->isBusy());
}

void TestProxyInterleaving::deleteOfHostARefreshRemoved()
{
    connectStore();
    // A copy, because the refresh below removes the entry it is taken from.
    const ProxyHost gone = m_store->hosts().at(1);
    // Someone else removes it on the server, and a refresh takes it off the list.
    ProxyStore other(m_settings.get());
    NORVANE_AWAIT(other.connect(m_fake->baseURL(), admin, password, false));
    NORVANE_AWAIT(other.deleteHost(gone));
    NORVANE_AWAIT(m_store->refresh());
    QCOMPARE(m_store->hosts(), serverHosts());
    const QList<ProxyHost> hosts = m_store->hosts();
    const qsizetype entries = m_store->activity().size();

    // The user's copy (a confirmation still open) is deleted after all.
    NORVANE_AWAIT(m_store->deleteHost(gone));
    QCOMPARE(m_store->error(), QStringLiteral("This proxy host no longer exists on the server."));
    QCOMPARE(m_store->hosts(), hosts);
    QCOMPARE(m_store->activity().size(), entries);
    QVERIFY(!m_store->isBusy());
}

void TestProxyInterleaving::connectDuringRestoreKeepsTheUsersServer_data()
{
    QTest::addColumn<bool>("connectFinishesFirst");
    QTest::newRow("user's connect done when the keychain answers") << true;
    QTest::newRow("user's connect still running when the keychain answers") << false;
}

void TestProxyInterleaving::connectDuringRestoreKeepsTheUsersServer()
{
    QFETCH(bool, connectFinishesFirst);
    // The saved login points at another server, which must not take over the user's connection.
    FakeProxyManager saved;
    QVERIFY(saved.start());
    auto keychain = std::make_shared<FaultyKeychain>();
    keychain->setResult(FaultyKeychain::Operation::Read,
                        KeychainResult{ KeychainResult::Status::Success,
                                        ProxyCredentials{ saved.apiUrl(), admin, password }.toJsonBytes(),
                                        {},
                                        0 });
    CredentialStore::setBackend(keychain);
    // Set before the restore starts, so that its read of the saved login stays unanswered until
    // release().
    keychain->hold();

    // Collects each message at the moment it is set. Checking error() at the end would miss one
    // that was shown and then cleared.
    QStringList shown;
    QObject::connect(m_store.get(), &ProxyStore::errorChanged, m_store.get(), [&] {
        if (!m_store->error().isEmpty())
            shown << m_store->error();
    });
    Running restore(m_store->restoreConnection());
    QTRY_COMPARE(keychain->waiting(), 1);
    QVERIFY(!m_store->isBusy()); // the keychain wait blocks nothing

    if (!connectFinishesFirst)
        m_fake->setHolding(true);
    Running connect(m_store->connect(m_fake->baseURL(), admin, password, false));
    if (connectFinishesFirst) {
        QCOMPARE(connect.finish(), QString());
        keychain->release();
        QCOMPARE(restore.finish(), QString());
    } else {
        // The user's login has reached the server but is unanswered when the keychain replies. The
        // restore has to give up on its own here, because the connect cannot end until the answers
        // are released after it.
        waitForRequests(1);
        keychain->release();
        QCOMPARE(restore.finish(), QString());
        m_fake->setHolding(false);
        m_fake->releaseHeld();
        QCOMPARE(connect.finish(), QString());
    }

    QCOMPARE(shown, QStringList()); // not even for a moment
    QCOMPARE(m_store->baseURL(), m_fake->apiUrl());
    QCOMPARE(m_store->hosts(), serverHosts());
    // The restore gave up before contacting the saved server at all, rather than logging in and
    // dropping the result.
    QVERIFY(saved.requests().isEmpty());
    QVERIFY(!m_store->isBusy());
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestProxyInterleaving)
#include "tst_proxyinterleaving.moc"
