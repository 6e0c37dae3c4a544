#include "json.h"

#include <cmath>

namespace norvane::json {

void throwMissing(QLatin1StringView key)
{
    throw ServiceError(QStringLiteral("The data couldn’t be read because the value “%1” is missing.").arg(key));
}

void throwWrongType(QLatin1StringView key, QLatin1StringView expected)
{
    throw ServiceError(QStringLiteral("The data couldn’t be read because the value “%1” is not %2.").arg(key, expected));
}

QJsonDocument parse(const QByteArray& bytes)
{
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw ServiceError(QStringLiteral("The data couldn’t be read because it isn’t valid JSON (%1 at offset %2).")
                               .arg(error.errorString())
                               .arg(error.offset));
    return document;
}

QJsonArray parseArray(const QByteArray& bytes)
{
    const QJsonDocument document = parse(bytes);
    if (!document.isArray())
        throw ServiceError(QStringLiteral("The data couldn’t be read because it is not a list."));
    return document.array();
}

QJsonObject parseObject(const QByteArray& bytes)
{
    const QJsonDocument document = parse(bytes);
    if (!document.isObject())
        throw ServiceError(QStringLiteral("The data couldn’t be read because it is not an object."));
    return document.object();
}

namespace {
QJsonValue present(const QJsonObject& object, QLatin1StringView key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        throwMissing(key);
    return it.value();
}
} // namespace

std::optional<qint64> toInt64(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // Qt keeps integers that fit in 64 bits exactly; anything else is a double.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
        return std::nullopt;
    return static_cast<qint64>(d);
}

QString requireString(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = present(object, key);
    if (!value.isString())
        throwWrongType(key, QLatin1StringView("a string"));
    return value.toString();
}

bool requireBool(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = present(object, key);
    if (!value.isBool())
        throwWrongType(key, QLatin1StringView("a boolean"));
    return value.toBool();
}

qint64 requireInt64(const QJsonObject& object, QLatin1StringView key)
{
    const std::optional<qint64> number = toInt64(present(object, key));
    if (!number)
        throwWrongType(key, QLatin1StringView("an integer"));
    return *number;
}

QStringList requireStringList(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = present(object, key);
    if (!value.isArray())
        throwWrongType(key, QLatin1StringView("a list"));
    const QJsonArray array = value.toArray();
    QStringList list;
    list.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isString())
            throwWrongType(key, QLatin1StringView("a list of strings"));
        list.append(element.toString());
    }
    return list;
}

QJsonObject requireObject(const QJsonValue& value, QLatin1StringView what)
{
    if (!value.isObject())
        throwWrongType(what, QLatin1StringView("an object"));
    return value.toObject();
}

std::optional<QString> optionalString(const QJsonObject& object, QLatin1StringView key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd() || it.value().isNull())
        return std::nullopt;
    if (!it.value().isString())
        throwWrongType(key, QLatin1StringView("a string"));
    return it.value().toString();
}

std::optional<qint64> optionalInt64(const QJsonObject& object, QLatin1StringView key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd() || it.value().isNull())
        return std::nullopt;
    const std::optional<qint64> number = toInt64(it.value());
    if (!number)
        throwWrongType(key, QLatin1StringView("an integer"));
    return number;
}

} // namespace norvane::json
