// A change whose answer is lost after the server made it: the server acts, then closes the connection without a
// word. The request reaches it once (Qt's HTTP layer would send it again on a new connection), the user is told
// that the change was not confirmed, and the list shows what the server holds now.

#include "dnsfixtures.h"
#include "proxy/nginxcollection.h"
#include "proxy/nginxkinds.h"
#include "proxy/proxyhost.h"
#include "proxytestsupport.h"
#include "unifigatewayfixture.h"

#include <QTest>
#include <algorithm>

using namespace norvane;
using namespace norvane::test;

namespace {

// Picks the fake server, the helper that runs against it and, through the data rows, the message
// the user is expected to see.
enum class Side
{
    Proxy,
    Gateway,
};

// runGateway has no branch of its own for CreateRedirection and would take it for a delete, so the
// data rows pair that value with the proxy side only. In both helpers the delete is the final
// else, so a new operation needs its own branch before it.
enum class Operation
{
    Create,
    Update,
    Delete,
    // Another kind of the proxy manager's objects, which the same reload covers.
    CreateRedirection,
};

// The hosts as "id domain forward-port", in id order: enough to tell a created, changed or deleted host.
QStringList hostSummary(const QList<ProxyHost>& hosts)
{
    // Sorted on a copy, because std::sort works in place and the caller's list is const. The ids
    // are compared as numbers, so 10 comes after 2, which sorting the finished lines would not
    // give.
    QList<ProxyHost> sorted = hosts;
    std::sort(sorted.begin(), sorted.end(), [](const ProxyHost& a, const ProxyHost& b) { return a.id < b.id; });
    QStringList lines;
    for (const ProxyHost& host : sorted)
        lines.append(QStringLiteral("%1 %2 %3").arg(host.id).arg(host.domain()).arg(host.forwardPort));
    return lines;
}

// Gives "id domain text" per record, sorted as strings, so the store's list and the gateway's
// compare equal whatever order each came in. A record without a text ends in a space after its
// domain.
QStringList recordSummary(const QList<DNSRecord>& records)
{
    QStringList lines;
    for (const DNSRecord& record : records)
        lines.append(record.id + u' ' + record.domainName() + u' ' + record.text.value_or(QString()));
    lines.sort();
    return lines;
}

// Returns a copy, so a test can edit the record without touching the store's list. An unknown id
// yields a default record instead of a failure, so a caller that depends on the record has to
// check a field of it.
DNSRecord shownRecord(const UniFiStore& store, const QString& id)
{
    const QList<DNSRecord>& records = store.records();
    const auto it = std::find_if(records.cbegin(), records.cend(), [&](const DNSRecord& r) { return r.id == id; });
    return it == records.cend() ? DNSRecord() : *it;
}

// Whether the list the changed object belongs to was read after the change went out (the list's path is the
// change's path without an id).
bool listedAfterChange(const QList<RecordedRequest>& requests, const QByteArray& method, const QString& path)
{
    // If the change never arrived, this is the end iterator, the search below runs over an empty
    // range and the answer is false.
    const auto change = std::find_if(requests.cbegin(), requests.cend(),
                                     [&](const RecordedRequest& r) { return r.method == method && r.path() == path; });
    QString list = path;
    // A last segment that reads as a positive number is an id and is cut off:
    // "/api/nginx/proxy-hosts/1" becomes "/api/nginx/proxy-hosts". For a create the last segment
    // is "proxy-hosts", which converts to 0, so the path stays whole.
    if (list.section(u'/', -1).toLongLong() > 0)
        list = list.section(u'/', 0, -2);
    return std::any_of(change, requests.cend(),
                       [&](const RecordedRequest& r) { return r.method == "GET" && r.path() == list; });
}

// What one side's run left.
struct Outcome
{
    QString failure; // what the operation threw (a save) or left in error() (a delete)
    int sent = 0; // requests of the operation's method and path that reached the server
    bool listedAfter = false; // the list was read again after the change reached the server
    QStringList shown; // the store's list
    QStringList held; // the server's list
    QString expectedLine; // the line of the created or changed object; empty for a delete
    QString goneLine; // the line that must no longer be shown after a delete
};

} // namespace

// The macro specializes a Qt template, so it has to stand at global scope, outside the unnamed
// namespace that holds the enums.
Q_DECLARE_METATYPE(Side)
Q_DECLARE_METATYPE(Operation)

class TestLostAnswer : public QObject
{
    Q_OBJECT

private:
    // Fills the result through a reference because QVERIFY and QCOMPARE leave the function with a
    // plain return, which requires it to return void. After a failed check the result is only
    // partly filled, and the caller has to notice that.
    static void runProxy(Operation operation, Outcome& out)
    {
        // The settings live in a temporary directory, so the run leaves the user's own settings
        // alone. The store is declared after the settings and the fake server and is therefore
        // destroyed before them.
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        FakeProxyManager fake;
        QVERIFY(fake.start());
        // Ids 1 and 2 are taken here, which is why the create branch expects its new host under id
        // 3.
        fake.addHost(serverHost(1, QStringLiteral("a.home.arpa"), true));
        fake.addHost(serverHost(2, QStringLiteral("b.home.arpa"), true));
        ProxyStore store(&settings);
        NORVANE_AWAIT(
            store.connect(fake.baseURL(), QStringLiteral("admin@example.com"), QStringLiteral("changeme"), false));
        QCOMPARE(store.hosts().size(), 2);

        CannedResponse lost;
        lost.hangUpAfterActing = true;
        lost.once = true;
        QByteArray method;
        QString path;
        // Taken once the store is connected, so the requests made while connecting, list reads
        // among them, stay out of the slice examined afterwards.
        const qsizetype before = fake.requests().size();
        if (operation == Operation::Create) {
            method = "POST";
            path = QStringLiteral("nginx/proxy-hosts");
            fake.setResponse(method, path, lost);
            out.failure = failureOf(store.save(serverHost(0, QStringLiteral("new.home.arpa"), true), true));
            out.expectedLine = QStringLiteral("3 new.home.arpa 8080");
        } else if (operation == Operation::Update) {
            method = "PUT";
            path = QStringLiteral("nginx/proxy-hosts/1");
            fake.setResponse(method, path, lost);
            // The new port sets the expected line apart from the one loaded at connect: a list
            // that was not read again would still show 8080.
            ProxyHost changed = store.hosts().first();
            // The canned answer is set for the path of host 1, so the host being saved has to be
            // that one.
            QCOMPARE(changed.id, 1);
            changed.forwardPort = 9090;
            out.failure = failureOf(store.save(changed, false));
            out.expectedLine = QStringLiteral("1 a.home.arpa 9090");
        } else if (operation == Operation::CreateRedirection) {
            method = "POST";
            path = QStringLiteral("nginx/redirection-hosts");
            fake.setResponse(method, path, lost);
            RedirectionHost moved;
            moved.domainNames = QStringList{ QStringLiteral("old.home.arpa") };
            moved.forwardDomainName = QStringLiteral("new.home.arpa");
            // Requests for redirection hosts are counted in a log of their own. This branch
            // therefore fills every result itself and returns before the shared tail, which looks
            // at the proxy hosts.
            const qsizetype kindsBefore = fake.kindRequests().size();
            out.failure = failureOf(store.kinds().redirectionHosts.save(moved, true));
            out.sent = int(fake.kindRequestsTo(method, path).size());
            const QList<RecordedRequest> after = fake.kindRequests().mid(kindsBefore);
            out.listedAfter = listedAfterChange(after, method, QStringLiteral("/api/") + path);
            for (const RedirectionHost& shown : store.kinds().redirectionHosts.items())
                out.shown.append(QStringLiteral("%1 %2 %3")
                                     .arg(shown.id)
                                     .arg(shown.domainNames.join(u','), shown.forwardDomainName));
            // The server's objects are raw JSON, put into the same "id domains target" form as the
            // store's items above so that the two lists compare directly.
            for (const QJsonObject& held : fake.objects().objects(FakeNginxObjects::Kind::RedirectionHosts)) {
                QStringList names;
                for (const QJsonValue& name : held.value(QStringLiteral("domain_names")).toArray())
                    names.append(name.toString());
                out.held.append(
                    QStringLiteral("%1 %2 %3")
                        .arg(held.value(QStringLiteral("id")).toInteger())
                        .arg(names.join(u','), held.value(QStringLiteral("forward_domain_name")).toString()));
            }
            out.expectedLine = QStringLiteral("1 old.home.arpa new.home.arpa");
            return;
        } else {
            method = "DELETE";
            path = QStringLiteral("nginx/proxy-hosts/2");
            fake.setResponse(method, path, lost);
            // A copy, since the store's list is expected to change while the delete runs.
            const ProxyHost doomed = store.hosts().last();
            QCOMPARE(doomed.id, 2);
            // Unlike save, the delete must not throw: failureOf has to come back empty, and the
            // message is read from the store's error() instead.
            QCOMPARE(failureOf(store.deleteHost(doomed)), QString());
            out.failure = store.error();
            // Has to match hostSummary's format exactly, port included; a line spelled differently
            // would never be found, and its absence would prove nothing.
            out.goneLine = QStringLiteral("2 b.home.arpa 8080");
        }
        out.sent = int(fake.requestsTo(method, path).size());
        const QList<RecordedRequest> after = fake.requests().mid(before);
        // The recorded paths carry the "/api/" prefix, while setResponse and requestsTo take the
        // path without it.
        out.listedAfter = listedAfterChange(after, method, QStringLiteral("/api/") + path);
        out.shown = hostSummary(store.hosts());
        QList<ProxyHost> held;
        for (const QJsonObject& object : fake.hostObjects())
            held.append(ProxyHost::fromJson(object, KeyForm::SnakeCase));
        out.held = hostSummary(held);
    }

    static void runGateway(Operation operation, Outcome& out)
    {
        UniFiGatewayFixture world;
        QVERIFY(world.setUp());
        // A failed check returns early, so the teardown hangs on a scope guard that runs on every
        // way out. The store is created later and so is gone before the teardown starts.
        const auto tearDown = qScopeGuard([&world] { world.tearDown(); });
        FakeGateway& gateway = *world.gateway;
        const QString site = world.defaultSite;
        // Added before the store connects, so the record is already in the store's list when it is
        // updated or deleted. The id comes from the gateway and is used for both the request path
        // and the expected lines.
        const QString existing
            = gateway.addPolicy(site,
                                QJsonObject{ { QStringLiteral("type"), QStringLiteral("TXT_RECORD") },
                                             { QStringLiteral("enabled"), true },
                                             { QStringLiteral("domain"), QStringLiteral("old.home.arpa") },
                                             { QStringLiteral("text"), QStringLiteral("before") } });
        const std::unique_ptr<UniFiStore> store = world.makeStore();
        QCOMPARE(world.connect(*store), QString());
        QCOMPARE(store->selectedSiteID(), site);

        CannedResponse lost;
        lost.hangUpAfterActing = true;
        lost.once = true;
        // Serves as the target of a create and as the path of the list read, so no id has to be
        // cut off as on the proxy side.
        const QByteArray policies = FakeGateway::apiPrefix + QByteArray("sites/") + site.toUtf8() + "/dns/policies";
        const QByteArray one = policies + '/' + existing.toUtf8();
        QByteArray method;
        QByteArray path;
        const qsizetype before = gateway.requests().size();
        if (operation == Operation::Create) {
            method = "POST";
            path = policies;
            gateway.setResponse(method, path, lost);
            out.failure = failureOf(
                store->save(txtRecord(QString(), QStringLiteral("new.home.arpa"), QStringLiteral("fresh")), true));
        } else if (operation == Operation::Update) {
            method = "PUT";
            path = one;
            gateway.setResponse(method, path, lost);
            DNSRecord changed = shownRecord(*store, existing);
            // Also proves that the record was found, since the default record returned for an
            // unknown id has no such text.
            QCOMPARE(changed.text.value_or(QString()), QStringLiteral("before"));
            changed.text = QStringLiteral("after");
            out.failure = failureOf(store->save(changed, false));
            out.expectedLine = existing + QStringLiteral(" old.home.arpa after");
        } else {
            method = "DELETE";
            path = one;
            gateway.setResponse(method, path, lost);
            QCOMPARE(failureOf(store->deleteRecord(shownRecord(*store, existing))), QString());
            out.failure = store->error();
            out.goneLine = existing + QStringLiteral(" old.home.arpa before");
        }
        const QList<RecordedRequest> after = gateway.requests().mid(before);
        out.sent = int(std::count_if(after.cbegin(), after.cend(), [&](const RecordedRequest& r) {
            return r.method == method && r.path().toUtf8() == path;
        }));
        // Starting from the change itself keeps an earlier read of the list from counting. Without
        // a match the range is empty and the result false.
        const auto change = std::find_if(after.cbegin(), after.cend(), [&](const RecordedRequest& r) {
            return r.method == method && r.path().toUtf8() == path;
        });
        out.listedAfter = std::any_of(change, after.cend(), [&](const RecordedRequest& r) {
            return r.method == "GET" && r.path().toUtf8() == policies;
        });
        out.shown = recordSummary(store->records());
        out.held = recordSummary(world.recordsOf(site));
        if (operation == Operation::Create) {
            // The gateway chose the id; the line is the one it holds under the new name.
            const auto created = std::find_if(out.held.cbegin(), out.held.cend(), [](const QString& line) {
                return line.endsWith(u" new.home.arpa fresh");
            });
            // Stops here when the gateway holds no such record, because the next line dereferences
            // the iterator.
            QVERIFY2(created != out.held.cend(), qPrintable(out.held.join(u'\n')));
            out.expectedLine = *created;
        }
    }

private Q_SLOTS:
    void changeWithLostAnswerIsSentOnce_data()
    {
        QTest::addColumn<Side>("side");
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("message");
        const QString proxy = QStringLiteral("The server did not confirm the change.");
        const QString gateway = QStringLiteral("UniFi did not confirm the change.");
        QTest::newRow("proxy manager, create") << Side::Proxy << Operation::Create << proxy;
        QTest::newRow("proxy manager, update") << Side::Proxy << Operation::Update << proxy;
        QTest::newRow("proxy manager, delete") << Side::Proxy << Operation::Delete << proxy;
        QTest::newRow("proxy manager, create a redirection host")
            << Side::Proxy << Operation::CreateRedirection << proxy;
        QTest::newRow("gateway, create") << Side::Gateway << Operation::Create << gateway;
        QTest::newRow("gateway, update") << Side::Gateway << Operation::Update << gateway;
        QTest::newRow("gateway, delete") << Side::Gateway << Operation::Delete << gateway;
    }

    void changeWithLostAnswerIsSentOnce()
    {
        QFETCH(Side, side);
        QFETCH(Operation, operation);
        QFETCH(QString, message);
        Outcome out;
        if (side == Side::Proxy)
            runProxy(operation, out);
        else
            runGateway(operation, out);
        // A failed check inside a helper ends only the helper. Without this return the comparisons
        // below would run on a half-filled result and bury the real failure.
        if (QTest::currentTestFailed())
            return;

        // 0 would mean that the change never reached the server, 2 that it was sent again after
        // the connection closed.
        QCOMPARE(out.sent, 1);
        QCOMPARE(out.failure, message);
        QVERIFY(out.listedAfter);
        // The server made the change, and the list shows it as the server holds it.
        QCOMPARE(out.shown, out.held);
        // Equal lists alone would also pass if the server had done nothing and both sides still
        // held the old state. The expected or vanished line shows that the change really took
        // place.
        if (out.goneLine.isEmpty())
            QVERIFY2(out.shown.contains(out.expectedLine), qPrintable(out.shown.join(u'\n')));
        else
            QVERIFY2(!out.shown.contains(out.goneLine), qPrintable(out.shown.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestLostAnswer)
#include "tst_lostanswer.moc"
