// The join of proxy hosts and DNS records by domain name: one row per name, its serving host, its records as
// the DNS Record column shows them, and its status, over a small site that has every case in it.

#include "common/domainname.h"
#include "common/serviceerror.h"
#include "domains/domainchange.h"
#include "domains/domainjoin.h"

#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

using namespace norvane;

// Lets DomainStatus travel through the QVariant-based columns of the test tables, such as the
// "status" column of rowOfEachName_data(). The macro has to stand outside every namespace, which
// is why the type is written with its full name.
Q_DECLARE_METATYPE(norvane::DomainStatus)

namespace {

ProxyHost host(qint64 id, QStringList names, bool enabled = true)
{
    ProxyHost h;
    h.id = id;
    h.domainNames = std::move(names);
    h.forwardHost = QStringLiteral("10.1.0.%1").arg(id);
    h.forwardPort = 8000 + id;
    h.forwardScheme = QStringLiteral("http");
    h.enabled = enabled;
    return h;
}

// Type, domain and target are read as Latin-1, so this helper takes ASCII names only. A UTF-8
// literal such as "bücher" would arrive as two wrong characters for the ü;
// unicodeAndAceAreOneName() therefore sets the domain on the record afterwards.
DNSRecord record(const char* type, const char* domain, const char* target, bool enabled = true)
{
    DNSRecord r;
    // Type and domain together make the id, for example "AAAA_RECORD-dual.home.arpa", so the two
    // records of one name stay distinct. Two records of the same type and the same spelling of a
    // name would share an id.
    r.id = QStringLiteral("%1-%2").arg(QLatin1StringView(type), QLatin1StringView(domain));
    r.type = QLatin1StringView(type);
    r.enabled = enabled;
    r.domain = QLatin1StringView(domain);
    r.setTarget(QLatin1StringView(target));
    // kind() may be empty, so it is tested before it is dereferenced. A kind that uses no TTL
    // keeps the field unset.
    if (r.kind() && DNSRecordKinds::usesTTL(*r.kind()))
        r.ttlSeconds = 3600;
    return r;
}

// The address that the fixture's records are judged against, in both families. The IPv6 one is
// spelled differently from the record of v6.home.arpa (FD00:0:0::2), so a comparison of text
// instead of value would fail there.
const ProxyAddress proxy{ QStringLiteral("192.168.1.2"), QStringLiteral("fd00::2") };

// The ids run from 1 in list order, so a host sits at index id - 1.
// aHostChangeGivesTheRowsOfAFreshJoin() and namesIndexedAheadGiveTheRowsOfAFreshJoin() pick hosts
// by index, and the expected row order follows this list too: add new hosts at the end.
QList<ProxyHost> fixtureHosts()
{
    return {
        host(1,
             { QStringLiteral("Photos.Home.Arpa"), QStringLiteral("pics.home.arpa."),
               QStringLiteral("gallery.home.arpa") }),
        host(2, { QStringLiteral("git.home.arpa") }),
        host(3, { QStringLiteral("nas.home.arpa") }),
        host(4, { QStringLiteral("old.home.arpa") }, false),
        host(5, { QStringLiteral("*.lab.home.arpa") }),
        host(6, { QStringLiteral("v6.home.arpa") }),
        host(
            7,
            { QStringLiteral("chain.home.arpa"), QStringLiteral("eight.home.arpa"), QStringLiteral("nine.home.arpa") }),
        host(8, { QStringLiteral("loop.home.arpa") }),
        host(9, { QStringLiteral("fwd.home.arpa") }),
        host(10, { QStringLiteral("quiet.home.arpa") }),
        host(11, { QStringLiteral("*.dev.home.arpa") }, false),
        host(12, { QStringLiteral("grafana.lab.home.arpa") }, false),
        host(13, { QStringLiteral("away.home.arpa") }),
        host(14, { QStringLiteral("dual.home.arpa") }),
        // The same name twice: the enabled host serves it.
        host(15, { QStringLiteral("twice.home.arpa") }, false),
        host(16, { QStringLiteral("TWICE.home.arpa") }),
    };
}

// The order matters here as well: names that only records bring get their rows in this order, and
// namesIndexedAheadGiveTheRowsOfAFreshJoin() drops the first record, counting on it to be the one
// of photos.home.arpa.
QList<DNSRecord> fixtureRecords()
{
    QList<DNSRecord> records{
        record("A_RECORD", "photos.HOME.arpa.", "192.168.1.2"),
        record("A_RECORD", "Pics.home.arpa", "192.168.1.2"),
        record("A_RECORD", "nas.home.arpa", "192.168.1.30"),
        record("A_RECORD", "old.home.arpa", "192.168.1.2"),
        record("A_RECORD", "grafana.lab.home.arpa", "192.168.1.2"),
        record("A_RECORD", "deep.down.lab.home.arpa", "192.168.1.2"),
        record("AAAA_RECORD", "v6.home.arpa", "FD00:0:0::2"),
        record("CNAME_RECORD", "chain.home.arpa", "mid.home.arpa"),
        record("CNAME_RECORD", "mid.home.arpa", "photos.home.arpa"),
        record("CNAME_RECORD", "loop.home.arpa", "loop-b.home.arpa"),
        record("CNAME_RECORD", "loop-b.home.arpa", "loop-c.home.arpa"),
        record("CNAME_RECORD", "loop-c.home.arpa", "loop.home.arpa"),
        record("FORWARD_DOMAIN", "fwd.home.arpa", "10.0.0.53"),
        record("A_RECORD", "quiet.home.arpa", "192.168.1.2", false),
        record("A_RECORD", "api.dev.home.arpa", "192.168.1.2"),
        record("CNAME_RECORD", "away.home.arpa", "elsewhere.example.com"),
        record("A_RECORD", "dual.home.arpa", "192.168.1.2"),
        record("AAAA_RECORD", "dual.home.arpa", "fd00::99"),
        record("A_RECORD", "twice.home.arpa", "192.168.1.2"),
        // Left over, directly and through a CNAME.
        record("A_RECORD", "leftover.home.arpa", "192.168.1.2"),
        record("CNAME_RECORD", "www.home.arpa", "pics.home.arpa"),
        // Neither a host nor the proxy: no row.
        record("A_RECORD", "printer.home.arpa", "192.168.1.40"),
        record("MX_RECORD", "git.home.arpa", "mail.home.arpa"),
        record("TXT_RECORD", "gallery.home.arpa", "not an address"),
    };
    // The MX and TXT records are found by position, as the last two of the list so far. These two
    // lines must stay ahead of the loop that appends, and a new record must go above that pair in
    // the list.
    records.last().priority = 10;
    records[records.size() - 2].priority = 10;
    // eight.home.arpa reaches the proxy through exactly eight CNAME records, nine.home.arpa through nine.
    for (int i = 1; i <= 8; ++i) {
        // The first round links eight.home.arpa to e1, the second e1 to e2, and the eighth e7 to
        // e8. Both names are held in variables because record() receives bare pointers into them.
        const QByteArray from = i == 1 ? QByteArray("eight.home.arpa") : "e" + QByteArray::number(i - 1) + ".home.arpa";
        const QByteArray to = "e" + QByteArray::number(i) + ".home.arpa";
        records.append(record("CNAME_RECORD", from.constData(), to.constData()));
    }
    // The chain ends in an address only here, at e8. Pointing nine.home.arpa at eight.home.arpa
    // then puts one more CNAME in front of the same chain, so the two names lie on either side of
    // the limit of 8.
    records.append(record("A_RECORD", "e8.home.arpa", "192.168.1.2"));
    records.append(record("CNAME_RECORD", "nine.home.arpa", "eight.home.arpa"));
    return records;
}

// Sets the records before the hosts. The fresh join in aHostChangeGivesTheRowsOfAFreshJoin() does
// it the other way round, so the tests also hold the join to giving the same rows in either order.
DomainJoin fixtureJoin(const ProxyAddress& address = proxy)
{
    DomainJoin join;
    join.setRecords(fixtureRecords(), address);
    join.setHosts(fixtureHosts());
    return join;
}

// One row as a user would read it, with the host given by id instead of by index. Two joins can
// thus be compared even when the same host stands at different places in their lists; a hostID of
// 0 means no host, as the fixture's ids start at 1.
struct Shown
{
    QString domain;
    qint64 hostID = 0;
    bool throughWildcard = false;
    QString record;
    DomainStatus status = DomainStatus::noDNSRecord;
    QString note;
};

// The row must come from this very join: row.host is an index into join.hosts(), negative when no
// host serves the name, and the record text and the note are worked out by the join from the row.
Shown shown(const DomainJoin& join, const DomainRow& row)
{
    return { row.domain,          row.host < 0 ? 0 : join.hosts().at(row.host).id,
             row.throughWildcard, join.recordText(row),
             row.status,          join.recordNote(row) };
}

} // namespace

// Qt Test runs the private slots as tests in the order they are declared, and calls the slot with
// the suffix _data first to fill the table for the test of that name. Renaming one of such a pair
// without the other leaves the test without its data.
class TestDomainJoin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rowOfEachName_data();
    void rowOfEachName();
    void rowsAreTheNamesOfHostsAndOfRecordsThatReachTheProxy();
    void aHostChangeGivesTheRowsOfAFreshJoin();
    void namesIndexedAheadGiveTheRowsOfAFreshJoin_data();
    void namesIndexedAheadGiveTheRowsOfAFreshJoin();
    void withoutAnIPv6AddressAAAARecordsAreNotJudged();
    void withoutAnAddressNothingReaches();
    void domainKeys_data();
    void domainKeys();
    void plans_data();
    void plans();
    void idnaForms_data();
    void idnaForms();
    void unicodeAndAceAreOneName_data();
    void unicodeAndAceAreOneName();
    void plansCarryTheAceForm();
};

// "name" is what rowOf() is asked for, while "domain" is the spelling the row must show. They
// differ where the test is about folding, as with PICS.home.arpa, which has to find the row shown
// as "pics.home.arpa." with its dot.
void TestDomainJoin::rowOfEachName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<qint64>("hostID");
    QTest::addColumn<bool>("throughWildcard");
    QTest::addColumn<QString>("record");
    QTest::addColumn<DomainStatus>("status");
    QTest::addColumn<QString>("note");

    using S = DomainStatus;
    // The note defaults to empty, and that is an expectation too: a row listed without a note
    // fails if the join has something to say about it.
    const auto row = [](const char* tag, const char* name, const char* domain, qint64 hostID, bool wildcard,
                        const char* recordText, S status, const char* note = "") {
        QTest::newRow(tag) << QString::fromUtf8(name) << QString::fromUtf8(domain) << hostID << wildcard
                           << QString::fromUtf8(recordText) << status << QString::fromUtf8(note);
    };
    // The host writes Photos.Home.Arpa and the record photos.HOME.arpa. with a dot. Both fold to
    // one key, and the row shows the host's spelling, not the record's.
    row("case and trailing dot on both sides", "photos.home.arpa", "Photos.Home.Arpa", 1, false, "A 192.168.1.2",
        S::published);
    row("a host's second name", "PICS.home.arpa", "pics.home.arpa.", 1, false, "A 192.168.1.2", S::published);
    row("a host's third name, a TXT record only", "gallery.home.arpa", "gallery.home.arpa", 1, false, "",
        S::noDNSRecord);
    row("no record, an MX does not count", "git.home.arpa", "git.home.arpa", 2, false, "", S::noDNSRecord);
    row("another address", "nas.home.arpa", "nas.home.arpa", 3, false, "A 192.168.1.30", S::pointsElsewhere,
        "The name answers 192.168.1.30, not the proxy's address.");
    row("disabled host", "old.home.arpa", "old.home.arpa", 4, false, "A 192.168.1.2", S::hostDisabled);
    // Host 12 has this exact name but is disabled, and host 5 covers it with an enabled
    // *.lab.home.arpa. The enabled host is the one that answers, so the row names host 5 and
    // counts as published.
    row("wildcard wins over a disabled exact host", "grafana.lab.home.arpa", "grafana.lab.home.arpa", 5, true,
        "A 192.168.1.2", S::published);
    row("wildcard serves every level below it", "deep.down.lab.home.arpa", "deep.down.lab.home.arpa", 5, true,
        "A 192.168.1.2", S::published);
    // The one host that covers this name is disabled. The row still names it and reads
    // hostDisabled, which keeps the name apart from a left-over one that no host covers at all.
    row("disabled wildcard", "api.dev.home.arpa", "api.dev.home.arpa", 11, true, "A 192.168.1.2", S::hostDisabled);
    row("IPv6 compared by value", "v6.home.arpa", "v6.home.arpa", 6, false, "AAAA FD00:0:0::2", S::published);
    // One right address is not enough: the A record matches the proxy, the AAAA record does not,
    // and the name counts as pointing elsewhere. The note names just the address that is wrong.
    row("A right, AAAA wrong", "dual.home.arpa", "dual.home.arpa", 14, false, "A 192.168.1.2, AAAA fd00::99",
        S::pointsElsewhere, "The name answers fd00::99, not the proxy's address.");
    row("CNAME chain", "chain.home.arpa", "chain.home.arpa", 7, false, "CNAME mid.home.arpa", S::published);
    row("eight CNAME hops", "eight.home.arpa", "eight.home.arpa", 7, false, "CNAME e1.home.arpa", S::published);
    // Nine CNAME records lead from this name to e8, one more than the join follows. The chain does
    // end at the proxy's address, so it is the length alone that makes the name point elsewhere.
    row("nine CNAME hops", "nine.home.arpa", "nine.home.arpa", 7, false, "CNAME eight.home.arpa", S::pointsElsewhere,
        "The CNAME chain is longer than 8 records.");
    // The chain runs loop, loop-b, loop-c and back to loop, three records in all. It is reported
    // as a loop and not as a chain that is too long.
    row("CNAME loop", "loop.home.arpa", "loop.home.arpa", 8, false, "CNAME loop-b.home.arpa", S::pointsElsewhere,
        "The CNAME records of this name form a loop.");
    row("CNAME out of the site", "away.home.arpa", "away.home.arpa", 13, false, "CNAME elsewhere.example.com",
        S::pointsElsewhere, "The CNAME chain ends at elsewhere.example.com, which has no record in this site.");
    row("forward domain", "fwd.home.arpa", "fwd.home.arpa", 9, false, "Forwarded 10.0.0.53", S::pointsElsewhere,
        "Queries for the name are forwarded to the DNS server 10.0.0.53.");
    row("disabled record", "quiet.home.arpa", "quiet.home.arpa", 10, false, "A 192.168.1.2 (disabled)",
        S::pointsElsewhere, "The name's records are disabled.");
    row("the enabled one of two hosts", "twice.home.arpa", "twice.home.arpa", 16, false, "A 192.168.1.2", S::published);
    // A left-over name has no host, so shown() gives it the id 0. It has a row at all because its
    // record reaches the proxy.
    row("left over", "leftover.home.arpa", "leftover.home.arpa", 0, false, "A 192.168.1.2", S::noProxyHost);
    row("left over through a CNAME", "www.home.arpa", "www.home.arpa", 0, false, "CNAME pics.home.arpa",
        S::noProxyHost);
}

void TestDomainJoin::rowOfEachName()
{
    QFETCH(QString, name);
    const DomainJoin join = fixtureJoin();
    const int index = join.rowOf(name);
    // rowOf() gives a negative index for a name without a row, so this check must come before the
    // index is turned into a size_t and used on rows().
    QVERIFY2(index >= 0, qPrintable(name));
    const Shown got = shown(join, join.rows()[size_t(index)]);
    QTEST(got.domain, "domain");
    QTEST(got.hostID, "hostID");
    QTEST(got.throughWildcard, "throughWildcard");
    QTEST(got.record, "record");
    QTEST(got.status, "status");
    QTEST(got.note, "note");
}

// Compares the complete list of keys, order included, so a row too many, a missing one or a
// changed order all fail here, where the lookups of rowOfEachName() would not notice.
void TestDomainJoin::rowsAreTheNamesOfHostsAndOfRecordsThatReachTheProxy()
{
    const DomainJoin join = fixtureJoin();
    QStringList keys;
    for (const DomainRow& row : join.rows())
        keys << row.key;
    // Hosts' names in the store's order (no wildcard, each name once), then the names only records send to
    // the proxy, in the records' order, the links of CNAME chains among them; printer.home.arpa and the loop's
    // other names do not reach the proxy and have no row.
    const QStringList expected{
        QStringLiteral("photos.home.arpa"),   QStringLiteral("pics.home.arpa"),
        QStringLiteral("gallery.home.arpa"),  QStringLiteral("git.home.arpa"),
        QStringLiteral("nas.home.arpa"),      QStringLiteral("old.home.arpa"),
        QStringLiteral("v6.home.arpa"),       QStringLiteral("chain.home.arpa"),
        QStringLiteral("eight.home.arpa"),    QStringLiteral("nine.home.arpa"),
        QStringLiteral("loop.home.arpa"),     QStringLiteral("fwd.home.arpa"),
        QStringLiteral("quiet.home.arpa"),    QStringLiteral("grafana.lab.home.arpa"),
        QStringLiteral("away.home.arpa"),     QStringLiteral("dual.home.arpa"),
        QStringLiteral("twice.home.arpa"),    QStringLiteral("deep.down.lab.home.arpa"),
        QStringLiteral("mid.home.arpa"),      QStringLiteral("api.dev.home.arpa"),
        QStringLiteral("leftover.home.arpa"), QStringLiteral("www.home.arpa"),
    };
    // The names eight and nine belong to a host and are listed above already. The generated
    // records add just the links between them and the proxy: e1 to e7 through their own CNAME
    // records, e8 through its A record.
    QStringList expectedWithChain = expected;
    for (int i = 1; i <= 8; ++i)
        expectedWithChain.append(QStringLiteral("e%1.home.arpa").arg(i));
    QCOMPARE(keys, expectedWithChain);
}

void TestDomainJoin::aHostChangeGivesTheRowsOfAFreshJoin()
{
    // Builds a second join from the hosts of the first and the fixture's records, then compares
    // row by row. It answers with a bool because QCOMPARE on failure returns from the function it
    // stands in without a value, which a lambda giving a result cannot do.
    const auto sameAsFresh = [](const DomainJoin& join) {
        DomainJoin fresh;
        fresh.setHosts(join.hosts());
        fresh.setRecords(fixtureRecords(), proxy);
        // The sizes are compared first, since the loop uses one index for both lists.
        if (join.rows().size() != fresh.rows().size())
            return false;
        for (size_t i = 0; i < join.rows().size(); ++i) {
            const Shown a = shown(join, join.rows()[i]);
            const Shown b = shown(fresh, fresh.rows()[i]);
            if (a.domain != b.domain || a.hostID != b.hostID || a.throughWildcard != b.throughWildcard
                || a.status != b.status || a.record != b.record)
                return false;
        }
        return true;
    };

    // Only enabled states change, so the hosts keep their very name lists: which host serves a name is asked
    // again without indexing the names anew, the wildcard and the duplicate name included.
    DomainJoin join = fixtureJoin();
    // Qt's lists share their data when copied, so changing the enabled flags on this copy leaves
    // each host's domainNames sharing its data with the list inside the join. Building the hosts
    // anew with fixtureHosts() would lose that and test another case.
    QList<ProxyHost> toggled = join.hosts();
    toggled[4].enabled = false; // *.lab.home.arpa
    toggled[14].enabled = true; // the disabled twice.home.arpa
    toggled[15].enabled = false; // the enabled TWICE.home.arpa
    join.setHosts(toggled);
    QVERIFY(sameAsFresh(join));
    // With the wildcard off, both hosts that could serve grafana are disabled. deep.down.lab has
    // no exact host, so its row must still find the disabled wildcard and not turn into a
    // left-over name.
    QCOMPARE(join.rows()[size_t(join.rowOf(QStringLiteral("grafana.lab.home.arpa")))].status,
             DomainStatus::hostDisabled);
    QCOMPARE(join.rows()[size_t(join.rowOf(QStringLiteral("deep.down.lab.home.arpa")))].status,
             DomainStatus::hostDisabled);
    // The two hosts of this name swapped their states, so the serving host moves from id 16 to id
    // 15. The status alone would be published before and after, which is why the id is checked.
    QCOMPARE(join.hosts().at(join.rows()[size_t(join.rowOf(QStringLiteral("twice.home.arpa")))].host).id, 15);

    // Starts again from newly built hosts, so the toggles above are gone and no name list is
    // shared with the join any more. This time the names themselves change.
    QList<ProxyHost> hosts = fixtureHosts();
    hosts[3].enabled = true; // old.home.arpa
    hosts[1].domainNames = { QStringLiteral("git.home.arpa"), QStringLiteral("leftover.home.arpa") };
    // Removal comes last because it moves each later host down by one: host 6 goes from index 5 to
    // index 4. Those hosts did not change themselves, yet the index their rows hold has to.
    hosts.removeAt(4); // *.lab.home.arpa
    join.setHosts(hosts);
    QVERIFY(sameAsFresh(join));
    QCOMPARE(join.rows()[size_t(join.rowOf(QStringLiteral("old.home.arpa")))].status, DomainStatus::published);
    QCOMPARE(join.rows()[size_t(join.rowOf(QStringLiteral("leftover.home.arpa")))].status, DomainStatus::published);
    // Without the wildcard its names are the disabled exact host's, or nobody's.
    QCOMPARE(join.rows()[size_t(join.rowOf(QStringLiteral("grafana.lab.home.arpa")))].status,
             DomainStatus::hostDisabled);
    QCOMPARE(join.rows()[size_t(join.rowOf(QStringLiteral("deep.down.lab.home.arpa")))].status,
             DomainStatus::noProxyHost);
}

// The two flags give four cases: whether the join has records when the names are indexed, and
// whether it gets other ones before the finished index is handed over.
void TestDomainJoin::namesIndexedAheadGiveTheRowsOfAFreshJoin_data()
{
    QTest::addColumn<bool>("recordsBefore");
    QTest::addColumn<bool>("recordsChangeMeanwhile");
    QTest::newRow("looked up in the records") << true << false;
    QTest::newRow("records replaced meanwhile") << true << true;
    QTest::newRow("records arrive meanwhile") << false << true;
    QTest::newRow("no records at all") << false << false;
}

// A long list's names are indexed on another thread, against the records the join had then; what the join
// shows afterwards is what a join made afresh of the same hosts and records shows.
void TestDomainJoin::namesIndexedAheadGiveTheRowsOfAFreshJoin()
{
    QFETCH(bool, recordsBefore);
    QFETCH(bool, recordsChangeMeanwhile);
    // The later records differ in both directions. photos.home.arpa loses its record, which also
    // cuts the chain from chain.home.arpa through mid.home.arpa, and git.home.arpa gains one. An
    // index still bound to the earlier records would show the wrong rows for these names.
    QList<DNSRecord> later = fixtureRecords();
    later.removeFirst(); // photos.home.arpa loses its record
    later.append(record("A_RECORD", "git.home.arpa", "192.168.1.2"));

    DomainJoin join;
    if (recordsBefore)
        join.setRecords(fixtureRecords(), proxy);
    QList<ProxyHost> hosts = fixtureHosts();
    hosts[1].domainNames.append(QStringLiteral("extra.home.arpa"));
    // Taken before the records are replaced below, so in the cases with a change the index is
    // built against keys that are out of date by the time setHosts() receives it.
    const DomainJoin::RecordKeys keys = join.recordKeys();
    // The lambda captures its own copies of the hosts and the keys, so the worker thread does not
    // touch the join. result() waits for it to finish, which fixes the order of steps: index
    // first, then the new records, then the hosts.
    std::shared_ptr<DomainJoin::HostNameIndex> index
        = QtConcurrent::run([hosts, keys] { return DomainJoin::indexNames(hosts, keys); }).result();
    // The records the join ends up with: the later ones if they change, else the fixture's if they
    // were set before, else none. The fresh join below must be given exactly these.
    const QList<DNSRecord> records = recordsChangeMeanwhile ? later
        : recordsBefore                                     ? fixtureRecords()
                                                            : QList<DNSRecord>();
    if (recordsChangeMeanwhile)
        join.setRecords(records, proxy);
    // The index must have been made from this same list of hosts. Ownership of it passes to the
    // call, and the local pointer is not used afterwards.
    join.setHosts(hosts, std::move(index));

    DomainJoin fresh;
    fresh.setRecords(records, proxy);
    fresh.setHosts(hosts);
    QCOMPARE(join.rows().size(), fresh.rows().size());
    for (size_t i = 0; i < join.rows().size(); ++i) {
        const Shown a = shown(join, join.rows()[i]);
        const Shown b = shown(fresh, fresh.rows()[i]);
        QCOMPARE(a.domain, b.domain);
        QCOMPARE(a.hostID, b.hostID);
        QCOMPARE(a.status, b.status);
        QCOMPARE(a.record, b.record);
        QCOMPARE(a.note, b.note);
    }
    // Asks for the name that was added to the second host above, so that the lookup by name is
    // compared as well as the list of rows.
    QCOMPARE(join.rowOf(QStringLiteral("extra.home.arpa")), fresh.rowOf(QStringLiteral("extra.home.arpa")));
}

void TestDomainJoin::withoutAnIPv6AddressAAAARecordsAreNotJudged()
{
    const DomainJoin join = fixtureJoin(ProxyAddress{ QStringLiteral("192.168.1.2"), QString() });
    // The name must have a row: rowOf() gives -1 otherwise, and as a size_t that would index far
    // past the end.
    const auto status
        = [&join](const char* name) { return join.rows()[size_t(join.rowOf(QLatin1StringView(name)))].status; };
    // The A record decides; an AAAA record alone can be neither confirmed nor faulted.
    QCOMPARE(status("dual.home.arpa"), DomainStatus::published);
    QCOMPARE(status("v6.home.arpa"), DomainStatus::pointsElsewhere);
    QCOMPARE(join.recordNote(join.rows()[size_t(join.rowOf(QStringLiteral("v6.home.arpa")))]),
             QStringLiteral("The name answers only in an address family whose proxy address is not set."));
}

// With no proxy address no record can reach it, so no name counts as published, disabled or left
// over. Even old.home.arpa, whose host is disabled, has to read as pointing elsewhere.
void TestDomainJoin::withoutAnAddressNothingReaches()
{
    const DomainJoin join = fixtureJoin(ProxyAddress());
    for (const DomainRow& row : join.rows()) {
        QVERIFY2(row.status == DomainStatus::noDNSRecord || row.status == DomainStatus::pointsElsewhere,
                 qPrintable(row.key));
    }
    // Names that come from records alone lose their row altogether, because they had one just for
    // reaching the proxy.
    QCOMPARE(join.rowOf(QStringLiteral("leftover.home.arpa")), -1);
}

void TestDomainJoin::domainKeys_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::newRow("already a key") << QStringLiteral("nas.home.arpa") << QStringLiteral("nas.home.arpa");
    QTest::newRow("upper case") << QStringLiteral("NAS.Home.ARPA") << QStringLiteral("nas.home.arpa");
    QTest::newRow("trailing dot") << QStringLiteral("nas.home.arpa.") << QStringLiteral("nas.home.arpa");
    QTest::newRow("a Unicode name in its ACE form")
        << QStringLiteral("Ärger.Home.arpa") << QStringLiteral("xn--rger-koa.home.arpa");
    // The key of a refused name still loses its trailing dot and its ASCII capitals, while the
    // joiner stays in place. Such a name can therefore still be matched with itself.
    QTest::newRow("a name IDNA refuses has only its ASCII folded")
        << QStringLiteral("A\u200d.Home.arpa.") << QStringLiteral("a\u200d.home.arpa");
    QTest::newRow("wildcard") << QStringLiteral("*.Lab.home.arpa") << QStringLiteral("*.lab.home.arpa");
    // Four units are looked at together: a capital in each position of a group, and the neighbours of A and Z.
    QTest::newRow("capital last in a group") << QStringLiteral("abcDefghiJ") << QStringLiteral("abcdefghij");
    QTest::newRow("capital first in a group") << QStringLiteral("abcdEfgh") << QStringLiteral("abcdefgh");
    // These characters sit directly beside the letter ranges and must stay as they are. Lower case
    // lies 0x20 above upper case, so a range one too wide would turn @ into ` or [ into {.
    QTest::newRow("around A and Z") << QStringLiteral("@[`{az@[") << QStringLiteral("@[`{az@[");
    QTest::newRow("above U+8000 beside a capital")
        << QStringLiteral("\u65e5\u672cXy.jp") << QStringLiteral("xn--xy-5t7du0c.jp");
}

void TestDomainJoin::domainKeys()
{
    QFETCH(QString, name);
    QTEST(domainKey(name), "key");
}

// The action is stored as an int and cast back in plans(). The changes are compared as the text of
// description(), in order, so wording and sequence are both part of the expectation.
void TestDomainJoin::plans_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QStringList>("leftAlone");

    const auto list = [](std::initializer_list<const char*> texts) {
        QStringList out;
        for (const char* text : texts)
            out << QString::fromUtf8(text);
        return out;
    };
    // Two names times two address families give four new records. photos.home.arpa already has its
    // record and is passed over silently: it appears neither among the changes nor in leftAlone.
    QTest::newRow("create A and AAAA for each name without a record, others passed over")
        << int(DomainAction::createRecords) << list({ "git.home.arpa", "GALLERY.home.arpa", "photos.home.arpa" })
        << list({ "git.home.arpa: new record A 192.168.1.2", "git.home.arpa: new record AAAA fd00::2",
                  "gallery.home.arpa: new record A 192.168.1.2", "gallery.home.arpa: new record AAAA fd00::2" })
        << QStringList();
    // Only what is wrong is changed. dual.home.arpa keeps its correct A record and has just the
    // AAAA one rewritten, and quiet.home.arpa keeps its address and is merely enabled. The names
    // that cannot be changed here are reported with the reason.
    QTest::newRow("point the wrong address, enable the disabled, leave CNAME and forward alone")
        << int(DomainAction::pointToProxy)
        << list({ "nas.home.arpa", "quiet.home.arpa", "dual.home.arpa", "loop.home.arpa", "fwd.home.arpa" })
        << list({ "nas.home.arpa: A 192.168.1.30 \u2192 A 192.168.1.2",
                  "quiet.home.arpa: A 192.168.1.2 (disabled) \u2192 A 192.168.1.2",
                  "dual.home.arpa: AAAA fd00::99 \u2192 AAAA fd00::2" })
        << list({ "loop.home.arpa: its CNAME record points to another name; change it on the DNS Records page",
                  "fwd.home.arpa: it is forwarded to another DNS server; change it on the DNS Records page" });
    // nas.home.arpa has a proxy host, so its record is not left over and must survive a request to
    // delete it.
    QTest::newRow("delete a left-over name's records")
        << int(DomainAction::deleteRecords) << list({ "leftover.home.arpa", "www.home.arpa", "nas.home.arpa" })
        << list({ "leftover.home.arpa: delete A 192.168.1.2", "www.home.arpa: delete CNAME pics.home.arpa" })
        << QStringList();
}

void TestDomainJoin::plans()
{
    QFETCH(int, action);
    QFETCH(QStringList, names);
    const DomainJoin join = fixtureJoin();
    // make() works on the join as it stands and gives back a list of changes; the test then reads
    // the plan without applying it.
    const DomainPlan plan = DomainPlan::make(DomainAction(action), join, names);
    QStringList changes;
    for (const DomainChange& change : plan.changes) {
        changes << change.description();
        // Every change is one the gateway takes: it passes the record checks.
        QVERIFY2(!change.record.payload().isEmpty(), qPrintable(change.description()));
    }
    QTEST(changes, "changes");
    QTEST(plan.leftAlone, "leftAlone");
    // A new record has no earlier one to take its settings from, so its TTL must be the default
    // and it must be enabled. The other kinds of change are skipped because they concern records
    // that exist already.
    for (const DomainChange& change : plan.changes) {
        if (change.kind != DomainChange::Kind::create)
            continue;
        QCOMPARE(change.record.ttlSeconds, std::optional<qint64>(defaultRecordTTL));
        QVERIFY(change.record.enabled);
    }
}

void TestDomainJoin::idnaForms_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ace"); // empty: IDNA2008 refuses the name
    QTest::addColumn<QString>("unicode"); // domainToUnicode() of the ACE form, or of the name when refused

    const auto accepted = [](const char* tag, const char* name, const char* ace, const char* unicode) {
        QTest::newRow(tag) << QString::fromUtf8(name) << QString::fromUtf8(ace) << QString::fromUtf8(unicode);
    };
    // A refused name gets an empty ACE column, and its Unicode form is expected to be the name
    // itself. For xn--n3h.home.arpa this means that the encoded text stays and the symbol is not
    // shown.
    const auto refused = [](const char* tag, const char* name) {
        QTest::newRow(tag) << QString::fromUtf8(name) << QString() << QString::fromUtf8(name);
    };
    accepted("German", "bücher.home.arpa", "xn--bcher-kva.home.arpa", "bücher.home.arpa");
    // The ß keeps an encoding of its own. Mapping it to ss would give the plain name strasse,
    // which is a different domain.
    accepted("sharp s kept (nontransitional)", "straße.home.arpa", "xn--strae-oqa.home.arpa", "straße.home.arpa");
    accepted("Japanese", "日本語.home.arpa", "xn--wgv71a119e.home.arpa", "日本語.home.arpa");
    accepted("capitals and the trailing dot", "Bücher.Home.ARPA.", "xn--bcher-kva.home.arpa", "bücher.home.arpa");
    // The u followed by a combining diaeresis is composed to ü before it is encoded, so both
    // spellings yield the same ACE name.
    accepted("decomposed umlaut", "bu\u0308cher.home.arpa", "xn--bcher-kva.home.arpa", "bücher.home.arpa");
    accepted("ideographic full stop", "bücher\u3002home.arpa", "xn--bcher-kva.home.arpa", "bücher.home.arpa");
    accepted("already ACE, in capitals", "XN--BCHER-KVA.home.arpa", "xn--bcher-kva.home.arpa", "bücher.home.arpa");
    accepted("right-to-left label", "\u05d0\u05d1.home.arpa", "xn--4dbc.home.arpa", "\u05d0\u05d1.home.arpa");
    accepted("a joiner after a virama", "\u0915\u094d\u200d\u0937.home.arpa", "xn--11b2ezcw70k.home.arpa",
             "\u0915\u094d\u200d\u0937.home.arpa");
    accepted("a middle dot between two l", "l\u00b7l.home.arpa", "xn--ll-0ea.home.arpa", "l\u00b7l.home.arpa");
    accepted("a wildcard", "*.bücher.home.arpa", "*.xn--bcher-kva.home.arpa", "*.bücher.home.arpa");
    accepted("plain ASCII is only folded", "NAS.home.arpa.", "nas.home.arpa", "nas.home.arpa");
    refused("zero-width joiner", "a\u200d.home.arpa");
    // An ACE name is not taken at its word: it is decoded and checked like a typed one, so the
    // joiner is refused in either form.
    refused("zero-width joiner in ACE", "xn--a-ugn.home.arpa");
    refused("bidi: a right-to-left label starting with a digit", "1\u05d0.home.arpa");
    refused("bidi: Hebrew and Latin in one label", "a\u05d0.home.arpa");
    refused("a symbol", "\u2603.home.arpa");
    refused("a symbol in ACE", "xn--n3h.home.arpa");
    refused("an emoji", "\U0001F600.home.arpa");
    refused("a middle dot out of place", "a\u00b7b.home.arpa");
    refused("Arabic-Indic digits of both kinds", "\u0627\u0661\u06f1.home.arpa");
    refused("broken punycode", "xn--zz.home.arpa");
    refused("an empty label", "bücher..home.arpa");
    refused("a label over 63 characters", "bücher-aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.arpa");
}

void TestDomainJoin::idnaForms()
{
    QFETCH(QString, name);
    QFETCH(QString, ace);
    const std::optional<QString> converted = domainToAce(name);
    QCOMPARE(converted.value_or(QString()), ace);
    // value_or() makes a refusal and an empty result look alike in the line above; this comparison
    // tells the two apart.
    QCOMPARE(converted.has_value(), !ace.isEmpty());
    QTEST(domainToUnicode(ace.isEmpty() ? name : ace), "unicode");
    // The join's form is the ACE one wherever there is one.
    if (!ace.isEmpty())
        QCOMPARE(domainKey(name), ace);
}

// "shown" follows the host's own spelling, so capitals and the decomposed ü stay as they were
// typed. An ACE host is shown in Unicode. Under a wildcard the host has no spelling for the name,
// so the record's is shown, turned into Unicode.
void TestDomainJoin::unicodeAndAceAreOneName_data()
{
    QTest::addColumn<QString>("hostName");
    QTest::addColumn<QString>("recordName");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("throughWildcard");

    const auto pair
        = [](const char* tag, const char* hostName, const char* recordName, const char* shown, bool wildcard = false) {
              QTest::newRow(tag) << QString::fromUtf8(hostName) << QString::fromUtf8(recordName)
                                 << QString::fromUtf8(shown) << wildcard;
          };
    pair("Unicode host, ACE record", "bücher.home.arpa", "xn--bcher-kva.home.arpa", "bücher.home.arpa");
    pair("capitals on both sides", "Bücher.home.arpa", "XN--BCHER-KVA.Home.Arpa.", "Bücher.home.arpa");
    pair("ACE host, Unicode record", "xn--wgv71a119e.home.arpa", "日本語.home.arpa", "日本語.home.arpa");
    pair("sharp s is not ss", "straße.home.arpa", "xn--strae-oqa.home.arpa", "straße.home.arpa");
    pair("decomposed host name", "bu\u0308cher.home.arpa", "xn--bcher-kva.home.arpa", "bu\u0308cher.home.arpa");
    pair("Unicode wildcard", "*.bücher.home.arpa", "www.xn--bcher-kva.home.arpa", "www.bücher.home.arpa", true);
}

void TestDomainJoin::unicodeAndAceAreOneName()
{
    QFETCH(QString, hostName);
    QFETCH(QString, recordName);
    // In this test the local variable hides the helper function shown(), which cannot be called
    // here.
    QFETCH(QString, shown);
    DomainJoin join;
    // record() reads its arguments as Latin-1, so it gets an empty domain and the fetched name is
    // put in directly on the next line.
    DNSRecord served = record("A_RECORD", "", "192.168.1.2");
    served.domain = recordName;
    join.setRecords({ served }, proxy);
    join.setHosts({ host(1, { hostName }) });
    // A single row shows that host and record met under one key. Had the two spellings been kept
    // apart, the host's name and the record's would each have needed a row.
    QCOMPARE(join.rows().size(), size_t(1));
    const DomainRow& row = join.rows().front();
    QCOMPARE(row.domain, shown);
    QCOMPARE(row.key, domainKey(recordName));
    QVERIFY(row.key.startsWith(u"xn--") || row.key.contains(u".xn--"));
    QCOMPARE(row.status, DomainStatus::published);
    // This is the position in hosts(), not the id, which is 1 here. recordsOf() below likewise
    // gives positions in the list of records.
    QCOMPARE(row.host, 0);
    QTEST(row.throughWildcard, "throughWildcard");
    QCOMPARE(join.rowOf(recordName), 0);
    QCOMPARE(join.rowOf(shown), 0);
    QCOMPARE(join.recordsOf(shown), QList<int>{ 0 });
}

// Three hosts cover the cases: bücher has its record, straße has none, and the third name is one
// IDNA refuses. café has a record but no host, which makes it left over.
void TestDomainJoin::plansCarryTheAceForm()
{
    DomainJoin join;
    join.setRecords({ record("A_RECORD", "xn--bcher-kva.home.arpa", "192.168.1.2"),
                      record("A_RECORD", "xn--caf-dma.home.arpa", "192.168.1.2") },
                    proxy);
    join.setHosts({ host(1, { QStringLiteral("bücher.home.arpa") }), host(2, { QStringLiteral("straße.home.arpa") }),
                    host(3, { QStringLiteral("a\u200d.home.arpa") }) });

    // A host without records gets them under its ACE name; the confirmation reads the Unicode one.
    const DomainPlan create
        = DomainPlan::make(DomainAction::createRecords, join, { QStringLiteral("xn--strae-oqa.home.arpa") });
    // One A and one AAAA record, because the proxy has an address in both families.
    QCOMPARE(create.changes.size(), 2);
    for (const DomainChange& change : create.changes) {
        QCOMPARE(change.domain, QStringLiteral("straße.home.arpa"));
        QCOMPARE(change.record.domain, std::optional<QString>(QStringLiteral("xn--strae-oqa.home.arpa")));
        QVERIFY(!change.record.payload().isEmpty());
    }
    QCOMPARE(create.changes.first().description(), QStringLiteral("straße.home.arpa: new record A 192.168.1.2"));

    // A name IDNA refuses has no ACE form: its records fail the record checks as a typed name would.
    const DomainPlan refused
        = DomainPlan::make(DomainAction::createRecords, join, { QStringLiteral("a\u200d.home.arpa") });
    // make() does not reject the name and still plans both records. The refusal comes only when
    // payload() is called on one of them.
    QCOMPARE(refused.changes.size(), 2);
    try {
        refused.changes.first().record.payload();
        // Reached only if payload() did not throw. QFAIL records the failure and returns from the
        // test, so the catch block below does not see it.
        QFAIL("a name IDNA refuses passed the record checks");
    } catch (const ServiceError& error) {
        QCOMPARE(error.message(), QStringLiteral("Enter a valid domain."));
    }

    // The record serving bücher.home.arpa is its host's, not left over; café's is, and goes under its ACE name.
    const DomainPlan remove = DomainPlan::make(
        DomainAction::deleteRecords, join, { QStringLiteral("bücher.home.arpa"), QStringLiteral("café.home.arpa") });
    QCOMPARE(remove.changes.size(), 1);
    QCOMPARE(remove.changes.first().domain, QStringLiteral("café.home.arpa"));
    // The second record given to setRecords() above is café's. Comparing its id makes sure that
    // the existing record is the one deleted, not a new one with the same name.
    QCOMPARE(remove.changes.first().record.id, join.records().at(1).id);
    QCOMPARE(remove.changes.first().record.domain, std::optional<QString>(QStringLiteral("xn--caf-dma.home.arpa")));
}

// Runs the tests with a QCoreApplication and no GUI, so no display is needed. The moc file is
// included after this because the Q_OBJECT class is defined in a source file rather than a header.
QTEST_GUILESS_MAIN(TestDomainJoin)
#include "tst_domainjoin.moc"
