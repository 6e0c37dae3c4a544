// The proxy connection sheet against a fake Nginx Proxy Manager on 127.0.0.1: enablement, a refused
// login, an invalid address, a successful connect through the window, forgetting the saved login (also
// when the keychain fails), the busy state while the login is under way, and the two-factor code it asks for
// (also for the saved login at start).

#include "fakeproxymanager.h"
#include "faultykeychain.h"
#include "proxy/connectionsheet.h"
#include "taskresult.h"
#include "widgets/errorlabel.h"
#include "windowfixture.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace norvane;
using namespace norvane::test;
using norvane::test::FakeProxyManager;

// Two tests run the sheet against the store's demo state alone, and the others start a fake server
// inside the test. Each test builds its own WindowFixture, so windows and stores are not carried
// over. The keychain is the one thing the tests share, which is why init() resets it. The checks
// use QTRY_ macros wherever the answer comes through the event loop, and plain QVERIFY or QCOMPARE
// where the state must already hold at that point.
class ConnectionSheetTest : public QObject
{
    Q_OBJECT

private:
    // Held here as well as by CredentialStore, so that a test can look straight into the keychain
    // after the sheet has saved or removed a login, and can wrap it in a FaultyKeychain.
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();

    // Plain pointers to widgets inside one opened sheet. They dangle once that sheet is deleted,
    // which happens after a successful connect, so a test that opens the sheet again must take a
    // new Sheet from open().
    struct Sheet
    {
        ConnectionSheet* sheet = nullptr;
        QLineEdit* url = nullptr;
        QLineEdit* email = nullptr;
        QLineEdit* password = nullptr;
        QPushButton* connect = nullptr;
        QPushButton* cancel = nullptr;
        QPushButton* forget = nullptr;

        // Reads the label whether or not it is on screen, so a test also asks errorShown() to know
        // that the user sees the message.
        QString error() const { return sheet->findChild<QLabel*>(QStringLiteral("errorText"))->text(); }
        // isVisible() needs the parents to be visible too, so this is also false while the sheet
        // itself is hidden.
        bool errorShown() const { return sheet->findChild<QWidget*>(QStringLiteral("connectionError"))->isVisible(); }
    };

    // Opens the sheet as a user does, with a click in the window, and then looks up its widgets by
    // object name. When no sheet came up, the sheet member is null, and the callers check it
    // before using the rest. The check is left to them because QVERIFY returns without a value and
    // so cannot stand in a function that returns a Sheet.
    static Sheet open(const WindowFixture& f)
    {
        QTest::mouseClick(f.child<QPushButton>(QStringLiteral("connectButton")), Qt::LeftButton);
        Sheet s;
        s.sheet = f.proxy()->connectionSheet();
        if (!s.sheet || !QTest::qWaitForWindowExposed(s.sheet))
            return s;
        s.url = s.sheet->findChild<QLineEdit*>(QStringLiteral("serverURLField"));
        s.email = s.sheet->findChild<QLineEdit*>(QStringLiteral("emailField"));
        s.password = s.sheet->findChild<QLineEdit*>(QStringLiteral("passwordField"));
        // The window's button that opens the sheet has the same object name, so this lookup starts
        // from the sheet and not from the window.
        s.connect = s.sheet->findChild<QPushButton*>(QStringLiteral("connectButton"));
        s.cancel = s.sheet->findChild<QPushButton*>(QStringLiteral("cancelButton"));
        s.forget = s.sheet->findChild<QPushButton*>(QStringLiteral("forgetButton"));
        return s;
    }

    // Types with key events instead of setText(), so the fields react as they do to a user,
    // including textEdited, which setText() does not emit. What a field held is selected and
    // deleted first, or the new text would be inserted into it. With an empty text no further key
    // is sent and the field stays empty.
    static void fill(const Sheet& s, const QString& url, const QString& email, const QString& password)
    {
        for (auto [field, text] :
             { std::pair{ s.url, url }, std::pair{ s.email, email }, std::pair{ s.password, password } }) {
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClicks(field, text);
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Done before the first window is built, so a value inherited from the environment that
        // starts the tests has no effect on them.
        qunsetenv("XCODE_RUNNING_FOR_PREVIEWS");
        CredentialStore::setBackend(m_keychain);
    }
    void cleanupTestCase() { CredentialStore::setBackend(nullptr); }
    // Qt Test calls this before each test function and each data row. Setting the backend again
    // matters as much as clearing: aKeychainFailureWhileForgetting leaves its faulty keychain
    // installed, and a test that fails returns early, so cleaning up at the end of a test could be
    // skipped.
    void init()
    {
        m_keychain->clear();
        CredentialStore::setBackend(m_keychain);
    }

    void theSheetsTexts()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        const Sheet s = open(f);
        QVERIFY(s.sheet);
        QCOMPARE(s.sheet->findChild<QLabel*>(QStringLiteral("connectionTitle"))->text(),
                 QStringLiteral("Connect to Server"));
        // The texts are collected from all labels and compared as whole strings, so the check does
        // not depend on the labels' order or object names, but a single changed character fails
        // it. The missing text is printed.
        QStringList texts;
        for (QLabel* label : s.sheet->findChildren<QLabel*>())
            texts << label->text();
        for (const QString& text :
             { QStringLiteral("Enter the address and credentials for your Nginx Proxy Manager server."),
               QStringLiteral("Server URL:"), QStringLiteral("Email:"), QStringLiteral("Password:"),
               QStringLiteral("Your login is saved in Keychain after connecting and used to reconnect "
                              "when you open the app."),
               QStringLiteral("Forgetting the saved login leaves the current session connected.") })
            QVERIFY2(texts.contains(text), qPrintable(text));
        QCOMPARE(s.password->echoMode(), QLineEdit::Password);
        QVERIFY(s.url->placeholderText().startsWith(QStringLiteral("https://")));
        QVERIFY(s.url->placeholderText().contains(QStringLiteral("example.com")));
        QVERIFY(s.email->placeholderText().endsWith(QStringLiteral("@example.com")));
        QCOMPARE(s.forget->text(), QStringLiteral("Forget Saved Login"));
        QVERIFY(s.connect->isDefault());
        QVERIFY(!s.errorShown());
        QCOMPARE(s.sheet->width(), 460);
        // With an empty keychain and a store still in demo state there is no address to offer.
        // After a connect the field is filled, as aSuccessfulConnectClosesTheSheet checks.
        QCOMPARE(s.url->text(), QString());
    }

    // Qt Test pairs this with the function of the same name without _data and runs that once per
    // row. The values of a row must follow the order and types of the columns, and QFETCH finds
    // them by column name.
    void connectNeedsAllThreeFields_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("enabled");
        const QString url = QStringLiteral("https://npm.example.com");
        const QString email = QStringLiteral("admin@example.com");
        QTest::newRow("all filled") << url << email << QStringLiteral("pw") << true;
        QTest::newRow("empty password") << url << email << QString() << false;
        QTest::newRow("empty email") << url << QString() << QStringLiteral("pw") << false;
        QTest::newRow("empty address") << QString() << email << QStringLiteral("pw") << false;
        // The button goes by the raw text, not the trimmed text: two spaces as the address and one
        // each for email and password are enough to enable it.
        QTest::newRow("spaces count as filled")
            << QStringLiteral("  ") << QStringLiteral(" ") << QStringLiteral(" ") << true;
    }

    void connectNeedsAllThreeFields()
    {
        QFETCH(QString, url);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(bool, enabled);
        WindowFixture f;
        QVERIFY(f.exposed);
        const Sheet s = open(f);
        QVERIFY(s.sheet);
        // The starting point for the rows: nothing is typed yet, so the button is off. In the
        // "empty password" row it must still be off after address and email are in.
        QVERIFY(!s.connect->isEnabled());
        fill(s, url, email, password);
        QCOMPARE(s.connect->isEnabled(), enabled);
    }

    // A null url stands for the fake server's own address, which is not known until the server has
    // been started in the test itself. The version travels as an int and is cast back there.
    void refusals_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        const int v211 = int(FakeProxyManager::Version::V2_11);
        const int v212 = int(FakeProxyManager::Version::V2_12);
        const int v215 = int(FakeProxyManager::Version::V2_15);
        const QString admin = QStringLiteral("admin@example.com");
        const QString stranger = QStringLiteral("nobody@example.com");
        // A refused login reads in the server's own words, as its web UI shows them.
        QTest::newRow("2.11 wrong password")
            << v211 << QString() << admin << QStringLiteral("wrong") << QStringLiteral("Invalid password");
        QTest::newRow("2.11 unknown user")
            << v211 << QString() << stranger << QStringLiteral("changeme") << QStringLiteral("No relevant user found");
        QTest::newRow("2.12 wrong password")
            << v212 << QString() << admin << QStringLiteral("wrong") << QStringLiteral("Invalid email or password");
        QTest::newRow("2.15 wrong password")
            << v215 << QString() << admin << QStringLiteral("wrong") << QStringLiteral("Invalid email or password");
        QTest::newRow("no scheme") << v212 << QStringLiteral("npm.example.com") << admin << QStringLiteral("changeme")
                                   << QStringLiteral("Enter a valid server URL, including http:// or https://.");
        QTest::newRow("capital scheme") << v212 << QStringLiteral("HTTP://127.0.0.1") << admin
                                        << QStringLiteral("changeme")
                                        << QStringLiteral("Enter a valid server URL, including http:// or https://.");
    }

    void refusals()
    {
        QFETCH(int, version);
        QFETCH(QString, url);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, message);
        FakeProxyManager fake{ FakeProxyManager::Version(version) };
        QVERIFY(fake.start());
        WindowFixture f;
        QVERIFY(f.exposed);
        const Sheet s = open(f);
        QVERIFY(s.sheet);
        // isNull() tells the rows without an address of their own from those that bring one to be
        // refused.
        fill(s, url.isNull() ? fake.baseURL() : url, email, password);
        QTest::mouseClick(s.connect, Qt::LeftButton);
        // The click only starts the attempt. The test waits for its end first, then for the
        // message, so that the comparisons below do not read a half-finished state.
        QTRY_VERIFY(!s.sheet->isConnecting());
        QTRY_VERIFY(s.errorShown());
        QCOMPARE(s.error(), message);
        QCOMPARE(s.sheet->error(), message);
        QVERIFY(s.sheet->isVisible());
        // It must be the same sheet that was opened, not a new one put up to show the error.
        QCOMPARE(f.proxy()->connectionSheet(), s.sheet);
        // What was typed stays.
        QCOMPARE(s.password->text(), password);
        // A refused login changes nothing outside the sheet: the store stays in demo state and no
        // login reaches the keychain. The store's own error, checked at the end, stays empty too,
        // so the message is shown in the sheet alone.
        QVERIFY(f.store()->isDemo());
        QVERIFY(!m_keychain->contains(CredentialStore::proxyAccount));
        // The message is shown in red.
        const QColor red
            = s.sheet->findChild<QLabel*>(QStringLiteral("errorText"))->palette().color(QPalette::WindowText);
        // Limits instead of one exact colour, so that a different shade still passes: 200, 50, 50
        // is red enough, while a grey of 160, 160, 160 fails on green and blue.
        QVERIFY(red.red() > 150 && red.green() < 130 && red.blue() < 130);
        QCOMPARE(f.store()->error(), QString());
    }

    void aSuccessfulConnectClosesTheSheet()
    {
        FakeProxyManager fake(FakeProxyManager::Version::V2_15);
        QVERIFY(fake.start());
        fake.addHost(makeHost(0, { QStringLiteral("server.example.com") }, QStringLiteral("10.0.0.9"), 9000));
        fake.addHost(makeHost(0, { QStringLiteral("wiki.example.com") }, QStringLiteral("10.0.0.10"), 3000, false));
        WindowFixture f;
        QVERIFY(f.exposed);
        Sheet s = open(f);
        QVERIFY(s.sheet);
        // Surrounding spaces and a trailing slash are the store's to clean.
        fill(s, QStringLiteral(" ") + fake.baseURL() + QStringLiteral("/ "), QStringLiteral("admin@example.com"),
             QStringLiteral("changeme"));
        // The QPointer turns null when the sheet is destroyed. The window letting go of the sheet
        // and the sheet being deleted are two events, so each gets its own wait.
        QPointer<ConnectionSheet> first = s.sheet;
        QTest::mouseClick(s.connect, Qt::LeftButton);
        QTRY_VERIFY(!f.proxy()->connectionSheet());
        QTRY_VERIFY(!first);
        QVERIFY(!f.store()->isDemo());
        // A space, the server's address, a slash and a space were typed. What the store keeps is
        // the cleaned API address, which ends in /api.
        QCOMPARE(f.store()->baseURL(), fake.apiUrl());
        QVERIFY(m_keychain->contains(CredentialStore::proxyAccount));
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Proxy Hosts \u2014 127.0.0.1"));
        QCOMPARE(f.domains(),
                 (QStringList{ QStringLiteral("server.example.com"), QStringLiteral("wiki.example.com") }));
        QVERIFY(f.text("syncText").startsWith(QStringLiteral("Updated ")));
        // The time after the word changes from run to run, so the test only asks that something
        // follows it.
        QVERIFY(f.text("syncText").size() > QStringLiteral("Updated ").size());
        QCOMPARE(f.text("hostCount"), QStringLiteral("2 hosts"));

        // Opened again: the stored API address, and empty e-mail and password.
        s = open(f);
        QVERIFY(s.sheet);
        QCOMPARE(s.url->text(), fake.apiUrl());
        QVERIFY(s.url->text().endsWith(QStringLiteral("/api")));
        QCOMPARE(s.email->text(), QString());
        QCOMPARE(s.password->text(), QString());

        // Forgetting leaves the session and its hosts in place.
        QTest::keyClicks(s.password, QStringLiteral("typed"));
        QTest::mouseClick(s.forget, Qt::LeftButton);
        // The removal finishes after the click has returned, so both the keychain and the cleared
        // field are waited for.
        QTRY_VERIFY(!m_keychain->contains(CredentialStore::proxyAccount));
        QTRY_COMPARE(s.password->text(), QString());
        QVERIFY(!s.errorShown());
        QVERIFY(s.sheet->isVisible());
        QVERIFY(!f.store()->isDemo());
        QCOMPARE(f.store()->hosts().size(), 2);
        QTest::mouseClick(s.cancel, Qt::LeftButton);
        QTRY_VERIFY(!f.proxy()->connectionSheet());
    }

    // The counterpart of a successful forget: when the keychain refuses the removal, the sheet
    // shows the keychain's message and keeps the typed password instead of clearing it.
    void aKeychainFailureWhileForgetting()
    {
        // Wraps the shared keychain and makes only the remove operation fail. It stays installed
        // when the test ends, and init() replaces it before the next one.
        auto faulty = std::make_shared<FaultyKeychain>(m_keychain);
        faulty->fail(FaultyKeychain::Operation::Remove);
        CredentialStore::setBackend(faulty);
        WindowFixture f;
        QVERIFY(f.exposed);
        const Sheet s = open(f);
        QVERIFY(s.sheet);
        QTest::keyClicks(s.password, QStringLiteral("secret"));
        QTest::mouseClick(s.forget, Qt::LeftButton);
        QTRY_VERIFY(s.errorShown());
        QCOMPARE(s.error(), QStringLiteral("Keychain: The keychain is not available"));
        QCOMPARE(s.password->text(), QStringLiteral("secret"));
        QVERIFY(s.sheet->isVisible());
    }

    // Checks that a login still under way does not outlive its window. The fixture sits in a
    // unique_ptr so that it can be destroyed in the middle of the test.
    void closingTheWindowWhileConnecting()
    {
        FakeProxyManager fake(FakeProxyManager::Version::V2_15);
        QVERIFY(fake.start());
        auto f = std::make_unique<WindowFixture>();
        QVERIFY(f->exposed);
        const Sheet s = open(*f);
        QVERIFY(s.sheet);
        fill(s, fake.baseURL(), QStringLiteral("admin@example.com"), QStringLiteral("changeme"));
        // Switched on before the click, so the login request is sure to be held. Waiting for a
        // held count of 1 then proves that the request has reached the server before the window
        // goes.
        fake.setHolding(true);
        QTest::mouseClick(s.connect, Qt::LeftButton);
        QTRY_COMPARE(fake.heldCount(), 1);
        QPointer<ConnectionSheet> sheet = s.sheet;
        f.reset();
        // A plain check without waiting: the sheet must be destroyed together with the window, not
        // at some later turn of the event loop.
        QVERIFY(!sheet);
        // The answer arrives after the window, its stores and the sheet are gone.
        fake.setHolding(false);
        fake.releaseHeld();
        // The connection the answer went to has closed: nothing is left that could take it or ask again.
        QTRY_COMPARE(fake.openConnections(), 0);
        // One login request in total, so the lost answer did not lead to a second attempt.
        QCOMPARE(fake.requestsTo("POST", QStringLiteral("tokens")).size(), 1);
    }

    // Holds the server's answer to look at the sheet and the window in the middle of a login, then
    // does the same for a refresh of the connected store.
    void whileConnectingTheSheetStays()
    {
        FakeProxyManager fake(FakeProxyManager::Version::V2_15);
        QVERIFY(fake.start());
        WindowFixture f;
        QVERIFY(f.exposed);
        const Sheet s = open(f);
        QVERIFY(s.sheet);
        fill(s, fake.baseURL(), QStringLiteral("admin@example.com"), QStringLiteral("changeme"));
        fake.setHolding(true);
        QTest::mouseClick(s.connect, Qt::LeftButton);
        QTRY_COMPARE(fake.heldCount(), 1);
        QVERIFY(s.sheet->isConnecting());
        QVERIFY(!s.connect->isEnabled());
        QVERIFY(!s.cancel->isEnabled());
        QVERIFY(!s.forget->isEnabled());
        QVERIFY(!s.url->isEnabled());
        QVERIFY(s.sheet->findChild<QWidget*>(QStringLiteral("connectionBusy"))->isVisible());
        // The host list shows the store's busy state; refresh waits for it.
        QVERIFY(f.child<QWidget>(QStringLiteral("hostListBusy"))->isVisibleTo(f.window.get()));
        QVERIFY(!f.action("refreshAction")->isEnabled());
        // Escape and close() are separate ways to dismiss a dialog, and neither may work while the
        // login is under way.
        QTest::keyClick(s.sheet, Qt::Key_Escape);
        s.sheet->close();
        QVERIFY(s.sheet->isVisible());
        // The spy is set up before the answer is released, or the signal could come before anyone
        // counts it.
        QSignalSpy details(f.store(), &ProxyStore::serverDetailsLoaded);
        // Holding ends before the held answer goes out, because the connect goes on with further
        // requests that must be answered as well.
        fake.setHolding(false);
        fake.releaseHeld();
        QTRY_VERIFY(!f.proxy()->connectionSheet());
        QVERIFY(!f.store()->isDemo());
        // The server's details the window reads after connecting are in before the refresh is held.
        QTRY_COMPARE(details.size(), 1);
        QVERIFY(!f.child<QWidget>(QStringLiteral("hostListBusy"))->isVisibleTo(f.window.get()));
        QVERIFY(f.action("refreshAction")->isEnabled());

        // A refresh of the connected store shows the indicator until it is done.
        fake.setHolding(true);
        // The shortcut goes to the active window, and the sheet has just been closed, so the
        // window is made active and that is waited for before the key is sent.
        f.window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), f.window.get());
        QTest::keyClick(f.window.get(), Qt::Key_R, Qt::ControlModifier);
        QTRY_VERIFY(f.store()->isBusy());
        QVERIFY(f.child<QWidget>(QStringLiteral("hostListBusy"))->isVisibleTo(f.window.get()));
        QVERIFY(!f.action("refreshAction")->isEnabled());
        QTRY_COMPARE(fake.heldCount(), 2); // both lists at once
        fake.setHolding(false);
        fake.releaseHeld();
        QTRY_VERIFY(!f.store()->isBusy());
        QVERIFY(!f.child<QWidget>(QStringLiteral("hostListBusy"))->isVisibleTo(f.window.get()));
    }

    // An account with a second factor (2.15): after the password the sheet asks for the code, checks its
    // length, shows the server's word for a wrong one and connects with the right one. The code is not saved.
    void twoFactorLoginThroughTheSheet()
    {
        FakeProxyManager fake(FakeProxyManager::Version::V2_15);
        QVERIFY(fake.start());
        fake.setTwoFactorCode(QStringLiteral("246810"));
        fake.setLoginDelay(std::chrono::milliseconds(100));
        WindowFixture f;
        QVERIFY(f.exposed);
        const Sheet s = open(f);
        QVERIFY(s.sheet);
        // The field is part of the sheet from the start and merely hidden, so it can be looked up
        // before the server asks for a code.
        auto* code = s.sheet->findChild<QLineEdit*>(QStringLiteral("twoFactorField"));
        QVERIFY(code);
        QVERIFY(!code->isVisible());
        fill(s, fake.baseURL(), QStringLiteral("admin@example.com"), QStringLiteral("changeme"));
        QTest::mouseClick(s.connect, Qt::LeftButton);
        QTRY_VERIFY(code->isVisible());
        QVERIFY(s.sheet->findChild<QLabel*>(QStringLiteral("twoFactorNote"))
                    ->text()
                    .startsWith(QStringLiteral("admin@example.com signs in with a second factor.")));
        QStringList labels;
        for (QLabel* label : s.sheet->findChildren<QLabel*>())
            labels << label->text();
        QVERIFY(labels.contains(QStringLiteral("Two-factor code:")));
        QCOMPARE(code->accessibleName(), QStringLiteral("Two-factor code"));
        // The login waits for the code: the rest of the form is closed, Cancel is not.
        QVERIFY(!s.url->isEnabled());
        QVERIFY(!s.password->isEnabled());
        QVERIFY(s.cancel->isEnabled());
        QVERIFY(!s.errorShown());
        QVERIFY(!s.connect->isEnabled());
        QTRY_COMPARE(QApplication::focusWidget(), code);
        // Traces the length rule: 13579 has five characters and leaves the button off, one more
        // makes six and turns it on, and with 357 added the eight characters of 13579135 are
        // accepted too.
        QTest::keyClicks(code, QStringLiteral("13579"));
        QVERIFY(!s.connect->isEnabled());
        QTest::keyClicks(code, QStringLiteral("1"));
        QVERIFY(s.connect->isEnabled());
        QTest::keyClicks(code, QStringLiteral("357"));
        QCOMPARE(code->text(), QStringLiteral("13579135"));
        QVERIFY(s.connect->isEnabled());

        QTest::mouseClick(s.connect, Qt::LeftButton);
        QTRY_VERIFY(s.errorShown());
        QCOMPARE(s.error(), QStringLiteral("Invalid verification code"));
        QVERIFY(code->isVisible());
        QVERIFY(code->isEnabled());
        // After a wrong code the field is emptied but stays open for another try, so the right
        // code below is typed into an empty field without going back to the password.
        QCOMPARE(code->text(), QString());
        QVERIFY(f.store()->isDemo());

        QTest::keyClicks(code, QStringLiteral("246810"));
        // Return submits the code as the button does. The first try used the button, so both ways
        // are covered.
        QTest::keyClick(code, Qt::Key_Return);
        QTRY_VERIFY(!f.proxy()->connectionSheet());
        QVERIFY(!f.store()->isDemo());
        QVERIFY(f.store()->error().isEmpty());
        const QList<RecordedRequest> answers = fake.requestsTo("POST", QStringLiteral("tokens/2fa"));
        // One request for the wrong code and one for the right one: typing alone sends nothing,
        // not even when the code is long enough.
        QCOMPARE(answers.size(), 2);
        QCOMPARE(answers.last().json().value(QStringLiteral("code")).toString(), QStringLiteral("246810"));
        auto [saved, failure] = resultOf(CredentialStore::loadData(QString(CredentialStore::proxyAccount)));
        // The load may have failed, or may have found nothing saved. Both are ruled out before the
        // data is read.
        QVERIFY(saved && *saved);
        // The saved bytes are searched for both codes, the accepted one and the refused one,
        // wherever they might stand in the data.
        QVERIFY(!(*saved)->contains("246810"));
        QVERIFY(!(*saved)->contains("13579135"));
    }

    void twoFactorRestoreAsksInTheSheet_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("the code") << false;
        QTest::newRow("cancelled") << true;
    }

    // The saved login of a two-factor account, at start: the same sheet opens and asks for the code.
    void twoFactorRestoreAsksInTheSheet()
    {
        QFETCH(bool, cancel);
        FakeProxyManager fake(FakeProxyManager::Version::V2_15);
        QVERIFY(fake.start());
        fake.setTwoFactorCode(QStringLiteral("246810"));
        // Saved before the window is built, because the login is restored at start. An empty
        // failure text means that the save worked.
        QCOMPARE(failureOf(CredentialStore::save(ProxyCredentials{ fake.apiUrl(), QStringLiteral("admin@example.com"),
                                                                   QStringLiteral("changeme") })),
                 QString());
        WindowFixture f;
        QVERIFY(f.exposed);
        // Nothing is clicked here, so open() is not used: the sheet has to come up by itself, and
        // the test waits until it is there and visible.
        QTRY_VERIFY(f.proxy()->connectionSheet() && f.proxy()->connectionSheet()->isVisible());
        ConnectionSheet* sheet = f.proxy()->connectionSheet();
        auto* code = sheet->findChild<QLineEdit*>(QStringLiteral("twoFactorField"));
        QTRY_VERIFY(code->isVisible());
        QVERIFY(code->isEnabled());
        auto* connect = sheet->findChild<QPushButton*>(QStringLiteral("connectButton"));
        // Cancelling is a decision and not a failure: the store finishes its work, stays in demo
        // state, and shows neither an error nor an alert.
        if (cancel) {
            QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
            QTRY_VERIFY(!f.proxy()->connectionSheet());
            QTRY_VERIFY(!f.store()->isBusy());
            QVERIFY(f.store()->isDemo());
            QVERIFY(f.store()->error().isEmpty());
            QVERIFY(!f.proxy()->errorAlert());
            return;
        }
        QTest::keyClicks(code, QStringLiteral("246810"));
        QTest::mouseClick(connect, Qt::LeftButton);
        QTRY_VERIFY(!f.proxy()->connectionSheet());
        QTRY_VERIFY(!f.store()->isDemo());
        QVERIFY(f.store()->error().isEmpty());
        // The login took a password and a code, yet the connect leaves a single entry in the
        // activity list.
        QCOMPARE(f.store()->activity().size(), 1);
    }
};

// Supplies main() with the application object that widgets need. The moc file is included after it
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(ConnectionSheetTest)
#include "tst_connectionsheet.moc"
