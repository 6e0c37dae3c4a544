#pragma once

#include <QByteArray>
#include <QString>

namespace norvane {

// Saved login of the proxy manager; JSON with the property names, all keys required.
struct ProxyCredentials
{
    QString url;
    QString email;
    QString password;

    QByteArray toJsonBytes() const;
    static ProxyCredentials fromJsonBytes(const QByteArray& bytes); // throws ServiceError

    friend bool operator==(const ProxyCredentials&, const ProxyCredentials&) = default;
};

// Saved login of the UniFi gateway; JSON with the property names. "url", "apiKey" and "allowUntrusted" are
// required; "certificateSHA256", the fingerprint of the untrusted certificate the user agreed to, is absent
// when there is none (and in items saved before it was kept: those pin on their next connect).
struct UniFiCredentials
{
    QString url;
    QString apiKey;
    bool allowUntrusted = false;
    // "AB:CD:..." in upper case; empty for none.
    QString certificateSHA256;

    QByteArray toJsonBytes() const;
    static UniFiCredentials fromJsonBytes(const QByteArray& bytes); // throws ServiceError

    friend bool operator==(const UniFiCredentials&, const UniFiCredentials&) = default;
};

} // namespace norvane
