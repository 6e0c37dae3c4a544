// The four checks of DNS record fields against their rules; inet_pton judges both address forms (the IPv4
// check accepts exactly the dotted quads without leading zeros that inet_pton(AF_INET) accepts).
// Dictionaries: dnstext
#include "dnsreference.h"
#include "fuzzsupport.h"
#include "unifi/dnsrecord.h"

using namespace norvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses how the rest becomes text: UTF-8, or raw UTF-16 units (lone surrogates too).
    const uint8_t mode = data[0];
    QString text;
    if (mode & 1) {
        for (size_t i = 1; i + 1 < size; i += 2)
            text.append(QChar(char16_t(data[i] | (data[i + 1] << 8))));
    } else {
        text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    }
    const bool allowUnderscore = mode & 2;

    fuzz::expect(DNSRecord::isValidIPv4(text) == fuzz::reference::isValidIPv4(text),
                 "isValidIPv4 disagrees with inet_pton");
    fuzz::expect(DNSRecord::isValidIPv6(text) == fuzz::reference::isValidIPv6(text),
                 "isValidIPv6 disagrees with inet_pton");
    fuzz::expect(DNSRecord::isValidDomain(text, allowUnderscore)
                     == fuzz::reference::isValidDomain(text, allowUnderscore),
                 "isValidDomain disagrees with its rule");
    fuzz::expect(DNSRecord::isValidServiceLabel(text) == fuzz::reference::isValidServiceLabel(text),
                 "isValidServiceLabel disagrees with its rule");
    return 0;
}
