// New demo ids on both sides never overflow and never collide: a proxy host whose id is already the largest
// there is leads to the lowest free id, and a new DNS record never takes an id a stored record has, whatever
// the stored list holds. Two creations in a row keep both new entries.

#include "proxy/nginxcollection.h"
#include "proxy/proxystore.h"
#include "taskresult.h"
#include "unifi/dnsrecord.h"
#include "unifi/unifistore.h"

#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <limits>

using namespace norvane;

namespace {

// 9223372036854775807; counting one up from here would overflow.
constexpr qint64 maxId = std::numeric_limits<qint64>::max();

// The domain is built from the id, so id 3 gives "h3.home.arpa" and hosts with different ids also
// differ in name.
ProxyHost hostWithId(qint64 id)
{
    ProxyHost host;
    host.id = id;
    host.domainNames = { QStringLiteral("h%1.home.arpa").arg(id) };
    host.forwardHost = QStringLiteral("10.0.0.5");
    host.forwardPort = 80;
    host.forwardScheme = QStringLiteral("http");
    return host;
}

// The domain doubles as the text, which leaves the id and the domain as the only things that tell
// two records apart.
DNSRecord recordWithId(const QString& id, const QString& domain)
{
    DNSRecord record;
    record.id = id;
    record.type = QStringLiteral("TXT_RECORD");
    record.enabled = true;
    record.domain = domain;
    record.text = domain;
    return record;
}

} // namespace

class TestReliabilityDemoIds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void twoCreationsKeepBoth_data();
    void twoCreationsKeepBoth();
};

// The expected ids follow one rule: one above the largest stored id, or, when that is already the
// maximum, the lowest free id from 1 up. Gateway rows leave both host columns empty, and proxy
// rows the record column.
void TestReliabilityDemoIds::twoCreationsKeepBoth_data()
{
    QTest::addColumn<bool>("proxy");
    QTest::addColumn<QList<qint64>>("storedHostIds");
    QTest::addColumn<QList<qint64>>("expectedHostIds"); // of the two creations
    QTest::addColumn<QStringList>("storedRecordIds");

    QTest::newRow("proxy: the largest id is the maximum")
        << true << QList<qint64>{ maxId } << QList<qint64>{ 1, 2 } << QStringList();
    // Takes both ways in one row: the first creation still fits at the maximum, and the second
    // then has to fall back to 1.
    QTest::newRow("proxy: one below the maximum")
        << true << QList<qint64>{ maxId - 1 } << QList<qint64>{ maxId, 1 } << QStringList();
    QTest::newRow("proxy: the maximum with the lowest ids taken")
        << true << QList<qint64>{ 2, 1, maxId } << QList<qint64>{ 3, 4 } << QStringList();
    // The search fills gaps in order: 2 is free between 1 and 3, then 4 between 3 and 5.
    QTest::newRow("proxy: the maximum and a gap")
        << true << QList<qint64>{ 1, 3, maxId, 5 } << QList<qint64>{ 2, 4 } << QStringList();
    // Ids of zero and below stay in the list but do not move the start of the search, which is 1.
    QTest::newRow("proxy: the maximum beside zero and negative ids")
        << true << QList<qint64>{ -5, 0, maxId } << QList<qint64>{ 1, 2 } << QStringList();
    // Duplicates among the stored hosts are kept as they are; only new ids have to be free.
    QTest::newRow("proxy: the maximum twice")
        << true << QList<qint64>{ maxId, maxId } << QList<qint64>{ 1, 2 } << QStringList();

    // The gateway side names records by text, so nothing is counted up there; the stored ids are texts a
    // hostile or old settings file could hold.
    QTest::newRow("gateway: numeric ids at the maximum")
        << false << QList<qint64>() << QList<qint64>()
        << QStringList{ QStringLiteral("9223372036854775807"), QStringLiteral("-9223372036854775808") };
    QTest::newRow("gateway: the largest UUID and an empty id")
        << false << QList<qint64>() << QList<qint64>()
        << QStringList{ QStringLiteral("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"), QString() };
}

// Stores a list with the row's ids, creates two entries through a store and checks that the old
// ones are unchanged and in front, with the new ones behind them in order of creation. Proxy rows
// do this for hosts and then for streams.
void TestReliabilityDemoIds::twoCreationsKeepBoth()
{
    QFETCH(bool, proxy);
    QFETCH(QList<qint64>, storedHostIds);
    QFETCH(QList<qint64>, expectedHostIds);
    QFETCH(QStringList, storedRecordIds);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);

    if (proxy) {
        QList<ProxyHost> stored;
        for (qint64 id : std::as_const(storedHostIds))
            stored.append(hostWithId(id));
        // Written before the store is built, so that it starts from this list and not from the
        // samples.
        settings.setValue(QStringLiteral("demoHosts"), ProxyHost::listToJson(stored, KeyForm::PropertyNames));
        ProxyStore store(&settings);
        QCOMPARE(store.hosts(), stored);
        for (int i = 0; i < 2; ++i) {
            // The 0 is not an id to keep: the store has to replace it, as the expected ids below
            // show.
            ProxyHost created = hostWithId(0);
            created.domainNames = { QStringLiteral("new%1.home.arpa").arg(i) };
            NORVANE_AWAIT(store.save(created, true));
        }
        QVERIFY2(store.error().isEmpty(), qPrintable(store.error()));
        QCOMPARE(store.hosts().size(), stored.size() + 2);
        QCOMPARE(store.hosts().mid(0, stored.size()), stored);
        QCOMPARE(store.hosts().at(stored.size()).id, expectedHostIds.at(0));
        QCOMPARE(store.hosts().at(stored.size()).domain(), QStringLiteral("new0.home.arpa"));
        QCOMPARE(store.hosts().at(stored.size() + 1).id, expectedHostIds.at(1));
        QCOMPARE(store.hosts().at(stored.size() + 1).domain(), QStringLiteral("new1.home.arpa"));
        // And so they are read back by the next start.
        ProxyStore next(&settings);
        QCOMPARE(next.hosts(), store.hosts());

        // The proxy manager's other kinds count up their ids alike.
        QList<ProxyStream> streams;
        for (qint64 id : std::as_const(storedHostIds)) {
            // The stored streams are copies of one sample and differ in their id alone, or not at
            // all in the row with the maximum twice.
            ProxyStream stream = ProxyStream::examples().at(0);
            stream.id = id;
            streams.append(stream);
        }
        settings.setValue(QStringLiteral("demoStreams"), NginxCollection<ProxyStream>::toSettings(streams));
        ProxyStore withStreams(&settings);
        auto& kept = withStreams.kinds().streams;
        QCOMPARE(kept.items(), streams);
        for (int i = 0; i < 2; ++i) {
            ProxyStream created = ProxyStream::examples().at(1);
            // The ports 6000 and 6001 tell the two new streams apart and show below which one got
            // which id.
            created.incomingPort = 6000 + i;
            NORVANE_AWAIT(kept.save(created, true));
        }
        QVERIFY2(withStreams.error().isEmpty(), qPrintable(withStreams.error()));
        QCOMPARE(kept.items().size(), streams.size() + 2);
        QCOMPARE(kept.items().mid(0, streams.size()), streams);
        QCOMPARE(kept.items().at(streams.size()).id, expectedHostIds.at(0));
        QCOMPARE(kept.items().at(streams.size()).incomingPort, 6000);
        QCOMPARE(kept.items().at(streams.size() + 1).id, expectedHostIds.at(1));
        QCOMPARE(kept.items().at(streams.size() + 1).incomingPort, 6001);
        return;
    }

    QList<DNSRecord> stored;
    // The list's size before each append numbers the domains: r0, then r1.
    for (const QString& id : std::as_const(storedRecordIds))
        stored.append(recordWithId(id, QStringLiteral("r%1.home.arpa").arg(stored.size())));
    settings.setValue(QStringLiteral("demoDNSRecords"), DNSRecord::listToJson(stored));
    UniFiStore store(&settings);
    QCOMPARE(store.records(), stored);
    // Each creation brings an id that is already stored, so keeping it would collide. In the
    // second gateway row the second of them is empty.
    for (int i = 0; i < 2; ++i)
        NORVANE_AWAIT(
            store.save(recordWithId(storedRecordIds.value(i), QStringLiteral("new%1.home.arpa").arg(i)), true));
    QVERIFY2(store.error().isEmpty(), qPrintable(store.error()));
    QCOMPARE(store.records().size(), stored.size() + 2);
    QCOMPARE(store.records().mid(0, stored.size()), stored);
    // Upper-case hexadecimal digits in groups of 8, 4, 4, 4 and 12, without braces.
    const QRegularExpression upperUuid(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    // A set drops duplicates, so two stored and two new records give a size of 4 only if all ids
    // differ.
    QSet<QString> ids;
    for (const DNSRecord& record : store.records())
        ids.insert(record.id);
    QCOMPARE(ids.size(), stored.size() + 2);
    for (int i = 0; i < 2; ++i) {
        const DNSRecord& created = store.records().at(stored.size() + i);
        QCOMPARE(created.domain, QStringLiteral("new%1.home.arpa").arg(i));
        QVERIFY2(upperUuid.match(created.id).hasMatch(), qPrintable(created.id));
    }
}

QTEST_GUILESS_MAIN(TestReliabilityDemoIds)
#include "tst_reliability_demoids.moc"
