#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace norvane::bench {

// The environment of a child process that runs the application's code: a throw-away HOME whose settings
// store the caller fills, and the offscreen platform. The session bus is passed on only when the runner
// says it is a private one (scripts/bench and the test suite start their own); otherwise the child gets
// none, so a benchmark never reads the user's own keychain.
QProcessEnvironment childEnvironment(const QString& home);

// The settings file of the application under that HOME.
QString settingsFile(const QString& home);

} // namespace norvane::bench
