// The one HTTP exchange under both transports: an answer that never ends, chunked or with neither length nor
// chunks, is read no further than the transport's cap and the read-ahead, and then the client closes. What the
// server managed to hand out on the way is counted on the server, so the bound covers every buffer between.

#include "common/httpsession.h"
#include "fakegateway.h"
#include "fakeproxymanager.h"
#include "proxy/proxytransport.h"
#include "taskresult.h"
#include "unifi/unifisession.h"
#include "unifi/unifitransport.h"

#include <QFile>
#include <QTest>

using namespace norvane;
using namespace norvane::test;
using Endless = CannedResponse::Endless;

namespace {

enum class Side
{
    Proxy,
    Gateway,
};

// The largest size the kernel lets a TCP buffer grow to (the last of tcp_rmem's or tcp_wmem's three numbers).
qint64 largestTcpBuffer(const char* path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return qint64(6) << 20;
    const QList<QByteArray> sizes = file.readAll().simplified().split(' ');
    bool ok = false;
    const qint64 largest = sizes.isEmpty() ? 0 : sizes.last().toLongLong(&ok);
    return ok ? largest : qint64(6) << 20;
}

// What may pass the cap before the client has stopped reading: its 1 MB read-ahead, the fake's own 1 MB of
// socket buffer, and the kernel's buffers on the loopback, which it grows for a reader as fast as this one up
// to the machine's limits (32 MB for a receiver on some machines). None of it beyond the read-ahead is held
// by the client; a client that never stopped would take the fake's whole gigabyte.
qint64 slackBytes()
{
    return largestTcpBuffer("/proc/sys/net/ipv4/tcp_rmem") + largestTcpBuffer("/proc/sys/net/ipv4/tcp_wmem")
        + (qint64(4) << 20);
}

} // namespace

Q_DECLARE_METATYPE(Side)
Q_DECLARE_METATYPE(Endless)

class TestHttpExchange : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endlessAnswerStopsAtTheCap_data()
    {
        QTest::addColumn<Side>("side");
        QTest::addColumn<Endless>("framing");
        QTest::newRow("proxy manager, chunked") << Side::Proxy << Endless::Chunked;
        QTest::newRow("proxy manager, without a length") << Side::Proxy << Endless::Unframed;
        QTest::newRow("gateway, chunked") << Side::Gateway << Endless::Chunked;
        QTest::newRow("gateway, without a length") << Side::Gateway << Endless::Unframed;
    }

    void endlessAnswerStopsAtTheCap()
    {
        QFETCH(Side, side);
        QFETCH(Endless, framing);
        CannedResponse endless;
        endless.endless = framing;

        QString failure;
        qint64 streamed = 0;
        qint64 cap = 0;
        if (side == Side::Proxy) {
            FakeProxyManager fake;
            QVERIFY(fake.start());
            fake.setResponse("GET", QStringLiteral("nginx/proxy-hosts"), endless);
            auto run = [](QString base) -> QCoro::Task<> {
                co_await ProxyTransport::request(QStringLiteral("nginx/proxy-hosts"), "GET", std::nullopt, base,
                                                 QStringLiteral("token"), std::make_shared<HttpSession>());
            };
            failure = failureOf(run(fake.apiUrl()));
            QTRY_COMPARE(fake.openStreams(), 0);
            streamed = fake.streamedBytes();
            cap = ProxyTransport::maxResponseBytes;
            QCOMPARE(failure, QStringLiteral("The server's answer is larger than 32 MB and was not read."));
        } else {
            FakeGateway gateway;
            QVERIFY(gateway.start());
            gateway.setResponse("GET", FakeGateway::apiPrefix + QByteArray("sites"), endless);
            auto run = [](QString base, QString key) -> QCoro::Task<> {
                co_await UniFiTransport::request(QStringLiteral("sites"), "GET", std::nullopt, base, key,
                                                 std::make_shared<UniFiSession>(QStringLiteral("127.0.0.1"), true));
            };
            failure = failureOf(run(gateway.baseURL(), gateway.apiKey()));
            QTRY_COMPARE(gateway.openStreams(), 0);
            streamed = gateway.streamedBytes();
            cap = UniFiTransport::maxResponseBytes;
            QCOMPARE(failure, QStringLiteral("The gateway's answer is larger than 16 MB and was not read."));
        }
        QVERIFY2(streamed > cap, "the answer was refused before it reached the cap");
        QVERIFY2(streamed <= cap + slackBytes(), qPrintable(QString::number(streamed - cap)));
    }
};

QTEST_GUILESS_MAIN(TestHttpExchange)
#include "tst_httpexchange.moc"
