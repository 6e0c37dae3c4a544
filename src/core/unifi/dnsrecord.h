#pragma once

#include "unifi/dnsrecordkind.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <optional>

namespace norvane {

// One DNS policy of a UniFi site, with the gateway's property names as JSON keys everywhere.
struct DNSRecord
{
    QString id;
    QString type;
    bool enabled = false;
    std::optional<QString> domain;
    std::optional<QString> ipv4Address;
    std::optional<QString> ipv6Address;
    std::optional<QString> targetDomain;
    std::optional<qint64> ttlSeconds;
    std::optional<QString> mailServerDomain;
    std::optional<QString> text;
    std::optional<QString> serverDomain;
    std::optional<QString> ipAddress;
    std::optional<qint64> priority;
    std::optional<qint64> weight;
    std::optional<qint64> port;
    std::optional<QString> service;
    std::optional<QString> protocol;

    // Resolved from type: upper-cased raw value, else upper-cased type + "_RECORD", else none.
    std::optional<DNSRecordKind> kind() const;
    QString recordType() const;
    // The target field of the record's kind; none for a record without a kind (and writing changes nothing).
    std::optional<QString> target() const;
    void setTarget(std::optional<QString> value);
    // Domain column and duplicate key ("—" without a domain; _service._protocol.domain for SRV).
    QString domainName() const;
    // Value column.
    QString value() const;

    // The request body of the gateway's DNS-policy endpoints, or ServiceError with the first problem found.
    QByteArray payload() const;
    // The body of an update of stored, the record as the gateway sent it: a field equal to stored's is sent as it
    // came, byte for byte, and needs only to be within the gateway's own limits (a CNAME TTL up to 604800, an
    // SRV port 0, a trailing dot); every other field passes the checks of payload(). A value outside the
    // gateway's limits is refused even unchanged.
    QByteArray payload(const DNSRecord& stored) const;
    // The problem of a record as the gateway sent it (a value outside its own limits), if any: such a record
    // cannot be saved unchanged.
    std::optional<QString> problem() const;

    // The gateway's limit of a TXT text, in characters.
    static constexpr qsizetype maxTextCharacters = 1024;
    // "Enter at most 1,024 characters."
    static QString textTooLongMessage();

    static bool isValidDomain(QStringView name, bool allowUnderscore);
    static bool isValidIPv4(QStringView text);
    static bool isValidIPv6(QStringView text);
    static bool isValidServiceLabel(QStringView label);

    QJsonObject toJson() const;
    // "id", "type", "enabled" required; the rest may be absent or null. Throws ServiceError.
    static DNSRecord fromJson(const QJsonObject& object);
    static QList<DNSRecord> listFromJson(const QByteArray& bytes);
    static QByteArray listToJson(const QList<DNSRecord>& records);

    // The two sample records of the demo workspace (home and photos under home.arpa).
    static QList<DNSRecord> examples();

    friend bool operator==(const DNSRecord&, const DNSRecord&) = default;

private:
    // Runs the checks of payload() (of an update of stored, when given), and fills body when given.
    void check(const DNSRecord* stored, QJsonObject* body) const;
};

size_t qHash(const DNSRecord& record, size_t seed = 0) noexcept;

} // namespace norvane
