/*
 * Stands in front of another keychain backend to count, hold back and replace its calls. read,
 * write and remove first await enter(), which records the call and may suspend it on the gate;
 * only then do they choose between a set result and m_inner. A result set or reset while a call is
 * held therefore still decides what that call returns.
 */
#include "faultykeychain.h"

#include <QCoroSignal>

namespace norvane::test {

namespace {
// Emits opened() when held calls may go on.
class Gate : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void opened();

public:
    void open() { Q_EMIT opened(); }
};
} // namespace

FaultyKeychain::FaultyKeychain(std::shared_ptr<KeychainBackend> inner)
    : m_inner(std::move(inner))
    , m_gate(std::make_unique<Gate>())
{
}

FaultyKeychain::~FaultyKeychain() = default;

void FaultyKeychain::setResult(Operation operation, KeychainResult result)
{
    m_results[index(operation)] = std::move(result);
}

void FaultyKeychain::fail(Operation operation, QString errorText, int errorCode)
{
    KeychainResult result;
    result.status = KeychainResult::Status::Failure;
    result.errorText = std::move(errorText);
    result.errorCode = errorCode;
    setResult(operation, std::move(result));
}

void FaultyKeychain::reportNotFound(Operation operation)
{
    KeychainResult result;
    result.status = KeychainResult::Status::NotFound;
    setResult(operation, std::move(result));
}

void FaultyKeychain::reset(Operation operation)
{
    m_results[index(operation)].reset();
}

void FaultyKeychain::hold()
{
    m_holding = true;
}

void FaultyKeychain::release()
{
    // Cleared before the gate opens, so a new call made by code that the signal wakes passes
    // straight through instead of waiting for another release().
    m_holding = false;
    static_cast<Gate*>(m_gate.get())->open();
}

QCoro::Task<> FaultyKeychain::enter(Operation operation, QString account)
{
    // Counted before any wait, so calls() includes held calls and those answered with a set
    // result.
    ++m_calls[index(operation)];
    m_lastAccount = account;
    // Looked at once per call: a later hold() does not stop a call already past this point.
    if (!m_holding)
        co_return;
    ++m_waiting;
    co_await qCoro(static_cast<Gate*>(m_gate.get()), &Gate::opened);
    --m_waiting;
}

QCoro::Task<KeychainResult> FaultyKeychain::read(QString service, QString account)
{
    co_await enter(Operation::Read, account);
    if (const auto& result = m_results[index(Operation::Read)]; result && applies(account))
        co_return *result;
    co_return co_await m_inner->read(service, account);
}

QCoro::Task<KeychainResult> FaultyKeychain::write(QString service, QString account, QByteArray data, QString label)
{
    // Stored before the wait, so lastLabel() is already current while the write is held.
    m_lastLabel = label;
    co_await enter(Operation::Write, account);
    if (const auto& result = m_results[index(Operation::Write)]; result && applies(account))
        co_return *result;
    co_return co_await m_inner->write(service, account, data, label);
}

QCoro::Task<KeychainResult> FaultyKeychain::remove(QString service, QString account)
{
    co_await enter(Operation::Remove, account);
    // A set result leaves the item in place, even when it reports success.
    if (const auto& result = m_results[index(Operation::Remove)]; result && applies(account))
        co_return *result;
    co_return co_await m_inner->remove(service, account);
}

} // namespace norvane::test

#include "faultykeychain.moc"
