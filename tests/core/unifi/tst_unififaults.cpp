/*
 * Runs four store operations (connecting, loading a site, saving and deleting) against a local
 * fake gateway that answers badly, and checks that each failure gives one exact message and leaves
 * the store otherwise unchanged. The data function pairs operations with faults and expected
 * texts; the test function then prepares a store, installs the fault on the one request path the
 * operation uses, takes a snapshot, runs the operation and compares. That order matters, because
 * the setup itself changes the store and the settings file. Two further tests cover a server that
 * stays mute before TLS and a large answer that must still be read.
 */
#include "dnsfixtures.h"
#include "unifi/unifitransport.h"
#include "unifigatewayfixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace norvane;
using namespace norvane::test;
using namespace std::chrono_literals;

namespace {

const QByteArray prefix = FakeGateway::apiPrefix;
// Both texts are compared literally with what the store reports. The first is about one oversized
// answer, the second about a listing whose pages are each small enough but do not end.
const QString tooLarge = QStringLiteral("The gateway's answer is larger than 16 MB and was not read.");
const QString tooMany = QStringLiteral("The gateway returned too many results.");

// What a gateway operation of the store does and where its request goes.
enum class Operation
{
    Connect,
    LoadSite,
    Save,
    Delete,
};

// The ways a gateway (or whatever answers in its place) can misbehave.
enum class Fault
{
    Refused,
    ResetMidBody,
    TruncatedJSON,
    HTMLPage,
    OtherShape,
    Silent,
    Huge,
    Endless,
    CompressionBomb,
    BrokenCompression,
    RedirectLoop,
    RedirectElsewhere,
    FatPages,
};

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Keys come out in alphabetical order, since QJsonObject sorts them, and the truncation offsets
// expected further down depend on that order and on these exact values.
QJsonObject txtPolicy(const QString& id, const QString& text)
{
    return QJsonObject{ { QStringLiteral("id"), id },
                        { QStringLiteral("type"), QStringLiteral("TXT_RECORD") },
                        { QStringLiteral("enabled"), true },
                        { QStringLiteral("domain"), QStringLiteral("big.home.arpa") },
                        { QStringLiteral("text"), text } };
}

// A well-formed page of `count` TXT policies whose texts are `textBytes` long.
QByteArray pageOf(int count, qsizetype textBytes, bool withTotal)
{
    // The offset is 0 and the limit 100 whatever the count is, so the same body can answer a
    // follow-up page too. Leaving out totalCount gives the client no number at which to stop.
    QJsonArray data;
    const QString text(textBytes, u'x');
    for (int i = 0; i < count; ++i)
        data.append(txtPolicy(QStringLiteral("p%1").arg(i), text));
    QJsonObject page{ { QStringLiteral("offset"), 0 },
                      { QStringLiteral("limit"), 100 },
                      { QStringLiteral("data"), data } };
    if (withTotal)
        page.insert(QStringLiteral("totalCount"), count);
    return compact(page);
}

// A small body that inflates to far more than any answer may be ("deflate" is the zlib stream).
QByteArray deflateBomb()
{
    QByteArray inflated = "{\"data\":[";
    // The inflated text is valid JSON with an empty data array, padded by 64 MiB of spaces, so a
    // parser would not object to it and the failure has to come from the inflating itself.
    inflated += QByteArray(64 << 20, ' ');
    inflated += "]}";
    // qCompress puts a four-byte length before the zlib stream. HTTP's deflate coding expects the
    // bare stream, so those bytes are cut off.
    return qCompress(inflated, 9).mid(4);
}

QByteArray settingsBytes(const QSettings& settings)
{
    // Reads the raw file rather than asking QSettings, so the comparison covers what is really on
    // disk. A file that cannot be opened gives an empty array, which the caller must rule out, or
    // two failed reads would compare as equal.
    QFile file(settings.fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Fault)

// Every gateway operation of the store meets a gateway that fails below or beside its statuses, and each
// time ends with one clear message and the store, its saved login and its settings as they were.
class TestUniFiFaults : public QObject
{
    Q_OBJECT

    std::unique_ptr<UniFiGatewayFixture> m_world;
    FakeGateway& gateway() { return *m_world->gateway; }

private Q_SLOTS:
    void init()
    {
        m_world = std::make_unique<UniFiGatewayFixture>();
        QVERIFY(m_world->setUp());
    }

    void cleanup()
    {
        m_world->tearDown();
        m_world.reset();
    }

    void faultLeavesTheStoreAsItWas_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("message");

        const QString refused = QStringLiteral("Connection refused");
        const QString reset = QStringLiteral("Connection closed");
        const QString timedOut = QStringLiteral("The request timed out.");
        const QString html = QStringLiteral(
            "The data couldn\u2019t be read because it isn\u2019t valid JSON (illegal value at offset 1).");
        const QString redirect302 = QStringLiteral("UniFi returned HTTP 302. The operation was not confirmed.");
        const QString redirect307 = QStringLiteral("UniFi returned HTTP 307. The operation was not confirmed.");
        const QString broken = QStringLiteral("Decompression failed");

        const std::pair<Operation, const char*> all[]{ { Operation::Connect, "connect" },
                                                       { Operation::LoadSite, "site load" },
                                                       { Operation::Save, "save" },
                                                       { Operation::Delete, "delete" } };
        for (const auto& [operation, name] : all) {
            // A delete gets no rows for truncated, HTML or misshapen bodies, as its result does
            // not depend on what the body says. It still gets the size and compression rows,
            // because those failures arise while the answer is being received.
            const bool readsBody = operation != Operation::Delete;
            const bool lists = operation == Operation::Connect || operation == Operation::LoadSite;
            QTest::addRow("%s: connection refused", name) << operation << Fault::Refused << refused;
            QTest::addRow("%s: reset in the middle of the body", name) << operation << Fault::ResetMidBody << reset;
            if (readsBody) {
                // Both offsets follow from cutting the well-formed body in half. The list page is
                // 140 bytes, so the first 70 end inside the ten x's of the text value, which
                // leaves an open string. The save answer is 82 bytes, so its first 41 end just
                // after the comma behind the enabled field, which leaves an open object. Changing
                // the field names or values in txtPolicy moves these numbers.
                QTest::addRow("%s: truncated JSON", name)
                    << operation << Fault::TruncatedJSON
                    << QStringLiteral("The data couldn\u2019t be read because it isn\u2019t valid JSON (%1).")
                           .arg(lists ? QStringLiteral("unterminated string at offset 71")
                                      : QStringLiteral("unterminated object at offset 41"));
                QTest::addRow("%s: HTML page with 200", name) << operation << Fault::HTMLPage << html;
                QTest::addRow("%s: JSON of another shape", name)
                    << operation << Fault::OtherShape
                    << (lists ? QStringLiteral("The data couldn\u2019t be read because it is not an object.")
                              : QStringLiteral("The data couldn\u2019t be read because the value \u201cid\u201d is "
                                               "missing."));
            }
            QTest::addRow("%s: accepted and never answered", name) << operation << Fault::Silent << timedOut;
            QTest::addRow("%s: 40 MB answer", name) << operation << Fault::Huge << tooLarge;
            QTest::addRow("%s: endless answer", name) << operation << Fault::Endless << tooLarge;
            QTest::addRow("%s: compression bomb", name) << operation << Fault::CompressionBomb << broken;
            QTest::addRow("%s: broken compression", name) << operation << Fault::BrokenCompression << broken;
            QTest::addRow("%s: redirect loop", name) << operation << Fault::RedirectLoop << redirect302;
            QTest::addRow("%s: redirect to another server", name)
                << operation << Fault::RedirectElsewhere << redirect307;
            if (lists)
                QTest::addRow("%s: endless fat pages", name) << operation << Fault::FatPages << tooMany;
        }
    }

    void faultLeavesTheStoreAsItWas()
    {
        QFETCH(Operation, operation);
        QFETCH(Fault, fault);
        QFETCH(QString, message);

        auto store = m_world->makeStore();
        if (operation == Operation::Connect) {
            // A demo change first, so that the settings file has something to keep.
            const QString demoSave = failureOf(store->save(
                test::txtRecord(QString(), QStringLiteral("demo.home.arpa"), QStringLiteral("kept")), true));
            QCOMPARE(demoSave, QString());
        } else {
            QCOMPARE(m_world->connect(*store), QString());
        }
        gateway().clearRequests();

        // Taking the first record needs a list that is not empty, in the demo data as well as on
        // the default site. Its id goes into the delete path, so the canned answer is tied to that
        // record's request.
        const DNSRecord victim = store->records().first();
        const QByteArray sitePolicies = prefix + "sites/" + m_world->defaultSite.toUtf8() + "/dns/policies";
        QByteArray method;
        QByteArray path;
        switch (operation) {
        case Operation::Connect:
            method = "GET";
            path = sitePolicies;
            break;
        case Operation::LoadSite:
            method = "GET";
            path = prefix + "sites/" + m_world->labSite.toUtf8() + "/dns/policies";
            break;
        case Operation::Save:
            method = "POST";
            path = sitePolicies;
            break;
        case Operation::Delete:
            method = "DELETE";
            path = sitePolicies + '/' + victim.id.toUtf8();
            break;
        }
        const bool lists = method == "GET";
        const QByteArray wellFormed = lists ? pageOf(1, 10, true) : compact(txtPolicy(QStringLiteral("new"), {}));

        QTcpServer elsewhere;
        QVERIFY(elsewhere.listen(QHostAddress::LocalHost, 0));
        // The second server is a plain TCP listener that only counts connections. That is enough
        // to notice a followed redirect, because the TCP connection comes before the TLS
        // handshake.
        int contactedElsewhere = 0;
        QObject::connect(&elsewhere, &QTcpServer::newConnection, this, [&] { ++contactedElsewhere; });

        switch (fault) {
        case Fault::Refused:
            gateway().stop();
            break;
        case Fault::ResetMidBody: {
            const QByteArray body = pageOf(100, 2000, true);
            gateway().setResponse(method, path, { .body = body, .cutAfter = body.size() / 2 });
            break;
        }
        case Fault::TruncatedJSON:
            gateway().setResponse(method, path, { 200, wellFormed.left(wellFormed.size() / 2), {} });
            break;
        case Fault::HTMLPage:
            gateway().setResponse(method, path,
                                  { 200,
                                    "<!DOCTYPE html><html><head><title>UniFi OS</title></head><body></body></html>",
                                    { { "Content-Type", "text/html" } } });
            break;
        case Fault::OtherShape:
            // Each kind gets valid JSON that is wrong for it: a list gets an array where an object
            // is needed, and a save gets a whole page, which has no id at its top level.
            gateway().setResponse(method, path,
                                  { 200, lists ? QByteArray(R"([{"id":"a","name":"b"}])") : pageOf(1, 10, true), {} });
            break;
        case Fault::Silent:
            store->setRequestTimeout(500ms);
            gateway().setResponse(method, path, { .silent = true });
            break;
        case Fault::Huge:
            gateway().setResponse(method, path, { 200, pageOf(100, 400 << 10, true), {} });
            break;
        case Fault::Endless:
            gateway().setResponse(method, path, { .endless = CannedResponse::Endless::Chunked });
            break;
        case Fault::CompressionBomb:
            gateway().setResponse(method, path, { 200, deflateBomb(), { { "Content-Encoding", "deflate" } } });
            break;
        case Fault::BrokenCompression:
            gateway().setResponse(method, path,
                                  { 200, "this is not deflate data", { { "Content-Encoding", "deflate" } } });
            break;
        case Fault::RedirectLoop:
            gateway().setResponse(method, path,
                                  { 302, QByteArray(), { { "Location", gateway().baseURL().toUtf8() + path } } });
            break;
        case Fault::RedirectElsewhere:
            // A 307 keeps the method and body, so following it would repeat a save or delete
            // unchanged at the other server.
            gateway().setResponse(
                method, path,
                { 307,
                  QByteArray(),
                  { { "Location",
                      QStringLiteral("https://127.0.0.1:%1").arg(elsewhere.serverPort()).toUtf8() + path } } });
            break;
        case Fault::FatPages:
            // Full pages of 10 MB, no totalCount, whatever the offset: the listing never ends by itself.
            gateway().setResponse(method, path, { 200, pageOf(100, 100 << 10, false), {} });
            break;
        }

        // The snapshot and the spy come after the connection or demo save and after the fault is
        // installed, so only the operation under test is measured.
        UniFiStoreState expected(*store);
        const QByteArray settingsBefore = settingsBytes(*m_world->settings);
        QVERIFY(!settingsBefore.isEmpty());
        QSignalSpy records(store.get(), &UniFiStore::recordsChanged);

        QString failure;
        // Failures arrive in two ways. Connecting and saving hand the failure to the caller, where
        // failureOf turns it into text, and the store's own error must stay as it was. Loading a
        // site and deleting leave the message in the store, so for these the expected snapshot
        // gets that one change.
        switch (operation) {
        case Operation::Connect:
            failure = failureOf(store->connect(gateway().baseURL(), gateway().apiKey(), true, true));
            break;
        case Operation::LoadSite:
            QCoro::waitFor(store->loadSite(m_world->labSite));
            failure = store->error();
            expected.error = message;
            break;
        case Operation::Save:
            failure = failureOf(store->save(
                test::txtRecord(QStringLiteral("n"), QStringLiteral("x.home.arpa"), QStringLiteral("t")), true));
            break;
        case Operation::Delete:
            QCoro::waitFor(store->deleteRecord(victim));
            failure = store->error();
            expected.error = message;
            break;
        }

        QCOMPARE(failure, message);
        QVERIFY(!store->isBusy());
        QVERIFY(UniFiStoreState(*store) == expected);
        QCOMPARE(records.size(), 0);
        QCOMPARE(settingsBytes(*m_world->settings), settingsBefore);
        QCOMPARE(UniFiGatewayFixture::savedLogin(), std::nullopt);
        // The client stopped reading soon after the bound, far short of the stream's end.
        if (fault == Fault::Endless)
            QVERIFY2(gateway().streamedBytes() < qint64(48) << 20,
                     qPrintable(QString::number(gateway().streamedBytes())));
        // A redirect is the end of the exchange: nothing, not even a connection, reaches its target.
        QVERIFY(!elsewhere.waitForNewConnection(0));
        QCOMPARE(contactedElsewhere, 0);

        // The store is still good for the next request to a gateway that behaves.
        if (fault == Fault::Refused)
            return;
        // A stopped gateway cannot be asked again, so that row has already returned. The others
        // need the canned answers removed, the old error cleared and the normal timeout back,
        // which the silent row had shortened to half a second.
        gateway().clearResponses();
        store->clearError();
        store->setRequestTimeout(UniFiTransport::defaultTimeout);
        if (operation == Operation::Connect) {
            QCOMPARE(m_world->connect(*store), QString());
            QVERIFY(!store->isDemo());
        } else {
            QCoro::waitFor(store->loadSite(m_world->labSite));
            QCOMPARE(store->error(), QString());
            QCOMPARE(store->records(), m_world->recordsOf(m_world->labSite));
        }
    }

    void silentServerBeforeTheHandshake()
    {
        // Something that accepts the connection and never says a word, not even TLS.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        // The sockets are children of the server, which deletes them, and stay open through the
        // test. A non-empty list proves that TCP was accepted, so the timeout came from the
        // missing handshake and not from a failed connection.
        QList<QTcpSocket*> accepted;
        QObject::connect(&silent, &QTcpServer::newConnection, this,
                         [&] { accepted.append(silent.nextPendingConnection()); });
        auto store = m_world->makeStore();
        store->setRequestTimeout(500ms);
        const UniFiStoreState before(*store);
        const QString failure = failureOf(store->connect(
            QStringLiteral("https://127.0.0.1:%1").arg(silent.serverPort()), QStringLiteral("k"), true, true));
        QCOMPARE(failure, QStringLiteral("The request timed out."));
        QVERIFY(!accepted.isEmpty());
        QVERIFY(UniFiStoreState(*store) == before);
        QCOMPARE(UniFiGatewayFixture::savedLogin(), std::nullopt);
    }

    void largeAnswerWithinTheBoundIsRead()
    {
        // Big, but short of the bound: 100 policies of 100 kB each come through whole.
        gateway().setResponse("GET", prefix + "sites/" + m_world->labSite.toUtf8() + "/dns/policies",
                              { 200, pageOf(100, 100 << 10, true), {} });
        auto store = m_world->makeStore();
        QCOMPARE(m_world->connect(*store), QString());
        QCoro::waitFor(store->loadSite(m_world->labSite));
        QCOMPARE(store->error(), QString());
        // The totalCount of 100 matches the single page and lets the listing end; the same
        // policies without it are the endless fat pages above. Comparing the last text in full
        // shows that the end of the body arrived too.
        QCOMPARE(store->records().size(), 100);
        QCOMPARE(store->records().last().text, std::optional(QString(100 << 10, u'x')));
    }
};

QTEST_GUILESS_MAIN(TestUniFiFaults)
#include "tst_unififaults.moc"
