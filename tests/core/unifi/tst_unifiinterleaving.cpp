#include "dnsfixtures.h"
#include "faultykeychain.h"
#include "unifigatewayfixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace norvane;
using namespace norvane::test;

namespace {

const QByteArray prefix = FakeGateway::apiPrefix;
const QString busyMessage = QStringLiteral("Wait for the current request to finish.");

// The store's operations as the window can start them.
enum class Operation
{
    Connect,
    Reconnect, // connect again while connected
    LoadSite,
    Save,
    Delete,
    Restore,
};

const char* nameOf(Operation operation)
{
    switch (operation) {
    case Operation::Connect:
        return "connect";
    case Operation::Reconnect:
        return "reconnect";
    case Operation::LoadSite:
        return "site load";
    case Operation::Save:
        return "save";
    case Operation::Delete:
        return "delete";
    case Operation::Restore:
        return "restore";
    }
    return "?";
}

DNSRecord newRecord(const QString& name)
{
    return test::txtRecord(QStringLiteral("editor"), name + QStringLiteral(".home.arpa"), QStringLiteral("t"));
}

} // namespace

Q_DECLARE_METATYPE(Operation)

// Operations that overlap as a user could make them overlap: the busy flag refuses or skips the second,
// the first ends as it would have alone, and the store is never left half-changed.
class TestUniFiInterleaving : public QObject
{
    Q_OBJECT

    std::unique_ptr<UniFiGatewayFixture> m_world;
    std::shared_ptr<FaultyKeychain> m_keychain;
    FakeGateway& gateway() { return *m_world->gateway; }

    // Starts an operation; the returned record says when and how it ended.
    std::shared_ptr<PendingTask> start(UniFiStore& store, Operation operation, int attempt)
    {
        switch (operation) {
        case Operation::Connect:
        case Operation::Reconnect:
            return startTask(store.connect(gateway().baseURL(), gateway().apiKey(), true, false));
        case Operation::LoadSite:
            return startTask(store.loadSite(m_world->labSite));
        case Operation::Save:
            return startTask(store.save(newRecord(QStringLiteral("n%1").arg(attempt)), true));
        case Operation::Delete:
            return startTask(store.deleteRecord(store.records().first()));
        case Operation::Restore:
            return startTask(store.restoreConnection());
        }
        return {};
    }

private Q_SLOTS:
    void init()
    {
        m_world = std::make_unique<UniFiGatewayFixture>();
        QVERIFY(m_world->setUp());
        // A saved login that a restore could use, behind a keychain that counts its calls.
        QCOMPARE(failureOf(CredentialStore::save(UniFiCredentials{ gateway().baseURL(), gateway().apiKey(), true,
                                                                   TestCertificate::shared().fingerprint() })),
                 QString());
        m_keychain = std::make_shared<FaultyKeychain>(m_world->keychain);
        CredentialStore::setBackend(m_keychain);
    }

    void cleanup()
    {
        m_world->tearDown();
        m_world.reset();
        m_keychain.reset();
    }

    void secondOperationWhileOneRuns_data()
    {
        QTest::addColumn<Operation>("running");
        QTest::addColumn<Operation>("second");
        for (Operation running :
             { Operation::Connect, Operation::Reconnect, Operation::LoadSite, Operation::Save, Operation::Delete }) {
            for (Operation second :
                 { Operation::Connect, Operation::LoadSite, Operation::Save, Operation::Delete, Operation::Restore })
                QTest::addRow("%s during %s", nameOf(second), nameOf(running)) << running << second;
        }
    }

    void secondOperationWhileOneRuns()
    {
        QFETCH(Operation, running);
        QFETCH(Operation, second);
        auto store = m_world->makeStore();
        if (running != Operation::Connect)
            QCOMPARE(m_world->connect(*store), QString());
        const UniFiStoreState initial(*store);
        const DNSRecord first = store->records().first();

        gateway().setHolding(true);
        const qsizetype sent = gateway().requests().size();
        const auto task = start(*store, running, 1);
        QTRY_COMPARE(gateway().requests().size(), sent + 1);
        QVERIFY(store->isBusy());

        // The second operation is refused (connect, save) or skipped (the others), and touches nothing.
        const UniFiStoreState waiting(*store);
        const int reads = m_keychain->calls(FaultyKeychain::Operation::Read);
        const auto other = start(*store, second, 2);
        QVERIFY(other->done);
        const bool refuses = second == Operation::Connect || second == Operation::Save;
        QCOMPARE(other->failure, refuses ? busyMessage : QString());
        QVERIFY(UniFiStoreState(*store) == waiting);
        QCOMPARE(gateway().requests().size(), sent + 1);
        QCOMPARE(m_keychain->calls(FaultyKeychain::Operation::Read), reads);

        // The first one ends as it would have alone.
        gateway().releaseHeld();
        QTRY_VERIFY(task->done);
        QCOMPARE(task->failure, QString());
        QVERIFY(!store->isBusy());
        QCOMPARE(store->error(), QString());
        QVERIFY(!store->isDemo());
        const qsizetype records = initial.records.size();
        switch (running) {
        case Operation::Connect:
        case Operation::Reconnect:
            QCOMPARE(store->selectedSiteID(), m_world->defaultSite);
            QCOMPARE(store->records(), m_world->recordsOf(m_world->defaultSite));
            QCOMPARE(store->activity().size(), initial.activity.size() + 1);
            break;
        case Operation::LoadSite:
            QCOMPARE(store->selectedSiteID(), m_world->labSite);
            QCOMPARE(store->records(), m_world->recordsOf(m_world->labSite));
            QCOMPARE(store->activity().size(), initial.activity.size());
            break;
        case Operation::Save:
            QCOMPARE(store->records().size(), records + 1);
            QCOMPARE(store->records().last().domain, std::optional(QStringLiteral("n1.home.arpa")));
            QCOMPARE(store->records(), m_world->recordsOf(m_world->defaultSite));
            break;
        case Operation::Delete:
            QCOMPARE(store->records().size(), records - 1);
            QVERIFY(!store->records().contains(first));
            QCOMPARE(store->records(), m_world->recordsOf(m_world->defaultSite));
            break;
        case Operation::Restore:
            break;
        }

        // With the first one over, the second is no longer held back.
        const auto again = start(*store, second, 3);
        QTRY_VERIFY(again->done);
        QCOMPARE(again->failure, QString());
        QVERIFY(!store->isBusy());
        QCOMPARE(store->error(), QString());
    }

    void siteLoadOfASiteAReconnectRemoved()
    {
        auto store = m_world->makeStore();
        QCOMPARE(m_world->connect(*store), QString());
        FakeGateway other;
        QVERIFY(other.start());
        const QString branch = other.addSite(QStringLiteral("Branch"));
        other.addPolicy(branch,
                        UniFiGatewayFixture::policy("A_RECORD", "branch.home.arpa", "ipv4Address", "10.1.0.1", 60));

        // The site picker still offers "Lab" while the reconnect runs: the load is skipped.
        other.setHolding(true);
        const auto reconnect = startTask(store->connect(other.baseURL(), other.apiKey(), true, false));
        QTRY_COMPARE(other.requests().size(), 1);
        const qsizetype sent = gateway().requests().size();
        QCoro::waitFor(store->loadSite(m_world->labSite));
        other.releaseHeld();
        QTRY_VERIFY(reconnect->done);
        QCOMPARE(reconnect->failure, QString());
        QCOMPARE(store->sites(), (QList<UniFiSite>{ { branch, QStringLiteral("Branch") } }));

        // Afterwards "Lab" is no site of this store: nothing is asked of either gateway, nothing changes.
        const UniFiStoreState connected(*store);
        QCoro::waitFor(store->loadSite(m_world->labSite));
        QVERIFY(UniFiStoreState(*store) == connected);
        QCOMPARE(gateway().requests().size(), sent);
        QCOMPARE(other.requests().size(), 2);
        QCOMPARE(store->selectedSiteID(), branch);
    }

    void changeOfARecordARefreshRemoved_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::newRow("edit") << true;
        QTest::newRow("delete") << false;
    }

    void changeOfARecordARefreshRemoved()
    {
        QFETCH(bool, edit);
        auto store = m_world->makeStore();
        QCOMPARE(m_world->connect(*store), QString());
        // The editor or the delete confirmation holds a record; another administrator removes the policy
        // and a refresh drops it from the list before the user confirms.
        DNSRecord held = store->records()[1];
        gateway().removePolicy(m_world->defaultSite, held.id);
        QCoro::waitFor(store->loadSite(m_world->defaultSite));
        QCOMPARE(store->records().size(), 2);
        const UniFiStoreState refreshed(*store);

        UniFiStoreState expected = refreshed;
        const QString gone = QStringLiteral("This record no longer exists on the gateway.");
        if (edit) {
            held.text = QStringLiteral("edited");
            QCOMPARE(failureOf(store->save(held, false)), gone);
        } else {
            QCoro::waitFor(store->deleteRecord(held));
            expected.error = gone;
        }
        // The record does not come back, and the others are as the refresh left them.
        QVERIFY(UniFiStoreState(*store) == expected);
        QCOMPARE(gateway().policies(m_world->defaultSite).size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestUniFiInterleaving)
#include "tst_unifiinterleaving.moc"
