/*
 * Pins down how a DNS record and a site are read, shown, compared and turned into JSON, without a
 * gateway or a store. The type text resolves to a kind, and the kind then decides the column text
 * and the field that target() reads and setTarget() writes. The JSON tests fix which keys must be
 * present, which may be missing and what is left out when a value is absent. The tests share no
 * state, so they can run alone or in another order.
 */
#include "common/serviceerror.h"
#include "dnsfixtures.h"
#include "unifi/dnsrecord.h"
#include "unifi/unifisite.h"

#include <QJsonDocument>
#include <QSet>
#include <QTest>
#include <functional>

using namespace norvane;
using namespace norvane::test;

// Lets a record travel inside a QVariant, which displayColumns needs for its DNSRecord column. The
// macro specialises a Qt template, so it has to stand outside any namespace and before the first
// use.
Q_DECLARE_METATYPE(norvane::DNSRecord)

namespace {
// Stands for an empty optional in the int column of kindResolution. It must stay outside 0 to 6,
// the values that kindTable fixes for the real kinds.
constexpr int noKind = -1;

// Flattens the optional to an int, so that a row can hold the expected kind in a plain column and
// a failed comparison prints a number.
int kindCode(const std::optional<DNSRecordKind>& kind)
{
    return kind ? static_cast<int>(*kind) : noKind;
}

// Sorting makes the comparison independent of the order in which the object hands out its keys.
QStringList sortedKeys(const QJsonObject& object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}
} // namespace

// QTest runs the private slots one after the other. A slot ending in _data fills the table for the
// slot of the same name, which then runs once per row.
class TestDNSRecord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The lists below are parallel and indexed by the enum's numeric value. Index 3, for example,
    // is MX: raw value MX_RECORD, no TTL, a priority, and a domain as its target. A new or
    // reordered kind means changing all six lists and both counts of seven.
    void kindTable()
    {
        using namespace DNSRecordKinds;
        const auto& all = allCases();
        // A failed QCOMPARE leaves the function, so the loop does not index past the end of a
        // shorter table.
        QCOMPARE(all.size(), size_t(7));
        const QStringList raw{ QStringLiteral("A_RECORD"),      QStringLiteral("AAAA_RECORD"),
                               QStringLiteral("CNAME_RECORD"),  QStringLiteral("MX_RECORD"),
                               QStringLiteral("TXT_RECORD"),    QStringLiteral("SRV_RECORD"),
                               QStringLiteral("FORWARD_DOMAIN") };
        const QStringList titles{
            QStringLiteral("A"),   QStringLiteral("AAAA"), QStringLiteral("CNAME"),         QStringLiteral("MX"),
            QStringLiteral("TXT"), QStringLiteral("SRV"),  QStringLiteral("Forward Domain")
        };
        // Differs from the titles in the last entry alone: the short label is "Forward", the full
        // title "Forward Domain".
        const QStringList labels{ QStringLiteral("A"),      QStringLiteral("AAAA"), QStringLiteral("CNAME"),
                                  QStringLiteral("MX"),     QStringLiteral("TXT"),  QStringLiteral("SRV"),
                                  QStringLiteral("Forward") };
        const QList<bool> ttl{ true, true, true, false, false, false, false };
        const QList<bool> priority{ false, false, false, true, false, true, false };
        const QList<bool> domainTarget{ false, false, true, true, false, true, false };
        for (int i = 0; i < 7; ++i) {
            const DNSRecordKind kind = all[size_t(i)];
            // The position in allCases() must equal the enum value, otherwise the parallel lists
            // would be read for the wrong kind.
            QCOMPARE(static_cast<int>(kind), i);
            QCOMPARE(rawValue(kind), raw[i]);
            QCOMPARE(fromRawValue(raw[i]), kind);
            QCOMPARE(title(kind), titles[i]);
            QCOMPARE(recordType(kind), labels[i]);
            QCOMPARE(usesTTL(kind), ttl[i]);
            QCOMPARE(usesPriority(kind), priority[i]);
            QCOMPARE(targetIsDomain(kind), domainTarget[i]);
        }
        // The raw-value lookup itself is exact.
        QCOMPARE(fromRawValue(u"a_record"), std::nullopt);
        // The short form is refused here although a record of type "A" does resolve. That
        // tolerance belongs to DNSRecord::kind(), as the rows of kindResolution show.
        QCOMPARE(fromRawValue(u"A"), std::nullopt);
    }

    // Covers the tolerant lookup on a record: letter case is ignored and "_RECORD" may be missing.
    // The label comes from the kind when there is one, and otherwise from the type text with
    // "_RECORD" taken out.
    void kindResolution_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("recordType");
        QTest::newRow("canonical A") << QStringLiteral("A_RECORD") << int(DNSRecordKind::a) << QStringLiteral("A");
        QTest::newRow("mixed case A") << QStringLiteral("a_Record") << int(DNSRecordKind::a) << QStringLiteral("A");
        QTest::newRow("short A") << QStringLiteral("A") << int(DNSRecordKind::a) << QStringLiteral("A");
        QTest::newRow("short lower a") << QStringLiteral("a") << int(DNSRecordKind::a) << QStringLiteral("A");
        QTest::newRow("short aaaa") << QStringLiteral("aaaa") << int(DNSRecordKind::aaaa) << QStringLiteral("AAAA");
        QTest::newRow("short cname") << QStringLiteral("cname") << int(DNSRecordKind::cname) << QStringLiteral("CNAME");
        QTest::newRow("mx") << QStringLiteral("MX_RECORD") << int(DNSRecordKind::mx) << QStringLiteral("MX");
        QTest::newRow("txt lower") << QStringLiteral("txt_record") << int(DNSRecordKind::txt) << QStringLiteral("TXT");
        QTest::newRow("srv short") << QStringLiteral("Srv") << int(DNSRecordKind::srv) << QStringLiteral("SRV");
        QTest::newRow("forward") << QStringLiteral("FORWARD_DOMAIN") << int(DNSRecordKind::forwardDomain)
                                 << QStringLiteral("Forward");
        QTest::newRow("forward lower") << QStringLiteral("forward_domain") << int(DNSRecordKind::forwardDomain)
                                       << QStringLiteral("Forward");
        // FORWARD_DOMAIN has no "_RECORD" ending to leave off, so its first word alone is no short
        // form. No kind is found and the label is the text as it came.
        QTest::newRow("FORWARD alone") << QStringLiteral("FORWARD") << noKind << QStringLiteral("FORWARD");
        QTest::newRow("unknown _RECORD") << QStringLiteral("NAPTR_RECORD") << noKind << QStringLiteral("NAPTR");
        QTest::newRow("unknown keeps case") << QStringLiteral("Caa_RECORD") << noKind << QStringLiteral("Caa");
        // Both endings go, not just the last one: "X_RECORD_RECORD" gives "X" rather than
        // "X_RECORD".
        QTest::newRow("suffix removed everywhere")
            << QStringLiteral("X_RECORD_RECORD") << noKind << QStringLiteral("X");
        // An empty type is not an error. It has no kind and an empty label.
        QTest::newRow("empty") << QString() << noKind << QString();
    }

    // Identifier and domain are filler here; the type text alone decides both results.
    void kindResolution()
    {
        QFETCH(QString, type);
        QFETCH(int, kind);
        QFETCH(QString, recordType);
        const DNSRecord r = record(QStringLiteral("1"), type, QStringLiteral("home.home.arpa"));
        QCOMPARE(kindCode(r.kind()), kind);
        QCOMPARE(r.recordType(), recordType);
    }

    void displayColumns_data()
    {
        QTest::addColumn<DNSRecord>("record");
        QTest::addColumn<QString>("domainName");
        QTest::addColumn<QString>("value");
        const QString home = QStringLiteral("home.home.arpa");
        QTest::newRow("A") << aRecord(QStringLiteral("1"), home, QStringLiteral("192.168.1.20")) << home
                           << QStringLiteral("192.168.1.20");
        DNSRecord noAddress = aRecord(QStringLiteral("1"), home, QString());
        // Makes the address absent rather than empty, whatever the builder stored for the empty
        // string.
        noAddress.ipv4Address.reset();
        QTest::newRow("A without address") << noAddress << home << QStringLiteral("See UniFi Network");
        QTest::newRow("AAAA") << aaaaRecord(QStringLiteral("1"), home, QStringLiteral("fd00::20")) << home
                              << QStringLiteral("fd00::20");
        DNSRecord shortCname = cnameRecord(QStringLiteral("1"), QStringLiteral("www.home.arpa"), home);
        // The short type must lead to the same field as CNAME_RECORD, so the target still appears
        // in the value column.
        shortCname.type = QStringLiteral("cname");
        QTest::newRow("cname short form") << shortCname << QStringLiteral("www.home.arpa") << home;
        QTest::newRow("MX") << mxRecord(QStringLiteral("1"), home, QStringLiteral("mail.home.arpa"), 10) << home
                            << QStringLiteral("10 mail.home.arpa");
        DNSRecord mxNoPriority = mxRecord(QStringLiteral("1"), home, QStringLiteral("mail.home.arpa"), 0);
        // Takes the 0 passed above away again, because an absent priority has to show as a dash
        // and not as "0".
        mxNoPriority.priority.reset();
        QTest::newRow("MX without priority") << mxNoPriority << home << QStringLiteral("\u2014 mail.home.arpa");
        QTest::newRow("TXT") << txtRecord(QStringLiteral("1"), home, QStringLiteral("abc")) << home
                             << QStringLiteral("\"abc\"");
        // The name column joins service, protocol and domain with dots. The value column is
        // priority, weight, port and server in that order, here 10, 5, 389 and the host.
        const DNSRecord srv = srvRecord(QStringLiteral("1"), home, QStringLiteral("_ldap"), QStringLiteral("_tcp"),
                                        QStringLiteral("dc.home.arpa"));
        QTest::newRow("SRV") << srv << QStringLiteral("_ldap._tcp.home.home.arpa")
                             << QStringLiteral("10 5 389 dc.home.arpa");
        DNSRecord srvNoWeight = srv;
        srvNoWeight.weight.reset();
        QTest::newRow("SRV without weight") << srvNoWeight << QStringLiteral("_ldap._tcp.home.home.arpa")
                                            << QStringLiteral("10 \u2014 389 dc.home.arpa");
        // Without a protocol the service is dropped from the name too, although it is still set,
        // so the bare domain remains. In the value the gaps keep their places: dash, weight 5,
        // dash, server.
        DNSRecord srvBare = srv;
        srvBare.protocol.reset();
        srvBare.priority.reset();
        srvBare.port.reset();
        QTest::newRow("SRV without protocol") << srvBare << home << QStringLiteral("\u2014 5 \u2014 dc.home.arpa");
        QTest::newRow("forward") << forwardRecord(QStringLiteral("1"), QStringLiteral("corp.example"),
                                                  QStringLiteral("10.0.0.53"))
                                 << QStringLiteral("corp.example") << QStringLiteral("\u2192 10.0.0.53");
        DNSRecord noDomain = aRecord(QStringLiteral("1"), home, QStringLiteral("192.168.1.20"));
        noDomain.domain.reset();
        QTest::newRow("no domain") << noDomain << QStringLiteral("\u2014") << QStringLiteral("192.168.1.20");
        DNSRecord unknown = record(QStringLiteral("1"), QStringLiteral("NAPTR_RECORD"), home);
        // The text is filled in to show that a field is not displayed just because it has a value.
        // Without a known kind there is no telling which field matters.
        unknown.text = QStringLiteral("x");
        QTest::newRow("unknown kind") << unknown << home << QStringLiteral("See UniFi Network");
    }

    void displayColumns()
    {
        QFETCH(DNSRecord, record);
        QFETCH(QString, domainName);
        QFETCH(QString, value);
        QCOMPARE(record.domainName(), domainName);
        QCOMPARE(record.value(), value);
    }

    // The field column holds the JSON key under which the target of that kind is stored.
    void targetReadsAndWritesTheKindsField_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("field");
        QTest::newRow("A") << QStringLiteral("A_RECORD") << QStringLiteral("ipv4Address");
        QTest::newRow("AAAA") << QStringLiteral("AAAA_RECORD") << QStringLiteral("ipv6Address");
        QTest::newRow("CNAME") << QStringLiteral("cname") << QStringLiteral("targetDomain");
        QTest::newRow("MX") << QStringLiteral("MX_RECORD") << QStringLiteral("mailServerDomain");
        QTest::newRow("TXT") << QStringLiteral("TXT_RECORD") << QStringLiteral("text");
        QTest::newRow("SRV") << QStringLiteral("SRV_RECORD") << QStringLiteral("serverDomain");
        QTest::newRow("forward") << QStringLiteral("FORWARD_DOMAIN") << QStringLiteral("ipAddress");
    }

    // Starts from a record without a target, sets one and clears it again, and looks at the JSON
    // after each change to see which fields were touched.
    void targetReadsAndWritesTheKindsField()
    {
        QFETCH(QString, type);
        QFETCH(QString, field);
        DNSRecord r = record(QStringLiteral("1"), type, QStringLiteral("home.home.arpa"));
        QCOMPARE(r.target(), std::nullopt);
        r.setTarget(QStringLiteral("the-target"));
        QCOMPARE(r.target(), QStringLiteral("the-target"));
        // Exactly one field changed, and it is the kind's own.
        const QJsonObject json = r.toJson();
        QCOMPARE(json.value(field).toString(), QStringLiteral("the-target"));
        // The bare record encodes four keys: id, type, enabled and domain. The target makes five;
        // a sixth would mean that setTarget() wrote to a second field as well.
        QCOMPARE(json.size(), 5);
        r.setTarget(std::nullopt);
        QCOMPARE(r.target(), std::nullopt);
        // Clearing removes the key instead of writing a null, so the count is back at four.
        QCOMPARE(r.toJson().size(), 4);
    }

    // Two fields that are targets of other kinds are filled, so a fallback to either would be
    // noticed. Comparing whole records then shows that setTarget() left every field alone.
    void targetOfUnknownKindIsNoneAndReadOnly()
    {
        DNSRecord r = record(QStringLiteral("1"), QStringLiteral("NAPTR_RECORD"), QStringLiteral("home.home.arpa"));
        r.text = QStringLiteral("kept");
        r.ipv4Address = QStringLiteral("192.168.1.1");
        const DNSRecord before = r;
        QCOMPARE(r.target(), std::nullopt);
        r.setTarget(QStringLiteral("changed"));
        QCOMPARE(r, before);
    }

    // The values differ from field to field, so a value read back into the wrong field breaks the
    // equality. The text carries quotes and a non-ASCII letter to exercise escaping and encoding.
    void jsonRoundTripKeepsEveryField()
    {
        DNSRecord full;
        full.id = QStringLiteral("id-1");
        full.type = QStringLiteral("SRV_RECORD");
        full.enabled = true;
        full.domain = QStringLiteral("d");
        full.ipv4Address = QStringLiteral("1.2.3.4");
        full.ipv6Address = QStringLiteral("::1");
        full.targetDomain = QStringLiteral("t");
        full.ttlSeconds = 1;
        full.mailServerDomain = QStringLiteral("m");
        full.text = QStringLiteral("x \"quoted\" \u00e9");
        full.serverDomain = QStringLiteral("s");
        full.ipAddress = QStringLiteral("5.6.7.8");
        full.priority = 2;
        full.weight = 3;
        full.port = 4;
        full.service = QStringLiteral("_a");
        full.protocol = QStringLiteral("_b");
        // One key per field. A field added to the record has to be set above and counted here, and
        // needs its own entry in equalityAndHashCoverEveryField.
        QCOMPARE(full.toJson().size(), 17);
        QCOMPARE(DNSRecord::fromJson(full.toJson()), full);
        // The second element has few fields set, so absent values go through the list form as
        // well.
        const QList<DNSRecord> list{ full, DNSRecord::examples().first() };
        QCOMPARE(DNSRecord::listFromJson(DNSRecord::listToJson(list)), list);
        // Compact JSON, as the settings store keeps it.
        QVERIFY(!DNSRecord::listToJson(list).contains('\n'));
    }

    // Absent fields leave no key behind, not even one with a null value.
    void sampleEncodesOnlyItsKeys()
    {
        const DNSRecord sample = DNSRecord::examples().first();
        QCOMPARE(sortedKeys(sample.toJson()),
                 (QStringList{ QStringLiteral("domain"), QStringLiteral("enabled"), QStringLiteral("id"),
                               QStringLiteral("ipv4Address"), QStringLiteral("ttlSeconds"), QStringLiteral("type") }));
        // toInteger() falls back to 0 when the value is not a whole number, so this also shows
        // that the TTL is written as a number and not as text.
        QCOMPARE(sample.toJson().value(QLatin1StringView("ttlSeconds")).toInteger(), 14400);
    }

    // id, type and enabled are required, and null does not count as a value for them. The other
    // fields may be missing or null, but a value of the wrong JSON type is an error rather than
    // being converted or ignored.
    void decoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("minimal") << QByteArray(R"({"id":"1","type":"A_RECORD","enabled":false})") << true;
        QTest::newRow("nulls read as none")
            << QByteArray(R"({"id":"1","type":"A_RECORD","enabled":true,"ttlSeconds":null,"domain":null})") << true;
        QTest::newRow("unknown keys ignored")
            << QByteArray(R"({"id":"1","type":"A_RECORD","enabled":true,"metadata":{"origin":"USER_DEFINED"},"x":[1]})")
            << true;
        QTest::newRow("missing enabled") << QByteArray(R"({"id":"1","type":"A_RECORD"})") << false;
        QTest::newRow("missing id") << QByteArray(R"({"type":"A_RECORD","enabled":true})") << false;
        QTest::newRow("missing type") << QByteArray(R"({"id":"1","enabled":true})") << false;
        QTest::newRow("null enabled") << QByteArray(R"({"id":"1","type":"A_RECORD","enabled":null})") << false;
        QTest::newRow("enabled as text") << QByteArray(R"({"id":"1","type":"A_RECORD","enabled":"true"})") << false;
        QTest::newRow("enabled as number") << QByteArray(R"({"id":"1","type":"A_RECORD","enabled":1})") << false;
        QTest::newRow("numeric id") << QByteArray(R"({"id":1,"type":"A_RECORD","enabled":true})") << false;
        QTest::newRow("ttl as text") << QByteArray(R"({"id":"1","type":"A","enabled":true,"ttlSeconds":"60"})")
                                     << false;
        // A fraction is refused, not rounded: 1.5 becomes neither 1 nor 2.
        QTest::newRow("ttl fractional") << QByteArray(R"({"id":"1","type":"A","enabled":true,"ttlSeconds":1.5})")
                                        << false;
        QTest::newRow("domain as number") << QByteArray(R"({"id":"1","type":"A","enabled":true,"domain":5})") << false;
    }

    void decoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        const QJsonObject object = QJsonDocument::fromJson(json).object();
        // Guards the table itself. Malformed JSON would give an empty object, which fails for want
        // of an id, and a row expecting failure would then pass for the wrong reason.
        QVERIFY(!object.isEmpty());
        bool decoded = true;
        try {
            const DNSRecord r = DNSRecord::fromJson(object);
            QCOMPARE(r.id, QStringLiteral("1"));
            // Holds for the rows that decode, because they leave TTL and domain out or give null
            // for them.
            QCOMPARE(r.ttlSeconds, std::nullopt);
            QCOMPARE(r.domain, std::nullopt);
        } catch (const ServiceError& error) {
            decoded = false;
            QVERIFY(!error.message().isEmpty());
        }
        QCOMPARE(decoded, decodes);
        // A list with one bad element fails as a whole.
        const QByteArray list = "[" + QJsonDocument(DNSRecord::examples().first().toJson()).toJson() + "," + json + "]";
        // The valid sample comes first in the list, so a decoder that kept what it had read before
        // the error would be caught.
        bool listDecoded = true;
        try {
            QCOMPARE(DNSRecord::listFromJson(list).size(), 2);
        } catch (const ServiceError&) {
            listDecoded = false;
        }
        QCOMPARE(listDecoded, decodes);
    }

    // One row per field, so that a failure names the index and the remaining fields are still
    // tested.
    void equalityAndHashCoverEveryField_data()
    {
        QTest::addColumn<int>("field");
        for (int i = 0; i < 17; ++i)
            QTest::addRow("field %d", i) << i;
    }

    // Changes a single field of a copy and expects both equality and hash to notice it.
    void equalityAndHashCoverEveryField()
    {
        QFETCH(int, field);
        const DNSRecord base = srvRecord(QStringLiteral("1"), QStringLiteral("home.arpa"), QStringLiteral("_ldap"),
                                         QStringLiteral("_tcp"), QStringLiteral("dc.home.arpa"));
        // The row number is the index into this array. Several entries turn an absent value into
        // an empty string, or the reverse, because the two must not count as equal. The type "srv"
        // resolves to the same kind as SRV_RECORD, yet makes a different record.
        const std::array<std::function<void(DNSRecord&)>, 17> change{
            [](DNSRecord& r) { r.id = QStringLiteral("2"); },
            [](DNSRecord& r) { r.type = QStringLiteral("srv"); },
            [](DNSRecord& r) { r.enabled = false; },
            [](DNSRecord& r) { r.domain.reset(); },
            [](DNSRecord& r) { r.ipv4Address = QString(); },
            [](DNSRecord& r) { r.ipv6Address = QString(); },
            [](DNSRecord& r) { r.targetDomain = QString(); },
            [](DNSRecord& r) { r.ttlSeconds = 0; },
            [](DNSRecord& r) { r.mailServerDomain = QString(); },
            [](DNSRecord& r) { r.text = QString(); },
            [](DNSRecord& r) { r.serverDomain = QStringLiteral("dc2.home.arpa"); },
            [](DNSRecord& r) { r.ipAddress = QString(); },
            [](DNSRecord& r) { r.priority = 11; },
            [](DNSRecord& r) { r.weight.reset(); },
            [](DNSRecord& r) { r.port = 390; },
            [](DNSRecord& r) { r.service = QStringLiteral("_kerberos"); },
            [](DNSRecord& r) { r.protocol = QStringLiteral("_udp"); },
        };
        DNSRecord other = base;
        QCOMPARE(other, base);
        // Equal records must hash alike, or a QSet would keep both.
        QCOMPARE(qHash(other), qHash(base));
        change[size_t(field)](other);
        QVERIFY(!(other == base));
        // Stricter than a hash table requires, since collisions are allowed there. It shows that
        // the changed field takes part in the hash.
        QVERIFY(qHash(other) != qHash(base));
        // The second base is a duplicate and drops out, which leaves two of the three.
        QSet<DNSRecord> set{ base, other, base };
        QCOMPARE(set.size(), 2);
    }

    // Fixes the demo data to the letter, so changing a sample means changing this test too.
    void samples()
    {
        const QList<DNSRecord> samples = DNSRecord::examples();
        QCOMPARE(samples.size(), 2);
        QCOMPARE(samples[0].id, QStringLiteral("demo-home"));
        QCOMPARE(samples[0].domain, QStringLiteral("home.home.arpa"));
        QCOMPARE(samples[0].ipv4Address, QStringLiteral("192.168.1.20"));
        QCOMPARE(samples[1].id, QStringLiteral("demo-photos"));
        QCOMPARE(samples[1].domain, QStringLiteral("photos.home.arpa"));
        QCOMPARE(samples[1].ipv4Address, QStringLiteral("192.168.1.24"));
        for (const DNSRecord& r : samples) {
            QCOMPARE(r.type, QStringLiteral("A_RECORD"));
            QVERIFY(r.enabled);
            QCOMPARE(r.ttlSeconds, 14400);
            // The four keys of a bare record plus ipv4Address and ttlSeconds.
            QCOMPARE(r.toJson().size(), 6);
            QVERIFY(!r.payload().isEmpty()); // the samples pass their own checks
        }
        QCOMPARE(UniFiSite::examples(), (QList<UniFiSite>{ { QStringLiteral("demo"), QStringLiteral("Default") } }));
    }

    // The object has a key that a site does not keep, internalReference, and it must not get in
    // the way. Both id and name have to be present, and the id must be text.
    void siteDecoding()
    {
        const QJsonObject item
            = QJsonDocument::fromJson(
                  R"({"id":"88f7af54-98f8-306a-a1c7-c9349722b1f6","internalReference":"default","name":"Default"})")
                  .object();
        const UniFiSite site = UniFiSite::fromJson(item);
        QCOMPARE(site.id, QStringLiteral("88f7af54-98f8-306a-a1c7-c9349722b1f6"));
        QCOMPARE(site.name, QStringLiteral("Default"));
        QCOMPARE(UniFiSite::fromJson(site.toJson()), site);
        QVERIFY_THROWS_EXCEPTION(ServiceError,
                                 UniFiSite::fromJson(QJsonObject{ { QStringLiteral("id"), QStringLiteral("x") } }));
        QVERIFY_THROWS_EXCEPTION(ServiceError,
                                 UniFiSite::fromJson(QJsonObject{ { QStringLiteral("id"), 1 },
                                                                  { QStringLiteral("name"), QStringLiteral("n") } }));
        // Same identifier, other name: a site is compared by its whole content, so a rename counts
        // as a change.
        const UniFiSite renamed{ site.id, QStringLiteral("Other") };
        QVERIFY(!(renamed == site));
        QVERIFY(qHash(renamed) != qHash(site));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include that follows is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestDNSRecord)
#include "tst_dnsrecord.moc"
