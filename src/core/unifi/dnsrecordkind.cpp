/*
 * Translates a DNS record kind into the gateway's type name and into display labels, and tells
 * which kinds use a TTL, a priority or a domain as target. rawValue() is the one table of gateway
 * names; fromRawValue() searches it through allCases(), so the two directions cannot disagree.
 * Nothing here holds mutable state.
 */
#include "unifi/dnsrecordkind.h"

#include <QCoreApplication>

namespace norvane::DNSRecordKinds {

const std::array<DNSRecordKind, 7>& allCases()
{
    // Static because callers get a reference to it. A new kind must be added here too, or
    // fromRawValue() never finds it.
    static constexpr std::array<DNSRecordKind, 7> cases{
        DNSRecordKind::a,   DNSRecordKind::aaaa, DNSRecordKind::cname,        DNSRecordKind::mx,
        DNSRecordKind::txt, DNSRecordKind::srv,  DNSRecordKind::forwardDomain
    };
    return cases;
}

QString rawValue(DNSRecordKind kind)
{
    switch (kind) {
    case DNSRecordKind::a:
        return QStringLiteral("A_RECORD");
    case DNSRecordKind::aaaa:
        return QStringLiteral("AAAA_RECORD");
    case DNSRecordKind::cname:
        return QStringLiteral("CNAME_RECORD");
    case DNSRecordKind::mx:
        return QStringLiteral("MX_RECORD");
    case DNSRecordKind::txt:
        return QStringLiteral("TXT_RECORD");
    case DNSRecordKind::srv:
        return QStringLiteral("SRV_RECORD");
    case DNSRecordKind::forwardDomain:
        return QStringLiteral("FORWARD_DOMAIN");
    }
    // Reached only with a value outside the enumeration, which is undefined behaviour.
    Q_UNREACHABLE();
    return {};
}

std::optional<DNSRecordKind> fromRawValue(QStringView raw)
{
    for (DNSRecordKind kind : allCases()) {
        // Case counts: "TXT_RECORD" gives txt on the fifth pass, "txt_record" gives none.
        if (raw == rawValue(kind))
            return kind;
    }
    return std::nullopt;
}

QString title(DNSRecordKind kind)
{
    // The other six kinds use their short type name as title.
    if (kind == DNSRecordKind::forwardDomain)
        return QCoreApplication::translate("norvane::DNSRecordKinds", "Forward Domain");
    return recordType(kind);
}

QString recordType(DNSRecordKind kind)
{
    switch (kind) {
    case DNSRecordKind::a:
        return QStringLiteral("A");
    case DNSRecordKind::aaaa:
        return QStringLiteral("AAAA");
    case DNSRecordKind::cname:
        return QStringLiteral("CNAME");
    case DNSRecordKind::mx:
        return QStringLiteral("MX");
    case DNSRecordKind::txt:
        return QStringLiteral("TXT");
    case DNSRecordKind::srv:
        return QStringLiteral("SRV");
    case DNSRecordKind::forwardDomain:
        //: The short type name of a forward-domain record, beside A, AAAA, CNAME, MX, TXT and SRV.
        return QCoreApplication::translate("norvane::DNSRecordKinds", "Forward");
    }
    Q_UNREACHABLE();
    return {};
}

bool usesTTL(DNSRecordKind kind)
{
    return kind == DNSRecordKind::a || kind == DNSRecordKind::aaaa || kind == DNSRecordKind::cname;
}

bool usesPriority(DNSRecordKind kind)
{
    // Independent of usesTTL(): cname has a TTL but no priority, mx the reverse, txt and
    // forwardDomain neither.
    return kind == DNSRecordKind::mx || kind == DNSRecordKind::srv;
}

bool targetIsDomain(DNSRecordKind kind)
{
    return kind == DNSRecordKind::cname || kind == DNSRecordKind::mx || kind == DNSRecordKind::srv;
}

} // namespace norvane::DNSRecordKinds
