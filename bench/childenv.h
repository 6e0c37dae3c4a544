#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <optional>

namespace norvane::bench {

// The environment of a child process that runs the application's code: a throw-away HOME whose settings
// store the caller fills, and the offscreen platform. The session bus is passed on only when the runner
// says it is a private one (scripts/bench and the test suite start their own); otherwise the child gets
// none, so a benchmark never reads the user's own keychain.
QProcessEnvironment childEnvironment(const QString& home);

// The settings file of the application under that HOME.
QString settingsFile(const QString& home);

// Runs the application once in env, whose preloaded probe writes the monotonic time of the awaited paint to
// stampFile, and returns the milliseconds from the process's start to it; none when the probe wrote nothing.
std::optional<double> runUntilPainted(const QProcessEnvironment& env, const QString& stampFile);

} // namespace norvane::bench
