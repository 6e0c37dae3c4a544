// Progress on every page: while a connect ("Connecting to <host>…"), a refresh or a site load runs, the window's status
// area shows a busy indicator with what is happening, whichever page is shown, and it goes when the work is done.

#include "common/detachedtask.h"
#include "dns/unifidnsview.h"
#include "fakegateway.h"
#include "fakeproxymanager.h"
#include "unifi/unifistore.h"
#include "widgets/busystatus.h"
#include "windowfixture.h"

#include <QJsonObject>
#include <QStatusBar>
#include <QtTest>

using namespace norvane;
using namespace norvane::test;
using namespace Qt::StringLiterals;
using norvane::test::FakeProxyManager;

// Makes short-lived busy states last long enough to be looked at. A test tells its fake server to
// hold requests, starts the work, waits until the store is busy and reads the status area on each
// page; then it lets the answers go and waits for the store to be idle. The rate limit test needs
// no hold, as the wait that the gateway asks for keeps the store busy. shownOnEveryPage returns
// the offending pages as text, so a comparison with an empty list names them on failure.
class BusyStatusTest : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();

    // On every page, the status area shows this side's work with its text, or nothing for it.
    static QStringList shownOnEveryPage(const WindowFixture& f, const char* status, const QString& text)
    {
        QStringList wrong;
        auto* item = f.child<BusyStatus>(QLatin1StringView(status));
        auto* bar = f.child<QStatusBar>(u"statusBar"_s);
        // Kept and set again at the end, so that the tour leaves the window on the page where the
        // test had it.
        const std::optional<Destination> before = f.window->destination();
        for (Destination destination : Destinations::allCases) {
            f.window->setDestination(destination);
            // The status bar is checked as well as the item, and the text has to match exactly,
            // the ellipsis character included.
            const bool shown = item->isVisible() && bar->isVisible() && item->text() == text;
            // With a text expected, a page is listed unless it shows exactly that text. For
            // "Loading hosts…" shown is true and isEmpty is false, so the page passes.
            if (shown == text.isEmpty())
                wrong << Destinations::rawValue(destination) + u": \"" + item->text() + u'"';
        }
        f.window->setDestination(before);
        return wrong;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Runs once before the first test, so each window of this class is built with the variable
        // and the keychain in place.
        qputenv("XCODE_RUNNING_FOR_PREVIEWS", "1");
        CredentialStore::setBackend(m_keychain);
    }
    void cleanupTestCase() { CredentialStore::setBackend(nullptr); }

    void proxySideConnectingAndLoadingHosts()
    {
        FakeProxyManager fake(FakeProxyManager::Version::V2_15);
        QVERIFY(fake.start());
        fake.addHost(makeHost(0, { u"server.example.com"_s }, u"10.0.0.9"_s, 9000));
        WindowFixture f;
        QVERIFY(f.exposed);
        QCOMPARE(shownOnEveryPage(f, "proxyBusyStatus", QString()), QStringList());

        // Set before the connect starts, so that its first request is already held and the busy
        // state cannot pass unseen.
        fake.setHolding(true);
        // Started without waiting for it: the test has to look at the window while the connect is
        // still under way.
        runDetached(f.store(), f.store()->connect(fake.apiUrl(), u"admin@example.com"_s, u"changeme"_s, false));
        QTRY_VERIFY(f.store()->isBusy());
        QCOMPARE(shownOnEveryPage(f, "proxyBusyStatus", u"Connecting to 127.0.0.1\u2026"_s), QStringList());
        // The two sides have separate status items, so work on the proxy side must not give the
        // other one a text.
        QCOMPARE(shownOnEveryPage(f, "dnsBusyStatus", QString()), QStringList());
        fake.setHolding(false);
        fake.releaseHeld();
        // Leaving the demo shows that the connect succeeded; being idle alone would also be true
        // after a failed one.
        QTRY_VERIFY(!f.store()->isDemo());
        QTRY_VERIFY(!f.store()->isBusy());
        QCOMPARE(shownOnEveryPage(f, "proxyBusyStatus", QString()), QStringList());

        fake.setHolding(true);
        // The refresh is started from the overview, so its progress is not tied to the page that
        // lists the hosts.
        f.window->setDestination(Destination::overview);
        f.action("refreshAction")->trigger();
        QTRY_VERIFY(f.store()->isBusy());
        QCOMPARE(shownOnEveryPage(f, "proxyBusyStatus", u"Loading hosts\u2026"_s), QStringList());
        fake.setHolding(false);
        fake.releaseHeld();
        QTRY_VERIFY(!f.store()->isBusy());
        QCOMPARE(shownOnEveryPage(f, "proxyBusyStatus", QString()), QStringList());
    }

    void unifiSideConnectingAndLoadingRecords()
    {
        test::FakeGateway gateway;
        QVERIFY(gateway.start());
        const QString home = gateway.addSite(u"Home"_s);
        // One record on the gateway, put there before the connect.
        gateway.addPolicy(home,
                          QJsonObject{ { u"type"_s, u"A_RECORD"_s },
                                       { u"enabled"_s, true },
                                       { u"domain"_s, u"nas.home.arpa"_s },
                                       { u"ipv4Address"_s, u"10.0.0.2"_s },
                                       { u"ttlSeconds"_s, 3600 } });
        WindowFixture f;
        QVERIFY(f.exposed);
        UniFiStore* unifi = f.window->unifiStore();

        gateway.setHolding(true);
        runDetached(unifi, unifi->connect(gateway.baseURL(), gateway.apiKey(), true, false));
        QTRY_VERIFY(unifi->isBusy());
        QCOMPARE(shownOnEveryPage(f, "dnsBusyStatus", u"Connecting to 127.0.0.1\u2026"_s), QStringList());
        QCOMPARE(shownOnEveryPage(f, "proxyBusyStatus", QString()), QStringList());
        gateway.setHolding(false);
        gateway.releaseHeld();
        QTRY_VERIFY(!unifi->isDemo());
        QTRY_VERIFY(!unifi->isBusy());
        QCOMPARE(shownOnEveryPage(f, "dnsBusyStatus", QString()), QStringList());

        f.clickDestination(Destination::dns);
        gateway.setHolding(true);
        // A refresh keeps the connection, so the text names the records being loaded and no longer
        // the host.
        f.action("dnsRefreshAction")->trigger();
        QTRY_VERIFY(unifi->isBusy());
        QCOMPARE(shownOnEveryPage(f, "dnsBusyStatus", u"Loading DNS records\u2026"_s), QStringList());
        gateway.setHolding(false);
        gateway.releaseHeld();
        QTRY_VERIFY(!unifi->isBusy());
        QCOMPARE(shownOnEveryPage(f, "dnsBusyStatus", QString()), QStringList());
    }

    // A request the gateway refuses for its rate limit waits as asked and is sent again; the status area says
    // why nothing moves meanwhile, and goes back to the work once the repeat is out.
    void unifiSideWaitingOutARateLimit()
    {
        test::FakeGateway gateway;
        QVERIFY(gateway.start());
        const QString home = gateway.addSite(u"Home"_s);
        WindowFixture f;
        QVERIFY(f.exposed);
        UniFiStore* unifi = f.window->unifiStore();
        runDetached(unifi, unifi->connect(gateway.baseURL(), gateway.apiKey(), true, false));
        QTRY_VERIFY(!unifi->isDemo());
        QTRY_VERIFY(!unifi->isBusy());
        // Added only after the connect has finished, so the one record counted at the end must
        // come from the refresh that was refused and repeated.
        gateway.addPolicy(home,
                          QJsonObject{ { u"type"_s, u"A_RECORD"_s },
                                       { u"enabled"_s, true },
                                       { u"domain"_s, u"nas.home.arpa"_s },
                                       { u"ipv4Address"_s, u"10.0.0.2"_s },
                                       { u"ttlSeconds"_s, 3600 } });

        f.clickDestination(Destination::dns);
        // One request is refused with a wait of "4", which is the number that the note below has
        // to show.
        gateway.setRateLimited(1, "4");
        // Clears what the connect sent, so the counts below are the refresh's own: 1 while it
        // waits and 2 after the repeat.
        gateway.clearRequests();
        f.action("dnsRefreshAction")->trigger();
        QTRY_COMPARE(unifi->rateLimitNote(), u"UniFi is limiting requests. Trying again in 4 seconds\u2026"_s);
        QCOMPARE(shownOnEveryPage(f, "dnsBusyStatus", unifi->rateLimitNote()), QStringList());
        // Still one after the tour of the pages: neither the wait nor changing the page sends
        // anything more.
        QCOMPARE(gateway.requests().size(), 1);
        // The wait alone takes 4 of the 5 seconds that QTRY_VERIFY allows by default, hence the
        // longer limit.
        QTRY_VERIFY_WITH_TIMEOUT(!unifi->isBusy(), 20000);
        QCOMPARE(gateway.requests().size(), 2);
        QCOMPARE(unifi->rateLimitNote(), QString());
        QCOMPARE(shownOnEveryPage(f, "dnsBusyStatus", QString()), QStringList());
        // A limit that was waited out is no failure, so no error may remain from it.
        QCOMPARE(unifi->error(), QString());
        QCOMPARE(unifi->records().size(), 1);
    }
};

QTEST_MAIN(BusyStatusTest)
#include "tst_busystatus.moc"
