#include "common/detachedtask.h"

#include "common/serviceerror.h"

#include <QCoreApplication>
#include <exception>

namespace norvane {

namespace {
QCoro::Task<> awaitReporting(QCoro::Task<> task, std::function<void(const QString&)> onFailure)
{
    QString failure;
    bool failed = false;
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        failed = true;
        failure = failureText(error);
    } catch (...) {
        failed = true;
    }
    // A failure always says something: an empty text would read as no error at all.
    if (failed && failure.isEmpty())
        failure = QCoreApplication::translate("norvane::DetachedTask", "The request failed.");
    if (failed && onFailure)
        onFailure(failure);
}
} // namespace

void runDetached(QCoro::Task<> task, std::function<void(const QString&)> onFailure)
{
    // Dropping the handle detaches the coroutine; it frees itself when it finishes.
    [[maybe_unused]] auto detached = awaitReporting(std::move(task), std::move(onFailure));
}

} // namespace norvane
