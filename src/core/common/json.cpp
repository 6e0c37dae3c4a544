#include "common/json.h"

#include <QCoreApplication>
#include <cmath>

namespace norvane::json {

namespace {
// The kinds of value callers name to throwWrongType(); listed here so that lupdate collects them.
[[maybe_unused]] constexpr const char* expectedKinds[] = {
    QT_TRANSLATE_NOOP("norvane::json", "a string"),
    QT_TRANSLATE_NOOP("norvane::json", "a boolean"),
    QT_TRANSLATE_NOOP("norvane::json", "an integer"),
    QT_TRANSLATE_NOOP("norvane::json", "a list"),
    QT_TRANSLATE_NOOP("norvane::json", "a list of strings"),
    QT_TRANSLATE_NOOP("norvane::json", "an object"),
    QT_TRANSLATE_NOOP("norvane::json", "a date"),
};
} // namespace

void throwMissing(QLatin1StringView key)
{
    //: %1 is the name of a key in the server's data.
    throw ServiceError(
        QCoreApplication::translate("norvane::json", "The data couldn’t be read because the value “%1” is missing.")
            .arg(key));
}

void throwWrongType(QLatin1StringView key, QLatin1StringView expected)
{
    // The view need not end in a NUL; translate() wants a C string.
    const QByteArray kind(expected.data(), expected.size());
    //: %1 is the name of a key in the server's data, %2 the kind of value it should hold ("a string").
    throw ServiceError(
        QCoreApplication::translate("norvane::json", "The data couldn’t be read because the value “%1” is not %2.")
            .arg(key, QCoreApplication::translate("norvane::json", kind.constData())));
}

QJsonDocument parse(const QByteArray& bytes)
{
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        //: %1 is the parser's description of the fault, %2 the position in the data.
        throw ServiceError(
            QCoreApplication::translate("norvane::json",
                                        "The data couldn’t be read because it isn’t valid JSON (%1 at offset %2).")
                .arg(error.errorString())
                .arg(error.offset));
    }
    return document;
}

QJsonArray parseArray(const QByteArray& bytes)
{
    const QJsonDocument document = parse(bytes);
    if (!document.isArray())
        throw ServiceError(
            QCoreApplication::translate("norvane::json", "The data couldn’t be read because it is not a list."));
    return document.array();
}

QJsonObject parseObject(const QByteArray& bytes)
{
    const QJsonDocument document = parse(bytes);
    if (!document.isObject())
        throw ServiceError(
            QCoreApplication::translate("norvane::json", "The data couldn’t be read because it is not an object."));
    return document.object();
}

void requireTrue(const QByteArray& bytes)
{
    // QJsonDocument reads only an object or an array at the top, so the answer is read as a one-item list.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson('[' + bytes + ']', &error);
    if (error.error != QJsonParseError::NoError || bytes.trimmed().isEmpty())
        parse(bytes); // throws the parser's own description
    const QJsonArray items = document.array();
    if (items.size() != 1 || items.first() != QJsonValue(true))
        throw ServiceError(
            QCoreApplication::translate("norvane::json", "The data couldn’t be read because it is not “true”."));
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
