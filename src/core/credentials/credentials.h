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

// Saved login of the UniFi gateway; JSON with the property names, all keys required.
struct UniFiCredentials
{
    QString url;
    QString apiKey;
    bool allowUntrusted = false;

    QByteArray toJsonBytes() const;
    static UniFiCredentials fromJsonBytes(const QByteArray& bytes); // throws ServiceError

    friend bool operator==(const UniFiCredentials&, const UniFiCredentials&) = default;
};

} // namespace norvane
