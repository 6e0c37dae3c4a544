#include "proxy/proxystore.h"

#include "common/json.h"
#include "common/networkfailure.h"
#include "common/serviceerror.h"
#include "common/settings.h"
#include "credentials/credentialstore.h"
#include "proxy/redirectpolicy.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

namespace norvane {

namespace {

const QString demoHostsKey = QStringLiteral("demoHosts");
const QString serverURLKey = QStringLiteral("serverURL");

QString sessionMessage()
{
    return QCoreApplication::translate("norvane::ProxyStore",
                                       "Your session expired or your credentials are incorrect. Please reconnect.");
}

QString httpStatusMessage(int status)
{
    //: %1 is the HTTP status code, such as 500.
    return QCoreApplication::translate("norvane::ProxyStore",
                                       "The server returned HTTP %1. Check your connection and permissions.")
        .arg(status);
}

QString restoreMessage(const QString& reason)
{
    //: %1 says why, a sentence of its own.
    return QCoreApplication::translate("norvane::ProxyStore", "Could not restore the proxy connection. %1").arg(reason);
}

// Servers from 2.13 answer bad credentials and an expired token with 400 instead of 401.
bool isSessionRefusal(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue message
        = document.object().value(QLatin1StringView("error")).toObject().value(QLatin1StringView("message"));
    return message == QLatin1StringView("Invalid email or password")
        || message == QLatin1StringView("Token has expired");
}

constexpr int maximumRedirects = 10;

// Far more than any real server's lists; a larger answer is refused rather than held in memory.
constexpr qint64 maximumAnswerBytes = 32 * 1024 * 1024;

// Set on a reply that this store aborted, so the platform's "Operation canceled" is not what the user reads.
constexpr char timedOutProperty[] = "norvaneTimedOut";
constexpr char tooLargeProperty[] = "norvaneTooLarge";

QString timeoutMessage()
{
    return QCoreApplication::translate("norvane::ProxyStore", "The request timed out.");
}

QString tooLargeMessage()
{
    return QCoreApplication::translate("norvane::ProxyStore",
                                       "The server's answer is larger than 32 MB and was not read.");
}

QString unsavedMessage()
{
    return QCoreApplication::translate(
        "norvane::ProxyStore",
        "The change could not be written to the settings file; it will be lost when Norvane quits.");
}

// Aborts the reply after a silence of timeout (nothing sent or received) or once the answer passes the size cap.
void watch(QNetworkReply* reply, std::chrono::milliseconds timeout)
{
    auto* silence = new QTimer(reply);
    silence->setSingleShot(true);
    silence->setInterval(timeout);
    QObject::connect(silence, &QTimer::timeout, reply, [reply] {
        reply->setProperty(timedOutProperty, true);
        reply->abort();
    });
    const auto progress = [reply, silence](qint64 received, qint64 total) {
        silence->start();
        if (received > maximumAnswerBytes || total > maximumAnswerBytes) {
            reply->setProperty(tooLargeProperty, true);
            silence->stop();
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, progress);
    QObject::connect(reply, &QNetworkReply::uploadProgress, silence, qOverload<>(&QTimer::start));
    QObject::connect(reply, &QNetworkReply::metaDataChanged, silence, qOverload<>(&QTimer::start));
    silence->start();
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QString describe(const std::exception& failure)
{
    if (const auto* error = dynamic_cast<const ServiceError*>(&failure))
        return error->message();
    return QString::fromUtf8(failure.what());
}

// The address as typed, accepted only with an http or https scheme written in lower case and a host.
std::optional<QUrl> parseServerAddress(const QString& cleaned)
{
    const qsizetype colon = cleaned.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    const QStringView scheme = QStringView(cleaned).left(colon);
    if (scheme != QLatin1StringView("http") && scheme != QLatin1StringView("https"))
        return std::nullopt;
    const QUrl url(cleaned, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString cleanAddress(const QString& typed)
{
    QString cleaned = typed.trimmed();
    qsizetype start = 0;
    qsizetype end = cleaned.size();
    while (start < end && cleaned[start] == QLatin1Char('/'))
        ++start;
    while (end > start && cleaned[end - 1] == QLatin1Char('/'))
        --end;
    return cleaned.mid(start, end - start);
}

template <typename T> QList<T> decodeList(const QByteArray& bytes)
{
    return T::listFromJson(bytes, KeyForm::SnakeCase);
}

// The host object sent on save: the wire form without "id"; a creation adds the keys the server needs.
QJsonObject hostPayload(const ProxyHost& host, bool isNew)
{
    QJsonObject payload = host.toJson(KeyForm::SnakeCase);
    payload.remove(QLatin1StringView("id"));
    if (isNew) {
        payload.insert(QLatin1StringView("locations"), QJsonArray());
        payload.insert(QLatin1StringView("meta"), QJsonObject());
        payload.insert(QLatin1StringView("caching_enabled"), false);
        payload.insert(QLatin1StringView("hsts_enabled"), false);
        payload.insert(QLatin1StringView("hsts_subdomains"), false);
    }
    return payload;
}

QString apiBase(const QString& cleaned)
{
    return cleaned.endsWith(QLatin1StringView("/api")) ? cleaned : cleaned + QStringLiteral("/api");
}

QString saveTitle(bool isNew)
{
    return isNew ? QCoreApplication::translate("norvane::ProxyStore", "Proxy host created")
                 : QCoreApplication::translate("norvane::ProxyStore", "Proxy host updated");
}

QString toggleTitle(const ProxyHost& host)
{
    return host.enabled ? QCoreApplication::translate("norvane::ProxyStore", "Proxy host disabled")
                        : QCoreApplication::translate("norvane::ProxyStore", "Proxy host enabled");
}

QString togglePath(const ProxyHost& host)
{
    return QStringLiteral("nginx/proxy-hosts/") + QString::number(host.id)
        + (host.enabled ? QLatin1StringView("/disable") : QLatin1StringView("/enable"));
}

QString hostPath(const ProxyHost& host)
{
    return QStringLiteral("nginx/proxy-hosts/") + QString::number(host.id);
}

} // namespace

ProxyStore::ProxyStore(QSettings* settings, QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_hosts(ProxyHost::examples())
    , m_certificates{ ProxyCertificate::sample() } //: The server's name in demo mode, before any server is connected.
    , m_serverName(tr("Homelab"))
{
    if (settings) {
        m_settings = settings;
    } else {
        m_ownSettings = makeAppSettings();
        m_settings = m_ownSettings.get();
    }
    m_baseURL = m_settings->value(serverURLKey).toString();

    const QVariant stored = m_settings->value(demoHostsKey);
    if (stored.isValid()) {
        try {
            m_hosts = ProxyHost::listFromJson(stored.toByteArray(), KeyForm::PropertyNames);
        } catch (const ServiceError&) {
            // Unreadable demo data: keep the samples, as on a first run.
        }
    }
}

ProxyStore::~ProxyStore() = default;

void ProxyStore::setError(const QString& error)
{
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

void ProxyStore::setBusy(bool busy)
{
    if (m_isBusy == busy)
        return;
    m_isBusy = busy;
    Q_EMIT isBusyChanged();
}

void ProxyStore::setHosts(QList<ProxyHost> hosts)
{
    m_hosts = std::move(hosts);
    Q_EMIT hostsChanged();
}

void ProxyStore::setCertificates(QList<ProxyCertificate> certificates)
{
    m_certificates = std::move(certificates);
    Q_EMIT certificatesChanged();
}

void ProxyStore::setLastSynced(const QDateTime& when)
{
    m_lastSynced = when;
    Q_EMIT lastSyncedChanged();
}

void ProxyStore::setBaseURL(const QString& baseURL)
{
    if (m_baseURL == baseURL)
        return;
    m_baseURL = baseURL;
    Q_EMIT baseURLChanged();
}

void ProxyStore::addActivity(const QString& title, const QString& detail)
{
    m_activity.prepend(ActivityEntry::make(title, detail));
    Q_EMIT activityChanged();
}

void ProxyStore::persist()
{
    if (!m_isDemo)
        return;
    writeThrough(*m_settings, demoHostsKey, ProxyHost::listToJson(m_hosts, KeyForm::PropertyNames));
    // A read-only or vanished settings file: the change lives on in memory, and the user is told it will not last.
    if (m_settings->status() == QSettings::AccessError)
        setError(unsavedMessage());
}

void ProxyStore::noteChange(HostChange change)
{
    if (m_changesDuringRefresh)
        m_changesDuringRefresh->append(std::move(change));
}

void ProxyStore::applyChange(QList<ProxyHost>& hosts, const HostChange& change)
{
    const qint64 id = change.host.id;
    switch (change.kind) {
    case HostChange::Kind::Saved: {
        auto it = std::find_if(hosts.begin(), hosts.end(), [id](const ProxyHost& h) { return h.id == id; });
        if (it != hosts.end())
            *it = change.host;
        else
            hosts.append(change.host);
        break;
    }
    case HostChange::Kind::Enabled:
        for (ProxyHost& host : hosts) {
            if (host.id == id) {
                host.enabled = change.host.enabled;
                break;
            }
        }
        break;
    case HostChange::Kind::Deleted:
        hosts.removeIf([id](const ProxyHost& h) { return h.id == id; });
        break;
    }
}

// ---- Host changes ---------------------------------------------------------------------------------------

QCoro::Task<> ProxyStore::save(ProxyHost host, bool isNew)
{
    if (m_isDemo) {
        saveInDemo(std::move(host), isNew);
        co_return;
    }
    co_await saveOnServer(std::move(host), isNew);
}

QCoro::Task<> ProxyStore::toggle(ProxyHost host)
{
    if (m_isDemo) {
        toggleInDemo(host);
        co_return;
    }
    co_await toggleOnServer(std::move(host));
}

QCoro::Task<> ProxyStore::deleteHost(ProxyHost host)
{
    if (m_isDemo) {
        deleteInDemo(host);
        co_return;
    }
    co_await deleteOnServer(std::move(host));
}

void ProxyStore::saveInDemo(ProxyHost host, bool isNew)
{
    if (isNew) {
        qint64 largest = 0;
        for (const ProxyHost& existing : std::as_const(m_hosts))
            largest = std::max(largest, existing.id);
        host.id = m_hosts.isEmpty() ? 1 : largest + 1;
    }
    const QString detail = host.domain();
    auto it = std::find_if(m_hosts.begin(), m_hosts.end(), [&](const ProxyHost& h) { return h.id == host.id; });
    if (it != m_hosts.end())
        *it = std::move(host);
    else
        m_hosts.append(std::move(host));
    Q_EMIT hostsChanged();
    addActivity(saveTitle(isNew), detail);
    persist();
}

void ProxyStore::toggleInDemo(const ProxyHost& host)
{
    auto it = std::find_if(m_hosts.begin(), m_hosts.end(), [&](const ProxyHost& h) { return h.id == host.id; });
    if (it != m_hosts.end()) {
        it->enabled = !it->enabled;
        Q_EMIT hostsChanged();
    }
    addActivity(toggleTitle(host), host.domain());
    persist();
}

void ProxyStore::deleteInDemo(const ProxyHost& host)
{
    if (m_hosts.removeIf([&](const ProxyHost& h) { return h.id == host.id; }) > 0)
        Q_EMIT hostsChanged();
    addActivity(tr("Proxy host deleted"), host.domain());
    persist();
}

QCoro::Task<> ProxyStore::saveOnServer(ProxyHost host, bool isNew)
{
    const QJsonObject payload = hostPayload(host, isNew);
    QByteArray answer;
    if (isNew)
        answer = co_await request(QStringLiteral("nginx/proxy-hosts"), "POST", payload, true);
    else
        answer = co_await request(hostPath(host), "PUT", payload, true);
    // The server may have rewritten the host; what it returns is what the list shows.
    ProxyHost saved = ProxyHost::fromJson(json::parseObject(answer), KeyForm::SnakeCase);
    const QString detail = saved.domain();
    HostChange change{ HostChange::Kind::Saved, std::move(saved) };
    applyChange(m_hosts, change);
    noteChange(std::move(change));
    Q_EMIT hostsChanged();
    addActivity(saveTitle(isNew), detail);
    persist();
}

QCoro::Task<> ProxyStore::toggleOnServer(ProxyHost host)
{
    try {
        co_await request(togglePath(host), "POST", std::nullopt, true);
    } catch (const std::exception& failure) {
        setError(describe(failure));
        co_return;
    }
    // Looked up again: the list may have changed while the request was in flight. The host takes the state
    // the server was asked for, so a list reloaded meanwhile is not flipped back.
    HostChange change{ HostChange::Kind::Enabled, host };
    change.host.enabled = !host.enabled;
    if (std::any_of(m_hosts.cbegin(), m_hosts.cend(), [&](const ProxyHost& h) { return h.id == host.id; })) {
        applyChange(m_hosts, change);
        Q_EMIT hostsChanged();
    }
    noteChange(std::move(change));
    addActivity(toggleTitle(host), host.domain());
    persist();
}

QCoro::Task<> ProxyStore::deleteOnServer(ProxyHost host)
{
    try {
        co_await request(hostPath(host), "DELETE", std::nullopt, true);
    } catch (const std::exception& failure) {
        setError(describe(failure));
        co_return;
    }
    if (m_hosts.removeIf([&](const ProxyHost& h) { return h.id == host.id; }) > 0)
        Q_EMIT hostsChanged();
    noteChange(HostChange{ HostChange::Kind::Deleted, host });
    addActivity(tr("Proxy host deleted"), host.domain());
    persist();
}

// ---- Connection -----------------------------------------------------------------------------------------

QCoro::Task<> ProxyStore::connect(QString url, QString email, QString password, bool saveCredentials)
{
    if (m_isBusy)
        throw ServiceError(tr("Wait for the current request to finish."));
    setBusy(true);
    QPointer<ProxyStore> self(this);
    const auto idle = qScopeGuard([self] {
        if (self)
            self->setBusy(false);
    });
    m_didRestoreCredentials = true;
    ++m_connectAttempts;

    const QString cleaned = cleanAddress(url);
    const std::optional<QUrl> address = parseServerAddress(cleaned);
    if (!address)
        throw ServiceError(tr("Enter a valid server URL, including http:// or https://."));

    const QString previousBaseURL = m_baseURL;
    const QString previousToken = m_token;
    setBaseURL(apiBase(cleaned));

    QList<ProxyHost> hosts;
    QList<ProxyCertificate> certificates;
    try {
        QJsonObject credentials;
        credentials.insert(QLatin1StringView("identity"), email);
        credentials.insert(QLatin1StringView("secret"), password);
        const QByteArray answer = co_await request(QStringLiteral("tokens"), "POST", credentials, false);
        m_token = json::requireString(json::parseObject(answer), QLatin1StringView("token"));

        hosts = co_await fetch<ProxyHost>(QStringLiteral("nginx/proxy-hosts"));
        certificates = co_await fetch<ProxyCertificate>(QStringLiteral("nginx/certificates"));

        if (saveCredentials) {
            // A named record, not a braced temporary: g++ 12 destroys a braced temporary argument of an
            // awaited call twice when that call throws.
            ProxyCredentials login{ m_baseURL, email, password };
            co_await CredentialStore::save(std::move(login));
            if (!self)
                co_return;
        }
    } catch (...) {
        if (self) {
            m_token = previousToken;
            setBaseURL(previousBaseURL);
        }
        throw;
    }

    setHosts(std::move(hosts));
    setCertificates(std::move(certificates));
    if (m_isDemo) {
        m_isDemo = false;
        Q_EMIT isDemoChanged();
    }
    setError(QString());
    const QString serverName = address->host();
    if (m_serverName != serverName) {
        m_serverName = serverName;
        Q_EMIT serverNameChanged();
    }
    setLastSynced(QDateTime::currentDateTime());
    writeThrough(*m_settings, serverURLKey, m_baseURL);
    m_activity = { ActivityEntry::make(tr("Connected to server"), m_serverName) };
    Q_EMIT activityChanged();
}

QCoro::Task<> ProxyStore::restoreConnection()
{
    if (m_didRestoreCredentials || m_isBusy || !m_isDemo)
        co_return;
    m_didRestoreCredentials = true;
    QPointer<ProxyStore> self(this);
    const quint64 attemptsBefore = m_connectAttempts;

    std::optional<ProxyCredentials> saved;
    try {
        saved = co_await CredentialStore::loadProxy();
    } catch (const std::exception& failure) {
        if (self)
            setError(restoreMessage(describe(failure)));
        co_return;
    }
    if (!self || !saved)
        co_return;
    // The keychain may take its time: a connection the user made or started meanwhile is theirs to keep.
    if (m_connectAttempts != attemptsBefore || m_isBusy || !m_isDemo)
        co_return;

    try {
        co_await connect(saved->url, saved->email, saved->password, false);
    } catch (const std::exception& failure) {
        if (self)
            setError(restoreMessage(describe(failure)));
    }
}

QCoro::Task<> ProxyStore::forgetCredentials()
{
    QPointer<ProxyStore> self(this);
    co_await CredentialStore::remove(QString(CredentialStore::proxyAccount));
    if (self)
        m_didRestoreCredentials = true;
}

QCoro::Task<> ProxyStore::refresh()
{
    if (m_isBusy)
        co_return;
    setBusy(true);
    QPointer<ProxyStore> self(this);
    const auto idle = qScopeGuard([self] {
        if (self)
            self->setBusy(false);
    });

    if (m_isDemo) {
        setLastSynced(QDateTime::currentDateTime());
        co_return;
    }
    // Host changes that finish while the lists load are applied again on top of them: the loaded list may
    // predate them.
    m_changesDuringRefresh.emplace();
    const auto forget = qScopeGuard([self] {
        if (self)
            self->m_changesDuringRefresh.reset();
    });
    try {
        QList<ProxyHost> hosts = co_await fetch<ProxyHost>(QStringLiteral("nginx/proxy-hosts"));
        QList<ProxyCertificate> certificates = co_await fetch<ProxyCertificate>(QStringLiteral("nginx/certificates"));
        if (!self)
            co_return;
        for (const HostChange& change : std::as_const(*m_changesDuringRefresh))
            applyChange(hosts, change);
        setHosts(std::move(hosts));
        setCertificates(std::move(certificates));
        setLastSynced(QDateTime::currentDateTime());
    } catch (const std::exception& failure) {
        setError(describe(failure));
    }
}

// ---- Transport ------------------------------------------------------------------------------------------

template <typename T> QCoro::Task<QList<T>> ProxyStore::fetch(QString path)
{
    const QByteArray bytes = co_await request(std::move(path), "GET", std::nullopt, true);
    co_return decodeList<T>(bytes);
}

QCoro::Task<QByteArray> ProxyStore::request(QString path, QByteArray method, std::optional<QJsonObject> body,
                                            bool authenticated)
{
    QUrl url(m_baseURL + QLatin1Char('/') + path, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw ServiceError(tr("Invalid server URL."));
    QByteArray payload;
    bool hasBody = body.has_value();
    if (hasBody)
        payload = QJsonDocument(*body).toJson(QJsonDocument::Compact);

    // Redirects are followed here rather than by Qt: only on the same host and never down to http, so the
    // token and the login stay with this server. (Qt 6.4's own following also sends the redirected
    // request twice now and then, which a creation must not risk.)
    for (int hop = 0;; ++hop) {
        QNetworkRequest request(url);
        // The store keeps its own watch (see watch()) instead of Qt's transfer timeout, so a timeout reads as one.
        request.setTransferTimeout(0);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (authenticated)
            request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
        QNetworkReply* reply = nullptr;
        if (hasBody) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            reply = m_network->sendCustomRequest(request, method, payload);
        } else {
            reply = m_network->sendCustomRequest(request, method, static_cast<QIODevice*>(nullptr));
        }

        watch(reply, m_requestTimeout);

        // The reply belongs to the manager, a child of this store: while it lives, so does the store.
        co_await reply;
        const bool timedOut = reply->property(timedOutProperty).toBool();
        const bool tooLarge = reply->property(tooLargeProperty).toBool();
        if (timedOut || tooLarge) {
            reply->deleteLater();
            throw ServiceError(tooLarge ? tooLargeMessage() : timeoutMessage());
        }
        const QNetworkReply::NetworkError error = reply->error();
        const QString failure = networkFailureText(*reply);
        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        const QByteArray bytes = reply->readAll();
        reply->deleteLater();

        if (!statusAttribute.isValid()) {
            if (error != QNetworkReply::NoError)
                throw ServiceError(failure);
            throw ServiceError(tr("The server returned an invalid response."));
        }
        const int status = statusAttribute.toInt();
        if (status >= 200 && status <= 299) {
            // A transfer cut off after the status line is a failure, not a short answer.
            if (error != QNetworkReply::NoError)
                throw ServiceError(failure);
            co_return bytes;
        }
        if (isRedirectStatus(status) && location.isValid() && hop < maximumRedirects) {
            const QUrl target = url.resolved(location);
            if (isSafeRedirect(url, target)) {
                // As browsers do: 303, and 301/302 after a POST, continue with a GET without body.
                if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
                    method = "GET";
                    hasBody = false;
                    payload.clear();
                }
                url = target;
                continue;
            }
        }
        if (status == 401 || (status == 400 && isSessionRefusal(bytes)))
            throw ServiceError(sessionMessage());
        throw ServiceError(httpStatusMessage(status));
    }
}

} // namespace norvane
