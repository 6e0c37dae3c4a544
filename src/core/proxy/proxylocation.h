#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace norvane {

enum class KeyForm; // proxy/proxyhost.h

// One custom location of a proxy host: requests under path go to their own upstream.
struct ProxyLocation
{
    QString path;
    QString forwardScheme = QStringLiteral("http");
    QString forwardHost;
    qint64 forwardPort = 80;
    // Appended to the upstream address; empty when not used.
    QString forwardPath;
    QString advancedConfig;

    QJsonObject toJson(KeyForm form) const;
    // path, forward_scheme, forward_host and forward_port are required, as the server requires them.
    static ProxyLocation fromJson(const QJsonObject& object, KeyForm form);
    static QJsonArray listToJson(const QList<ProxyLocation>& locations, KeyForm form);
    // Servers send null for a host that never had locations; that reads as none.
    static QList<ProxyLocation> listFromJson(const QJsonValue& value, KeyForm form);

    friend bool operator==(const ProxyLocation&, const ProxyLocation&) = default;
};

size_t qHash(const ProxyLocation& location, size_t seed = 0) noexcept;

} // namespace norvane
