#include "benchserver.h"
#include "fixtures.h"
#include "proxyserving.h"
#include "unifi/unifistore.h"
#include "workloads.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

namespace norvane::bench {

namespace {

// The bare platform: the same requests, one after another on a fresh manager (made by the caller, so
// that its tear-down is left out as the store's is), bodies read and dropped.
QCoro::Task<qint64> fetchAll(QNetworkAccessManager* manager, QString base, QList<QByteArray> targets)
{
    QObject::connect(manager, &QNetworkAccessManager::sslErrors, manager,
                     [](QNetworkReply* reply, const QList<QSslError>&) { reply->ignoreSslErrors(); });
    qint64 bytes = 0;
    for (const QByteArray& target : targets) {
        QNetworkRequest request(QUrl(base + QString::fromLatin1(target)));
        request.setRawHeader("X-API-KEY", "bench-key");
        request.setRawHeader("Accept", "application/json");
        std::unique_ptr<QNetworkReply> reply(co_await manager->get(request));
        bytes += reply->readAll().size();
    }
    co_return bytes;
}

} // namespace

QList<Result> dnsPagingWorkload(const Sizes& sizes)
{
    BenchServer server(gatewayResponses(dnsPolicies(sizes.records)), TlsIdentity::generate());
    const QString base = QStringLiteral("https://127.0.0.1:%1").arg(server.port());
    const QList<QByteArray> targets = gatewayTargets(sizes.records);
    QTemporaryDir dir;

    Result result;
    result.workload = QStringLiteral("DNS paging over HTTPS via UniFiStore::connect");
    result.size = sizeText(sizes.records, "records") + QStringLiteral(", %1 requests").arg(targets.size());
    result.unit = QStringLiteral("ms");
    result.kind = Result::Kind::Floor;
    result.limit = 1.5;

    qsizetype records = 0;
    QString failure;
    // Each side is timed from its first request to its last answer: the manager's or the store's tear-down
    // (freeing tens of thousands of records) is not part of reading them.
    const auto [floor, subject] = pairedMedianOfMs(
        sizes.reps,
        [&] {
            QElapsedTimer timer;
            timer.start();
            auto manager = std::make_unique<QNetworkAccessManager>();
            QCoro::waitFor(fetchAll(manager.get(), base, targets));
            const double ms = elapsedMs(timer);
            manager.reset();
            QCoreApplication::sendPostedEvents();
            return ms;
        },
        [&] {
            double ms = 0;
            {
                QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
                UniFiStore store(&settings);
                QElapsedTimer timer;
                timer.start();
                const QString error = runToEnd(store.connect(base, QStringLiteral("bench-key"), true, false));
                ms = elapsedMs(timer);
                if (!error.isEmpty())
                    failure = error;
                records = store.records().size();
            }
            // The store's session shuts down through the event loop.
            QCoreApplication::sendPostedEvents();
            return ms;
        });
    result.reference = floor;
    result.figure = subject;
    if (records != sizes.records) {
        result.valid = false;
        result.problem = failure.isEmpty() ? QStringLiteral("read %1 records").arg(records) : failure;
    }
    return { result };
}

} // namespace norvane::bench
