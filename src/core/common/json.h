#pragma once

#include "common/serviceerror.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <optional>

namespace norvane::json {

// Strict typed reading of JSON objects. Every failure throws ServiceError with a description of what was
// wrong, the counterpart of the platform's decoding errors that the user sees.

[[noreturn]] void throwMissing(QLatin1StringView key);
[[noreturn]] void throwWrongType(QLatin1StringView key, QLatin1StringView expected);

// Parses bytes as a JSON document; malformed input throws with the parser's description.
QJsonDocument parse(const QByteArray& bytes);
QJsonArray parseArray(const QByteArray& bytes);
QJsonObject parseObject(const QByteArray& bytes);
// The JSON answer `true` and nothing else (surrounding white space aside); anything else throws.
void requireTrue(const QByteArray& bytes);

QString requireString(const QJsonObject& object, QLatin1StringView key);
bool requireBool(const QJsonObject& object, QLatin1StringView key);
qint64 requireInt64(const QJsonObject& object, QLatin1StringView key);
QStringList requireStringList(const QJsonObject& object, QLatin1StringView key);
QJsonObject requireObject(const QJsonValue& value, QLatin1StringView what);

// Absent and null both read as none; any other type than the expected one throws.
std::optional<QString> optionalString(const QJsonObject& object, QLatin1StringView key);
std::optional<qint64> optionalInt64(const QJsonObject& object, QLatin1StringView key);

// An integral JSON number within the signed 64-bit range, else none.
std::optional<qint64> toInt64(const QJsonValue& value);

} // namespace norvane::json
