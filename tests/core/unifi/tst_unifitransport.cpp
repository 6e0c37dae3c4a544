/*
 * Drives the UniFi transport against a gateway faked in the same process and checks both sides of
 * the exchange: what the gateway recorded and what the caller got back or was told went wrong. The
 * helpers run a coroutine to its end and return its result beside its failure text, where an empty
 * text means success. A session carries the host, the choice to accept an untrusted certificate,
 * the cancel switch and the rate limit signal, so tests that watch or cancel a request keep their
 * own pointer to it. The fake lives on the test's thread, so waits must run an event loop for it
 * to answer. One test holds the fake itself to recorded samples, since the other results lean on
 * it.
 */
#include "fakegateway.h"
#include "fixtures.h"
#include "taskresult.h"
#include "unifi/unifisession.h"
#include "unifi/unifisite.h"
#include "unifi/unifitransport.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QUrlQuery>

using namespace norvane;
using namespace norvane::test;
using namespace std::chrono_literals;

namespace {

// Goes out as X-API-KEY; the fake answers 401 to a request with a different key or none.
const QString key = QStringLiteral("test-api-key");
// The transport takes paths relative to this prefix, while recorded targets and canned responses
// include it, so expectations put it in front.
const QByteArray prefix = FakeGateway::apiPrefix;

// The host has to equal the one in the URL: permission for an untrusted certificate holds for the
// session's own host and no other. The default matches the address tests reach the fake by.
std::shared_ptr<UniFiSession> trustingSession(const QString& host = QStringLiteral("127.0.0.1"))
{
    return std::make_shared<UniFiSession>(host, true);
}

// Runs a listing and keeps either its items or its failure.
struct Listing
{
    // Assigned in one step after the last page, so a listing that fails midway leaves it empty.
    QList<UniFiSite> sites;
    QString failure;
};

// Runs the whole paging loop to its end before it returns. A thrown error becomes the failure
// text, so callers compare strings and need no try block.
Listing listSites(const FakeGateway& gateway, std::shared_ptr<UniFiSession> session)
{
    Listing listing;
    // The lambda captures nothing: its arguments are copied into the coroutine frame, which keeps
    // them alive across each suspension. The out pointer refers to the local listing and is
    // written before the listing is returned.
    auto run = [](QString base, std::shared_ptr<UniFiSession> s, Listing* out) -> QCoro::Task<> {
        out->sites = co_await UniFiTransport::pages<UniFiSite>(QStringLiteral("sites"), base, key, s);
    };
    listing.failure = failureOf(run(gateway.baseURL(), std::move(session), &listing));
    return listing;
}

struct Answer
{
    QByteArray body;
    QString failure;
};

// Sends a single request without paging and returns the raw body. A body of nullopt means that no
// body is sent, which the header tests tell apart from a body with content.
Answer send(const QString& base, const QString& path, const QByteArray& method, std::optional<QByteArray> body,
            std::shared_ptr<UniFiSession> session, std::chrono::milliseconds timeout = UniFiTransport::defaultTimeout)
{
    Answer answer;
    // Takes its arguments by value for the same reason as in listSites: the coroutine frame must
    // own them while the request is pending.
    auto run = [](QString p, QByteArray m, std::optional<QByteArray> b, QString base, std::shared_ptr<UniFiSession> s,
                  std::chrono::milliseconds t, Answer* out) -> QCoro::Task<> {
        out->body = co_await UniFiTransport::request(p, m, b, base, key, s, t);
    };
    answer.failure = failureOf(run(path, method, std::move(body), base, std::move(session), timeout, &answer));
    return answer;
}

// Keeps the order in which the gateway recorded the requests. A request without an offset would
// read as 0, because an empty string converts to 0, so exact targets are compared elsewhere.
QList<qint64> offsetsOf(const QList<RecordedRequest>& requests)
{
    QList<qint64> offsets;
    for (const RecordedRequest& request : requests)
        offsets.append(QUrlQuery(request.query()).queryItemValue(QStringLiteral("offset")).toLongLong());
    return offsets;
}

// Bytes that are not a JSON object give an empty object, not an error. Tests that compare against
// a sample therefore first check that the sample is not empty, or two empty objects would pass as
// equal.
QJsonObject bodyOf(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

} // namespace

// A slot with a _data twin runs once for each row, and init() and cleanup() run around each row as
// well, so no row sees the sites, responses or requests of another.
class TestUniFiTransport : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeGateway> m_gateway;

private Q_SLOTS:
    // A new gateway starts with an empty request list, which lets tests compare absolute request
    // counts. If it cannot start, Qt Test skips the slot that would have used it.
    void init()
    {
        m_gateway = std::make_unique<FakeGateway>();
        QVERIFY(m_gateway->start());
    }

    // Qt Test calls this after a failed slot too, so the gateway is gone before the next one
    // starts.
    void cleanup() { m_gateway.reset(); }

    // One site is fewer than the 100 asked for, so the listing ends after a single request and its
    // target can be compared in full.
    void pageRequestsAreExact()
    {
        m_gateway->addSite(QStringLiteral("Default"));
        const Listing listing = listSites(*m_gateway, trustingSession());
        QCOMPARE(listing.failure, QString());
        QCOMPARE(listing.sites.size(), 1);
        QCOMPARE(m_gateway->requests().size(), 1);
        const RecordedRequest& request = m_gateway->requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        // Compared as raw bytes, so the order of the query items counts as well as their values.
        QCOMPARE(request.target, prefix + "sites?offset=0&limit=100");
        // The port belongs in the Host header because the fake does not listen on the default
        // HTTPS port.
        QCOMPARE(request.header("Host"), QByteArray("127.0.0.1:") + QByteArray::number(m_gateway->port()));
    }

    // The size of a page is the smaller of pageCap and the 100 the transport asks for, so a cap of
    // 200 still gives pages of 100. Reading ends when totalCount is reached or, without it, at a
    // page shorter than its limit.
    void paging_data()
    {
        QTest::addColumn<int>("siteCount");
        QTest::addColumn<int>("pageCap");
        QTest::addColumn<bool>("omitTotalCount");
        QTest::addColumn<QList<qint64>>("offsets");
        // The first page is full and nothing says how many there are, so one more request at 100
        // is needed to find the end.
        QTest::newRow("100 without totalCount, then empty") << 100 << 200 << true << QList<qint64>{ 0, 100 };
        QTest::newRow("40 with totalCount 40") << 40 << 200 << false << QList<qint64>{ 0 };
        // 40 items against a limit of 100 is a short page, which ends the listing without a second
        // request.
        QTest::newRow("40 short page without totalCount") << 40 << 200 << true << QList<qint64>{ 0 };
        QTest::newRow("totalCount 250 in 100, 100, 50") << 250 << 100 << false << QList<qint64>{ 0, 100, 200 };
        // The offset moves on by the items received, not by the 100 asked for: pages of 50, 50 and
        // 20 start at 0, 50 and 100. Stepping by 100 would lose sites 50 to 99.
        QTest::newRow("totalCount read through short pages") << 120 << 50 << false << QList<qint64>{ 0, 50, 100 };
        // The overlap asks for the next page only where page-by-page reading goes on.
        QTest::newRow("totalCount 250 in pages of 40")
            << 250 << 40 << false << QList<qint64>{ 0, 40, 80, 120, 160, 200, 240 };
        // The last page starts at 400 and holds 50, which brings the sum to 450, so nothing is
        // asked at 450.
        QTest::newRow("totalCount 450 in full pages") << 450 << 100 << false << QList<qint64>{ 0, 100, 200, 300, 400 };
        // A gateway that serves fewer than asked echoes its own limit: its pages are full by that.
        QTest::newRow("pages of 50 without totalCount") << 120 << 50 << true << QList<qint64>{ 0, 50, 100 };
        // Eight full pages reach 240; the ninth holds 10, fewer than the echoed limit of 30, and
        // ends the listing.
        QTest::newRow("pages of 30 without totalCount")
            << 250 << 30 << true << QList<qint64>{ 0, 30, 60, 90, 120, 150, 180, 210, 240 };
        // Both pages are full, so the end shows only in the empty third page at 60.
        QTest::newRow("pages of 30 without totalCount, ending full") << 60 << 30 << true << QList<qint64>{ 0, 30, 60 };
        // Even a total of 0 is learned from a page, so one request is the least a listing takes.
        QTest::newRow("nothing at all") << 0 << 200 << false << QList<qint64>{ 0 };
    }

    void paging()
    {
        QFETCH(int, siteCount);
        QFETCH(int, pageCap);
        QFETCH(bool, omitTotalCount);
        QFETCH(QList<qint64>, offsets);
        // Numbered names let the last loop notice a page that is lost, doubled or out of order.
        for (int i = 0; i < siteCount; ++i)
            m_gateway->addSite(QStringLiteral("Site %1").arg(i));
        m_gateway->setPageCap(pageCap);
        m_gateway->setOmitTotalCount(omitTotalCount);
        const Listing listing = listSites(*m_gateway, trustingSession());
        QCOMPARE(listing.failure, QString());
        // Compares count, values and order at once: pages must be asked for in ascending order
        // even where requests overlap.
        QCOMPARE(offsetsOf(m_gateway->requests()), offsets);
        // The transport goes on asking for 100 after the gateway has shown that it serves fewer.
        for (const RecordedRequest& request : m_gateway->requests())
            QVERIFY(request.target.endsWith("&limit=100"));
        // Checked before the loop, because QCOMPARE leaves the slot on a mismatch and at(i) needs
        // the index to be in range.
        QCOMPARE(listing.sites.size(), siteCount);
        for (int i = 0; i < siteCount; ++i)
            QCOMPARE(listing.sites.at(i).name, QStringLiteral("Site %1").arg(i));
    }

    // The ceiling is counted in items, so the number of requests depends on the size of the pages.
    void endlessPagesStopAtOneHundredThousand_data()
    {
        QTest::addColumn<int>("pageCap");
        QTest::addColumn<int>("requests");
        QTest::addColumn<qint64>("lastOffset");
        // 1000 pages of 100 make 100000 items, and the last of them starts at 99900. The cap of
        // 200 has no effect, as 100 are asked for.
        QTest::newRow("pages of 100") << 200 << 1000 << qint64(99900);
        // 3333 pages of 30 make 99990, still under the ceiling, so one more request goes out at
        // that offset, the 3334th.
        QTest::newRow("pages of 30") << 30 << 3334 << qint64(99990);
    }

    // Without a ceiling this listing would never end, as the gateway keeps filling pages. Reaching
    // it is reported as a failure, so a caller cannot take a cut list for a whole one.
    void endlessPagesStopAtOneHundredThousand()
    {
        QFETCH(int, pageCap);
        QFETCH(int, requests);
        QFETCH(qint64, lastOffset);
        m_gateway->setEndlessSites(true);
        m_gateway->setPageCap(pageCap);
        const Listing listing = listSites(*m_gateway, trustingSession());
        QCOMPARE(listing.failure, QStringLiteral("The gateway returned too many results."));
        QCOMPARE(m_gateway->requests().size(), requests);
        QCOMPARE(offsetsOf(m_gateway->requests()).last(), lastOffset);
    }

    // A page that echoes no limit, or one that is no number, is full at the size asked for.
    void pageLimitThatSaysNothing_data()
    {
        // A piece of JSON with its trailing comma, put in front of "data" as it is; an empty one
        // leaves the field out.
        QTest::addColumn<QByteArray>("limit");
        QTest::newRow("absent") << QByteArray();
        // Taken at its word, a limit of 0 would make any page count as full, and the listing would
        // go on.
        QTest::newRow("zero") << QByteArray(R"("limit":0,)");
        // Read as the number 30, this would make the 30 items a full page and cause a second
        // request.
        QTest::newRow("text") << QByteArray(R"("limit":"30",)");
    }

    // The page has no totalCount, so only its length can end the listing: 30 is fewer than the 100
    // asked for.
    void pageLimitThatSaysNothing()
    {
        QFETCH(QByteArray, limit);
        QByteArray sites;
        for (int i = 0; i < 30; ++i)
            sites += QByteArray(i ? "," : "") + "{\"id\":\"s" + QByteArray::number(i) + "\",\"name\":\"S\"}";
        // The canned page is the same at any offset, so a second request would bring the same 30
        // sites again and show in both counts below.
        m_gateway->setResponse("GET", prefix + "sites", { 200, "{" + limit + R"("data":[)" + sites + "]}", {} });
        const Listing listing = listSites(*m_gateway, trustingSession());
        QCOMPARE(listing.failure, QString());
        QCOMPARE(listing.sites.size(), 30);
        QCOMPARE(m_gateway->requests().size(), 1);
    }

    // Each body arrives with status 200, so the failure has to come from decoding and not from the
    // status.
    void undecodablePageFailsTheListing_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("HTML page") << QByteArray("<html><body>UniFi OS</body></html>");
        QTest::newRow("no data") << QByteArray(R"({"offset":0,"limit":100,"count":0})");
        // One item that lacks a field fails the listing; it is not skipped, which would hide a
        // site.
        QTest::newRow("site without name") << QByteArray(R"({"data":[{"id":"x"}],"totalCount":1})");
        // A totalCount of the wrong type is an error although the page is otherwise valid, unlike
        // a limit of the wrong type, which falls back to the size asked for.
        QTest::newRow("totalCount as text") << QByteArray(R"({"data":[],"totalCount":"0"})");
    }

    void undecodablePageFailsTheListing()
    {
        QFETCH(QByteArray, body);
        m_gateway->setResponse("GET", prefix + "sites", { 200, body, {} });
        const Listing listing = listSites(*m_gateway, trustingSession());
        // Only the presence of a failure is checked, since its words may differ with what could
        // not be decoded.
        QVERIFY(!listing.failure.isEmpty());
        QVERIFY(listing.sites.isEmpty());
    }

    void headers_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("withBody");
        QTest::newRow("GET") << QByteArray("GET") << false;
        QTest::newRow("POST") << QByteArray("POST") << true;
        QTest::newRow("PUT") << QByteArray("PUT") << true;
        QTest::newRow("DELETE") << QByteArray("DELETE") << false;
    }

    void headers()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, withBody);
        // A canned answer stands in for the DNS endpoint, so the site "s" need not exist and the
        // same path serves all four methods.
        m_gateway->setResponse(method, prefix + "sites/s/dns/policies", { 200, QByteArray(), {} });
        const QByteArray body = R"({"type":"TXT_RECORD","domain":"a.home.arpa","enabled":true,"text":"x"})";
        const Answer answer = send(m_gateway->baseURL(), QStringLiteral("sites/s/dns/policies"), method,
                                   withBody ? std::optional<QByteArray>(body) : std::nullopt, trustingSession());
        QCOMPARE(answer.failure, QString());
        QCOMPARE(answer.body, QByteArray());
        QCOMPARE(m_gateway->requests().size(), 1);
        const RecordedRequest& request = m_gateway->requests().first();
        QCOMPARE(request.method, method);
        // The key travels as UTF-8 in a header of its own; the loop below makes sure that no other
        // kind of credential goes with it.
        QCOMPARE(request.header("X-API-KEY"), key.toUtf8());
        QCOMPARE(request.header("Accept"), QByteArray("application/json"));
        // header() tells an absent header from an empty one, so a request without a body must have
        // no Content-Type at all.
        QCOMPARE(request.header("Content-Type"),
                 withBody ? std::optional<QByteArray>("application/json") : std::nullopt);
        QCOMPARE(request.body, withBody ? body : QByteArray());
        // A change always states its length, 0 without a body: its body is one Qt cannot send a second time.
        QCOMPARE(request.header("Content-Length"),
                 method == "GET" ? std::nullopt : std::optional<QByteArray>(QByteArray::number(request.body.size())));
        for (const char* absent : { "Authorization", "Cookie", "X-CSRF-Token" })
            QVERIFY2(!request.header(absent), absent);
        // Beyond the HTTP client's own transport headers, nothing else is sent.
        QList<QByteArray> expected{ "host",       "x-api-key",       "accept",
                                    "connection", "accept-encoding", "accept-language",
                                    "user-agent" };
        if (withBody)
            expected << "content-type";
        if (method != "GET")
            expected << "content-length";
        QList<QByteArray> names = request.headerNames();
        // Both lists are sorted because the order of headers does not matter, only which are
        // there. A header that is added to the transport, or dropped by it, fails this test until
        // the list is changed too.
        std::sort(names.begin(), names.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(names, expected);
    }

    // An empty failure marks a success. 401, 403, 404 and 429 have sentences of their own; the
    // other statuses outside 2xx name the number and may add the gateway's message.
    void statusMapping_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure");
        const QString rejected
            = QStringLiteral("UniFi rejected the API key or its permissions. Check the key in UniFi Network.");
        QTest::newRow("200 empty") << 200 << QByteArray() << QString();
        QTest::newRow("201") << 201 << QByteArray(R"({"id":"x"})") << QString();
        QTest::newRow("204") << 204 << QByteArray() << QString();
        // The message in this body is not shown: the sentence for a rejected key replaces whatever
        // the gateway said.
        QTest::newRow("401 console") << 401 << QByteArray(R"({"error":{"code":401,"message":"Unauthorized"}})")
                                     << rejected;
        QTest::newRow("401 application") << 401
                                         << QByteArray(
                                                R"({"statusCode":401,"code":"api.authentication.missing-credentials"})")
                                         << rejected;
        // Shares the sentence of 401, as a missing permission is also cured at the key.
        QTest::newRow("403") << 403 << QByteArray() << rejected;
        QTest::newRow("404") << 404 << QByteArray(R"({"statusCode":404})")
                             << QStringLiteral("The site or DNS endpoint was not found. Check that your gateway "
                                               "supports the Network Integration DNS API.");
        QTest::newRow("400") << 400 << QByteArray(R"({"code":"api.request.unknown-property"})")
                             << QStringLiteral("UniFi returned HTTP 400. The operation was not confirmed.");
        // The gateway's own words follow the sentence, as it sent them; the window makes controls visible.
        const QString unconfirmed = QStringLiteral("UniFi returned HTTP 400. The operation was not confirmed. ");
        QTest::newRow("400 with the gateway's message")
            << 400
            << QByteArray(R"({"statusCode":400,"statusName":"BAD_REQUEST","code":"api.request.unknown-property",)"
                          R"("message":"Unknown request body property '$.metadata'",)"
                          R"("requestPath":"/integration/v1/sites/x/dns/policies"})")
            << unconfirmed + QStringLiteral("Unknown request body property '$.metadata'");
        // Blanks and line breaks around the message are trimmed; those inside it stay.
        QTest::newRow("400 domain in use") << 400 << QByteArray(R"({"message":"  Domain is already in use\n"})")
                                           << unconfirmed + QStringLiteral("Domain is already in use");
        QTest::newRow("400 in the legacy envelope")
            << 400
            << QByteArray(
                   R"({"code":"api.err.StaticDnsRecordInvalidParameters","errorCode":400,"message":"Invalid hostname"})")
            << unconfirmed + QStringLiteral("Invalid hostname");
        // Here the message sits inside "error". Only a message at the top level is added, so the
        // sentence stands alone.
        QTest::newRow("502 from the console's layer")
            << 502 << QByteArray(R"({"error":{"code":502,"message":"Bad Gateway"}})")
            << QStringLiteral("UniFi returned HTTP 502. The operation was not confirmed.");
        QTest::newRow("400 with controls")
            << 400 << QByteArray(R"({"message":"bad\u202e\u0007name"})")
            << unconfirmed + QStringLiteral("bad") + QChar(0x202E) + QChar(0x07) + QStringLiteral("name");
        // The cut is at 1000 UTF-16 units. 1000 stay whole and get no ellipsis, 1001 become 1000
        // and an ellipsis. In the row with the pair, 999 letters, two halves and one letter make
        // 1002; a cut at 1000 would keep the first half alone, so it falls at 999.
        QTest::newRow("400 message at the limit")
            << 400 << QByteArray(R"({"message":")" + QByteArray(1000, 'm') + R"("})")
            << unconfirmed + QString(1000, u'm');
        QTest::newRow("400 message past the limit")
            << 400 << QByteArray(R"({"message":")" + QByteArray(1001, 'm') + R"("})")
            << unconfirmed + QString(1000, u'm') + QChar(0x2026);
        // "\ud83d\ude00" is one character in two halves; the cut never splits it.
        QTest::newRow("400 message cut before a pair")
            << 400 << QByteArray(R"({"message":")" + QByteArray(999, 'm') + R"(\ud83d\ude00m"})")
            << unconfirmed + QString(999, u'm') + QChar(0x2026);
        QTest::newRow("409 message") << 409 << QByteArray(R"({"message":"Conflict"})")
                                     << QStringLiteral("UniFi returned HTTP 409. The operation was not confirmed. "
                                                       "Conflict");
        // A number is not turned into text: the message is left out, as if the body had none.
        QTest::newRow("400 message not text") << 400 << QByteArray(R"({"message":42})")
                                              << QStringLiteral("UniFi returned HTTP 400. The operation was not "
                                                                "confirmed.");
        // The canned 429 carries no Retry-After, so this row waits the default second before the
        // repeat is refused as well.
        QTest::newRow("429, and again") << 429 << QByteArray()
                                        << QStringLiteral("UniFi is limiting the rate of requests and refused this "
                                                          "one again after a wait. Try again in a minute.");
        // A body that is not JSON is left out of the sentence and causes no failure of its own.
        QTest::newRow("500") << 500 << QByteArray("oops")
                             << QStringLiteral("UniFi returned HTTP 500. The operation was not confirmed.");
        // Not an error status by HTTP's own classes, but still outside 2xx, so it does not count
        // as a confirmed operation.
        QTest::newRow("304") << 304 << QByteArray()
                             << QStringLiteral("UniFi returned HTTP 304. The operation was not confirmed.");
    }

    void statusMapping()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        m_gateway->setResponse(QByteArray(), prefix + "sites", { status, body, {} });
        const Answer answer
            = send(m_gateway->baseURL(), QStringLiteral("sites"), "GET", std::nullopt, trustingSession());
        QCOMPARE(answer.failure, failure);
        // After a success the body is handed on byte for byte; after a failure there is no body to
        // compare.
        if (failure.isEmpty())
            QCOMPARE(answer.body, body);
    }

    // The wait is kept between 0 and 10 seconds. A whole number or a date in GMT is honoured, and
    // a value that is neither, or negative, counts as absent and gives 1.
    void rateLimitWait_data()
    {
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<int>("seconds");
        QTest::newRow("none") << QByteArray() << 1;
        QTest::newRow("3") << QByteArray("3") << 3;
        // 0 is a valid answer meaning "at once" and must not be confused with an absent header,
        // which gives 1.
        QTest::newRow("0") << QByteArray("0") << 0;
        QTest::newRow("spaced") << QByteArray(" 7 ") << 7;
        QTest::newRow("10") << QByteArray("10") << 10;
        QTest::newRow("11, capped") << QByteArray("11") << 10;
        QTest::newRow("an hour, capped") << QByteArray("3600") << 10;
        QTest::newRow("negative") << QByteArray("-5") << 1;
        // Not rounded or cut to 1: the value is refused as a whole and the default happens to be 1
        // too.
        QTest::newRow("fraction") << QByteArray("1.5") << 1;
        QTest::newRow("words") << QByteArray("soon") << 1;
        // Counted from the 05:00:00 that the test passes in as the present.
        QTest::newRow("date 4 s ahead") << QByteArray("Mon, 04 Jan 2027 05:00:04 GMT") << 4;
        QTest::newRow("date a day ahead, capped") << QByteArray("Tue, 05 Jan 2027 05:00:00 GMT") << 10;
        // The date lies 60 seconds back; a negative wait becomes 0, not the default, because the
        // date itself was readable.
        QTest::newRow("date passed") << QByteArray("Mon, 04 Jan 2027 04:59:00 GMT") << 0;
        // An offset in place of GMT is not accepted. Converted, this would be 04:00:04 UTC, long
        // passed, and give 0; the expected 1 shows that the default is used.
        QTest::newRow("date in another zone") << QByteArray("Mon, 04 Jan 2027 05:00:04 +0100") << 1;
    }

    void rateLimitWait()
    {
        QFETCH(QByteArray, retryAfter);
        QFETCH(int, seconds);
        // The present is passed in, so the date rows give the same result whenever the test runs.
        const QDateTime now(QDate(2027, 1, 4), QTime(5, 0, 0), QTimeZone::utc());
        QCOMPARE(UniFiTransport::rateLimitWait(retryAfter, now).count(), seconds);
    }

    // A 429 is a request the gateway did not process: it is sent again, once, after the wait it asks for.
    void rateLimitIsWaitedOutOnce_data()
    {
        // The first three rows are refused once and then succeed. The last two are refused at
        // least twice, and since just one repeat is allowed, a third refusal is never reached.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<int>("limited"); // how many requests in a row the gateway refuses
        QTest::addColumn<int>("wait"); // seconds
        QTest::addColumn<QString>("failure");
        const QString again = QStringLiteral(
            "UniFi is limiting the rate of requests and refused this one again after a wait. Try again in a minute.");
        QTest::newRow("GET, Retry-After 1") << QByteArray("GET") << QByteArray("1") << 1 << 1 << QString();
        QTest::newRow("POST, Retry-After 0") << QByteArray("POST") << QByteArray("0") << 1 << 0 << QString();
        QTest::newRow("PUT, without Retry-After") << QByteArray("PUT") << QByteArray() << 1 << 1 << QString();
        QTest::newRow("DELETE, limited twice") << QByteArray("DELETE") << QByteArray("0") << 2 << 0 << again;
        QTest::newRow("GET, limited three times") << QByteArray("GET") << QByteArray("0") << 3 << 0 << again;
    }

    void rateLimitIsWaitedOutOnce()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, retryAfter);
        QFETCH(int, limited);
        QFETCH(int, wait);
        QFETCH(QString, failure);
        // Site and policy are put into the fake directly, so they do not show among the recorded
        // requests counted below.
        const QString site = m_gateway->addSite(QStringLiteral("Default"));
        const QString id
            = m_gateway->addPolicy(site,
                                   QJsonObject{ { QStringLiteral("type"), QStringLiteral("TXT_RECORD") },
                                                { QStringLiteral("enabled"), true },
                                                { QStringLiteral("domain"), QStringLiteral("a.home.arpa") },
                                                { QStringLiteral("text"), QStringLiteral("x") } });
        // POST goes to the collection; GET, PUT and DELETE name the one policy that exists.
        QString path = QStringLiteral("sites/") + site + QStringLiteral("/dns/policies");
        if (method != "POST")
            path += u'/' + id;
        const std::optional<QByteArray> body = method == "POST" || method == "PUT"
            ? std::optional<QByteArray>(R"({"type":"TXT_RECORD","domain":"b.home.arpa","enabled":true,"text":"y"})")
            : std::nullopt;
        // From here on the next requests are refused, as many as the row says, before the gateway
        // acts on any.
        m_gateway->setRateLimited(limited, retryAfter);
        auto session = trustingSession();
        // The spy must be in place before the request is sent, as it does not see earlier signals.
        QSignalSpy waits(session.get(), &UniFiSession::rateLimited);
        QElapsedTimer clock;
        clock.start();
        const Answer answer = send(m_gateway->baseURL(), path, method, body, session);
        QCOMPARE(answer.failure, failure);
        // Only the lower bound is checked; an upper one would depend on how busy the machine is.
        QVERIFY2(clock.elapsed() >= wait * 1000, qPrintable(QString::number(clock.elapsed())));
        // The request went out twice, the same both times, and no more.
        QCOMPARE(m_gateway->requests().size(), 2);
        for (const RecordedRequest& request : m_gateway->requests()) {
            QCOMPARE(request.method, method);
            QCOMPARE(request.target, prefix + path.toUtf8());
            QCOMPARE(request.body, body.value_or(QByteArray()));
        }
        // One wait gives two signals: its length when it begins and 0 when it is over. That holds
        // for a wait of 0 seconds too, and the second 429 begins no new wait.
        QCOMPARE(waits.size(), 2);
        QCOMPARE(waits.first().first().toInt(), wait);
        QCOMPARE(waits.last().first().toInt(), 0);
        // What the repeat did is the gateway's own doing, once.
        const QList<QJsonObject> policies = m_gateway->policies(site);
        // One policy was there at the start. A refused or reading request leaves it alone, a POST
        // makes two, and three would mean that the refused POST had been carried out as well. A
        // DELETE that fails is settled in this branch, one that succeeds in the check below.
        if (!failure.isEmpty() || method == "GET")
            QCOMPARE(policies.size(), 1);
        else if (method == "POST")
            QCOMPARE(policies.size(), 2);
        else if (method == "PUT")
            QCOMPARE(policies.first().value(QLatin1StringView("domain")).toString(), QStringLiteral("b.home.arpa"));
        if (method == "DELETE" && failure.isEmpty())
            QVERIFY(policies.isEmpty());
    }

    // The request is started without waiting for its end, so that the session can be canceled
    // while the transport sits in its wait.
    void rateLimitWaitEndsWithTheSession()
    {
        m_gateway->addSite(QStringLiteral("Default"));
        // An hour is asked for and capped to 10 seconds, still longer than the 5 seconds for which
        // the QTRY macros try by default.
        m_gateway->setRateLimited(1, "3600");
        auto session = trustingSession();
        QSignalSpy waits(session.get(), &UniFiSession::rateLimited);
        auto pending = startTask([](QString base, std::shared_ptr<UniFiSession> s) -> QCoro::Task<> {
            co_await UniFiTransport::request(QStringLiteral("sites"), "GET", std::nullopt, base, key, s);
        }(m_gateway->baseURL(), session));
        // The signal marks the moment when the 429 has arrived and the wait has begun; canceling
        // earlier would test an ordinary request instead.
        QTRY_COMPARE(waits.size(), 1);
        QCOMPARE(waits.first().first().toInt(), 10);
        QVERIFY(!pending->done);
        session->cancel();
        // This gives up before the 10 seconds are over, so passing shows that the cancel ended the
        // wait and not its timer.
        QTRY_VERIFY(pending->done);
        QCOMPARE(pending->failure, QStringLiteral("Operation canceled"));
        // The repeat must not go out once the session is canceled.
        QCOMPARE(m_gateway->requests().size(), 1);
    }

    void redirectIsNeverFollowed_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("302") << 302;
        QTest::newRow("301") << 301;
        QTest::newRow("307") << 307;
    }

    void redirectIsNeverFollowed()
    {
        QFETCH(int, status);
        // A second gateway serves as the target, so that a followed redirect would leave a trace
        // that can be looked for.
        FakeGateway target;
        QVERIFY(target.start());
        target.addSite(QStringLiteral("Elsewhere"));
        // Points at a complete and valid listing request: if the redirect were followed, the
        // listing would succeed with the site "Elsewhere" and the failure check would notice.
        const QByteArray location = target.baseURL().toUtf8() + prefix + "sites?offset=0&limit=100";
        m_gateway->setResponse(QByteArray(), prefix + "sites", { status, QByteArray(), { { "Location", location } } });
        const Listing listing = listSites(*m_gateway, trustingSession());
        // A redirect gets the general sentence for an unexpected status, without the address it
        // points to.
        QCOMPARE(listing.failure,
                 QStringLiteral("UniFi returned HTTP %1. The operation was not confirmed.").arg(status));
        QCOMPARE(m_gateway->requests().size(), 1);
        // A followed redirect would have been sent before the reply finished.
        QVERIFY(target.requests().isEmpty());
        // A connection that broke off during TLS would leave no request but would count here, so
        // both are needed to show that the target was not contacted.
        QCOMPARE(target.failedHandshakes(), 0);
    }

    // The fake's certificate is self-signed. It is accepted only if the session allows that and
    // its host is the same text as the host in the URL.
    void selfSignedCertificateTrust_data()
    {
        QTest::addColumn<bool>("allowUntrusted");
        QTest::addColumn<QString>("sessionHost");
        QTest::addColumn<QString>("urlHost");
        QTest::addColumn<bool>("accepted");
        const QString ip = QStringLiteral("127.0.0.1");
        const QString name = QStringLiteral("localhost");
        QTest::newRow("allowed, connected host") << true << ip << ip << true;
        QTest::newRow("allowed, same server by name") << true << name << name << true;
        QTest::newRow("not allowed") << false << ip << ip << false;
        QTest::newRow("not allowed, by name") << false << name << name << false;
        QTest::newRow("allowed, same server under another name") << true << ip << name << false;
        QTest::newRow("allowed, name session reached by address") << true << name << ip << false;
    }

    void selfSignedCertificateTrust()
    {
        QFETCH(bool, allowUntrusted);
        QFETCH(QString, sessionHost);
        QFETCH(QString, urlHost);
        QFETCH(bool, accepted);
        m_gateway->addSite(QStringLiteral("Default"));
        auto session = std::make_shared<UniFiSession>(sessionHost, allowUntrusted);
        // Uses the path of a listing's first page, but through a single request, so that the
        // failure comes straight from the connection.
        const Answer answer = send(m_gateway->baseURL(urlHost), UniFiTransport::pagePath(QStringLiteral("sites"), 0),
                                   "GET", std::nullopt, session);
        if (accepted) {
            QCOMPARE(answer.failure, QString());
            QCOMPARE(m_gateway->requests().size(), 1);
        } else {
            // Refused in the handshake, with the certificate's fingerprint for the user to agree to, and not a
            // byte of HTTP sent; a certificate for another host than the session's keeps the platform's error.
            const QString expected = allowUntrusted
                ? QStringLiteral("SSL handshake failed")
                : QStringLiteral("The gateway's certificate is not trusted. SHA-256: ")
                    + TestCertificate::shared().fingerprint();
            // Compares only the beginning, which leaves room for details after it. The fingerprint
            // is part of the expected text where the session does not allow untrusted
            // certificates.
            QVERIFY2(answer.failure.startsWith(expected), qPrintable(answer.failure));
            QVERIFY(m_gateway->requests().isEmpty());
            // The gateway may note the broken handshake after the client has already reported it,
            // so this waits for the count to rise.
            QTRY_VERIFY(m_gateway->failedHandshakes() > 0);
        }
    }

    void invalidAddressFailsBeforeSending()
    {
        // A host name cannot contain a space, so no URL can be built and the request fails with
        // the transport's own message, not one from the network.
        const Answer answer
            = send(QStringLiteral("https://bad host"), QStringLiteral("sites"), "GET", std::nullopt, trustingSession());
        QCOMPARE(answer.failure, QStringLiteral("Invalid gateway URL."));
    }

    // pathSegment() turns ".." into "%2E%2E", but URL handling may treat an encoded dot as a plain
    // one, so the request refuses these paths as well. Resolved, "sites/../dns/policies" would
    // become "dns/policies", a different endpoint.
    void dotSegmentsAreNeverSent_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("parent") << QStringLiteral("sites/") + UniFiTransport::pathSegment(QStringLiteral(".."))
                + QStringLiteral("/dns/policies");
        QTest::newRow("current") << QStringLiteral("sites/") + UniFiTransport::pathSegment(QStringLiteral("."))
                + QStringLiteral("/dns/policies");
        QTest::newRow("raw parent") << QStringLiteral("sites/../dns/policies");
    }

    void dotSegmentsAreNeverSent()
    {
        QFETCH(QString, path);
        const Answer answer = send(m_gateway->baseURL(), path, "GET", std::nullopt, trustingSession());
        QCOMPARE(answer.failure, QStringLiteral("Invalid gateway URL."));
        // The refusal has to come before anything is sent; a normalized path would show up here as
        // a recorded request.
        QVERIFY(m_gateway->requests().isEmpty());
    }

    void transportFailuresAreThePlatformsOwn()
    {
        // Port 0 lets the system pick a free port. Closing the server again leaves a port where
        // nothing listens, so the connection is refused at once.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        // Must be read before close(), after which the server no longer reports its port.
        const quint16 port = closed.serverPort();
        closed.close();
        const Answer refused = send(QStringLiteral("https://127.0.0.1:%1").arg(port), QStringLiteral("sites"), "GET",
                                    std::nullopt, trustingSession());
        QCOMPARE(refused.failure, QStringLiteral("Connection refused"));

        // A gateway that stops answering is given up on after the transfer timeout.
        m_gateway->setDelay(std::chrono::milliseconds(5000));
        // 200 ms lies far below the gateway's delay of 5 seconds, so the timeout ends the request
        // and the test does not have to sit out the delay.
        const Answer silent
            = send(m_gateway->baseURL(), QStringLiteral("sites"), "GET", std::nullopt, trustingSession(), 200ms);
        QCOMPARE(silent.failure, QStringLiteral("The request timed out."));
    }

    void cancellingTheSessionAbortsItsRequests()
    {
        // The gateway records requests but leaves them unanswered, so the one below stays open
        // until the session is canceled.
        m_gateway->setHolding(true);
        auto session = trustingSession();
        QString failure;
        bool finished = false;
        // Start the request, wait until the gateway holds it, then cancel the session.
        auto run = [](QString base, std::shared_ptr<UniFiSession> s, QString* f, bool* done) -> QCoro::Task<> {
            // Caught here and not through failureOf, because the test has to go on and cancel
            // while the request is still running.
            try {
                co_await UniFiTransport::request(QStringLiteral("sites"), "GET", std::nullopt, base, key, s);
            } catch (const ServiceError& error) {
                *f = error.message();
            }
            *done = true;
        };
        // Starts the request from the event loop that the next line runs. The returned task is
        // dropped: a QCoro coroutine starts at once and runs on without it, so "finished" is what
        // tells of its end.
        QTimer::singleShot(0, this, [&] { run(m_gateway->baseURL(), session, &failure, &finished); });
        // Canceling before the gateway has the request would only show that nothing is started,
        // not that a request in flight is aborted.
        QTRY_COMPARE(m_gateway->requests().size(), 1);
        QVERIFY(!finished);
        session->cancel();
        QTRY_VERIFY(finished);
        QCOMPARE(failure, QStringLiteral("Operation canceled"));
        QVERIFY(session->isCancelled());
        // Cancellation is lasting: a later request on the same session fails with the same
        // message, and the unchanged count shows that it never reached the gateway.
        const Answer later = send(m_gateway->baseURL(), QStringLiteral("sites"), "GET", std::nullopt, session);
        QCOMPARE(later.failure, QStringLiteral("Operation canceled"));
        QCOMPARE(m_gateway->requests().size(), 1);
    }

    void fakeGatewaySpeaksLikeTheRealOne()
    {
        // The fake is only as good as its likeness to a gateway: hold it to the samples seen on real ones.
        const QJsonObject observed = test::fixtureObject(QStringLiteral("unifi/observed-responses.json"));
        // A sample file that is missing or unreadable must stop the test here, before empty values
        // are compared with each other.
        QVERIFY(!observed.isEmpty());
        const QString site = m_gateway->addSite(QStringLiteral("Default"));
        const QString policies = QStringLiteral("sites/") + site + QStringLiteral("/dns/policies");

        // A plain HTTP/1.1 exchange over TLS, so that the fake's own bytes are read as they are.
        auto exchange = [&](const QByteArray& method, const QString& path, const QByteArray& apiKey,
                            const QByteArray& body) -> std::pair<int, QByteArray> {
            QSslSocket socket;
            // The fake's certificate is self-signed, and this exchange is about HTTP, not about
            // certificates.
            socket.setPeerVerifyMode(QSslSocket::VerifyNone);
            // The fake runs on this thread: wait in an event loop, never in a blocking call.
            QSignalSpy encrypted(&socket, &QSslSocket::encrypted);
            // Both spies exist before the connection starts, so no signal can slip past them.
            QSignalSpy readyRead(&socket, &QSslSocket::readyRead);
            socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_gateway->port());
            // Status 0 matches no expected status, so a failed handshake fails the caller's next
            // comparison.
            if (!encrypted.wait(10000))
                return { 0, QByteArray() };
            QByteArray request = method + ' ' + prefix + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                + "Connection: close\r\nAccept: application/json\r\n";
            // An empty key leaves the header out, which the gateway answers differently from a
            // wrong key.
            if (!apiKey.isEmpty())
                request += "X-API-KEY: " + apiKey + "\r\n";
            if (!body.isEmpty())
                request += "Content-Type: application/json\r\n";
            request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
            socket.write(request);
            QByteArray response;
            // Reads until the headers are complete and the body has the stated length: 4 is the
            // length of the blank line's bytes, 16 that of "Content-Length: ". The body may arrive
            // in several pieces.
            while (!response.contains("\r\n\r\n")
                   || response.size() < response.indexOf("\r\n\r\n") + 4
                           + response.mid(response.indexOf("Content-Length: ") + 16).split('\r').first().toLongLong()) {
                // Bytes already there are read without waiting, since their signal has passed and
                // waiting for another could take the full 10 seconds.
                if (socket.bytesAvailable() == 0 && !readyRead.wait(10000))
                    break;
                response += socket.readAll();
            }
            // "HTTP/1.1 " takes nine characters, so the three digits of the status start at index
            // 9.
            const int status = response.mid(9, 3).toInt();
            return { status, response.mid(response.indexOf("\r\n\r\n") + 4) };
        };

        // A wrong key is turned away by the console's layer, whose body has a shape of its own and
        // is compared with the sample as a whole.
        const auto [badKeyStatus, badKeyBody] = exchange("GET", QStringLiteral("sites"), "wrong", {});
        QCOMPARE(badKeyStatus, 401);
        const QJsonObject console = observed.value(QLatin1StringView("error_401_unifi_os_layer"))
                                        .toObject()
                                        .value(QLatin1StringView("body"))
                                        .toObject();
        QVERIFY(!console.isEmpty());
        QCOMPARE(bodyOf(badKeyBody), console);

        // Without a key the answer has the application's shape instead. Its code and its set of
        // keys are compared, but not its other values.
        const auto [noKeyStatus, noKeyBody] = exchange("GET", QStringLiteral("sites"), {}, {});
        QCOMPARE(noKeyStatus, 401);
        QCOMPARE(bodyOf(noKeyBody).value(QLatin1StringView("code")).toString(),
                 QStringLiteral("api.authentication.missing-credentials"));
        const QStringList expectedKeys = observed.value(QLatin1StringView("error_401_integration_app_documented"))
                                             .toObject()
                                             .value(QLatin1StringView("body"))
                                             .toObject()
                                             .keys();
        QVERIFY(!expectedKeys.isEmpty());
        QCOMPARE(bodyOf(noKeyBody).keys(), expectedKeys);

        const QByteArray apiKey = key.toUtf8();
        // Asks for more than the gateway serves; the page must echo the limit it applied, 200, on
        // which the transport's test for a full page rests.
        const auto [pageStatus, pageBody] = exchange("GET", QStringLiteral("sites?limit=1000"), apiKey, {});
        QCOMPARE(pageStatus, 200);
        QCOMPARE(bodyOf(pageBody).value(QLatin1StringView("limit")).toInt(), 200);
        // QJsonObject returns its keys sorted, so the expected list has to be in alphabetical
        // order.
        QStringList pageKeys = bodyOf(pageBody).keys();
        QCOMPARE(pageKeys,
                 (QStringList{ QStringLiteral("count"), QStringLiteral("data"), QStringLiteral("limit"),
                               QStringLiteral("offset"), QStringLiteral("totalCount") }));

        // Differs from the record created further down only in "metadata", so the refusal can have
        // no other cause. The gateway adds that field to its answers but does not accept it in a
        // request.
        const QByteArray withMetadata
            = R"({"type":"A_RECORD","enabled":true,"domain":"auth.domain.uk","ttlSeconds":1,"ipv4Address":"10.1.1.2","metadata":{"origin":"USER_DEFINED"}})";
        const auto [metaStatus, metaBody] = exchange("POST", policies, apiKey, withMetadata);
        QCOMPARE(metaStatus, 400);
        QCOMPARE(bodyOf(metaBody).value(QLatin1StringView("code")).toString(),
                 QStringLiteral("api.request.unknown-property"));
        const QString metadataMessage = observed.value(QLatin1StringView("error_400_unknown_property"))
                                            .toObject()
                                            .value(QLatin1StringView("body"))
                                            .toObject()
                                            .value(QLatin1StringView("message"))
                                            .toString();
        // The sample is checked against a literal first, so that a missing entry, read as an empty
        // string, cannot match an empty message.
        QCOMPARE(metadataMessage, QStringLiteral("Unknown request body property '$.metadata'"));
        QCOMPARE(bodyOf(metaBody).value(QLatin1StringView("message")).toString(), metadataMessage);

        // ttlSeconds is accepted for the A record below but is an unknown property for an MX
        // record.
        const QByteArray mxWithTTL
            = R"({"type":"MX_RECORD","enabled":true,"domain":"home.arpa","mailServerDomain":"mail.home.arpa","priority":10,"ttlSeconds":60})";
        const auto [ttlStatus, ttlBody] = exchange("POST", policies, apiKey, mxWithTTL);
        QCOMPARE(ttlStatus, 400);
        // This sample holds its message directly, without a "body" around it as in the one before.
        const QString ttlMessage = observed.value(QLatin1StringView("error_400_ttl_on_mx_txt_srv"))
                                       .toObject()
                                       .value(QLatin1StringView("message"))
                                       .toString();
        QCOMPARE(ttlMessage, QStringLiteral("Unknown request body property '$.ttlSeconds'"));
        QCOMPARE(bodyOf(ttlBody).value(QLatin1StringView("message")).toString(), ttlMessage);

        const QByteArray create
            = R"({"type":"A_RECORD","enabled":true,"domain":"auth.domain.uk","ttlSeconds":1,"ipv4Address":"10.1.1.2"})";
        const auto [createStatus, createBody] = exchange("POST", policies, apiKey, create);
        QCOMPARE(createStatus, 201);
        const QJsonObject created = bodyOf(createBody);
        QCOMPARE(created.value(QLatin1StringView("metadata")).toObject(),
                 (QJsonObject{ { QStringLiteral("origin"), QStringLiteral("USER_DEFINED") } }));
        // The sample covers just part of the response, so each of its keys must be present, while
        // further keys and other values are allowed.
        const QJsonObject prefixSample = observed.value(QLatin1StringView("create_201_request_and_response"))
                                             .toObject()
                                             .value(QLatin1StringView("response_prefix"))
                                             .toObject();
        QVERIFY(!prefixSample.isEmpty());
        for (const QString& sampleKey : prefixSample.keys())
            QVERIFY2(created.contains(sampleKey), qPrintable(sampleKey));
        const QString id = created.value(QLatin1StringView("id")).toString();
        // A DELETE is answered with 200 and no body, so callers must not try to decode one.
        const auto [deleteStatus, deleteBody] = exchange("DELETE", policies + u'/' + id, apiKey, {});
        QCOMPARE(deleteStatus, 200);
        QVERIFY(deleteBody.isEmpty());
        // The same DELETE again gives 404, which shows that the first one really removed the
        // policy.
        QCOMPARE(exchange("DELETE", policies + u'/' + id, apiKey, {}).first, 404);
        QCOMPARE(exchange("GET", QStringLiteral("sites/unknown/dns/policies"), apiKey, {}).first, 404);
    }

    // Letters, digits and "-", ".", "_", "~" stay as they are; other characters become percent
    // escapes of their UTF-8 bytes. A segment made of nothing but dots is escaped too.
    void pathSegment_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("segment");
        QTest::newRow("UUID unchanged") << QStringLiteral("88f7af54-98f8-306a-a1c7-c9349722b1f6")
                                        << QStringLiteral("88f7af54-98f8-306a-a1c7-c9349722b1f6");
        QTest::newRow("unreserved unchanged") << QStringLiteral("a.b_c~d-E") << QStringLiteral("a.b_c~d-E");
        QTest::newRow("slash") << QStringLiteral("a/b") << QStringLiteral("a%2Fb");
        // "?" and "=" are both escaped, so an id cannot begin a query or change the offset.
        QTest::newRow("query") << QStringLiteral("x?offset=9") << QStringLiteral("x%3Foffset%3D9");
        QTest::newRow("fragment") << QStringLiteral("h#t") << QStringLiteral("h%23t");
        // The percent sign itself is escaped; otherwise an id that contains "%2F" would be read as
        // a slash.
        QTest::newRow("percent") << QStringLiteral("%2F") << QStringLiteral("%252F");
        QTest::newRow("parent") << QStringLiteral("..") << QStringLiteral("%2E%2E");
        QTest::newRow("current") << QStringLiteral(".") << QStringLiteral("%2E");
        QTest::newRow("three dots") << QStringLiteral("...") << QStringLiteral("%2E%2E%2E");
        // Dots beside other characters have no special meaning in a path, so they stay.
        QTest::newRow("dots inside") << QStringLiteral("a..b") << QStringLiteral("a..b");
        // With its slashes escaped the id is one segment that is no longer all dots, so the dots
        // need no escape.
        QTest::newRow("parent path") << QStringLiteral("../../sites") << QStringLiteral("..%2F..%2Fsites");
        // The accented letter is two bytes in UTF-8, C3 and A9, and each gets its own escape.
        QTest::newRow("space and non-ASCII") << QStringLiteral("s \u00e9") << QStringLiteral("s%20%C3%A9");
    }

    void pathSegment()
    {
        QFETCH(QString, id);
        QFETCH(QString, segment);
        QCOMPARE(UniFiTransport::pathSegment(id), segment);
    }
};

// The network classes and the QTRY macros need an event loop but no window system, so this main
// creates a QCoreApplication. The moc file is included below it because the Q_OBJECT class is
// declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestUniFiTransport)
#include "tst_unifitransport.moc"
