// No demo change is lost: each is on disk when the call returns, so a process killed right after it
// (SIGKILL, no destructors, no QSettings flush on exit) leaves it for the next start. And a settings file
// that cannot be written or read leaves both stores running on their samples; what could not be read is
// kept in a copy beside the file before anything is written over it.
//
// The killed process is this test binary itself, started again with "--child <settings file> <step>".

#include "proxy/nginxcollection.h"
#include "proxy/proxyhost.h"
#include "proxy/proxystore.h"
#include "taskresult.h"
#include "unifi/dnsrecord.h"
#include "unifi/unifistore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace norvane;
using namespace Qt::StringLiterals;

namespace {

// Compared in full with what both stores report, so a change of wording in the stores has to be
// made here too.
const QString unsavedMessage
    = QStringLiteral("The change could not be written to the settings file; it will be lost when Norvane quits.");

// No id is set, since the store gives one on creation; demoChangesSurviveSigkill() then looks for
// it under 7. The name and the port 8080 are also searched for as bytes in the data rows for
// unreadable values, so changing them here means changing the replacements there.
ProxyHost keptHost()
{
    ProxyHost host;
    host.domainNames = { QStringLiteral("kept.home.arpa") };
    host.forwardHost = QStringLiteral("10.0.0.9");
    host.forwardPort = 8080;
    host.forwardScheme = QStringLiteral("http");
    host.enabled = true;
    return host;
}

// The enabled flag and the text "kept" are what the data rows for unreadable values replace in the
// JSON. With other values here those replacements would match nothing and the rows would hold a
// readable record.
DNSRecord keptRecord()
{
    DNSRecord record;
    record.type = QStringLiteral("TXT_RECORD");
    record.enabled = true;
    record.domain = QStringLiteral("kept.home.arpa");
    record.text = QStringLiteral("kept");
    return record;
}

// Hands out a copy, so a caller can change the host and pass it to save() without touching the
// store's own list. An id that is not in the list gives nullopt.
std::optional<ProxyHost> findHost(const ProxyStore& store, qint64 id)
{
    for (const ProxyHost& host : store.hosts())
        if (host.id == id)
            return host;
    return std::nullopt;
}

// The child: one demo change on the settings file, then "done" and wait to be killed.
int runChild(const QString& settingsPath, const QString& step)
{
    // Declared before the store that holds a pointer to it, so it outlives the store.
    QSettings settings(settingsPath, QSettings::IniFormat);
    ProxyStore store(&settings);
    // Each failure has its own exit code, which the parent prints: 2 for a host that is not there,
    // 3 for an unknown step, 4 for an error the store reported.
    if (step == QLatin1StringView("create")) {
        // waitFor() blocks until the task has finished, so "done" cannot be printed while the save
        // is still under way.
        QCoro::waitFor(store.save(keptHost(), true));
    } else if (step == QLatin1StringView("edit")) {
        // Host 7 is the one an earlier "create" child left in the file, so this step and "toggle"
        // need that step to have run first.
        std::optional<ProxyHost> host = findHost(store, 7);
        if (!host)
            return 2;
        host->forwardPort = 4242;
        QCoro::waitFor(store.save(*host, false));
    } else if (step == QLatin1StringView("toggle")) {
        const std::optional<ProxyHost> host = findHost(store, 7);
        if (!host)
            return 2;
        QCoro::waitFor(store.toggle(*host));
    } else if (step == QLatin1StringView("delete")) {
        const std::optional<ProxyHost> host = findHost(store, 1);
        if (!host)
            return 2;
        QCoro::waitFor(store.deleteHost(*host));
    } else {
        return 3;
    }
    // A store keeps running when it cannot write and only sets its error. Without this check such
    // a step would still print "done".
    if (!store.error().isEmpty())
        return 4;
    std::fputs("done\n", stdout);
    // With stdout going into a pipe the line would stay in the buffer, and the parent would wait
    // out its 30 seconds.
    std::fflush(stdout);
    // pause() returns after a handled signal, hence the loop. Leaving it would run the
    // destructors, and QSettings would flush there what the step itself may have failed to write.
    for (;;)
        pause();
}

} // namespace

class TestReliabilityDataLoss : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void demoChangesSurviveSigkill();
    void unwritableSettingsKeepTheStoresRunning_data();
    void unwritableSettingsKeepTheStoresRunning();
    void unreadableValuesAreKeptBeforeTheyAreWrittenOver_data();
    void unreadableValuesAreKeptBeforeTheyAreWrittenOver();

private:
    // Runs one step in a child and kills it as soon as the step has returned.
    void runAndKill(const QString& settingsPath, const QString& step);
};

// Starts this binary in child mode, gathers its output until "done" shows up, then kills it and
// checks that it really died from the signal.
void TestReliabilityDataLoss::runAndKill(const QString& settingsPath, const QString& step)
{
    QProcess child;
    // Keeps what the child writes to stderr apart, so that only its stdout is searched for the
    // marker.
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--child"), settingsPath, step });
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    QByteArray out;
    // Output can arrive in pieces, so it is collected before it is searched. When a wait fails,
    // the state tells the two reasons apart: a child still running has used up its 30 seconds,
    // while one that has ended leaves the loop and is reported with its exit code below.
    while (!out.contains("done\n") && child.state() == QProcess::Running) {
        if (child.waitForReadyRead(30000))
            out += child.readAllStandardOutput();
        else if (child.state() == QProcess::Running)
            QFAIL("the child did not finish its step");
    }
    QVERIFY2(out.contains("done\n"), qPrintable(QStringLiteral("the child ended with %1").arg(child.exitCode())));
    child.kill(); // SIGKILL
    QVERIFY(child.waitForFinished(30000));
    // CrashExit is what a process ended by a signal gives. A normal exit would mean that
    // destructors could have run, and the step would prove nothing.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
}

// Four children work on one file in turn, each starting from what the killed one before it left.
// After each, a fresh store reads the file in a block of its own, so that its QSettings is gone
// before the next child opens the file.
void TestReliabilityDataLoss::demoChangesSurviveSigkill()
{
    QTemporaryDir dir;
    // The file does not exist yet, so the first child starts from the samples.
    const QString path = dir.filePath(QStringLiteral("settings.ini"));

    runAndKill(path, QStringLiteral("create"));
    {
        QSettings settings(path, QSettings::IniFormat);
        ProxyStore store(&settings);
        const std::optional<ProxyHost> created = findHost(store, 7);
        QVERIFY(created);
        QCOMPARE(created->domainNames, keptHost().domainNames);
        QCOMPARE(store.hosts().size(), ProxyHost::examples().size() + 1);
    }
    runAndKill(path, QStringLiteral("edit"));
    {
        QSettings settings(path, QSettings::IniFormat);
        ProxyStore store(&settings);
        QCOMPARE(findHost(store, 7)->forwardPort, 4242);
    }
    runAndKill(path, QStringLiteral("toggle"));
    {
        QSettings settings(path, QSettings::IniFormat);
        ProxyStore store(&settings);
        // keptHost() is created enabled and the edit only changed the port, so one toggle has to
        // give false.
        QCOMPARE(findHost(store, 7)->enabled, false);
    }
    runAndKill(path, QStringLiteral("delete"));
    {
        QSettings settings(path, QSettings::IniFormat);
        ProxyStore store(&settings);
        QVERIFY(!findHost(store, 1));
        QVERIFY(findHost(store, 7));
        // One host was added and one sample deleted, which brings the count back to that of the
        // samples. The two lookups above make sure that it was the right one that went.
        QCOMPARE(store.hosts().size(), ProxyHost::examples().size());
    }
}

// Two sides with three kinds of obstacle give six rows.
void TestReliabilityDataLoss::unwritableSettingsKeepTheStoresRunning_data()
{
    QTest::addColumn<QString>("side");
    QTest::addColumn<QString>("kind");
    for (const char* side : { "proxy", "gateway" }) {
        QTest::addRow("%s: settings path is a directory", side) << QString::fromLatin1(side) << u"directory"_s;
        QTest::addRow("%s: parent of the settings file is a file", side)
            << QString::fromLatin1(side) << u"parent file"_s;
        QTest::addRow("%s: read-only file", side) << QString::fromLatin1(side) << u"read-only"_s;
    }
}

// Sets up a path that cannot be written, then makes a creation and a deletion on one store. Both
// must take effect in memory and each must set the error, and the path must be left as it was.
void TestReliabilityDataLoss::unwritableSettingsKeepTheStoresRunning()
{
    QFETCH(QString, side);
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("settings.ini"));
    QByteArray bytesBefore;
    // What the stores should start with. For a directory or a blocked parent there is nothing to
    // read, so the samples stand; the read-only case replaces both lists below.
    QList<ProxyHost> expectedHosts = ProxyHost::examples();
    QList<DNSRecord> expectedRecords = DNSRecord::examples();
    if (kind == QLatin1StringView("directory")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("settings.ini")));
    } else if (kind == QLatin1StringView("parent file")) {
        // An empty plain file takes the name the settings directory would need, so
        // "config/settings.ini" can be neither opened nor created.
        QFile blocker(dir.filePath(QStringLiteral("config")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        path = dir.filePath(QStringLiteral("config/settings.ini"));
    } else {
        // Root may write to a read-only file, so the save would succeed and the expected error
        // would not come.
        if (geteuid() == 0)
            QSKIP("file permissions do not bind root");
        // A cut list of two hosts and one record tells a file that was read from a fallback to the
        // full samples.
        expectedHosts = expectedHosts.mid(0, 2);
        expectedRecords = expectedRecords.mid(0, 1);
        {
            // The block ends the QSettings, which writes the file, before the write permission is
            // taken away.
            QSettings seed(path, QSettings::IniFormat);
            seed.setValue(QStringLiteral("demoHosts"), ProxyHost::listToJson(expectedHosts, KeyForm::PropertyNames));
            seed.setValue(QStringLiteral("demoDNSRecords"), DNSRecord::listToJson(expectedRecords));
        }
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        bytesBefore = file.readAll();
    }

    QSettings settings(path, QSettings::IniFormat);
    if (side == QLatin1StringView("proxy")) {
        ProxyStore proxy(&settings);
        QCOMPARE(proxy.hosts(), expectedHosts);
        QVERIFY(proxy.isDemo());
        QVERIFY(proxy.error().isEmpty());

        // The change is made and shown, and the user learns it will not outlive the run.
        NORVANE_AWAIT(proxy.save(keptHost(), true));
        QCOMPARE(proxy.hosts().size(), expectedHosts.size() + 1);
        QCOMPARE(proxy.activity().first().title, QStringLiteral("Proxy host created"));
        QCOMPARE(proxy.error(), unsavedMessage);
        // The error is cleared so that the same text after the deletion can only come from the
        // second failed write.
        proxy.clearError();
        NORVANE_AWAIT(proxy.deleteHost(proxy.hosts().at(0)));
        QCOMPARE(proxy.hosts().size(), expectedHosts.size());
        QCOMPARE(proxy.error(), unsavedMessage);
        // After two failed writes a reload still has to finish and leave the store idle, not stuck
        // as busy.
        NORVANE_AWAIT(proxy.refresh());
        QVERIFY(!proxy.isBusy());
    } else {
        UniFiStore gateway(&settings);
        QCOMPARE(gateway.records(), expectedRecords);
        QVERIFY(gateway.isDemo());
        QVERIFY(gateway.error().isEmpty());

        NORVANE_AWAIT(gateway.save(keptRecord(), true));
        QCOMPARE(gateway.records().size(), expectedRecords.size() + 1);
        QCOMPARE(gateway.activity().first().title, QStringLiteral("DNS record created"));
        QCOMPARE(gateway.error(), unsavedMessage);
        gateway.clearError();
        NORVANE_AWAIT(gateway.deleteRecord(gateway.records().at(0)));
        QCOMPARE(gateway.records().size(), expectedRecords.size());
        QCOMPARE(gateway.error(), unsavedMessage);
        NORVANE_AWAIT(gateway.loadSite(gateway.selectedSiteID()));
        QVERIFY(!gateway.isBusy());
    }

    // A read-only file must keep its very bytes. In the other two cases no regular file may have
    // appeared at the path: it is still a directory, or still lies below a plain file.
    if (kind == QLatin1StringView("read-only")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytesBefore);
    } else {
        QVERIFY(!QFileInfo(path).isFile());
    }
}

// Each row gives the whole settings file as bytes and the message it should lead to. The JSON rows
// start from a valid list and spoil one value, so that the rest of the file is as Qt writes it.
void TestReliabilityDataLoss::unreadableValuesAreKeptBeforeTheyAreWrittenOver_data()
{
    QTest::addColumn<QString>("side");
    QTest::addColumn<QByteArray>("contents"); // the settings file as found at start
    QTest::addColumn<QString>("message"); // %1: the copy's path

    const QString hostsMessage = QStringLiteral("Your saved demo hosts could not be read; a copy was kept in %1.");
    const QString recordsMessage = QStringLiteral("Your saved DNS records could not be read; a copy was kept in %1.");
    const QString fileMessage = QStringLiteral("The settings file could not be read; a copy was kept in %1.");
    // A file as Qt writes it, holding one value.
    const auto fileWith = [](const char* key, const QByteArray& value) {
        // Removed again on return; only the bytes leave the lambda.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("seed.ini"));
        {
            // The file is complete only once this QSettings is destroyed, so the block has to end
            // before the read below.
            QSettings seed(path, QSettings::IniFormat);
            seed.setValue(QLatin1StringView(key), value);
        }
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The same bytes on each run. As 7919 is odd, any 256 steps in a row give each byte value
    // once, starting with 13 and 252, so the 4096 bytes hold each value 16 times.
    QByteArray noise;
    for (int i = 0; i < 4096; ++i)
        noise += char((i * 7919 + 13) % 256);

    // The replacement relies on the exact compact form listToJson() writes; without a match the
    // row would hold a valid host.
    QByteArray textPort = ProxyHost::listToJson({ keptHost() }, KeyForm::PropertyNames);
    textPort.replace("\"forwardPort\":8080", "\"forwardPort\":\"80\"");
    QByteArray badName = ProxyHost::listToJson({ keptHost() }, KeyForm::PropertyNames);
    // The bytes 0xFF and 0xFE cannot occur in UTF-8 at all.
    badName.replace("kept.home.arpa", "kept.\xff\xfe.arpa");
    QTest::newRow("proxy: a host whose port is text") << u"proxy"_s << fileWith("demoHosts", textPort) << hostsMessage;
    QTest::newRow("proxy: invalid UTF-8 in a name") << u"proxy"_s << fileWith("demoHosts", badName) << hostsMessage;
    // The line break after the noise lets [General] start on a line of its own, so the key is
    // still found and the message is about the hosts, not the file. The value itself breaks off
    // after "id":.
    QTest::newRow("proxy: noise around the hosts")
        << u"proxy"_s << noise + "\n[General]\ndemoHosts=@ByteArray(\x01\xff[{\"id\":\n"
        << hostsMessage;
    QTest::newRow("proxy: noise alone") << u"proxy"_s << noise << fileMessage;

    QByteArray textTTL = DNSRecord::listToJson({ keptRecord() });
    // Here it is the enabled flag that becomes the text "yes".
    textTTL.replace("\"enabled\":true", "\"enabled\":\"yes\"");
    QByteArray badText = DNSRecord::listToJson({ keptRecord() });
    // 0xC3 opens a two-byte sequence, but 0x28 is a plain "(" and cannot continue it.
    badText.replace("\"text\":\"kept\"", "\"text\":\"\xc3\x28\"");
    QTest::newRow("gateway: a record whose flag is text")
        << u"gateway"_s << fileWith("demoDNSRecords", textTTL) << recordsMessage;
    QTest::newRow("gateway: invalid UTF-8 in a text")
        << u"gateway"_s << fileWith("demoDNSRecords", badText) << recordsMessage;
    // Without @ByteArray(...) Qt reads the value as a string. "[]" would be a valid empty list as
    // bytes, so it is the type alone that makes this one unreadable.
    QTest::newRow("gateway: a text instead of data")
        << u"gateway"_s << QByteArray("[General]\ndemoDNSRecords=[]\n") << recordsMessage;
    QTest::newRow("gateway: noise alone") << u"gateway"_s << noise << fileMessage;

    // The proxy manager's other kinds keep theirs the same way.
    const QString streamsMessage = QStringLiteral("Your saved demo Streams could not be read; a copy was kept in %1.");
    QByteArray textStreamPort = NginxCollection<ProxyStream>::toSettings(ProxyStream::examples());
    // Guards the replacement below: should the sample streams lose port 2222, this fails instead
    // of the row holding valid data.
    QVERIFY(textStreamPort.contains("\"incomingPort\":2222"));
    textStreamPort.replace("\"incomingPort\":2222", "\"incomingPort\":\"2222\"");
    QTest::newRow("streams: a stream whose port is text")
        << u"streams"_s << fileWith("demoStreams", textStreamPort) << streamsMessage;
}

// Goes through three starts on one file: one that changes nothing, one that makes two changes, and
// one that reads the result back. Throughout there may be at most one copy, and it must hold the
// original bytes.
void TestReliabilityDataLoss::unreadableValuesAreKeptBeforeTheyAreWrittenOver()
{
    QFETCH(QString, side);
    QFETCH(QByteArray, contents);
    QFETCH(QString, message);
    // fileWith() gives empty bytes when its file could not be read, which would make the row
    // meaningless.
    QVERIFY(!contents.isEmpty());
    const bool proxySide = side == QLatin1StringView("proxy");
    const bool streamSide = side == QLatin1StringView("streams");
    // A demo value that lost entries is told at start; a file Qt would only read in part, at the first change.
    const bool toldAtStart = !message.startsWith(QLatin1StringView("The settings file"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    // Without an argument it reads the settings file itself. A file that cannot be opened gives
    // empty bytes, which match no row's contents.
    const auto fileBytes = [&path](const QString& file = QString()) {
        QFile f(file.isEmpty() ? path : file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Lists the directory anew on each call, so it can be asked before and after a change.
    const auto copies
        = [&dir] { return QDir(dir.path()).entryList({ QStringLiteral("settings.ini.unreadable-*") }, QDir::Files); };
    {
        // The block closes the file, so that its bytes are on disk before a store opens it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // What the changed side shows, in its settings form.
    const auto shown = [&](ProxyStore& proxy, UniFiStore& unifi) {
        if (streamSide)
            return NginxCollection<ProxyStream>::toSettings(proxy.kinds().streams.items());
        if (proxySide)
            return ProxyHost::listToJson(proxy.hosts(), KeyForm::PropertyNames);
        return DNSRecord::listToJson(unifi.records());
    };
    // A change on the side at hand, whatever it kept.
    const auto change = [&](ProxyStore& proxy, UniFiStore& unifi) {
        auto& streams = proxy.kinds().streams;
        if (streamSide && !streams.items().isEmpty())
            NORVANE_AWAIT(streams.toggle(streams.items().at(0)));
        else if (streamSide)
            NORVANE_AWAIT(streams.save(ProxyStream::examples().at(0), true));
        else if (proxySide && !proxy.hosts().isEmpty())
            NORVANE_AWAIT(proxy.toggle(proxy.hosts().at(0)));
        else if (proxySide)
            NORVANE_AWAIT(proxy.save(keptHost(), true));
        else if (!unifi.records().isEmpty())
            NORVANE_AWAIT(unifi.deleteRecord(unifi.records().at(0)));
        else
            NORVANE_AWAIT(unifi.save(keptRecord(), true));
    };

    // Starting and quitting, with both stores on the file, writes nothing over it; what lost entries keeps a
    // copy beside it at once and says where.
    QString copy;
    {
        QSettings settings(path, QSettings::IniFormat);
        ProxyStore proxy(&settings);
        UniFiStore unifi(&settings);
        // The row's side decides which store is expected to speak up. Streams belong to the proxy
        // store, so their message is looked for there.
        Store& changed = proxySide || streamSide ? static_cast<Store&>(proxy) : static_cast<Store&>(unifi);
        Store& other = proxySide || streamSide ? static_cast<Store&>(unifi) : static_cast<Store&>(proxy);
        // A store must not report the value of the other side, even though both read the same
        // file.
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        if (toldAtStart) {
            QCOMPARE(copies().size(), 1);
            copy = dir.filePath(copies().first());
            QCOMPARE(changed.error(), message.arg(copy));
            QCOMPARE(fileBytes(copy), contents);
        } else {
            QVERIFY(copies().isEmpty());
            QVERIFY2(changed.error().isEmpty(), qPrintable(changed.error()));
        }
    }
    // Compared only after the block, so that anything QSettings would still write when destroyed
    // is covered too.
    QCOMPARE(fileBytes(), contents);

    // The first change writes over the file once a copy is kept, and says where, once: the same copy when
    // one was told of at start.
    QByteArray after;
    {
        QSettings settings(path, QSettings::IniFormat);
        ProxyStore proxy(&settings);
        UniFiStore unifi(&settings);
        Store& changed = proxySide || streamSide ? static_cast<Store&>(proxy) : static_cast<Store&>(unifi);
        if (toldAtStart) {
            // The second start tells of the damage again but names the copy of the first one; the
            // count below shows that no second copy was made.
            QCOMPARE(changed.error(), message.arg(copy));
            changed.clearError();
        }
        change(proxy, unifi);
        // A failed check inside the lambda leaves only the lambda, so the test has to stop here by
        // itself.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(copies().size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^settings\\.ini\\.unreadable-\\d{4}-\\d{2}-\\d{2}-\\d{6}$"))
                     .match(copies().first())
                     .hasMatch(),
                 qPrintable(copies().first()));
        // A copy told of at start is used again without a new message. Otherwise this first change
        // is what makes the copy, and its path is learned here.
        if (toldAtStart) {
            QCOMPARE(dir.filePath(copies().first()), copy);
            QVERIFY2(changed.error().isEmpty(), qPrintable(changed.error()));
        } else {
            copy = dir.filePath(copies().first());
            QCOMPARE(changed.error(), message.arg(copy));
        }
        QCOMPARE(fileBytes(copy), contents);
        // The copy holds the user's settings, so neither the group nor others may read it. The
        // mask leaves just these two bits, and both have to be off.
        QCOMPARE(QFile::permissions(copy) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        QVERIFY(fileBytes() != contents);

        // The second change finds a file the store has already written anew, so it must bring
        // neither a message nor another copy.
        changed.clearError();
        change(proxy, unifi);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(changed.error().isEmpty(), qPrintable(changed.error()));
        QCOMPARE(copies().size(), 1);
        after = shown(proxy, unifi);
    }

    // The file reads again, with both changes, and nothing more is said.
    QSettings settings(path, QSettings::IniFormat);
    ProxyStore proxy(&settings);
    UniFiStore unifi(&settings);
    QCOMPARE(shown(proxy, unifi), after);
    // One more change after a clean start shows that the rewritten file is no longer taken for a
    // damaged one.
    change(proxy, unifi);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(proxy.error().isEmpty(), qPrintable(proxy.error()));
    QVERIFY2(unifi.error().isEmpty(), qPrintable(unifi.error()));
    QCOMPARE(copies().size(), 1);
}

int main(int argc, char** argv)
{
    // Has to come before QTest::qExec(), which would reject "--child" as an unknown option. The
    // four arguments are the program, the flag, the settings path and the step, in the order
    // runAndKill() passes them.
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    // Needed before the tests run, since runAndKill() asks it for the path of this binary.
    QCoreApplication app(argc, argv);
    TestReliabilityDataLoss test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reliability_dataloss.moc"
