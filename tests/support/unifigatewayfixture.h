#pragma once

#include "credentials/credentialstore.h"
#include "fakegateway.h"
#include "taskresult.h"
#include "unifi/unifistore.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace norvane::test {

// The real system keychain under a service name of this test process alone, so that test programs running
// side by side in one keyring session never see each other's saved logins.
class IsolatedKeychain : public KeychainBackend
{
public:
    IsolatedKeychain()
        : m_inner(makeSystemKeychain())
        , m_suffix(QStringLiteral(".test-%1").arg(QCoreApplication::applicationPid()))
    {
    }

    // The service name the items of this process are kept under.
    QString isolated(const QString& service) const { return service + m_suffix; }

    QCoro::Task<KeychainResult> read(QString service, QString account) override
    {
        const QString isolated = service + m_suffix;
        co_return co_await m_inner->read(isolated, account);
    }
    QCoro::Task<KeychainResult> write(QString service, QString account, QByteArray data, QString label) override
    {
        const QString isolated = service + m_suffix;
        co_return co_await m_inner->write(isolated, account, data, label);
    }
    QCoro::Task<KeychainResult> remove(QString service, QString account) override
    {
        const QString isolated = service + m_suffix;
        co_return co_await m_inner->remove(isolated, account);
    }

private:
    std::shared_ptr<KeychainBackend> m_inner;
    QString m_suffix;
};

// Everything a store test on the gateway side needs: settings on a temporary file, a fake gateway with two
// sites ("Default" with three policies, "Lab" with one), and no saved UniFi login in this process's keychain.
struct UniFiGatewayFixture
{
    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<FakeGateway> gateway;
    QString defaultSite;
    QString labSite;
    std::shared_ptr<IsolatedKeychain> keychain = std::make_shared<IsolatedKeychain>();

    bool setUp()
    {
        if (!dir.isValid())
            return false;
        settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        gateway = std::make_unique<FakeGateway>();
        if (!gateway->start())
            return false;
        defaultSite = gateway->addSite(QStringLiteral("Default"));
        labSite = gateway->addSite(QStringLiteral("Lab"));
        gateway->addPolicy(defaultSite, policy("A_RECORD", "nas.home.arpa", "ipv4Address", "192.168.1.30", 3600));
        gateway->addPolicy(defaultSite,
                           QJsonObject{ { QStringLiteral("type"), QStringLiteral("TXT_RECORD") },
                                        { QStringLiteral("enabled"), true },
                                        { QStringLiteral("domain"), QStringLiteral("_dmarc.home.arpa") },
                                        { QStringLiteral("text"), QStringLiteral("v=DMARC1; p=none") } });
        gateway->addPolicy(defaultSite,
                           QJsonObject{ { QStringLiteral("type"), QStringLiteral("MX_RECORD") },
                                        { QStringLiteral("enabled"), false },
                                        { QStringLiteral("domain"), QStringLiteral("home.arpa") },
                                        { QStringLiteral("mailServerDomain"), QStringLiteral("mail.home.arpa") },
                                        { QStringLiteral("priority"), 10 } });
        gateway->addPolicy(labSite, policy("A_RECORD", "lab.home.arpa", "ipv4Address", "10.0.0.5", 60));
        CredentialStore::setBackend(keychain);
        return failureOf(CredentialStore::remove(QString(CredentialStore::unifiAccount))).isEmpty();
    }

    void tearDown()
    {
        CredentialStore::setBackend(keychain);
        failureOf(CredentialStore::remove(QString(CredentialStore::unifiAccount)));
        CredentialStore::setBackend(nullptr);
    }

    static QJsonObject policy(const char* type, const char* domain, const char* targetKey, const char* target,
                              qint64 ttl)
    {
        return QJsonObject{ { QStringLiteral("type"), QLatin1StringView(type) },
                            { QStringLiteral("enabled"), true },
                            { QStringLiteral("domain"), QLatin1StringView(domain) },
                            { QLatin1StringView(targetKey), QLatin1StringView(target) },
                            { QStringLiteral("ttlSeconds"), ttl } };
    }

    // The policies of a site as the store should show them.
    QList<DNSRecord> recordsOf(const QString& site) const
    {
        QList<DNSRecord> records;
        for (const QJsonObject& object : gateway->policies(site))
            records.append(DNSRecord::fromJson(object));
        return records;
    }

    // The UniFi login the current keychain backend holds; a keychain that cannot be read ends the test program.
    static std::optional<UniFiCredentials> savedLogin()
    {
        std::optional<UniFiCredentials> saved;
        auto run = [](std::optional<UniFiCredentials>* out) -> QCoro::Task<> {
            *out = co_await CredentialStore::loadUniFi();
        };
        if (!failureOf(run(&saved)).isEmpty())
            qFatal("keychain read failed");
        return saved;
    }

    std::unique_ptr<UniFiStore> makeStore() const { return std::make_unique<UniFiStore>(settings.get()); }

    QString connect(UniFiStore& store, bool allowUntrusted = true, bool saveCredentials = false) const
    {
        return failureOf(store.connect(gateway->baseURL(), gateway->apiKey(), allowUntrusted, saveCredentials));
    }
};

// What the screens can see of a store, to show that a failed operation changed nothing.
struct UniFiStoreState
{
    QList<UniFiSite> sites;
    QString selectedSiteID;
    QList<DNSRecord> records;
    bool isDemo = true;
    bool isBusy = false;
    QString gatewayURL;
    QDateTime lastSynced;
    QString error;
    QStringList activity;
    QString connectionLabel;

    explicit UniFiStoreState(const UniFiStore& store)
        : sites(store.sites())
        , selectedSiteID(store.selectedSiteID())
        , records(store.records())
        , isDemo(store.isDemo())
        , isBusy(store.isBusy())
        , gatewayURL(store.gatewayURL())
        , lastSynced(store.lastSynced())
        , error(store.error())
        , connectionLabel(store.connectionLabel())
    {
        for (const ActivityEntry& entry : store.activity())
            activity.append(entry.id.toString() + u' ' + entry.title + u' ' + entry.detail);
    }

    friend bool operator==(const UniFiStoreState&, const UniFiStoreState&) = default;
};

} // namespace norvane::test
