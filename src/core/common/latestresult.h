#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

namespace norvane {

// Hands what the future computes to take() on the context's thread once it is ready, unless newer work was
// started meanwhile: *latest counts the starts (the caller counts it up before each), and the result of an
// older start is dropped. latest belongs to the context, whose child the watcher is, so it lasts as long as the
// watcher does.
template <typename T, typename Take>
void takeIfLatest(QObject* context, const quint64* latest, QFuture<T> future, Take take)
{
    const quint64 started = *latest;
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, latest, started, take = std::move(take)]() mutable {
                         watcher->deleteLater();
                         if (*latest == started)
                             take(watcher->future().takeResult());
                     });
    watcher->setFuture(std::move(future));
}

} // namespace norvane
