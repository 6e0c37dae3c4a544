/*
 * Runs UniFiStore against a fake HTTPS gateway and checks connecting, restoring a saved login and
 * switching sites. A test takes a store from a fixture built for that run, starts connect,
 * restoreConnection or loadSite, and waits for the coroutine. It then compares four places where
 * the outcome shows: the store's own state and signals, the requests the gateway recorded, the
 * settings file, and the login in the keychain. Failure tests take a UniFiStoreState snapshot
 * before the call and expect an equal one after it, so a half-finished connect that leaks into the
 * store is caught. Connect reports failure through its task, while restoreConnection and loadSite
 * report through error().
 */
#include "credentials/credentialstore.h"
#include "faultykeychain.h"
#include "unifigatewayfixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace norvane;
using namespace norvane::test;
using namespace Qt::StringLiterals;

namespace {
// Kept as bytes because recorded request targets and the paths given to setResponse are bytes too.
// It ends in a slash, so "sites" can be appended directly.
const QByteArray prefix = FakeGateway::apiPrefix;
// These sentences are compared word for word, so rewording one in the store means changing it here
// as well.
const QString addressMessage
    = QStringLiteral("Enter the gateway HTTPS address, such as https://192.168.1.1, without an API path.");
const QString rejectedMessage
    = QStringLiteral("UniFi rejected the API key or its permissions. Check the key in UniFi Network.");
const QString busyMessage = QStringLiteral("Wait for the current request to finish.");
// A failed restore shows this prefix followed by the sentence for the cause, which is why it ends
// in a space.
const QString restorePrefix = QStringLiteral("Could not restore the UniFi connection. ");
} // namespace

// Qt Test runs the private slots as tests and pairs a slot with the one of the same name ending in
// _data, which supplies its rows. QSignalSpy and the gateway both work through the event loop, so
// the tests wait with QTRY macros, failureOf or QCoro::waitFor instead of blocking.
class TestUniFiConnection : public QObject
{
    Q_OBJECT

    std::unique_ptr<UniFiGatewayFixture> m_world;
    // Valid only between init and cleanup. Qt Test calls a _data slot before init has run for its
    // rows, so m_world is null there and a _data slot must not call this.
    FakeGateway& gateway() { return *m_world->gateway; }

private Q_SLOTS:
    // Runs before every test and again before every data row, so request counts, settings and
    // saved logins from one row don't carry into the next. If setUp fails, the test itself is
    // skipped.
    void init()
    {
        m_world = std::make_unique<UniFiGatewayFixture>();
        QVERIFY(m_world->setUp());
    }

    // Qt Test calls this after a failed test too, so the fixture is torn down even when a QCOMPARE
    // returned early.
    void cleanup()
    {
        m_world->tearDown();
        m_world.reset();
    }

    void connectingIsToldUntilTheConnectEnds_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("connects");
        QTest::newRow("connect") << QStringLiteral("test-api-key") << true;
        // A refused key must end the connecting state just as a successful connect does, so both
        // rows expect the same signals.
        QTest::newRow("refused key") << QStringLiteral("wrong-key") << false;
    }

    // Holds the gateway's answer back so the connect can be observed half way, then lets it finish
    // and checks that the connecting state was told once at the start and once at the end.
    void connectingIsToldUntilTheConnectEnds()
    {
        QFETCH(QString, key);
        QFETCH(bool, connects);
        auto store = m_world->makeStore();
        QSignalSpy connecting(store.get(), &UniFiStore::connectingChanged);
        // Must come before connect: the task begins running as soon as it is called, and an answer
        // that isn't held could end the connecting state before it is looked at.
        gateway().setHolding(true);
        QCoro::Task<> pending = store->connect(gateway().baseURL(), key, true, false);
        QTRY_VERIFY(gateway().heldCount() > 0);
        QVERIFY(store->isConnecting());
        // The host alone, without scheme or port, is what the user is shown.
        QCOMPARE(store->connectingTo(), QStringLiteral("127.0.0.1"));
        QCOMPARE(connecting.size(), 1);
        gateway().setHolding(false);
        gateway().releaseHeld();
        // Waits for the task and yields its error text, empty on success. For the refused key the
        // text is not empty, so isEmpty() is false and equals connects, which is false in that
        // row.
        QCOMPARE(failureOf(std::move(pending)).isEmpty(), connects);
        QCOMPARE(!store->isDemo(), connects);
        QVERIFY(!store->isConnecting());
        QCOMPARE(store->connectingTo(), QString());
        QCOMPARE(connecting.size(), 2);
        // An address refused before anything is sent is no connection being made.
        QVERIFY(!failureOf(store->connect(QStringLiteral("http://127.0.0.1"), key, true, false)).isEmpty());
        QCOMPARE(connecting.size(), 2);
    }

    // The full successful path: input is cleaned up, sites are listed, the first site's records
    // are loaded, and the result lands in the store, the settings and the keychain. Of connect's
    // two flags, the first accepts an untrusted certificate and the second asks for the login to
    // be saved.
    void connectSwitchesToTheGateway()
    {
        auto store = m_world->makeStore();
        QSignalSpy busy(store.get(), &UniFiStore::isBusyChanged);
        QSignalSpy demo(store.get(), &UniFiStore::isDemoChanged);
        // Leading spaces, a trailing slash and a newline, as a pasted address may have. All of
        // them must be gone from gatewayURL, from the settings and from the saved login below.
        const QString typed = QStringLiteral("  ") + gateway().baseURL() + QStringLiteral("/ \n");
        QCOMPARE(failureOf(store->connect(typed, QStringLiteral("\t test-api-key \n"), true, true)), QString());

        // One request for the sites and one for the records of the first site. Two sites and three
        // records fit in a page of 100, so no further page is asked for.
        QCOMPARE(gateway().requests().size(), 2);
        QCOMPARE(gateway().requests()[0].target, prefix + "sites?offset=0&limit=100");
        QCOMPARE(gateway().requests()[1].target,
                 prefix + "sites/" + m_world->defaultSite.toUtf8() + "/dns/policies?offset=0&limit=100");
        // The key was typed with a tab, spaces and a newline around it; the header must carry the
        // trimmed text in both requests.
        for (const RecordedRequest& request : gateway().requests())
            QCOMPARE(request.header("X-API-KEY"), QByteArray("test-api-key"));

        QVERIFY(!store->isDemo());
        QVERIFY(!store->isBusy());
        // On once and off once, so the store stays busy across both requests and doesn't flicker
        // between them.
        QCOMPARE(busy.size(), 2);
        QCOMPARE(demo.size(), 1);
        QCOMPARE(store->gatewayURL(), gateway().baseURL());
        QCOMPARE(store->sites().size(), 2);
        QCOMPARE(store->sites()[0], (UniFiSite{ m_world->defaultSite, QStringLiteral("Default") }));
        QCOMPARE(store->sites()[1], (UniFiSite{ m_world->labSite, QStringLiteral("Lab") }));
        QCOMPARE(store->selectedSiteID(), m_world->defaultSite);
        QCOMPARE(store->records(), m_world->recordsOf(m_world->defaultSite));
        QCOMPARE(store->records().size(), 3);
        QVERIFY(!store->lastSynced().isNull());
        QCOMPARE(store->error(), QString());
        QCOMPARE(store->connectionLabel(), QStringLiteral("127.0.0.1"));
        QCOMPARE(store->activity().size(), 1);
        QCOMPARE(store->activity().first().title, QStringLiteral("Connected to UniFi"));
        QCOMPARE(store->activity().first().detail, QStringLiteral("127.0.0.1"));
        // A connect counts as the restore for this run, so a later restoreConnection leaves the
        // new connection alone.
        QVERIFY(store->didRestoreCredentials());

        // The address is on disk at once; the login is in the keychain with the trimmed key.
        QSettings disk(m_world->settings->fileName(), QSettings::IniFormat);
        QCOMPARE(disk.value(QStringLiteral("unifiGatewayURL")).toString(), gateway().baseURL());
        QVERIFY(!disk.contains(QStringLiteral("demoDNSRecords")));
        // The saved login holds the cleaned address and key, the consent to the certificate, and
        // the fingerprint of the certificate that was accepted.
        QCOMPARE(UniFiGatewayFixture::savedLogin(),
                 (UniFiCredentials{ gateway().baseURL(), QStringLiteral("test-api-key"), true,
                                    TestCertificate::shared().fingerprint() }));
    }

    // A UniFi OS console serves the API under /proxy/network, a self-hosted Network Application without it; the
    // path the gateway answered on is remembered, so the next start asks there once.
    void apiPathIsFoundAndRemembered_data()
    {
        QTest::addColumn<bool>("selfHosted");
        QTest::addColumn<bool>("rememberedForThisGateway");
        // Empty means that neither an address nor a path is written to the settings beforehand.
        QTest::addColumn<QString>("remembered"); // the path in the settings before the first connect
        QTest::addColumn<QStringList>("first"); // the paths the first connect asks, "console/" or "direct/" + path
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QStringList>("next"); // those a restore in a new store asks

        const QString console = QStringLiteral("/proxy/network/integration/v1");
        const QString direct = QStringLiteral("/integration/v1");
        const QStringList onConsole{ u"console/sites"_s, u"console/records"_s };
        const QStringList onDirect{ u"direct/sites"_s, u"direct/records"_s };
        QTest::newRow("console") << false << false << QString() << onConsole << console << onConsole;
        // With nothing remembered the console path is tried first. A self-hosted gateway doesn't
        // answer there, so the sites are asked for again on the direct path, which makes three
        // requests; the restore then needs two.
        QTest::newRow("self-hosted") << true << false << QString()
                                     << QStringList{ u"console/sites"_s, u"direct/sites"_s, u"direct/records"_s }
                                     << direct << onDirect;
        QTest::newRow("self-hosted, remembered") << true << true << direct << onDirect << direct << onDirect;
        // A remembered path counts only together with the address it was saved for. Here the
        // settings name a different gateway, so the search starts with the console path as if
        // nothing were remembered.
        QTest::newRow("self-hosted, remembered for another gateway")
            << true << false << direct << QStringList{ u"console/sites"_s, u"direct/sites"_s, u"direct/records"_s }
            << direct << onDirect;
        // A remembered path is a first guess, not a rule: when it stops answering, the other path
        // is tried and replaces it in the settings.
        QTest::newRow("console that was self-hosted")
            << false << true << direct << QStringList{ u"direct/sites"_s, u"console/sites"_s, u"console/records"_s }
            << console << onConsole;
        // The address matches, yet a path that is neither of the two known ones is ignored and
        // never requested.
        QTest::newRow("an unknown path in the settings")
            << true << true << u"/elsewhere"_s
            << QStringList{ u"console/sites"_s, u"direct/sites"_s, u"direct/records"_s } << direct << onDirect;
    }

    // Connects once and compares the order of the paths asked, then repeats with a new store that
    // has just the settings and the keychain to go by.
    void apiPathIsFoundAndRemembered()
    {
        QFETCH(bool, selfHosted);
        QFETCH(bool, rememberedForThisGateway);
        QFETCH(QString, remembered);
        QFETCH(QStringList, first);
        QFETCH(QString, saved);
        QFETCH(QStringList, next);
        gateway().setSelfHosted(selfHosted);
        if (!remembered.isEmpty()) {
            // The remembered address decides whether the path applies, so the two keys are written
            // as a pair.
            m_world->settings->setValue(QStringLiteral("unifiGatewayURL"),
                                        rememberedForThisGateway ? gateway().baseURL()
                                                                 : QStringLiteral("https://192.0.2.1"));
            m_world->settings->setValue(QStringLiteral("unifiAPIPath"), remembered);
        }
        // Shortens the recorded paths to the form used in the rows. The console prefix followed by
        // "sites" becomes "console/sites", and the default site's dns/policies path becomes
        // "console/records". A path under neither prefix, or one for another site, stays long and
        // so fails the comparison.
        const auto asked = [this] {
            QStringList paths;
            const QString records = u"sites/"_s + m_world->defaultSite + u"/dns/policies"_s;
            for (const RecordedRequest& request : gateway().requests()) {
                QString path = request.path();
                if (path.startsWith(QLatin1StringView(FakeGateway::apiPrefix)))
                    path = u"console/"_s + path.mid(qstrlen(FakeGateway::apiPrefix));
                else if (path.startsWith(QLatin1StringView(FakeGateway::directApiPrefix)))
                    path = u"direct/"_s + path.mid(qstrlen(FakeGateway::directApiPrefix));
                paths.append(path.replace(records, u"records"_s));
            }
            return paths;
        };

        {
            // The inner scope destroys this store before the next one is made, so what the second
            // store knows must come from what was saved.
            auto store = m_world->makeStore();
            QCOMPARE(failureOf(store->connect(gateway().baseURL(), gateway().apiKey(), true, true)), QString());
            QCOMPARE(asked(), first);
            QCOMPARE(store->records(), m_world->recordsOf(m_world->defaultSite));
            QCOMPARE(store->apiPath(), saved);
            QSettings disk(m_world->settings->fileName(), QSettings::IniFormat);
            QCOMPARE(disk.value(QStringLiteral("unifiAPIPath")).toString(), saved);
        }

        // The next start.
        gateway().clearRequests();
        auto store = m_world->makeStore();
        QCoro::waitFor(store->restoreConnection());
        QCOMPARE(store->error(), QString());
        QVERIFY(!store->isDemo());
        QCOMPARE(asked(), next);
        QCOMPARE(store->records(), m_world->recordsOf(m_world->defaultSite));

        // Later requests of the session go to the same path.
        gateway().clearRequests();
        // A single request shows that the path isn't searched for again once the session has found
        // it.
        QCoro::waitFor(store->loadSite(m_world->labSite));
        QCOMPARE(store->error(), QString());
        QCOMPARE(gateway().requests().size(), 1);
        QVERIFY(gateway().requests().first().path().startsWith(
            QLatin1StringView(selfHosted ? FakeGateway::directApiPrefix : FakeGateway::apiPrefix)));
    }

    // When neither path exists, the user gets the ordinary message for a 404 and no path is
    // remembered.
    void gatewayWithoutTheApiKeepsTodaysSentence()
    {
        // Both paths answer 404 for the site list, so the search runs out of candidates after two
        // requests.
        gateway().setResponse("GET", u"/integration/v1/sites"_s.toUtf8(), { 404, QByteArray(), {} });
        gateway().setResponse("GET", prefix + "sites", { 404, QByteArray(), {} });
        auto store = m_world->makeStore();
        const UniFiStoreState before(*store);
        QCOMPARE(failureOf(store->connect(gateway().baseURL(), gateway().apiKey(), true, false)),
                 QStringLiteral("The site or DNS endpoint was not found. Check that your gateway supports the "
                                "Network Integration DNS API."));
        QCOMPARE(gateway().requests().size(), 2);
        QVERIFY(UniFiStoreState(*store) == before);
        QSettings disk(m_world->settings->fileName(), QSettings::IniFormat);
        QVERIFY(!disk.contains(QStringLiteral("unifiAPIPath")));
    }

    void addressAndKeyAreCheckedBeforeAnything_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("message");
        // The port isn't known yet, because the gateway is created in init, after the rows are
        // built. The %1 stays in the row and the test fills it in.
        const QString hostPort = QStringLiteral("127.0.0.1:%1");
        const QString key = QStringLiteral("test-api-key");
        const QString keyMessage = QStringLiteral("Enter your UniFi Network API key.");
        QTest::newRow("http") << QStringLiteral("http://") + hostPort << key << addressMessage;
        QTest::newRow("no scheme") << hostPort << key << addressMessage;
        QTest::newRow("bare address") << QStringLiteral("192.168.1.1") << key << addressMessage;
        // The scheme is compared as typed, so even HTTPS in capitals is refused.
        QTest::newRow("upper-case scheme") << QStringLiteral("HTTPS://") + hostPort << key << addressMessage;
        QTest::newRow("API path") << QStringLiteral("https://") + hostPort + QStringLiteral("/proxy/network") << key
                                  << addressMessage;
        QTest::newRow("query") << QStringLiteral("https://") + hostPort + QStringLiteral("/?site=default") << key
                               << addressMessage;
        // A question mark with nothing after it still makes a query, which a check for query text
        // alone would miss. The "empty user" row does the same for a lone @.
        QTest::newRow("empty query") << QStringLiteral("https://") + hostPort + QStringLiteral("?") << key
                                     << addressMessage;
        QTest::newRow("fragment") << QStringLiteral("https://") + hostPort + QStringLiteral("#x") << key
                                  << addressMessage;
        QTest::newRow("user and password")
            << QStringLiteral("https://admin:secret@") + hostPort << key << addressMessage;
        QTest::newRow("empty user") << QStringLiteral("https://@") + hostPort << key << addressMessage;
        QTest::newRow("no host") << QStringLiteral("https://") << key << addressMessage;
        QTest::newRow("empty") << QStringLiteral("   ") << key << addressMessage;
        QTest::newRow("key of spaces") << QStringLiteral("https://") + hostPort << QStringLiteral("   \n")
                                       << keyMessage;
        QTest::newRow("empty key") << QStringLiteral("https://") + hostPort << QString() << keyMessage;
        // Both inputs are wrong here; the address message must win.
        QTest::newRow("address checked first") << QStringLiteral("http://") + hostPort << QString() << addressMessage;
    }

    // Bad input must be refused before the store turns busy or sends anything, and nothing may be
    // saved although saving was asked for.
    void addressAndKeyAreCheckedBeforeAnything()
    {
        QFETCH(QString, url);
        QFETCH(QString, key);
        QFETCH(QString, message);
        if (url.contains(u'%'))
            url = url.arg(gateway().port());
        auto store = m_world->makeStore();
        const UniFiStoreState before(*store);
        QSignalSpy busy(store.get(), &UniFiStore::isBusyChanged);
        QCOMPARE(failureOf(store->connect(url, key, true, true)), message);
        QCOMPARE(busy.size(), 0);
        QVERIFY(gateway().requests().isEmpty());
        QVERIFY(UniFiStoreState(*store) == before);
        // Even a refused attempt marks the restore as done. The flag changes while the snapshot
        // above compares equal, so UniFiStoreState doesn't cover it.
        QVERIFY(store->didRestoreCredentials());
        QCOMPARE(UniFiGatewayFixture::savedLogin(), std::nullopt);
    }

    // While one request is under way, a second connect fails with a message and a site load does
    // nothing; the first connect still finishes normally.
    void connectWhileBusyIsRefused()
    {
        auto store = m_world->makeStore();
        gateway().setHolding(true);
        // Starts the connect without waiting for it. The returned object reports done and failure
        // later, once the held answer is released.
        const auto first = startTask(store->connect(gateway().baseURL(), gateway().apiKey(), true, false));
        QTRY_COMPARE(gateway().requests().size(), 1);
        QVERIFY(store->isBusy());
        QCOMPARE(failureOf(store->connect(gateway().baseURL(), gateway().apiKey(), true, false)), busyMessage);
        // The address and key are both invalid, yet the busy message comes back: the busy check
        // precedes the input checks.
        QCOMPARE(failureOf(store->connect(QStringLiteral("http://x"), QString(), true, false)), busyMessage);
        // loadSite has no failure to return here, so the proof that it did nothing is that
        // lastSynced is still null and no second request was sent.
        QCoro::waitFor(store->loadSite(QStringLiteral("demo")));
        QVERIFY(store->lastSynced().isNull());
        QCOMPARE(gateway().requests().size(), 1);
        gateway().releaseHeld();
        QTRY_VERIFY(first->done);
        QCOMPARE(first->failure, QString());
        QVERIFY(!store->isDemo());
        QVERIFY(!store->isBusy());
    }

    void requestsUseTheStoresTimeout()
    {
        auto store = m_world->makeStore();
        store->setRequestTimeout(std::chrono::milliseconds(200));
        // The delay is 25 times the timeout, so the timeout fires first even on a slow machine,
        // and the test doesn't wait for the late answer.
        gateway().setDelay(std::chrono::milliseconds(5000));
        const UniFiStoreState before(*store);
        QCOMPARE(m_world->connect(*store), QStringLiteral("The request timed out."));
        QVERIFY(UniFiStoreState(*store) == before);
    }

    // An empty site list is a failure, not an empty connection: there is no site to select, so the
    // records are never requested and the login isn't saved.
    void noAccessibleSites()
    {
        gateway().clearSites();
        auto store = m_world->makeStore();
        const UniFiStoreState before(*store);
        QCOMPARE(m_world->connect(*store, true, true), QStringLiteral("This API key has no accessible sites."));
        QVERIFY(UniFiStoreState(*store) == before);
        QVERIFY(store->isDemo());
        QVERIFY(!store->isBusy());
        QCOMPARE(gateway().requests().size(), 1);
        QCOMPARE(UniFiGatewayFixture::savedLogin(), std::nullopt);
    }

    void failedListingLeavesTheStoreAsItWas_data()
    {
        QTest::addColumn<bool>("connectedBefore");
        // Names the request that fails: "sites" is the first one, while "records" fails after the
        // sites were already received, when a careless store could have kept them.
        QTest::addColumn<QByteArray>("failingPath");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("demo, 401 on records") << false << QByteArray("records") << 401 << rejectedMessage;
        QTest::newRow("connected, 401 on records") << true << QByteArray("records") << 401 << rejectedMessage;
        QTest::newRow("demo, 403 on sites") << false << QByteArray("sites") << 403 << rejectedMessage;
        QTest::newRow("connected, 502 on records")
            << true << QByteArray("records") << 502
            << QStringLiteral("UniFi returned HTTP 502. The operation was not confirmed.");
    }

    // Tries to connect to a second gateway that fails, from the demo state or from a working
    // connection, and expects the state from before to remain in use.
    void failedListingLeavesTheStoreAsItWas()
    {
        QFETCH(bool, connectedBefore);
        QFETCH(QByteArray, failingPath);
        QFETCH(int, status);
        QFETCH(QString, message);
        auto store = m_world->makeStore();
        if (connectedBefore)
            QCOMPARE(m_world->connect(*store), QString());

        // A second gateway whose key is refused part way.
        FakeGateway other;
        QVERIFY(other.start());
        other.setApiKey(QStringLiteral("other-key"));
        const QString site = other.addSite(QStringLiteral("Other"));
        other.addPolicy(site, UniFiGatewayFixture::policy("A_RECORD", "o.home.arpa", "ipv4Address", "10.2.0.1", 60));
        // The key itself is right; the canned answer does the refusing. Its body says 401 in every
        // row, so the 502 row also shows that the message follows the HTTP status and not the
        // body.
        other.setResponse(QByteArray(),
                          failingPath == "sites" ? QByteArray(prefix + "sites")
                                                 : QByteArray(prefix + "sites/" + site.toUtf8() + "/dns/policies"),
                          { status, R"({"error":{"code":401,"message":"Unauthorized"}})", {} });
        const UniFiStoreState before(*store);
        QSignalSpy records(store.get(), &UniFiStore::recordsChanged);
        QCOMPARE(failureOf(store->connect(other.baseURL(), QStringLiteral("other-key"), true, true)), message);
        QVERIFY(UniFiStoreState(*store) == before);
        // Equal records at the end aren't enough. No signal may have been sent either, or views
        // would have briefly shown the other gateway's data.
        QCOMPARE(records.size(), 0);
        QCOMPARE(UniFiGatewayFixture::savedLogin(), std::nullopt);
        QSettings disk(m_world->settings->fileName(), QSettings::IniFormat);
        // The settings must still name the first gateway, or nothing at all when the store was in
        // demo mode.
        QCOMPARE(disk.value(QStringLiteral("unifiGatewayURL")).toString(),
                 connectedBefore ? gateway().baseURL() : QString());

        // The earlier connection still works.
        if (connectedBefore) {
            // Counting from here shows that the load below went to the first gateway, with exactly
            // one request.
            const qsizetype sent = gateway().requests().size();
            QCoro::waitFor(store->loadSite(m_world->labSite));
            QCOMPARE(store->error(), QString());
            QCOMPARE(store->records(), m_world->recordsOf(m_world->labSite));
            QCOMPARE(gateway().requests().size(), sent + 1);
        }
    }

    // If the user asked for the login to be saved and the keychain refuses, the whole connect
    // fails, leaving the store in its earlier state and no address in the settings.
    void failedCredentialSaveFailsTheConnect()
    {
        // Wraps the fixture's keychain and fails just the operations it is told to fail.
        auto keychain = std::make_shared<FaultyKeychain>(m_world->keychain);
        keychain->fail(FaultyKeychain::Operation::Write);
        CredentialStore::setBackend(keychain);
        auto store = m_world->makeStore();
        const UniFiStoreState before(*store);
        QCOMPARE(m_world->connect(*store, true, true), QStringLiteral("Keychain: The keychain is not available"));
        QVERIFY(UniFiStoreState(*store) == before);
        QSettings disk(m_world->settings->fileName(), QSettings::IniFormat);
        QVERIFY(!disk.contains(QStringLiteral("unifiGatewayURL")));
        // Puts the fixture's keychain back, so that the check below looks directly at what was
        // stored.
        CredentialStore::setBackend(m_world->keychain);
        QCOMPARE(UniFiGatewayFixture::savedLogin(), std::nullopt);
    }

    // Consent to a certificate belongs to one connection attempt. The error quotes the fingerprint
    // so that the user can compare it before agreeing.
    void untrustedCertificateNeedsConsentForEachConnection()
    {
        auto store = m_world->makeStore();
        const QString untrusted = QStringLiteral("The gateway's certificate is not trusted. SHA-256: ")
            + TestCertificate::shared().fingerprint();
        QCOMPARE(m_world->connect(*store, false), untrusted);
        QVERIFY(store->isDemo());
        // The connection is dropped before any request, so the API key is not sent to a gateway
        // whose certificate wasn't accepted.
        QVERIFY(gateway().requests().isEmpty());

        QCOMPARE(m_world->connect(*store, true), QString());
        const UniFiStoreState connected(*store);
        // A new connection without consent does not inherit the certificate accepted by the previous one.
        QCOMPARE(m_world->connect(*store, false), untrusted);
        QVERIFY(UniFiStoreState(*store) == connected);
        // The old connection's session is still in use and still trusted.
        QCoro::waitFor(store->loadSite(m_world->defaultSite));
        QCOMPARE(store->error(), QString());
    }

    // Connecting while connected swaps everything over: address, sites, selection, records and
    // key.
    void reconnectReplacesTheConnection()
    {
        auto store = m_world->makeStore();
        QCOMPARE(m_world->connect(*store), QString());
        // Moves away from the default site first, so the reconnect has a selection to replace with
        // one that exists on the new gateway.
        QCoro::waitFor(store->loadSite(m_world->labSite));
        QCOMPARE(store->selectedSiteID(), m_world->labSite);

        FakeGateway other;
        QVERIFY(other.start());
        other.setApiKey(QStringLiteral("second-key"));
        const QString site = other.addSite(QStringLiteral("Branch"));
        other.addPolicy(site,
                        UniFiGatewayFixture::policy("A_RECORD", "branch.home.arpa", "ipv4Address", "10.1.0.1", 60));
        // Reached under the name localhost, so that its label and address can be told apart from
        // those of the first gateway at 127.0.0.1.
        QCOMPARE(failureOf(store->connect(other.baseURL(QStringLiteral("localhost")), QStringLiteral("second-key"),
                                          true, false)),
                 QString());
        QCOMPARE(store->gatewayURL(), other.baseURL(QStringLiteral("localhost")));
        QCOMPARE(store->connectionLabel(), QStringLiteral("localhost"));
        QCOMPARE(store->sites(), (QList<UniFiSite>{ { site, QStringLiteral("Branch") } }));
        QCOMPARE(store->selectedSiteID(), site);
        QCOMPARE(store->records().size(), 1);
        // The activity list is kept across connections and has the newest entry first.
        QCOMPARE(store->activity().size(), 2);
        QCOMPARE(store->activity().first().detail, QStringLiteral("localhost"));

        // Later requests use the new key and address only.
        const qsizetype oldCount = gateway().requests().size();
        QCoro::waitFor(store->loadSite(site));
        QCOMPARE(store->error(), QString());
        QCOMPARE(gateway().requests().size(), oldCount);
        QCOMPARE(other.requests().last().header("X-API-KEY"), QByteArray("second-key"));
    }

    // A login found in the keychain is enough to connect: the test writes no address to the
    // settings.
    void restoreFromSavedLogin()
    {
        QCOMPARE(failureOf(CredentialStore::save(UniFiCredentials{ gateway().baseURL(), gateway().apiKey(), true,
                                                                   TestCertificate::shared().fingerprint() })),
                 QString());
        // Told to fail nothing, it simply counts calls. It is installed after the save above, so
        // that write isn't counted.
        auto keychain = std::make_shared<FaultyKeychain>(m_world->keychain);
        CredentialStore::setBackend(keychain);
        auto store = m_world->makeStore();
        QCoro::waitFor(store->restoreConnection());
        QCOMPARE(store->error(), QString());
        QVERIFY(!store->isDemo());
        QCOMPARE(store->records(), m_world->recordsOf(m_world->defaultSite));
        QCOMPARE(store->activity().size(), 1);
        QCOMPARE(store->activity().first().title, QStringLiteral("Connected to UniFi"));
        QCOMPARE(keychain->calls(FaultyKeychain::Operation::Read), 1);
        // Restoring reads the login and doesn't write it back.
        QCOMPARE(keychain->calls(FaultyKeychain::Operation::Write), 0);

        // Once per run.
        QCoro::waitFor(store->restoreConnection());
        QCOMPARE(keychain->calls(FaultyKeychain::Operation::Read), 1);
        QCOMPARE(store->activity().size(), 1);
    }

    // Having no saved login is the normal first start, so it produces no error and no request, but
    // the restore still counts as done.
    void restoreWithoutSavedLoginChangesNothing()
    {
        auto store = m_world->makeStore();
        const UniFiStoreState before(*store);
        QCoro::waitFor(store->restoreConnection());
        QVERIFY(UniFiStoreState(*store) == before);
        QVERIFY(store->didRestoreCredentials());
        QVERIFY(gateway().requests().isEmpty());
    }

    // Once the user has acted, a late restore must not connect behind their back, even if their
    // own attempt failed on a mistyped address.
    void restoreAfterAConnectHasStartedDoesNothing()
    {
        QCOMPARE(failureOf(CredentialStore::save(UniFiCredentials{ gateway().baseURL(), gateway().apiKey(), true,
                                                                   TestCertificate::shared().fingerprint() })),
                 QString());
        auto store = m_world->makeStore();
        QCOMPARE(failureOf(store->connect(QStringLiteral("http://typo"), QStringLiteral("k"), true, true)),
                 addressMessage);
        QCoro::waitFor(store->restoreConnection());
        QVERIFY(store->isDemo());
        QVERIFY(gateway().requests().isEmpty());

        // A second store is needed because the connect above has already set the flag in the
        // first.
        auto other = m_world->makeStore();
        other->setDidRestoreCredentials(true); // the connection sheet forgot the key
        QCoro::waitFor(other->restoreConnection());
        QVERIFY(other->isDemo());
        QVERIFY(gateway().requests().isEmpty());
    }

    void restoreFailures_data()
    {
        // Selects how the test breaks the restore: 0 saves a login with a key the gateway refuses,
        // 1 makes reading the keychain fail, 2 stores data that can't be decoded.
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("saved key refused") << 0 << restorePrefix + rejectedMessage;
        QTest::newRow("keychain unreadable")
            << 1 << restorePrefix + QStringLiteral("Keychain: The keychain is not available");
        QTest::newRow("saved login undecodable")
            << 2 << restorePrefix + QStringLiteral("The saved credentials could not be decoded. Please connect again.");
    }

    // The cause is set up before the store exists. Whatever it is, the store stays in demo mode
    // with its example records and reports the failure through error() alone.
    void restoreFailures()
    {
        QFETCH(int, fault);
        QFETCH(QString, message);
        if (fault == 0) {
            QCOMPARE(
                failureOf(CredentialStore::save(UniFiCredentials{ gateway().baseURL(), QStringLiteral("revoked"), true,
                                                                  TestCertificate::shared().fingerprint() })),
                QString());
        } else if (fault == 1) {
            auto keychain = std::make_shared<FaultyKeychain>(m_world->keychain);
            keychain->fail(FaultyKeychain::Operation::Read);
            CredentialStore::setBackend(keychain);
        } else {
            // This is valid JSON, but url is a number where the address text belongs, so it fails
            // while being decoded into a login and not while being parsed.
            QCOMPARE(failureOf(CredentialStore::saveData(QString(CredentialStore::unifiAccount), "{\"url\":1}")),
                     QString());
        }
        auto store = m_world->makeStore();
        QCoro::waitFor(store->restoreConnection());
        QCOMPARE(store->error(), message);
        QVERIFY(store->isDemo());
        QVERIFY(!store->isBusy());
        QCOMPARE(store->records(), DNSRecord::examples());
        // A failed restore adds no entry to the activity list; the error is its only trace.
        QVERIFY(store->activity().isEmpty());
    }

    // Switching sites takes one request and, on success, changes selection and records together
    // and clears an older error.
    void loadSite()
    {
        auto store = m_world->makeStore();
        QCOMPARE(m_world->connect(*store), QString());
        const QDateTime connectedAt = store->lastSynced();
        store->setError(QStringLiteral("an earlier failure"));
        QSignalSpy selection(store.get(), &UniFiStore::selectedSiteIDChanged);

        QCoro::waitFor(store->loadSite(m_world->labSite));
        QCOMPARE(gateway().requests().last().target,
                 prefix + "sites/" + m_world->labSite.toUtf8() + "/dns/policies?offset=0&limit=100");
        QCOMPARE(store->selectedSiteID(), m_world->labSite);
        QCOMPARE(store->records(), m_world->recordsOf(m_world->labSite));
        // Not strictly greater, since both times can fall within the same millisecond.
        QVERIFY(store->lastSynced() >= connectedAt);
        QCOMPARE(store->error(), QString());
        QCOMPARE(selection.size(), 1);
        QVERIFY(!store->isBusy());

        // An unknown site is not asked for.
        const qsizetype sent = gateway().requests().size();
        // An id that isn't in the site list is dropped silently, and the selection stays on the
        // lab site.
        QCoro::waitFor(store->loadSite(QStringLiteral("not-a-site")));
        QCOMPARE(gateway().requests().size(), sent);
        QCOMPARE(store->selectedSiteID(), m_world->labSite);
    }

    // The selection moves only after the records have arrived, so a failed load leaves the old
    // site, its records and its sync time in place.
    void failedSiteLoadKeepsTheSelection()
    {
        auto store = m_world->makeStore();
        QCOMPARE(m_world->connect(*store), QString());
        // Registered after connecting and for the lab site's records alone, so the connect is
        // unaffected.
        gateway().setResponse("GET", prefix + "sites/" + m_world->labSite.toUtf8() + "/dns/policies",
                              { 500, "{}", {} });
        const QList<DNSRecord> records = store->records();
        const QDateTime synced = store->lastSynced();
        QCoro::waitFor(store->loadSite(m_world->labSite));
        QCOMPARE(store->error(), QStringLiteral("UniFi returned HTTP 500. The operation was not confirmed."));
        QCOMPARE(store->selectedSiteID(), m_world->defaultSite);
        QCOMPARE(store->records(), records);
        QCOMPARE(store->lastSynced(), synced);
        QVERIFY(!store->isBusy());

        // A site that vanished from the gateway answers 404.
        gateway().clearResponses();
        // The second failure also shows that a new error replaces the one before it.
        gateway().setResponse("GET", prefix + "sites/" + m_world->labSite.toUtf8() + "/dns/policies",
                              { 404, "{}", {} });
        QCoro::waitFor(store->loadSite(m_world->labSite));
        QCOMPARE(store->error(),
                 QStringLiteral("The site or DNS endpoint was not found. Check that your gateway "
                                "supports the Network Integration DNS API."));
        QCOMPARE(store->selectedSiteID(), m_world->defaultSite);
    }

    // Site ids come from the gateway and go into the request path. Characters such as /, ? and #
    // must be encoded, or an id could turn into extra path segments, a query or a fragment.
    void identifiersStayOnePathSegment()
    {
        gateway().clearSites();
        // The order matters: connect selects the first id, the next two match the segments list
        // below, and the last two are those that can't be sent. "%2E%2E" is literal text here, so
        // its percent signs must themselves be encoded.
        const QList<QString> ids{ QStringLiteral("a/b"), QStringLiteral("x?offset=5#y"), QStringLiteral("%2E%2E"),
                                  QStringLiteral(".."), QStringLiteral(".") };
        for (const QString& id : ids) {
            gateway().addSite(QStringLiteral("Site ") + id, id);
            gateway().addPolicy(
                id, UniFiGatewayFixture::policy("A_RECORD", "seg.home.arpa", "ipv4Address", "10.9.9.9", 60));
        }
        auto store = m_world->makeStore();
        QCOMPARE(m_world->connect(*store), QString());
        QCOMPARE(gateway().requests().last().target, prefix + "sites/a%2Fb/dns/policies?offset=0&limit=100");
        QCOMPARE(store->records(), m_world->recordsOf(QStringLiteral("a/b")));

        const QList<QByteArray> segments{ "x%3Foffset%3D5%23y", "%252E%252E" };
        for (qsizetype i = 0; i < segments.size(); ++i) {
            // Shifted by one because ids[0] was loaded by the connect. For i = 0 the id
            // "x?offset=5#y" must be sent as "x%3Foffset%3D5%23y", and for i = 1 "%2E%2E" must be
            // sent as "%252E%252E".
            const QString& id = ids[i + 1];
            QCoro::waitFor(store->loadSite(id));
            QCOMPARE(store->error(), QString());
            QCOMPARE(store->selectedSiteID(), id);
            QCOMPARE(gateway().requests().last().target,
                     prefix + "sites/" + segments[i] + "/dns/policies?offset=0&limit=100");
            QCOMPARE(store->records(), m_world->recordsOf(id));
        }

        // A dot-segment cannot be sent encoded, so an identifier of dots alone is never sent at all.
        for (const QString& id : { QStringLiteral(".."), QStringLiteral(".") }) {
            const qsizetype sent = gateway().requests().size();
            // Still "%2E%2E" from the loop above; a refused id must not move it.
            const QString selected = store->selectedSiteID();
            QCoro::waitFor(store->loadSite(id));
            QCOMPARE(store->error(), QStringLiteral("Invalid gateway URL."));
            QCOMPARE(gateway().requests().size(), sent);
            QCOMPARE(store->selectedSiteID(), selected);
        }
    }
};

// Creates a QCoreApplication, which gives the network code and timers an event loop without
// needing a display. The .moc include below is required because the Q_OBJECT class is defined in
// this source file.
QTEST_GUILESS_MAIN(TestUniFiConnection)
#include "tst_unificonnection.moc"
