#include "credentials/keychainbackend.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace norvane {

namespace {

// Jobs are created without auto-deletion and released with deleteLater once their result has been read:
// the signal resumes the coroutine through a queued call, after which the job must still be alive. A job
// that never finishes is never resumed and stays alive with its frame, so the library cannot call into
// freed memory.
struct JobDeleter
{
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};
template <typename Job> using JobPtr = std::unique_ptr<Job, JobDeleter>;

template <typename Job> JobPtr<Job> makeJob(const QString& service, const QString& account)
{
    JobPtr<Job> job(new Job(service));
    job->setAutoDelete(false);
    // Never keep a login in a plain settings file when no keychain answers.
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

QCoro::Task<KeychainResult> run(QKeychain::Job* job)
{
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    KeychainResult result;
    switch (job->error()) {
    case QKeychain::NoError:
        result.status = KeychainResult::Status::Success;
        break;
    case QKeychain::EntryNotFound:
        result.status = KeychainResult::Status::NotFound;
        break;
    default:
        result.status = KeychainResult::Status::Failure;
        result.errorText = job->errorString();
        result.errorCode = static_cast<int>(job->error());
        break;
    }
    co_return result;
}

class QtKeychainBackend final : public KeychainBackend
{
public:
    QCoro::Task<KeychainResult> read(QString service, QString account) override
    {
        const auto job = makeJob<QKeychain::ReadPasswordJob>(service, account);
        KeychainResult result = co_await run(job.get());
        // QtKeychain hands every item back as bytes, so there is no item whose data cannot be read.
        if (result.status == KeychainResult::Status::Success)
            result.data = job->binaryData();
        co_return result;
    }

    QCoro::Task<KeychainResult> write(QString service, QString account, QByteArray data, QString label) override
    {
        // QtKeychain gives no way to set an item's label; its Secret Service backend names the item after
        // the service, which is acceptable for telling our items apart.
        Q_UNUSED(label);
        const auto job = makeJob<QKeychain::WritePasswordJob>(service, account);
        // As text, so that the item holds the JSON itself (binary data would be kept as base64 on the Secret
        // Service). The records are always UTF-8 JSON; one mode for every write keeps one item per account.
        job->setTextData(QString::fromUtf8(data));
        co_return co_await run(job.get());
    }

    QCoro::Task<KeychainResult> remove(QString service, QString account) override
    {
        const auto job = makeJob<QKeychain::DeletePasswordJob>(service, account);
        co_return co_await run(job.get());
    }
};

} // namespace

std::shared_ptr<KeychainBackend> makeSystemKeychain()
{
    return std::make_shared<QtKeychainBackend>();
}

} // namespace norvane
