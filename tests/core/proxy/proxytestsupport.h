#pragma once

#include "serviceerror.h"

#include <QCoroTask>
#include <QString>
#include <optional>
#include <utility>

namespace norvane::test {

// QCoro::waitFor never returns when the awaited task throws (its helper coroutine keeps the exception and
// never quits the loop), so throwing tasks are driven through this wrapper.
inline QCoro::Task<> captureFailure(QCoro::Task<> task, std::optional<QString>& failure)
{
    try {
        co_await std::move(task);
    } catch (const ServiceError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QStringLiteral("unexpected exception: ") + QString::fromUtf8(error.what());
    }
}

// Runs the task to its end; the message it failed with, or none.
inline std::optional<QString> failureOf(QCoro::Task<> task)
{
    std::optional<QString> failure;
    QCoro::waitFor(captureFailure(std::move(task), failure));
    return failure;
}

template <typename T>
QCoro::Task<> captureResult(QCoro::Task<T> task, std::optional<T>& result, std::optional<QString>& failure)
{
    try {
        result = co_await std::move(task);
    } catch (const ServiceError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QStringLiteral("unexpected exception: ") + QString::fromUtf8(error.what());
    }
}

// Runs a task with a result; its value, or the message it failed with.
template <typename T> std::pair<std::optional<T>, std::optional<QString>> resultOf(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::optional<QString> failure;
    QCoro::waitFor(captureResult(std::move(task), result, failure));
    return { std::move(result), std::move(failure) };
}

} // namespace norvane::test

// Runs a task that must succeed; a failure fails the test with its message instead of hanging it.
#define NORVANE_AWAIT(task)                                                                                            \
    do {                                                                                                               \
        const std::optional<QString> norvaneFailure_ = ::norvane::test::failureOf(task);                               \
        QVERIFY2(!norvaneFailure_, qPrintable(norvaneFailure_.value_or(QString())));                                   \
    } while (false)
