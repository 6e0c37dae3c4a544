// Servers that misbehave on purpose, against each of the five operations that talk to one: whatever goes
// wrong, the user reads one clear message and the store (lists, demo state, log, settings file) is exactly
// as it was before, with the busy flag down.

#include "fakeproxymanager.h"
#include "proxy/proxystore.h"
#include "proxytestsupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace norvane;
using norvane::test::CannedResponse;
using norvane::test::FakeProxyManager;
using norvane::test::httpMessage;
using norvane::test::serverHost;

namespace {

enum class Operation
{
    Connect,
    Refresh,
    Toggle,
    Delete,
    Save,
};

enum class Fault
{
    Refused,
    ResetMidBody,
    TruncatedJson,
    HtmlPage,
    OtherShape,
    EmptyBody,
    FalseAnswer,
    Silent,
    Huge,
    RedirectLoop,
};

const QString invalidJson = QStringLiteral("The data couldn’t be read because it isn’t valid JSON");

// About 100 MB of hosts in the server's list form.
QByteArray hugeHostList()
{
    QByteArray one = QJsonDocument(serverHost(1, QStringLiteral("bulk.example.test"), true).toJson(KeyForm::SnakeCase))
                         .toJson(QJsonDocument::Compact);
    const qsizetype count = (100 * 1024 * 1024) / (one.size() + 1) + 1;
    QByteArray list;
    list.reserve(count * (one.size() + 1) + 2);
    list += '[';
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0)
            list += ',';
        list += one;
    }
    list += ']';
    return list;
}

// What a failed operation must leave exactly as it was.
struct Snapshot
{
    QList<ProxyHost> hosts;
    QList<ProxyCertificate> certificates;
    QStringList activity;
    bool isDemo = true;
    QString baseURL;
    QString serverName;
    QDateTime lastSynced;
    bool settingsExist = false;
    QByteArray settingsBytes;

    static Snapshot of(const ProxyStore& store, const QString& settingsPath)
    {
        Snapshot s;
        s.hosts = store.hosts();
        s.certificates = store.certificates();
        for (const ActivityEntry& entry : store.activity())
            s.activity << entry.title + u'|' + entry.detail + u'|' + entry.id.toString();
        s.isDemo = store.isDemo();
        s.baseURL = store.baseURL();
        s.serverName = store.serverName();
        s.lastSynced = store.lastSynced();
        QFile file(settingsPath);
        s.settingsExist = file.exists();
        if (file.open(QIODevice::ReadOnly))
            s.settingsBytes = file.readAll();
        return s;
    }
};

} // namespace

Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Fault)

class TestProxyFaults : public test::ProxyStoreTest
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void faultLeavesStateAsBefore_data();
    void faultLeavesStateAsBefore();
    void hugeAnswerWithoutLengthIsCut();
    void listPastTheCapOfOtherAnswersIsRead();
};

void TestProxyFaults::init()
{
    QVERIFY(openFixture());
    m_fake->addHost(serverHost(1, QStringLiteral("a.example.test"), true));
    m_fake->addHost(serverHost(2, QStringLiteral("b.example.test"), false));
    m_fake->addCertificate(QStringLiteral("home"), { QStringLiteral("*.example.test") }, QStringLiteral("letsencrypt"),
                           QStringLiteral("2027-01-01 00:00:00"));
    makeStore();
}

void TestProxyFaults::cleanup()
{
    closeFixture();
}

void TestProxyFaults::faultLeavesStateAsBefore_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("expected"); // the message, or its beginning when it ends in "…"

    const QString refused = QStringLiteral("Connection refused");
    const QString closed = QStringLiteral("Connection closed");
    const QString timedOut = QStringLiteral("The request timed out.");
    const QString tooLarge = QStringLiteral("The server's answer is larger than 32 MB and was not read.");
    const QString listTooLarge = QStringLiteral("The server's answer is larger than 200 MB and was not read.");
    const QString notList = QStringLiteral("The data couldn’t be read because it is not a list.");
    const QString notTrue = QStringLiteral("The data couldn’t be read because it is not “true”.");
    const QString prefixOfInvalid = invalidJson + u'\u2026';

    struct Name
    {
        Operation operation;
        const char* name;
    };
    const Name operations[] = { { Operation::Connect, "connect" },
                                { Operation::Refresh, "refresh" },
                                { Operation::Toggle, "toggle" },
                                { Operation::Delete, "deleteHost" },
                                { Operation::Save, "save" } };
    for (const auto& [operation, name] : operations) {
        const auto row = [&](const char* fault) -> QTestData& { return QTest::addRow("%s: %s", name, fault); };
        row("connection refused") << operation << Fault::Refused << refused;
        row("reset in the middle of the body") << operation << Fault::ResetMidBody << closed;
        row("accepts and never answers") << operation << Fault::Silent << timedOut;
        // A list may be larger than any other answer, though not without end.
        const bool list = operation == Operation::Connect || operation == Operation::Refresh;
        row("answer past the cap") << operation << Fault::Huge << (list ? listTooLarge : tooLarge);
        // 307 keeps the method, so every operation loops on its own request.
        row("redirect loop") << operation << Fault::RedirectLoop << httpMessage(307);
        // Toggle and delete are confirmed at once only by the server's JSON `true`: after a captive portal's
        // page, an empty answer or any other JSON the host is read back, which finds it unchanged here (the fault
        // answered in the server's place), so it stays as it was and the answer's fault is told.
        if (operation == Operation::Toggle || operation == Operation::Delete) {
            row("truncated answer") << operation << Fault::TruncatedJson << prefixOfInvalid;
            row("HTML page with 200") << operation << Fault::HtmlPage << prefixOfInvalid;
            row("empty answer") << operation << Fault::EmptyBody << prefixOfInvalid;
            row("another JSON shape") << operation << Fault::OtherShape << notTrue;
            row("false") << operation << Fault::FalseAnswer << notTrue;
            continue;
        }
        row("truncated JSON") << operation << Fault::TruncatedJson << prefixOfInvalid;
        row("HTML page with 200") << operation << Fault::HtmlPage << prefixOfInvalid;
        row("another JSON shape")
            << operation << Fault::OtherShape
            << (list ? notList : QStringLiteral("The data couldn’t be read because the value “id” is missing."));
    }
}

void TestProxyFaults::faultLeavesStateAsBefore()
{
    QFETCH(Operation, operation);
    QFETCH(Fault, fault);
    QFETCH(QString, expected);

    const QString email = QStringLiteral("admin@example.com");
    const QString password = QStringLiteral("changeme");
    if (operation != Operation::Connect) {
        NORVANE_AWAIT(m_store->connect(m_fake->baseURL(), email, password, false));
        QVERIFY(!m_store->isDemo());
    } else {
        // A demo change first, so the settings file has something to keep.
        NORVANE_AWAIT(m_store->toggle(m_store->hosts().at(0)));
    }
    const ProxyHost first = m_store->hosts().at(0);
    QCOMPARE(first.id, operation == Operation::Connect ? first.id : qint64(1));

    // The request the fault answers.
    QByteArray method = "GET";
    QString path = QStringLiteral("nginx/proxy-hosts");
    if (operation == Operation::Toggle) {
        method = "POST";
        path = QStringLiteral("nginx/proxy-hosts/1/disable");
    } else if (operation == Operation::Delete) {
        method = "DELETE";
        path = QStringLiteral("nginx/proxy-hosts/1");
    } else if (operation == Operation::Save) {
        method = "PUT";
        path = QStringLiteral("nginx/proxy-hosts/1");
    }

    const QByteArray validList
        = R"([{"id":3,"domain_names":["c.example.test"],"forward_host":"x","forward_port":80,)"
          R"("forward_scheme":"http","certificate_id":0,"ssl_forced":false,"http2_support":false,)"
          R"("block_exploits":false,"allow_websocket_upgrade":false,"enabled":true,)"
          R"("access_list_id":0,"advanced_config":""}])";
    const bool confirmedByTrue = operation == Operation::Toggle || operation == Operation::Delete;
    QByteArray validBody = operation == Operation::Save ? validList.mid(1, validList.size() - 2) : validList;
    if (confirmedByTrue)
        validBody = "true";
    CannedResponse canned;
    switch (fault) {
    case Fault::Refused:
        m_fake->stop();
        break;
    case Fault::ResetMidBody:
        canned.body = validBody;
        canned.cutAfter = validBody.size() / 2;
        break;
    case Fault::TruncatedJson:
        canned.body = validBody.left(validBody.size() / 2);
        break;
    case Fault::HtmlPage:
        canned.body = "<!DOCTYPE html><html><head><title>Sign in</title></head><body>Portal</body></html>";
        canned.headers = { { "Content-Type", "text/html; charset=utf-8" } };
        break;
    case Fault::OtherShape:
        if (confirmedByTrue)
            canned.body = R"({"result":true})";
        else
            canned.body = operation == Operation::Save ? QByteArray(R"({"result":"saved"})")
                                                       : QByteArray(R"({"data":)" + validList + '}');
        break;
    case Fault::EmptyBody:
        break;
    case Fault::FalseAnswer:
        canned.body = "false";
        break;
    case Fault::Silent:
        canned.silent = true;
        m_store->setRequestTimeout(std::chrono::milliseconds(300));
        break;
    case Fault::Huge:
        // The lists' cap is too large to hold an answer past it here: a list streams until the cap stops it.
        if (method == "GET")
            canned.endless = CannedResponse::Endless::Chunked;
        else
            canned.body = hugeHostList();
        break;
    case Fault::RedirectLoop:
        canned.status = 307;
        canned.headers = { { "Location", "/api/" + path.toUtf8() } };
        break;
    }
    if (fault != Fault::Refused)
        m_fake->setResponse(method, path, canned);

    const Snapshot before = Snapshot::of(*m_store, settingsPath());
    QSignalSpy errors(m_store.get(), &ProxyStore::errorChanged);
    QSignalSpy busy(m_store.get(), &ProxyStore::isBusyChanged);

    QString thrown;
    switch (operation) {
    case Operation::Connect:
        thrown = test::failureOf(m_store->connect(m_fake->baseURL(), email, password, true));
        break;
    case Operation::Refresh:
        thrown = test::failureOf(m_store->refresh());
        break;
    case Operation::Toggle:
        thrown = test::failureOf(m_store->toggle(first));
        break;
    case Operation::Delete:
        thrown = test::failureOf(m_store->deleteHost(first));
        break;
    case Operation::Save: {
        ProxyHost edited = first;
        edited.forwardPort = 9090;
        thrown = test::failureOf(m_store->save(edited, false));
        break;
    }
    }

    // One message, in the one place the operation reports to.
    const bool throws = operation == Operation::Connect || operation == Operation::Save;
    QString message;
    if (throws) {
        QVERIFY2(!thrown.isEmpty(), "the operation reported success");
        QVERIFY(m_store->error().isEmpty());
        QCOMPARE(errors.size(), 0);
        message = thrown;
    } else {
        QVERIFY2(thrown.isEmpty(), qPrintable(thrown));
        QCOMPARE(errors.size(), 1);
        message = m_store->error();
    }
    if (expected.endsWith(u'\u2026'))
        QVERIFY2(message.startsWith(expected.chopped(1)), qPrintable(message));
    else
        QCOMPARE(message, expected);

    const Snapshot after = Snapshot::of(*m_store, settingsPath());
    QCOMPARE(after.hosts, before.hosts);
    QCOMPARE(after.certificates, before.certificates);
    QCOMPARE(after.activity, before.activity);
    QCOMPARE(after.isDemo, before.isDemo);
    QCOMPARE(after.baseURL, before.baseURL);
    QCOMPARE(after.serverName, before.serverName);
    QCOMPARE(after.lastSynced, before.lastSynced);
    QCOMPARE(after.settingsExist, before.settingsExist);
    QCOMPARE(after.settingsBytes, before.settingsBytes);
    QVERIFY(!m_store->isBusy());
    // Connect and refresh raise the flag and lower it again; the host changes leave it alone.
    QCOMPARE(busy.size(), operation == Operation::Connect || operation == Operation::Refresh ? 2 : 0);

    // The store is still usable: with the fault gone the same operation succeeds.
    if (fault == Fault::Refused)
        return;
    m_fake->clearResponses();
    m_store->setRequestTimeout(std::chrono::milliseconds(20000));
    m_store->clearError();
    if (operation == Operation::Connect) {
        NORVANE_AWAIT(m_store->connect(m_fake->baseURL(), email, password, false));
        QVERIFY(!m_store->isDemo());
    } else {
        NORVANE_AWAIT(m_store->refresh());
        QVERIFY2(m_store->error().isEmpty(), qPrintable(m_store->error()));
    }
}

void TestProxyFaults::hugeAnswerWithoutLengthIsCut()
{
    // No Content-Length: the answer streams until the server closes, and the cap cuts it off on the way.
    NORVANE_AWAIT(m_store->toggle(m_store->hosts().at(0)));
    const Snapshot before = Snapshot::of(*m_store, settingsPath());
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    qint64 sent = 0;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, &sent] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &sent] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n"
                          R"({"token":")");
            const QByteArray chunk(1024 * 1024, 'x');
            const auto more = [socket, chunk, &sent] {
                // Keep about a megabyte in flight until the client gives up (or 100 MB are out).
                if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < chunk.size()
                    && sent < 100 * 1024 * 1024) {
                    socket->write(chunk);
                    sent += chunk.size();
                }
            };
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
            more();
        });
    });
    const QString message
        = test::failureOf(m_store->connect(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()),
                                           QStringLiteral("admin@example.com"), QStringLiteral("changeme"), false));
    QCOMPARE(message, QStringLiteral("The server's answer is larger than 32 MB and was not read."));
    QVERIFY(sent < 100 * 1024 * 1024);
    const Snapshot after = Snapshot::of(*m_store, settingsPath());
    QCOMPARE(after.hosts, before.hosts);
    QCOMPARE(after.settingsBytes, before.settingsBytes);
    QVERIFY(m_store->isDemo());
    QVERIFY(!m_store->isBusy());
}

void TestProxyFaults::listPastTheCapOfOtherAnswersIsRead()
{
    // A list has a cap of its own, far above that of other answers: 40 MB of hosts are read in full.
    NORVANE_AWAIT(
        m_store->connect(m_fake->baseURL(), QStringLiteral("admin@example.com"), QStringLiteral("changeme"), false));
    QByteArray list = hugeHostList();
    const qsizetype stride = list.indexOf("},{") + 1; // one object and its comma
    const qsizetype count = (40 * 1024 * 1024) / stride; // 40 MB of whole objects
    list.truncate(1 + count * stride);
    list.back() = ']';
    m_fake->setResponse("GET", QStringLiteral("nginx/proxy-hosts"), CannedResponse{ 200, list, {} });
    NORVANE_AWAIT(m_store->refresh());
    QVERIFY2(m_store->error().isEmpty(), qPrintable(m_store->error()));
    QCOMPARE(m_store->hosts().size(), count);
}

QTEST_GUILESS_MAIN(TestProxyFaults)
#include "tst_proxyfaults.moc"
