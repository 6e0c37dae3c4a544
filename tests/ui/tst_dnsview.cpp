// The DNS page driven through its real widgets: the demo workspace, search, sorting, the columns,
// selection, the context menu, the toolbar group and its shortcuts, the dialogs, and a connected gateway
// with two sites whose requests can be held to watch the busy state.

#include "common/collation.h"
#include "dns/dnsrecordeditor.h"
#include "dns/dnsrecordtablemodel.h"
#include "dns/unificonnectionsheet.h"
#include "dns/unifidnsview.h"
#include "dnsfixtures.h"
#include "fakegateway.h"
#include "translations.h"
#include "unifi/unifistore.h"
#include "widgets/contentunavailableview.h"

#include <QAbstractItemModelTester>
#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>

using namespace norvane;
using namespace norvane::test;

namespace {

// One page in its own window, over a store on a throw-away settings file.
struct Page
{
    // Without an argument the settings key stays unset and the page shows the two demo records. An
    // empty list is something else: it is written to the settings and gives a site with no
    // records, as emptySite() needs.
    explicit Page(std::optional<QList<DNSRecord>> storedRecords = std::nullopt)
    {
        // INI format with an explicit path keeps the tests away from the settings of the user who
        // runs them, and each Page starts from a file that does not exist yet.
        settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        // Written before the store is constructed below, so that the records are in place for
        // whatever the store reads first.
        if (storedRecords)
            settings->setValue(QStringLiteral("demoDNSRecords"), DNSRecord::listToJson(*storedRecords));
        store = std::make_unique<UniFiStore>(settings.get());
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new UniFiDNSView(store.get(), window.get());
        layout->addWidget(view);
        // A known size gives the clicks by position and the column width checks the same room on
        // each run. 900 by 600 leaves space below a handful of rows, which the empty-space test
        // clicks on.
        window->resize(900, 600);
        window->show();
        window->activateWindow();
    }

    // Finds a widget or action by object name at any depth below the view. The result is null for
    // an unknown name, and the helpers below use it unchecked, so renaming an object in the page
    // means renaming it here too.
    template <typename T> T* child(const char* name) const { return view->findChild<T*>(QLatin1StringView(name)); }

    QTableView* table() const { return child<QTableView>("dnsRecordTable"); }
    ContentUnavailableView* emptyState() const { return child<ContentUnavailableView>("dnsEmptyState"); }
    QAction* action(const char* name) const { return child<QAction>(name); }
    QString text(const char* labelName) const { return child<QLabel>(labelName)->text(); }

    // Counts the rows of the model the table shows, after search and sorting. The store's own
    // count is store->records().size(), which a search does not change.
    int rowCount() const { return table()->model()->rowCount(); }
    QString cell(int row, int column) const { return table()->model()->index(row, column).data().toString(); }
    QStringList column(int column) const
    {
        QStringList values;
        for (int row = 0; row < rowCount(); ++row)
            values << cell(row, column);
        return values;
    }
    // Gives the row as currently displayed, or -1 when the domain is not shown. The number goes
    // stale with the next sort, search or change to the records, so look it up again after those.
    int rowOfDomain(const QString& domain) const
    {
        return int(column(DNSRecordTableModel::DomainColumn).indexOf(domain));
    }
    // The point is in viewport coordinates, because visualRect() works in them. Events made from
    // it must therefore go to table()->viewport() and not to the table itself.
    QPoint cellCenter(int row, int column = 0) const
    {
        return table()->visualRect(table()->model()->index(row, column)).center();
    }
    void clickRow(int row) const { QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cellCenter(row)); }
    // Press and release, then the double click, as a mouse sends them; checks that the table saw it.
    void doubleClickRow(int row) const
    {
        // The spy has to exist before the clicks, as it counts only what is emitted during its
        // lifetime. A count of 0 would mean that the clicks missed the row, and a later check that
        // no editor opened would then pass for the wrong reason.
        QSignalSpy doubleClicked(table(), &QAbstractItemView::doubleClicked);
        clickRow(row);
        QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, cellCenter(row));
        // A failure here marks the test as failed but returns only from this helper; the calling
        // test goes on with its next line.
        QCOMPARE(doubleClicked.count(), 1);
    }
    void clickHeader(int column) const
    {
        QHeaderView* header = table()->horizontalHeader();
        // Ten pixels in from the section's left edge lands on the header text and clear of the
        // border, where a press would start a resize instead of a sort. The viewport position
        // already takes horizontal scrolling into account.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
    }
    // Opens the table's context menu at a point of its viewport, as a right click does.
    QMenu* openContextMenu(const QPoint& position) const
    {
        // The event carries both positions: the local one tells which row was hit, the global one
        // is where a menu would appear on the screen.
        QContextMenuEvent event(QContextMenuEvent::Mouse, position, table()->viewport()->mapToGlobal(position));
        // sendEvent() delivers at once, so the menu can be looked up on the next line. This relies
        // on the page popping the menu up without waiting for it to close; a blocking menu would
        // hang the test here.
        QApplication::sendEvent(table()->viewport(), &event);
        return child<QMenu>("dnsContextMenu");
    }

    // The order of these members matters, as they are destroyed from last to first: the window
    // with its view goes before the store, the store before the settings it points to, and the
    // settings before the directory. QSettings writes pending changes when destroyed, so its
    // directory must still exist then.
    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<UniFiStore> store;
    std::unique_ptr<QWidget> window;
    // Not owned here: the window is its parent and deletes it.
    UniFiDNSView* view = nullptr;
};

// A record of a type the page can list but not edit. Its id "wild" is what the selection is
// compared with later.
DNSRecord unknownRecord()
{
    DNSRecord r = record(QStringLiteral("wild"), QStringLiteral("WILDCARD_RECORD"), QStringLiteral("any.home.arpa"));
    r.ttlSeconds = 60;
    return r;
}

// One A record in the JSON form the gateway serves. It carries no id, so the tests find these
// records by domain.
QJsonObject aPolicy(const QString& domain, const QString& address)
{
    return QJsonObject{ { QStringLiteral("type"), QStringLiteral("A_RECORD") },
                        { QStringLiteral("enabled"), true },
                        { QStringLiteral("domain"), domain },
                        { QStringLiteral("ipv4Address"), address },
                        { QStringLiteral("ttlSeconds"), 3600 } };
}

} // namespace

// The count text of the footer: English has a singular.
static QString recordCountText(qsizetype count)
{
    // Zero takes the plural form: 0 gives "0 records", 1 gives "1 record", 2 gives "2 records".
    return count == 1 ? QStringLiteral("1 record") : QString::number(count) + QStringLiteral(" records");
}

// Qt Test runs the private slots in the order of declaration, and a slot named like a test with
// _data appended supplies its rows. The class has no fields: a test that needs a page builds its
// own, so none depends on what an earlier one left behind.
class TestDNSView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // As the application starts: with its English plural forms.
    void initTestCase() { QVERIFY(installTranslations()); }
    void demoPage();
    void modelsStayConsistent();
    void search_data();
    void search();
    void searchFormAgreesWithCollation_data();
    void searchFormAgreesWithCollation();
    void emptySite();
    void oneRecordCount();
    void columns();
    void sortsByClickedColumn();
    void unknownTypeIsListedAndDeletable();
    void contextMenuOnEmptySpaceIsEmpty();
    void editEntriesOpenTheEditor();
    void shortcutOpensNewARecord();
    void shortcutRefreshesCurrentSite();
    void deletingSelectedRecordDisablesEdit();
    void cancelledDeleteKeepsRecord();
    void errorAlertClearsStoreError();
    void resetViewState();
    void connectedGatewayAndSiteChange();
    void busyStoreDisablesRequests();
    void failedDeleteShowsAlert();
};

void TestDNSView::demoPage()
{
    // No records are passed, so this is what a user sees on the first start, before any gateway is
    // connected.
    Page page;
    QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));

    auto* picker = page.child<QComboBox>("dnsSitePicker");
    QCOMPARE(picker->count(), 1);
    QCOMPARE(picker->currentText(), QStringLiteral("Default"));
    QVERIFY(picker->isEnabled());
    QCOMPARE(page.child<QPushButton>("dnsConnectionButton")->text(), QStringLiteral("Connection…"));
    // isVisible() is true only when all parents are shown too. That is why the test waits for the
    // window first; otherwise this check would pass for a hidden window as well.
    QVERIFY(!page.child<QWidget>("dnsBusyIndicator")->isVisible());

    QCOMPARE(page.rowCount(), 2);
    QCOMPARE(page.text("dnsRecordCount"), QStringLiteral("2 records"));
#ifdef Q_OS_MACOS
    QCOMPARE(page.text("dnsFooterStatus"), QStringLiteral("Demo DNS — stored on this Mac"));
#else
    QCOMPARE(page.text("dnsFooterStatus"), QStringLiteral("Demo DNS — stored on this computer"));
#endif
    QVERIFY(!page.emptyState()->isVisible());

    const QList<QAction*> actions = page.view->toolbarActions();
    // The order is part of the contract: refresh, add, edit. The checks below address the actions
    // by index.
    QCOMPARE(actions.size(), 3);
    QCOMPARE(actions[0]->text(), QStringLiteral("Refresh DNS"));
    QCOMPARE(actions[0]->toolTip(), QStringLiteral("Refresh DNS Records (Ctrl+R)"));
    QCOMPARE(actions[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    QCOMPARE(actions[1]->text(), QStringLiteral("Add DNS Record"));
    QCOMPARE(actions[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    QCOMPARE(actions[2]->text(), QStringLiteral("Edit DNS Record"));
    QCOMPARE(actions[2]->shortcut(), QKeySequence(Qt::Key_F2));
    QCOMPARE(actions[2]->toolTip(), QStringLiteral("Edit DNS Record (F2)"));
    // With the window context a shortcut works wherever the focus is inside the window. The
    // shortcut tests count on this when they send their keys to the table.
    for (QAction* action : actions)
        QCOMPARE(action->shortcutContext(), Qt::WindowShortcut);
    QVERIFY(actions[0]->isEnabled());
    QVERIFY(actions[1]->isEnabled());
    QVERIFY(!actions[2]->isEnabled()); // nothing selected

    page.clickRow(0);
    // The click has to reach both the view's selected id and the edit action, which was disabled a
    // moment ago with nothing selected.
    QVERIFY(page.view->selectedID().has_value());
    QVERIFY(actions[2]->isEnabled());

    // Optional output for looking at the page: when the variable names a file, the window is saved
    // there. Unset or empty, it has no effect, and the result of saving does not decide the test.
    const QString shot = QString::fromLocal8Bit(qgetenv("NORVANE_DNS_SCREENSHOT"));
    if (!shot.isEmpty())
        page.window->grab().save(shot);
}

// Checks no cell contents; the point is that both models announce their changes correctly. The
// testers listen to every signal while the page filters, sorts, adds and removes, and they report
// a broken rule as a test failure.
void TestDNSView::modelsStayConsistent()
{
    Page page({ { aRecord(QStringLiteral("1"), QStringLiteral("b.home.arpa"), QStringLiteral("10.0.0.2")),
                  aRecord(QStringLiteral("2"), QStringLiteral("a.home.arpa"), QStringLiteral("10.0.0.1")) } });
    QAbstractItemModel* rows = page.table()->model();
    auto* proxy = qobject_cast<QAbstractProxyModel*>(rows);
    QVERIFY(proxy);
    // The source model and the proxy on top get a tester each, so a failure tells which of the two
    // layers sent wrong signals. Both are attached before the first change, because they compare
    // the state before and after each one.
    QAbstractItemModelTester sourceTester(proxy->sourceModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester rowsTester(rows, QAbstractItemModelTester::FailureReportingMode::QtTest);

    // Only b.home.arpa contains "b.", so one of the two rows is filtered out. The sort click that
    // follows happens while that row is hidden, and clearing the search has to bring it back at
    // the right place.
    page.view->setSearch(QStringLiteral("b."));
    QCOMPARE(page.rowCount(), 1);
    page.clickHeader(DNSRecordTableModel::ValueColumn);
    page.view->setSearch(QString());
    DNSRecord added = aRecord(QStringLiteral("3"), QStringLiteral("c.home.arpa"), QStringLiteral("10.0.0.3"));
    // waitFor() runs the event loop until the coroutine has finished, so the row count can be
    // compared straight away.
    QCoro::waitFor(page.store->save(added, true));
    QCOMPARE(page.rowCount(), 3);
    // first() is the first record in the store's order, which need not be the top row of the
    // table.
    QCoro::waitFor(page.store->deleteRecord(page.store->records().first()));
    QCOMPARE(page.rowCount(), 2);
}

void TestDNSView::search_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("domains");

    // The records are passed in another order than this list. The expected domains are in the
    // page's default order, ascending by domain, so each row of data checks the sorting as well.
    QTest::newRow("empty shows all") << QString()
                                     << QStringList{ QStringLiteral("mail.home.arpa"),
                                                     QStringLiteral("münchen.example"), QStringLiteral("nas.home.arpa"),
                                                     QStringLiteral("photos.home.arpa") };
    QTest::newRow("value fragment") << QStringLiteral("1.24") << QStringList{ QStringLiteral("photos.home.arpa") };
    QTest::newRow("capitals find lower case")
        << QStringLiteral("PHOTOS") << QStringList{ QStringLiteral("photos.home.arpa") };
    QTest::newRow("value of another kind") << QStringLiteral("mx1.") << QStringList{ QStringLiteral("mail.home.arpa") };
    // The record for nas.home.arpa is a CNAME and shows that in its type column, yet only domain
    // and value are searched.
    QTest::newRow("type name is not searched") << QStringLiteral("CNAME") << QStringList{};
    QTest::newRow("ttl is not searched") << QStringLiteral("3600") << QStringList{};
    QTest::newRow("a space is a search") << QStringLiteral(
        " ") << QStringList{ QStringLiteral("mail.home.arpa"), QStringLiteral("münchen.example") };
    QTest::newRow("no match") << QStringLiteral("zzz") << QStringList{};
    QTest::newRow("capitals beyond ASCII")
        << QStringLiteral("MÜNCHEN") << QStringList{ QStringLiteral("münchen.example") };
    // Here the umlaut is a plain u followed by the combining mark U+0308, while the record holds
    // the single character ü. Both spell the same text and must match.
    QTest::newRow("decomposed umlaut") << QStringLiteral("mu\u0308nchen")
                                       << QStringList{ QStringLiteral("münchen.example") };
    // Case is ignored but accents are not: u and ü are different letters to the search.
    QTest::newRow("diacritics count") << QStringLiteral("munchen") << QStringList{};
    // The first record's domain ends in "arpa" and its value begins with "192". If both were
    // joined with a null character into one searched text, this search would hit the seam; it must
    // find nothing.
    QTest::newRow("never across domain and value")
        << QStringLiteral("arpa") + QChar(u'\0') + QStringLiteral("192") << QStringList{};
}

void TestDNSView::search()
{
    QFETCH(QString, search);
    QFETCH(QStringList, domains);
    Page page(
        { { aRecord(QStringLiteral("1"), QStringLiteral("photos.home.arpa"), QStringLiteral("192.168.1.24")),
            cnameRecord(QStringLiteral("2"), QStringLiteral("nas.home.arpa"), QStringLiteral("storage.home.arpa")),
            mxRecord(QStringLiteral("3"), QStringLiteral("mail.home.arpa"), QStringLiteral("mx1.home.arpa"), 10),
            forwardRecord(QStringLiteral("4"), QStringLiteral("münchen.example"), QStringLiteral("10.9.9.9")) } });

    page.view->setSearch(search);
    QCOMPARE(page.view->search(), search);
    // Compares the whole column, so a missing row, an extra row and a wrong order all fail here.
    QCOMPARE(page.column(DNSRecordTableModel::DomainColumn), domains);
    // The footer counts the rows that match, not all four records of the site.
    QCOMPARE(page.text("dnsRecordCount"), recordCountText(domains.size()));
    // isVisibleTo() asks whether the widget would show if the page did. This test does not wait
    // for the window, so plain isVisible() could depend on the window system.
    QCOMPARE(page.emptyState()->isVisibleTo(page.view), domains.isEmpty());
    if (domains.isEmpty()) {
        QCOMPARE(page.emptyState()->title(), QStringLiteral("No DNS Records"));
        // The title is the same as for a site without records; the description is what tells the
        // user that a search hides them.
        QCOMPARE(page.emptyState()->description(), QStringLiteral("No records match your search."));
    }
}

void TestDNSView::searchFormAgreesWithCollation_data()
{
    // There is no column for the expected result. The shared comparison supplies it in the test,
    // so a row may be a match or a mismatch, and a new pair can be added without working out
    // which.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("search");

    QTest::newRow("ASCII capitals") << QStringLiteral("Photos.Home.ARPA") << QStringLiteral("home.arpa");
    QTest::newRow("umlaut capitals") << QStringLiteral("MÜNCHEN") << QStringLiteral("münch");
    QTest::newRow("composed and decomposed") << QStringLiteral("mu\u0308nchen") << QStringLiteral("MÜN");
    QTest::newRow("diacritics differ") << QStringLiteral("münchen") << QStringLiteral("mun");
    QTest::newRow("sharp s") << QStringLiteral("STRASSE") << QStringLiteral("straße");
    QTest::newRow("Greek final sigma") << QStringLiteral("ΟΔΟΣ") << QStringLiteral("οδος");
    QTest::newRow("dotted capital I") << QStringLiteral("İstanbul") << QStringLiteral("istanbul");
    QTest::newRow("arrow value") << QStringLiteral("→ 10.0.0.53") << QStringLiteral("→ 10");
    QTest::newRow("not contained") << QStringLiteral("nas.home.arpa") << QStringLiteral("photos");
}

void TestDNSView::searchFormAgreesWithCollation()
{
    QFETCH(QString, text);
    QFETCH(QString, search);
    // The page folds each text once for speed; it must find exactly what the shared rule finds.
    QCOMPARE(caseInsensitiveSearchForm(text).contains(caseInsensitiveSearchForm(search)),
             localizedCaseInsensitiveContains(text, search));
}

void TestDNSView::emptySite()
{
    // A list that is present but empty. Leaving out the argument would give the two demo records
    // instead.
    Page page(QList<DNSRecord>{});
    QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
    QCOMPARE(page.rowCount(), 0);
    QVERIFY(page.emptyState()->isVisible());
    QCOMPARE(page.emptyState()->title(), QStringLiteral("No DNS Records"));
    QCOMPARE(page.emptyState()->description(), QStringLiteral("Add a DNS record for the selected site."));
    // The plural form is also used for zero.
    QCOMPARE(page.text("dnsRecordCount"), QStringLiteral("0 records"));

    // The placeholder goes as soon as there is a row.
    QCoro::waitFor(page.store->save(
        aRecord(QStringLiteral("x"), QStringLiteral("new.home.arpa"), QStringLiteral("10.0.0.9")), true));
    // No retry is needed: save() has finished when waitFor() returns, and the page must have
    // followed the store by then.
    QVERIFY(!page.emptyState()->isVisible());
    QCOMPARE(page.text("dnsRecordCount"), QStringLiteral("1 record"));
}

void TestDNSView::oneRecordCount()
{
    // The record is there from the start. emptySite() reaches the same text by adding one, so the
    // two cover the first display and the update.
    Page page({ { aRecord(QStringLiteral("1"), QStringLiteral("one.home.arpa"), QStringLiteral("10.0.0.1")) } });
    QCOMPARE(page.text("dnsRecordCount"), QStringLiteral("1 record"));
}

void TestDNSView::columns()
{
    // The domains start with a, b and c, so with the default sort by domain these records are rows
    // 0, 1 and 2, which the cell checks below rely on.
    DNSRecord withTTL = aRecord(QStringLiteral("1"), QStringLiteral("a.home.arpa"), QStringLiteral("10.0.0.1"));
    DNSRecord noTTL = mxRecord(QStringLiteral("2"), QStringLiteral("b.home.arpa"), QStringLiteral("mx.home.arpa"), 5);
    noTTL.enabled = false;
    DNSRecord forward = forwardRecord(QStringLiteral("3"), QStringLiteral("c.home.arpa"), QStringLiteral("10.0.0.53"));
    Page page({ { withTTL, noTTL, forward } });

    QAbstractItemModel* model = page.table()->model();
    const QStringList titles{ QStringLiteral("Domain"), QStringLiteral("Type"), QStringLiteral("Value"),
                              QStringLiteral("TTL"), QStringLiteral("Status") };
    QCOMPARE(model->columnCount(), 5);
    for (int c = 0; c < 5; ++c)
        QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), titles[c]);

    QCOMPARE(page.column(DNSRecordTableModel::TypeColumn),
             (QStringList{ QStringLiteral("A"), QStringLiteral("MX"), QStringLiteral("Forward") }));
    // The value column puts the type's extra detail into the text: the priority 5 in front of the
    // mail host, and an arrow in front of the server of a forward record. A plain address stays as
    // it is.
    QCOMPARE(
        page.column(DNSRecordTableModel::ValueColumn),
        (QStringList{ QStringLiteral("10.0.0.1"), QStringLiteral("5 mx.home.arpa"), QStringLiteral("→ 10.0.0.53") }));
    QCOMPARE(page.cell(0, DNSRecordTableModel::TTLColumn), QStringLiteral("3600 s"));
    // A record without a TTL shows a dash, so it cannot be taken for a TTL of zero.
    QCOMPARE(page.cell(1, DNSRecordTableModel::TTLColumn), QStringLiteral("—"));
    QCOMPARE(page.cell(0, DNSRecordTableModel::StatusColumn), QStringLiteral("Enabled"));
    QCOMPARE(page.cell(1, DNSRecordTableModel::StatusColumn), QStringLiteral("Disabled"));
    const QIcon enabledIcon
        = model->index(0, DNSRecordTableModel::StatusColumn).data(Qt::DecorationRole).value<QIcon>();
    const QIcon disabledIcon
        = model->index(1, DNSRecordTableModel::StatusColumn).data(Qt::DecorationRole).value<QIcon>();
    QVERIFY(!enabledIcon.isNull());
    QVERIFY(!disabledIcon.isNull());
    // Equal cache keys would mean that both states share one icon, and the check for non-null
    // icons alone would not notice that.
    QVERIFY(enabledIcon.cacheKey() != disabledIcon.cacheKey());

    QHeaderView* header = page.table()->horizontalHeader();
    // These three take 80 + 85 + 100 = 265 of the window's 900 pixels. That leaves ample room for
    // Domain and Value, which are only held to their minimum of 160 and 150.
    QCOMPARE(header->sectionSize(DNSRecordTableModel::TypeColumn), 80);
    QCOMPARE(header->sectionSize(DNSRecordTableModel::TTLColumn), 85);
    QCOMPARE(header->sectionSize(DNSRecordTableModel::StatusColumn), 100);
    QVERIFY(header->sectionSize(DNSRecordTableModel::DomainColumn) >= 160);
    QVERIFY(header->sectionSize(DNSRecordTableModel::ValueColumn) >= 150);
}

void TestDNSView::sortsByClickedColumn()
{
    // The names are chosen to expose a plain character comparison. It would put Host2 before alpha
    // because of the capital, and host10 before host9 because 1 comes before 9.
    Page page({ { cnameRecord(QStringLiteral("1"), QStringLiteral("host10.home.arpa"), QStringLiteral("b.home.arpa")),
                  aRecord(QStringLiteral("2"), QStringLiteral("Host2.home.arpa"), QStringLiteral("10.0.0.30")),
                  mxRecord(QStringLiteral("3"), QStringLiteral("host9.home.arpa"), QStringLiteral("a.home.arpa"), 1),
                  aRecord(QStringLiteral("4"), QStringLiteral("alpha.home.arpa"), QStringLiteral("10.0.0.4")) } });
    QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
    const QStringList ascending{ QStringLiteral("alpha.home.arpa"), QStringLiteral("Host2.home.arpa"),
                                 QStringLiteral("host9.home.arpa"), QStringLiteral("host10.home.arpa") };
    QHeaderView* header = page.table()->horizontalHeader();

    // Domain ascending at first: case-insensitive, numbers by value.
    QCOMPARE(page.column(DNSRecordTableModel::DomainColumn), ascending);
    // QCOMPARE wants both sides to have the same type, hence the cast of the enumerator to int.
    QCOMPARE(header->sortIndicatorSection(), int(DNSRecordTableModel::DomainColumn));
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);

    // A click on the column that already leads turns its direction around.
    page.clickHeader(DNSRecordTableModel::DomainColumn);
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    QCOMPARE(page.column(DNSRecordTableModel::DomainColumn), descending);

    // TTL and Status do not sort; the order and the indicator stay.
    page.clickHeader(DNSRecordTableModel::TTLColumn);
    // Two clicks, one on each of these columns, so neither may change anything. The domain column
    // must still read in descending order afterwards.
    page.clickHeader(DNSRecordTableModel::StatusColumn);
    QCOMPARE(page.column(DNSRecordTableModel::DomainColumn), descending);
    QCOMPARE(header->sortIndicatorSection(), int(DNSRecordTableModel::DomainColumn));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);

    // A new column starts ascending and leads; the earlier key breaks its ties (the store has Host2 first),
    // also after the store publishes a new list.
    page.clickHeader(DNSRecordTableModel::DomainColumn);
    QCOMPARE(page.column(DNSRecordTableModel::DomainColumn), ascending);
    // The click before this one set Domain back to ascending. It is now the second key, so the two
    // A records must come as alpha, then Host2.
    page.clickHeader(DNSRecordTableModel::TypeColumn);
    QCOMPARE(header->sortIndicatorSection(), int(DNSRecordTableModel::TypeColumn));
    QCOMPARE(page.column(DNSRecordTableModel::TypeColumn),
             (QStringList{ QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("CNAME"), QStringLiteral("MX") }));
    QCOMPARE(page.column(DNSRecordTableModel::DomainColumn).mid(0, 2),
             (QStringList{ QStringLiteral("alpha.home.arpa"), QStringLiteral("Host2.home.arpa") }));
    // The new record is also of type A and belongs between the two others by domain. Finding it
    // there shows that both sort keys are applied again to the changed list.
    QCoro::waitFor(page.store->save(
        aRecord(QStringLiteral("5"), QStringLiteral("Beta.home.arpa"), QStringLiteral("10.0.0.5")), true));
    QCOMPARE(page.column(DNSRecordTableModel::DomainColumn).mid(0, 3),
             (QStringList{ QStringLiteral("alpha.home.arpa"), QStringLiteral("Beta.home.arpa"),
                           QStringLiteral("Host2.home.arpa") }));
    // Takes Beta out again, relying on the store keeping a newly added record at its end. The
    // value column below expects four rows, without 10.0.0.5.
    QCoro::waitFor(page.store->deleteRecord(page.store->records().last()));

    page.clickHeader(DNSRecordTableModel::ValueColumn);
    QCOMPARE(page.column(DNSRecordTableModel::ValueColumn),
             (QStringList{ QStringLiteral("1 a.home.arpa"), QStringLiteral("10.0.0.4"), QStringLiteral("10.0.0.30"),
                           QStringLiteral("b.home.arpa") }));

    // The selection follows its record through re-sorting.
    page.clickRow(page.rowOfDomain(QStringLiteral("host9.home.arpa")));
    page.clickHeader(DNSRecordTableModel::DomainColumn);
    QCOMPARE(page.view->selectedID(), std::optional<QString>(QStringLiteral("3")));
    // The view's id and the table's highlight are checked separately, since one could be right
    // while the other is on a wrong row.
    const QModelIndexList selected = page.table()->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().data().toString(), QStringLiteral("host9.home.arpa"));
}

void TestDNSView::unknownTypeIsListedAndDeletable()
{
    Page page({ { aRecord(QStringLiteral("1"), QStringLiteral("a.home.arpa"), QStringLiteral("10.0.0.1")),
                  unknownRecord() } });
    QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
    const int row = page.rowOfDomain(QStringLiteral("any.home.arpa"));
    QVERIFY(row >= 0);
    // The type is displayed without its _RECORD ending even though the page has no name of its own
    // for it.
    QCOMPARE(page.cell(row, DNSRecordTableModel::TypeColumn), QStringLiteral("WILDCARD"));
    QCOMPARE(page.cell(row, DNSRecordTableModel::ValueColumn), QStringLiteral("See UniFi Network"));

    page.clickRow(row);
    QCOMPARE(page.view->selectedID(), std::optional<QString>(QStringLiteral("wild")));
    QVERIFY(!page.action("dnsEditAction")->isEnabled());
    // Goes past the toolbar button on purpose: even when triggered from code, the disabled action
    // must not open an editor.
    page.action("dnsEditAction")->trigger();
    QVERIFY(!page.view->editor());

    // The double click is another way into the editor. The helper has already made sure that the
    // table received it, so a missing editor means that the page refused.
    page.doubleClickRow(row);
    QVERIFY(!page.view->editor());

    QMenu* menu = page.openContextMenu(page.cellCenter(row));
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    const QList<QAction*> entries = menu->actions();
    // Edit, Copy, a separator and Delete. Indexes 0 and 3 are used for edit and delete in
    // busyStoreDisablesRequests() as well.
    QCOMPARE(entries.size(), 4);
    QCOMPARE(entries[0]->text(), QStringLiteral("Edit WILDCARD Record…"));
    QVERIFY(!entries[0]->isEnabled());
    QCOMPARE(entries[1]->text(), QStringLiteral("Copy"));
    QVERIFY(entries[2]->isSeparator());
    QCOMPARE(entries[3]->text(), QStringLiteral("Delete Record…"));
    QVERIFY(entries[3]->isEnabled());
    // Triggered while the menu is still open, as the entries belong to the menu. The menu is
    // closed only after the last use of them.
    entries[3]->trigger();
    menu->close();

    QMessageBox* confirmation = page.view->deleteConfirmation();
    QVERIFY(confirmation);
    QTRY_VERIFY(confirmation->isVisible());
    QCOMPARE(confirmation->text(), QStringLiteral("Delete any.home.arpa?"));
    QCOMPARE(confirmation->informativeText(),
             QStringLiteral("Devices using this gateway for DNS may no longer resolve this domain."));
    // Found by object name, so the check of its wording below is a check of its own and does not
    // decide which button is clicked.
    auto* remove = confirmation->findChild<QPushButton*>(QStringLiteral("dnsConfirmDeleteButton"));
    QCOMPARE(remove->text(), QStringLiteral("Delete DNS Record"));
    QCOMPARE(confirmation->buttonRole(remove), QMessageBox::DestructiveRole);
    QTest::mouseClick(remove, Qt::LeftButton);

    // The delete runs after the click has returned, so this polls until the confirmation is gone.
    // The record must have left the store by then, which is why the next checks do not wait.
    QTRY_VERIFY(!page.view->deleteConfirmation());
    QCOMPARE(page.store->records().size(), 1);
    QCOMPARE(page.column(DNSRecordTableModel::DomainColumn), QStringList{ QStringLiteral("a.home.arpa") });
    QCOMPARE(page.store->activity().first().title, QStringLiteral("DNS record deleted"));
    QCOMPARE(page.store->activity().first().detail, QStringLiteral("any.home.arpa"));
}

void TestDNSView::contextMenuOnEmptySpaceIsEmpty()
{
    Page page;
    QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
    // Five pixels above the lower edge of the viewport, far below the two demo rows. The next line
    // makes sure of it, so a change of row height shows up there and not as a puzzling menu.
    const QPoint belowRows(20, page.table()->viewport()->height() - 5);
    QVERIFY(!page.table()->indexAt(belowRows).isValid());
    // Builds the menu without showing it. The caller owns the result and deletes it, also when it
    // has no entries.
    QMenu* built = page.view->buildContextMenu(belowRows);
    QVERIFY(built->actions().isEmpty());
    delete built;
    QVERIFY(!page.openContextMenu(belowRows)); // nothing pops up
}

void TestDNSView::editEntriesOpenTheEditor()
{
    Page page({ { forwardRecord(QStringLiteral("f"), QStringLiteral("corp.example"), QStringLiteral("10.0.0.53")),
                  aRecord(QStringLiteral("a"), QStringLiteral("home.home.arpa"), QStringLiteral("10.0.0.2")) } });
    QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));

    // Context menu of a forward-domain policy.
    const int forwardRow = page.rowOfDomain(QStringLiteral("corp.example"));
    QMenu* menu = page.openContextMenu(page.cellCenter(forwardRow));
    QVERIFY(menu);
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("Edit Forward Record…"));
    QVERIFY(menu->actions().first()->isEnabled());
    menu->actions().first()->trigger();
    menu->close();
    // The editor is there as soon as the entry has been triggered, so no waiting is needed. Its
    // draft must carry the id of the clicked record, otherwise saving would touch another one.
    QVERIFY(page.view->editor());
    QVERIFY(!page.view->isCreating());
    QCOMPARE(page.view->editor()->draft().id, QStringLiteral("f"));
    QCOMPARE(page.view->editor()->kind(), DNSRecordKind::forwardDomain);
    page.view->editor()->reject();
    // Closing takes a turn of the event loop before the view lets go of its editor. Without this
    // wait the next step could look at the old editor and pass.
    QTRY_VERIFY(!page.view->editor());

    // Double click.
    const int aRow = page.rowOfDomain(QStringLiteral("home.home.arpa"));
    page.doubleClickRow(aRow);
    QVERIFY(page.view->editor());
    QCOMPARE(page.view->editor()->draft().id, QStringLiteral("a"));
    QVERIFY(!page.view->editor()->isNew());
    page.view->editor()->reject();
    QTRY_VERIFY(!page.view->editor());

    // The toolbar's edit button on the selection.
    page.clickRow(forwardRow);
    // The forward record was edited first through the menu, then another record by double click.
    // The edit action has to follow the present selection and not the record edited last.
    QVERIFY(page.action("dnsEditAction")->isEnabled());
    page.action("dnsEditAction")->trigger();
    QVERIFY(page.view->editor());
    QCOMPARE(page.view->editor()->draft().id, QStringLiteral("f"));
}

void TestDNSView::shortcutOpensNewARecord()
{
    Page page;
    // Waits for the active window, not just for a visible one, because shortcuts are only handled
    // in the active window.
    QVERIFY(QTest::qWaitForWindowActive(page.window.get()));
    page.table()->setFocus();
    QTest::keyClick(page.table(), Qt::Key_N, Qt::ControlModifier);

    DNSRecordEditor* editor = page.view->editor();
    QVERIFY(editor);
    QVERIFY(editor->isNew());
    QVERIFY(page.view->isCreating());
    QCOMPARE(editor->kind(), DNSRecordKind::a);
    const DNSRecord draft = editor->draft();
    QCOMPARE(draft.type, QStringLiteral("A_RECORD"));
    // A new record starts with 14400 seconds, which is four hours.
    QCOMPARE(draft.ttlSeconds, std::optional<qint64>(14400));
    // Domain and address are set but empty. A missing value would compare unequal here, as an
    // empty optional differs from one that holds an empty string.
    QCOMPARE(draft.domain, std::optional<QString>(QString()));
    QCOMPARE(draft.ipv4Address, std::optional<QString>(QString()));
    QVERIFY(draft.enabled);
    // An upper-case UUID.
    QCOMPARE(draft.id, draft.id.toUpper());
    // The comparison with the upper-case form alone would also accept text that is no UUID at all.
    // fromString() returns a null UUID for such text.
    QVERIFY(!QUuid::fromString(draft.id).isNull());
    QCOMPARE(editor->findChild<QLineEdit*>(QStringLiteral("dnsEditorTTL"))->text(), QStringLiteral("14400"));
}

void TestDNSView::shortcutRefreshesCurrentSite()
{
    Page page;
    QVERIFY(QTest::qWaitForWindowActive(page.window.get()));
    // A new store has never synced. This makes the valid time further down proof that the shortcut
    // caused a refresh.
    QVERIFY(!page.store->lastSynced().isValid());
    page.table()->setFocus();
    QTest::keyClick(page.table(), Qt::Key_R, Qt::ControlModifier);
    QTRY_VERIFY(page.store->lastSynced().isValid());
    QCOMPARE(page.store->selectedSiteID(), QStringLiteral("demo"));
    QCOMPARE(page.rowCount(), 2);
}

void TestDNSView::deletingSelectedRecordDisablesEdit()
{
    Page page;
    QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
    page.clickRow(0);
    // Copied before the delete, since the selection is gone afterwards and the last check still
    // needs to know which record it was.
    const QString id = *page.view->selectedID();
    QVERIFY(page.action("dnsEditAction")->isEnabled());

    QMenu* menu = page.openContextMenu(page.cellCenter(0));
    menu->findChild<QAction*>(QStringLiteral("dnsContextDeleteAction"))->trigger();
    menu->close();
    QTest::mouseClick(
        page.view->deleteConfirmation()->findChild<QPushButton*>(QStringLiteral("dnsConfirmDeleteButton")),
        Qt::LeftButton);

    // The delete is finished when the row has gone. Only then can the selection and the edit
    // action be expected to have been reset.
    QTRY_COMPARE(page.rowCount(), 1);
    QVERIFY(!page.view->selectedRecord());
    QVERIFY(!page.action("dnsEditAction")->isEnabled());
    // Two records were there and one is left; it must be the one that was not selected.
    QVERIFY(page.store->records().first().id != id);
}

void TestDNSView::cancelledDeleteKeepsRecord()
{
    Page page;
    QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
    QMenu* menu = page.openContextMenu(page.cellCenter(0));
    menu->findChild<QAction*>(QStringLiteral("dnsContextDeleteAction"))->trigger();
    menu->close();
    QMessageBox* confirmation = page.view->deleteConfirmation();
    QVERIFY(confirmation);
    // Escape has to count as cancelling. The record stays, and the activity list stays empty,
    // because an entry is only due for a delete that took place.
    QTest::keyClick(confirmation, Qt::Key_Escape);
    QTRY_VERIFY(!page.view->deleteConfirmation());
    QCOMPARE(page.store->records().size(), 2);
    QVERIFY(page.store->activity().isEmpty());
}

void TestDNSView::errorAlertClearsStoreError()
{
    Page page;
    QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
    // Sets the error directly on the store, so the alert is tested without a gateway and without a
    // failing request.
    page.store->setError(QStringLiteral("The gateway did not answer."));
    QMessageBox* alert = page.view->errorAlert();
    QVERIFY(alert);
    QTRY_VERIFY(alert->isVisible());
    QCOMPARE(alert->text(), QStringLiteral("UniFi Request Failed"));
    QCOMPARE(alert->informativeText(), QStringLiteral("The gateway did not answer."));
    QTest::mouseClick(alert->findChild<QPushButton*>(QStringLiteral("dnsErrorOKButton")), Qt::LeftButton);
    QTRY_VERIFY(!page.view->errorAlert());
    // Dismissing the alert must also empty the store's error. The page shows an alert for an error
    // that is set, so one left behind could come up again.
    QVERIFY(page.store->error().isEmpty());

    // Dismissed with Escape: cleared as well.
    page.store->setError(QStringLiteral("Second failure."));
    // A second error after a dismissed one has to open an alert again, with no leftover state from
    // the first.
    QVERIFY(page.view->errorAlert());
    QTest::keyClick(page.view->errorAlert(), Qt::Key_Escape);
    QTRY_VERIFY(!page.view->errorAlert());
    QVERIFY(page.store->error().isEmpty());

    // An error set while the page is hidden waits for the page to be shown.
    page.view->hide();
    page.store->setError(QStringLiteral("While away."));
    // An alert must not appear on its own over another page of the application. The error remains
    // in the store and is picked up when the page is shown.
    QVERIFY(!page.view->errorAlert());
    page.view->show();
    QVERIFY(page.view->errorAlert());
    QCOMPARE(page.view->errorAlert()->informativeText(), QStringLiteral("While away."));
}

void TestDNSView::resetViewState()
{
    Page page;
    QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
    // Domain is ascending at the start, so a single click gives a state that differs from the
    // default. Otherwise the check of the order at the end would prove nothing.
    page.clickHeader(DNSRecordTableModel::DomainColumn); // descending
    page.clickRow(0);
    QVERIFY(page.view->selectedID());
    // Leaves an editor open on top of the selection, so the reset has both to deal with.
    page.action("dnsAddAction")->trigger();
    QVERIFY(page.view->editor());

    page.view->resetViewState();
    QTRY_VERIFY(!page.view->editor());
    QVERIFY(!page.view->selectedID());
    QVERIFY(page.table()->selectionModel()->selectedRows().isEmpty());
    // The sort order is the user's and stays.
    QCOMPARE(page.table()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    // The first entry of the sort order is the leading key. It must agree with what the header's
    // indicator displays.
    QCOMPARE(page.view->sortOrder().first(),
             std::make_pair(int(DNSRecordTableModel::DomainColumn), Qt::DescendingOrder));
    QVERIFY(!page.action("dnsEditAction")->isEnabled());
}

void TestDNSView::connectedGatewayAndSiteChange()
{
    test::FakeGateway gateway;
    QVERIFY(gateway.start());
    const QString home = gateway.addSite(QStringLiteral("Home"));
    const QString lab = gateway.addSite(QStringLiteral("Lab"));
    gateway.addPolicy(home, aPolicy(QStringLiteral("nas.home.arpa"), QStringLiteral("10.0.0.2")));
    // Added as k8s, then ci, which is not the sorted order. The page must list ci first after the
    // change of site.
    gateway.addPolicy(lab, aPolicy(QStringLiteral("k8s.lab.arpa"), QStringLiteral("10.1.0.2")));
    gateway.addPolicy(lab, aPolicy(QStringLiteral("ci.lab.arpa"), QStringLiteral("10.1.0.3")));

    Page page;
    QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
    // Takes the store from the demo workspace to the gateway. When the wait is over the sites and
    // the records of the first site are loaded, so the page is checked without retries.
    QCoro::waitFor(page.store->connect(gateway.baseURL(), gateway.apiKey(), true, false));
    QVERIFY(!page.store->isDemo());

    auto* picker = page.child<QComboBox>("dnsSitePicker");
    QCOMPARE(picker->count(), 2);
    QCOMPARE(picker->currentText(), QStringLiteral("Home"));
    QCOMPARE(page.column(DNSRecordTableModel::DomainColumn), QStringList{ QStringLiteral("nas.home.arpa") });
    // Once connected, the footer shows the host of the gateway in place of the demo text.
    QCOMPARE(page.text("dnsFooterStatus"), QStringLiteral("127.0.0.1"));

    page.clickRow(0);
    QVERIFY(page.action("dnsEditAction")->isEnabled());

    // Choosing another site clears the selection at once; the picker keeps the store's site until the load
    // has succeeded.
    gateway.setHolding(true);
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Down);
    QVERIFY(!page.view->selectedID());
    QVERIFY(!page.action("dnsEditAction")->isEnabled());
    QTRY_VERIFY(page.store->isBusy());
    QCOMPARE(picker->currentText(), QStringLiteral("Home"));
    // Lets the held replies go out. Store, picker and table may move to the new site only from
    // here on.
    gateway.releaseHeld();
    QTRY_VERIFY(!page.store->isBusy());
    QCOMPARE(page.store->selectedSiteID(), lab);
    QCOMPARE(picker->currentText(), QStringLiteral("Lab"));
    QCOMPARE(page.column(DNSRecordTableModel::DomainColumn),
             (QStringList{ QStringLiteral("ci.lab.arpa"), QStringLiteral("k8s.lab.arpa") }));
    QCOMPARE(page.text("dnsRecordCount"), QStringLiteral("2 records"));
    // The selection was cleared when the other site was chosen, and loading that site's records
    // must not select anything by itself.
    QVERIFY(!page.action("dnsEditAction")->isEnabled());

    // Refresh reloads the selected site.
    gateway.addPolicy(lab, aPolicy(QStringLiteral("git.lab.arpa"), QStringLiteral("10.1.0.4")));
    page.action("dnsRefreshAction")->trigger();
    QTRY_COMPARE(page.rowCount(), 3);
    // The path contains the id of the second site, so a refresh that went back to the first site
    // would fail here.
    QCOMPARE(gateway.requests().last().path(),
             QStringLiteral("/proxy/network/integration/v1/sites/") + lab + QStringLiteral("/dns/policies"));
}

void TestDNSView::busyStoreDisablesRequests()
{
    test::FakeGateway gateway;
    QVERIFY(gateway.start());
    const QString home = gateway.addSite(QStringLiteral("Home"));
    gateway.addPolicy(home, aPolicy(QStringLiteral("nas.home.arpa"), QStringLiteral("10.0.0.2")));

    Page page;
    QVERIFY(QTest::qWaitForWindowActive(page.window.get()));
    QCoro::waitFor(page.store->connect(gateway.baseURL(), gateway.apiKey(), true, false));
    page.clickRow(0);
    QVERIFY(page.action("dnsEditAction")->isEnabled());

    // Replies are held from now on, which keeps the store busy for as long as the checks below
    // need.
    gateway.setHolding(true);
    page.action("dnsRefreshAction")->trigger();
    QTRY_VERIFY(page.store->isBusy());
    const int requestsWhileBusy = int(gateway.requests().size());

    QVERIFY(!page.child<QComboBox>("dnsSitePicker")->isEnabled());
    QVERIFY(!page.child<QPushButton>("dnsConnectionButton")->isEnabled());
    QVERIFY(page.child<QWidget>("dnsBusyIndicator")->isVisible());
    // The action's name is passed as the message, so a failure inside the loop tells which of the
    // three was still enabled.
    for (const char* name : { "dnsRefreshAction", "dnsAddAction", "dnsEditAction" })
        QVERIFY2(!page.action(name)->isEnabled(), name);

    // The shortcuts and the row's edit entries do nothing; the table still selects.
    page.table()->setFocus();
    QTest::keyClick(page.table(), Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(page.table(), Qt::Key_R, Qt::ControlModifier);
    QVERIFY(!page.view->editor());
    page.doubleClickRow(0);
    QVERIFY(!page.view->editor());
    // Builds the menu directly, without a popup that would take the keyboard and mouse. Edit and
    // delete must be present but disabled; the menu is deleted here, as in the empty-space test.
    QMenu* menu = page.view->buildContextMenu(page.cellCenter(0));
    QCOMPARE(menu->actions().size(), 4);
    QVERIFY(!menu->actions()[0]->isEnabled());
    QVERIFY(!menu->actions()[3]->isEnabled());
    delete menu;
    // The count was taken when the store became busy. A shortcut that got through to a second
    // request would raise it, even if nothing could be seen on the page.
    QCOMPARE(int(gateway.requests().size()), requestsWhileBusy);
    QVERIFY(page.view->selectedID());

    gateway.releaseHeld();
    QTRY_VERIFY(!page.store->isBusy());
    QVERIFY(!page.child<QWidget>("dnsBusyIndicator")->isVisible());
    QVERIFY(page.child<QComboBox>("dnsSitePicker")->isEnabled());
    // The edit action comes back without another click, so the selection has lasted through the
    // reload of the same site.
    QVERIFY(page.action("dnsEditAction")->isEnabled());
}

void TestDNSView::failedDeleteShowsAlert()
{
    test::FakeGateway gateway;
    QVERIFY(gateway.start());
    const QString home = gateway.addSite(QStringLiteral("Home"));
    gateway.addPolicy(home, aPolicy(QStringLiteral("nas.home.arpa"), QStringLiteral("10.0.0.2")));
    Page page;
    QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
    QCoro::waitFor(page.store->connect(gateway.baseURL(), gateway.apiKey(), true, false));
    // Done after connecting, because the page needs the row in order to delete it. From here on
    // the page and the gateway disagree.
    gateway.clearSites(); // the policy is gone on the gateway: the delete answers 404

    QMenu* menu = page.openContextMenu(page.cellCenter(0));
    menu->findChild<QAction*>(QStringLiteral("dnsContextDeleteAction"))->trigger();
    menu->close();
    QTest::mouseClick(
        page.view->deleteConfirmation()->findChild<QPushButton*>(QStringLiteral("dnsConfirmDeleteButton")),
        Qt::LeftButton);
    QTRY_VERIFY(page.view->errorAlert());
    QVERIFY(!page.view->errorAlert()->informativeText().isEmpty());
    // The alert must show the store's own message. The wording depends on the gateway's answer, so
    // it is compared with the store and not with a fixed text.
    QCOMPARE(page.view->errorAlert()->informativeText(), page.store->error());
    // A failed delete must leave the row in place. Removing it early would tell the user that the
    // record is gone.
    QCOMPARE(page.rowCount(), 1);
    QTest::mouseClick(page.view->errorAlert()->findChild<QPushButton*>(QStringLiteral("dnsErrorOKButton")),
                      Qt::LeftButton);
    QTRY_VERIFY(page.store->error().isEmpty());
}

// Supplies main() with an application object and runs the class. The generated moc file is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestDNSView)
#include "tst_dnsview.moc"
