#pragma once

#include <QSettings>
#include <memory>

namespace norvane {

// The application's settings store: organization and application "Norvane"
// (on Linux ~/.config/Norvane/Norvane.conf).
std::unique_ptr<QSettings> makeAppSettings();

// Writes one value and flushes it to disk at once, so a killed process loses nothing the user saw saved.
void writeThrough(QSettings& settings, const QString& key, const QVariant& value);

} // namespace norvane
