#pragma once

#include "credentials/keychainbackend.h"

#include <QObject>
#include <array>
#include <optional>

namespace norvane::test {

// A keychain that fails on purpose. Each operation reaches the keychain behind it (the system one unless
// another is given) until a test sets a result for it; then every call of that operation returns that
// result and never reaches the keychain. Calls can also be held back until the test releases them.
class FaultyKeychain : public KeychainBackend
{
public:
    enum class Operation
    {
        Read,
        Write,
        Remove,
    };

    explicit FaultyKeychain(std::shared_ptr<KeychainBackend> inner = makeSystemKeychain());
    ~FaultyKeychain() override;

    // Every later call of the operation returns this result.
    void setResult(Operation operation, KeychainResult result);
    // Every later call fails: "Keychain: <errorText>", or "Keychain: Error <errorCode>" for an empty text.
    void fail(Operation operation, QString errorText = QStringLiteral("The keychain is not available"),
              int errorCode = 7);
    // Every later call reports that the item does not exist.
    void reportNotFound(Operation operation);
    // The operation reaches the keychain again.
    void reset(Operation operation);
    // The results set apply to this account only; the others reach the keychain. An empty one means all.
    void limitTo(QString account) { m_limitedTo = std::move(account); }

    // Calls wait until release(), so a test can look at a caller while it waits for the keychain.
    void hold();
    void release();
    int waiting() const { return m_waiting; }

    int calls(Operation operation) const { return m_calls[index(operation)]; }
    QString lastAccount() const { return m_lastAccount; }
    QString lastLabel() const { return m_lastLabel; }

    QCoro::Task<KeychainResult> read(QString service, QString account) override;
    QCoro::Task<KeychainResult> write(QString service, QString account, QByteArray data, QString label) override;
    QCoro::Task<KeychainResult> remove(QString service, QString account) override;

private:
    static std::size_t index(Operation operation) { return static_cast<std::size_t>(operation); }
    bool applies(const QString& account) const { return m_limitedTo.isEmpty() || account == m_limitedTo; }
    QCoro::Task<> enter(Operation operation, QString account);

    std::shared_ptr<KeychainBackend> m_inner;
    std::array<std::optional<KeychainResult>, 3> m_results;
    std::array<int, 3> m_calls{};
    QString m_limitedTo;
    QString m_lastAccount;
    QString m_lastLabel;
    bool m_holding = false;
    int m_waiting = 0;
    std::unique_ptr<QObject> m_gate;
};

} // namespace norvane::test
