#include "unifi/unifistore.h"

#include "common/serviceerror.h"
#include "common/settings.h"
#include "credentials/credentialstore.h"
#include "unifi/unifisession.h"
#include "unifi/unifitransport.h"

#include <QCoreApplication>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <exception>

namespace norvane {

namespace {

const QString demoRecordsKey = QStringLiteral("demoDNSRecords");
const QString gatewayURLKey = QStringLiteral("unifiGatewayURL");
const QString apiPathKey = QStringLiteral("unifiAPIPath");

QString busyMessage()
{
    return QCoreApplication::translate("norvane::UniFiStore", "Wait for the current request to finish.");
}

QString notConnectedMessage()
{
    return QCoreApplication::translate("norvane::UniFiStore", "Connect to a UniFi gateway first.");
}

QString restoreFailureMessage(const QString& reason)
{
    //: %1 says why, a sentence of its own.
    return QCoreApplication::translate("norvane::UniFiStore", "Could not restore the UniFi connection. %1").arg(reason);
}

QString describe(const std::exception_ptr& failure)
{
    return failureText(failure, QCoreApplication::translate("norvane::UniFiStore", "An unknown error occurred."));
}

QString policiesPath(const QString& siteID)
{
    return QStringLiteral("sites/") + UniFiTransport::pathSegment(siteID) + QStringLiteral("/dns/policies");
}

QString recordGoneMessage()
{
    return QCoreApplication::translate("norvane::UniFiStore", "This record no longer exists on the gateway.");
}

bool isNotFound(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const UniFiTransport::GatewayRefusal& refusal) {
        return refusal.status() == 404;
    } catch (...) {
        return false;
    }
}

// After a 404 for one policy: whether the site's list still answers, so that it is the policy alone that is gone
// (deleted elsewhere) and not the site or the endpoint.
QCoro::Task<bool> siteStillAnswers(QString siteID, QString base, QString key, std::shared_ptr<UniFiSession> session,
                                   std::chrono::milliseconds timeout)
{
    const QString path = policiesPath(siteID) + QStringLiteral("?offset=0&limit=1");
    const QByteArray method = QByteArrayLiteral("GET");
    bool answers = true;
    try {
        co_await UniFiTransport::request(path, method, std::nullopt, base, key, session, timeout);
    } catch (...) {
        answers = false;
    }
    co_return answers;
}

// A created record whose answer leaves out what the record is (observed: a 201 body cut off after "domain").
bool isIncomplete(const DNSRecord& record)
{
    return !record.kind() || !record.domain || !record.target() || record.problem();
}

// A new random UUID in upper case, never one a demo record already has (a stored list may hold any text).
QString newDemoId(const QList<DNSRecord>& records)
{
    for (;;) {
        QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        if (std::none_of(records.cbegin(), records.cend(), [&](const DNSRecord& r) { return r.id == id; }))
            return id;
    }
}

// The body of a record sent back as the gateway has it; empty when it is outside the gateway's limits.
QByteArray unchangedBody(const DNSRecord& stored)
{
    try {
        return stored.payload(stored);
    } catch (const ServiceError&) {
        return QByteArray();
    }
}

// Replaces the first record with the same id in place, or appends a new one.
void upsert(QList<DNSRecord>& records, const DNSRecord& record)
{
    for (DNSRecord& existing : records) {
        if (existing.id == record.id) {
            existing = record;
            return;
        }
    }
    records.append(record);
}

// The gateway stores one A, AAAA, CNAME or forward-domain policy per name; MX, TXT and SRV may repeat
// with different values.
void checkDuplicates(const QList<DNSRecord>& records, const DNSRecord& record)
{
    const std::optional<DNSRecordKind> kind = record.kind();
    const QString name = record.domainName();
    for (const DNSRecord& other : records) {
        if (other.id == record.id || other.kind() != kind)
            continue;
        if (other.domainName().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        switch (*kind) {
        case DNSRecordKind::a:
        case DNSRecordKind::aaaa:
        case DNSRecordKind::cname:
        case DNSRecordKind::forwardDomain:
            //: %1 is the record type, such as A, CNAME or Forward.
            throw ServiceError(
                QCoreApplication::translate("norvane::UniFiStore",
                                            "A %1 record already exists for this domain in the selected site.")
                    .arg(record.recordType()));
        case DNSRecordKind::mx:
        case DNSRecordKind::txt:
        case DNSRecordKind::srv:
            if (other.value() == record.value())
                //: %1 is the record type, such as MX, TXT or SRV.
                throw ServiceError(
                    QCoreApplication::translate("norvane::UniFiStore",
                                                "An identical %1 record already exists in the selected site.")
                        .arg(record.recordType()));
            break;
        }
    }
}

} // namespace

UniFiStore::UniFiStore(QSettings* defaults, QObject* parent)
    : Store(defaults, parent)
    , m_sites(UniFiSite::examples())
    , m_selectedSiteID(QStringLiteral("demo"))
    , m_records(DNSRecord::examples())
{
    if (!defaults)
        return;
    const QVariant url = defaults->value(gatewayURLKey);
    if (url.typeId() == QMetaType::QString)
        m_gatewayURL = url.toString();
    const QString path = defaults->value(apiPathKey).toString();
    if (path == UniFiSession::consolePath || path == UniFiSession::directPath)
        m_apiPath = path;
    const QVariant stored = defaults->value(demoRecordsKey);
    noteDemoRead(demoRecordsKey, stored);
    m_records = readDemoRecords(stored);
}

QList<DNSRecord> UniFiStore::readDemoRecords(const QVariant& stored)
{
    QList<DNSRecord> records;
    //: %1 is the path of the copy.
    const QString message = tr("Your saved DNS records could not be read; a copy was kept in %1.");
    if (!readDemoList(demoRecordsKey, stored, message,
                      [&records](const QJsonObject& entry) { records.append(DNSRecord::fromJson(entry)); }))
        return DNSRecord::examples();
    return records;
}

bool UniFiStore::reloadIfChangedElsewhere()
{
    const std::optional<QVariant> changed = demoChangedElsewhere(demoRecordsKey);
    if (!changed)
        return false;
    m_records = readDemoRecords(*changed);
    Q_EMIT recordsChanged();
    return true;
}

QString UniFiStore::changedElsewhereMessage()
{
    return tr("Another Norvane changed the saved DNS records; they have been reloaded. Make your change again.");
}

UniFiStore::~UniFiStore()
{
    endOperations();
}

QString UniFiStore::connectionLabel() const
{
    if (m_isDemo)
        return tr("Demo Gateway");
    const QUrl url(m_gatewayURL, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return tr("UniFi Gateway");
    return url.host();
}

void UniFiStore::setRateLimitWait(int seconds)
{
    //: The status area, while a request waits out the gateway's rate limit before it is repeated.
    QString note = seconds > 0 ? tr("UniFi is limiting requests. Trying again in %n seconds\u2026", nullptr, seconds)
                               : QString();
    if (note == m_rateLimitNote)
        return;
    m_rateLimitNote = std::move(note);
    Q_EMIT rateLimitNoteChanged();
}

void UniFiStore::dropRecord(const QString& id)
{
    if (m_records.removeIf([&](const DNSRecord& r) { return r.id == id; }) > 0)
        Q_EMIT recordsChanged();
}

void UniFiStore::persist()
{
    if (isDemo())
        writeDemo(demoRecordsKey, DNSRecord::listToJson(m_records));
}

QCoro::Task<> UniFiStore::connect(QString url, QString key, bool allowUntrusted, bool saveCredentials,
                                  QString trustedFingerprint)
{
    if (m_isBusy)
        throw ServiceError(busyMessage());
    m_didRestoreCredentials = true;

    const QString address = url.trimmed();
    const QUrl parsed(address, QUrl::StrictMode);
    // QUrl lower-cases the scheme, so the text itself must begin with the lower-case form.
    // An empty user ("https://@host") leaves no user info in QUrl, so the typed authority is checked too.
    const bool typedUserInfo = address.section(u'/', 2, 2).contains(u'@');
    const bool acceptable = parsed.isValid() && address.startsWith(QLatin1StringView("https:"))
        && parsed.scheme() == QLatin1StringView("https") && !parsed.host().isEmpty() && parsed.userInfo().isEmpty()
        && !typedUserInfo && !parsed.hasQuery() && !parsed.hasFragment()
        && (parsed.path().isEmpty() || parsed.path() == QLatin1StringView("/"));
    if (!acceptable)
        throw ServiceError(tr("Enter the gateway HTTPS address, such as https://192.168.1.1, without an API path."));
    const QString apiKey = key.trimmed();
    if (apiKey.isEmpty())
        throw ServiceError(tr("Enter your UniFi Network API key."));

    const BusyScope busy = holdBusy();
    const ConnectingScope connecting(*this, parsed.host());
    QString base = parsed.toString(QUrl::FullyEncoded);
    while (base.endsWith(u'/'))
        base.chop(1);
    while (base.startsWith(u'/'))
        base.remove(0, 1);
    const QString host = parsed.host();
    const auto timeout = m_requestTimeout;
    auto session
        = std::make_shared<UniFiSession>(host, allowUntrusted, allowUntrusted ? trustedFingerprint : QString());
    endWithStore(session);
    QObject::connect(session.get(), &UniFiSession::rateLimited, this, &UniFiStore::setRateLimitWait);
    // The path this gateway answered on last time is asked first; another gateway starts with a console's.
    const bool sameGateway = base == m_gatewayURL && !m_apiPath.isEmpty();
    session->setApiPath(sameGateway ? m_apiPath : QString(UniFiSession::consolePath));
    const std::weak_ptr<const bool> self = m_lifetime;

    // Arguments of the awaited calls are named locals: g++ 12 destroys a braced temporary inside a co_await
    // expression twice.
    QList<UniFiSite> sites;
    QList<DNSRecord> records;
    std::exception_ptr failure;
    try {
        const QString sitesPath = QStringLiteral("sites");
        bool notFound = false;
        try {
            sites = co_await UniFiTransport::pages<UniFiSite>(sitesPath, base, apiKey, session, timeout);
        } catch (const UniFiTransport::GatewayRefusal& refusal) {
            if (refusal.status() != 404)
                throw;
            notFound = true;
        }
        // A self-hosted Network Application serves the API without the console's /proxy/network in front.
        if (notFound) {
            const bool wasConsole = session->apiPath() == UniFiSession::consolePath;
            session->setApiPath(wasConsole ? QString(UniFiSession::directPath) : QString(UniFiSession::consolePath));
            sites = co_await UniFiTransport::pages<UniFiSite>(sitesPath, base, apiKey, session, timeout);
        }
        if (sites.isEmpty())
            throw ServiceError(tr("This API key has no accessible sites."));
        const QString recordsPath = policiesPath(sites.first().id);
        records = co_await UniFiTransport::pages<DNSRecord>(recordsPath, base, apiKey, session, timeout);
        if (saveCredentials) {
            UniFiCredentials credentials;
            credentials.url = base;
            credentials.apiKey = apiKey;
            credentials.allowUntrusted = allowUntrusted;
            credentials.certificateSHA256 = session->acceptedFingerprint();
            co_await CredentialStore::save(credentials);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure || self.expired()) {
        session->cancel();
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }

    // The switch happens in one piece, without suspending, so no observer sees a half-connected store.
    if (m_session)
        m_session->cancel();
    const bool wasDemo = m_isDemo;
    m_session = std::move(session);
    m_gatewayURL = base;
    m_apiKey = apiKey;
    m_sites = sites;
    m_selectedSiteID = sites.first().id;
    m_records = records;
    m_isDemo = false;
    m_lastSynced = QDateTime::currentDateTime();
    const bool hadError = !m_error.isEmpty();
    m_error.clear();
    m_activity.prepend(ActivityEntry::make(tr("Connected to UniFi"), host));

    Q_EMIT sitesChanged();
    Q_EMIT selectedSiteIDChanged();
    Q_EMIT recordsChanged();
    if (wasDemo)
        Q_EMIT isDemoChanged();
    Q_EMIT gatewayURLChanged();
    Q_EMIT lastSyncedChanged();
    if (hadError)
        Q_EMIT errorChanged();
    Q_EMIT activityChanged();
    Q_EMIT connectionLabelChanged();
    writeSetting(gatewayURLKey, base);
    if (m_apiPath != m_session->apiPath()) {
        m_apiPath = m_session->apiPath();
        writeSetting(apiPathKey, m_apiPath);
    }
}

QCoro::Task<> UniFiStore::restoreConnection()
{
    if (m_didRestoreCredentials || m_isBusy || !m_isDemo)
        co_return;
    m_didRestoreCredentials = true;
    const std::weak_ptr<const bool> self = m_lifetime;

    std::optional<UniFiCredentials> saved;
    std::exception_ptr failure;
    try {
        saved = co_await CredentialStore::loadUniFi();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self.expired())
        co_return;
    if (failure) {
        setError(restoreFailureMessage(describe(failure)));
        co_return;
    }
    // Nothing saved, or the user connected while the keychain answered: that connection stands.
    if (!saved || m_isBusy || !m_isDemo)
        co_return;

    try {
        co_await connect(saved->url, saved->apiKey, saved->allowUntrusted, false, saved->certificateSHA256);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self.expired())
        co_return;
    if (failure) {
        setError(restoreFailureMessage(describe(failure)));
        co_return;
    }
    // A login saved before its certificate was kept with it takes the one it just connected with.
    if (!saved->allowUntrusted || !saved->certificateSHA256.isEmpty() || !m_session
        || m_session->acceptedFingerprint().isEmpty())
        co_return;
    UniFiCredentials pinned = *saved;
    pinned.certificateSHA256 = m_session->acceptedFingerprint();
    try {
        co_await CredentialStore::save(pinned);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self.expired() && failure)
        setError(describe(failure));
}

QCoro::Task<> UniFiStore::loadSite(QString siteID)
{
    if (m_isBusy)
        co_return;
    const bool known
        = std::any_of(m_sites.cbegin(), m_sites.cend(), [&](const UniFiSite& site) { return site.id == siteID; });
    if (!known)
        co_return;
    const BusyScope busy = holdBusy();

    if (m_isDemo || !m_session) {
        // The demo workspace has one record list for its one site.
        const bool selectionChanged = m_selectedSiteID != siteID;
        m_selectedSiteID = siteID;
        m_lastSynced = QDateTime::currentDateTime();
        if (selectionChanged)
            Q_EMIT selectedSiteIDChanged();
        Q_EMIT lastSyncedChanged();
        setError(QString());
        co_return;
    }

    const std::weak_ptr<const bool> self = m_lifetime;
    QList<DNSRecord> records;
    std::exception_ptr failure;
    try {
        const QString path = policiesPath(siteID);
        records = co_await UniFiTransport::pages<DNSRecord>(path, m_gatewayURL, m_apiKey, m_session, m_requestTimeout);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self.expired())
        co_return;
    if (failure) {
        setError(describe(failure));
    } else {
        m_records = records;
        const bool selectionChanged = m_selectedSiteID != siteID;
        m_selectedSiteID = siteID;
        m_lastSynced = QDateTime::currentDateTime();
        Q_EMIT recordsChanged();
        if (selectionChanged)
            Q_EMIT selectedSiteIDChanged();
        Q_EMIT lastSyncedChanged();
        setError(QString());
    }
}

// After a change whose answer was lost: the records as the gateway holds them now, whether it made the change
// or not. A failure here leaves the list as it was; the lost answer is what the user is told.
QCoro::Task<> UniFiStore::reloadRecords()
{
    const std::weak_ptr<const bool> self = m_lifetime;
    QList<DNSRecord> records;
    try {
        const QString path = policiesPath(m_selectedSiteID);
        records = co_await UniFiTransport::pages<DNSRecord>(path, m_gatewayURL, m_apiKey, m_session, m_requestTimeout);
    } catch (...) {
        co_return;
    }
    if (self.expired())
        co_return;
    m_records = std::move(records);
    m_lastSynced = QDateTime::currentDateTime();
    Q_EMIT recordsChanged();
    Q_EMIT lastSyncedChanged();
}

QCoro::Task<> UniFiStore::save(DNSRecord record, bool isNew)
{
    if (m_isBusy)
        throw ServiceError(busyMessage());
    // Checked against the records as the other process left them, in the editor that stays open.
    if (m_isDemo && reloadIfChangedElsewhere())
        throw ServiceError(changedElsewhereMessage());
    // An update is checked against the record as the gateway sent it: what the user left alone goes back as
    // it came. With nothing changed there is nothing to send.
    const DNSRecord* original = nullptr;
    if (!isNew) {
        const auto it
            = std::find_if(m_records.cbegin(), m_records.cend(), [&](const DNSRecord& r) { return r.id == record.id; });
        if (it != m_records.cend())
            original = &*it;
    }
    const QByteArray body = original ? record.payload(*original) : record.payload();
    if (original && body == unchangedBody(*original))
        co_return;
    checkDuplicates(m_records, record);
    const BusyScope busy = holdBusy();

    if (m_isDemo) {
        if (isNew)
            record.id = newDemoId(m_records);
        upsert(m_records, record);
        Q_EMIT recordsChanged();
        addActivity(isNew ? tr("DNS record created") : tr("DNS record updated"), record.domainName());
        persist();
        co_return;
    }

    if (!m_session)
        throw ServiceError(notConnectedMessage());
    QString path = policiesPath(m_selectedSiteID);
    if (!isNew)
        path += u'/' + UniFiTransport::pathSegment(record.id);

    const std::weak_ptr<const bool> self = m_lifetime;
    const QString siteID = m_selectedSiteID;
    const QString base = m_gatewayURL;
    const QString apiKey = m_apiKey;
    const std::shared_ptr<UniFiSession> session = m_session;
    const auto timeout = m_requestTimeout;
    DNSRecord stored;
    std::exception_ptr failure;
    bool unconfirmed = false;
    try {
        const QByteArray method = isNew ? QByteArrayLiteral("POST") : QByteArrayLiteral("PUT");
        const QByteArray answer = co_await UniFiTransport::request(path, method, body, base, apiKey, session, timeout);
        stored = DNSRecord::fromJson(json::parseObject(answer));
    } catch (const UnconfirmedChange&) {
        failure = std::current_exception();
        unconfirmed = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // The record is created whatever its answer leaves out; it is read back once for the list to show it.
    if (!failure && isNew && isIncomplete(stored)) {
        try {
            const QString recordPath = policiesPath(siteID) + u'/' + UniFiTransport::pathSegment(stored.id);
            const QByteArray method = QByteArrayLiteral("GET");
            const QByteArray answer
                = co_await UniFiTransport::request(recordPath, method, std::nullopt, base, apiKey, session, timeout);
            stored = DNSRecord::fromJson(json::parseObject(answer));
        } catch (...) {
            // The list shows the create's own answer.
        }
    }
    // co_await stays out of && and ?: (g++ 12).
    bool gone = false;
    if (failure && !isNew && isNotFound(failure))
        gone = co_await siteStillAnswers(siteID, base, apiKey, session, timeout);
    if (unconfirmed && !self.expired())
        co_await reloadRecords();
    if (self.expired()) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    if (gone) {
        dropRecord(record.id);
        throw ServiceError(recordGoneMessage());
    }
    if (failure)
        std::rethrow_exception(failure);
    upsert(m_records, stored);
    Q_EMIT recordsChanged();
    addActivity(isNew ? tr("DNS record created") : tr("DNS record updated"), stored.domainName());
    persist();
}

QCoro::Task<> UniFiStore::deleteRecord(DNSRecord record)
{
    if (m_isBusy)
        co_return;
    const BusyScope busy = holdBusy();

    const auto removeRecord = [this, &record] {
        m_records.removeIf([&](const DNSRecord& r) { return r.id == record.id; });
        Q_EMIT recordsChanged();
        addActivity(tr("DNS record deleted"), record.domainName());
        persist();
    };

    if (m_isDemo) {
        if (reloadIfChangedElsewhere())
            setError(changedElsewhereMessage());
        else
            removeRecord();
        co_return;
    }
    if (!m_session) {
        setError(notConnectedMessage());
        co_return;
    }

    const std::weak_ptr<const bool> self = m_lifetime;
    const QString siteID = m_selectedSiteID;
    const QString base = m_gatewayURL;
    const QString apiKey = m_apiKey;
    const std::shared_ptr<UniFiSession> session = m_session;
    const auto timeout = m_requestTimeout;
    std::exception_ptr failure;
    bool unconfirmed = false;
    try {
        const QString path = policiesPath(siteID) + u'/' + UniFiTransport::pathSegment(record.id);
        const QByteArray method = QByteArrayLiteral("DELETE");
        co_await UniFiTransport::request(path, method, std::nullopt, base, apiKey, session, timeout);
    } catch (const UnconfirmedChange&) {
        failure = std::current_exception();
        unconfirmed = true;
    } catch (...) {
        failure = std::current_exception();
    }
    bool gone = false;
    if (failure && isNotFound(failure))
        gone = co_await siteStillAnswers(siteID, base, apiKey, session, timeout);
    if (unconfirmed && !self.expired())
        co_await reloadRecords();
    if (self.expired())
        co_return;
    if (gone) {
        dropRecord(record.id);
        setError(recordGoneMessage());
    } else if (failure) {
        setError(describe(failure));
    } else {
        removeRecord();
    }
}

QCoro::Task<> UniFiStore::forgetCredentials()
{
    const std::weak_ptr<const bool> self = m_lifetime;
    const QString account(CredentialStore::unifiAccount);
    co_await CredentialStore::remove(account);
    if (!self.expired())
        m_didRestoreCredentials = true;
}

} // namespace norvane
