#include "credentials/credentialstore.h"
#include "fakeproxymanager.h"
#include "faultykeychain.h"
#include "hostlists.h"
#include "proxy/proxystore.h"
#include "proxytestsupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace norvane;
using norvane::test::CannedResponse;
using norvane::test::FakeProxyManager;
using norvane::test::FaultyKeychain;
using norvane::test::RecordedRequest;

namespace {

const QString admin = QStringLiteral("admin@example.com");
const QString password = QStringLiteral("changeme");
const QString sessionMessage
    = QStringLiteral("Your session expired or your credentials are incorrect. Please reconnect.");
const QString invalidAddress = QStringLiteral("Enter a valid server URL, including http:// or https://.");
const QString restorePrefix = QStringLiteral("Could not restore the proxy connection. ");

ProxyHost serverHost(qint64 id, const QString& name, bool enabled, bool secure)
{
    ProxyHost host;
    host.id = id;
    host.domainNames = { name, QStringLiteral("www.") + name };
    host.forwardHost = QStringLiteral("192.168.1.50");
    host.forwardPort = 3000 + id;
    host.forwardScheme = secure ? QStringLiteral("https") : QStringLiteral("http");
    host.certificateId = secure ? 1 : 0;
    host.sslForced = secure;
    host.http2Support = secure;
    host.blockExploits = true;
    host.allowWebsocketUpgrade = !secure;
    host.enabled = enabled;
    host.accessListId = 0;
    host.advancedConfig = secure ? QStringLiteral("client_max_body_size 0;") : QString();
    return host;
}

// A 2.15 server sends trust_forwarded_proto with every host; older ones have no such field.
QList<ProxyHost> asServedBy(QList<ProxyHost> hosts,
                            FakeProxyManager::Version version = FakeProxyManager::Version::V2_15)
{
    if (version == FakeProxyManager::Version::V2_15)
        for (ProxyHost& host : hosts)
            host.trustForwardedProto = false;
    return hosts;
}

ProxyHost asServedBy(ProxyHost host)
{
    return asServedBy(QList<ProxyHost>{ std::move(host) }).first();
}

using test::failureOf;

// The saved session token, read straight from the keychain; a failing read counts as none.
std::optional<ProxySessionToken> savedToken()
{
    auto [saved, failure] = test::resultOf(CredentialStore::loadProxyToken());
    if (!failure.isEmpty() || !saved)
        return std::nullopt;
    return *saved;
}

// The store's changes by signal name, in the order it signals them.
class SignalLog
{
public:
    explicit SignalLog(ProxyStore& store)
    {
        watch(store, &ProxyStore::isDemoChanged, "isDemo");
        watch(store, &ProxyStore::isBusyChanged, "isBusy");
        watch(store, &ProxyStore::errorChanged, "error");
        watch(store, &ProxyStore::activityChanged, "activity");
        watch(store, &ProxyStore::lastSyncedChanged, "lastSynced");
        watch(store, &ProxyStore::hostsChanged, "hosts");
        watch(store, &ProxyStore::certificatesChanged, "certificates");
        watch(store, &ProxyStore::baseURLChanged, "baseURL");
        watch(store, &ProxyStore::serverNameChanged, "serverName");
    }
    const QStringList& names() const { return m_names; }

private:
    template <typename Signal> void watch(ProxyStore& store, Signal signal, const char* name)
    {
        QObject::connect(&store, signal, &store, [this, name] { m_names << QLatin1StringView(name); });
    }
    QStringList m_names;
};

// The saved login, read straight from the keychain; a failing read counts as none.
bool hasSavedLogin(ProxyCredentials* login = nullptr)
{
    auto [saved, failure] = test::resultOf(CredentialStore::loadProxy());
    if (!failure.isEmpty() || !saved || !*saved)
        return false;
    if (login)
        *login = **saved;
    return true;
}

} // namespace

class TestProxyConnection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void addressCleaning_data();
    void addressCleaning();
    void addressExtraPartsAreRefused_data();
    void addressExtraPartsAreRefused();
    void connectCommitsEverything();
    void serverVersionsDecodeAlike_data();
    void serverVersionsDecodeAlike();
    void wrongPasswordKeepsPreviousSession_data();
    void wrongPasswordKeepsPreviousSession();
    void failedListLoadRollsBack();
    void failedKeychainSaveUndoesLogin();
    void busyGuard();
    void connectingIsToldUntilTheConnectEnds_data();
    void connectingIsToldUntilTheConnectEnds();
    void savesLoginWhenAsked();
    void restoreConnectsFromSavedLoginWithoutSaving();
    void restoreWithoutSavedLoginStaysInDemo();
    void restoreFailures_data();
    void restoreFailures();
    void restoreRunsOnlyOnceAndNotAfterConnect();
    void restoreWithSavedTokenSendsNoLogin();
    void restoreFallsBackToTheSavedLogin_data();
    void restoreFallsBackToTheSavedLogin();
    void restoreLooksTheSameEitherWay_data();
    void restoreLooksTheSameEitherWay();
    void unreachableServerIsNotSignedInto();
    void tokenGoesToNoAddressAConnectRefuses();
    void tokenTheKeychainRefusesDoesNotFailTheConnect();
    void forgetLeavesSessionConnected();
    void forgetFailureChangesNothing();
    void refreshReplacesBothLists();
    void refreshFailureKeepsLists();
    void stateChangesKeepTheirOrder_data();
    void stateChangesKeepTheirOrder();
    void hundredThousandHosts();

private:
    std::unique_ptr<ProxyStore> makeStore() { return std::make_unique<ProxyStore>(m_settings.get()); }
    QString connectTo(FakeProxyManager& fake, ProxyStore& store, bool save = false, const QString& secret = password)
    {
        return failureOf(store.connect(fake.baseURL(), admin, secret, save));
    }
    // A connect with saving on, as the last run made it: the login and its session token in the keychain.
    void saveLoginAndToken()
    {
        auto saving = makeStore();
        QCOMPARE(connectTo(*m_fake, *saving, true), QString());
        QVERIFY(savedToken());
        m_fake->clearRequests();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<FakeProxyManager> m_fake;
    std::shared_ptr<FaultyKeychain> m_keychain;
};

void TestProxyConnection::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<QSettings>(m_dir->filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    m_fake = std::make_unique<FakeProxyManager>();
    QVERIFY(m_fake->start());
    m_fake->addCertificate(QStringLiteral("Homelab wildcard"), { QStringLiteral("*.example.test") },
                           QStringLiteral("letsencrypt"), QStringLiteral("2027-03-01 10:00:00"));
    m_fake->addCertificate(QStringLiteral("NAS custom"), { QStringLiteral("nas.example.test") },
                           QStringLiteral("other"), QString());
    m_fake->addHost(serverHost(1, QStringLiteral("a.example.test"), true, true));
    m_fake->addHost(serverHost(2, QStringLiteral("b.example.test"), false, false));
    // The real keychain of the test session, counted.
    m_keychain = std::make_shared<FaultyKeychain>();
    CredentialStore::setBackend(m_keychain);
    QCOMPARE(failureOf(CredentialStore::remove(QString(CredentialStore::proxyAccount))), QString());
    QCOMPARE(failureOf(CredentialStore::remove(QString(CredentialStore::proxyTokenAccount))), QString());
}

void TestProxyConnection::cleanup()
{
    if (m_keychain) {
        m_keychain->reset(FaultyKeychain::Operation::Read);
        m_keychain->reset(FaultyKeychain::Operation::Write);
        m_keychain->reset(FaultyKeychain::Operation::Remove);
    }
    m_keychain->limitTo(QString());
    failureOf(CredentialStore::remove(QString(CredentialStore::proxyAccount)));
    failureOf(CredentialStore::remove(QString(CredentialStore::proxyTokenAccount)));
    CredentialStore::setBackend(nullptr);
    m_keychain.reset();
    m_fake.reset();
    m_settings.reset();
    m_dir.reset();
}

void TestProxyConnection::addressCleaning_data()
{
    QTest::addColumn<QString>("typed"); // "{root}" stands for http://127.0.0.1:<port>
    QTest::addColumn<QString>("baseURL"); // empty: refused
    QTest::newRow("plain") << "{root}"
                           << "{root}/api";
    QTest::newRow("trailing slash and spaces") << "  {root}/ \n"
                                               << "{root}/api";
    QTest::newRow("slashes at both ends") << "//{root}///"
                                          << "{root}/api";
    QTest::newRow("already ends in /api") << "{root}/api"
                                          << "{root}/api";
    QTest::newRow("/api with slash") << "{root}/api/"
                                     << "{root}/api";
    QTest::newRow("scheme in capitals") << "HTTPS://127.0.0.1"
                                        << "";
    QTest::newRow("scheme capitalised") << "Http://127.0.0.1"
                                        << "";
    QTest::newRow("bare host name") << "npm.home.arpa"
                                    << "";
    QTest::newRow("host and port without scheme") << "127.0.0.1:81"
                                                  << "";
    QTest::newRow("other scheme") << "ftp://127.0.0.1"
                                  << "";
    QTest::newRow("no host") << "http://"
                             << "";
    QTest::newRow("path without host") << "http:///api"
                                       << "";
    QTest::newRow("space in host") << "http://npm home.arpa"
                                   << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("only spaces") << " \t\n "
                                 << "";
}

void TestProxyConnection::addressCleaning()
{
    QFETCH(QString, typed);
    QFETCH(QString, baseURL);
    typed.replace(QStringLiteral("{root}"), m_fake->baseURL());
    baseURL.replace(QStringLiteral("{root}"), m_fake->baseURL());
    m_settings->setValue(QStringLiteral("serverURL"), QStringLiteral("https://old.example/api"));
    auto store = makeStore();
    const QString failure = failureOf(store->connect(typed, admin, password, false));
    if (baseURL.isEmpty()) {
        QCOMPARE(failure, invalidAddress);
        QVERIFY(m_fake->requests().isEmpty());
        QVERIFY(store->isDemo());
        QCOMPARE(store->baseURL(), QStringLiteral("https://old.example/api"));
        QVERIFY(store->error().isEmpty());
    } else {
        QCOMPARE(failure, QString());
        QCOMPARE(store->baseURL(), baseURL);
        QCOMPARE(m_fake->requests().first().path(), QStringLiteral("/api/tokens"));
        QCOMPARE(m_settings->value(QStringLiteral("serverURL")).toString(), baseURL);
    }
    QVERIFY(!store->isBusy());
}

void TestProxyConnection::addressExtraPartsAreRefused_data()
{
    QTest::addColumn<QString>("typed"); // "{host}" stands for 127.0.0.1:<port>
    QTest::newRow("user and password") << "http://user:hunter2@{host}/api";
    QTest::newRow("user only") << "http://admin@{host}";
    QTest::newRow("empty user") << "http://@{host}";
    QTest::newRow("query") << "http://{host}/api?next=/evil";
    QTest::newRow("empty query") << "http://{host}?";
    QTest::newRow("fragment") << "http://{host}/api#hunter2";
    QTest::newRow("query and fragment with slashes") << "  http://{host}/?a=b#c/ ";
}

void TestProxyConnection::addressExtraPartsAreRefused()
{
    QFETCH(QString, typed);
    typed.replace(QStringLiteral("{host}"), QStringLiteral("127.0.0.1:%1").arg(m_fake->port()));
    m_settings->setValue(QStringLiteral("serverURL"), QStringLiteral("https://old.example/api"));
    m_settings->sync();
    auto store = makeStore();
    const int writesBefore = m_keychain->calls(FaultyKeychain::Operation::Write);
    QCOMPARE(failureOf(store->connect(typed, admin, password, true)), QStringLiteral("Invalid server URL."));
    // Refused before anything is sent or kept.
    QVERIFY(m_fake->requests().isEmpty());
    QVERIFY(store->isDemo());
    QVERIFY(!store->isBusy());
    QCOMPARE(store->baseURL(), QStringLiteral("https://old.example/api"));
    QCOMPARE(m_settings->value(QStringLiteral("serverURL")).toString(), QStringLiteral("https://old.example/api"));
    QCOMPARE(m_keychain->calls(FaultyKeychain::Operation::Write), writesBefore);
    QFile file(m_settings->fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("hunter2"));
}

void TestProxyConnection::connectCommitsEverything()
{
    auto store = makeStore();
    ProxyHost changed = ProxyHost::examples().at(0);
    ++changed.forwardPort;
    NORVANE_AWAIT(store->save(changed, false)); // a demo entry, to be discarded
    const QByteArray demoHosts = m_settings->value(QStringLiteral("demoHosts")).toByteArray();
    store->setError(QStringLiteral("An old problem."));
    QSignalSpy demo(store.get(), &ProxyStore::isDemoChanged);
    QSignalSpy name(store.get(), &ProxyStore::serverNameChanged);

    QCOMPARE(connectTo(*m_fake, *store), QString());
    QVERIFY(!store->isDemo());
    QCOMPARE(demo.size(), 1);
    QVERIFY(store->error().isEmpty());
    QCOMPARE(store->serverName(), QStringLiteral("127.0.0.1"));
    QCOMPARE(name.size(), 1);
    QVERIFY(store->lastSynced().isValid());
    QCOMPARE(store->baseURL(), m_fake->apiUrl());
    QCOMPARE(m_settings->value(QStringLiteral("serverURL")).toString(), m_fake->apiUrl());
    QCOMPARE(store->hosts(),
             asServedBy({ serverHost(1, QStringLiteral("a.example.test"), true, true),
                          serverHost(2, QStringLiteral("b.example.test"), false, false) }));
    QCOMPARE(store->certificates().size(), 2);
    QCOMPARE(store->certificates().at(0).expiresOn, QStringLiteral("2027-03-01 10:00:00"));
    QCOMPARE(store->certificates().at(1).provider, QStringLiteral("other"));
    QVERIFY(store->certificates().at(1).expiresOn.isEmpty());
    // The custom certificate came with its private key in "meta"; none of it is kept.
    for (const ProxyCertificate& certificate : store->certificates())
        for (KeyForm form : { KeyForm::SnakeCase, KeyForm::PropertyNames })
            QVERIFY(!QJsonDocument(certificate.toJson(form)).toJson().contains("PRIVATE KEY"));
    QCOMPARE(store->activity().size(), 1);
    QCOMPARE(store->activity().first().title, QStringLiteral("Connected to server"));
    QCOMPARE(store->activity().first().detail, QStringLiteral("127.0.0.1"));
    // Nothing was saved to the keychain, and the demo workspace on disk stays as it was.
    QCOMPARE(m_keychain->calls(FaultyKeychain::Operation::Write), 0);
    QVERIFY(!hasSavedLogin());
    NORVANE_AWAIT(store->toggle(store->hosts().at(0)));
    QCOMPARE(m_settings->value(QStringLiteral("demoHosts")).toByteArray(), demoHosts);
    // The next run starts in demo mode on that workspace.
    auto next = makeStore();
    QVERIFY(next->isDemo());
    QCOMPARE(next->hosts(), ProxyHost::listFromJson(demoHosts, KeyForm::PropertyNames));
    QCOMPARE(next->baseURL(), m_fake->apiUrl());
}

void TestProxyConnection::serverVersionsDecodeAlike_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("2.11 (0/1 booleans)") << int(FakeProxyManager::Version::V2_11);
    QTest::newRow("2.12") << int(FakeProxyManager::Version::V2_12);
    QTest::newRow("2.15") << int(FakeProxyManager::Version::V2_15);
}

void TestProxyConnection::serverVersionsDecodeAlike()
{
    QFETCH(int, version);
    m_fake->setVersion(FakeProxyManager::Version(version));
    auto store = makeStore();
    QCOMPARE(connectTo(*m_fake, *store), QString());
    QCOMPARE(store->hosts(),
             asServedBy({ serverHost(1, QStringLiteral("a.example.test"), true, true),
                          serverHost(2, QStringLiteral("b.example.test"), false, false) },
                        FakeProxyManager::Version(version)));
    QCOMPARE(store->certificates().size(), 2);
}

void TestProxyConnection::wrongPasswordKeepsPreviousSession_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("refusal"); // the server's own words
    QTest::newRow("2.11 answers 401") << int(FakeProxyManager::Version::V2_11) << QStringLiteral("Invalid password");
    QTest::newRow("2.15 answers 400") << int(FakeProxyManager::Version::V2_15)
                                      << QStringLiteral("Invalid email or password");
}

void TestProxyConnection::wrongPasswordKeepsPreviousSession()
{
    QFETCH(int, version);
    QFETCH(QString, refusal);
    auto store = makeStore();
    QCOMPARE(connectTo(*m_fake, *store), QString());
    const QString firstToken = m_fake->issuedTokens().value(0);
    const QList<ProxyHost> hosts = store->hosts();

    FakeProxyManager other{ FakeProxyManager::Version(version) };
    QVERIFY(other.start());
    other.addHost(serverHost(9, QStringLiteral("z.example.test"), true, false));
    QSignalSpy activity(store.get(), &ProxyStore::activityChanged);
    QCOMPARE(connectTo(other, *store, false, QStringLiteral("wrong")), refusal);
    QCOMPARE(store->baseURL(), m_fake->apiUrl());
    QCOMPARE(store->hosts(), hosts);
    QCOMPARE(store->serverName(), QStringLiteral("127.0.0.1"));
    QVERIFY(!store->isDemo());
    QVERIFY(store->error().isEmpty());
    QCOMPARE(activity.size(), 0);
    QCOMPARE(m_settings->value(QStringLiteral("serverURL")).toString(), m_fake->apiUrl());

    // The old session still works, with the old token, on the old server.
    m_fake->clearRequests();
    NORVANE_AWAIT(store->refresh());
    QVERIFY(store->error().isEmpty());
    QCOMPARE(m_fake->requests().size(), 2);
    QCOMPARE(m_fake->requests().first().header("Authorization"), "Bearer " + firstToken.toUtf8());
    QCOMPARE(other.requests().size(), 1);
}

void TestProxyConnection::failedListLoadRollsBack()
{
    m_settings->setValue(QStringLiteral("serverURL"), QStringLiteral("https://old.example/api"));
    auto store = makeStore();
    m_fake->setResponse("GET", QStringLiteral("nginx/certificates"), CannedResponse{ 500, {}, {} });
    QCOMPARE(connectTo(*m_fake, *store),
             QStringLiteral("The server returned HTTP 500. Check your connection and permissions."));
    QVERIFY(store->isDemo());
    QCOMPARE(store->baseURL(), QStringLiteral("https://old.example/api"));
    QCOMPARE(store->hosts(), ProxyHost::examples());
    QCOMPARE(store->certificates().size(), 2); // the demo's two
    QCOMPARE(store->serverName(), QStringLiteral("Homelab"));
    QVERIFY(!store->lastSynced().isValid());
    QVERIFY(store->error().isEmpty());
    QCOMPARE(m_settings->value(QStringLiteral("serverURL")).toString(), QStringLiteral("https://old.example/api"));

    // The token of the failed attempt was dropped: a later connect logs in afresh and the store uses only its token.
    m_fake->clearResponses();
    QCOMPARE(connectTo(*m_fake, *store), QString());
    QCOMPARE(m_fake->requests().last().header("Authorization"), "Bearer " + m_fake->issuedTokens().value(1).toUtf8());
}

void TestProxyConnection::failedKeychainSaveUndoesLogin()
{
    auto store = makeStore();
    m_keychain->fail(FaultyKeychain::Operation::Write);
    QCOMPARE(connectTo(*m_fake, *store, true), QStringLiteral("Keychain: The keychain is not available"));
    QCOMPARE(m_fake->requests().size(), 3); // the login and both lists had succeeded
    QVERIFY(store->isDemo());
    QVERIFY(store->baseURL().isEmpty());
    QCOMPARE(store->hosts(), ProxyHost::examples());
    QVERIFY(store->activity().isEmpty());
    QVERIFY(!m_settings->contains(QStringLiteral("serverURL")));
    QVERIFY(!store->isBusy());
}

void TestProxyConnection::busyGuard()
{
    auto store = makeStore();
    m_fake->setHolding(true);
    QSignalSpy busy(store.get(), &ProxyStore::isBusyChanged);
    QCoro::Task<> pending = store->connect(m_fake->baseURL(), admin, password, false);
    QVERIFY(store->isBusy());
    QTRY_COMPARE(m_fake->heldCount(), 1);

    QCOMPARE(failureOf(store->connect(m_fake->baseURL(), admin, password, false)),
             QStringLiteral("Wait for the current request to finish."));
    NORVANE_AWAIT(store->refresh()); // skipped quietly
    NORVANE_AWAIT(store->restoreConnection()); // skipped quietly
    QVERIFY(!store->lastSynced().isValid());
    QVERIFY(store->error().isEmpty());
    QCOMPARE(m_fake->requests().size(), 1);
    QVERIFY(store->isBusy());

    m_fake->setHolding(false);
    m_fake->releaseHeld();
    QCOMPARE(failureOf(std::move(pending)), QString());
    QVERIFY(!store->isBusy());
    QVERIFY(!store->isDemo());
    QCOMPARE(busy.size(), 2);
    QCOMPARE(m_keychain->calls(FaultyKeychain::Operation::Read), 0);
}

void TestProxyConnection::connectingIsToldUntilTheConnectEnds_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("reachesServer");
    QTest::addColumn<bool>("connects");
    QTest::newRow("connect") << QStringLiteral("connect") << true << true;
    QTest::newRow("refused login") << QStringLiteral("wrong password") << true << false;
    // The saved token's renewal comes first, then the lists: one connecting state over both.
    QTest::newRow("restore with a saved token") << QStringLiteral("restore") << true << true;
    QTest::newRow("address refused before any request") << QStringLiteral("bad address") << false << false;
}

void TestProxyConnection::connectingIsToldUntilTheConnectEnds()
{
    QFETCH(QString, way);
    QFETCH(bool, reachesServer);
    QFETCH(bool, connects);
    if (way == QLatin1StringView("restore"))
        saveLoginAndToken();
    auto store = makeStore();
    QSignalSpy connecting(store.get(), &ProxyStore::connectingChanged);
    m_fake->setHolding(true);
    std::optional<QCoro::Task<>> pending;
    if (way == QLatin1StringView("restore"))
        pending.emplace(store->restoreConnection());
    else if (way == QLatin1StringView("bad address"))
        pending.emplace(store->connect(QStringLiteral("ftp:/nowhere"), admin, password, false));
    else
        pending.emplace(store->connect(m_fake->baseURL(), admin,
                                       way == QLatin1StringView("wrong password") ? QStringLiteral("wrong") : password,
                                       false));
    if (reachesServer) {
        QTRY_COMPARE(m_fake->heldCount(), 1);
        QVERIFY(store->isConnecting());
        QCOMPARE(store->connectingTo(), QStringLiteral("127.0.0.1"));
        QCOMPARE(connecting.size(), 1);
    }
    m_fake->setHolding(false);
    m_fake->releaseHeld();
    const QString failure = failureOf(std::move(*pending));
    QCOMPARE(failure.isEmpty() && store->error().isEmpty(), connects);
    QCOMPARE(!store->isDemo(), connects);
    QVERIFY(!store->isConnecting());
    QCOMPARE(store->connectingTo(), QString());
    QCOMPARE(connecting.size(), reachesServer ? 2 : 0);
}

void TestProxyConnection::savesLoginWhenAsked()
{
    auto store = makeStore();
    QCOMPARE(connectTo(*m_fake, *store, true), QString());
    QCOMPARE(m_keychain->calls(FaultyKeychain::Operation::Write), 2);
    ProxyCredentials login;
    QVERIFY(hasSavedLogin(&login));
    QCOMPARE(login.url, m_fake->apiUrl());
    QCOMPARE(login.email, admin);
    QCOMPARE(login.password, password);
    // Beside it, under its own account, the session token with the end the server gave it.
    const std::optional<ProxySessionToken> token = savedToken();
    QVERIFY(token);
    QCOMPARE(token->url, m_fake->apiUrl());
    QCOMPARE(token->email, admin);
    QCOMPARE(token->token, m_fake->issuedTokens().value(0));
    QVERIFY(token->expires > QDateTime::currentDateTimeUtc().addSecs(23 * 3600));
    // The password and the token live only in the keychain.
    m_settings->sync();
    QFile file(m_settings->fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray settingsBytes = file.readAll();
    QVERIFY(!settingsBytes.contains(password.toUtf8()));
    QVERIFY(!settingsBytes.contains(token->token.toUtf8()));
}

void TestProxyConnection::restoreConnectsFromSavedLoginWithoutSaving()
{
    const ProxyCredentials login{ m_fake->apiUrl(), admin, password };
    NORVANE_AWAIT(CredentialStore::save(login));
    const int writes = m_keychain->calls(FaultyKeychain::Operation::Write);
    auto store = makeStore();
    NORVANE_AWAIT(store->restoreConnection());
    QVERIFY2(store->error().isEmpty(), qPrintable(store->error()));
    QVERIFY(!store->isDemo());
    QCOMPARE(store->baseURL(), m_fake->apiUrl()); // no second "/api"
    QCOMPARE(store->hosts().size(), 2);
    QCOMPARE(store->activity().size(), 1);
    QCOMPARE(m_fake->requests().first().json().value(QLatin1StringView("secret")).toString(), password);
    QCOMPARE(m_keychain->calls(FaultyKeychain::Operation::Read), 2); // the login, then its token
    // The login is not written again; the session token of the sign-in is kept for the next start.
    QCOMPARE(m_keychain->calls(FaultyKeychain::Operation::Write), writes + 1);
    QCOMPARE(m_keychain->lastAccount(), QString(CredentialStore::proxyTokenAccount));
    ProxyCredentials kept;
    QVERIFY(hasSavedLogin(&kept));
    QCOMPARE(kept, login);
    QCOMPARE(savedToken().value_or(ProxySessionToken()).token, m_fake->issuedTokens().value(0));
}

void TestProxyConnection::restoreWithoutSavedLoginStaysInDemo()
{
    auto store = makeStore();
    NORVANE_AWAIT(store->restoreConnection());
    QVERIFY(store->isDemo());
    QVERIFY(store->error().isEmpty());
    QVERIFY(m_fake->requests().isEmpty());
    QCOMPARE(m_keychain->calls(FaultyKeychain::Operation::Read), 1);
}

void TestProxyConnection::restoreFailures_data()
{
    QTest::addColumn<bool>("keychainFails");
    QTest::addColumn<QString>("keychainText"); // the backend's description of its failure
    QTest::addColumn<QString>("savedPassword");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no secret service on the bus")
        << true << QStringLiteral("The keychain is not available") << password
        << restorePrefix + QStringLiteral("Keychain: The keychain is not available");
    QTest::newRow("locked collection") << true << QStringLiteral("The collection is locked") << password
                                       << restorePrefix + QStringLiteral("Keychain: The collection is locked");
    QTest::newRow("failure without a description")
        << true << QString() << password << restorePrefix + QStringLiteral("Keychain: Error 7");
    QTest::newRow("password changed on the server")
        << false << QString() << QStringLiteral("outdated") << restorePrefix + sessionMessage;
}

void TestProxyConnection::restoreFailures()
{
    QFETCH(bool, keychainFails);
    QFETCH(QString, keychainText);
    QFETCH(QString, savedPassword);
    QFETCH(QString, expected);
    ProxyCredentials login{ m_fake->apiUrl(), admin, savedPassword };
    NORVANE_AWAIT(CredentialStore::save(login));
    if (keychainFails)
        m_keychain->fail(FaultyKeychain::Operation::Read, keychainText, 7);
    auto store = makeStore();
    NORVANE_AWAIT(store->restoreConnection());
    QCOMPARE(store->error(), expected);
    QVERIFY(store->isDemo());
    QVERIFY(!store->isBusy());
    QCOMPARE(store->hosts(), ProxyHost::examples());
    QCOMPARE(m_keychain->calls(FaultyKeychain::Operation::Write), 1);
}

void TestProxyConnection::restoreRunsOnlyOnceAndNotAfterConnect()
{
    NORVANE_AWAIT(CredentialStore::save(ProxyCredentials{ m_fake->apiUrl(), admin, QStringLiteral("outdated") }));
    auto store = makeStore();
    NORVANE_AWAIT(store->restoreConnection());
    QVERIFY(!store->error().isEmpty());
    store->clearError();
    m_fake->setAccount(admin, QStringLiteral("outdated"));
    NORVANE_AWAIT(store->restoreConnection());
    QVERIFY(store->isDemo());
    QCOMPARE(m_keychain->calls(FaultyKeychain::Operation::Read), 2); // the login and its token, once

    // A connect by hand (even a failed one) also uses up the restore.
    auto other = makeStore();
    QCOMPARE(failureOf(other->connect(QStringLiteral("npm.home.arpa"), admin, password, false)), invalidAddress);
    NORVANE_AWAIT(other->restoreConnection());
    QVERIFY(other->isDemo());
    QCOMPARE(m_keychain->calls(FaultyKeychain::Operation::Read), 2);
}

void TestProxyConnection::restoreWithSavedTokenSendsNoLogin()
{
    saveLoginAndToken();
    const QString saved = m_fake->issuedTokens().value(0);
    auto store = makeStore();
    NORVANE_AWAIT(store->restoreConnection());
    QVERIFY2(store->error().isEmpty(), qPrintable(store->error()));
    QVERIFY(!store->isDemo());
    QVERIFY(m_fake->requestsTo("POST", QStringLiteral("tokens")).isEmpty());
    const QList<RecordedRequest> renewals = m_fake->requestsTo("GET", QStringLiteral("tokens"));
    QCOMPARE(renewals.size(), 1);
    QCOMPARE(renewals.first().header("Authorization"), "Bearer " + saved.toUtf8());

    // The renewed token is the one the lists go with, and the one kept for the next start.
    const QString renewed = m_fake->issuedTokens().value(1);
    QVERIFY(!renewed.isEmpty());
    QCOMPARE(m_fake->requests().size(), 3);
    for (const RecordedRequest& request : m_fake->requests().mid(1))
        QCOMPARE(request.header("Authorization"), "Bearer " + renewed.toUtf8());
    const std::optional<ProxySessionToken> kept = savedToken();
    QVERIFY(kept);
    QCOMPARE(kept->token, renewed);
    QCOMPARE(kept->url, m_fake->apiUrl());
    QCOMPARE(kept->email, admin);
    QVERIFY(hasSavedLogin());

    // What the user sees is what a sign-in gives.
    QCOMPARE(store->hosts(),
             asServedBy({ serverHost(1, QStringLiteral("a.example.test"), true, true),
                          serverHost(2, QStringLiteral("b.example.test"), false, false) }));
    QCOMPARE(store->certificates().size(), 2);
    QCOMPARE(store->serverName(), QStringLiteral("127.0.0.1"));
    QCOMPARE(store->baseURL(), m_fake->apiUrl());
    QCOMPARE(store->activity().size(), 1);
    QCOMPARE(store->activity().first().title, QStringLiteral("Connected to server"));
    QCOMPARE(store->activity().first().detail, QStringLiteral("127.0.0.1"));
    QVERIFY(store->lastSynced().isValid());
    QVERIFY(!store->isBusy());
    NORVANE_AWAIT(store->toggle(store->hosts().at(0)));
    QCOMPARE(m_fake->requests().last().header("Authorization"), "Bearer " + renewed.toUtf8());
}

void TestProxyConnection::restoreFallsBackToTheSavedLogin_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("asksServer"); // the saved token is tried before the sign-in
    QTest::newRow("expired at the server (400 of 2.15)") << "expired" << true;
    QTest::newRow("expired at the server (401 of 2.12)") << "expired 2.12" << true;
    QTest::newRow("from a reinstalled server (500)") << "unknown" << true;
    QTest::newRow("renewal without a token") << "no token" << true;
    QTest::newRow("less than an hour left") << "ends soon" << false;
    QTest::newRow("past its end") << "ended" << false;
    QTest::newRow("of another account") << "other account" << false;
    QTest::newRow("of another server") << "other server" << false;
    QTest::newRow("item not JSON") << "unreadable" << false;
    QTest::newRow("keychain fails to read it") << "read fails" << false;
}

void TestProxyConnection::restoreFallsBackToTheSavedLogin()
{
    QFETCH(QString, fault);
    QFETCH(bool, asksServer);
    if (fault == QLatin1StringView("expired 2.12"))
        m_fake->setVersion(FakeProxyManager::Version::V2_12);
    saveLoginAndToken();
    ProxySessionToken token = *savedToken();
    const auto replaceToken = [&] { NORVANE_AWAIT(CredentialStore::save(token)); };
    if (fault.startsWith(QLatin1StringView("expired"))) {
        m_fake->expireTokens();
    } else if (fault == QLatin1StringView("unknown")) {
        token.token = QStringLiteral("eyJhbGciOiJSUzI1NiJ9.eyJvdGhlciI6MX0.c2lnbmVkIGVsc2V3aGVyZQ");
        replaceToken();
    } else if (fault == QLatin1StringView("no token")) {
        m_fake->setResponse("GET", QStringLiteral("tokens"), CannedResponse{ 200, R"({"expires":"2030-01-01"})" });
    } else if (fault == QLatin1StringView("ends soon")) {
        token.expires = QDateTime::currentDateTimeUtc().addSecs(50 * 60);
        replaceToken();
    } else if (fault == QLatin1StringView("ended")) {
        token.expires = QDateTime::currentDateTimeUtc().addSecs(-60);
        replaceToken();
    } else if (fault == QLatin1StringView("other account")) {
        token.email = QStringLiteral("someone@example.com");
        replaceToken();
    } else if (fault == QLatin1StringView("other server")) {
        token.url = QStringLiteral("http://127.0.0.2:81/api");
        replaceToken();
    } else if (fault == QLatin1StringView("unreadable")) {
        NORVANE_AWAIT(CredentialStore::saveData(QString(CredentialStore::proxyTokenAccount), "token=abc"));
    } else {
        m_keychain->limitTo(QString(CredentialStore::proxyTokenAccount));
        m_keychain->fail(FaultyKeychain::Operation::Read);
    }

    auto store = makeStore();
    NORVANE_AWAIT(store->restoreConnection());
    m_keychain->reset(FaultyKeychain::Operation::Read);
    QVERIFY2(store->error().isEmpty(), qPrintable(store->error()));
    QVERIFY(!store->isDemo());
    QCOMPARE(store->hosts().size(), 2);
    QCOMPARE(store->activity().size(), 1);
    QCOMPARE(m_fake->requestsTo("GET", QStringLiteral("tokens")).size(), asksServer ? 1 : 0);
    const QList<RecordedRequest> logins = m_fake->requestsTo("POST", QStringLiteral("tokens"));
    QCOMPARE(logins.size(), 1);
    QCOMPARE(logins.first().json().value(QLatin1StringView("secret")).toString(), password);
    // The sign-in's token replaces the one that did not serve.
    const std::optional<ProxySessionToken> kept = savedToken();
    QVERIFY(kept);
    QCOMPARE(kept->token, m_fake->issuedTokens().last());
    QCOMPARE(kept->url, m_fake->apiUrl());
    QCOMPARE(kept->email, admin);
}

void TestProxyConnection::restoreLooksTheSameEitherWay_data()
{
    QTest::addColumn<QString>("way"); // "token", "sign-in" (none saved) or "refused token"
    QTest::addColumn<QString>("failingList"); // answered with HTTP 500; empty when both load
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("error");
    const auto names = [](const char* text) { return QString::fromLatin1(text).split(u' '); };
    // The address is the one of the last run already: it does not change.
    const QStringList connected = names("isBusy hosts certificates isDemo serverName lastSynced activity isBusy");
    const QStringList failed = names("isBusy error isBusy");
    for (const char* way : { "token", "sign-in", "refused token" }) {
        const QString name = QString::fromLatin1(way);
        QTest::addRow("%s", way) << name << QString() << connected << QString();
        QTest::addRow("%s, host list fails", way)
            << name << QStringLiteral("nginx/proxy-hosts") << failed << restorePrefix + test::httpMessage(500);
    }
}

void TestProxyConnection::restoreLooksTheSameEitherWay()
{
    QFETCH(QString, way);
    QFETCH(QString, failingList);
    QFETCH(QStringList, expected);
    QFETCH(QString, error);
    saveLoginAndToken();
    if (way == QLatin1StringView("sign-in"))
        NORVANE_AWAIT(CredentialStore::remove(QString(CredentialStore::proxyTokenAccount)));
    else if (way == QLatin1StringView("refused token"))
        m_fake->expireTokens();
    if (!failingList.isEmpty())
        m_fake->setResponse("GET", failingList, CannedResponse{ 500, {}, {} });
    auto store = makeStore();
    const SignalLog log(*store);
    NORVANE_AWAIT(store->restoreConnection());
    QCOMPARE(log.names(), expected);
    QCOMPARE(store->error(), error);
    QCOMPARE(store->isDemo(), !failingList.isEmpty());
    QCOMPARE(store->activity().size(), failingList.isEmpty() ? 1 : 0);
    QCOMPARE(m_fake->requestsTo("POST", QStringLiteral("tokens")).size(), way == QLatin1StringView("token") ? 0 : 1);
}

void TestProxyConnection::unreachableServerIsNotSignedInto()
{
    // A server that does not answer the renewal would not answer a sign-in either: the restore says so at once.
    saveLoginAndToken();
    m_fake->setResponse("GET", QStringLiteral("tokens"), CannedResponse{ .silent = true });
    auto store = makeStore();
    store->setRequestTimeout(std::chrono::milliseconds(300));
    NORVANE_AWAIT(store->restoreConnection());
    QCOMPARE(store->error(), restorePrefix + QStringLiteral("The request timed out."));
    QVERIFY(store->isDemo());
    QVERIFY(!store->isBusy());
    QVERIFY(m_fake->requestsTo("POST", QStringLiteral("tokens")).isEmpty());
    QVERIFY(savedToken()); // it may serve again once the server is back
}

void TestProxyConnection::tokenGoesToNoAddressAConnectRefuses()
{
    // A saved address with user info: the connect refuses it, so its token is not sent there either.
    QString address = m_fake->apiUrl();
    address.replace(QStringLiteral("http://"), QStringLiteral("http://someone@"));
    NORVANE_AWAIT(CredentialStore::save(ProxyCredentials{ address, admin, password }));
    NORVANE_AWAIT(CredentialStore::save(ProxySessionToken{ address, admin, QStringLiteral("saved-token"),
                                                           QDateTime::currentDateTimeUtc().addDays(1) }));
    auto store = makeStore();
    NORVANE_AWAIT(store->restoreConnection());
    QCOMPARE(store->error(), restorePrefix + QStringLiteral("Invalid server URL."));
    QVERIFY(store->isDemo());
    QVERIFY(m_fake->requests().isEmpty());
}

void TestProxyConnection::tokenTheKeychainRefusesDoesNotFailTheConnect()
{
    // Without its token, the next start only signs in again.
    m_keychain->limitTo(QString(CredentialStore::proxyTokenAccount));
    m_keychain->fail(FaultyKeychain::Operation::Write);
    auto store = makeStore();
    QCOMPARE(connectTo(*m_fake, *store, true), QString());
    QVERIFY(!store->isDemo());
    QVERIFY(store->error().isEmpty());
    QVERIFY(hasSavedLogin());
    QVERIFY(!savedToken());
}

void TestProxyConnection::forgetLeavesSessionConnected()
{
    auto store = makeStore();
    QCOMPARE(connectTo(*m_fake, *store, true), QString());
    QVERIFY(hasSavedLogin());
    QVERIFY(savedToken());
    NORVANE_AWAIT(store->forgetCredentials());
    QVERIFY(!hasSavedLogin());
    QVERIFY(!savedToken()); // the token goes with its login
    QVERIFY(!store->isDemo());
    QCOMPARE(store->baseURL(), m_fake->apiUrl());
    m_fake->addHost(serverHost(3, QStringLiteral("c.example.test"), true, false));
    NORVANE_AWAIT(store->refresh());
    QVERIFY(store->error().isEmpty());
    QCOMPARE(store->hosts().size(), 3);
    // The next run has nothing to restore and stays in demo mode.
    auto next = makeStore();
    NORVANE_AWAIT(next->restoreConnection());
    QVERIFY(next->isDemo());
    QVERIFY(next->error().isEmpty());
}

void TestProxyConnection::forgetFailureChangesNothing()
{
    {
        auto saving = makeStore();
        QCOMPARE(connectTo(*m_fake, *saving, true), QString());
    }
    auto store = makeStore();
    m_keychain->fail(FaultyKeychain::Operation::Remove);
    QCOMPARE(failureOf(store->forgetCredentials()), QStringLiteral("Keychain: The keychain is not available"));
    m_keychain->reset(FaultyKeychain::Operation::Remove);
    QVERIFY(hasSavedLogin());
    QVERIFY(savedToken());
    // The failed forget did not use up the restore.
    NORVANE_AWAIT(store->restoreConnection());
    QVERIFY(!store->isDemo());
}

void TestProxyConnection::refreshReplacesBothLists()
{
    auto store = makeStore();
    QCOMPARE(connectTo(*m_fake, *store), QString());
    const QDateTime before = store->lastSynced();
    m_fake->addHost(serverHost(3, QStringLiteral("c.example.test"), true, false));
    m_fake->addCertificate(QStringLiteral("Third"), { QStringLiteral("c.example.test") }, QStringLiteral("letsencrypt"),
                           QStringLiteral("2027-06-01T00:00:00.000Z"));
    QSignalSpy busy(store.get(), &ProxyStore::isBusyChanged);
    NORVANE_AWAIT(store->refresh());
    QVERIFY(store->error().isEmpty());
    QCOMPARE(store->hosts().size(), 3);
    QCOMPARE(store->hosts().last(), asServedBy(serverHost(3, QStringLiteral("c.example.test"), true, false)));
    QCOMPARE(store->certificates().size(), 3);
    QVERIFY(store->lastSynced() >= before);
    QCOMPARE(store->activity().size(), 1);
    QCOMPARE(busy.size(), 2);
}

void TestProxyConnection::refreshFailureKeepsLists()
{
    auto store = makeStore();
    QCOMPARE(connectTo(*m_fake, *store), QString());
    const QList<ProxyHost> hosts = store->hosts();
    const QDateTime synced = store->lastSynced();
    m_fake->addHost(serverHost(3, QStringLiteral("c.example.test"), true, false));
    m_fake->setResponse("GET", QStringLiteral("nginx/certificates"), CannedResponse{ 502, {}, {} });
    NORVANE_AWAIT(store->refresh());
    // The host list had loaded, but neither list is replaced when one fails.
    QCOMPARE(store->error(), QStringLiteral("The server returned HTTP 502. Check your connection and permissions."));
    QCOMPARE(store->hosts(), hosts);
    QCOMPARE(store->certificates().size(), 2);
    QCOMPARE(store->lastSynced(), synced);
    QVERIFY(!store->isBusy());

    // An expired session says so.
    m_fake->clearResponses();
    m_fake->expireTokens();
    NORVANE_AWAIT(store->refresh());
    QCOMPARE(store->error(), sessionMessage);
}

void TestProxyConnection::stateChangesKeepTheirOrder_data()
{
    QTest::addColumn<bool>("refresh"); // else a connect
    QTest::addColumn<QString>("failingList"); // answered with HTTP 502; empty when both load
    QTest::addColumn<QStringList>("expected");
    const auto names = [](const char* text) { return QString::fromLatin1(text).split(u' '); };
    const QString hostList = QStringLiteral("nginx/proxy-hosts");
    const QString certificateList = QStringLiteral("nginx/certificates");
    QTest::newRow("connect") << false << QString()
                             << names("isBusy baseURL hosts certificates isDemo error serverName lastSynced activity "
                                      "isBusy");
    QTest::newRow("connect, host list fails") << false << hostList << names("isBusy baseURL baseURL isBusy");
    QTest::newRow("connect, certificates fail") << false << certificateList << names("isBusy baseURL baseURL isBusy");
    QTest::newRow("refresh") << true << QString() << names("isBusy hosts certificates lastSynced isBusy");
    QTest::newRow("refresh, host list fails") << true << hostList << names("isBusy error isBusy");
    QTest::newRow("refresh, certificates fail") << true << certificateList << names("isBusy error isBusy");
}

void TestProxyConnection::stateChangesKeepTheirOrder()
{
    QFETCH(bool, refresh);
    QFETCH(QString, failingList);
    QFETCH(QStringList, expected);
    auto store = makeStore();
    if (refresh)
        QCOMPARE(connectTo(*m_fake, *store), QString());
    if (!refresh)
        store->setError(QStringLiteral("An old problem.")); // a connect clears it
    if (!failingList.isEmpty())
        m_fake->setResponse("GET", failingList, CannedResponse{ 502, {}, {} });
    m_fake->clearRequests();
    const SignalLog log(*store);

    m_fake->setHolding(true);
    std::shared_ptr<test::PendingTask> pending
        = test::startTask(refresh ? store->refresh() : store->connect(m_fake->baseURL(), admin, password, false));
    if (!refresh) {
        QTRY_COMPARE(m_fake->heldCount(), 1);
        m_fake->releaseHeld(); // the login
        m_fake->setHolding(true);
    }
    // Both lists are asked for before either is answered, and nothing is committed meanwhile.
    QTRY_COMPARE(m_fake->heldCount(), 2);
    QCOMPARE(m_fake->requestsTo("GET", QStringLiteral("nginx/proxy-hosts")).size(), 1);
    QCOMPARE(m_fake->requestsTo("GET", QStringLiteral("nginx/certificates")).size(), 1);
    QCOMPARE(log.names(), expected.mid(0, refresh ? 1 : 2));
    m_fake->releaseHeld();
    QTRY_VERIFY(pending->done);
    QCOMPARE(pending->failure, refresh || failingList.isEmpty() ? QString() : test::httpMessage(502));
    QCOMPARE(log.names(), expected);
    QCOMPARE(store->isDemo(), !refresh && !failingList.isEmpty());
}

void TestProxyConnection::hundredThousandHosts()
{
    auto store = makeStore();
    const int count = 100000;
    m_fake->setResponse("GET", QStringLiteral("nginx/proxy-hosts"), CannedResponse{ 200, test::hostList215(count) });
    QCOMPARE(connectTo(*m_fake, *store), QString());
    QCOMPARE(store->hosts().size(), count);
    QCOMPARE(store->hosts().first().domain(), QStringLiteral("svc-1.lab.example.net"));
    QCOMPARE(store->certificates().size(), 2);

    // A refresh replaces them all: one host fewer at the front, one more at the end.
    m_fake->setResponse("GET", QStringLiteral("nginx/proxy-hosts"), CannedResponse{ 200, test::hostList215(count, 2) });
    const QDateTime synced = store->lastSynced();
    NORVANE_AWAIT(store->refresh());
    QVERIFY2(store->error().isEmpty(), qPrintable(store->error()));
    QCOMPARE(store->hosts().size(), count);
    QCOMPARE(store->hosts().first().id, qint64(2));
    QCOMPARE(store->hosts().last().id, qint64(count + 1));
    QVERIFY(store->lastSynced() >= synced);
}

QTEST_GUILESS_MAIN(TestProxyConnection)
#include "tst_proxyconnection.moc"
