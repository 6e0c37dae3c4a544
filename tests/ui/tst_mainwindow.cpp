// The main window driven through its widgets: the first start, destinations, toolbar and search field,
// the sidebar badge, the inspector pane, the error alert, the delete confirmation, creating a host, the
// overview, certificate and activity pages, and the start-up reconnection.

#include "activitytablemodel.h"
#include "common/detachedtask.h"
#include "credentials/credentials.h"
#include "dns/unifidnsview.h"
#include "fakeproxymanager.h"
#include "proxy/certificatetable.h"
#include "proxy/certificatetablemodel.h"
#include "proxy/connectionsheet.h"
#include "proxy/hosteditor.h"
#include "proxy/hostinspector.h"
#include "proxy/nginxcollection.h"
#include "unifi/unifistore.h"
#include "windowfixture.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QtTest>

using namespace norvane;
using namespace norvane::test;
using norvane::test::FakeProxyManager;

// Drives a real main window with mouse clicks, key presses and triggered actions, then checks what
// its widgets, its models and the stores behind them hold. A test builds its own WindowFixture and
// checks that the window is exposed before it looks at visibility. Without arguments the fixture
// shows the demo workspace; tests that need a server start a FakeProxyManager and connect to it or
// let the window restore its login. One in-memory keychain serves the whole run and is emptied
// before each test, so saved credentials can't reconnect a later window. Slots ending in _data
// supply the rows for the slot of the same name.
class MainWindowTest : public QObject
{
    Q_OBJECT

private:
    // Held here as well as handed to CredentialStore, so the tests can empty it between runs and
    // count the reads a window makes of it.
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();

    // Returns the page the stack shows now, so a test can compare it by pointer with the page it
    // expects.
    static QWidget* currentPage(const WindowFixture& f)
    {
        return f.child<QStackedWidget>(QStringLiteral("detailPages"))->currentWidget();
    }
    // isVisible() is true only when the pane and its ancestors are shown. The answer therefore
    // means something only once the window is up, which is why the tests check `exposed` first. It
    // tells what is on screen, not what the user chose; the choice is in showInspector().
    static bool inspectorShown(const WindowFixture& f)
    {
        return f.child<QWidget>(QStringLiteral("inspectorPane"))->isVisible();
    }
    // Looks for the label inside the given placeholder, not in the whole window: the inspector,
    // activity and certificate placeholders each have a child named placeholderTitle, and a search
    // from the window could return the wrong one.
    static QString placeholderTitle(QWidget* placeholder)
    {
        return placeholder->findChild<QLabel*>(QStringLiteral("placeholderTitle"))->text();
    }

private Q_SLOTS:
    // Runs once, before a window exists. The variable may be inherited from the environment, and
    // with the value "1" the window would skip its start-up restores, as startUpReconnection
    // shows. The backend has to be in place first because a window reads the keychain as soon as
    // it is shown.
    void initTestCase()
    {
        qunsetenv("XCODE_RUNNING_FOR_PREVIEWS");
        CredentialStore::setBackend(m_keychain);
    }
    void cleanupTestCase() { CredentialStore::setBackend(nullptr); }
    // Qt Test calls this before each test function and again before each data row. The credentials
    // saved by one row of startUpReconnection are thus gone when the next row or test begins.
    void init() { m_keychain->clear(); }

    // Pins the state of a fresh window: the Proxy Hosts page with one sidebar entry selected, the
    // inspector open on its placeholder, and editing disabled because no host is selected yet.
    void firstStartShowsTheHostPageWithTheInspector()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Proxy Hosts \u2014 Demo Server"));
        QCOMPARE(f.window->destination(), Destination::hosts);
        QCOMPARE(currentPage(f), f.hostList());
        QCOMPARE(f.sidebarList()->selectionModel()->selectedIndexes().size(), 1);
        QCOMPARE(f.sidebarList()->selectionModel()->selectedIndexes().first().data().toString(),
                 QStringLiteral("Proxy Hosts"));
        QVERIFY(inspectorShown(f));
        auto* placeholder = f.child<QWidget>(QStringLiteral("inspectorPlaceholder"));
        QVERIFY(placeholder->isVisible());
        QCOMPARE(placeholderTitle(placeholder), QStringLiteral("No Selection"));
        QCOMPARE(f.searchField()->placeholderText(), QStringLiteral("Search Hosts"));
        QVERIFY(f.action("refreshAction")->isVisible());
        QVERIFY(f.action("addHostAction")->isVisible());
        QVERIFY(f.action("editHostAction")->isVisible());
        QVERIFY(!f.action("editHostAction")->isEnabled());
        QVERIFY(f.action("inspectorAction")->isEnabled());
        QCOMPARE(f.rowOfDomain(QStringLiteral("home.home.arpa")) >= 0, true);
        // The toolbar in its order, each button with its label, symbol and help text.
        const QList<QAction*> actions = f.child<QToolBar>(QStringLiteral("mainToolbar"))->actions();
        // Separators and actions without an object name are dropped, so the rest can be compared
        // by position. The DNS page's actions don't disturb the count, since the toolbar holds
        // them only while that page is shown.
        QList<QAction*> buttons;
        for (QAction* action : actions) {
            if (!action->isSeparator() && !action->objectName().isEmpty())
                buttons << action;
        }
        // QCOMPARE leaves the test function when it fails, so this also guards the fixed indexes 0
        // to 3 used below.
        QCOMPARE(buttons.size(), 4);
        const QStringList labels{ QStringLiteral("Refresh"), QStringLiteral("Add Proxy Host"),
                                  QStringLiteral("Edit Host"), QStringLiteral("Inspector") };
        // The tips name the keys.
        const QStringList tips{ QStringLiteral("Refresh (Ctrl+R)"), QStringLiteral("Add Proxy Host (Ctrl+N)"),
                                QStringLiteral("Edit Selected Host (F2)"),
                                QStringLiteral("Show or Hide Inspector (Ctrl+Alt+I)") };
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(buttons[i]->text(), labels[i]);
            QCOMPARE(buttons[i]->toolTip(), tips[i]);
            QVERIFY(!buttons[i]->icon().isNull());
        }
        // A tip is only text. The key sequences are compared too, so that a tip can't name a key
        // the action doesn't have.
        QCOMPARE(buttons[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
        QCOMPARE(buttons[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
        QCOMPARE(buttons[3]->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));
    }

    // With the sidebar selection cleared the destination is empty, and the window falls back to
    // the host list and its search while the host actions and the inspector go away. The search is
    // typed beforehand to prove that the fallback keeps both the text and the filtered rows.
    void withoutDestinationTheHostListStaysWithoutInspector()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        f.typeSearch(QStringLiteral("git"));
        // Ctrl-click on the selected row deselects it, as in any single-selection list.
        auto* model = f.window->findChild<SidebarModel*>();
        // The click is aimed at the place the entry takes up in the view, looked up through the
        // model, so the test doesn't depend on row numbers or heights.
        const QRect rect = f.sidebarList()->visualRect(model->indexOf(Destination::hosts));
        QTest::mouseClick(f.sidebarList()->viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
        QCOMPARE(f.window->destination(), std::nullopt);
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Norvane \u2014 Demo Server"));
        QCOMPARE(currentPage(f), f.hostList());
        QVERIFY(!f.action("addHostAction")->isVisible());
        QVERIFY(!f.action("editHostAction")->isVisible());
        QVERIFY(f.action("refreshAction")->isVisible());
        QVERIFY(!inspectorShown(f));
        QVERIFY(!f.action("inspectorAction")->isEnabled());
        QCOMPARE(f.searchField()->placeholderText(), QStringLiteral("Search Hosts"));
        QCOMPARE(f.searchField()->text(), QStringLiteral("git"));
        QCOMPARE(f.domains(), QStringList{ QStringLiteral("git.home.arpa") });
    }

    // The single search field serves two texts, one for the hosts and one for the DNS records. The
    // test goes hosts, DNS, hosts, DNS and checks at each stop that the field shows that page's
    // own text and that typing on one page leaves the other alone.
    void theDnsPageHasItsOwnSearchAndToolbar()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        f.typeSearch(QStringLiteral("media"));
        f.clickDestination(Destination::dns);
        QCOMPARE(f.window->destination(), Destination::dns);
        auto* dns = f.window->dnsPage();
        QCOMPARE(currentPage(f), dns);
        // Compared first with the gateway store's own label and then with the literal text. The
        // first ties the title to the store, the second pins what the store says in the demo
        // workspace.
        QCOMPARE(f.window->windowTitle(),
                 QStringLiteral("UniFi DNS \u2014 ") + f.window->unifiStore()->connectionLabel());
        QCOMPARE(f.window->windowTitle(), QStringLiteral("UniFi DNS \u2014 Demo Gateway"));
        QVERIFY(!f.action("refreshAction")->isVisible());
        QVERIFY(!f.action("addHostAction")->isVisible());
        QVERIFY(!f.action("editHostAction")->isVisible());
        QVERIFY(!f.action("inspectorAction")->isEnabled());
        QVERIFY(!inspectorShown(f));
        QCOMPARE(f.searchField()->placeholderText(), QStringLiteral("Search DNS Records"));
        QCOMPARE(f.searchField()->text(), QString());
        auto* toolbar = f.child<QToolBar>(QStringLiteral("mainToolbar"));
        // The page owns these actions and the window lends them its toolbar: they must be there
        // while the page is shown and be gone again after the switch back to the hosts, which is
        // checked further down.
        for (QAction* action : dns->toolbarActions())
            QVERIFY(toolbar->actions().contains(action));

        // Typed straight into the shared field. The text has to reach the window's DNS search and
        // the page itself, while the host search keeps "media".
        QTest::keyClicks(f.searchField(), QStringLiteral("photos"));
        QCOMPARE(f.window->dnsSearch(), QStringLiteral("photos"));
        QCOMPARE(dns->search(), QStringLiteral("photos"));
        QCOMPARE(f.window->search(), QStringLiteral("media"));

        f.clickDestination(Destination::hosts);
        QCOMPARE(f.searchField()->placeholderText(), QStringLiteral("Search Hosts"));
        QCOMPARE(f.searchField()->text(), QStringLiteral("media"));
        QCOMPARE(f.domains(), QStringList{ QStringLiteral("media.home.arpa") });
        for (QAction* action : dns->toolbarActions())
            QVERIFY(!toolbar->actions().contains(action));
        QVERIFY(f.action("refreshAction")->isVisible());
        QVERIFY(inspectorShown(f));
        // Returning a second time shows that the DNS text was kept as well, not just the host text
        // that was there first.
        f.clickDestination(Destination::dns);
        QCOMPARE(f.searchField()->text(), QStringLiteral("photos"));
    }

    // Section headers are rows of the same list model but can't become the destination. A click on
    // one changes nothing, and the keyboard steps over them.
    void theSidebarSkipsItsHeaders()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        auto* model = f.window->findChild<SidebarModel*>();
        // The row just above the DNS entry is the header "UniFi Network", as
        // theBadgeCountsAllHosts confirms by its text.
        const QRect header = f.sidebarList()->visualRect(model->index(model->indexOf(Destination::dns).row() - 1));
        QTest::mouseClick(f.sidebarList()->viewport(), Qt::LeftButton, {}, header.center());
        QCOMPARE(f.window->destination(), Destination::hosts);
        f.clickDestination(Destination::activity);
        f.sidebarList()->setFocus();
        // Activity and DNS Records lie on either side of that header, so one Down must cross two
        // rows, and one Up must come back the same way.
        QTest::keyClick(f.sidebarList(), Qt::Key_Down);
        QCOMPARE(f.window->destination(), Destination::dns);
        QTest::keyClick(f.sidebarList(), Qt::Key_Up);
        QCOMPARE(f.window->destination(), Destination::activity);
        // Row 0 is the header "Home Network", so Home has to land on row 1, the domains entry,
        // instead of the very first row.
        QTest::keyClick(f.sidebarList(), Qt::Key_Home);
        QCOMPARE(f.window->destination(), Destination::domains);
    }

    // The badge counts the hosts in the store, not the rows in the table. Search and status filter
    // together bring the table down to 0 rows while the badge stays at 6.
    void theBadgeCountsAllHosts()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        auto* model = f.window->findChild<SidebarModel*>();
        const QModelIndex hosts = model->indexOf(Destination::hosts);
        QCOMPARE(hosts.data(SidebarModel::BadgeRole).toInt(), 6);
        // toInt() gives 0 both for a missing value and for a stored zero, so this passes whether
        // or not the model returns anything for an entry without a badge.
        QCOMPARE(model->indexOf(Destination::overview).data(SidebarModel::BadgeRole).toInt(), 0);
        f.typeSearch(QStringLiteral("photos"));
        f.child<QComboBox>(QStringLiteral("statusFilter"))->setCurrentText(QStringLiteral("Disabled"));
        QCOMPARE(f.table()->model()->rowCount(), 0);
        QCOMPARE(hosts.data(SidebarModel::BadgeRole).toInt(), 6);
        // The headers are found by their place next to known entries: row 0 opens the list, the
        // server's name follows the domains entry, and the gateway's header comes right before the
        // DNS entry.
        QCOMPARE(model->index(0).data().toString(), QStringLiteral("Home Network"));
        QCOMPARE(model->index(model->indexOf(Destination::domains).row() + 1).data().toString(),
                 QStringLiteral("Demo Server"));
        QCOMPARE(model->index(model->indexOf(Destination::dns).row() - 1).data().toString(),
                 QStringLiteral("UniFi Network"));
        QCOMPARE(model->indexOf(Destination::dns).data().toString(), QStringLiteral("DNS Records"));
        // The tester checks the model when it is built and goes on watching its signals until the
        // end of the scope. In QtTest mode a broken model rule is reported as a failure of this
        // test.
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);

        // An empty list is not the same as no argument: the fixture then shows a workspace with no
        // hosts instead of the samples, and the badge reads 0.
        WindowFixture empty(QList<ProxyHost>{});
        auto* emptyModel = empty.window->findChild<SidebarModel*>();
        QCOMPARE(emptyModel->indexOf(Destination::hosts).data(SidebarModel::BadgeRole).toInt(), 0);
    }

    // The edit action depends on a selected host that still exists, not on a selected id alone.
    // The test goes from no selection to host 3, opens and rejects its editor, then deletes the
    // host under the selection.
    void editHostFollowsTheSelectedHost()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        QAction* edit = f.action("editHostAction");
        QVERIFY(!edit->isEnabled());
        f.clickRow(f.rowOfDomain(QStringLiteral("git.home.arpa")));
        QCOMPARE(f.window->selectedID(), 3);
        QVERIFY(edit->isEnabled());
        QCOMPARE(f.window->findChild<HostInspector*>()->host()->id, 3);
        QCOMPARE(f.text("inspectorDomain"), QStringLiteral("git.home.arpa"));

        edit->trigger();
        // The editor appears through the event loop, so the test polls for it instead of checking
        // right after the trigger. Its closing after reject() is awaited the same way, before the
        // host is deleted.
        QTRY_VERIFY(f.proxy()->hostEditor());
        QCOMPARE(f.proxy()->hostEditor()->host().id, 3);
        QVERIFY(!f.proxy()->hostEditor()->isNew());
        f.proxy()->hostEditor()->reject();
        QTRY_VERIFY(!f.proxy()->hostEditor());

        // The selected id outlives its host; nothing is selected in its place.
        QCoro::waitFor(f.store()->deleteHost(*f.storeHost(3)));
        // Id and host part ways here: selectedID() still says 3, while selectedHost() looks it up
        // and finds nothing. The action and the inspector must go by the second.
        QCOMPARE(f.window->selectedID(), 3);
        QVERIFY(!f.window->selectedHost());
        QVERIFY(!edit->isEnabled());
        QVERIFY(f.child<QWidget>(QStringLiteral("inspectorPlaceholder"))->isVisible());
    }

    // Two things are kept apart: the user's choice, showInspector(), and whether the pane is on
    // screen. The pane shows only when the choice is on and the page has an inspector, so a page
    // change may hide it but must not alter the choice.
    void theInspectorKeepsTheUsersChoice()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        QTest::keyClick(f.window.get(), Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(!f.window->showInspector());
        QVERIFY(!inspectorShown(f));
        // A detour to another page and back must not reopen a pane the user has closed.
        f.clickDestination(Destination::overview);
        f.clickDestination(Destination::hosts);
        QVERIFY(!inspectorShown(f));
        f.action("inspectorAction")->trigger();
        QVERIFY(inspectorShown(f));
        f.clickDestination(Destination::certificates);
        QVERIFY(!inspectorShown(f));
        // On the certificate page the pane is hidden although the choice is still on; that is what
        // brings it back on the return to the hosts.
        QVERIFY(f.window->showInspector());
        f.clickDestination(Destination::hosts);
        QVERIFY(inspectorShown(f));
    }

    // Ties the alert to the store's error in both directions: setting an error raises the alert,
    // and dismissing the alert clears the error. If the error outlived the click, the alert could
    // be raised again for the same text.
    void okInTheAlertClearsTheError()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        QVERIFY(!f.proxy()->errorAlert());
        f.store()->setError(QStringLiteral("The server returned HTTP 500. Check your connection and permissions."));
        // The alert exists as soon as setError() returns, but it may become visible only later,
        // hence the plain check here and the polling one below.
        QMessageBox* alert = f.proxy()->errorAlert();
        QVERIFY(alert);
        QTRY_VERIFY(alert->isVisible());
        QCOMPARE(alert->windowTitle(), QStringLiteral("Unable to Complete Request"));
        QCOMPARE(alert->text(), QStringLiteral("Unable to Complete Request"));
        QCOMPARE(alert->informativeText(),
                 QStringLiteral("The server returned HTTP 500. Check your connection and permissions."));
        QCOMPARE(alert->buttons().size(), 1);
        QPushButton* ok = alert->findChild<QPushButton*>(QStringLiteral("okButton"));
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        // A QPointer turns null when its object is destroyed, so the test can wait for the
        // deletion without touching a dead box through the raw pointer.
        const QPointer<QMessageBox> dismissed = alert;
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(f.store()->error(), QString());
        // The presenter lets go of the alert within the click itself, although the box is deleted
        // later.
        QVERIFY(!f.proxy()->errorAlert());
        // The dismissed alert is deleted once the events the click set off have run; none of them brought an
        // alert back.
        QTRY_VERIFY(!dismissed);
        QVERIFY(!f.proxy()->errorAlert());
        // Searches the window's children by name, which would also find an alert the presenter no
        // longer reports through errorAlert().
        QVERIFY(f.window->findChildren<QMessageBox*>(QStringLiteral("errorAlert")).isEmpty());

        // Escape is another way of dismissing it.
        f.store()->setError(QStringLiteral("Second"));
        // A second error after the first was dismissed has to bring up a new alert, so the
        // dismissal must not have stopped the store's errors from being shown.
        QTRY_VERIFY(f.proxy()->errorAlert() && f.proxy()->errorAlert()->isVisible());
        QTest::keyClick(f.proxy()->errorAlert(), Qt::Key_Escape);
        QCOMPARE(f.store()->error(), QString());
        QVERIFY(!f.proxy()->errorAlert());
    }

    // The saved lists leave out the first sample, so what is read differs from the built-in
    // samples. A start that gave up on a damaged list and fell back to the samples would fail the
    // comparisons below.
    void demoDataThatLostEntriesIsToldAtStart()
    {
        // Each list holds its samples but the first and, after the second, one entry whose id is a list.
        const auto withLostEntry = [](const QByteArray& list) {
            // Copies the first entry, replaces only its id with the list [1] and puts the copy at
            // index 1. Good entries stand before and after it, so reading must skip the bad one
            // and carry on. For the hosts, 6 samples without the first give 5 good entries, and
            // the saved list has 6.
            QJsonArray entries = QJsonDocument::fromJson(list).array();
            QJsonObject lost = entries.first().toObject();
            lost.insert(QStringLiteral("id"), QJsonArray{ 1 });
            entries.insert(1, lost);
            return QJsonDocument(entries).toJson(QJsonDocument::Compact);
        };
        WindowFixture f(
            std::nullopt, std::nullopt,
            { { QStringLiteral("demoHosts"),
                withLostEntry(ProxyHost::listToJson(ProxyHost::examples().mid(1), KeyForm::PropertyNames)) },
              { QStringLiteral("demoStreams"),
                withLostEntry(NginxCollection<ProxyStream>::toSettings(ProxyStream::examples().mid(1))) },
              { QStringLiteral("demoDNSRecords"),
                withLostEntry(DNSRecord::listToJson(DNSRecord::examples().mid(1))) } });
        QVERIFY(f.exposed);
        // What read is shown.
        QCOMPARE(f.store()->hosts(), ProxyHost::examples().mid(1));
        // Of the 6 sample hosts 5 were saved in readable form, so 5 rows are listed; the damaged
        // entry doesn't take up a row.
        QCOMPARE(f.domains().size(), ProxyHost::examples().size() - 1);
        QCOMPARE(f.store()->kinds().streams.items(), ProxyStream::examples().mid(1));
        QCOMPARE(f.window->unifiStore()->records(), DNSRecord::examples().mid(1));
        // And what did not is said before anything changes, with the copy that keeps it.
        const QStringList copies = QDir(f.dir.path()).entryList({ QStringLiteral("settings.ini.unreadable-*") });
        // Three lists are damaged, yet there is a single copy, because they live in one settings
        // file. The three messages below all name it.
        QCOMPARE(copies.size(), 1);
        const QString copy = f.dir.filePath(copies.first());
        QTRY_VERIFY(f.proxy()->errorAlert() && f.proxy()->errorAlert()->isVisible());
        // The hosts and the streams belong to the proxy side, and their two messages are joined in
        // one alert. arg() replaces both occurrences of %1, so one call fills in the path twice.
        QCOMPARE(f.proxy()->errorAlert()->informativeText(),
                 QStringLiteral("Your saved demo hosts could not be read; a copy was kept in %1. Your saved demo "
                                "Streams could not be read; a copy was kept in %1.")
                     .arg(copy));
        // The gateway's message is shown in the window's status text and not in the alert, so
        // neither message hides the other.
        QCOMPARE(f.text("windowStatusMessage"),
                 QStringLiteral("Your saved DNS records could not be read; a copy was kept in %1.").arg(copy));
        // Reading the lists at start is not a change made by the user, so nothing may be listed as
        // activity.
        QVERIFY(f.store()->activity().isEmpty());
    }

    // The rows cover a host with a name, one without names, which is titled "Untitled host", and
    // one with two names, where the title uses only the first.
    void deleteConfirmation_data()
    {
        QTest::addColumn<QStringList>("domains");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("cancel") << QStringList{ QStringLiteral("cloud.home.arpa") }
                                << QStringLiteral("Delete cloud.home.arpa?") << false;
        QTest::newRow("untitled, cancel") << QStringList{} << QStringLiteral("Delete Untitled host?") << false;
        QTest::newRow("confirm") << QStringList{ QStringLiteral("cloud.home.arpa"), QStringLiteral("b.home.arpa") }
                                 << QStringLiteral("Delete cloud.home.arpa?") << true;
    }

    // Deletes from the inspector with one row for each outcome. A confirmed delete can be waited
    // for; a cancelled one needs a later event to prove that nothing happened.
    void deleteConfirmation()
    {
        QFETCH(QStringList, domains);
        QFETCH(QString, title);
        QFETCH(bool, confirm);
        QList<ProxyHost> hosts = ProxyHost::examples();
        // The samples don't use id 9, so the added host can be told from them; with it the store
        // holds 7 hosts.
        hosts.append(makeHost(9, domains, QStringLiteral("192.168.1.50"), 80));
        WindowFixture f(hosts);
        QVERIFY(f.exposed);
        // The row is found by the text domain() gives, which also works for the host that has no
        // names.
        f.clickRow(f.rowOfDomain(ProxyHost(hosts.last()).domain()));
        QCOMPARE(f.window->selectedID(), 9);
        QTest::mouseClick(f.child<QPushButton>(QStringLiteral("inspectorDeleteButton")), Qt::LeftButton);
        QMessageBox* box = f.proxy()->deleteConfirmation();
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        // The same text must appear as message and as window title.
        QCOMPARE(box->text(), title);
        QCOMPARE(box->windowTitle(), title);
        QCOMPARE(box->informativeText(),
                 QStringLiteral("This removes the proxy configuration. Your upstream service is not affected."));
        auto* remove = box->findChild<QPushButton*>(QStringLiteral("deleteButton"));
        QCOMPARE(remove->text(), QStringLiteral("Delete Proxy Host"));
        QCOMPARE(box->buttonRole(remove), QMessageBox::DestructiveRole);
        QTest::mouseClick(
            box->findChild<QPushButton*>(confirm ? QStringLiteral("deleteButton") : QStringLiteral("cancelButton")),
            Qt::LeftButton);
        QVERIFY(!f.proxy()->deleteConfirmation());
        if (confirm) {
            QTRY_VERIFY(!f.storeHost(9));
            // Seven hosts less the confirmed one leaves the 6 samples.
            QCOMPARE(f.store()->hosts().size(), 6);
            QCOMPARE(f.store()->activity().first().title, QStringLiteral("Proxy host deleted"));
            QVERIFY(f.child<QWidget>(QStringLiteral("inspectorPlaceholder"))->isVisible());
        } else {
            // Another host deleted after the cancel finishes after anything the cancel could have started.
            f.clickRow(f.rowOfDomain(hosts.first().domain()));
            QTest::mouseClick(f.child<QPushButton>(QStringLiteral("inspectorDeleteButton")), Qt::LeftButton);
            QMessageBox* other = f.proxy()->deleteConfirmation();
            QVERIFY(other);
            QTest::mouseClick(other->findChild<QPushButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
            QTRY_VERIFY(!f.storeHost(hosts.first().id));
            QVERIFY(f.storeHost(9));
            // Only the other host is gone: 7 less 1 is 6, with a single activity entry. Had the
            // cancel deleted host 9 too, there would be 5 hosts and 2 entries.
            QCOMPARE(f.store()->hosts().size(), 6);
            QCOMPARE(f.store()->activity().size(), 1);
        }
    }

    // Calls the function directly, since the window offers its delete button for a selected host
    // only and this case needs none.
    void deleteTitleWithoutHost()
    {
        QCOMPARE(ProxyPresenter::deleteTitle(std::nullopt), QStringLiteral("Delete host?"));
    }

    // Follows a new host from the shortcut through the editor to each place that must notice it:
    // the store, the table, the host count, the sidebar badge and the activity page.
    void creatingAHostInTheDemoWorkspace()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        // Qt delivers a window shortcut only in the active window, so the key press has to wait
        // until the window system has activated this one.
        QTRY_VERIFY(QApplication::activeWindow() == f.window.get());
        QTest::keyClick(f.window.get(), Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(f.proxy()->hostEditor());
        HostEditor* editor = f.proxy()->hostEditor();
        QVERIFY(editor->isNew());
        QVERIFY(f.proxy()->isCreating());
        QCOMPARE(editor->host(), ProxyPresenter::blankHost());
        // The note's visibility, checked below, depends on the editor being on screen, so the test
        // waits for that first.
        QTRY_VERIFY(editor->isVisible());
        QCOMPARE(editor->findChild<QLabel*>(QStringLiteral("editorTitle"))->text(), QStringLiteral("New Proxy Host"));
        QCOMPARE(editor->findChild<QLineEdit*>(QStringLiteral("domainsField"))->text(), QString());
        // The port is filled in from the blank host. The test never types one, and the saved host
        // is expected to have this 80.
        QCOMPARE(editor->findChild<QLineEdit*>(QStringLiteral("portField"))->text(), QStringLiteral("80"));
        QVERIFY(editor->findChild<QLabel*>(QStringLiteral("editorDemoNote"))->isVisible());
        QTest::keyClicks(editor->findChild<QLineEdit*>(QStringLiteral("domainsField")),
                         QStringLiteral("cloud.home.arpa"));
        QTest::keyClicks(editor->findChild<QLineEdit*>(QStringLiteral("forwardHostField")),
                         QStringLiteral("192.168.1.40"));
        auto* add = editor->findChild<QPushButton*>(QStringLiteral("saveButton"));
        QCOMPARE(add->text(), QStringLiteral("Add"));
        QTest::mouseClick(add, Qt::LeftButton);
        QTRY_VERIFY(!f.proxy()->hostEditor());

        // The new host gets id 7, the next after the 6 samples.
        const std::optional<ProxyHost> created = f.storeHost(7);
        QVERIFY(created);
        QCOMPARE(created->domainNames, QStringList{ QStringLiteral("cloud.home.arpa") });
        QCOMPARE(created->forwardPort, 80);
        QVERIFY(f.rowOfDomain(QStringLiteral("cloud.home.arpa")) >= 0);
        QCOMPARE(f.text("hostCount"), QStringLiteral("7 hosts"));
        auto* model = f.window->findChild<SidebarModel*>();
        QCOMPARE(model->indexOf(Destination::hosts).data(SidebarModel::BadgeRole).toInt(), 7);

        f.clickDestination(Destination::activity);
        auto* activity = f.child<QTableView>(QStringLiteral("activityTable"));
        // The editor also made the new name's DNS record in the demo gateway (its option is on there).
        QCOMPARE(activity->model()->rowCount(), 2);
        // The newest entry comes first. The host is saved before its DNS record is made, so the
        // record is in row 0 and the host in row 1.
        QCOMPARE(activity->model()->index(0, 1).data().toString(), QStringLiteral("DNS record created"));
        QCOMPARE(activity->model()->index(1, 1).data().toString(), QStringLiteral("Proxy host created"));
        QCOMPARE(activity->model()->index(1, 2).data().toString(), QStringLiteral("cloud.home.arpa"));
        QVERIFY(!f.child<QWidget>(QStringLiteral("activityPlaceholder"))->isVisible());
    }

    // The placeholder stands in for the table only while there are no entries. One change in the
    // gateway store, with nothing changed on the proxy side, must be enough to replace it.
    void theActivityPageStartsEmpty()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        f.clickDestination(Destination::activity);
        auto* placeholder = f.child<QWidget>(QStringLiteral("activityPlaceholder"));
        QVERIFY(placeholder->isVisible());
        QCOMPARE(placeholderTitle(placeholder), QStringLiteral("No Activity"));
        QCOMPARE(placeholder->findChild<QLabel*>(QStringLiteral("placeholderDescription"))->text(),
                 QStringLiteral("Changes made during this session appear here."));
        // A UniFi change is listed beside the proxy ones.
        QCoro::waitFor(f.window->unifiStore()->deleteRecord(f.window->unifiStore()->records().first()));
        auto* activity = f.child<QTableView>(QStringLiteral("activityTable"));
        QCOMPARE(activity->model()->rowCount(), 1);
        QVERIFY(!placeholder->isVisible());
        QCOMPARE(activity->model()->index(0, 1).data().toString(), f.window->unifiStore()->activity().first().title);
    }

    // The two lists come in their own orders and must be merged by date, newest first, with equal
    // dates left in the order proxy, then UniFi. Here u2 is at +20 s, p2 at +10, p1 and u1 both at
    // 0, and p0 at -5. The tie at 0 shows the stable order, and u2 shows that the UniFi list gets
    // sorted even though it was passed oldest first.
    void mergedActivityIsStableNewestFirst()
    {
        const QDateTime t0 = QDateTime::currentDateTime();
        // The date is overwritten after make(), so the order depends only on the chosen offsets
        // and not on how fast the entries were created.
        auto entry = [](const char* title, QDateTime date) {
            ActivityEntry e = ActivityEntry::make(QString::fromLatin1(title), QStringLiteral("x"));
            e.date = date;
            return e;
        };
        const QList<ActivityEntry> proxy{ entry("p2", t0.addSecs(10)), entry("p1", t0), entry("p0", t0.addSecs(-5)) };
        const QList<ActivityEntry> unifi{ entry("u1", t0), entry("u2", t0.addSecs(20)) };
        QStringList titles;
        for (const ActivityEntry& e : ActivityTableModel::merged(proxy, unifi))
            titles << e.title;
        // The extra parentheses keep the preprocessor from taking the commas between the braces
        // for further macro arguments.
        QCOMPARE(titles,
                 (QStringList{ QStringLiteral("u2"), QStringLiteral("p2"), QStringLiteral("p1"), QStringLiteral("u1"),
                               QStringLiteral("p0") }));

        ActivityTableModel model;
        // Attached while the model is still empty, so that it also watches the change setEntries()
        // makes.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setEntries(ActivityTableModel::merged(proxy, unifi));
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Time"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Action"));
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Host"));
        // Hours and minutes only.
        const QString time = model.index(0, 0).data().toString();
        QVERIFY(!time.isEmpty());
        // A year in the text would mean the date is shown too. A time such as 20:27 can't match by
        // accident, because the colon splits the digits.
        QVERIFY2(!time.contains(QString::number(t0.date().year())), qPrintable(time));
        // Hours and minutes need one colon; seconds would bring a second one.
        QCOMPARE(time.count(u':'), 1);
    }

    // Each row lists the five expected cells: name, domains, provider, expiry and a last one that
    // stays empty. The expiry is the intricate one: a missing value gets a placeholder that
    // depends on the demo flag, an empty one stays empty in either mode, a date gets the days
    // left, and other text is shown as it is.
    void certificateCells_data()
    {
        QTest::addColumn<QStringList>("domains");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("expiresOn");
        QTest::addColumn<bool>("isDemo");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("letsencrypt, demo")
            << QStringList{ QStringLiteral("*.home.arpa") } << QStringLiteral("letsencrypt") << QString() << true
            << QStringList{ QStringLiteral("Cert"), QStringLiteral("*.home.arpa"), QStringLiteral("Let\u2019s Encrypt"),
                            QStringLiteral("Demo certificate"), QString() };
        // The provider is matched by exact case: "letsencrypt" above becomes Let’s Encrypt, but
        // this spelling counts as Custom. The missing expiry reads "Not provided" because the row
        // is not a demo one.
        QTest::newRow("case differs") << QStringList{} << QStringLiteral("LetsEncrypt") << QString() << false
                                      << QStringList{ QStringLiteral("Cert"), QString(), QStringLiteral("Custom"),
                                                      QStringLiteral("Not provided"), QString() };
        QTest::newRow("empty expiry") << QStringList{ QStringLiteral("a.example.com") } << QStringLiteral("other")
                                      << QStringLiteral("") << false
                                      << QStringList{ QStringLiteral("Cert"), QStringLiteral("a.example.com"),
                                                      QStringLiteral("Custom"), QString(), QString() };
        // The demo flag changes the text for a missing expiry only, so the cell stays empty here
        // as it does in the row above.
        QTest::newRow("empty expiry, demo")
            << QStringList{} << QStringLiteral("other") << QStringLiteral("") << true
            << QStringList{ QStringLiteral("Cert"), QString(), QStringLiteral("Custom"), QString(), QString() };
        // The expiry as a local date with the days left, counted from the model's fixed now.
        const QString date = QLocale().toString(QDate(2027, 1, 31), QLocale::ShortFormat);
        // The fixed now is 19 January 2027 at noon and the expiry is 31 January at noon, which
        // gives "in 12 days". The date part is built with the same locale format as the cell, so
        // the row holds under other locales.
        QTest::newRow("three names") << QStringList{ QStringLiteral("a.example.com"), QStringLiteral("b.example.com"),
                                                     QStringLiteral("c.example.com") }
                                     << QStringLiteral("other") << QStringLiteral("2027-01-31 12:00:00") << false
                                     << QStringList{ QStringLiteral("Cert"),
                                                     QStringLiteral("a.example.com, b.example.com, c.example.com"),
                                                     QStringLiteral("Custom"), date + QStringLiteral(" (in 12 days)"),
                                                     QString() };
        QTest::newRow("a text that is no date")
            << QStringList{} << QStringLiteral("other") << QStringLiteral("soon") << false
            << QStringList{ QStringLiteral("Cert"), QString(), QStringLiteral("Custom"), QStringLiteral("soon"),
                            QString() };
    }

    void certificateCells()
    {
        QFETCH(QStringList, domains);
        QFETCH(QString, provider);
        QFETCH(QString, expiresOn);
        QFETCH(bool, isDemo);
        QFETCH(QStringList, cells);
        CertificateTableModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Set before the certificates, so the days left are counted from this moment and not from
        // the day the test runs.
        model.setNow(QDateTime(QDate(2027, 1, 19), QTime(12, 0)));
        ProxyCertificate certificate;
        certificate.id = 4;
        certificate.niceName = QStringLiteral("Cert");
        certificate.domainNames = domains;
        certificate.provider = provider;
        certificate.expiresOn = expiresOn;
        model.setCertificates({ certificate }, isDemo);
        QStringList shown;
        // Runs over the model's own column count, so an added or removed column changes the length
        // of the list and fails the comparison.
        for (int column = 0; column < model.columnCount(); ++column)
            shown << model.index(0, column).data().toString();
        QCOMPARE(shown, cells);
    }

    // First checks the page as the store fills it with the 2 demo certificates, then empties it to
    // see the placeholder take over.
    void theCertificatePageShowsTheStore()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        f.clickDestination(Destination::certificates);
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Certificates \u2014 Demo Server"));
        auto* table = f.child<QTableView>(QStringLiteral("certificateTable"));
        QCOMPARE(table->model()->rowCount(), 2);
        QCOMPARE(table->model()->index(0, 0).data().toString(), QStringLiteral("Homelab wildcard"));
        QCOMPARE(table->model()->index(0, 3).data().toString(), QStringLiteral("Demo certificate"));
        QCOMPARE(table->selectionMode(), QAbstractItemView::SingleSelection);
        QVERIFY(!f.child<QWidget>(QStringLiteral("certificatePlaceholder"))->isVisible());
        auto* page = f.window->certificatePage();
        // Given to the page directly, past the store, which still has its certificates; this tests
        // only how the page reacts to an empty list.
        page->setCertificates({}, true);
        auto* placeholder = f.child<QWidget>(QStringLiteral("certificatePlaceholder"));
        QVERIFY(placeholder->isVisible());
        QCOMPARE(placeholderTitle(placeholder), QStringLiteral("No Certificates"));
        QCOMPARE(placeholder->findChild<QLabel*>(QStringLiteral("placeholderDescription"))->text(),
                 QStringLiteral("Certificates from your server appear here."));
    }

    // Takes three kinds of expiry through the whole path, from the server's answer over the store
    // to the cell: a date, an empty text and a missing value. certificateCells checks the same
    // rules on the model alone; here the difference between empty and missing must also survive
    // the transfer.
    void theCertificatePageShowsTheServersExpiry()
    {
        FakeProxyManager fake(FakeProxyManager::Version::V2_15);
        QVERIFY(fake.start());
        fake.addCertificate(QStringLiteral("Dated"), { QStringLiteral("a.example.test") },
                            QStringLiteral("letsencrypt"), QStringLiteral("2027-03-01 10:00:00"));
        fake.addCertificate(QStringLiteral("Empty"), { QStringLiteral("b.example.test") }, QStringLiteral("other"),
                            QStringLiteral(""));
        fake.addCertificate(QStringLiteral("Null"), { QStringLiteral("c.example.test") }, QStringLiteral("other"),
                            QString());
        WindowFixture f;
        QVERIFY(f.exposed);
        // Starts the connection without waiting for its result. The check below polls isDemo(),
        // which turns false once the store has left the demo workspace.
        runDetached(
            f.store(),
            f.store()->connect(fake.apiUrl(), QStringLiteral("admin@example.com"), QStringLiteral("changeme"), false));
        QTRY_VERIFY(!f.store()->isDemo());
        f.clickDestination(Destination::certificates);
        auto* table = f.child<QTableView>(QStringLiteral("certificateTable"));
        // The server's 3 certificates have replaced the 2 demo ones. They are read in the order in
        // which they were added.
        QCOMPARE(table->model()->rowCount(), 3);
        QStringList expiries;
        for (int row = 0; row < 3; ++row)
            expiries << table->model()->index(row, CertificateTableModel::ExpirationColumn).data().toString();
        // A date reads as the local day with the days left; an empty text as the server sent it is an empty cell;
        // only a missing one has the placeholder.
        const QDate day = QDateTime(QDate(2027, 3, 1), QTime(10, 0), Qt::UTC).toLocalTime().date();
        QVERIFY2(expiries.first().startsWith(QLocale().toString(day, QLocale::ShortFormat) + QStringLiteral(" (in ")),
                 qPrintable(expiries.first()));
        QCOMPARE(expiries.mid(1), (QStringList{ QString(), QStringLiteral("Not provided") }));
    }

    // Compares the overview's figures with the demo data: 6 hosts, of which 5 are enabled and 5
    // use SSL, and 2 certificates, one of them expiring. It then opens the connection sheet from
    // both buttons that lead to it.
    void theOverviewInTheDemoWorkspace()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        f.clickDestination(Destination::overview);
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Overview \u2014 Demo Server"));
        QCOMPARE(f.text("overviewName"), QStringLiteral("Homelab"));
        QCOMPARE(f.text("overviewConnection"), QStringLiteral("Demo"));
        // The demo workspace has no address to show, so the label is hidden; startUpReconnection
        // checks the connected case.
        QVERIFY(!f.child<QLabel>(QStringLiteral("overviewURL"))->isVisible());
        QCOMPARE(f.text("overviewProxyHosts"), QStringLiteral("6"));
        QCOMPARE(f.text("overviewEnabledHosts"), QStringLiteral("5"));
        QCOMPARE(f.text("overviewHostsWithSSL"), QStringLiteral("5"));
        QCOMPARE(f.text("overviewCertificates"), QStringLiteral("2"));
        QCOMPARE(f.text("overviewExpiringCertificates"), QStringLiteral("1"));
        QVERIFY(f.child<QLabel>(QStringLiteral("overviewDemoNote"))->isVisible());
        QTest::mouseClick(f.child<QPushButton>(QStringLiteral("overviewConnectButton")), Qt::LeftButton);
        QTRY_VERIFY(f.proxy()->connectionSheet());
        f.proxy()->connectionSheet()->reject();
        // The first sheet must be gone before the second button is clicked, or the next check
        // could be met by the old sheet.
        QTRY_VERIFY(!f.proxy()->connectionSheet());
        // The sidebar's pinned button opens the same sheet.
        QTest::mouseClick(f.child<QPushButton>(QStringLiteral("connectButton")), Qt::LeftButton);
        QTRY_VERIFY(f.proxy()->connectionSheet());
        f.proxy()->connectionSheet()->reject();
    }

    // The null byte array stands for a variable that isn't set at all. "1" stops the restores,
    // while "0" doesn't, so being set is not enough.
    void startUpReconnection_data()
    {
        QTest::addColumn<QByteArray>("preview");
        QTest::addColumn<bool>("restores");
        QTest::newRow("normal start") << QByteArray() << true;
        QTest::newRow("design-time preview") << QByteArray("1") << false;
        QTest::newRow("other value") << QByteArray("0") << true;
    }

    // With a saved login the window must reconnect by itself, except under the design-time
    // preview, where it must neither read the keychain nor contact the server.
    void startUpReconnection()
    {
        QFETCH(QByteArray, preview);
        QFETCH(bool, restores);
        FakeProxyManager fake(FakeProxyManager::Version::V2_15);
        QVERIFY(fake.start());
        fake.addHost(makeHost(0, { QStringLiteral("server.example.com") }, QStringLiteral("10.0.0.9"), 9000));
        // Has to finish before the window is built, because the window looks for saved credentials
        // as soon as it is shown.
        QCoro::waitFor(CredentialStore::save(
            ProxyCredentials{ fake.apiUrl(), QStringLiteral("admin@example.com"), QStringLiteral("changeme") }));
        // isNull() separates a variable that isn't set from one that is set to some text.
        if (preview.isNull())
            qunsetenv("XCODE_RUNNING_FOR_PREVIEWS");
        else
            qputenv("XCODE_RUNNING_FOR_PREVIEWS", preview);
        // The check macros return from the function when they fail, so the variable is cleared by
        // a guard on each way out. Left at "1", it would stop the restores in windows built later.
        const auto restoreEnvironment = qScopeGuard([] { qunsetenv("XCODE_RUNNING_FOR_PREVIEWS"); });

        // Taken after the credentials are saved and right before the window is built, so the
        // difference comes from the window and not from the preparation.
        const int readsBefore = m_keychain->reads();
        WindowFixture f;
        QVERIFY(f.exposed);
        // Shown, the window has started its restores, which read the keychain at once.
        QCOMPARE(m_keychain->reads() > readsBefore, restores);
        if (restores) {
            QTRY_VERIFY(!f.store()->isDemo());
            QCOMPARE(f.domains(), QStringList{ QStringLiteral("server.example.com") });
            // The title takes only the host part of the address and leaves out the port the fake
            // server listens on.
            QCOMPARE(f.window->windowTitle(), QStringLiteral("Proxy Hosts \u2014 127.0.0.1"));
            // Only proxy credentials were saved, so this tells that the gateway's restore was
            // carried out, not that it found a login.
            QVERIFY(f.window->unifiStore()->didRestoreCredentials());
            // A request for a token shows that the window really logged in with the saved
            // credentials.
            QVERIFY(!fake.requestsTo("POST", QStringLiteral("tokens")).isEmpty());
            // Connected, the overview shows the address and no demo note.
            f.clickDestination(Destination::overview);
            QCOMPARE(f.text("overviewConnection"), QStringLiteral("Connected"));
            QCOMPARE(f.text("overviewURL"), fake.apiUrl());
            QVERIFY(f.child<QLabel>(QStringLiteral("overviewURL"))->isVisible());
            QVERIFY(!f.child<QLabel>(QStringLiteral("overviewDemoNote"))->isVisible());
            // Row 2 is the header of the proxy section. It read "Demo Server" in the demo
            // workspace and must follow the connection.
            QCOMPARE(f.window->findChild<SidebarModel*>()->index(2).data().toString(), QStringLiteral("127.0.0.1"));
        } else {
            // The fake server records what it receives, so an empty list shows that no login was
            // even tried.
            QVERIFY(fake.requests().isEmpty());
            QVERIFY(f.store()->isDemo());
            QVERIFY(!f.window->unifiStore()->didRestoreCredentials());
        }
    }
};

// QTEST_MAIN supplies main() with the application object that widgets need. The moc output is
// included after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
