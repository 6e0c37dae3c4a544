// While a connection is being made, on either side, restored at start or asked for in the connection sheet,
// the window says what it is connecting to and holds that side's changes back until the server has answered;
// then the server's rows show and the changes are offered again. A sheet opened on the demo data before the
// connect never writes into it unnoticed.

#include "dns/unificonnectionsheet.h"
#include "dns/unifidnsview.h"
#include "domains/domainfiltermodel.h"
#include "domains/domainspage.h"
#include "fakegateway.h"
#include "fakeproxymanager.h"
#include "faultykeychain.h"
#include "proxy/certificatetable.h"
#include "proxy/hosteditor.h"
#include "proxy/nginxlistpage.h"
#include "unifi/unifistore.h"
#include "widgets/busystatus.h"
#include "widgets/errorlabel.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QtTest>

using namespace norvane;
using namespace norvane::test;
using namespace Qt::StringLiterals;

namespace {

// The server a test row connects. Each test starts both servers, but just this side is given a
// login or a sheet to connect with, so the other side stays on its demo data and can serve as the
// control.
enum class Side
{
    proxy,
    gateway,
};

// The two routes into the connecting state. A restore needs its login saved before the window is
// built; the sheet needs a window that has already come up on the demo data.
enum class Way
{
    restoreAtStart,
    connectionSheet,
};

} // namespace

// The test tables carry these types in QVariants, for addColumn and QFETCH. The macro specializes
// a Qt template and has to stand at global scope, which is why the unnamed namespace is closed
// above it and opened again below.
Q_DECLARE_METATYPE(Side)
Q_DECLARE_METATYPE(Way)

namespace {

// Compared exactly, so the details count: the host without scheme or port, and one ellipsis
// character (U+2026) instead of three dots.
const QString connectingToFake = u"Connecting to 127.0.0.1\u2026"_s;

// Both servers, each with one object of its own that the demo workspace does not have.
struct Servers
{
    FakeProxyManager proxy{ FakeProxyManager::Version::V2_15 };
    FakeGateway gateway;

    // Gives false as soon as one server cannot start, before anything is seeded. The seeded
    // objects have to be there before a window connects, because the tests compare the rows of the
    // first load.
    bool start()
    {
        if (!proxy.start() || !gateway.start())
            return false;
        // The single host on the server. The connected list is compared as a whole with this one
        // name, so seeding a second host would fail that comparison.
        proxy.addHost(makeHost(0, { u"server.example.com"_s }, u"10.0.0.9"_s, 9000));
        // Gives the redirection page a first row after the connect. With an empty table
        // rowMenuEntries returns nothing, and contextEdit, contextToggle and contextDelete would
        // be reported as missing.
        proxy.objects().add(FakeNginxObjects::Kind::RedirectionHosts,
                            QJsonObject{ { u"domain_names"_s, QJsonArray{ u"old.example.com"_s } },
                                         { u"forward_http_code"_s, 301 },
                                         { u"forward_scheme"_s, u"https"_s },
                                         { u"forward_domain_name"_s, u"new.example.com"_s },
                                         { u"preserve_path"_s, true },
                                         { u"certificate_id"_s, 0 },
                                         { u"ssl_forced"_s, false },
                                         { u"hsts_enabled"_s, false },
                                         { u"hsts_subdomains"_s, false },
                                         { u"http2_support"_s, false },
                                         { u"block_exploits"_s, true },
                                         { u"advanced_config"_s, QString() },
                                         { u"enabled"_s, true } });
        // A certificate for proxyChanges to select once the server's rows have replaced the demo
        // ones; the delete button is expected to be enabled then.
        proxy.addCertificate(u"Server wildcard"_s, { u"*.example.com"_s }, u"letsencrypt"_s, u"2027-06-01 10:00:00"_s);
        gateway.addPolicy(gateway.addSite(u"Home"_s),
                          QJsonObject{ { u"type"_s, u"A_RECORD"_s },
                                       { u"enabled"_s, true },
                                       { u"domain"_s, u"server.home.arpa"_s },
                                       { u"ipv4Address"_s, u"10.0.0.2"_s },
                                       { u"ttlSeconds"_s, 3600 } });
        return true;
    }
    // Has to be called before the connect begins, so that its first request is caught. The
    // connecting state then lasts until release(), and the checks in between do not race the
    // server's answer.
    void hold(Side side)
    {
        if (side == Side::proxy)
            proxy.setHolding(true);
        else
            gateway.setHolding(true);
    }
    // The tests poll this for a value above 0 as the sign that the connect has reached the server
    // and cannot finish yet.
    int held(Side side) const { return side == Side::proxy ? proxy.heldCount() : gateway.heldCount(); }
    void release(Side side)
    {
        if (side == Side::proxy) {
            // Holding is switched off before the waiting requests are let go, so that a request
            // the client sends in reply to an answer is not caught in turn. The gateway branch
            // keeps the same order.
            proxy.setHolding(false);
            proxy.releaseHeld();
        } else {
            gateway.setHolding(false);
            gateway.releaseHeld();
        }
    }
    // The login the restore at start finds; a refused one has a wrong password or API key.
    void saveLogin(Side side, bool refused) const
    {
        if (side == Side::proxy) {
            // A refused login differs in its password alone; address and user are the right ones,
            // so it still reaches the server and is turned down there.
            ProxyCredentials login{ proxy.apiUrl(), u"admin@example.com"_s, refused ? u"wrong"_s : u"changeme"_s };
            // Runs the coroutine to its end, so the login is stored when this method returns. It
            // must therefore run while the keychain still answers, that is before holdKeychain()
            // puts the waiting one in its place.
            QCoro::waitFor(CredentialStore::save(login));
        } else {
            UniFiCredentials login;
            login.url = gateway.baseURL();
            login.apiKey = refused ? u"wrong-key"_s : gateway.apiKey();
            // The sheet route ticks the matching check box, so both ways of connecting to the fake
            // gateway use the same setting.
            login.allowUntrusted = true;
            QCoro::waitFor(CredentialStore::save(login));
        }
    }
};

// Returns the common base, so that isConnecting(), isDemo() and isBusy() are asked in the same way
// for both sides. The pointer is borrowed: the fixture has to outlive its use.
Store* storeOf(const WindowFixture& f, Side side)
{
    if (side == Side::proxy)
        return f.store();
    return f.window->unifiStore();
}

// Sends the key where a real one would go: to the focused widget, or to the active window when
// nothing has focus. Callers set focus and wait for activation first. When the check fails it
// leaves this helper alone; the test counts as failed, but its caller carries on.
void pressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    QVERIFY(target);
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

// Connects the gateway through the DNS page's connection sheet, as the user does, without waiting for it.
void connectGatewayBySheet(const WindowFixture& f, const FakeGateway& gateway)
{
    UniFiDNSView* page = f.window->dnsPage();
    QTest::mouseClick(page->findChild<QPushButton*>(u"dnsConnectionButton"_s), Qt::LeftButton);
    QTRY_VERIFY(page->connectionSheet() && page->connectionSheet()->isVisible());
    UniFiConnectionSheet* sheet = page->connectionSheet();
    QTest::keyClicks(sheet->findChild<QLineEdit*>(u"unifiURLField"_s), gateway.baseURL());
    QTest::keyClicks(sheet->findChild<QLineEdit*>(u"unifiAPIKeyField"_s), gateway.apiKey());
    // A click toggles the box, so this counts on a freshly opened sheet having it clear.
    QTest::mouseClick(sheet->findChild<QCheckBox*>(u"unifiAllowUntrusted"_s), Qt::LeftButton);
    // Returns right after the click. The caller learns from held() that the connect is under way.
    QTest::mouseClick(sheet->findChild<QPushButton*>(u"unifiConnectButton"_s), Qt::LeftButton);
}

// The enabled state of the row menu's entries, by name, for the first row of the table.
template <typename Build> QHash<QString, bool> rowMenuEntries(QTableView* table, Build build)
{
    QHash<QString, bool> entries;
    // An empty result is not taken for success: wrongEntries then lists each expected menu entry
    // as missing.
    if (table->model()->rowCount() == 0)
        return entries;
    // The point is the middle of the first row in the table's viewport coordinates, as a right
    // click there would give it.
    QMenu* menu = build(table->visualRect(table->model()->index(0, 0)).center());
    if (!menu)
        return entries;
    for (QAction* action : menu->actions()) {
        // Entries without an object name, such as separators, cannot be looked up later and are
        // left out.
        if (!action->objectName().isEmpty())
            entries.insert(action->objectName(), action->isEnabled());
    }
    // The menu that build returned is this function's to dispose of. Left open, a popup would
    // catch the keys and clicks of the steps that follow.
    menu->close();
    delete menu;
    return entries;
}

// The Domains page's fix actions with every row selected: which of them are offered.
QStringList offeredDomainFixes(const WindowFixture& f)
{
    // Its rows are joined once it is shown.
    f.window->setDestination(Destination::domains);
    DomainsPage* page = f.window->domainsPage();
    QStringList keys;
    for (int row = 0; row < page->rows()->rowCount(); ++row)
        keys << page->rows()->key(row);
    // All rows are selected at once, so an action counts as offered if it can act on at least part
    // of the page.
    page->setSelectedKeys(keys);
    QStringList offered;
    for (QAction* action : page->toolbarActions()) {
        if (action->isEnabled())
            offered << action->objectName();
    }
    // A marker that keeps the result from being empty for the wrong reason. While connecting, an
    // empty list means that no fix is offered; a page without rows would otherwise pass that check
    // with nothing tested.
    if (keys.isEmpty())
        offered << u"no rows"_s;
    // And the inspector's fixes for the first host's names.
    f.window->setDestination(Destination::hosts);
    // Needs at least one host, since first() may not be called on an empty list. The demo data and
    // the seeded server both provide one. The window is left on the hosts page with this host
    // selected.
    f.window->setSelectedID(f.store()->hosts().first().id);
    for (QPushButton* fix : f.window->findChildren<QPushButton*>(u"inspectorDNSAction"_s)) {
        // The button's text is appended because the buttons share one object name; a failure
        // message then shows which fix was offered.
        if (fix->isEnabled())
            offered << u"inspectorDNSAction: "_s + fix->text();
    }
    return offered;
}

// Both the Domains page and the inspector offer a fix.
bool offersFixes(const QStringList& offered)
{
    // The toolbar action is matched by its whole name, the inspector's buttons by prefix because
    // their text follows the name. One of the two alone is not enough: a list holding just
    // domainsCreateAction gives false.
    return offered.contains(u"domainsCreateAction"_s)
        && std::any_of(offered.cbegin(), offered.cend(),
                       [](const QString& name) { return name.startsWith(u"inspectorDNSAction"_s); });
}

} // namespace

class ConnectingWindowTest : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests of the class and emptied in init(), so a login saved for one row is not
    // restored in the next.
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();

    // The saved logins' keychain, answering nothing until released: the restore at start waits on it.
    std::shared_ptr<FaultyKeychain> holdKeychain()
    {
        // Wraps the same memory keychain, so a login saved earlier is found once the hold ends.
        // The order is fixed: save the login, call this, then build the window whose restore is to
        // wait. init() puts the plain keychain back for the next row.
        auto keychain = std::make_shared<FaultyKeychain>(m_keychain);
        keychain->hold();
        CredentialStore::setBackend(keychain);
        return keychain;
    }

    // What the proxy side offers to change, by name: the toolbar, the inspector and the row menu of the hosts,
    // of the redirection hosts (one page of the other kinds), and the certificates' buttons, the first row of
    // each selected.
    static QHash<QString, bool> proxyChanges(const WindowFixture& f)
    {
        // Collecting the states moves the window: it visits hosts, redirection hosts and
        // certificates, selects a row on each and stays on the last one. A test that needs a
        // certain page afterwards has to go there again.
        QHash<QString, bool> offered;
        f.window->setDestination(Destination::hosts);
        f.window->setSelectedID(f.store()->hosts().first().id);
        for (const char* name : { "addHostAction", "editHostAction" })
            offered.insert(QLatin1StringView(name), f.action(name)->isEnabled());
        for (const char* name : { "inspectorEditButton", "inspectorToggleButton", "inspectorDeleteButton" })
            offered.insert(QLatin1StringView(name), f.child<QPushButton>(QLatin1StringView(name))->isEnabled());
        // Merges the menu's entries into the same hash, where equal names would overwrite each
        // other. The hosts menu uses contextEditHost and the other kinds contextEdit, so both
        // survive.
        offered.insert(rowMenuEntries(f.table(), [&f](const QPoint& at) { return f.hostList()->openContextMenu(at); }));
        f.window->setDestination(Destination::redirectionHosts);
        NginxListPage* redirections = f.window->kindPage(Destination::redirectionHosts);
        // valuesAt(0) needs a row. With an empty collection nothing is selected, and the entries
        // that depend on a row show up in the result of wrongEntries.
        if (redirections->collection()->size() > 0)
            redirections->setSelectedID(redirections->collection()->valuesAt(0).value(u"id"_s).toLongLong());
        offered.insert(u"redirectionHostsAddButton"_s,
                       redirections->findChild<QPushButton*>(u"redirectionHostsAddButton"_s)->isEnabled());
        for (const char* name : { "kindInspectorEdit", "kindInspectorToggle", "kindInspectorDelete" })
            offered.insert(QLatin1StringView(name),
                           redirections->findChild<QPushButton*>(QLatin1StringView(name))->isEnabled());
        offered.insert(rowMenuEntries(redirections->table(),
                                      [redirections](const QPoint& at) { return redirections->openContextMenu(at); }));
        f.window->setDestination(Destination::certificates);
        CertificateTable* certificates = f.window->certificatePage();
        // Deleting acts on the selected certificate; without this the delete button could be
        // disabled for lack of a selection instead of because of the connect.
        certificates->table()->selectRow(0);
        for (const char* name : { "requestCertificateButton", "uploadCertificateButton", "deleteCertificateButton" })
            offered.insert(QLatin1StringView(name),
                           certificates->findChild<QPushButton*>(QLatin1StringView(name))->isEnabled());
        return offered;
    }
    // The same for the DNS page: its toolbar group and the row menu, the first record selected.
    static QHash<QString, bool> dnsChanges(const WindowFixture& f)
    {
        QHash<QString, bool> offered;
        // Its rows are built once it is shown.
        f.window->setDestination(Destination::dns);
        UniFiDNSView* page = f.window->dnsPage();
        auto* table = page->findChild<QTableView*>(u"dnsRecordTable"_s);
        // Editing needs a selected record, so a disabled dnsEditAction can then be put down to the
        // connect.
        table->selectRow(0);
        for (const char* name : { "dnsAddAction", "dnsEditAction" })
            offered.insert(QLatin1StringView(name), f.action(name)->isEnabled());
        offered.insert(rowMenuEntries(table, [page](const QPoint& at) { return page->buildContextMenu(at); }));
        return offered;
    }
    static QStringList writeEntries(Side side)
    {
        // Spelled out by hand instead of taken from what was collected, so that an entry that
        // vanishes or is renamed is noticed. Menu entries not named here, for instance ones that
        // change nothing, are ignored.
        if (side == Side::proxy)
            return { u"addHostAction"_s,
                     u"editHostAction"_s,
                     u"inspectorEditButton"_s,
                     u"inspectorToggleButton"_s,
                     u"inspectorDeleteButton"_s,
                     u"contextEditHost"_s,
                     u"contextToggleHost"_s,
                     u"contextDeleteHost"_s,
                     u"redirectionHostsAddButton"_s,
                     u"kindInspectorEdit"_s,
                     u"kindInspectorToggle"_s,
                     u"kindInspectorDelete"_s,
                     u"contextEdit"_s,
                     u"contextToggle"_s,
                     u"contextDelete"_s,
                     u"requestCertificateButton"_s,
                     u"uploadCertificateButton"_s,
                     u"deleteCertificateButton"_s };
        return { u"dnsAddAction"_s, u"dnsEditAction"_s, u"dnsContextEditAction"_s, u"dnsContextDeleteAction"_s };
    }
    // The write entries of the side whose enabled state is not the one expected.
    static QStringList wrongEntries(const WindowFixture& f, Side side, bool expected)
    {
        // An empty result means that all is as expected. With expected false, an enabled
        // addHostAction yields "addHostAction", while a row menu that could not be built yields
        // "contextEditHost: missing" and its like. A missing entry is thus wrong for either
        // expectation.
        const QHash<QString, bool> offered = side == Side::proxy ? proxyChanges(f) : dnsChanges(f);
        QStringList wrong;
        for (const QString& name : writeEntries(side)) {
            if (!offered.contains(name))
                wrong << name + u": missing"_s;
            else if (offered.value(name) != expected)
                wrong << name;
        }
        return wrong;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qunsetenv("XCODE_RUNNING_FOR_PREVIEWS");
        // Set before the first window exists, so the tests neither read nor change the logins in
        // the user's own keychain.
        CredentialStore::setBackend(m_keychain);
    }
    void cleanupTestCase() { CredentialStore::setBackend(nullptr); }
    void init()
    {
        // Runs before each data row. Besides emptying the logins it has to set the backend again,
        // because holdKeychain() may have left its waiting one in place.
        m_keychain->clear();
        CredentialStore::setBackend(m_keychain);
    }

    void changesWaitUntilTheServerHasAnswered_data()
    {
        QTest::addColumn<Side>("side");
        QTest::addColumn<Way>("way");
        QTest::newRow("proxy manager, restored at start") << Side::proxy << Way::restoreAtStart;
        QTest::newRow("proxy manager, connection sheet") << Side::proxy << Way::connectionSheet;
        QTest::newRow("gateway, restored at start") << Side::gateway << Way::restoreAtStart;
        QTest::newRow("gateway, connection sheet") << Side::gateway << Way::connectionSheet;
    }

    void changesWaitUntilTheServerHasAnswered()
    {
        QFETCH(Side, side);
        QFETCH(Way, way);
        const Side other = side == Side::proxy ? Side::gateway : Side::proxy;
        Servers servers;
        QVERIFY(servers.start());
        // Must come before the window is built, as the restore runs at its start. In the sheet
        // rows the keychain stays empty, and the window comes up on the demo data.
        if (way == Way::restoreAtStart)
            servers.saveLogin(side, false);
        servers.hold(side);

        WindowFixture f;
        QVERIFY(f.exposed);
        Store* store = storeOf(f, side);
        // The starting point is checked as well: if these entries were disabled from the outset,
        // finding them disabled during the connect would prove nothing.
        if (way == Way::connectionSheet) {
            // Before the connect, the demo workspace takes changes.
            QVERIFY(offersFixes(offeredDomainFixes(f)));
            QVERIFY2(wrongEntries(f, side, true).isEmpty(), qPrintable(wrongEntries(f, side, true).join(u", "_s)));
            if (side == Side::proxy)
                f.connectBySheet(servers.proxy.apiUrl(), u"admin@example.com"_s, u"changeme"_s);
            else
                connectGatewayBySheet(f, servers.gateway);
        }
        // From here until release() the server owes an answer, so the connecting state is stable
        // and can be examined at leisure.
        QTRY_VERIFY(servers.held(side) > 0);
        QVERIFY(store->isConnecting());
        QCOMPARE(store->connectingTo(), u"127.0.0.1"_s);
        // Connecting and demo hold together: the demo rows stay on show until the server has
        // answered.
        QVERIFY(store->isDemo());

        // The footers say what is going on, in place of the demo note.
        if (side == Side::proxy) {
            QCOMPARE(f.text("syncText"), connectingToFake);
            QCOMPARE(f.window->kindPage(Destination::streams)->findChild<QLabel*>(u"streamsSyncText"_s)->text(),
                     connectingToFake);
            f.window->setDestination(Destination::overview);
            QCOMPARE(f.text("overviewConnection"), connectingToFake);
        } else {
            QCOMPARE(f.window->dnsPage()->findChild<QLabel*>(u"dnsFooterStatus"_s)->text(), connectingToFake);
        }
        // Looked up once and asked again after the connect, when it has to be hidden; the widget
        // is expected to live on through the change of data.
        auto* status = f.child<BusyStatus>(side == Side::proxy ? u"proxyBusyStatus"_s : u"dnsBusyStatus"_s);
        QVERIFY(status->isVisibleTo(f.window.get()));
        QCOMPARE(status->text(), connectingToFake);

        // Every change of that side waits; the other side's stay.
        QVERIFY2(wrongEntries(f, side, false).isEmpty(), qPrintable(wrongEntries(f, side, false).join(u", "_s)));
        // With the proxy side connecting, for example, dnsAddAction has to remain enabled. A lock
        // on the whole window would fail here.
        QVERIFY2(wrongEntries(f, other, true).isEmpty(), qPrintable(wrongEntries(f, other, true).join(u", "_s)));
        // Fixes are withheld whichever of the two sides is connecting, in the Domains page and the
        // inspector alike.
        QVERIFY2(offeredDomainFixes(f).isEmpty(), qPrintable(offeredDomainFixes(f).join(u", "_s)));

        // The keys do not reach the demo either: Ctrl+N, Return and Delete on the list (each would open its
        // sheet at once).
        if (way == Way::restoreAtStart) {
            // Not done in the sheet rows, where the connection sheet is still open at this point
            // and would receive the keys. Focus and a selected row are set first, so that Return
            // and Delete have something to act on.
            if (side == Side::proxy) {
                f.clickDestination(Destination::hosts);
                f.table()->setFocus();
                f.window->setSelectedID(f.store()->hosts().first().id);
            } else {
                f.clickDestination(Destination::dns);
                auto* table = f.window->dnsPage()->findChild<QTableView*>(u"dnsRecordTable"_s);
                table->setFocus();
                table->selectRow(0);
            }
            // As the window manager does once a menu or sheet has closed.
            f.window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
            for (int key : { int(Qt::Key_Return), int(Qt::Key_Delete) })
                pressKey(key);
            pressKey(Qt::Key_N, Qt::ControlModifier);
            if (side == Side::proxy) {
                QVERIFY(!f.proxy()->hostEditor());
                QVERIFY(!f.proxy()->deleteConfirmation());
            } else {
                QVERIFY(!f.window->dnsPage()->editor());
                QVERIFY(!f.window->dnsPage()->deleteConfirmation());
            }
        }

        servers.release(side);
        // Up to 20 seconds instead of the default wait, since the whole exchange with the server
        // still has to run after the release.
        QTRY_VERIFY_WITH_TIMEOUT(!store->isConnecting(), 20000);
        QVERIFY(!store->isDemo());
        // The end of the connect and the end of all work are two states of the store. The rows are
        // compared once both are reached.
        QTRY_VERIFY(!store->isBusy());
        if (way == Way::connectionSheet) {
            if (side == Side::proxy)
                QTRY_VERIFY(!f.proxy()->connectionSheet());
            else
                QTRY_VERIFY(!f.window->dnsPage()->connectionSheet());
        }

        // The server's rows, its name in the footer, and the changes offered again.
        QVERIFY(!status->isVisibleTo(f.window.get()));
        if (side == Side::proxy) {
            f.window->setDestination(Destination::hosts);
            // Comparing the full list also shows that no demo host is left beside the server's.
            QCOMPARE(f.domains(), QStringList{ u"server.example.com"_s });
            // Just the beginning is fixed; the prefix check leaves the rest of the text open.
            QVERIFY2(f.text("syncText").startsWith(u"Updated "_s), qPrintable(f.text("syncText")));
            QCOMPARE(f.window->windowTitle(), u"Proxy Hosts \u2014 127.0.0.1"_s);
            f.window->setDestination(Destination::overview);
            QCOMPARE(f.text("overviewConnection"), u"Connected"_s);
        } else {
            f.window->setDestination(Destination::dns);
            QCOMPARE(f.window->unifiStore()->records().size(), 1);
            QCOMPARE(f.window->unifiStore()->records().first().domainName(), u"server.home.arpa"_s);
            QCOMPARE(f.window->dnsPage()->findChild<QLabel*>(u"dnsFooterStatus"_s)->text(), u"127.0.0.1"_s);
        }
        // The same lists as during the connect, now on the server's rows. This is where the seeded
        // redirection host and certificate are needed.
        QVERIFY2(wrongEntries(f, side, true).isEmpty(), qPrintable(wrongEntries(f, side, true).join(u", "_s)));
        QVERIFY2(offersFixes(offeredDomainFixes(f)), qPrintable(offeredDomainFixes(f).join(u", "_s)));

        // Ctrl+N opens the new sheet now.
        if (side == Side::proxy) {
            f.window->setDestination(Destination::hosts);
            f.table()->setFocus();
        } else {
            f.window->setDestination(Destination::dns);
            f.window->dnsPage()->findChild<QTableView*>(u"dnsRecordTable"_s)->setFocus();
        }
        // As the window manager does once a menu or sheet has closed.
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        pressKey(Qt::Key_N, Qt::ControlModifier);
        if (side == Side::proxy) {
            QTRY_VERIFY(f.proxy()->hostEditor());
            // Closes the editor without saving, so no sheet is open when the fixture is torn down.
            f.proxy()->hostEditor()->reject();
        } else {
            QTRY_VERIFY(f.window->dnsPage()->editor());
            f.window->dnsPage()->editor()->reject();
        }
    }

    void aSheetOpenedOnTheDemoDoesNotSaveIntoItWhileConnecting_data()
    {
        QTest::addColumn<Side>("side");
        QTest::addColumn<bool>("refused");
        QTest::newRow("proxy manager connects") << Side::proxy << false;
        QTest::newRow("proxy manager refuses the login") << Side::proxy << true;
        QTest::newRow("gateway connects") << Side::gateway << false;
        QTest::newRow("gateway refuses the key") << Side::gateway << true;
    }

    // The restore at start reads the keychain first; a sheet opened meanwhile was opened on the demo data.
    void aSheetOpenedOnTheDemoDoesNotSaveIntoItWhileConnecting()
    {
        QFETCH(Side, side);
        QFETCH(bool, refused);
        Servers servers;
        QVERIFY(servers.start());
        // Two gates are set up in turn. The keychain keeps the restore from starting to connect
        // while the sheet is filled in; the server then keeps the connect from ending while the
        // waiting sheet is checked.
        servers.saveLogin(side, refused);
        const std::shared_ptr<FaultyKeychain> keychain = holdKeychain();
        servers.hold(side);

        WindowFixture f;
        QVERIFY(f.exposed);
        Store* store = storeOf(f, side);
        // The restore has asked for the login but has none yet, so the store is not connecting and
        // a sheet opened now belongs to the demo data.
        QTRY_VERIFY(keychain->waiting() > 0);
        QVERIFY(!store->isConnecting());

        // A new host or record, typed in full.
        QDialog* sheet = nullptr;
        QPushButton* save = nullptr;
        QPushButton* cancel = nullptr;
        // A function, because the label is read again at each stage. It captures the bare sheet
        // pointer and may be called just as long as the sheet exists.
        std::function<QString()> errorText;
        if (side == Side::proxy) {
            f.proxy()->newHost();
            QTRY_VERIFY(f.proxy()->hostEditor() && f.proxy()->hostEditor()->isVisible());
            sheet = f.proxy()->hostEditor();
            QTest::keyClicks(sheet->findChild<QLineEdit*>(u"domainsField"_s), u"typed.home.arpa"_s);
            QTest::keyClicks(sheet->findChild<QLineEdit*>(u"forwardHostField"_s), u"10.0.0.7"_s);
            save = sheet->findChild<QPushButton*>(u"saveButton"_s);
            cancel = sheet->findChild<QPushButton*>(u"cancelButton"_s);
            errorText = [sheet] { return sheet->findChild<ErrorLabel*>(u"editorError"_s)->text(); };
        } else {
            f.clickDestination(Destination::dns);
            f.action("dnsAddAction")->trigger();
            QTRY_VERIFY(f.window->dnsPage()->editor() && f.window->dnsPage()->editor()->isVisible());
            sheet = f.window->dnsPage()->editor();
            QTest::keyClicks(sheet->findChild<QLineEdit*>(u"dnsEditorDomain"_s), u"typed.home.arpa"_s);
            QTest::keyClicks(sheet->findChild<QLineEdit*>(u"dnsEditorValue"_s), u"10.0.0.7"_s);
            save = sheet->findChild<QPushButton*>(u"dnsEditorSave"_s);
            cancel = sheet->findChild<QPushButton*>(u"dnsEditorCancel"_s);
            errorText = [sheet] { return sheet->findChild<ErrorLabel*>(u"dnsEditorErrorLabel"_s)->text(); };
        }
        // Becomes null when the dialog is destroyed, which makes it the test for "still open". The
        // save and cancel pointers are children of the sheet and are valid no longer than it is.
        QPointer<QDialog> open(sheet);
        QVERIFY(save->isEnabled());
        QCOMPARE(errorText(), QString());
        // The stored demo workspace as it was before the connect. Comparing the settings reveals a
        // write even after the store has moved on to the server's rows.
        const QVariant demoHosts = f.settings->value(u"demoHosts"_s);
        const QVariant demoRecords = f.settings->value(u"demoDNSRecords"_s);
        const auto demoUnchanged = [&] {
            return f.settings->value(u"demoHosts"_s) == demoHosts
                && f.settings->value(u"demoDNSRecords"_s) == demoRecords;
        };
        // Requires the store to be on the demo as well, so a server row with the same name would
        // not count.
        const auto demoHas = [&](const QString& name) {
            if (side == Side::proxy)
                return f.store()->isDemo()
                    && std::any_of(f.store()->hosts().cbegin(), f.store()->hosts().cend(),
                                   [&](const ProxyHost& host) { return host.domainNames.contains(name); });
            return f.window->unifiStore()->isDemo()
                && std::any_of(f.window->unifiStore()->records().cbegin(), f.window->unifiStore()->records().cend(),
                               [&](const DNSRecord& record) { return record.domainName() == name; });
        };

        // The connect begins: Save waits, and says why; what was typed stays, and Cancel still closes.
        keychain->release();
        QTRY_VERIFY(servers.held(side) > 0);
        QVERIFY(store->isConnecting());
        QVERIFY(open);
        QVERIFY(!save->isEnabled());
        QVERIFY(cancel->isEnabled());
        QCOMPARE(errorText(), u"Saving waits until Norvane has connected to 127.0.0.1."_s);
        // The default button is disabled: Return saves nothing (a demo save would be made at once).
        QTest::keyClick(sheet, Qt::Key_Return);
        QVERIFY(open);
        QVERIFY(!demoHas(u"typed.home.arpa"_s));
        QVERIFY(demoUnchanged());

        servers.release(side);
        QTRY_VERIFY_WITH_TIMEOUT(!store->isConnecting(), 20000);
        // Neither outcome closes the sheet by itself; what was typed is still there for the user
        // to decide on.
        QVERIFY(open);
        if (refused) {
            // Still the demo workspace the sheet was opened on: it saves there as before, once the restore's
            // failure is read.
            QVERIFY(store->isDemo());
            QMessageBox* alert = nullptr;
            // The assignment is intended: the macro repeats it until a page has an alert, and the
            // pointer is kept for closing it.
            QTRY_VERIFY(alert = side == Side::proxy ? f.proxy()->errorAlert() : f.window->dnsPage()->errorAlert());
            alert->done(QMessageBox::Ok);
            QTRY_VERIFY(save->isEnabled());
            QCOMPARE(errorText(), QString());
            QTest::mouseClick(save, Qt::LeftButton);
            // Waits for the dialog to be gone before the demo rows are searched for the typed
            // name.
            QTRY_VERIFY(!open);
            QVERIFY(demoHas(u"typed.home.arpa"_s));
        } else {
            // The server's data replaced the demo data: the sheet says it cannot save here, and sends nothing.
            QVERIFY(!store->isDemo());
            QVERIFY(!save->isEnabled());
            QCOMPARE(errorText(),
                     u"This was opened on the demo data, which the server's data has now replaced: nothing can be "
                     "saved here. Close it and make the change on the server's list."_s);
            QTest::keyClick(sheet, Qt::Key_Return);
            QVERIFY(open);
            // Covers the proxy rows. For the gateway, the recorded methods are checked further
            // down, where anything but GET would mean that something was sent to be saved.
            QVERIFY(servers.proxy.requestsTo("POST", u"nginx/proxy-hosts"_s).isEmpty());
            QVERIFY(demoUnchanged());
            QTest::mouseClick(cancel, Qt::LeftButton);
            QTRY_VERIFY(!open);
        }
        if (side == Side::gateway && !refused) {
            // The one seeded policy; a second record would mean that the typed one had arrived.
            QCOMPARE(f.window->unifiStore()->records().size(), 1);
            for (const RecordedRequest& request : servers.gateway.requests())
                QCOMPARE(request.method, QByteArray("GET"));
        }
    }

    void aDeleteQuestionAboutTheDemoIsWithdrawnWhenTheConnectBegins_data()
    {
        QTest::addColumn<Side>("side");
        QTest::newRow("proxy host") << Side::proxy;
        QTest::newRow("DNS record") << Side::gateway;
    }

    void aDeleteQuestionAboutTheDemoIsWithdrawnWhenTheConnectBegins()
    {
        QFETCH(Side, side);
        Servers servers;
        QVERIFY(servers.start());
        servers.saveLogin(side, false);
        const std::shared_ptr<FaultyKeychain> keychain = holdKeychain();
        servers.hold(side);

        WindowFixture f;
        QVERIFY(f.exposed);
        Store* store = storeOf(f, side);
        QTRY_VERIFY(keychain->waiting() > 0);
        // Asks the page afresh at each call, so it gives null once the page has dropped its
        // question.
        const auto question = [&f, side]() -> QMessageBox* {
            return side == Side::proxy ? f.proxy()->deleteConfirmation() : f.window->dnsPage()->deleteConfirmation();
        };
        if (side == Side::proxy) {
            // The proxy row asks directly, while the DNS row goes through the Delete key, which
            // needs the focus and selection set there.
            f.proxy()->askToDeleteHost(f.store()->hosts().first());
        } else {
            f.clickDestination(Destination::dns);
            auto* table = f.window->dnsPage()->findChild<QTableView*>(u"dnsRecordTable"_s);
            table->setFocus();
            table->selectRow(0);
            QTest::keyClick(table, Qt::Key_Delete);
        }
        QTRY_VERIFY(question() && question()->isVisible());
        QPointer<QMessageBox> asked = question();
        const QVariant demoHosts = f.settings->value(u"demoHosts"_s);
        const QVariant demoRecords = f.settings->value(u"demoDNSRecords"_s);

        // The rows it asks about are about to be replaced: the question goes, and nothing is deleted.
        keychain->release();
        QTRY_VERIFY(servers.held(side) > 0);
        QVERIFY(store->isConnecting());
        // The box may be merely hidden or already destroyed, and both are accepted. The next check
        // is stricter: the page itself must no longer hold a question.
        QTRY_VERIFY(!asked || !asked->isVisible());
        QVERIFY(!question());
        QCOMPARE(f.settings->value(u"demoHosts"_s), demoHosts);
        QCOMPARE(f.settings->value(u"demoDNSRecords"_s), demoRecords);
        servers.release(side);
        QTRY_VERIFY_WITH_TIMEOUT(!store->isConnecting(), 20000);
        QVERIFY(!store->isDemo());
        // Looked at after the release, so a delete that had been waiting behind the connect would
        // show up too.
        QVERIFY(servers.proxy.requestsTo("DELETE", u"nginx/proxy-hosts/1"_s).isEmpty());
        for (const RecordedRequest& request : servers.gateway.requests())
            QCOMPARE(request.method, QByteArray("GET"));
    }
};

// Provides a main() with a QApplication, which the widgets need. The class has its Q_OBJECT in a
// source file, so the generated moc code is included after it.
QTEST_MAIN(ConnectingWindowTest)
#include "tst_connectingwindow.moc"
