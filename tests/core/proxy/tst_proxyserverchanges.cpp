#include "fakeproxymanager.h"
#include "proxy/proxystore.h"
#include "proxytestsupport.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace norvane;
using norvane::test::CannedResponse;
using norvane::test::FakeProxyManager;
using norvane::test::httpMessage;
using norvane::test::RecordedRequest;
using norvane::test::sessionMessage;

namespace {

ProxyHost serverHost(qint64 id, const QString& name, bool enabled)
{
    ProxyHost host;
    host.id = id;
    host.domainNames = { name };
    host.forwardHost = QStringLiteral("192.168.1.60");
    host.forwardPort = 8000 + id;
    host.forwardScheme = QStringLiteral("http");
    host.certificateId = 1;
    host.sslForced = true;
    host.http2Support = true;
    host.blockExploits = true;
    host.allowWebsocketUpgrade = true;
    host.enabled = enabled;
    return host;
}

QStringList sortedKeys(const QJsonObject& object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

const QStringList updateKeys = [] {
    QStringList keys = {
        QStringLiteral("domain_names"),   QStringLiteral("forward_host"),   QStringLiteral("forward_port"),
        QStringLiteral("forward_scheme"), QStringLiteral("certificate_id"), QStringLiteral("ssl_forced"),
        QStringLiteral("http2_support"),  QStringLiteral("block_exploits"), QStringLiteral("allow_websocket_upgrade"),
        QStringLiteral("enabled"),        QStringLiteral("access_list_id"), QStringLiteral("advanced_config"),
    };
    keys.sort();
    return keys;
}();

} // namespace

class TestProxyServerChanges : public test::ProxyStoreTest
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void createSendsSeventeenKeysAndAppendsServerCopy_data();
    void createSendsSeventeenKeysAndAppendsServerCopy();
    void updateSendsTwelveKeysAndReplacesById();
    void saveFailuresReachCallerOnly_data();
    void saveFailuresReachCallerOnly();
    void toggleFollowsGivenHostsFlag();
    void deleteRemovesEveryCopy();
    void toggleAndDeleteFailures_data();
    void toggleAndDeleteFailures();
    void changesIgnoreBusyAndKeepDemoDataOnDisk();

private:
    void connectStore(FakeProxyManager::Version version = FakeProxyManager::Version::V2_15);
};

void TestProxyServerChanges::init()
{
    QVERIFY(openFixture());
    m_fake->addCertificate(QStringLiteral("Wildcard"), { QStringLiteral("*.example.test") },
                           QStringLiteral("letsencrypt"), QStringLiteral("2027-03-01 10:00:00"));
    m_fake->addHost(serverHost(1, QStringLiteral("a.example.test"), true));
    m_fake->addHost(serverHost(2, QStringLiteral("b.example.test"), false));
    makeStore();
}

void TestProxyServerChanges::cleanup()
{
    closeFixture();
}

void TestProxyServerChanges::connectStore(FakeProxyManager::Version version)
{
    m_fake->setVersion(version);
    NORVANE_AWAIT(
        m_store->connect(m_fake->baseURL(), QStringLiteral("admin@example.com"), QStringLiteral("changeme"), false));
    QVERIFY(!m_store->isDemo());
    m_fake->clearRequests();
}

void TestProxyServerChanges::createSendsSeventeenKeysAndAppendsServerCopy_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("2.11 (answers with 0/1)") << int(FakeProxyManager::Version::V2_11);
    QTest::newRow("2.15") << int(FakeProxyManager::Version::V2_15);
}

void TestProxyServerChanges::createSendsSeventeenKeysAndAppendsServerCopy()
{
    QFETCH(int, version);
    connectStore(FakeProxyManager::Version(version));
    ProxyHost fresh = serverHost(77, QStringLiteral("new.example.test"), true);
    fresh.certificateId = 0; // the server turns forced TLS and HTTP/2 off without a certificate
    fresh.advancedConfig = QStringLiteral("# custom");
    NORVANE_AWAIT(m_store->save(fresh, true));

    QCOMPARE(m_fake->requests().size(), 1); // no reload afterwards
    const RecordedRequest& request = m_fake->requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path(), QStringLiteral("/api/nginx/proxy-hosts"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    const QJsonObject body = request.json();
    QStringList expectedKeys = updateKeys;
    expectedKeys << QStringLiteral("locations") << QStringLiteral("meta") << QStringLiteral("caching_enabled")
                 << QStringLiteral("hsts_enabled") << QStringLiteral("hsts_subdomains");
    expectedKeys.sort();
    QCOMPARE(sortedKeys(body), expectedKeys);
    QVERIFY(!body.contains(QStringLiteral("id")));
    QCOMPARE(body.value(QStringLiteral("locations")), QJsonValue(QJsonArray()));
    QCOMPARE(body.value(QStringLiteral("meta")), QJsonValue(QJsonObject()));
    QCOMPARE(body.value(QStringLiteral("caching_enabled")), QJsonValue(false));
    QCOMPARE(body.value(QStringLiteral("hsts_enabled")), QJsonValue(false));
    QCOMPARE(body.value(QStringLiteral("hsts_subdomains")), QJsonValue(false));
    QCOMPARE(body.value(QStringLiteral("ssl_forced")), QJsonValue(true));
    QCOMPARE(body.value(QStringLiteral("domain_names")), QJsonValue(QJsonArray{ QStringLiteral("new.example.test") }));

    // The list shows the server's copy: its id and its rewrite.
    QCOMPARE(m_store->hosts().size(), 3);
    ProxyHost expected = fresh;
    expected.id = 3;
    expected.sslForced = false;
    expected.http2Support = false;
    QCOMPARE(m_store->hosts().last(), expected);
    QCOMPARE(m_store->activity().size(), 2);
    QCOMPARE(m_store->activity().first().title, QStringLiteral("Proxy host created"));
    QCOMPARE(m_store->activity().first().detail, QStringLiteral("new.example.test"));
    QVERIFY(m_store->error().isEmpty());
}

void TestProxyServerChanges::updateSendsTwelveKeysAndReplacesById()
{
    connectStore();
    ProxyHost edited = m_store->hosts().at(0);
    edited.forwardPort = 9443;
    edited.forwardScheme = QStringLiteral("https");
    edited.domainNames = { QStringLiteral("renamed.example.test") };
    QSignalSpy hosts(m_store.get(), &ProxyStore::hostsChanged);
    NORVANE_AWAIT(m_store->save(edited, false));

    QCOMPARE(m_fake->requests().size(), 1);
    const RecordedRequest& request = m_fake->requests().first();
    QCOMPARE(request.method, QByteArray("PUT"));
    QCOMPARE(request.path(), QStringLiteral("/api/nginx/proxy-hosts/1"));
    QCOMPARE(sortedKeys(request.json()), updateKeys);
    QCOMPARE(request.json().value(QStringLiteral("forward_port")).toInteger(), qint64(9443));
    QCOMPARE(m_store->hosts().size(), 2);
    QCOMPARE(m_store->hosts().at(0), edited);
    QCOMPARE(hosts.size(), 1);
    QCOMPARE(m_store->activity().first().title, QStringLiteral("Proxy host updated"));
    QCOMPARE(m_store->activity().first().detail, QStringLiteral("renamed.example.test"));
    QCOMPARE(m_fake->hostObject(1)->value(QStringLiteral("forward_port")).toInteger(), qint64(9443));
}

void TestProxyServerChanges::saveFailuresReachCallerOnly_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("fault"); // what goes wrong
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<QString>("expected");
    const int v215 = int(FakeProxyManager::Version::V2_15);
    const int v212 = int(FakeProxyManager::Version::V2_12);
    QTest::newRow("duplicate domain") << v215 << "duplicate" << true << httpMessage(400);
    QTest::newRow("host gone on the server") << v215 << "gone" << false << httpMessage(404);
    QTest::newRow("expired token, 2.15") << v215 << "expired" << false << sessionMessage;
    QTest::newRow("expired token, 2.12") << v212 << "expired" << true << sessionMessage;
    QTest::newRow("answer is not a host") << v215 << "garbage" << true << QString();
}

void TestProxyServerChanges::saveFailuresReachCallerOnly()
{
    QFETCH(int, version);
    QFETCH(QString, fault);
    QFETCH(bool, isNew);
    QFETCH(QString, expected);
    connectStore(FakeProxyManager::Version(version));
    ProxyHost host = isNew ? serverHost(0, QStringLiteral("c.example.test"), true) : m_store->hosts().at(1);
    if (fault == QLatin1StringView("duplicate"))
        host.domainNames = { QStringLiteral("A.example.test") };
    else if (fault == QLatin1StringView("gone"))
        host.id = 999;
    else if (fault == QLatin1StringView("expired"))
        m_fake->expireTokens();
    else
        m_fake->setResponse("POST", QStringLiteral("nginx/proxy-hosts"), CannedResponse{ 201, "true", {} });
    const QList<ProxyHost> hosts = m_store->hosts();
    const QList<ActivityEntry> activity = m_store->activity();

    const QString failure = test::failureOf(m_store->save(host, isNew));
    QVERIFY(!failure.isEmpty());
    if (expected.isEmpty())
        QVERIFY(!failure.startsWith(QLatin1StringView("The server returned")));
    else
        QCOMPARE(failure, expected);
    QCOMPARE(m_store->hosts(), hosts);
    QCOMPARE(m_store->activity().size(), activity.size());
    QVERIFY(m_store->error().isEmpty());
    QCOMPARE(m_fake->requests().size(), 1);
}

void TestProxyServerChanges::toggleFollowsGivenHostsFlag()
{
    connectStore();
    NORVANE_AWAIT(m_store->toggle(m_store->hosts().at(0)));
    QCOMPARE(m_fake->requests().last().path(), QStringLiteral("/api/nginx/proxy-hosts/1/disable"));
    QCOMPARE(m_store->hosts().at(0).enabled, false);
    QCOMPARE(m_store->activity().first().title, QStringLiteral("Proxy host disabled"));
    QCOMPARE(m_store->activity().first().detail, QStringLiteral("a.example.test"));

    NORVANE_AWAIT(m_store->toggle(m_store->hosts().at(1)));
    QCOMPARE(m_fake->requests().last().path(), QStringLiteral("/api/nginx/proxy-hosts/2/enable"));
    QCOMPARE(m_store->hosts().at(1).enabled, true);
    QCOMPARE(m_store->activity().first().title, QStringLiteral("Proxy host enabled"));
    QCOMPARE(m_fake->hostObject(2)->value(QStringLiteral("enabled")), QJsonValue(true));

    // A stale copy that still shows host 1 enabled asks to disable it again; the server refuses.
    ProxyHost stale = serverHost(1, QStringLiteral("a.example.test"), true);
    const QList<ProxyHost> hosts = m_store->hosts();
    NORVANE_AWAIT(m_store->toggle(stale));
    QCOMPARE(m_fake->requests().last().path(), QStringLiteral("/api/nginx/proxy-hosts/1/disable"));
    QCOMPARE(m_store->error(), httpMessage(400));
    QCOMPARE(m_store->hosts(), hosts);
    QCOMPARE(m_store->activity().size(), 3);
    QCOMPARE(m_fake->requests().size(), 3); // no reloads
}

void TestProxyServerChanges::deleteRemovesEveryCopy()
{
    connectStore();
    NORVANE_AWAIT(m_store->deleteHost(m_store->hosts().at(1)));
    QCOMPARE(m_fake->requests().size(), 1);
    QCOMPARE(m_fake->requests().first().method, QByteArray("DELETE"));
    QCOMPARE(m_fake->requests().first().path(), QStringLiteral("/api/nginx/proxy-hosts/2"));
    QCOMPARE(m_store->hosts().size(), 1);
    QCOMPARE(m_store->hosts().first().id, qint64(1));
    QCOMPARE(m_store->activity().first().title, QStringLiteral("Proxy host deleted"));
    QCOMPARE(m_store->activity().first().detail, QStringLiteral("b.example.test"));
    QVERIFY(!m_fake->hostObject(2));
    QVERIFY(m_store->error().isEmpty());
}

void TestProxyServerChanges::toggleAndDeleteFailures_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("toggling"); // else deleting
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("expected");
    const int v211 = int(FakeProxyManager::Version::V2_11);
    const int v212 = int(FakeProxyManager::Version::V2_12);
    const int v215 = int(FakeProxyManager::Version::V2_15);
    QTest::newRow("toggle answered 500") << v215 << true << "500" << httpMessage(500);
    QTest::newRow("toggle, expired token 2.15") << v215 << true << "expired" << sessionMessage;
    QTest::newRow("toggle, expired token 2.11") << v211 << true << "expired" << sessionMessage;
    QTest::newRow("delete of a missing host, 2.15") << v215 << false << "gone" << httpMessage(404);
    QTest::newRow("delete of a missing host, 2.12") << v212 << false << "gone" << httpMessage(404);
    QTest::newRow("delete of a missing host, 2.11") << v211 << false << "gone" << httpMessage(500);
    QTest::newRow("delete, expired token 2.15") << v215 << false << "expired" << sessionMessage;
}

void TestProxyServerChanges::toggleAndDeleteFailures()
{
    QFETCH(int, version);
    QFETCH(bool, toggling);
    QFETCH(QString, fault);
    QFETCH(QString, expected);
    connectStore(FakeProxyManager::Version(version));
    const ProxyHost target = m_store->hosts().at(0);
    if (fault == QLatin1StringView("500")) {
        m_fake->setResponse("POST", QStringLiteral("nginx/proxy-hosts/1/disable"),
                            CannedResponse{ 500, R"({"error":{"code":500,"message":"Internal Error"}})", {} });
    } else if (fault == QLatin1StringView("expired")) {
        m_fake->expireTokens();
    } else {
        // Someone else deleted it on the server first.
        auto other = std::make_unique<ProxyStore>(m_settings.get());
        NORVANE_AWAIT(
            other->connect(m_fake->baseURL(), QStringLiteral("admin@example.com"), QStringLiteral("changeme"), false));
        NORVANE_AWAIT(other->deleteHost(target));
        QVERIFY(!m_fake->hostObject(1));
        m_fake->clearRequests();
    }
    const QList<ProxyHost> hosts = m_store->hosts();
    const QList<ActivityEntry> activity = m_store->activity();
    QSignalSpy hostsChanged(m_store.get(), &ProxyStore::hostsChanged);
    QSignalSpy activityChanged(m_store.get(), &ProxyStore::activityChanged);

    if (toggling)
        NORVANE_AWAIT(m_store->toggle(target));
    else
        NORVANE_AWAIT(m_store->deleteHost(target));
    QCOMPARE(m_store->error(), expected);
    QCOMPARE(m_store->hosts(), hosts);
    QCOMPARE(m_store->activity().size(), activity.size());
    QCOMPARE(m_store->activity().first().id, activity.first().id);
    QCOMPARE(hostsChanged.size(), 0);
    QCOMPARE(activityChanged.size(), 0);
    QCOMPARE(m_fake->requests().size(), 1);
}

void TestProxyServerChanges::changesIgnoreBusyAndKeepDemoDataOnDisk()
{
    // A demo change first, so the demo workspace on disk has something to keep.
    NORVANE_AWAIT(m_store->toggle(ProxyHost::examples().at(0)));
    const QByteArray demoHosts = m_settings->value(QStringLiteral("demoHosts")).toByteArray();
    QVERIFY(!demoHosts.isEmpty());
    connectStore();

    // A refresh held at the server keeps the store busy; host changes go ahead regardless.
    m_fake->setHolding(true);
    QCoro::Task<> refreshing = m_store->refresh();
    QVERIFY(m_store->isBusy());
    QTRY_COMPARE(m_fake->heldCount(), 2); // both lists
    m_fake->setHolding(false);
    NORVANE_AWAIT(m_store->toggle(m_store->hosts().at(0)));
    QVERIFY(m_store->error().isEmpty());
    QCOMPARE(m_store->hosts().at(0).enabled, false);
    QVERIFY(m_store->isBusy());
    m_fake->releaseHeld();
    NORVANE_AWAIT(std::move(refreshing));
    QVERIFY(!m_store->isBusy());

    NORVANE_AWAIT(m_store->save(serverHost(0, QStringLiteral("c.example.test"), true), true));
    NORVANE_AWAIT(m_store->deleteHost(m_store->hosts().at(1)));
    QVERIFY(m_store->error().isEmpty());
    QCOMPARE(m_settings->value(QStringLiteral("demoHosts")).toByteArray(), demoHosts);
}

QTEST_GUILESS_MAIN(TestProxyServerChanges)
#include "tst_proxyserverchanges.moc"
