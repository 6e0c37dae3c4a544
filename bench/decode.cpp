/*
 * Times two ways of reading the same generated JSON host list: Qt's bare parse as the reference,
 * and the parse into ProxyHost objects as the figure.
 */
#include "fixtures.h"
#include "proxy/proxyhost.h"
#include "workloads.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace norvane::bench {

QList<Result> decodeWorkload(const Sizes& sizes)
{
    const QByteArray bytes = proxyHostList215(sizes.hosts);
    Result result;
    result.workload = QStringLiteral("Decode host list (2.15 shape) into ProxyHost");
    result.size = sizeText(sizes.hosts, "hosts") + QStringLiteral(", %1 MB").arg(double(bytes.size()) / 1e6, 0, 'f', 1);
    result.unit = QStringLiteral("ms");
    result.kind = Result::Kind::Floor;
    result.limit = 2.0;

    // Both lambdas store their element count here, so the check below sees whichever ran last; a
    // wrong count marks the result invalid.
    qsizetype decoded = 0;
    const auto [floor, subject] = pairedMedianMs(
        sizes.reps, [&] { decoded = QJsonDocument::fromJson(bytes).array().size(); },
        [&] { decoded = ProxyHost::listFromJson(bytes, KeyForm::SnakeCase).size(); });
    result.reference = floor;
    result.figure = subject;
    if (decoded != sizes.hosts) {
        result.valid = false;
        result.problem = QStringLiteral("decoded %1 hosts").arg(decoded);
    }
    return { result };
}

} // namespace norvane::bench
