/*
 * Pumps the event loop until no host or domain table model under the window is still at work, or a
 * deadline passes.
 */
#include "windowsettle.h"

#include "domains/domaintablemodel.h"
#include "proxy/hosttablemodel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWidget>

namespace norvane::bench {

namespace {
bool building(const QWidget& window)
{
    // Looked up afresh on each call, so models created while events run count too; with none,
    // nothing is building.
    const QList<HostTableModel*> hostModels = window.findChildren<HostTableModel*>();
    const QList<DomainTableModel*> domainModels = window.findChildren<DomainTableModel*>();
    return std::any_of(hostModels.cbegin(), hostModels.cend(), [](const HostTableModel* m) { return m->isBuilding(); })
        || std::any_of(domainModels.cbegin(), domainModels.cend(),
                       [](const DomainTableModel* m) { return m->isJoining(); });
}
} // namespace

bool settleTables(QWidget& window, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    while (building(window)) {
        if (deadline.hasExpired())
            return false;
        // The 10 ms cap brings the deadline check round again even while events keep coming.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    QCoreApplication::processEvents();
    return true;
}

} // namespace norvane::bench
