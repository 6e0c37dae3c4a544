#pragma once

#include "proxy/nginxfield.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace norvane {

// The records of the proxy manager's other kinds of objects. Each is plain data; what is generic about them
// (their JSON, their table columns, their editor) is read from their fields() by one codec, one model and one
// editor frame. Each kind also names its API path, its demo settings key, its activity titles and its samples.

enum class NginxAction
{
    Created,
    Updated,
    Enabled,
    Disabled,
    Deleted,
};

struct RedirectionHost
{
    qint64 id = 0;
    QStringList domainNames;
    qint64 forwardHttpCode = 301;
    QString forwardScheme = QStringLiteral("auto");
    QString forwardDomainName;
    bool preservePath = true;
    qint64 certificateId = 0;
    bool sslForced = false;
    bool http2Support = false;
    bool hstsEnabled = false;
    bool hstsSubdomains = false;
    bool blockExploits = false;
    QString advancedConfig;
    bool enabled = true;

    static constexpr bool canToggle = true;
    // The server keeps nginx's verdict on its configuration in meta.
    static constexpr bool hasNginxVerdict = true;
    static QString apiPath() { return QStringLiteral("nginx/redirection-hosts"); }
    static QString listPath() { return apiPath(); }
    static QString demoKey() { return QStringLiteral("demoRedirectionHosts"); }
    static QString pluralTitle();
    static QString actionTitle(NginxAction action);
    // What a change to a record another client deleted says.
    static QString goneMessage();
    static const QList<NginxField>& fields();
    static QList<RedirectionHost> examples();

    QString displayName() const;
    // A sentence saying what is missing before the server is asked, or empty.
    QString problem(const RedirectionHost* original) const;
    QVariantMap toValues() const;
    static RedirectionHost fromValues(const QVariantMap& values);
    friend bool operator==(const RedirectionHost&, const RedirectionHost&) = default;
};

struct ProxyStream
{
    qint64 id = 0;
    qint64 incomingPort = 0;
    QString forwardingHost;
    qint64 forwardingPort = 0;
    bool tcpForwarding = true;
    bool udpForwarding = false;
    // Only servers from 2.12 on know a stream's certificate; zero means none and is not sent.
    qint64 certificateId = 0;
    bool enabled = true;

    static constexpr bool canToggle = true;
    // The server keeps nginx's verdict on its configuration in meta.
    static constexpr bool hasNginxVerdict = true;
    static QString apiPath() { return QStringLiteral("nginx/streams"); }
    static QString listPath() { return apiPath(); }
    static QString demoKey() { return QStringLiteral("demoStreams"); }
    static QString pluralTitle();
    static QString actionTitle(NginxAction action);
    static QString goneMessage();
    static const QList<NginxField>& fields();
    static QList<ProxyStream> examples();

    QString displayName() const;
    QString problem(const ProxyStream* original) const;
    QVariantMap toValues() const;
    static ProxyStream fromValues(const QVariantMap& values);
    friend bool operator==(const ProxyStream&, const ProxyStream&) = default;
};

// A "404 host": the server answers every request to its names with 404.
struct DeadHost
{
    qint64 id = 0;
    QStringList domainNames;
    qint64 certificateId = 0;
    bool sslForced = false;
    bool http2Support = false;
    bool hstsEnabled = false;
    bool hstsSubdomains = false;
    QString advancedConfig;
    bool enabled = true;

    static constexpr bool canToggle = true;
    // The server keeps nginx's verdict on its configuration in meta.
    static constexpr bool hasNginxVerdict = true;
    static QString apiPath() { return QStringLiteral("nginx/dead-hosts"); }
    static QString listPath() { return apiPath(); }
    static QString demoKey() { return QStringLiteral("demoDeadHosts"); }
    static QString pluralTitle();
    static QString actionTitle(NginxAction action);
    static QString goneMessage();
    static const QList<NginxField>& fields();
    static QList<DeadHost> examples();

    QString displayName() const;
    QString problem(const DeadHost* original) const;
    QVariantMap toValues() const;
    static DeadHost fromValues(const QVariantMap& values);
    friend bool operator==(const DeadHost&, const DeadHost&) = default;
};

struct AccessListUser
{
    QString username;
    // A secret: only ever what the user typed in this session, to be sent; empty keeps the server's.
    QString password;
    friend bool operator==(const AccessListUser&, const AccessListUser&) = default;
};

struct AccessListClient
{
    QString directive = QStringLiteral("allow");
    QString address;
    friend bool operator==(const AccessListClient&, const AccessListClient&) = default;
};

struct AccessList
{
    qint64 id = 0;
    QString name;
    bool satisfyAny = false;
    bool passAuth = false;
    QList<AccessListUser> items;
    QList<AccessListClient> clients;
    qint64 proxyHostCount = 0;

    // The server has no switch for a list.
    static constexpr bool canToggle = false;
    static constexpr bool hasNginxVerdict = false;
    static QString apiPath() { return QStringLiteral("nginx/access-lists"); }
    // Without the expansion the server leaves users and rules out.
    static QString listPath() { return apiPath() + QStringLiteral("?expand=items,clients"); }
    static QString demoKey() { return QStringLiteral("demoAccessLists"); }
    static QString pluralTitle();
    static QString actionTitle(NginxAction action);
    static QString goneMessage();
    static const QList<NginxField>& fields();
    static QList<AccessList> examples();

    QString displayName() const;
    QString problem(const AccessList* original) const;
    QVariantMap toValues() const;
    static AccessList fromValues(const QVariantMap& values);
    friend bool operator==(const AccessList&, const AccessList&) = default;
};

} // namespace norvane
