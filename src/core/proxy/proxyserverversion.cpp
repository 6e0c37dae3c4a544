/*
 * Reads the version out of a health answer and writes it as text; a body without a usable major
 * and minor gives the default value, for which atLeast() is false.
 */
#include "proxy/proxyserverversion.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace norvane {

ProxyServerVersion ProxyServerVersion::fromHealth(const QByteArray& body)
{
    // Malformed JSON or a missing key yields an empty object here, which the isDouble() checks
    // below turn away.
    const QJsonObject version = QJsonDocument::fromJson(body).object().value(QLatin1StringView("version")).toObject();
    const QJsonValue major = version.value(QLatin1StringView("major"));
    const QJsonValue minor = version.value(QLatin1StringView("minor"));
    const QJsonValue revision = version.value(QLatin1StringView("revision"));
    if (!major.isDouble() || !minor.isDouble())
        return {};
    ProxyServerVersion result;
    // A fraction or a number beyond int becomes -1, so a minor of 12.5 leaves the version unknown.
    result.major = major.toInt(-1);
    result.minor = minor.toInt(-1);
    // Optional: without it, 2.12 reads as 2.12.0.
    result.revision = revision.toInt(0);
    result.known = result.major >= 0 && result.minor >= 0;
    // A fresh value drops any -1, so all unknown versions compare equal.
    return result.known ? result : ProxyServerVersion{};
}

QString ProxyServerVersion::text() const
{
    if (!known)
        return QString();
    return QString::number(major) + QLatin1Char('.') + QString::number(minor) + QLatin1Char('.')
        + QString::number(revision);
}

} // namespace norvane
