#include "proxy/proxystore.h"

#include "common/demoid.h"
#include "common/httpsession.h"
#include "common/json.h"
#include "common/serviceerror.h"
#include "common/settings.h"
#include "credentials/credentialstore.h"
#include "proxy/listdecoding.h"
#include "proxy/nginxcollection.h"
#include "proxy/proxytransport.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <QScopeGuard>
#include <QThreadPool>
#include <algorithm>
#include <limits>

namespace norvane {

namespace {

const QString demoHostsKey = QStringLiteral("demoHosts");
const QString serverURLKey = QStringLiteral("serverURL");

QString restoreMessage(const QString& reason)
{
    //: %1 says why, a sentence of its own.
    return QCoreApplication::translate("norvane::ProxyStore", "Could not restore the proxy connection. %1").arg(reason);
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

// User info (even an empty one, "http://@host"), a query or a fragment.
bool hasExtraParts(const QString& cleaned, const QUrl& url)
{
    const bool typedUserInfo = cleaned.section(u'/', 2, 2).contains(u'@');
    return typedUserInfo || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment();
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

// Without a certificate nothing of TLS is on. Servers from 2.12 keep these switches as sent when a body holds
// "certificate_id": 0, so the body says so itself.
void turnOffTLS(QJsonObject& payload)
{
    payload.insert(QLatin1StringView("ssl_forced"), false);
    payload.insert(QLatin1StringView("http2_support"), false);
    payload.insert(QLatin1StringView("hsts_enabled"), false);
    payload.insert(QLatin1StringView("hsts_subdomains"), false);
}

// The host object sent on creation: the wire form without "id", and the keys the server needs.
QJsonObject creationPayload(const ProxyHost& host)
{
    QJsonObject payload = host.toJson(KeyForm::SnakeCase);
    payload.remove(QLatin1StringView("id"));
    // The host's own locations, caching and HSTS come with its encoding.
    payload.insert(QLatin1StringView("meta"), QJsonObject());
    if (host.certificateId == 0)
        turnOffTLS(payload);
    return payload;
}

// The body of an update: what changed since the copy the editor opened, never "enabled" (toggling changes it,
// and an old copy would undo another client's toggle). Without a copy to compare with, every field but those.
QJsonObject updatePayload(const std::optional<ProxyHost>& original, const ProxyHost& edited)
{
    QJsonObject payload;
    if (original) {
        payload = ProxyHost::changes(*original, edited, KeyForm::SnakeCase);
    } else {
        payload = edited.toJson(KeyForm::SnakeCase);
        for (QLatin1StringView key :
             { QLatin1StringView("id"), QLatin1StringView("enabled"), QLatin1StringView("meta") })
            payload.remove(key);
    }
    const QJsonValue certificate = payload.value(QLatin1StringView("certificate_id"));
    if (certificate.isDouble() && certificate.toInteger() == 0)
        turnOffTLS(payload);
    return payload;
}

// Half the token's life from now, by the expiry a login or renewal gave; invalid without one.
QDateTime renewalTime(const QDateTime& expires)
{
    if (!expires.isValid())
        return QDateTime();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return now.addMSecs(now.msecsTo(expires) / 2);
}

QString cancelledMessage()
{
    return QCoreApplication::translate("norvane::ProxyStore", "The request was cancelled.");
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

// What the server says to "GET tokens" with a token: a fresh token for a valid one. A restore asks it of the saved
// token, a session of its own token past half its life, or when a 500 may be the token's.
struct TokenRenewal
{
    // The server refused the token: it no longer holds.
    bool refused = false;
    // The fresh token; none when refused, or when the answer holds none (a server that renews nothing).
    std::optional<ProxyTransport::SessionToken> renewed;
};

// Not reaching the server is thrown.
QCoro::Task<TokenRenewal> renewToken(QString base, QString token, std::shared_ptr<HttpSession> session,
                                     std::chrono::milliseconds timeout)
{
    const QByteArray method = QByteArrayLiteral("GET");
    const std::optional<QString> bearer = std::move(token);
    QByteArray answer;
    TokenRenewal renewal;
    try {
        answer = co_await ProxyTransport::request(QStringLiteral("tokens"), method, std::nullopt, std::move(base),
                                                  bearer, std::move(session), timeout);
    } catch (const ServerRefusal&) {
        renewal.refused = true;
    }
    if (renewal.refused)
        co_return renewal;
    try {
        renewal.renewed = ProxyTransport::readSessionToken(answer);
    } catch (const ServiceError&) {
    }
    co_return renewal;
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

// The same after the write before it, so that the last token given is the one kept; done ends with the write.
QCoro::Task<> keepSessionTokenAfter(QFuture<void> previous, ProxySessionToken token, QPromise<void> done)
{
    co_await previous;
    co_await keepSessionToken(std::move(token));
    done.finish();
}

QString saveTitle(bool isNew)
{
    return isNew ? QCoreApplication::translate("norvane::ProxyStore", "Proxy host created")
                 : QCoreApplication::translate("norvane::ProxyStore", "Proxy host updated");
}

QString hostGoneMessage()
{
    return QCoreApplication::translate("norvane::ProxyStore", "This proxy host no longer exists on the server.");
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
    , m_certificates{ ProxyCertificate::sample(), ProxyCertificate::expiringSample() }
    //: The server's name in demo mode, before any server is connected.
    , m_serverName(tr("Homelab"))
{
    if (!settings) {
        m_ownSettings = makeAppSettings();
        setSettings(m_ownSettings.get());
    }
    endWithStore(m_session);
    m_baseURL = this->settings()->value(serverURLKey).toString();

    const QVariant stored = this->settings()->value(demoHostsKey);
    noteDemoRead(demoHostsKey, stored);
    m_hosts = readDemoHosts(stored);
    m_kinds = std::make_unique<ProxyKinds>(*this);
    loadDemoCertificates();
}

QList<ProxyHost> ProxyStore::readDemoHosts(const QVariant& stored)
{
    QList<ProxyHost> hosts;
    //: %1 is the path of the copy.
    const QString message = tr("Your saved demo hosts could not be read; a copy was kept in %1.");
    if (!readDemoList(demoHostsKey, stored, message, [&hosts](const QJsonObject& entry) {
            hosts.append(ProxyHost::fromJson(entry, KeyForm::PropertyNames));
        }))
        return ProxyHost::examples(); // as on a first run
    return hosts;
}

bool ProxyStore::reloadIfChangedElsewhere()
{
    const std::optional<QVariant> changed = demoChangedElsewhere(demoHostsKey);
    if (!changed)
        return false;
    setHosts(readDemoHosts(*changed));
    return true;
}

QString ProxyStore::changedElsewhereMessage()
{
    return tr("Another Norvane changed the saved demo hosts; they have been reloaded. Make your change again.");
}

ProxyStore::~ProxyStore()
{
    endOperations();
    // A connect waiting for a two-factor code resumes, finds the store gone and ends.
    answerTwoFactor(std::nullopt);
}

std::optional<ProxyHost> ProxyStore::storedHost(qint64 id) const
{
    for (const ProxyHost& host : m_hosts) {
        if (host.id == id)
            return host;
    }
    return std::nullopt;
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

QCoro::Task<> ProxyStore::save(ProxyHost host, bool isNew, std::optional<ProxyHost> original)
{
    if (!isNew && !original)
        original = storedHost(host.id);
    if (m_isDemo) {
        saveInDemo(std::move(host), isNew, std::move(original));
        co_return;
    }
    co_await saveOnServer(std::move(host), isNew, std::move(original));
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

void ProxyStore::saveInDemo(ProxyHost host, bool isNew, std::optional<ProxyHost> original)
{
    // The editor stays open with the message, over the list as the other process left it.
    if (reloadIfChangedElsewhere())
        throw ServiceError(changedElsewhereMessage());
    if (isNew)
        host.id = nextDemoId(m_hosts);
    auto it = std::find_if(m_hosts.begin(), m_hosts.end(), [&](const ProxyHost& h) { return h.id == host.id; });
    if (!isNew && it != m_hosts.end() && original) {
        // As on a server: the changed fields go onto the stored host, which keeps its own enabled state.
        const QJsonObject changed = ProxyHost::changes(*original, host, KeyForm::PropertyNames);
        if (changed.isEmpty())
            return;
        QJsonObject merged = it->toJson(KeyForm::PropertyNames);
        for (auto field = changed.begin(); field != changed.end(); ++field)
            merged.insert(field.key(), field.value());
        host = ProxyHost::fromJson(merged, KeyForm::PropertyNames);
        if (host.certificateId == 0) {
            host.sslForced = false;
            host.http2Support = false;
            host.hstsEnabled = false;
            host.hstsSubdomains = false;
        }
    }
    const QString detail = host.domain();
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
    if (reloadIfChangedElsewhere()) {
        setError(changedElsewhereMessage());
        return;
    }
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
    if (reloadIfChangedElsewhere()) {
        setError(changedElsewhereMessage());
        return;
    }
    if (m_hosts.removeIf([&](const ProxyHost& h) { return h.id == host.id; }) > 0)
        Q_EMIT hostsChanged();
    addActivity(tr("Proxy host deleted"), host.domain());
    persist();
}

QCoro::Task<> ProxyStore::saveOnServer(ProxyHost host, bool isNew, std::optional<ProxyHost> original)
{
    const std::weak_ptr<const bool> self = m_lifetime;
    QByteArray answer;
    if (isNew) {
        const QJsonObject payload = creationPayload(host);
        answer = co_await request(QStringLiteral("nginx/proxy-hosts"), "POST", payload, true);
    } else {
        const QJsonObject payload = updatePayload(original, host);
        // Nothing changed: nothing to send (servers from 2.12 refuse an empty update) and nothing to log.
        if (payload.isEmpty())
            co_return;
        std::optional<ServerRefusal> refusal;
        try {
            answer = co_await request(hostPath(host), "PUT", payload, true);
        } catch (const ServerRefusal& refused) {
            refusal = refused;
        }
        if (refusal) {
            if (self.expired())
                throw *refusal;
            // The editor stays open with the message, so that nothing typed in it is lost.
            const bool gone = co_await isGone(*refusal, hostPath(host), host.id);
            if (gone && !self.expired()) {
                dropGoneHost(host);
                throw ServiceError(hostGoneMessage());
            }
            throw *refusal;
        }
    }
    if (self.expired())
        co_return;
    // The server may have rewritten the host; what it returns is what the list shows.
    ProxyHost saved = ProxyHost::fromJson(json::parseObject(answer), KeyForm::SnakeCase);
    const qint64 savedId = saved.id;
    const QString detail = saved.domain();
    HostChange change{ HostChange::Kind::Saved, std::move(saved) };
    applyChange(m_hosts, change);
    const bool offline = change.host.isOffline();
    const QString rejected = nginxRejectedMessage(change.host.nginxError);
    noteChange(std::move(change));
    Q_EMIT hostsChanged();
    addActivity(saveTitle(isNew), detail);
    // The change is stored, but nginx serves the host no more: the user needs to know, in nginx's words.
    if (offline)
        setMultilineError(rejected);
    persist();
    // A create is answered before nginx is configured (its meta is empty): the host read back has the verdict.
    if (isNew)
        co_await checkNginx(savedId);
}

QCoro::Task<bool> ProxyStore::isGone(ServerRefusal refusal, QString path, qint64 id)
{
    const ProxyTransport::Absence absence = ProxyTransport::absenceOf(refusal, id);
    if (absence != ProxyTransport::Absence::perhapsGone)
        co_return absence == ProxyTransport::Absence::gone;
    // From 2.12 a gone object says so itself: any other answer is about something else.
    if (m_serverVersion.atLeast(2, 12))
        co_return false;
    const Reading reading = co_await readBack(std::move(path), id);
    co_return reading.state == Reading::State::gone;
}

QCoro::Task<ProxyStore::Reading> ProxyStore::readBack(QString path, qint64 id)
{
    Reading reading;
    try {
        const QByteArray answer = co_await call(std::move(path), "GET", std::nullopt);
        const QJsonDocument read = QJsonDocument::fromJson(answer);
        // 2.11 answers a missing object's GET with 200 {}.
        if (read.isObject() && !read.object().contains(QLatin1StringView("id")))
            reading.state = Reading::State::gone;
        else if (read.isObject() && json::toInt64(read.object().value(QLatin1StringView("id"))) == id)
            reading = Reading{ Reading::State::present, read.object() };
    } catch (const ServerRefusal& refused) {
        if (refused.status() == 404)
            reading.state = Reading::State::gone;
    } catch (const std::exception&) {
        // Not known.
    }
    co_return reading;
}

namespace {

// The object's enabled state in either dialect (2.11 sends 1 or 0), if it has one.
std::optional<bool> enabledOf(const QJsonObject& object)
{
    const QJsonValue value = object.value(QLatin1StringView("enabled"));
    if (value.isBool())
        return value.toBool();
    if (const std::optional<qint64> number = json::toInt64(value); number && (*number == 0 || *number == 1))
        return *number == 1;
    return std::nullopt;
}

} // namespace

QCoro::Task<ProxyTransport::ChangeOutcome> ProxyStore::commitChange(QString path, QString recordPath, qint64 id,
                                                                    std::optional<bool> enabled, QString goneMessage,
                                                                    bool readFirst)
{
    using ProxyTransport::ChangeOutcome;
    using Result = ChangeOutcome::Result;
    const std::weak_ptr<const bool> self = m_lifetime;
    const bool deleting = !enabled;
    if (readFirst) {
        const Reading before = co_await readBack(recordPath, id);
        if (self.expired())
            co_return ChangeOutcome{};
        if (before.state == Reading::State::gone) {
            setError(goneMessage);
            co_return ChangeOutcome{ Result::gone, false };
        }
        if (const std::optional<bool> held = enabledOf(before.object); held && enabled && *held == *enabled)
            co_return ChangeOutcome{ Result::refreshed, *held };
    }
    std::optional<ServerRefusal> refusal;
    // Why the server's 2xx answer does not confirm the change, when it does not.
    QString unconfirmed;
    try {
        const QByteArray method = deleting ? QByteArray("DELETE") : QByteArray("POST");
        const QByteArray answer = co_await request(std::move(path), method, std::nullopt, true);
        try {
            // Only the server's own `true` confirms it at once: a captive portal's page also comes with 200.
            json::requireTrue(answer);
        } catch (const std::exception& failure) {
            unconfirmed = failureText(failure);
        }
    } catch (const ServerRefusal& refused) {
        refusal = refused;
    } catch (const std::exception& failure) {
        if (!self.expired())
            setError(failureText(failure));
        co_return ChangeOutcome{};
    }
    if (self.expired())
        co_return ChangeOutcome{};
    if (!refusal && unconfirmed.isEmpty())
        co_return ChangeOutcome{ Result::made, enabled.value_or(false) };

    // A state already held is another client's doing; 2.11 also says so of a host it no longer has.
    const bool alreadyHeld = enabled && refusal && refusal->status() == 400
        && refusal->serverMessage()
            == (*enabled ? QLatin1StringView("Host is already enabled")
                         : QLatin1StringView("Host is already disabled"));
    if (!unconfirmed.isEmpty() || alreadyHeld) {
        // 2.15.1 answers a 404 host's disable with {} and does the work after; what the server holds tells
        // whether it was done. Asking again could meet a state already held, which that server does not survive.
        const Reading reading = co_await readBack(std::move(recordPath), id);
        if (self.expired())
            co_return ChangeOutcome{};
        const std::optional<bool> held = enabledOf(reading.object);
        if (reading.state == Reading::State::gone) {
            if (deleting)
                co_return ChangeOutcome{ Result::made, false };
            setError(goneMessage);
            co_return ChangeOutcome{ Result::gone, false };
        }
        if (reading.state == Reading::State::present && alreadyHeld && held)
            co_return ChangeOutcome{ Result::refreshed, *held };
        if (reading.state == Reading::State::present && !deleting && held == enabled)
            co_return ChangeOutcome{ Result::made, *enabled };
        setError(alreadyHeld ? refusal->message() : unconfirmed);
        co_return ChangeOutcome{};
    }

    const bool gone = co_await isGone(*refusal, std::move(recordPath), id);
    if (self.expired())
        co_return ChangeOutcome{};
    setError(gone ? goneMessage : refusal->message());
    co_return ChangeOutcome{ gone ? Result::gone : Result::failed, false };
}

void ProxyStore::dropGoneHost(const ProxyHost& host)
{
    HostChange change{ HostChange::Kind::Deleted, host };
    if (m_hosts.removeIf([&](const ProxyHost& h) { return h.id == host.id; }) > 0)
        Q_EMIT hostsChanged();
    // A list loading meanwhile may still hold it.
    noteChange(std::move(change));
}

// After an enable, whose answer is a bare `true`: the host as the server has it now says whether nginx took
// its configuration. A failure here leaves the list as it is; the enable itself has succeeded.
QCoro::Task<> ProxyStore::checkNginx(qint64 id)
{
    const std::weak_ptr<const bool> self = m_lifetime;
    ProxyHost current;
    try {
        const QByteArray answer
            = co_await call(QStringLiteral("nginx/proxy-hosts/") + QString::number(id), "GET", std::nullopt);
        current = ProxyHost::fromJson(json::parseObject(answer), KeyForm::SnakeCase);
    } catch (const std::exception&) {
        co_return;
    }
    if (self.expired() || current.id != id)
        co_return;
    // Only nginx's verdict is taken; the rest of the host is as the enable left it.
    auto it = std::find_if(m_hosts.begin(), m_hosts.end(), [id](const ProxyHost& h) { return h.id == id; });
    if (it == m_hosts.end())
        co_return;
    if (it->nginxOnline != current.nginxOnline || it->nginxError != current.nginxError) {
        it->nginxOnline = current.nginxOnline;
        it->nginxError = current.nginxError;
        Q_EMIT hostsChanged();
    }
    if (current.isOffline())
        setMultilineError(nginxRejectedMessage(current.nginxError));
}

QCoro::Task<> ProxyStore::toggleOnServer(ProxyHost host)
{
    using Result = ProxyTransport::ChangeOutcome::Result;
    const std::weak_ptr<const bool> self = m_lifetime;
    const ProxyTransport::ChangeOutcome outcome
        = co_await commitChange(togglePath(host), hostPath(host), host.id, !host.enabled, hostGoneMessage());
    if (self.expired())
        co_return;
    if (outcome.result == Result::gone)
        dropGoneHost(host);
    if (outcome.result != Result::made && outcome.result != Result::refreshed)
        co_return;
    // Looked up again: the list may have changed while the request was in flight. The host takes the state
    // the server holds, so a list reloaded meanwhile is not flipped back.
    HostChange change{ HostChange::Kind::Enabled, host };
    change.host.enabled = outcome.enabled;
    if (std::any_of(m_hosts.cbegin(), m_hosts.cend(), [&](const ProxyHost& h) { return h.id == host.id; })) {
        applyChange(m_hosts, change);
        Q_EMIT hostsChanged();
    }
    noteChange(std::move(change));
    persist();
    // Another client's change is not this one's activity.
    if (outcome.result == Result::refreshed)
        co_return;
    addActivity(toggleTitle(host), host.domain());
    if (!host.enabled)
        co_await checkNginx(host.id);
}

QCoro::Task<> ProxyStore::deleteOnServer(ProxyHost host)
{
    using Result = ProxyTransport::ChangeOutcome::Result;
    const std::weak_ptr<const bool> self = m_lifetime;
    const ProxyTransport::ChangeOutcome outcome
        = co_await commitChange(hostPath(host), hostPath(host), host.id, std::nullopt, hostGoneMessage());
    if (self.expired())
        co_return;
    if (outcome.result == Result::gone)
        dropGoneHost(host);
    if (outcome.result != Result::made)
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
    Login login{ std::move(email), std::move(password), true };
    co_await open(std::move(url), std::move(login), std::nullopt, saveCredentials, saveCredentials);
}

QCoro::Task<> ProxyStore::open(QString url, Login login, std::optional<ProxyTransport::SessionToken> renewed,
                               bool saveLogin, bool keepToken)
{
    const std::weak_ptr<const bool> self = m_lifetime;
    m_connecting = true;
    const auto connectEnds = qScopeGuard([this, self] {
        if (!self.expired())
            m_connecting = false;
    });

    const QString cleaned = cleanAddress(url);
    const std::optional<QUrl> address = parseServerAddress(cleaned);
    if (!address)
        throw ServiceError(tr("Enter a valid server URL, including http:// or https://."));
    // A password in the address would be kept in the settings and shown on the overview, and a query or a
    // fragment would end up in front of every API path.
    if (hasExtraParts(cleaned, *address))
        throw ServiceError(tr("Invalid server URL."));
    const ConnectingScope connecting(*this, address->host());

    const QString previousBaseURL = m_baseURL;
    const QString previousToken = m_token;
    const QDateTime previousRenewAt = m_renewAt;
    // The new session's token is kept only once it has connected; until then nothing is written for it.
    const std::optional<QString> previousKeptAccount = std::exchange(m_keptTokenAccount, std::nullopt);
    setBaseURL(apiBase(cleaned));

    QList<ProxyHost> hosts;
    QList<ProxyCertificate> certificates;
    std::optional<QCoro::Task<ProxyKinds::Loaded>> others;
    try {
        // Each step checks that the store is still there before it reads the store again.
        ProxyTransport::SessionToken session;
        if (renewed) {
            session = std::move(*renewed);
        } else {
            QJsonObject credentials;
            credentials.insert(QLatin1StringView("identity"), login.email);
            credentials.insert(QLatin1StringView("secret"), login.password);
            QByteArray answer;
            try {
                answer = co_await request(QStringLiteral("tokens"), "POST", credentials, false);
            } catch (const ServerRefusal& refused) {
                if (!login.typed || !refused.refusesSession() || refused.serverMessage().isEmpty())
                    throw;
                throw ServerRefusal(refused.serverMessage(), refused.status(), true, refused.serverMessage());
            }
            if (self.expired())
                co_return;
            QJsonObject signedIn = json::parseObject(answer);
            // An account with a second factor answers with a challenge, which the code the user gives turns into
            // the token.
            if (signedIn.value(QLatin1StringView("requires_2fa")) == QJsonValue(true)) {
                const QString challenge = json::requireString(signedIn, QLatin1StringView("challenge_token"));
                signedIn = co_await secondFactor(challenge, login.email);
                if (self.expired())
                    co_return;
            }
            session = ProxyTransport::readSessionToken(signedIn);
        }
        adoptToken(session);
        others.emplace(m_kinds->load());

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
        if (keepToken) {
            m_keptTokenAccount = login.email;
            if (session.expires.isValid()) {
                ProxySessionToken kept{ m_baseURL, login.email, session.token, session.expires };
                QFuture<void> written = writeKeptToken(std::move(kept));
                co_await written;
            }
        }
    } catch (...) {
        if (!self.expired()) {
            m_token = previousToken;
            m_renewAt = previousRenewAt;
            m_keptTokenAccount = previousKeptAccount;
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
    writeSetting(serverURLKey, m_baseURL);
    m_activity = { ActivityEntry::make(tr("Connected to server"), m_serverName) };
    Q_EMIT activityChanged();
    if (others) {
        ProxyKinds::Loaded loaded = co_await std::move(*others);
        if (self.expired())
            co_return;
        noteKindFailures(m_kinds->apply(std::move(loaded), true, m_error));
    }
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
            setError(restoreMessage(failureText(failure)));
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
    const QString cleaned = cleanAddress(saved->url);
    const std::optional<QUrl> address = parseServerAddress(cleaned);
    // From the token's renewal on, which already asks the server.
    const ConnectingScope connecting(*this, address ? address->host() : cleaned);
    try {
        // A saved token that the server still takes spares the sign-in; renewing it is also what proves it
        // good. One it refuses leaves the sign-in with the saved login, as without a token.
        std::optional<ProxyTransport::SessionToken> renewed;
        // Only to an address a connect takes: the token goes nowhere a login would not.
        if (token && address && !hasExtraParts(cleaned, *address)) {
            const TokenRenewal renewal
                = co_await renewToken(apiBase(cleaned), token->token, m_session, m_requestTimeout);
            renewed = renewal.renewed;
            if (self.expired())
                co_return;
        }
        Login login{ saved->email, saved->password };
        co_await open(saved->url, std::move(login), std::move(renewed), false, true);
    } catch (const TwoFactorCancelled&) {
        // The user chose not to give the code: the demo workspace stays, without a word.
    } catch (const std::exception& failure) {
        if (!self.expired())
            setError(restoreMessage(failureText(failure)));
    }
}

QCoro::Task<> ProxyStore::forgetCredentials()
{
    const std::weak_ptr<const bool> self = m_lifetime;
    // No token of this session is written from now on, and one being written is waited for: the token removed
    // stays removed.
    const std::optional<QString> keptAccount = std::exchange(m_keptTokenAccount, std::nullopt);
    QFuture<void> writing = m_tokenWrite;
    co_await writing;
    try {
        // The token first: when that fails, the login and its token both stay, as before the forget.
        co_await CredentialStore::remove(QString(CredentialStore::proxyTokenAccount));
        co_await CredentialStore::remove(QString(CredentialStore::proxyAccount));
    } catch (...) {
        if (!self.expired() && !m_keptTokenAccount)
            m_keptTokenAccount = keptAccount;
        throw;
    }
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
    QCoro::Task<ProxyKinds::Loaded> others = m_kinds->load(true);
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
            setError(failureText(failure));
    }
    if (self.expired())
        co_return;
    ProxyKinds::Loaded loaded = co_await std::move(others);
    if (!self.expired())
        noteKindFailures(m_kinds->apply(std::move(loaded), false, m_error));
}

void ProxyStore::noteKindFailures(const QString& failures)
{
    if (!failures.isEmpty())
        setError(m_error.isEmpty() ? failures : m_error + u' ' + failures);
}

// ---- Two-factor login -----------------------------------------------------------------------------------

// What the waiting connect awaits: the answer to the prompt. A Qt signal would resume it through the event
// loop, which a store being destroyed no longer runs for it.
struct ProxyStore::TwoFactorAnswer
{
    ProxyStore* store;
    bool await_ready() const noexcept { return store->m_twoFactorAnswer.has_value(); }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { store->m_twoFactorWaiter = waiter; }
    void await_resume() const noexcept { }
};

void ProxyStore::answerTwoFactor(std::optional<QString> code)
{
    if (!m_twoFactor || m_twoFactorAnswer)
        return;
    m_twoFactorAnswer.emplace(std::move(code));
    if (const std::coroutine_handle<> waiter = std::exchange(m_twoFactorWaiter, {}))
        waiter.resume();
}

void ProxyStore::submitTwoFactorCode(const QString& code)
{
    answerTwoFactor(code);
}

void ProxyStore::cancelTwoFactor()
{
    answerTwoFactor(std::nullopt);
}

QCoro::Task<QJsonObject> ProxyStore::secondFactor(QString challenge, QString account)
{
    const std::weak_ptr<const bool> self = m_lifetime;
    QString problem;
    for (;;) {
        m_twoFactorAnswer.reset();
        m_twoFactor = TwoFactorPrompt{ account, problem };
        Q_EMIT twoFactorChanged();
        // The answer may have come while the prompt was being shown. (A named awaiter: g++ 12 mishandles a
        // braced temporary in co_await.)
        TwoFactorAnswer answer{ this };
        co_await answer;
        if (self.expired())
            throw TwoFactorCancelled(cancelledMessage());
        const std::optional<QString> code = m_twoFactorAnswer ? *m_twoFactorAnswer : std::nullopt;
        m_twoFactorAnswer.reset();
        m_twoFactor.reset();
        Q_EMIT twoFactorChanged();
        if (!code)
            throw TwoFactorCancelled(tr("The two-factor login was cancelled."));

        QJsonObject body;
        body.insert(QLatin1StringView("challenge_token"), challenge);
        body.insert(QLatin1StringView("code"), code->trimmed());
        std::optional<ServerRefusal> refusal;
        try {
            const QByteArray answer = co_await request(QStringLiteral("tokens/2fa"), "POST", body, false);
            co_return json::parseObject(answer);
        } catch (const ServerRefusal& refused) {
            // An expired challenge ends the login; a wrong code may be given again.
            if (refused.refusesSession())
                throw;
            refusal = refused;
        }
        if (self.expired())
            throw *refusal;
        problem = refusal->message();
    }
}

// ---- Transport ------------------------------------------------------------------------------------------

template <typename T> QCoro::Task<QList<T>> ProxyStore::fetch(QString path)
{
    QByteArray bytes = co_await call(std::move(path), "GET", std::nullopt, true);
    co_return co_await ProxyTransport::decodeOnWorker(
        std::move(bytes), [](const QByteArray& plain) { return T::listFromJson(plain, KeyForm::SnakeCase); });
}

QCoro::Task<QByteArray> ProxyStore::request(QString path, QByteArray method, std::optional<QJsonObject> body,
                                            bool authenticated)
{
    if (authenticated)
        return call(std::move(path), std::move(method), std::move(body));
    // A plain call, not a coroutine: the transport's task takes its own copies of the address and session.
    return ProxyTransport::request(std::move(path), std::move(method), std::move(body), m_baseURL, std::nullopt,
                                   m_session, m_requestTimeout);
}

void ProxyStore::adoptToken(const ProxyTransport::SessionToken& session)
{
    m_token = session.token;
    m_renewAt = renewalTime(session.expires);
    if (m_keptTokenAccount && session.expires.isValid()) {
        ProxySessionToken kept{ m_baseURL, *m_keptTokenAccount, session.token, session.expires };
        writeKeptToken(std::move(kept));
    }
}

QFuture<void> ProxyStore::writeKeptToken(ProxySessionToken token)
{
    QPromise<void> done;
    done.start();
    QFuture<void> written = done.future();
    // Detached: the write goes on by itself, and touches nothing of the store.
    [[maybe_unused]] auto detached
        = keepSessionTokenAfter(std::exchange(m_tokenWrite, written), std::move(token), std::move(done));
    return written;
}

QCoro::Task<QByteArray> ProxyStore::call(QString path, QByteArray method, std::optional<QJsonObject> body, bool list)
{
    std::optional<ProxyTransport::Payload> payload;
    if (body)
        payload = ProxyTransport::Payload{ QJsonDocument(*body).toJson(QJsonDocument::Compact),
                                           QByteArrayLiteral("application/json") };
    // A plain call, not a coroutine: callWith() takes its own copies.
    return callWith(std::move(path), std::move(method), std::move(payload), m_requestTimeout, true, list);
}

QCoro::Task<QByteArray> ProxyStore::callWith(QString path, QByteArray method,
                                             std::optional<ProxyTransport::Payload> body,
                                             std::chrono::milliseconds timeout, bool followRedirects, bool list)
{
    const std::weak_ptr<const bool> self = m_lifetime;
    const std::shared_ptr<HttpSession> session = m_session;
    const QString base = m_baseURL;
    // A connect's own requests use the login it has just made and nothing else.
    const bool upkeep = !m_connecting && !m_isDemo;
    if (upkeep) {
        co_await renewIfDue();
        if (self.expired())
            throw ServiceError(cancelledMessage());
    }
    QString token = m_token;
    for (int attempt = 0;; ++attempt) {
        std::optional<ServerRefusal> refusal;
        std::optional<UnconfirmedChange> unconfirmed;
        try {
            const std::optional<QString> bearer = token;
            QByteArray answer = co_await ProxyTransport::send(
                path, method, body, base, bearer, session, timeout, followRedirects,
                list ? ProxyTransport::maxListBytes : ProxyTransport::maxResponseBytes, list);
            co_return answer;
        } catch (const ServerRefusal& refused) {
            refusal = refused;
        } catch (const UnconfirmedChange& lost) {
            unconfirmed = lost;
        }
        if (unconfirmed) {
            // Whether the server made the change shows only in what it holds now, which the lists then show.
            if (upkeep && !self.expired())
                co_await refresh();
            throw *unconfirmed;
        }
        if (!upkeep || self.expired())
            throw *refusal;
        bool sessionGone = refusal->refusesSession();
        // A token the server cannot read (signed with the key of a server since reinstalled) is answered with 500,
        // as any internal error: whether the token still holds tells the two apart.
        if (!sessionGone && refusal->status() == 500) {
            const bool holds = co_await askOnce(SessionQuestion::tokenHolds, base, token);
            if (self.expired())
                throw *refusal;
            sessionGone = !holds;
        }
        if (!sessionGone)
            throw *refusal;
        // A refused token means the server did nothing, so the request is safe to repeat: once, never twice.
        if (attempt > 0)
            throw ProxyTransport::sessionRefusal(refusal->status());
        const bool signedIn = co_await askOnce(SessionQuestion::signInAgain, base, token);
        if (self.expired() || !signedIn)
            throw ProxyTransport::sessionRefusal(refusal->status());
        token = m_token;
    }
}

QCoro::Task<bool> ProxyStore::askOnce(SessionQuestion question, QString base, QString token)
{
    const std::weak_ptr<const bool> self = m_lifetime;
    std::optional<PendingAnswer>& pending = m_pendingAnswers[static_cast<int>(question)];
    if (pending && pending->base == base && pending->token == token) {
        QFuture<bool> answer = pending->answer;
        const bool result = co_await answer;
        co_return result;
    }
    QPromise<bool> promise;
    promise.start();
    pending = PendingAnswer{ base, token, promise.future() };
    bool result = false;
    switch (question) {
    case SessionQuestion::renewal:
        result = co_await renew(base, token);
        break;
    case SessionQuestion::tokenHolds:
        result = co_await tokenHolds(base, token);
        break;
    case SessionQuestion::signInAgain:
        result = co_await signInAgain(base, token);
        break;
    }
    // An answer that stays true of the token is kept for the requests whose refusal comes in later (under load
    // the lists of a refresh come back far apart): a token found not to hold never holds again, and a token
    // already replaced by signing in again needs no second sign-in. Any other answer may change and is asked
    // again next time.
    const bool lasting
        = (question == SessionQuestion::tokenHolds && !result) || (question == SessionQuestion::signInAgain && result);
    if (!self.expired() && !lasting) {
        std::optional<PendingAnswer>& mine = m_pendingAnswers[static_cast<int>(question)];
        if (mine && mine->base == base && mine->token == token)
            mine.reset();
    }
    // The waiting requests resume from the event loop and look for themselves whether the store is still there.
    promise.addResult(result);
    promise.finish();
    co_return result;
}

QCoro::Task<> ProxyStore::renewIfDue()
{
    if (!m_renewAt.isValid() || QDateTime::currentDateTimeUtc() < m_renewAt)
        co_return;
    const QString base = m_baseURL;
    const QString token = m_token;
    co_await askOnce(SessionQuestion::renewal, base, token);
}

QCoro::Task<bool> ProxyStore::renew(QString base, QString token)
{
    const std::weak_ptr<const bool> self = m_lifetime;
    // As the server's own UI does: a valid token buys a fresh one. A failure changes nothing; if the token is
    // gone, the request that follows finds out.
    TokenRenewal renewal;
    try {
        renewal = co_await renewToken(base, token, m_session, m_requestTimeout);
    } catch (const std::exception&) {
    }
    if (self.expired() || m_baseURL != base || m_token != token)
        co_return false;
    // A server that renews nothing is not asked again; a refused session is then signed in again instead.
    if (renewal.renewed) {
        adoptToken(*renewal.renewed);
        co_return true;
    }
    m_renewAt = QDateTime();
    co_return false;
}

QCoro::Task<bool> ProxyStore::tokenHolds(QString base, QString token)
{
    const std::weak_ptr<const bool> self = m_lifetime;
    TokenRenewal renewal;
    try {
        renewal = co_await renewToken(base, token, m_session, m_requestTimeout);
    } catch (const std::exception&) {
        // The server could not be asked: the 500 stands as it is.
        co_return true;
    }
    if (renewal.refused)
        co_return false;
    if (!self.expired() && m_baseURL == base && m_token == token && renewal.renewed)
        adoptToken(*renewal.renewed);
    co_return true;
}

QCoro::Task<bool> ProxyStore::signInAgain(QString base, QString refusedToken)
{
    const std::weak_ptr<const bool> self = m_lifetime;
    // Another request has signed in again meanwhile: its token serves this one too.
    if (m_baseURL == base && m_token != refusedToken)
        co_return true;
    std::optional<ProxyCredentials> saved;
    try {
        saved = co_await CredentialStore::loadProxy();
    } catch (const std::exception&) {
        co_return false;
    }
    if (self.expired() || !saved || saved->url != base || m_baseURL != base)
        co_return false;
    QJsonObject credentials;
    credentials.insert(QLatin1StringView("identity"), saved->email);
    credentials.insert(QLatin1StringView("secret"), saved->password);
    std::optional<ProxyTransport::SessionToken> login;
    try {
        const QByteArray method = QByteArrayLiteral("POST");
        const QByteArray answer = co_await ProxyTransport::request(QStringLiteral("tokens"), method, credentials, base,
                                                                   std::nullopt, m_session, m_requestTimeout);
        login = ProxyTransport::readSessionToken(answer);
    } catch (const std::exception&) {
        co_return false;
    }
    // An account with a second factor cannot sign in unseen (its answer holds no token): the user reconnects in
    // the sheet.
    if (self.expired() || m_baseURL != base)
        co_return false;
    // The session is the saved login's now, and its token goes beside it.
    m_keptTokenAccount = saved->email;
    adoptToken(*login);
    co_return true;
}

} // namespace norvane
