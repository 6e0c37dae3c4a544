#include "common/settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace norvane {

std::unique_ptr<QSettings> makeAppSettings()
{
    return std::make_unique<QSettings>(QStringLiteral("Norvane"), QStringLiteral("Norvane"));
}

void writeThrough(QSettings& settings, const QString& key, const QVariant& value)
{
    settings.setValue(key, value);
    settings.sync();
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

} // namespace

bool isUnreadableFile(const QSettings& settings)
{
    if (settings.status() == QSettings::FormatError)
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

} // namespace norvane
