#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace norvane {

// What the user asks of the server's certificate API, and what it answers besides certificates.

// A Let's Encrypt certificate to issue. The DNS credentials are handed to the server and kept nowhere else.
struct LetsEncryptRequest
{
    QStringList domainNames;
    // Sent to servers before 2.13; later ones use the account's address.
    QString email;
    bool agreeToTerms = false;
    bool dnsChallenge = false;
    QString dnsProvider;
    QString dnsCredentials;
    // Seconds to wait for DNS propagation; 0 leaves it to the server.
    int propagationSeconds = 0;
};

// A custom certificate to create and upload. The key is read only to be sent; the store wipes it afterwards.
struct CustomCertificateUpload
{
    QString niceName;
    QByteArray certificate;
    QByteArray certificateKey;
    // Empty when there is none.
    QByteArray intermediateCertificate;

    // Throws ServiceError for a file that is not what it is chosen as, a certificate or a private key in PEM,
    // before anything is sent for the server to refuse.
    void check() const;
};

// One DNS provider the server can solve a DNS challenge with; credentials is the server's template text.
struct DnsProvider
{
    QString id;
    QString name;
    QString credentials;
};

// The server's reachability verdict for one domain: "ok", an HTTP status such as "404", or "other:" and a text.
struct ReachabilityResult
{
    QString domain;
    QString verdict;

    bool isReachable() const { return verdict == QLatin1StringView("ok"); }
    // The verdict in words.
    QString text() const;
};

} // namespace norvane
