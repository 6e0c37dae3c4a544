#pragma once

#include <QString>
#include <array>

namespace norvane {

// The sidebar destinations of the main window, in sidebar order.
enum class Destination
{
    overview,
    hosts,
    certificates,
    activity,
    dns,
};

namespace Destinations {

inline constexpr std::array<Destination, 5> allCases{ Destination::overview, Destination::hosts,
                                                      Destination::certificates, Destination::activity,
                                                      Destination::dns };

// The page title, also the destination's identity: "Overview", "Proxy Hosts", ..., "UniFi DNS".
inline QString rawValue(Destination destination)
{
    switch (destination) {
    case Destination::overview:
        return QStringLiteral("Overview");
    case Destination::hosts:
        return QStringLiteral("Proxy Hosts");
    case Destination::certificates:
        return QStringLiteral("Certificates");
    case Destination::activity:
        return QStringLiteral("Activity");
    case Destination::dns:
        return QStringLiteral("UniFi DNS");
    }
    return QString();
}

// The text of the sidebar row; only the DNS row differs from the page title.
inline QString sidebarLabel(Destination destination)
{
    return destination == Destination::dns ? QStringLiteral("DNS Records") : rawValue(destination);
}

// The symbol image name of the sidebar row.
inline QString symbolName(Destination destination)
{
    switch (destination) {
    case Destination::overview:
        return QStringLiteral("server.rack");
    case Destination::hosts:
        return QStringLiteral("network");
    case Destination::certificates:
        return QStringLiteral("checkmark.shield");
    case Destination::activity:
        return QStringLiteral("clock");
    case Destination::dns:
        return QStringLiteral("globe");
    }
    return QString();
}

} // namespace Destinations

} // namespace norvane
