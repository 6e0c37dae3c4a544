// One site of the gateway's site list.
// Dictionaries: json unifi
#include "common/serviceerror.h"
#include "fuzzsupport.h"
#include "unifi/unifisite.h"

using namespace norvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QJsonParseError error{};
    // A failed parse gives a null document, for which isObject() is false, so the error needs no
    // look of its own.
    const QJsonDocument document = QJsonDocument::fromJson(fuzz::bytesOf(data, size), &error);
    if (!document.isObject())
        return 0;
    UniFiSite site;
    try {
        site = UniFiSite::fromJson(document.object());
    } catch (const ServiceError&) {
        return 0;
    }
    (void)qHash(site);
    try {
        // A mismatch aborts inside expect() instead of throwing, so the catch below handles only a
        // refusal to read the written site.
        fuzz::expect(UniFiSite::fromJson(site.toJson()) == site, "a site changed on its way through JSON");
    } catch (const ServiceError&) {
        fuzz::fail("a written site does not read back");
    }
    return 0;
}
