// ProxyStore's certificate operations and the server details the host editor picks from.
#include "common/httpsession.h"
#include "common/json.h"
#include "common/serviceerror.h"
#include "proxy/certificateexpiry.h"
#include "proxy/certificatetransport.h"
#include "proxy/nginxcollection.h"
#include "proxy/proxystore.h"
#include "proxy/proxytransport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QUrlQuery>

namespace norvane {

namespace {

// Issues, uploads, renews and deletes TLS certificates for ProxyStore, on the proxy server or, in
// demo mode, only in memory and the settings. The shared state is m_certificates: a finished
// operation puts its result there through replaceCertificate() or removes an entry by id, and
// certificatesChanged() tells listeners. Coroutines that touch members after a wait keep a weak
// copy of m_lifetime and test it first, because the store may be gone by then. loadServerDetails()
// learns the server's version, which decides how later calls word their requests; until then they
// use the default version.
const QString demoCertificatesKey = QStringLiteral("demoCertificates");

QString certificatePath(qint64 id)
{
    return QStringLiteral("nginx/certificates/") + QString::number(id);
}

QString certificateGoneMessage()
{
    return QCoreApplication::translate("norvane::ProxyStore", "This certificate no longer exists on the server.");
}

// Overwrites a buffer that held secret text before it is let go.
void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        bytes.fill('\0');
    bytes.clear();
}

void wipe(QString& text)
{
    if (!text.isEmpty())
        text.fill(QChar(u'\0'));
    text.clear();
}

// Demo expiry for issued and renewed certificates, in UTC so that the text ends in Z and does not
// depend on the local time zone.
QString inNinetyDays()
{
    return QDateTime::currentDateTimeUtc().addDays(90).toString(Qt::ISODateWithMs);
}

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// The list is assigned only after parsing succeeds, so a throw leaves m_certificates as it was.
// The test is for a stored value, not for entries, so a list that was saved empty is not mistaken
// for a first run.
void ProxyStore::loadDemoCertificates()
{
    const QVariant stored = settings()->value(demoCertificatesKey);
    if (!stored.isValid())
        return;
    try {
        m_certificates = ProxyCertificate::listFromJson(stored.toByteArray(), KeyForm::PropertyNames);
    } catch (const ServiceError&) {
        // Unreadable: the samples stay, as on a first run.
    }
}

// Does nothing for a real server, whose list is never written to the settings; callers such as
// replaceCertificate() can therefore call it in both modes.
void ProxyStore::persistCertificates()
{
    if (isDemo())
        writeDemo(demoCertificatesKey, ProxyCertificate::listToJson(m_certificates, KeyForm::PropertyNames));
}

// An unknown id gives nullopt, which callers can tell apart from a list whose name is empty.
std::optional<QString> ProxyStore::accessListName(qint64 id) const
{
    for (const AccessList& list : m_kinds->accessLists.items())
        if (list.id == id)
            return list.name;
    return std::nullopt;
}

QList<ProxyHost> ProxyStore::hostsUsing(qint64 certificateId) const
{
    QList<ProxyHost> using_;
    // Real ids start at 1. Without this test, asking for id 0 would return the hosts that hold 0
    // in certificateId.
    if (certificateId <= 0)
        return using_;
    for (const ProxyHost& host : m_hosts)
        if (host.certificateId == certificateId)
            using_.append(host);
    return using_;
}

QList<ProxyStore::CertificateUser> ProxyStore::certificateUsers(qint64 certificateId) const
{
    QList<CertificateUser> users;
    if (certificateId <= 0)
        return users;
    for (const ProxyHost& host : hostsUsing(certificateId))
        users.append({ CertificateUser::Kind::proxyHost, host.domain() });
    // Works for each of the three collections because it needs only certificateId and
    // displayName() from an item. Users come out grouped by kind: proxy hosts first, then
    // redirection hosts, dead hosts and streams.
    const auto add = [&](const auto& items, CertificateUser::Kind kind) {
        for (const auto& item : items)
            if (item.certificateId == certificateId)
                users.append({ kind, item.displayName() });
    };
    add(m_kinds->redirectionHosts.items(), CertificateUser::Kind::redirectionHost);
    add(m_kinds->deadHosts.items(), CertificateUser::Kind::deadHost);
    add(m_kinds->streams.items(), CertificateUser::Kind::stream);
    return users;
}

int ProxyStore::expiringCertificateCount() const
{
    // The time is read once, so all certificates are judged against the same instant. One for
    // which of() gives no expiry is not counted; any state other than Valid is.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    int count = 0;
    for (const ProxyCertificate& certificate : m_certificates) {
        const std::optional<CertificateExpiry> expiry = CertificateExpiry::of(certificate.expiresOn, now);
        if (expiry && expiry->state != CertificateExpiry::State::Valid)
            ++count;
    }
    return count;
}

// Updates or adds by id: a known certificate keeps its place in the list, a new one goes to the
// end. Listeners are told before the demo list is saved, so a directly connected slot must read
// m_certificates, not the settings.
void ProxyStore::replaceCertificate(const ProxyCertificate& certificate)
{
    auto it = std::find_if(m_certificates.begin(), m_certificates.end(),
                           [&](const ProxyCertificate& c) { return c.id == certificate.id; });
    if (it != m_certificates.end())
        *it = certificate;
    else
        m_certificates.append(certificate);
    Q_EMIT certificatesChanged();
    persistCertificates();
}

ProxyCertificate ProxyStore::makeDemoCertificate(QString niceName, QStringList domainNames, QString provider,
                                                 QString expiresOn)
{
    // Starting from 0 makes the first id 1, which keeps ids above the range hostsUsing() rejects.
    // With ids 3 and 7 in the list the new one gets 8. The certificate is only built here; the
    // caller adds it with replaceCertificate().
    qint64 largest = 0;
    for (const ProxyCertificate& existing : std::as_const(m_certificates))
        largest = std::max(largest, existing.id);
    ProxyCertificate certificate;
    certificate.id = largest + 1;
    certificate.niceName = std::move(niceName);
    certificate.domainNames = std::move(domainNames);
    certificate.provider = std::move(provider);
    certificate.expiresOn = std::move(expiresOn);
    return certificate;
}

QCoro::Task<QByteArray> ProxyStore::certificateRequest(QString path, QByteArray method, std::optional<QByteArray> body,
                                                       QByteArray contentType, std::chrono::milliseconds timeout)
{
    // A plain call, not a coroutine: callWith() takes its own copies.
    std::optional<ProxyTransport::Payload> payload;
    // The content type travels only with a body; for calls without one, such as GET and DELETE, it
    // is dropped.
    if (body)
        payload = ProxyTransport::Payload{ std::move(*body), std::move(contentType) };
    return callWith(std::move(path), std::move(method), std::move(payload), timeout, false);
}

// For id 12, a 404 saying "Not Found - 12" or "Item Not Found - 12" counts as gone; a 500 is only
// perhapsGone and leaves the list alone. True means gone on the server, even if the local list had
// no such entry. It changes members, so callers test their lifetime pointer first.
bool ProxyStore::dropGoneCertificate(const ServerRefusal& refusal, qint64 id)
{
    // Every version answers a missing certificate with 404 "Not Found - N": nothing needs reading back (which
    // would fetch a custom certificate's key).
    if (ProxyTransport::absenceOf(refusal, id) != ProxyTransport::Absence::gone)
        return false;
    if (m_certificates.removeIf([id](const ProxyCertificate& c) { return c.id == id; }) > 0)
        Q_EMIT certificatesChanged();
    return true;
}

QCoro::Task<> ProxyStore::loadServerDetails()
{
    if (m_isDemo)
        co_return;
    // Holds no ownership, so it does not keep the store alive; expired() after a wait tells
    // whether members may still be used.
    const std::weak_ptr<const bool> self = m_lifetime;
    try {
        // The health answer needs no token and names the version.
        const QByteArray health = co_await request(QString(), "GET", std::nullopt, false);
        if (self.expired())
            co_return;
        const ProxyServerVersion version = ProxyServerVersion::fromHealth(health);
        if (version != m_serverVersion) {
            m_serverVersion = version;
            Q_EMIT serverVersionChanged();
        }
    } catch (const std::exception&) {
        // A server that does not say keeps the cautious default.
    }
    // Sent after a failed health call too, so that a listener waiting for the details is not left
    // hanging. The demo returns earlier and sends nothing.
    if (!self.expired())
        Q_EMIT serverDetailsLoaded();
}

QCoro::Task<QList<DnsProvider>> ProxyStore::dnsProviders()
{
    // Only local data is used after the wait, so no lifetime test is needed here.
    QList<DnsProvider> providers;
    // Older servers have no list to offer; the provider's name is then typed.
    if (m_isDemo || !m_serverVersion.hasModernCertificateApi())
        co_return providers;
    const QByteArray answer
        = co_await request(QStringLiteral("nginx/certificates/dns-providers"), "GET", std::nullopt, true);
    for (const QJsonValue& value : json::parseArray(answer)) {
        const QJsonObject object = json::requireObject(value, QLatin1StringView("DNS provider"));
        providers.append({ json::requireString(object, QLatin1StringView("id")),
                           json::requireString(object, QLatin1StringView("name")),
                           json::optionalString(object, QLatin1StringView("credentials")).value_or(QString()) });
    }
    co_return providers;
}

QCoro::Task<QList<ReachabilityResult>> ProxyStore::testReachability(QStringList domains)
{
    QList<ReachabilityResult> results;
    if (m_isDemo) {
        for (const QString& domain : domains)
            results.append({ domain, QStringLiteral("ok") });
        co_return results;
    }
    QByteArray answer;
    if (m_serverVersion.hasModernCertificateApi()) {
        QJsonObject body{ { QStringLiteral("domains"), QJsonArray::fromStringList(domains) } };
        answer = co_await certificateRequest(QStringLiteral("nginx/certificates/test-http"), "POST", compact(body),
                                             "application/json", m_requestTimeout);
    } else {
        // Older servers take the names as a JSON array in the query.
        QUrlQuery query;
        // The whole array becomes one query value: two names give
        // domains=["a.example","b.example"] before encoding.
        query.addQueryItem(
            QStringLiteral("domains"),
            QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(domains)).toJson(QJsonDocument::Compact)));
        // QUrlQuery leaves a plus sign as it is, and servers commonly read one in a query as a
        // space; a+b is therefore sent as a%2Bb.
        const QString path = QStringLiteral("nginx/certificates/test-http?")
            + query.toString(QUrl::FullyEncoded).replace(QLatin1Char('+'), QStringLiteral("%2B"));
        answer = co_await certificateRequest(path, "GET", std::nullopt, QByteArray(), m_requestTimeout);
    }
    const QJsonObject verdicts = json::parseObject(answer);
    // Walks the names asked for, not the answer's keys, so results keep the caller's order and
    // each name gets one. A name the server left out, or answered with something other than a
    // string, counts as "failed".
    for (const QString& domain : domains) {
        const QJsonValue verdict = verdicts.value(domain);
        results.append({ domain, verdict.isString() ? verdict.toString() : QStringLiteral("failed") });
    }
    co_return results;
}

QCoro::Task<ProxyCertificate> ProxyStore::requestCertificate(LetsEncryptRequest request)
{
    const std::weak_ptr<const bool> self = m_lifetime;
    if (m_isDemo) {
        // value(0) gives an empty name for an empty list, where first() would need at least one
        // element.
        ProxyCertificate made = makeDemoCertificate(request.domainNames.value(0), request.domainNames,
                                                    QStringLiteral("letsencrypt"), inNinetyDays());
        wipe(request.dnsCredentials);
        replaceCertificate(made);
        addActivity(tr("Certificate requested"), made.niceName);
        co_return made;
    }
    QJsonObject meta{ { QStringLiteral("dns_challenge"), request.dnsChallenge } };
    // Only servers without the modern API get the e-mail address and the consent in the request
    // itself.
    if (!m_serverVersion.hasModernCertificateApi()) {
        meta.insert(QStringLiteral("letsencrypt_email"), request.email);
        meta.insert(QStringLiteral("letsencrypt_agree"), request.agreeToTerms);
    }
    if (request.dnsChallenge) {
        meta.insert(QStringLiteral("dns_provider"), request.dnsProvider);
        meta.insert(QStringLiteral("dns_provider_credentials"), request.dnsCredentials);
        // Zero or less leaves the field out instead of sending a wait of no seconds.
        if (request.propagationSeconds > 0)
            meta.insert(QStringLiteral("propagation_seconds"), request.propagationSeconds);
    }
    const QJsonObject body{ { QStringLiteral("provider"), QStringLiteral("letsencrypt") },
                            { QStringLiteral("domain_names"), QJsonArray::fromStringList(request.domainNames) },
                            { QStringLiteral("meta"), meta } };
    QByteArray payload = compact(body);
    wipe(request.dnsCredentials);
    QByteArray answer;
    // The payload may hold DNS credentials, so it is wiped on failure as well; the exception then
    // goes on unchanged.
    try {
        answer = co_await certificateRequest(QStringLiteral("nginx/certificates"), "POST", payload, "application/json",
                                             std::max(m_requestTimeout, CertificateTransport::issueTimeout));
    } catch (...) {
        wipe(payload);
        throw;
    }
    wipe(payload);
    // Parsed before the lifetime test: the server has issued the certificate by now, so the caller
    // gets it even if the store is gone. Only the list and the activity log are then left alone.
    ProxyCertificate made = ProxyCertificate::fromJson(json::parseObject(answer), KeyForm::SnakeCase);
    if (self.expired())
        co_return made;
    replaceCertificate(made);
    addActivity(tr("Certificate requested"), made.niceName);
    co_return made;
}

QCoro::Task<ProxyCertificate> ProxyStore::uploadCertificate(CustomCertificateUpload upload)
{
    const std::weak_ptr<const bool> self = m_lifetime;
    // Declared before check() so that it also runs when check() throws and when the demo returns
    // early. Wiping the key again after the explicit wipe below does no harm.
    const auto forgetKey = qScopeGuard([&upload] { wipe(upload.certificateKey); });
    // A file that is not PEM goes nowhere, in the demo as to a server.
    upload.check();
    if (m_isDemo) {
        // first() needs a non-empty list, so this has to stay behind check(). If the file holds a
        // chain, names and expiry come from its first certificate.
        const QSslCertificate parsed = QSslCertificate::fromData(upload.certificate, QSsl::Pem).first();
        QStringList names;
        for (const QString& name : parsed.subjectAlternativeNames().values(QSsl::DnsEntry))
            names.append(name);
        // A certificate without DNS alternative names is listed under its common name.
        if (names.isEmpty())
            names = parsed.subjectInfo(QSslCertificate::CommonName);
        ProxyCertificate made = makeDemoCertificate(upload.niceName, names, QStringLiteral("other"),
                                                    parsed.expiryDate().toUTC().toString(Qt::ISODateWithMs));
        replaceCertificate(made);
        addActivity(tr("Certificate uploaded"), made.niceName);
        co_return made;
    }
    QList<std::pair<QByteArray, QByteArray>> files{
        { "certificate", upload.certificate },
        { "certificate_key", upload.certificateKey },
        { "intermediate_certificate", upload.intermediateCertificate },
    };
    QByteArray contentType;
    // multipart() also fills contentType, which carries the boundary that separates the parts. The
    // two belong together and are sent unchanged twice, for validation and for the upload.
    QByteArray body = CertificateTransport::multipart(files, contentType);
    // Only the body holds the key from here on.
    files.clear();
    // The order matters: QByteArray shares its buffer between copies, and fill() on a shared one
    // would overwrite a fresh copy instead. Clearing files first drops that share.
    wipe(upload.certificateKey);
    const auto forgetBody = qScopeGuard([&body] { wipe(body); });

    // The server checks the files before anything is created.
    QByteArray checked = co_await certificateRequest(QStringLiteral("nginx/certificates/validate"), "POST", body,
                                                     contentType, m_requestTimeout);
    wipe(checked);
    // Nothing has been created on the server yet, so stopping here leaves nothing to undo.
    if (self.expired())
        co_return ProxyCertificate();
    // The server takes a custom certificate in two steps: this creates a record with only a name,
    // and its id then forms the path for the files.
    const QJsonObject created{ { QStringLiteral("provider"), QStringLiteral("other") },
                               { QStringLiteral("nice_name"), upload.niceName } };
    const QByteArray createdAnswer = co_await certificateRequest(
        QStringLiteral("nginx/certificates"), "POST", compact(created), "application/json", m_requestTimeout);
    if (self.expired())
        co_return ProxyCertificate();
    const qint64 id = ProxyCertificate::fromJson(json::parseObject(createdAnswer), KeyForm::SnakeCase).id;
    // C++ does not allow co_await inside a catch block, so the exception is kept here and the
    // clean-up request runs after the block.
    std::exception_ptr failure;
    try {
        // The answer echoes the key: it is wiped unread.
        QByteArray uploaded = co_await certificateRequest(certificatePath(id) + QStringLiteral("/upload"), "POST", body,
                                                          contentType, m_requestTimeout);
        wipe(uploaded);
    } catch (...) {
        failure = std::current_exception();
    }
    // Wiped now rather than at the end of the scope, since the clean-up or the read-back below
    // still has to wait for the server.
    wipe(body);
    if (failure) {
        // A created certificate without files would linger nameless in the server's list.
        if (!self.expired()) {
            // A failed clean-up is swallowed so that the caller learns why the upload failed, not
            // why the deletion did.
            try {
                co_await certificateRequest(certificatePath(id), "DELETE", std::nullopt, QByteArray(),
                                            m_requestTimeout);
            } catch (const std::exception&) {
            }
        }
        std::rethrow_exception(failure);
    }
    if (self.expired())
        co_return ProxyCertificate();
    // The upload fills in the names and the expiry; the record is read back for them.
    QByteArray record
        = co_await certificateRequest(certificatePath(id), "GET", std::nullopt, QByteArray(), m_requestTimeout);
    ProxyCertificate made = ProxyCertificate::fromJson(json::parseObject(record), KeyForm::SnakeCase);
    wipe(record);
    if (self.expired())
        co_return made;
    replaceCertificate(made);
    addActivity(tr("Certificate uploaded"), made.niceName);
    co_return made;
}

// Takes the certificate by value, so it stays valid across the wait even if its entry in
// m_certificates is replaced or removed meanwhile.
QCoro::Task<> ProxyStore::renewCertificate(ProxyCertificate certificate)
{
    const std::weak_ptr<const bool> self = m_lifetime;
    if (m_isDemo) {
        // Counts from now, not from the old expiry: with 20 days left the result is 90 days, not
        // 110.
        certificate.expiresOn = inNinetyDays();
        replaceCertificate(certificate);
        addActivity(tr("Certificate renewed"), certificate.niceName);
        co_return;
    }
    QByteArray answer;
    try {
        // Renewal runs the issuing process again, so it waits at least issueTimeout; a longer
        // request timeout still applies.
        answer = co_await certificateRequest(certificatePath(certificate.id) + QStringLiteral("/renew"), "POST",
                                             std::nullopt, QByteArray(),
                                             std::max(m_requestTimeout, CertificateTransport::issueTimeout));
    } catch (const ServerRefusal& refused) {
        // The lifetime test must come first, as dropGoneCertificate() uses members. A certificate
        // that is gone leaves the list and is reported in plain words; any other refusal is passed
        // on as it came.
        if (!self.expired() && dropGoneCertificate(refused, certificate.id))
            throw ServiceError(certificateGoneMessage());
        throw;
    }
    const ProxyCertificate renewed = ProxyCertificate::fromJson(json::parseObject(answer), KeyForm::SnakeCase);
    if (self.expired())
        co_return;
    replaceCertificate(renewed);
    addActivity(tr("Certificate renewed"), renewed.niceName);
}

QCoro::Task<> ProxyStore::deleteCertificate(ProxyCertificate certificate)
{
    const std::weak_ptr<const bool> self = m_lifetime;
    if (!m_isDemo) {
        QByteArray answer;
        try {
            answer = co_await certificateRequest(certificatePath(certificate.id), "DELETE", std::nullopt, QByteArray(),
                                                 m_requestTimeout);
        } catch (const ServerRefusal& refused) {
            // Deleting a certificate that is already gone still ends in an error, though its entry
            // is dropped, so no "Certificate deleted" activity is logged for it.
            if (!self.expired() && dropGoneCertificate(refused, certificate.id))
                throw ServiceError(certificateGoneMessage());
            throw;
        }
        // Only the server's own `true` confirms it: a captive portal's page also comes with 200.
        json::requireTrue(answer);
        if (self.expired())
            co_return;
    }
    // Reached by the demo at once and by a server only after it confirmed. This bypasses
    // replaceCertificate(), so the demo list has to be saved separately below.
    if (m_certificates.removeIf([&](const ProxyCertificate& c) { return c.id == certificate.id; }) > 0)
        Q_EMIT certificatesChanged();
    // The demo's hosts keep it, as the server's do.
    if (m_isDemo)
        persistCertificates();
    addActivity(tr("Certificate deleted"), certificate.niceName);
}

} // namespace norvane
