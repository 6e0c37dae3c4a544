// The host list and the inspector driven through the real window: search, status filter, sorting,
// selection, the context menu, the double-click, the empty state, the count and sync texts, and the
// models under QAbstractItemModelTester.

#include "proxy/hosteditor.h"
#include "proxy/hostfilterproxymodel.h"
#include "proxy/hostinspector.h"
#include "proxy/hosttablemodel.h"
#include "translations.h"
#include "widgets/contentunavailableview.h"
#include "windowfixture.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using namespace norvane;
using namespace norvane::test;

namespace {

// Window tests build their own WindowFixture and check that it is exposed before sending it
// clicks, keys or context-menu events. Rows are found by their domain text and read back through
// the table's model, so expectations follow what is displayed and not how the store is ordered.
// The model tester, the header rules and the inspector values are tested without a window. Slots
// ending in _data supply rows to the slot of the same name. The tests share the in-memory
// keychain, which has to be installed before the first store or window is made.
const QString home = QStringLiteral("home.home.arpa");
const QString photos = QStringLiteral("photos.home.arpa");
const QString git = QStringLiteral("git.home.arpa");
const QString media = QStringLiteral("media.home.arpa");
const QString status = QStringLiteral("status.home.arpa");
const QString notes = QStringLiteral("notes.home.arpa");

// The samples, then hosts that show the less common cases of the search.
QList<ProxyHost> searchHosts()
{
    // The added ids carry on after the samples, where 6 is already taken by notes. Hosts 8 and 9
    // have no domain, so both are listed as "Untitled host", and their addresses end in 60 and 61
    // to stay clear of a search for 192.168.1.24.
    QList<ProxyHost> hosts = ProxyHost::examples();
    hosts << makeHost(7, { QStringLiteral("files.home.arpa"), QStringLiteral("backup.home.arpa") },
                      QStringLiteral("nas.local"), 5000)
          << makeHost(8, {}, QStringLiteral("192.168.1.60"), 80) << makeHost(9, {}, QStringLiteral("192.168.1.61"), 81);
    return hosts;
}

// Takes the list by value, so sorting leaves the caller's list alone. It is for comparisons where
// only the set of rows matters; tests of the order compare the lists directly.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// The count text of the status bar: English has a singular.
static QString hostCountText(qsizetype count)
{
    // 0 gives "0 hosts" and 1 gives "1 host". The window's own text agrees only once initTestCase
    // has installed the English plural forms.
    return count == 1 ? QStringLiteral("1 host") : QString::number(count) + QStringLiteral(" hosts");
}

// QtTest runs the private slots by introspection: initTestCase once before the others and
// cleanupTestCase once after them. The helpers above the slots section are not slots and so are
// not run as tests.
class HostListTest : public QObject
{
    Q_OBJECT

private:
    // Kept by the test object as well as handed to CredentialStore, so it lives through the whole
    // run.
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();

    // Delivers the event straight to the viewport, so the result does not depend on how a platform
    // turns a right-click into a context-menu request. The position is in viewport coordinates, as
    // visualRect returns them. sendEvent returns only after the event is handled, so the menu can
    // be read at once; the result is null when no menu was opened.
    static QMenu* openMenuAt(const WindowFixture& f, const QPoint& pos)
    {
        QWidget* viewport = f.table()->viewport();
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos));
        QApplication::sendEvent(viewport, &event);
        return f.hostList()->contextMenu();
    }

    // A separator becomes "-", so a comparison also checks where the separator stands among the
    // actions.
    static QStringList menuTexts(QMenu* menu)
    {
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    }

    static QWidget* placeholder(const WindowFixture& f)
    {
        return f.child<QWidget>(QStringLiteral("hostListPlaceholder"));
    }
    // Looks for the label below the placeholder only, so a label of the same name elsewhere in the
    // window cannot be picked up. The name has to exist, as the result is used without a check.
    static QString placeholderText(const WindowFixture& f, const char* name)
    {
        return placeholder(f)->findChild<QLabel*>(QLatin1StringView(name))->text();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Removed before any window is made, so the run does not depend on a value inherited from
        // the environment.
        qunsetenv("XCODE_RUNNING_FOR_PREVIEWS");
        CredentialStore::setBackend(m_keychain);
        // As the application starts: with its English plural forms.
        QVERIFY(installTranslations());
    }
    // Detaches the keychain while m_keychain still holds it, so the static store is not left with
    // a test backend after the last test.
    void cleanupTestCase() { CredentialStore::setBackend(nullptr); }

    // Most of the checking happens inside the two testers: they listen to the models' signals and
    // report a broken model contract as a test failure while the search, the filter, the order and
    // the store change.
    void modelsPassTheModelTester()
    {
        // Declared first and so destroyed last: QSettings writes pending changes in its destructor
        // and still needs the directory then.
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
        ProxyStore store(&settings);
        HostTableModel model(&store);
        HostFilterProxyModel proxy(&model);
        // Both testers are attached before the first change, since they verify inserts, removals
        // and layout changes as the signals arrive. One watches the source model and one the
        // proxy, so a fault in mapping rows shows up separately.
        QAbstractItemModelTester modelTester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 6);
        QCOMPARE(model.columnCount(), 4);
        const QStringList headers{ QStringLiteral("Domain"), QStringLiteral("Destination"), QStringLiteral("SSL"),
                                   QStringLiteral("Status") };
        for (int column = 0; column < 4; ++column)
            QCOMPARE(model.headerData(column, Qt::Horizontal).toString(), headers[column]);
        proxy.setSearch(QStringLiteral("192"));
        proxy.setStatusFilter(HostStatusFilter::disabled());
        proxy.setSortOrder({ HostSortKey{ HostTableModel::DestinationColumn, Qt::DescendingOrder } });
        // waitFor runs the event loop until the coroutine ends, so each change is complete before
        // the next line reads hosts() again.
        QCoro::waitFor(
            store.save(makeHost(0, { QStringLiteral("new.home.arpa") }, QStringLiteral("10.0.0.1"), 1), true));
        QCoro::waitFor(store.toggle(store.hosts().first()));
        QCoro::waitFor(store.deleteHost(store.hosts().last()));
        proxy.setSearch(QString());
        proxy.setStatusFilter(HostStatusFilter::all());
        // Six samples plus one saved host minus one deleted host is six again. The search and the
        // filter have to be cleared first, or the hidden rows would be missing from the count.
        QCOMPARE(proxy.rowCount(), 6);
    }

    // Compares two opposite rows: notes is disabled and has plain HTTP, home is enabled and has
    // HTTPS.
    void cellsOfARow()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        const int row = f.rowOfDomain(notes);
        const QAbstractItemModel* model = f.table()->model();
        QCOMPARE(model->index(row, 1).data().toString(), QStringLiteral("192.168.1.30:8080"));
        QCOMPARE(model->index(row, 2).data().toString(), QStringLiteral("HTTP"));
        QCOMPARE(model->index(row, 3).data().toString(), QStringLiteral("Disabled"));
        const int homeRow = f.rowOfDomain(home);
        QCOMPARE(model->index(homeRow, 2).data().toString(), QStringLiteral("HTTPS"));
        QCOMPARE(model->index(homeRow, 3).data().toString(), QStringLiteral("Enabled"));
        QVERIFY(!qvariant_cast<QIcon>(model->index(homeRow, 0).data(Qt::DecorationRole)).isNull());
        QVERIFY(!qvariant_cast<QIcon>(model->index(homeRow, 3).data(Qt::DecorationRole)).isNull());
        QVERIFY(!qvariant_cast<QIcon>(model->index(row, 3).data(Qt::DecorationRole)).isNull());
        // Only the disabled status carries a colour of its own. For an enabled host the role stays
        // invalid, which makes the view fall back to its normal text colour.
        QVERIFY(model->index(row, 3).data(Qt::ForegroundRole).isValid());
        QVERIFY(!model->index(homeRow, 3).data(Qt::ForegroundRole).isValid());
        QHeaderView* header = f.table()->horizontalHeader();
        // SSL and Status have exact widths, while Domain and Destination are checked against a
        // minimum because they may be wider.
        QCOMPARE(header->sectionSize(2), 65);
        QCOMPARE(header->sectionSize(3), 95);
        QVERIFY(header->sectionSize(0) >= 140);
        QVERIFY(header->sectionSize(1) >= 130);
    }

    void search_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        // Two samples share this address, so both are found. The next row adds ":8096" and keeps
        // only media, which shows that host and port are matched as one joined text.
        QTest::newRow("address") << QStringLiteral("192.168.1.24") << QStringList{ photos, media };
        QTest::newRow("address and port") << QStringLiteral("192.168.1.24:8096") << QStringList{ media };
        QTest::newRow("port alone") << QStringLiteral("8096") << QStringList{ media };
        QTest::newRow("upper-case domain") << QStringLiteral("HOME.HOME.ARPA") << QStringList{ home };
        QTest::newRow("mixed-case domain part") << QStringLiteral("GiT") << QStringList{ git };
        // Only the domain names ignore case. The host at nas.local is not found in capitals,
        // though the lower-case row below finds it.
        QTest::newRow("destination is case-sensitive") << QStringLiteral("NAS.LOCAL") << QStringList{};
        // A host with two names shows the first and how many more; the search finds it by either.
        QTest::newRow("lower-case destination")
            << QStringLiteral("nas.local") << QStringList{ QStringLiteral("files.home.arpa +1") };
        QTest::newRow("second domain name")
            << QStringLiteral("backup") << QStringList{ QStringLiteral("files.home.arpa +1") };
        QTest::newRow("second domain name in capitals")
            << QStringLiteral("BACKUP.HOME") << QStringList{ QStringLiteral("files.home.arpa +1") };
        // The names are files.home.arpa and backup.home.arpa. Joined without a separator they
        // would contain "arpabackup", so an empty result proves that a match cannot run from one
        // name into the next.
        QTest::newRow("across two names") << QStringLiteral("arpabackup") << QStringList{};
        // The substitute title of a host without domains can be searched too, and it finds both
        // such hosts.
        QTest::newRow("untitled") << QStringLiteral("Untitled")
                                  << QStringList{ QStringLiteral("Untitled host"), QStringLiteral("Untitled host") };
        // The leading space counts as part of the search. No listed text contains a space followed
        // by "home", so nothing is found, where a trimmed search would match the samples.
        QTest::newRow("not trimmed") << QStringLiteral(" home") << QStringList{};
        QTest::newRow("empty") << QString()
                               << QStringList{ photos,
                                               media,
                                               git,
                                               home,
                                               status,
                                               notes,
                                               QStringLiteral("files.home.arpa +1"),
                                               QStringLiteral("Untitled host"),
                                               QStringLiteral("Untitled host") };
    }

    // Both lists are sorted before comparison, so the rows in search_data may stand in any order.
    // The count and the placeholder have to follow the filtered rows, not the size of the store.
    void search()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        WindowFixture f(searchHosts());
        QVERIFY(f.exposed);
        f.typeSearch(search);
        QCOMPARE(f.window->search(), search);
        QCOMPARE(sorted(f.domains()), sorted(expected));
        QCOMPARE(f.text("hostCount"), hostCountText(expected.size()));
        QCOMPARE(placeholder(f)->isVisible(), expected.isEmpty());
        if (expected.isEmpty()) {
            // The store still holds nine hosts here, so the description blames the search. An
            // empty store gets a different text, checked in anEmptyStoreShowsNoHosts.
            QCOMPARE(placeholderText(f, "placeholderTitle"), QStringLiteral("No Hosts"));
            QCOMPARE(placeholderText(f, "placeholderDescription"), QStringLiteral("No hosts match your search."));
        }
    }

    // The stored name has the single code point U+00E9, while the search has a capital E followed
    // by the combining accent U+0301. They match only if the comparison evens out both composition
    // and case.
    void canonicallyEquivalentTextsMatch()
    {
        QList<ProxyHost> hosts{ makeHost(1, { QStringLiteral("caf\u00e9.home.arpa") }, QStringLiteral("10.0.0.1"),
                                         80) };
        WindowFixture f(hosts);
        QVERIFY(f.exposed);
        // The decomposed form, as an input method may deliver it (QTest types ASCII keys only).
        f.searchField()->insert(QStringLiteral("CAFE\u0301"));
        // The search text is kept exactly as entered; any normalisation belongs to the comparison
        // and must not rewrite what the user sees.
        QCOMPARE(f.window->search(), QStringLiteral("CAFE\u0301"));
        QCOMPARE(f.domains().size(), 1);
    }

    // The expected lists are in ascending domain order, because the test compares them with the
    // table unsorted.
    void statusFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("disabled") << QStringLiteral("Disabled") << QString() << QStringList{ notes };
        QTest::newRow("enabled") << QStringLiteral("Enabled") << QString()
                                 << QStringList{ git, home, media, photos, status };
        QTest::newRow("all") << QStringLiteral("All Hosts") << QString()
                             << QStringList{ git, home, media, notes, photos, status };
        // The host git exists but is enabled, so a match for the search alone is not enough.
        QTest::newRow("disabled, search elsewhere")
            << QStringLiteral("Disabled") << QStringLiteral("git") << QStringList{};
        // git and notes share 192.168.1.30. The search keeps both and the status filter then drops
        // notes, so the row proves that the two conditions are combined.
        QTest::newRow("enabled and search")
            << QStringLiteral("Enabled") << QStringLiteral("192.168.1.30") << QStringList{ git };
    }

    // The search is typed before the status is chosen, so choosing a status must keep the search
    // that is already in force.
    void statusFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        WindowFixture f;
        QVERIFY(f.exposed);
        auto* picker = f.child<QComboBox>(QStringLiteral("statusFilter"));
        QCOMPARE(picker->count(), 3);
        QCOMPARE(picker->itemText(0), QStringLiteral("All Hosts"));
        QCOMPARE(picker->itemText(1), QStringLiteral("Enabled"));
        QCOMPARE(picker->itemText(2), QStringLiteral("Disabled"));
        QCOMPARE(picker->currentText(), QStringLiteral("All Hosts"));
        f.typeSearch(search);
        // Chosen with the keyboard, as a user would.
        picker->setFocus();
        // Home goes to index 0, and then one Down is sent for each index up to the wanted entry:
        // "Disabled" is at index 2 and takes two, "All Hosts" takes none. A text that is not in
        // the list gives -1, so no key is sent and the next comparison fails.
        QTest::keyClick(picker, Qt::Key_Home);
        for (int i = 0; i < picker->findText(filter); ++i)
            QTest::keyClick(picker, Qt::Key_Down);
        QCOMPARE(picker->currentText(), filter);
        QCOMPARE(f.window->filter(), filter);
        QCOMPARE(f.domains(), expected);
        QCOMPARE(placeholder(f)->isVisible(), expected.isEmpty());
        if (expected.isEmpty())
            QCOMPARE(placeholderText(f, "placeholderDescription"), QStringLiteral("No hosts match your search."));
        QCOMPARE(f.text("hostCount"), hostCountText(expected.size()));
    }

    void anEmptyStoreShowsNoHosts()
    {
        // The empty list is passed explicitly, since a fixture made without arguments shows the
        // six samples.
        WindowFixture f(QList<ProxyHost>{});
        QVERIFY(f.exposed);
        QVERIFY(placeholder(f)->isVisible());
        QCOMPARE(placeholderText(f, "placeholderTitle"), QStringLiteral("No Hosts"));
        // With no search entered the text suggests adding a host or changing the filter, unlike
        // the text for a search without matches.
        QCOMPARE(placeholderText(f, "placeholderDescription"),
                 QStringLiteral("Add a proxy host or change the status filter."));
        QCOMPARE(f.text("hostCount"), QStringLiteral("0 hosts"));
        // Right-clicking empty table space offers no menu.
        QVERIFY(!openMenuAt(f, QPoint(20, 20)));
    }

    void theCountAndSyncTexts()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        QCOMPARE(f.text("hostCount"), QStringLiteral("6 hosts"));
        // The full domain leaves exactly one row, which brings out the singular form.
        f.typeSearch(git);
        QCOMPARE(f.text("hostCount"), QStringLiteral("1 host"));
#ifdef Q_OS_MACOS
        QCOMPARE(f.text("syncText"), QStringLiteral("Demo data \u2014 stored on this Mac"));
#else
        QCOMPARE(f.text("syncText"), QStringLiteral("Demo data \u2014 stored on this computer"));
#endif
        // A demo refresh sets lastSynced; the demo text stays.
        f.action("refreshAction")->trigger();
        // The refresh finishes later, so the test waits for its timestamp. Comparing the text
        // earlier would pass without the refresh having had a chance to change it.
        QTRY_VERIFY(f.store()->lastSynced().isValid());
        QCOMPARE(f.text("syncText"), HostListPage::demoSyncText());
    }

    void sortingByDomain()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        const QStringList ascending{ git, home, media, notes, photos, status };
        QCOMPARE(f.domains(), ascending);
        QHeaderView* header = f.table()->horizontalHeader();
        QCOMPARE(header->sortIndicatorSection(), 0);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        // Domain is already the sorted column, so the first click reverses its direction instead
        // of choosing it, and the second click turns it back.
        f.clickHeader(0);
        QStringList descending = ascending;
        std::reverse(descending.begin(), descending.end());
        QCOMPARE(f.domains(), descending);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(f.window->sortOrder().first().order, Qt::DescendingOrder);
        f.clickHeader(0);
        QCOMPARE(f.domains(), ascending);
        // SSL and Status do not sort.
        f.clickHeader(2);
        f.clickHeader(3);
        QCOMPARE(f.domains(), ascending);
        // The indicator is checked along with the rows: it has to stay on Domain, or the header
        // would point at a column that is not sorting.
        QCOMPARE(header->sortIndicatorSection(), 0);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    }

    void sortingIsNumericCaseInsensitiveAndStable()
    {
        // The names put Host2 between host1 and host10, which needs both numeric and
        // case-insensitive comparison. "same" and "SAME" are equal keys and reveal whether the
        // sort is stable. The destinations do the same for numbers: .9 goes before .20, and port
        // 999 before port 8123.
        QList<ProxyHost> hosts{
            makeHost(1, { QStringLiteral("host10") }, QStringLiteral("192.168.1.20"), 8123),
            makeHost(2, { QStringLiteral("Host2") }, QStringLiteral("192.168.1.20"), 999),
            makeHost(3, { QStringLiteral("host1") }, QStringLiteral("192.168.1.9"), 80),
            makeHost(4, { QStringLiteral("same") }, QStringLiteral("10.0.0.2"), 1),
            makeHost(5, { QStringLiteral("SAME") }, QStringLiteral("10.0.0.1"), 1),
        };
        WindowFixture f(hosts);
        QVERIFY(f.exposed);
        QCOMPARE(f.domains(),
                 (QStringList{ QStringLiteral("host1"), QStringLiteral("Host2"), QStringLiteral("host10"),
                               QStringLiteral("same"), QStringLiteral("SAME") }));
        // Descending is more than the ascending list reversed: that would put "SAME" ahead of
        // "same", whereas the equal pair has to stay in store order.
        f.clickHeader(0);
        // Equal keys keep the store's order in either direction.
        QCOMPARE(f.domains(),
                 (QStringList{ QStringLiteral("same"), QStringLiteral("SAME"), QStringLiteral("host10"),
                               QStringLiteral("Host2"), QStringLiteral("host1") }));
        f.clickHeader(1);
        QCOMPARE(
            f.column(1),
            (QStringList{ QStringLiteral("10.0.0.1:1"), QStringLiteral("10.0.0.2:1"), QStringLiteral("192.168.1.9:80"),
                          QStringLiteral("192.168.1.20:999"), QStringLiteral("192.168.1.20:8123") }));
        // Clicking Destination puts it in front and keeps the Domain key behind it, which makes
        // two keys.
        QCOMPARE(f.window->sortOrder().size(), 2);
        QCOMPARE(f.window->sortOrder().first().column, HostTableModel::DestinationColumn);
    }

    // The second key orders hosts the first one ties, in its own direction; hosts equal under both keep the
    // store's order.
    void secondKeyOrdersTies_data()
    {
        QTest::addColumn<QList<HostSortKey>>("keys");
        QTest::addColumn<QStringList>("domains");
        using C = HostTableModel;
        QTest::newRow("destination up, domain down")
            << QList<HostSortKey>{ { C::DestinationColumn, Qt::AscendingOrder },
                                   { C::DomainColumn, Qt::DescendingOrder } }
            << QStringList{ QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("A") };
        QTest::newRow("destination down, domain up")
            << QList<HostSortKey>{ { C::DestinationColumn, Qt::DescendingOrder },
                                   { C::DomainColumn, Qt::AscendingOrder } }
            << QStringList{ QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c") };
        // With no second key the destination plays no part: c leads because of its name, and a and
        // A are again left in store order.
        QTest::newRow("domain down alone")
            << QList<HostSortKey>{ { C::DomainColumn, Qt::DescendingOrder } }
            << QStringList{ QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("A") };
    }

    void secondKeyOrdersTies()
    {
        QFETCH(QList<HostSortKey>, keys);
        QFETCH(QStringList, domains);
        const QList<ProxyHost> hosts{
            makeHost(1, { QStringLiteral("a") }, QStringLiteral("10.0.0.1"), 1),
            makeHost(2, { QStringLiteral("b") }, QStringLiteral("10.0.0.1"), 1),
            makeHost(3, { QStringLiteral("c") }, QStringLiteral("10.0.0.0"), 1),
            makeHost(4, { QStringLiteral("A") }, QStringLiteral("10.0.0.1"), 1),
        };
        WindowFixture f(hosts);
        QVERIFY(f.exposed);
        // The keys are set on the proxy itself, so each combination is tested without clicking its
        // way there. The cast also confirms that the table shows this proxy and not the source
        // model. The local name hides the sorted() helper within this test.
        auto* sorted = qobject_cast<HostFilterProxyModel*>(f.table()->model());
        QVERIFY(sorted);
        sorted->setSortOrder(keys);
        QCOMPARE(f.domains(), domains);
    }

    void clickedHeaderRules()
    {
        using C = HostTableModel::Column;
        // A default key means Domain ascending, which is why a click on Domain is expected to give
        // descending.
        const QList<HostSortKey> initial{ HostSortKey{} };
        QCOMPARE(HostFilterProxyModel::clickedHeader(initial, C::DomainColumn),
                 (QList<HostSortKey>{ HostSortKey{ C::DomainColumn, Qt::DescendingOrder } }));
        // A newly clicked column starts ascending in front, and the former key moves behind it to
        // settle ties.
        QCOMPARE(HostFilterProxyModel::clickedHeader(initial, C::DestinationColumn),
                 (QList<HostSortKey>{ HostSortKey{ C::DestinationColumn, Qt::AscendingOrder }, HostSortKey{} }));
        // A column that cannot sort returns the keys unchanged, so the header click has no effect
        // on the order.
        QCOMPARE(HostFilterProxyModel::clickedHeader(initial, C::SSLColumn), initial);
        QCOMPARE(HostFilterProxyModel::clickedHeader(initial, C::StatusColumn), initial);
    }

    void selectionSurvivesSearchAndSorting()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        f.clickRow(f.rowOfDomain(notes));
        QCOMPARE(f.window->selectedID(), 6);
        // This search hides the selected row. The selection is kept by host id and not by row, so
        // the id and the inspector have to stay on notes although the table no longer lists it.
        f.typeSearch(git);
        QCOMPARE(f.domains(), QStringList{ git });
        QCOMPARE(f.window->selectedID(), 6);
        QCOMPARE(f.text("inspectorDomain"), notes);
        f.typeSearch(QString());
        // Once the row is back, the table has to select it again without a click.
        QCOMPARE(f.table()->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(f.table()->selectionModel()->selectedRows().first().data().toString(), notes);
        // Reversing the order moves notes from row 3 to row 2, so the selected row is identified
        // by its domain and not by its number.
        f.clickHeader(0);
        QCOMPARE(f.table()->selectionModel()->selectedRows().first().data().toString(), notes);
        QCOMPARE(f.window->selectedID(), 6);
    }

    void contextMenu_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("toggleText");
        QTest::newRow("enabled host") << home << QStringLiteral("Disable Host");
        QTest::newRow("disabled host") << notes << QStringLiteral("Enable Host");
    }

    void contextMenu()
    {
        QFETCH(QString, domain);
        QFETCH(QString, toggleText);
        WindowFixture f;
        QVERIFY(f.exposed);
        const int row = f.rowOfDomain(domain);
        // The point is worked out once and used for all three menus. That holds because the table
        // is sorted by domain, so enabling or disabling the host does not move its row.
        const QPoint pos = f.table()->visualRect(f.table()->model()->index(row, 1)).center();
        QMenu* menu = openMenuAt(f, pos);
        QVERIFY(menu);
        QCOMPARE(menuTexts(menu),
                 (QStringList{ QStringLiteral("Edit Host\u2026"), toggleText, QStringLiteral("Copy"),
                               QStringLiteral("Copy Destination"), QStringLiteral("Open in Browser"),
                               QStringLiteral("-"), QStringLiteral("Delete Host\u2026") }));
        // The id is read from the row before anything changes, and the later checks look the host
        // up in the store by it.
        const qint64 id = f.table()->model()->index(row, 0).data(HostTableModel::HostIDRole).toLongLong();
        const bool wasEnabled = f.storeHost(id)->enabled;
        menu->findChild<QAction*>(QStringLiteral("contextToggleHost"))->trigger();
        // The change is made asynchronously, so the store is polled until the flag has flipped.
        QTRY_COMPARE(f.storeHost(id)->enabled, !wasEnabled);
        // Each menu is closed before the next one is opened, so the pointer from openMenuAt
        // belongs to the latest event.
        menu->close();

        menu = openMenuAt(f, pos);
        QVERIFY(menu);
        menu->findChild<QAction*>(QStringLiteral("contextDeleteHost"))->trigger();
        QTRY_VERIFY(f.proxy()->deleteConfirmation());
        QCOMPARE(f.proxy()->deleteConfirmation()->text(), QStringLiteral("Delete ") + domain + QStringLiteral("?"));
        // Rejecting the question has to leave the host in place, which the lookup two lines below
        // confirms. The edit step afterwards needs the host as well.
        f.proxy()->deleteConfirmation()->reject();
        QTRY_VERIFY(!f.proxy()->deleteConfirmation());
        QVERIFY(f.storeHost(id));
        menu->close();

        menu = openMenuAt(f, pos);
        menu->findChild<QAction*>(QStringLiteral("contextEditHost"))->trigger();
        QTRY_VERIFY(f.proxy()->hostEditor());
        QCOMPARE(f.proxy()->hostEditor()->host().id, id);
        // The editor has to open on the existing host. In the state for a new host, saving would
        // create a second one.
        QVERIFY(!f.proxy()->hostEditor()->isNew());
        f.proxy()->hostEditor()->reject();
    }

    void doubleClickEditsTheHost()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        const int row = f.rowOfDomain(media);
        const QRect rect = f.table()->visualRect(f.table()->model()->index(row, 0));
        // Press and release, then the double click, as a mouse sends them.
        QSignalSpy doubleClicked(f.table(), &QAbstractItemView::doubleClicked);
        f.clickRow(row);
        QTest::mouseDClick(f.table()->viewport(), Qt::LeftButton, {}, rect.center());
        // The single click before it must not count, so exactly one doubleClicked signal is
        // expected.
        QCOMPARE(doubleClicked.count(), 1);
        QTRY_VERIFY(f.proxy()->hostEditor());
        // Compares the whole host and not just the id, so the editor has to start from every
        // stored value of media, which has id 4.
        QCOMPARE(f.proxy()->hostEditor()->host(), *f.storeHost(4));
        QCOMPARE(f.proxy()->hostEditor()->findChild<QLabel*>(QStringLiteral("editorTitle"))->text(),
                 QStringLiteral("Edit Proxy Host"));
        f.proxy()->hostEditor()->reject();
        // The first editor has to be gone before Return is pressed, or the next wait would be
        // satisfied by the old one and prove nothing.
        QTRY_VERIFY(!f.proxy()->hostEditor());
        // The default action on the selected row does the same.
        f.table()->setFocus();
        // Return acts on the row that clickRow selected earlier; the table needs the focus to
        // receive the key.
        QTest::keyClick(f.table(), Qt::Key_Return);
        QTRY_VERIFY(f.proxy()->hostEditor());
        QCOMPARE(f.proxy()->hostEditor()->host().id, 4);
        f.proxy()->hostEditor()->reject();
    }

    // Each values list has twelve entries in the order of the names array in inspectorValues, so a
    // new inspector field has to be added at the same place in all three.
    void inspectorValues_data()
    {
        QTest::addColumn<ProxyHost>("host");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("toggleText");
        // The last two arguments make the host disabled and give it certificate id 0, shown as
        // "None". The block-exploits flag is left alone, which is why "On" stands among the values
        // that are off.
        ProxyHost plain = makeHost(12, {}, QStringLiteral("nas.local"), 5000, false, 0);
        plain.forwardScheme = QStringLiteral("https");
        plain.sslForced = false;
        plain.http2Support = false;
        plain.allowWebsocketUpgrade = false;
        QTest::newRow("untitled, disabled, https, no certificate")
            << plain
            << QStringList{ QStringLiteral("Untitled host"), QStringLiteral("Disabled"), QStringLiteral("12"),
                            QStringLiteral("nas.local"),     QStringLiteral("5000"),     QStringLiteral("HTTPS"),
                            QStringLiteral("None"),          QStringLiteral("Off"),      QStringLiteral("On"),
                            QStringLiteral("Public"),        QStringLiteral("Off"),      QStringLiteral("Off") }
            << QStringLiteral("Enable Host");
        // Certificate id 3 is expected as "#3", the number itself. The two domains are shown one
        // per line, where the table would show only the first and a count.
        ProxyHost restricted = makeHost(3, { QStringLiteral("a.home.arpa"), QStringLiteral("b.home.arpa") },
                                        QStringLiteral("10.0.0.3"), 443, true, 3);
        // A negative access list id also counts as "Restricted"; the host above, which leaves the
        // field alone, shows "Public".
        restricted.accessListId = -1;
        restricted.blockExploits = false;
        QTest::newRow("certificate 3, restricted") << restricted
                                                   << QStringList{ QStringLiteral("a.home.arpa\nb.home.arpa"),
                                                                   QStringLiteral("Enabled"),
                                                                   QStringLiteral("3"),
                                                                   QStringLiteral("10.0.0.3"),
                                                                   QStringLiteral("443"),
                                                                   QStringLiteral("HTTP"),
                                                                   QStringLiteral("#3"),
                                                                   QStringLiteral("On"),
                                                                   QStringLiteral("Off"),
                                                                   QStringLiteral("Restricted"),
                                                                   QStringLiteral("On"),
                                                                   QStringLiteral("On") }
                                                   << QStringLiteral("Disable Host");
    }

    void inspectorValues()
    {
        QFETCH(ProxyHost, host);
        QFETCH(QStringList, values);
        QFETCH(QString, toggleText);
        // The inspector works without a window or a store: setHost alone has to fill the labels,
        // so they can be read without showing the widget.
        HostInspector inspector;
        inspector.setHost(host);
        const char* names[]
            = { "inspectorDomain",        "inspectorStatus", "inspectorID",          "inspectorForwardHost",
                "inspectorPort",          "inspectorScheme", "inspectorCertificate", "inspectorForceHTTPS",
                "inspectorBlockExploits", "inspectorAccess", "inspectorHTTP2",       "inspectorWebSockets" };
        QStringList shown;
        for (const char* name : names)
            shown << inspector.findChild<QLabel*>(QLatin1StringView(name))->text();
        // Comparing the twelve texts as one list makes a failure report the index of the first
        // difference, which leads straight to the label in names.
        QCOMPARE(shown, values);
        QCOMPARE(inspector.findChild<QPushButton*>(QStringLiteral("inspectorToggleButton"))->text(), toggleText);
        QCOMPARE(inspector.findChild<QPushButton*>(QStringLiteral("inspectorEditButton"))->text(),
                 QStringLiteral("Edit Host\u2026"));
        QCOMPARE(inspector.findChild<QPushButton*>(QStringLiteral("inspectorDeleteButton"))->text(),
                 QStringLiteral("Delete Host\u2026"));
    }

    void togglingFromTheInspector()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        f.clickRow(f.rowOfDomain(notes));
        // The pointer is used again after the toggle, so the inspector has to update this button
        // and not replace it.
        auto* toggle = f.child<QPushButton>(QStringLiteral("inspectorToggleButton"));
        QCOMPARE(toggle->text(), QStringLiteral("Enable Host"));
        QCOMPARE(f.text("inspectorStatus"), QStringLiteral("Disabled"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QTRY_COMPARE(toggle->text(), QStringLiteral("Disable Host"));
        QCOMPARE(f.text("inspectorStatus"), QStringLiteral("Enabled"));
        // The row is looked up again after the change, so the check covers the table as well as
        // the inspector.
        QCOMPARE(f.table()->model()->index(f.rowOfDomain(notes), 3).data().toString(), QStringLiteral("Enabled"));
        // The newest activity entry comes first, so the toggle just made is at the front.
        QCOMPARE(f.store()->activity().first().title, QStringLiteral("Proxy host enabled"));
        QTest::mouseClick(f.child<QPushButton>(QStringLiteral("inspectorEditButton")), Qt::LeftButton);
        QTRY_VERIFY(f.proxy()->hostEditor());
        QCOMPARE(f.proxy()->hostEditor()->host().id, 6);
        // The host was disabled when it was selected. The editor therefore has to open with the
        // current host and not with a copy from the time of the click.
        QVERIFY(f.proxy()->hostEditor()->host().enabled);
        f.proxy()->hostEditor()->reject();
    }
};

// Provides a main function with the application object that widgets need. The moc include after it
// is required because a Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(HostListTest)
#include "tst_hostlist.moc"
