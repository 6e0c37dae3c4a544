/*
 * Exercises the store in demo mode, where the records live as JSON in the settings under
 * demoDNSRecords and no gateway takes part. Each test starts with its own temporary folder and INI
 * file. It usually drives a UniFiStore through a save, a delete or a site load, then looks at the
 * same file through a second QSettings, often with a second store on top, to see what the next run
 * would find. Two table-driven tests cover stored data that is partly or wholly unreadable, and
 * the rules by which a save is refused as a duplicate.
 */
#include "common/serviceerror.h"
#include "dnsfixtures.h"
#include "taskresult.h"
#include "unifi/unifistore.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace norvane;
using namespace norvane::test;

// Lets the duplicates table carry records as column values. The macro has to stand outside any
// namespace, hence the full type name.
Q_DECLARE_METATYPE(norvane::DNSRecord)

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so compare the result
// with bytes known not to be empty.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Waits for the save to end and returns its failure message, empty on success. With isNew the
// store gives the record an id of its own; without it the record's id decides what is replaced.
QString saveFailure(UniFiStore& store, const DNSRecord& record, bool isNew)
{
    return test::failureOf(store.save(record, isNew));
}

} // namespace

class TestUniFiStoreDemo : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared after the folder so that it is destroyed before it, even if cleanup has not run.
    std::unique_ptr<QSettings> m_settings;

    QString settingsPath() const { return m_dir->filePath(QStringLiteral("settings.ini")); }
    // A second view of the same file, as the next run of the application would read it.
    std::unique_ptr<QSettings> reopen() const
    {
        return std::make_unique<QSettings>(settingsPath(), QSettings::IniFormat);
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // No file exists yet. QSettings treats a missing file as empty, which is the state of a
        // first run.
        m_settings = reopen();
    }

    void cleanup()
    {
        // QSettings writes pending values when it is destroyed, so it has to go while its folder
        // still exists.
        m_settings.reset();
        m_dir.reset();
    }

    void firstRunShowsTheSamples()
    {
        UniFiStore store(m_settings.get());
        QCOMPARE(store.sites(), UniFiSite::examples());
        QCOMPARE(store.sites().first().name, QStringLiteral("Default"));
        QCOMPARE(store.selectedSiteID(), QStringLiteral("demo"));
        QCOMPARE(store.records(), DNSRecord::examples());
        QVERIFY(store.isDemo());
        QVERIFY(!store.isBusy());
        QCOMPARE(store.gatewayURL(), QString());
        // Null until a site is loaded, even in demo mode;
        // demoSiteLoadChangesOnlySelectionAndSyncTime shows it being set.
        QVERIFY(store.lastSynced().isNull());
        QCOMPARE(store.error(), QString());
        QVERIFY(store.activity().isEmpty());
        QVERIFY(!store.didRestoreCredentials());
        QCOMPARE(store.connectionLabel(), QStringLiteral("Demo Gateway"));
        // Reading the settings writes nothing.
        QVERIFY(!reopen()->contains(QStringLiteral("demoDNSRecords")));
    }

    void storedGatewayAddressIsShownButStaysDemo()
    {
        m_settings->setValue(QStringLiteral("unifiGatewayURL"), QStringLiteral("https://192.168.1.1"));
        // Constructing the store makes no connection: with neither connect nor restoreConnection
        // called, the address is only remembered.
        UniFiStore store(m_settings.get());
        QCOMPARE(store.gatewayURL(), QStringLiteral("https://192.168.1.1"));
        QVERIFY(store.isDemo());
        QCOMPARE(store.connectionLabel(), QStringLiteral("Demo Gateway"));
        QCOMPARE(store.records(), DNSRecord::examples());
    }

    void storedRecordsAtStartUp_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QStringList>("expected"); // the ids kept; "samples" for the samples
        QTest::addColumn<bool>("told"); // that something was lost, at once
        const QStringList samples{ QStringLiteral("samples") };
        // A value that is not a JSON list as a whole brings back the samples. A list with bad
        // elements keeps the good ones, in their order, and does not fall back to the samples.
        QTest::newRow("corrupt") << QByteArray("{not json") << samples << true;
        QTest::newRow("not a list") << QByteArray(R"({"id":"x","type":"A","enabled":true})") << samples << true;
        // The second element has an id but neither type nor enabled, so only x is kept.
        QTest::newRow("one bad element") << QByteArray(R"([{"id":"x","type":"A","enabled":true},{"id":"y"}])")
                                         << QStringList{ QStringLiteral("x") } << true;
        // QByteArray::replace edits in place, so the rows below each work on a copy of this
        // template and put an id where %1 stands.
        const QByteArray txt = R"({"id":"%1","type":"TXT_RECORD","enabled":false,"domain":"a.home.arpa","text":"t"})";
        // Element b has the text "no" where a boolean belongs. It alone is dropped, and a and c
        // stay in that order.
        QTest::newRow("two good around one whose flag is text") << "[" + QByteArray(txt).replace("%1", "a") + ","
                + QByteArray(txt).replace("%1", "b").replace("\"enabled\":false", "\"enabled\":\"no\"") + ","
                + QByteArray(txt).replace("%1", "c") + "]" << QStringList{ QStringLiteral("a"), QStringLiteral("c") }
                                                                << true;
        QTest::newRow("a number in the list")
            << "[" + QByteArray(txt).replace("%1", "a") + ",7]" << QStringList{ QStringLiteral("a") } << true;
        // An empty list is valid data and not a loss. If it brought back the samples, a user who
        // had deleted the last record would find them again at the next start.
        QTest::newRow("empty list") << QByteArray("[]") << QStringList() << false;
        QTest::newRow("one record") << "[" + QByteArray(txt).replace("%1", "x") + "]"
                                    << QStringList{ QStringLiteral("x") } << false;
    }

    void storedRecordsAtStartUp()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, expected);
        QFETCH(bool, told);
        m_settings->setValue(QStringLiteral("demoDNSRecords"), stored);
        // The next line reads the file itself and not through QSettings, so the value has to be on
        // disk by then.
        m_settings->sync();
        const QByteArray before = fileBytes(settingsPath());
        auto settings = reopen();
        UniFiStore store(settings.get());
        if (expected == QStringList{ QStringLiteral("samples") }) {
            QCOMPARE(store.records(), DNSRecord::examples());
        } else {
            QStringList ids;
            for (const DNSRecord& record : store.records())
                ids.append(record.id);
            QCOMPARE(ids, expected);
        }
        QVERIFY(store.isDemo());
        const QStringList copies = QDir(m_dir->path()).entryList({ QStringLiteral("settings.ini.unreadable-*") });
        // Rows without loss end here: a store that read everything must neither report an error
        // nor leave a copy behind.
        if (!told) {
            QCOMPARE(store.error(), QString());
            QVERIFY(copies.isEmpty());
            return;
        }
        // Said at start, with the copy that keeps what was lost; the file itself is as it was.
        QCOMPARE(copies.size(), 1);
        const QString copy = m_dir->filePath(copies.first());
        QCOMPARE(store.error(),
                 QStringLiteral("Your saved DNS records could not be read; a copy was kept in %1.").arg(copy));
        // Compared with the complete file as it was before the store opened it, so the copy has to
        // hold every setting and not just the records.
        QCOMPARE(fileBytes(copy), before);
        QCOMPARE(fileBytes(settingsPath()), before);
        // The first change writes what was kept over it, with no second copy and nothing more said.
        store.clearError();
        const QList<DNSRecord> kept = store.records();
        // first() is valid because every row that gets this far kept at least one record; the row
        // with the empty list has already returned.
        QCOMPARE(test::failureOf(store.deleteRecord(kept.first())), QString());
        QCOMPARE(store.error(), QString());
        QCOMPARE(QDir(m_dir->path()).entryList({ QStringLiteral("settings.ini.unreadable-*") }), copies);
        auto next = reopen();
        UniFiStore again(next.get());
        // For the row that kept a and c this leaves c. Rows that kept a single record now expect
        // an empty list, which must load without a message and without the samples.
        QCOMPARE(again.records(), kept.mid(1));
        QCOMPARE(again.error(), QString());
    }

    void newRecordGetsAnUpperCaseIdAndSurvivesARestart()
    {
        const DNSRecord nas
            = aRecord(QStringLiteral("editor-id"), QStringLiteral("nas.home.arpa"), QStringLiteral("192.168.1.30"));
        {
            UniFiStore store(m_settings.get());
            QSignalSpy records(&store, &UniFiStore::recordsChanged);
            QSignalSpy busy(&store, &UniFiStore::isBusyChanged);
            QCOMPARE(saveFailure(store, nas, true), QString());
            QCOMPARE(records.size(), 1);
            // One change to busy and one back, while the records change just once.
            QCOMPARE(busy.size(), 2);
            QVERIFY(!store.isBusy());
            // The two samples plus the new record. Saving in demo mode adds to the samples and
            // does not replace them.
            QCOMPARE(store.records().size(), 3);
            const DNSRecord stored = store.records().last();
            // The id that came with a new record is only a placeholder and must not be stored.
            QVERIFY(stored.id != nas.id);
            const QUuid uuid = QUuid::fromString(stored.id);
            QVERIFY(!uuid.isNull());
            // QUuid::fromString accepts several spellings, so the id is formatted again to pin
            // down the exact one: upper case, with dashes and without braces.
            QCOMPARE(stored.id, uuid.toString(QUuid::WithoutBraces).toUpper());
            // Apart from the id, every field has to come through the save unchanged.
            DNSRecord expected = nas;
            expected.id = stored.id;
            QCOMPARE(stored, expected);
            QCOMPARE(store.activity().size(), 1);
            QCOMPARE(store.activity().first().title, QStringLiteral("DNS record created"));
            QCOMPARE(store.activity().first().detail, QStringLiteral("nas.home.arpa"));

            // Written through to disk at once, as compact JSON with the property names.
            const QByteArray onDisk = reopen()->value(QStringLiteral("demoDNSRecords")).toByteArray();
            QVERIFY(!onDisk.contains('\n'));
            QCOMPARE(DNSRecord::listFromJson(onDisk), store.records());
        }
        auto settings = reopen();
        UniFiStore restarted(settings.get());
        QCOMPARE(restarted.records().size(), 3);
        QCOMPARE(restarted.records().last().domain, QStringLiteral("nas.home.arpa"));
        // The activity list belongs to one run and is not stored with the records.
        QVERIFY(restarted.activity().isEmpty());
    }

    void updateReplacesInPlaceOrAppends()
    {
        UniFiStore store(m_settings.get());
        DNSRecord home = store.records().first();
        home.ipv4Address = QStringLiteral("192.168.1.21");
        home.enabled = false;
        QCOMPARE(saveFailure(store, home, false), QString());
        QCOMPARE(store.records().size(), 2);
        // The changed record keeps its place at the front, so an edit does not reorder the list.
        QCOMPARE(store.records().first(), home);
        QCOMPARE(store.activity().first().title, QStringLiteral("DNS record updated"));
        QCOMPARE(store.activity().first().detail, QStringLiteral("home.home.arpa"));

        // An edited record whose id is gone is added at the end under its own id.
        const DNSRecord orphan = txtRecord(QStringLiteral("gone"), QStringLiteral("home.arpa"), QStringLiteral("x"));
        // isNew is false, so the store keeps the id "gone" here, where a new record would have
        // been given another.
        QCOMPARE(saveFailure(store, orphan, false), QString());
        QCOMPARE(store.records().size(), 3);
        QCOMPARE(store.records().last(), orphan);
        QCOMPARE(store.activity().size(), 2);
        // The stored list must match the one in memory in content and order after both the
        // replacement and the append.
        QCOMPARE(DNSRecord::listFromJson(reopen()->value(QStringLiteral("demoDNSRecords")).toByteArray()),
                 store.records());
    }

    void deleteRemovesEveryRecordWithTheId()
    {
        // Written straight to the settings so that two records share the id x while their domains
        // differ.
        m_settings->setValue(
            QStringLiteral("demoDNSRecords"),
            DNSRecord::listToJson(
                { aRecord(QStringLiteral("x"), QStringLiteral("a.home.arpa"), QStringLiteral("10.0.0.1")),
                  txtRecord(QStringLiteral("keep"), QStringLiteral("b.home.arpa"), QStringLiteral("t")),
                  aRecord(QStringLiteral("x"), QStringLiteral("c.home.arpa"), QStringLiteral("10.0.0.2")) }));
        UniFiStore store(m_settings.get());
        QCOMPARE(store.records().size(), 3);
        QCoro::waitFor(store.deleteRecord(store.records().first()));
        // Both records with the id x go, so 3 - 2 = 1 remains.
        QCOMPARE(store.records().size(), 1);
        QCOMPARE(store.records().first().id, QStringLiteral("keep"));
        QCOMPARE(store.activity().first().title, QStringLiteral("DNS record deleted"));
        // Two records went, but the entry names the domain of the one passed in, not c.home.arpa.
        QCOMPARE(store.activity().first().detail, QStringLiteral("a.home.arpa"));
        QCOMPARE(store.error(), QString());
        QVERIFY(!store.isBusy());
        auto settings = reopen();
        UniFiStore restarted(settings.get());
        QCOMPARE(restarted.records(), store.records());

        // Deleting the last record leaves an empty list that stays empty after a restart.
        QCoro::waitFor(store.deleteRecord(store.records().first()));
        QVERIFY(store.records().isEmpty());
        auto again = reopen();
        QVERIFY(UniFiStore(again.get()).records().isEmpty());
    }

    // Each row gives the stored records, the record to save and the expected message, empty where
    // the save must succeed. A, AAAA, CNAME and Forward records are limited to one of a kind per
    // domain, while MX, TXT and SRV records may share a domain and are refused only when their
    // contents match too. Domains are compared without regard to case.
    void duplicates_data()
    {
        QTest::addColumn<QList<DNSRecord>>("existing");
        QTest::addColumn<DNSRecord>("record");
        QTest::addColumn<QString>("message");
        const QString d = QStringLiteral("home.home.arpa");
        const QString oneA = QStringLiteral("A A record already exists for this domain in the selected site.");
        const DNSRecord a = aRecord(QStringLiteral("a1"), d, QStringLiteral("192.168.1.20"));

        QTest::newRow("second A, other case")
            << QList<DNSRecord>{ a }
            << aRecord(QStringLiteral("new"), QStringLiteral("HOME.home.ARPA"), QStringLiteral("192.168.1.99")) << oneA;
        DNSRecord shortForm = aRecord(QStringLiteral("new"), d, QStringLiteral("192.168.1.99"));
        // The type "a" has to count as the same kind as whatever type aRecord sets, or a second A
        // record would slip in under another spelling.
        shortForm.type = QStringLiteral("a");
        QTest::newRow("short type form is the same kind") << QList<DNSRecord>{ a } << shortForm << oneA;
        QTest::newRow("AAAA beside A") << QList<DNSRecord>{ a }
                                       << aaaaRecord(QStringLiteral("new"), d, QStringLiteral("fd00::20")) << QString();
        // The edited copy keeps the id a1. The scan has to pass over the record with that same id,
        // or no stored record could ever be changed.
        DNSRecord edited = a;
        edited.ipv4Address = QStringLiteral("192.168.1.21");
        QTest::newRow("editing itself") << QList<DNSRecord>{ a } << edited << QString();
        QTest::newRow("second AAAA") << QList<DNSRecord>{ aaaaRecord(QStringLiteral("x"), d, QStringLiteral("::1")) }
                                     << aaaaRecord(QStringLiteral("new"), d, QStringLiteral("::2"))
                                     << QStringLiteral(
                                            "A AAAA record already exists for this domain in the selected site.");
        QTest::newRow("second CNAME")
            << QList<DNSRecord>{ cnameRecord(QStringLiteral("x"), QStringLiteral("www.home.arpa"), d) }
            << cnameRecord(QStringLiteral("new"), QStringLiteral("www.home.arpa"), QStringLiteral("other.home.arpa"))
            << QStringLiteral("A CNAME record already exists for this domain in the selected site.");
        QTest::newRow("second forward domain")
            << QList<DNSRecord>{ forwardRecord(QStringLiteral("x"), QStringLiteral("corp.example"),
                                               QStringLiteral("10.0.0.53")) }
            << forwardRecord(QStringLiteral("new"), QStringLiteral("Corp.Example"), QStringLiteral("10.0.0.54"))
            << QStringLiteral("A Forward record already exists for this domain in the selected site.");
        // Server and priority both count: mail2 at 10 and mail at 20 are accepted beside mail at
        // 10, and only the same pair is refused.
        const DNSRecord mx = mxRecord(QStringLiteral("m1"), d, QStringLiteral("mail.home.arpa"), 10);
        const QString identicalMX = QStringLiteral("An identical MX record already exists in the selected site.");
        QTest::newRow("MX other server") << QList<DNSRecord>{ mx }
                                         << mxRecord(QStringLiteral("new"), d, QStringLiteral("mail2.home.arpa"), 10)
                                         << QString();
        QTest::newRow("MX other priority")
            << QList<DNSRecord>{ mx } << mxRecord(QStringLiteral("new"), d, QStringLiteral("mail.home.arpa"), 20)
            << QString();
        QTest::newRow("MX identical") << QList<DNSRecord>{ mx }
                                      << mxRecord(QStringLiteral("new"), QStringLiteral("Home.home.arpa"),
                                                  QStringLiteral("mail.home.arpa"), 10)
                                      << identicalMX;
        // The first stored MX record has another server. A scan that stopped at the first record
        // of the same kind and domain would miss the identical one behind it.
        QTest::newRow("MX identical after a different one")
            << QList<DNSRecord>{ mxRecord(QStringLiteral("m0"), d, QStringLiteral("mail0.home.arpa"), 10), mx }
            << mxRecord(QStringLiteral("new"), d, QStringLiteral("mail.home.arpa"), 10) << identicalMX;
        // The text is compared with regard to case, unlike the domain, so the upper-case version
        // counts as a different record.
        const DNSRecord txt = txtRecord(QStringLiteral("t1"), d, QStringLiteral("v=spf1 -all"));
        QTest::newRow("TXT differing in case")
            << QList<DNSRecord>{ txt } << txtRecord(QStringLiteral("new"), d, QStringLiteral("V=SPF1 -ALL"))
            << QString();
        QTest::newRow("TXT identical") << QList<DNSRecord>{ txt }
                                       << txtRecord(QStringLiteral("new"), d, QStringLiteral("v=spf1 -all"))
                                       << QStringLiteral(
                                              "An identical TXT record already exists in the selected site.");
        const DNSRecord srv = srvRecord(QStringLiteral("s1"), d, QStringLiteral("_ldap"), QStringLiteral("_tcp"),
                                        QStringLiteral("dc.home.arpa"));
        // Only the service differs, _kerberos against _ldap, and that is enough to make the record
        // a new one.
        QTest::newRow("SRV other service") << QList<DNSRecord>{ srv }
                                           << srvRecord(QStringLiteral("new"), d, QStringLiteral("_kerberos"),
                                                        QStringLiteral("_tcp"), QStringLiteral("dc.home.arpa"))
                                           << QString();
        QTest::newRow("SRV identical") << QList<DNSRecord>{ srv }
                                       << srvRecord(QStringLiteral("new"), d, QStringLiteral("_ldap"),
                                                    QStringLiteral("_tcp"), QStringLiteral("dc.home.arpa"))
                                       << QStringLiteral(
                                              "An identical SRV record already exists in the selected site.");
        // The stored record shares the domain but has a kind outside the handled ones, so it must
        // not block the A record.
        DNSRecord unknown = record(QStringLiteral("u"), QStringLiteral("NAPTR_RECORD"), d);
        QTest::newRow("unknown kind never matches")
            << QList<DNSRecord>{ unknown } << aRecord(QStringLiteral("new"), d, QStringLiteral("10.0.0.1"))
            << QString();
        // This record breaks two rules: 999 is above 255, and the domain already has an A record.
        // Only the address message may appear, which fixes the order of the checks.
        DNSRecord invalidDuplicate = aRecord(QStringLiteral("new"), d, QStringLiteral("999.1.1.1"));
        QTest::newRow("checks come before the duplicate scan")
            << QList<DNSRecord>{ a } << invalidDuplicate << QStringLiteral("Enter a valid IPv4 address.");
    }

    void duplicates()
    {
        QFETCH(QList<DNSRecord>, existing);
        QFETCH(DNSRecord, record);
        QFETCH(QString, message);
        m_settings->setValue(QStringLiteral("demoDNSRecords"), DNSRecord::listToJson(existing));
        UniFiStore store(m_settings.get());
        const QByteArray storedBefore = reopen()->value(QStringLiteral("demoDNSRecords")).toByteArray();
        // The id "new" doubles as the flag for a new record. Only the row "editing itself" has
        // another id, a1, and so runs as an update.
        const bool isNew = record.id == QLatin1StringView("new");
        QCOMPARE(saveFailure(store, record, isNew), message);
        // Checked for both outcomes, since a refused save has to release the busy state as well.
        QVERIFY(!store.isBusy());
        if (message.isEmpty()) {
            // Every accepted row starts with one record: a new one makes 1 + 1 = 2, while "editing
            // itself" stays at 1 + 0 = 1.
            QCOMPARE(store.records().size(), existing.size() + (isNew ? 1 : 0));
            QCOMPARE(store.activity().size(), 1);
        } else {
            // A refused save leaves no trace: the records, the activity and the stored value are
            // all as they were.
            QCOMPARE(store.records(), existing);
            QVERIFY(store.activity().isEmpty());
            QCOMPARE(reopen()->value(QStringLiteral("demoDNSRecords")).toByteArray(), storedBefore);
        }
    }

    void demoSiteLoadChangesOnlySelectionAndSyncTime()
    {
        UniFiStore store(m_settings.get());
        // A message is planted first so that each load shows whether it clears the error or leaves
        // it alone.
        store.setError(QStringLiteral("old message"));
        QSignalSpy records(&store, &UniFiStore::recordsChanged);
        // An unknown site id is ignored as a whole: no sync time is set and the old message stays.
        QCoro::waitFor(store.loadSite(QStringLiteral("unknown-site")));
        QVERIFY(store.lastSynced().isNull());
        QCOMPARE(store.error(), QStringLiteral("old message"));

        QCoro::waitFor(store.loadSite(QStringLiteral("demo")));
        QCOMPARE(store.selectedSiteID(), QStringLiteral("demo"));
        QVERIFY(!store.lastSynced().isNull());
        QCOMPARE(store.error(), QString());
        QCOMPARE(store.records(), DNSRecord::examples());
        // The spy was set up before both loads, so neither of them may announce a change of
        // records.
        QCOMPARE(records.size(), 0);
        QVERIFY(!store.isBusy());
        QVERIFY(store.activity().isEmpty());
    }
};

// Provides a QCoreApplication, whose event loop QCoro::waitFor relies on, without needing a
// display.
QTEST_GUILESS_MAIN(TestUniFiStoreDemo)
#include "tst_unifistore_demo.moc"
