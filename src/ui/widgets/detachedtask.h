#pragma once

#include <QCoroTask>
#include <QString>
#include <exception>
#include <functional>

namespace norvane {

// Starts an operation without waiting for it, as the window's actions do. Such operations report their
// own failures (into a store's error); should one throw anyway, onFailure gets the message instead of the
// exception reaching the event loop.
inline void runDetached(QCoro::Task<> task, std::function<void(QString)> onFailure = {})
{
    [](QCoro::Task<> task, std::function<void(QString)> onFailure) -> QCoro::Task<> {
        QString failure;
        bool failed = false;
        try {
            co_await std::move(task);
        } catch (const std::exception& error) {
            failed = true;
            failure = QString::fromUtf8(error.what());
        } catch (...) {
            failed = true;
        }
        if (failed && onFailure)
            onFailure(failure);
    }(std::move(task), std::move(onFailure));
}

} // namespace norvane
