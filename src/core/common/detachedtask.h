#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <functional>

namespace norvane {

// Starts an operation without waiting for it, as the window's actions and the sheets' buttons do. Should it
// throw, onFailure gets the message (failureText(), or a general sentence where that gives none) instead
// of the exception reaching the event loop.
void runDetached(QCoro::Task<> task, std::function<void(const QString&)> onFailure = {});

// Starts a store operation that reports through the store's error text; anything the operation still throws
// lands there as well, unless the store is gone by then.
template <typename Store> void runDetached(Store* store, QCoro::Task<> task)
{
    runDetached(std::move(task), [store = QPointer<Store>(store)](const QString& message) {
        if (store)
            store->setError(message);
    });
}

} // namespace norvane
