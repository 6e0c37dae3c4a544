/*
 * Converts proxy locations to and from JSON, one at a time or as a list, in whichever key form the
 * caller passes. Data must be read in the form it was written in, since only that spelling is
 * looked up. The list functions pass each element through the single-object ones, so a field added
 * there reaches lists too.
 */
#include "proxy/proxylocation.h"

#include "common/json.h"
#include "common/serviceerror.h"
#include "proxy/proxyhost.h"

#include <QHash>

namespace norvane {

namespace {

// The wire keys are the property names in snake_case; both forms are written out.
auto keysFor(KeyForm form)
{
    // Captures form by value, so the lambda stays valid after keysFor returns. With SnakeCase,
    // k("forwardPort", "forward_port") gives "forward_port".
    return [form](const char* property, const char* snake) {
        return QLatin1StringView(form == KeyForm::PropertyNames ? property : snake);
    };
}

} // namespace

QJsonObject ProxyLocation::toJson(KeyForm form) const
{
    const auto k = keysFor(form);
    QJsonObject object;
    object.insert(k("path", "path"), path);
    object.insert(k("forwardScheme", "forward_scheme"), forwardScheme);
    object.insert(k("forwardHost", "forward_host"), forwardHost);
    object.insert(k("forwardPort", "forward_port"), forwardPort);
    object.insert(k("forwardPath", "forward_path"), forwardPath);
    object.insert(k("advancedConfig", "advanced_config"), advancedConfig);
    return object;
}

ProxyLocation ProxyLocation::fromJson(const QJsonObject& object, KeyForm form)
{
    const auto k = keysFor(form);
    ProxyLocation location;
    location.path = json::requireString(object, k("path", "path"));
    location.forwardScheme = json::requireString(object, k("forwardScheme", "forward_scheme"));
    location.forwardHost = json::requireString(object, k("forwardHost", "forward_host"));
    location.forwardPort = json::requireInt64(object, k("forwardPort", "forward_port"));
    // An absent path becomes an empty string, which toJson then writes out as "" rather than
    // leaving the key out.
    location.forwardPath = json::optionalString(object, k("forwardPath", "forward_path")).value_or(QString());
    location.advancedConfig = json::optionalString(object, k("advancedConfig", "advanced_config")).value_or(QString());
    return location;
}

QJsonArray ProxyLocation::listToJson(const QList<ProxyLocation>& locations, KeyForm form)
{
    QJsonArray array;
    for (const ProxyLocation& location : locations)
        array.append(location.toJson(form));
    return array;
}

QList<ProxyLocation> ProxyLocation::listFromJson(const QJsonValue& value, KeyForm form)
{
    if (value.isNull() || value.isUndefined())
        return {};
    // Needed because toArray() on another type gives an empty array, which would pass for a host
    // without locations.
    if (!value.isArray())
        json::throwWrongType(QLatin1StringView("locations"), QLatin1StringView("an array"));
    QList<ProxyLocation> locations;
    for (const QJsonValue& item : value.toArray())
        locations.append(fromJson(json::requireObject(item, QLatin1StringView("location")), form));
    return locations;
}

size_t qHash(const ProxyLocation& location, size_t seed) noexcept
{
    // Covers the same six fields as the defaulted operator==, so equal locations hash alike under
    // the same seed.
    return qHashMulti(seed, location.path, location.forwardScheme, location.forwardHost, location.forwardPort,
                      location.forwardPath, location.advancedConfig);
}

} // namespace norvane
