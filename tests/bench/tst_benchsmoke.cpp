// Runs the benchmark harness with tiny sizes and checks that it completes and prints its table with a
// row for every workload. Figures are never compared with anything here.
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

// The harness is run once, in initTestCase(), and its table is kept in m_header and m_rows; each
// data row of tableHasWorkload() then looks up one line there. If the run fails, Qt Test skips the
// test functions, so they do not read a table that was not filled.
class BenchSmokeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void tableHasWorkload_data();
    void tableHasWorkload();
    void unknownOptionFails();

private:
    QStringList m_rows;
    QString m_header;
};

void BenchSmokeTest::initTestCase()
{
    QProcess bench;
    // The child's error output goes straight to the test's own, which leaves standard output with
    // the table alone to parse.
    bench.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    bench.start(QStringLiteral(NORVANE_BENCH_BINARY), { QStringLiteral("--smoke") });
    QVERIFY(bench.waitForFinished(240000));
    QCOMPARE(bench.exitStatus(), QProcess::NormalExit);
    const QString output = QString::fromUtf8(bench.readAllStandardOutput());
    QCOMPARE(bench.exitCode(), 0);
    const QStringList lines = output.split(u'\n', Qt::SkipEmptyParts);
    // first() needs a non-empty list, so a run without output has to end here.
    QVERIFY2(!lines.isEmpty(), "no table printed");
    m_header = lines.first();
    // Leaves out the header and the line under it. With fewer than three lines mid(2) gives an
    // empty list, and every workload lookup then fails by name.
    m_rows = lines.mid(2);
}

void BenchSmokeTest::tableHasWorkload_data()
{
    QTest::addColumn<QString>("workload");
    // The word the "Floor or target" cell has to begin with.
    QTest::addColumn<QString>("reference");
    // A row that times a feature the build may lack says so ("n/a") instead of giving a figure.
    QTest::addColumn<bool>("mayNotApply");
    const QString floor = QStringLiteral("floor");
    const QString target = QStringLiteral("target");
    QTest::newRow("decode") << QStringLiteral("Decode host list") << floor << false;
    QTest::newRow("host search") << QStringLiteral("Host list: search keystroke") << target << false;
    QTest::newRow("host sort") << QStringLiteral("Host list: sort column change") << target << false;
    QTest::newRow("dns paging") << QStringLiteral("DNS paging") << floor << false;
    QTest::newRow("dns search") << QStringLiteral("DNS list: search keystroke") << target << false;
    QTest::newRow("start-up") << QStringLiteral("Start-up to first painted") << target << false;
    QTest::newRow("memory") << QStringLiteral("Memory: both stores") << target << false;
    QTest::newRow("memory, hosts") << QStringLiteral("Memory: host list") << target << false;
    QTest::newRow("connect") << QStringLiteral("Connect: ProxyStore::connect") << floor << false;
    QTest::newRow("refresh") << QStringLiteral("Refresh: ProxyStore::refresh") << floor << false;
    QTest::newRow("stall") << QStringLiteral("Main thread's longest stall: ProxyStore") << target << false;
    QTest::newRow("stall, window") << QStringLiteral("Main thread's longest stall: connect in the shown window")
                                   << target << false;
    QTest::newRow("window search") << QStringLiteral("Search keystroke in the window") << target << false;
    // This name and the next share a long beginning; the words after the colon keep each from
    // matching the other's row.
    QTest::newRow("restore, sign-in") << QStringLiteral("Start-up with a saved login to painted host rows: signing")
                                      << floor << false;
    QTest::newRow("restore, token") << QStringLiteral("Start-up with a saved login to painted host rows: saved token")
                                    << floor << true;
    QTest::newRow("domains join update") << QStringLiteral("Domains: join after one host changed") << target << false;
    QTest::newRow("domains page update") << QStringLiteral("Domains page: rows after one host changed") << target
                                         << false;
    QTest::newRow("domains search") << QStringLiteral("Domains page: search keystroke") << target << false;
}

void BenchSmokeTest::tableHasWorkload()
{
    QFETCH(QString, workload);
    QFETCH(QString, reference);
    QFETCH(bool, mayNotApply);
    QCOMPARE(m_header, QStringLiteral("| Workload | Size | Figure | Floor or target | Ratio | Goal | Met |"));
    // The names in the data are prefixes: the first row that starts with "| " and the name is
    // taken, so a new name must not be the beginning of an earlier row's.
    const auto row = std::find_if(m_rows.cbegin(), m_rows.cend(), [&](const QString& line) {
        return line.startsWith(QStringLiteral("| ") + workload);
    });
    QVERIFY2(row != m_rows.cend(), qPrintable(workload));
    // The separator has a space on both sides, so the outer bars stay in the first and last cell:
    // the header itself splits into "| Workload", "Size" and so on up to "Met |", which makes
    // seven.
    const QStringList cells = row->split(QStringLiteral(" | "));
    QCOMPARE(cells.size(), 7);
    // The added space demands the whole word, followed by something more.
    QVERIFY2(cells[3].startsWith(reference + u' '), qPrintable(cells[3]));
    // The flag only permits "n/a". A build that has the feature gives a figure, which is then
    // checked like the others.
    if (mayNotApply && cells[2] == QStringLiteral("n/a")) {
        QVERIFY2(cells[6].startsWith(QStringLiteral("n/a: ")), qPrintable(cells[6]));
        return;
    }
    // A measured figure with its unit, the kind of reference, and a ratio: the workload ran.
    static const QRegularExpression figure(QStringLiteral("^\\d+(\\.\\d+)? (ms|MB)$"));
    // "12 ms" and "3.5 MB" match; "12 s" or a number without a unit does not.
    QVERIFY2(figure.match(cells[2]).hasMatch(), qPrintable(*row));
    // Exactly two decimals: "0.83x" matches, "0.8x" does not.
    static const QRegularExpression ratio(QStringLiteral("^\\d+\\.\\d\\dx$"));
    QVERIFY2(ratio.match(cells[4]).hasMatch(), qPrintable(cells[4]));
}

void BenchSmokeTest::unknownOptionFails()
{
    QProcess bench;
    bench.start(QStringLiteral(NORVANE_BENCH_BINARY), { QStringLiteral("--no-such-option") });
    QVERIFY(bench.waitForFinished(60000));
    QVERIFY(bench.exitCode() != 0);
    // Besides the exit code, the refusal must come before any table is printed.
    QVERIFY(!bench.readAllStandardOutput().contains("| Workload |"));
}

// Needs no display, since the harness runs as a child process.
QTEST_GUILESS_MAIN(BenchSmokeTest)
#include "tst_benchsmoke.moc"
