#pragma once

#include <QCoreApplication>
#include <QString>
#include <array>

namespace norvane {

// The sidebar destinations of the main window. The Domains page came last and keeps its value after the
// others; allCases lists them in sidebar order, where it comes first.
enum class Destination
{
    overview,
    hosts,
    certificates,
    activity,
    dns,
    domains,
};

namespace Destinations {

inline constexpr std::array<Destination, 6> allCases{ Destination::domains,  Destination::overview,
                                                      Destination::hosts,    Destination::certificates,
                                                      Destination::activity, Destination::dns };

// The page title, also the destination's identity: "Overview", "Proxy Hosts", ..., "UniFi DNS".
inline QString rawValue(Destination destination)
{
    switch (destination) {
    case Destination::overview:
        return QString::fromUtf8(QT_TRANSLATE_NOOP("norvane::Destination", "Overview"));
    case Destination::hosts:
        return QString::fromUtf8(QT_TRANSLATE_NOOP("norvane::Destination", "Proxy Hosts"));
    case Destination::certificates:
        return QString::fromUtf8(QT_TRANSLATE_NOOP("norvane::Destination", "Certificates"));
    case Destination::activity:
        return QString::fromUtf8(QT_TRANSLATE_NOOP("norvane::Destination", "Activity"));
    case Destination::dns:
        return QString::fromUtf8(QT_TRANSLATE_NOOP("norvane::Destination", "UniFi DNS"));
    case Destination::domains:
        return QString::fromUtf8(QT_TRANSLATE_NOOP("norvane::Destination", "Domains"));
    }
    return QString();
}

// The page title as the user reads it: the raw value, translated.
inline QString title(Destination destination)
{
    return QCoreApplication::translate("norvane::Destination", rawValue(destination).toUtf8().constData());
}

// The text of the sidebar row; only the DNS row differs from the page title.
inline QString sidebarLabel(Destination destination)
{
    return destination == Destination::dns ? QCoreApplication::translate("norvane::Destination", "DNS Records")
                                           : title(destination);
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
    case Destination::domains:
        return QStringLiteral("link");
    }
    return QString();
}

} // namespace Destinations

} // namespace norvane
