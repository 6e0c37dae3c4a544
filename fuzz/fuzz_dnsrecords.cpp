// DNS policies: one record as the gateway sends it, and record lists as the demo workspace keeps them.
// Dictionaries: json unifi
#include "common/serviceerror.h"
#include "fuzzsupport.h"
#include "oracles.h"
#include "unifi/dnsrecord.h"

using namespace norvane;

// Tries the same bytes two ways, first as a single object and then as a list. Input refused by a
// decoder is an ordinary result, while a record that fails its checks or its round trip aborts the
// run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (document.isObject()) {
        // Set only when decoding succeeds, which lets checkRecord() run outside the try block,
        // where a ServiceError it let through would not pass for refused input.
        std::optional<DNSRecord> record;
        try {
            record = DNSRecord::fromJson(document.object());
        } catch (const ServiceError&) {
        }
        if (record) {
            fuzz::checkRecord(*record);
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
        // Takes the raw bytes, so the list is tried even when they held no object or its record
        // was refused.
        records = DNSRecord::listFromJson(bytes);
    } catch (const ServiceError&) {
        return 0;
    }
    for (const DNSRecord& record : records)
        fuzz::checkRecord(record);
    try {
        fuzz::expect(DNSRecord::listFromJson(DNSRecord::listToJson(records)) == records,
                     "a record list changed on its way through JSON");
    } catch (const ServiceError&) {
        fuzz::fail("a written record list does not read back");
    }
    return 0;
}
