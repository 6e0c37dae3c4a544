// The pages of the proxy manager's other kinds through the real window: the sidebar rows and their badges,
// search, status filter and sort, the inspector, the editor frame (with access-list users whose passwords
// are never shown or kept, and open over a stream another client deleted), the delete confirmation, the context
// menu and keyboard, the overview's counts, and a list that fails to load.

#include "fakeproxymanager.h"
#include "proxy/nginxcollection.h"
#include "proxy/nginxeditor.h"
#include "proxy/nginxinspector.h"
#include "proxy/nginxlistpage.h"
#include "proxy/nginxtablemodel.h"
#include "taskresult.h"
#include "widgets/theme.h"
#include "windowfixture.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QtTest>

using namespace norvane;
using namespace norvane::test;

namespace {

// Typed as a password in one test and then looked for in the settings file, the labels and the
// activity. It has to stay a text that nothing else in the window could produce, or those negative
// checks would fail for the wrong reason.
const QString secret = QStringLiteral("n0t-f0r-y0ur-eyes");

// Reads the display text through the view's own model, so the rows come as the page shows them,
// already searched, filtered and sorted. An empty table gives an empty list.
QStringList tableColumn(const QTableView* table, int column)
{
    QStringList values;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        values << table->model()->index(row, column).data().toString();
    return values;
}

// Keeps the store's order, in which the latest entry stands first; the tests read first() right
// after an action and expect that action's title.
QStringList activityTitles(const ProxyStore* store)
{
    QStringList titles;
    for (const ActivityEntry& entry : store->activity())
        titles << entry.title;
    return titles;
}

} // namespace

// Each test builds its own WindowFixture, which starts on the demo's records; the tests that need
// a server connect that window to a FakeProxyManager. There the fake is declared before the
// fixture, so that the window is destroyed first and never outlives the server it talks to.
class KindPagesTest : public QObject
{
    Q_OBJECT

private:
    // One in-memory keychain for the whole run, put in place before the first window exists, so
    // that no test depends on the platform's own.
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();

    // Goes through the sidebar as a user would and then fetches the page for that destination. The
    // result may be null or not yet shown, which is why callers wait for isVisible() before they
    // use it.
    static NginxListPage* open(const WindowFixture& f, Destination destination)
    {
        f.clickDestination(destination);
        NginxListPage* page = f.window->kindPage(destination);
        // One pass of the event loop gives a page that was just switched to the chance to appear.
        // It is no guarantee, only a head start for the caller's own wait.
        if (page && !page->isVisible())
            QTest::qWait(0);
        return page;
    }

    // Port 2222 forwarded over TCP to 10.0.0.5:22, the stream most tests here work on.
    static void addSshStream(FakeProxyManager& fake)
    {
        // As the first stream in a new fake this one has id 1. The tests count on that when they
        // name nginx/streams/1 or remove object 1, so adding another stream before it would break
        // them.
        fake.objects().add(FakeNginxObjects::Kind::Streams,
                           { { QStringLiteral("incoming_port"), 2222 },
                             { QStringLiteral("forwarding_host"), QStringLiteral("10.0.0.5") },
                             { QStringLiteral("forwarding_port"), 22 },
                             { QStringLiteral("tcp_forwarding"), true },
                             { QStringLiteral("udp_forwarding"), false } });
    }

    // Selects with a real click in the middle of the first column's cell, so the page's own
    // selection handling runs. The row is counted in the order shown, not in the store's, and the
    // page must be visible for the cell to have a usable rectangle. Mouse events of an item view
    // go to its viewport, not to the view itself.
    static void selectRow(NginxListPage* page, int row)
    {
        QTableView* table = page->table();
        const QRect rect = table->visualRect(table->model()->index(row, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Removed before any fixture is made, so a value inherited from the environment that
        // starts the tests cannot reach the window.
        qunsetenv("XCODE_RUNNING_FOR_PREVIEWS");
        CredentialStore::setBackend(m_keychain);
    }
    void cleanupTestCase() { CredentialStore::setBackend(nullptr); }

    void sidebarRowsBadgesAndOverview()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        auto* model = f.window->findChild<SidebarModel*>();
        // Between the proxy hosts and the certificates, in this order.
        const QList<Destination> order{
            Destination::hosts,     Destination::redirectionHosts, Destination::streams,
            Destination::deadHosts, Destination::accessLists,      Destination::certificates
        };
        // Each row must lie exactly one below the row before it, so both a swap and a foreign row
        // in between fail: with the proxy hosts at row 3, streams has to be at row 5.
        for (qsizetype i = 1; i < order.size(); ++i)
            QCOMPARE(model->indexOf(order[i]).row(), model->indexOf(order[i - 1]).row() + 1);
        QCOMPARE(model->indexOf(Destination::streams).data().toString(), QStringLiteral("Streams"));
        QCOMPARE(model->indexOf(Destination::deadHosts).data().toString(), QStringLiteral("404 Hosts"));
        // A reference to the live collections, so the sizes read further down include the changes
        // made in between.
        ProxyKinds& kinds = f.store()->kinds();
        // Compared with the collection's size and not a fixed number, so the check holds when the
        // demo gets other records.
        QCOMPARE(model->indexOf(Destination::redirectionHosts).data(SidebarModel::BadgeRole).toInt(),
                 int(kinds.redirectionHosts.size()));
        QCOMPARE(model->indexOf(Destination::accessLists).data(SidebarModel::BadgeRole).toInt(),
                 int(kinds.accessLists.size()));

        // The demo has two streams, so one is left. The badge is read without a retry: it has to
        // be right by the time the delete has finished.
        NORVANE_AWAIT(kinds.streams.deleteRecord(kinds.streams.items().first()));
        QCOMPARE(model->indexOf(Destination::streams).data(SidebarModel::BadgeRole).toInt(), 1);

        f.clickDestination(Destination::overview);
        // Only the first label is waited for; once the overview shows the stream count, the other
        // three must be filled in too.
        QTRY_COMPARE(f.text("overviewStreams"), QStringLiteral("1"));
        QCOMPARE(f.text("overviewRedirectionHosts"), QString::number(kinds.redirectionHosts.size()));
        QCOMPARE(f.text("overviewDeadHosts"), QString::number(kinds.deadHosts.size()));
        QCOMPARE(f.text("overviewAccessLists"), QString::number(kinds.accessLists.size()));

        // The model tester checks the rules of QAbstractItemModel as soon as it is constructed and
        // reports a breach as a failure of this test. It lives for one turn of the loop, so each
        // page's model gets its own.
        for (Destination destination : { Destination::redirectionHosts, Destination::streams, Destination::deadHosts,
                                         Destination::accessLists }) {
            NginxListPage* page = open(f, destination);
            QVERIFY(page);
            QTRY_VERIFY(page->isVisible());
            QVERIFY(f.window->windowTitle().startsWith(Destinations::title(destination)));
            QAbstractItemModelTester tester(page->table()->model(),
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
        }
    }

    void searchFilterAndSort()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        NginxListPage* page = open(f, Destination::redirectionHosts);
        QTRY_VERIFY(page->isVisible());
        QTableView* table = page->table();
        QCOMPARE(table->model()->rowCount(), 2);
        // Sorted by the first column, ascending.
        QCOMPARE(tableColumn(table, 0),
                 (QStringList{ QStringLiteral("wiki-old.home.arpa"), QStringLiteral("www.home.arpa") }));
        // The record is written in lower case and the search in capitals, so one remaining row
        // shows that case is ignored, while search() still returns the text as typed.
        f.typeSearch(QStringLiteral("WIKI"));
        QTRY_COMPARE(table->model()->rowCount(), 1);
        QCOMPARE(page->search(), QStringLiteral("WIKI"));
        f.typeSearch(QString());
        QTRY_COMPARE(table->model()->rowCount(), 2);

        auto* filter = page->findChild<QComboBox*>(QStringLiteral("kindStatusFilter"));
        QVERIFY(filter->isVisible());
        // The filter works at once, so the table is read without waiting. Of the demo's two
        // redirection hosts only wiki-old is disabled.
        filter->setCurrentIndex(2); // Disabled
        QCOMPARE(tableColumn(table, 0), QStringList{ QStringLiteral("wiki-old.home.arpa") });
        // Back to the unfiltered list, because the sort check below needs both rows to tell one
        // order from the other.
        filter->setCurrentIndex(0);

        // A click on the header turns the order round.
        QTest::mouseClick(table->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(table->horizontalHeader()->sectionViewportPosition(0) + 10, 5));
        // "wiki-old" sorts before "www", so www can only come first when the order is descending.
        QCOMPARE(tableColumn(table, 0).first(), QStringLiteral("www.home.arpa"));

        // The search field belongs to each page in turn.
        f.clickDestination(Destination::hosts);
        QTRY_VERIFY(f.hostList()->isVisible());
        QCOMPARE(f.searchField()->text(), QString());

        // Access lists cannot be switched off: no status filter and no status column.
        NginxListPage* lists = open(f, Destination::accessLists);
        QTRY_VERIFY(lists->isVisible());
        // The combo box exists on this page as well and is merely hidden, so findChild still finds
        // it. A child of a hidden page also counts as not visible, hence the wait for the page
        // first.
        QVERIFY(!lists->findChild<QComboBox*>(QStringLiteral("kindStatusFilter"))->isVisible());
        // On pages with a status it is the last column, so that is the one looked at here.
        QVERIFY(!tableColumn(lists->table(), lists->table()->model()->columnCount() - 1)
                     .contains(QStringLiteral("Enabled")));
    }

    void editorCreatesAndEditsThroughItsFields()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        NginxListPage* page = open(f, Destination::streams);
        QTRY_VERIFY(page->isVisible());
        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("streamsAddButton")), Qt::LeftButton);
        QTRY_VERIFY(page->editor() && page->editor()->isVisible());
        NginxEditor* editor = page->editor();
        // The add button must open an editor without a record behind it; Return on a row, further
        // down, opens the same kind of editor with isNew() false.
        QVERIFY(editor->isNew());
        // Not saved while something is missing; the problem is said in the editor.
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        // Read directly after the click: the check of the fields happens before anything is sent,
        // so the message is there at once and the table keeps the demo's two streams.
        QVERIFY(!editor->errorText().isEmpty());
        QCOMPARE(page->table()->model()->rowCount(), 2);

        // Controls are found by the key of their field. static_cast checks nothing at run time, so
        // the type named here must match the widget the editor builds for that field.
        static_cast<QSpinBox*>(editor->control(QStringLiteral("incomingPort")))->setValue(8080);
        static_cast<QLineEdit*>(editor->control(QStringLiteral("forwardingHost")))->setText(QStringLiteral("10.1.1.1"));
        static_cast<QSpinBox*>(editor->control(QStringLiteral("forwardingPort")))->setValue(80);
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        // The page lets go of its editor once the save has succeeded, so a null editor() is the
        // sign of success. The local pointer must not be used from here on.
        QTRY_VERIFY(!page->editor());
        QCOMPARE(page->table()->model()->rowCount(), 3);
        QCOMPARE(f.store()->activity().first().title, QStringLiteral("Stream created"));
        QCOMPARE(f.store()->activity().first().detail, QStringLiteral("Port 8080"));

        // Return on a selected row edits it.
        const int row = int(tableColumn(page->table(), 0).indexOf(QStringLiteral("8080")));
        QVERIFY(row >= 0);
        selectRow(page, row);
        QTRY_VERIFY(page->selectedID().has_value());
        QCOMPARE(page->inspector()->valueLabel(QStringLiteral("forwardingHost"))->text(), QStringLiteral("10.1.1.1"));
        QTest::keyClick(page->table(), Qt::Key_Return);
        QTRY_VERIFY(page->editor() && page->editor()->isVisible());
        QVERIFY(!page->editor()->isNew());
        static_cast<QCheckBox*>(page->editor()->control(QStringLiteral("udpForwarding")))->setChecked(true);
        QTest::mouseClick(page->editor()->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!page->editor());
        QCOMPARE(activityTitles(f.store()).first(), QStringLiteral("Stream updated"));
        // items() is in the store's order, not the table's, and the test relies on the stream
        // created above standing last in it.
        QVERIFY(f.store()->kinds().streams.items().last().udpForwarding);
    }

    void accessListPasswordsAreNeverShownOrKept()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        NginxListPage* page = open(f, Destination::accessLists);
        QTRY_VERIFY(page->isVisible());
        selectRow(page, 0);
        QTRY_VERIFY(page->selectedID().has_value());
        // The inspector lists the user names one to a line and nothing else about them.
        QCOMPARE(page->inspector()->valueLabel(QStringLiteral("items"))->text(), QStringLiteral("alex\nsam"));
        page->editSelected();
        QTRY_VERIFY(page->editor() && page->editor()->isVisible());
        NginxEditor* editor = page->editor();
        // The existing users with empty password fields.
        const QList<QLineEdit*> passwords = editor->findChildren<QLineEdit*>(QStringLiteral("password"));
        QCOMPARE(passwords.size(), 2);
        for (QLineEdit* field : passwords) {
            QVERIFY(field->text().isEmpty());
            QCOMPARE(field->echoMode(), QLineEdit::Password);
        }
        // A new user needs a password; one typed is masked and goes nowhere in the demo.
        QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("addUser")), Qt::LeftButton);
        // Fetched again after the click, since the list has to include the new row. The new user's
        // field is expected last among the children, and last() is used for the password in the
        // same way.
        QList<QLineEdit*> names = editor->findChildren<QLineEdit*>(QStringLiteral("username"));
        QCOMPARE(names.size(), 3);
        QTest::keyClicks(names.last(), QStringLiteral("kim"));
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        // Only kim is named: alex and sam have empty fields too, but they exist already and may
        // keep them empty.
        QCOMPARE(editor->errorText(), QStringLiteral("Enter a password for kim."));
        QTest::keyClicks(editor->findChildren<QLineEdit*>(QStringLiteral("password")).last(), secret);
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!page->editor());
        QCOMPARE(page->inspector()->valueLabel(QStringLiteral("items"))->text(), QStringLiteral("alex\nsam\nkim"));

        // Writes the window's state and flushes the settings, so that the file read below holds
        // whatever the application would keep after this edit.
        f.window->saveViewState();
        f.settings->sync();
        QFile file(f.settings->fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray onDisk = file.readAll();
        // Finding the new user name proves that the edited access list did reach the file. Without
        // this, the search for the password would also pass on a file that holds nothing of the
        // list.
        QVERIFY(onDisk.contains("kim"));
        QVERIFY(!onDisk.contains(secret.toUtf8()));
        // findChildren also returns hidden labels and those on other pages, so the check covers
        // more than what is on screen.
        for (QLabel* label : f.window->findChildren<QLabel*>())
            QVERIFY(!label->text().contains(secret));
        for (const ActivityEntry& entry : f.store()->activity())
            QVERIFY(!entry.detail.contains(secret) && !entry.title.contains(secret));
    }

    void deleteAsksFirstAndMenuToggles()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        NginxListPage* page = open(f, Destination::deadHosts);
        QTRY_VERIFY(page->isVisible());
        selectRow(page, 0);
        QTRY_VERIFY(page->selectedID().has_value());

        // Takes a point in the viewport's coordinates, as visualRect gives them, and returns the
        // open menu without blocking, so the test can go on to trigger its actions.
        QMenu* menu = page->openContextMenu(page->table()->visualRect(page->table()->model()->index(0, 0)).center());
        QVERIFY(menu);
        // The action is found by its object name because its text changes with the record: Disable
        // for an enabled host, Enable for a disabled one.
        auto* toggle = menu->findChild<QAction*>(QStringLiteral("contextToggle"));
        QCOMPARE(toggle->text(), QStringLiteral("Disable"));
        toggle->trigger();
        QTRY_VERIFY(!f.store()->kinds().deadHosts.items().first().enabled);
        QCOMPARE(activityTitles(f.store()).first(), QStringLiteral("404 host disabled"));
        menu->close();

        // The key must only open the question. The host is still in the store after Cancel, which
        // the size of 1 below confirms.
        QTest::keyClick(page->table(), Qt::Key_Delete);
        QTRY_VERIFY(page->deleteConfirmation() && page->deleteConfirmation()->isVisible());
        QCOMPARE(page->deleteConfirmation()->text(), QStringLiteral("Delete retired.home.arpa?"));
        // Cancel keeps it.
        QTest::mouseClick(page->deleteConfirmation()->findChild<QPushButton*>(QStringLiteral("cancelButton")),
                          Qt::LeftButton);
        QTRY_VERIFY(!page->deleteConfirmation());
        QCOMPARE(f.store()->kinds().deadHosts.size(), 1);
        // The second way to the same question. Cancel has left the row selected, so there is still
        // something to ask about.
        page->askToDeleteSelected();
        QTRY_VERIFY(page->deleteConfirmation() && page->deleteConfirmation()->isVisible());
        QTest::mouseClick(page->deleteConfirmation()->findChild<QPushButton*>(QStringLiteral("deleteButton")),
                          Qt::LeftButton);
        QTRY_COMPARE(f.store()->kinds().deadHosts.size(), 0);
        QCOMPARE(activityTitles(f.store()).first(), QStringLiteral("404 host deleted"));
        // With its only record gone the page shows its placeholder, which is waited for because
        // the view follows the store.
        QTRY_VERIFY(page->findChild<QWidget*>(QStringLiteral("deadHostsPlaceholder"))->isVisible());
    }

    // 2.15.1 answers a 404 host's disable with {} before doing it: the row shows it disabled without an alert,
    // and the next choice the menu offers is Enable, so the disable that would end that server is never sent.
    void deadHostDisabledWithoutTrueShowsDisabled()
    {
        FakeProxyManager fake(FakeProxyManager::Version::V2_15);
        QVERIFY(fake.start());
        // Starts enabled, so that the first choice in the menu is Disable. As the first dead host
        // in this fake it has id 1, the id in the request path checked at the end.
        fake.objects().add(FakeNginxObjects::Kind::DeadHosts,
                           { { QStringLiteral("domain_names"), QJsonArray{ QStringLiteral("gone.example.test") } },
                             { QStringLiteral("certificate_id"), 0 },
                             { QStringLiteral("ssl_forced"), false },
                             { QStringLiteral("hsts_enabled"), false },
                             { QStringLiteral("hsts_subdomains"), false },
                             { QStringLiteral("http2_support"), false },
                             { QStringLiteral("advanced_config"), QString() },
                             { QStringLiteral("enabled"), true } });
        WindowFixture f;
        QVERIFY(f.exposed);
        NORVANE_AWAIT(
            f.store()->connect(fake.baseURL(), QStringLiteral("admin@example.com"), QStringLiteral("changeme"), false));
        // The version is waited for separately, so the rest of the test runs with the server known
        // to the store.
        QTRY_VERIFY(f.store()->serverVersion().known);
        NginxListPage* page = open(f, Destination::deadHosts);
        QTRY_VERIFY(page->isVisible());
        QTRY_COMPARE(page->table()->model()->rowCount(), 1);
        selectRow(page, 0);
        QTRY_VERIFY(page->selectedID().has_value());
        // Worked out once and used for both menus; this is the only row, so it stays where it is
        // when its status changes.
        const QPoint row = page->table()->visualRect(page->table()->model()->index(0, 0)).center();

        QMenu* menu = page->openContextMenu(row);
        QVERIFY(menu);
        auto* toggle = menu->findChild<QAction*>(QStringLiteral("contextToggle"));
        QCOMPARE(toggle->text(), QStringLiteral("Disable"));
        toggle->trigger();
        menu->close();
        // Asks the collection and not the record's own field, as the status shown may differ from
        // what the server last said.
        QTRY_VERIFY(!f.store()->kinds().deadHosts.enabledAt(0));
        // The answer {} must not be taken for a failure: no error in the store, no alert, and the
        // activity notes the disable as done.
        QCOMPARE(f.store()->error(), QString());
        QVERIFY(!f.proxy()->errorAlert());
        QCOMPARE(activityTitles(f.store()).first(), QStringLiteral("404 host disabled"));

        menu = page->openContextMenu(row);
        QVERIFY(menu);
        QCOMPARE(menu->findChild<QAction*>(QStringLiteral("contextToggle"))->text(), QStringLiteral("Enable"));
        menu->close();
        // Exactly one request: neither the odd answer nor opening the menu again may lead to a
        // second disable.
        QCOMPARE(fake.kindRequestsTo("POST", QStringLiteral("nginx/dead-hosts/1/disable")).size(), 1);
        QVERIFY(!fake.objects().hasDied());
    }

    void failingListLeavesTheOthersWithTheAlert()
    {
        FakeProxyManager fake;
        QVERIFY(fake.start());
        addSshStream(fake);
        // Only this path answers with status 500; the fake goes on serving the other lists
        // normally.
        fake.setResponse("GET", QStringLiteral("nginx/access-lists"), CannedResponse{ 500, {}, {} });
        WindowFixture f;
        QVERIFY(f.exposed);
        NORVANE_AWAIT(
            f.store()->connect(fake.baseURL(), QStringLiteral("admin@example.com"), QStringLiteral("changeme"), false));
        // connect() itself still completes; the list that failed is reported by the alert
        // afterwards.
        QTRY_VERIFY(f.proxy()->errorAlert());
        QVERIFY2(
            f.proxy()->errorAlert()->informativeText().startsWith(QStringLiteral("Access Lists could not be loaded.")),
            qPrintable(f.proxy()->errorAlert()->informativeText()));
        // Closes the box as its OK button would, before the sidebar is used again.
        f.proxy()->errorAlert()->done(QMessageBox::Ok);
        NginxListPage* streams = open(f, Destination::streams);
        QTRY_VERIFY(streams->isVisible());
        QCOMPARE(tableColumn(streams->table(), 0), QStringList{ QStringLiteral("2222") });
        NginxListPage* lists = open(f, Destination::accessLists);
        QTRY_VERIFY(lists->isVisible());
        // Empty also means that the demo's access lists, which the window started with, are gone
        // and do not pass for the server's.
        QCOMPARE(lists->table()->model()->rowCount(), 0);
    }

    // Another client deletes the stream while its editor is open: the save says so and the editor stays open
    // with what was typed; the stream leaves the table.
    void anEditorOnAStreamDeletedElsewhereStaysOpen()
    {
        FakeProxyManager fake(FakeProxyManager::Version::V2_12);
        QVERIFY(fake.start());
        addSshStream(fake);
        WindowFixture f;
        QVERIFY(f.exposed);
        NORVANE_AWAIT(
            f.store()->connect(fake.baseURL(), QStringLiteral("admin@example.com"), QStringLiteral("changeme"), false));
        NginxListPage* page = open(f, Destination::streams);
        QTRY_VERIFY(page->isVisible());
        QTRY_COMPARE(tableColumn(page->table(), 0), QStringList{ QStringLiteral("2222") });
        selectRow(page, 0);
        QTRY_VERIFY(page->selectedID().has_value());
        QTest::keyClick(page->table(), Qt::Key_Return);
        QTRY_VERIFY(page->editor() && page->editor()->isVisible());
        // Kept for the comparison after the failed save: it must be the same editor that stays,
        // not a new one opened in its place, which would have lost the typed text.
        NginxEditor* editor = page->editor();
        auto* host = static_cast<QLineEdit*>(editor->control(QStringLiteral("forwardingHost")));
        // Without the selection the keys would be added to the old address instead of replacing
        // it.
        host->selectAll();
        QTest::keyClicks(host, QStringLiteral("10.0.0.77"));
        // Removed straight from the fake's objects, so the window is not told and learns of it
        // only from the answer to its save.
        fake.objects().removeObject(FakeNginxObjects::Kind::Streams, 1);
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(editor->errorText(), QStringLiteral("This stream no longer exists on the server."));
        QCOMPARE(page->editor(), editor);
        QVERIFY(editor->isVisible());
        QCOMPARE(host->text(), QStringLiteral("10.0.0.77"));
        // Save is usable again after the failure, so the editor is not left waiting for an answer
        // that has already come.
        QTRY_VERIFY(editor->saveButton()->isEnabled());
        QTRY_COMPARE(page->table()->model()->rowCount(), 0);
        QVERIFY(f.store()->kinds().streams.items().isEmpty());
    }

    // nginx refuses the configuration of a stream saved through the editor: the update carries only the changed
    // field, the alert gives nginx's two lines as two lines (what else is hidden in them still made visible),
    // the row reads Offline in the warning colour and the inspector has nginx's words.
    void nginxRefusalShowsOfflineWithItsLines()
    {
        FakeProxyManager fake(FakeProxyManager::Version::V2_15);
        QVERIFY(fake.start());
        addSshStream(fake);
        // Set before the window connects, for the stream with id 1. The text has a tab in it and
        // ends in a line break, the two details the expected text below turns on.
        fake.objects().setNginxRejects(
            FakeNginxObjects::Kind::Streams, 1,
            QStringLiteral("nginx: [emerg]\tbind() to 0.0.0.0:2222 failed in /data/nginx/stream/1.conf:4\n"
                           "nginx: configuration file /etc/nginx/nginx.conf test failed\n"));
        // What the user should see: the tab as the two visible characters \t, the break between
        // the lines kept, and the one at the end dropped.
        const QString shownError
            = QStringLiteral("nginx: [emerg]\\tbind() to 0.0.0.0:2222 failed in /data/nginx/stream/1.conf:4\n"
                             "nginx: configuration file /etc/nginx/nginx.conf test failed");
        WindowFixture f;
        QVERIFY(f.exposed);
        NORVANE_AWAIT(
            f.store()->connect(fake.baseURL(), QStringLiteral("admin@example.com"), QStringLiteral("changeme"), false));
        NginxListPage* page = open(f, Destination::streams);
        QTRY_VERIFY(page->isVisible());
        QTRY_COMPARE(tableColumn(page->table(), 0), QStringList{ QStringLiteral("2222") });
        const QAbstractItemModel* model = page->table()->model();
        const int status = model->columnCount() - 1;
        // Still Enabled at this point, so the change to Offline further down comes from the save
        // and not from the first load.
        QCOMPARE(model->index(0, status).data().toString(), QStringLiteral("Enabled"));
        selectRow(page, 0);
        QTRY_VERIFY(page->selectedID().has_value());
        QTest::keyClick(page->table(), Qt::Key_Return);
        QTRY_VERIFY(page->editor() && page->editor()->isVisible());
        // The one field changed, from 22 to 2200; the request is later compared with exactly this.
        static_cast<QSpinBox*>(page->editor()->control(QStringLiteral("forwardingPort")))->setValue(2200);
        QTest::mouseClick(page->editor()->saveButton(), Qt::LeftButton);

        QTRY_VERIFY(f.proxy()->errorAlert());
        QCOMPARE(f.proxy()->errorAlert()->informativeText(),
                 QStringLiteral("Saved, but nginx rejected the configuration: ") + shownError);
        // The whole body is compared, so sending an unchanged field such as the incoming port
        // along would fail here.
        const QList<RecordedRequest> updates = fake.kindRequestsTo("PUT", QStringLiteral("nginx/streams/1"));
        QCOMPARE(updates.size(), 1);
        QCOMPARE(updates.first().json(), (QJsonObject{ { QStringLiteral("forwarding_port"), 2200 } }));
        f.proxy()->errorAlert()->done(QMessageBox::Ok);

        QTRY_COMPARE(model->index(0, status).data().toString(), QStringLiteral("Offline"));
        // The colour is worked out from the application's palette by the function the theme
        // offers, so the check holds in light and dark schemes alike.
        QCOMPARE(model->index(0, status).data(Qt::ForegroundRole).value<QBrush>().color(),
                 warningTextColor(QGuiApplication::palette()));
        QVERIFY(model->index(0, status).data(Qt::ToolTipRole).toString().contains(QStringLiteral("test failed")));
        selectRow(page, 0);
        auto* nginxError = page->inspector()->findChild<QLabel*>(QStringLiteral("kindInspectorNginxError"));
        QVERIFY(nginxError);
        QTRY_VERIFY(nginxError->isVisible());
        QCOMPARE(nginxError->text(), shownError);
        // Plain text, so that markup in words coming from the server is shown as characters and
        // not rendered.
        QCOMPARE(nginxError->textFormat(), Qt::PlainText);
    }

    void serverLogIsTheActivityPagesSecondView()
    {
        FakeProxyManager fake;
        QVERIFY(fake.start());
        // The domain name carries markup on purpose: the table must give it back character for
        // character. The entry is there before the window connects.
        fake.objects().addAuditEntry(
            QStringLiteral("redirection-host"), 3, QStringLiteral("created"),
            { { QStringLiteral("domain_names"), QJsonArray{ QStringLiteral("<b>go</b>.example.test") } } },
            QStringLiteral("Robin"));
        WindowFixture f;
        QVERIFY(f.exposed);
        f.clickDestination(Destination::activity);
        auto* tabs = f.child<QTabBar>(QStringLiteral("activityViews"));
        QVERIFY(tabs && tabs->isVisible());
        QCOMPARE(tabs->tabText(1), QStringLiteral("Server Log"));
        // In the demo there is no server to ask.
        tabs->setCurrentIndex(1);
        QTRY_VERIFY(f.child<QWidget>(QStringLiteral("serverLogPlaceholder"))->isVisible());
        QVERIFY(fake.kindRequests().isEmpty());
        // Back to the first view, so that connecting happens while the log is not shown; the check
        // after it then proves that connecting alone does not fetch the log.
        tabs->setCurrentIndex(0);

        NORVANE_AWAIT(
            f.store()->connect(fake.baseURL(), QStringLiteral("admin@example.com"), QStringLiteral("changeme"), false));
        QVERIFY(fake.kindRequestsTo("GET", QStringLiteral("audit-log")).isEmpty());
        tabs->setCurrentIndex(1);
        auto* table = f.child<QTableView>(QStringLiteral("serverLogTable"));
        QTRY_COMPARE(table->model()->rowCount(), 1);
        // Showing the tab is what loads the log, and it takes a single request.
        QCOMPARE(fake.kindRequestsTo("GET", QStringLiteral("audit-log")).size(), 1);
        QCOMPARE(table->model()->index(0, 1).data().toString(), QStringLiteral("Robin"));
        QCOMPARE(table->model()->index(0, 2).data().toString(), QStringLiteral("Redirection host"));
        QCOMPARE(table->model()->index(0, 3).data().toString(), QStringLiteral("Created"));
        QCOMPARE(table->model()->index(0, 4).data().toString(), QStringLiteral("<b>go</b>.example.test"));
        // Stays alive to the end of the test, so it also watches the model while the refresh
        // brings in a row.
        QAbstractItemModelTester tester(table->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);

        // The refresh brings the newer entries.
        fake.objects().addAuditEntry(QStringLiteral("stream"), 1, QStringLiteral("deleted"),
                                     { { QStringLiteral("incoming_port"), 2222 } }, QStringLiteral("Robin"));
        f.action("refreshAction")->trigger();
        QTRY_COMPARE(table->model()->rowCount(), 2);
        // The newer entry is at row 0, above the one from before. A stream has no domain name, so
        // its port stands for it.
        QCOMPARE(table->model()->index(0, 4).data().toString(), QStringLiteral("Port 2222"));
    }
};

// Supplies main() with the application object the widgets need and runs the private slots,
// initTestCase first and cleanupTestCase last. The moc file is included below because the Q_OBJECT
// class is defined in this source and not in a header.
QTEST_MAIN(KindPagesTest)
#include "tst_kindpages.moc"
