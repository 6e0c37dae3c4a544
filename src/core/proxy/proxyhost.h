#pragma once

#include "proxy/proxylocation.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringList>
#include <optional>

namespace norvane {

// Which keys a record's JSON uses: the property names (settings store) or snake_case (the server's API).
enum class KeyForm
{
    PropertyNames,
    SnakeCase,
};

// "forwardHost" -> "forward_host", "http2Support" -> "http2_support": a lower-case letter or digit followed
// by an upper-case letter starts a new word; digits never split words.
QString toSnakeCase(QStringView propertyName);

// What nginx made of an object's configuration, as the server keeps it in the object's meta (nginx_online,
// nginx_err): hosts, redirection hosts, 404 hosts and streams carry it.
struct NginxVerdict
{
    bool online = true;
    QString error;
    friend bool operator==(const NginxVerdict&, const NginxVerdict&) = default;
};

// Lenient: a verdict when online is a boolean (or 2.11's 0 or 1) or error a text, else none; a runaway error
// is cut.
std::optional<NginxVerdict> readNginxVerdict(const QJsonValue& online, const QJsonValue& error);
// The wire object's verdict, from its meta.
std::optional<NginxVerdict> readNginxVerdict(const QJsonObject& wireObject);
// What a save says when the server stored the change but nginx refused it, in nginx's own words.
QString nginxRejectedMessage(const QString& nginxError);

// One reverse-proxy entry of a Nginx Proxy Manager server.
struct ProxyHost
{
    qint64 id = 0;
    QStringList domainNames;
    QString forwardHost;
    qint64 forwardPort = 0;
    QString forwardScheme;
    qint64 certificateId = 0;
    bool sslForced = false;
    bool http2Support = false;
    bool blockExploits = false;
    bool allowWebsocketUpgrade = false;
    bool enabled = false;
    qint64 accessListId = 0;
    QString advancedConfig;
    // Fields newer clients edit; optional in stored and received objects, with the server's defaults.
    bool cachingEnabled = false;
    bool hstsEnabled = false;
    bool hstsSubdomains = false;
    // None when the server has no such field (before 2.14): it is then never sent.
    std::optional<bool> trustForwardedProto;
    QList<ProxyLocation> locations;
    // What the server's meta says of nginx: false when nginx refused the host's configuration, with nginx's
    // error text. Read from meta.nginx_online and meta.nginx_err only (nothing else of meta); written only when
    // they say something, so that a host nginx took carries no meta.
    bool nginxOnline = true;
    QString nginxError;

    // The first domain name, or "Untitled host".
    QString domain() const;
    // forwardHost + ":" + forwardPort; the scheme is not part of it.
    QString destination() const;
    // Enabled on the server, but nginx refused its configuration.
    bool isOffline() const { return enabled && !nginxOnline; }
    // What makes the host as the server sent it unusable, if anything: a forward port outside 1 to 65535.
    // Such a host is shown as invalid and cannot be saved unchanged.
    std::optional<QString> problem() const;

    QJsonObject toJson(KeyForm form) const;
    // All thirteen original keys required, the newer ones optional; a missing key or a wrong type throws ServiceError.
    // Unknown keys are ignored.
    static ProxyHost fromJson(const QJsonObject& object, KeyForm form);
    static QList<ProxyHost> listFromJson(const QByteArray& bytes, KeyForm form);
    static QByteArray listToJson(const QList<ProxyHost>& hosts, KeyForm form);
    // The keys of the fields that differ between two copies of a host, with the values of `to`; never "id",
    // "enabled" or the nginx state, which no editor changes.
    static QJsonObject changes(const ProxyHost& from, const ProxyHost& to, KeyForm form);

    // The six sample hosts of a fresh demo workspace.
    static const QList<ProxyHost>& examples();

    friend bool operator==(const ProxyHost&, const ProxyHost&) = default;
};

size_t qHash(const ProxyHost& host, size_t seed = 0) noexcept;

} // namespace norvane
