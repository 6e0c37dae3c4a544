/*
 * Converts certificate records to and from JSON in either of two key spellings, and builds the
 * demo certificates. The KeyForm passed in picks one key table that writer and reader share, so a
 * record must be read back in the form it was written in. The list functions handle the array and
 * leave each element to the single-record ones.
 */
#include "proxy/proxycertificate.h"

#include "common/json.h"
#include "common/serviceerror.h"

#include <QCoreApplication>
#include <QDateTime>

namespace norvane {

namespace {

struct CertificateKeys
{
    QString id, niceName, domainNames, provider, expiresOn;
};

const CertificateKeys& keysFor(KeyForm form)
{
    // Built once, on the first call, so the returned reference stays valid afterwards. The wire
    // names derive from these, so this table must come first: "expiresOn" becomes "expires_on",
    // while "id" stays as it is.
    static const CertificateKeys property{ QStringLiteral("id"), QStringLiteral("niceName"),
                                           QStringLiteral("domainNames"), QStringLiteral("provider"),
                                           QStringLiteral("expiresOn") };
    static const CertificateKeys snake{ toSnakeCase(property.id), toSnakeCase(property.niceName),
                                        toSnakeCase(property.domainNames), toSnakeCase(property.provider),
                                        toSnakeCase(property.expiresOn) };
    return form == KeyForm::PropertyNames ? property : snake;
}

// The json readers take Latin-1 views; the key names are plain ASCII.
struct Latin1Key
{
    explicit Latin1Key(const QString& key)
        : bytes(key.toLatin1())
    {
    }
    // The view points into this object's own bytes and dies with it. A temporary passed straight
    // to a reader lives until that call's full expression ends; a view kept longer would dangle.
    operator QLatin1StringView() const { return QLatin1StringView(bytes); }
    QByteArray bytes;
};

} // namespace

QJsonObject ProxyCertificate::toJson(KeyForm form) const
{
    const CertificateKeys& k = keysFor(form);
    QJsonObject object;
    object.insert(k.id, id);
    object.insert(k.niceName, niceName);
    object.insert(k.domainNames, QJsonArray::fromStringList(domainNames));
    object.insert(k.provider, provider);
    // An unknown expiry is left out rather than written as an empty string; fromJson() turns the
    // missing key back into an empty one.
    if (!expiresOn.isEmpty())
        object.insert(k.expiresOn, expiresOn);
    return object;
}

ProxyCertificate ProxyCertificate::fromJson(const QJsonObject& object, KeyForm form)
{
    // Only the five fields are read; "meta" (private keys of custom certificates) is never touched.
    const CertificateKeys& k = keysFor(form);
    ProxyCertificate certificate;
    // A missing or mistyped required field throws, so no half-filled record is returned.
    certificate.id = json::requireInt64(object, Latin1Key(k.id));
    certificate.niceName = json::requireString(object, Latin1Key(k.niceName));
    certificate.domainNames = json::requireStringList(object, Latin1Key(k.domainNames));
    certificate.provider = json::requireString(object, Latin1Key(k.provider));
    certificate.expiresOn = json::optionalString(object, Latin1Key(k.expiresOn)).value_or(QString());
    return certificate;
}

QList<ProxyCertificate> ProxyCertificate::listFromJson(const QByteArray& bytes, KeyForm form)
{
    const QJsonArray array = json::parseArray(bytes);
    QList<ProxyCertificate> certificates;
    certificates.reserve(array.size());
    // One bad element throws out of the loop and fails the whole list.
    for (const QJsonValue& value : array)
        certificates.append(fromJson(json::requireObject(value, QLatin1StringView("certificate")), form));
    return certificates;
}

QByteArray ProxyCertificate::listToJson(const QList<ProxyCertificate>& certificates, KeyForm form)
{
    QJsonArray array;
    for (const ProxyCertificate& certificate : certificates)
        array.append(certificate.toJson(form));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

ProxyCertificate ProxyCertificate::expiringSample()
{
    ProxyCertificate certificate;
    certificate.id = 2;
    //: The name of demo mode's sample certificate that is about to expire.
    certificate.niceName = QCoreApplication::translate("norvane::ProxyCertificate", "NAS certificate");
    certificate.domainNames = { QStringLiteral("nas.home.arpa") };
    certificate.provider = QStringLiteral("other");
    // Counted from the moment of the call, so samples made at different times compare unequal.
    certificate.expiresOn = QDateTime::currentDateTimeUtc().addDays(12).toString(Qt::ISODateWithMs);
    return certificate;
}

ProxyCertificate ProxyCertificate::sample()
{
    ProxyCertificate certificate;
    // Demo hosts in ProxyHost::examples() refer to this certificate by certificateId 1, so the two
    // must change together.
    certificate.id = 1;
    //: The name of the sample certificate of demo mode.
    certificate.niceName = QCoreApplication::translate("norvane::ProxyCertificate", "Homelab wildcard");
    certificate.domainNames = { QStringLiteral("*.home.arpa") };
    certificate.provider = QStringLiteral("letsencrypt");
    return certificate;
}

} // namespace norvane
