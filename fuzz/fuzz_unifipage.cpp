// One page of the gateway's paged listings, read as UniFiTransport::pages() reads it: the envelope, then
// every item as a site and as a DNS policy (the two listings there are).
// Dictionaries: json unifi
#include "common/serviceerror.h"
#include "fuzzsupport.h"
#include "oracles.h"
#include "unifi/dnsrecord.h"
#include "unifi/unifisite.h"
#include "unifi/unifitransport.h"

using namespace norvane;
using UniFiTransport::Page;

namespace {

template <typename T> QList<T> itemsOf(const Page& page)
{
    QList<T> items;
    for (const QJsonValue& item : page.data)
        items.append(T::fromJson(json::requireObject(item, QLatin1StringView("data"))));
    return items;
}

template <typename T> void readItems(const Page& page, void (*check)(const T&))
{
    QList<T> items;
    try {
        items = itemsOf<T>(page);
    } catch (const ServiceError&) {
        return;
    }
    fuzz::expect(items.size() == page.data.size(), "a page lost or gained items");
    QJsonArray written;
    for (const T& item : items) {
        check(item);
        written.append(item.toJson());
    }
    // What a page gave reads back the same from the envelope the store would have received for it.
    const QByteArray again = QJsonDocument(QJsonObject{ { QStringLiteral("data"), written } }).toJson();
    try {
        fuzz::expect(itemsOf<T>(Page::fromJson(again)) == items, "an item changed on its way through a page");
    } catch (const ServiceError&) {
        fuzz::fail("a written page does not read back");
    }
}

void checkSite(const UniFiSite& site)
{
    (void)qHash(site);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Page page;
    try {
        page = Page::fromJson(fuzz::bytesOf(data, size));
    } catch (const ServiceError&) {
        return 0;
    }
    // The envelope keeps the list and the total it was given. (The items themselves are compared once
    // decoded: how Qt writes back an arbitrary JSON value is not the project's concern.)
    QJsonObject envelope{ { QStringLiteral("data"), page.data } };
    if (page.totalCount)
        envelope.insert(QStringLiteral("totalCount"), *page.totalCount);
    try {
        const Page again = Page::fromJson(QJsonDocument(envelope).toJson(QJsonDocument::Compact));
        fuzz::expect(again.data.size() == page.data.size() && again.totalCount == page.totalCount,
                     "a page envelope changed on its way through JSON");
    } catch (const ServiceError&) {
        fuzz::fail("a written page envelope does not read back");
    }
    readItems<UniFiSite>(page, checkSite);
    readItems<DNSRecord>(page, fuzz::checkRecord);
    return 0;
}
