// The UniFi connection sheet driven through its real widgets: its texts and the trust note, when Connect
// is offered, the store's refusals shown in red, a real connect to the fake HTTPS gateway from the DNS
// page, the busy store, and forgetting the saved key in the private test keyring or a failing one.

#include "credentials/credentialstore.h"
#include "dns/unificonnectionsheet.h"
#include "dns/unifidnsview.h"
#include "fakegateway.h"
#include "faultykeychain.h"
#include "unifi/unifistore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace norvane;
using norvane::test::FaultyKeychain;

namespace {

// Each refused address in refusedInputShownInRed_data expects this text. It is compared in full,
// so a change of wording in the app has to be repeated here.
const QString addressMessage
    = QStringLiteral("Enter the gateway HTTPS address, such as https://192.168.1.1, without an API path.");
// Expected while the toggle is off: right after opening, and again once the toggle is switched
// back.
const QString verifiedNote = QStringLiteral(
    "TLS certificates are verified. Enable the option above only if your gateway uses a self-signed certificate.");
const QString untrustedNote = QStringLiteral("Certificate verification will be disabled for this gateway connection "
                                             "only. Use this only on a network you trust.");

// The real keychain (the private test keyring) under a service name of this process: other test
// programs running in parallel use the same keyring and the same account names.
class ProcessKeychain : public KeychainBackend
{
public:
    // The three overrides change the service name and nothing else. Account, data and label go to
    // the real keychain as they came, and its result comes back unaltered.
    QCoro::Task<KeychainResult> read(QString service, QString account) override
    {
        return m_system->read(ownService(service), std::move(account));
    }
    QCoro::Task<KeychainResult> write(QString service, QString account, QByteArray data, QString label) override
    {
        return m_system->write(ownService(service), std::move(account), std::move(data), std::move(label));
    }
    QCoro::Task<KeychainResult> remove(QString service, QString account) override
    {
        return m_system->remove(ownService(service), std::move(account));
    }

private:
    // Adds this process's number, so the service "x" in process 4321 becomes
    // "x.dnsconnectionsheet-4321". Read, write and remove must all go through it, or one would
    // look where another did not store.
    static QString ownService(const QString& service)
    {
        return service + QStringLiteral(".dnsconnectionsheet-") + QString::number(QCoreApplication::applicationPid());
    }

    std::shared_ptr<KeychainBackend> m_system = makeSystemKeychain();
};

// A DNS page in a window of its own, with a store and a settings file that no other test shares.
// Only the keychain behind CredentialStore is common to all fixtures.
struct Fixture
{
    // A given address is written to the settings before the store is built on them, so the store
    // finds it there from the start. Without one the key stays absent, as on a first run.
    explicit Fixture(const QString& savedGatewayURL = QString())
    {
        settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        if (!savedGatewayURL.isEmpty())
            settings->setValue(QStringLiteral("unifiGatewayURL"), savedGatewayURL);
        store = std::make_unique<UniFiStore>(settings.get());
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        // The window owns the page as its child and deletes it, so the plain pointer is enough.
        page = new UniFiDNSView(store.get(), window.get());
        layout->addWidget(page);
        window->resize(900, 600);
        // The window has to be shown, because the tests ask whether the sheet and its labels are
        // visible, which no child of a hidden window is.
        window->show();
    }

    // Opens the sheet with the page's "Connection…" button.
    UniFiConnectionSheet* openSheet()
    {
        // The click is delivered before mouseClick returns, so the sheet can be asked for on the
        // next line without waiting.
        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("dnsConnectionButton")), Qt::LeftButton);
        sheet = page->connectionSheet();
        return sheet;
    }

    // Searches the current sheet, not the page, so openSheet() must have run first, and again
    // after a sheet has closed. The page's own widgets are looked up through page->findChild.
    template <typename T> T* child(const char* name) const { return sheet->findChild<T*>(QLatin1StringView(name)); }
    QLineEdit* urlField() const { return child<QLineEdit>("unifiURLField"); }
    QLineEdit* keyField() const { return child<QLineEdit>("unifiAPIKeyField"); }
    QCheckBox* toggle() const { return child<QCheckBox>("unifiAllowUntrusted"); }
    QPushButton* connectButton() const { return child<QPushButton>("unifiConnectButton"); }
    QLabel* errorLabel() const { return child<QLabel>("unifiConnectionError"); }
    // Replaces the field's content by key events, as a user would, so the sheet reacts as it does
    // to real typing. With an empty text no key follows the Delete and the field ends up empty.
    void type(QLineEdit* field, const QString& text) const
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }
    // Clicks the forget button and waits until the sheet reports the end, whether the removal
    // succeeded or failed. The spy exists before the click, so a signal sent during the click is
    // counted too.
    void forget() const
    {
        QSignalSpy finished(sheet.data(), &UniFiConnectionSheet::forgetFinished);
        QTest::mouseClick(child<QPushButton>("unifiForgetButton"), Qt::LeftButton);
        // On a timeout this macro marks the test as failed and leaves forget(), but not the test
        // that called it.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    }

    // The order of these members matters: they are destroyed from the last to the first. The
    // window with its page goes before the store it uses, the store before its settings, and the
    // settings before the directory that holds their file.
    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<UniFiStore> store;
    std::unique_ptr<QWidget> window;
    UniFiDNSView* page = nullptr;
    // Becomes null by itself when the sheet is deleted, so a closed sheet leaves no dangling
    // pointer. A newly opened sheet is only known here after another openSheet().
    QPointer<UniFiConnectionSheet> sheet;
};

// An enabled address record in the JSON form given to the fake gateway's addPolicy. Only the
// domain and the address vary, which is all the tests tell records apart by.
QJsonObject aPolicy(const QString& domain, const QString& address)
{
    return QJsonObject{ { QStringLiteral("type"), QStringLiteral("A_RECORD") },
                        { QStringLiteral("enabled"), true },
                        { QStringLiteral("domain"), domain },
                        { QStringLiteral("ipv4Address"), address },
                        { QStringLiteral("ttlSeconds"), 3600 } };
}

// Collects the texts of labels at any depth, hidden ones included, so finding a text here does not
// prove that it is on screen.
QStringList labelTexts(QWidget* widget)
{
    QStringList texts;
    for (QLabel* label : widget->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

// Accepts a range of reds instead of one exact colour. For example (200, 40, 40) passes, while
// (200, 100, 40) fails on its green; the limits themselves, 150 and 90, are already outside.
bool isRed(const QColor& colour)
{
    return colour.red() > 150 && colour.green() < 90 && colour.blue() < 90;
}

} // namespace

// The tests share one thing, the process-wide CredentialStore backend. A test that saves a login
// or swaps the backend therefore has to leave it so that the next one can start clean; stores,
// windows and gateways are made anew in each test.
class TestUniFiConnectionSheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void startsWithStoreAddressOnly();
    void connectNeedsAddressAndKey_data();
    void connectNeedsAddressAndKey();
    void trustNoteFollowsToggle();
    void refusedInputShownInRed_data();
    void refusedInputShownInRed();
    void untrustedCertificateIsShownThenPinned_data();
    void untrustedCertificateIsShownThenPinned();
    void rejectedKeyKeepsInput();
    void connectClosesSheetAndShowsGateway();
    void busyStoreLocksTheSheet();
    void forgetWithoutSavedLoginIsSilent();
    void forgetKeepsConnectionAndProxyLogin();
    void forgetFailureShowsKeychainMessage();
};

void TestUniFiConnectionSheet::initTestCase()
{
    // Installed before the first fixture exists, so no store in this program works with the plain
    // service names.
    CredentialStore::setBackend(std::make_shared<ProcessKeychain>());
}

// Qt Test calls this before each data row as well, so a login saved by the first row of a test is
// gone when the second starts. The proxy login is not touched here.
void TestUniFiConnectionSheet::init()
{
    // Each test starts without a saved UniFi login.
    QCoro::waitFor(CredentialStore::remove(QString(CredentialStore::unifiAccount)));
}

// The entries lie in a keyring that outlives the process, so they are removed at the end. The
// proxy login is included in case forgetKeepsConnectionAndProxyLogin stopped before its own
// removal.
void TestUniFiConnectionSheet::cleanupTestCase()
{
    QCoro::waitFor(CredentialStore::remove(QString(CredentialStore::unifiAccount)));
    QCoro::waitFor(CredentialStore::remove(QString(CredentialStore::proxyAccount)));
}

void TestUniFiConnectionSheet::startsWithStoreAddressOnly()
{
    // Only an address is in the settings and no login is in the keychain, so the sheet has to fill
    // in the address and leave the key empty.
    Fixture f(QStringLiteral("https://10.0.0.1:8443"));
    UniFiConnectionSheet* sheet = f.openSheet();
    QVERIFY(sheet);
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    QCOMPARE(f.urlField()->text(), QStringLiteral("https://10.0.0.1:8443"));
    QCOMPARE(f.urlField()->placeholderText(), QStringLiteral("https://192.168.1.1"));
    QCOMPARE(f.keyField()->text(), QString());
    QCOMPARE(f.keyField()->echoMode(), QLineEdit::Password);
    QVERIFY(!f.toggle()->isChecked());
    QCOMPARE(f.toggle()->text(), QStringLiteral("Allow Untrusted Gateway Certificate"));
    QCOMPARE(sheet->width(), 500);
    QVERIFY(!f.errorLabel()->isVisible());
    QVERIFY(!f.child<QWidget>("unifiConnectionBusyIndicator")->isVisible());

    const QStringList texts = labelTexts(sheet);
    // Each text must equal a label's whole text, not just a part of it. The missing one is printed
    // when the check fails.
    for (const QString& expected :
         { QStringLiteral("Connect to UniFi Gateway"),
           QStringLiteral("Use a local API key from UniFi Network → Settings → Control Plane → Integrations."),
           QStringLiteral("Gateway URL:"), QStringLiteral("API Key:"), verifiedNote,
           QStringLiteral(
               "Your API key and certificate trust choice are saved in Keychain for this gateway and used to "
               "reconnect when you open the app."),
           QStringLiteral("Forgetting the saved key leaves the current session connected.") }) {
        QVERIFY2(texts.contains(expected), qPrintable(expected));
    }
    QCOMPARE(f.child<QPushButton>("unifiForgetButton")->text(), QStringLiteral("Forget Saved API Key"));
    QCOMPARE(f.child<QPushButton>("unifiCancelButton")->text(), QStringLiteral("Cancel"));
    QCOMPARE(f.connectButton()->text(), QStringLiteral("Connect"));
    QVERIFY(f.connectButton()->isDefault());

    // Cancel closes the sheet and discards the typed key.
    f.type(f.keyField(), QStringLiteral("secret"));
    QTest::mouseClick(f.child<QPushButton>("unifiCancelButton"), Qt::LeftButton);
    // Closing may finish only in the event loop, hence the wait. Opening before the old sheet is
    // gone could hand back that one, with the typed key still in it.
    QTRY_VERIFY(!f.page->connectionSheet());
    f.openSheet();
    QCOMPARE(f.keyField()->text(), QString());
}

void TestUniFiConnectionSheet::connectNeedsAddressAndKey_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("both empty") << QString() << QString() << false;
    QTest::newRow("no key") << QStringLiteral("https://192.168.1.1") << QString() << false;
    QTest::newRow("no address") << QString() << QStringLiteral("key") << false;
    QTest::newRow("both") << QStringLiteral("https://192.168.1.1") << QStringLiteral("key") << true;
    // The button tests only for emptiness and does not trim. A key of blanks is refused later, on
    // Connect, as the "key of spaces" row below shows.
    QTest::newRow("spaces count as text") << QStringLiteral(" ") << QStringLiteral(" ") << true;
}

// The address is typed before the key, so the button's state is read after both edits have taken
// effect.
void TestUniFiConnectionSheet::connectNeedsAddressAndKey()
{
    QFETCH(QString, url);
    QFETCH(QString, key);
    QFETCH(bool, enabled);
    Fixture f;
    f.openSheet();
    f.type(f.urlField(), url);
    f.type(f.keyField(), key);
    QCOMPARE(f.connectButton()->isEnabled(), enabled);
}

void TestUniFiConnectionSheet::trustNoteFollowsToggle()
{
    Fixture f;
    UniFiConnectionSheet* sheet = f.openSheet();
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    auto* note = f.child<QLabel>("unifiTrustNote");
    QCOMPARE(note->text(), verifiedNote);
    QTest::mouseClick(f.toggle(), Qt::LeftButton);
    QVERIFY(f.toggle()->isChecked());
    QCOMPARE(note->text(), untrustedNote);
    // The second click shows that the note also changes back, not only on the first switch.
    QTest::mouseClick(f.toggle(), Qt::LeftButton);
    QCOMPARE(note->text(), verifiedNote);
}

// Each row has a single flaw, so the message shows which input was refused. The address rows carry
// a usable key, and the last row a valid address with a key that is blank but not empty, since an
// empty one would keep Connect disabled.
void TestUniFiConnectionSheet::refusedInputShownInRed_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("message");

    QTest::newRow("http") << QStringLiteral("http://192.168.1.1") << QStringLiteral("key") << addressMessage;
    QTest::newRow("no scheme") << QStringLiteral("192.168.1.1") << QStringLiteral("key") << addressMessage;
    QTest::newRow("API path") << QStringLiteral("https://192.168.1.1/proxy/network") << QStringLiteral("key")
                              << addressMessage;
    QTest::newRow("query") << QStringLiteral("https://192.168.1.1?site=default") << QStringLiteral("key")
                           << addressMessage;
    QTest::newRow("user") << QStringLiteral("https://admin@192.168.1.1") << QStringLiteral("key") << addressMessage;
    QTest::newRow("key of spaces") << QStringLiteral("https://192.168.1.1") << QStringLiteral("   ")
                                   << QStringLiteral("Enter your UniFi Network API key.");
}

void TestUniFiConnectionSheet::refusedInputShownInRed()
{
    QFETCH(QString, url);
    QFETCH(QString, key);
    QFETCH(QString, message);
    Fixture f;
    UniFiConnectionSheet* sheet = f.openSheet();
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    f.type(f.urlField(), url);
    f.type(f.keyField(), key);
    // Switched on so that the check at the end can tell a kept choice from one reset to its
    // default.
    QTest::mouseClick(f.toggle(), Qt::LeftButton);
    QTest::mouseClick(f.connectButton(), Qt::LeftButton);

    QTRY_VERIFY(f.errorLabel()->isVisible());
    QCOMPARE(f.errorLabel()->text(), message);
    QCOMPARE(sheet->error(), std::optional<QString>(message));
    // Reads the colour from the role the label really draws its text with, so it holds whichever
    // role the sheet has coloured.
    QVERIFY(isRed(f.errorLabel()->palette().color(f.errorLabel()->foregroundRole())));
    QVERIFY(sheet->isVisible());
    QCOMPARE(f.urlField()->text(), url);
    QCOMPARE(f.keyField()->text(), key);
    QVERIFY(f.toggle()->isChecked());
    // The sheet's failures never reach the page's alert.
    QVERIFY(f.store->error().isEmpty());
    QVERIFY(!f.page->errorAlert());
    // Still in demo mode, which means the refused input did not start a connection.
    QVERIFY(f.store->isDemo());
}

void TestUniFiConnectionSheet::untrustedCertificateIsShownThenPinned_data()
{
    QTest::addColumn<bool>("replacedMeanwhile"); // the gateway presents another certificate on the second try
    // In both rows the first attempt fails and shows the certificate. They differ only in what the
    // gateway presents when the user then allows it.
    QTest::newRow("the certificate shown is allowed") << false;
    QTest::newRow("another certificate after the one shown") << true;
}

void TestUniFiConnectionSheet::untrustedCertificateIsShownThenPinned()
{
    QFETCH(bool, replacedMeanwhile);
    test::FakeGateway gateway;
    QVERIFY(gateway.start());
    gateway.addSite(QStringLiteral("Default"));
    Fixture f;
    UniFiConnectionSheet* sheet = f.openSheet();
    f.type(f.urlField(), gateway.baseURL());
    f.type(f.keyField(), gateway.apiKey());
    // The toggle is still off here, so the gateway's test certificate is refused and its
    // fingerprint shown.
    QTest::mouseClick(f.connectButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(f.errorLabel()->isVisible(), 20000);
    const QString shown = test::TestCertificate::shared().fingerprint();
    QCOMPARE(f.errorLabel()->text(), QStringLiteral("The gateway's certificate is not trusted. SHA-256: ") + shown);
    QCOMPARE(f.errorLabel()->textFormat(), Qt::PlainText);
    QVERIFY(sheet->isVisible());
    QVERIFY(f.store->isDemo());
    // Nothing may be saved before the user has agreed, and the empty request list shows that the
    // API key was not sent to the unverified gateway either.
    QVERIFY(!QCoro::waitFor(CredentialStore::loadUniFi()));
    QVERIFY(gateway.requests().isEmpty());

    // Allowing it trusts the certificate shown, and that one alone.
    if (replacedMeanwhile)
        gateway.setCertificate(test::TestCertificate::other());
    QTest::mouseClick(f.toggle(), Qt::LeftButton);
    QTest::mouseClick(f.connectButton(), Qt::LeftButton);
    // Waits for the new text and not for the label to be visible, because the message of the first
    // attempt may still be showing. The toggle is on, yet the second certificate is refused since
    // it is not the one shown.
    if (replacedMeanwhile) {
        QTRY_COMPARE_WITH_TIMEOUT(f.errorLabel()->text(),
                                  QStringLiteral("The gateway's certificate has changed since you trusted it."), 20000);
        QVERIFY(sheet->isVisible());
        QVERIFY(f.store->isDemo());
        QVERIFY(gateway.requests().isEmpty());
        QVERIFY(!QCoro::waitFor(CredentialStore::loadUniFi()));
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!f.page->connectionSheet(), 20000);
    QVERIFY(!f.store->isDemo());
    const std::optional<UniFiCredentials> saved = QCoro::waitFor(CredentialStore::loadUniFi());
    QVERIFY(saved);
    QVERIFY(saved->allowUntrusted);
    // The saved fingerprint is the one the user saw, so the trust is tied to that certificate and
    // not to the address.
    QCOMPARE(saved->certificateSHA256, shown);
}

void TestUniFiConnectionSheet::rejectedKeyKeepsInput()
{
    test::FakeGateway gateway;
    QVERIFY(gateway.start());
    gateway.addSite(QStringLiteral("Default"));
    Fixture f;
    UniFiConnectionSheet* sheet = f.openSheet();
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    f.type(f.urlField(), gateway.baseURL());
    f.type(f.keyField(), QStringLiteral("wrong-key"));
    // With the certificate allowed, the attempt gets as far as the key, so the failure is about
    // the key.
    QTest::mouseClick(f.toggle(), Qt::LeftButton);
    QTest::mouseClick(f.connectButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(f.errorLabel()->isVisible(), 20000);
    QVERIFY(!f.errorLabel()->text().isEmpty());
    QVERIFY(sheet->isVisible());
    QCOMPARE(f.urlField()->text(), gateway.baseURL());
    QCOMPARE(f.keyField()->text(), QStringLiteral("wrong-key"));
    QVERIFY(f.toggle()->isChecked());
    QVERIFY(f.store->isDemo());

    // The next attempt clears the message first, and succeeds.
    f.type(f.keyField(), gateway.apiKey());
    QTest::mouseClick(f.connectButton(), Qt::LeftButton);
    // Checked without waiting: the old message must be gone by the time the click returns, not
    // only when the new attempt ends.
    QVERIFY(!f.errorLabel()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!f.page->connectionSheet(), 20000);
    QVERIFY(!f.store->isDemo());
}

void TestUniFiConnectionSheet::connectClosesSheetAndShowsGateway()
{
    test::FakeGateway gateway;
    QVERIFY(gateway.start());
    const QString home = gateway.addSite(QStringLiteral("Home"));
    gateway.addSite(QStringLiteral("Lab"));
    gateway.addPolicy(home, aPolicy(QStringLiteral("nas.home.arpa"), QStringLiteral("10.0.0.2")));
    // Added after "nas" but expected in the table's first row below, which shows that the table
    // orders by name and not by arrival.
    gateway.addPolicy(home, aPolicy(QStringLiteral("git.home.arpa"), QStringLiteral("10.0.0.3")));

    Fixture f;
    UniFiConnectionSheet* sheet = f.openSheet();
    QVERIFY(QTest::qWaitForWindowActive(sheet));
    // The slash is typed on purpose. The saved address and the reopened sheet are compared with
    // baseURL() without it, so it has to be dropped on the way.
    f.type(f.urlField(), gateway.baseURL() + QStringLiteral("/"));
    f.type(f.keyField(), gateway.apiKey());
    QTest::mouseClick(f.toggle(), Qt::LeftButton);
    QTest::keyClick(f.keyField(), Qt::Key_Return); // the default button

    QTRY_VERIFY_WITH_TIMEOUT(!f.page->connectionSheet(), 20000);
    QVERIFY(!f.store->isDemo());
    auto* picker = f.page->findChild<QComboBox*>(QStringLiteral("dnsSitePicker"));
    QCOMPARE(picker->count(), 2);
    QCOMPARE(picker->itemText(0), QStringLiteral("Home"));
    QCOMPARE(picker->itemText(1), QStringLiteral("Lab"));
    // Of the two sites the first one is selected, and the two rows below are the records added to
    // it.
    QCOMPARE(picker->currentText(), QStringLiteral("Home"));
    auto* table = f.page->findChild<QTableView*>(QStringLiteral("dnsRecordTable"));
    QCOMPARE(table->model()->rowCount(), 2);
    QCOMPARE(table->model()->index(0, 0).data().toString(), QStringLiteral("git.home.arpa"));
    QCOMPARE(f.page->findChild<QLabel*>(QStringLiteral("dnsFooterStatus"))->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(f.page->findChild<QLabel*>(QStringLiteral("dnsRecordCount"))->text(), QStringLiteral("2 records"));

    // Saved, with the trust choice, under the base address.
    const std::optional<UniFiCredentials> saved = QCoro::waitFor(CredentialStore::loadUniFi());
    QVERIFY(saved);
    QCOMPARE(saved->url, gateway.baseURL());
    QCOMPARE(saved->apiKey, gateway.apiKey());
    QVERIFY(saved->allowUntrusted);

    // Opened again: the connected address, an empty key, the toggle off.
    f.openSheet();
    QCOMPARE(f.urlField()->text(), gateway.baseURL());
    QCOMPARE(f.keyField()->text(), QString());
    QVERIFY(!f.toggle()->isChecked());
}

void TestUniFiConnectionSheet::busyStoreLocksTheSheet()
{
    test::FakeGateway gateway;
    QVERIFY(gateway.start());
    gateway.addSite(QStringLiteral("Home"));
    Fixture f;
    UniFiConnectionSheet* sheet = f.openSheet();
    QVERIFY(QTest::qWaitForWindowActive(sheet));
    f.type(f.urlField(), gateway.baseURL());
    f.type(f.keyField(), gateway.apiKey());
    QTest::mouseClick(f.toggle(), Qt::LeftButton);

    // Set before the click, so the gateway holds back its answer and the store stays busy for as
    // long as the checks below need.
    gateway.setHolding(true);
    QTest::mouseClick(f.connectButton(), Qt::LeftButton);
    QTRY_VERIFY(f.store->isBusy());
    QVERIFY(!f.child<QWidget>("unifiConnectionForm")->isEnabled());
    QVERIFY(!f.child<QPushButton>("unifiForgetButton")->isEnabled());
    QVERIFY(!f.child<QPushButton>("unifiCancelButton")->isEnabled());
    QVERIFY(!f.connectButton()->isEnabled());
    QVERIFY(f.child<QWidget>("unifiConnectionBusyIndicator")->isVisible());
    // Escape and a direct close() are two separate ways to close the sheet, and both must be
    // refused while the store is busy.
    QTest::keyClick(sheet, Qt::Key_Escape);
    sheet->close();
    QVERIFY(sheet->isVisible());

    // Releases only after a request has arrived, so that there is something held to let go. Then
    // the connect finishes and closes the sheet.
    QTRY_VERIFY(!gateway.requests().isEmpty());
    gateway.releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(!f.page->connectionSheet(), 20000);
    QVERIFY(!f.store->isBusy());
    QVERIFY(!f.store->isDemo());
}

void TestUniFiConnectionSheet::forgetWithoutSavedLoginIsSilent()
{
    Fixture f;
    UniFiConnectionSheet* sheet = f.openSheet();
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    QVERIFY(!f.store->didRestoreCredentials());
    // The typed key was never saved, yet forgetting clears it from the field as well.
    f.type(f.keyField(), QStringLiteral("typed-key"));
    f.forget();
    QCOMPARE(f.keyField()->text(), QString());
    QVERIFY(!f.errorLabel()->isVisible());
    QCOMPARE(sheet->error(), std::nullopt);
    QVERIFY(sheet->isVisible());
    // False before the click and true after it: a successful forget settles the question of saved
    // credentials even when there were none.
    QVERIFY(f.store->didRestoreCredentials());
    QVERIFY(f.store->error().isEmpty());
}

void TestUniFiConnectionSheet::forgetKeepsConnectionAndProxyLogin()
{
    test::FakeGateway gateway;
    QVERIFY(gateway.start());
    const QString home = gateway.addSite(QStringLiteral("Home"));
    gateway.addPolicy(home, aPolicy(QStringLiteral("nas.home.arpa"), QStringLiteral("10.0.0.2")));
    const ProxyCredentials proxyLogin{ QStringLiteral("https://npm.home.arpa/api"), QStringLiteral("admin@home.arpa"),
                                       QStringLiteral("proxy-password") };
    // Saved next to the UniFi login in the same keychain, to show that forgetting removes one
    // account and not both.
    QCoro::waitFor(CredentialStore::save(proxyLogin));

    Fixture f;
    // Connects through the store without using the sheet. The next line makes sure a login was
    // saved, as otherwise the forget below would prove nothing.
    QCoro::waitFor(f.store->connect(gateway.baseURL(), gateway.apiKey(), true, true));
    QVERIFY(QCoro::waitFor(CredentialStore::loadUniFi()));

    f.openSheet();
    f.forget();
    QVERIFY(!f.errorLabel()->isVisible());
    QVERIFY(!QCoro::waitFor(CredentialStore::loadUniFi()));
    QCOMPARE(QCoro::waitFor(CredentialStore::loadProxy()), std::optional<ProxyCredentials>(proxyLogin));
    QCOMPARE(f.urlField()->text(), gateway.baseURL());
    QTest::mouseClick(f.child<QPushButton>("unifiCancelButton"), Qt::LeftButton);
    QTRY_VERIFY(!f.page->connectionSheet());

    // Still connected: the records stay and "Refresh DNS" reaches the gateway.
    QVERIFY(!f.store->isDemo());
    auto* table = f.page->findChild<QTableView*>(QStringLiteral("dnsRecordTable"));
    QCOMPARE(table->model()->rowCount(), 1);
    // Added at the gateway while the page is connected, so the count can go from 1 to 2 only if
    // the refresh really fetches again with the key just forgotten.
    gateway.addPolicy(home, aPolicy(QStringLiteral("git.home.arpa"), QStringLiteral("10.0.0.3")));
    f.page->findChild<QAction*>(QStringLiteral("dnsRefreshAction"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 2, 20000);
    QVERIFY(f.store->error().isEmpty());

    // init() clears only the UniFi login, so this one would otherwise stay for the tests that
    // follow.
    QCoro::waitFor(CredentialStore::remove(QString(CredentialStore::proxyAccount)));
}

void TestUniFiConnectionSheet::forgetFailureShowsKeychainMessage()
{
    const std::shared_ptr<KeychainBackend> previous = CredentialStore::backend();
    // Wraps the working backend and is told to fail on removal, so the forget button meets a
    // keychain that refuses.
    auto faulty = std::make_shared<FaultyKeychain>(previous);
    faulty->fail(FaultyKeychain::Operation::Remove, QStringLiteral("The collection is locked"));
    CredentialStore::setBackend(faulty);

    Fixture f;
    UniFiConnectionSheet* sheet = f.openSheet();
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    f.type(f.keyField(), QStringLiteral("typed-key"));
    f.forget();
    // Put back before the checks below, because a failing check returns at once and would leave
    // the refusing backend to the following tests.
    CredentialStore::setBackend(previous);

    QVERIFY(f.errorLabel()->isVisible());
    QCOMPARE(f.errorLabel()->text(), QStringLiteral("Keychain: The collection is locked"));
    // Unlike after a successful forget, the typed key stays and the store does not count the
    // credentials as restored.
    QCOMPARE(f.keyField()->text(), QStringLiteral("typed-key"));
    QVERIFY(!f.store->didRestoreCredentials());
    // The removal in init() went to the previous backend, so the single call counted here comes
    // from the button.
    QCOMPARE(faulty->calls(FaultyKeychain::Operation::Remove), 1);
    QCOMPARE(faulty->lastAccount(), QStringLiteral("unifi-network"));
}

QTEST_MAIN(TestUniFiConnectionSheet)
#include "tst_dnsconnectionsheet.moc"
