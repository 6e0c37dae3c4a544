#include "credentials/credentialstore.h"

#include "common/serviceerror.h"

#include <QCoreApplication>
#include <QFuture>
#include <QHash>
#include <QTimer>

namespace norvane::CredentialStore {

namespace {

std::shared_ptr<KeychainBackend>& currentBackend()
{
    static std::shared_ptr<KeychainBackend> backend;
    return backend;
}

QString labelFor(const QString& account)
{
    //: The label of a login saved in the keychain; %1 names the account.
    return QCoreApplication::translate("norvane::CredentialStore", "Norvane — %1").arg(account);
}

// Anything but success becomes the keychain's own description, or its code when it gives none.
void check(const KeychainResult& result)
{
    if (result.status == KeychainResult::Status::Success)
        return;
    //: %1 is the keychain's error code.
    const QString description = result.errorText.isEmpty()
        ? QCoreApplication::translate("norvane::CredentialStore", "Error %1").arg(result.errorCode)
        : result.errorText;
    //: %1 is the keychain's own description of the failure.
    throw ServiceError(QCoreApplication::translate("norvane::CredentialStore", "Keychain: %1").arg(description));
}

template <typename Record> Record decode(const QByteArray& data)
{
    try {
        return Record::fromJsonBytes(data);
    } catch (const ServiceError&) {
        throw ServiceError(QCoreApplication::translate(
            "norvane::CredentialStore", "The saved credentials could not be decoded. Please connect again."));
    }
}

// A read started ahead of the load that takes it.
struct ReadAhead
{
    std::shared_ptr<KeychainBackend> backend;
    QFuture<KeychainResult> answer;
};

QHash<QString, ReadAhead>& readsAhead()
{
    static QHash<QString, ReadAhead> reads;
    return reads;
}

// The read started ahead for this account with the current backend, taken out of the list.
std::optional<ReadAhead> takeReadAhead(const QString& account, const std::shared_ptr<KeychainBackend>& keychain)
{
    const auto found = readsAhead().constFind(account);
    if (found == readsAhead().cend())
        return std::nullopt;
    ReadAhead ahead = *found;
    readsAhead().erase(found);
    if (ahead.backend != keychain)
        return std::nullopt;
    return ahead;
}

} // namespace

QString serviceName()
{
    return QStringLiteral("org.norvane.Norvane.credentials");
}

std::shared_ptr<KeychainBackend> backend()
{
    std::shared_ptr<KeychainBackend>& current = currentBackend();
    if (!current)
        current = makeSystemKeychain();
    return current;
}

void setBackend(std::shared_ptr<KeychainBackend> backend)
{
    // A null backend brings the system keychain back.
    currentBackend() = std::move(backend);
}

void readAhead(const QList<QString>& accounts)
{
    const std::shared_ptr<KeychainBackend> keychain = backend();
    for (const QString& account : accounts) {
        QFuture<KeychainResult> answer = keychain->beginRead(serviceName(), account);
        // The backend stays until it has answered, also when nothing takes the answer.
        answer.then([keychain](const KeychainResult&) {});
        readsAhead().insert(account, ReadAhead{ keychain, std::move(answer) });
    }
    // An answer nothing took is not kept around.
    QTimer::singleShot(std::chrono::minutes(1), QCoreApplication::instance(), [accounts] {
        for (const QString& account : accounts)
            readsAhead().remove(account);
    });
}

QCoro::Task<> saveData(QString account, QByteArray data)
{
    // What was read ahead no longer holds.
    readsAhead().remove(account);
    // Held for the whole call, so a backend swapped meanwhile stays alive until it answers.
    const std::shared_ptr<KeychainBackend> keychain = backend();
    const KeychainResult result = co_await keychain->write(serviceName(), account, data, labelFor(account));
    check(result);
}

QCoro::Task<std::optional<QByteArray>> loadData(QString account)
{
    const std::shared_ptr<KeychainBackend> keychain = backend();
    KeychainResult result;
    if (std::optional<ReadAhead> ahead = takeReadAhead(account, keychain)) {
        // Answered already, where the keychain was quicker than the window: then nothing waits here.
        result = co_await KeychainBackend::answerOf(std::move(ahead->answer));
    } else {
        result = co_await keychain->read(serviceName(), account);
    }
    if (result.status == KeychainResult::Status::NotFound)
        co_return std::nullopt;
    check(result);
    co_return result.data;
}

QCoro::Task<> remove(QString account)
{
    readsAhead().remove(account);
    const std::shared_ptr<KeychainBackend> keychain = backend();
    const KeychainResult result = co_await keychain->remove(serviceName(), account);
    if (result.status == KeychainResult::Status::NotFound)
        co_return;
    check(result);
}

QCoro::Task<> save(ProxyCredentials credentials)
{
    co_await saveData(QString(proxyAccount), credentials.toJsonBytes());
}

QCoro::Task<> save(ProxySessionToken token)
{
    co_await saveData(QString(proxyTokenAccount), token.toJsonBytes());
}

QCoro::Task<> save(UniFiCredentials credentials)
{
    co_await saveData(QString(unifiAccount), credentials.toJsonBytes());
}

QCoro::Task<std::optional<ProxyCredentials>> loadProxy()
{
    const std::optional<QByteArray> data = co_await loadData(QString(proxyAccount));
    if (!data)
        co_return std::nullopt;
    co_return decode<ProxyCredentials>(*data);
}

QCoro::Task<std::optional<ProxySessionToken>> loadProxyToken()
{
    const std::optional<QByteArray> data = co_await loadData(QString(proxyTokenAccount));
    if (!data)
        co_return std::nullopt;
    co_return decode<ProxySessionToken>(*data);
}

QCoro::Task<std::optional<UniFiCredentials>> loadUniFi()
{
    const std::optional<QByteArray> data = co_await loadData(QString(unifiAccount));
    if (!data)
        co_return std::nullopt;
    co_return decode<UniFiCredentials>(*data);
}

} // namespace norvane::CredentialStore
