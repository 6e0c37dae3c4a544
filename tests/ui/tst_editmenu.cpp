// The desktop habits of the window: F2 edits the selection, Escape clears the search, the Edit menu copies
// the selected rows' domains (Ctrl+C), the host's destination, and opens the host in the browser (also from
// the host's row menu), the toolbar's tips name their keys, and the two row menus are laid out alike.

#include "dns/dnsrecordeditor.h"
#include "dns/unifidnsview.h"
#include "proxy/hosteditor.h"
#include "proxy/hosttablemodel.h"
#include "widgets/uistyle.h"
#include "windowfixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QtTest>

using namespace norvane;
using namespace norvane::test;
using namespace Qt::StringLiterals;

// Takes what the application asks the desktop to open, in place of a browser.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Holds the requested URLs in order. The browser test compares the whole list, so an extra or
    // repeated request fails it just as a missing one does.
    QList<QUrl> opened;

public Q_SLOTS:
    // Has to stay a slot with this name and a single QUrl argument: setUrlHandler gets the method
    // as the string "open" and looks it up at run time, so a rename would still compile.
    void open(const QUrl& url) { opened << url; }
};

// Each test builds its own WindowFixture, so selection and search start fresh. The clipboard, the
// URL catcher and the keychain are shared by the whole run, and tests that compare the first two
// clear them before relying on them.
class EditMenuTest : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();
    UrlCatcher m_catcher;

    // Each host stands for one case: 1 has two names and opens as https, 2 has one name and opens
    // as http, 3 has just a wildcard name, and 4 has no name and is found in the table as
    // "Untitled host".
    static QList<ProxyHost> hosts()
    {
        return { makeHost(1, { u"alpha.home.arpa"_s, u"www.alpha.home.arpa"_s }, u"10.0.0.1"_s, 8080, true, 1),
                 makeHost(2, { u"beta.home.arpa"_s }, u"10.0.0.2"_s, 3000, false),
                 makeHost(3, { u"*.gamma.home.arpa"_s }, u"10.0.0.3"_s, 80), makeHost(4, {}, u"10.0.0.4"_s, 81) };
    }
    // Finds the action by object name, so a changed title does not break the tests. Returns null
    // when the menu or the action is missing, which callers must check before use.
    static QAction* editMenuAction(const WindowFixture& f, const char* name)
    {
        for (QAction* menu : f.window->menuBar()->actions()) {
            if (menu->menu() && menu->menu()->objectName() == "editMenu"_L1) {
                for (QAction* action : menu->menu()->actions()) {
                    if (action->objectName() == QLatin1StringView(name))
                        return action;
                }
            }
        }
        return nullptr;
    }
    // A failed check in here marks the test as failed but returns from this helper alone; the
    // caller's next lines still run.
    static void selectDomain(const WindowFixture& f, const QString& domain)
    {
        const int row = f.rowOfDomain(domain);
        QVERIFY(row >= 0);
        f.clickRow(row);
    }
    static UniFiDNSView* dnsPage(const WindowFixture& f) { return f.window->dnsPage(); }
    static QTableView* dnsTable(const WindowFixture& f) { return f.child<QTableView>(u"dnsRecordTable"_s); }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("XCODE_RUNNING_FOR_PREVIEWS", "1");
        CredentialStore::setBackend(m_keychain);
        // Both schemes are routed because the test data expects one https and one http address; a
        // scheme left out would open a real browser.
        QDesktopServices::setUrlHandler(u"http"_s, &m_catcher, "open");
        QDesktopServices::setUrlHandler(u"https"_s, &m_catcher, "open");
    }
    void cleanupTestCase()
    {
        // The handlers are registered for the whole process and point at a member of this object,
        // so they are removed while it still exists.
        QDesktopServices::unsetUrlHandler(u"http"_s);
        QDesktopServices::unsetUrlHandler(u"https"_s);
        CredentialStore::setBackend(nullptr);
    }
    // Runs before each test and each data row, so a URL opened by one row cannot count for the
    // next.
    void init() { m_catcher.opened.clear(); }

    // F2 must go to the page on show: first to the host list, then to the DNS table, where the
    // host editor has to stay closed.
    void f2EditsTheSelection()
    {
        WindowFixture f(hosts());
        QVERIFY(f.exposed);
        // Keyboard shortcuts fire in the active window, so being exposed is not enough for the key
        // presses below.
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        selectDomain(f, u"beta.home.arpa"_s);
        QTest::keyClick(f.table(), Qt::Key_F2);
        QTRY_VERIFY(f.proxy()->hostEditor());
        // Id 2 belongs to the second host, so this proves that the editor took the selected row
        // and not simply the first one.
        QCOMPARE(f.proxy()->hostEditor()->host().id, 2);
        QVERIFY(!f.proxy()->isCreating());
        // The editor has to be gone before the page changes, because the last check of this test
        // takes any open host editor as a wrongly routed F2.
        f.proxy()->hostEditor()->reject();
        QTRY_VERIFY(!f.proxy()->hostEditor());

        f.clickDestination(Destination::dns);
        // visualRect gives viewport coordinates, so the click is sent to the viewport and not to
        // the table itself.
        QTest::mouseClick(dnsTable(f)->viewport(), Qt::LeftButton, {},
                          dnsTable(f)->visualRect(dnsTable(f)->model()->index(0, 0)).center());
        QVERIFY(dnsPage(f)->selectedID());
        QTest::keyClick(dnsTable(f), Qt::Key_F2);
        // Checked without waiting, so the DNS editor must exist by the time the key press returns;
        // the host editor above is given time to appear.
        QVERIFY(dnsPage(f)->editor());
        QVERIFY(!dnsPage(f)->editor()->isNew());
        QCOMPARE(dnsPage(f)->editor()->draft().id, *dnsPage(f)->selectedID());
        QVERIFY(!f.proxy()->hostEditor());
    }

    void escapeClearsTheSearch()
    {
        WindowFixture f(hosts());
        QVERIFY(f.exposed);
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        f.searchField()->setFocus();
        f.typeSearch(u"beta"_s);
        QCOMPARE(f.domains().size(), 1);
        QTest::keyClick(f.searchField(), Qt::Key_Escape);
        // The field's text, the window's search value and the listed rows are checked separately,
        // so clearing one without the others fails.
        QCOMPARE(f.searchField()->text(), QString());
        QCOMPARE(f.window->search(), QString());
        QCOMPARE(f.domains().size(), 4);
        // The DNS page's search too.
        f.clickDestination(Destination::dns);
        f.searchField()->setFocus();
        // The same field serves both pages, but the window keeps the DNS search apart from the
        // host search, hence dnsSearch() below.
        f.typeSearch(u"photos"_s);
        QCOMPARE(dnsTable(f)->model()->rowCount(), 1);
        QTest::keyClick(f.searchField(), Qt::Key_Escape);
        QCOMPARE(f.window->dnsSearch(), QString());
        QVERIFY(dnsTable(f)->model()->rowCount() > 1);
    }

    void copyTakesTheSelectedDomain()
    {
        WindowFixture f(hosts());
        QVERIFY(f.exposed);
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        QAction* copy = editMenuAction(f, "copyAction");
        QVERIFY(copy);
        QCOMPARE(copy->shortcut(), QKeySequence(QKeySequence::Copy));
        // Nothing is selected in a new window, so there is nothing to copy yet.
        QVERIFY(!copy->isEnabled());

        selectDomain(f, u"alpha.home.arpa"_s);
        QVERIFY(copy->isEnabled());
        // Emptied before each way of copying, so text left from the previous copy cannot satisfy
        // the comparison.
        QApplication::clipboard()->clear();
        QTest::keyClick(f.table(), Qt::Key_C, Qt::ControlModifier);
        // This host has two names; the copied text is the first one by itself.
        QCOMPARE(QApplication::clipboard()->text(), u"alpha.home.arpa"_s);
        QApplication::clipboard()->clear();
        copy->trigger();
        QCOMPARE(QApplication::clipboard()->text(), u"alpha.home.arpa"_s);

        // In the search field Ctrl+C copies the field's own selection.
        f.searchField()->setText(u"typed"_s);
        f.searchField()->setFocus();
        f.searchField()->selectAll();
        QTest::keyClick(f.searchField(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), u"typed"_s);
        // Leaves no search text behind that could hide the row looked up next.
        f.searchField()->clear();

        // A host without a domain name has nothing to copy.
        selectDomain(f, u"Untitled host"_s);
        QVERIFY(!copy->isEnabled());

        // On the DNS page, the selected record's domain.
        f.clickDestination(Destination::dns);
        // The host page's selection must not count here: until a record is clicked, the action
        // stays disabled.
        QVERIFY(!copy->isEnabled());
        QTest::mouseClick(dnsTable(f)->viewport(), Qt::LeftButton, {},
                          dnsTable(f)->visualRect(dnsTable(f)->model()->index(0, 0)).center());
        QVERIFY(copy->isEnabled());
        // Read from the cell that was clicked, so the test does not depend on which record comes
        // first.
        const QString domain = dnsTable(f)->model()->index(0, 0).data().toString();
        QTest::keyClick(dnsTable(f), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), domain);
        // Pages without rows to copy.
        f.clickDestination(Destination::overview);
        QVERIFY(!copy->isEnabled());
    }

    // An empty url means that the open action must be disabled and that no URL may reach the
    // catcher; the destination can be copied in every row.
    void copyDestinationAndOpenInBrowser_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("url");
        QTest::newRow("with SSL") << u"alpha.home.arpa"_s << u"10.0.0.1:8080"_s << u"https://alpha.home.arpa"_s;
        QTest::newRow("without SSL") << u"beta.home.arpa"_s << u"10.0.0.2:3000"_s << u"http://beta.home.arpa"_s;
        // A wildcard and a host without a name have no page to open.
        QTest::newRow("wildcard") << u"*.gamma.home.arpa"_s << u"10.0.0.3:80"_s << QString();
        QTest::newRow("no domain") << u"Untitled host"_s << u"10.0.0.4:81"_s << QString();
    }

    // Runs each row twice against the same expected values, first through the Edit menu and then
    // through the row's context menu.
    void copyDestinationAndOpenInBrowser()
    {
        QFETCH(QString, domain);
        QFETCH(QString, destination);
        QFETCH(QString, url);
        WindowFixture f(hosts());
        QVERIFY(f.exposed);
        QAction* copyDestination = editMenuAction(f, "copyDestinationAction");
        QAction* open = editMenuAction(f, "openInBrowserAction");
        QVERIFY(copyDestination && open);
        QVERIFY(!copyDestination->isEnabled());
        QVERIFY(!open->isEnabled());
        selectDomain(f, domain);

        QVERIFY(copyDestination->isEnabled());
        copyDestination->trigger();
        QCOMPARE(QApplication::clipboard()->text(), destination);
        QCOMPARE(open->isEnabled(), !url.isEmpty());
        if (open->isEnabled())
            open->trigger();
        QCOMPARE(m_catcher.opened, url.isEmpty() ? QList<QUrl>() : QList<QUrl>{ QUrl(url) });

        // The row menu offers the same.
        m_catcher.opened.clear();
        // The row menu is expected to give the same text and URL again, so what the Edit menu left
        // behind would otherwise pass for its result.
        QApplication::clipboard()->clear();
        // The call returns while the menu is still open, which lets the test trigger its entries;
        // the menu is closed at the end.
        QMenu* menu = f.hostList()->openContextMenu(
            f.table()->visualRect(f.table()->model()->index(f.rowOfDomain(domain), 0)).center());
        QVERIFY(menu);
        QAction* rowDestination = nullptr;
        QAction* rowOpen = nullptr;
        QAction* rowCopy = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->objectName() == "contextCopyDestination"_L1)
                rowDestination = action;
            else if (action->objectName() == "contextOpenInBrowser"_L1)
                rowOpen = action;
            else if (action->objectName() == "contextCopyHost"_L1)
                rowCopy = action;
        }
        // All three entries must exist for every host; one that does not apply is disabled, not
        // left out.
        QVERIFY(rowDestination && rowOpen && rowCopy);
        rowDestination->trigger();
        QCOMPARE(QApplication::clipboard()->text(), destination);
        QCOMPARE(rowOpen->isEnabled(), !url.isEmpty());
        if (rowOpen->isEnabled())
            rowOpen->trigger();
        QCOMPARE(m_catcher.opened, url.isEmpty() ? QList<QUrl>() : QList<QUrl>{ QUrl(url) });
        // Copy depends on having a name, not on having a page: the wildcard host copies
        // "*.gamma.home.arpa" although its open entry is disabled.
        QCOMPARE(rowCopy->isEnabled(), domain != u"Untitled host"_s);
        if (rowCopy->isEnabled()) {
            rowCopy->trigger();
            QCOMPARE(QApplication::clipboard()->text(), domain);
        }
        menu->close();
    }

    void toolbarTipsNameTheirKeys_data()
    {
        QTest::addColumn<bool>("dns");
        QTest::addColumn<QStringList>("tips");
        QTest::newRow("host page") << false
                                   << QStringList{ u"Refresh (Ctrl+R)"_s, u"Add Proxy Host (Ctrl+N)"_s,
                                                   u"Edit Selected Host (F2)"_s,
                                                   u"Show or Hide Inspector (Ctrl+Alt+I)"_s };
        QTest::newRow("DNS page") << true
                                  << QStringList{ u"Refresh DNS Records (Ctrl+R)"_s, u"Add DNS Record (Ctrl+N)"_s,
                                                  u"Edit DNS Record (F2)"_s, u"Show or Hide Inspector (Ctrl+Alt+I)"_s };
    }

    void toolbarTipsNameTheirKeys()
    {
        QFETCH(bool, dns);
        QFETCH(QStringList, tips);
        WindowFixture f(hosts());
        QVERIFY(f.exposed);
        if (dns)
            f.clickDestination(Destination::dns);
        auto* toolbar = f.child<QToolBar>(u"mainToolbar"_s);
        // Collects the tips a user could see, in toolbar order. It reads the buttons, not the
        // actions, and is called again on each poll of QTRY_COMPARE.
        const auto shown = [toolbar] {
            QStringList tips;
            for (QAction* action : toolbar->actions()) {
                QWidget* button = toolbar->widgetForAction(action);
                // Separators are left out by their empty text, and a visible action may have no
                // button or a hidden one.
                if (action->isVisible() && !action->text().isEmpty() && button && button->isVisible())
                    tips << button->toolTip();
            }
            return tips;
        };
        // The toolbar lays out a new group of buttons on its next pass.
        QTRY_COMPARE(shown(), tips);
    }

    void rowMenusAreLaidOutAlike()
    {
        WindowFixture f(hosts());
        QVERIFY(f.exposed);
        // This menu stays alive while the page changes, so both menus can go through the same
        // checks in one loop.
        QMenu* hostMenu
            = f.hostList()->openContextMenu(f.table()->visualRect(f.table()->model()->index(0, 0)).center());
        QVERIFY(hostMenu);
        f.clickDestination(Destination::dns);
        QMenu* dnsMenu
            = dnsPage(f)->buildContextMenu(dnsTable(f)->visualRect(dnsTable(f)->model()->index(0, 0)).center());
        // Edit first, with its symbol; a Copy entry with its symbol; the destructive delete last, after a
        // separator, with its symbol.
        for (QMenu* menu : { hostMenu, dnsMenu }) {
            const QList<QAction*> entries = menu->actions();
            QVERIFY(entries.size() >= 4);
            QVERIFY2(entries.first()->text().startsWith(u"Edit "_s), qPrintable(entries.first()->text()));
            QVERIFY(!entries.first()->icon().isNull());
            QAction* copy = nullptr;
            for (QAction* action : entries) {
                // An exact match, so a longer entry such as one that copies the destination is not
                // taken for it.
                if (action->text() == u"Copy"_s)
                    copy = action;
            }
            QVERIFY(copy);
            QVERIFY(!copy->icon().isNull());
            // Together with the count of one below, this makes the separator before the delete
            // entry the only one in the menu.
            QVERIFY(entries[entries.size() - 2]->isSeparator());
            QAction* remove = entries.last();
            QVERIFY(remove->text().startsWith(u"Delete "_s));
            QVERIFY(remove->text().endsWith(u'\u2026'));
            QVERIFY(!remove->icon().isNull());
            QVERIFY(ui::isDestructive(remove));
            int separators = 0;
            for (QAction* action : entries)
                separators += action->isSeparator() ? 1 : 0;
            QCOMPARE(separators, 1);
        }
        hostMenu->close();
        // The menu from buildContextMenu is the test's to delete, whereas the host list's menu is
        // merely closed.
        delete dnsMenu;
    }
};

QTEST_MAIN(EditMenuTest)
#include "tst_editmenu.moc"
