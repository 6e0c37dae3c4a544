#pragma once

#include "serviceerror.h"

#include <QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

namespace norvane::keychaintest {

// What became of a task that was given a bounded time to finish.
template<typename T>
struct Outcome
{
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    bool finished = false;
    std::optional<Value> value;
    std::optional<QString> error; // the message of a thrown ServiceError
};

// Runs the event loop until the task finishes or the limit passes, so a keychain that never answers fails
// the test instead of hanging it. A task left behind keeps its state alive until it ends.
template<typename T>
Outcome<T> settle(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    struct State
    {
        Outcome<T> outcome;
        QEventLoop* loop = nullptr;
    };
    auto state = std::make_shared<State>();
    auto body = [](QCoro::Task<T> running, std::shared_ptr<State> s) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await running;
                s->outcome.value.emplace();
            } else {
                s->outcome.value.emplace(co_await running);
            }
        } catch (const ServiceError& error) {
            s->outcome.error = error.message();
        } catch (const std::exception& error) {
            s->outcome.error = QString::fromUtf8(error.what());
        }
        s->outcome.finished = true;
        if (s->loop)
            s->loop->quit();
    };
    const QCoro::Task<> watcher = body(std::move(task), state);
    if (!state->outcome.finished) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
        state->loop = nullptr;
    }
    return state->outcome;
}

// The keychain tests write real items; outside the throw-away HOME of scripts/test they would reach the
// user's own keychain.
inline bool inThrowAwayHome()
{
    const QString home = QDir::cleanPath(QDir::homePath());
    const QString temp = QDir::cleanPath(QDir::tempPath());
    return home.startsWith(temp + QLatin1Char('/'));
}

// Number of Secret Service items (locked or not) that QtKeychain keeps for this service and account,
// counted through D-Bus so that no secret leaves the keyring. -1 when the service does not answer.
inline int secretServiceItemCount(const QString& service, const QString& account)
{
    QProcess search;
    search.start(QStringLiteral("dbus-send"),
                 {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--reply-timeout=10000"),
                  QStringLiteral("--dest=org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                  QStringLiteral("org.freedesktop.Secret.Service.SearchItems"),
                  QStringLiteral("dict:string:string:user,%1,server,%2").arg(account, service)});
    if (!search.waitForFinished(15000) || search.exitStatus() != QProcess::NormalExit || search.exitCode() != 0) {
        search.kill();
        search.waitForFinished(1000);
        return -1;
    }
    return static_cast<int>(search.readAllStandardOutput().count("object path \"/org/freedesktop/secrets/collection/"));
}

} // namespace norvane::keychaintest
