// ProxyStore::connect and refresh against a local server that sends a 2.15 server's host list with gzip,
// each timed from the call until it returns, against the same requests on a bare QNetworkAccessManager;
// and the longest the main thread stops while a large list loads, alone and in the shown window.
#include "benchserver.h"
#include "fixtures.h"
#include "mainwindow.h"
#include "proxy/proxystore.h"
#include "proxyserving.h"
#include "windowsettle.h"
#include "workloads.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <memory>

namespace norvane::bench {

namespace {

// A proxy manager serving the given number of hosts, taking a 2.15 server's time unless told otherwise.
struct ServedHosts
{
    ServedHosts(int count, bool serverTime)
        : hosts(count)
        , list(plainProxyHostList215(count))
        , server(gzipProxyManagerResponses(list), std::nullopt)
        , base(QStringLiteral("http://127.0.0.1:%1").arg(server.port()))
        , serverTime(serverTime)
    {
        if (serverTime)
            server.setAnswerTimes(proxyManagerAnswerTimes(count));
    }

    QString size() const
    {
        const QHash<QByteArray, int> times = proxyManagerAnswerTimes(hosts);
        return sizeText(hosts, "hosts")
            + QStringLiteral(", %1 MB of JSON, %2 MB with gzip")
                  .arg(double(list.size()) / 1e6, 0, 'f', 1)
                  .arg(double(BenchServer::gzip(list).size()) / 1e6, 0, 'f', 2)
            + (serverTime ? QStringLiteral("; server: login %1 ms, hosts %2 ms, certificates %3 ms")
                                .arg(times.value("POST /api/tokens"))
                                .arg(times.value("GET /api/nginx/proxy-hosts"))
                                .arg(times.value("GET /api/nginx/certificates"))
                          : QStringLiteral("; server answers at once"));
    }

    int hosts;
    QByteArray list;
    BenchServer server;
    QString base;
    bool serverTime;
};

Result floorRow(const QString& workload, const QString& size)
{
    Result result;
    result.workload = workload;
    result.size = size;
    result.unit = QStringLiteral("ms");
    result.kind = Result::Kind::Floor;
    result.limit = 1.2;
    return result;
}

// What a store shows after a connect or refresh that should have loaded the list, as a row's failure.
QString storeFailure(const ProxyStore& store, const QString& thrown, int expected)
{
    if (!thrown.isEmpty())
        return thrown;
    if (!store.error().isEmpty())
        return store.error();
    if (store.hosts().size() != expected)
        return QStringLiteral("the store holds %1 hosts").arg(store.hosts().size());
    return QString();
}

// The bare platform's connect on a fresh manager (its tear-down left out, as the store's is).
double timedBareConnect(const QString& base, QString& failure)
{
    auto manager = std::make_unique<QNetworkAccessManager>();
    QElapsedTimer timer;
    timer.start();
    const QString error = QCoro::waitFor(bareConnect(manager.get(), base, true));
    const double ms = elapsedMs(timer);
    if (!error.isEmpty())
        failure = error;
    manager.reset();
    QCoreApplication::sendPostedEvents();
    return ms;
}

QList<Result> connectAndRefresh(int count, int reps, bool serverTime)
{
    const ServedHosts served(count, serverTime);
    QTemporaryDir dir;
    const QString settingsPath = dir.filePath(QStringLiteral("settings.ini"));

    Result connect = floorRow(QStringLiteral("Connect: ProxyStore::connect over HTTP with gzip"), served.size());
    QString floorFailure, failure;
    const auto [connectFloor, connectFigure] = pairedMedianOfMs(
        reps, [&] { return timedBareConnect(served.base, floorFailure); },
        [&] {
            double ms = 0;
            {
                QSettings settings(settingsPath, QSettings::IniFormat);
                ProxyStore store(&settings);
                QElapsedTimer timer;
                timer.start();
                const QString thrown = runToEnd(store.connect(served.base, benchEmail, benchPassword, false));
                ms = elapsedMs(timer);
                const QString problem = storeFailure(store, thrown, count);
                if (!problem.isEmpty())
                    failure = problem;
            }
            // The store's session shuts down through the event loop.
            QCoreApplication::sendPostedEvents();
            return ms;
        });
    connect.reference = connectFloor;
    connect.figure = connectFigure;
    connect.failed = failure;
    if (!floorFailure.isEmpty()) {
        connect.valid = false;
        connect.problem = QStringLiteral("the bare manager failed: ") + floorFailure;
    }

    Result refresh = floorRow(QStringLiteral("Refresh: ProxyStore::refresh over HTTP with gzip"), served.size());
    QSettings settings(settingsPath, QSettings::IniFormat);
    ProxyStore store(&settings);
    const QString connected
        = storeFailure(store, runToEnd(store.connect(served.base, benchEmail, benchPassword, false)), count);
    if (!connected.isEmpty()) {
        refresh.failed = connected;
        return { connect, refresh };
    }
    // Both keep their manager and its open connections from one refresh to the next.
    QNetworkAccessManager manager;
    floorFailure.clear();
    failure.clear();
    const auto [refreshFloor, refreshFigure] = pairedMedianOfMs(
        reps,
        [&] {
            QElapsedTimer timer;
            timer.start();
            const QString error = QCoro::waitFor(bareLists(&manager, served.base));
            if (!error.isEmpty())
                floorFailure = error;
            return elapsedMs(timer);
        },
        [&] {
            QElapsedTimer timer;
            timer.start();
            const QString thrown = runToEnd(store.refresh());
            const double ms = elapsedMs(timer);
            const QString problem = storeFailure(store, thrown, count);
            if (!problem.isEmpty())
                failure = problem;
            return ms;
        });
    refresh.reference = refreshFloor;
    refresh.figure = refreshFigure;
    refresh.failed = failure;
    if (!floorFailure.isEmpty()) {
        refresh.valid = false;
        refresh.problem = QStringLiteral("the bare manager failed: ") + floorFailure;
    }
    return { connect, refresh };
}

Result stallRow(const QString& workload, const ServedHosts& served, double bareStall)
{
    Result result;
    result.workload = workload;
    result.size = served.size() + QStringLiteral("; a bare manager's longest: %1 ms").arg(bareStall, 0, 'f', 1);
    result.unit = QStringLiteral("ms");
    result.reference = 16;
    return result;
}

} // namespace

QList<Result> proxyConnectWorkload(const Sizes& sizes)
{
    QList<Result> results;
    for (const int count : sizes.connectHosts)
        results += connectAndRefresh(count, sizes.reps, !sizes.instantServer);
    return results;
}

QList<Result> proxyStallWorkload(const Sizes& sizes)
{
    // The server's time only lengthens the idle waits between the gaps that count: it answers at once here.
    const ServedHosts served(sizes.connectHosts.isEmpty() ? 50000 : sizes.connectHosts.last(), false);
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    Heartbeat heartbeat;

    // The heartbeat runs beside each connect and the first pass of the event loop after it, where the
    // window paints what the connect changed; a run's figure is its longest gap, the row's their median.
    QString bareFailure;
    const auto bare = [&] {
        QNetworkAccessManager manager;
        heartbeat.start();
        const QString error = QCoro::waitFor(bareConnect(&manager, served.base, true));
        QCoreApplication::processEvents();
        const double gap = heartbeat.stop();
        if (!error.isEmpty())
            bareFailure = error;
        return gap;
    };
    // In the window, until its tables have taken the new list in: a long list's rows come in later.
    const auto connected = [&](ProxyStore& store, QString& failure, QWidget* window = nullptr) {
        heartbeat.start();
        const QString thrown = runToEnd(store.connect(served.base, benchEmail, benchPassword, false));
        QCoreApplication::processEvents();
        if (window && !settleTables(*window) && failure.isEmpty())
            failure = QStringLiteral("the window's tables did not take the new list in");
        const double gap = heartbeat.stop();
        const QString problem = storeFailure(store, thrown, served.hosts);
        if (!problem.isEmpty())
            failure = problem;
        return gap;
    };

    QString aloneFailure;
    const auto [bareAlone, storeAlone] = pairedMedianOfMs(sizes.reps, bare, [&] {
        double gap = 0;
        {
            // Made and freed outside the heartbeat: only the connect is measured.
            ProxyStore store(&settings);
            gap = connected(store, aloneFailure);
        }
        QCoreApplication::sendPostedEvents();
        return gap;
    });
    Result alone = stallRow(QStringLiteral("Main thread's longest stall: ProxyStore::connect"), served, bareAlone);
    alone.figure = storeAlone;
    alone.failed = aloneFailure;

    // The real window on the host list: its table takes the new list in and paints it on the main thread
    // too. It connects once before it is shown, so that its start-up restore finds a connected store.
    MainWindow window(&settings);
    ProxyStore& store = *window.proxyStore();
    QString windowFailure
        = storeFailure(store, runToEnd(store.connect(served.base, benchEmail, benchPassword, false)), served.hosts);
    double bareShown = 0, shownFigure = 0;
    if (windowFailure.isEmpty()) {
        window.resize(1180, 720);
        window.show();
        QApplication::processEvents();
        std::tie(bareShown, shownFigure)
            = pairedMedianOfMs(sizes.reps, bare, [&] { return connected(store, windowFailure, &window); });
    }
    Result shown
        = stallRow(QStringLiteral("Main thread's longest stall: connect in the shown window"), served, bareShown);
    shown.figure = shownFigure;
    shown.failed = windowFailure;
    if (!bareFailure.isEmpty()) {
        alone.valid = shown.valid = false;
        alone.problem = shown.problem = QStringLiteral("the bare manager failed: ") + bareFailure;
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return { alone, shown };
}

} // namespace norvane::bench
