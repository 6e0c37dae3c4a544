/*
 * Converts a site to and from JSON under the keys "id" and "name", supplies the demo site, and
 * hashes sites for Qt containers.
 */
#include "unifi/unifisite.h"

#include "common/json.h"

#include <QHash>

namespace norvane {

QJsonObject UniFiSite::toJson() const
{
    return QJsonObject{ { QStringLiteral("id"), id }, { QStringLiteral("name"), name } };
}

UniFiSite UniFiSite::fromJson(const QJsonObject& object)
{
    UniFiSite site;
    site.id = json::requireString(object, QLatin1StringView("id"));
    site.name = json::requireString(object, QLatin1StringView("name"));
    return site;
}

QList<UniFiSite> UniFiSite::examples()
{
    return { UniFiSite{ QStringLiteral("demo"), QStringLiteral("Default") } };
}

size_t qHash(const UniFiSite& site, size_t seed) noexcept
{
    // Covers both fields that operator== compares, so equal sites hash alike.
    return qHashMulti(seed, site.id, site.name);
}

} // namespace norvane
