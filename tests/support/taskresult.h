#pragma once

#include "common/serviceerror.h"

#include <QCoroTask>
#include <QString>
#include <exception>
#include <memory>

namespace norvane::testing {

// Runs a task to its end and returns the message it failed with, or an empty text on success.
// QCoro::waitFor never returns when the awaited task throws, so the failure is caught inside a wrapper.
inline QString failureOf(QCoro::Task<> task)
{
    QString message;
    bool failed = false;
    auto run = [](QCoro::Task<> inner, QString* out, bool* flag) -> QCoro::Task<> {
        try {
            co_await inner;
        } catch (const ServiceError& error) {
            *out = error.message();
            *flag = true;
        } catch (const std::exception& error) {
            *out = QString::fromUtf8(error.what());
            *flag = true;
        }
    };
    QCoro::waitFor(run(std::move(task), &message, &failed));
    if (failed && message.isEmpty())
        message = QStringLiteral("(failed without a message)");
    return message;
}

// A task left running while the test looks at the state it leaves meanwhile.
struct PendingTask
{
    bool done = false;
    QString failure;
};

// Starts a task without waiting for it; the returned record says when it has ended and how.
inline std::shared_ptr<PendingTask> startTask(QCoro::Task<> task)
{
    auto pending = std::make_shared<PendingTask>();
    auto run = [](QCoro::Task<> inner, std::shared_ptr<PendingTask> record) -> QCoro::Task<> {
        try {
            co_await inner;
        } catch (const ServiceError& error) {
            record->failure = error.message();
        } catch (const std::exception& error) {
            record->failure = QString::fromUtf8(error.what());
        }
        record->done = true;
    };
    run(std::move(task), pending);
    return pending;
}

} // namespace norvane::testing
