#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace norvane {

// One site of the gateway.
struct UniFiSite
{
    QString id;
    QString name;

    QJsonObject toJson() const;
    static UniFiSite fromJson(const QJsonObject& object); // throws ServiceError
    // The one site of the demo workspace: "demo" / "Default".
    static QList<UniFiSite> examples();

    friend bool operator==(const UniFiSite&, const UniFiSite&) = default;
};

size_t qHash(const UniFiSite& site, size_t seed = 0) noexcept;

} // namespace norvane
