// The saved login records as they come back from the keychain.
// Dictionaries: json credentials
#include "common/serviceerror.h"
#include "credentials/credentials.h"
#include "fuzzsupport.h"

using namespace norvane;

namespace {
// Input the decoder refuses ends the check quietly; a record it accepts must survive being written
// and read again.
template <typename Record> void roundTrip(const QByteArray& bytes)
{
    Record record;
    try {
        record = Record::fromJsonBytes(bytes);
    } catch (const ServiceError&) {
        return;
    }
    // A separate try, because the same exception is a failure here: these bytes come from
    // toJsonBytes(), not from the fuzzer.
    try {
        fuzz::expect(Record::fromJsonBytes(record.toJsonBytes()) == record, "a login changed on its way through JSON");
    } catch (const ServiceError&) {
        fuzz::fail("a written login does not read back");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    roundTrip<ProxyCredentials>(bytes);
    roundTrip<UniFiCredentials>(bytes);
    return 0;
}
