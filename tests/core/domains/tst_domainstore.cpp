// The Domains side over real stores: where the proxy's address comes from (demo, the user, the server's
// address, a name lookup), the table model following every change of both stores and of the address, and a
// plan run through the UniFi store against the fake gateway.

#include "common/collation.h"
#include "common/serviceerror.h"
#include "domains/domainstore.h"
#include "domains/domaintablemodel.h"
#include "domains/proxyaddresssource.h"
#include "fakegateway.h"
#include "fakeproxymanager.h"
#include "proxy/proxystore.h"
#include "taskresult.h"
#include "unifi/unifistore.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

using namespace norvane;
using norvane::test::failureOf;
using norvane::test::FakeGateway;
using norvane::test::FakeProxyManager;

namespace {

// Builds the three stores on one settings file in a temporary folder, so each test starts from an
// empty configuration, with both sides showing their demo workspaces. The folder is declared first
// and so is destroyed last, after the settings object that writes into it.
struct Stores
{
    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<ProxyStore> proxy;
    std::unique_ptr<UniFiStore> unifi;
    std::unique_ptr<DomainStore> domains;

    // DomainStore takes raw pointers to both other stores, so they must exist before it is built.
    // All three share one QSettings object, which lets a test look for any key through settings.
    Stores()
    {
        settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        proxy = std::make_unique<ProxyStore>(settings.get());
        unifi = std::make_unique<UniFiStore>(settings.get());
        domains = std::make_unique<DomainStore>(proxy.get(), unifi.get(), settings.get());
    }
    // Tears down in the reverse order of construction: the DomainStore goes first because it was
    // given plain pointers to the other two. The settings outlive all three, being released only
    // after this body ends.
    ~Stores()
    {
        domains.reset();
        unifi.reset();
        proxy.reset();
    }

    // Looks the domain up in the model's join, not through a model index. A domain without a row
    // gives DomainStatus(-1), which lets a test assert with the same comparison that a row has
    // gone.
    DomainStatus status(const QString& name) const
    {
        const DomainJoin& join = domains->model()->join();
        const int row = join.rowOf(name);
        return row < 0 ? DomainStatus(-1) : join.rows()[size_t(row)].status;
    }
};

// An enabled A record with an IPv4 address only. Tests hand it to the UniFi store as a record to
// be created, so only the domain and the address vary.
DNSRecord aRecord(const QString& domain, const QString& address)
{
    DNSRecord record;
    record.id = QStringLiteral("new");
    record.type = QStringLiteral("A_RECORD");
    record.enabled = true;
    record.domain = domain;
    record.ipv4Address = address;
    record.ttlSeconds = 3600;
    return record;
}

// The same kind of record in the JSON form the fake gateway holds. It carries no id; a test that
// needs one takes it from the records in a plan.
QJsonObject policy(const QString& domain, const QString& address)
{
    return QJsonObject{ { QStringLiteral("type"), QStringLiteral("A_RECORD") },
                        { QStringLiteral("enabled"), true },
                        { QStringLiteral("domain"), domain },
                        { QStringLiteral("ipv4Address"), address },
                        { QStringLiteral("ttlSeconds"), 3600 } };
}

// The message a call fails with, or an empty text.
QString thrownBy(const std::function<void()>& call)
{
    // Only ServiceError is turned into text. Any other exception leaves this function, so an
    // unexpected kind of failure can't pass for a refused input.
    try {
        call();
    } catch (const ServiceError& error) {
        return error.message();
    }
    return QString();
}

} // namespace

// Each test makes its own Stores or settings file, so the tests share no state and can run alone
// or in any order. A slot ending in _data fills the table for the slot of the same name, which
// then runs once for each row.
class TestDomainStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serverAddressLiterals_data();
    void serverAddressLiterals();
    void demoAddressAndTheUsersOwn();
    void storedAddressIsCheckedWhenRead_data();
    void storedAddressIsCheckedWhenRead();
    void connectedServerGivesTheAddress_data();
    void connectedServerGivesTheAddress();
    void rowsFollowBothStoresAndTheAddress();
    void searchLooksAtTheThreeTextColumns_data();
    void searchLooksAtTheThreeTextColumns();
    void runGoesThroughTheStoreAndSummarisesFailures();
};

// The literal column says whether the URL's host is itself an IP address. A host name and an empty
// URL must both give no address, since fromServerURL is not expected to look names up.
void TestDomainStore::serverAddressLiterals_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("ipv4");
    QTest::addColumn<QString>("ipv6");
    QTest::addColumn<bool>("literal");
    QTest::newRow("IPv4") << QStringLiteral("http://192.168.1.2:81/api") << QStringLiteral("192.168.1.2") << QString()
                          << true;
    // The brackets belong to the URL syntax, not to the address: [fd00::2] must come out as
    // fd00::2, with the IPv4 text left empty.
    QTest::newRow("IPv6") << QStringLiteral("https://[fd00::2]:81/api") << QString() << QStringLiteral("fd00::2")
                          << true;
    QTest::newRow("name") << QStringLiteral("http://npm.home.arpa:81/api") << QString() << QString() << false;
    QTest::newRow("no address") << QString() << QString() << QString() << false;
}

void TestDomainStore::serverAddressLiterals()
{
    QFETCH(QString, url);
    QFETCH(bool, literal);
    const std::optional<ProxyAddress> address = ProxyAddress::fromServerURL(url);
    QCOMPARE(address.has_value(), literal);
    // The address may be read only when there is one, so the rows without a literal stop at the
    // has_value check above.
    if (literal) {
        QTEST(address->ipv4, "ipv4");
        QTEST(address->ipv6, "ipv6");
    }
}

void TestDomainStore::demoAddressAndTheUsersOwn()
{
    Stores s;
    ProxyAddressSource* source = s.domains->proxyAddress();
    QCOMPARE(source->address(), ProxyAddress::demo());
    QCOMPARE(source->origin(), ProxyAddressSource::Origin::demo);

    // The spy is attached before the refused calls, so a count of 0 after them shows that a
    // refused address announces nothing.
    QSignalSpy changed(source, &ProxyAddressSource::addressChanged);
    QCOMPARE(thrownBy([source] { source->setUserAddress(QStringLiteral("192.168.1.300"), QString()); }),
             QStringLiteral("Enter a valid IPv4 address, such as 192.168.1.2."));
    // The IPv4 part is valid here and only the IPv6 part, with its zone index, is refused. The
    // checks that follow show that the good half is not stored on its own.
    QCOMPARE(thrownBy([source] { source->setUserAddress(QStringLiteral("10.0.0.2"), QStringLiteral("fe80::1%eth0")); }),
             QStringLiteral("Enter a valid IPv6 address, such as fd00::2, or leave it empty."));
    QCOMPARE(changed.count(), 0);
    QVERIFY(!s.settings->contains(ProxyAddressSource::settingsKey()));

    source->setUserAddress(QStringLiteral(" 10.0.0.2 "), QStringLiteral("fd00::2"));
    QCOMPARE(changed.count(), 1);
    const ProxyAddress mine{ QStringLiteral("10.0.0.2"), QStringLiteral("fd00::2") };
    QCOMPARE(source->address(), mine);
    QCOMPARE(source->origin(), ProxyAddressSource::Origin::user);
    // Kept for the next run, under its own key.
    {
        // A second QSettings on the same path sees the value at once, because Qt shares pending
        // changes between objects of one process that use the same file. The source built on it
        // has no proxy store, so the address can only come from the settings.
        QSettings reread(s.settings->fileName(), QSettings::IniFormat);
        ProxyAddressSource next(nullptr, &reread);
        QCOMPARE(next.address(), mine);
    }
    // Two empty texts go back to the default.
    source->setUserAddress(QString(), QStringLiteral("  "));
    QCOMPARE(source->address(), ProxyAddress::demo());
    QVERIFY(!s.settings->contains(ProxyAddressSource::settingsKey()));
}

// Stored text is checked as strictly as typed text, because a settings file can be edited by hand.
// One address family is enough, but a value with no usable address counts as not set.
void TestDomainStore::storedAddressIsCheckedWhenRead_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("taken");
    QTest::newRow("both") << QByteArray(R"({"ipv4":"10.0.0.2","ipv6":"fd00::2"})") << true;
    QTest::newRow("IPv6 only") << QByteArray(R"({"ipv6":"fd00::2"})") << true;
    QTest::newRow("leading zero") << QByteArray(R"({"ipv4":"10.0.0.02"})") << false;
    QTest::newRow("zone index") << QByteArray(R"({"ipv6":"fe80::1%eth0"})") << false;
    QTest::newRow("a number") << QByteArray(R"({"ipv4":167772162})") << false;
    QTest::newRow("empty object") << QByteArray("{}") << false;
    QTest::newRow("not JSON") << QByteArray("192.168.1.2") << false;
}

void TestDomainStore::storedAddressIsCheckedWhenRead()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, taken);
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    // The value is written before the source is built, so the source meets it as something left
    // over from an earlier run.
    settings.setValue(ProxyAddressSource::settingsKey(), stored);
    ProxyAddressSource source(nullptr, &settings);
    QCOMPARE(source.isUserSet(), taken);
    if (!taken)
        QCOMPARE(source.address(), ProxyAddress::demo());
}

void TestDomainStore::connectedServerGivesTheAddress_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("origin");
    QTest::newRow("IP literal") << QStringLiteral("127.0.0.1") << int(ProxyAddressSource::Origin::serverAddress);
    QTest::newRow("looked up") << QStringLiteral("localhost") << int(ProxyAddressSource::Origin::lookup);
}

void TestDomainStore::connectedServerGivesTheAddress()
{
    QFETCH(QString, host);
    QFETCH(int, origin);
    FakeProxyManager fake;
    QVERIFY(fake.start());
    Stores s;
    const QString url = QStringLiteral("http://%1:%2").arg(host).arg(fake.port());
    QCOMPARE(failureOf(s.proxy->connect(url, QStringLiteral("admin@example.com"), QStringLiteral("changeme"), false)),
             QString());
    ProxyAddressSource* source = s.domains->proxyAddress();
    // A name lookup finishes later, through the event loop, so the origin is polled until it
    // matches. The two checks after it are plain comparisons, because by then the address must be
    // settled.
    QTRY_COMPARE(int(source->origin()), origin);
    QCOMPARE(source->address().ipv4, QStringLiteral("127.0.0.1"));
    QVERIFY(!source->isLookingUp());
    // The user's address still wins over the server's.
    source->setUserAddress(QStringLiteral("192.168.1.2"), QString());
    QCOMPARE(source->address(), ProxyAddress::demo());
    // Clearing the user's address must bring the server's back at once: the next comparison
    // doesn't wait for another lookup.
    source->clearUserAddress();
    QCOMPARE(source->address().ipv4, QStringLiteral("127.0.0.1"));
}

void TestDomainStore::rowsFollowBothStoresAndTheAddress()
{
    Stores s;
    DomainTableModel* model = s.domains->model();
    // The tester follows the model's signals for the rest of the test and reports a failure when
    // rows are inserted, removed or changed in a way that breaks the item model rules.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy attention(model, &DomainTableModel::attentionCountChanged);

    // The demo workspaces: the two sample records answer the backends, not the proxy.
    QCOMPARE(model->rowCount(), int(ProxyHost::examples().size()));
    QCOMPARE(s.status(QStringLiteral("photos.home.arpa")), DomainStatus::pointsElsewhere);
    QCOMPARE(s.status(QStringLiteral("git.home.arpa")), DomainStatus::noDNSRecord);
    QCOMPARE(model->attentionCount(), 6);

    QCOMPARE(failureOf(s.unifi->save(aRecord(QStringLiteral("git.home.arpa"), QStringLiteral("192.168.1.2")), true)),
             QString());
    QCOMPARE(s.status(QStringLiteral("git.home.arpa")), DomainStatus::published);
    QCOMPARE(model->attentionCount(), 5);
    QCOMPARE(attention.count(), 1);

    ProxyHost git = ProxyHost::examples().at(2);
    // The host is picked by position, so its name is checked first. If the sample hosts are
    // reordered, the test fails here and not in a later status check.
    QCOMPARE(git.domainNames.first(), QStringLiteral("git.home.arpa"));
    // The DNS record stays correct while the host is switched off and then deleted. The row
    // therefore remains, first as hostDisabled and then as noProxyHost.
    QCoro::waitFor(s.proxy->toggle(git));
    QCOMPARE(s.status(QStringLiteral("git.home.arpa")), DomainStatus::hostDisabled);
    QCoro::waitFor(s.proxy->deleteHost(git));
    QCOMPARE(s.status(QStringLiteral("git.home.arpa")), DomainStatus::noProxyHost);

    s.domains->proxyAddress()->setUserAddress(QStringLiteral("192.168.1.24"), QString());
    QCOMPARE(s.status(QStringLiteral("photos.home.arpa")), DomainStatus::published);
    QCOMPARE(s.status(QStringLiteral("git.home.arpa")), DomainStatus(-1));
    QCOMPARE(model->index(model->join().rowOf(QStringLiteral("photos.home.arpa")), DomainTableModel::DNSRecordColumn)
                 .data()
                 .toString(),
             QStringLiteral("A 192.168.1.24"));
}

void TestDomainStore::searchLooksAtTheThreeTextColumns_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("domain") << QStringLiteral("PHOTOS") << QStringList{ QStringLiteral("photos.home.arpa") };
    QTest::newRow("proxy host") << QStringLiteral("192.168.1.24:2283")
                                << QStringList{ QStringLiteral("photos.home.arpa") };
    QTest::newRow("DNS record") << QStringLiteral("a 192.168.1.2")
                                << QStringList{ QStringLiteral("home.home.arpa"), QStringLiteral("photos.home.arpa") };
    // Names outside ASCII are folded as the search field's text is.
    QTest::newRow("non-ASCII name") << QStringLiteral("\u00c4RGER")
                                    << QStringList{ QStringLiteral("\u00e4rger.home.arpa") };
    // The text ends in a null character after "arpa". No row may match it, although every domain
    // here ends in "arpa": a search must not run on past the end of one column's text.
    QTest::newRow("across columns") << QStringLiteral("arpa\u0000") << QStringList();
}

void TestDomainStore::searchLooksAtTheThreeTextColumns()
{
    QFETCH(QString, search);
    Stores s;
    ProxyHost host = ProxyHost::examples().at(0);
    // A copy of a sample host is saved under a name with a non-ASCII letter, giving the table one
    // row for the folding case.
    host.domainNames = { QStringLiteral("\u00e4rger.home.arpa") };
    QCOMPARE(failureOf(s.proxy->save(host, true)), QString());
    DomainTableModel* model = s.domains->model();
    std::vector<char> matches;
    // The search text is folded by the caller, as findMatches takes it in that form. The result
    // holds one flag for each row, where non-zero means a match.
    model->findMatches(caseInsensitiveSearchForm(search), matches);
    QStringList found;
    for (size_t row = 0; row < matches.size(); ++row) {
        if (matches[row])
            found << model->row(int(row)).domain;
    }
    // The expected lists are in alphabetical order, so sorting keeps the model's own row order out
    // of the comparison.
    found.sort();
    QTEST(found, "found");
}

void TestDomainStore::runGoesThroughTheStoreAndSummarisesFailures()
{
    FakeGateway gateway;
    QVERIFY(gateway.start());
    const QString site = gateway.addSite(QStringLiteral("Home"));
    // The records are added before the store connects, so it loads them with the site.
    for (const char* name : { "one.home.arpa", "two.home.arpa", "three.home.arpa" })
        gateway.addPolicy(site, policy(QLatin1StringView(name), QStringLiteral("192.168.1.2")));
    Stores s;
    QCOMPARE(failureOf(s.unifi->connect(gateway.baseURL(), gateway.apiKey(), true, false)), QString());
    QCOMPARE(s.domains->siteName(), QStringLiteral("Home"));
    for (const char* name : { "one.home.arpa", "two.home.arpa", "three.home.arpa" })
        QCOMPARE(s.status(QLatin1StringView(name)), DomainStatus::noProxyHost);

    // The plan holds copies of the records with their ids. It is made before the gateway loses one
    // of them, so the run works from knowledge that is out of date.
    const DomainPlan plan = s.domains->plan(
        DomainAction::deleteRecords,
        { QStringLiteral("one.home.arpa"), QStringLiteral("two.home.arpa"), QStringLiteral("three.home.arpa") });
    QCOMPARE(plan.changes.size(), 3);
    // Another administrator removed the middle one meanwhile.
    gateway.removePolicy(site, plan.changes.at(1).record.id);
    // Forgets the requests made while connecting, so the list checked below holds only what the
    // run sends.
    gateway.clearRequests();

    QSignalSpy progress(s.domains.get(), &DomainStore::progressChanged);
    QSignalSpy running(s.domains.get(), &DomainStore::isRunningChanged);
    const DomainRunResult result = QCoro::waitFor(s.domains->run(plan));
    QCOMPARE(result.total, 3);
    QCOMPARE(result.done, 2);
    // One failure doesn't end the run: the third record is still deleted, which gives 2 done and 1
    // failed out of 3.
    QVERIFY(!result.stopped);
    QCOMPARE(result.failures.size(), 1);
    QCOMPARE(result.failures.first().domain, QStringLiteral("two.home.arpa"));
    QCOMPARE(result.failures.first().reason, QStringLiteral("This record no longer exists on the gateway."));
    // The reason is in the summary, not left in the store's alert text.
    QCOMPARE(s.unifi->error(), QString());
    // Each delete; after the refused one, a look at the site's list, which shows that the record alone is gone.
    QStringList methods;
    for (const auto& request : gateway.requests())
        methods << QString::fromLatin1(request.method);
    QCOMPARE(methods,
             (QStringList{ QStringLiteral("DELETE"), QStringLiteral("DELETE"), QStringLiteral("GET"),
                           QStringLiteral("DELETE") }));
    // The record already missing on the gateway leaves the store as well, along with the two that
    // the run deleted.
    QVERIFY(s.unifi->records().isEmpty());
    // Three changes give four progress signals. The second signal names the middle domain in its
    // third argument.
    QCOMPARE(progress.count(), 4);
    QCOMPARE(progress.at(1).at(2).toString(), QStringLiteral("two.home.arpa"));
    // Running changes twice, to true at the start and back to false at the end, even though one of
    // the changes failed.
    QCOMPARE(running.count(), 2);
    QVERIFY(!s.domains->isRunning());
}

// The test needs an event loop for sockets and coroutines but no windows, so it runs on a
// QCoreApplication without a display.
QTEST_GUILESS_MAIN(TestDomainStore)
#include "tst_domainstore.moc"
