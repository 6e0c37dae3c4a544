// A store destroyed while one of its operations waits for the server ends that operation with it: the task
// finishes at once (a throwing operation with "Operation canceled"), nothing more is sent, and no coroutine is
// left waiting for a reply that would never report.

#include "dnsfixtures.h"
#include "fakegateway.h"
#include "fakeproxymanager.h"
#include "hostlists.h"
#include "proxy/proxystore.h"
#include "proxytestsupport.h"
#include "taskresult.h"
#include "unifi/unifistore.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace norvane;
using namespace norvane::test;

namespace {

// The order carries meaning: the test treats each value up to ProxyDelete as a proxy operation and
// the rest as gateway operations. A new proxy value must therefore go before ProxyDelete, and a
// new gateway value after it.
enum class Operation
{
    ProxyConnect,
    ProxyRefresh,
    ProxySave,
    ProxyToggle,
    ProxyDelete,
    GatewayConnect,
    GatewaySiteLoad,
    GatewaySave,
    GatewayDelete,
};

// Connect and save report through an exception, so their rows expect this text. The other rows
// expect an empty failure.
const QString cancelled = QStringLiteral("Operation canceled");
const QString admin = QStringLiteral("admin@example.com");
const QString password = QStringLiteral("changeme");

} // namespace

// QTest::addColumn and QFETCH need a metatype for the enum. The macro has to stand at global
// scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(Operation)

class TestStoreLifetime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One row for each Operation value. The failure column separates the operations that throw to
    // their caller from those that end quietly when their store goes.
    void destroyedStoreEndsItsOperation_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("failure"); // what the awaited task ends with
        QTest::newRow("proxy: connect") << Operation::ProxyConnect << cancelled;
        QTest::newRow("proxy: refresh") << Operation::ProxyRefresh << QString();
        QTest::newRow("proxy: save") << Operation::ProxySave << cancelled;
        QTest::newRow("proxy: toggle") << Operation::ProxyToggle << QString();
        QTest::newRow("proxy: delete") << Operation::ProxyDelete << QString();
        QTest::newRow("gateway: connect") << Operation::GatewayConnect << cancelled;
        QTest::newRow("gateway: site load") << Operation::GatewaySiteLoad << QString();
        QTest::newRow("gateway: save") << Operation::GatewaySave << cancelled;
        QTest::newRow("gateway: delete") << Operation::GatewayDelete << QString();
    }

    // Each row starts one operation against a server that holds its replies, waits until the
    // request has arrived there, destroys the store and looks at the task at once. Holding makes
    // the moment of destruction certain: the operation is then suspended in the middle of a
    // request, not before or after it.
    void destroyedStoreEndsItsOperation()
    {
        QFETCH(Operation, operation);
        QFETCH(QString, failure);
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);

        // This relies on the order of the enum. The two branches follow the same steps with
        // different servers and stores.
        if (operation <= Operation::ProxyDelete) {
            FakeProxyManager fake;
            QVERIFY(fake.start());
            fake.addHost(serverHost(1, QStringLiteral("a.example.test"), true));
            auto store = std::make_unique<ProxyStore>(&settings);
            if (operation != Operation::ProxyConnect)
                NORVANE_AWAIT(store->connect(fake.baseURL(), admin, password, false));
            const ProxyHost host = store->hosts().constFirst();
            // Holding starts only after the connect above, which needs its replies to finish.
            fake.setHolding(true);
            // Taken as a baseline, because the connect has already sent requests in the rows that
            // need one.
            const qsizetype sent = fake.requests().size();

            std::shared_ptr<PendingTask> pending;
            switch (operation) {
            case Operation::ProxyConnect:
                pending = startTask(store->connect(fake.baseURL(), admin, password, false));
                break;
            case Operation::ProxyRefresh:
                pending = startTask(store->refresh());
                break;
            case Operation::ProxySave: {
                // A change, or the update would send nothing at all.
                ProxyHost edited = host;
                // The port is changed on a copy, so the saved host differs from the one the store
                // has.
                ++edited.forwardPort;
                pending = startTask(store->save(edited, false));
                break;
            }
            case Operation::ProxyToggle:
                pending = startTask(store->toggle(host));
                break;
            // Only ProxyDelete can arrive here, since the branch above admits no later value.
            default:
                pending = startTask(store->deleteHost(host));
                break;
            }
            // A refresh asks for both lists at once.
            const int requests = operation == Operation::ProxyRefresh ? 2 : 1;
            // The store may go only once the requests have reached the server. Otherwise the row
            // would test an operation that had not sent anything yet.
            QTRY_COMPARE(fake.heldCount(), requests);
            // Guards the check after the reset: a task that was already done would prove nothing
            // about destruction.
            QVERIFY(!pending->done);
            store.reset();
            // No event loop runs between the reset and this check, so the task has to finish
            // inside the store's destructor, not some time later.
            QVERIFY2(pending->done, "the operation outlived its store");
            QCOMPARE(pending->failure, failure);
            fake.releaseHeld();
            // The server has let its replies go, yet the count stands at the baseline plus the
            // held requests, for example plus 2 for a refresh. A connect or save that went on to a
            // further request would raise it.
            QCOMPARE(fake.requests().size(), sent + requests);
        } else {
            FakeGateway gateway;
            QVERIFY(gateway.start());
            // Two sites are needed: the site load row asks for Lab, while the policy below belongs
            // to Home.
            const QString home = gateway.addSite(QStringLiteral("Home"));
            const QString lab = gateway.addSite(QStringLiteral("Lab"));
            // This record gives the delete row something to delete; that row takes the first
            // record of the connected store.
            gateway.addPolicy(home,
                              QJsonObject{ { QStringLiteral("type"), QStringLiteral("TXT_RECORD") },
                                           { QStringLiteral("enabled"), true },
                                           { QStringLiteral("domain"), QStringLiteral("a.home.arpa") },
                                           { QStringLiteral("text"), QStringLiteral("kept") } });
            auto store = std::make_unique<UniFiStore>(&settings);
            if (operation != Operation::GatewayConnect)
                NORVANE_AWAIT(store->connect(gateway.baseURL(), gateway.apiKey(), true, false));
            gateway.setHolding(true);
            const qsizetype sent = gateway.requests().size();

            std::shared_ptr<PendingTask> pending;
            switch (operation) {
            case Operation::GatewayConnect:
                pending = startTask(store->connect(gateway.baseURL(), gateway.apiKey(), true, false));
                break;
            case Operation::GatewaySiteLoad:
                pending = startTask(store->loadSite(lab));
                break;
            case Operation::GatewaySave:
                // The record has an empty id, unlike the one taken from the store in the delete
                // row.
                pending = startTask(
                    store->save(txtRecord(QString(), QStringLiteral("b.home.arpa"), QStringLiteral("new")), true));
                break;
            default:
                pending = startTask(store->deleteRecord(store->records().constFirst()));
                break;
            }
            // Unlike the proxy refresh, each gateway operation has a single request waiting at
            // this point.
            QTRY_COMPARE(gateway.heldCount(), 1);
            QVERIFY(!pending->done);
            store.reset();
            QVERIFY2(pending->done, "the operation outlived its store");
            QCOMPARE(pending->failure, failure);
            gateway.releaseHeld();
            // One held request per row, so the total may grow by exactly one.
            QCOMPARE(gateway.requests().size(), sent + 1);
        }
    }

    // Covers the other place where a refresh can be suspended: the replies are in, and a worker
    // thread is decoding them.
    void proxyStoreGoneWhileItsListsDecode()
    {
        // The lists are decoded on a worker; a store that goes meanwhile is not waited for, and the refresh
        // ends when the worker is done, touching nothing of the store.
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        FakeProxyManager fake;
        QVERIFY(fake.start());
        auto store = std::make_unique<ProxyStore>(&settings);
        NORVANE_AWAIT(store->connect(fake.baseURL(), admin, password, false));
        // Set after the connect, so only the refresh gets the huge list. Its size keeps the worker
        // busy long enough for the test to catch it.
        fake.setResponse("GET", QStringLiteral("nginx/proxy-hosts"), CannedResponse{ 200, hostList215(100000) });
        // The spy starts after the connect, so the signals of that first load are not counted.
        QSignalSpy hosts(store.get(), &ProxyStore::hostsChanged);

        std::shared_ptr<PendingTask> pending = startTask(store->refresh());
        QThreadPool* workers = QThreadPool::globalInstance();
        // Either condition ends the wait. Waiting for an active worker alone would run into the
        // timeout if decoding had finished between two looks.
        QTRY_VERIFY_WITH_TIMEOUT(workers->activeThreadCount() > 0 || pending->done, 60000);
        if (pending->done)
            QSKIP("the list was decoded before the test could look");
        store.reset();
        // Here the task may finish later than the reset, so the test waits, unlike the checks made
        // straight after the reset above.
        QTRY_VERIFY_WITH_TIMEOUT(pending->done, 60000);
        QCOMPARE(pending->failure, QString());
        QCOMPARE(hosts.size(), 0);
        // Waits for the worker to leave the global pool, so that no decoding runs on past the end
        // of the test.
        QTRY_COMPARE(workers->activeThreadCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestStoreLifetime)
#include "tst_storelifetime.moc"
