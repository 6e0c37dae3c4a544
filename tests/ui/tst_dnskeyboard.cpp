// The DNS page and its two sheets used with the keyboard alone: the Tab order through the page, the
// record editor and the connection sheet, the table's Return and Delete keys, Escape on the sheets, the
// accessible names of every control that takes focus, and the DNS column widths kept in the settings store.

#include "dns/dnsrecordeditor.h"
#include "dns/dnsrecordtablemodel.h"
#include "dns/unificonnectionsheet.h"
#include "dns/unifidnsview.h"
#include "dnsfixtures.h"
#include "fakegateway.h"
#include "unifi/unifistore.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

using namespace norvane;
using namespace norvane::test;

// Drives the DNS view with synthesized key presses and checks where focus lands, which sheet is
// open and what the store holds. A test first builds a Settings with three stored demo records,
// then a Page that puts a store and a view over it; presses mostly go to whichever widget has
// focus at that moment. The walk and row selection helpers check as they go, and a failed check
// leaves only the helper, so tests call them through WALK and SELECT_ROW, which end the test too.
// Tests that need a busy store connect it to a FakeGateway and hold its replies. The later tests
// resize table columns, feed in stored header states and mark translated texts.
Q_DECLARE_METATYPE(norvane::DNSRecordKind)

namespace {

// The tests lean on this exact set: an A record that sorts first by domain, an MX record with its
// own menu text, and a record of a type that Return does not open. Adding or reordering records
// changes row numbers, the "[3 records]" text and the comparisons with the whole list.
const QList<DNSRecord> sampleRecords{
    aRecord(QStringLiteral("a"), QStringLiteral("alpha.home.arpa"), QStringLiteral("10.0.0.1")),
    mxRecord(QStringLiteral("mx"), QStringLiteral("beta.home.arpa"), QStringLiteral("mail.home.arpa"), 5),
    record(QStringLiteral("wild"), QStringLiteral("WILDCARD_RECORD"), QStringLiteral("gamma.home.arpa")),
};

// The settings file the pages of one test share, as the window's settings outlive its pages.
struct Settings
{
    Settings()
        : settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
    {
        // Stored before any Page exists, because the store takes its demo records from the
        // settings it is built on.
        settings.setValue(QStringLiteral("demoDNSRecords"), DNSRecord::listToJson(sampleRecords));
    }
    // Declared before settings, since members are built in this order and the file path comes from
    // dir. On destruction the QSettings goes first and can still write its file before the
    // directory is removed.
    QTemporaryDir dir;
    QSettings settings;
};

// One page in its own window over a store on the given settings.
struct Page
{
    // The store gets the settings in either case; keepColumns decides only whether the view gets
    // them too, so a page without it shows the default column widths. Tests declare Settings
    // before Page, so page and store are gone before the QSettings they were given.
    explicit Page(QSettings* settings, bool keepColumns = false)
    {
        store = std::make_unique<UniFiStore>(settings);
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new UniFiDNSView(store.get(), window.get());
        if (keepColumns)
            view->setViewSettings(settings);
        layout->addWidget(view);
        // At this width a Domain column of 280 fits beside the 265 pixels of fixed columns and the
        // 150 that Value keeps, 695 in all. A much narrower window would cut short the drag in
        // columnWidthsSurviveRebuild.
        window->resize(900, 600);
        window->show();
        window->activateWindow();
    }
    ~Page()
    {
        // The page and its sheets go before the store they read.
        window.reset();
    }

    // Looks through all descendants of the view by object name and gives null when the name or the
    // type does not match. Callers use the result unchecked, so renaming a widget in the view
    // crashes a test rather than failing it neatly.
    template <typename T> T* child(const char* name) const { return view->findChild<T*>(QLatin1StringView(name)); }
    QTableView* table() const { return child<QTableView>("dnsRecordTable"); }
    QHeaderView* columns() const { return table()->horizontalHeader(); }
    // Searches the model the table shows, so the result is the row in the current sort order, not
    // the position in the store. It compares the displayed text and gives the first match, or -1
    // when there is none.
    int rowOfDomain(const QString& domain) const
    {
        for (int row = 0; row < table()->model()->rowCount(); ++row) {
            if (table()->model()->index(row, DNSRecordTableModel::DomainColumn).data().toString() == domain)
                return row;
        }
        return -1;
    }
    // Focuses the table with Tab from the site picker and moves to a row with the arrow keys.
    void selectRowByKeyboard(const QString& domain) const
    {
        child<QComboBox>("dnsSitePicker")->setFocus();
        // The first Tab lands on the connection button and the second on the table, the same order
        // pageTabOrder checks. A new control in the header would need one more press here.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), table());
        // Focus arrives on the first row without choosing it: Space chooses it, the arrows move on.
        QTest::keyClick(table(), Qt::Key_Home);
        QTest::keyClick(table(), Qt::Key_Space);
        const int row = rowOfDomain(domain);
        QVERIFY(row >= 0);
        // Home has put the current row at 0, so the row number is also the number of Down presses:
        // with the sample records sorted by domain, beta takes one and gamma two.
        for (int i = 0; i < row; ++i)
            QTest::keyClick(table(), Qt::Key_Down);
        // An empty record stands in when nothing is selected, so the comparison fails with a
        // readable message instead of reading an empty optional.
        QCOMPARE(view->selectedRecord().value_or(DNSRecord()).domainName(), domain);
    }

    // After a dialog has closed the offscreen platform activates no window by itself.
    bool backToPage() const
    {
        // Also requires that focus has returned to the table by itself, because the next key press
        // in the test is meant for the table and the selection it still has.
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get()) && QApplication::focusWidget() == table();
    }

    std::unique_ptr<UniFiStore> store;
    std::unique_ptr<QWidget> window;
    // Owned by window as a child widget, so it dangles once window is reset.
    UniFiDNSView* view = nullptr;
};

// Stops the test when a helper's check failed.
#define SELECT_ROW(page, domain)                                                                                       \
    do {                                                                                                               \
        (page).selectRowByKeyboard(domain);                                                                            \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)
// Takes variable arguments because the commas inside a braced list of stops would otherwise split
// it into several macro arguments. The return leaves the calling function, so the macro fits only
// functions that return void.
#define WALK(...)                                                                                                      \
    do {                                                                                                               \
        walk(__VA_ARGS__);                                                                                             \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

// The "(none)" text lets a failed comparison tell lost focus from a focused widget that has no
// object name, which gives an empty string.
QString nameOf(QWidget* widget)
{
    return widget ? widget->objectName() : QStringLiteral("(none)");
}

// Presses Tab (or Shift+Tab) once per expected stop and checks where focus lands each time.
void walk(const QStringList& stops, bool backwards = false)
{
    // The list leaves out the widget that has focus at the start. A walk round a closed loop
    // therefore ends with the starting widget's name.
    for (const QString& expected : stops) {
        // The focus widget is asked for anew at each press, since the press before has moved it.
        // Qt treats Tab with Shift as a step backwards.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(nameOf(QApplication::focusWidget()), expected);
    }
}

// Moves focus with Tab until it is on the widget (a dialog's button box has an order of its own).
bool tabTo(QWidget* target)
{
    // The limit of 12 presses ends the search when the target cannot be reached, for example
    // because it is disabled. Nothing is pressed if focus is already there.
    for (int i = 0; i < 12 && QApplication::focusWidget() != target; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    return QApplication::focusWidget() == target;
}

// Asks the accessibility interface, which also counts names Qt derives itself, such as a button's
// text. QWidget::accessibleName() would give only a name that was set explicitly. A widget without
// an interface gives an empty name and so counts as unnamed.
QString accessibleName(QWidget* widget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// Every widget under root that Tab can reach must tell a screen reader what it is.
QStringList unnamedControls(QWidget* root)
{
    QStringList unnamed;
    // The search covers hidden and disabled children as well, but not root itself.
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        // Tests the Tab bit instead of comparing policies: StrongFocus and WheelFocus contain it
        // and are checked, while ClickFocus and NoFocus lack it and are passed over.
        if ((widget->focusPolicy() & Qt::TabFocus) && accessibleName(widget).trimmed().isEmpty())
            unnamed << QStringLiteral("%1 (%2)").arg(nameOf(widget),
                                                     QLatin1StringView(widget->metaObject()->className()));
    }
    return unnamed;
}

// The JSON for an enabled A record as the fake gateway stores it. Tests add it to a site before
// connecting, so the store has a record to load.
QJsonObject aPolicy(const QString& domain, const QString& address)
{
    return QJsonObject{ { QStringLiteral("type"), QStringLiteral("A_RECORD") },
                        { QStringLiteral("enabled"), true },
                        { QStringLiteral("domain"), domain },
                        { QStringLiteral("ipv4Address"), address },
                        { QStringLiteral("ttlSeconds"), 3600 } };
}

} // namespace

class TestDNSKeyboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pageTabOrder();
    // Qt Test calls a slot whose name ends in _data first and then runs the test of the same name
    // once per row it added. The two names have to be changed together.
    void returnEditsSelectedRecord_data();
    void returnEditsSelectedRecord();
    void returnIgnoresRecordOfUnknownType();
    void deleteKeyAsksToDelete_data();
    void deleteKeyAsksToDelete();
    void menuKeyOpensSelectedRowMenu();
    void tableKeysWaitWhileBusy();
    void editorTabOrder_data();
    void editorTabOrder();
    void editorAddsRecordFromKeyboard();
    void editorEscapeWaitsWhileBusy();
    void connectionSheetByKeyboard();
    void everyControlHasAnAccessibleName();
    void valueFieldNameFollowsKind_data();
    void valueFieldNameFollowsKind();
    void errorIsMoreThanColour();
    void everyTextIsTranslatable();
    void columnWidthsSurviveRebuild();
    void domainWidthKeepsItsLimits();
    void unusableStoredColumnsGiveDefaults_data();
    void unusableStoredColumnsGiveDefaults();
};

void TestDNSKeyboard::pageTabOrder()
{
    Settings s;
    Page page(&s.settings);
    QVERIFY(QTest::qWaitForWindowActive(page.window.get()));
    page.child<QComboBox>("dnsSitePicker")->setFocus();
    // Forwards through the header and the table; Tab leaves the table instead of walking its cells.
    WALK({ QStringLiteral("dnsConnectionButton"), QStringLiteral("dnsRecordTable"), QStringLiteral("dnsSitePicker") });
    // The forward walk has come back to the site picker, so the backward one starts there and goes
    // to the table first.
    WALK({ QStringLiteral("dnsRecordTable"), QStringLiteral("dnsConnectionButton"), QStringLiteral("dnsSitePicker") },
         true);
}

void TestDNSKeyboard::returnEditsSelectedRecord_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

void TestDNSKeyboard::returnEditsSelectedRecord()
{
    QFETCH(int, key);
    Settings s;
    Page page(&s.settings);
    QVERIFY(QTest::qWaitForWindowActive(page.window.get()));
    SELECT_ROW(page, QStringLiteral("beta.home.arpa"));

    // The Enter key of the number pad arrives with the keypad modifier, so the test sends it that
    // way. A handler that accepted only unmodified keys would pass with Return and fail here.
    QTest::keyClick(page.table(), Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    // A QPointer becomes null when the sheet is destroyed, and that is how the tests see that it
    // has closed. A plain pointer would dangle after Escape.
    QPointer<DNSRecordEditor> editor = page.view->editor();
    QVERIFY(editor);
    QVERIFY(!editor->isNew());
    QVERIFY(!page.view->isCreating());
    QCOMPARE(editor->kind(), DNSRecordKind::mx);
    QCOMPARE(editor->findChild<QLineEdit*>(QStringLiteral("dnsEditorDomain"))->text(),
             QStringLiteral("beta.home.arpa"));

    // Escape closes the sheet and nothing changes.
    QTRY_VERIFY(editor->isActiveWindow());
    // Sent only once the sheet's window is active, as until then the focus widget may still be the
    // table behind it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!editor);
    // Compares whole records and their order, so a silent change to a field would show as well as
    // a lost record.
    QCOMPARE(page.store->records(), sampleRecords);
}

void TestDNSKeyboard::returnIgnoresRecordOfUnknownType()
{
    Settings s;
    Page page(&s.settings);
    QVERIFY(QTest::qWaitForWindowActive(page.window.get()));
    // The record has the type WILDCARD_RECORD. It can be selected like the others, but Return must
    // open no editor for it.
    SELECT_ROW(page, QStringLiteral("gamma.home.arpa"));
    QTest::keyClick(page.table(), Qt::Key_Return);
    QVERIFY(!page.view->editor());
    // Return is the table's: it does not travel on to the window.
    QCOMPARE(QApplication::focusWidget(), page.table());
}

void TestDNSKeyboard::deleteKeyAsksToDelete_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("domain");
    QTest::newRow("Delete") << int(Qt::Key_Delete) << QStringLiteral("alpha.home.arpa");
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << QStringLiteral("beta.home.arpa");
    // A record the editor cannot open can still be deleted.
    QTest::newRow("unknown type") << int(Qt::Key_Delete) << QStringLiteral("gamma.home.arpa");
}

// Runs through the confirmation twice, first refusing and then accepting. The row is selected only
// once, so the second round also shows that the selection outlives a refused deletion.
void TestDNSKeyboard::deleteKeyAsksToDelete()
{
    QFETCH(int, key);
    QFETCH(QString, domain);
    Settings s;
    Page page(&s.settings);
    QVERIFY(QTest::qWaitForWindowActive(page.window.get()));
    SELECT_ROW(page, domain);

    // Escape on the confirmation keeps the record.
    QTest::keyClick(page.table(), Qt::Key(key));
    QPointer<QMessageBox> confirmation = page.view->deleteConfirmation();
    QVERIFY(confirmation);
    QCOMPARE(confirmation->text(), QStringLiteral("Delete ") + domain + QStringLiteral("?"));
    QTRY_VERIFY(confirmation->isActiveWindow());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!confirmation);
    QCOMPARE(page.store->records().size(), sampleRecords.size());

    // Again, then Tab to the destructive button and press it.
    QVERIFY(page.backToPage());
    QTest::keyClick(page.table(), Qt::Key(key));
    confirmation = page.view->deleteConfirmation();
    QVERIFY(confirmation);
    QTRY_VERIFY(confirmation->isActiveWindow());
    // Fails when the button cannot be reached by Tab, and also when no button has that name, since
    // focus then never matches the null target.
    QVERIFY(tabTo(confirmation->findChild<QPushButton*>(QStringLiteral("dnsConfirmDeleteButton"))));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTRY_VERIFY(!confirmation);
    // Waits for the count to drop from 3 to 2, as the confirmation may be gone before the store
    // has finished the deletion.
    QTRY_COMPARE(page.store->records().size(), sampleRecords.size() - 1);
    QCOMPARE(page.rowOfDomain(domain), -1);
}

void TestDNSKeyboard::menuKeyOpensSelectedRowMenu()
{
    Settings s;
    Page page(&s.settings);
    QVERIFY(QTest::qWaitForWindowActive(page.window.get()));
    SELECT_ROW(page, QStringLiteral("beta.home.arpa"));
    // The rectangle is in viewport coordinates and covers only the cell in column 0. It has to be
    // mapped through the viewport below, because the table's own origin lies above the header.
    const QRect row
        = page.table()->visualRect(page.table()->model()->index(page.rowOfDomain(QStringLiteral("beta.home.arpa")), 0));
    // What the X11 platform makes of the menu key: a keyboard context menu event for the focus widget,
    // at the pointer (here over the header, away from the row).
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(2, 2), page.table()->mapToGlobal(QPoint(2, 2)));
    // The view must open the menu without blocking: sendEvent has to return while the menu is
    // still there, or the checks after it would not run until it had closed.
    QApplication::sendEvent(page.table(), &event);
    QPointer<QMenu> menu = page.child<QMenu>("dnsContextMenu");
    QVERIFY(menu);
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("Edit MX Record…"));
    // Beside the selected row, wherever the pointer may be.
    QVERIFY(QRect(page.table()->viewport()->mapToGlobal(row.topLeft()), row.size()).contains(menu->pos()));
    QTRY_VERIFY(menu->isVisible());
    // A menu just opened has no highlighted entry, so one Down reaches the first, the edit entry
    // checked above, and Return triggers it.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(page.view->editor());
    QCOMPARE(page.view->editor()->kind(), DNSRecordKind::mx);
}

// Holds back a reload to keep the store busy, shows that Return and Delete open nothing, then
// releases the reply and presses Return again. The last press proves that the keys were ignored
// because of the busy state and not because the selection was lost.
void TestDNSKeyboard::tableKeysWaitWhileBusy()
{
    test::FakeGateway gateway;
    QVERIFY(gateway.start());
    const QString home = gateway.addSite(QStringLiteral("Home"));
    gateway.addPolicy(home, aPolicy(QStringLiteral("nas.home.arpa"), QStringLiteral("10.0.0.2")));
    Settings s;
    Page page(&s.settings);
    QVERIFY(QTest::qWaitForWindowActive(page.window.get()));
    // Runs the event loop until the connection attempt has finished. Holding starts only after
    // this, or the wait would not end.
    QCoro::waitFor(page.store->connect(gateway.baseURL(), gateway.apiKey(), true, false));
    SELECT_ROW(page, QStringLiteral("nas.home.arpa"));

    gateway.setHolding(true);
    QTest::keyClick(page.table(), Qt::Key_R, Qt::ControlModifier);
    QTRY_VERIFY(page.store->isBusy());
    QTest::keyClick(page.table(), Qt::Key_Return);
    QTest::keyClick(page.table(), Qt::Key_Delete);
    QVERIFY(!page.view->editor());
    QVERIFY(!page.view->deleteConfirmation());

    gateway.releaseHeld();
    QTRY_VERIFY(!page.store->isBusy());
    QTest::keyClick(page.table(), Qt::Key_Return);
    QVERIFY(page.view->editor());
}

// Each row lists the stops after Type, in order, and ends on Type so that the walk closes the
// loop. For MX, Priority takes the place of TTL; for SRV, Service and Protocol come before Domain.
// A field added to the editor needs a place in the list of each kind that shows it.
void TestDNSKeyboard::editorTabOrder_data()
{
    QTest::addColumn<DNSRecordKind>("kind");
    QTest::addColumn<QStringList>("stops");
    const QString type = QStringLiteral("dnsEditorType");
    const QString domain = QStringLiteral("dnsEditorDomain");
    const QString value = QStringLiteral("dnsEditorValue");
    const QString enabled = QStringLiteral("dnsEditorEnabled");
    const QString cancel = QStringLiteral("dnsEditorCancel");
    const QString ttl = QStringLiteral("dnsEditorTTL");
    const QString priority = QStringLiteral("dnsEditorPriority");
    // Save stays disabled on an empty new record, so it is no stop; the walk ends back on Type.
    QTest::newRow("A") << DNSRecordKind::a << QStringList{ domain, value, ttl, enabled, cancel, type };
    QTest::newRow("AAAA") << DNSRecordKind::aaaa << QStringList{ domain, value, ttl, enabled, cancel, type };
    QTest::newRow("CNAME") << DNSRecordKind::cname << QStringList{ domain, value, ttl, enabled, cancel, type };
    QTest::newRow("MX") << DNSRecordKind::mx << QStringList{ domain, value, priority, enabled, cancel, type };
    // TXT has a text field of its own in place of the value field that the other kinds use.
    QTest::newRow("TXT") << DNSRecordKind::txt
                         << QStringList{ domain, QStringLiteral("dnsEditorText"), enabled, cancel, type };
    QTest::newRow("SRV")
        << DNSRecordKind::srv
        << QStringList{
               QStringLiteral("dnsEditorService"), QStringLiteral("dnsEditorProtocol"), domain,  value,  priority,
               QStringLiteral("dnsEditorWeight"),  QStringLiteral("dnsEditorPort"),     enabled, cancel, type
           };
    QTest::newRow("Forward") << DNSRecordKind::forwardDomain << QStringList{ domain, value, enabled, cancel, type };
}

void TestDNSKeyboard::editorTabOrder()
{
    QFETCH(DNSRecordKind, kind);
    QFETCH(QStringList, stops);
    Settings s;
    Page page(&s.settings);
    QVERIFY(QTest::qWaitForWindowActive(page.window.get()));
    page.table()->setFocus();
    QTest::keyClick(page.table(), Qt::Key_N, Qt::ControlModifier);
    DNSRecordEditor* editor = page.view->editor();
    QVERIFY(editor);
    QTRY_VERIFY(editor->isActiveWindow());
    // The sheet opens on its first field; the arrow keys choose the kind.
    QCOMPARE(nameOf(QApplication::focusWidget()), QStringLiteral("dnsEditorType"));
    // The enum's number serves as the number of Down presses from the first entry, so
    // DNSRecordKind and the type list must keep the same order. The comparison below catches a
    // mismatch.
    for (int i = 0; i < int(kind); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(editor->kind(), kind);

    WALK(stops);
    QStringList back = stops;
    // Turns the forward list into the backward one. For TXT, reversing gives Type, Cancel,
    // Enabled, Text, Domain; the leading Type is dropped because focus is already there, and Type
    // is added at the end to close the loop.
    std::reverse(back.begin(), back.end());
    back.removeFirst();
    back.append(QStringLiteral("dnsEditorType"));
    WALK(back, true);
}

// Fills in a new A record by typing and Tab alone, with Enabled switched off so that the stored
// record also shows that a value other than the default is carried over.
void TestDNSKeyboard::editorAddsRecordFromKeyboard()
{
    Settings s;
    Page page(&s.settings);
    QVERIFY(QTest::qWaitForWindowActive(page.window.get()));
    page.table()->setFocus();
    QTest::keyClick(page.table(), Qt::Key_N, Qt::ControlModifier);
    QPointer<DNSRecordEditor> editor = page.view->editor();
    QVERIFY(editor);
    QTRY_VERIFY(editor->isActiveWindow());

    WALK({ QStringLiteral("dnsEditorDomain") });
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("keys.home.arpa"));
    WALK({ QStringLiteral("dnsEditorValue") });
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("10.0.0.77"));
    WALK({ QStringLiteral("dnsEditorTTL"), QStringLiteral("dnsEditorEnabled") });
    // Space toggles the box, which is ticked on a new record, so the draft must now be disabled.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(!editor->draft().enabled);
    // The record is valid now: Add has joined the Tab order, after Cancel.
    WALK({ QStringLiteral("dnsEditorCancel"), QStringLiteral("dnsEditorSave"), QStringLiteral("dnsEditorType") });

    // Return is the sheet's default action, wherever focus is in the form.
    WALK({ QStringLiteral("dnsEditorDomain") });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!editor);
    const int row = page.rowOfDomain(QStringLiteral("keys.home.arpa"));
    QVERIFY(row >= 0);
    // The row found above shows that the record exists, so the search result can be dereferenced.
    // The iterators form a valid pair only while both calls to records() refer to the same list.
    const DNSRecord added = *std::find_if(page.store->records().cbegin(), page.store->records().cend(),
                                          [](const DNSRecord& r) { return r.domainName() == u"keys.home.arpa"; });
    QCOMPARE(added.ipv4Address, std::optional<QString>(QStringLiteral("10.0.0.77")));
    QVERIFY(!added.enabled);
}

void TestDNSKeyboard::editorEscapeWaitsWhileBusy()
{
    test::FakeGateway gateway;
    QVERIFY(gateway.start());
    const QString home = gateway.addSite(QStringLiteral("Home"));
    gateway.addPolicy(home, aPolicy(QStringLiteral("nas.home.arpa"), QStringLiteral("10.0.0.2")));
    Settings s;
    Page page(&s.settings);
    QVERIFY(QTest::qWaitForWindowActive(page.window.get()));
    QCoro::waitFor(page.store->connect(gateway.baseURL(), gateway.apiKey(), true, false));
    SELECT_ROW(page, QStringLiteral("nas.home.arpa"));
    QTest::keyClick(page.table(), Qt::Key_Return);
    QPointer<DNSRecordEditor> editor = page.view->editor();
    QVERIFY(editor);
    QTRY_VERIFY(editor->isActiveWindow());
    // For an existing record the sheet opens on Domain, while editorTabOrder finds a new one
    // opening on Type.
    QCOMPARE(nameOf(QApplication::focusWidget()), QStringLiteral("dnsEditorDomain"));
    WALK({ QStringLiteral("dnsEditorValue") });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_3);

    // Set just before Return, so the save request is the one held and the store stays busy until
    // releaseHeld().
    gateway.setHolding(true);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(page.store->isBusy());
    QTest::keyClick(editor, Qt::Key_Escape);
    // The pointer is tested first because it would be null had Escape closed the sheet.
    QVERIFY(editor && editor->isVisible());

    gateway.releaseHeld();
    QTRY_VERIFY(!editor);
    QCOMPARE(page.store->records().first().ipv4Address, std::optional<QString>(QStringLiteral("10.0.0.3")));
}

// Goes through the connection sheet with empty fields, with both fields filled, and while a
// request is running. The typed key is refused on purpose, so the sheet must stay open with an
// error and the store must remain on its demo records.
void TestDNSKeyboard::connectionSheetByKeyboard()
{
    test::FakeGateway gateway;
    QVERIFY(gateway.start());
    gateway.addSite(QStringLiteral("Home"));
    Settings s;
    Page page(&s.settings);
    QVERIFY(QTest::qWaitForWindowActive(page.window.get()));
    page.child<QComboBox>("dnsSitePicker")->setFocus();
    WALK({ QStringLiteral("dnsConnectionButton") });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QPointer<UniFiConnectionSheet> sheet = page.view->connectionSheet();
    QVERIFY(sheet);
    QTRY_VERIFY(sheet->isActiveWindow());

    // Connect waits for an address and a key, so it is no stop until both are typed.
    QCOMPARE(nameOf(QApplication::focusWidget()), QStringLiteral("unifiURLField"));
    // Connect is missing from this list and appears in the next one between Cancel and the address
    // field, because both texts have been typed by then.
    WALK({ QStringLiteral("unifiAPIKeyField"), QStringLiteral("unifiAllowUntrusted"),
           QStringLiteral("unifiForgetButton"), QStringLiteral("unifiCancelButton"), QStringLiteral("unifiURLField") });
    QTest::keyClicks(QApplication::focusWidget(), gateway.baseURL());
    WALK({ QStringLiteral("unifiAPIKeyField") });
    // A key the gateway refuses: nothing reaches the keychain.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("not-the-key"));
    WALK({ QStringLiteral("unifiAllowUntrusted") });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(sheet->findChild<QCheckBox*>(QStringLiteral("unifiAllowUntrusted"))->isChecked());
    WALK({ QStringLiteral("unifiForgetButton"), QStringLiteral("unifiCancelButton"),
           QStringLiteral("unifiConnectButton"), QStringLiteral("unifiURLField") });
    // Focus is on the address field, so going backwards meets Connect first and then Cancel. The
    // next forward walk starts from Cancel and returns to the address field.
    WALK({ QStringLiteral("unifiConnectButton"), QStringLiteral("unifiCancelButton") }, true);

    // Return connects from anywhere in the sheet; Escape waits while the request runs.
    gateway.setHolding(true);
    WALK({ QStringLiteral("unifiConnectButton"), QStringLiteral("unifiURLField") });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(page.store->isBusy());
    QTest::keyClick(sheet, Qt::Key_Escape);
    QVERIFY(sheet && sheet->isVisible());
    gateway.releaseHeld();
    QTRY_VERIFY(!page.store->isBusy());
    QVERIFY(sheet);
    QVERIFY(sheet->error());
    QVERIFY(page.store->isDemo());

    // The same key that was ignored during the request closes the sheet now that the store is
    // idle.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!sheet);
}

void TestDNSKeyboard::everyControlHasAnAccessibleName()
{
    Settings s;
    Page page(&s.settings);
    QVERIFY(QTest::qWaitForWindowActive(page.window.get()));
    QCOMPARE(unnamedControls(page.view), QStringList());

    // The editor, with every field of every kind (hidden rows included).
    SELECT_ROW(page, QStringLiteral("alpha.home.arpa"));
    QTest::keyClick(page.table(), Qt::Key_Return);
    QPointer<DNSRecordEditor> editor = page.view->editor();
    QVERIFY(editor);
    QCOMPARE(unnamedControls(editor), QStringList());
    // These names are those of an A record, which is why alpha is opened: the value field is
    // called "IPv4 Address" only for that kind. The loop reads the explicitly set name, a stricter
    // check than the one in unnamedControls.
    const std::pair<const char*, QString> fields[] = {
        { "dnsEditorType", QStringLiteral("Type") },          { "dnsEditorDomain", QStringLiteral("Domain") },
        { "dnsEditorValue", QStringLiteral("IPv4 Address") }, { "dnsEditorTTL", QStringLiteral("TTL (seconds)") },
        { "dnsEditorEnabled", QStringLiteral("Enabled") },
    };
    for (const auto& [name, expected] : fields)
        QCOMPARE(editor->findChild<QWidget*>(QLatin1StringView(name))->accessibleName(), expected);
    editor->reject();
    QTRY_VERIFY(!editor);

    // The connection sheet.
    QTest::mouseClick(page.child<QPushButton>("dnsConnectionButton"), Qt::LeftButton);
    QPointer<UniFiConnectionSheet> sheet = page.view->connectionSheet();
    QVERIFY(sheet);
    QCOMPARE(unnamedControls(sheet), QStringList());
    sheet->reject();
    QTRY_VERIFY(!sheet);

    // The delete confirmation.
    page.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(page.window.get()));
    // Delete needs the table focused and a row selected. The selection is still the one made for
    // the editor; focus has to be put back because the sheets took it.
    page.table()->setFocus();
    QTest::keyClick(page.table(), Qt::Key_Delete);
    QVERIFY(page.view->deleteConfirmation());
    QCOMPARE(unnamedControls(page.view->deleteConfirmation()), QStringList());

    // What the names say, for the controls whose text alone does not.
    QCOMPARE(page.child<QComboBox>("dnsSitePicker")->accessibleName(), QStringLiteral("Site"));
    QCOMPARE(page.table()->accessibleName(), QStringLiteral("DNS Records"));
    QCOMPARE(page.child<QPushButton>("dnsConnectionButton")->accessibleName(), QStringLiteral("Gateway Connection"));
}

// TXT has no row because that kind does not use the dnsEditorValue field.
void TestDNSKeyboard::valueFieldNameFollowsKind_data()
{
    QTest::addColumn<DNSRecordKind>("kind");
    QTest::addColumn<QString>("name");
    QTest::newRow("A") << DNSRecordKind::a << QStringLiteral("IPv4 Address");
    QTest::newRow("AAAA") << DNSRecordKind::aaaa << QStringLiteral("IPv6 Address");
    QTest::newRow("CNAME") << DNSRecordKind::cname << QStringLiteral("Target Domain");
    QTest::newRow("MX") << DNSRecordKind::mx << QStringLiteral("Mail Server");
    QTest::newRow("SRV") << DNSRecordKind::srv << QStringLiteral("Target Server");
    QTest::newRow("Forward") << DNSRecordKind::forwardDomain << QStringLiteral("DNS Server");
}

void TestDNSKeyboard::valueFieldNameFollowsKind()
{
    QFETCH(DNSRecordKind, kind);
    QFETCH(QString, name);
    Settings s;
    Page page(&s.settings);
    QVERIFY(QTest::qWaitForWindowActive(page.window.get()));
    page.table()->setFocus();
    QTest::keyClick(page.table(), Qt::Key_N, Qt::ControlModifier);
    DNSRecordEditor* editor = page.view->editor();
    QVERIFY(editor);
    // Sets the type directly, as only the naming is under test here. No key is sent to the sheet,
    // so there is no need to wait for its window to become active.
    editor->findChild<QComboBox*>(QStringLiteral("dnsEditorType"))->setCurrentIndex(int(kind));
    QCOMPARE(editor->findChild<QLineEdit*>(QStringLiteral("dnsEditorValue"))->accessibleName(), name);
}

void TestDNSKeyboard::errorIsMoreThanColour()
{
    Settings s;
    Page page(&s.settings);
    QVERIFY(QTest::qWaitForWindowActive(page.window.get()));
    page.table()->setFocus();
    QTest::keyClick(page.table(), Qt::Key_N, Qt::ControlModifier);
    QPointer<DNSRecordEditor> editor = page.view->editor();
    QVERIFY(editor);
    // A duplicate of a stored record: the store refuses it and the sheet shows why.
    QTRY_VERIFY(editor->isActiveWindow());
    WALK({ QStringLiteral("dnsEditorDomain") });
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("alpha.home.arpa"));
    WALK({ QStringLiteral("dnsEditorValue") });
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("10.0.0.1"));
    // The domain and address typed are those of the first sample record, so the form itself is
    // valid and the refusal comes when it is submitted.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(editor->error());

    auto* text = editor->findChild<QLabel*>(QStringLiteral("dnsEditorError"));
    QVERIFY(text->isVisible());
    QCOMPARE(text->text(), *editor->error());
    // The description lets a screen reader announce the text as an error, which colour alone
    // cannot do.
    QCOMPARE(text->accessibleDescription(), QStringLiteral("Error"));
    // The warning symbol stands beside the red text.
    bool symbolShown = false;
    // Accepts any other visible label under the same parent that carries a picture, so the test
    // does not depend on the symbol's name or image.
    for (QLabel* label : text->parentWidget()->findChildren<QLabel*>()) {
        if (label != text && label->isVisible() && !label->pixmap().isNull())
            symbolShown = true;
    }
    QVERIFY(symbolShown);
}

void TestDNSKeyboard::columnWidthsSurviveRebuild()
{
    Settings s;
    int domainWidth = 0;
    {
        // The inner block destroys the first page before the second is built, so the width can
        // reach the second page only through the settings.
        Page page(&s.settings, true);
        QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
        QHeaderView* columns = page.columns();
        QCOMPARE(columns->sectionSize(DNSRecordTableModel::DomainColumn), 220);
        // Drag the border between Domain and Type 60 pixels to the right, as the user does.
        const int border = columns->sectionViewportPosition(DNSRecordTableModel::DomainColumn)
            + columns->sectionSize(DNSRecordTableModel::DomainColumn) - 1;
        const int y = columns->height() / 2;
        // The press lands on the last pixel of Domain, position 0 + 220 - 1 = 219, which the
        // header treats as the border. Moving it by 60 makes the column 280 wide; the intermediate
        // move makes this a real drag.
        QTest::mousePress(columns->viewport(), Qt::LeftButton, {}, QPoint(border, y));
        QTest::mouseMove(columns->viewport(), QPoint(border + 30, y));
        QTest::mouseMove(columns->viewport(), QPoint(border + 60, y));
        QTest::mouseRelease(columns->viewport(), Qt::LeftButton, {}, QPoint(border + 60, y));
        domainWidth = columns->sectionSize(DNSRecordTableModel::DomainColumn);
        QCOMPARE(domainWidth, 280);
        QVERIFY(s.settings.contains(QStringLiteral("columns/dns")));
    }
    s.settings.sync();

    Page again(&s.settings, true);
    QVERIFY(QTest::qWaitForWindowExposed(again.window.get()));
    QHeaderView* columns = again.columns();
    QCOMPARE(columns->sectionSize(DNSRecordTableModel::DomainColumn), domainWidth);
    QCOMPARE(columns->sectionSize(DNSRecordTableModel::TypeColumn), 80);
    QCOMPARE(columns->sectionSize(DNSRecordTableModel::TTLColumn), 85);
    QCOMPARE(columns->sectionSize(DNSRecordTableModel::StatusColumn), 100);
    // Value takes what is left, so the columns fill the table.
    int total = 0;
    for (int c = 0; c < DNSRecordTableModel::ColumnCount; ++c)
        total += columns->sectionSize(c);
    // The other four columns take 280 + 80 + 85 + 100 = 545 pixels, and Value must fill the
    // remainder exactly, with no gap and no horizontal scrolling.
    QCOMPARE(total, again.table()->viewport()->width());

    // A page the window gives no settings to keeps the defaults.
    Page plain(&s.settings);
    // The settings hold 280 by now, so finding 220 shows that a page does not pick up the stored
    // width on its own.
    QCOMPARE(plain.columns()->sectionSize(DNSRecordTableModel::DomainColumn), 220);
}

// Domain may not go below 160, nor grow so far that Value falls below 150. The fixed columns take
// 80 + 85 + 100 = 265, so in a viewport of 900 pixels the widest Domain would be 900 - 150 - 265 =
// 485.
void TestDNSKeyboard::domainWidthKeepsItsLimits()
{
    Settings s;
    Page page(&s.settings, true);
    QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
    QHeaderView* columns = page.columns();
    columns->resizeSection(DNSRecordTableModel::DomainColumn, 100);
    QCOMPARE(columns->sectionSize(DNSRecordTableModel::DomainColumn), 160);
    columns->resizeSection(DNSRecordTableModel::DomainColumn, 5000);
    QCOMPARE(columns->sectionSize(DNSRecordTableModel::ValueColumn), 150);
    QCOMPARE(columns->sectionSize(DNSRecordTableModel::DomainColumn), page.table()->viewport()->width() - 150 - 265);
}

void TestDNSKeyboard::unusableStoredColumnsGiveDefaults_data()
{
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<int>("domainWidth");

    // The array starts with a zero byte, so the length must be passed along: without it QByteArray
    // would stop at once and be empty. Subtracting 1 leaves out the terminator.
    static const char garbage[] = "\x00\xff\x12 not a header state";
    QTest::newRow("garbage") << QByteArray(garbage, sizeof garbage - 1) << 220;
    QTest::newRow("a string") << QByteArray("wide") << 220;

    // Builds a real header state from a throwaway header with the given number of sections, after
    // applying the change. The model is declared first so that it outlives the header using it.
    auto stateOf = [](int sections, const std::function<void(QHeaderView&)>& change) {
        QStandardItemModel model(1, sections);
        QHeaderView header(Qt::Horizontal);
        header.setModel(&model);
        // 170 lies within the allowed range and differs from the default of 220, so a state that
        // is taken when it should be refused shows up as a wrong width.
        for (int c = 0; c < sections; ++c)
            header.resizeSection(c, 170);
        change(header);
        return header.saveState();
    };
    QTest::newRow("another table") << stateOf(3, [](QHeaderView&) {}) << 220;
    QTest::newRow("hidden domain") << stateOf(5, [](QHeaderView& h) { h.hideSection(0); }) << 220;
    // A stored width outside the limits is dropped, not clamped: 90 must give the default 220 and
    // not the minimum 160. The same holds for the huge width in the next row.
    QTest::newRow("too narrow") << stateOf(5, [](QHeaderView& h) { h.resizeSection(0, 90); }) << 220;
    QTest::newRow("absurdly wide") << stateOf(5, [](QHeaderView& h) { h.resizeSection(0, 900000); }) << 220;
    // Only Domain's width is taken: the fixed columns, their order and visibility stay the page's.
    QTest::newRow("other columns changed") << stateOf(5, [](QHeaderView& h) {
        // 260 is the only change expected to survive. The wider Type, the hidden section, the
        // moved section and the sort order are all checked against the page's own values in the
        // test.
        h.resizeSection(0, 260);
        h.resizeSection(1, 300);
        h.hideSection(3);
        h.moveSection(4, 0);
        h.setSortIndicator(2, Qt::DescendingOrder);
    }) << 260;
}

void TestDNSKeyboard::unusableStoredColumnsGiveDefaults()
{
    QFETCH(QByteArray, state);
    QFETCH(int, domainWidth);
    Settings s;
    // Has to be written before the page is built, because the view is given the settings in the
    // Page constructor.
    s.settings.setValue(QStringLiteral("columns/dns"), state);
    Page page(&s.settings, true);
    QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
    QHeaderView* columns = page.columns();
    QCOMPARE(columns->count(), int(DNSRecordTableModel::ColumnCount));
    QCOMPARE(columns->sectionSize(DNSRecordTableModel::DomainColumn), domainWidth);
    QCOMPARE(columns->sectionSize(DNSRecordTableModel::TypeColumn), 80);
    QCOMPARE(columns->sectionSize(DNSRecordTableModel::TTLColumn), 85);
    QCOMPARE(columns->sectionSize(DNSRecordTableModel::StatusColumn), 100);
    // Besides being visible, each column must stand at its own logical position, which fails if a
    // stored move was applied.
    for (int c = 0; c < DNSRecordTableModel::ColumnCount; ++c) {
        QVERIFY(!columns->isSectionHidden(c));
        QCOMPARE(columns->visualIndex(c), c);
    }
    QCOMPARE(columns->sectionResizeMode(DNSRecordTableModel::TypeColumn), QHeaderView::Fixed);
    QCOMPARE(columns->sectionResizeMode(DNSRecordTableModel::ValueColumn), QHeaderView::Stretch);
    QCOMPARE(columns->sortIndicatorSection(), int(DNSRecordTableModel::DomainColumn));
    QCOMPARE(columns->sortIndicatorOrder(), Qt::AscendingOrder);
    // The table still sorts and shows every record.
    QCOMPARE(page.table()->model()->rowCount(), int(sampleRecords.size()));
}

// A translation that marks every text it is asked for: whatever shows unmarked never reached Qt's
// translation functions.
class MarkingTranslator : public QTranslator
{
public:
    // Numbers and names are filled in after the lookup, so the brackets still enclose the finished
    // text, as in "[3 records]".
    QString translate(const char*, const char* source, const char*, int) const override
    {
        return QStringLiteral("[") + QString::fromUtf8(source) + QStringLiteral("]");
    }
    // A QTranslator with nothing loaded reports itself empty, and installTranslator() then returns
    // false. This override makes the installation count.
    bool isEmpty() const override { return false; }
};

// The texts of root and its children that a translation must reach, except those of widgets that show data.
QStringList untranslatedTexts(QWidget* root, const QStringList& dataWidgets)
{
    QStringList texts;
    // Blank texts pass. Others need a bracket at both ends, so a translated part with something
    // untranslated added before or after it is still reported.
    auto check = [&texts](QObject* owner, const QString& what, const QString& text) {
        if (!text.trimmed().isEmpty() && !(text.startsWith(u'[') && text.endsWith(u']')))
            texts << QStringLiteral("%1 %2: %3").arg(owner->objectName(), what, text);
    };
    // findChildren leaves out root itself, whose title and names need checking too.
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        // Skips only the named widget; its children are in the list on their own and are still
        // checked.
        if (dataWidgets.contains(widget->objectName()))
            continue;
        if (widget->isWindow())
            check(widget, QStringLiteral("title"), widget->windowTitle());
        check(widget, QStringLiteral("accessible name"), widget->accessibleName());
        check(widget, QStringLiteral("accessible description"), widget->accessibleDescription());
        check(widget, QStringLiteral("tool tip"), widget->toolTip());
        if (auto* label = qobject_cast<QLabel*>(widget))
            check(label, QStringLiteral("text"), label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            check(button, QStringLiteral("text"), button->text());
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            check(edit, QStringLiteral("placeholder"), edit->placeholderText());
        if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
            check(edit, QStringLiteral("placeholder"), edit->placeholderText());
        for (QAction* action : widget->actions()) {
            check(action, QStringLiteral("action"), action->text());
            check(action, QStringLiteral("action tip"), action->toolTip());
        }
    }
    return texts;
}

void TestDNSKeyboard::everyTextIsTranslatable()
{
    // Installed before the page is built, so that texts set during construction already pass
    // through it.
    MarkingTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    // Runs on any way out of the test, including a failed check, so later tests see unmarked
    // texts. Being declared between the translator and the page, it acts after the page is gone
    // and while the translator still exists.
    auto removeTranslator = qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });

    Settings s;
    Page page(&s.settings);
    QVERIFY(QTest::qWaitForWindowActive(page.window.get()));
    // The site picker lists the gateway's sites; the table's cells are the records.
    QCOMPARE(untranslatedTexts(page.view, { QStringLiteral("dnsSitePicker") }), QStringList());
    auto* model = page.table()->model();
    for (int c = 0; c < model->columnCount(); ++c)
        QVERIFY(model->headerData(c, Qt::Horizontal).toString().startsWith(u'['));
    QCOMPARE(model->index(0, DNSRecordTableModel::StatusColumn).data().toString(), QStringLiteral("[Enabled]"));
    QCOMPARE(model->index(0, DNSRecordTableModel::TTLColumn).data().toString(), QStringLiteral("[3600 s]"));
    QCOMPARE(page.child<QLabel>("dnsRecordCount")->text(), QStringLiteral("[3 records]"));
    // The position is the centre of the first row's cell in viewport coordinates. The menu is only
    // inspected and not shown, and the test deletes it afterwards.
    QMenu* menu = page.view->buildContextMenu(page.table()->visualRect(model->index(0, 0)).center());
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            QVERIFY2(action->text().startsWith(u'['), qPrintable(action->text()));
    }
    delete menu;

    // Every kind's form (the rows of the other kinds are hidden, not gone); the field contents are data.
    page.table()->setFocus();
    QTest::keyClick(page.table(), Qt::Key_N, Qt::ControlModifier);
    QPointer<DNSRecordEditor> editor = page.view->editor();
    QVERIFY(editor);
    // These fields hold values or a list of choices, so their own texts are exempt, including any
    // names or tips set on them.
    const QStringList editorData{ QStringLiteral("dnsEditorSite"), QStringLiteral("dnsEditorType"),
                                  QStringLiteral("dnsEditorPriority"), QStringLiteral("dnsEditorWeight"),
                                  QStringLiteral("dnsEditorTTL") };
    // Seven is the number of kinds, the same as the rows in editorTabOrder_data. A new kind needs
    // a higher bound here, or its form goes unchecked.
    for (int kind = 0; kind < 7; ++kind) {
        editor->findChild<QComboBox*>(QStringLiteral("dnsEditorType"))->setCurrentIndex(kind);
        QCOMPARE(untranslatedTexts(editor, editorData), QStringList());
    }
    editor->reject();
    QTRY_VERIFY(!editor);

    QTest::mouseClick(page.child<QPushButton>("dnsConnectionButton"), Qt::LeftButton);
    QPointer<UniFiConnectionSheet> sheet = page.view->connectionSheet();
    QVERIFY(sheet);
    QCOMPARE(untranslatedTexts(sheet, {}), QStringList());
    // Toggles the box so that the sheet's texts are checked in both of its states.
    sheet->findChild<QCheckBox*>(QStringLiteral("unifiAllowUntrusted"))->click();
    QCOMPARE(untranslatedTexts(sheet, {}), QStringList());
    sheet->reject();
    QTRY_VERIFY(!sheet);

    page.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(page.window.get()));
    page.table()->setFocus();
    // Nothing has been selected in this test yet and Delete acts on the selected record, so Home
    // and Space choose the first row.
    QTest::keyClick(page.table(), Qt::Key_Home);
    QTest::keyClick(page.table(), Qt::Key_Space);
    QTest::keyClick(page.table(), Qt::Key_Delete);
    QVERIFY(page.view->deleteConfirmation());
    // No widget is exempt, so the question naming the record must be one translated text with the
    // domain filled in, not a translated word joined to a name.
    QCOMPARE(untranslatedTexts(page.view->deleteConfirmation(), {}), QStringList());
}

// Supplies main() with a QApplication, which widget tests need. The class is declared in a source
// file, so the generated moc code has to be included after it.
QTEST_MAIN(TestDNSKeyboard)
#include "tst_dnskeyboard.moc"
