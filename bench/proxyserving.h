#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

class QNetworkAccessManager;

namespace norvane::bench {

// What the proxy-manager workloads share: the login they sign in with, a way to run a store's task to its
// end whatever it throws, the bare platform's requests that serve as their floor, and a heartbeat on the
// main thread.

inline const QString benchEmail = QStringLiteral("admin@example.com");
inline const QString benchPassword = QStringLiteral("bench-password");

// Runs the task in a nested event loop and returns its error text, empty when it succeeded. (QCoro 0.8's
// waitFor never returns when the awaited task throws, so the task is awaited inside one that catches.)
QString runToEnd(QCoro::Task<> task);

// The requests of a connect on a bare QNetworkAccessManager, bodies read and dropped: the login (or, with
// signIn false, the renewal of a saved token, GET "tokens" with it), then both lists at once. The least
// any client pays for the server's answers. Returns the platform's error text, empty when all succeeded.
QCoro::Task<QString> bareConnect(QNetworkAccessManager* manager, QString base, bool signIn);
// Both lists at once with the token, as a refresh needs them.
QCoro::Task<QString> bareLists(QNetworkAccessManager* manager, QString base);

// Ticks every millisecond on the thread that starts it and keeps the longest gap between two ticks:
// how long that thread's event loop could not run.
class Heartbeat
{
public:
    Heartbeat();
    void start();
    // The longest gap since start(), the gap up to this call included, in ms.
    double stop();

private:
    void beat();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

} // namespace norvane::bench
