/*
 * Checks how DNSRecord turns into the JSON body sent to a UniFi gateway, and the validators behind
 * that step. One table drives payload() with good records and compares the keys of the body with a
 * hand-written set and with the schemas in a JSON fixture. Two more tables drive it through
 * payloadFailure(), which turns a thrown ServiceError into its message, so that refusals and
 * accepted limits can be compared as strings. The remaining tables call the static isValid
 * functions directly. The rows share no mutable state; each one builds its record from the fixture
 * helpers and then alters single fields.
 */
#include "common/serviceerror.h"
#include "dnsfixtures.h"
#include "fixtures.h"
#include "unifi/dnsrecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

using namespace norvane;
using namespace norvane::test;

// QTest data columns hold their values as QVariant, so DNSRecord has to be known to the meta-type
// system. The macro must stand outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(norvane::DNSRecord)

namespace {

// Default domain of most rows. The "CNAME to itself" row spells this same name in mixed case, so a
// change here has to be repeated there or that row stops testing the self reference.
const QString home = QStringLiteral("home.home.arpa");

// Returns the message of the ServiceError that payload() throws, or an empty string if it returns
// normally. The body itself is dropped. Other exception types are not caught and reach the test
// runner.
QString payloadFailure(const DNSRecord& record)
{
    try {
        record.payload();
    } catch (const ServiceError& error) {
        return error.message();
    }
    return QString();
}

QSet<QString> keySet(const QJsonObject& object)
{
    // Both iterators must come from the same list, so it is kept in a local. Two separate calls to
    // object.keys() would yield iterators into two different containers.
    const QStringList keys = object.keys();
    return QSet<QString>(keys.cbegin(), keys.cend());
}

// Builds the expected side of the key comparison. As a set it ignores order, so a row may list its
// keys in any order and still match keySet().
QSet<QString> keys(std::initializer_list<const char*> names)
{
    QSet<QString> set;
    for (const char* name : names)
        set.insert(QLatin1StringView(name));
    return set;
}

// The create/update schema of one policy type in the gateway's published API: the properties it allows and
// those it requires.
std::pair<QSet<QString>, QSet<QString>> schemaFor(const QString& rawType)
{
    // Each lookup on a missing key gives an undefined value, which toObject() turns into an empty
    // object. A renamed schema or a changed fixture layout therefore raises no error here; it ends
    // in sets that are too small, which the caller checks for by size.
    const QJsonObject schemas = test::fixtureObject(QStringLiteral("unifi/dns-policy-schemas-10.5.66.json"))
                                    .value(QLatin1StringView("components"))
                                    .toObject()
                                    .value(QLatin1StringView("schemas"))
                                    .toObject();
    // The discriminator mapping leads from the type string in the body, such as A_RECORD, to a
    // reference to the schema that describes it.
    const QString ref = schemas.value(QLatin1StringView("Create or update DNS policy"))
                            .toObject()
                            .value(QLatin1StringView("discriminator"))
                            .toObject()
                            .value(QLatin1StringView("mapping"))
                            .toObject()
                            .value(rawType)
                            .toString();
    // The reference is a path and only its last part is the key in the schemas object:
    // "#/components/schemas/X" gives "X".
    const QJsonObject dto = schemas.value(ref.section(u'/', -1)).toObject();
    // The loop below collects only properties written inline in the allOf parts; a part without a
    // "properties" object adds nothing. These two keys are common to every kind and are put in up
    // front.
    QSet<QString> allowed{ QStringLiteral("type"), QStringLiteral("enabled") };
    for (const QJsonValue& part : dto.value(QLatin1StringView("allOf")).toArray())
        allowed.unite(keySet(part.toObject().value(QLatin1StringView("properties")).toObject()));
    QSet<QString> required;
    for (const QJsonValue& key : dto.value(QLatin1StringView("required")).toArray())
        required.insert(key.toString());
    return std::make_pair(allowed, required);
}

} // namespace

// QTest runs each private slot as a test, except those ending in _data, which fill the table for
// the slot of the same name. That slot then runs once per row. QFETCH finds a column by its name,
// so the variable names in a test must equal the names given to addColumn in its table.
class TestDNSPayload : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a record, the type string its body must carry and the full set of keys
    // allowed in it. Several records hold more than their kind uses, which shows that payload()
    // picks keys by kind and not by which fields are filled.
    void bodyHasExactlyTheKindsKeys_data()
    {
        QTest::addColumn<DNSRecord>("record");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QSet<QString>>("expected");

        // Two things at once: the short type "A" must come out as A_RECORD, and the text and
        // priority set here must not appear in the body, since neither key is in the expected set.
        DNSRecord a = aRecord(QStringLiteral("id-1"), home, QStringLiteral("192.168.1.20"));
        a.type = QStringLiteral("A");
        a.text = QStringLiteral("stray");
        a.priority = 7;
        QTest::newRow("A short type, stray fields")
            << a << QStringLiteral("A_RECORD") << keys({ "type", "domain", "enabled", "ttlSeconds", "ipv4Address" });
        QTest::newRow("AAAA") << aaaaRecord(QStringLiteral("id"), home, QStringLiteral("fd00::20"))
                              << QStringLiteral("AAAA_RECORD")
                              << keys({ "type", "domain", "enabled", "ttlSeconds", "ipv6Address" });
        // The type is lower case on purpose: "cname" must be recognised and sent as CNAME_RECORD.
        // The domain starts with an underscore, which a CNAME may have and an A record may not.
        DNSRecord cname = cnameRecord(QStringLiteral("id"), QStringLiteral("_acme.home.arpa"), home);
        cname.type = QStringLiteral("cname");
        QTest::newRow("CNAME") << cname << QStringLiteral("CNAME_RECORD")
                               << keys({ "type", "domain", "enabled", "ttlSeconds", "targetDomain" });
        // The record has a TTL of 300 but ttlSeconds is missing from the expected keys, so the
        // value must be left out without an error. The TXT and "forward IPv4" rows do the same.
        DNSRecord mx = mxRecord(QStringLiteral("id"), home, QStringLiteral("mail.home.arpa"), 10);
        mx.ttlSeconds = 300;
        QTest::newRow("MX sends no TTL") << mx << QStringLiteral("MX_RECORD")
                                         << keys({ "type", "domain", "enabled", "priority", "mailServerDomain" });
        DNSRecord txt = txtRecord(QStringLiteral("id"), QStringLiteral("_dmarc.home.arpa"), QStringLiteral("v=DMARC1"));
        txt.ttlSeconds = 300;
        QTest::newRow("TXT") << txt << QStringLiteral("TXT_RECORD") << keys({ "type", "domain", "enabled", "text" });
        QTest::newRow("SRV") << srvRecord(QStringLiteral("id"), home, QStringLiteral("_ldap"), QStringLiteral("_tcp"),
                                          QStringLiteral("dc.home.arpa"))
                             << QStringLiteral("SRV_RECORD")
                             << keys({ "type", "domain", "enabled", "priority", "service", "protocol", "serverDomain",
                                       "weight", "port" });
        DNSRecord forward
            = forwardRecord(QStringLiteral("id"), QStringLiteral("corp.example"), QStringLiteral("10.0.0.53"));
        forward.ttlSeconds = 60;
        QTest::newRow("forward IPv4") << forward << QStringLiteral("FORWARD_DOMAIN")
                                      << keys({ "type", "domain", "enabled", "ipAddress" });
        // Both address families go out under the single key ipAddress, unlike A and AAAA records,
        // which have a key each.
        QTest::newRow("forward IPv6") << forwardRecord(QStringLiteral("id"), QStringLiteral("corp.example"),
                                                       QStringLiteral("2001:4860:4860::8844"))
                                      << QStringLiteral("FORWARD_DOMAIN")
                                      << keys({ "type", "domain", "enabled", "ipAddress" });
    }

    void bodyHasExactlyTheKindsKeys()
    {
        QFETCH(DNSRecord, record);
        QFETCH(QString, type);
        QFETCH(QSet<QString>, expected);
        const QByteArray body = record.payload();
        // The body must be compact JSON; the indented form of QJsonDocument would contain line
        // breaks.
        QVERIFY(!body.contains('\n'));
        const QJsonObject object = QJsonDocument::fromJson(body).object();
        // Equality in both directions: a missing key fails as well as a surplus one. The schema
        // checks at the end can therefore work on the expected set instead of the body.
        QCOMPARE(keySet(object), expected);
        QCOMPARE(object.value(QLatin1StringView("type")).toString(), type);
        // The domain is optional and is dereferenced unchecked, so every row of this table has to
        // set one.
        QCOMPARE(object.value(QLatin1StringView("domain")).toString(), *record.domain);
        QCOMPARE(object.value(QLatin1StringView("enabled")), QJsonValue(record.enabled));
        // The rows give their records an id, but it must stay out of the body.
        // QJsonObject::value() returns Undefined for an absent key, which differs from null or an
        // empty string.
        QCOMPARE(object.value(QLatin1StringView("id")), QJsonValue(QJsonValue::Undefined));
        // These must be JSON numbers; a quoted "300" would fail isDouble(). Which of them are
        // present depends on the kind, so absent ones are skipped, and the key is passed on to
        // name the culprit in the failure output.
        for (const char* key : { "ttlSeconds", "priority", "weight", "port" }) {
            if (object.contains(QLatin1StringView(key)))
                QVERIFY2(object.value(QLatin1StringView(key)).isDouble(), key);
        }
        // The gateway rejects any property its schema does not list and needs every required one.
        const auto [allowed, required] = schemaFor(type);
        // Guards against a lookup that silently found nothing. schemaFor() always puts two keys
        // into the allowed set, so more than three means that at least two came from the fixture.
        // An empty required set would be a subset of anything and make the last check meaningless.
        QVERIFY(allowed.size() > 3);
        QVERIFY(required.size() >= 3);
        // QSet::contains() with a set argument is a subset test: all expected keys must be
        // allowed, and on the next line all required keys must be expected.
        QVERIFY(allowed.contains(expected));
        QVERIFY(expected.contains(required));
    }

    // Looks at values where the table above looks mostly at keys. The priority of 10 and the port
    // of 389 are not set here; they come from srvRecord(), so a change to that helper's defaults
    // shows up in this test.
    void bodyCarriesTheValuesAsStored()
    {
        DNSRecord srv = srvRecord(QStringLiteral("id"), home, QStringLiteral("_ldap"), QStringLiteral("_tcp"),
                                  QStringLiteral("dc.home.arpa"));
        // A false flag must be sent as false, not dropped: a missing key would give Undefined,
        // which does not equal QJsonValue(false).
        srv.enabled = false;
        srv.weight = 0;
        const QJsonObject object = QJsonDocument::fromJson(srv.payload()).object();
        QCOMPARE(object.value(QLatin1StringView("enabled")), QJsonValue(false));
        QCOMPARE(object.value(QLatin1StringView("priority")).toInteger(), 10);
        QCOMPARE(object.value(QLatin1StringView("weight")).toInteger(), 0);
        QCOMPARE(object.value(QLatin1StringView("port")).toInteger(), 389);
        QCOMPARE(object.value(QLatin1StringView("service")).toString(), QStringLiteral("_ldap"));
        QCOMPARE(object.value(QLatin1StringView("protocol")).toString(), QStringLiteral("_tcp"));
        QCOMPARE(object.value(QLatin1StringView("serverDomain")).toString(), QStringLiteral("dc.home.arpa"));
        // Outer spaces, quotes, a comma and a non-ASCII letter must survive the round trip through
        // JSON. Trimming the text or adding quotes around it in payload() would break this
        // comparison.
        const DNSRecord txt = txtRecord(QStringLiteral("id"), home, QStringLiteral(" v=spf1 \"x\", \u00e9 "));
        QCOMPARE(QJsonDocument::fromJson(txt.payload()).object().value(QLatin1StringView("text")).toString(),
                 *txt.text);
    }

    // Fixes the order in which payload() checks a record: kind, domain, TTL where the kind has
    // one, then the fields of the kind. Rows named "before" or "first" break several fields at
    // once and expect the message of the earliest check. Rows with one broken field pin down that
    // check alone. Message texts are compared in full, so rewording one means changing it here
    // too.
    void firstFailureIsReported_data()
    {
        QTest::addColumn<DNSRecord>("record");
        QTest::addColumn<QString>("message");
        const auto msg = [](const char* text) { return QString::fromUtf8(text); };
        const DNSRecord a = aRecord(QStringLiteral("1"), home, QStringLiteral("192.168.1.20"));

        // FORWARD is not accepted as a short form of FORWARD_DOMAIN, although "A" is for A_RECORD.
        // The domain is invalid as well, yet the kind must be reported.
        DNSRecord unknown = record(QStringLiteral("1"), QStringLiteral("FORWARD"), QStringLiteral("bad domain"));
        QTest::newRow("no kind first") << unknown << msg("This record type can only be edited in UniFi Network.");
        // Three faults: the trailing dot, the negative TTL and the address. Only the domain may be
        // reported.
        DNSRecord badDomain = a;
        badDomain.domain = QStringLiteral("home.arpa.");
        badDomain.ttlSeconds = -1;
        badDomain.ipv4Address = QStringLiteral("x");
        QTest::newRow("domain before TTL") << badDomain << msg("Enter a valid domain.");
        DNSRecord noDomain = a;
        noDomain.domain.reset();
        QTest::newRow("no domain") << noDomain << msg("Enter a valid domain.");
        DNSRecord underscoreA = a;
        underscoreA.domain = QStringLiteral("_x.home.arpa");
        QTest::newRow("A domain with underscore") << underscoreA << msg("Enter a valid domain.");
        // One above the highest accepted TTL, 86400, which boundariesPass_data() covers. The bad
        // address shows that the TTL is checked before the target.
        DNSRecord ttlHigh = a;
        ttlHigh.ttlSeconds = 86401;
        ttlHigh.ipv4Address = QStringLiteral("x");
        QTest::newRow("TTL 86401 before target") << ttlHigh << msg("Enter a TTL between 0 and 86400 seconds.");
        DNSRecord ttlNegative = a;
        ttlNegative.ttlSeconds = -1;
        QTest::newRow("TTL negative") << ttlNegative << msg("Enter a TTL between 0 and 86400 seconds.");
        // An absent TTL is an error for kinds that send one; it is not replaced by a default.
        DNSRecord ttlMissing = aaaaRecord(QStringLiteral("1"), home, QStringLiteral("::1"));
        ttlMissing.ttlSeconds.reset();
        QTest::newRow("TTL missing") << ttlMissing << msg("Enter a TTL between 0 and 86400 seconds.");
        DNSRecord cnameTTL = cnameRecord(QStringLiteral("1"), home, QStringLiteral("x.home.arpa"));
        cnameTTL.ttlSeconds.reset();
        QTest::newRow("CNAME TTL missing") << cnameTTL << msg("Enter a TTL between 0 and 86400 seconds.");
        DNSRecord badAddress = a;
        badAddress.ipv4Address = QStringLiteral("192.168.1.256");
        QTest::newRow("A target") << badAddress << msg("Enter a valid IPv4 address.");
        DNSRecord noAddress = a;
        noAddress.ipv4Address.reset();
        QTest::newRow("A without target") << noAddress << msg("Enter a valid IPv4 address.");
        QTest::newRow("AAAA target") << aaaaRecord(QStringLiteral("1"), home, QStringLiteral("fe80::1%eth0"))
                                     << msg("Enter a valid IPv6 address.");
        QTest::newRow("AAAA given IPv4") << aaaaRecord(QStringLiteral("1"), home, QStringLiteral("192.168.1.1"))
                                         << msg("Enter a valid IPv6 address.");
        QTest::newRow("CNAME target underscore")
            << cnameRecord(QStringLiteral("1"), home, QStringLiteral("_x.home.arpa"))
            << msg("Enter a valid target domain.");
        // The target is a valid name in itself and equals the record's domain only when case is
        // ignored, as DNS names are compared.
        QTest::newRow("CNAME to itself") << cnameRecord(QStringLiteral("1"), home, QStringLiteral("HOME.Home.arpa"))
                                         << msg("A CNAME record cannot point to itself.");
        // The helper takes a plain number, so the priority is removed afterwards. The server name
        // has an empty label and would fail too, but comes later in the order.
        DNSRecord mxNoPriority = mxRecord(QStringLiteral("1"), home, QStringLiteral("bad..server"), 0);
        mxNoPriority.priority.reset();
        QTest::newRow("MX priority before target") << mxNoPriority << msg("Enter a priority between 0 and 65535.");
        QTest::newRow("MX priority 65536")
            << mxRecord(QStringLiteral("1"), home, QStringLiteral("mail.home.arpa"), 65536)
            << msg("Enter a priority between 0 and 65535.");
        QTest::newRow("MX target") << mxRecord(QStringLiteral("1"), home, QStringLiteral("mail_1.home.arpa"), 10)
                                   << msg("Enter a valid mail server domain.");
        QTest::newRow("TXT empty") << txtRecord(QStringLiteral("1"), home, QString())
                                   << msg("Enter the TXT record text.");
        // Here the optional holds no value at all, while the row above passes an empty string.
        // Both must lead to the same message.
        DNSRecord txtNone = txtRecord(QStringLiteral("1"), home, QString());
        txtNone.text.reset();
        QTest::newRow("TXT none") << txtNone << msg("Enter the TXT record text.");
        const DNSRecord srv = srvRecord(QStringLiteral("1"), home, QStringLiteral("_ldap"), QStringLiteral("_tcp"),
                                        QStringLiteral("dc.home.arpa"));
        // The SRV rows from here on fix the order priority, service and protocol, target, weight,
        // port. Each combined row breaks one field and another that is checked later.
        DNSRecord srvPriority = srv;
        srvPriority.priority = -1;
        srvPriority.service.reset();
        QTest::newRow("SRV priority before labels") << srvPriority << msg("Enter a priority between 0 and 65535.");
        const QString labels = msg("Enter a valid service and protocol, such as _ldap and _tcp.");
        DNSRecord srvProtocolUnderscore = srv;
        srvProtocolUnderscore.protocol = QStringLiteral("_");
        QTest::newRow("SRV protocol underscore alone") << srvProtocolUnderscore << labels;
        DNSRecord srvProtocolDash = srv;
        srvProtocolDash.protocol = QStringLiteral("_-");
        QTest::newRow("SRV protocol underscore dash") << srvProtocolDash << labels;
        DNSRecord srvNoService = srv;
        srvNoService.service.reset();
        QTest::newRow("SRV no service") << srvNoService << labels;
        DNSRecord srvTarget = srv;
        srvTarget.serverDomain = QStringLiteral("dc.home.arpa.");
        srvTarget.weight.reset();
        QTest::newRow("SRV target before weight") << srvTarget << msg("Enter a valid target server domain.");
        // 65536 is one above the limit for the weight, and port 0 is wrong as well; the weight
        // must win.
        DNSRecord srvWeight = srv;
        srvWeight.weight = 65536;
        srvWeight.port = 0;
        QTest::newRow("SRV weight before port") << srvWeight << msg("Enter a weight between 0 and 65535.");
        // Unlike priority and weight, which may be 0, a port starts at 1.
        DNSRecord srvPort = srv;
        srvPort.port = 0;
        QTest::newRow("SRV port 0") << srvPort << msg("Enter a port between 1 and 65535.");
        DNSRecord srvPortHigh = srv;
        srvPortHigh.port = 65536;
        QTest::newRow("SRV port 65536") << srvPortHigh << msg("Enter a port between 1 and 65535.");
        // The forward target must be an address literal; a host name is refused even if it is a
        // valid domain.
        QTest::newRow("forward server name")
            << forwardRecord(QStringLiteral("1"), QStringLiteral("corp.example"), QStringLiteral("dns.example"))
            << msg("Enter the IPv4 or IPv6 address of the DNS server.");
    }

    void firstFailureIsReported()
    {
        QFETCH(DNSRecord, record);
        QFETCH(QString, message);
        // A copy taken before the call shows that a refused payload() leaves the record unchanged,
        // so a caller can still show and correct what was entered.
        const DNSRecord before = record;
        QCOMPARE(payloadFailure(record), message);
        QCOMPARE(record, before);
    }

    // The counterpart of the failure table: values at the very ends of the accepted ranges, such
    // as TTL 0 and 86400 or priority 0 and 65535. Together with rows like 86401 and 65536 they
    // catch a comparison that is off by one.
    void boundariesPass_data()
    {
        QTest::addColumn<DNSRecord>("record");
        DNSRecord ttl0 = aRecord(QStringLiteral("1"), home, QStringLiteral("0.0.0.0"));
        ttl0.ttlSeconds = 0;
        QTest::newRow("TTL 0, all-zero address") << ttl0;
        DNSRecord ttlMax = aaaaRecord(QStringLiteral("1"), home, QStringLiteral("::1"));
        ttlMax.ttlSeconds = 86400;
        QTest::newRow("TTL 86400, loopback") << ttlMax;
        QTest::newRow("CNAME domain with underscore")
            << cnameRecord(QStringLiteral("1"), QStringLiteral("_acme-challenge.home.arpa"), home);
        QTest::newRow("TXT domain with underscore")
            << txtRecord(QStringLiteral("1"), QStringLiteral("_dmarc.home.arpa"), QStringLiteral("v=DMARC1"));
        QTest::newRow("MX priority 0") << mxRecord(QStringLiteral("1"), home, QStringLiteral("mail.home.arpa"), 0);
        QTest::newRow("MX priority 65535")
            << mxRecord(QStringLiteral("1"), home, QStringLiteral("mail.home.arpa"), 65535);
        DNSRecord srv = srvRecord(QStringLiteral("1"), home, QStringLiteral("_ldap"), QStringLiteral("_tcp"),
                                  QStringLiteral("dc.home.arpa"));
        srv.weight = 0;
        srv.port = 65535;
        QTest::newRow("SRV weight 0, port 65535") << srv;
    }

    void boundariesPass()
    {
        QFETCH(DNSRecord, record);
        // An empty string from payloadFailure() means that nothing was thrown.
        QCOMPARE(payloadFailure(record), QString());
    }

    void validDomain_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("allowUnderscore");
        QTest::addColumn<bool>("valid");
        // The longest label allowed in a domain, and the same with one character too many.
        const QString label63(63, u'a');
        const QString label64(64, u'a');
        // 127 and 128 characters made of labels of 63, 63 and 1 (or 2).
        const QString name127 = label63 + u'.' + label63.left(61) + u'.' + u'b';
        // The lengths add up as 63 + 1 + 61 + 1 + 2 = 128, one over the limit; the name above ends
        // in a single character and has 127. All labels are within 63 characters, so only the
        // total length can decide.
        const QString name128 = label63 + u'.' + label63.left(61) + u'.' + QStringLiteral("bc");
        QTest::newRow("plain") << QStringLiteral("home.home.arpa") << false << true;
        QTest::newRow("single label") << QStringLiteral("localhost") << false << true;
        QTest::newRow("digits and hyphen") << QStringLiteral("a-1.b2") << false << true;
        QTest::newRow("upper case kept") << QStringLiteral("Home.ARPA") << false << true;
        QTest::newRow("empty") << QString() << false << false;
        QTest::newRow("label 63") << label63 + QStringLiteral(".arpa") << false << true;
        QTest::newRow("label 64") << label64 + QStringLiteral(".arpa") << false << false;
        QTest::newRow("name 127") << name127 << false << true;
        QTest::newRow("name 128") << name128 << false << false;
        QTest::newRow("trailing dot") << QStringLiteral("home.arpa.") << false << false;
        QTest::newRow("leading dot") << QStringLiteral(".home.arpa") << false << false;
        QTest::newRow("double dot") << QStringLiteral("home..arpa") << false << false;
        QTest::newRow("leading hyphen") << QStringLiteral("-home.arpa") << false << false;
        QTest::newRow("trailing hyphen") << QStringLiteral("home-.arpa") << false << false;
        QTest::newRow("underscore refused") << QStringLiteral("_dmarc.home.arpa") << false << false;
        // Same name as in the row above; only the flag differs, so it alone changes the result.
        QTest::newRow("underscore allowed") << QStringLiteral("_dmarc.home.arpa") << true << true;
        QTest::newRow("underscore alone allowed") << QStringLiteral("_") << true << true;
        // Underscores are allowed here and in the next row so that the refusal can only be due to
        // the space or the non-ASCII letter.
        QTest::newRow("space") << QStringLiteral("my home.arpa") << true << false;
        QTest::newRow("non-ASCII") << QStringLiteral("b\u00fccher.arpa") << true << false;
        QTest::newRow("not trimmed") << QStringLiteral(" home.arpa") << false << false;
        QTest::newRow("star") << QStringLiteral("*.home.arpa") << false << false;
        QTest::newRow("ACE label") << QStringLiteral("xn--bcher-kva.home.arpa") << false << true;
        QTest::newRow("ACE label in capitals") << QStringLiteral("XN--BCHER-KVA.home.arpa") << false << true;
        // Every character of this label and the next two is a permitted letter, digit or hyphen,
        // yet they are refused. A label starting with xn-- must also hold up as an
        // internationalised name, so a check of characters and lengths is not enough.
        QTest::newRow("ACE label IDNA refuses: a joiner") << QStringLiteral("xn--a-ugn.home.arpa") << false << false;
        QTest::newRow("ACE label IDNA refuses: a symbol") << QStringLiteral("xn--n3h.home.arpa") << false << false;
        QTest::newRow("ACE label that decodes to nothing") << QStringLiteral("xn--zz.home.arpa") << false << false;
        // The rules apply label by label: an underscore in one must not stop an xn-- label beside
        // it from being accepted.
        QTest::newRow("ACE label beside an underscore one")
            << QStringLiteral("_dmarc.xn--bcher-kva.home.arpa") << true << true;
    }

    void validDomain()
    {
        QFETCH(QString, name);
        QFETCH(bool, allowUnderscore);
        QFETCH(bool, valid);
        // Verifies the test data itself. For the tags "name 127" and "name 128" the text from
        // index 5 on is the intended length, so a slip in building the names fails here and not as
        // a wrong verdict. Renaming these rows would switch the check off.
        if (QByteArray(QTest::currentDataTag()).startsWith("name 12"))
            QCOMPARE(name.size(), QByteArray(QTest::currentDataTag()).mid(5).toInt());
        QCOMPARE(DNSRecord::isValidDomain(name, allowUnderscore), valid);
    }

    void validIPv4_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("private") << QStringLiteral("192.168.1.20") << true;
        QTest::newRow("all zero") << QStringLiteral("0.0.0.0") << true;
        QTest::newRow("broadcast") << QStringLiteral("255.255.255.255") << true;
        // Leading zeros are refused because some parsers read such a part as octal. A single 0
        // remains valid, as the "all zero" row shows.
        QTest::newRow("leading zero") << QStringLiteral("192.168.01.1") << false;
        QTest::newRow("double zero") << QStringLiteral("00.0.0.0") << false;
        QTest::newRow("256") << QStringLiteral("192.168.1.256") << false;
        QTest::newRow("three parts") << QStringLiteral("192.168.1") << false;
        QTest::newRow("five parts") << QStringLiteral("1.2.3.4.5") << false;
        QTest::newRow("empty part") << QStringLiteral("1..3.4") << false;
        QTest::newRow("trailing dot") << QStringLiteral("1.2.3.4.") << false;
        QTest::newRow("sign") << QStringLiteral("+1.2.3.4") << false;
        QTest::newRow("space") << QStringLiteral("1.2.3. 4") << false;
        // Too large for any built-in integer type, so the conversion has to report the overflow
        // and not wrap around into the range 0 to 255.
        QTest::newRow("huge part") << QStringLiteral("1.2.3.99999999999999999999999") << false;
        // Unicode counts this character as a digit and QChar::isDigit() accepts it, so the
        // validator has to limit itself to ASCII 0 to 9.
        QTest::newRow("Arabic-Indic digit") << QStringLiteral("1.2.3.\u0664") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void validIPv4()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(DNSRecord::isValidIPv4(text), valid);
    }

    void validIPv6_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("loopback short") << QStringLiteral("::1") << true;
        QTest::newRow("unspecified") << QStringLiteral("::") << true;
        QTest::newRow("full") << QStringLiteral("2001:0db8:0000:0000:0000:ff00:0042:8329") << true;
        QTest::newRow("mapped IPv4") << QStringLiteral("::ffff:192.168.1.1") << true;
        QTest::newRow("zone index") << QStringLiteral("fe80::1%eth0") << false;
        QTest::newRow("brackets") << QStringLiteral("[::1]") << false;
        QTest::newRow("IPv4") << QStringLiteral("192.168.1.1") << false;
        QTest::newRow("two gaps") << QStringLiteral("1::2::3") << false;
        // Code that hands the text to a C function as a NUL-terminated string would see only "::1"
        // and accept it. The whole QString has to be judged.
        QTest::newRow("hidden NUL") << QStringLiteral("::1") + QChar(u'\0') + QStringLiteral("junk") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void validIPv6()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(DNSRecord::isValidIPv6(text), valid);
    }

    void validServiceLabel_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("valid");
        QTest::newRow("_ldap") << QStringLiteral("_ldap") << true;
        QTest::newRow("_tcp") << QStringLiteral("_tcp") << true;
        QTest::newRow("two characters") << QStringLiteral("_a") << true;
        QTest::newRow("inner hyphen") << QStringLiteral("_x-y") << true;
        // The underscore counts towards the limit: 1 + 62 = 63 passes, 1 + 63 = 64 does not.
        QTest::newRow("63 characters") << u'_' + QString(62, u'a') << true;
        QTest::newRow("64 characters") << u'_' + QString(63, u'a') << false;
        // Something must follow the underscore, and it may neither start nor end with a hyphen. As
        // a domain the same "_" is accepted when underscores are allowed, so the two validators
        // are not interchangeable.
        QTest::newRow("underscore alone") << QStringLiteral("_") << false;
        QTest::newRow("underscore hyphen") << QStringLiteral("_-") << false;
        QTest::newRow("hyphen after underscore") << QStringLiteral("_-ldap") << false;
        QTest::newRow("trailing hyphen") << QStringLiteral("_ldap-") << false;
        QTest::newRow("no underscore") << QStringLiteral("ldap") << false;
        QTest::newRow("second underscore") << QStringLiteral("_ld_ap") << false;
        QTest::newRow("dot") << QStringLiteral("_ldap.x") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void validServiceLabel()
    {
        QFETCH(QString, label);
        QFETCH(bool, valid);
        QCOMPARE(DNSRecord::isValidServiceLabel(label), valid);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The class with Q_OBJECT is
// defined in a .cpp file, so its moc output has to be included below, after the class.
QTEST_GUILESS_MAIN(TestDNSPayload)
#include "tst_dnspayload.moc"
