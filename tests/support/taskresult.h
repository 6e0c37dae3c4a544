#pragma once

#include "common/serviceerror.h"

#include <QCoroTask>
#include <QString>
#include <QTest>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

// Driving tasks from a test. QCoro::waitFor never returns when the awaited task throws (its helper coroutine
// keeps the exception and never quits the loop), so every task is run inside a wrapper that catches.
namespace norvane::test {

// What a task that ended left: the message it failed with, empty on success.
inline QString messageOf(const std::exception& error)
{
    if (const auto* service = dynamic_cast<const ServiceError*>(&error))
        return service->message();
    return QStringLiteral("unexpected exception: ") + QString::fromUtf8(error.what());
}

// Runs a task to its end and returns the message it failed with, or an empty text on success.
inline QString failureOf(QCoro::Task<> task)
{
    QString message;
    bool failed = false;
    auto run = [](QCoro::Task<> inner, QString* out, bool* flag) -> QCoro::Task<> {
        try {
            co_await inner;
        } catch (const std::exception& error) {
            *out = messageOf(error);
            *flag = true;
        }
    };
    QCoro::waitFor(run(std::move(task), &message, &failed));
    if (failed && message.isEmpty())
        message = QStringLiteral("(failed without a message)");
    return message;
}

// Runs a task with a result to its end: its value, or none and the message it failed with.
template <typename T> std::pair<std::optional<T>, QString> resultOf(QCoro::Task<T> task)
{
    std::optional<T> result;
    auto run = [](QCoro::Task<T> inner, std::optional<T>* out) -> QCoro::Task<> { *out = co_await inner; };
    const QString failure = failureOf(run(std::move(task), &result));
    return { std::move(result), failure };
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
        } catch (const std::exception& error) {
            record->failure = messageOf(error);
        }
        record->done = true;
    };
    run(std::move(task), pending);
    return pending;
}

} // namespace norvane::test

// Runs a task that must succeed; a failure fails the test with its message instead of hanging it.
#define NORVANE_AWAIT(task)                                                                                            \
    do {                                                                                                               \
        const QString norvaneFailure_ = ::norvane::test::failureOf(task);                                              \
        QVERIFY2(norvaneFailure_.isEmpty(), qPrintable(norvaneFailure_));                                              \
    } while (false)
