#pragma once

#include <QCoroTask>

namespace norvane {

class UniFiStore;

// Starts a store operation that reports through the store's error text and returns at once. Anything the
// operation still throws lands in that error text instead of the event loop.
void startStoreTask(UniFiStore* store, QCoro::Task<> task);

} // namespace norvane
