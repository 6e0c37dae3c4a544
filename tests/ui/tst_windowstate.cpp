// The window's layout between runs: size, position, pane widths and column widths are written to the
// settings store when the window closes and taken by the next window on the same store; stored values
// that are garbage, out of range or from another table leave the defaults in place, and of a table's stored
// columns only the widths the user sizes are taken.

#include "activitytable.h"
#include "activitytablemodel.h"
#include "dns/dnsrecordtablemodel.h"
#include "dns/unifidnsview.h"
#include "proxy/certificatetable.h"
#include "proxy/certificatetablemodel.h"
#include "proxy/hosttablemodel.h"
#include "widgets/viewstate.h"
#include "windowfixture.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QtTest>
#include <functional>

using namespace norvane;
using namespace norvane::test;
using namespace Qt::StringLiterals;

namespace {

// A snapshot of what the window should remember, taken by layoutOf() so that two windows can be
// compared field by field.
struct Layout
{
    // The client area without the window frame, as QWidget::geometry() gives it.
    QRect geometry;
    int sidebar = 0;
    int inspector = 0;
    int destinationColumn = 0;
    int certificateNameColumn = 0;
    int certificateProviderColumn = 0;
    int activityActionColumn = 0;
};

// How a row of a test changes a header before its state is saved.
using HeaderChange = std::function<void(QHeaderView&)>;

} // namespace

// QTest stores column values in QVariant, which needs the type to be known to Qt's meta-type
// system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(HeaderChange)

class WindowStateTest : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();
    // Declared before m_settings, so that on destruction the settings object goes first, while its
    // directory still exists.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_settings;

    // Each call stands for a new start of the application: a fresh window on the settings the
    // previous one left. Returns null when the window never gets exposed, so callers check the
    // result first.
    std::unique_ptr<MainWindow> open() const
    {
        // The window gets a bare pointer to the settings, so it must be gone before cleanup()
        // resets them. The tests ensure this by keeping their windows in local variables.
        auto window = std::make_unique<MainWindow>(m_settings.get());
        window->show();
        // Pane and column sizes are reliable only after the window has been shown and laid out,
        // hence the wait.
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        return window;
    }
    static QHeaderView* header(MainWindow* window, const char* table)
    {
        // The certificate and activity pages are built when first asked for.
        window->certificatePage();
        // Called for its side effect, like the call above. Without them findChild() would return
        // null for tables of pages nobody has opened yet, and the next line would dereference it.
        window->activityPage();
        return window->findChild<QTableView*>(QLatin1StringView(table))->horizontalHeader();
    }
    // Going through header() builds the certificate and activity pages, so taking a snapshot also
    // applies whatever columns are stored for them.
    static Layout layoutOf(MainWindow* window)
    {
        Layout layout;
        layout.geometry = window->geometry();
        layout.sidebar = window->findChild<QWidget*>(QStringLiteral("sidebar"))->width();
        layout.inspector = window->findChild<QWidget*>(QStringLiteral("inspectorPane"))->width();
        layout.destinationColumn = header(window, "hostTable")->sectionSize(HostTableModel::DestinationColumn);
        layout.certificateNameColumn
            = header(window, "certificateTable")->sectionSize(CertificateTableModel::NameColumn);
        layout.certificateProviderColumn
            = header(window, "certificateTable")->sectionSize(CertificateTableModel::ProviderColumn);
        layout.activityActionColumn = header(window, "activityTable")->sectionSize(ActivityTableModel::ActionColumn);
        return layout;
    }
    // A failed comparison leaves only this helper. The test is marked as failed, but its caller
    // goes on with the next line.
    static void checkDefaults(MainWindow* window)
    {
        const Layout layout = layoutOf(window);
        // Only the size is compared, as the position of a new window is up to the window system.
        QCOMPARE(layout.geometry.size(), QSize(1180, 720));
        QCOMPARE(layout.sidebar, 210);
        QCOMPARE(layout.inspector, 290);
        QCOMPARE(layout.destinationColumn, 180);
        QCOMPARE(layout.certificateNameColumn, 200);
        QCOMPARE(layout.certificateProviderColumn, 120);
        QCOMPARE(layout.activityActionColumn, 240);
        QHeaderView* hosts = header(window, "hostTable");
        QCOMPARE(hosts->count(), 4);
        for (int section = 0; section < hosts->count(); ++section) {
            QVERIFY(!hosts->isSectionHidden(section));
            // A visual position that maps to the same logical index means that no column was
            // moved.
            QCOMPARE(hosts->logicalIndex(section), section);
        }
        // The domain column takes the space the others leave, so its mode is checked and not its
        // width.
        QCOMPARE(hosts->sectionResizeMode(HostTableModel::DomainColumn), QHeaderView::Stretch);
        QCOMPARE(hosts->sectionResizeMode(HostTableModel::SSLColumn), QHeaderView::Fixed);
        QCOMPARE(hosts->sectionSize(HostTableModel::SSLColumn), 65);
        QCOMPARE(hosts->sectionSize(HostTableModel::StatusColumn), 95);
        QCOMPARE(hosts->sortIndicatorSection(), int(HostTableModel::DomainColumn));
        QCOMPARE(hosts->sortIndicatorOrder(), Qt::AscendingOrder);
        // A default-made key is the expected start, and it has to agree with the header's
        // indicator checked just above: domain, ascending.
        QCOMPARE(window->sortOrder(), QList<HostSortKey>{ HostSortKey{} });
        QCOMPARE(window->destination(), Destination::hosts);
        QVERIFY(window->findChild<QWidget*>(QStringLiteral("sidebar"))->isVisible());
        QVERIFY(window->showInspector());
        QVERIFY(window->findChild<QWidget*>(QStringLiteral("inspectorPane"))->isVisible());
        auto* dns = window->dnsPage();
        QCOMPARE(
            dns->sortOrder(),
            (QList<std::pair<int, Qt::SortOrder>>{ { int(DNSRecordTableModel::DomainColumn), Qt::AscendingOrder } }));
    }
    // The page holding the table must be the current one, as the click is delivered to the header
    // on screen. The section is given by its logical index.
    static void clickHeader(MainWindow* window, const char* table, int section)
    {
        QHeaderView* columns = header(window, table);
        // Ten pixels into the section keeps clear of its edge, where a press would start a resize
        // instead of a sort.
        QTest::mouseClick(columns->viewport(), Qt::LeftButton, {},
                          QPoint(columns->sectionViewportPosition(section) + 10, columns->height() / 2));
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("XCODE_RUNNING_FOR_PREVIEWS", "1");
        CredentialStore::setBackend(m_keychain);
    }
    void cleanupTestCase() { CredentialStore::setBackend(nullptr); }
    // Every test and every data row gets its own empty directory, so nothing stored by one is seen
    // by another.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_settings = std::make_unique<QSettings>(m_dir->filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    }
    void cleanup()
    {
        // QSettings writes pending changes when destroyed, so it goes before the directory holding
        // its file.
        m_settings.reset();
        m_dir.reset();
    }

    void aNewWindowStartsWithTheDefaults()
    {
        auto window = open();
        QVERIFY(window);
        checkDefaults(window.get());
    }

    // Every value set here differs from its default, for instance 250 against 210 for the sidebar
    // and 340 against 290 for the inspector, so the second window cannot pass by merely starting
    // fresh.
    void theNextWindowTakesTheLayoutTheLastOneClosedWith()
    {
        Layout before;
        {
            auto window = open();
            QVERIFY(window);
            window->resize(1240, 760);
            window->move(30, 20);
            auto* splitter = window->findChild<QSplitter*>(QStringLiteral("mainSplitter"));
            // Three panes have two handles between them. With a splitter 1240 wide and handles of
            // 1, total is 1238 and the middle pane gets 1238 - 250 - 340 = 648. Sizes that add up
            // exactly are not rescaled by the splitter.
            const int total = splitter->width() - 2 * splitter->handleWidth();
            splitter->setSizes({ 250, total - 250 - 340, 340 });
            header(window.get(), "hostTable")->resizeSection(HostTableModel::DestinationColumn, 230);
            header(window.get(), "certificateTable")->resizeSection(CertificateTableModel::NameColumn, 260);
            header(window.get(), "certificateTable")->resizeSection(CertificateTableModel::ProviderColumn, 150);
            header(window.get(), "activityTable")->resizeSection(ActivityTableModel::ActionColumn, 300);
            // Lets the pending resize and layout events run, so that the snapshot holds the final
            // sizes.
            QCoreApplication::processEvents();
            before = layoutOf(window.get());
            QCOMPARE(before.sidebar, 250);
            QCOMPARE(before.inspector, 340);
            // Closing is what stores the layout; the check also makes sure that the window
            // accepted the close.
            QVERIFY(window->close());
        }
        // Written through at once: another reader of the file sees it.
        QSettings reader(m_dir->filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        for (const char* key : { "window/geometry", "window/sidebarWidth", "window/inspectorWidth", "columns/hosts",
                                 "columns/certificates", "columns/activity" })
            QVERIFY2(reader.contains(QLatin1StringView(key)), key);

        auto window = open();
        QVERIFY(window);
        const Layout after = layoutOf(window.get());
        // Compared with the snapshot and not with 1240 x 760 at 30, 20, because the window system
        // may have adjusted what was asked for. The column widths below are under the header's
        // control and can be compared with the numbers set.
        QCOMPARE(after.geometry, before.geometry);
        QCOMPARE(after.sidebar, before.sidebar);
        QCOMPARE(after.inspector, before.inspector);
        QCOMPARE(after.destinationColumn, 230);
        QCOMPARE(after.certificateNameColumn, 260);
        QCOMPARE(after.certificateProviderColumn, 150);
        QCOMPARE(after.activityActionColumn, 300);
    }

    void whatTheWindowShowsLastsToTheNextStart()
    {
        {
            auto window = open();
            QVERIFY(window);
            // Destination descending, then Domain breaking its ties.
            clickHeader(window.get(), "hostTable", HostTableModel::DestinationColumn);
            // The first click sorts by destination ascending, the second turns it round. The
            // earlier key, domain ascending, moves to second place and stays there.
            clickHeader(window.get(), "hostTable", HostTableModel::DestinationColumn);
            QCOMPARE(window->sortOrder().first(),
                     (HostSortKey{ HostTableModel::DestinationColumn, Qt::DescendingOrder }));
            // The DNS page is brought up first, so that its header is on screen for the click.
            window->setDestination(Destination::dns);
            clickHeader(window.get(), "dnsRecordTable", DNSRecordTableModel::TypeColumn);
            // The last page set before closing is the one the next window must open on.
            window->setDestination(Destination::certificates);
            // Triggered through the action, so that its check mark and the sidebar change
            // together; both are looked at after the restart.
            window->findChild<QAction*>(QStringLiteral("sidebarAction"))->trigger();
            window->toggleInspector();
            QVERIFY(window->close());
        }
        QSettings reader(m_dir->filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        for (const char* key :
             { "view/destination", "view/sidebarShown", "view/inspectorShown", "sorting/hosts", "sorting/dns" })
            QVERIFY2(reader.contains(QLatin1StringView(key)), key);

        auto window = open();
        QVERIFY(window);
        QCOMPARE(window->destination(), Destination::certificates);
        // The destination alone could be right while another page is on show, so the page in the
        // stack is checked too.
        QCOMPARE(window->findChild<QStackedWidget*>(QStringLiteral("detailPages"))->currentWidget()->objectName(),
                 QStringLiteral("certificatesPage"));
        QVERIFY(!window->findChild<QWidget*>(QStringLiteral("sidebar"))->isVisible());
        QVERIFY(!window->findChild<QAction*>(QStringLiteral("sidebarAction"))->isChecked());
        QVERIFY(!window->showInspector());
        // The complete list is compared, to show that the tie-breaking key is stored along with
        // the first one.
        QCOMPARE(window->sortOrder(),
                 (QList<HostSortKey>{ { HostTableModel::DestinationColumn, Qt::DescendingOrder },
                                      { HostTableModel::DomainColumn, Qt::AscendingOrder } }));
        QCOMPARE(header(window.get(), "hostTable")->sortIndicatorSection(), int(HostTableModel::DestinationColumn));
        QCOMPARE(header(window.get(), "hostTable")->sortIndicatorOrder(), Qt::DescendingOrder);
        auto* dns = window->dnsPage();
        // Only the leading key is compared. One click on a column that was not the sort column
        // gives ascending order.
        QCOMPARE(dns->sortOrder().first(), std::make_pair(int(DNSRecordTableModel::TypeColumn), Qt::AscendingOrder));
        QCOMPARE(header(window.get(), "dnsRecordTable")->sortIndicatorSection(), int(DNSRecordTableModel::TypeColumn));
        // The host list shows no inspector until asked.
        window->setDestination(Destination::hosts);
        QVERIFY(!window->findChild<QWidget*>(QStringLiteral("inspectorPane"))->isVisible());
    }

    void theInspectorKeepsItsWidthWhileHidden()
    {
        {
            auto window = open();
            QVERIFY(window);
            auto* splitter = window->findChild<QSplitter*>(QStringLiteral("mainSplitter"));
            const int total = splitter->width() - 2 * splitter->handleWidth();
            // 330 differs from the default of 290, so finding it again proves that it was stored.
            splitter->setSizes({ 210, total - 210 - 330, 330 });
            QCoreApplication::processEvents();
            // Closed on a page without the inspector: the width it had is what is kept.
            window->setDestination(Destination::activity);
            // QSplitter reports size 0 for a hidden pane, so the width to store cannot be read
            // from the splitter at this point.
            QVERIFY(!window->findChild<QWidget*>(QStringLiteral("inspectorPane"))->isVisible());
            QVERIFY(window->close());
        }
        auto window = open();
        QVERIFY(window);
        // The next window opens on that page; back on the host list the pane has its width.
        QCOMPARE(window->destination(), Destination::activity);
        window->setDestination(Destination::hosts);
        // The pane has just been shown again, and its width is settled only once the layout events
        // have run.
        QCoreApplication::processEvents();
        QCOMPARE(layoutOf(window.get()).inspector, 330);
    }

    void storedGarbageFallsBackToTheDefaults_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        // The length is given because the text begins with a zero byte; without it the array would
        // be empty. It counts 2 leading bytes, 18 characters and 1 closing byte.
        const QVariant garbage = QByteArray("\x00\x01not a state at all\xff", 21);
        // Each of these keys holds a binary state, so each is tried with bytes that are no state,
        // with a value of another type and with nothing at all.
        for (const char* key : { "window/geometry", "columns/hosts", "columns/certificates", "columns/activity" }) {
            QTest::addRow("%s garbage", key) << QString::fromLatin1(key) << garbage;
            QTest::addRow("%s text", key) << QString::fromLatin1(key) << QVariant(QStringLiteral("1180x720"));
            QTest::addRow("%s empty", key) << QString::fromLatin1(key) << QVariant(QByteArray());
        }
        QTest::addRow("page unknown") << u"view/destination"_s << QVariant(u"Nowhere"_s);
        // Pages are stored by name, so a number must not be taken as an index into the list of
        // pages.
        QTest::addRow("page as a number") << u"view/destination"_s << QVariant(3);
        QTest::addRow("sidebar flag text") << u"view/sidebarShown"_s << QVariant(u"maybe"_s);
        QTest::addRow("inspector flag number") << u"view/inspectorShown"_s << QVariant(7);
        // A sort key is stored as a column and a direction joined by a colon. This one is well
        // formed but names a column that is not accepted for sorting.
        QTest::addRow("host sort on SSL") << u"sorting/hosts"_s << QVariant(u"ssl:ascending"_s);
        QTest::addRow("host sort sideways") << u"sorting/hosts"_s << QVariant(u"domain:sideways"_s);
        // The same column twice with opposite directions contradicts itself, so neither entry is
        // taken.
        QTest::addRow("host sort twice") << u"sorting/hosts"_s
                                         << QVariant(QStringList{ u"domain:ascending"_s, u"domain:descending"_s });
        QTest::addRow("host sort empty") << u"sorting/hosts"_s << QVariant(QStringList());
        QTest::addRow("DNS sort on TTL") << u"sorting/dns"_s << QVariant(u"ttl:descending"_s);
        QTest::addRow("DNS sort garbage") << u"sorting/dns"_s << garbage;
        // The pane widths are plain numbers, so they have their own bad cases: no number, more
        // than the window could hold, and less than zero.
        for (const char* key : { "window/sidebarWidth", "window/inspectorWidth" }) {
            QTest::addRow("%s text", key) << QString::fromLatin1(key) << QVariant(QStringLiteral("wide"));
            QTest::addRow("%s too wide", key) << QString::fromLatin1(key) << QVariant(5000);
            QTest::addRow("%s negative", key) << QString::fromLatin1(key) << QVariant(-40);
        }
    }
    void storedGarbageFallsBackToTheDefaults()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        // Stored before the window is built, as that is when it reads its settings. All other keys
        // are absent, so any departure from the defaults comes from this value.
        m_settings->setValue(key, value);
        auto window = open();
        QVERIFY(window);
        checkDefaults(window.get());
        // The window still works and closes normally afterwards, replacing the bad value.
        QVERIFY(window->close());
        // Closing stores the state then in use under the same key, so the bad value does not come
        // back at the next start.
        QVERIFY(m_settings->value(key) != value);
    }

    void aSettingsFileThatCannotBeReadIsKeptBeforeItIsRewritten_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QByteArray noise;
        // Produces the same bytes on every run: 13, 252, 235 and so on. As 7919 is odd, any 256
        // steps in a row reach every byte value once, so 4096 steps give each value 16 times.
        for (int i = 0; i < 4096; ++i)
            noise += char((i * 7919 + 13) % 256);
        // A well-formed section follows the noise, so the file is not garbage from end to end.
        QTest::newRow("binary noise") << noise + "\n[General]\ndemoHosts=@ByteArray([])\n";
        // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8.
        QTest::newRow("invalid UTF-8 in a value") << QByteArray("[General]\nserverURL=http://npm\xff\xfe/api\n");
        // The middle line has no equals sign, so it is neither a section nor a key with a value.
        QTest::newRow("a line Qt skips") << QByteArray("[General]\nthe hosts I typed in by hand\nserverURL=x\n");
        // The length is needed for the zero byte in the middle: 10 bytes for the section line and
        // 14 for the value line make 24.
        QTest::newRow("a NUL byte") << QByteArray("[General]\nserverURL=a\0b\n", 24);
    }
    void aSettingsFileThatCannotBeReadIsKeptBeforeItIsRewritten()
    {
        QFETCH(QByteArray, contents);
        const QString path = m_dir->filePath(QStringLiteral("settings.ini"));
        // The settings from init() are let go before the file is replaced, so that they cannot
        // write over it. A new object then reads the replacement.
        m_settings.reset();
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // A short write would make the later comparison meaningless, so the byte count is
            // checked. The file is closed at the end of this block, before the settings open it.
            QCOMPARE(file.write(contents), contents.size());
        }
        m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
        {
            auto window = open();
            QVERIFY(window);
            // What would be saved at once and at the close: a column the user sizes, the window's layout.
            header(window.get(), "hostTable")->resizeSection(HostTableModel::DestinationColumn, 230);
            window->resize(1240, 760);
            QCoreApplication::processEvents();
            QVERIFY(window->close());
        }
        // Destroying the settings writes out what is pending, so the files are inspected in their
        // final state.
        m_settings.reset();
        const QStringList copies = QDir(m_dir->path()).entryList({ QStringLiteral("settings.ini.unreadable-*") });
        // Exactly one copy, although the window has more than one occasion to save: a later write
        // must not make a copy of the already rewritten file.
        QCOMPARE(copies.size(), 1);
        QFile copy(m_dir->filePath(copies.first()));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // The copy must match byte for byte, including what Qt could not parse, as it is all the
        // user has left of the old contents.
        QCOMPARE(copy.readAll(), contents);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() != contents);
        // Proves that the layout was really saved to the new file, and that the old contents were
        // not simply removed.
        QVERIFY(QSettings(path, QSettings::IniFormat).contains(MainWindow::inspectorWidthKey()));
    }

    void statesOfAnotherTableAreNotTaken_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("sourceTable");
        // In both of these columns -1 means that the step is left out; other values are section
        // numbers.
        QTest::addColumn<int>("hideSection");
        QTest::addColumn<int>("moveSection");
        QTest::addRow("activity columns as host columns") << u"columns/hosts"_s << u"activityTable"_s << -1 << -1;
        QTest::addRow("host columns as certificate columns") << u"columns/certificates"_s << u"hostTable"_s << -1 << -1;
        QTest::addRow("certificate columns as activity columns")
            << u"columns/activity"_s << u"certificateTable"_s << -1 << -1;
        // The last two rows use the host table's own state, with the right number of columns, but
        // changed in ways that must not carry over: section 1 hidden, or the fourth column moved
        // to the front.
        QTest::addRow("a hidden host column") << u"columns/hosts"_s << u"hostTable"_s << 1 << -1;
        QTest::addRow("moved host columns") << u"columns/hosts"_s << u"hostTable"_s << -1 << 3;
    }
    void statesOfAnotherTableAreNotTaken()
    {
        QFETCH(QString, key);
        QFETCH(QString, sourceTable);
        QFETCH(int, hideSection);
        QFETCH(int, moveSection);
        {
            auto window = open();
            QVERIFY(window);
            QHeaderView* source = header(window.get(), qPrintable(sourceTable));
            if (hideSection >= 0)
                source->hideSection(hideSection);
            if (moveSection >= 0)
                source->moveSection(moveSection, 0);
            // Puts the sort indicator on the last column, descending, so that a state taken over
            // as a whole would show in the indicator checks of checkDefaults().
            source->setSortIndicator(source->count() - 1, Qt::DescendingOrder);
            const QByteArray state = source->saveState();
            // The window goes before the settings are cleared, so nothing it stores can remain.
            // The next window then finds only the one key under test.
            window.reset();
            m_settings->clear();
            m_settings->setValue(key, state);
        }
        auto window = open();
        QVERIFY(window);
        checkDefaults(window.get());
    }

    // The one rule for every table's stored columns, on a table of its own: an interactive column, a fixed
    // one, another interactive one and a last one that takes the rest.
    void onlyTheWidthsTheUserSizesAreTaken_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<HeaderChange>("change");
        QTest::addColumn<bool>("taken");
        using Change = HeaderChange;
        // Changes the two interactive columns from the 150 and 120 that shape() gives them to 210
        // and 170, the numbers expected when a state is taken.
        const Change widen = [](QHeaderView& h) {
            h.resizeSection(0, 210);
            h.resizeSection(2, 170);
        };
        QTest::newRow("widths the user made") << 4 << widen << true;
        // The state is still accepted, but only the two widths may come through: the fixed column
        // must stay at 80, in its place, with the sort indicator on column 0. The lambda copies
        // widen, as it is run after this function has returned.
        QTest::newRow("fixed width, order and sort changed") << 4 << Change([widen](QHeaderView& h) {
            widen(h);
            h.resizeSection(1, 300);
            h.moveSection(1, 0);
            h.setSortIndicator(2, Qt::DescendingOrder);
        }) << true;
        // One unsuitable column rejects the whole state, so the good width of column 0 is not
        // taken either.
        QTest::newRow("a column the user sizes hidden") << 4 << Change([widen](QHeaderView& h) {
            widen(h);
            h.hideSection(2);
        }) << false;
        // The saving header has its minimum lowered from 60 to 20 and column 2 set to 30, which is
        // below the minimum the receiving header keeps.
        QTest::newRow("narrower than the minimum") << 4 << Change([widen](QHeaderView& h) {
            widen(h);
            h.setMinimumSectionSize(20);
            h.resizeSection(2, 30);
        }) << false;
        // The widths are fine, but column 0 is fixed in the saved state and interactive in the
        // receiving header.
        QTest::newRow("another kind of column in its place") << 4 << Change([widen](QHeaderView& h) {
            widen(h);
            h.setSectionResizeMode(0, QHeaderView::Fixed);
        }) << false;
        // The receiving header has four columns, so three or five mean that the state describes
        // another table.
        QTest::newRow("fewer columns") << 3 << widen << false;
        QTest::newRow("more columns") << 5 << widen << false;
    }
    void onlyTheWidthsTheUserSizesAreTaken()
    {
        QFETCH(int, columns);
        QFETCH(HeaderChange, change);
        QFETCH(bool, taken);
        // Both headers get the same setup, so they differ only by the row's change. The mode for
        // all sections is set before the one for section 1, as it would otherwise overwrite it.
        const auto shape = [](QHeaderView& h) {
            h.setMinimumSectionSize(60);
            h.setStretchLastSection(true);
            h.setSectionResizeMode(QHeaderView::Interactive);
            h.setSectionResizeMode(1, QHeaderView::Fixed);
            h.resizeSection(0, 150);
            h.resizeSection(1, 80);
            h.resizeSection(2, 120);
            h.setSortIndicator(0, Qt::AscendingOrder);
        };
        QStandardItemModel sourceModel(1, columns);
        QHeaderView source(Qt::Horizontal);
        source.setModel(&sourceModel);
        shape(source);
        change(source);
        // Taken after the change, from a header that belongs to no view and is never shown;
        // saveState() needs only its model and sections.
        const QByteArray state = source.saveState();

        QStandardItemModel model(1, 4);
        // This local hides the class's static header() for the rest of the test.
        QHeaderView header(Qt::Horizontal);
        header.setModel(&model);
        shape(header);
        QCOMPARE(ui::restoreColumnWidths(&header, state), taken);
        // Both widths follow the same flag: a state is taken for all the interactive columns or
        // for none.
        QCOMPARE(header.sectionSize(0), taken ? 210 : 150);
        QCOMPARE(header.sectionSize(2), taken ? 170 : 120);
        // What the page set stays: the fixed width, the order, every column shown, the sort indicator.
        QCOMPARE(header.sectionSize(1), 80);
        // Equal visual and logical indices show that the row which moves a column did not change
        // the order here.
        for (int section = 0; section < header.count(); ++section) {
            QCOMPARE(header.visualIndex(section), section);
            QVERIFY(!header.isSectionHidden(section));
        }
        QCOMPARE(header.sectionResizeMode(0), QHeaderView::Interactive);
        QCOMPARE(header.sortIndicatorSection(), 0);
        QCOMPARE(header.sortIndicatorOrder(), Qt::AscendingOrder);
    }

    void aWindowLeftOffEveryScreenComesBackOnScreen()
    {
        {
            auto window = open();
            QVERIFY(window);
            // Closing fills the settings with a complete, normal layout first, so that only the
            // geometry is out of place afterwards.
            QVERIFY(window->close());
        }
        // A geometry saved on a screen that is gone: far beyond every screen there is now.
        QRect everything;
        for (const QScreen* screen : QGuiApplication::screens())
            everything |= screen->geometry();
        QWidget faraway;
        faraway.resize(1180, 720);
        // The position is worked out from the union of all screens, so it lies beyond every one of
        // them, however they are arranged.
        faraway.move(everything.right() + 5000, everything.bottom() + 5000);
        faraway.show();
        QVERIFY(QTest::qWaitForWindowExposed(&faraway));
        // Taken from a real window, so the stored bytes are a valid geometry and only the place is
        // unusable, unlike in the garbage test.
        m_settings->setValue(u"window/geometry"_s, faraway.saveGeometry());
        faraway.hide();

        auto window = open();
        QVERIFY(window);
        bool onScreen = false;
        for (const QScreen* screen : QGuiApplication::screens()) {
            const QRect visible = screen->availableGeometry().intersected(window->frameGeometry());
            // At least 100 x 50 pixels must lie on one single screen. Parts spread over several
            // screens are not added up, and a screen the window misses gives an empty rectangle
            // that fails the test.
            onScreen = onScreen || (visible.width() >= 100 && visible.height() >= 50);
        }
        QVERIFY2(onScreen, qPrintable(u"window at %1,%2"_s.arg(window->x()).arg(window->y())));
        // Only the position may be corrected; the size has to survive.
        QCOMPARE(window->size(), QSize(1180, 720));
    }

    void bringOnScreenMovesOnlyWhatIsLost_data()
    {
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<bool>("moves");
        // Offsets from the primary screen's available area.
        QTest::newRow("inside") << QPoint(20, 20) << false;
        // An x of -1 is a marker and not an offset. With one screen 1920 wide starting at 0, the
        // 400 wide window is put at x = 1769, so its left part stays within reach.
        QTest::newRow("mostly to the right, title bar reachable") << QPoint(-1, 40) << false;
        QTest::newRow("beyond the right and bottom") << QPoint(100000, 100000) << true;
        QTest::newRow("beyond the left") << QPoint(-100000, 0) << true;
        // The horizontal position is fine here, but without a title bar in reach the user could
        // not drag the window back.
        QTest::newRow("title bar above the screen") << QPoint(0, -100000) << true;
    }
    void bringOnScreenMovesOnlyWhatIsLost()
    {
        QFETCH(QPoint, offset);
        QFETCH(bool, moves);
        QRect everything;
        for (const QScreen* screen : QGuiApplication::screens())
            everything |= screen->availableGeometry();
        // The fixed offsets are relative to this area, which leaves out panels and docks. It is
        // also where a lost window has to end up.
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget window;
        window.resize(400, 300);
        // (-1, y): all but the last 150 pixels beyond the right edge.
        const QPoint position = offset.x() == -1 ? QPoint(everything.right() - 150, available.top() + offset.y())
                                                 : available.topLeft() + offset;
        // The widget is never shown, so no window manager shifts it and its position can be
        // compared exactly.
        window.move(position);
        QCOMPARE(ui::bringOnScreen(&window), moves);
        if (!moves) {
            // When nothing is to be moved, the position must be untouched, and the checks for a
            // moved window do not apply.
            QCOMPARE(window.pos(), position);
            return;
        }
        // A lost window is brought back whole, frame included, and not just far enough to be
        // reached.
        QVERIFY(available.contains(window.frameGeometry()));
        QCOMPARE(window.size(), QSize(400, 300));
    }
};

// Provides main() for this program and, with it, the application object that the windows need.
QTEST_MAIN(WindowStateTest)
#include "tst_windowstate.moc"
