#pragma once

#include <QSettings>
#include <memory>

namespace norvane {

// The application's settings store: organization and application "Norvane"
// (on Linux ~/.config/Norvane/Norvane.conf).
std::unique_ptr<QSettings> makeAppSettings();

// Writes one value and flushes it to disk at once, so a killed process loses nothing the user saw saved.
void writeThrough(QSettings& settings, const QString& key, const QVariant& value);

// Whether the file behind the settings holds what Qt would not read back as it is: bytes that are not UTF-8
// text, control characters, or lines that are neither a section, a key with its value nor a comment. Qt reads
// such a file in part without a word, and writing to it would drop the rest. A missing file is readable.
bool isUnreadableFile(const QSettings& settings);

// Copies the settings file beside itself as "<file name>.unreadable-<date>-<time>" before something that could
// not be read is written over; a copy kept before with the same contents serves again. Returns the copy's path,
// or an empty text when no copy could be made.
QString keepUnreadableCopy(const QSettings& settings);

} // namespace norvane
