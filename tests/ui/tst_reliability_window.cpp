// The real main window under stress a user can cause: operations started on top of each other from the
// toolbar, the inspector, the sheets and the delete confirmation, and a keyring that never answers at
// start. The state stays consistent, the guards hold and the window stays usable.

#include "credentials/credentials.h"
#include "fakeproxymanager.h"
#include "faultykeychain.h"
#include "proxy/connectionsheet.h"
#include "proxy/hosteditor.h"
#include "unifi/unifistore.h"
#include "windowfixture.h"

#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using namespace norvane;
using namespace norvane::test;
using norvane::test::FakeProxyManager;

namespace {

const QString admin = QStringLiteral("admin@example.com");
const QString password = QStringLiteral("changeme");

QList<ProxyHost> serverHosts(const FakeProxyManager& fake)
{
    QList<ProxyHost> hosts;
    for (const QJsonObject& object : fake.hostObjects())
        hosts << ProxyHost::fromJson(object, KeyForm::SnakeCase);
    return hosts;
}

} // namespace

class ReliabilityWindowTest : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<MemoryKeychain> m_memory = std::make_shared<MemoryKeychain>();
    std::shared_ptr<FaultyKeychain> m_keychain;
    std::unique_ptr<FakeProxyManager> m_fake;

    // After a connect the window reads the server's version (beside the lists, counted apart from the hosts'
    // exchanges); the steps below begin once it has asked.
    void waitForServerDetails() const { QTRY_COMPARE(m_fake->kindRequestsTo("GET", QString()).size(), 1); }

    static void selectHost(const WindowFixture& f, const QString& domain)
    {
        const int row = f.rowOfDomain(domain);
        QVERIFY(row >= 0);
        f.clickRow(row);
        QTRY_VERIFY(f.window->selectedHost().has_value());
    }

private Q_SLOTS:
    void initTestCase() { qunsetenv("XCODE_RUNNING_FOR_PREVIEWS"); }
    void init()
    {
        m_memory->clear();
        m_keychain = std::make_shared<FaultyKeychain>(m_memory);
        CredentialStore::setBackend(m_keychain);
        m_fake = std::make_unique<FakeProxyManager>();
        QVERIFY(m_fake->start());
        m_fake->addHost(makeHost(1, { QStringLiteral("a.example.test") }, QStringLiteral("10.0.0.1"), 80, true));
        m_fake->addHost(makeHost(2, { QStringLiteral("b.example.test") }, QStringLiteral("10.0.0.2"), 80, false));
        m_fake->addHost(makeHost(3, { QStringLiteral("c.example.test") }, QStringLiteral("10.0.0.3"), 80, true));
    }
    void cleanup()
    {
        if (m_keychain)
            m_keychain->release();
        m_fake.reset();
        CredentialStore::setBackend(nullptr);
        m_keychain.reset();
    }

    void keyringThatNeverAnswersDoesNotHoldTheWindow()
    {
        // A saved login exists, but the keyring holds every call: both stores wait for it from the start.
        QCoro::waitFor(CredentialStore::save(ProxyCredentials{ m_fake->apiUrl(), admin, password }));
        m_keychain->hold();
        WindowFixture f;
        QVERIFY(f.exposed);
        QTRY_COMPARE(m_keychain->waiting(), 2);
        QVERIFY(f.store()->isDemo());
        QVERIFY(!f.store()->isBusy());
        QVERIFY(f.action("refreshAction")->isEnabled());

        // The window works meanwhile: select, create a host, move between pages.
        selectHost(f, QStringLiteral("home.home.arpa"));
        QVERIFY(f.child<QWidget>(QStringLiteral("inspectorForm"))->isVisible());
        f.proxy()->newHost();
        QTRY_VERIFY(f.proxy()->hostEditor() && f.proxy()->hostEditor()->isVisible());
        HostEditor* editor = f.proxy()->hostEditor();
        QTest::keyClicks(editor->findChild<QLineEdit*>(QStringLiteral("domainsField")), QStringLiteral("x.home.arpa"));
        QTest::keyClicks(editor->findChild<QLineEdit*>(QStringLiteral("forwardHostField")), QStringLiteral("10.0.0.7"));
        QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
        QTRY_VERIFY(!f.proxy()->hostEditor());
        QVERIFY(f.rowOfDomain(QStringLiteral("x.home.arpa")) >= 0);
        f.clickDestination(Destination::dns);
        QCOMPARE(f.window->destination(), Destination::dns);
        f.clickDestination(Destination::hosts);
        QVERIFY(m_fake->requests().isEmpty());

        // When the keyring answers at last, the saved login is used.
        m_keychain->release();
        QTRY_VERIFY(!f.store()->isDemo());
        QCOMPARE(f.store()->hosts(), serverHosts(*m_fake));
        QVERIFY(f.store()->error().isEmpty());
    }

    void connectWhileTheKeyringHoldsTheRestoreKeepsTheUsersServer()
    {
        // The saved login is for another server; the user connects by hand before the keyring answers.
        FakeProxyManager other;
        QVERIFY(other.start());
        QCoro::waitFor(CredentialStore::save(ProxyCredentials{ other.apiUrl(), admin, password }));
        m_keychain->hold();
        WindowFixture f;
        QVERIFY(f.exposed);
        QTRY_COMPARE(m_keychain->waiting(), 2);
        QStringList shown;
        QObject::connect(f.store(), &ProxyStore::errorChanged, f.store(), [&] {
            if (!f.store()->error().isEmpty())
                shown << f.store()->error();
        });
        // The sheet saves the login, so its connect too waits for the keyring, after the login and lists.
        f.connectBySheet(m_fake->baseURL(), admin, password);
        QTRY_COMPARE(m_keychain->waiting(), 3);
        QCOMPARE(m_fake->requests().size(), 3);
        QVERIFY(f.store()->isBusy());

        // The restore's read comes back first, with the other server's login: it must step aside.
        m_keychain->release();
        QTRY_VERIFY(!f.store()->isDemo());
        QTRY_VERIFY(!f.proxy()->connectionSheet());
        QTRY_VERIFY(!f.store()->isBusy());
        QCOMPARE(f.store()->baseURL(), m_fake->apiUrl());
        QVERIFY(m_memory->contains(QString(CredentialStore::proxyAccount)));
        QCOMPARE(shown, QStringList()); // no alert, not even for a moment
        QVERIFY(other.requests().isEmpty());
        QVERIFY(!f.proxy()->errorAlert());
        QCOMPARE(f.domains().size(), 3);
    }

    void refreshAndConnectAreGuardedWhileARefreshRuns()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        f.connectBySheet(m_fake->baseURL(), admin, password);
        QTRY_VERIFY(!f.store()->isDemo());
        QTRY_VERIFY(!f.proxy()->connectionSheet());
        waitForServerDetails();
        m_fake->clearRequests();

        m_fake->setHolding(true);
        QAction* refresh = f.action("refreshAction");
        refresh->trigger();
        QTRY_COMPARE(m_fake->requests().size(), 2); // both lists at once
        QVERIFY(f.store()->isBusy());
        QVERIFY(!refresh->isEnabled());
        // Pressing it again, by button or shortcut, starts nothing.
        refresh->trigger();
        QTest::keyClick(f.window.get(), Qt::Key_R, Qt::ControlModifier);
        // Neither can a connect start: the sheet's button stays disabled while the store is busy.
        f.proxy()->openConnection();
        QTRY_VERIFY(f.proxy()->connectionSheet() && f.proxy()->connectionSheet()->isVisible());
        auto* connect = f.proxy()->connectionSheet()->findChild<QPushButton*>(QStringLiteral("connectButton"));
        QVERIFY(!connect->isEnabled());
        QTest::mouseClick(connect, Qt::LeftButton);
        QCOMPARE(m_fake->requests().size(), 2);
        f.proxy()->connectionSheet()->reject();
        QTRY_VERIFY(!f.proxy()->connectionSheet());

        m_fake->setHolding(false);
        m_fake->releaseHeld();
        QTRY_VERIFY(!f.store()->isBusy());
        QVERIFY(refresh->isEnabled());
        QCOMPARE(m_fake->requestsTo("GET", QStringLiteral("nginx/proxy-hosts")).size(), 1);
        QCOMPARE(m_fake->requestsTo("POST", QStringLiteral("tokens")).size(), 0);
        QVERIFY(!f.proxy()->errorAlert());
    }

    void toggleFromTheInspectorDuringARefresh()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        f.connectBySheet(m_fake->baseURL(), admin, password);
        QTRY_VERIFY(!f.store()->isDemo());
        QTRY_VERIFY(!f.proxy()->connectionSheet());
        selectHost(f, QStringLiteral("a.example.test"));
        waitForServerDetails();
        m_fake->clearRequests();

        m_fake->setHolding(true);
        f.action("refreshAction")->trigger();
        QTRY_COMPARE(m_fake->requests().size(), 2); // both lists at once
        auto* toggle = f.child<QPushButton>(QStringLiteral("inspectorToggleButton"));
        QVERIFY(toggle->isEnabled()); // host changes do not wait for the busy flag
        QTest::mouseClick(toggle, Qt::LeftButton);
        QTRY_COMPARE(m_fake->requests().size(), 3);
        m_fake->setHolding(false);
        m_fake->releaseHeld();
        QTRY_VERIFY(!f.store()->isBusy());
        QTRY_COMPARE(f.store()->activity().size(), 2);

        QCOMPARE(f.store()->hosts(), serverHosts(*m_fake));
        QCOMPARE(f.window->selectedHost()->id, 1);
        QCOMPARE(f.window->selectedHost()->enabled, false);
        QVERIFY(!f.proxy()->errorAlert());
    }

    void deleteConfirmedAfterARefreshRemovedTheHost()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        f.connectBySheet(m_fake->baseURL(), admin, password);
        QTRY_VERIFY(!f.store()->isDemo());
        QTRY_VERIFY(!f.proxy()->connectionSheet());
        selectHost(f, QStringLiteral("b.example.test"));
        QTest::mouseClick(f.child<QPushButton>(QStringLiteral("inspectorDeleteButton")), Qt::LeftButton);
        QTRY_VERIFY(f.proxy()->deleteConfirmation() && f.proxy()->deleteConfirmation()->isVisible());
        QMessageBox* box = f.proxy()->deleteConfirmation();

        // Someone else deletes it on the server, and a refresh takes it off the list while the dialog is open.
        QTemporaryDir dir;
        QSettings otherSettings(dir.filePath(QStringLiteral("other.ini")), QSettings::IniFormat);
        ProxyStore other(&otherSettings);
        QCoro::waitFor(other.connect(m_fake->baseURL(), admin, password, false));
        QCoro::waitFor(other.deleteHost(other.hosts().at(1)));
        f.proxy()->refresh();
        QTRY_COMPARE(f.store()->hosts().size(), 2);
        QVERIFY(!f.window->selectedHost());
        QVERIFY(!f.action("editHostAction")->isEnabled());
        QVERIFY(f.child<QWidget>(QStringLiteral("inspectorPlaceholder"))->isVisible());

        QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
        QTRY_VERIFY(f.proxy()->errorAlert() && f.proxy()->errorAlert()->isVisible());
        QCOMPARE(f.store()->error(), QStringLiteral("This proxy host no longer exists on the server."));
        QCOMPARE(f.store()->hosts(), serverHosts(*m_fake));
        QCOMPARE(f.domains().size(), 2);
        QTest::keyClick(f.proxy()->errorAlert(), Qt::Key_Escape);
        QTRY_VERIFY(!f.proxy()->errorAlert());
        QVERIFY(f.store()->error().isEmpty());
    }

    void saveCannotBeSentTwiceFromTheEditor()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        f.connectBySheet(m_fake->baseURL(), admin, password);
        QTRY_VERIFY(!f.store()->isDemo());
        QTRY_VERIFY(!f.proxy()->connectionSheet());
        waitForServerDetails();
        m_fake->clearRequests();

        f.proxy()->newHost();
        QTRY_VERIFY(f.proxy()->hostEditor() && f.proxy()->hostEditor()->isVisible());
        HostEditor* editor = f.proxy()->hostEditor();
        QTest::keyClicks(editor->findChild<QLineEdit*>(QStringLiteral("domainsField")),
                         QStringLiteral("d.example.test"));
        QTest::keyClicks(editor->findChild<QLineEdit*>(QStringLiteral("forwardHostField")), QStringLiteral("10.0.0.4"));
        auto* save = editor->findChild<QPushButton*>(QStringLiteral("saveButton"));
        m_fake->setHolding(true);
        QTest::mouseClick(save, Qt::LeftButton);
        QTRY_COMPARE(m_fake->requests().size(), 1);
        QVERIFY(!save->isEnabled());
        QTest::mouseClick(save, Qt::LeftButton);
        QTest::keyClick(editor, Qt::Key_Return);
        // Meanwhile a refresh from the toolbar may run beside it.
        f.action("refreshAction")->trigger();
        QTRY_COMPARE(m_fake->requests().size(), 3); // and both lists of the refresh
        m_fake->setHolding(false);
        m_fake->releaseHeld();
        QTRY_VERIFY(!f.proxy()->hostEditor());
        QTRY_VERIFY(!f.store()->isBusy());

        QCOMPARE(m_fake->requestsTo("POST", QStringLiteral("nginx/proxy-hosts")).size(), 1);
        QCOMPARE(m_fake->hostObjects().size(), 4);
        QCOMPARE(f.store()->hosts(), serverHosts(*m_fake));
        QVERIFY(f.rowOfDomain(QStringLiteral("d.example.test")) >= 0);
        QVERIFY(!f.proxy()->errorAlert());
    }
};

QTEST_MAIN(ReliabilityWindowTest)
#include "tst_reliability_window.moc"
