#include "credentials/keychainbackend.h"

#include <QCoroSignal>
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QThread>
#include <qt6keychain/keychain.h>

#ifdef NORVANE_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace norvane {

namespace {

// The keychain is called on a thread of its own. The Secret Service answers a process's first call only
// after several round trips (connecting to the bus, opening a session, searching for the item), and each
// step waits for the calling thread's event loop: on the main thread they would wait for whatever the
// window is doing, and a slow keychain would hold the window up. QtKeychain's jobs are made, run and freed
// on this thread, which also keeps every call of the library on one thread.
//
// It runs until the process ends: QtKeychain keeps its queue of jobs on the thread that ran the first one,
// and a thread stopped under the Secret Service's bus connection has GLib end the process.
class KeychainThread
{
public:
    static KeychainThread& instance()
    {
        static KeychainThread* const thread = new KeychainThread;
        return *thread;
    }

    QObject* context() const { return m_context; }

private:
    KeychainThread()
    {
        m_thread.setObjectName(QStringLiteral("Keychain"));
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        m_thread.start();
    }

    QThread m_thread;
    QObject* m_context = nullptr;
};

// Earlier saves went through QtKeychain's binary mode, which the Secret Service keeps as an item of its own
// (type "base64") beside the text item of the same account: a later text save leaves it there, and a read
// still finds it once the text item is gone. After a text save it is cleared, which QtKeychain cannot do
// alone (its delete clears both). A failure here leaves it for the next save.
void clearOlderBinaryItem([[maybe_unused]] const QString& service, [[maybe_unused]] const QString& account)
{
#ifdef NORVANE_HAVE_LIBSECRET
    // QtKeychain's own schema, which its items carry.
    static const SecretSchema schema = { "org.qt.keychain",
                                         SECRET_SCHEMA_DONT_MATCH_NAME,
                                         { { "user", SECRET_SCHEMA_ATTRIBUTE_STRING },
                                           { "server", SECRET_SCHEMA_ATTRIBUTE_STRING },
                                           { "type", SECRET_SCHEMA_ATTRIBUTE_STRING },
                                           { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING } },
                                         0,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr };
    GError* error = nullptr;
    secret_password_clear_sync(&schema, nullptr, &error, "user", account.toUtf8().constData(), "server",
                               service.toUtf8().constData(), "type", "base64", nullptr);
    if (error)
        g_error_free(error);
#endif
}

KeychainResult resultOf(QKeychain::Job* job)
{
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
    return result;
}

// Makes a job on the keychain's thread, lets prepare() fill it in and runs it; read() takes what a successful
// job holds beyond its status. The future finishes on the keychain's thread, with the result, as soon as the
// keychain has answered.
template <typename Job, typename Prepare, typename Read = void (*)(Job*, KeychainResult&)>
QFuture<KeychainResult> start(
    QString service, QString account, Prepare prepare, Read read = [](Job*, KeychainResult&) {})
{
    auto promise = std::make_shared<QPromise<KeychainResult>>();
    QFuture<KeychainResult> answer = promise->future();
    promise->start();
    QMetaObject::invokeMethod(
        KeychainThread::instance().context(),
        [service = std::move(service), account = std::move(account), prepare = std::move(prepare),
         read = std::move(read), promise]() mutable {
            auto* job = new Job(service);
            job->setAutoDelete(false);
            // Never keep a login in a plain settings file when no keychain answers.
            job->setInsecureFallback(false);
            job->setKey(account);
            prepare(job);
            QObject::connect(job, &QKeychain::Job::finished, job, [job, read, promise] {
                KeychainResult result = resultOf(job);
                if (result.status == KeychainResult::Status::Success)
                    read(job, result);
                promise->addResult(std::move(result));
                promise->finish();
                job->deleteLater();
            });
            job->start();
        },
        Qt::QueuedConnection);
    return answer;
}

class QtKeychainBackend final : public KeychainBackend
{
public:
    // The futures are made before the co_await: g++ 12 frees temporaries of a co_await expression too early.
    QCoro::Task<KeychainResult> read(QString service, QString account) override
    {
        const QFuture<KeychainResult> answer = beginRead(std::move(service), std::move(account));
        co_return co_await answerOf(answer);
    }

    QFuture<KeychainResult> beginRead(QString service, QString account) override
    {
        // QtKeychain hands every item back as bytes, so there is no item whose data cannot be read.
        return start<QKeychain::ReadPasswordJob>(
            std::move(service), std::move(account), [](QKeychain::ReadPasswordJob*) {},
            [](QKeychain::ReadPasswordJob* job, KeychainResult& result) { result.data = job->binaryData(); });
    }

    QCoro::Task<KeychainResult> write(QString service, QString account, QByteArray data, QString label) override
    {
        // QtKeychain gives no way to set an item's label; its Secret Service backend names the item after
        // the service, which is acceptable for telling our items apart.
        Q_UNUSED(label);
        // As text, so that the item holds the JSON itself (binary data would be kept as base64 on the Secret
        // Service). The records are always UTF-8 JSON; one mode for every write keeps one item per account.
        const QString text = QString::fromUtf8(data);
        const QFuture<KeychainResult> answer = start<QKeychain::WritePasswordJob>(
            std::move(service), std::move(account),
            [text](QKeychain::WritePasswordJob* job) { job->setTextData(text); },
            [](QKeychain::WritePasswordJob* job, KeychainResult&) {
                clearOlderBinaryItem(job->service(), job->key());
            });
        co_return co_await answerOf(answer);
    }

    QCoro::Task<KeychainResult> remove(QString service, QString account) override
    {
        const QFuture<KeychainResult> answer = start<QKeychain::DeletePasswordJob>(
            std::move(service), std::move(account), [](QKeychain::DeletePasswordJob*) {});
        co_return co_await answerOf(answer);
    }
};

} // namespace

QCoro::Task<KeychainResult> KeychainBackend::answerOf(QFuture<KeychainResult> answer)
{
    if (!answer.isFinished()) {
        // A watcher of a future that finishes meanwhile still tells of it.
        QFutureWatcher<KeychainResult> watcher;
        watcher.setFuture(answer);
        co_await qCoro(&watcher, &QFutureWatcherBase::finished);
    }
    if (answer.resultCount() > 0)
        co_return answer.result();
    // Ended before the keychain answered: only when the application itself ends.
    KeychainResult failure;
    failure.status = KeychainResult::Status::Failure;
    co_return failure;
}

namespace {
QCoro::Task<> readInto(KeychainBackend* keychain, QString service, QString account,
                       std::shared_ptr<QPromise<KeychainResult>> promise)
{
    KeychainResult result = co_await keychain->read(std::move(service), std::move(account));
    promise->addResult(std::move(result));
    promise->finish();
}
} // namespace

QFuture<KeychainResult> KeychainBackend::beginRead(QString service, QString account)
{
    auto promise = std::make_shared<QPromise<KeychainResult>>();
    promise->start();
    QFuture<KeychainResult> answer = promise->future();
    // Dropping the handle detaches the coroutine; it frees itself when the read ends. The caller keeps the
    // backend alive until then.
    [[maybe_unused]] auto reading = readInto(this, std::move(service), std::move(account), promise);
    return answer;
}

std::shared_ptr<KeychainBackend> makeSystemKeychain()
{
    return std::make_shared<QtKeychainBackend>();
}

} // namespace norvane
