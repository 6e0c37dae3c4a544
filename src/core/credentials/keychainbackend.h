#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QString>
#include <memory>

namespace norvane {

// The outcome of one keychain call, mapped from the backend's own codes.
struct KeychainResult
{
    enum class Status
    {
        Success,
        NotFound,
        Failure,
    };
    Status status = Status::Success;
    QByteArray data; // a read's item data
    QString errorText; // the backend's description of a failure (may be empty)
    int errorCode = 0; // the backend's code of a failure
};

// The system keychain as the credential store sees it: one generic-password item per account under one
// service name. The real one is QtKeychain; tests may put a failing one in its place.
class KeychainBackend
{
public:
    virtual ~KeychainBackend() = default;
    virtual QCoro::Task<KeychainResult> read(QString service, QString account) = 0;
    // A read whose answer is waited for later. The system keychain's future finishes on its own thread, as
    // soon as the keychain answers; by default it is read() run to its end on the caller's thread.
    virtual QFuture<KeychainResult> beginRead(QString service, QString account);
    // Replaces an existing item; label is used when the item is first created, where the backend allows.
    virtual QCoro::Task<KeychainResult> write(QString service, QString account, QByteArray data, QString label) = 0;
    virtual QCoro::Task<KeychainResult> remove(QString service, QString account) = 0;

    // The answer of a started read; a read that ended unanswered is a failure.
    static QCoro::Task<KeychainResult> answerOf(QFuture<KeychainResult> answer);
};

// QtKeychain (Secret Service, macOS Keychain, Windows credential store), insecure fallback off.
std::shared_ptr<KeychainBackend> makeSystemKeychain();

} // namespace norvane
