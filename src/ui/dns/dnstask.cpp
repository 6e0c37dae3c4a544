/*
 * Wraps a store coroutine in a second one that turns any exception into the store's error text,
 * which lets ordinary code start the work without awaiting it.
 */
#include "dns/dnstask.h"

#include "unifi/unifistore.h"
#include "widgets/failuretext.h"

#include <QCoreApplication>
#include <QPointer>

namespace norvane {

namespace {
QCoro::Task<> runReportingToStore(QPointer<UniFiStore> store, QCoro::Task<> task)
{
    QString failure;
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        failure = failureText(error);
    } catch (...) {
        failure = QCoreApplication::translate("norvane::UniFiDNSView", "The request failed.");
    }
    // The store may be destroyed during the wait; the guarded pointer is then null and the message
    // is dropped.
    if (!failure.isEmpty() && store)
        store->setError(failure);
}
} // namespace

void startStoreTask(UniFiStore* store, QCoro::Task<> task)
{
    // Dropping the handle detaches the coroutine; it frees itself when it finishes.
    [[maybe_unused]] auto detached = runReportingToStore(store, std::move(task));
}

} // namespace norvane
