#pragma once

#include <QByteArray>
#include <QDateTime>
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

// The session token of a saved proxy login, kept beside it so that a start can go without signing in. url and
// email name the login it came with; expires is the end the server gave it. JSON with the property names, all
// keys required, the expiry in ISO 8601 (UTC, milliseconds) as the server writes it.
struct ProxySessionToken
{
    QString url;
    QString email;
    QString token;
    QDateTime expires;

    QByteArray toJsonBytes() const;
    static ProxySessionToken fromJsonBytes(const QByteArray& bytes); // throws ServiceError

    friend bool operator==(const ProxySessionToken&, const ProxySessionToken&) = default;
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
