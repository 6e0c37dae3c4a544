/*
 * Placeholder workloads: each list function returns a single row marked invalid with a reason
 * instead of a figure, and the child entry point just returns 1, a failing exit code.
 */
#include "workloads.h"

namespace norvane::bench {

namespace {
QList<Result> pending(const char* name)
{
    Result r;
    r.workload = QLatin1StringView(name);
    r.valid = false;
    r.problem = QStringLiteral("not built yet");
    return {r};
}
} // namespace

QList<Result> hostListWorkload(const Sizes&) { return pending("Host list keystroke"); }
QList<Result> dnsListWorkload(const Sizes&) { return pending("DNS list keystroke"); }
QList<Result> memoryWorkload(const Sizes&) { return pending("Memory"); }
int memoryChild(quint16, quint16) { return 1; }

} // namespace norvane::bench
