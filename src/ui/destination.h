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
    // The proxy manager's other kinds; the sidebar lists them between the hosts and the certificates.
    redirectionHosts,
    streams,
    deadHosts,
    accessLists,
    // The join of both services by domain name, in a section of its own above them.
    domains,
};

namespace Destinations {

// In the order of the enumeration.
inline constexpr std::array<Destination, 10> allCases{
    Destination::overview, Destination::hosts,     Destination::certificates,
    Destination::activity, Destination::dns,       Destination::redirectionHosts,
    Destination::streams,  Destination::deadHosts, Destination::accessLists,
    Destination::domains,
};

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
    case Destination::redirectionHosts:
        return QString::fromUtf8(QT_TRANSLATE_NOOP("norvane::Destination", "Redirection Hosts"));
    case Destination::streams:
        return QString::fromUtf8(QT_TRANSLATE_NOOP("norvane::Destination", "Streams"));
    case Destination::deadHosts:
        return QString::fromUtf8(QT_TRANSLATE_NOOP("norvane::Destination", "404 Hosts"));
    case Destination::accessLists:
        return QString::fromUtf8(QT_TRANSLATE_NOOP("norvane::Destination", "Access Lists"));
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
    case Destination::redirectionHosts:
        return QStringLiteral("arrow.clockwise");
    case Destination::streams:
        return QStringLiteral("doc.on.doc");
    case Destination::deadHosts:
        return QStringLiteral("minus.circle");
    case Destination::accessLists:
        return QStringLiteral("lock");
    case Destination::domains:
        return QStringLiteral("link");
    }
    return QString();
}

} // namespace Destinations

} // namespace norvane
