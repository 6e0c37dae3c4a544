#pragma once

#include "credentials/credentials.h"
#include "credentials/keychainbackend.h"

#include <QCoroTask>
#include <QList>
#include <optional>

namespace norvane {

// The logins the user chose to save, one keychain item per account. Stateless apart from the backend,
// which tests may replace. Failures throw ServiceError ("Keychain: ..." and the two decoding messages).
namespace CredentialStore {

inline constexpr QLatin1StringView proxyAccount{ "nginx-proxy-manager" };
// The session token of the saved proxy login (ProxySessionToken), beside it.
inline constexpr QLatin1StringView proxyTokenAccount{ "nginx-proxy-manager-token" };
inline constexpr QLatin1StringView unifiAccount{ "unifi-network" };

// "org.norvane.Norvane.credentials"
QString serviceName();

// The backend every operation uses; the system keychain unless replaced.
std::shared_ptr<KeychainBackend> backend();
void setBackend(std::shared_ptr<KeychainBackend> backend);

// Starts reading these accounts' items now, for the loads a start is about to make: the keychain's round
// trips then run while the window is being built. The first load of each account takes its answer; a save
// or remove of the account drops it, and so does a minute in which nothing took it.
void readAhead(const QList<QString>& accounts);

QCoro::Task<> saveData(QString account, QByteArray data);
// None when no item exists.
QCoro::Task<std::optional<QByteArray>> loadData(QString account);
// A missing item is not a failure.
QCoro::Task<> remove(QString account);

QCoro::Task<> save(ProxyCredentials credentials);
QCoro::Task<> save(UniFiCredentials credentials);
QCoro::Task<> save(ProxySessionToken token);
QCoro::Task<std::optional<ProxyCredentials>> loadProxy();
QCoro::Task<std::optional<ProxySessionToken>> loadProxyToken();
QCoro::Task<std::optional<UniFiCredentials>> loadUniFi();

} // namespace CredentialStore

} // namespace norvane
