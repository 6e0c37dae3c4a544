#pragma once

#include <QByteArray>
#include <QString>

namespace norvane {

// The proxy manager's version as its health answer (GET /api/) reports it, and what each version accepts.
// An unknown version is treated as the oldest supported one, so nothing is sent that an old server refuses.
struct ProxyServerVersion
{
    int major = 0;
    int minor = 0;
    int revision = 0;
    bool known = false;

    // From the body of GET /api/ ({"status":"OK","version":{"major":2,"minor":12,"revision":6}}); unknown
    // when the body does not say.
    static ProxyServerVersion fromHealth(const QByteArray& body);

    bool atLeast(int wantedMajor, int wantedMinor) const
    {
        return known && (major > wantedMajor || (major == wantedMajor && minor >= wantedMinor));
    }
    // "2.12.6", empty when unknown.
    QString text() const;

    // Hosts carry trust_forwarded_proto from 2.14.
    bool hasTrustForwardedProto() const { return atLeast(2, 14); }
    // From 2.13 the certificate API is the one of the OpenAPI description: the DNS provider list, the
    // reachability test as a POST with a body, and no Let's Encrypt e-mail or agreement in a request's meta
    // (the account's own address is used).
    bool hasModernCertificateApi() const { return atLeast(2, 13); }
    // 2.15 answers a 404 host's disable before doing it, and its process dies at the disable of one that is
    // disabled already.
    bool diesAtDeadHostDisabledTwice() const { return atLeast(2, 15); }

    friend bool operator==(const ProxyServerVersion&, const ProxyServerVersion&) = default;
};

} // namespace norvane
