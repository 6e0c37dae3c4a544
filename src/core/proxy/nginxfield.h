#pragma once

#include "proxy/proxyhost.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace norvane {

// The sentence for a number a server sent outside the range it documents: what names the value ("forward
// port"), the value and the range; without a maximum, only the least value is named.
QString outOfRangeText(const QString& what, qint64 value, qint64 minimum, std::optional<qint64> maximum);

// One field of a server object other than a proxy host: how it is named (the property name; the wire name is
// its snake_case form), what it holds and how the editor shows it. The kinds describe themselves by a list of
// these, and one codec, one table model and one editor frame serve them all.
struct NginxField
{
    enum class Type
    {
        Text,
        MultiLineText,
        Integer,
        Boolean,
        DomainNames,
        Choice,
        Certificate,
        // Access-list users: a list of maps with "username" and "password"; the password is a secret.
        Users,
        // Access-list rules: a list of maps with "directive" ("allow" or "deny") and "address".
        Clients,
    };
    struct Option
    {
        QVariant value;
        QString label;
    };

    QString key;
    Type type = Type::Text;
    QString label;
    // The range the server documents for an integer, a choice or a certificate, and what the value is called
    // in the sentence saying it is outside it ("incoming port").
    std::optional<qint64> minimum;
    std::optional<qint64> maximum;
    QString rangeName;
    QList<Option> options;
    // Shown as a column of the list page.
    bool column = false;
    // Sent by the server, never by the client.
    bool readOnly = false;
    // Missing from older servers' objects: read as its default there, and left out of a body while zero.
    bool optional = false;
    QVariant defaultValue;

    QString wireKey() const { return toSnakeCase(key); }
    // The value as the table shows it.
    QString displayText(const QVariant& value) const;
    // Why a value the server sent cannot be saved as it is (outside the field's range), or empty.
    QString problem(const QVariant& value) const;
};

namespace NginxCodec {

// An object of the server (snake_case, with 2.11's booleans as 0 and 1) or of the settings store (property
// names) read into values by the fields; a missing key or a wrong type throws ServiceError. The settings form
// never holds a password; the server's masked passwords and hints are dropped when read.
QVariantMap read(const QJsonObject& object, const QList<NginxField>& fields, KeyForm form);
// The values written back; the settings form leaves every password out.
QJsonObject write(const QVariantMap& values, const QList<NginxField>& fields, KeyForm form);
// The body of a create or update: the writable fields in the wire form, with a user's password only when one
// was typed (an empty one keeps the password the server has). An optional field at its default is left out,
// unless stored (the record as the server has it, for an update) holds another value that is to be undone.
QJsonObject payload(const QVariantMap& values, const QList<NginxField>& fields, const QVariantMap& stored = {});
// The body of an update: the writable fields whose values differ between the record as the editor opened it
// and as it is to be saved, in the wire form (a user whose password was typed counts as changed). Empty when
// nothing changed.
QJsonObject changes(const QVariantMap& original, const QVariantMap& edited, const QList<NginxField>& fields);

} // namespace NginxCodec

} // namespace norvane
