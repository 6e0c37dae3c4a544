// Sessions that end while the store is connected, against the fake proxy manager of each version: a token
// renewed past half its life, a reinstalled server's 500 for an old token, one sign-in again with the saved
// login (in the session's keychain) and one repeat of the refused request (a host's or a certificate's), and the
// two-factor login. A session restored with the token kept beside the saved login follows the same rules, and
// keeps its newer tokens there.

#include "credentials/credentialstore.h"
#include "fakeproxymanager.h"
#include "proxy/proxystore.h"
#include "proxytestsupport.h"

#include <QSignalSpy>
#include <QTest>

using namespace norvane;
using namespace Qt::StringLiterals;
using norvane::test::CannedResponse;
using norvane::test::FakeProxyManager;
using norvane::test::RecordedRequest;
using norvane::test::sessionMessage;

namespace {

const QString admin = u"admin@example.com"_s;
const QString password = u"changeme"_s;

enum class Operation
{
    Refresh,
    Toggle,
    Update,
    Create,
    Delete,
    // A certificate's exchanges follow the same rules.
    RenewCertificate,
};

} // namespace

Q_DECLARE_METATYPE(Operation)

namespace {

void addVersionsAndOperations()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<Operation>("operation");
    for (auto [name, version] :
         { std::pair{ "2.11", FakeProxyManager::Version::V2_11 }, std::pair{ "2.12", FakeProxyManager::Version::V2_12 },
           std::pair{ "2.15", FakeProxyManager::Version::V2_15 } }) {
        QTest::addRow("%s refresh", name) << int(version) << Operation::Refresh;
        QTest::addRow("%s toggle", name) << int(version) << Operation::Toggle;
        QTest::addRow("%s update", name) << int(version) << Operation::Update;
        QTest::addRow("%s create", name) << int(version) << Operation::Create;
        QTest::addRow("%s delete", name) << int(version) << Operation::Delete;
        QTest::addRow("%s certificate renewal", name) << int(version) << Operation::RenewCertificate;
    }
}

// The request an operation sends, as method and path below /api/.
std::pair<QByteArray, QString> requestOf(Operation operation)
{
    switch (operation) {
    case Operation::Refresh:
        return { "GET", u"nginx/proxy-hosts"_s };
    case Operation::Toggle:
        return { "POST", u"nginx/proxy-hosts/1/disable"_s };
    case Operation::Update:
        return { "PUT", u"nginx/proxy-hosts/1"_s };
    case Operation::Create:
        return { "POST", u"nginx/proxy-hosts"_s };
    case Operation::RenewCertificate:
        return { "POST", u"nginx/certificates/1/renew"_s };
    case Operation::Delete:
        break;
    }
    return { "DELETE", u"nginx/proxy-hosts/1"_s };
}

QString bearerOf(const RecordedRequest& request)
{
    return QString::fromUtf8(request.header("Authorization").value_or(QByteArray()).mid(7));
}

// The session token kept beside the saved login, if any.
std::optional<ProxySessionToken> keptToken()
{
    auto [token, failure] = test::resultOf(CredentialStore::loadProxyToken());
    return failure.isEmpty() && token ? *token : std::nullopt;
}

} // namespace

class TestProxySession : public test::ProxyStoreTest
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void reinstalledServerReadsAsSessionEnd_data() { addVersionsAndOperations(); }
    void reinstalledServerReadsAsSessionEnd();
    void savedLoginSignsInAgainAndRepeatsOnce_data() { addVersionsAndOperations(); }
    void lateRefusalsShareTheFirstAnswer_data();
    void lateRefusalsShareTheFirstAnswer();
    void savedLoginSignsInAgainAndRepeatsOnce();
    void expiredTokenSignsInAgain_data();
    void expiredTokenSignsInAgain();
    void aRefusedRepeatIsNotRepeatedAgain();
    void signingInAgainFails_data();
    void signingInAgainFails();
    void anInternalErrorWithAHoldingTokenStands();
    void noRenewalBeforeHalfTheLife();
    void renewalPastHalfTheLife();
    void twoFactorLogin();
    void twoFactorRestoreAndCancel();
    void aStoreThatGoesWhileAskingEndsTheLogin();
    void restoredTokenRenewsPastHalfItsLife();
    void restoredSessionSignsInAgainOnce();
    void twoFactorAccountRestoresWithItsToken();
    void forgottenLoginKeepsNoLaterToken();

private:
    // Connects with the login saved, then starts anew as the next run does, which restores with the kept token.
    void restoreWithKeptToken();
    void connectStore(FakeProxyManager::Version version = FakeProxyManager::Version::V2_15, bool save = false);
    // Runs an operation; returns what the user is told (the thrown message, else the store's error).
    QString run(Operation operation);
};

void TestProxySession::init()
{
    QVERIFY(openFixture());
    m_fake->addHost(test::serverHost(1, u"a.example.test"_s, true));
    m_fake->addHost(test::serverHost(2, u"b.example.test"_s, false));
    m_fake->addCertificate(u"Wildcard"_s, { u"*.example.test"_s }, u"letsencrypt"_s, u"2027-03-01 10:00:00"_s);
    QCOMPARE(test::failureOf(CredentialStore::remove(QString(CredentialStore::proxyAccount))), QString());
    QCOMPARE(test::failureOf(CredentialStore::remove(QString(CredentialStore::proxyTokenAccount))), QString());
    makeStore();
}

void TestProxySession::cleanup()
{
    test::failureOf(CredentialStore::remove(QString(CredentialStore::proxyAccount)));
    test::failureOf(CredentialStore::remove(QString(CredentialStore::proxyTokenAccount)));
    closeFixture();
}

void TestProxySession::connectStore(FakeProxyManager::Version version, bool save)
{
    m_fake->setVersion(version);
    NORVANE_AWAIT(m_store->connect(m_fake->baseURL(), admin, password, save));
    QVERIFY(!m_store->isDemo());
    m_fake->clearRequests();
}

QString TestProxySession::run(Operation operation)
{
    const ProxyHost host = m_store->hosts().at(0);
    QString thrown;
    switch (operation) {
    case Operation::Refresh:
        thrown = test::failureOf(m_store->refresh());
        break;
    case Operation::Toggle:
        thrown = test::failureOf(m_store->toggle(host));
        break;
    case Operation::Update: {
        ProxyHost edited = host;
        edited.forwardPort = 9999;
        thrown = test::failureOf(m_store->save(edited, false, host));
        break;
    }
    case Operation::Create:
        thrown = test::failureOf(m_store->save(test::serverHost(0, u"c.example.test"_s, true), true));
        break;
    case Operation::Delete:
        thrown = test::failureOf(m_store->deleteHost(host));
        break;
    case Operation::RenewCertificate:
        thrown = test::failureOf(m_store->renewCertificate(m_store->certificates().at(0)));
        break;
    }
    return thrown.isEmpty() ? m_store->error() : thrown;
}

// A new signing key on the server: the old token is answered with 500 "Internal Error", the same as any other
// internal error. The token check tells the two apart; without a saved login the session message stands.
void TestProxySession::reinstalledServerReadsAsSessionEnd()
{
    QFETCH(int, version);
    QFETCH(Operation, operation);
    connectStore(FakeProxyManager::Version(version));
    const QList<ProxyHost> hosts = m_store->hosts();
    const qsizetype entries = m_store->activity().size();
    m_fake->reinstall();

    QCOMPARE(run(operation), sessionMessage);
    const auto [method, path] = requestOf(operation);
    QCOMPARE(m_fake->requestsTo(method, path).size(), 1);
    QCOMPARE(m_fake->requestsTo("GET", u"tokens"_s).size(), 1);
    QVERIFY(m_fake->requestsTo("POST", u"tokens"_s).isEmpty());
    QCOMPARE(m_store->hosts(), hosts);
    QCOMPARE(m_store->activity().size(), entries);
}

void TestProxySession::lateRefusalsShareTheFirstAnswer_data()
{
    QTest::addColumn<bool>("saved");
    QTest::newRow("no saved login") << false;
    QTest::newRow("saved login") << true;
}

// The lists of a refresh meet the reinstalled server's refusal far apart (the other kinds' answers held back
// until the hosts' refusal has been settled): the later ones take the first answer, so the server is asked
// once whether the token holds, and signed in to once.
void TestProxySession::lateRefusalsShareTheFirstAnswer()
{
    QFETCH(bool, saved);
    connectStore(FakeProxyManager::Version::V2_15, saved);
    m_fake->reinstall();
    m_fake->clearRequests();
    m_fake->setHoldingKinds(true);
    const auto pending = test::startTask(m_store->refresh());
    if (saved) {
        // Signed in again, the hosts' list has been asked for once more with the new token.
        QTRY_COMPARE(m_fake->requestsTo("GET", u"nginx/proxy-hosts"_s).size(), 2);
    } else {
        QTRY_COMPARE(m_fake->requestsTo("GET", u"tokens"_s).size(), 1);
        // The answer has come back and settled the hosts' refusal before the other refusals come in.
        QTRY_COMPARE(m_store->error(), sessionMessage);
    }
    QVERIFY(!pending->done);
    m_fake->releaseHeldKinds();
    QTRY_VERIFY(pending->done);
    QCOMPARE(m_fake->requestsTo("GET", u"tokens"_s).size(), 1);
    QCOMPARE(m_fake->requestsTo("POST", u"tokens"_s).size(), saved ? 1 : 0);
    if (saved) {
        QVERIFY2(pending->failure.isEmpty() && m_store->error().isEmpty(), qPrintable(m_store->error()));
        // Each of the other lists was asked for again once, with the new token.
        QCOMPARE(m_fake->kindRequestsTo("GET", u"nginx/streams"_s).size(), 2);
        QCOMPARE(bearerOf(m_fake->kindRequestsTo("GET", u"nginx/streams"_s).last()), m_fake->issuedTokens().last());
    } else {
        QCOMPARE(pending->failure.isEmpty() ? m_store->error() : pending->failure, sessionMessage);
    }
}

// The saved login signs in again without a word, and the refused request is sent once more, with the new
// token; the log has no second "Connected to server".
void TestProxySession::savedLoginSignsInAgainAndRepeatsOnce()
{
    QFETCH(int, version);
    QFETCH(Operation, operation);
    connectStore(FakeProxyManager::Version(version), true);
    const QString oldToken = m_fake->issuedTokens().last();
    m_fake->reinstall();

    QCOMPARE(run(operation), QString());
    const auto [method, path] = requestOf(operation);
    const QList<RecordedRequest> sent = m_fake->requestsTo(method, path);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(bearerOf(sent.at(0)), oldToken);
    QCOMPARE(bearerOf(sent.at(1)), m_fake->issuedTokens().last());
    QCOMPARE(m_fake->requestsTo("POST", u"tokens"_s).size(), 1);
    int connectedEntries = 0;
    for (const ActivityEntry& entry : m_store->activity())
        connectedEntries += entry.title == u"Connected to server"_s;
    QCOMPARE(connectedEntries, 1);
    if (operation == Operation::Toggle)
        QCOMPARE(m_fake->hostObject(1)->value(u"enabled"_s), QJsonValue(false));
    if (operation == Operation::Delete)
        QVERIFY(!m_fake->hostObject(1));
    // The new token serves what follows.
    m_fake->clearRequests();
    NORVANE_AWAIT(m_store->refresh());
    QVERIFY(m_store->error().isEmpty());
    QCOMPARE(m_fake->requests().size(), 2);
}

void TestProxySession::expiredTokenSignsInAgain_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("2.11 (401)") << int(FakeProxyManager::Version::V2_11);
    QTest::newRow("2.12 (401)") << int(FakeProxyManager::Version::V2_12);
    QTest::newRow("2.15 (400)") << int(FakeProxyManager::Version::V2_15);
}

void TestProxySession::expiredTokenSignsInAgain()
{
    QFETCH(int, version);
    connectStore(FakeProxyManager::Version(version), true);
    m_fake->expireTokens();
    QCOMPARE(run(Operation::Toggle), QString());
    QCOMPARE(m_fake->requestsTo("POST", u"nginx/proxy-hosts/1/disable"_s).size(), 2);
    QCOMPARE(m_fake->requestsTo("POST", u"tokens"_s).size(), 1);
    // An expired token is refused as such: no question whether it holds.
    QVERIFY(m_fake->requestsTo("GET", u"tokens"_s).isEmpty());
    QVERIFY(!m_store->hosts().at(0).enabled);
    QCOMPARE(m_store->activity().first().title, u"Proxy host disabled"_s);
}

// A refused token means the server did nothing, so a change is repeated once; refused again, never twice.
void TestProxySession::aRefusedRepeatIsNotRepeatedAgain()
{
    connectStore(FakeProxyManager::Version::V2_12, true);
    m_fake->setResponse("POST", u"nginx/proxy-hosts/1/disable"_s,
                        CannedResponse{ 401, R"({"error":{"code":401,"message":"Token has expired"}})", {} });
    QCOMPARE(run(Operation::Toggle), sessionMessage);
    QCOMPARE(m_fake->requestsTo("POST", u"nginx/proxy-hosts/1/disable"_s).size(), 2);
    QCOMPARE(m_fake->requestsTo("POST", u"tokens"_s).size(), 1);
    QVERIFY(m_store->hosts().at(0).enabled);
}

void TestProxySession::signingInAgainFails_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("no saved login") << u"none"_s;
    QTest::newRow("saved password changed on the server") << u"password"_s;
    QTest::newRow("saved login of another server") << u"elsewhere"_s;
    QTest::newRow("account now signs in with a second factor") << u"two-factor"_s;
}

void TestProxySession::signingInAgainFails()
{
    QFETCH(QString, fault);
    connectStore(FakeProxyManager::Version::V2_15, fault != u"none"_s);
    if (fault == u"password"_s)
        m_fake->setAccount(admin, u"changed"_s);
    else if (fault == u"elsewhere"_s)
        NORVANE_AWAIT(CredentialStore::save(ProxyCredentials{ u"https://other.example.test/api"_s, admin, password }));
    else if (fault == u"two-factor"_s)
        m_fake->setTwoFactorCode(u"123456"_s);
    m_fake->expireTokens();
    QSignalSpy prompts(m_store.get(), &ProxyStore::twoFactorChanged);

    QCOMPARE(run(Operation::Update), sessionMessage);
    QCOMPARE(m_fake->requestsTo("PUT", u"nginx/proxy-hosts/1"_s).size(), 1);
    const qsizetype logins = fault == u"password"_s || fault == u"two-factor"_s ? 1 : 0;
    QCOMPARE(m_fake->requestsTo("POST", u"tokens"_s).size(), logins);
    // Signing in again happens unseen or not at all: it never asks for a code.
    QCOMPARE(prompts.size(), 0);
    QVERIFY(!m_store->isDemo());
}

void TestProxySession::anInternalErrorWithAHoldingTokenStands()
{
    connectStore(FakeProxyManager::Version::V2_11, true);
    const QList<ProxyHost> hosts = m_store->hosts();
    // A 500 as 2.11 gives it for a server fault: the token still holds, so the 500 is the answer (and the host,
    // read back, is there).
    m_fake->setResponse("DELETE", u"nginx/proxy-hosts/1"_s,
                        CannedResponse{ 500, R"({"error":{"message":"Internal Error"}})", {} });
    NORVANE_AWAIT(m_store->deleteHost(hosts.first()));
    QCOMPARE(m_store->error(), u"Internal Error"_s);
    QCOMPARE(m_fake->requestsTo("DELETE", u"nginx/proxy-hosts/1"_s).size(), 1);
    QCOMPARE(m_fake->requestsTo("GET", u"nginx/proxy-hosts/1"_s).size(), 1);
    QCOMPARE(m_fake->requestsTo("GET", u"tokens"_s).size(), 1);
    QVERIFY(m_fake->requestsTo("POST", u"tokens"_s).isEmpty());
    QCOMPARE(m_store->hosts(), hosts);
}

void TestProxySession::noRenewalBeforeHalfTheLife()
{
    connectStore();
    const QString token = m_fake->issuedTokens().last();
    NORVANE_AWAIT(m_store->refresh());
    NORVANE_AWAIT(m_store->toggle(m_store->hosts().at(0)));
    QVERIFY(m_fake->requestsTo("GET", u"tokens"_s).isEmpty());
    for (const RecordedRequest& request : m_fake->requests())
        QCOMPARE(bearerOf(request), token);
}

void TestProxySession::renewalPastHalfTheLife()
{
    // A token that lives 3 s: past half of that the next request renews it first. Half is waited for from when
    // the token had surely been issued (the connect has returned), and the whole is long enough that a loaded
    // machine refreshes before it ends.
    m_fake->setTokenLifetime(std::chrono::milliseconds(3000));
    connectStore();
    const QDateTime loggedIn = QDateTime::currentDateTimeUtc();
    const QString first = m_fake->issuedTokens().last();
    QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentDateTimeUtc() > loggedIn.addMSecs(1600), 10000);
    m_fake->setTokenLifetime(std::chrono::hours(24));

    NORVANE_AWAIT(m_store->refresh());
    QVERIFY(m_store->error().isEmpty());
    const QList<RecordedRequest>& sent = m_fake->requests();
    QCOMPARE(sent.size(), 3);
    QCOMPARE(sent.at(0).method, QByteArray("GET"));
    QCOMPARE(sent.at(0).path(), u"/api/tokens"_s);
    QCOMPARE(bearerOf(sent.at(0)), first);
    const QString renewed = m_fake->issuedTokens().last();
    QVERIFY(renewed != first);
    QCOMPARE(bearerOf(sent.at(1)), renewed);
    QCOMPARE(bearerOf(sent.at(2)), renewed);

    // The renewed token lives a day: no renewal for a while now.
    m_fake->clearRequests();
    NORVANE_AWAIT(m_store->refresh());
    QVERIFY(m_fake->requestsTo("GET", u"tokens"_s).isEmpty());
}

void TestProxySession::twoFactorLogin()
{
    m_fake->setTwoFactorCode(u"246810"_s);
    m_fake->setLoginDelay(std::chrono::milliseconds(50));
    QSignalSpy prompts(m_store.get(), &ProxyStore::twoFactorChanged);
    const auto pending = test::startTask(m_store->connect(m_fake->baseURL(), admin, password, true));
    QTRY_VERIFY(m_store->awaitsTwoFactorCode());
    QCOMPARE(m_store->twoFactorAccount(), admin);
    QVERIFY(m_store->twoFactorProblem().isEmpty());
    QVERIFY(m_store->isBusy());

    m_store->submitTwoFactorCode(u"111111"_s);
    QVERIFY(!m_store->awaitsTwoFactorCode());
    QTRY_VERIFY(m_store->awaitsTwoFactorCode());
    QCOMPARE(m_store->twoFactorProblem(), u"Invalid verification code"_s);
    QVERIFY(!pending->done);

    m_store->submitTwoFactorCode(u"246810"_s);
    QTRY_VERIFY(pending->done);
    QCOMPARE(pending->failure, QString());
    QVERIFY(!m_store->isDemo());
    QVERIFY(!m_store->awaitsTwoFactorCode());
    QCOMPARE(m_store->hosts().size(), 2);
    const QList<RecordedRequest> answers = m_fake->requestsTo("POST", u"tokens/2fa"_s);
    QCOMPARE(answers.size(), 2);
    QCOMPARE(answers.last().json().keys(), (QStringList{ u"challenge_token"_s, u"code"_s }));
    QCOMPARE(answers.last().json().value(u"code"_s).toString(), u"246810"_s);
    // The login is saved; the code is not.
    auto [saved, failure] = test::resultOf(CredentialStore::loadData(QString(CredentialStore::proxyAccount)));
    QCOMPARE(failure, QString());
    QVERIFY(saved && *saved);
    QVERIFY(!(*saved)->contains("246810"));
    QCOMPARE(ProxyCredentials::fromJsonBytes(**saved), (ProxyCredentials{ m_fake->apiUrl(), admin, password }));
}

// The saved login of a two-factor account restores by asking for the code; cancelling keeps the demo quietly.
void TestProxySession::twoFactorRestoreAndCancel()
{
    m_fake->setTwoFactorCode(u"13579135"_s); // a backup code: eight characters
    NORVANE_AWAIT(CredentialStore::save(ProxyCredentials{ m_fake->apiUrl(), admin, password }));
    auto pending = test::startTask(m_store->restoreConnection());
    QTRY_VERIFY(m_store->awaitsTwoFactorCode());
    m_store->cancelTwoFactor();
    QTRY_VERIFY(pending->done);
    QVERIFY(m_store->isDemo());
    QVERIFY(m_store->error().isEmpty());
    QVERIFY(!m_store->isBusy());

    // A later restore (the next run) answers with the code and connects.
    m_store.reset();
    makeStore();
    pending = test::startTask(m_store->restoreConnection());
    QTRY_VERIFY(m_store->awaitsTwoFactorCode());
    m_store->submitTwoFactorCode(u"13579135"_s);
    QTRY_VERIFY(pending->done);
    QVERIFY(!m_store->isDemo());
    QVERIFY(m_store->error().isEmpty());
    QCOMPARE(m_store->activity().size(), 1);
}

void TestProxySession::aStoreThatGoesWhileAskingEndsTheLogin()
{
    m_fake->setTwoFactorCode(u"246810"_s);
    const auto pending = test::startTask(m_store->connect(m_fake->baseURL(), admin, password, false));
    QTRY_VERIFY(m_store->awaitsTwoFactorCode());
    m_store.reset();
    QVERIFY(pending->done);
    QVERIFY(!pending->failure.isEmpty());
}

void TestProxySession::restoreWithKeptToken()
{
    connectStore(FakeProxyManager::Version::V2_15, true);
    QVERIFY(keptToken());
    m_store.reset();
    makeStore();
    NORVANE_AWAIT(m_store->restoreConnection());
    QVERIFY2(m_store->error().isEmpty(), qPrintable(m_store->error()));
    QVERIFY(!m_store->isDemo());
    // The kept token was renewed instead of signing in.
    QCOMPARE(m_fake->requestsTo("GET", u"tokens"_s).size(), 1);
    QVERIFY(m_fake->requestsTo("POST", u"tokens"_s).isEmpty());
}

// The restore's renewal gave the token its life: past half of it the next request renews it first, and the
// renewed token is the one the next start finds.
void TestProxySession::restoredTokenRenewsPastHalfItsLife()
{
    connectStore(FakeProxyManager::Version::V2_15, true);
    m_store.reset();
    makeStore();
    // Long enough that a loaded machine still refreshes before the token ends; half of it is waited for from
    // when the token had surely been issued (the restore has returned), not from when the restore began.
    m_fake->setTokenLifetime(std::chrono::milliseconds(3000));
    NORVANE_AWAIT(m_store->restoreConnection());
    const QDateTime issued = QDateTime::currentDateTimeUtc();
    QVERIFY(!m_store->isDemo());
    QVERIFY(m_fake->requestsTo("POST", u"tokens"_s).isEmpty());
    const QString first = m_fake->issuedTokens().last();
    QCOMPARE(keptToken().value_or(ProxySessionToken()).token, first);
    QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentDateTimeUtc() > issued.addMSecs(1600), 10000);
    m_fake->setTokenLifetime(std::chrono::hours(24));

    m_fake->clearRequests();
    NORVANE_AWAIT(m_store->refresh());
    QVERIFY2(m_store->error().isEmpty(), qPrintable(m_store->error()));
    const QList<RecordedRequest>& sent = m_fake->requests();
    QCOMPARE(sent.size(), 3);
    QCOMPARE(sent.at(0).path(), u"/api/tokens"_s);
    QCOMPARE(bearerOf(sent.at(0)), first);
    const QString renewed = m_fake->issuedTokens().last();
    QVERIFY(renewed != first);
    QCOMPARE(bearerOf(sent.at(1)), renewed);
    QCOMPARE(bearerOf(sent.at(2)), renewed);
    QTRY_COMPARE(keptToken().value_or(ProxySessionToken()).token, renewed);
    const ProxySessionToken kept = *keptToken();
    QCOMPARE(kept.url, m_fake->apiUrl());
    QCOMPARE(kept.email, admin);
    QVERIFY(kept.expires > QDateTime::currentDateTimeUtc().addSecs(23 * 3600));
}

// Every list of a refresh meets the ended session of a restored token together: one sign-in with the saved
// login serves them all, each list is asked for once more, and the new token is kept.
void TestProxySession::restoredSessionSignsInAgainOnce()
{
    restoreWithKeptToken();
    const QString restored = m_fake->issuedTokens().last();
    m_fake->expireTokens();
    m_fake->clearRequests();
    NORVANE_AWAIT(m_store->refresh());
    QVERIFY2(m_store->error().isEmpty(), qPrintable(m_store->error()));
    QCOMPARE(m_fake->requestsTo("POST", u"tokens"_s).size(), 1);
    const QString signedIn = m_fake->issuedTokens().last();
    for (const QString& path : { u"nginx/proxy-hosts"_s, u"nginx/certificates"_s }) {
        const QList<RecordedRequest> sent = m_fake->requestsTo("GET", path);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(bearerOf(sent.at(0)), restored);
        QCOMPARE(bearerOf(sent.at(1)), signedIn);
    }
    for (const QString& path :
         { u"nginx/redirection-hosts"_s, u"nginx/streams"_s, u"nginx/dead-hosts"_s, u"nginx/access-lists"_s })
        QCOMPARE(m_fake->kindRequestsTo("GET", path).size(), 2);
    QTRY_COMPARE(keptToken().value_or(ProxySessionToken()).token, signedIn);
}

// The kept token spares a two-factor account the code at the next start.
void TestProxySession::twoFactorAccountRestoresWithItsToken()
{
    m_fake->setTwoFactorCode(u"246810"_s);
    const auto pending = test::startTask(m_store->connect(m_fake->baseURL(), admin, password, true));
    QTRY_VERIFY(m_store->awaitsTwoFactorCode());
    m_store->submitTwoFactorCode(u"246810"_s);
    QTRY_VERIFY(pending->done);
    QCOMPARE(pending->failure, QString());
    QCOMPARE(keptToken().value_or(ProxySessionToken()).token, m_fake->issuedTokens().last());

    m_store.reset();
    makeStore();
    QSignalSpy prompts(m_store.get(), &ProxyStore::twoFactorChanged);
    m_fake->clearRequests();
    NORVANE_AWAIT(m_store->restoreConnection());
    QVERIFY2(m_store->error().isEmpty(), qPrintable(m_store->error()));
    QVERIFY(!m_store->isDemo());
    QCOMPARE(prompts.size(), 0);
    QVERIFY(m_fake->requestsTo("POST", u"tokens"_s).isEmpty());
    QVERIFY(m_fake->requestsTo("POST", u"tokens/2fa"_s).isEmpty());
    QCOMPARE(m_store->hosts().size(), 2);
}

// After the login is forgotten the session goes on, but renewing its token writes nothing to the keychain.
void TestProxySession::forgottenLoginKeepsNoLaterToken()
{
    // As above: past half of a 3 s token's life, counted from after the connect.
    m_fake->setTokenLifetime(std::chrono::milliseconds(3000));
    connectStore(FakeProxyManager::Version::V2_15, true);
    const QDateTime loggedIn = QDateTime::currentDateTimeUtc();
    QVERIFY(keptToken());
    NORVANE_AWAIT(m_store->forgetCredentials());
    QVERIFY(!keptToken());
    QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentDateTimeUtc() > loggedIn.addMSecs(1600), 10000);
    m_fake->setTokenLifetime(std::chrono::hours(24));

    NORVANE_AWAIT(m_store->refresh());
    QVERIFY(m_store->error().isEmpty());
    QCOMPARE(m_fake->requestsTo("GET", u"tokens"_s).size(), 1);
    // Read after the renewal: a write it had started would be found.
    QVERIFY(!keptToken());
}

QTEST_GUILESS_MAIN(TestProxySession)
#include "tst_proxysession.moc"
