#pragma once

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace norvane::test {

// What the two servers were seen to answer and what their published APIs say, kept in tests/support/fixtures
// so that every clone holds the answers the fakes and decoders are checked against. A missing or empty file
// reads as empty, which the test then fails on.
inline QByteArray fixtureBytes(const QString& name)
{
    QFile file(QStringLiteral(NORVANE_TEST_FIXTURES_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QJsonObject fixtureObject(const QString& name)
{
    return QJsonDocument::fromJson(fixtureBytes(name)).object();
}

} // namespace norvane::test
