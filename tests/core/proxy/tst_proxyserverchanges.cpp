/*
 * Checks what the proxy store sends to a server when hosts are created, edited, toggled or
 * deleted, and what it shows afterwards. Each test starts with a fresh fixture holding a fake
 * server with two hosts, and nearly all then connect the store to it in a chosen server version.
 * The store is driven through its coroutines, and the result is read from four places: the
 * requests the fake recorded, the objects it holds, the store's host list and activity, and its
 * error text. Request counts are exact, so they start from zero only because connecting ends by
 * clearing the record. Tests with a _data twin run once per row, each time on a new fixture.
 */
#include "common/httpsession.h"
#include "fakeproxymanager.h"
#include "proxy/proxystore.h"
#include "proxy/proxytransport.h"
#include "proxytestsupport.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace norvane;
using namespace Qt::StringLiterals;
using norvane::test::CannedResponse;
using norvane::test::FakeProxyManager;
using norvane::test::httpMessage;
using norvane::test::RecordedRequest;
using norvane::test::sessionMessage;

namespace {

// Builds a host with a certificate and every TLS and security switch set here turned on, so a test
// can see a switch being turned off. The port follows the id, which keeps hosts apart: id 1 gives
// 8001, id 77 gives 8077. Tests pass id 0 for a host the server has yet to number. Fields not set
// here, such as HSTS, caching and locations, keep their defaults.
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

// Sorting makes the comparison one of key sets: a missing or an extra key fails a test, a
// different order does not.
QStringList sortedKeys(const QJsonObject& object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

// Twelve keys, without the newer ones. The create test adds five more to reach the seventeen its
// name speaks of, so a key added here changes that total too.
const QStringList hostKeys = [] {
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

// Qt Test runs the private slots as tests, apart from init and cleanup, which it calls around
// every test and every data row, and the _data slots, which fill the table for the slot of the
// same name. A helper such as connectStore therefore has to stay outside the slots section, or it
// would be run as a test itself.
class TestProxyServerChanges : public test::ProxyStoreTest
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void createSendsSeventeenKeysAndAppendsServerCopy_data();
    void createSendsSeventeenKeysAndAppendsServerCopy();
    void updateSendsChangedKeysAndReplacesById();
    void saveFailuresReachCallerOnly_data();
    void saveFailuresReachCallerOnly();
    void toggleFollowsGivenHostsFlag();
    void deleteRemovesEveryCopy();
    void toggleAndDeleteFailures_data();
    void toggleAndDeleteFailures();
    void changesIgnoreBusyAndKeepDemoDataOnDisk();
    void staleCopyEditKeepsTheOtherClientsEnabled_data();
    void staleCopyEditKeepsTheOtherClientsEnabled();
    void unchangedSaveSendsNothing_data();
    void unchangedSaveSendsNothing();
    void eachNewerFieldIsSentOnlyWhenChanged_data();
    void eachNewerFieldIsSentOnlyWhenChanged();
    void certificateLessBody_data();
    void certificateLessBody();
    void theServersMessageReachesTheUser_data();
    void theServersMessageReachesTheUser();
    void nginxRefusalIsToldAfterSaveAndEnable_data();
    void nginxRefusalIsToldAfterSaveAndEnable();
    void namesAreSortedAndHostsOrderedByThem();

private:
    void connectStore(FakeProxyManager::Version version = FakeProxyManager::Version::V2_15);
};

// Leaves the store made but not connected, still on its demo data; a test that wants the server
// calls connectStore. One host is enabled and the other disabled, so both directions of a toggle
// can be tried without preparing anything.
void TestProxyServerChanges::init()
{
    QVERIFY(openFixture());
    // Both hosts below carry certificateId 1, so a certificate is put on the server before them.
    m_fake->addCertificate(QStringLiteral("Wildcard"), { QStringLiteral("*.example.test") },
                           QStringLiteral("letsencrypt"), QStringLiteral("2027-03-01 10:00:00"));
    m_fake->addHost(serverHost(1, QStringLiteral("a.example.test"), true));
    m_fake->addHost(serverHost(2, QStringLiteral("b.example.test"), false));
    makeStore();
}

// Qt Test calls this after a failed test as well, so no fixture is left open for the next row.
void TestProxyServerChanges::cleanup()
{
    closeFixture();
}

// The version is set before connecting, so that the login and the first load are already answered
// the way that version does.
void TestProxyServerChanges::connectStore(FakeProxyManager::Version version)
{
    m_fake->setVersion(version);
    NORVANE_AWAIT(
        m_store->connect(m_fake->baseURL(), QStringLiteral("admin@example.com"), QStringLiteral("changeme"), false));
    QVERIFY(!m_store->isDemo());
    // Drops the login and the loading of the lists from the record. Tests can then count from zero
    // and take requests().first() as the first request of the change itself.
    m_fake->clearRequests();
}

void TestProxyServerChanges::createSendsSeventeenKeysAndAppendsServerCopy_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("2.11 (answers with 0/1)") << int(FakeProxyManager::Version::V2_11);
    QTest::newRow("2.12 (keeps TLS switches as sent with certificate 0)") << int(FakeProxyManager::Version::V2_12);
    QTest::newRow("2.15") << int(FakeProxyManager::Version::V2_15);
}

void TestProxyServerChanges::createSendsSeventeenKeysAndAppendsServerCopy()
{
    QFETCH(int, version);
    connectStore(FakeProxyManager::Version(version));
    // The id 77 is the client's own invention. It must not be sent, and the server's id has to
    // take its place in the list.
    ProxyHost fresh = serverHost(77, QStringLiteral("new.example.test"), true);
    fresh.certificateId = 0; // no certificate: the body itself turns forced TLS and HTTP/2 off
    fresh.advancedConfig = QStringLiteral("# custom");
    NORVANE_AWAIT(m_store->save(fresh, true));

    // No reload afterwards; the new host is read back once, as a create's answer has no word of nginx yet.
    QCOMPARE(m_fake->requests().size(), 2);
    const RecordedRequest& request = m_fake->requests().first();
    // The new host is last either way: it is appended, and its name also sorts after
    // a.example.test and b.example.test.
    const qint64 created = m_store->hosts().last().id;
    QCOMPARE(m_fake->requests().last().method, QByteArray("GET"));
    QCOMPARE(m_fake->requests().last().path(), QStringLiteral("/api/nginx/proxy-hosts/%1").arg(created));
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path(), QStringLiteral("/api/nginx/proxy-hosts"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    const QJsonObject body = request.json();
    QStringList expectedKeys = hostKeys;
    expectedKeys << QStringLiteral("locations") << QStringLiteral("meta") << QStringLiteral("caching_enabled")
                 << QStringLiteral("hsts_enabled") << QStringLiteral("hsts_subdomains");
    expectedKeys.sort();
    // An exact match, so it also proves that trust_forwarded_proto is not sent when the host
    // leaves it unset, even to 2.15, which answers with that field.
    QCOMPARE(sortedKeys(body), expectedKeys);
    QVERIFY(!body.contains(QStringLiteral("id")));
    QCOMPARE(body.value(QStringLiteral("locations")), QJsonValue(QJsonArray()));
    QCOMPARE(body.value(QStringLiteral("meta")), QJsonValue(QJsonObject()));
    QCOMPARE(body.value(QStringLiteral("caching_enabled")), QJsonValue(false));
    QCOMPARE(body.value(QStringLiteral("hsts_enabled")), QJsonValue(false));
    QCOMPARE(body.value(QStringLiteral("hsts_subdomains")), QJsonValue(false));
    // The host was given with both switches on. They go out as false because certificateId is 0.
    QCOMPARE(body.value(QStringLiteral("ssl_forced")), QJsonValue(false));
    QCOMPARE(body.value(QStringLiteral("http2_support")), QJsonValue(false));
    QCOMPARE(body.value(QStringLiteral("domain_names")), QJsonValue(QJsonArray{ QStringLiteral("new.example.test") }));

    // The list shows the server's copy: its id and its rewrite.
    QCOMPARE(m_store->hosts().size(), 3);
    // Start from what was asked for and apply only what may differ. With hosts 1 and 2 already
    // there the server gives id 3, while the port stays 8077, made from the id 77 the client used.
    ProxyHost expected = fresh;
    expected.id = 3;
    expected.sslForced = false;
    expected.http2Support = false;
    // A server with the field answers with it.
    if (FakeProxyManager::Version(version) == FakeProxyManager::Version::V2_15)
        expected.trustForwardedProto = false;
    QCOMPARE(m_store->hosts().last(), expected);
    // One entry is there once the store is connected, and the create adds the second. New entries
    // go to the front, hence first() below.
    QCOMPARE(m_store->activity().size(), 2);
    QCOMPARE(m_store->activity().first().title, QStringLiteral("Proxy host created"));
    QCOMPARE(m_store->activity().first().detail, QStringLiteral("new.example.test"));
    QVERIFY(m_store->error().isEmpty());
}

void TestProxyServerChanges::updateSendsChangedKeysAndReplacesById()
{
    connectStore();
    ProxyHost edited = m_store->hosts().at(0);
    edited.forwardPort = 9443;
    edited.forwardScheme = QStringLiteral("https");
    edited.domainNames = { QStringLiteral("renamed.example.test") };
    // Created after connecting, so the signals of the first load are not counted; the save alone
    // must emit exactly one.
    QSignalSpy hosts(m_store.get(), &ProxyStore::hostsChanged);
    // No earlier copy is given, so the store compares with the host of the same id in its own
    // list. Three properties differ, which makes three keys.
    NORVANE_AWAIT(m_store->save(edited, false));

    // Unlike a create, an update is not followed by a read: the answer to the PUT is enough to
    // replace the host.
    QCOMPARE(m_fake->requests().size(), 1);
    const RecordedRequest& request = m_fake->requests().first();
    QCOMPARE(request.method, QByteArray("PUT"));
    QCOMPARE(request.path(), QStringLiteral("/api/nginx/proxy-hosts/1"));
    QCOMPARE(sortedKeys(request.json()), QStringList({ u"domain_names"_s, u"forward_port"_s, u"forward_scheme"_s }));
    QCOMPARE(request.json().value(QStringLiteral("forward_port")).toInteger(), qint64(9443));
    QCOMPARE(m_store->hosts().size(), 2);
    // The host is replaced where it stands. By name, renamed.example.test would come after
    // b.example.test, yet index 0 still holds it, as a save does not order the list again.
    QCOMPARE(m_store->hosts().at(0), edited);
    QCOMPARE(hosts.size(), 1);
    QCOMPARE(m_store->activity().first().title, QStringLiteral("Proxy host updated"));
    QCOMPARE(m_store->activity().first().detail, QStringLiteral("renamed.example.test"));
    QCOMPARE(m_fake->hostObject(1)->value(QStringLiteral("forward_port")).toInteger(), qint64(9443));
}

// An empty expected text stands for a failure whose wording is left open, checked only for being
// there and for not being the generic status message.
void TestProxyServerChanges::saveFailuresReachCallerOnly_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("fault"); // what goes wrong
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<QString>("expected");
    const int v215 = int(FakeProxyManager::Version::V2_15);
    const int v212 = int(FakeProxyManager::Version::V2_12);
    // Host 1 is a.example.test, so the clash exists only if case is ignored. The message has to
    // repeat the name as it was typed, with the capital A.
    QTest::newRow("duplicate domain") << v215 << "duplicate" << true << u"A.example.test is already in use"_s;
    QTest::newRow("host gone on the server")
        << v215 << "gone" << false << u"This proxy host no longer exists on the server."_s;
    QTest::newRow("expired token, 2.15") << v215 << "expired" << false << sessionMessage;
    QTest::newRow("expired token, 2.12") << v212 << "expired" << true << sessionMessage;
    // The status is 201 and the body is valid JSON, but not an object a host could be read from.
    // Success by status alone must not add anything to the list.
    QTest::newRow("answer is not a host") << v215 << "garbage" << true << QString();
}

void TestProxyServerChanges::saveFailuresReachCallerOnly()
{
    QFETCH(int, version);
    QFETCH(QString, fault);
    QFETCH(bool, isNew);
    QFETCH(QString, expected);
    connectStore(FakeProxyManager::Version(version));
    // The update rows use host 2, taken from the store, so the edited copy differs from the known
    // one only in what is changed below.
    ProxyHost host = isNew ? serverHost(0, QStringLiteral("c.example.test"), true) : m_store->hosts().at(1);
    if (fault == QLatin1StringView("duplicate"))
        host.domainNames = { QStringLiteral("A.example.test") };
    else if (fault == QLatin1StringView("gone"))
        host.id = 999;
    else if (fault == QLatin1StringView("expired"))
        m_fake->expireTokens();
    else
        m_fake->setResponse("POST", QStringLiteral("nginx/proxy-hosts"), CannedResponse{ 201, "true", {} });
    // An update with nothing changed would send nothing at all.
    if (!isNew)
        ++host.forwardPort;
    // Taken after the fault is set up and just before the save, so that a difference afterwards
    // can only come from the failed save.
    const QList<ProxyHost> hosts = m_store->hosts();
    const QList<ActivityEntry> activity = m_store->activity();

    // failureOf runs the save to its end and gives the text of its failure, or an empty string
    // when it succeeded; the nginx test relies on the latter.
    const QString failure = test::failureOf(m_store->save(host, isNew));
    QVERIFY(!failure.isEmpty());
    if (expected.isEmpty())
        QVERIFY(!failure.startsWith(QLatin1StringView("The server returned")));
    else
        QCOMPARE(failure, expected);
    QCOMPARE(m_store->hosts(), hosts);
    QCOMPARE(m_store->activity().size(), activity.size());
    // A failed save belongs to whoever called it, who still has the edited host at hand. The
    // store's own error text is used for toggle and delete, so the same failure must not turn up
    // there too.
    QVERIFY(m_store->error().isEmpty());
    // The save is tried once: no retry, no reload and no reading back after a failure.
    QCOMPARE(m_fake->requests().size(), 1);
}

// The direction of a toggle comes from the enabled flag of the host passed in, not from the
// store's current copy: true asks for disable, false for enable. The last part depends on this, as
// it passes a copy that is out of date.
void TestProxyServerChanges::toggleFollowsGivenHostsFlag()
{
    connectStore();
    NORVANE_AWAIT(m_store->toggle(m_store->hosts().at(0)));
    QCOMPARE(m_fake->requests().last().path(), QStringLiteral("/api/nginx/proxy-hosts/1/disable"));
    QCOMPARE(m_store->hosts().at(0).enabled, false);
    QCOMPARE(m_store->activity().first().title, QStringLiteral("Proxy host disabled"));
    QCOMPARE(m_store->activity().first().detail, QStringLiteral("a.example.test"));

    NORVANE_AWAIT(m_store->toggle(m_store->hosts().at(1)));
    QCOMPARE(m_fake->requestsTo("POST", QStringLiteral("nginx/proxy-hosts/2/enable")).size(), 1);
    // An enable is answered with a bare `true`: the host itself says whether nginx took it.
    QCOMPARE(m_fake->requests().last().path(), QStringLiteral("/api/nginx/proxy-hosts/2"));
    QCOMPARE(m_store->hosts().at(1).enabled, true);
    QCOMPARE(m_store->activity().first().title, QStringLiteral("Proxy host enabled"));
    QCOMPARE(m_fake->hostObject(2)->value(QStringLiteral("enabled")), QJsonValue(true));

    // A stale copy that still shows host 1 enabled asks to disable it again; the server refuses.
    ProxyHost stale = serverHost(1, QStringLiteral("a.example.test"), true);
    const QList<ProxyHost> hosts = m_store->hosts();
    NORVANE_AWAIT(m_store->toggle(stale));
    QCOMPARE(m_fake->requestsTo("POST", QStringLiteral("nginx/proxy-hosts/1/disable")).size(), 2);
    // The host is read back: it is there, disabled as asked, so nothing is wrong.
    QCOMPARE(m_fake->requests().last().path(), QStringLiteral("/api/nginx/proxy-hosts/1"));
    QCOMPARE(m_store->error(), QString());
    QCOMPARE(m_store->hosts(), hosts);
    // One entry from before, one for the disable and one for the enable. The refused disable
    // changed nothing, so it adds none.
    QCOMPARE(m_store->activity().size(), 3);
    // One request for the first disable, two for the enable with its read, and two for the refused
    // disable with its read.
    QCOMPARE(m_fake->requests().size(), 5); // no reloads
}

void TestProxyServerChanges::deleteRemovesEveryCopy()
{
    connectStore();
    NORVANE_AWAIT(m_store->deleteHost(m_store->hosts().at(1)));
    // The host leaves the list on the strength of the DELETE's answer alone; the lists are not
    // loaded again.
    QCOMPARE(m_fake->requests().size(), 1);
    QCOMPARE(m_fake->requests().first().method, QByteArray("DELETE"));
    QCOMPARE(m_fake->requests().first().path(), QStringLiteral("/api/nginx/proxy-hosts/2"));
    QCOMPARE(m_store->hosts().size(), 1);
    QCOMPARE(m_store->hosts().first().id, qint64(1));
    QCOMPARE(m_store->activity().first().title, QStringLiteral("Proxy host deleted"));
    // The activity entry has to carry the name itself, since the host it speaks of can no longer
    // be looked up.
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
    // A 500 adds the question whether the token still holds and, from a server of unknown version, reading the
    // host back (2.11 refuses a missing host's change alike); a host deleted elsewhere: see tst_proxykinds.
    QTest::addColumn<int>("requests");
    const int v211 = int(FakeProxyManager::Version::V2_11);
    const int v215 = int(FakeProxyManager::Version::V2_15);
    // The three requests are the POST, the question about the token and the reading back of the
    // host.
    QTest::newRow("toggle answered 500") << v215 << true << "500" << u"Internal Error"_s << 3;
    // An expired token settles the matter at once: one request, and neither a retry nor a read
    // after it.
    QTest::newRow("toggle, expired token 2.15") << v215 << true << "expired" << sessionMessage << 1;
    QTest::newRow("toggle, expired token 2.11") << v211 << true << "expired" << sessionMessage << 1;
    QTest::newRow("delete, expired token 2.15") << v215 << false << "expired" << sessionMessage << 1;
}

void TestProxyServerChanges::toggleAndDeleteFailures()
{
    QFETCH(int, version);
    QFETCH(bool, toggling);
    QFETCH(QString, fault);
    QFETCH(QString, expected);
    QFETCH(int, requests);
    connectStore(FakeProxyManager::Version(version));
    // Host 1 is enabled, so toggling it asks for disable, the very path the canned 500 below is
    // set for.
    const ProxyHost target = m_store->hosts().at(0);
    if (fault == QLatin1StringView("500")) {
        m_fake->setResponse("POST", QStringLiteral("nginx/proxy-hosts/1/disable"),
                            CannedResponse{ 500, R"({"error":{"code":500,"message":"Internal Error"}})", {} });
    } else {
        m_fake->expireTokens();
    }
    const QList<ProxyHost> hosts = m_store->hosts();
    const QList<ActivityEntry> activity = m_store->activity();
    // Both spies start after connecting. They must stay at zero, because a refused change may not
    // even flicker in the list, for example by being shown first and taken back later.
    QSignalSpy hostsChanged(m_store.get(), &ProxyStore::hostsChanged);
    QSignalSpy activityChanged(m_store.get(), &ProxyStore::activityChanged);

    if (toggling)
        NORVANE_AWAIT(m_store->toggle(target));
    else
        NORVANE_AWAIT(m_store->deleteHost(target));
    QCOMPARE(m_store->error(), expected);
    QCOMPARE(m_store->hosts(), hosts);
    QCOMPARE(m_store->activity().size(), activity.size());
    // The size alone would miss an entry that was added while an old one was dropped; the same id
    // at the front rules that out.
    QCOMPARE(m_store->activity().first().id, activity.first().id);
    QCOMPARE(hostsChanged.size(), 0);
    QCOMPARE(activityChanged.size(), 0);
    QCOMPARE(m_fake->requests().size(), requests);
}

// Covers two rules on one path: a running refresh does not block host changes, and changes made on
// a server never touch the demo hosts kept in the settings.
void TestProxyServerChanges::changesIgnoreBusyAndKeepDemoDataOnDisk()
{
    // A demo change first, so the demo workspace on disk has something to keep.
    NORVANE_AWAIT(m_store->toggle(ProxyHost::examples().at(0)));
    // The raw bytes are compared at the end, so even rewriting the demo hosts in another form
    // would be noticed.
    const QByteArray demoHosts = m_settings->value(QStringLiteral("demoHosts")).toByteArray();
    QVERIFY(!demoHosts.isEmpty());
    connectStore();

    // A refresh held at the server keeps the store busy; host changes go ahead regardless.
    m_fake->setHolding(true);
    // A QCoro task starts running when it is called, not when it is awaited, so the store is busy
    // right away. The task is kept in a variable and awaited further down, once the held answers
    // are let go.
    QCoro::Task<> refreshing = m_store->refresh();
    QVERIFY(m_store->isBusy());
    QTRY_COMPARE(m_fake->heldCount(), 2); // both lists
    // Stops holding new requests only; the two already held stay held until releaseHeld. Without
    // this the toggle below would be held as well and never finish.
    m_fake->setHolding(false);
    NORVANE_AWAIT(m_store->toggle(m_store->hosts().at(0)));
    QVERIFY(m_store->error().isEmpty());
    QCOMPARE(m_store->hosts().at(0).enabled, false);
    // Still busy, which proves that the toggle went through while the refresh was waiting and not
    // after it.
    QVERIFY(m_store->isBusy());
    m_fake->releaseHeld();
    NORVANE_AWAIT(std::move(refreshing));
    QVERIFY(!m_store->isBusy());

    // A create and a delete follow, so that all of toggle, save and delete have run before the
    // demo bytes are compared.
    NORVANE_AWAIT(m_store->save(serverHost(0, QStringLiteral("c.example.test"), true), true));
    NORVANE_AWAIT(m_store->deleteHost(m_store->hosts().at(1)));
    QVERIFY(m_store->error().isEmpty());
    QCOMPARE(m_settings->value(QStringLiteral("demoHosts")).toByteArray(), demoHosts);
}

namespace {
// The version column with one row per server version, for tests whose expectations hold in all
// three or are worked out from the version inside the test.
void addVersions()
{
    QTest::addColumn<int>("version");
    QTest::newRow("2.11") << int(FakeProxyManager::Version::V2_11);
    QTest::newRow("2.12") << int(FakeProxyManager::Version::V2_12);
    QTest::newRow("2.15") << int(FakeProxyManager::Version::V2_15);
}

// A request straight to the fake, past the store, as another client or the server's own UI would send it.
QByteArray sendDirectly(FakeProxyManager& fake, const QByteArray& method, const QString& path,
                        std::optional<QJsonObject> body)
{
    // Uses a token and a session of its own, so nothing of the store's login is involved and the
    // store does not learn of the change. The fake sees these requests like any other, which is
    // why callers clear the record before they count.
    auto [answer, failure] = test::resultOf(ProxyTransport::request(
        path, method, std::move(body), fake.apiUrl(), fake.issueToken(), std::make_shared<HttpSession>()));
    // Gives the server's body, or the failure text if the request failed. The tests here leave it
    // unread and look at the fake's object instead.
    return failure.isEmpty() ? answer.value_or(QByteArray()) : failure.toUtf8();
}
} // namespace

void TestProxyServerChanges::staleCopyEditKeepsTheOtherClientsEnabled_data()
{
    addVersions();
}

// The list was loaded, another client disabled the host, then a port change was saved here from the old copy.
void TestProxyServerChanges::staleCopyEditKeepsTheOtherClientsEnabled()
{
    QFETCH(int, version);
    connectStore(FakeProxyManager::Version(version));
    // The copy the editor would hold: enabled is true in it and stays so, whatever happens on the
    // server from here on.
    const ProxyHost opened = m_store->hosts().at(0);
    QVERIFY(opened.enabled);
    sendDirectly(*m_fake, "POST", QStringLiteral("nginx/proxy-hosts/1/disable"), std::nullopt);
    QCOMPARE(m_fake->hostObject(1)->value(QStringLiteral("enabled")), QJsonValue(false));
    m_fake->clearRequests();

    ProxyHost edited = opened;
    edited.forwardPort = 9090;
    // The third argument is the copy the edit began from. Only fields in which the two differ are
    // sent: the port goes from 8001 to 9090, while enabled is true in both and stays out. Sending
    // the whole host would switch it on again against the other client's wish.
    NORVANE_AWAIT(m_store->save(edited, false, opened));

    const QList<RecordedRequest> puts = m_fake->requestsTo("PUT", QStringLiteral("nginx/proxy-hosts/1"));
    QCOMPARE(puts.size(), 1);
    QCOMPARE(sortedKeys(puts.first().json()), QStringList{ u"forward_port"_s });
    QCOMPARE(m_fake->hostObject(1)->value(QStringLiteral("enabled")), QJsonValue(false));
    QCOMPARE(m_fake->hostObject(1)->value(QStringLiteral("forward_port")).toInteger(), qint64(9090));
    // The list shows the server's answer: the other client's disable included.
    QCOMPARE(m_store->hosts().at(0).forwardPort, 9090);
    QVERIFY(!m_store->hosts().at(0).enabled);
}

void TestProxyServerChanges::unchangedSaveSendsNothing_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<bool>("withCopy"); // the editor's copy given, or the store's own copy compared with
    QTest::newRow("2.11") << int(FakeProxyManager::Version::V2_11) << false << true;
    QTest::newRow("2.12") << int(FakeProxyManager::Version::V2_12) << false << true;
    QTest::newRow("2.15") << int(FakeProxyManager::Version::V2_15) << false << true;
    QTest::newRow("2.15, the store's copy") << int(FakeProxyManager::Version::V2_15) << false << false;
    // The version 0 is never used, as the demo rows do not connect.
    QTest::newRow("demo") << 0 << true << true;
    QTest::newRow("demo, the store's copy") << 0 << true << false;
}

// Saving without a change must leave no trace: no request, no signal, no activity entry and no
// write of the demo hosts. The demo rows matter because there is no request to miss there; only
// the other checks can tell that nothing happened.
void TestProxyServerChanges::unchangedSaveSendsNothing()
{
    QFETCH(int, version);
    QFETCH(bool, demo);
    QFETCH(bool, withCopy);
    if (!demo)
        connectStore(FakeProxyManager::Version(version));
    const QByteArray demoHosts = m_settings->value(QStringLiteral("demoHosts")).toByteArray();
    // On a server this is host 2; in the demo rows it is the second example host.
    const ProxyHost opened = m_store->hosts().at(1);
    const QList<ProxyHost> hosts = m_store->hosts();
    const QList<ActivityEntry> activity = m_store->activity();
    QSignalSpy hostsChanged(m_store.get(), &ProxyStore::hostsChanged);

    if (withCopy)
        NORVANE_AWAIT(m_store->save(opened, false, opened));
    else
        NORVANE_AWAIT(m_store->save(opened, false));
    QVERIFY(m_fake->requests().isEmpty());
    QCOMPARE(m_store->hosts(), hosts);
    QCOMPARE(m_store->activity().size(), activity.size());
    QCOMPARE(hostsChanged.size(), 0);
    QVERIFY(m_store->error().isEmpty());
    QCOMPARE(m_settings->value(QStringLiteral("demoHosts")).toByteArray(), demoHosts);
}

void TestProxyServerChanges::eachNewerFieldIsSentOnlyWhenChanged_data()
{
    QTest::addColumn<QString>("key");
    for (const char* key : { "caching_enabled", "hsts_enabled", "hsts_subdomains", "trust_forwarded_proto", "locations",
                             "access_list_id", "advanced_config" })
        QTest::newRow(key) << QString::fromLatin1(key);
}

// The fields the host editor's tabs added are compared as the others are: one changed, one key sent.
void TestProxyServerChanges::eachNewerFieldIsSentOnlyWhenChanged()
{
    QFETCH(QString, key);
    // Added before connecting, so that the list exists when the store loads. Only the
    // access_list_id row uses its id.
    const qint64 list
        = m_fake->objects().add(test::FakeNginxObjects::Kind::AccessLists,
                                { { u"name"_s, u"Office"_s }, { u"satisfy_any"_s, false }, { u"pass_auth"_s, false } });
    connectStore();
    // Turning on subdomains alone would not last on the server, so HSTS is saved first as a step
    // of its own. The record is cleared afterwards, as the count below expects a single PUT.
    if (key == u"hsts_subdomains"_s) {
        // The server keeps HSTS subdomains only beside HSTS.
        ProxyHost strict = m_store->hosts().at(0);
        strict.hstsEnabled = true;
        NORVANE_AWAIT(m_store->save(strict, false, m_store->hosts().at(0)));
        m_fake->clearRequests();
    }
    // Taken after the HSTS step; an earlier copy would differ in hsts_enabled too and send two
    // keys.
    const ProxyHost opened = m_store->hosts().at(0);
    // The field is optional and filled only by a server that has it. The default version here is
    // 2.15, which does, and the row that flips the value reads through the optional.
    QVERIFY(opened.trustForwardedProto.has_value());
    ProxyHost edited = opened;
    if (key == u"caching_enabled"_s)
        edited.cachingEnabled = true;
    else if (key == u"hsts_enabled"_s)
        edited.hstsEnabled = true;
    else if (key == u"hsts_subdomains"_s)
        edited.hstsSubdomains = true;
    else if (key == u"trust_forwarded_proto"_s)
        edited.trustForwardedProto = !*opened.trustForwardedProto;
    else if (key == u"access_list_id"_s)
        edited.accessListId = list;
    else if (key == u"advanced_config"_s)
        edited.advancedConfig = u"proxy_buffering off;"_s;
    else {
        ProxyLocation location;
        location.path = u"/api"_s;
        location.forwardHost = u"10.0.0.7"_s;
        location.forwardPort = 9000;
        edited.locations = { location };
    }
    NORVANE_AWAIT(m_store->save(edited, false, opened));

    const QList<RecordedRequest> puts = m_fake->requestsTo("PUT", QStringLiteral("nginx/proxy-hosts/1"));
    QCOMPARE(puts.size(), 1);
    QCOMPARE(sortedKeys(puts.first().json()), QStringList{ key });
    // The whole host is compared, so the answer must bring back the changed field and leave all
    // others as they were.
    QCOMPARE(m_store->hosts().at(0), edited);
    // Saved again from the copy now shown, nothing is left to send.
    m_fake->clearRequests();
    // Guards the way back: if a value read from the answer differed from what a save would write,
    // for instance in a location, this save would find a change and send it.
    NORVANE_AWAIT(m_store->save(m_store->hosts().at(0), false, m_store->hosts().at(0)));
    QVERIFY(m_fake->requests().isEmpty());
}

void TestProxyServerChanges::certificateLessBody_data()
{
    addVersions();
}

void TestProxyServerChanges::certificateLessBody()
{
    QFETCH(int, version);
    const auto dialect = FakeProxyManager::Version(version);
    connectStore(dialect);
    // What the servers do with a body that keeps the switches on beside certificate_id 0: 2.12 and later keep
    // them as sent, 2.11 clears them. Hence the body itself has to say they are off.
    QJsonObject careless{ { u"certificate_id"_s, 0 }, { u"ssl_forced"_s, true }, { u"http2_support"_s, true } };
    // Sent to host 2 so that host 1 keeps its certificate and switches for the second half of the
    // test.
    sendDirectly(*m_fake, "PUT", QStringLiteral("nginx/proxy-hosts/2"), careless);
    const bool keptAsSent = dialect != FakeProxyManager::Version::V2_11;
    QCOMPARE(m_fake->hostObject(2)->value(u"ssl_forced"_s).toBool(), keptAsSent);
    QCOMPARE(m_fake->hostObject(2)->value(u"http2_support"_s).toBool(), keptAsSent);
    m_fake->clearRequests();

    // Host 1 has a certificate with forced TLS and HTTP/2; "None" is chosen and nothing else touched.
    const ProxyHost opened = m_store->hosts().at(0);
    QVERIFY(opened.sslForced && opened.http2Support);
    ProxyHost edited = opened;
    edited.certificateId = 0;
    NORVANE_AWAIT(m_store->save(edited, false, opened));
    const QJsonObject body = m_fake->requests().first().json();
    // One edit, five keys. Choosing no certificate takes along the switches that need one,
    // including the two HSTS keys, which were off already; they are stated outright instead of
    // being left out as unchanged.
    QCOMPARE(body,
             (QJsonObject{ { u"certificate_id"_s, 0 },
                           { u"ssl_forced"_s, false },
                           { u"http2_support"_s, false },
                           { u"hsts_enabled"_s, false },
                           { u"hsts_subdomains"_s, false } }));
    for (const QString& key : { u"ssl_forced"_s, u"http2_support"_s, u"hsts_enabled"_s })
        QCOMPARE(m_fake->hostObject(1)->value(key).toBool(), false);
    QVERIFY(!m_store->hosts().at(0).sslForced);
    QVERIFY(!m_store->hosts().at(0).http2Support);
}

void TestProxyServerChanges::theServersMessageReachesTheUser_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("expected");
    const int v211 = int(FakeProxyManager::Version::V2_11);
    const int v212 = int(FakeProxyManager::Version::V2_12);
    const int v215 = int(FakeProxyManager::Version::V2_15);
    // Makes two rows for each version, six in all, whose expected text does not depend on the
    // version.
    for (auto [name, v] : { std::pair{ "2.11", v211 }, std::pair{ "2.12", v212 }, std::pair{ "2.15", v215 } }) {
        QTest::addRow("%s duplicate domain", name) << v << "duplicate" << u"b.example.test is already in use"_s;
        // The state asked for is the one the server holds: nothing to tell.
        QTest::addRow("%s disable twice", name) << v << "disable twice" << QString();
    }
    // A missing host: 2.12 and 2.15 say so with 404; 2.11 answers as for other failures ("Host is already
    // disabled", 400 or 500 "Internal Error"), and reading it back (200 {}) tells.
    const QString gone = u"This proxy host no longer exists on the server."_s;
    QTest::newRow("2.11 disable of a missing host") << v211 << "disable missing" << gone;
    QTest::newRow("2.12 update of a missing host") << v212 << "update missing" << gone;
    QTest::newRow("2.15 update of a missing host") << v215 << "update missing" << gone;
    QTest::newRow("2.11 update of a missing host") << v211 << "update missing" << gone;
    QTest::newRow("2.11 enable of a missing host") << v211 << "enable missing" << gone;
}

void TestProxyServerChanges::theServersMessageReachesTheUser()
{
    QFETCH(int, version);
    QFETCH(QString, operation);
    QFETCH(QString, expected);
    connectStore(FakeProxyManager::Version(version));
    QString shown;
    // Host 2 already has this name, and id 0 with isNew set makes it a create.
    if (operation == u"duplicate"_s) {
        ProxyHost host = serverHost(0, u"b.example.test"_s, true);
        shown = test::failureOf(m_store->save(host, true));
    } else if (operation == u"update missing"_s) {
        // The store has no host 99, so the copy to compare with is passed along. The port differs,
        // 8099 against 1, as a save without a change would never reach the server.
        ProxyHost host = serverHost(99, u"gone.example.test"_s, true);
        ProxyHost edited = host;
        edited.forwardPort = 1;
        shown = test::failureOf(m_store->save(edited, false, host));
    } else {
        // Host 2 is disabled on the server already. For "disable twice" its copy is marked enabled
        // below, so the toggle asks for a disable the server has no use for.
        ProxyHost host = operation == u"disable twice"_s ? m_store->hosts().at(1) : serverHost(99, u"x"_s, true);
        // The flag picks the direction: false only for "enable missing", which makes the toggle
        // ask for enable; the other operations get true and ask for disable.
        host.enabled = operation != u"enable missing"_s;
        NORVANE_AWAIT(m_store->toggle(host));
        // A toggle has no caller waiting for a failure, so its message is found in the store's
        // error, while the save branches above get theirs from the task.
        shown = m_store->error();
    }
    QCOMPARE(shown, expected);
}

void TestProxyServerChanges::nginxRefusalIsToldAfterSaveAndEnable_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("enabling"); // else saving
    QTest::newRow("2.11 save") << int(FakeProxyManager::Version::V2_11) << false;
    QTest::newRow("2.15 save") << int(FakeProxyManager::Version::V2_15) << false;
    QTest::newRow("2.11 enable") << int(FakeProxyManager::Version::V2_11) << true;
    QTest::newRow("2.15 enable") << int(FakeProxyManager::Version::V2_15) << true;
}

void TestProxyServerChanges::nginxRefusalIsToldAfterSaveAndEnable()
{
    QFETCH(int, version);
    QFETCH(bool, enabling);
    const QString nginxError = u"nginx: [emerg] unknown directive \"bogus\" in /data/nginx/proxy_host/%1.conf:12"_s;
    connectStore(FakeProxyManager::Version(version));
    // Enabling needs the disabled host, 2, at index 1; saving uses the enabled one, 1, at index 0.
    const qint64 id = enabling ? 2 : 1;
    // Set before the change, since the server has to have nginx's answer ready when the host is
    // enabled or saved.
    m_fake->setNginxRejects(id, nginxError.arg(id));
    if (enabling) {
        NORVANE_AWAIT(m_store->toggle(m_store->hosts().at(1)));
        QCOMPARE(m_store->activity().first().title, u"Proxy host enabled"_s);
    } else {
        const ProxyHost opened = m_store->hosts().at(0);
        ProxyHost edited = opened;
        edited.advancedConfig = u"bogus on;"_s;
        // The save counts as done: the server stored the host, so the task reports no failure and
        // the activity is written. Only the store's error tells that nginx did not take it.
        QCOMPARE(test::failureOf(m_store->save(edited, false, opened)), QString());
        QCOMPARE(m_store->activity().first().title, u"Proxy host updated"_s);
    }
    const ProxyHost stored = m_store->hosts().at(enabling ? 1 : 0);
    QVERIFY(stored.enabled);
    // Enabled and offline at once: the first is what was asked for, the second is what nginx made
    // of it.
    QVERIFY(stored.isOffline());
    QCOMPARE(stored.nginxError, nginxError.arg(id));
    QCOMPARE(m_store->error(), u"Saved, but nginx rejected the configuration: "_s + nginxError.arg(id));

    // Once nginx takes it again, the next save says nothing and the host is online.
    m_store->clearError();
    m_fake->setNginxRejects(id, QString());
    ProxyHost fixed = stored;
    fixed.advancedConfig = QString();
    // In the enable rows advancedConfig was empty from the start, so the port is the only change
    // there. Without it the save would send nothing and the old nginx error would stay.
    ++fixed.forwardPort;
    NORVANE_AWAIT(m_store->save(fixed, false, stored));
    QVERIFY(m_store->error().isEmpty());
    QVERIFY(!m_store->hosts().at(enabling ? 1 : 0).isOffline());
}

void TestProxyServerChanges::namesAreSortedAndHostsOrderedByThem()
{
    // Added to the fake third and with its names out of order, so neither the order of adding nor
    // the given order of names can pass for the sorted one.
    ProxyHost multi = serverHost(0, u"multi.example.test"_s, true);
    multi.domainNames = { u"multi.example.test"_s, u"www.multi.example.test"_s, u"m.example.test"_s };
    m_fake->addHost(multi);
    connectStore();
    QStringList firsts;
    for (const ProxyHost& host : m_store->hosts())
        firsts << host.domainNames.first();
    // The third host counts as m.example.test, its first name after sorting, although
    // multi.example.test was given first.
    QCOMPARE(firsts, (QStringList{ u"a.example.test"_s, u"b.example.test"_s, u"m.example.test"_s }));
    QCOMPARE(m_store->hosts().last().domainNames,
             (QStringList{ u"m.example.test"_s, u"multi.example.test"_s, u"www.multi.example.test"_s }));
    // A rename is sorted too, and moves the host in the list.
    const ProxyHost opened = m_store->hosts().at(0);
    ProxyHost renamed = opened;
    renamed.domainNames = { u"z.example.test"_s, u"c.example.test"_s };
    NORVANE_AWAIT(m_store->save(renamed, false, opened));
    // The save sorts the names but leaves the host at index 0.
    QCOMPARE(m_store->hosts().at(0).domainNames, (QStringList{ u"c.example.test"_s, u"z.example.test"_s }));
    // Loading the list again puts hosts in order by first name: b.example.test, c.example.test,
    // m.example.test. The renamed host thus goes from index 0 to 1.
    NORVANE_AWAIT(m_store->refresh());
    QCOMPARE(m_store->hosts().at(1).domainNames.first(), u"c.example.test"_s);
}

// Runs on a QCoreApplication, which gives the event loop the awaited tasks and network requests
// need without asking for a display. The moc include after it is required because the class with
// Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestProxyServerChanges)
#include "tst_proxyserverchanges.moc"
