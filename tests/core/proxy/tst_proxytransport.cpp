/*
 * Checks how the store talks to a server, from login and headers to error texts, timeouts,
 * redirects and compressed lists. Before a test, a fake server with two hosts is started and a
 * store is made; most tests then connect, which also empties the fake's record of requests. They
 * set a canned answer, await a store call and compare both the store's state and the requests the
 * fake saw. A failed connect is read through failureOf, while later operations leave their text in
 * the store's error. The redirect rule and the decompression are also tested directly, without a
 * server.
 */
#include "common/serviceerror.h"
#include "fakeproxymanager.h"
#include "gzip.h"
#include "hostlists.h"
#include "proxy/proxystore.h"
#include "proxy/proxytransport.h"
#include "proxy/redirectpolicy.h"
#include "proxytestsupport.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace norvane;
using norvane::test::CannedResponse;
using norvane::test::FakeProxyManager;
using norvane::test::httpMessage;
using norvane::test::RecordedRequest;
using norvane::test::serverHost;
using norvane::test::sessionMessage;

namespace {

using test::failureOf;

} // namespace

// The fake server and the store belong to the base class, which opens and closes them around each
// test.
class TestProxyTransport : public test::ProxyStoreTest
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void loginBodyAndBearerHeader();
    void hostChangesCarryOnlyTheirHeaders();
    void statusAndBodyFailures_data();
    void statusAndBodyFailures();
    void loginRefusals_data();
    void loginRefusals();
    void emptyAnswerIsNoConfirmation();
    void refusedConnectionPassesPlatformText();
    void droppedConnectionPassesPlatformText();
    void tlsFailurePassesPlatformText();
    void silentServerTimesOut();
    void slowServerStillAnswers();
    void loginRedirectElsewhereIsRefused_data();
    void loginRedirectElsewhereIsRefused();
    void sameHostRedirectIsFollowed();
    void redirectedCreationKeepsItsBody();
    void redirectLoopEnds();
    void safeRedirect_data();
    void safeRedirect();
    void listsTravelCompressed_data();
    void listsTravelCompressed();
    void listGrowingPastTheCapIsRefused();
    void inflate_data();
    void inflate();

private:
    // Kept out of the private slots on purpose: Qt Test would run it as a test of its own if it
    // stood there.
    void connectStore();
};

// Host 1 is enabled and host 2 disabled. Tests rely on that: toggling the first asks the server to
// disable it, toggling the second to enable it. The hosts are added before a store can connect, so
// the first list it reads has both.
void TestProxyTransport::init()
{
    QVERIFY(openFixture());
    m_fake->addHost(serverHost(1, QStringLiteral("a.example.test"), true));
    m_fake->addHost(serverHost(2, QStringLiteral("b.example.test"), false));
    makeStore();
}

// Also runs when a test has failed, so the next one starts with a new fixture.
void TestProxyTransport::cleanup()
{
    closeFixture();
}

// Brings the store out of demo mode with the fake's account.
void TestProxyTransport::connectStore()
{
    NORVANE_AWAIT(
        m_store->connect(m_fake->baseURL(), QStringLiteral("admin@example.com"), QStringLiteral("changeme"), false));
    QVERIFY(!m_store->isDemo());
    // Drops the login and the two list requests, so that a test counts its own requests from zero.
    // The issued tokens stay available for comparing headers.
    m_fake->clearRequests();
}

void TestProxyTransport::loginBodyAndBearerHeader()
{
    // Spaces belong to the password: nothing is trimmed.
    m_fake->setAccount(QStringLiteral("admin@example.com"), QStringLiteral(" pass word "));
    NORVANE_AWAIT(
        m_store->connect(m_fake->baseURL(), QStringLiteral("admin@example.com"), QStringLiteral(" pass word "), false));

    const QList<RecordedRequest>& requests = m_fake->requests();
    // One login, then the host list and the certificate list.
    QCOMPARE(requests.size(), 3);
    const RecordedRequest& login = requests[0];
    QCOMPARE(login.method, QByteArray("POST"));
    QCOMPARE(login.path(), QStringLiteral("/api/tokens"));
    // There is no token yet when logging in; the credentials travel in the body alone.
    QVERIFY(!login.hasHeader("Authorization"));
    QCOMPARE(login.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(login.json(),
             (QJsonObject{ { QStringLiteral("identity"), QStringLiteral("admin@example.com") },
                           { QStringLiteral("secret"), QStringLiteral(" pass word ") } }));

    // value(0) gives an empty string when no token was issued, so the next check fails cleanly
    // instead of reading past the end of the list.
    const QString token = m_fake->issuedTokens().value(0);
    QVERIFY(!token.isEmpty());
    // The two lists are asked for at once; either may arrive first.
    QStringList lists{ requests[1].path(), requests[2].path() };
    // Sorting makes the comparison independent of which list request came first.
    lists.sort();
    QCOMPARE(lists,
             (QStringList{ QStringLiteral("/api/nginx/certificates"), QStringLiteral("/api/nginx/proxy-hosts") }));
    QCOMPARE(requests[1].method, QByteArray("GET"));
    QCOMPARE(requests[2].method, QByteArray("GET"));
    // Skips the login. The list requests carry the issued token and, having no body, no content
    // type either.
    for (const RecordedRequest& request : requests.mid(1)) {
        QCOMPARE(request.header("Authorization"), "Bearer " + token.toUtf8());
        QVERIFY(!request.hasHeader("Content-Type"));
        QVERIFY(request.body.isEmpty());
        QVERIFY(request.query().isEmpty());
    }
    for (const RecordedRequest& request : requests)
        QVERIFY(!request.hasHeader("Accept"));
}

void TestProxyTransport::hostChangesCarryOnlyTheirHeaders()
{
    connectStore();
    const QByteArray bearer = "Bearer " + m_fake->issuedTokens().value(0).toUtf8();
    // Host 1 is enabled, so the toggle becomes a POST to its "disable" path. The path is built
    // from the host's id, not from its place in the list.
    NORVANE_AWAIT(m_store->toggle(m_store->hosts().at(0)));
    NORVANE_AWAIT(m_store->deleteHost(m_store->hosts().at(1)));
    // Host 1 is still first after host 2 was deleted. The copy is taken after the toggle, so the
    // update starts from the host as the store holds it now.
    ProxyHost edited = m_store->hosts().at(0);
    edited.forwardPort = 9000;
    NORVANE_AWAIT(m_store->save(edited, false));
    QVERIFY(m_store->error().isEmpty());

    const QList<RecordedRequest>& requests = m_fake->requests();
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests[0].method + ' ' + requests[0].path().toUtf8(),
             QByteArray("POST /api/nginx/proxy-hosts/1/disable"));
    QCOMPARE(requests[1].method + ' ' + requests[1].path().toUtf8(), QByteArray("DELETE /api/nginx/proxy-hosts/2"));
    QCOMPARE(requests[2].method + ' ' + requests[2].path().toUtf8(), QByteArray("PUT /api/nginx/proxy-hosts/1"));
    for (const RecordedRequest& request : requests) {
        QCOMPARE(request.header("Authorization"), bearer);
        QVERIFY(!request.hasHeader("Accept"));
    }
    // A toggle and a deletion send no body and therefore no content type; the update, which sends
    // the host as JSON, is the one that has it.
    QVERIFY(!requests[0].hasHeader("Content-Type"));
    QVERIFY(requests[0].body.isEmpty());
    QVERIFY(!requests[1].hasHeader("Content-Type"));
    QCOMPARE(requests[2].header("Content-Type"), QByteArray("application/json"));
}

// A row is one answer to the request for the host list and the error the store should show for it.
// The server's text is used when error.message is a string with more than spaces in it; otherwise
// the message names the HTTP status. Expired or refused sessions get a fixed text of the app
// instead.
void TestProxyTransport::statusAndBodyFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected"); // empty: any description but Qt's empty "Unknown error"

    QTest::newRow("401") << 401 << QByteArray(R"({"error":{"code":401,"message":"Token has expired"}})")
                         << sessionMessage;
    // The server's own words, exactly as written, wherever its body carries them.
    QTest::newRow("403 is not a session problem")
        << 403 << QByteArray(R"({"error":{"code":403,"message":"Permission Denied"}})")
        << QStringLiteral("Permission Denied");
    QTest::newRow("500") << 500 << QByteArray(R"({"error":{"message":"Internal Error"}})")
                         << QStringLiteral("Internal Error");
    QTest::newRow("404") << 404 << QByteArray(R"({"error":{"code":404,"message":"Not Found - /nginx/proxy-hosts"}})")
                         << QStringLiteral("Not Found - /nginx/proxy-hosts");
    QTest::newRow("404 HTML page") << 404 << QByteArray("<html><body>Not Found</body></html>") << httpMessage(404);
    QTest::newRow("500 without a message") << 500 << QByteArray(R"({"error":{"code":500}})") << httpMessage(500);
    // This row and the next two have nothing usable at error.message: an object, only spaces, or a
    // text placed one level too high. They fall back to the status message.
    QTest::newRow("message not a text") << 400 << QByteArray(R"({"error":{"message":{"text":"x"}}})")
                                        << httpMessage(400);
    QTest::newRow("message of spaces") << 400 << QByteArray(R"({"error":{"message":"   "}})") << httpMessage(400);
    QTest::newRow("message at the top level") << 400 << QByteArray(R"({"message":"Bad"})") << httpMessage(400);
    // Texts are cut at 1000 characters and get an ellipsis: of the 1500 letters sent, 1000 remain.
    QTest::newRow("a runaway message is cut")
        << 400 << QByteArray(R"({"error":{"message":")" + QByteArray(1500, 'x') + R"("}})")
        << QString(1000, QLatin1Char('x')) + QChar(0x2026);
    // Newer servers answer 400 where 401 might be expected. This row and the next must still be
    // taken as session problems, although message_i18n is an object in one and a plain string in
    // the other; an ordinary 400 such as "data must be object" keeps its own words.
    QTest::newRow("400 expired token (2.13+)")
        << 400
        << QByteArray(
               R"({"error":{"code":400,"message":"Token has expired","message_i18n":{"name":"TokenExpiredError"}}})")
        << sessionMessage;
    QTest::newRow("400 bad login (2.13+)")
        << 400
        << QByteArray(
               R"({"error":{"code":400,"message":"Invalid email or password","message_i18n":"error.invalid-auth"}})")
        << sessionMessage;
    QTest::newRow("400 other") << 400 << QByteArray(R"({"error":{"code":400,"message":"data must be object"}})")
                               << QStringLiteral("data must be object");
    // An error on a certificate path carries the server's stack: behind "Internal Error" it holds the reason
    // (certbot's lines), before the server's own frames.
    QTest::newRow("Internal Error with the reason in its stack")
        << 500
        << QByteArray(R"({"error":{"code":500,"message":"Internal Error"},"debug":{"stack":[)"
                      R"("CommandError: Saving debug log to /tmp/letsencrypt-log/letsencrypt.log",)"
                      R"("An unexpected error occurred:","Ask for help or search for solutions at x",)"
                      R"("","    at /app/lib/utils.js:16:13"],"previous":{"code":1}}})")
        << QStringLiteral("An unexpected error occurred:");
    // The \n inside the raw strings is a JSON escape, so one stack entry turns into three lines.
    // The first, which repeats the command, goes; the other two stay with their indentation. The x
    // in the last literal's delimiter is needed because its text contains a closing bracket
    // followed by a quote, which would end a plain raw string.
    QTest::newRow("Node's failed command is left out")
        << 500
        << QByteArray(R"({"error":{"message":"Internal Error"},"debug":{"stack":[)"
                      R"("Error: Command failed: certbot certonly --domains \"a.example.test\"\nSome challenges )"
                      R"(have failed.\n  Domain: a.example.test","    at ChildProcess.exithandler )"
                      R"x((node:child_process:430:5)"]}})x")
        << QStringLiteral("Some challenges have failed.\n  Domain: a.example.test");
    // Once the frames and the bare "Error" are removed nothing is left, so the server's message
    // stands.
    QTest::newRow("a stack of frames only") << 500
                                            << QByteArray(R"({"error":{"code":500,"message":"Internal Error"},)"
                                                          R"x("debug":{"stack":["Error","    at x (y.js:1:2)"]}})x")
                                            << QStringLiteral("Internal Error");
    QTest::newRow("a stack of no lines") << 500
                                         << QByteArray(R"({"error":{"message":"Internal Error"},)"
                                                       R"("debug":{"stack":null,"previous":null}})")
                                         << QStringLiteral("Internal Error");
    // The stack is not consulted when the message already says something specific.
    QTest::newRow("the message stands beside a stack")
        << 404
        << QByteArray(R"({"debug":{"stack":["Error: Not Found - 7"]},"error":{"code":404,"message":"Not Found - 7"}})")
        << QStringLiteral("Not Found - 7");
    // The prefix "CommandError: " is removed before the text is measured. 600 letters, one line
    // break and 399 more letters make 1000 characters, and the ellipsis follows.
    QTest::newRow("a runaway stack is cut")
        << 500
        << QByteArray(R"({"error":{"message":"Internal Error"},"debug":{"stack":["CommandError: )"
                      + QByteArray(600, 'x') + R"(",")" + QByteArray(600, 'y') + R"("]}})")
        << QString(600, QLatin1Char('x')) + u'\n' + QString(399, QLatin1Char('y')) + QChar(0x2026);
    QTest::newRow("400 without body") << 400 << QByteArray() << httpMessage(400);
    // A redirect that names no target cannot be followed, so it is reported like any other failed
    // status.
    QTest::newRow("302 without location") << 302 << QByteArray() << httpMessage(302);
    // From here on the status is a success but the body is not a list. The text must then describe
    // the unreadable answer, not the HTTP status.
    QTest::newRow("204 empty list") << 204 << QByteArray() << QString();
    QTest::newRow("200 not JSON") << 200 << QByteArray("<html>login</html>") << QString();
    QTest::newRow("200 an object") << 200 << QByteArray(R"({"hosts":[]})") << QString();
}

void TestProxyTransport::statusAndBodyFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    connectStore();
    const QList<ProxyHost> hosts = m_store->hosts();
    const QDateTime synced = m_store->lastSynced();
    // The server now has one host more than the store, so a store that still shows the old two has
    // not taken anything from this refresh.
    m_fake->addHost(serverHost(3, QStringLiteral("c.example.test"), true));
    // Replaces the answer to the host list alone. One failed list is enough for the refresh to
    // fail as a whole.
    m_fake->setResponse("GET", QStringLiteral("nginx/proxy-hosts"), CannedResponse{ status, body, {} });

    NORVANE_AWAIT(m_store->refresh());
    if (expected.isEmpty()) {
        QVERIFY(!m_store->error().isEmpty());
        QVERIFY(m_store->error() != QLatin1StringView("Unknown error"));
        QVERIFY(!m_store->error().startsWith(QLatin1StringView("The server returned HTTP")));
    } else {
        QCOMPARE(m_store->error(), expected);
    }
    QCOMPARE(m_store->hosts(), hosts);
    // The time of the last sync must not move when a refresh fails, or old hosts would pass for
    // current ones.
    QCOMPARE(m_store->lastSynced(), synced);
    QVERIFY(!m_store->isBusy());
}

// Versions are passed as plain integers and turned back into the enum in the test. The 2.11 rows
// distinguish an unknown user from a wrong password, whereas the 2.15 rows expect the same words
// for both.
void TestProxyTransport::loginRefusals_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("expected");
    const QString admin = QStringLiteral("admin@example.com");
    const QString stranger = QStringLiteral("nobody@example.com");
    // A login typed just now is refused in the server's own words, as its web UI shows them.
    QTest::newRow("2.11 wrong password") << int(FakeProxyManager::Version::V2_11) << admin
                                         << QStringLiteral("Invalid password");
    QTest::newRow("2.11 unknown user") << int(FakeProxyManager::Version::V2_11) << stranger
                                       << QStringLiteral("No relevant user found");
    QTest::newRow("2.12 wrong password") << int(FakeProxyManager::Version::V2_12) << admin
                                         << QStringLiteral("Invalid email or password");
    QTest::newRow("2.15 wrong password") << int(FakeProxyManager::Version::V2_15) << admin
                                         << QStringLiteral("Invalid email or password");
    QTest::newRow("2.15 unknown user") << int(FakeProxyManager::Version::V2_15) << stranger
                                       << QStringLiteral("Invalid email or password");
    // A validation failure of the login body is an ordinary 400, in the server's words.
    QTest::newRow("2.15 empty e-mail") << int(FakeProxyManager::Version::V2_15) << QString()
                                       << QStringLiteral("data/identity must NOT have fewer than 1 characters");
}

void TestProxyTransport::loginRefusals()
{
    QFETCH(int, version);
    QFETCH(QString, email);
    QFETCH(QString, expected);
    // Must come before the login, since the version decides how the fake words its refusal.
    m_fake->setVersion(FakeProxyManager::Version(version));
    // The refusal is delivered to the caller of connect. The checks below show that the store's
    // own error stays empty and demo mode goes on.
    QCOMPARE(failureOf(m_store->connect(m_fake->apiUrl(), email, QStringLiteral("wrong"), false)), expected);
    // A refused login ends the attempt: no second try, and no list is asked for without a token.
    QCOMPARE(m_fake->requests().size(), 1);
    QVERIFY(m_store->isDemo());
    QVERIFY(m_store->error().isEmpty());
}

void TestProxyTransport::emptyAnswerIsNoConfirmation()
{
    // A 204 passes the transport as an empty body; a toggle wants the server's `true` and is not confirmed.
    connectStore();
    m_fake->setResponse("POST", QStringLiteral("nginx/proxy-hosts/2/enable"), CannedResponse{ 204, {}, {} });
    NORVANE_AWAIT(m_store->toggle(m_store->hosts().at(1)));
    // Compares the start of the text and prints the whole of it on failure.
    QVERIFY2(m_store->error().startsWith(QStringLiteral("The data couldn’t be read because it isn’t valid JSON")),
             qPrintable(m_store->error()));
    QCOMPARE(m_store->hosts().at(1).enabled, false);
    // An unconfirmed toggle is not sent again.
    QCOMPARE(m_fake->requestsTo("POST", QStringLiteral("nginx/proxy-hosts/2/enable")).size(), 1);
    QCOMPARE(m_store->activity().size(), 1); // "Connected to server" alone
}

void TestProxyTransport::refusedConnectionPassesPlatformText()
{
    // Listening on port 0 lets the system pick a free port. Closing the probe leaves that port
    // without a listener, so the connection is refused at once.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    const QString message
        = failureOf(m_store->connect(QStringLiteral("http://127.0.0.1:%1").arg(port),
                                     QStringLiteral("admin@example.com"), QStringLiteral("changeme"), false));
    QCOMPARE(message, QStringLiteral("Connection refused"));
    QVERIFY(m_store->isDemo());
    QVERIFY(!m_store->isBusy());
}

void TestProxyTransport::droppedConnectionPassesPlatformText()
{
    connectStore();
    CannedResponse hangUp;
    // Makes the fake drop the connection instead of answering, so there is no HTTP status to
    // report.
    hangUp.hangUp = true;
    m_fake->setResponse("DELETE", QStringLiteral("nginx/proxy-hosts/1"), hangUp);
    const QList<ProxyHost> hosts = m_store->hosts();
    NORVANE_AWAIT(m_store->deleteHost(hosts.at(0)));
    QVERIFY(!m_store->error().isEmpty());
    // The platform's wording is not pinned down. The test rules out an empty text, Qt's catch-all
    // text and a message about a status that was never received.
    QVERIFY(m_store->error() != QLatin1StringView("Unknown error"));
    QVERIFY(!m_store->error().startsWith(QLatin1StringView("The server returned")));
    // A deletion that was not confirmed leaves the host in the list, and the log keeps its one
    // entry from connecting.
    QCOMPARE(m_store->hosts(), hosts);
    QCOMPARE(m_store->activity().size(), 1);
}

void TestProxyTransport::tlsFailurePassesPlatformText()
{
    // A server that answers a TLS greeting with plain HTTP: the handshake fails.
    QTcpServer plain;
    QVERIFY(plain.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
        // One signal may stand for several waiting connections, so the loop takes them until none
        // is left. The sockets are children of the server object and go with it at the end of the
        // test.
        while (QTcpSocket* socket = plain.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
            });
        }
    });
    const QString message
        = failureOf(m_store->connect(QStringLiteral("https://127.0.0.1:%1").arg(plain.serverPort()),
                                     QStringLiteral("admin@example.com"), QStringLiteral("changeme"), false));
    // What follows this prefix depends on the TLS library, so it is not compared.
    QVERIFY2(message.startsWith(QLatin1StringView("SSL handshake failed")), qPrintable(message));
    QVERIFY(m_store->isDemo());
}

void TestProxyTransport::silentServerTimesOut()
{
    // Set before connecting, because the login is the request that has to time out.
    m_store->setRequestTimeout(std::chrono::milliseconds(300));
    m_fake->setSilent(true);
    const QString message = failureOf(
        m_store->connect(m_fake->baseURL(), QStringLiteral("admin@example.com"), QStringLiteral("changeme"), false));
    QCOMPARE(message, QStringLiteral("The request timed out."));
    // The request did reach the server and was not repeated after the timeout.
    QCOMPARE(m_fake->requests().size(), 1);
    QVERIFY(m_store->isDemo());
    QVERIFY(!m_store->isBusy());
    // A failed connect leaves no server address behind in the store.
    QVERIFY(m_store->baseURL().isEmpty());
}

void TestProxyTransport::slowServerStillAnswers()
{
    // Only silence counts against the timeout, not a late answer.
    m_store->setRequestTimeout(std::chrono::milliseconds(2000));
    // Well below the timeout of 2000 ms, even though the login and the lists are answered one
    // after the other.
    m_fake->setDelay(std::chrono::milliseconds(100));
    NORVANE_AWAIT(
        m_store->connect(m_fake->baseURL(), QStringLiteral("admin@example.com"), QStringLiteral("changeme"), false));
    QVERIFY(!m_store->isDemo());
}

// The three rows change one part of the address each: port, host name or scheme. Any one of them
// is enough for the redirect to be refused.
void TestProxyTransport::loginRedirectElsewhereIsRefused_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("otherPort");
    QTest::addColumn<QString>("scheme");
    // "localhost" reaches the same fake; the other port is a second fake that must see nothing.
    QTest::newRow("another port of the same host") << QStringLiteral("127.0.0.1") << true << QStringLiteral("http");
    QTest::newRow("another name of the same server") << QStringLiteral("localhost") << false << QStringLiteral("http");
    QTest::newRow("the same port under https") << QStringLiteral("127.0.0.1") << false << QStringLiteral("https");
}

void TestProxyTransport::loginRedirectElsewhereIsRefused()
{
    QFETCH(QString, host);
    QFETCH(bool, otherPort);
    QFETCH(QString, scheme);
    // Started in all rows but named as the target in the first one only. In the others it simply
    // has to stay without requests.
    FakeProxyManager other;
    QVERIFY(other.start());
    const quint16 port = otherPort ? other.port() : m_fake->port();
    const QByteArray elsewhere = QStringLiteral("%1://%2:%3/api/tokens").arg(scheme, host).arg(port).toUtf8();
    // A 307 asks for the same method and body again, so following it would send the e-mail and
    // password to the other address.
    m_fake->setResponse("POST", QStringLiteral("tokens"), CannedResponse{ 307, {}, { { "Location", elsewhere } } });
    const QString message = failureOf(
        m_store->connect(m_fake->baseURL(), QStringLiteral("admin@example.com"), QStringLiteral("changeme"), false));
    // The redirect that was not followed shows up as its own status.
    QCOMPARE(message, httpMessage(307));
    QCOMPARE(m_fake->requests().size(), 1);
    QVERIFY(other.requests().isEmpty());
    QVERIFY(m_store->isDemo());
}

void TestProxyTransport::sameHostRedirectIsFollowed()
{
    connectStore();
    m_fake->addHost(serverHost(3, QStringLiteral("c.example.test"), true));
    CannedResponse moved{ 307, {}, { { "Location", m_fake->apiUrl().toUtf8() + "/nginx/proxy-hosts" } } };
    // The redirect is given a single time. The repeated request then gets the fake's real list,
    // which has three hosts.
    moved.once = true;
    m_fake->setResponse("GET", QStringLiteral("nginx/proxy-hosts"), moved);
    NORVANE_AWAIT(m_store->refresh());
    QVERIFY2(m_store->error().isEmpty(), qPrintable(m_store->error()));
    QCOMPARE(m_store->hosts().size(), 3);
    const QList<RecordedRequest> lists = m_fake->requestsTo("GET", QStringLiteral("nginx/proxy-hosts"));
    QCOMPARE(lists.size(), 2);
    // Staying on the same host and port, the second request carries the same token as the first.
    QCOMPARE(lists[1].header("Authorization"), lists[0].header("Authorization"));
}

void TestProxyTransport::redirectedCreationKeepsItsBody()
{
    connectStore();
    // A 308 keeps method and body. The target is only a path here and has to be resolved against
    // the address of the request before it can be followed.
    CannedResponse moved{ 308, {}, { { "Location", "/api/nginx/proxy-hosts" } } };
    moved.once = true;
    m_fake->setResponse("POST", QStringLiteral("nginx/proxy-hosts"), moved);
    NORVANE_AWAIT(m_store->save(serverHost(0, QStringLiteral("c.example.test"), true), true));
    const QList<RecordedRequest> posts = m_fake->requestsTo("POST", QStringLiteral("nginx/proxy-hosts"));
    QCOMPARE(posts.size(), 2);
    QCOMPARE(posts[1].body, posts[0].body);
    QCOMPARE(posts[1].header("Content-Type"), QByteArray("application/json"));
    // The redirected first POST created nothing, so two requests lead to one new host.
    QCOMPARE(m_fake->hostObjects().size(), 3); // created once
    QCOMPARE(m_store->hosts().size(), 3);
}

void TestProxyTransport::redirectLoopEnds()
{
    connectStore();
    // Not limited to one use, so the path keeps redirecting to itself.
    m_fake->setResponse("GET", QStringLiteral("nginx/proxy-hosts"),
                        CannedResponse{ 302, {}, { { "Location", "/api/nginx/proxy-hosts" } } });
    NORVANE_AWAIT(m_store->refresh());
    QCOMPARE(m_store->error(), httpMessage(302));
    // The original request plus ten followed redirects. The eleventh 302 is not followed but
    // reported as the error.
    QCOMPARE(m_fake->requestsTo("GET", QStringLiteral("nginx/proxy-hosts")).size(), 11);
}

// A redirect passes when scheme, host and port are all the same; the path may differ. Host names
// are compared without regard to case, and a missing port counts as the scheme's default, so https
// with :443 equals https without a port.
void TestProxyTransport::safeRedirect_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("safe");
    const QString from = QStringLiteral("https://npm.home.arpa/api/tokens");
    QTest::newRow("same host and path") << from << QStringLiteral("https://npm.home.arpa/api/v2/tokens") << true;
    QTest::newRow("host case differs") << from << QStringLiteral("https://NPM.home.arpa/api/tokens") << true;
    QTest::newRow("default port written out") << from << QStringLiteral("https://npm.home.arpa:443/api") << true;
    QTest::newRow("default port left out")
        << QStringLiteral("http://npm.home.arpa:80/api") << QStringLiteral("http://npm.home.arpa/api/") << true;
    QTest::newRow("plain http stays") << QStringLiteral("http://10.0.0.2:81/api")
                                      << QStringLiteral("http://10.0.0.2:81/api/") << true;
    QTest::newRow("other port, same host") << from << QStringLiteral("https://npm.home.arpa:8443/api") << false;
    QTest::newRow("other port, plain http")
        << QStringLiteral("http://10.0.0.2:81/api") << QStringLiteral("http://10.0.0.2:82/api") << false;
    // Refused although https is the stronger scheme: both the scheme and the default port (80
    // against 443) differ.
    QTest::newRow("upgrade to https") << QStringLiteral("http://npm.home.arpa/api")
                                      << QStringLiteral("https://npm.home.arpa/api") << false;
    QTest::newRow("downgrade to http") << from << QStringLiteral("http://npm.home.arpa/api/tokens") << false;
    QTest::newRow("other host") << from << QStringLiteral("https://evil.example/api/tokens") << false;
    QTest::newRow("subdomain") << from << QStringLiteral("https://x.npm.home.arpa/api/tokens") << false;
    QTest::newRow("other scheme") << from << QStringLiteral("ftp://npm.home.arpa/api") << false;
    // A bare path has no scheme or host to compare, so the caller must resolve it first.
    QTest::newRow("relative") << from << QStringLiteral("/api/tokens") << false;
}

void TestProxyTransport::safeRedirect()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, safe);
    QCOMPARE(isSafeRedirect(QUrl(from), QUrl(to)), safe);
}

void TestProxyTransport::listsTravelCompressed_data()
{
    QTest::addColumn<int>("hosts"); // of the form of test::hostList215, or the fake's own two when 0
    QTest::newRow("the server's own lists") << 0;
    // Over 10 MB and compressed more than 40-fold, which Qt's own decompression refuses as a bomb.
    QTest::newRow("30,000 hosts") << 30000;
}

void TestProxyTransport::listsTravelCompressed()
{
    QFETCH(int, hosts);
    // Switched on before connecting, so the lists read at login already arrive compressed and not
    // just those of the refresh.
    m_fake->setCompressing(true);
    if (hosts > 0)
        m_fake->setResponse("GET", QStringLiteral("nginx/proxy-hosts"),
                            CannedResponse{ 200, test::hostList215(hosts) });
    connectStore();
    QCOMPARE(m_store->hosts().size(), hosts > 0 ? hosts : 2);
    // The hosts are numbered from the list's size downwards at its end: with 30000 hosts the last
    // domain is svc-30000.lab.example.net. Seeing it shows that the list was read through to its
    // end.
    if (hosts > 0)
        QCOMPARE(m_store->hosts().last().domain(), QStringLiteral("svc-%1.lab.example.net").arg(hosts));
    QCOMPARE(m_store->certificates().size(), 0);

    m_fake->clearRequests();
    NORVANE_AWAIT(m_store->refresh());
    QVERIFY2(m_store->error().isEmpty(), qPrintable(m_store->error()));
    QCOMPARE(m_fake->requests().size(), 2);
    // Qt decompresses answers by itself only when the application does not set this header, so
    // with it set the store has to unpack the body on its own.
    for (const RecordedRequest& request : m_fake->requests())
        QCOMPARE(request.header("Accept-Encoding"), QByteArray("gzip"));
    QCOMPARE(m_store->hosts().size(), hosts > 0 ? hosts : 2);
}

void TestProxyTransport::listGrowingPastTheCapIsRefused()
{
    connectStore();
    const QList<ProxyHost> before = m_store->hosts();
    // 1 MB on the wire, past the cap of a list once decompressed; it is not decompressed further.
    const QByteArray zeros(1 << 20, ' ');
    CannedResponse bomb{ 200,
                         test::gzipped(zeros, (ProxyTransport::maxListBytes >> 20) + 8),
                         { { "Content-Encoding", "gzip" } } };
    // Confirms that the compressed body is under 1 MB, so what gets refused is the size after
    // decompression and not the size received.
    QVERIFY(bomb.body.size() < (1 << 20));
    m_fake->setResponse("GET", QStringLiteral("nginx/proxy-hosts"), bomb);
    NORVANE_AWAIT(m_store->refresh());
    QCOMPARE(m_store->error(), QStringLiteral("The server's answer is larger than 200 MB and was not read."));
    // The refused answer replaces nothing; the hosts read at login stay.
    QCOMPARE(m_store->hosts(), before);
}

// Expected output and failure exclude each other: a row with a failure text expects no bytes at
// all, even if part of the body could be unpacked.
void TestProxyTransport::inflate_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected"); // empty when it fails
    QTest::addColumn<QString>("failure");
    const QString broken = QStringLiteral("The server's answer could not be decompressed.");
    const QString tooLarge = QStringLiteral("The server's answer is larger than 1 MB and was not read.");
    const QByteArray json = R"([{"id":1,"name":"é"}])";
    const QByteArray full(1 << 20, 'x');
    QByteArray corrupt = test::gzipped(json.repeated(50));
    // XOR with a value other than zero is certain to change the byte, here one in the middle of
    // the compressed stream.
    corrupt[corrupt.size() / 2] = char(corrupt[corrupt.size() / 2] ^ 0x5a);
    QByteArray lyingSmall = test::gzipped(full);
    // The last four bytes of a gzip member hold the unpacked size, lowest byte first. They are cut
    // off and replaced by 10 00 00 00, which is 16, while the data unpacks to 1,048,576 bytes. The
    // length is given explicitly because the literal contains zero bytes.
    lyingSmall.chop(4);
    lyingSmall += QByteArray("\x10\0\0\0", 4); // says 16 bytes
    QByteArray lyingLarge = test::gzipped(json);
    lyingLarge.chop(4);
    // Claims 4,294,967,295 bytes for a very short text. The expected failure is "could not be
    // decompressed" and not "too large", so the claimed size alone must not decide.
    lyingLarge += QByteArray("\xff\xff\xff\xff", 4);

    // A body that does not start with the gzip magic is handed back as it is, the empty one
    // included.
    QTest::newRow("not compressed") << json << json << QString();
    QTest::newRow("empty, not compressed") << QByteArray() << QByteArray() << QString();
    QTest::newRow("compressed") << test::gzipped(json) << json << QString();
    // gzip allows several members in a row, and their contents are joined: one copy and three
    // copies make four.
    QTest::newRow("two members") << QByteArray(test::gzipped(json) + test::gzipped(json.repeated(3)))
                                 << json.repeated(4) << QString();
    // The cap itself is still allowed: 1,048,576 bytes pass, and the next row fails with one more.
    QTest::newRow("exactly the cap") << test::gzipped(full) << full << QString();
    QTest::newRow("one byte past the cap") << test::gzipped(QByteArray(full + 'x')) << QByteArray() << tooLarge;
    QTest::newRow("size trailer too small") << lyingSmall << QByteArray() << broken;
    QTest::newRow("size trailer too large") << lyingLarge << QByteArray() << broken;
    QTest::newRow("cut short") << test::gzipped(full).chopped(100) << QByteArray() << broken;
    QTest::newRow("a byte changed") << corrupt << QByteArray() << broken;
    // The two magic bytes mark the body as gzip, so it must fail as a broken stream and not pass
    // as uncompressed text.
    QTest::newRow("only the magic") << QByteArray("\x1f\x8b") << QByteArray() << broken;
    // Bytes after a complete member have to form another member; otherwise the whole answer is
    // rejected, including the part that was read correctly.
    QTest::newRow("garbage after a member") << QByteArray(test::gzipped(json) + "trailing") << QByteArray() << broken;
}

void TestProxyTransport::inflate()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    QFETCH(QString, failure);
    QByteArray result;
    QString message;
    try {
        // The cap of 1 << 20 bytes is the "1 MB" in the expected message. When the call throws,
        // result stays empty, and that is what the last comparison expects of the failing rows.
        result = ProxyTransport::inflate(body, 1 << 20);
    } catch (const ServiceError& error) {
        message = error.message();
    }
    QCOMPARE(message, failure);
    QCOMPARE(result, expected);
}

// Provides the core application whose event loop drives the sockets of the store and the fake
// server, which run in this one process.
QTEST_GUILESS_MAIN(TestProxyTransport)
#include "tst_proxytransport.moc"
