// Redirection hosts, streams, 404 hosts and access lists against the fake proxy manager of each version:
// their round trips, what each version accepts, the access-list passwords that never stay anywhere, and the
// lists loading together with connect and refresh, one failing list leaving the others; and, for proxy hosts
// and certificates too, a change to an object another client deleted.

#include "fakeproxymanager.h"
#include "proxy/nginxcollection.h"
#include "proxy/proxystore.h"
#include "proxytestsupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <ctime>

using namespace norvane;
using norvane::test::CannedResponse;
using norvane::test::FakeNginxObjects;
using norvane::test::FakeProxyManager;
using norvane::test::RecordedRequest;
using ObjectKind = norvane::test::FakeNginxObjects::Kind;

namespace {

// The two passwords differ in length and first character, so the masked hints built from them
// differ as well: one character and 17 asterisks for this one, one character and 20 asterisks for
// the second. Both are distinctive enough to be searched for in logs, messages and the settings
// file without matching by chance.
const QString secret = QStringLiteral("Tr0ub4dor&3-secret");
const QString secondSecret = QStringLiteral("c0rrect-h0rse-battery");

// An object in the server's own snake_case form, without an id because the fake gives it one when
// it is added. A new object is built on each call, so a test can overwrite fields, as
// listsTravelCompressed() does with the domain name, without affecting others.
QJsonObject serverRedirection()
{
    return { { QStringLiteral("domain_names"), QJsonArray{ QStringLiteral("old.example.test") } },
             { QStringLiteral("forward_http_code"), 301 },
             { QStringLiteral("forward_scheme"), QStringLiteral("https") },
             { QStringLiteral("forward_domain_name"), QStringLiteral("new.example.test") },
             { QStringLiteral("preserve_path"), true },
             { QStringLiteral("certificate_id"), 0 },
             { QStringLiteral("ssl_forced"), false },
             { QStringLiteral("hsts_enabled"), false },
             { QStringLiteral("hsts_subdomains"), false },
             { QStringLiteral("http2_support"), false },
             { QStringLiteral("block_exploits"), true },
             { QStringLiteral("advanced_config"), QString() },
             { QStringLiteral("enabled"), true } };
}

// The incoming port doubles as the stream's name in the log, since a stream has no domain: 2222
// here is what serverLogNewestFirstWithoutSecrets() reads back as "Port 2222".
QJsonObject serverStream()
{
    return {
        { QStringLiteral("incoming_port"), 2222 },   { QStringLiteral("forwarding_host"), QStringLiteral("10.0.0.5") },
        { QStringLiteral("forwarding_port"), 22 },   { QStringLiteral("tcp_forwarding"), true },
        { QStringLiteral("udp_forwarding"), false }, { QStringLiteral("certificate_id"), 0 },
        { QStringLiteral("enabled"), true }
    };
}

// The one fixture object that starts disabled. A toggle of it is therefore an enable, and tests
// that want to disable it first switch it on in the fake.
QJsonObject serverDeadHost()
{
    return { { QStringLiteral("domain_names"), QJsonArray{ QStringLiteral("gone.example.test") } },
             { QStringLiteral("certificate_id"), 0 },
             { QStringLiteral("ssl_forced"), false },
             { QStringLiteral("hsts_enabled"), false },
             { QStringLiteral("hsts_subdomains"), false },
             { QStringLiteral("http2_support"), false },
             { QStringLiteral("advanced_config"), QString() },
             { QStringLiteral("enabled"), false } };
}

// Has no "enabled" key, in line with a kind that cannot be switched off. The user's password is
// stored on the server's side so that connectLoadsEveryList() can show that the client reads the
// user but leaves the password empty.
QJsonObject serverAccessList()
{
    return { { QStringLiteral("name"), QStringLiteral("Staff") },
             { QStringLiteral("satisfy_any"), false },
             { QStringLiteral("pass_auth"), false },
             { QStringLiteral("items"),
               QJsonArray{ QJsonObject{ { QStringLiteral("username"), QStringLiteral("alex") },
                                        { QStringLiteral("password"), secret } } } },
             { QStringLiteral("clients"),
               QJsonArray{ QJsonObject{ { QStringLiteral("directive"), QStringLiteral("allow") },
                                        { QStringLiteral("address"), QStringLiteral("10.0.0.0/8") } } } } };
}

// Maps the minor version used in the data rows to the fake's version. Every number other than 11
// and 12 ends as 2.15, so a row for a further version needs a branch here or it silently tests
// 2.15.
FakeProxyManager::Version versionOf(int number)
{
    return number == 11 ? FakeProxyManager::Version::V2_11
        : number == 12  ? FakeProxyManager::Version::V2_12
                        : FakeProxyManager::Version::V2_15;
}

// Shared by the _data slots of the tests that differ only by version. The column has to stay an
// int named "version", because each of those tests fetches it with QFETCH(int, version).
void addVersionRows()
{
    QTest::addColumn<int>("version");
    QTest::newRow("2.11") << 11;
    QTest::newRow("2.12") << 12;
    QTest::newRow("2.15") << 15;
}

// Keeps the order of the log, which is newest first. Expected lists in the tests therefore read
// backwards: the deletion that ended a round trip comes first and the creation that began it last.
QStringList activityTitles(const ProxyStore& store)
{
    QStringList titles;
    for (const ActivityEntry& entry : store.activity())
        titles << entry.title;
    return titles;
}

} // namespace

// The tests change records through the store's collections and then compare three views: what the
// collection lists, what the fake server holds, and which requests were sent. Kinds other than
// proxy hosts and certificates are recorded by the fake in a second request list, so counts that
// cover both add requestsTo() and kindRequestsTo(). Most tests begin with connectStore(), while
// the demo tests leave the store unconnected.
class TestProxyKinds : public test::ProxyStoreTest
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void connectLoadsEveryList_data() { addVersionRows(); }
    void connectLoadsEveryList();
    void redirectionHostRoundTrip_data() { addVersionRows(); }
    void redirectionHostRoundTrip();
    void streamRoundTrip_data() { addVersionRows(); }
    void streamRoundTrip();
    void deadHostRoundTrip_data() { addVersionRows(); }
    void deadHostRoundTrip();
    void accessListRoundTrip_data() { addVersionRows(); }
    void accessListRoundTrip();
    void streamCertificateOnlyWhereTheServerHasIt_data();
    void streamCertificateOnlyWhereTheServerHasIt();
    void serverRefusalReachesTheCaller();
    void deletedElsewhere_data();
    void deletedElsewhere();
    void onlyTrueConfirmsToggleAndDelete_data();
    void onlyTrueConfirmsToggleAndDelete();
    void updateSendsOnlyWhatChanged_data();
    void updateSendsOnlyWhatChanged();
    void unchangedSendsNothing_data() { updateSendsOnlyWhatChanged_data(); }
    void unchangedSendsNothing();
    void nginxVerdictAfterCreateAndUpdate_data();
    void nginxVerdictAfterCreateAndUpdate();
    void answerNotTrueIsReadBack_data();
    void answerNotTrueIsReadBack();
    void stateHeldElsewhereIsShown_data();
    void stateHeldElsewhereIsShown();
    void secondDisableNeverReachesTheServer();
    void passwordNeverStoredOrShown();
    void demoPasswordGoesNowhere();
    void refreshLoadsEveryListTogether();
    void listsTravelCompressed();
    void failingListLeavesTheOthers_data();
    void failingListLeavesTheOthers();
    void changeDuringRefreshSurvivesIt();
    void demoChangesWriteThrough();
    void serverLogNewestFirstWithoutSecrets();
    void serverLogLoadsOnDemandThenWithRefresh();
    void serverLogReadsEveryDateForm_data();
    void serverLogReadsEveryDateForm();

private:
    NginxCollectionBase* collection(const QString& kind);
    void connectStore(int version);
    // The hosts and each of the four lists asked for (and none answered while the fake holds them).
    bool everyKindAsked() const
    {
        // Adds both request lists of the fake because a path may be recorded in either. The count
        // has to be exactly one, so a list asked for twice keeps this false just like one not
        // asked for. It relies on clearRequests() having dropped the requests made by the connect.
        for (const QString& path : { QStringLiteral("nginx/proxy-hosts"), QStringLiteral("nginx/redirection-hosts"),
                                     QStringLiteral("nginx/streams"), QStringLiteral("nginx/dead-hosts"),
                                     QStringLiteral("nginx/access-lists") })
            if (m_fake->requestsTo("GET", path).size() + m_fake->kindRequestsTo("GET", path).size() != 1)
                return false;
        return true;
    }
};

// One object of each of the four kinds, each the first of its kind and so reachable as id 1, which
// many tests write into their paths. There is no proxy host and no certificate; tests that need
// one add it before they connect.
void TestProxyKinds::init()
{
    QVERIFY(openFixture());
    m_fake->objects().add(ObjectKind::RedirectionHosts, serverRedirection());
    m_fake->objects().add(ObjectKind::Streams, serverStream());
    m_fake->objects().add(ObjectKind::DeadHosts, serverDeadHost());
    m_fake->objects().add(ObjectKind::AccessLists, serverAccessList());
    makeStore();
}

void TestProxyKinds::cleanup()
{
    closeFixture();
}

// The version is set before the login, so the whole connection talks to that server. A list that
// fails to load does not fail the connect but leaves a message in error(), hence the separate
// check of it. The requests are forgotten last, so the tests count only their own. A failed check
// here returns from this helper, not from the test that called it.
void TestProxyKinds::connectStore(int version)
{
    m_fake->setVersion(versionOf(version));
    NORVANE_AWAIT(
        m_store->connect(m_fake->baseURL(), QStringLiteral("admin@example.com"), QStringLiteral("changeme"), false));
    QVERIFY(!m_store->isDemo());
    QVERIFY2(m_store->error().isEmpty(), qPrintable(m_store->error()));
    m_fake->clearRequests();
}

void TestProxyKinds::connectLoadsEveryList()
{
    QFETCH(int, version);
    connectStore(version);
    ProxyKinds& kinds = m_store->kinds();
    // The server's objects replace the demo samples; 2.11's 0/1 booleans read as booleans.
    QCOMPARE(kinds.redirectionHosts.items().size(), 1);
    const RedirectionHost& redirection = kinds.redirectionHosts.items().first();
    QCOMPARE(redirection.domainNames, QStringList{ QStringLiteral("old.example.test") });
    QCOMPARE(redirection.forwardHttpCode, 301);
    QCOMPARE(redirection.forwardScheme, QStringLiteral("https"));
    QCOMPARE(redirection.forwardDomainName, QStringLiteral("new.example.test"));
    QVERIFY(redirection.preservePath);
    QVERIFY(redirection.blockExploits);
    QVERIFY(redirection.enabled);

    QCOMPARE(kinds.streams.items().size(), 1);
    const ProxyStream& stream = kinds.streams.items().first();
    QCOMPARE(stream.incomingPort, 2222);
    QCOMPARE(stream.forwardingHost, QStringLiteral("10.0.0.5"));
    QCOMPARE(stream.forwardingPort, 22);
    QVERIFY(stream.tcpForwarding);
    QVERIFY(!stream.udpForwarding);

    QCOMPARE(kinds.deadHosts.items().size(), 1);
    QVERIFY(!kinds.deadHosts.items().first().enabled);

    QCOMPARE(kinds.accessLists.items().size(), 1);
    const AccessList& list = kinds.accessLists.items().first();
    QCOMPARE(list.name, QStringLiteral("Staff"));
    QCOMPARE(list.items.size(), 1);
    QCOMPARE(list.items.first().username, QStringLiteral("alex"));
    // The user arrives with a name only. Whatever the server sends in place of the password is not
    // kept in the record.
    QVERIFY(list.items.first().password.isEmpty());
    QCOMPARE(list.clients.size(), 1);
    QCOMPARE(list.clients.first().address, QStringLiteral("10.0.0.0/8"));
}

void TestProxyKinds::redirectionHostRoundTrip()
{
    QFETCH(int, version);
    connectStore(version);
    auto& hosts = m_store->kinds().redirectionHosts;
    // Counts one signal for each change below: create, update, disable, enable and delete, which
    // gives the five checked at the end. A change that announced itself twice, or not at all,
    // would show there.
    QSignalSpy changed(&hosts, &NginxCollectionBase::itemsChanged);

    RedirectionHost fresh;
    // The second name is only a space. It has to be dropped on the way to the server, so the
    // created record below holds one domain name, not two.
    fresh.domainNames = { QStringLiteral("www.example.test"), QStringLiteral(" ") };
    fresh.forwardHttpCode = 308;
    fresh.forwardScheme = QStringLiteral("auto");
    fresh.forwardDomainName = QStringLiteral("example.test");
    fresh.blockExploits = true;
    NORVANE_AWAIT(hosts.save(fresh, true));
    QCOMPARE(hosts.items().size(), 2);
    // A copy of the listed record, which by now carries the server's id. The later steps use that
    // id for the paths and to look the object up in the fake, also after the record has left the
    // list.
    const RedirectionHost created = hosts.items().last();
    QCOMPARE(created.domainNames, QStringList{ QStringLiteral("www.example.test") });
    QCOMPARE(created.forwardHttpCode, 308);
    QVERIFY(created.id > 0);
    // The lookup gives an empty optional for an unknown id, so it is checked before it is
    // dereferenced.
    const std::optional<QJsonObject> stored = m_fake->objects().object(ObjectKind::RedirectionHosts, created.id);
    QVERIFY(stored);
    QCOMPARE(stored->value(QStringLiteral("forward_scheme")).toString(), QStringLiteral("auto"));

    RedirectionHost edited = created;
    edited.forwardHttpCode = 302;
    edited.preservePath = false;
    NORVANE_AWAIT(hosts.save(edited, false));
    QCOMPARE(
        m_fake->objects().object(ObjectKind::RedirectionHosts, created.id)->value(QStringLiteral("forward_http_code")),
        QJsonValue(302));
    QCOMPARE(hosts.items().last().forwardHttpCode, 302);
    const QJsonObject body
        = m_fake->kindRequestsTo("PUT", QStringLiteral("nginx/redirection-hosts/%1").arg(created.id)).first().json();
    // The id travels in the path, and the enabled state has its own enable and disable requests.
    // Neither belongs in the body of an update.
    QVERIFY(!body.contains(QStringLiteral("id")));
    QVERIFY(!body.contains(QStringLiteral("enabled")));

    // The direction of a toggle comes from the record passed in: an enabled one is disabled and
    // the other way round. That is why each call takes the record from the list anew; passing
    // "created" twice would ask for the same direction both times.
    NORVANE_AWAIT(hosts.toggle(hosts.items().last()));
    QVERIFY(!hosts.items().last().enabled);
    QCOMPARE(
        m_fake->kindRequestsTo("POST", QStringLiteral("nginx/redirection-hosts/%1/disable").arg(created.id)).size(), 1);
    NORVANE_AWAIT(hosts.toggle(hosts.items().last()));
    QVERIFY(hosts.items().last().enabled);

    NORVANE_AWAIT(hosts.deleteRecord(hosts.items().last()));
    QCOMPARE(hosts.items().size(), 1);
    QVERIFY(!m_fake->objects().object(ObjectKind::RedirectionHosts, created.id));
    QVERIFY(m_store->error().isEmpty());
    QCOMPARE(changed.size(), 5);
    QCOMPARE(activityTitles(*m_store).mid(0, 5),
             (QStringList{ QStringLiteral("Redirection host deleted"), QStringLiteral("Redirection host enabled"),
                           QStringLiteral("Redirection host disabled"), QStringLiteral("Redirection host updated"),
                           QStringLiteral("Redirection host created") }));
    // The newest entry is the deletion, and its detail still names the domain although the record
    // is gone.
    QCOMPARE(m_store->activity().first().detail, QStringLiteral("www.example.test"));
}

void TestProxyKinds::streamRoundTrip()
{
    QFETCH(int, version);
    connectStore(version);
    auto& streams = m_store->kinds().streams;
    ProxyStream fresh;
    fresh.incomingPort = 5353;
    fresh.forwardingHost = QStringLiteral("10.0.0.53");
    fresh.forwardingPort = 53;
    // UDP without TCP, the reverse of the fixture's stream, so that neither flag can pass by
    // keeping a default or by being swapped with the other.
    fresh.tcpForwarding = false;
    fresh.udpForwarding = true;
    NORVANE_AWAIT(streams.save(fresh, true));
    const ProxyStream created = streams.items().last();
    QCOMPARE(created.incomingPort, 5353);
    QVERIFY(created.udpForwarding);
    QVERIFY(!created.tcpForwarding);
    // No certificate is no key at all: 2.11 knows none.
    QVERIFY(!m_fake->kindRequestsTo("POST", QStringLiteral("nginx/streams"))
                 .first()
                 .json()
                 .contains(QStringLiteral("certificate_id")));

    ProxyStream edited = created;
    edited.forwardingPort = 5300;
    NORVANE_AWAIT(streams.save(edited, false));
    QCOMPARE(streams.items().last().forwardingPort, 5300);
    NORVANE_AWAIT(streams.toggle(streams.items().last()));
    QVERIFY(!streams.items().last().enabled);
    QCOMPARE(m_fake->objects().object(ObjectKind::Streams, created.id)->value(QStringLiteral("enabled")),
             QJsonValue(false));
    NORVANE_AWAIT(streams.deleteRecord(streams.items().last()));
    QCOMPARE(streams.items().size(), 1);
    QVERIFY(m_store->error().isEmpty());
    QCOMPARE(activityTitles(*m_store).mid(0, 4),
             (QStringList{ QStringLiteral("Stream deleted"), QStringLiteral("Stream disabled"),
                           QStringLiteral("Stream updated"), QStringLiteral("Stream created") }));
    // The detail is built from the incoming port, 5353 here, which the edit of the forwarding port
    // to 5300 did not touch.
    QCOMPARE(m_store->activity().first().detail, QStringLiteral("Port 5353"));
}

void TestProxyKinds::deadHostRoundTrip()
{
    QFETCH(int, version);
    connectStore(version);
    auto& hosts = m_store->kinds().deadHosts;
    DeadHost fresh;
    fresh.domainNames = { QStringLiteral("parked.example.test") };
    NORVANE_AWAIT(hosts.save(fresh, true));
    const DeadHost created = hosts.items().last();
    // The new host was saved without setting enabled, so this also checks that a new 404 host
    // starts switched on.
    QVERIFY(created.enabled);
    DeadHost edited = created;
    edited.domainNames.append(QStringLiteral("www.parked.example.test"));
    NORVANE_AWAIT(hosts.save(edited, false));
    QCOMPARE(hosts.items().last().domainNames.size(), 2);
    // This toggles the other record, not the one just created. It was disabled, so the log reads
    // "404 host enabled" between the update and the deletion.
    NORVANE_AWAIT(hosts.toggle(hosts.items().first())); // the server's disabled one
    QVERIFY(hosts.items().first().enabled);
    NORVANE_AWAIT(hosts.deleteRecord(hosts.items().last()));
    QCOMPARE(hosts.items().size(), 1);
    QVERIFY(m_store->error().isEmpty());
    QCOMPARE(activityTitles(*m_store).mid(0, 4),
             (QStringList{ QStringLiteral("404 host deleted"), QStringLiteral("404 host enabled"),
                           QStringLiteral("404 host updated"), QStringLiteral("404 host created") }));
}

void TestProxyKinds::accessListRoundTrip()
{
    QFETCH(int, version);
    connectStore(version);
    auto& lists = m_store->kinds().accessLists;
    AccessList fresh;
    fresh.name = QStringLiteral("Guests");
    fresh.satisfyAny = true;
    // The pairs are user name and password, then directive and address. This is the one moment the
    // typed password is in a record: after the save, the listed record has it empty again.
    fresh.items = { { QStringLiteral("guest"), secret } };
    fresh.clients = { { QStringLiteral("deny"), QStringLiteral("all") } };
    NORVANE_AWAIT(lists.save(fresh, true));
    const AccessList created = lists.items().last();
    QCOMPARE(created.name, QStringLiteral("Guests"));
    QCOMPARE(created.items.size(), 1);
    QVERIFY(created.items.first().password.isEmpty());
    QCOMPARE(created.clients.first().directive, QStringLiteral("deny"));
    // The password reached the server, and a creation carries no meta (2.15 refuses it).
    const QJsonObject sent = m_fake->kindRequestsTo("POST", QStringLiteral("nginx/access-lists")).first().json();
    QVERIFY(!sent.contains(QStringLiteral("meta")));
    // Reads the password of the list's first user straight from the fake's stored object, since
    // the client does not keep it. It dereferences the lookup, so it may only be called while the
    // list exists on the server, which here means before the deletion.
    const auto storedPassword = [&] {
        const QJsonObject stored = *m_fake->objects().object(ObjectKind::AccessLists, created.id);
        return stored.value(QStringLiteral("items"))
            .toArray()
            .first()
            .toObject()
            .value(QStringLiteral("password"))
            .toString();
    };
    QCOMPARE(storedPassword(), secret);

    // An update that leaves the password empty keeps the server's; a typed one replaces it.
    AccessList edited = created;
    // "created" has an empty password for the first user, as every listed record does. Saving it
    // with another user added is therefore the ordinary case of an edit in which the old password
    // was not typed again.
    edited.passAuth = true;
    edited.items.append({ QStringLiteral("second"), secondSecret });
    NORVANE_AWAIT(lists.save(edited, false));
    const QJsonObject update
        = m_fake->kindRequestsTo("PUT", QStringLiteral("nginx/access-lists/%1").arg(created.id)).first().json();
    // The key is left out rather than sent as an empty string. Its absence is what tells the
    // server to keep the password it has, as the comparison after it shows.
    const QJsonObject keptUser = update.value(QStringLiteral("items")).toArray().first().toObject();
    QVERIFY(!keptUser.contains(QStringLiteral("password")));
    QCOMPARE(storedPassword(), secret);
    QCOMPARE(lists.items().last().items.size(), 2);
    QVERIFY(lists.items().last().passAuth);

    // Taken from the list again because it now has two users. Only the first gets a new password;
    // the second is left empty and so asks the server to keep its own.
    edited = lists.items().last();
    edited.items[0].password = secondSecret;
    NORVANE_AWAIT(lists.save(edited, false));
    QCOMPARE(storedPassword(), secondSecret);

    NORVANE_AWAIT(lists.toggle(lists.items().last())); // no switch on the server: nothing is sent
    NORVANE_AWAIT(lists.deleteRecord(lists.items().last()));
    QCOMPARE(lists.items().size(), 1);
    QVERIFY(m_store->error().isEmpty());
    // Proves that the toggle above sent nothing, by looking at every recorded request instead of
    // one path. The log agrees: no entry stands between the deletion and the last update.
    for (const RecordedRequest& request : m_fake->kindRequests())
        QVERIFY2(!request.path().endsWith(QStringLiteral("/enable"))
                     && !request.path().endsWith(QStringLiteral("/disable")),
                 request.target.constData());
    QCOMPARE(activityTitles(*m_store).mid(0, 4),
             (QStringList{ QStringLiteral("Access list deleted"), QStringLiteral("Access list updated"),
                           QStringLiteral("Access list updated"), QStringLiteral("Access list created") }));
}

void TestProxyKinds::streamCertificateOnlyWhereTheServerHasIt_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("2.11 has none") << 11 << false;
    QTest::newRow("2.12") << 12 << true;
    QTest::newRow("2.15") << 15 << true;
}

void TestProxyKinds::streamCertificateOnlyWhereTheServerHasIt()
{
    QFETCH(int, version);
    QFETCH(bool, accepted);
    // The first certificate in the fake, so it has id 1, the id the stream below refers to.
    m_fake->addCertificate(QStringLiteral("Wildcard"), { QStringLiteral("*.example.test") },
                           QStringLiteral("letsencrypt"), QStringLiteral("2027-03-01 10:00:00"));
    connectStore(version);
    auto& streams = m_store->kinds().streams;
    ProxyStream fresh;
    fresh.incomingPort = 8443;
    fresh.forwardingHost = QStringLiteral("10.0.0.8");
    fresh.forwardingPort = 443;
    fresh.certificateId = 1;
    // 2.11 refuses the key; the failure is the caller's, and nothing changes.
    QCOMPARE(test::failureOf(streams.save(fresh, true)).isEmpty(), accepted);
    if (accepted) {
        QCOMPARE(streams.items().last().certificateId, 1);
    } else {
        QCOMPARE(streams.items().size(), 1);
    }
}

// Shows the two ways an error travels. A failed save ends the caller's task with the message, so
// the editor that called it can show it and keep the input. A toggle or delete has no such caller,
// so its task ends normally and the message goes to the store's error().
void TestProxyKinds::serverRefusalReachesTheCaller()
{
    connectStore(15);
    // A name the server's pattern refuses: its message is the caller's, and nothing changes.
    RedirectionHost bad;
    bad.domainNames = { QStringLiteral("bad name.example.test") };
    bad.forwardDomainName = QStringLiteral("example.test");
    QVERIFY(!test::failureOf(m_store->kinds().redirectionHosts.save(bad, true)).isEmpty());
    QVERIFY(m_fake->objects().objects(ObjectKind::RedirectionHosts).size() == 1);
    QCOMPARE(m_store->kinds().redirectionHosts.items().size(), 1);
    // Toggle and delete failures go to the store's alert.
    m_fake->setResponse("DELETE", QStringLiteral("nginx/streams/1"), CannedResponse{ 500, {}, {} });
    NORVANE_AWAIT(m_store->kinds().streams.deleteRecord(m_store->kinds().streams.items().first()));
    QCOMPARE(m_store->kinds().streams.items().size(), 1);
    QVERIFY(!m_store->error().isEmpty());
}

// For each version the proxy host, redirection host, stream and 404 host have four operations, the
// access list and the certificate two, which makes 20 rows, or 60 for the three versions. Four
// more rows for 2.11 cover objects that are still on the server, so that an ambiguous answer is
// not taken for a deletion.
void TestProxyKinds::deletedElsewhere_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("operation");
    // What another client did first: "deleted" it, or left it "disabled"; "refused": the server answers the
    // update with 400 "Internal Error" though the object is there.
    QTest::addColumn<QString>("elsewhere");
    QTest::addColumn<QString>("expected");
    const QList<std::pair<const char*, QString>> kinds = {
        { "proxy host", QStringLiteral("This proxy host no longer exists on the server.") },
        { "redirection host", QStringLiteral("This redirection host no longer exists on the server.") },
        { "stream", QStringLiteral("This stream no longer exists on the server.") },
        { "404 host", QStringLiteral("This 404 host no longer exists on the server.") },
        { "access list", QStringLiteral("This access list no longer exists on the server.") },
        { "certificate", QStringLiteral("This certificate no longer exists on the server.") },
    };
    for (int version : { 11, 12, 15 }) {
        for (const auto& [kind, gone] : kinds) {
            const QString name = QString::fromLatin1(kind);
            QStringList operations;
            // The operations follow what a kind offers: a certificate can be deleted or renewed
            // but not edited or switched, and an access list has no switch.
            if (name == u"certificate")
                operations = { QStringLiteral("delete"), QStringLiteral("renew") };
            else if (name == u"access list")
                operations = { QStringLiteral("update"), QStringLiteral("delete") };
            else
                operations = { QStringLiteral("update"), QStringLiteral("delete"), QStringLiteral("enable"),
                               QStringLiteral("disable") };
            for (const QString& operation : std::as_const(operations))
                QTest::addRow("2.%d %s %s", version, kind, qPrintable(operation))
                    << version << name << operation << QStringLiteral("deleted") << gone;
        }
    }
    // Where 2.11's answer would also fit a missing object, the object read back is there, disabled as asked:
    // nothing is wrong.
    for (const char* kind : { "proxy host", "404 host" })
        QTest::addRow("2.11 %s disabled elsewhere", kind)
            << 11 << QString::fromLatin1(kind) << QStringLiteral("disable") << QStringLiteral("disabled") << QString();
    // The counterpart to the deleted rows: the same kind of answer, but the read-back finds the
    // object. The server's own words then have to be shown instead of the sentence that it no
    // longer exists, and the record has to stay listed.
    for (const char* kind : { "proxy host", "stream" })
        QTest::addRow("2.11 %s update refused", kind) << 11 << QString::fromLatin1(kind) << QStringLiteral("update")
                                                      << QStringLiteral("refused") << QStringLiteral("Internal Error");
}

// Another client deleted the object: each version's answer to a change of it reads as the kind's sentence, and
// the object leaves the list. Where 2.11's answer is ambiguous it is read back first; from 2.12 the 404 says it.
void TestProxyKinds::deletedElsewhere()
{
    QFETCH(int, version);
    QFETCH(QString, kind);
    QFETCH(QString, operation);
    QFETCH(QString, elsewhere);
    QFETCH(QString, expected);
    // Enabled on the server except in the "disabled elsewhere" rows, where it is already off when
    // the client asks for a disable.
    ProxyHost host = test::serverHost(1, QStringLiteral("a.example.test"), elsewhere != u"disabled");
    m_fake->addHost(host);
    m_fake->addCertificate(QStringLiteral("Shop"), { QStringLiteral("shop.example.test") },
                           QStringLiteral("letsencrypt"), QStringLiteral("2027-03-01 10:00:00"));
    connectStore(version);
    // As the window does after a connect: the version decides whether an answer needs reading back.
    NORVANE_AWAIT(m_store->loadServerDetails());
    QCOMPARE(m_store->serverVersion().minor, version);

    ProxyKinds& kinds = m_store->kinds();
    // Pairs the store's collection with the fake's kind for the four kinds that share the
    // collection interface. A proxy host or certificate is missing here, and looking one up would
    // give a null collection, so the code below branches on those two before it uses the map.
    const QHash<QString, std::pair<NginxCollectionBase*, ObjectKind>> collections = {
        { QStringLiteral("redirection host"), { &kinds.redirectionHosts, ObjectKind::RedirectionHosts } },
        { QStringLiteral("stream"), { &kinds.streams, ObjectKind::Streams } },
        { QStringLiteral("404 host"), { &kinds.deadHosts, ObjectKind::DeadHosts } },
        { QStringLiteral("access list"), { &kinds.accessLists, ObjectKind::AccessLists } },
    };
    QString path;
    if (kind == u"proxy host")
        path = QStringLiteral("nginx/proxy-hosts/1");
    else if (kind == u"certificate")
        path = QStringLiteral("nginx/certificates/1");
    else
        path = FakeNginxObjects::path(collections.value(kind).second) + QStringLiteral("/1");
    // The removal goes directly to the fake after the store has loaded its lists. The store
    // therefore still shows the object and acts on an outdated copy, as it would if another client
    // had been faster.
    if (elsewhere == u"deleted") {
        if (kind == u"proxy host")
            m_fake->removeHost(1);
        else if (kind == u"certificate")
            m_fake->removeCertificate(1);
        else
            m_fake->objects().removeObject(collections.value(kind).second, 1);
    } else if (elsewhere == u"refused") {
        // Only the PUT is replaced. The GET that checks the object still reaches the fake's real
        // one, which is what lets the client tell a refusal from a deletion.
        m_fake->setResponse("PUT", path,
                            CannedResponse{ 400, R"({"error":{"code":400,"message":"Internal Error"}})", {} });
    }
    m_fake->clearRequests();
    // Taken after the connect has logged itself. None of the rows may add an entry, because this
    // client did not bring about any change.
    const QStringList activity = activityTitles(*m_store);

    QString shown;
    bool listed = false;
    if (kind == u"proxy host") {
        ProxyHost copy = m_store->hosts().first();
        // The copy the client shows: enabled for a disable, disabled for an enable.
        copy.enabled = operation != u"enable";
        if (operation == u"update") {
            ProxyHost edited = copy;
            edited.forwardPort = 9090;
            // The third argument is the record as it was opened, against which the store works out
            // what changed. The message has to come back through the task alone, so error() is
            // checked to be empty after it.
            shown = test::failureOf(m_store->save(edited, false, copy));
            QVERIFY(m_store->error().isEmpty());
        } else {
            if (operation == u"delete")
                NORVANE_AWAIT(m_store->deleteHost(copy));
            else
                NORVANE_AWAIT(m_store->toggle(copy));
            shown = m_store->error();
        }
        listed = std::any_of(m_store->hosts().cbegin(), m_store->hosts().cend(),
                             [](const ProxyHost& h) { return h.id == 1; });
    } else if (kind == u"certificate") {
        // A copy, because the certificate leaves the store's list during the operation. Both
        // certificate operations report to the caller, unlike the deletion of a host, which
        // reports through error().
        const ProxyCertificate certificate = m_store->certificates().first();
        if (operation == u"delete")
            shown = test::failureOf(m_store->deleteCertificate(certificate));
        else
            shown = test::failureOf(m_store->renewCertificate(certificate));
        listed = std::any_of(m_store->certificates().cbegin(), m_store->certificates().cend(),
                             [](const ProxyCertificate& c) { return c.id == 1; });
    } else {
        // Works on a map of values instead of a typed record, so one branch serves four kinds.
        // indexOf() turns the id into a row and gives a negative number once the record is gone,
        // which is how "listed" is worked out at the end.
        NginxCollectionBase* collection = collections.value(kind).first;
        QVariantMap values = collection->valuesAt(collection->indexOf(1));
        values.insert(QStringLiteral("enabled"), operation != u"enable");
        if (operation == u"update") {
            // Picks a text field the kind really has, since saving a value the record does not
            // know would be no change and an unchanged record sends nothing. The redirection host
            // and the 404 host both have the advanced configuration; the stream and the access
            // list get one of their own.
            const QString field = kind == u"access list" ? QStringLiteral("name")
                : kind == u"stream"                      ? QStringLiteral("forwardingHost")
                                                         : QStringLiteral("advancedConfig");
            values.insert(field, kind == u"stream" ? QStringLiteral("10.0.0.6") : QStringLiteral("edited"));
            shown = test::failureOf(collection->saveValues(values, false));
            QVERIFY(m_store->error().isEmpty());
        } else {
            if (operation == u"delete")
                NORVANE_AWAIT(collection->deleteValues(values));
            else
                NORVANE_AWAIT(collection->toggleValues(values));
            shown = m_store->error();
        }
        listed = collection->indexOf(1) >= 0;
    }
    QCOMPARE(shown, expected);
    // Gone from the list when it is gone from the server, and there still when it is not.
    QCOMPARE(listed, elsewhere != u"deleted");
    QCOMPARE(activityTitles(*m_store), activity);
    // Only 2.11's ambiguous answers (not its certificates' 404) and a state already held are checked by reading
    // the object back, and a 404 host before 2.15 is asked to disable it.
    const qsizetype readBack = m_fake->requestsTo("GET", path).size() + m_fake->kindRequestsTo("GET", path).size();
    const bool readFirst = version == 15 && kind == u"404 host" && operation == u"disable";
    // The conditional binds last, so the three cases joined by || decide together between 1 and 0.
    // Deleting a stream reads back once on 2.11 and not on 2.12, where the 404 is clear; a
    // certificate on 2.11 gives 0; disabling a 404 host on 2.15 gives 1, because the host is
    // looked at before the request instead of after it.
    QCOMPARE(readBack, (version == 11 && kind != u"certificate") || elsewhere == u"disabled" || readFirst ? 1 : 0);
}

// Four bodies for each of the two requests, eight rows, all sent with status 200. They show that
// the status alone does not count as confirmation: the body has to be the JSON value true, so a
// page that some network puts in the way is not taken for success.
void TestProxyKinds::onlyTrueConfirmsToggleAndDelete_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    const QString disable = QStringLiteral("nginx/streams/1/disable");
    const QString remove = QStringLiteral("nginx/streams/1");
    const QByteArray portal = "<!DOCTYPE html><html><body>Sign in to the network</body></html>";
    for (const auto& [method, path] :
         { std::pair{ QByteArray("POST"), disable }, std::pair{ QByteArray("DELETE"), remove } }) {
        QTest::addRow("%s: captive portal page", method.constData()) << method << path << portal;
        QTest::addRow("%s: empty answer", method.constData()) << method << path << QByteArray();
        QTest::addRow("%s: false", method.constData()) << method << path << QByteArray("false");
        QTest::addRow("%s: another JSON shape", method.constData())
            << method << path << QByteArray(R"({"result":true})");
    }
}

void TestProxyKinds::onlyTrueConfirmsToggleAndDelete()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    connectStore(15);
    auto& streams = m_store->kinds().streams;
    const qsizetype logged = m_store->activity().size();
    // This response only replaces the answer; the fake does not carry out the request. The
    // read-back therefore finds the stream unchanged, which makes the unreadable answer a real
    // failure. answerNotTrueIsReadBack() covers the opposite case, where the work was done.
    m_fake->setResponse(method, path, CannedResponse{ 200, body });
    const ProxyStream stream = streams.items().first();
    QVERIFY(stream.enabled);
    if (method == "POST")
        NORVANE_AWAIT(streams.toggle(stream));
    else
        NORVANE_AWAIT(streams.deleteRecord(stream));
    // The stream stays as it was, nothing is logged, and the user reads why.
    QCOMPARE(streams.items().size(), 1);
    QVERIFY(streams.items().first().enabled);
    QCOMPARE(m_store->activity().size(), logged);
    // Compared by its beginning only, as more text may follow. The apostrophe is the typographic
    // one, and a plain one would not match.
    QVERIFY(m_store->error().startsWith(QStringLiteral("The data couldn’t be read")));
    // Read back once to see that nothing changed, and never asked again.
    QCOMPARE(m_fake->kindRequestsTo(method, path).size() + m_fake->requestsTo(method, path).size(), 1);
    const QString record = QStringLiteral("nginx/streams/1");
    QCOMPARE(m_fake->kindRequestsTo("GET", record).size() + m_fake->requestsTo("GET", record).size(), 1);
}

namespace {

// The kinds that can be switched off, each in the store and on the fake.
void addSwitchableRows(const QStringList& operations)
{
    // Three versions, four kinds and the given operations: the two callers each pass two
    // operations and so get 24 rows. QTest::addColumn() has to run before the first row, so
    // callers cannot add rows of their own ahead of this call.
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("operation");
    for (int version : { 11, 12, 15 })
        for (const char* kind : { "proxy host", "redirection host", "stream", "404 host" })
            for (const QString& operation : operations)
                QTest::addRow("2.%d %s %s", version, kind, qPrintable(operation))
                    << version << QString::fromLatin1(kind) << operation;
}

} // namespace

// The server made the change but answered with something else than `true` (2.15.1 answers a 404 host's
// disable with {}): the object read back shows what it holds, without an error, and the request went once.
void TestProxyKinds::answerNotTrueIsReadBack_data()
{
    addSwitchableRows({ QStringLiteral("disable"), QStringLiteral("delete") });
}

void TestProxyKinds::answerNotTrueIsReadBack()
{
    QFETCH(int, version);
    QFETCH(QString, kind);
    QFETCH(QString, operation);
    m_fake->addHost(test::serverHost(1, QStringLiteral("a.example.test"), true));
    // The fixture's 404 host starts disabled. It is switched on before the connect so that all
    // four kinds begin enabled and the disable is a real change for each.
    m_fake->objects().switchObject(ObjectKind::DeadHosts, 1, true);
    connectStore(version);

    ProxyKinds& kinds = m_store->kinds();
    const QHash<QString, std::pair<NginxCollectionBase*, ObjectKind>> collections = {
        { QStringLiteral("redirection host"), { &kinds.redirectionHosts, ObjectKind::RedirectionHosts } },
        { QStringLiteral("stream"), { &kinds.streams, ObjectKind::Streams } },
        { QStringLiteral("404 host"), { &kinds.deadHosts, ObjectKind::DeadHosts } },
    };
    const bool host = kind == u"proxy host";
    const QString record = host ? QStringLiteral("nginx/proxy-hosts/1")
                                : FakeNginxObjects::path(collections.value(kind).second) + QStringLiteral("/1");
    const bool deleting = operation == u"delete";
    const QByteArray method = deleting ? "DELETE" : "POST";
    const QString path = deleting ? record : record + QStringLiteral("/disable");
    // 2.15.1 answers so on its own; the fake answers every other kind and version so after doing the work.
    if (version != 15 || kind != u"404 host" || deleting) {
        CannedResponse answered{ 200, "{}" };
        answered.actsFirst = true;
        m_fake->setResponse(method, path, answered);
    }
    const qsizetype logged = m_store->activity().size();

    bool listed = false;
    // Starts as true so that the check below can only pass if a branch has set it. After a
    // deletion it becomes false because "listed" is false, so the same check holds for both
    // operations.
    bool enabled = true;
    if (host) {
        const ProxyHost copy = m_store->hosts().first();
        QVERIFY(copy.enabled);
        if (deleting)
            NORVANE_AWAIT(m_store->deleteHost(copy));
        else
            NORVANE_AWAIT(m_store->toggle(copy));
        const auto it = std::find_if(m_store->hosts().cbegin(), m_store->hosts().cend(),
                                     [](const ProxyHost& h) { return h.id == 1; });
        listed = it != m_store->hosts().cend();
        enabled = listed && it->enabled;
    } else {
        NginxCollectionBase* collection = collections.value(kind).first;
        // The values as listed, with enabled true, which is what makes the toggle below a disable.
        // The check after it guards that assumption.
        const QVariantMap values = collection->valuesAt(collection->indexOf(1));
        QVERIFY(collection->enabledAt(collection->indexOf(1)));
        if (deleting)
            NORVANE_AWAIT(collection->deleteValues(values));
        else
            NORVANE_AWAIT(collection->toggleValues(values));
        listed = collection->indexOf(1) >= 0;
        enabled = listed && collection->enabledAt(collection->indexOf(1));
    }
    QVERIFY2(m_store->error().isEmpty(), qPrintable(m_store->error()));
    // Gone when deleted, there and disabled when disabled, as the server holds it.
    QCOMPARE(listed, !deleting);
    QVERIFY(!enabled);
    // Compares the server's side as well: the object has to be absent after a deletion and present
    // after a disable. The list agreeing with itself would not show that.
    if (host)
        QCOMPARE(m_fake->hostObject(1).has_value(), !deleting);
    else
        QCOMPARE(m_fake->objects().object(collections.value(kind).second, 1).has_value(), !deleting);
    // The change was this client's own, merely confirmed by another route, so it is logged exactly
    // once. Sending the request a second time to be sure would be wrong, which the count of one
    // below rules out.
    QCOMPARE(m_store->activity().size(), logged + 1);
    QCOMPARE(m_fake->requestsTo(method, path).size() + m_fake->kindRequestsTo(method, path).size(), 1);
    QCOMPARE(m_fake->requestsTo("GET", record).size() + m_fake->kindRequestsTo("GET", record).size(), 1);
    QVERIFY(!m_fake->objects().hasDied());
}

// Another client switched the object off first: the server's "Host is already disabled" reads it back, and the
// row shows what the server holds, with nothing alarming said and nothing logged as this client's.
void TestProxyKinds::stateHeldElsewhereIsShown_data()
{
    addSwitchableRows({ QStringLiteral("disable"), QStringLiteral("enable") });
}

void TestProxyKinds::stateHeldElsewhereIsShown()
{
    QFETCH(int, version);
    QFETCH(QString, kind);
    QFETCH(QString, operation);
    const bool enabling = operation == u"enable";
    // Everything starts in the state opposite to the one that will be asked for: enabled for
    // "disable", disabled for "enable". The other client's switch further down then happens behind
    // the store's back.
    m_fake->addHost(test::serverHost(1, QStringLiteral("a.example.test"), !enabling));
    const QHash<QString, ObjectKind> fakeKinds = {
        { QStringLiteral("redirection host"), ObjectKind::RedirectionHosts },
        { QStringLiteral("stream"), ObjectKind::Streams },
        { QStringLiteral("404 host"), ObjectKind::DeadHosts },
    };
    // Iterating a QHash gives its values, here the fake's kinds. All three are set although a row
    // uses one of them, which saves a special case for proxy hosts.
    for (ObjectKind each : fakeKinds)
        m_fake->objects().switchObject(each, 1, !enabling);
    connectStore(version);
    // Tells the store the server's exact version. It needs that to decide whether a 404 host has
    // to be read before it is disabled.
    NORVANE_AWAIT(m_store->loadServerDetails());

    ProxyKinds& kinds = m_store->kinds();
    const QHash<QString, NginxCollectionBase*> collections = {
        { QStringLiteral("redirection host"), &kinds.redirectionHosts },
        { QStringLiteral("stream"), &kinds.streams },
        { QStringLiteral("404 host"), &kinds.deadHosts },
    };
    const bool host = kind == u"proxy host";
    const QString record = host ? QStringLiteral("nginx/proxy-hosts/1")
                                : FakeNginxObjects::path(fakeKinds.value(kind)) + QStringLiteral("/1");
    const QString path = record + (enabling ? QStringLiteral("/enable") : QStringLiteral("/disable"));
    // Made directly in the fake after the lists were loaded, so the store still shows the old
    // state. The checks before each toggle confirm that it does; otherwise the toggle would go the
    // other way and test nothing.
    if (host)
        m_fake->switchHost(1, enabling);
    else
        m_fake->objects().switchObject(fakeKinds.value(kind), 1, enabling);
    m_fake->clearRequests();
    const qsizetype logged = m_store->activity().size();

    // Starts as the outdated state, so the comparison at the end fails unless the record was
    // really brought up to date.
    bool enabled = !enabling;
    if (host) {
        QCOMPARE(m_store->hosts().first().enabled, !enabling);
        NORVANE_AWAIT(m_store->toggle(m_store->hosts().first()));
        enabled = m_store->hosts().first().enabled;
    } else {
        NginxCollectionBase* collection = collections.value(kind);
        const int row = collection->indexOf(1);
        QCOMPARE(collection->enabledAt(row), !enabling);
        NORVANE_AWAIT(collection->toggleValues(collection->valuesAt(row)));
        enabled = collection->enabledAt(collection->indexOf(1));
    }
    QVERIFY2(m_store->error().isEmpty(), qPrintable(m_store->error()));
    QCOMPARE(enabled, enabling);
    QCOMPARE(m_store->activity().size(), logged);
    // 2.15 would not survive the disable of a 404 host disabled already: it is read first and not asked.
    const bool readFirst = version == 15 && kind == u"404 host" && !enabling;
    // For a stream on 2.12 one POST is refused and one GET follows. For the disable of a 404 host
    // on 2.15 the GET comes first, shows the host disabled, and the POST is left out: 0 and 1. The
    // number of GETs is the same in both cases, only their place differs.
    QCOMPARE(m_fake->requestsTo("POST", path).size() + m_fake->kindRequestsTo("POST", path).size(), readFirst ? 0 : 1);
    QCOMPARE(m_fake->requestsTo("GET", record).size() + m_fake->kindRequestsTo("GET", record).size(), 1);
    QVERIFY(!m_fake->objects().hasDied());
}

// 2.15.1 dies at a second disable of a 404 host: after its {} answer, the list shows the host disabled, so
// the next press enables it, and the server is still there.
void TestProxyKinds::secondDisableNeverReachesTheServer()
{
    // Switched on so that the first toggle is a disable and draws the {} answer.
    m_fake->objects().switchObject(ObjectKind::DeadHosts, 1, true);
    connectStore(15);
    auto& deadHosts = m_store->kinds().deadHosts;
    NORVANE_AWAIT(deadHosts.toggle(deadHosts.items().first()));
    QVERIFY2(m_store->error().isEmpty(), qPrintable(m_store->error()));
    QVERIFY(!deadHosts.items().first().enabled);
    // Takes the record from the list again, and this is the point of the test: had the list still
    // shown the host as enabled, this press would send a second disable. The counts below, one
    // disable and one enable, show that it did not.
    NORVANE_AWAIT(deadHosts.toggle(deadHosts.items().first()));
    QVERIFY2(m_store->error().isEmpty(), qPrintable(m_store->error()));
    QVERIFY(deadHosts.items().first().enabled);
    QCOMPARE(m_fake->kindRequestsTo("POST", QStringLiteral("nginx/dead-hosts/1/disable")).size(), 1);
    QCOMPARE(m_fake->kindRequestsTo("POST", QStringLiteral("nginx/dead-hosts/1/enable")).size(), 1);
    QVERIFY(!m_fake->objects().hasDied());
    QVERIFY(m_fake->objects().object(ObjectKind::DeadHosts, 1)->value(QStringLiteral("enabled")).toBool());
}

// Maps a row's kind to the store's collection. Any name it does not know ends as the access lists,
// "proxy host" included, so a test with proxy host rows has to deal with those before it calls
// this.
NginxCollectionBase* TestProxyKinds::collection(const QString& kind)
{
    ProxyKinds& kinds = m_store->kinds();
    if (kind == u"redirection host")
        return &kinds.redirectionHosts;
    if (kind == u"stream")
        return &kinds.streams;
    if (kind == u"404 host")
        return &kinds.deadHosts;
    return &kinds.accessLists;
}

// The fake's counterpart to collection(). The two have to name the same kinds and fall back the
// same way, because tests change an object through one and check it through the other.
static ObjectKind objectKind(const QString& kind)
{
    if (kind == u"redirection host")
        return ObjectKind::RedirectionHosts;
    if (kind == u"stream")
        return ObjectKind::Streams;
    if (kind == u"404 host")
        return ObjectKind::DeadHosts;
    return ObjectKind::AccessLists;
}

// Twelve rows, four kinds for three versions. In each row the other client's field and Norvane's
// field are different ones; with the same field on both sides the later write would simply win and
// the test would show nothing. Each of Norvane's changes is given twice, under its record name as
// a QVariant and under its wire name as JSON.
void TestProxyKinds::updateSendsOnlyWhatChanged_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("kind");
    // What another client changes on the server, in the wire form.
    QTest::addColumn<QString>("theirKey");
    QTest::addColumn<QJsonValue>("theirValue");
    // What Norvane changes, as a value of the record and as the server then holds it.
    QTest::addColumn<QString>("myField");
    QTest::addColumn<QVariant>("myValue");
    QTest::addColumn<QString>("myKey");
    QTest::addColumn<QJsonValue>("myWireValue");
    for (int version : { 11, 12, 15 }) {
        QTest::addRow("2.%d redirection host", version)
            << version << QStringLiteral("redirection host") << QStringLiteral("forward_domain_name")
            << QJsonValue(QStringLiteral("moved.example.test")) << QStringLiteral("forwardHttpCode")
            << QVariant(qint64(302)) << QStringLiteral("forward_http_code") << QJsonValue(302);
        QTest::addRow("2.%d stream", version)
            << version << QStringLiteral("stream") << QStringLiteral("forwarding_host")
            << QJsonValue(QStringLiteral("10.0.0.9")) << QStringLiteral("forwardingPort") << QVariant(qint64(2200))
            << QStringLiteral("forwarding_port") << QJsonValue(2200);
        QTest::addRow("2.%d 404 host", version)
            << version << QStringLiteral("404 host") << QStringLiteral("advanced_config")
            << QJsonValue(QStringLiteral("# theirs")) << QStringLiteral("domainNames")
            << QVariant(QStringList{ QStringLiteral("gone.example.test"), QStringLiteral("lost.example.test") })
            << QStringLiteral("domain_names")
            << QJsonValue(QJsonArray{ QStringLiteral("gone.example.test"), QStringLiteral("lost.example.test") });
        QTest::addRow("2.%d access list", version)
            << version << QStringLiteral("access list") << QStringLiteral("name")
            << QJsonValue(QStringLiteral("Theirs")) << QStringLiteral("satisfyAny") << QVariant(true)
            << QStringLiteral("satisfy_any") << QJsonValue(true);
    }
}

// Another client changed one field after Norvane loaded the list; Norvane then saves a change of another field
// from that list. The update carries only Norvane's field, so the server ends up with both changes.
void TestProxyKinds::updateSendsOnlyWhatChanged()
{
    QFETCH(int, version);
    QFETCH(QString, kind);
    QFETCH(QString, theirKey);
    QFETCH(QJsonValue, theirValue);
    QFETCH(QString, myField);
    QFETCH(QVariant, myValue);
    QFETCH(QString, myKey);
    QFETCH(QJsonValue, myWireValue);
    connectStore(version);
    NginxCollectionBase* records = collection(kind);
    // Read before the other client's change, so it holds the old value of that client's field. If
    // the update sent the whole record, this old value would undo their change.
    const QVariantMap opened = records->valuesAt(records->indexOf(1));
    m_fake->objects().changeObject(objectKind(kind), 1, QJsonObject{ { theirKey, theirValue } });

    QVariantMap edited = opened;
    edited.insert(myField, myValue);
    NORVANE_AWAIT(records->saveValues(edited, false, opened));
    QVERIFY2(m_store->error().isEmpty(), qPrintable(m_store->error()));

    const QString path = FakeNginxObjects::path(objectKind(kind)) + QStringLiteral("/1");
    const QList<RecordedRequest> updates = m_fake->kindRequestsTo("PUT", path);
    QCOMPARE(updates.size(), 1);
    // Compares the full set of keys, so a single extra field fails the test even if its value
    // happens to be right.
    QCOMPARE(updates.first().json().keys(), QStringList{ myKey });
    const std::optional<QJsonObject> stored = m_fake->objects().object(objectKind(kind), 1);
    QVERIFY(stored);
    QCOMPARE(stored->value(theirKey), theirValue);
    QCOMPARE(stored->value(myKey), myWireValue);
    // The list shows the record as the server has it now.
    QCOMPARE(records->valuesAt(records->indexOf(1)).value(myField), myValue);
    QCOMPARE(m_store->activity().first().title, records->actionTitle(NginxAction::Updated));
}

// A save of a record as it was opened sends nothing (2.12 and 2.15 refuse an empty update) and logs nothing.
void TestProxyKinds::unchangedSendsNothing()
{
    // The rows are those of updateSendsOnlyWhatChanged(), but only the version and the kind are
    // fetched; the columns about changes are unused here.
    QFETCH(int, version);
    QFETCH(QString, kind);
    connectStore(version);
    NginxCollectionBase* records = collection(kind);
    const QVariantMap opened = records->valuesAt(records->indexOf(1));
    const QStringList activity = activityTitles(*m_store);
    QSignalSpy changed(records, &NginxCollectionBase::itemsChanged);
    // The same map is passed as the edited and as the opened record, so there is no difference to
    // send. The save still ends without a failure: saving an untouched editor is not an error.
    NORVANE_AWAIT(records->saveValues(opened, false, opened));
    QVERIFY(m_store->error().isEmpty());
    QVERIFY(m_fake->kindRequestsTo("PUT", FakeNginxObjects::path(objectKind(kind)) + QStringLiteral("/1")).isEmpty());
    QCOMPARE(activityTitles(*m_store), activity);
    QCOMPARE(changed.size(), 0);
}

// Twelve rows. The proxy host rows have an empty new record because the test builds that host with
// serverHost() and sets its port itself. The two later values of each row differ, since a save
// that changes nothing sends nothing and would get no new verdict from nginx.
void TestProxyKinds::nginxVerdictAfterCreateAndUpdate_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("kind");
    // A new record, and the field its later updates change.
    QTest::addColumn<QVariantMap>("fresh");
    QTest::addColumn<QString>("changedField");
    QTest::addColumn<QVariant>("firstValue");
    QTest::addColumn<QVariant>("secondValue");
    const QVariantMap redirection{ { QStringLiteral("domainNames"),
                                     QStringList{ QStringLiteral("fresh.example.test") } },
                                   { QStringLiteral("forwardDomainName"), QStringLiteral("example.test") } };
    const QVariantMap stream{ { QStringLiteral("incomingPort"), qint64(3333) },
                              { QStringLiteral("forwardingHost"), QStringLiteral("10.0.0.7") },
                              { QStringLiteral("forwardingPort"), qint64(80) } };
    const QVariantMap deadHost{ { QStringLiteral("domainNames"),
                                  QStringList{ QStringLiteral("fresh.example.test") } } };
    for (int version : { 11, 12, 15 }) {
        QTest::addRow("2.%d proxy host", version)
            << version << QStringLiteral("proxy host") << QVariantMap() << QStringLiteral("forwardPort")
            << QVariant(qint64(9090)) << QVariant(qint64(9091));
        QTest::addRow("2.%d redirection host", version)
            << version << QStringLiteral("redirection host") << redirection << QStringLiteral("forwardHttpCode")
            << QVariant(qint64(302)) << QVariant(qint64(307));
        QTest::addRow("2.%d stream", version)
            << version << QStringLiteral("stream") << stream << QStringLiteral("forwardingPort") << QVariant(qint64(81))
            << QVariant(qint64(82));
        QTest::addRow("2.%d 404 host", version)
            << version << QStringLiteral("404 host") << deadHost << QStringLiteral("advancedConfig")
            << QVariant(QStringLiteral("# edited")) << QVariant(QStringLiteral("# again"));
    }
}

// nginx refuses a record's configuration: the server stores the change and records nginx's verdict in meta,
// though a create's answer carries none (meta is {}); the record read back once has it. The list then holds the
// record as offline with nginx's words, and the save says so; an update's answer carries the verdict itself.
void TestProxyKinds::nginxVerdictAfterCreateAndUpdate()
{
    QFETCH(int, version);
    QFETCH(QString, kind);
    QFETCH(QVariantMap, fresh);
    QFETCH(QString, changedField);
    QFETCH(QVariant, firstValue);
    QFETCH(QVariant, secondValue);
    // Two lines with a line break at the end. The list keeps this text exactly as the server sent
    // it, while the message shown to the user has the trailing break removed, which is why the two
    // are compared with different strings. The inner break remains and makes errorIsMultiline()
    // true.
    const QString nginxError = QStringLiteral("nginx: [emerg] invalid number of arguments in \"return\" directive "
                                              "in /data/nginx/custom/2.conf:44\n"
                                              "nginx: configuration file /etc/nginx/nginx.conf test failed\n");
    const QString rejected = QStringLiteral("Saved, but nginx rejected the configuration: ") + nginxError.trimmed();
    connectStore(version);
    const bool isHost = kind == u"proxy host";
    // The id the server gives the new record: the fixture holds no host, and one record of every other kind.
    const qint64 id = isHost ? 1 : 2;
    const QString path = (isHost ? QStringLiteral("nginx/proxy-hosts") : FakeNginxObjects::path(objectKind(kind)))
        + u'/' + QString::number(id);
    // Sets what nginx will say about the record with this id, and an empty text makes it accept
    // the configuration. For the creation it is called before the record exists, so the id worked
    // out above has to be the one the fake will give.
    const auto reject = [&](const QString& error) {
        if (isHost)
            m_fake->setNginxRejects(id, error);
        else
            m_fake->objects().setNginxRejects(objectKind(kind), id, error);
    };
    // What the list holds of the record: whether it is offline, and nginx's words.
    const auto state = [&]() -> std::pair<bool, QString> {
        if (isHost) {
            for (const ProxyHost& host : m_store->hosts())
                if (host.id == id)
                    return { host.isOffline(), host.nginxError };
            return { false, QStringLiteral("(not listed)") };
        }
        NginxCollectionBase* records = collection(kind);
        const int row = records->indexOf(id);
        if (row < 0)
            return { false, QStringLiteral("(not listed)") };
        const QVariantMap values = records->valuesAt(row);
        return { NginxCollectionBase::isOffline(values), values.value(NginxCollectionBase::nginxErrorKey).toString() };
    };
    // Counts from the end of connectStore() and is not reset in between. The final check for 1
    // therefore says that the creation read the record once and that neither update did.
    const auto readBacks
        = [&] { return m_fake->requestsTo("GET", path).size() + m_fake->kindRequestsTo("GET", path).size(); };
    // Saves a change of the record as the list holds it.
    const auto update = [&](const QVariant& value) -> QCoro::Task<> {
        if (isHost) {
            const auto it = std::find_if(m_store->hosts().cbegin(), m_store->hosts().cend(),
                                         [&](const ProxyHost& h) { return h.id == id; });
            ProxyHost edited = *it;
            edited.forwardPort = value.toLongLong();
            return m_store->save(edited, false, *it);
        }
        NginxCollectionBase* records = collection(kind);
        const QVariantMap opened = records->valuesAt(records->indexOf(id));
        QVariantMap edited = opened;
        edited.insert(changedField, value);
        return records->saveValues(edited, false, opened);
    };

    reject(nginxError);
    if (isHost) {
        NORVANE_AWAIT(m_store->save(test::serverHost(0, QStringLiteral("fresh.example.test"), true), true));
    } else {
        // Starts from the kind's blank record and lays the row's few fields over it, so the record
        // has all its fields without the row having to list them.
        QVariantMap values = collection(kind)->blankValues();
        for (auto it = fresh.cbegin(); it != fresh.cend(); ++it)
            values.insert(it.key(), it.value());
        NORVANE_AWAIT(collection(kind)->saveValues(values, true));
    }
    QCOMPARE(state(), std::make_pair(true, nginxError));
    // The save itself ended without a failure, as the server has stored the record. The verdict is
    // shown as a message in error() instead, since reporting a failure would invite the user to
    // create the record again.
    QCOMPARE(m_store->error(), rejected);
    QVERIFY(m_store->errorIsMultiline());
    QCOMPARE(readBacks(), 1);

    // nginx takes the changed configuration: the update's answer says so, and the record is online again.
    m_store->clearError();
    reject(QString());
    NORVANE_AWAIT(update(firstValue));
    QCOMPARE(state(), std::make_pair(false, QString()));
    QVERIFY(m_store->error().isEmpty());

    // Refused again: the update's own answer has the verdict, nothing is read back.
    reject(nginxError);
    NORVANE_AWAIT(update(secondValue));
    QCOMPARE(state(), std::make_pair(true, nginxError));
    QCOMPARE(m_store->error(), rejected);
    QCOMPARE(readBacks(), 1);
}

// Sends one password with a creation and another with an update, then reloads, so that all three
// paths by which a password or its hint could enter the store have been used before the search
// begins.
void TestProxyKinds::passwordNeverStoredOrShown()
{
    connectStore(15);
    auto& lists = m_store->kinds().accessLists;
    AccessList fresh;
    fresh.name = QStringLiteral("Secret keepers");
    fresh.items = { { QStringLiteral("keeper"), secondSecret } };
    NORVANE_AWAIT(lists.save(fresh, true));
    AccessList edited = lists.items().last();
    edited.items.first().password = secret;
    NORVANE_AWAIT(lists.save(edited, false));
    NORVANE_AWAIT(m_store->refresh());
    QCOMPARE(m_fake->objects().objects(ObjectKind::AccessLists).size(), 2);

    // Nothing the store holds or shows carries a password or the server's hint of one.
    for (qsizetype row = 0; row < lists.size(); ++row)
        for (const QVariant& user : lists.valuesAt(row).value(QStringLiteral("items")).toList())
            QVERIFY(user.toMap().value(QStringLiteral("password")).toString().isEmpty());
    // Gathers the texts a user can see: the titles and details of the log and the current message.
    QStringList shown;
    for (const ActivityEntry& entry : m_store->activity())
        shown << entry.title << entry.detail;
    shown << m_store->error();
    for (const QString& password : { secret, secondSecret }) {
        // The hint is the first character followed by one asterisk for each further one, so an 18
        // character password becomes one character and 17 asterisks.
        const QString hint = password.left(1) + QString(password.size() - 1, u'*');
        for (const QString& text : std::as_const(shown))
            QVERIFY(!text.contains(password) && !text.contains(hint));
    }
    // Writes pending settings out first; otherwise the file could lack data that would reach it
    // only later.
    m_settings->sync();
    QFile file(settingsPath());
    // A missing file is fine here, as nothing may have been written. When it exists it has to
    // open, because an unreadable file would otherwise count as one without passwords.
    QVERIFY(!file.exists() || file.open(QIODevice::ReadOnly));
    const QByteArray onDisk = file.isOpen() ? file.readAll() : QByteArray();
    for (const QString& password : { secret, secondSecret })
        QVERIFY(!onDisk.contains(password.toUtf8()));
}

// The store is not connected, so it works on its demo samples, and a save writes them to the
// settings file instead of sending them. That makes the file the place where a typed password
// could be left behind.
void TestProxyKinds::demoPasswordGoesNowhere()
{
    auto& lists = m_store->kinds().accessLists;
    QVERIFY(m_store->isDemo());
    AccessList fresh;
    fresh.name = QStringLiteral("Demo list");
    fresh.items = { { QStringLiteral("demo"), secret } };
    NORVANE_AWAIT(lists.save(fresh, true));
    QCOMPARE(lists.items().last().items.first().username, QStringLiteral("demo"));
    QVERIFY(lists.items().last().items.first().password.isEmpty());
    m_settings->sync();
    QFile file(settingsPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray onDisk = file.readAll();
    // Shows first that the new list did reach the file. Only then does the absence of the password
    // below mean that it was left out.
    QVERIFY(onDisk.contains("Demo list"));
    QVERIFY(!onDisk.contains(secret.toUtf8()));
    QVERIFY(m_fake->requests().isEmpty() && m_fake->kindRequests().isEmpty());
}

void TestProxyKinds::refreshLoadsEveryListTogether()
{
    connectStore(15);
    // Added after the connect, so the store does not know them yet. The two streams and two 404
    // hosts at the end can only come from this refresh.
    m_fake->objects().add(ObjectKind::Streams, serverStream());
    m_fake->objects().add(ObjectKind::DeadHosts, serverDeadHost());
    // Held answers: every list is asked for before any answer arrives.
    m_fake->setHolding(true);
    m_fake->setHoldingKinds(true);
    const auto pending = test::startTask(m_store->refresh());
    // This can become true only if the requests are sent side by side: with every answer held, a
    // refresh that loads one list after another would stop at its first request and the wait would
    // run out.
    QTRY_VERIFY(everyKindAsked());
    QVERIFY(!pending->done);
    m_fake->releaseHeld();
    m_fake->releaseHeldKinds();
    QTRY_VERIFY(pending->done);
    QVERIFY(pending->failure.isEmpty());
    // Six paths, the certificates included, each asked for once by the refresh.
    for (const QString& path : { QStringLiteral("nginx/proxy-hosts"), QStringLiteral("nginx/certificates"),
                                 QStringLiteral("nginx/redirection-hosts"), QStringLiteral("nginx/streams"),
                                 QStringLiteral("nginx/dead-hosts"), QStringLiteral("nginx/access-lists") })
        QCOMPARE(m_fake->requestsTo("GET", path).size() + m_fake->kindRequestsTo("GET", path).size(), 1);
    QCOMPARE(m_store->kinds().streams.items().size(), 2);
    QCOMPARE(m_store->kinds().deadHosts.items().size(), 2);
    QVERIFY(m_store->error().isEmpty());
}

// As the hosts do: every list and the log ask for a compressed answer and are decompressed with their decoding.
void TestProxyKinds::listsTravelCompressed()
{
    constexpr int more = 20; // the fake compresses answers over 1 KB
    // Adds 20 objects of each kind to the one from the fixture, which gives the 21 checked below.
    // The values are derived from the counter so that the last entry can be recognised: port 3020,
    // "r20.example.test" and "List 20". An answer cut short or decoded wrongly would not end with
    // them.
    for (int i = 1; i <= more; ++i) {
        QJsonObject redirection = serverRedirection();
        redirection.insert(QStringLiteral("domain_names"), QJsonArray{ QStringLiteral("r%1.example.test").arg(i) });
        m_fake->objects().add(ObjectKind::RedirectionHosts, redirection);
        QJsonObject stream = serverStream();
        stream.insert(QStringLiteral("incoming_port"), 3000 + i);
        m_fake->objects().add(ObjectKind::Streams, stream);
        QJsonObject deadHost = serverDeadHost();
        deadHost.insert(QStringLiteral("domain_names"), QJsonArray{ QStringLiteral("d%1.example.test").arg(i) });
        m_fake->objects().add(ObjectKind::DeadHosts, deadHost);
        QJsonObject accessList = serverAccessList();
        accessList.insert(QStringLiteral("name"), QStringLiteral("List %1").arg(i));
        m_fake->objects().add(ObjectKind::AccessLists, accessList);
        m_fake->objects().addAuditEntry(
            QStringLiteral("dead-host"), i, QStringLiteral("created"),
            QJsonObject{ { QStringLiteral("domain_names"), QJsonArray{ QStringLiteral("d%1.example.test").arg(i) } } },
            QStringLiteral("Sam"));
    }
    m_fake->setCompressing(true);
    connectStore(15);
    ProxyKinds& kinds = m_store->kinds();
    // The log joins a refresh only after it has been loaded once, so it is loaded here before the
    // refresh whose requests are counted.
    NORVANE_AWAIT(kinds.auditLog.load());
    QVERIFY2(kinds.auditLog.error().isEmpty(), qPrintable(kinds.auditLog.error()));
    QCOMPARE(kinds.auditLog.entries().size(), more);
    m_fake->clearRequests();
    NORVANE_AWAIT(m_store->refresh());
    QVERIFY2(m_store->error().isEmpty(), qPrintable(m_store->error()));
    QCOMPARE(kinds.redirectionHosts.items().size(), more + 1);
    QCOMPARE(kinds.redirectionHosts.items().last().domainNames,
             QStringList{ QStringLiteral("r%1.example.test").arg(more) });
    QCOMPARE(kinds.streams.items().size(), more + 1);
    QCOMPARE(kinds.streams.items().last().incomingPort, 3000 + more);
    QCOMPARE(kinds.deadHosts.items().size(), more + 1);
    QCOMPARE(kinds.accessLists.items().size(), more + 1);
    QCOMPARE(kinds.accessLists.items().last().name, QStringLiteral("List %1").arg(more));
    QCOMPARE(kinds.auditLog.entries().size(), more);
    // The four lists and the log. Proxy hosts and certificates are recorded in the fake's other
    // request list and are not part of this number.
    QCOMPARE(m_fake->kindRequests().size(), 5);
    for (const RecordedRequest& request : m_fake->kindRequests())
        QCOMPARE(request.header("Accept-Encoding"), QByteArray("gzip"));
}

void TestProxyKinds::failingListLeavesTheOthers_data()
{
    QTest::addColumn<bool>("onConnect");
    QTest::newRow("connect") << true;
    QTest::newRow("refresh") << false;
}

void TestProxyKinds::failingListLeavesTheOthers()
{
    QFETCH(bool, onConnect);
    // For the refresh row the store first connects while all lists still load, so it has a stream
    // to keep. For the connect row the failure is in place before the first load.
    if (!onConnect)
        connectStore(15);
    // A second redirection host, added after the possible connect above. Finding two at the end
    // shows that this list was really loaded alongside the failing one and is not just what was
    // there before.
    m_fake->objects().add(ObjectKind::RedirectionHosts, [] {
        QJsonObject object = serverRedirection();
        object.insert(QStringLiteral("domain_names"), QJsonArray{ QStringLiteral("two.example.test") });
        return object;
    }());
    m_fake->setResponse("GET", QStringLiteral("nginx/streams"), CannedResponse{ 500, {}, {} });
    if (onConnect) {
        m_fake->setVersion(FakeProxyManager::Version::V2_15);
        NORVANE_AWAIT(m_store->connect(m_fake->baseURL(), QStringLiteral("admin@example.com"),
                                       QStringLiteral("changeme"), false));
        QVERIFY(!m_store->isDemo());
    } else {
        NORVANE_AWAIT(m_store->refresh());
    }
    // The message names the list that failed, followed by the reason, of which only the presence
    // of the opening part is checked.
    QVERIFY2(m_store->error().startsWith(QStringLiteral("Streams could not be loaded. ")),
             qPrintable(m_store->error()));
    QCOMPARE(m_store->kinds().redirectionHosts.items().size(), 2);
    QCOMPARE(m_store->kinds().deadHosts.items().size(), 1);
    QCOMPARE(m_store->kinds().accessLists.items().size(), 1);
    QVERIFY(!m_store->hosts().isEmpty() || m_fake->hostObjects().isEmpty());
    // On connect the demo samples are not the server's streams; a refresh keeps what was shown.
    QCOMPARE(m_store->kinds().streams.items().size(), onConnect ? 0 : 1);
}

void TestProxyKinds::changeDuringRefreshSurvivesIt()
{
    connectStore(15);
    auto& hosts = m_store->kinds().deadHosts;
    // The list is answered with an empty array, although the fake holds the fixture's host. This
    // stands for a list the server read before the changes below, so the test can tell what came
    // from the list and what the store added.
    m_fake->setResponse(
        "GET", QStringLiteral("nginx/dead-hosts"),
        CannedResponse{ 200, QByteArrayLiteral("[]"), {}, false, false, true, std::chrono::milliseconds(0) });
    m_fake->setHoldingKinds(true);
    const auto refreshing = test::startTask(m_store->refresh());
    QTRY_VERIFY(everyKindAsked());
    // A host created while the stale (empty) list is on its way stays in the list that arrives.
    m_fake->setHoldingKinds(false);
    DeadHost fresh;
    fresh.domainNames = { QStringLiteral("during.example.test") };
    NORVANE_AWAIT(hosts.save(fresh, true));
    m_fake->releaseHeldKinds();
    QTRY_VERIFY(refreshing->done);
    // One host, not two and not none: the fixture's host is gone because the arriving list does
    // not have it, and the created one is kept because it is newer than that list.
    QCOMPARE(hosts.items().size(), 1);
    QCOMPARE(hosts.items().first().domainNames, QStringList{ QStringLiteral("during.example.test") });
}

void TestProxyKinds::demoChangesWriteThrough()
{
    ProxyKinds& kinds = m_store->kinds();
    QCOMPARE(kinds.redirectionHosts.items(), RedirectionHost::examples());
    QCOMPARE(kinds.streams.items(), ProxyStream::examples());
    QCOMPARE(kinds.deadHosts.items(), DeadHost::examples());
    QCOMPARE(kinds.accessLists.items(), AccessList::examples());

    NORVANE_AWAIT(kinds.streams.toggle(kinds.streams.items().first()));
    NORVANE_AWAIT(kinds.deadHosts.deleteRecord(kinds.deadHosts.items().first()));
    RedirectionHost moved = kinds.redirectionHosts.items().first();
    moved.forwardDomainName = QStringLiteral("elsewhere.home.arpa");
    // Saved without passing the record as opened, so the store has to compare with what it lists
    // itself. The same holds for the untouched access list below, which is recognised as
    // unchanged.
    NORVANE_AWAIT(kinds.redirectionHosts.save(moved, false));
    QCOMPARE(activityTitles(*m_store).mid(0, 3),
             (QStringList{ QStringLiteral("Redirection host updated"), QStringLiteral("404 host deleted"),
                           QStringLiteral("Stream disabled") }));
    // Saved as it was: nothing is logged, and nothing written.
    const QStringList logged = activityTitles(*m_store);
    NORVANE_AWAIT(kinds.accessLists.save(kinds.accessLists.items().first(), false));
    QCOMPARE(activityTitles(*m_store), logged);
    // Each kind has its own key and is written only once it has been changed. The access lists
    // were saved unchanged, so their key has to be missing.
    QVERIFY(m_settings->contains(QStringLiteral("demoStreams")));
    QVERIFY(m_settings->contains(QStringLiteral("demoDeadHosts")));
    QVERIFY(m_settings->contains(QStringLiteral("demoRedirectionHosts")));
    QVERIFY(!m_settings->contains(QStringLiteral("demoAccessLists")));

    // A new store on the same settings reads the changed workspace back.
    m_store.reset();
    makeStore();
    QVERIFY(!m_store->kinds().streams.items().first().enabled);
    // The deleted sample was the only one, so an empty list was saved. It has to be read back as
    // empty and not be mistaken for a missing entry, which would bring the samples back as it does
    // for the access lists.
    QVERIFY(m_store->kinds().deadHosts.items().isEmpty());
    QCOMPARE(m_store->kinds().redirectionHosts.items().first().forwardDomainName,
             QStringLiteral("elsewhere.home.arpa"));
    QCOMPARE(m_store->kinds().accessLists.items(), AccessList::examples());
    QVERIFY(m_fake->requests().isEmpty() && m_fake->kindRequests().isEmpty());
}

void TestProxyKinds::serverLogNewestFirstWithoutSecrets()
{
    connectStore(15);
    // The oldest of three entries: this one by another user, then the creation of the access list
    // and the disabling of the stream, which the fake records itself. The log has to show them in
    // the reverse order.
    m_fake->objects().addAuditEntry(
        QStringLiteral("proxy-host"), 9, QStringLiteral("deleted"),
        { { QStringLiteral("domain_names"), QJsonArray{ QStringLiteral("x.example.test") } } },
        QStringLiteral("Another Admin"));
    AccessList list;
    list.name = QStringLiteral("Logged");
    list.items = { { QStringLiteral("someone"), secret } };
    NORVANE_AWAIT(m_store->kinds().accessLists.save(list, true));
    NORVANE_AWAIT(m_store->kinds().streams.toggle(m_store->kinds().streams.items().first()));

    ServerAuditLog& log = m_store->kinds().auditLog;
    QSignalSpy changed(&log, &ServerAuditLog::changed);
    NORVANE_AWAIT(log.load());
    QVERIFY(log.error().isEmpty());
    QCOMPARE(m_fake->kindRequestsTo("GET", QStringLiteral("audit-log")).size(), 1);
    // The query asks the server to include the user with each entry, which the names checked below
    // depend on.
    QCOMPARE(m_fake->kindRequestsTo("GET", QStringLiteral("audit-log")).first().query(), QStringLiteral("expand=user"));
    QCOMPARE(log.entries().size(), 3);
    const AuditLogEntry& newest = log.entries().first();
    QCOMPARE(newest.objectType, QStringLiteral("stream"));
    QCOMPARE(newest.action, QStringLiteral("disabled"));
    // An audited stream is named by its incoming port, the others by their name or domain.
    QCOMPARE(newest.objectName, QStringLiteral("Port 2222"));
    QCOMPARE(newest.user, QStringLiteral("Administrator"));
    QCOMPARE(log.entries().at(1).objectName, QStringLiteral("Logged"));
    QCOMPARE(AuditLogEntry::objectTypeText(log.entries().at(1).objectType), QStringLiteral("Access list"));
    QCOMPARE(log.entries().last().user, QStringLiteral("Another Admin"));
    QCOMPARE(log.entries().last().objectName, QStringLiteral("x.example.test"));
    QCOMPARE(AuditLogEntry::actionText(log.entries().last().action), QStringLiteral("Deleted"));
    QVERIFY(changed.size() >= 2);
    // Built in the same way as in passwordNeverStoredOrShown(). The entry for the access list
    // could carry the password or its hint in its details, so every text of every entry is
    // searched for both.
    const QString hint = secret.left(1) + QString(secret.size() - 1, u'*');
    for (const AuditLogEntry& entry : log.entries())
        for (const QString& text : { entry.user, entry.objectName, entry.objectType, entry.action })
            QVERIFY(!text.contains(secret) && !text.contains(hint));
}

void TestProxyKinds::serverLogLoadsOnDemandThenWithRefresh()
{
    connectStore(12);
    // Not asked for: a refresh leaves it alone.
    NORVANE_AWAIT(m_store->refresh());
    QVERIFY(m_fake->kindRequestsTo("GET", QStringLiteral("audit-log")).isEmpty());
    ServerAuditLog& log = m_store->kinds().auditLog;
    NORVANE_AWAIT(log.load());
    QVERIFY(log.entries().isEmpty());
    NORVANE_AWAIT(m_store->kinds().deadHosts.deleteRecord(m_store->kinds().deadHosts.items().first()));
    NORVANE_AWAIT(m_store->refresh());
    // One request by load() and one by the refresh after it; the refresh before load() made none.
    // The log has one entry, the deletion of the 404 host.
    QCOMPARE(m_fake->kindRequestsTo("GET", QStringLiteral("audit-log")).size(), 2);
    QCOMPARE(log.entries().size(), 1);
    QCOMPARE(log.entries().first().objectName, QStringLiteral("gone.example.test"));
    // A failure is the log's own; the lists and the store's alert are untouched.
    m_fake->setResponse("GET", QStringLiteral("audit-log"), CannedResponse{ 403, {}, {} });
    NORVANE_AWAIT(m_store->refresh());
    QVERIFY(!log.error().isEmpty());
    // The entry from the last successful load is still there. A failed reload adds a message but
    // does not empty the log.
    QCOMPARE(log.entries().size(), 1);
    QVERIFY(m_store->error().isEmpty());
    // Another connection forgets the old server's log.
    NORVANE_AWAIT(
        m_store->connect(m_fake->baseURL(), QStringLiteral("admin@example.com"), QStringLiteral("changeme"), false));
    // Both the entries and the fact that the log was asked for are dropped, so a refresh on the
    // new connection leaves the log alone until someone opens it again.
    QVERIFY(log.entries().isEmpty());
    QVERIFY(!log.isRequested());
}

// All four texts mean the same moment, 04:38:27 UTC. The last one gets there by its offset:
// 06:38:27 at two hours ahead of UTC is 04:38:27.
void TestProxyKinds::serverLogReadsEveryDateForm_data()
{
    QTest::addColumn<QString>("createdOn");
    QTest::newRow("2.15, ISO 8601") << QStringLiteral("2026-12-31T04:38:27.000Z");
    QTest::newRow("2.11, SQL") << QStringLiteral("2026-12-31 04:38:27");
    // A time without a zone is the server's UTC, not the user's local time.
    QTest::newRow("ISO 8601 without a zone") << QStringLiteral("2026-12-31T04:38:27");
    QTest::newRow("ISO 8601 with an offset") << QStringLiteral("2026-12-31T06:38:27+02:00");
}

void TestProxyKinds::serverLogReadsEveryDateForm()
{
    QFETCH(QString, createdOn);
    // Twelve hours east of UTC, so that a time read as local time would be half a day off.
    const QByteArray zone = qgetenv("TZ");
    // In this notation the sign is reversed: minus 12 means twelve hours ahead of UTC. A zoneless
    // 04:38:27 read as local time would become 16:38:27 UTC on the day before and fail the
    // comparison.
    qputenv("TZ", "NZT-12");
    tzset();
    // Done in a scope guard because a failed QCOMPARE returns from the function at once. Without
    // it the changed zone would stay in force for the rows that follow.
    const auto restoreZone = qScopeGuard([zone] {
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
        tzset();
    });
    // Carries only a user_id and no user object, which is what leads to "User 4" below. A
    // certificate has no domain_names in its details here, so its name comes from nice_name.
    const QJsonArray list{ QJsonObject{
        { QStringLiteral("id"), 1 },
        { QStringLiteral("created_on"), createdOn },
        { QStringLiteral("user_id"), 4 },
        { QStringLiteral("object_type"), QStringLiteral("certificate") },
        { QStringLiteral("object_id"), 2 },
        { QStringLiteral("action"), QStringLiteral("renewed") },
        { QStringLiteral("meta"), QJsonObject{ { QStringLiteral("nice_name"), QStringLiteral("Wildcard") } } } } };
    const QList<AuditLogEntry> entries = AuditLogEntry::listFromJson(QJsonDocument(list).toJson());
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().when, QDateTime(QDate(2026, 12, 31), QTime(4, 38, 27), Qt::UTC));
    QCOMPARE(entries.first().user, QStringLiteral("User 4"));
    QCOMPARE(entries.first().objectName, QStringLiteral("Wildcard"));
}

// Needs no display, as it creates a QCoreApplication. The include that follows brings in the
// generated code for the Q_OBJECT class defined in this .cpp file.
QTEST_GUILESS_MAIN(TestProxyKinds)
#include "tst_proxykinds.moc"
