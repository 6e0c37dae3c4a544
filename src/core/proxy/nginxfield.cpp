/*
 * Converts one record between JSON and a map of values, led by a list of field descriptions, and
 * words a field's value for display or for a range complaint. Reading and writing both go field by
 * field through one switch on the field's type, so a new type needs a branch in each. The map is
 * keyed by the field's own key whichever JSON form is used; only the JSON side changes names.
 * Whole records are read and written with their id, while the bodies meant for the server leave
 * out the id and read-only fields.
 */
#include "proxy/nginxfield.h"

#include "common/json.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <limits>

namespace norvane {

namespace {

const QLatin1StringView usernameKey("username");
const QLatin1StringView passwordKey("password");
const QLatin1StringView directiveKey("directive");
const QLatin1StringView addressKey("address");

// Servers up to 2.11 send booleans as the integers 0 and 1; only the wire form accepts them.
bool readBool(const QJsonObject& object, QLatin1StringView key, KeyForm form)
{
    if (form == KeyForm::SnakeCase) {
        const auto it = object.constFind(key);
        if (it != object.constEnd() && it.value().isDouble()) {
            // A number that yields no integer leaves the optional empty, which equals neither 0
            // nor 1, so it ends in the same error as 2 would.
            const std::optional<qint64> number = json::toInt64(it.value());
            if (number == 0 || number == 1)
                return *number == 1;
            json::throwWrongType(key, QLatin1StringView("a boolean"));
        }
    }
    return json::requireBool(object, key);
}

QJsonArray requireArray(const QJsonObject& object, QLatin1StringView key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        json::throwMissing(key);
    if (!it.value().isArray())
        json::throwWrongType(key, QLatin1StringView("a list"));
    return it.value().toArray();
}

// Reads one field in the type that writeValue() and NginxField::problem() expect. Only an optional
// field may be null: it then takes its default, as it does when missing. A value of the wrong type
// is not replaced by the default, even in an optional field.
QVariant readValue(const QJsonObject& object, const NginxField& field, KeyForm form)
{
    // The view below only points into these bytes, so they need a named variable that lives as
    // long as the key is used.
    const QByteArray name = (form == KeyForm::SnakeCase ? field.wireKey() : field.key).toLatin1();
    const QLatin1StringView key(name);
    if (field.optional) {
        const auto it = object.constFind(key);
        if (it == object.constEnd() || it.value().isNull())
            return field.defaultValue;
    }
    switch (field.type) {
    case NginxField::Type::Text:
    case NginxField::Type::MultiLineText:
        return json::requireString(object, key);
    case NginxField::Type::Integer:
    case NginxField::Type::Certificate:
        return json::requireInt64(object, key);
    case NginxField::Type::Boolean:
        return readBool(object, key, form);
    case NginxField::Type::DomainNames:
        return json::requireStringList(object, key);
    // A choice keeps the type it arrived in, number or text. writeValue() can then send it back in
    // that type, and displayText() can match it against the options.
    case NginxField::Type::Choice: {
        const auto it = object.constFind(key);
        if (it != object.constEnd() && it.value().isDouble())
            return json::requireInt64(object, key);
        return json::requireString(object, key);
    }
    case NginxField::Type::Users: {
        // A list loaded without its users has none to show; the server then keeps those it has.
        if (!object.contains(key))
            return QVariantList();
        QVariantList users;
        for (const QJsonValue& element : requireArray(object, key)) {
            const QJsonObject user = json::requireObject(element, key);
            // Only the name is kept: the server masks the password and sends a hint of it, neither of which is
            // anybody's business here.
            users.append(QVariantMap{ { QString(usernameKey), json::requireString(user, usernameKey) },
                                      { QString(passwordKey), QString() } });
        }
        return users;
    }
    case NginxField::Type::Clients: {
        if (!object.contains(key))
            return QVariantList();
        QVariantList clients;
        for (const QJsonValue& element : requireArray(object, key)) {
            const QJsonObject client = json::requireObject(element, key);
            clients.append(QVariantMap{ { QString(directiveKey), json::requireString(client, directiveKey) },
                                        { QString(addressKey), json::requireString(client, addressKey) } });
        }
        return clients;
    }
    }
    return {};
}

// Turns a value into its JSON form, the same under both key forms. A missing value comes out as
// the type's empty one: an empty text, 0, false or an empty list. withPasswords is false for whole
// records from write(), and true for what goes to the server.
QJsonValue writeValue(const QVariant& value, const NginxField& field, bool withPasswords)
{
    switch (field.type) {
    case NginxField::Type::Text:
    case NginxField::Type::MultiLineText:
        return value.toString();
    case NginxField::Type::Integer:
    case NginxField::Type::Certificate:
        return value.toLongLong();
    case NginxField::Type::Boolean:
        return value.toBool();
    case NginxField::Type::DomainNames:
        return QJsonArray::fromStringList(value.toStringList());
    case NginxField::Type::Choice:
        if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
            return value.toLongLong();
        return value.toString();
    case NginxField::Type::Users: {
        QJsonArray users;
        for (const QVariant& element : value.toList()) {
            const QVariantMap user = element.toMap();
            QJsonObject object{ { usernameKey, user.value(QString(usernameKey)).toString() } };
            const QString password = user.value(QString(passwordKey)).toString();
            // readValue() blanks each password, so an empty one means that none was typed. Such a
            // user is sent by name alone, not with an empty password.
            if (withPasswords && !password.isEmpty())
                object.insert(passwordKey, password);
            users.append(object);
        }
        return users;
    }
    case NginxField::Type::Clients: {
        QJsonArray clients;
        for (const QVariant& element : value.toList()) {
            const QVariantMap client = element.toMap();
            clients.append(QJsonObject{ { addressKey, client.value(QString(addressKey)).toString() },
                                        { directiveKey, client.value(QString(directiveKey)).toString() } });
        }
        return clients;
    }
    }
    return {};
}

} // namespace

QString outOfRangeText(const QString& what, qint64 value, qint64 minimum, std::optional<qint64> maximum)
{
    if (!maximum)
        //: %1 names the value ("certificate ID"), %2 is the number the server gave, %3 the least it may be.
        return QCoreApplication::translate("norvane::NginxField", "The %1 %2 is less than %3.")
            .arg(what)
            .arg(value)
            .arg(minimum);
    //: %1 names the value ("forward port"), %2 is the number the server gave, %3 to %4 the range it must be in.
    return QCoreApplication::translate("norvane::NginxField", "The %1 %2 is outside the range %3 to %4.")
        .arg(what)
        .arg(value)
        .arg(minimum)
        .arg(*maximum);
}

// Both limits belong to the range: with 1 to 65535, the value 65535 passes and 65536 gives the
// sentence. With a minimum alone, the empty maximum is handed on and selects the "less than"
// wording.
QString NginxField::problem(const QVariant& value) const
{
    if (!minimum && !maximum)
        return {};
    // A choice may hold a text (a scheme); only numbers have a range.
    if (value.typeId() != QMetaType::LongLong && value.typeId() != QMetaType::Int)
        return {};
    const qint64 number = value.toLongLong();
    if ((minimum && number < *minimum) || (maximum && number > *maximum))
        return outOfRangeText(rangeName, number, minimum.value_or(std::numeric_limits<qint64>::min()), maximum);
    return {};
}

QString NginxField::displayText(const QVariant& value) const
{
    switch (type) {
    case Type::Boolean:
        return value.toBool() ? QCoreApplication::translate("norvane::NginxField", "Yes")
                              : QCoreApplication::translate("norvane::NginxField", "No");
    case Type::DomainNames:
        return value.toStringList().join(QStringLiteral(", "));
    // A value that no option lists, as a server may send, is shown as it stands.
    case Type::Choice:
        for (const Option& option : options)
            if (option.value == value)
                return option.label;
        return value.toString();
    case Type::Certificate:
        return value.toLongLong() == 0 ? QCoreApplication::translate("norvane::NginxField", "None")
                                       : QString::number(value.toLongLong());
    // Lists of users and clients are shown by their number of entries only.
    case Type::Users:
    case Type::Clients:
        return QString::number(value.toList().size());
    case Type::Integer:
        return QString::number(value.toLongLong());
    case Type::Text:
    case Type::MultiLineText:
        break;
    }
    return value.toString();
}

namespace NginxCodec {

// The id is required in either form. An exception from any field ends the whole read, so no
// half-filled record is returned.
QVariantMap read(const QJsonObject& object, const QList<NginxField>& fields, KeyForm form)
{
    QVariantMap values;
    values.insert(QStringLiteral("id"), json::requireInt64(object, QLatin1StringView("id")));
    for (const NginxField& field : fields)
        values.insert(field.key, readValue(object, field, form));
    return values;
}

// Read-only fields are written too, unlike in payload(), and passwords are left out. A key missing
// from values is written as its type's empty value, not as the field's default.
QJsonObject write(const QVariantMap& values, const QList<NginxField>& fields, KeyForm form)
{
    QJsonObject object;
    object.insert(QLatin1StringView("id"), values.value(QStringLiteral("id")).toLongLong());
    for (const NginxField& field : fields)
        object.insert(form == KeyForm::SnakeCase ? field.wireKey() : field.key,
                      writeValue(values.value(field.key), field, false));
    return object;
}

QJsonObject payload(const QVariantMap& values, const QList<NginxField>& fields, const QVariantMap& stored)
{
    QJsonObject object;
    for (const NginxField& field : fields) {
        if (field.readOnly)
            continue;
        const QVariant value = values.value(field.key, field.defaultValue);
        // An optional field at its default is left out only if the stored record has the default
        // as well. If the stored text was "a" and the default is empty, clearing it must still be
        // sent, or the old text would stay. With an empty stored map, each optional field at its
        // default is left out.
        if (field.optional && value == field.defaultValue
            && stored.value(field.key, field.defaultValue) == field.defaultValue)
            continue;
        object.insert(field.wireKey(), writeValue(value, field, true));
    }
    return object;
}

// Gives only the fields that differ, and an empty object when none do. A key missing on either
// side counts as the field's default. A list is compared and sent whole: typing a password for one
// of three users sends all three, the other two by name alone. The order of entries counts, so a
// reordered list is a change.
QJsonObject changes(const QVariantMap& original, const QVariantMap& edited, const QList<NginxField>& fields)
{
    QJsonObject object;
    for (const NginxField& field : fields) {
        if (field.readOnly)
            continue;
        // Compared in the wire form: 1 and 1LL, or a list rebuilt by the editor, are the same value there.
        const QJsonValue before = writeValue(original.value(field.key, field.defaultValue), field, true);
        const QJsonValue after = writeValue(edited.value(field.key, field.defaultValue), field, true);
        if (before != after)
            object.insert(field.wireKey(), after);
    }
    return object;
}

} // namespace NginxCodec

} // namespace norvane
