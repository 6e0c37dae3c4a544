// The two table pages with large stores: the time from a change of search text (or of the sort column)
// to the filtered, sorted rows being ready, measured on the real pages and their proxy models.
#include "dns/unifidnsview.h"
#include "fixtures.h"
#include "proxy/hostlistpage.h"
#include "proxy/proxystore.h"
#include "unifi/unifistore.h"
#include "workloads.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QTableView>
#include <QTemporaryDir>

namespace norvane::bench {

namespace {

// What the table asks for first: the row count and the cells of the rows on screen.
void touchVisibleRows(const QAbstractItemModel* model)
{
    // The cap keeps the number of cells read here the same for large stores, while work put off
    // until rows are asked for still falls inside the timed step.
    const int rows = std::min(model->rowCount(), 40);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < model->columnCount(); ++column)
            model->index(row, column).data(Qt::DisplayRole);
    }
}

// Typing the word one character at a time, then deleting it again; each step timed on its own.
QStringList keystrokes(const QString& word)
{
    // For "abc" the steps are a, ab, abc, ab, a and the empty text: twice the word's length.
    QStringList steps;
    for (qsizetype i = 1; i <= word.size(); ++i)
        steps.append(word.left(i));
    // Starting one short of the full word avoids setting the same text twice in a row; ending at
    // the empty text lets the next round begin from the unfiltered list.
    for (qsizetype i = word.size() - 1; i >= 0; --i)
        steps.append(word.left(i));
    return steps;
}

// Runs the steps reps times; the figure is the median of the slowest step.
double slowestStepMs(int reps, const QList<std::function<void()>>& steps)
{
    // Samples are kept per step, not per round, so that each step gets a median of its own.
    std::vector<std::vector<double>> samples(static_cast<size_t>(steps.size()));
    // Counts to reps inclusive: one warm-up round plus reps timed ones.
    for (int rep = 0; rep <= reps; ++rep) {
        for (qsizetype i = 0; i < steps.size(); ++i) {
            QElapsedTimer timer;
            timer.start();
            steps[i]();
            if (rep > 0) // the first round warms caches
                samples[static_cast<size_t>(i)].push_back(elapsedMs(timer));
        }
    }
    // Step medians of 3, 9 and 4 ms give 9: the worst step counts, but one stray sample of it does
    // not.
    double slowest = 0;
    for (const auto& step : samples)
        slowest = std::max(slowest, median(step));
    return slowest;
}

// Kind stays at its default, Target, so the row is met when the figure the caller fills in is
// below 16 ms.
Result keystrokeResult(const QString& workload, const QString& size)
{
    Result result;
    result.workload = workload;
    result.size = size;
    result.unit = QStringLiteral("ms");
    result.reference = 16;
    return result;
}

} // namespace

QList<Result> hostListWorkload(const Sizes& sizes)
{
    // Declared first and so destroyed last: the settings object can still write its file when it
    // goes, before the directory is removed.
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    // The hosts have to be in the settings before the store is built on them.
    settings.setValue(QStringLiteral("demoHosts"), demoHosts(sizes.hosts));
    ProxyStore store(&settings);
    HostListPage page(&store);
    page.resize(900, 640);
    page.show();
    // Handles the events that showing the page has queued, so that they do not land in the first
    // step.
    QApplication::processEvents();
    const QAbstractItemModel* rows = page.proxyModel();

    Result search = keystrokeResult(QStringLiteral("Host list: search keystroke → filtered, sorted rows"),
                                    sizeText(int(store.hosts().size()), "hosts"));
    QList<std::function<void()>> typing;
    for (const QString& text : keystrokes(searchWord()))
        typing.append([&page, rows, text] {
            page.setSearch(text);
            touchVisibleRows(rows);
        });
    search.figure = slowestStepMs(sizes.reps, typing);

    Result sort = keystrokeResult(QStringLiteral("Host list: sort column change → sorted rows"), search.size);
    QList<std::function<void()>> clicks;
    // Each click starts from the order the previous one left, so naming a column twice covers both
    // a change of column and a repeated click on the same one.
    for (const HostTableModel::Column column : { HostTableModel::DestinationColumn, HostTableModel::DestinationColumn,
                                                 HostTableModel::DomainColumn, HostTableModel::DomainColumn }) {
        clicks.append([&page, rows, column] {
            page.setSortOrder(HostFilterProxyModel::clickedHeader(page.sortOrder(), column));
            touchVisibleRows(rows);
        });
    }
    sort.figure = slowestStepMs(sizes.reps, clicks);

    // A wrong count voids both rows: the table then shows the problem in place of the figures, and
    // the program exits with 1.
    if (store.hosts().size() != sizes.hosts) {
        search.valid = sort.valid = false;
        search.problem = sort.problem = QStringLiteral("the store holds %1 hosts").arg(store.hosts().size());
    }
    return { search, sort };
}

// Works as hostListWorkload does, but reaches the rows through the table's own model and checks
// the store before timing, since without the table there is nothing to read.
QList<Result> dnsListWorkload(const Sizes& sizes)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("demoDNSRecords"), demoDNSRecords(sizes.records));
    UniFiStore store(&settings);
    UniFiDNSView page(&store);
    page.resize(900, 640);
    page.show();
    QApplication::processEvents();

    Result search = keystrokeResult(QStringLiteral("DNS list: search keystroke → filtered, sorted rows"),
                                    sizeText(int(store.records().size()), "records"));
    // findChild goes by object name and returns null when no such table exists.
    const auto* table = page.findChild<QTableView*>(QStringLiteral("dnsRecordTable"));
    if (!table || store.records().size() != sizes.records) {
        search.valid = false;
        search.problem = table ? QStringLiteral("the store holds %1 records").arg(store.records().size())
                               : QStringLiteral("no table dnsRecordTable");
        return { search };
    }
    const QAbstractItemModel* rows = table->model();
    QList<std::function<void()>> typing;
    for (const QString& text : keystrokes(searchWord()))
        typing.append([&page, rows, text] {
            page.setSearch(text);
            touchVisibleRows(rows);
        });
    search.figure = slowestStepMs(sizes.reps, typing);
    return { search };
}

} // namespace norvane::bench
