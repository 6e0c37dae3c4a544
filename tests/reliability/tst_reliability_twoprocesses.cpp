// Two processes on one settings file: a store writes no demo change over demo data another process changed
// after the store read it. It shows what the other process left, says so, and the user makes the change
// again on top of it; a change the other process made to another key is no conflict.
//
// The other process is this test binary, started again with "--writer <settings file> <step>".

#include "proxy/nginxcollection.h"
#include "proxy/proxystore.h"
#include "taskresult.h"
#include "unifi/dnsrecord.h"
#include "unifi/unifistore.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace norvane;
using namespace Qt::StringLiterals;

namespace {

// Compared whole with what the store reports after a refused host change, so a new wording in
// ProxyStore must be carried over here.
const QString hostsMessage
    = u"Another Norvane changed the saved demo hosts; they have been reloaded. Make your change again."_s;
const QString recordsMessage
    = u"Another Norvane changed the saved DNS records; they have been reloaded. Make your change again."_s;

// Leaves the id unset, because the store numbers a host that it creates. The tests expect 7 for
// the first one added after the six examples and 8 for the next.
ProxyHost newHost(const QString& name)
{
    ProxyHost host;
    host.domainNames = { name };
    host.forwardHost = QStringLiteral("10.0.0.9");
    host.forwardPort = 8080;
    host.forwardScheme = QStringLiteral("http");
    host.enabled = true;
    return host;
}

// A text record needs neither an address nor a time to live, and the name serves as its text too,
// so one argument is enough to tell the records apart.
DNSRecord newRecord(const QString& name)
{
    DNSRecord record;
    record.type = QStringLiteral("TXT_RECORD");
    record.enabled = true;
    record.domain = name;
    record.text = name;
    return record;
}

// Joins each domain with its id, as in "theirs.home.arpa#7", so one list comparison checks the
// order, the names and the numbers given by the store.
QStringList namesOf(const QList<ProxyHost>& hosts)
{
    QStringList names;
    for (const ProxyHost& host : hosts)
        names << host.domain() + u'#' + QString::number(host.id);
    return names;
}

// Names alone, in the store's order; unlike the overload for hosts, it leaves the ids out of the
// comparison.
QStringList namesOf(const QList<DNSRecord>& records)
{
    QStringList names;
    for (const DNSRecord& record : records)
        names << record.domainName();
    return names;
}

// A file that cannot be opened reads as empty. The tests compare these raw bytes from before and
// after a refused change, so even a rewrite that kept the values but changed the layout would
// show.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The other process: one change on the settings file, then it ends.
int runWriter(const QString& path, const QString& step)
{
    // The exit code is all that the parent learns: 0 when the change is saved, 4 when the store or
    // the settings report an error, and 3 for a step that is not known.
    QSettings settings(path, QSettings::IniFormat);
    if (step == QLatin1StringView("add-host")) {
        ProxyStore store(&settings);
        // The writer never enters the application's event loop, so waitFor runs one of its own
        // until the save has ended.
        QCoro::waitFor(store.save(newHost(QStringLiteral("theirs.home.arpa")), true));
        return store.error().isEmpty() ? 0 : 4;
    }
    if (step == QLatin1StringView("add-record")) {
        UniFiStore store(&settings);
        QCoro::waitFor(store.save(newRecord(QStringLiteral("theirs.home.arpa")), true));
        return store.error().isEmpty() ? 0 : 4;
    }
    if (step == QLatin1StringView("add-stream")) {
        ProxyStore store(&settings);
        ProxyStream stream;
        stream.incomingPort = 7000;
        stream.forwardingHost = QStringLiteral("10.0.0.9");
        stream.forwardingPort = 7000;
        QCoro::waitFor(store.kinds().streams.save(stream, true));
        return store.error().isEmpty() ? 0 : 4;
    }
    if (step == QLatin1StringView("other-key")) {
        // A second plain writer of the file, on a key no store keeps its demo data under.
        settings.setValue(QStringLiteral("serverURL"), QStringLiteral("http://theirs.home.arpa/api"));
        // setValue only changes the copy in memory; sync writes it to the file and brings status()
        // up to date for the check that follows.
        settings.sync();
        return settings.status() == QSettings::NoError ? 0 : 4;
    }
    // A misspelt step in a data row ends here and fails the parent's exit code check, instead of
    // passing as a writer that changed nothing.
    return 3;
}

} // namespace

// Both tests take the same path: this process makes a demo change, a writer process makes another
// and ends, the file's bytes are taken, and then this process tries a second change with the store
// that it already had. The store has to live through all of it, since a new one would read the
// writer's data from the start and meet no conflict.
class TestReliabilityTwoProcesses : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aChangeElsewhereIsNotWrittenOver_data();
    void aChangeElsewhereIsNotWrittenOver();
    void aStreamChangeElsewhereIsNotWrittenOver_data();
    void aStreamChangeElsewhereIsNotWrittenOver();

private:
    static void runWriterProcess(const QString& path, const QString& step);
};

// Returns after the writer has ended, so the caller can take the file's bytes at once as the other
// process left them. A failed check marks the test as failed but returns from this helper alone.
void TestReliabilityTwoProcesses::runWriterProcess(const QString& path, const QString& step)
{
    QProcess writer;
    writer.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--writer"), path, step });
    QVERIFY2(writer.waitForStarted(), qPrintable(writer.errorString()));
    // Blocking is fine here, because the writer works on the file alone and needs no answer from
    // this process.
    QVERIFY(writer.waitForFinished(60000));
    // The exit code has a meaning only after a normal exit, so a crash is ruled out first.
    QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(writer.exitCode(), 0);
}

// A row is a conflict when the writer changes the same demo data that this process changes next.
// That gives three such rows for the proxy and two for the gateway, plus one on each side where
// the writer touches another key.
void TestReliabilityTwoProcesses::aChangeElsewhereIsNotWrittenOver_data()
{
    QTest::addColumn<QString>("side");
    QTest::addColumn<QString>("step"); // what the other process does meanwhile
    QTest::addColumn<QString>("change"); // what this one does then
    QTest::addColumn<bool>("conflict");
    for (const char* change : { "create", "toggle", "delete" })
        QTest::addRow("proxy: the other adds a host, this one does %s", change)
            << u"proxy"_s << u"add-host"_s << QString::fromLatin1(change) << true;
    // Guards against a check that is too coarse: a store that compared the whole file instead of
    // its own data would refuse this change.
    QTest::newRow("proxy: the other writes another key") << u"proxy"_s << u"other-key"_s << u"create"_s << false;
    for (const char* change : { "create", "delete" })
        QTest::addRow("gateway: the other adds a record, this one does %s", change)
            << u"gateway"_s << u"add-record"_s << QString::fromLatin1(change) << true;
    QTest::newRow("gateway: the other writes another key") << u"gateway"_s << u"other-key"_s << u"create"_s << false;
}

void TestReliabilityTwoProcesses::aChangeElsewhereIsNotWrittenOver()
{
    QFETCH(QString, side);
    QFETCH(QString, step);
    QFETCH(QString, change);
    QFETCH(bool, conflict);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    const auto fileBytes = [&path] { return bytesOf(path); };
    // This process has read the file (a demo change of its own first, so that there is one) before the
    // other one writes.
    QSettings settings(path, QSettings::IniFormat);

    if (side == QLatin1StringView("proxy")) {
        ProxyStore store(&settings);
        // The host at index 5 is switched here and expected[5] is switched the same way further
        // down. The writer starts from this saved state, so the change must survive in what it
        // leaves.
        NORVANE_AWAIT(store.toggle(store.hosts().at(5)));
        runWriterProcess(path, step);
        const QByteArray theirs = fileBytes();

        // A refused save is told by its task, which failureOf turns into text, while toggle and
        // deleteHost end normally and leave their message in error().
        QString told;
        if (change == QLatin1StringView("create")) {
            told = test::failureOf(store.save(newHost(QStringLiteral("mine.home.arpa")), true));
        } else {
            if (change == QLatin1StringView("toggle"))
                NORVANE_AWAIT(store.toggle(store.hosts().at(1)));
            else
                NORVANE_AWAIT(store.deleteHost(store.hosts().at(2)));
            told = store.error();
        }
        if (!conflict) {
            QVERIFY2(told.isEmpty(), qPrintable(told));
            // Both changes must be there: the writer's address and the host created here, which
            // gets 7 because the writer added no host.
            QSettings reader(path, QSettings::IniFormat);
            QCOMPARE(reader.value(QStringLiteral("serverURL")).toString(), u"http://theirs.home.arpa/api"_s);
            QCOMPARE(namesOf(ProxyStore(&reader).hosts()).last(), u"mine.home.arpa#7"_s);
            return;
        }
        // Nothing written over theirs; their host shown, nothing else changed, and the user told.
        QCOMPARE(told, hostsMessage);
        QCOMPARE(fileBytes(), theirs);
        QList<ProxyHost> expected = ProxyHost::examples();
        expected[5].enabled = !expected[5].enabled;
        QCOMPARE(store.hosts().mid(0, 6), expected);
        QCOMPARE(namesOf(store.hosts().mid(6)), QStringList{ u"theirs.home.arpa#7"_s });
        // The one entry is the first toggle; the refused change must not be logged as done.
        QCOMPARE(store.activity().size(), 1);

        // Made again, the change lands on top of theirs.
        store.clearError();
        NORVANE_AWAIT(store.save(newHost(QStringLiteral("mine.home.arpa")), true));
        QVERIFY2(store.error().isEmpty(), qPrintable(store.error()));
        // The reloaded host holds 7, so the one made again gets 8. A store that still counted from
        // its old list would hand out 7 twice.
        QSettings reader(path, QSettings::IniFormat);
        QCOMPARE(namesOf(ProxyStore(&reader).hosts().mid(6)),
                 (QStringList{ u"theirs.home.arpa#7"_s, u"mine.home.arpa#8"_s }));
        return;
    }

    // From here on it is the gateway side, with the same steps on UniFiStore and its records.
    UniFiStore store(&settings);
    NORVANE_AWAIT(store.save(newRecord(QStringLiteral("first.home.arpa")), true));
    runWriterProcess(path, step);
    const QByteArray theirs = fileBytes();

    QString told;
    if (change == QLatin1StringView("create")) {
        told = test::failureOf(store.save(newRecord(QStringLiteral("mine.home.arpa")), true));
    } else {
        NORVANE_AWAIT(store.deleteRecord(store.records().at(0)));
        told = store.error();
    }
    // The two example records, then the one saved above. The record at index 0 belongs here even
    // in the delete row, since that delete is refused.
    const QStringList ours{ u"home.home.arpa"_s, u"photos.home.arpa"_s, u"first.home.arpa"_s };
    if (!conflict) {
        QVERIFY2(told.isEmpty(), qPrintable(told));
        QSettings reader(path, QSettings::IniFormat);
        QCOMPARE(reader.value(QStringLiteral("serverURL")).toString(), u"http://theirs.home.arpa/api"_s);
        const QStringList withMine = ours + QStringList{ u"mine.home.arpa"_s };
        QCOMPARE(namesOf(UniFiStore(&reader).records()), withMine);
        return;
    }
    QCOMPARE(told, recordsMessage);
    QCOMPARE(fileBytes(), theirs);
    const QStringList withTheirs = ours + QStringList{ u"theirs.home.arpa"_s };
    QCOMPARE(namesOf(store.records()), withTheirs);
    QCOMPARE(store.activity().size(), 1);
    // A refused change must also end the busy state, not just leave a message.
    QVERIFY(!store.isBusy());

    store.clearError();
    NORVANE_AWAIT(store.save(newRecord(QStringLiteral("mine.home.arpa")), true));
    QVERIFY2(store.error().isEmpty(), qPrintable(store.error()));
    QSettings reader(path, QSettings::IniFormat);
    const QStringList both = ours + QStringList{ u"theirs.home.arpa"_s, u"mine.home.arpa"_s };
    QCOMPARE(namesOf(UniFiStore(&reader).records()), both);
}

void TestReliabilityTwoProcesses::aStreamChangeElsewhereIsNotWrittenOver_data()
{
    QTest::addColumn<QString>("change");
    for (const char* change : { "create", "toggle", "delete" })
        QTest::newRow(change) << QString::fromLatin1(change);
}

// The same course for streams, which live in a collection inside the proxy store. Their toggle and
// delete report through the store's error(), and their save through its task.
void TestReliabilityTwoProcesses::aStreamChangeElsewhereIsNotWrittenOver()
{
    QFETCH(QString, change);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    const auto fileBytes = [&path] { return bytesOf(path); };
    QSettings settings(path, QSettings::IniFormat);
    ProxyStore store(&settings);
    // Taken by reference, so the calls below act on the store's own collection.
    auto& streams = store.kinds().streams;
    NORVANE_AWAIT(streams.toggle(streams.items().at(0)));
    runWriterProcess(path, u"add-stream"_s);
    const QByteArray theirs = fileBytes();

    QString told;
    if (change == QLatin1StringView("create")) {
        ProxyStream mine;
        mine.incomingPort = 8000;
        mine.forwardingHost = QStringLiteral("10.0.0.8");
        mine.forwardingPort = 8000;
        told = test::failureOf(streams.save(mine, true));
    } else {
        // Toggle and delete aim at index 1, while the earlier change was at index 0. The two can
        // then be checked apart: item 0 must stay switched and item 1 must equal its example.
        if (change == QLatin1StringView("toggle"))
            NORVANE_AWAIT(streams.toggle(streams.items().at(1)));
        else
            NORVANE_AWAIT(streams.deleteRecord(streams.items().at(1)));
        told = store.error();
    }
    // Nothing written over theirs; their stream shown beside this process's earlier change, and the user told.
    QCOMPARE(told, u"Another Norvane changed the saved demo data; it has been reloaded. Make your change again."_s);
    QCOMPARE(fileBytes(), theirs);
    // Two examples and the writer's stream make three. A create that went through would give four,
    // and a delete two.
    QCOMPARE(streams.items().size(), 3);
    QCOMPARE(streams.items().at(0).enabled, !ProxyStream::examples().at(0).enabled);
    QCOMPARE(streams.items().at(1), ProxyStream::examples().at(1));
    QCOMPARE(streams.items().at(2).incomingPort, 7000);
    QCOMPARE(store.activity().size(), 1);
}

int main(int argc, char** argv)
{
    // Both modes need the application object, the writer for the loop inside waitFor. Writer mode
    // takes exactly four arguments, counting the program's name; anything else goes on to QTest.
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--writer") == 0)
        return runWriter(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestReliabilityTwoProcesses test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reliability_twoprocesses.moc"
