#pragma once

#include <QString>
#include <array>

namespace norvane {

// How a domain name stands between the proxy manager and the gateway's DNS, in the order the page sorts and
// lists them.
enum class DomainStatus
{
    // An enabled proxy host, and a record that reaches the proxy's address.
    published,
    // A proxy host, no record for the name.
    noDNSRecord,
    // A record for the name whose answer is not the proxy's address.
    pointsElsewhere,
    // The record reaches the proxy, the host is disabled.
    hostDisabled,
    // A record reaches the proxy, but no proxy host serves the name.
    noProxyHost,
};

namespace DomainStatuses {

inline constexpr std::array<DomainStatus, 5> allCases{ DomainStatus::published, DomainStatus::noDNSRecord,
                                                       DomainStatus::pointsElsewhere, DomainStatus::hostDisabled,
                                                       DomainStatus::noProxyHost };

// The English name ("Published", "No DNS Record", ...), also the status filter's value.
QString rawValue(DomainStatus status);
// The name as the user reads it.
QString title(DomainStatus status);
// One sentence that says what the status means.
QString explanation(DomainStatus status);
// Every status but "Published" asks for something to be done.
inline bool needsAttention(DomainStatus status)
{
    return status != DomainStatus::published;
}

} // namespace DomainStatuses

} // namespace norvane
