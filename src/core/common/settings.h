#pragma once

#include <QList>
#include <QSettings>
#include <memory>
#include <optional>
#include <utility>

namespace norvane {

// The application's settings store: organization and application "Norvane"
// (on Linux ~/.config/Norvane/Norvane.conf).
std::unique_ptr<QSettings> makeAppSettings();

// One change to the settings: a value under a key, or none to remove the key.
using SettingChange = std::pair<QString, std::optional<QVariant>>;

// How a write to the settings went.
struct SettingsWrite
{
    // Handed to the settings: false when the file could not be read and no copy of it could be kept.
    bool written = false;
    // The change will not outlast this run: it was not written, or the file could not be written to.
    bool lost = false;
    // The copy of the file kept before it was written over, empty when none was needed.
    QString keptCopy;

    // What the user is told: that the change will be lost, or where the copy is; empty when nothing.
    QString message() const;
};

// When a write reaches the disk: at once, so a killed process loses nothing the user saw saved, or when Qt
// flushes the settings next (for what changes many times a second, such as a column being dragged wider).
enum class Flush
{
    now,
    later,
};

// The one way anything is written to the settings. A file that could not be read (or holds a value that
// could not, valueUnreadable) is copied beside itself first, and written over only once the copy is kept; the
// copy is flushed over at once, so the next write finds the file readable and keeps no second copy. Only one
// instance writes to the file (SingleInstance); what another process changed is read again with reread().
SettingsWrite writeSettings(QSettings& settings, const QList<SettingChange>& changes, Flush flush = Flush::now,
                            bool valueUnreadable = false);
SettingsWrite writeSetting(QSettings& settings, const QString& key, const QVariant& value, Flush flush = Flush::now);
SettingsWrite removeSetting(QSettings& settings, const QString& key);

// Reads the file again for what another process wrote to it, unless it could not be read: a sync would write
// over it before it is kept. Returns whether it was read.
bool reread(QSettings& settings);

// Whether the file behind the settings holds what Qt would not read back as it is: bytes that are not UTF-8
// text, control characters, or lines that are neither a section, a key with its value nor a comment. Qt reads
// such a file in part without a word, and writing to it would drop the rest. A missing file is readable.
bool isUnreadableFile(const QSettings& settings);

// Copies the settings file beside itself as "<file name>.unreadable-<date>-<time>" before something that could
// not be read is written over; a copy kept before with the same contents serves again. Returns the copy's path,
// or an empty text when no copy could be made.
QString keepUnreadableCopy(const QSettings& settings);

} // namespace norvane
