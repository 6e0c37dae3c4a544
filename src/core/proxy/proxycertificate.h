#pragma once

#include "proxy/proxyhost.h"

namespace norvane {

// One TLS certificate known to the proxy server. Nothing of the server's "meta" (it holds private keys)
// is ever decoded or kept.
struct ProxyCertificate
{
    qint64 id = 0;
    QString niceName;
    QStringList domainNames;
    QString provider;
    // As the server sends it, unparsed; empty when absent or null.
    QString expiresOn;

    QJsonObject toJson(KeyForm form) const;
    static ProxyCertificate fromJson(const QJsonObject& object, KeyForm form);
    static QList<ProxyCertificate> listFromJson(const QByteArray& bytes, KeyForm form);
    static QByteArray listToJson(const QList<ProxyCertificate>& certificates, KeyForm form);

    // The one certificate of the demo workspace ("Homelab wildcard" for *.home.arpa).
    static ProxyCertificate sample();
    // The demo workspace's second certificate, a custom one that expires 12 days after the call.
    static ProxyCertificate expiringSample();

    friend bool operator==(const ProxyCertificate&, const ProxyCertificate&) = default;
};

} // namespace norvane
