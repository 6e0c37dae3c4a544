#pragma once

#include <QString>
#include <array>
#include <optional>

namespace norvane {

// The seven kinds of DNS policy the application can edit, in the order of the type picker.
enum class DNSRecordKind
{
    a,
    aaaa,
    cname,
    mx,
    txt,
    srv,
    forwardDomain,
};

namespace DNSRecordKinds {

const std::array<DNSRecordKind, 7>& allCases();
// The gateway's type name: "A_RECORD", ..., "FORWARD_DOMAIN".
QString rawValue(DNSRecordKind kind);
// Exact match against the seven raw values.
std::optional<DNSRecordKind> fromRawValue(QStringView raw);
// Picker label: "A", ..., "Forward Domain".
QString title(DNSRecordKind kind);
// Record-type label: as the title, but "Forward" for forwardDomain.
QString recordType(DNSRecordKind kind);
bool usesTTL(DNSRecordKind kind);
bool usesPriority(DNSRecordKind kind);
bool targetIsDomain(DNSRecordKind kind);

} // namespace DNSRecordKinds

} // namespace norvane
