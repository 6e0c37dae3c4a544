// The DNS page inside the real main window: its toolbar group and shortcuts in place of the proxy ones,
// the window's search field filtering the DNS table, the page starting afresh when shown again, and its
// alert belonging to the UniFi store only.

#include "dns/dnsrecordeditor.h"
#include "dns/unifidnsview.h"
#include "proxy/hosteditor.h"
#include "translations.h"
#include "unifi/unifistore.h"
#include "windowfixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>
#include <algorithm>

using namespace norvane;
using namespace norvane::test;

// Each test builds a main window of its own through WindowFixture, goes to a page by clicking its
// sidebar entry and then checks widgets and actions found by object name. The stores behind the
// two sides are read directly, to confirm which of them a key press, an edit or an alert reached.
class TestDNSWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests. If the translations fail to install, Qt Test runs none of the
    // test functions.
    void initTestCase()
    {
        CredentialStore::setBackend(m_keychain);
        QVERIFY(installTranslations());
    }
    void cleanupTestCase() { CredentialStore::setBackend(nullptr); }
    // Called before each test function and each data row, so credentials kept by one window do not
    // reach the next.
    void init() { m_keychain->clear(); }

    void toolbarShowsThePageGroup();
    void shortcutsActOnTheShownPage();
    void pageShortcutsWorkWhereverFocusIs_data();
    void pageShortcutsWorkWhereverFocusIs();
    void searchFieldFiltersRecords();
    void pageStartsAfreshWhenShownAgain();
    void recordsChangedBeforeFirstShowAreListed();
    void alertBelongsToTheUniFiStore();

private:
    static UniFiDNSView* page(const WindowFixture& f) { return f.window->dnsPage(); }
    static QTableView* dnsTable(const WindowFixture& f)
    {
        return f.window->findChild<QTableView*>(QStringLiteral("dnsRecordTable"));
    }
    // Gives the texts the user can see, in toolbar order. Hidden actions and those without text,
    // such as separators, are left out, so callers can compare neighbouring entries.
    static QStringList visibleToolbarTexts(const WindowFixture& f)
    {
        QStringList texts;
        for (QAction* action : f.child<QToolBar>(QStringLiteral("mainToolbar"))->actions()) {
            if (action->isVisible() && !action->text().isEmpty())
                texts << action->text();
        }
        return texts;
    }

    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();
};

void TestDNSWindow::toolbarShowsThePageGroup()
{
    WindowFixture f;
    QVERIFY(f.exposed);
    QVERIFY(!visibleToolbarTexts(f).contains(QStringLiteral("Refresh DNS")));
    f.clickDestination(Destination::dns);
    const QStringList texts = visibleToolbarTexts(f);
    const qsizetype refresh = texts.indexOf(QStringLiteral("Refresh DNS"));
    QVERIFY(refresh >= 0);
    // The three DNS actions must be neighbours in this order. The check above keeps mid() from
    // being called with -1.
    QCOMPARE(texts.mid(refresh, 3),
             (QStringList{ QStringLiteral("Refresh DNS"), QStringLiteral("Add DNS Record"),
                           QStringLiteral("Edit DNS Record") }));
    // QStringList::contains() compares whole strings, so "Refresh DNS" does not count as
    // "Refresh".
    for (const QString& proxyOnly :
         { QStringLiteral("Refresh"), QStringLiteral("Add Proxy Host"), QStringLiteral("Edit Host") })
        QVERIFY2(!texts.contains(proxyOnly), qPrintable(proxyOnly));

    f.clickDestination(Destination::hosts);
    QVERIFY(!visibleToolbarTexts(f).contains(QStringLiteral("Add DNS Record")));
}

void TestDNSWindow::shortcutsActOnTheShownPage()
{
    WindowFixture f;
    QVERIFY(f.exposed);
    // Keyboard focus and window shortcuts need an active window, so the key presses have to wait
    // for it.
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    UniFiStore* unifi = f.window->unifiStore();

    // On the host page the keys belong to the proxy side.
    f.table()->setFocus();
    QTest::keyClick(f.table(), Qt::Key_N, Qt::ControlModifier);
    QTRY_VERIFY(f.proxy()->hostEditor());
    QVERIFY(!page(f)->editor());
    f.proxy()->hostEditor()->reject();
    // The editor must be gone before the next step, since the later checks take a host editor as a
    // sign that the key went to the proxy side.
    QTRY_VERIFY(!f.proxy()->hostEditor());

    // On the DNS page, from the table and from the window's search field.
    f.clickDestination(Destination::dns);
    dnsTable(f)->setFocus();
    QTest::keyClick(dnsTable(f), Qt::Key_N, Qt::ControlModifier);
    // No waiting here: the DNS editor has to exist as soon as the key event has been handled.
    QVERIFY(page(f)->editor());
    QVERIFY(page(f)->editor()->isNew());
    QVERIFY(!f.proxy()->hostEditor());
    page(f)->editor()->reject();
    QTRY_VERIFY(!page(f)->editor());

    // Closing the editor need not leave the main window active, and without an active window
    // setFocus() does not change the application's focus widget.
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.searchField()->setFocus();
    QCOMPARE(QApplication::focusWidget(), f.searchField());
    // Without this, a time left by an earlier sync would let the next check pass even if Ctrl+R
    // did nothing.
    QVERIFY(!unifi->lastSynced().isValid());
    QTest::keyClick(f.searchField(), Qt::Key_R, Qt::ControlModifier);
    QTRY_VERIFY(unifi->lastSynced().isValid());
    QTest::keyClick(f.searchField(), Qt::Key_N, Qt::ControlModifier);
    QVERIFY(page(f)->editor());
    QVERIFY(!f.proxy()->hostEditor());
}

// Each row holds an object name, and the test looks up the widget to focus by that string.
void TestDNSWindow::pageShortcutsWorkWhereverFocusIs_data()
{
    QTest::addColumn<QString>("focus");
    // The sidebar is where focus is after clicking "DNS Records".
    QTest::newRow("sidebar") << QStringLiteral("sidebarList");
    QTest::newRow("search field") << QStringLiteral("searchField");
    QTest::newRow("table") << QStringLiteral("dnsRecordTable");
}

void TestDNSWindow::pageShortcutsWorkWhereverFocusIs()
{
    QFETCH(QString, focus);
    WindowFixture f;
    QVERIFY(f.exposed);
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    UniFiStore* unifi = f.window->unifiStore();
    f.clickDestination(Destination::dns);
    auto* target = f.child<QWidget>(focus);
    QVERIFY(target);
    // The sidebar gets no setFocus(): the click on the destination must have left the focus there,
    // or the comparison below fails.
    if (focus != QStringLiteral("sidebarList"))
        target->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), target);

    QVERIFY(!unifi->lastSynced().isValid());
    QTest::keyClick(target, Qt::Key_R, Qt::ControlModifier);
    QTRY_VERIFY(unifi->lastSynced().isValid());
    QTest::keyClick(target, Qt::Key_N, Qt::ControlModifier);
    QVERIFY(page(f)->editor());
    QVERIFY(page(f)->editor()->isNew());
    QVERIFY(!f.proxy()->hostEditor());
}

void TestDNSWindow::searchFieldFiltersRecords()
{
    WindowFixture f;
    QVERIFY(f.exposed);
    // Typed before the DNS page is shown, so this text belongs to the host side and must neither
    // appear in the DNS page's search nor filter its table.
    f.typeSearch(QStringLiteral("git"));
    f.clickDestination(Destination::dns);
    QCOMPARE(f.searchField()->text(), QString());
    QCOMPARE(dnsTable(f)->model()->rowCount(), 2);

    // "1.24" does not occur in "photos.home.arpa", so the match has to come from something other
    // than the domain name.
    f.typeSearch(QStringLiteral("1.24"));
    QCOMPARE(f.window->dnsSearch(), QStringLiteral("1.24"));
    QCOMPARE(dnsTable(f)->model()->rowCount(), 1);
    QCOMPARE(dnsTable(f)->model()->index(0, 0).data().toString(), QStringLiteral("photos.home.arpa"));
    QCOMPARE(f.window->findChild<QLabel*>(QStringLiteral("dnsRecordCount"))->text(), QStringLiteral("1 record"));

    // Each side keeps its own text.
    f.clickDestination(Destination::hosts);
    QCOMPARE(f.searchField()->text(), QStringLiteral("git"));
    f.clickDestination(Destination::dns);
    QCOMPARE(f.searchField()->text(), QStringLiteral("1.24"));
    QCOMPARE(dnsTable(f)->model()->rowCount(), 1);
}

void TestDNSWindow::pageStartsAfreshWhenShownAgain()
{
    WindowFixture f;
    QVERIFY(f.exposed);
    f.clickDestination(Destination::dns);
    // The table and its header are read again after the page switch, so the test relies on both
    // outliving it.
    QTableView* table = dnsTable(f);
    QHeaderView* header = table->horizontalHeader();
    // Clicks 10 pixels into the section, away from the edge where a drag would resize it. Qt
    // reverses the order on a click on the current sort column, so one click giving descending
    // means the first column was already sorted ascending.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // visualRect() is in viewport coordinates, so the click goes to the viewport and not to the
    // table itself.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(0, 0)).center());
    QVERIFY(page(f)->selectedID());
    QVERIFY(f.action("dnsEditAction")->isEnabled());

    f.clickDestination(Destination::overview);
    f.clickDestination(Destination::dns);
    QVERIFY(!page(f)->selectedID());
    QVERIFY(!f.action("dnsEditAction")->isEnabled());
    // The sort order is the user's: it stays, as it does to the next start.
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(table->model()->index(0, 0).data().toString(), QStringLiteral("photos.home.arpa"));
}

void TestDNSWindow::recordsChangedBeforeFirstShowAreListed()
{
    // The page builds its rows when first shown; what the store did before must be there then.
    WindowFixture f;
    QVERIFY(f.exposed);
    UniFiStore* unifi = f.window->unifiStore();
    const qsizetype before = unifi->records().size();
    // One record is deleted and another then serves as the template for a new one, so the test
    // needs at least two.
    QVERIFY(before >= 2);
    // A copy, because the domain name is still needed after the store has dropped the record.
    DNSRecord removed = unifi->records().first();
    QCoro::waitFor(unifi->deleteRecord(removed));
    QCOMPARE(unifi->records().size(), before - 1);
    DNSRecord added = unifi->records().first();
    added.id = QStringLiteral("added-while-hidden");
    added.domain = QStringLiteral("late.home.arpa");
    QCoro::waitFor(unifi->save(added, true));

    f.clickDestination(Destination::dns);
    QTableView* table = dnsTable(f);
    QCOMPARE(table->model()->rowCount(), int(unifi->records().size()));
    QStringList domains;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        domains << table->model()->index(row, 0).data().toString();
    QVERIFY(domains.contains(QStringLiteral("late.home.arpa")));
    // Several records may share a domain, so the deleted one's name can rightly still be listed.
    // Comparing counts allows for that: of two such records, one would be left in both store and
    // table.
    const auto storeCount = [unifi](const QString& domain) {
        return qsizetype(std::count_if(unifi->records().cbegin(), unifi->records().cend(),
                                       [&domain](const DNSRecord& r) { return r.domainName() == domain; }));
    };
    QCOMPARE(domains.count(removed.domainName()), storeCount(removed.domainName()));
    // One record went and one came, so the total is back at "before", which is at least 2, and the
    // plural text applies.
    QCOMPARE(f.window->findChild<QLabel*>(QStringLiteral("dnsRecordCount"))->text(),
             QStringLiteral("%1 records").arg(unifi->records().size()));
}

void TestDNSWindow::alertBelongsToTheUniFiStore()
{
    WindowFixture f;
    QVERIFY(f.exposed);
    // Set while another page is shown, the UniFi alert waits for the DNS page.
    f.window->unifiStore()->setError(QStringLiteral("The gateway did not answer."));
    QVERIFY(!page(f)->errorAlert());
    QVERIFY(!f.proxy()->errorAlert());
    f.clickDestination(Destination::dns);
    QMessageBox* alert = page(f)->errorAlert();
    QVERIFY(alert);
    QCOMPARE(alert->text(), QStringLiteral("UniFi Request Failed"));
    QCOMPARE(alert->informativeText(), QStringLiteral("The gateway did not answer."));
    QVERIFY(!f.proxy()->errorAlert());
    // Dismissing the alert is what clears the UniFi store's error. The proxy store is read
    // afterwards to show that it holds no error either.
    QTest::mouseClick(alert->findChild<QPushButton*>(QStringLiteral("dnsErrorOKButton")), Qt::LeftButton);
    QTRY_VERIFY(f.window->unifiStore()->error().isEmpty());
    QVERIFY(f.store()->error().isEmpty());
}

// Supplies main() with the application object. The moc output is included below because the
// Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestDNSWindow)
#include "tst_dnswindow.moc"
