// Certificate lists from the server; their "meta" (private keys) must never be kept.
// Dictionaries: json proxy
#include "common/serviceerror.h"
#include "fuzzsupport.h"
#include "proxy/proxycertificate.h"

#include <QJsonArray>

using namespace norvane;

// Reads the bytes under both key forms. A list refused in one form is skipped with continue, not
// return, so the other form still gets its turn.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    for (const KeyForm form : { KeyForm::SnakeCase, KeyForm::PropertyNames }) {
        QList<ProxyCertificate> certificates;
        try {
            certificates = ProxyCertificate::listFromJson(bytes, form);
        } catch (const ServiceError&) {
            continue;
        }
        // Collects the same objects that were checked for meta, so the list read back below is the
        // one inspected.
        QJsonArray written;
        for (const ProxyCertificate& certificate : certificates) {
            const QJsonObject object = certificate.toJson(form);
            fuzz::expect(!object.contains(QLatin1StringView("meta")), "a certificate kept its meta");
            written.append(object);
        }
        QList<ProxyCertificate> again;
        try {
            again = ProxyCertificate::listFromJson(QJsonDocument(written).toJson(QJsonDocument::Compact), form);
        } catch (const ServiceError&) {
            fuzz::fail("a written certificate list does not read back");
        }
        // Has to precede the loop, which indexes certificates by positions in again: if 2
        // certificates came back as 3, i = 2 would read past the end.
        fuzz::expect(again.size() == certificates.size(), "a certificate list changed its length");
        for (qsizetype i = 0; i < again.size(); ++i)
            fuzz::expect(again[i].toJson(form) == certificates[i].toJson(form),
                         "a certificate changed on its way through JSON");
    }
    return 0;
}
