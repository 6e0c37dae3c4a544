// Resident size of a process that has loaded both large workloads into the stores through their real
// connects (the 2.15-shaped host list from a proxy manager, the paged DNS site from a gateway) and shows
// them in their tables; and of one with only a large host list, sent with gzip as the server sends it.
// The servers run in the parent so that their memory is not counted.
#include "benchserver.h"
#include "childenv.h"
#include "fixtures.h"
#include "mainwindow.h"
#include "proxy/proxystore.h"
#include "proxyserving.h"
#include "unifi/unifistore.h"
#include "windowsettle.h"
#include "workloads.h"

#include <QApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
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
        // Without a gateway (port 0) only the proxy manager is connected.
        MainWindow window(&settings);
        ProxyStore& proxies = *window.proxyStore();
        UniFiStore& unifi = *window.unifiStore();
        QString failure = runToEnd(
            proxies.connect(QStringLiteral("http://127.0.0.1:%1").arg(proxyPort), benchEmail, benchPassword, false));
        if (failure.isEmpty() && gatewayPort != 0)
            failure = runToEnd(unifi.connect(QStringLiteral("https://127.0.0.1:%1").arg(gatewayPort),
                                             QStringLiteral("bench-key"), true, false));
        if (!failure.isEmpty()) {
            // One line: the parent reads the store's message from it.
            std::printf("error %s\n", failure.simplified().toUtf8().constData());
            std::fflush(stdout);
            return 1;
        }
        window.resize(1180, 720);
        window.show();
        QApplication::processEvents();
        settleTables(window);
        window.grab();
        if (gatewayPort != 0) {
            window.setDestination(Destination::dns);
            QApplication::processEvents();
            window.grab();
        }
        // As a user finds it a moment later: the heap's free pages are handed back a quarter of a second
        // after a long list came in.
        QDeadlineTimer settled(std::chrono::seconds(1));
        while (!settled.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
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

namespace {

// Runs the child against the servers and reads its resident size into the result, or what went wrong.
void measureChild(Result& result, quint16 gatewayPort, quint16 proxyPort, int hosts, int records)
{
    QTemporaryDir home;
    QProcess child;
    child.setProcessEnvironment(childEnvironment(home.path()));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                { QStringLiteral("--memory-child"), QStringLiteral("%1,%2").arg(gatewayPort).arg(proxyPort) });
    // The servers answer on their own threads; this thread only waits.
    if (!child.waitForFinished(300000)) {
        child.kill();
        child.waitForFinished();
        result.valid = false;
        result.problem = QStringLiteral("the child did not finish");
        return;
    }
    const QByteArray output = child.readAllStandardOutput().trimmed();
    if (output.startsWith("error ")) {
        result.failed = QString::fromUtf8(output.mid(6));
        return;
    }
    const QList<QByteArray> words = output.split(' ');
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || words.size() != 6
        || words[1].toLongLong() != hosts || (gatewayPort != 0 && words[3].toLongLong() != records)) {
        result.valid = false;
        result.problem = QStringLiteral("the child reported: ") + QString::fromUtf8(output);
        return;
    }
    result.figure = double(words[5].toLongLong()) * 1024.0 / 1e6; // kB of VmRSS are KiB
}

} // namespace

QList<Result> memoryWorkload(const Sizes& sizes)
{
    Result result;
    result.workload = QStringLiteral("Memory: both stores loaded and shown (resident size)");
    result.size = sizeText(sizes.hosts, "hosts") + QStringLiteral(", ") + sizeText(sizes.records, "records");
    result.unit = QStringLiteral("MB");
    result.reference = 150;
    {
        BenchServer gateway(gatewayResponses(dnsPolicies(sizes.records)), TlsIdentity::generate());
        BenchServer proxyManager(proxyManagerResponses(proxyHostList215(sizes.hosts)), std::nullopt);
        measureChild(result, gateway.port(), proxyManager.port(), sizes.hosts, sizes.records);
    }
    QList<Result> results{ result };

    for (const int count : sizes.memoryHosts) {
        Result hosts;
        hosts.workload = QStringLiteral("Memory: host list loaded and shown (resident size)");
        const QByteArray list = plainProxyHostList215(count);
        hosts.size = sizeText(count, "hosts")
            + QStringLiteral(", %1 MB of JSON sent with gzip").arg(double(list.size()) / 1e6, 0, 'f', 1);
        hosts.unit = QStringLiteral("MB");
        hosts.reference = 300;
        BenchServer proxyManager(gzipProxyManagerResponses(list), std::nullopt);
        measureChild(hosts, 0, proxyManager.port(), count, 0);
        results.append(hosts);
    }
    return results;
}

} // namespace norvane::bench
