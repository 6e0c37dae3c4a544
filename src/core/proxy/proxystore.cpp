#include "proxy/proxystore.h"

#include "common/httpsession.h"
#include "common/json.h"
#include "common/serviceerror.h"
#include "common/settings.h"
#include "credentials/credentialstore.h"
#include "proxy/proxytransport.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QScopeGuard>
#include <QThreadPool>

namespace norvane {

namespace {

const QString demoHostsKey = QStringLiteral("demoHosts");
const QString serverURLKey = QStringLiteral("serverURL");

QString restoreMessage(const QString& reason)
{
    //: %1 says why, a sentence of its own.
    return QCoreApplication::translate("norvane::ProxyStore", "Could not restore the proxy connection. %1").arg(reason);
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

// The saved token of this login, when it has more than an hour left. It is only a shortcut: one that cannot be
// read, or belongs to another login, is passed over for a sign-in.
QCoro::Task<std::optional<ProxySessionToken>> usableSessionToken(ProxyCredentials login)
{
    std::optional<ProxySessionToken> token;
    try {
        token = co_await CredentialStore::loadProxyToken();
    } catch (const ServiceError&) {
        co_return std::nullopt;
    }
    if (!token || token->url != login.url || token->email != login.email
        || token->expires <= QDateTime::currentDateTimeUtc().addSecs(3600))
        co_return std::nullopt;
    co_return token;
}

// Asks the server to renew a saved token ("GET tokens", with that token); none when the server refuses it or
// answers without one. Not reaching the server is thrown: a sign-in would meet the same.
QCoro::Task<std::optional<ProxyTransport::SessionToken>>
renewSessionToken(QString base, QString token, std::shared_ptr<HttpSession> session, std::chrono::milliseconds timeout)
{
    const QByteArray method = QByteArrayLiteral("GET");
    const std::optional<QString> bearer = std::move(token);
    QByteArray answer;
    bool refused = false;
    try {
        answer = co_await ProxyTransport::request(QStringLiteral("tokens"), method, std::nullopt, std::move(base),
                                                  bearer, std::move(session), timeout);
    } catch (const ProxyTransport::StatusError&) {
        refused = true;
    }
    if (refused)
        co_return std::nullopt;
    try {
        co_return ProxyTransport::readSessionToken(answer);
    } catch (const ServiceError&) {
        co_return std::nullopt;
    }
}

// Keeps the token beside its saved login for the next start. A keychain that will not take it costs that start
// a sign-in and nothing more, so its failure is not the connect's.
QCoro::Task<> keepSessionToken(ProxySessionToken token)
{
    try {
        co_await CredentialStore::save(std::move(token));
    } catch (const ServiceError&) {
    }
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
    : Store(settings, parent)
    , m_session(std::make_shared<HttpSession>())
    , m_hosts(ProxyHost::examples())
    , m_certificates{ ProxyCertificate::sample() } //: The server's name in demo mode, before any server is connected.
    , m_serverName(tr("Homelab"))
{
    if (!settings) {
        m_ownSettings = makeAppSettings();
        setSettings(m_ownSettings.get());
    }
    endWithStore(m_session);
    m_baseURL = this->settings()->value(serverURLKey).toString();

    const QVariant stored = this->settings()->value(demoHostsKey);
    if (stored.isValid()) {
        try {
            m_hosts = ProxyHost::listFromJson(stored.toByteArray(), KeyForm::PropertyNames);
        } catch (const ServiceError&) {
            // Unreadable demo data: keep the samples, as on a first run.
        }
    }
}

ProxyStore::~ProxyStore()
{
    endOperations();
}

void ProxyStore::setHosts(QList<ProxyHost> hosts)
{
    QList<ProxyHost> replaced = std::exchange(m_hosts, std::move(hosts));
    Q_EMIT hostsChanged();
    // Freeing tens of thousands of hosts takes longer than a frame; a worker does it. Their texts are shared
    // by reference counts, which any thread may drop.
    if (replaced.size() > 1000)
        QThreadPool::globalInstance()->start([gone = std::move(replaced)]() mutable { gone = {}; });
}

void ProxyStore::setCertificates(QList<ProxyCertificate> certificates)
{
    m_certificates = std::move(certificates);
    Q_EMIT certificatesChanged();
}

void ProxyStore::setBaseURL(const QString& baseURL)
{
    if (m_baseURL == baseURL)
        return;
    m_baseURL = baseURL;
    Q_EMIT baseURLChanged();
}

void ProxyStore::persist()
{
    if (isDemo())
        writeDemo(demoHostsKey, ProxyHost::listToJson(m_hosts, KeyForm::PropertyNames));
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
    const std::weak_ptr<const bool> self = m_lifetime;
    const QJsonObject payload = hostPayload(host, isNew);
    QByteArray answer;
    if (isNew)
        answer = co_await request(QStringLiteral("nginx/proxy-hosts"), "POST", payload, true);
    else
        answer = co_await request(hostPath(host), "PUT", payload, true);
    if (self.expired())
        co_return;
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
    const std::weak_ptr<const bool> self = m_lifetime;
    try {
        co_await request(togglePath(host), "POST", std::nullopt, true);
    } catch (const std::exception& failure) {
        if (!self.expired())
            setError(describe(failure));
        co_return;
    }
    if (self.expired())
        co_return;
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
    const std::weak_ptr<const bool> self = m_lifetime;
    try {
        co_await request(hostPath(host), "DELETE", std::nullopt, true);
    } catch (const std::exception& failure) {
        if (!self.expired())
            setError(describe(failure));
        co_return;
    }
    if (self.expired())
        co_return;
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
    const BusyScope busy = holdBusy();
    m_didRestoreCredentials = true;
    ++m_connectAttempts;
    Login login{ std::move(email), std::move(password) };
    co_await open(std::move(url), std::move(login), std::nullopt, saveCredentials, saveCredentials);
}

QCoro::Task<> ProxyStore::open(QString url, Login login, std::optional<ProxyTransport::SessionToken> renewed,
                               bool saveLogin, bool keepToken)
{
    const std::weak_ptr<const bool> self = m_lifetime;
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
        // Each step checks that the store is still there before it reads the store again.
        ProxyTransport::SessionToken session;
        if (renewed) {
            session = std::move(*renewed);
        } else {
            QJsonObject credentials;
            credentials.insert(QLatin1StringView("identity"), login.email);
            credentials.insert(QLatin1StringView("secret"), login.password);
            const QByteArray answer = co_await request(QStringLiteral("tokens"), "POST", credentials, false);
            if (self.expired())
                co_return;
            session = ProxyTransport::readSessionToken(answer);
        }
        m_token = session.token;

        // Both lists are asked for at once and each is decoded as it arrives; a failure is told in the order
        // of the lists, hosts first.
        QCoro::Task<QList<ProxyHost>> hostList = fetch<ProxyHost>(QStringLiteral("nginx/proxy-hosts"));
        QCoro::Task<QList<ProxyCertificate>> certificateList
            = fetch<ProxyCertificate>(QStringLiteral("nginx/certificates"));
        hosts = co_await hostList;
        if (self.expired())
            co_return;
        certificates = co_await certificateList;
        if (self.expired())
            co_return;

        if (saveLogin) {
            // A named record, not a braced temporary: g++ 12 destroys a braced temporary argument of an
            // awaited call twice when that call throws.
            ProxyCredentials saved{ m_baseURL, login.email, login.password };
            co_await CredentialStore::save(std::move(saved));
            if (self.expired())
                co_return;
        }
        if (keepToken && session.expires.isValid()) {
            ProxySessionToken kept{ m_baseURL, login.email, session.token, session.expires };
            co_await keepSessionToken(std::move(kept));
        }
    } catch (...) {
        if (!self.expired()) {
            m_token = previousToken;
            setBaseURL(previousBaseURL);
        }
        throw;
    }
    if (self.expired())
        co_return;

    setHosts(std::move(hosts));
    setCertificates(std::move(certificates));
    leaveDemo();
    setError(QString());
    const QString serverName = address->host();
    if (m_serverName != serverName) {
        m_serverName = serverName;
        Q_EMIT serverNameChanged();
    }
    setLastSynced(QDateTime::currentDateTime());
    writeThrough(*settings(), serverURLKey, m_baseURL);
    m_activity = { ActivityEntry::make(tr("Connected to server"), m_serverName) };
    Q_EMIT activityChanged();
}

QCoro::Task<> ProxyStore::restoreConnection()
{
    if (m_didRestoreCredentials || m_isBusy || !m_isDemo)
        co_return;
    m_didRestoreCredentials = true;
    const std::weak_ptr<const bool> self = m_lifetime;
    const quint64 attemptsBefore = m_connectAttempts;

    std::optional<ProxyCredentials> saved;
    try {
        saved = co_await CredentialStore::loadProxy();
    } catch (const std::exception& failure) {
        if (!self.expired())
            setError(restoreMessage(describe(failure)));
        co_return;
    }
    if (self.expired() || !saved)
        co_return;
    std::optional<ProxySessionToken> token = co_await usableSessionToken(*saved);
    if (self.expired())
        co_return;
    // The keychain may take its time: a connection the user made or started meanwhile is theirs to keep.
    if (m_connectAttempts != attemptsBefore || m_isBusy || !m_isDemo)
        co_return;

    // Held across both ways in, so the restore looks the same whichever it takes.
    const BusyScope busy = holdBusy();
    ++m_connectAttempts;
    try {
        // A saved token that the server still takes spares the sign-in; renewing it is also what proves it
        // good. One it refuses leaves the sign-in with the saved login, as without a token.
        std::optional<ProxyTransport::SessionToken> renewed;
        const QString cleaned = cleanAddress(saved->url);
        if (token && parseServerAddress(cleaned)) {
            renewed = co_await renewSessionToken(apiBase(cleaned), token->token, m_session, m_requestTimeout);
            if (self.expired())
                co_return;
        }
        Login login{ saved->email, saved->password };
        co_await open(saved->url, std::move(login), std::move(renewed), false, true);
    } catch (const std::exception& failure) {
        if (!self.expired())
            setError(restoreMessage(describe(failure)));
    }
}

QCoro::Task<> ProxyStore::forgetCredentials()
{
    const std::weak_ptr<const bool> self = m_lifetime;
    // The token first: when that fails, the login and its token both stay, as before the forget.
    co_await CredentialStore::remove(QString(CredentialStore::proxyTokenAccount));
    co_await CredentialStore::remove(QString(CredentialStore::proxyAccount));
    if (!self.expired())
        m_didRestoreCredentials = true;
}

QCoro::Task<> ProxyStore::refresh()
{
    if (m_isBusy)
        co_return;
    const BusyScope busy = holdBusy();
    const std::weak_ptr<const bool> self = m_lifetime;

    if (m_isDemo) {
        setLastSynced(QDateTime::currentDateTime());
        co_return;
    }
    // Host changes that finish while the lists load are applied again on top of them: the loaded list may
    // predate them.
    m_changesDuringRefresh.emplace();
    const auto forget = qScopeGuard([this, self] {
        if (!self.expired())
            m_changesDuringRefresh.reset();
    });
    try {
        QCoro::Task<QList<ProxyHost>> hostList = fetch<ProxyHost>(QStringLiteral("nginx/proxy-hosts"));
        QCoro::Task<QList<ProxyCertificate>> certificateList
            = fetch<ProxyCertificate>(QStringLiteral("nginx/certificates"));
        QList<ProxyHost> hosts = co_await hostList;
        if (self.expired())
            co_return;
        QList<ProxyCertificate> certificates = co_await certificateList;
        if (self.expired())
            co_return;
        for (const HostChange& change : std::as_const(*m_changesDuringRefresh))
            applyChange(hosts, change);
        setHosts(std::move(hosts));
        setCertificates(std::move(certificates));
        setLastSynced(QDateTime::currentDateTime());
    } catch (const std::exception& failure) {
        if (!self.expired())
            setError(describe(failure));
    }
}

// ---- Transport ------------------------------------------------------------------------------------------

// Plain calls, not coroutines: the transport's task takes its own copies of the store's address, token and
// session, and touches the store no more.
template <typename T> QCoro::Task<QList<T>> ProxyStore::fetch(QString path)
{
    return ProxyTransport::fetch<T>(std::move(path), m_baseURL, m_token, m_session, m_requestTimeout);
}

QCoro::Task<QByteArray> ProxyStore::request(QString path, QByteArray method, std::optional<QJsonObject> body,
                                            bool authenticated)
{
    std::optional<QString> token;
    if (authenticated)
        token = m_token;
    return ProxyTransport::request(std::move(path), std::move(method), std::move(body), m_baseURL, std::move(token),
                                   m_session, m_requestTimeout);
}

} // namespace norvane
