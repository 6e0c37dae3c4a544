#include "common/settings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

namespace norvane {

std::unique_ptr<QSettings> makeAppSettings()
{
    return std::make_unique<QSettings>(QStringLiteral("Norvane"), QStringLiteral("Norvane"));
}

namespace {

// A line of Qt's INI form: empty, a comment, a [section] or a key=value.
bool isIniLine(const QByteArray& raw)
{
    const QByteArray line = raw.trimmed();
    if (line.isEmpty() || line.front() == ';' || line.front() == '#')
        return true;
    if (line.front() == '[')
        return line.back() == ']';
    return line.indexOf('=') > 0;
}

// The files this instance wrote last, by path: their size and time then. Qt keeps the status it met reading a
// file for as long as the QSettings lives, so a file this instance has rewritten since would read as
// unreadable for good, and every write would keep another copy. Only one instance writes to the file
// (SingleInstance), so a file as this instance left it is one Qt wrote.
QHash<QString, std::pair<qint64, QDateTime>>& ownWrites()
{
    static QHash<QString, std::pair<qint64, QDateTime>> writes;
    return writes;
}

std::pair<qint64, QDateTime> fileStamp(const QString& path)
{
    const QFileInfo info(path);
    return { info.size(), info.lastModified() };
}

bool writtenHereLast(const QString& path)
{
    const auto own = ownWrites().constFind(path);
    return own != ownWrites().constEnd() && *own == fileStamp(path);
}

} // namespace

bool isUnreadableFile(const QSettings& settings)
{
    if (settings.status() == QSettings::FormatError && !writtenHereLast(settings.fileName()))
        return true;
    if (settings.format() != QSettings::IniFormat && settings.format() != QSettings::NativeFormat)
        return false;
    QFile file(settings.fileName());
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly))
        return false; // what cannot be opened cannot be written over either
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes); // decoded only when converted
    Q_UNUSED(text);
    if (utf8.hasError())
        return true;
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\r' && c != '\t')
            return true;
        if (c == 0x7f)
            return true;
    }
    for (const QByteArray& line : bytes.split('\n')) {
        if (!isIniLine(line))
            return true;
    }
    return false;
}

QString keepUnreadableCopy(const QSettings& settings)
{
    const QString original = settings.fileName();
    if (!QFileInfo(original).isFile())
        return QString();
    // Each start that finds the same file unread would otherwise leave one more copy of it.
    QFile file(original);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray contents = file.readAll();
        const QFileInfo info(original);
        for (const QString& name :
             info.dir().entryList({ info.fileName() + QStringLiteral(".unreadable-*") }, QDir::Files, QDir::Name)) {
            QFile kept(info.dir().filePath(name));
            if (kept.open(QIODevice::ReadOnly) && kept.readAll() == contents)
                return kept.fileName();
        }
    }
    const QString stem = original + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    QString copy = stem;
    for (int n = 2; QFileInfo::exists(copy); ++n)
        copy = stem + u'-' + QString::number(n);
    if (!QFile::copy(original, copy))
        return QString();
    // The copy may hold what the user saved; it is theirs alone, as the settings file is.
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return copy;
}

QString SettingsWrite::message() const
{
    if (lost) {
        return QCoreApplication::translate(
            "norvane::Store",
            "The change could not be written to the settings file; it will be lost when Norvane quits.");
    }
    if (keptCopy.isEmpty())
        return QString();
    //: %1 is the path of the copy.
    return QCoreApplication::translate("norvane::Store", "The settings file could not be read; a copy was kept in %1.")
        .arg(keptCopy);
}

SettingsWrite writeSettings(QSettings& settings, const QList<SettingChange>& changes, Flush flush, bool valueUnreadable)
{
    SettingsWrite write;
    // A file that is gone holds nothing to keep.
    if ((valueUnreadable || isUnreadableFile(settings)) && QFileInfo::exists(settings.fileName())) {
        write.keptCopy = keepUnreadableCopy(settings);
        if (write.keptCopy.isEmpty()) {
            write.lost = true;
            return write;
        }
    }
    for (const auto& [key, value] : changes) {
        if (value)
            settings.setValue(key, *value);
        else
            settings.remove(key);
    }
    write.written = true;
    // Flushed over the kept file at once: left to Qt, the next write would find it unreadable still.
    if (flush == Flush::now || !write.keptCopy.isEmpty()) {
        settings.sync();
        write.lost = settings.status() == QSettings::AccessError;
        if (!write.lost)
            ownWrites().insert(settings.fileName(), fileStamp(settings.fileName()));
    }
    return write;
}

SettingsWrite writeSetting(QSettings& settings, const QString& key, const QVariant& value, Flush flush)
{
    return writeSettings(settings, { { key, value } }, flush);
}

SettingsWrite removeSetting(QSettings& settings, const QString& key)
{
    return writeSettings(settings, { { key, std::nullopt } });
}

bool reread(QSettings& settings)
{
    if (isUnreadableFile(settings))
        return false;
    settings.sync();
    return true;
}

} // namespace norvane
