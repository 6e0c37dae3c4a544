/*
 * Runs the credential store against a real keyring in a private session and checks what is saved,
 * found, replaced and forgotten. Each test begins with the store's accounts emptied, so the tests
 * don't depend on one another's items. Most of them go through the public save and load calls and
 * then look past the store, at the raw item data or the number of items in the Secret Service,
 * since a duplicate could stay hidden behind a correct load. Some put a faulty keychain in between
 * to refuse a write or count reads, and have to restore the system one afterwards.
 */
#include "credentials/credentialstore.h"
#include "faultykeychain.h"
#include "keychaintest.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

using namespace norvane;
using test::settle;

namespace {
// Must match the store's message word for word. It asks the user to connect again and says nothing
// about which field was wrong.
const QString decodeMessage = QStringLiteral("The saved credentials could not be decoded. Please connect again.");

// The records are chosen to differ in each field, so a mixture of an old and a new login cannot
// pass as either. This password adds a non-ASCII letter, the second one quotes.
const ProxyCredentials firstProxy{ QStringLiteral("https://npm.home.arpa/api"), QStringLiteral("admin@home.arpa"),
                                   QStringLiteral("first-pässword") };
const ProxyCredentials secondProxy{ QStringLiteral("http://10.0.0.5:81/api"), QStringLiteral("ops@home.arpa"),
                                    QStringLiteral("second \"password\"") };
const UniFiCredentials firstUniFi{ QStringLiteral("https://192.168.1.1"), QStringLiteral("key-one"), true,
                                   QStringLiteral("AB:CD:EF:01") };
// The empty certificate leaves its key out of the JSON, so the pair covers both shapes of a UniFi
// item.
const UniFiCredentials secondUniFi{ QStringLiteral("https://unifi.home.arpa"), QStringLiteral("key-two"), false,
                                    QString() };
} // namespace

// Saved logins against a real Secret Service: gnome-keyring on a bus of this test's own.
class TestCredentialStore : public QObject
{
    Q_OBJECT

private:
    test::PrivateSession m_session;

    // Removes the items of all three accounts named here, the session token included. Removing an
    // absent item succeeds, so this also works on an empty keyring.
    void forgetBoth()
    {
        for (QLatin1StringView account :
             { CredentialStore::proxyAccount, CredentialStore::proxyTokenAccount, CredentialStore::unifiAccount }) {
            const auto removed = settle(CredentialStore::remove(QString(account)));
            // Checked apart from the error, because a task that timed out carries no error and
            // would look like a success.
            QVERIFY2(removed.finished, "the keychain did not answer");
            QVERIFY2(!removed.error, qPrintable(removed.error.value_or(QString())));
        }
    }

    // Counts through the Secret Service instead of the store, to notice leftover items that a load
    // would not show.
    int itemCount(QLatin1StringView account)
    {
        return test::secretServiceItemCount(CredentialStore::serviceName(), QString(account));
    }

private Q_SLOTS:
    // The keyring has to be running before this process is switched to the session; the first init
    // already talks to it.
    void initTestCase()
    {
        QVERIFY(m_session.busReady());
        QVERIFY(m_session.startKeyring());
        m_session.useInThisProcess();
        CredentialStore::setBackend(nullptr);
    }

    // Runs before each data row too. If a check in it fails, QTest doesn't run the test function
    // on a keyring in an unknown state.
    void init() { forgetBoth(); }

    // These names are the keys under which existing items are found. Changing one would make saved
    // logins unreachable without any error, so they are pinned here as literals.
    void serviceNameIsTheApplicationsOwn()
    {
        QCOMPARE(CredentialStore::serviceName(), QStringLiteral("org.norvane.Norvane.credentials"));
        QCOMPARE(QString(CredentialStore::proxyAccount), QStringLiteral("nginx-proxy-manager"));
        QCOMPARE(QString(CredentialStore::unifiAccount), QStringLiteral("unifi-network"));
        QCOMPARE(QString(CredentialStore::proxyTokenAccount), QStringLiteral("nginx-proxy-manager-token"));
    }

    // Token and login belong to the same server and user but live under separate accounts. A
    // renewed token can replace the old one, or be removed, without touching the password.
    void sessionTokenHasAnItemOfItsOwn()
    {
        QVERIFY(!settle(CredentialStore::save(firstProxy)).error);
        const ProxySessionToken token{ firstProxy.url, firstProxy.email, QStringLiteral("eyJ.first.token"),
                                       QDateTime(QDate(2027, 1, 1), QTime(4, 38, 26, 536), Qt::UTC) };
        QVERIFY(!settle(CredentialStore::save(token)).error);
        // Only the token text changes; address, email and expiry stay the same, as in a plain
        // renewal.
        ProxySessionToken renewed = token;
        renewed.token = QStringLiteral("eyJ.renewed.token");
        QVERIFY(!settle(CredentialStore::save(renewed)).error);

        QCOMPARE(settle(CredentialStore::loadProxyToken()).get(), std::optional(renewed));
        // Two token saves leave one item: the second replaced the first and did not add another.
        QCOMPARE(itemCount(CredentialStore::proxyTokenAccount), 1);
        QCOMPARE(settle(CredentialStore::loadProxy()).get(), std::optional(firstProxy));
        QCOMPARE(itemCount(CredentialStore::proxyAccount), 1);

        QVERIFY(!settle(CredentialStore::remove(QString(CredentialStore::proxyTokenAccount))).error);
        QCOMPARE(settle(CredentialStore::loadProxyToken()).get(), std::nullopt);
        // The login survives the removal of its token.
        QCOMPARE(settle(CredentialStore::loadProxy()).get(), std::optional(firstProxy));
    }

    // The rows are values that could be damaged on the way through JSON and the keyring, or be
    // mistaken for missing.
    void proxyLoginRoundTrip_data()
    {
        QTest::addColumn<ProxyCredentials>("credentials");
        QTest::newRow("ordinary") << firstProxy;
        QTest::newRow("quotes and backslashes") << secondProxy;
        // An empty password must come back as a saved login with an empty field, not as no login.
        QTest::newRow("empty password") << ProxyCredentials{ QStringLiteral("http://npm.local/api"),
                                                             QStringLiteral("a@b.c"), QString() };
    }

    // Saves, loads and compares, then reads the raw item to pin down its stored form.
    void proxyLoginRoundTrip()
    {
        QFETCH(ProxyCredentials, credentials);
        const auto saved = settle(CredentialStore::save(credentials));
        QVERIFY(saved.finished);
        QVERIFY2(!saved.error, qPrintable(saved.error.value_or(QString())));

        const auto loaded = settle(CredentialStore::loadProxy());
        QVERIFY(loaded.finished);
        QVERIFY2(!loaded.error, qPrintable(loaded.error.value_or(QString())));
        // The outer optional is the task's result, the inner one says whether an item was found.
        // It is checked before the double dereference below.
        QVERIFY(loaded.value->has_value());
        QCOMPARE(**loaded.value, credentials);
        // The item holds the record's JSON, and the other account stays empty.
        QCOMPARE(settle(CredentialStore::loadData(QString(CredentialStore::proxyAccount))).get(),
                 std::optional(credentials.toJsonBytes()));
        QCOMPARE(settle(CredentialStore::loadUniFi()).get(), std::nullopt);
    }

    void unifiLoginRoundTrip_data()
    {
        QTest::addColumn<UniFiCredentials>("credentials");
        QTest::newRow("untrusted allowed") << firstUniFi;
        QTest::newRow("trusted only") << secondUniFi;
        // The empty key corresponds to the empty password of the proxy rows: present, but without
        // content.
        QTest::newRow("empty API key") << UniFiCredentials{ QStringLiteral("https://gw.local"), QString(), false,
                                                            QString() };
    }

    // Mirrors the proxy round trip for the other account, and finally makes sure that saving here
    // created no proxy login.
    void unifiLoginRoundTrip()
    {
        QFETCH(UniFiCredentials, credentials);
        const auto saved = settle(CredentialStore::save(credentials));
        QVERIFY(saved.finished);
        QVERIFY2(!saved.error, qPrintable(saved.error.value_or(QString())));

        const auto loaded = settle(CredentialStore::loadUniFi());
        QVERIFY(loaded.finished);
        QVERIFY2(!loaded.error, qPrintable(loaded.error.value_or(QString())));
        QVERIFY(loaded.value->has_value());
        QCOMPARE(**loaded.value, credentials);
        QCOMPARE(settle(CredentialStore::loadProxy()).get(), std::nullopt);
    }

    // The two accounts are saved in turn, so a replacement that hit the wrong account would show
    // up in the loads.
    void secondSaveReplacesTheFirst()
    {
        QVERIFY(!settle(CredentialStore::save(firstProxy)).error);
        QVERIFY(!settle(CredentialStore::save(firstUniFi)).error);
        QVERIFY(!settle(CredentialStore::save(secondProxy)).error);
        QVERIFY(!settle(CredentialStore::save(secondUniFi)).error);

        QCOMPARE(settle(CredentialStore::loadProxy()).get(), std::optional(secondProxy));
        QCOMPARE(settle(CredentialStore::loadUniFi()).get(), std::optional(secondUniFi));
        // The loads above would pass even with a stale duplicate beside the new item; the count
        // rules that out.
        QCOMPARE(itemCount(CredentialStore::proxyAccount), 1);
        QCOMPARE(itemCount(CredentialStore::unifiAccount), 1);
    }

    // Each row gives the account, the item in the older binary form, the login saved next, and
    // whether a text item already exists beside the binary one.
    void olderBinaryItemMovesOnTheFirstSave_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QByteArray>("older");
        QTest::addColumn<QByteArray>("newer");
        QTest::addColumn<bool>("besideText");
        const QString unifi(CredentialStore::unifiAccount);
        const QString proxy(CredentialStore::proxyAccount);
        QTest::newRow("UniFi, alone") << unifi << firstUniFi.toJsonBytes() << secondUniFi.toJsonBytes() << false;
        QTest::newRow("UniFi, beside a text item")
            << unifi << firstUniFi.toJsonBytes() << secondUniFi.toJsonBytes() << true;
        // The text item already holds these very bytes. The save still has to clear away the
        // binary item, so it may not be skipped as unchanged.
        QTest::newRow("UniFi, same login again")
            << unifi << firstUniFi.toJsonBytes() << firstUniFi.toJsonBytes() << true;
        QTest::newRow("proxy, beside a text item")
            << proxy << firstProxy.toJsonBytes() << secondProxy.toJsonBytes() << true;
    }

    // An item in the older form is marked base64, the present one plaintext. The test sets up the
    // starting state, saves once and follows the counts: with a text item beside it they go from 1
    // and 1 to 0 and 1, alone from 1 and 0 to 0 and 1.
    void olderBinaryItemMovesOnTheFirstSave()
    {
        QFETCH(QString, account);
        QFETCH(QByteArray, older);
        QFETCH(QByteArray, newer);
        QFETCH(bool, besideText);
        const QString service = CredentialStore::serviceName();
        // The text item is written before the binary one. In the opposite order this very save
        // would already clear the older item away.
        if (besideText)
            QVERIFY(!settle(CredentialStore::saveData(account, newer)).error);
        QVERIFY(test::saveInOlderBinaryForm(service, account, older));
        QCOMPARE(test::secretServiceItemCount(service, account, QStringLiteral("base64")), 1);
        // The unfiltered count covers both forms and proves that the two items really exist side
        // by side before the save.
        QCOMPARE(test::secretServiceItemCount(service, account), besideText ? 2 : 1);
        // Alone, the older item is what a load finds.
        if (!besideText)
            QCOMPARE(settle(CredentialStore::loadData(account)).get(), std::optional(older));

        QVERIFY(!settle(CredentialStore::saveData(account, newer)).error);
        // If the binary item stayed, the account would have two items, and a later load could come
        // upon the outdated one.
        QCOMPARE(test::secretServiceItemCount(service, account, QStringLiteral("base64")), 0);
        QCOMPARE(test::secretServiceItemCount(service, account, QStringLiteral("plaintext")), 1);
        QCOMPARE(settle(CredentialStore::loadData(account)).get(), std::optional(newer));
        // Forgotten, nothing of the login is left to be found.
        QVERIFY(!settle(CredentialStore::remove(account)).error);
        // Also proves that no second item was hiding behind the removed one.
        QCOMPARE(settle(CredentialStore::loadData(account)).get(), std::nullopt);
    }

    // A save the keychain refuses moves nothing: the older item is still the saved login.
    void refusedSaveKeepsTheOlderBinaryItem()
    {
        const QString service = CredentialStore::serviceName();
        const QString account(CredentialStore::unifiAccount);
        QVERIFY(test::saveInOlderBinaryForm(service, account, firstUniFi.toJsonBytes()));
        auto keychain = std::make_shared<test::FaultyKeychain>();
        // Only writes fail; the binary item was stored before this keychain took over.
        keychain->fail(test::FaultyKeychain::Operation::Write);
        CredentialStore::setBackend(keychain);
        // A failing check returns from the function at once, so the guard puts the system keychain
        // back on that path as well.
        const auto systemAgain = qScopeGuard([] { CredentialStore::setBackend(nullptr); });
        QVERIFY(settle(CredentialStore::save(secondUniFi)).error);
        // Restored early, because the remaining checks should see the real keyring and not the
        // faulty one.
        CredentialStore::setBackend(nullptr);
        QCOMPARE(test::secretServiceItemCount(service, account, QStringLiteral("base64")), 1);
        QCOMPARE(settle(CredentialStore::loadUniFi()).get(), std::optional(firstUniFi));
    }

    // An absent item is a normal result: the task finishes without an error and yields an empty
    // optional. A first start must not look like a keychain failure.
    void neverSavedLoadsNone()
    {
        const auto proxy = settle(CredentialStore::loadProxy());
        QVERIFY(proxy.finished);
        QVERIFY2(!proxy.error, qPrintable(proxy.error.value_or(QString())));
        QCOMPARE(proxy.get(), std::nullopt);

        const auto unifi = settle(CredentialStore::loadUniFi());
        QVERIFY(unifi.finished);
        QVERIFY2(!unifi.error, qPrintable(unifi.error.value_or(QString())));
        QCOMPARE(unifi.get(), std::nullopt);
    }

    // The accounts are already empty after init, so each remove meets a missing item and still has
    // to succeed.
    void deletingNeverSavedSucceeds()
    {
        for (QLatin1StringView account : { CredentialStore::proxyAccount, CredentialStore::unifiAccount }) {
            const auto removed = settle(CredentialStore::remove(QString(account)));
            QVERIFY(removed.finished);
            QVERIFY2(!removed.error, qPrintable(removed.error.value_or(QString())));
        }
    }

    // The UniFi login is saved next to the proxy login to show that a remove is limited to its
    // account.
    void deleteForgetsOnlyThatAccount()
    {
        QVERIFY(!settle(CredentialStore::save(firstProxy)).error);
        QVERIFY(!settle(CredentialStore::save(firstUniFi)).error);

        const auto removed = settle(CredentialStore::remove(QString(CredentialStore::proxyAccount)));
        QVERIFY(removed.finished);
        QVERIFY(!removed.error);
        QCOMPARE(settle(CredentialStore::loadProxy()).get(), std::nullopt);
        QCOMPARE(itemCount(CredentialStore::proxyAccount), 0);
        QCOMPARE(settle(CredentialStore::loadUniFi()).get(), std::optional(firstUniFi));
    }

    // The keychain answers on its own thread: a read finishes while the main thread never returns to its
    // event loop, as when the window is still being built.
    void readFinishesWhileTheMainThreadIsBusy()
    {
        QVERIFY(!settle(CredentialStore::save(firstProxy)).error);
        // Asks the backend directly, because the store's load is a task and settle would run the
        // very event loop that must stay idle here.
        const QFuture<KeychainResult> answer = CredentialStore::backend()->beginRead(
            CredentialStore::serviceName(), QString(CredentialStore::proxyAccount));
        const QDeadlineTimer limit(std::chrono::seconds(20));
        // Sleeping handles no events, so an answer that needed this thread would never come. The
        // limit turns that into a failed check after 20 seconds instead of a hang.
        while (!answer.isFinished() && !limit.hasExpired())
            QThread::msleep(5);
        QVERIFY2(answer.isFinished(), "the read waited for the main thread's event loop");
        // Checked before result() is called, which needs a result to be there.
        QCOMPARE(answer.resultCount(), 1);
        QCOMPARE(answer.result().status, KeychainResult::Status::Success);
        QCOMPARE(answer.result().data, firstProxy.toJsonBytes());
    }

    // The loaded column is what both later loads must return: the first login if nothing happened
    // in between, the second after a save, and none after a remove.
    void readAheadGoesToTheFirstLoadOnly_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<std::optional<ProxyCredentials>>("loaded");
        QTest::newRow("nothing") << QString() << std::optional(firstProxy);
        QTest::newRow("a save drops it") << QStringLiteral("save") << std::optional(secondProxy);
        QTest::newRow("a remove drops it") << QStringLiteral("remove") << std::optional<ProxyCredentials>();
    }

    // Counts the reads that reach the keychain. With nothing in between they go 1, 1, 2: the read
    // ahead, a load served from it, a load that asks again. After a save or remove they go 1, 2,
    // 3, since the early answer is outdated and must not be used.
    void readAheadGoesToTheFirstLoadOnly()
    {
        QFETCH(QString, meanwhile);
        QFETCH(std::optional<ProxyCredentials>, loaded);
        // No fault is set on it: it passes calls on to the real keyring and serves as a counter.
        const auto keychain = std::make_shared<test::FaultyKeychain>();
        CredentialStore::setBackend(keychain);
        const auto systemAgain = qScopeGuard([] { CredentialStore::setBackend(nullptr); });
        const QString account(CredentialStore::proxyAccount);
        QVERIFY(!settle(CredentialStore::save(firstProxy)).error);

        CredentialStore::readAhead({ account });
        // The count is 1 before any event loop has run, so the read begins within the call itself.
        QCOMPARE(keychain->calls(test::FaultyKeychain::Operation::Read), 1);
        if (meanwhile == u"save")
            QVERIFY(!settle(CredentialStore::save(secondProxy)).error);
        else if (meanwhile == u"remove")
            QVERIFY(!settle(CredentialStore::remove(account)).error);
        // What was read ahead and still holds is taken without asking the keychain again.
        const int extraRead = meanwhile.isEmpty() ? 0 : 1;
        QCOMPARE(settle(CredentialStore::loadProxy()).get(), loaded);
        QCOMPARE(keychain->calls(test::FaultyKeychain::Operation::Read), 1 + extraRead);
        // Once only: the next load reads the keychain.
        QCOMPARE(settle(CredentialStore::loadProxy()).get(), loaded);
        // An answer read ahead is used up by the first load. Keeping it longer could hide a later
        // change made to the item.
        QCOMPARE(keychain->calls(test::FaultyKeychain::Operation::Read), 2 + extraRead);
    }

    // Data that the keychain returns correctly but that is no valid record: broken text, missing
    // fields, wrong types and a record of the other kind.
    void undecodableItemData_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QByteArray>("data");
        const QString proxy(CredentialStore::proxyAccount);
        const QString unifi(CredentialStore::unifiAccount);
        QTest::newRow("proxy: not JSON") << proxy << QByteArray("\xff\xfe{not json");
        QTest::newRow("proxy: password missing") << proxy << QByteArray("{\"url\":\"http://h/api\",\"email\":\"e\"}");
        QTest::newRow("proxy: a list") << proxy << QByteArray("[\"http://h/api\",\"e\",\"p\"]");
        // An item that exists but is empty is an error, unlike a missing item, which loads as
        // none.
        QTest::newRow("proxy: empty") << proxy << QByteArray();
        // Valid JSON with a url, but without apiKey and allowUntrusted, so it must not pass as a
        // gateway login.
        QTest::newRow("unifi: the other record") << unifi << firstProxy.toJsonBytes();
        QTest::newRow("unifi: allowUntrusted a string")
            << unifi << QByteArray("{\"url\":\"https://gw\",\"apiKey\":\"k\",\"allowUntrusted\":\"yes\"}");
    }

    // The raw bytes are written with saveData, which takes them without checking the record. The
    // failure therefore appears only at the load.
    void undecodableItemData()
    {
        QFETCH(QString, account);
        QFETCH(QByteArray, data);
        const auto written = settle(CredentialStore::saveData(account, data));
        QVERIFY(written.finished);
        QVERIFY2(!written.error, qPrintable(written.error.value_or(QString())));

        std::optional<QString> error;
        // The account selects the typed loader. Their results have different types, so only the
        // error is carried out of the branches.
        if (account == QString(CredentialStore::proxyAccount)) {
            const auto loaded = settle(CredentialStore::loadProxy());
            QVERIFY(loaded.finished);
            error = loaded.error;
        } else {
            const auto loaded = settle(CredentialStore::loadUniFi());
            QVERIFY(loaded.finished);
            error = loaded.error;
        }
        // Each row expects the same message, whether parsing or a single field failed. A load that
        // gave no error leaves the optional empty and fails here.
        QCOMPARE(error, std::optional(decodeMessage));
    }
};

QTEST_GUILESS_MAIN(TestCredentialStore)
#include "tst_credentialstore.moc"
