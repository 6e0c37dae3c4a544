// DNS policies: one record as the gateway sends it, and record lists as the demo workspace keeps them.
#include "common/serviceerror.h"
#include "fuzzsupport.h"
#include "unifi/dnsrecord.h"

using namespace norvane;

namespace {
void exercise(const DNSRecord& record)
{
    (void)qHash(record);
    (void)record.recordType();
    (void)record.domainName();
    (void)record.value();
    try {
        (void)record.payload();
    } catch (const ServiceError&) {
    }
    // Writing the target changes the kind's field only, and nothing at all without a kind.
    DNSRecord changed = record;
    changed.setTarget(QStringLiteral("fuzz.example"));
    if (record.kind())
        fuzz::expect(changed.target() == QStringLiteral("fuzz.example"), "the target was not written");
    else
        fuzz::expect(changed == record, "a record without a kind changed on a target write");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (document.isObject()) {
        std::optional<DNSRecord> record;
        try {
            record = DNSRecord::fromJson(document.object());
        } catch (const ServiceError&) {
        }
        if (record) {
            exercise(*record);
            try {
                fuzz::expect(DNSRecord::fromJson(record->toJson()) == *record,
                             "a record changed on its way through JSON");
            } catch (const ServiceError&) {
                fuzz::fail("a written record does not read back");
            }
        }
    }

    QList<DNSRecord> records;
    try {
        records = DNSRecord::listFromJson(bytes);
    } catch (const ServiceError&) {
        return 0;
    }
    for (const DNSRecord& record : records)
        exercise(record);
    try {
        fuzz::expect(DNSRecord::listFromJson(DNSRecord::listToJson(records)) == records,
                     "a record list changed on its way through JSON");
    } catch (const ServiceError&) {
        fuzz::fail("a written record list does not read back");
    }
    return 0;
}
