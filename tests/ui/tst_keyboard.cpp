// The window with the keyboard alone: the sidebar's arrow keys, Tab through every page and both sheets,
// the window's shortcuts, editing and deleting hosts from the table, the connection sheet against a real
// server, the alerts; and a name for assistive technology on every control Tab can reach.

#include "dns/unifidnsview.h"
#include "fakeproxymanager.h"
#include "proxy/connectionsheet.h"
#include "proxy/hosteditor.h"
#include "widgets/errorlabel.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

using namespace norvane;
using namespace norvane::test;
using norvane::test::FakeProxyManager;
using namespace Qt::StringLiterals;

// Drives the main window with synthetic key presses and checks where the focus lands and what the
// window and its store hold afterwards. Every test builds its own window on the same three sample
// hosts and sends keys through press(), which picks the focused widget anew each time, so the
// focus left by one step decides what the next key does. tabStops() walks the focus chain and
// unnamedControls() sweeps a widget tree for missing names. Sheets, alerts and saves finish in the
// event loop, so tests wait for them to appear or vanish before the next key, and reactivate the
// window before checking that its focus came back.
Q_DECLARE_METATYPE(norvane::Destination)

namespace {

// The tests rely on these values: IDs 1 to 3 make the next host added number 4, only beta (ID 2)
// is disabled, and "gam" matches gamma alone.
QList<ProxyHost> sampleHosts()
{
    return { makeHost(1, { QStringLiteral("alpha.home.arpa") }, QStringLiteral("10.0.0.1"), 8080),
             makeHost(2, { QStringLiteral("beta.home.arpa") }, QStringLiteral("10.0.0.2"), 3000, false),
             makeHost(3, { QStringLiteral("gamma.home.arpa") }, QStringLiteral("10.0.0.3"), 9000) };
}

// A null widget gives "(none)", so a lost focus shows up in a failed comparison instead of
// crashing the test.
QString nameOf(const QWidget* widget)
{
    return widget ? widget->objectName() : QStringLiteral("(none)");
}

// The focus is asked of the application, not of one window, so the same helper follows it into
// sheets and alerts. It is null when no widget has the focus.
QWidget* focused()
{
    return QApplication::focusWidget();
}

// One key press to whatever has the focus, as the user's keyboard would send it.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Without a focused widget the key goes to the active window, where shortcuts can still be
    // tried. With neither there is nothing to send to, and qFatal ends the whole run.
    QWidget* target = focused() ? focused() : QApplication::activeWindow();
    if (!target)
        qFatal("No widget has the keyboard focus (key %d)", key);
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

// The objectNames of the widgets Tab (or Shift+Tab) reaches, in order, until focus is back where it started.
QStringList tabStops(bool backwards = false)
{
    // The starting widget is not part of the result. From the sidebar's list on the hosts page the
    // walk gives connectButton, statusFilter, hostTable and searchField, and the fifth Tab is back
    // at the start. Since a complete walk ends where it began, a second one can follow at once.
    QStringList stops;
    QWidget* start = focused();
    // The limit stops a walk whose focus circles among other widgets and misses the start. The
    // marker appended after the loop then makes the caller's comparison fail.
    for (int i = 0; i < 40; ++i) {
        press(Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        if (focused() == start)
            return stops;
        stops << nameOf(focused());
    }
    stops << QStringLiteral("(no way back)");
    return stops;
}

// Asks the accessibility interface rather than the widget's own property, so a name Qt derives,
// such as a button's text, counts too. A widget without an interface gives an empty string.
QString accessibleName(QWidget* widget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name).trimmed() : QString();
}

// Every widget under root that Tab can reach, shown or not, with neither a name of its own nor one that
// assistive technology can find.
QStringList unnamedControls(QWidget* root)
{
    QStringList unnamed;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren returns descendants only, so the root has to be added to be checked itself.
    widgets.prepend(root);
    for (QWidget* widget : std::as_const(widgets)) {
        // The second half skips child widgets that are windows of their own, such as a dialog
        // parented to the main window: isWindow() is true while widget == root is false. The root
        // passes because both are true. Ordinary widgets inside such a child window are still
        // checked, as findChildren is recursive.
        if (!(widget->focusPolicy() & Qt::TabFocus) || widget->isWindow() != (widget == root))
            continue;
        // A name of its own, or a button's text; and what assistive technology reads must not be empty.
        const auto* button = qobject_cast<QAbstractButton*>(widget);
        // The ampersand that marks a mnemonic is removed first, so a text of "&" alone does not
        // count as a name. text() returns a copy, and the button keeps its own.
        const bool named = !widget->accessibleName().trimmed().isEmpty()
            || (button && !button->text().remove(u'&').trimmed().isEmpty());
        // Both conditions must hold: a name that assistive technology finds elsewhere does not
        // excuse a widget without its own. The class name is added because the objectName may be
        // empty, as in "(QLineEdit)".
        if (!named || accessibleName(widget).isEmpty())
            unnamed << nameOf(widget) + u'(' + QLatin1StringView(widget->metaObject()->className()) + u')';
    }
    return unnamed;
}

} // namespace

// QTest runs the private slots as tests, with each _data slot feeding rows to the test of the same
// name. The helpers therefore stand in the plain private section, where they are not taken for
// tests.
class KeyboardTest : public QObject
{
    Q_OBJECT

private:
    // One keychain serves the whole run. The test keeps its own reference so that init() can clear
    // the same object the credential store was given.
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();

    static QWidget* currentPage(const WindowFixture& f)
    {
        return f.child<QStackedWidget>(QStringLiteral("detailPages"))->currentWidget();
    }
    // Focus on the host table with the row of a domain current and selected, by the arrow keys.
    static bool arrowToDomain(const WindowFixture& f, const QString& domain)
    {
        // Without an active window there is no focus widget, and the arrow keys below would not
        // reach the table.
        if (!backToWindow(f))
            return false;
        f.table()->setFocus(Qt::TabFocusReason);
        // Reads the selection afresh on every call, since each arrow key may change it, and copes
        // with nothing being selected.
        const auto selected = [&] { return f.window->selectedHost() && f.window->selectedHost()->domain() == domain; };
        // The current row may be anywhere, so the search goes down to the end and then up, at most
        // one step per row each way. From gamma to alpha in three rows, three Downs stay on the
        // last row and two Ups arrive. A domain not in the table ends both loops and gives false.
        const int rows = f.table()->model()->rowCount();
        for (int i = 0; i < rows && !selected(); ++i)
            press(Qt::Key_Down);
        for (int i = 0; i < rows && !selected(); ++i)
            press(Qt::Key_Up);
        return selected() && focused() == f.table();
    }
    // What the window manager does when a sheet or alert closes: the window is active again, and its
    // focus is back on the widget that had it.
    static bool backToWindow(const WindowFixture& f)
    {
        f.window->activateWindow();
        // Gives false if the window does not become active in time, so callers wrap the call in
        // QVERIFY.
        return QTest::qWaitForWindowActive(f.window.get());
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("XCODE_RUNNING_FOR_PREVIEWS", "1");
        // Set once before the first window is built. The backend is static, so the credentials of
        // every window in this run go to this keychain.
        CredentialStore::setBackend(m_keychain);
    }
    void cleanupTestCase() { CredentialStore::setBackend(nullptr); }
    // Runs before every test and every data row, so credentials stored by one login cannot turn up
    // in the next window.
    void init() { m_keychain->clear(); }

    void theSidebarsArrowKeysReachEveryDestination()
    {
        WindowFixture f(sampleHosts());
        QVERIFY(f.exposed);
        f.sidebarList()->setFocus(Qt::TabFocusReason);
        QCOMPARE(f.window->destination(), Destination::hosts);
        press(Qt::Key_Up);
        QCOMPARE(f.window->destination(), Destination::overview);
        QCOMPARE(nameOf(currentPage(f)), u"overviewPage"_s);
        // The section headers are never a stop; Up at the top stays.
        press(Qt::Key_Up);
        QCOMPARE(f.window->destination(), Destination::domains);
        QCOMPARE(nameOf(currentPage(f)), u"domainsPage"_s);
        press(Qt::Key_Up);
        QCOMPARE(f.window->destination(), Destination::domains);
        press(Qt::Key_Down);
        QCOMPARE(f.window->destination(), Destination::overview);
        // The sidebar's order below the overview, where the walk stands at this point; the first
        // Down must reach the hosts. An empty page name means that the page is not compared by
        // name: the DNS page is recognised by its type after the loop.
        const std::pair<Destination, QString> down[] = { { Destination::hosts, u"hostListPage"_s },
                                                         { Destination::redirectionHosts, u"redirectionHostsPage"_s },
                                                         { Destination::streams, u"streamsPage"_s },
                                                         { Destination::deadHosts, u"deadHostsPage"_s },
                                                         { Destination::accessLists, u"accessListsPage"_s },
                                                         { Destination::certificates, u"certificatesPage"_s },
                                                         { Destination::activity, u"activityPage"_s },
                                                         { Destination::dns, QString() } };
        for (const auto& [destination, page] : down) {
            press(Qt::Key_Down);
            QCOMPARE(f.window->destination(), destination);
            if (!page.isEmpty())
                QCOMPARE(nameOf(currentPage(f)), page);
        }
        QVERIFY(qobject_cast<UniFiDNSView*>(currentPage(f)));
        // Changing pages must leave the focus in the list, or the next arrow key would go to the
        // page instead.
        QCOMPARE(focused(), f.sidebarList());
        press(Qt::Key_Home);
        QCOMPARE(f.window->destination(), Destination::domains);
        press(Qt::Key_End);
        QCOMPARE(f.window->destination(), Destination::dns);
    }

    void tabGoesThroughEachPage_data()
    {
        QTest::addColumn<Destination>("destination");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QStringList>("stops");
        // This is the button below the list, not the list itself. The walk starts on the list,
        // which tabStops() leaves out, so every row begins with this button and ends with the
        // search field, the last stop before the list again.
        const QString sidebar = u"connectButton"_s;
        const QString search = u"searchField"_s;
        QTest::newRow("overview") << Destination::overview << false
                                  << QStringList{ sidebar, u"overviewConnectButton"_s, search };
        QTest::newRow("hosts") << Destination::hosts << false
                               << QStringList{ sidebar, u"statusFilter"_s, u"hostTable"_s, search };
        // A selected host fills the inspector, whose four buttons come between the table and the
        // search field.
        QTest::newRow("hosts, one selected") << Destination::hosts << true
                                             << QStringList{ sidebar,
                                                             u"statusFilter"_s,
                                                             u"hostTable"_s,
                                                             u"inspectorDNSAction"_s,
                                                             u"inspectorEditButton"_s,
                                                             u"inspectorToggleButton"_s,
                                                             u"inspectorDeleteButton"_s,
                                                             search };
        QTest::newRow("streams") << Destination::streams << false
                                 << QStringList{ sidebar, u"kindStatusFilter"_s, u"streamsAddButton"_s,
                                                 u"streamsTable"_s, search };
        QTest::newRow("access lists (no status filter)")
            << Destination::accessLists << false
            << QStringList{ sidebar, u"accessListsAddButton"_s, u"accessListsTable"_s, search };
        QTest::newRow("certificates") << Destination::certificates << false
                                      << QStringList{ sidebar, u"certificateTable"_s, search };
        QTest::newRow("activity") << Destination::activity << false
                                  << QStringList{ sidebar, u"activityViews"_s, u"activityTable"_s, search };
    }
    void tabGoesThroughEachPage()
    {
        QFETCH(Destination, destination);
        QFETCH(bool, selected);
        QFETCH(QStringList, stops);
        WindowFixture f(sampleHosts());
        QVERIFY(f.exposed);
        f.window->setDestination(destination);
        if (selected)
            f.window->setSelectedID(2);
        // The expected stops count from the sidebar's list, so the focus is put there explicitly
        // after the page and selection are set.
        f.sidebarList()->setFocus(Qt::TabFocusReason);
        QCOMPARE(tabStops(), stops);
        // Shift+Tab walks the same stops the other way round.
        QStringList backwards = stops;
        // Reversing is enough because the start is in neither list: if Tab gives A, B, C, then
        // Shift+Tab from the same start gives C, B, A.
        std::reverse(backwards.begin(), backwards.end());
        QCOMPARE(tabStops(true), backwards);
    }

    void tabReachesTheDNSPageBetweenSidebarAndSearchField()
    {
        WindowFixture f(sampleHosts());
        QVERIFY(f.exposed);
        f.window->setDestination(Destination::dns);
        f.sidebarList()->setFocus(Qt::TabFocusReason);
        const QStringList stops = tabStops();
        // Three is the least that leaves one stop for the page itself between the button and the
        // search field. A walk that finds no way back fails at the last name, which would be the
        // marker.
        QVERIFY(stops.size() >= 3);
        QCOMPARE(stops.first(), u"connectButton"_s);
        QCOMPARE(stops.last(), u"searchField"_s);
        // Everything in between belongs to the DNS page.
        for (const QString& stop : stops.mid(1, stops.size() - 2)) {
            QWidget* widget = currentPage(f)->findChild<QWidget*>(stop);
            QVERIFY2(widget && widget->isVisible(), qPrintable(stop));
        }
    }

    void theWindowsShortcutsWork()
    {
        WindowFixture f(sampleHosts());
        QVERIFY(f.exposed);
        QVERIFY(arrowToDomain(f, u"alpha.home.arpa"_s));
        // Ctrl+F: to the search field; what is typed there searches.
        press(Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(focused(), f.searchField());
        QTest::keyClicks(focused(), u"gam"_s);
        QCOMPARE(f.domains(), QStringList{ u"gamma.home.arpa"_s });
        press(Qt::Key_F, Qt::ControlModifier);
        // The second Ctrl+F selects what is already there, which is why a single Backspace empties
        // the field and brings all three hosts back.
        QCOMPARE(f.searchField()->selectedText(), u"gam"_s);
        press(Qt::Key_Backspace);
        QCOMPARE(f.domains().size(), 3);

        // Ctrl+Alt+I hides and shows the inspector.
        auto* inspector = f.child<QWidget>(u"inspectorPane"_s);
        QVERIFY(inspector->isVisible());
        press(Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(!inspector->isVisible());
        // The window's own setting must change with the pane, not just the pane's visibility.
        QVERIFY(!f.window->showInspector());
        press(Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(inspector->isVisible());

        // Ctrl+R refreshes.
        QSignalSpy refreshed(f.action("refreshAction"), &QAction::triggered);
        press(Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(refreshed.size(), 1);

        // Ctrl+N opens the editor for a new host, its first field ready for typing; Escape closes it.
        press(Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(f.proxy()->hostEditor());
        QVERIFY(f.proxy()->isCreating());
        QTRY_COMPARE(nameOf(focused()), u"domainsField"_s);
        // A QPointer turns null when its object is destroyed, so waiting for !editor waits until
        // the sheet is really gone, not merely hidden.
        QPointer<HostEditor> editor = f.proxy()->hostEditor();
        press(Qt::Key_Escape);
        QTRY_VERIFY(!editor);
        QCOMPARE(f.store()->hosts().size(), 3);
    }

    void theEditorIsFilledAndSavedWithTheKeyboard()
    {
        WindowFixture f(sampleHosts());
        QVERIFY(f.exposed);
        f.table()->setFocus(Qt::TabFocusReason);
        press(Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE(nameOf(focused()), u"domainsField"_s);
        QTest::keyClicks(focused(), u"delta.home.arpa, www.delta.home.arpa"_s);
        press(Qt::Key_Tab);
        QCOMPARE(nameOf(focused()), u"schemeField"_s);
        // Down moves the scheme to the next entry, which the saved host below shows to be https.
        press(Qt::Key_Down);
        press(Qt::Key_Tab);
        QCOMPARE(nameOf(focused()), u"forwardHostField"_s);
        QTest::keyClicks(focused(), u"10.0.0.4"_s);
        press(Qt::Key_Tab);
        QCOMPARE(nameOf(focused()), u"portField"_s);
        // Selects the port already in the field, so that the digits replace it instead of being
        // added to it.
        press(Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(focused(), u"8443"_s);
        press(Qt::Key_Tab);
        QCOMPARE(nameOf(focused()), u"certificateField"_s);
        // Force HTTPS is off limits without a certificate: Tab skips it.
        press(Qt::Key_Tab);
        QCOMPARE(nameOf(focused()), u"blockExploitsField"_s);
        press(Qt::Key_Space);
        // The box starts checked, so one Space clears it; the saved host must then have
        // blockExploits off.
        QVERIFY(!qobject_cast<QCheckBox*>(focused())->isChecked());
        // So is HTTP/2.
        press(Qt::Key_Tab);
        QCOMPARE(nameOf(focused()), u"websocketField"_s);
        press(Qt::Key_Tab);
        QCOMPARE(nameOf(focused()), u"createDNSField"_s);
        press(Qt::Key_Tab);
        QCOMPARE(nameOf(focused()), u"cancelButton"_s);
        press(Qt::Key_Tab);
        QCOMPARE(nameOf(focused()), u"saveButton"_s);
        QCOMPARE(qobject_cast<QPushButton*>(focused())->text(), u"Add"_s);
        // Back in a field, Return presses Add.
        press(Qt::Key_Tab);
        QCOMPARE(nameOf(focused()), u"domainsField"_s);
        QPointer<HostEditor> editor = f.proxy()->hostEditor();
        press(Qt::Key_Return);
        QTRY_VERIFY(!editor);
        QCOMPARE(f.store()->hosts().size(), 4);
        const std::optional<ProxyHost> saved = f.storeHost(4);
        QVERIFY(saved);
        // The single line typed at the start is split at the comma, and the blank after it is
        // dropped: two names, not one.
        QCOMPARE(saved->domainNames, QStringList({ u"delta.home.arpa"_s, u"www.delta.home.arpa"_s }));
        QCOMPARE(saved->forwardScheme, u"https"_s);
        QCOMPARE(saved->forwardHost, u"10.0.0.4"_s);
        QCOMPARE(saved->forwardPort, 8443);
        QVERIFY(!saved->blockExploits);
        QVERIFY(!saved->http2Support);

        // Return on a row of the table edits that host; Escape leaves it as it was.
        QVERIFY(arrowToDomain(f, u"delta.home.arpa"_s));
        press(Qt::Key_Return);
        QTRY_VERIFY(f.proxy()->hostEditor());
        QVERIFY(!f.proxy()->isCreating());
        // The earlier pointer is null by now, and the second editor is a different object that has
        // to be watched anew.
        editor = f.proxy()->hostEditor();
        QCOMPARE(editor->windowTitle(), u"Edit Proxy Host"_s);
        QTRY_COMPARE(nameOf(focused()), u"domainsField"_s);
        // The typed letter must be thrown away by Escape; the store is checked for the old name
        // afterwards.
        QTest::keyClicks(focused(), u"x"_s);
        press(Qt::Key_Escape);
        QTRY_VERIFY(!editor);
        QCOMPARE(f.storeHost(4)->domainNames.first(), u"delta.home.arpa"_s);
        // Enter (the keypad's) edits too, and Return on Save saves.
        QVERIFY(arrowToDomain(f, u"beta.home.arpa"_s));
        press(Qt::Key_Enter);
        QTRY_VERIFY(f.proxy()->hostEditor());
        editor = f.proxy()->hostEditor();
        QTRY_COMPARE(nameOf(focused()), u"domainsField"_s);
        // Moves the cursor behind the existing text so that ".lan" is appended: beta.home.arpa
        // becomes beta.home.arpa.lan.
        press(Qt::Key_End);
        QTest::keyClicks(focused(), u".lan"_s);
        auto* save = editor->findChild<QPushButton*>(u"saveButton"_s);
        // The new host's form took nine Tabs from the first field to Save with two boxes skipped,
        // so twelve leave room for both. The comparison after the loop fails if Save was not
        // reached.
        for (int i = 0; i < 12 && focused() != save; ++i)
            press(Qt::Key_Tab);
        QCOMPARE(focused(), save);
        press(Qt::Key_Return);
        QTRY_VERIFY(!editor);
        QCOMPARE(f.storeHost(2)->domainNames.first(), u"beta.home.arpa.lan"_s);
    }

    void deleteAsksToDeleteTheSelectedHost_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Delete") << int(Qt::Key_Delete);
        QTest::newRow("Backspace") << int(Qt::Key_Backspace);
    }
    void deleteAsksToDeleteTheSelectedHost()
    {
        QFETCH(int, key);
        WindowFixture f(sampleHosts());
        QVERIFY(f.exposed);
        // Nothing selected: nothing to ask about.
        f.table()->setFocus(Qt::TabFocusReason);
        // Focus alone must not select a row; otherwise the check that the key does nothing would
        // prove nothing.
        QVERIFY(!f.window->selectedHost());
        press(key);
        QVERIFY(!f.proxy()->deleteConfirmation());

        QVERIFY(arrowToDomain(f, u"beta.home.arpa"_s));
        press(key);
        QTRY_VERIFY(f.proxy()->deleteConfirmation());
        // Held as a QPointer because the box is destroyed when it closes, and the waits below
        // depend on seeing that.
        QPointer<QMessageBox> box = f.proxy()->deleteConfirmation();
        QCOMPARE(box->text(), u"Delete beta.home.arpa?"_s);
        // Return takes the safe default: Cancel.
        QTRY_COMPARE(nameOf(focused()), u"cancelButton"_s);
        press(Qt::Key_Return);
        QTRY_VERIFY(!box);
        QVERIFY(f.storeHost(2));
        // The next key goes to whichever widget has the focus, so the window must be active again
        // before the same host can be asked about a second time.
        QVERIFY(backToWindow(f));
        QCOMPARE(focused(), f.table());

        press(key);
        QTRY_VERIFY(f.proxy()->deleteConfirmation());
        box = f.proxy()->deleteConfirmation();
        QTRY_COMPARE(nameOf(focused()), u"cancelButton"_s);
        auto* remove = box->findChild<QPushButton*>(u"deleteButton"_s);
        for (int i = 0; i < 4 && focused() != remove; ++i)
            press(Qt::Key_Tab);
        QCOMPARE(focused(), remove);
        press(Qt::Key_Return);
        QTRY_VERIFY(!box);
        // The host may leave the store later than the box closes, so its removal is waited for
        // separately.
        QTRY_VERIFY(!f.storeHost(2));
        QCOMPARE(f.store()->hosts().size(), 2);

        // Escape cancels as well.
        QVERIFY(arrowToDomain(f, u"alpha.home.arpa"_s));
        press(key);
        QTRY_VERIFY(f.proxy()->deleteConfirmation());
        box = f.proxy()->deleteConfirmation();
        // Any focus inside the box will do here, since Escape cancels whichever button has it.
        // Sent earlier, the key would go to the table.
        QTRY_VERIFY(focused() && focused()->window() == box);
        press(Qt::Key_Escape);
        QTRY_VERIFY(!box);
        QVERIFY(f.storeHost(1));
    }

    void theInspectorsButtonsWorkFromTheKeyboard()
    {
        WindowFixture f(sampleHosts());
        QVERIFY(f.exposed);
        QVERIFY(arrowToDomain(f, u"beta.home.arpa"_s));
        // The DNS group's fix comes first, where it is shown.
        press(Qt::Key_Tab);
        QCOMPARE(nameOf(focused()), u"inspectorDNSAction"_s);
        QCOMPARE(accessibleName(focused()), u"Create DNS Records"_s);
        press(Qt::Key_Tab);
        QCOMPARE(nameOf(focused()), u"inspectorEditButton"_s);
        press(Qt::Key_Tab);
        QCOMPARE(nameOf(focused()), u"inspectorToggleButton"_s);
        // Beta is the disabled host, so the button offers to enable it. After Space the focus
        // stays on the same button, whose name must change to the opposite action once the store
        // has the new state.
        QCOMPARE(accessibleName(focused()), u"Enable Host"_s);
        press(Qt::Key_Space);
        QTRY_VERIFY(f.storeHost(2)->enabled);
        QTRY_COMPARE(accessibleName(focused()), u"Disable Host"_s);
        press(Qt::Key_Tab);
        QCOMPARE(nameOf(focused()), u"inspectorDeleteButton"_s);
        press(Qt::Key_Return);
        QTRY_VERIFY(f.proxy()->deleteConfirmation());
        QPointer<QMessageBox> box = f.proxy()->deleteConfirmation();
        QTRY_VERIFY(focused() && focused()->window() == box);
        press(Qt::Key_Escape);
        QTRY_VERIFY(!box);
        QVERIFY(f.storeHost(2));
    }

    void theConnectionSheetIsOperatedWithTheKeyboard()
    {
        FakeProxyManager fake(FakeProxyManager::Version::V2_15);
        QVERIFY(fake.start());
        // The server's single host has a domain that none of the sample hosts has, so the final
        // list shows that the data came from the server.
        fake.addHost(makeHost(0, { u"server.example.com"_s }, u"10.0.0.9"_s, 9000));
        WindowFixture f(sampleHosts());
        QVERIFY(f.exposed);
        // From the sidebar's button: Tab to it, Space presses it.
        f.sidebarList()->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Tab);
        QCOMPARE(nameOf(focused()), u"connectButton"_s);
        press(Qt::Key_Space);
        QTRY_VERIFY(f.proxy()->connectionSheet());
        QPointer<ConnectionSheet> sheet = f.proxy()->connectionSheet();
        // Typing has to wait until the sheet has taken the focus, or the letters would go to the
        // window behind it.
        QTRY_COMPARE(nameOf(focused()), u"serverURLField"_s);
        QTest::keyClicks(focused(), fake.baseURL());
        press(Qt::Key_Tab);
        QCOMPARE(nameOf(focused()), u"emailField"_s);
        QTest::keyClicks(focused(), u"admin@example.com"_s);
        // Escape closes the sheet without connecting.
        press(Qt::Key_Escape);
        QTRY_VERIFY(!sheet);
        QVERIFY(f.store()->isDemo());
        QVERIFY(backToWindow(f));
        // The focus returns to the button that opened the sheet, and the Return that follows
        // relies on it to open the sheet again.
        QCOMPARE(nameOf(focused()), u"connectButton"_s);

        press(Qt::Key_Return);
        QTRY_VERIFY(f.proxy()->connectionSheet());
        sheet = f.proxy()->connectionSheet();
        QTRY_COMPARE(nameOf(focused()), u"serverURLField"_s);
        // This is a new sheet, so the address and email are typed again from the beginning.
        QTest::keyClicks(focused(), fake.baseURL());
        press(Qt::Key_Tab);
        QTest::keyClicks(focused(), u"admin@example.com"_s);
        press(Qt::Key_Tab);
        QCOMPARE(nameOf(focused()), u"passwordField"_s);
        QTest::keyClicks(focused(), u"wrong"_s);
        // Return connects; a refused login keeps the sheet open with its message.
        press(Qt::Key_Return);
        QTRY_VERIFY(!sheet->findChild<QWidget*>(u"connectionError"_s)->isHidden());
        QVERIFY(sheet);
        QVERIFY(f.store()->isDemo());
        // A disabled field cannot take the focus, so the retry waits until the password field is
        // enabled again.
        QTRY_VERIFY(sheet->findChild<QLineEdit*>(u"passwordField"_s)->isEnabled());
        sheet->findChild<QLineEdit*>(u"passwordField"_s)->setFocus(Qt::TabFocusReason);
        // Selects the refused password so that the new one replaces it rather than being joined to
        // it.
        press(Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(focused(), u"changeme"_s);
        press(Qt::Key_Return);
        QTRY_VERIFY(!sheet);
        QVERIFY(!f.store()->isDemo());
        QTRY_COMPARE(f.domains(), QStringList{ u"server.example.com"_s });
    }

    void theErrorAlertIsDismissedWithReturn()
    {
        WindowFixture f(sampleHosts());
        QVERIFY(f.exposed);
        f.table()->setFocus(Qt::TabFocusReason);
        // Setting the store's error is what brings up the alert. Dismissing it must also clear the
        // error, as checked below.
        f.store()->setError(u"The server returned HTTP 500."_s);
        QTRY_VERIFY(f.proxy()->errorAlert());
        QPointer<QMessageBox> alert = f.proxy()->errorAlert();
        QTRY_COMPARE(nameOf(focused()), u"okButton"_s);
        press(Qt::Key_Return);
        QTRY_VERIFY(!alert);
        QCOMPARE(f.store()->error(), QString());
        QVERIFY(backToWindow(f));
        QCOMPARE(focused(), f.table());
    }

    void everyControlHasAnAccessibleName()
    {
        WindowFixture f(sampleHosts());
        QVERIFY(f.exposed);
        // With a host selected, the inspector's controls are filled in before they are checked.
        // The sweep includes hidden widgets, so pages that are built but not shown are covered by
        // this one call.
        f.window->setSelectedID(1);
        QCOMPARE(unnamedControls(f.window.get()), QStringList());
        for (QAction* action : f.window->findChildren<QAction*>()) {
            // Left out are separators, actions that only open a submenu, unnamed actions, and
            // those Qt creates for itself, whose names begin with "_q_".
            if (!action->isSeparator() && !action->menu() && !action->objectName().isEmpty()
                && !action->objectName().startsWith(u"_q_"))
                QVERIFY2(!action->text().isEmpty(), qPrintable(action->objectName()));
        }

        f.proxy()->editHost(*f.storeHost(1));
        QTRY_VERIFY(f.proxy()->hostEditor());
        QCOMPARE(unnamedControls(f.proxy()->hostEditor()), QStringList());
        // The form's controls are named after their row, not after their value.
        QCOMPARE(f.proxy()->hostEditor()->findChild<QWidget*>(u"portField"_s)->accessibleName(), u"Forward Port"_s);
        QCOMPARE(f.proxy()->hostEditor()->findChild<QWidget*>(u"schemeField"_s)->accessibleName(), u"Forward Scheme"_s);
        // Each dialog is closed and waited for before the next is opened, so that a check looks at
        // one dialog at a time.
        f.proxy()->hostEditor()->reject();
        QTRY_VERIFY(!f.proxy()->hostEditor());

        f.proxy()->openConnection();
        QTRY_VERIFY(f.proxy()->connectionSheet());
        QCOMPARE(unnamedControls(f.proxy()->connectionSheet()), QStringList());
        QCOMPARE(f.proxy()->connectionSheet()->findChild<QWidget*>(u"passwordField"_s)->accessibleName(),
                 u"Password"_s);
        f.proxy()->connectionSheet()->reject();
        QTRY_VERIFY(!f.proxy()->connectionSheet());

        f.proxy()->askToDeleteHost(*f.storeHost(1));
        QTRY_VERIFY(f.proxy()->deleteConfirmation());
        QCOMPARE(unnamedControls(f.proxy()->deleteConfirmation()), QStringList());
        f.proxy()->deleteConfirmation()->reject();
        QTRY_VERIFY(!f.proxy()->deleteConfirmation());

        // The last dialog may stay open, as nothing follows that needs the window's focus.
        f.store()->setError(u"Failed."_s);
        QTRY_VERIFY(f.proxy()->errorAlert());
        QCOMPARE(unnamedControls(f.proxy()->errorAlert()), QStringList());
    }

    void statusIsNeverShownByColourAlone()
    {
        WindowFixture f(sampleHosts());
        QVERIFY(f.exposed);
        // The table's status column and the inspector say it in words.
        QCOMPARE(f.column(3), QStringList({ u"Enabled"_s, u"Disabled"_s, u"Enabled"_s }));
        f.window->setSelectedID(2);
        QCOMPARE(f.text("inspectorStatus"), u"Disabled"_s);
        // An error says that it is one, for the eye (the triangle) and for assistive technology.
        ErrorLabel error;
        error.setText(u"The server returned HTTP 500."_s);
        auto* errorText = error.findChild<QLabel*>(u"errorText"_s);
        QVERIFY(errorText);
        // The spoken name carries the "Error: " prefix while the visible text stays without it, so
        // both are compared.
        QCOMPARE(accessibleName(errorText), u"Error: The server returned HTTP 500."_s);
        QCOMPARE(errorText->text(), u"The server returned HTTP 500."_s);
    }
};

// Supplies main() with a QApplication and runs the tests. The moc output is included after it
// because the class with Q_OBJECT is defined in a source file, not a header.
QTEST_MAIN(KeyboardTest)
#include "tst_keyboard.moc"
