/*
 * Turns the saved login records into compact JSON bytes and back, for the credential store to keep
 * as keychain items. Writing and reading share one set of key names, so what toJsonBytes()
 * produces is what fromJsonBytes() looks up. Reading goes key by key, and the store catches the
 * ServiceError of a record that does not decode.
 */
#include "credentials/credentials.h"

#include "common/json.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace norvane {

namespace {
// These names are part of the saved items: after renaming a required one, logins saved earlier no
// longer decode.
constexpr QLatin1StringView urlKey{ "url" };
constexpr QLatin1StringView emailKey{ "email" };
constexpr QLatin1StringView passwordKey{ "password" };
constexpr QLatin1StringView apiKeyKey{ "apiKey" };
constexpr QLatin1StringView allowUntrustedKey{ "allowUntrusted" };
constexpr QLatin1StringView tokenKey{ "token" };
constexpr QLatin1StringView expiresKey{ "expires" };
constexpr QLatin1StringView certificateKey{ "certificateSHA256" };

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
} // namespace

QByteArray ProxyCredentials::toJsonBytes() const
{
    return compact(QJsonObject{ { urlKey, url }, { emailKey, email }, { passwordKey, password } });
}

ProxyCredentials ProxyCredentials::fromJsonBytes(const QByteArray& bytes)
{
    const QJsonObject object = json::parseObject(bytes);
    // The values fill the struct in member order, and being all strings, two swapped ones would
    // still compile.
    return ProxyCredentials{ json::requireString(object, urlKey), json::requireString(object, emailKey),
                             json::requireString(object, passwordKey) };
}

QByteArray ProxySessionToken::toJsonBytes() const
{
    // Converting to UTC keeps the moment independent of the computer's time zone: 14:00 at +02:00
    // is written as 12:00:00.000Z.
    return compact(QJsonObject{ { urlKey, url },
                                { emailKey, email },
                                { tokenKey, token },
                                { expiresKey, expires.toUTC().toString(Qt::ISODateWithMs) } });
}

ProxySessionToken ProxySessionToken::fromJsonBytes(const QByteArray& bytes)
{
    const QJsonObject object = json::parseObject(bytes);
    ProxySessionToken session{ json::requireString(object, urlKey), json::requireString(object, emailKey),
                               json::requireString(object, tokenKey),
                               QDateTime::fromString(json::requireString(object, expiresKey), Qt::ISODateWithMs) };
    // QDateTime::fromString answers unreadable text with an invalid date instead of throwing, so
    // it has to be checked here.
    if (!session.expires.isValid())
        json::throwWrongType(expiresKey, QLatin1StringView("a date"));
    return session;
}

QByteArray UniFiCredentials::toJsonBytes() const
{
    QJsonObject object{ { urlKey, url }, { apiKeyKey, apiKey }, { allowUntrustedKey, allowUntrusted } };
    if (!certificateSHA256.isEmpty())
        object.insert(certificateKey, certificateSHA256);
    return compact(object);
}

UniFiCredentials UniFiCredentials::fromJsonBytes(const QByteArray& bytes)
{
    const QJsonObject object = json::parseObject(bytes);
    // A missing fingerprint becomes the empty string that toJsonBytes() leaves out, so a record
    // without one compares equal after a round trip.
    return UniFiCredentials{ json::requireString(object, urlKey), json::requireString(object, apiKeyKey),
                             json::requireBool(object, allowUntrustedKey),
                             json::optionalString(object, certificateKey).value_or(QString()) };
}

} // namespace norvane
