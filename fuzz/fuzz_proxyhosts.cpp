// Proxy host lists from the server (snake_case) and from the demo workspace (property names).
// Dictionaries: json proxy
#include "common/serviceerror.h"
#include "fuzzsupport.h"
#include "oracles.h"
#include "proxy/proxyhost.h"

using namespace norvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    for (const KeyForm form : { KeyForm::SnakeCase, KeyForm::PropertyNames }) {
        QList<ProxyHost> hosts;
        try {
            hosts = ProxyHost::listFromJson(bytes, form);
        } catch (const ServiceError&) {
            continue;
        }
        for (const ProxyHost& host : hosts)
            fuzz::checkHost(host);
        // Whatever was read is written and read back unchanged: the demo workspace keeps hosts this way.
        const QByteArray written = ProxyHost::listToJson(hosts, form);
        QList<ProxyHost> again;
        try {
            again = ProxyHost::listFromJson(written, form);
        } catch (const ServiceError&) {
            fuzz::fail("a written host list does not read back");
        }
        fuzz::expect(again == hosts, "a host list changed on its way through JSON");
    }
    return 0;
}
