/*
 * Drives a connected store through creating, updating and deleting DNS records, and checks three
 * places after a change: the requests a fake gateway recorded, the policies it holds, and the
 * records, activity and error the store shows. init() builds a fresh gateway and store, connects
 * them and empties the request log, so request counts start at zero in each test. save() hands its
 * failure to the caller, whereas deleteRecord() reports through the store's error(). Tests that
 * depend on gateway data added later must call loadSite() again and then clear the log before they
 * count.
 */
#include "dnsfixtures.h"
#include "unifigatewayfixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace norvane;
using namespace norvane::test;

namespace {
const QByteArray prefix = FakeGateway::apiPrefix;
const QString busyMessage = QStringLiteral("Wait for the current request to finish.");
// Expected when the site itself no longer answers, as opposed to a single policy that has gone.
const QString notFoundMessage = QStringLiteral(
    "The site or DNS endpoint was not found. Check that your gateway supports the Network Integration DNS API.");
} // namespace

class TestUniFiChanges : public QObject
{
    Q_OBJECT

    std::unique_ptr<UniFiGatewayFixture> m_world;
    // Declared after the world that makes it, so that it would also be destroyed first if
    // cleanup() had not released it.
    std::unique_ptr<UniFiStore> m_store;
    // Valid from init() to cleanup(), since it reaches through m_world without a check.
    FakeGateway& gateway() { return *m_world->gateway; }
    // Fixed to the default site, whichever site the store has selected. A test on the lab site has
    // to build its own path.
    QByteArray policiesPath() const { return prefix + "sites/" + m_world->defaultSite.toUtf8() + "/dns/policies"; }

private Q_SLOTS:
    // Runs before every test and every data row, so nothing a test changes on the gateway reaches
    // the next one.
    void init()
    {
        m_world = std::make_unique<UniFiGatewayFixture>();
        QVERIFY(m_world->setUp());
        m_store = m_world->makeStore();
        // An empty string means the connection worked. Comparing with it prints the failure text
        // when it did not.
        QCOMPARE(m_world->connect(*m_store), QString());
        // Connecting has sent requests of its own, which would spoil the counts in the tests.
        gateway().clearRequests();
    }

    // The store goes first, while the gateway and settings it was made with still exist. Resetting
    // it is harmless even when init() failed before making one.
    void cleanup()
    {
        m_store.reset();
        m_world->tearDown();
        m_world.reset();
    }

    // The list must show the record as the gateway stored it, not the one the editor handed in.
    // The two differ at least in the identifier.
    void createAppendsTheGatewaysRecord()
    {
        const DNSRecord printer
            = aRecord(QStringLiteral("editor-id"), QStringLiteral("printer.home.arpa"), QStringLiteral("192.168.1.40"));
        // Has to be in place before the save, which should turn busy on once and off once, giving
        // two signals.
        QSignalSpy busy(m_store.get(), &UniFiStore::isBusyChanged);
        QCOMPARE(failureOf(m_store->save(printer, true)), QString());
        QCOMPARE(busy.size(), 2);

        QCOMPARE(gateway().requests().size(), 1); // no reload of the site
        const RecordedRequest& request = gateway().requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, policiesPath());
        QCOMPARE(request.body, printer.payload());
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));

        QCOMPARE(m_store->records().size(), 4);
        const DNSRecord created = m_store->records().last();
        QCOMPARE(created, DNSRecord::fromJson(gateway().policies(m_world->defaultSite).last()));
        // The editor's identifier is a placeholder. The record takes the one the gateway assigned,
        // and the next check needs that to parse as a UUID.
        QVERIFY(created.id != printer.id);
        QVERIFY(!QUuid::fromString(created.id).isNull());
        QCOMPARE(created.domain, printer.domain);
        QCOMPARE(m_store->activity().first().title, QStringLiteral("DNS record created"));
        QCOMPARE(m_store->activity().first().detail, QStringLiteral("printer.home.arpa"));
        QVERIFY(!m_store->isBusy());
        // Gateway changes never touch the demo records in the settings.
        QSettings disk(m_world->settings->fileName(), QSettings::IniFormat);
        QVERIFY(!disk.contains(QStringLiteral("demoDNSRecords")));
    }

    // The row names double as keys into the table of records and as the expected recordType(), so
    // the last one is "Forward" and not the longer title.
    void everyKindIsAcceptedByTheStrictGateway_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind : { "A", "AAAA", "CNAME", "MX", "TXT", "SRV", "Forward" })
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    // Creates one record of the kind and then updates it, so both directions of the conversion are
    // tested against what the gateway accepts.
    void everyKindIsAcceptedByTheStrictGateway()
    {
        QFETCH(QString, kind);
        const QString d = QStringLiteral("k.home.arpa");
        const QHash<QString, DNSRecord> records{
            { QStringLiteral("A"), aRecord(QStringLiteral("n"), d, QStringLiteral("10.0.0.1")) },
            { QStringLiteral("AAAA"), aaaaRecord(QStringLiteral("n"), d, QStringLiteral("fd00::1")) },
            { QStringLiteral("CNAME"), cnameRecord(QStringLiteral("n"), d, QStringLiteral("nas.home.arpa")) },
            { QStringLiteral("MX"), mxRecord(QStringLiteral("n"), d, QStringLiteral("mx.home.arpa"), 5) },
            { QStringLiteral("TXT"), txtRecord(QStringLiteral("n"), d, QStringLiteral("hello")) },
            { QStringLiteral("SRV"),
              srvRecord(QStringLiteral("n"), d, QStringLiteral("_sip"), QStringLiteral("_udp"),
                        QStringLiteral("pbx.home.arpa")) },
            { QStringLiteral("Forward"), forwardRecord(QStringLiteral("n"), d, QStringLiteral("10.0.0.53")) },
        };
        DNSRecord record = records.value(kind);
        // Gives the record a text that does not belong to its kind. The TXT record already has
        // one, and value_or() leaves its "hello" in place.
        record.text = record.text.value_or(QStringLiteral("stray text is not sent"));
        QCOMPARE(failureOf(m_store->save(record, true)), QString());
        // Taken from the store and not from the table above, because the update needs the
        // identifier that the gateway gave out.
        DNSRecord stored = m_store->records().last();
        QCOMPARE(stored.recordType(), kind);
        // And the whole object goes back on update.
        stored.enabled = false;
        QCOMPARE(failureOf(m_store->save(stored, false)), QString());
        QCOMPARE(m_store->records().last(), stored);
        QCOMPARE(gateway().requests().last().method, QByteArray("PUT"));
    }

    // Changes two fields of the first record and expects it to stay first in a list of three,
    // rather than being removed and appended.
    void updateReplacesInPlace()
    {
        DNSRecord nas = m_store->records().first();
        nas.ipv4Address = QStringLiteral("192.168.1.31");
        nas.ttlSeconds = 600;
        QCOMPARE(failureOf(m_store->save(nas, false)), QString());
        QCOMPARE(gateway().requests().size(), 1);
        const RecordedRequest& request = gateway().requests().first();
        QCOMPARE(request.method, QByteArray("PUT"));
        QCOMPARE(request.target, policiesPath() + '/' + nas.id.toUtf8());
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // The identifier belongs in the path; the body must not repeat it.
        QVERIFY(!QJsonDocument::fromJson(request.body).object().contains(QLatin1StringView("id")));
        QCOMPARE(m_store->records().size(), 3);
        QCOMPARE(m_store->records().first(), nas);
        QCOMPARE(m_store->records().first(), DNSRecord::fromJson(gateway().policies(m_world->defaultSite).first()));
        QCOMPARE(m_store->activity().first().title, QStringLiteral("DNS record updated"));
        QCOMPARE(m_store->activity().first().detail, QStringLiteral("nas.home.arpa"));
    }

    // The first two rows are refusals by status. The last two report success but carry no usable
    // policy, and must count as failures too because there is no record to list.
    void failedSaveChangesNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("jsonFailure");
        QTest::addColumn<QString>("message");
        QTest::newRow("400") << 400 << QByteArray(R"({"code":"api.request.unknown-property"})") << false
                             << QStringLiteral("UniFi returned HTTP 400. The operation was not confirmed.");
        // The gateway's own text, "Unauthorized", is not passed on; the user gets a message that
        // says where to look.
        QTest::newRow("401") << 401 << QByteArray(R"({"error":{"code":401,"message":"Unauthorized"}})") << false
                             << QStringLiteral(
                                    "UniFi rejected the API key or its permissions. Check the key in UniFi Network.");
        // The message column stays empty in the rows with jsonFailure, where the test checks just
        // how the text begins.
        QTest::newRow("201 without a policy") << 201 << QByteArray(R"({"metadata":{}})") << true << QString();
        QTest::newRow("201 not JSON") << 201 << QByteArray("created") << true << QString();
    }

    void failedSaveChangesNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(bool, jsonFailure);
        QFETCH(QString, message);
        gateway().setResponse("POST", policiesPath(), { status, answer, {} });
        // A snapshot of the store, so that one comparison at the end shows whether the failed save
        // left a trace.
        const UniFiStoreState before(*m_store);
        const QString failure = failureOf(
            m_store->save(txtRecord(QStringLiteral("n"), QStringLiteral("x.home.arpa"), QStringLiteral("t")), true));
        if (jsonFailure)
            QVERIFY(failure.startsWith(QStringLiteral("The data couldn\u2019t be read")));
        else
            QCOMPARE(failure, message);
        QVERIFY(UniFiStoreState(*m_store) == before);
        // No second attempt and no reload follow these failures, unlike after a 429.
        QCOMPARE(gateway().requests().size(), 1);
    }

    // Both records are turned down locally, so the request log must still be empty at the end.
    void checksComeBeforeTheGateway()
    {
        // The name differs from the existing nas.home.arpa in letter case alone, and the address
        // is a new one. It is still a duplicate, because type and domain decide and case does not
        // count.
        const QString duplicate = failureOf(m_store->save(
            aRecord(QStringLiteral("n"), QStringLiteral("NAS.home.arpa"), QStringLiteral("192.168.1.99")), true));
        QCOMPARE(duplicate, QStringLiteral("A A record already exists for this domain in the selected site."));
        // An underscore is not accepted in the domain of an A record.
        const QString invalid = failureOf(m_store->save(
            aRecord(QStringLiteral("n"), QStringLiteral("bad_name.home.arpa"), QStringLiteral("192.168.1.99")), true));
        QCOMPARE(invalid, QStringLiteral("Enter a valid domain."));
        QVERIFY(gateway().requests().isEmpty());
        // A refusal must not leave the store busy, or later changes would be turned away.
        QVERIFY(!m_store->isBusy());
    }

    void deleteRemovesTheRecord()
    {
        // A copy, because the record's identifier is still needed after the store has dropped its
        // own entry.
        const DNSRecord txt = m_store->records()[1];
        // waitFor() runs an event loop until the task ends, which lets the request be answered.
        // The outcome is then read from error().
        QCoro::waitFor(m_store->deleteRecord(txt));
        QCOMPARE(m_store->error(), QString());
        QCOMPARE(gateway().requests().size(), 1);
        const RecordedRequest& request = gateway().requests().first();
        QCOMPARE(request.method, QByteArray("DELETE"));
        QCOMPARE(request.target, policiesPath() + '/' + txt.id.toUtf8());
        QVERIFY(request.body.isEmpty());
        // No body goes out, so there must be no content type either. The comparison is with an
        // absent header, not an empty one.
        QCOMPARE(request.header("Content-Type"), std::nullopt);
        QCOMPARE(m_store->records().size(), 2);
        QVERIFY(std::none_of(m_store->records().cbegin(), m_store->records().cend(),
                             [&](const DNSRecord& r) { return r.id == txt.id; }));
        QCOMPARE(gateway().policies(m_world->defaultSite).size(), 2);
        QCOMPARE(m_store->activity().first().title, QStringLiteral("DNS record deleted"));
        QCOMPARE(m_store->activity().first().detail, QStringLiteral("_dmarc.home.arpa"));
        QVERIFY(!m_store->isBusy());
    }

    // A policy deleted elsewhere is gone from the list once the site's list shows that the site still answers;
    // a site or endpoint that is gone keeps the record and says so.
    void changeOfAPolicyGoneFromTheGateway_data()
    {
        // A missing policy and a missing site both make the change fail, so siteGone decides what
        // the follow-up request for the list will find.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("siteGone");
        QTest::addColumn<QString>("message");
        const QString gone = QStringLiteral("This record no longer exists on the gateway.");
        QTest::newRow("delete, policy deleted elsewhere") << QByteArray("DELETE") << false << gone;
        QTest::newRow("update, policy deleted elsewhere") << QByteArray("PUT") << false << gone;
        QTest::newRow("delete, site gone") << QByteArray("DELETE") << true << notFoundMessage;
        QTest::newRow("update, site gone") << QByteArray("PUT") << true << notFoundMessage;
    }

    void changeOfAPolicyGoneFromTheGateway()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, siteGone);
        QFETCH(QString, message);
        DNSRecord nas = m_store->records().first();
        // Happens behind the store's back: its list still shows the record, which is the stale
        // state under test.
        gateway().removePolicy(m_world->defaultSite, nas.id);
        // The change fails either way since the policy is gone. This makes the list request fail
        // as well, which is what tells a lost site from a lost policy.
        if (siteGone)
            gateway().setResponse(QByteArray(), policiesPath() + '*', { 404, QByteArray(), {} });
        const UniFiStoreState before(*m_store);
        QSignalSpy changed(m_store.get(), &UniFiStore::recordsChanged);
        if (method == "DELETE") {
            QCoro::waitFor(m_store->deleteRecord(nas));
            QCOMPARE(m_store->error(), message);
        } else {
            // A real edit is needed here, because saving an unchanged record sends nothing.
            nas.ipv4Address = QStringLiteral("192.168.1.31");
            QCOMPARE(failureOf(m_store->save(nas, false)), message);
        }
        // The change, then one look at the site's list.
        QCOMPARE(gateway().requests().size(), 2);
        QCOMPARE(gateway().requests().first().method, method);
        QCOMPARE(gateway().requests().first().target, policiesPath() + '/' + nas.id.toUtf8());
        QCOMPARE(gateway().requests().last().method, QByteArray("GET"));
        QCOMPARE(gateway().requests().last().path(), QString::fromUtf8(policiesPath()));
        // The record under test is the first one, so it is the one expected to vanish. With the
        // site gone the list stays whole, as nothing shows that the policy was deleted.
        QList<DNSRecord> expected = before.records;
        if (!siteGone)
            expected.removeFirst();
        QCOMPARE(m_store->records(), expected);
        // One signal for the removed record, and none when the list is left as it was.
        QCOMPARE(changed.size(), siteGone ? 0 : 1);
        // Dropping a stale record is not a change the user made, so no activity entry is written,
        // whichever way it ends.
        QCOMPARE(UniFiStoreState(*m_store).activity, before.activity);
        QVERIFY(!m_store->isBusy());
    }

    // A 429 means the create was not made: it is sent once more after the wait, and the store tells of the wait.
    void rateLimitedCreateIsSentOnceMore()
    {
        // The first request is refused, and the "2" is the wait in seconds that the note repeats.
        gateway().setRateLimited(1, "2");
        // Collects each text in order. A look at the note after the save would miss the first one,
        // since it is cleared by then.
        QStringList notes;
        QObject::connect(m_store.get(), &UniFiStore::rateLimitNoteChanged, this,
                         [&] { notes.append(m_store->rateLimitNote()); });
        const DNSRecord printer
            = aRecord(QStringLiteral("editor-id"), QStringLiteral("printer.home.arpa"), QStringLiteral("192.168.1.40"));
        QCOMPARE(failureOf(m_store->save(printer, true)), QString());
        // The note appears once with the wait and is then emptied; the empty text is a change of
        // its own.
        QCOMPARE(
            notes,
            (QStringList{ QStringLiteral("UniFi is limiting requests. Trying again in 2 seconds\u2026"), QString() }));
        // The refused attempt and the accepted one, both with the same body.
        QCOMPARE(gateway().requests().size(), 2);
        for (const RecordedRequest& request : gateway().requests()) {
            QCOMPARE(request.method, QByteArray("POST"));
            QCOMPARE(request.body, printer.payload());
        }
        // Three policies at the start plus one. A fifth would mean that the repeated request had
        // created the record twice.
        QCOMPARE(gateway().policies(m_world->defaultSite).size(), 4);
        QCOMPARE(m_store->records().size(), 4);
        QCOMPARE(m_store->records().last(), DNSRecord::fromJson(gateway().policies(m_world->defaultSite).last()));
        QCOMPARE(m_store->rateLimitNote(), QString());
    }

    // A create whose answer leaves out what the record is, is read back once; the list shows what the gateway
    // then says, or the create's own answer when that read fails.
    void createWithAnIncompleteAnswerIsReadBack_data()
    {
        // The keys the create's answer is cut down to. An empty list leaves the answer whole.
        QTest::addColumn<QStringList>("answerKeys");
        QTest::addColumn<int>("readBackStatus"); // 0: the gateway's own answer
        QTest::addColumn<bool>("readBack");
        QTest::addColumn<bool>("listedAsStored");
        const QStringList cut{ u"type"_qs, u"id"_qs, u"enabled"_qs, u"metadata"_qs, u"domain"_qs };
        // The address is there, so the record would look complete in the list. The missing TTL
        // alone is still reason enough to read it back.
        const QStringList withoutTTL{ u"type"_qs,     u"id"_qs,     u"enabled"_qs,
                                      u"metadata"_qs, u"domain"_qs, u"ipv4Address"_qs };
        QTest::newRow("answer cut after the domain") << cut << 0 << true << true;
        QTest::newRow("answer without the TTL") << withoutTTL << 0 << true << true;
        QTest::newRow("complete answer") << QStringList() << 0 << false << true;
        // The cut answer lacks the address and the read that would supply it fails. The record is
        // listed all the same, with the hint in place of its value.
        QTest::newRow("read back fails") << cut << 500 << true << false;
    }

    // With the 500 row, the POST succeeds, the GET for the new identifier fails, and the list ends
    // with four records, the last built from the cut answer. The save still counts as a success
    // because the gateway has the record.
    void createWithAnIncompleteAnswerIsReadBack()
    {
        QFETCH(QStringList, answerKeys);
        QFETCH(int, readBackStatus);
        QFETCH(bool, readBack);
        QFETCH(bool, listedAsStored);
        gateway().setCreateAnswerKeys(answerKeys);
        // Aimed at GET requests below the list path, so the POST that creates the record is not
        // affected.
        if (readBackStatus)
            gateway().setResponse("GET", policiesPath() + "/*", { readBackStatus, QByteArray(), {} });
        const DNSRecord printer
            = aRecord(QStringLiteral("editor-id"), QStringLiteral("printer.home.arpa"), QStringLiteral("192.168.1.40"));
        QCOMPARE(failureOf(m_store->save(printer, true)), QString());

        const QJsonObject stored = gateway().policies(m_world->defaultSite).last();
        const QString id = stored.value(QLatin1StringView("id")).toString();
        QCOMPARE(gateway().requests().size(), readBack ? 2 : 1);
        QCOMPARE(gateway().requests().first().method, QByteArray("POST"));
        if (readBack) {
            QCOMPARE(gateway().requests().last().method, QByteArray("GET"));
            // The identifier has to come from the create's own answer, which is why the cut one
            // keeps its id.
            QCOMPARE(gateway().requests().last().target, policiesPath() + '/' + id.toUtf8());
        }
        QCOMPARE(m_store->records().size(), 4);
        const DNSRecord created = m_store->records().last();
        QCOMPARE(created.id, id);
        if (listedAsStored) {
            QCOMPARE(created, DNSRecord::fromJson(stored));
            QCOMPARE(created.value(), QStringLiteral("192.168.1.40"));
            QCOMPARE(created.problem(), std::nullopt);
        } else {
            QCOMPARE(created.value(), QStringLiteral("See UniFi Network"));
        }
        QCOMPARE(m_store->activity().first().title, QStringLiteral("DNS record created"));
        // A failed read-back is not reported either, as the create itself went through.
        QCOMPARE(m_store->error(), QString());
    }

    // Keeps a site load unfinished on purpose and tries both kinds of change in the meantime.
    void changesAreRefusedWhileASiteLoads()
    {
        gateway().setHolding(true);
        // Starts the load without waiting for it. The handle is kept so that its end and its
        // failure can be checked after the answer is released.
        const auto load = startTask(m_store->loadSite(m_world->labSite));
        // Waits until the request has reached the gateway, which makes sure that the load is
        // really under way.
        QTRY_COMPARE(gateway().requests().size(), 1);
        QVERIFY(m_store->isBusy());

        const QString refused = failureOf(
            m_store->save(txtRecord(QStringLiteral("n"), QStringLiteral("x.home.arpa"), QStringLiteral("t")), true));
        QCOMPARE(refused, busyMessage);
        const QList<DNSRecord> shown = m_store->records();
        // The delete is turned away silently: the list stays as it is and error() stays empty,
        // while the refused save above gave its caller a message.
        QCoro::waitFor(m_store->deleteRecord(shown.first()));
        QCOMPARE(m_store->records(), shown);
        QCOMPARE(m_store->error(), QString());
        QCOMPARE(gateway().requests().size(), 1);
        // Neither of the refused changes has added a second entry.
        QVERIFY(m_store->activity().size() == 1);

        // Lets the held answer go. The load must then finish normally, unharmed by the two
        // attempts.
        gateway().releaseHeld();
        QTRY_VERIFY(load->done);
        QCOMPARE(load->failure, QString());
        QCOMPARE(m_store->selectedSiteID(), m_world->labSite);
        QVERIFY(!m_store->isBusy());
    }

    // Loading a site also selects it, and a create must then go there. The lab site grows to two
    // policies while the default site keeps its three.
    void changesGoToTheSelectedSite()
    {
        QCoro::waitFor(m_store->loadSite(m_world->labSite));
        gateway().clearRequests();
        QCOMPARE(failureOf(m_store->save(
                     txtRecord(QStringLiteral("n"), QStringLiteral("lab.home.arpa"), QStringLiteral("lab")), true)),
                 QString());
        QCOMPARE(gateway().requests().first().target, prefix + "sites/" + m_world->labSite.toUtf8() + "/dns/policies");
        QCOMPARE(gateway().policies(m_world->labSite).size(), 2);
        QCOMPARE(gateway().policies(m_world->defaultSite).size(), 3);
    }

    void policyIdentifiersStayOnePathSegment()
    {
        // Identifiers that would reach another policy or resource if they were pasted into the path.
        const QString other = gateway().addPolicy(
            m_world->defaultSite,
            UniFiGatewayFixture::policy("A_RECORD", "o.home.arpa", "ipv4Address", "10.0.0.8", 60));
        // Pasted into the path as it stands, "x/../" followed by the other identifier would
        // resolve to the other policy once the dots are collapsed.
        const QString sneaky = QStringLiteral("x/../") + other;
        gateway().addPolicy(m_world->defaultSite,
                            QJsonObject{ { QStringLiteral("id"), sneaky },
                                         { QStringLiteral("type"), QStringLiteral("TXT_RECORD") },
                                         { QStringLiteral("enabled"), true },
                                         { QStringLiteral("domain"), QStringLiteral("s.home.arpa") },
                                         { QStringLiteral("text"), QStringLiteral("sneaky") } });
        // The store knows just what it has loaded, so it must fetch the list again to see the two
        // policies added above.
        QCoro::waitFor(m_store->loadSite(m_world->defaultSite));
        gateway().clearRequests();
        DNSRecord record = m_store->records().last();
        QCOMPARE(record.id, sneaky);
        record.text = QStringLiteral("edited");
        QCOMPARE(failureOf(m_store->save(record, false)), QString());
        // The slashes are sent as %2F, which keeps the identifier in one segment. The dots may
        // stay, because without real slashes around them they do not mean the parent.
        QCOMPARE(gateway().requests().last().target, policiesPath() + "/x%2F..%2F" + other.toUtf8());
        QCOMPARE(gateway().policies(m_world->defaultSite).last().value(QLatin1StringView("text")).toString(),
                 QStringLiteral("edited"));
        // A delete builds its own request, so the escaping is checked for it as well.
        QCoro::waitFor(m_store->deleteRecord(record));
        QCOMPARE(m_store->error(), QString());
        QCOMPARE(gateway().requests().last().target, policiesPath() + "/x%2F..%2F" + other.toUtf8());
        // The policy the identifier pointed at is untouched.
        const QList<QJsonObject> left = gateway().policies(m_world->defaultSite);
        QVERIFY(std::any_of(left.cbegin(), left.cend(), [&](const QJsonObject& p) {
            return p.value(QLatin1StringView("id")).toString() == other;
        }));
        // Three at the start, two added, one deleted.
        QCOMPARE(left.size(), 4);
    }

    // An update sends what the user changed and, byte for byte, what they did not; nothing at all when nothing
    // changed. A value the gateway keeps beyond the editor's range stays savable while it is left alone.
    void updateSendsOnlyWhatChanged_data()
    {
        QTest::addColumn<QJsonObject>("policy"); // as the gateway holds it
        QTest::addColumn<QString>("edit"); // "field=value", or empty for none
        QTest::addColumn<QJsonObject>("sent"); // the body of the PUT; empty for no request
        QTest::addColumn<QString>("failure");

        // Turns the JSON literals of the rows into objects.
        const auto object = [](const char* json) { return QJsonDocument::fromJson(json).object(); };
        const QJsonObject dotted = object(
            R"({"type":"A_RECORD","enabled":true,"domain":"nas.home.arpa.","ipv4Address":"10.0.0.2","ttlSeconds":3600})");
        // The final dot in the domain must not make the record look edited, so no request is
        // expected and no failure either.
        QTest::newRow("trailing dot, nothing edited") << dotted << QString() << QJsonObject() << QString();
        // The expected body is the policy with one value changed; the domain keeps its dot. The
        // other expected bodies below are built in the same way.
        QJsonObject dottedOff = dotted;
        dottedOff.insert(QStringLiteral("enabled"), false);
        QTest::newRow("trailing dot, switched off") << dotted << u"enabled=false"_qs << dottedOff << QString();

        const QJsonObject crlf
            = object(R"({"type":"TXT_RECORD","enabled":true,"domain":"home.arpa","text":"v=spf1\r\n-all"})");
        // The raw literal holds backslash escapes, which the JSON parser turns into real control
        // characters. This checks that before the rows rely on it.
        QCOMPARE(crlf.value(QLatin1StringView("text")).toString(), QStringLiteral("v=spf1\r\n-all"));
        QTest::newRow("TXT with CR LF, nothing edited") << crlf << QString() << QJsonObject() << QString();
        QJsonObject crlfOff = crlf;
        crlfOff.insert(QStringLiteral("enabled"), false);
        QTest::newRow("TXT with CR LF, switched off") << crlf << u"enabled=false"_qs << crlfOff << QString();
        // 1025 characters are one over the limit. A new text is checked before sending, so the row
        // expects a message and no request.
        QTest::newRow("TXT, a new text over 1,024 characters")
            << crlf << u"text="_qs + QString(1025, u'x') << QJsonObject()
            << QStringLiteral("Enter at most 1,024 characters.");

        // 604800 seconds are seven days, well over the 86400 the editor allows for a new value.
        const QJsonObject week = object(R"({"type":"CNAME_RECORD","enabled":true,"domain":"git.home.arpa",)"
                                        R"("targetDomain":"nas.home.arpa","ttlSeconds":604800})");
        QTest::newRow("CNAME kept a week, nothing edited") << week << QString() << QJsonObject() << QString();
        // Editing the target must not bring up the editor's limit for a TTL the user did not
        // touch; it goes back as 604800.
        QJsonObject weekRetargeted = week;
        weekRetargeted.insert(QStringLiteral("targetDomain"), QStringLiteral("backup.home.arpa"));
        QTest::newRow("CNAME kept a week, target edited")
            << week << u"target=backup.home.arpa"_qs << weekRetargeted << QString();
        // Once the TTL is edited, the limit of a day applies: 90000 is over 86400 and is refused,
        // even though it is less than the value it replaces.
        QTest::newRow("CNAME kept a week, TTL edited past a day")
            << week << u"ttl=90000"_qs << QJsonObject() << QStringLiteral("Enter a TTL between 0 and 86400 seconds.");
        // A kept TTL past the gateway's own week is refused with that limit, not the editor's day.
        const QJsonObject pastWeek = object(R"({"type":"CNAME_RECORD","enabled":true,"domain":"git.home.arpa",)"
                                            R"("targetDomain":"nas.home.arpa","ttlSeconds":604801})");
        const QString weekLimit = QStringLiteral("Enter a TTL between 0 and 604800 seconds.");
        // Switching the record off would send the TTL along, and 604801 is one second over the
        // week. The untouched value therefore blocks the save.
        QTest::newRow("CNAME kept past a week, switched off")
            << pastWeek << u"enabled=false"_qs << QJsonObject() << weekLimit;
        QTest::newRow("CNAME kept past a week, target edited")
            << pastWeek << u"target=backup.home.arpa"_qs << QJsonObject() << weekLimit;
        QTest::newRow("CNAME kept past a week, TTL edited past a day")
            << pastWeek << u"ttl=90000"_qs << QJsonObject()
            << QStringLiteral("Enter a TTL between 0 and 86400 seconds.");
        // An edit that brings the TTL into range clears the way: 3600 is sent and the rest stays
        // the same.
        QJsonObject backWithinADay = pastWeek;
        backWithinADay.insert(QStringLiteral("ttlSeconds"), 3600);
        QTest::newRow("CNAME kept past a week, TTL edited to an hour")
            << pastWeek << u"ttl=3600"_qs << backWithinADay << QString();

        const QJsonObject portless = object(R"({"type":"SRV_RECORD","enabled":true,"domain":"home.arpa",)"
                                            R"("service":"_ldap","protocol":"_tcp","serverDomain":"dc.home.arpa",)"
                                            R"("priority":10,"weight":0,"port":0})");
        QTest::newRow("SRV on port 0, nothing edited") << portless << QString() << QJsonObject() << QString();
        // The port of 0 is sent back unchanged because the weight was the field edited.
        QJsonObject reweighted = portless;
        reweighted.insert(QStringLiteral("weight"), 5);
        QTest::newRow("SRV on port 0, weight edited") << portless << u"weight=5"_qs << reweighted << QString();
        // Assigning the value a field already has is no change, so this behaves like the row
        // without an edit. What counts is the difference from the stored record, not whether a
        // field was touched.
        QTest::newRow("SRV on port 0, port edited to 0 again")
            << portless << u"port=0"_qs << QJsonObject() << QString();

        const QJsonObject capitals = object(R"({"type":"MX_RECORD","enabled":true,"domain":"Home.ARPA.",)"
                                            R"("mailServerDomain":"Mail.Home.ARPA.","priority":10})");
        // Both names must come back with their capitals and final dots, because tidying them would
        // change values the user left alone.
        QJsonObject reprioritised = capitals;
        reprioritised.insert(QStringLiteral("priority"), 20);
        QTest::newRow("MX in capitals with dots, priority edited")
            << capitals << u"priority=20"_qs << reprioritised << QString();
    }

    // Puts the policy on the gateway, loads it, applies the edit and saves. An empty expected body
    // covers two outcomes, nothing to send and refused, and the failure text tells them apart.
    void updateSendsOnlyWhatChanged()
    {
        QFETCH(QJsonObject, policy);
        QFETCH(QString, edit);
        QFETCH(QJsonObject, sent);
        QFETCH(QString, failure);
        const QString id = gateway().addPolicy(m_world->defaultSite, policy);
        QCoro::waitFor(m_store->loadSite(m_world->defaultSite));
        QVERIFY(m_store->error().isEmpty());
        const auto found = std::find_if(m_store->records().cbegin(), m_store->records().cend(),
                                        [&](const DNSRecord& r) { return r.id == id; });
        QVERIFY(found != m_store->records().cend());
        // A copy, so that editing it leaves the store's list alone and the save can see the
        // difference.
        DNSRecord record = *found;
        const QList<DNSRecord> before = m_store->records();
        const qsizetype activityBefore = m_store->activity().size();

        // Splits at the first equals sign and keeps what follows as a whole, so a value may
        // contain further ones. For "ttl=90000" the field is "ttl" and the value "90000"; an empty
        // edit gives an empty field and matches no branch below.
        const QString field = edit.section(u'=', 0, 0);
        const QString value = edit.section(u'=', 1);
        if (field == QLatin1StringView("enabled"))
            record.enabled = value == QLatin1StringView("true");
        else if (field == QLatin1StringView("text") || field == QLatin1StringView("target"))
            record.setTarget(value);
        else if (field == QLatin1StringView("ttl"))
            record.ttlSeconds = value.toLongLong();
        else if (field == QLatin1StringView("weight"))
            record.weight = value.toLongLong();
        else if (field == QLatin1StringView("port"))
            record.port = value.toLongLong();
        else if (field == QLatin1StringView("priority"))
            record.priority = value.toLongLong();
        // Loading the site sent requests that must not be counted as part of the save.
        gateway().clearRequests();

        QCOMPARE(failureOf(m_store->save(record, false)), failure);
        if (sent.isEmpty()) {
            QVERIFY(gateway().requests().isEmpty());
            QCOMPARE(m_store->records(), before);
            // A save that sent nothing leaves no entry in the activity list either, even when it
            // reported no failure.
            QCOMPARE(m_store->activity().size(), activityBefore);
            return;
        }
        QCOMPARE(gateway().requests().size(), 1);
        const RecordedRequest& request = gateway().requests().first();
        QCOMPARE(request.method, QByteArray("PUT"));
        QCOMPARE(request.path(), QString::fromUtf8(policiesPath()) + u'/' + id);
        // Compares whole objects, so an extra key counts as a difference. The expected bodies have
        // no id, which means the identifier must not be in the body.
        QCOMPARE(QJsonDocument::fromJson(request.body).object(), sent);
        // The gateway took it, and the list shows the gateway's answer.
        QCOMPARE(*std::find_if(m_store->records().cbegin(), m_store->records().cend(),
                               [&](const DNSRecord& r) { return r.id == id; }),
                 DNSRecord::fromJson(gateway().policies(m_world->defaultSite).last()));
        QCOMPARE(m_store->activity().first().title, QStringLiteral("DNS record updated"));
    }
};

// No display is needed here either; the event loop of the QCoreApplication carries the requests
// and the waits.
QTEST_GUILESS_MAIN(TestUniFiChanges)
#include "tst_unifichanges.moc"
