// Resident size of a process that has loaded both large workloads into the stores through their real
// connects (the 2.15-shaped host list from a proxy manager, the paged DNS site from a gateway) and shows
// them in their tables. The servers run in the parent so that their memory is not counted.
#include "benchserver.h"
#include "childenv.h"
#include "fixtures.h"
#include "mainwindow.h"
#include "proxy/proxystore.h"
#include "unifi/unifistore.h"
#include "workloads.h"

#include <QApplication>
#include <QCoroTask>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace norvane::bench {

namespace {

qint64 residentKB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

int memoryChild(quint16 gatewayPort, quint16 proxyPort)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    {
        // The real window with its own two stores; connected before it is shown, so that its start-up
        // restore finds them already connected and does nothing.
        MainWindow window(&settings);
        ProxyStore& proxies = *window.proxyStore();
        UniFiStore& unifi = *window.unifiStore();
        try {
            QCoro::waitFor(proxies.connect(QStringLiteral("http://127.0.0.1:%1").arg(proxyPort),
                                           QStringLiteral("admin@example.com"), QStringLiteral("bench-password"),
                                           false));
            QCoro::waitFor(unifi.connect(QStringLiteral("https://127.0.0.1:%1").arg(gatewayPort),
                                         QStringLiteral("bench-key"), true, false));
        } catch (const std::exception& error) {
            std::printf("error %s\n", error.what());
            return 1;
        }
        window.resize(1180, 720);
        window.show();
        QApplication::processEvents();
        window.grab();
        window.setDestination(Destination::dns);
        QApplication::processEvents();
        window.grab();
        std::printf("hosts %lld records %lld rss-kb %lld\n", static_cast<long long>(proxies.hosts().size()),
                    static_cast<long long>(unifi.records().size()), static_cast<long long>(residentKB()));
        std::fflush(stdout);
    }
    // A connected store hands its session to the event loop for shutdown; let that run while the
    // application still exists, or the process hangs on its way out.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return 0;
}

QList<Result> memoryWorkload(const Sizes& sizes)
{
    Result result;
    result.workload = QStringLiteral("Memory: both stores loaded and shown (resident size)");
    result.size = sizeText(sizes.hosts, "hosts") + QStringLiteral(", ") + sizeText(sizes.records, "records");
    result.unit = QStringLiteral("MB");
    result.reference = 150;

    BenchServer gateway(gatewayResponses(dnsPolicies(sizes.records)), TlsIdentity::generate());
    BenchServer proxyManager(proxyManagerResponses(proxyHostList215(sizes.hosts)), std::nullopt);
    QTemporaryDir home;
    QProcess child;
    child.setProcessEnvironment(childEnvironment(home.path()));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(
        QCoreApplication::applicationFilePath(),
        { QStringLiteral("--memory-child"), QStringLiteral("%1,%2").arg(gateway.port()).arg(proxyManager.port()) });
    // The servers answer on their own threads; this thread only waits.
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        result.valid = false;
        result.problem = QStringLiteral("the child did not finish");
        return { result };
    }
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
    if (child.exitCode() != 0 || words.size() != 6 || words[1].toLongLong() != sizes.hosts
        || words[3].toLongLong() != sizes.records) {
        result.valid = false;
        result.problem = QStringLiteral("the child reported: ") + QString::fromUtf8(words.join(' '));
        return { result };
    }
    result.figure = double(words[5].toLongLong()) * 1024.0 / 1e6; // kB of VmRSS are KiB
    return { result };
}

} // namespace norvane::bench
