// The application's settings file as the two stores read it when the application starts: the input is the
// whole file (the demo workspaces "demoHosts" and "demoDNSRecords", the server addresses), and both stores
// are built on it.
// Dictionaries: ini json proxy unifi
#include "common/settings.h"
#include "fuzzsupport.h"
#include "oracles.h"
#include "proxy/proxystore.h"
#include "unifi/unifistore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace norvane;

namespace {

void startApplication()
{
    static int argc = 1;
    static char name[] = "fuzz_settings";
    static char* argv[] = { name, nullptr };
    static QCoreApplication application(argc, argv);
}

// The files of one input, in a memory-backed folder where there is one.
QString pathOf(const char* name)
{
    static QTemporaryDir folder(
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/fuzz_settings-XXXXXX") : QString());
    return folder.filePath(QLatin1StringView(name));
}

// Writes a file with a modification time no earlier file had: QSettings keeps a parsed file cached by its
// path and reads it again only when its size or time changed, which a rewrite within one millisecond
// that keeps the size would not show.
void placeFile(const QString& path, const QByteArray& bytes)
{
    static qint64 next = 0;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        fuzz::fail("a settings file could not be written");
    const QDateTime stamp = QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC).addMSecs(next++);
    if (!file.setFileTime(stamp, QFileDevice::FileModificationTime))
        fuzz::fail("a settings file could not be stamped");
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fuzz::fail("a settings file could not be read");
    return file.readAll();
}

struct Workspaces
{
    QList<ProxyHost> hosts;
    QList<DNSRecord> records;
};

Workspaces workspacesIn(const QString& path)
{
    QSettings settings(path, QSettings::IniFormat);
    ProxyStore proxy(&settings);
    UniFiStore unifi(&settings);
    (void)proxy.baseURL();
    (void)unifi.connectionLabel();
    return { proxy.hosts(), unifi.records() };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    startApplication();
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QString path = pathOf("input.conf");
    placeFile(path, bytes);
    const Workspaces read = workspacesIn(path);
    // Starting the stores and letting them go leaves the file as it was, however little of it they could read.
    fuzz::expect(readFile(path) == bytes, "reading the settings file changed it");
    // What the stores could read only in part they keep a copy of at once, the file as it was; the copies go
    // before the next input.
    const QDir folder = QFileInfo(path).dir();
    for (const QString& name : folder.entryList({ QStringLiteral("input.conf.unreadable-*") }, QDir::Files)) {
        fuzz::expect(readFile(folder.filePath(name)) == bytes, "a kept copy differs from the file it was made of");
        QFile::remove(folder.filePath(name));
    }

    for (const ProxyHost& host : read.hosts)
        fuzz::checkHost(host);
    for (const DNSRecord& record : read.records)
        fuzz::checkRecord(record);

    // What the demo workspaces write (the stores' keys and encodings), the next start reads back. The
    // written file is read from a copy, so that QSettings parses it instead of answering from its cache.
    const QString written = pathOf("written.conf");
    placeFile(written, QByteArray());
    {
        QSettings settings(written, QSettings::IniFormat);
        settings.setValue(QStringLiteral("demoHosts"), ProxyHost::listToJson(read.hosts, KeyForm::PropertyNames));
        settings.setValue(QStringLiteral("demoDNSRecords"), DNSRecord::listToJson(read.records));
        settings.sync();
        if (settings.status() != QSettings::NoError)
            fuzz::fail("the demo workspaces could not be written");
    }
    const QString copy = pathOf("copy.conf");
    placeFile(copy, readFile(written));
    const Workspaces again = workspacesIn(copy);
    fuzz::expect(again.hosts == read.hosts, "the demo hosts changed on their way through the settings file");
    fuzz::expect(again.records == read.records, "the demo records changed on their way through the settings file");
    return 0;
}
