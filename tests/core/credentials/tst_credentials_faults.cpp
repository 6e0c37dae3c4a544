/*
 * Tests how the credential store reports keychain trouble, in two ways. Within the process, a
 * faulty backend is put in place before each test and told which operation shall fail, find
 * nothing or wait. For failures of the surrounding session, the test program starts itself again
 * as a child on a private bus; the child runs one store operation and prints a short outcome word,
 * which the parent compares. The main function at the end decides which of the two roles a process
 * takes.
 */
#include "credentials/credentialstore.h"
#include "faultykeychain.h"
#include "keychaintest.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace norvane;
using norvane::test::FaultyKeychain;
using test::PrivateSession;
using test::settle;
using Operation = FaultyKeychain::Operation;

namespace {

// Both logins share address and email and differ in the password alone, so a load reveals which of
// the two saves the item holds.
const ProxyCredentials firstLogin{ QStringLiteral("https://npm.home.arpa/api"), QStringLiteral("admin@home.arpa"),
                                   QStringLiteral("first") };
const ProxyCredentials secondLogin{ QStringLiteral("https://npm.home.arpa/api"), QStringLiteral("admin@home.arpa"),
                                    QStringLiteral("second") };

// The order has to match what runChild reads: the operation first, then url, email and password.
QStringList proxyArguments(const QString& operation, const ProxyCredentials& login)
{
    return { operation, login.url, login.email, login.password };
}

// The child's side: one operation on the proxy login, outcome on standard output. Loaded data is compared
// with the expected login here, so the login itself is never printed.
int runChild(int argc, char** argv)
{
    // Settling a task needs an event loop, so the child creates its own application object. This
    // function must therefore run before main creates another.
    QCoreApplication app(argc, argv);
    // Drops the program name and the --keychain-child switch, leaving the operation and its login.
    const QStringList args = app.arguments().mid(2);
    if (args.isEmpty())
        return 2;
    const QString operation = args.at(0);
    // A complete call has four arguments, the operation and three fields. With any other number
    // the login stays empty.
    const ProxyCredentials login
        = args.size() == 4 ? ProxyCredentials{ args.at(1), args.at(2), args.at(3) } : ProxyCredentials{};
    // settle(), not QCoro::waitFor: QCoro 0.8's waitFor never returns when the task throws.
    QString outcome;
    if (operation == QLatin1StringView("save")) {
        // A task that ran out of time has no error either, so it would first read as "saved". The
        // finished check after it has to come last to replace that word.
        const auto saved = settle(CredentialStore::save(login));
        outcome = saved.error ? QStringLiteral("failed: ") + *saved.error : QStringLiteral("saved");
        if (!saved.finished)
            outcome = QStringLiteral("no answer");
    } else if (operation == QLatin1StringView("load")) {
        // The value is an optional within an optional: the outer one is the task's result, the
        // inner one tells whether a login was found. Timeout and error are ruled out first, since
        // the outer one is empty then.
        const auto loaded = settle(CredentialStore::loadProxy());
        if (!loaded.finished)
            outcome = QStringLiteral("no answer");
        else if (loaded.error)
            outcome = QStringLiteral("failed: ") + *loaded.error;
        else if (!loaded.value->has_value())
            outcome = QStringLiteral("none");
        else
            outcome = **loaded.value == login ? QStringLiteral("same") : QStringLiteral("other");
    } else if (operation == QLatin1StringView("remove")) {
        const auto removed = settle(CredentialStore::remove(QString(CredentialStore::proxyAccount)));
        outcome = removed.error ? QStringLiteral("failed: ") + *removed.error : QStringLiteral("removed");
        if (!removed.finished)
            outcome = QStringLiteral("no answer");
    } else {
        // The exit code reports wrong usage only. Keychain failures still end with 0 and are told
        // in the printed text.
        return 2;
    }
    // No line break is added, because the parent compares the text as a whole.
    std::fputs(outcome.toUtf8().constData(), stdout);
    return 0;
}

} // namespace

// Keychain failures: an injected failing keychain for the outcomes the real one cannot be made to give,
// and child processes meeting a bus without a Secret Service or a locked collection.
class TestCredentialFaults : public QObject
{
    Q_OBJECT

private:
    PrivateSession m_session; // the keyring behind the faulty one
    // Shared with the store while a test runs: the store calls it, and the test sets faults and
    // reads the counters through this pointer.
    std::shared_ptr<FaultyKeychain> m_faulty;

private Q_SLOTS:
    // The keyring is started once for all tests here, so a test that writes an item has to remove
    // it again.
    void initTestCase()
    {
        QVERIFY(m_session.busReady());
        QVERIFY(m_session.startKeyring());
        m_session.useInThisProcess();
    }

    // Runs before each data row as well, so call counts start at zero and no fault from an earlier
    // row remains.
    void init()
    {
        m_faulty = std::make_shared<FaultyKeychain>();
        CredentialStore::setBackend(m_faulty);
    }

    // The store lets go of the faulty keychain before the test drops its own pointer.
    void cleanup()
    {
        CredentialStore::setBackend(nullptr);
        m_faulty.reset();
    }

    // Two rows for each of three operations: one with a text from the keychain, one with nothing
    // but an error code.
    void failureCarriesTheKeychainsText_data()
    {
        // The enum travels as an int, which spares it a metatype declaration; the test casts it
        // back.
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("errorText");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<QString>("expected");
        const QString text = QStringLiteral("Cannot create an item in a locked collection");
        for (auto [operation, name] : { std::pair{ Operation::Write, "save" }, std::pair{ Operation::Read, "load" },
                                        std::pair{ Operation::Remove, "delete" } }) {
            // When there is a text, it alone follows the prefix and the code 4 does not show.
            // Without one, the code stands in: 7 gives "Keychain: Error 7".
            QTest::addRow("%s with a text", name) << int(operation) << text << 4 << QStringLiteral("Keychain: ") + text;
            QTest::addRow("%s without a text", name)
                << int(operation) << QString() << 7 << QStringLiteral("Keychain: Error 7");
        }
    }

    void failureCarriesTheKeychainsText()
    {
        QFETCH(int, operation);
        QFETCH(QString, errorText);
        QFETCH(int, errorCode);
        QFETCH(QString, expected);
        m_faulty->fail(Operation(operation), errorText, errorCode);

        std::optional<QString> error;
        switch (Operation(operation)) {
        case Operation::Write:
            error = settle(CredentialStore::save(firstLogin)).error;
            break;
        case Operation::Read:
            error = settle(CredentialStore::loadProxy()).error;
            break;
        case Operation::Remove:
            error = settle(CredentialStore::remove(QString(CredentialStore::proxyAccount))).error;
            break;
        }
        // Comparing optionals also fails the row when no error was reported at all.
        QCOMPARE(error, std::optional(expected));
        // One call exactly: a failed operation is not tried again by itself.
        QCOMPARE(m_faulty->calls(Operation(operation)), 1);
    }

    // A missing item is an ordinary answer. Loading yields an empty optional, and removing counts
    // as success because the item is gone either way.
    void notFoundIsNoFailure()
    {
        m_faulty->reportNotFound(Operation::Read);
        m_faulty->reportNotFound(Operation::Remove);
        const auto proxy = settle(CredentialStore::loadProxy());
        QVERIFY(!proxy.error);
        QCOMPARE(proxy.get(), std::nullopt);
        // The setting for reads outlasts the first load and also answers this one, for the other
        // account.
        const auto unifi = settle(CredentialStore::loadUniFi());
        QVERIFY(!unifi.error);
        QCOMPARE(unifi.get(), std::nullopt);
        const auto removed = settle(CredentialStore::remove(QString(CredentialStore::unifiAccount)));
        QVERIFY(removed.finished);
        QVERIFY(!removed.error);
    }

    void writeNamesAccountAndLabel_data()
    {
        QTest::addColumn<bool>("proxy");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("label");
        QTest::newRow("proxy") << true << QStringLiteral("nginx-proxy-manager")
                               << QStringLiteral("Norvane — nginx-proxy-manager");
        QTest::newRow("unifi") << false << QStringLiteral("unifi-network") << QStringLiteral("Norvane — unifi-network");
    }

    // The write is made to fail, as only the names handed to the keychain matter; the faulty
    // backend notes them even for a refused call.
    void writeNamesAccountAndLabel()
    {
        QFETCH(bool, proxy);
        QFETCH(QString, account);
        QFETCH(QString, label);
        m_faulty->fail(Operation::Write);
        if (proxy)
            settle(CredentialStore::save(firstLogin));
        else
            settle(CredentialStore::save(
                UniFiCredentials{ QStringLiteral("https://gw"), QStringLiteral("k"), true, QString() }));
        QCOMPARE(m_faulty->lastAccount(), account);
        QCOMPARE(m_faulty->lastLabel(), label);
    }

    // Works on raw item data, so the bytes before and after the refused write can be compared
    // directly. The faulty keychain passes calls on to the real keyring as long as no fault is
    // set.
    void failedSaveKeepsTheEarlierItem()
    {
        const QString account(CredentialStore::proxyAccount);
        QVERIFY(!settle(CredentialStore::saveData(account, firstLogin.toJsonBytes())).error);
        m_faulty->fail(Operation::Write, QStringLiteral("Access denied"), 4);
        QCOMPARE(settle(CredentialStore::saveData(account, secondLogin.toJsonBytes())).error,
                 std::optional(QStringLiteral("Keychain: Access denied")));
        m_faulty->reset(Operation::Write);
        // Still the first login: the refused write has neither replaced nor removed the item.
        QCOMPARE(settle(CredentialStore::loadData(account)).get(), std::optional(firstLogin.toJsonBytes()));
        // Clears the shared keyring for the tests that follow and shows that a remove still works
        // after the failure.
        QVERIFY(!settle(CredentialStore::remove(account)).error);
        QCOMPARE(settle(CredentialStore::loadData(account)).get(), std::nullopt);
    }

    void callsWaitWhileHeld()
    {
        m_faulty->reportNotFound(Operation::Read);
        m_faulty->hold();
        // The short limit is meant to run out: 50 milliseconds go by, and the task stays
        // unfinished with its call waiting in the keychain.
        const auto held = settle(CredentialStore::loadProxy(), std::chrono::milliseconds(50));
        QVERIFY(!held.finished);
        QCOMPARE(m_faulty->waiting(), 1);
        // The answer is changed from "not found" to a failure before the release, so the late call
        // ends with an error after its caller has stopped waiting.
        m_faulty->fail(Operation::Read, QStringLiteral("Locked"));
        m_faulty->release();
        QTRY_COMPARE(m_faulty->waiting(), 0);
    }

    void noSecretServiceOnTheBus_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("save") << QStringLiteral("save");
        QTest::newRow("load") << QStringLiteral("load");
        QTest::newRow("delete") << QStringLiteral("remove");
    }

    // The private session has a bus but startKeyring is not called on it, so the child finds
    // nobody to answer for the Secret Service.
    void noSecretServiceOnTheBus()
    {
        QFETCH(QString, operation);
        PrivateSession session;
        QVERIFY(session.busReady());
        const QString outcome = session.runChild(proxyArguments(operation, firstLogin));
        // Two prefixes meet here: the child adds "failed: ", and the store's message begins with
        // "Keychain: ". The check below asks for some text after them, whose wording depends on
        // the system.
        QVERIFY2(outcome.startsWith(QStringLiteral("failed: Keychain: ")), qPrintable(outcome));
        QVERIFY2(outcome.size() > QStringLiteral("failed: Keychain: ").size(), qPrintable(outcome));
    }

    // Saves one login, locks the collection, tries to save another, and then opens the keyring
    // again to see which one survived.
    void lockedCollection()
    {
        PrivateSession session;
        QVERIFY(session.busReady());
        QVERIFY(session.startKeyring());
        QCOMPARE(session.runChild(proxyArguments(QStringLiteral("save"), firstLogin)), QStringLiteral("saved"));
        QVERIFY(session.lockLoginCollection());

        const QString refused = session.runChild(proxyArguments(QStringLiteral("save"), secondLogin));
        QVERIFY2(refused.startsWith(QStringLiteral("failed: Keychain: ")), qPrintable(refused));
        // Without a prompter a read answers at once; QtKeychain reports a locked item as missing.
        const QString locked = session.runChild(proxyArguments(QStringLiteral("load"), firstLogin));
        QVERIFY2(locked == QLatin1StringView("none") || locked.startsWith(QStringLiteral("failed: Keychain: ")),
                 qPrintable(locked));

        // A fresh, unlocked start of the same keyring still holds the first login.
        QVERIFY(session.startKeyring());
        // The child would print "other" if the refused save had reached the item, and "none" if it
        // had destroyed it.
        QCOMPARE(session.runChild(proxyArguments(QStringLiteral("load"), firstLogin)), QStringLiteral("same"));
    }
};

// Written out in place of a QTest main macro, because the same program also has to serve as the
// child.
int main(int argc, char** argv)
{
    // Decided before anything else is built. The child thus never constructs the test object,
    // whose member is a private session of its own.
    if (argc >= 2 && qstrcmp(argv[1], "--keychain-child") == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestCredentialFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_credentials_faults.moc"
