#pragma once

#include "serviceerror.h"

#include <QCoroTask>
#include <QString>

#include <exception>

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

} // namespace norvane::testing
