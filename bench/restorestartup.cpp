// The real application from process start until its host table has painted the server's list, with the
// login saved in the keychain: once signing in with it, once reusing a saved session token where the
// application keeps one. The floor is the same server's answers to a bare QNetworkAccessManager.
#include "benchserver.h"
#include "childenv.h"
#include "credentials/credentialstore.h"
#include "fixtures.h"
#include "proxy/proxystore.h"
#include "proxyserving.h"
#include "workloads.h"

#include <QNetworkAccessManager>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>

namespace norvane::bench {

namespace {

// The accounts of the items the application keeps under its keychain service, as the Secret Service of
// the bench's own session lists them. secret-tool writes the attributes to stderr and the secrets to
// stdout; only the attributes are read. None when the tool fails.
std::optional<QStringList> savedAccounts()
{
    QProcess tool;
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.start(QStringLiteral("secret-tool"),
               { QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("server"),
                 CredentialStore::serviceName() });
    if (!tool.waitForFinished(20000) || tool.exitStatus() != QProcess::NormalExit) {
        tool.kill();
        tool.waitForFinished();
        return std::nullopt;
    }
    // secret-tool ends with 1 when nothing matches.
    static const QRegularExpression account(QStringLiteral("^attribute\\.user = (.*)$"),
                                            QRegularExpression::MultilineOption);
    QStringList accounts;
    const QString listing = QString::fromUtf8(tool.readAllStandardError());
    for (auto it = account.globalMatch(listing); it.hasNext();)
        accounts.append(it.next().captured(1).trimmed());
    return accounts;
}

QString removeAll(const QStringList& accounts)
{
    for (const QString& account : accounts) {
        const QString failure = runToEnd(CredentialStore::remove(account));
        if (!failure.isEmpty())
            return failure;
    }
    return QString();
}

QCoro::Task<> readItem(QString account, QByteArray* data)
{
    const std::optional<QByteArray> item = co_await CredentialStore::loadData(account);
    *data = item.value_or(QByteArray());
}

// Leaves the saved login and nothing else: what a sign-in at start needs.
QString keepOnlyLogin()
{
    std::optional<QStringList> accounts = savedAccounts();
    if (!accounts)
        return QStringLiteral("secret-tool could not list the keychain");
    accounts->removeAll(QString(CredentialStore::proxyAccount));
    return removeAll(*accounts);
}

struct Variant
{
    Result result;
    bool signIn = true;
    QString failure;
};

} // namespace

QList<Result> restoreStartupWorkload(const Sizes& sizes)
{
    const int count = sizes.startupHosts;
    Variant signIn, savedToken;
    signIn.result.workload = QStringLiteral("Start-up with a saved login to painted host rows: signing in");
    savedToken.result.workload = QStringLiteral("Start-up with a saved login to painted host rows: saved token");
    savedToken.signIn = false;
    for (Variant* variant : { &signIn, &savedToken }) {
        variant->result.size = sizeText(count, "hosts over HTTP with gzip")
            + (sizes.instantServer ? QStringLiteral("; server answers at once")
                                   : QStringLiteral("; server takes a 2.15 server's time"));
        variant->result.unit = QStringLiteral("ms");
        variant->result.kind = Result::Kind::FloorPlus;
        variant->result.margin = 150;
    }
    const auto notRun = [&](const QString& problem) {
        for (Variant* variant : { &signIn, &savedToken }) {
            variant->result.valid = false;
            variant->result.problem = problem;
        }
        return QList<Result>{ signIn.result, savedToken.result };
    };
    // The login goes into the session's keychain: only a session of the bench's own will do.
    if (qgetenv("NORVANE_BENCH_PRIVATE_BUS") != "1")
        return notRun(QStringLiteral("needs the private session scripts/bench starts"));

    BenchServer server(gzipProxyManagerResponses(plainProxyHostList215(count)), std::nullopt);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    if (!sizes.instantServer)
        server.setAnswerTimes(proxyManagerAnswerTimes(count));

    // The application saves its items itself, through a connect that saves the login; whatever else it
    // keeps beside the login (a session token) is found in the keychain afterwards.
    std::optional<QStringList> before = savedAccounts();
    if (!before)
        return notRun(QStringLiteral("secret-tool could not list the keychain"));
    QString failure = removeAll(*before);
    QTemporaryDir home;
    QProcessEnvironment env = childEnvironment(home.path());
    if (failure.isEmpty()) {
        QSettings settings(settingsFile(home.path()), QSettings::IniFormat);
        ProxyStore store(&settings);
        failure = runToEnd(store.connect(base, benchEmail, benchPassword, true));
    }
    QCoreApplication::sendPostedEvents();
    const std::optional<QStringList> saved = savedAccounts();
    if (failure.isEmpty() && (!saved || !saved->contains(QString(CredentialStore::proxyAccount))))
        failure = QStringLiteral("the connect saved no login");
    if (!failure.isEmpty()) {
        if (saved)
            removeAll(*saved);
        return notRun(QStringLiteral("saving the login failed: ") + failure);
    }
    QList<QPair<QString, QByteArray>> tokenItems;
    for (const QString& account : *saved) {
        if (account == CredentialStore::proxyAccount || account == CredentialStore::unifiAccount)
            continue;
        QByteArray data;
        const QString read = runToEnd(readItem(account, &data));
        if (read.isEmpty() && !data.isEmpty())
            tokenItems.append({ account, data });
    }
    if (tokenItems.isEmpty())
        savedToken.result.notApplicable = QStringLiteral("no saved-token support (the connect kept nothing beside "
                                                         "the login in the keychain)");

    const QString stampFile = home.filePath(QStringLiteral("first-paint"));
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(NORVANE_FIRSTPAINT_PROBE));
    env.insert(QStringLiteral("NORVANE_FIRSTPAINT_OUT"), stampFile);
    env.insert(QStringLiteral("NORVANE_FIRSTPAINT_ROWS"), QString::number(count));

    // One start of the application in the state the variant needs; its time to the painted list in ms.
    const auto start = [&](Variant& variant) -> double {
        // A sign-in finds the login alone, even where the last start saved its new token beside it.
        QString setup = variant.signIn ? keepOnlyLogin() : QString();
        for (const auto& [account, data] : std::as_const(tokenItems)) {
            if (setup.isEmpty() && !variant.signIn)
                setup = runToEnd(CredentialStore::saveData(account, data));
        }
        if (!setup.isEmpty()) {
            variant.failure = QStringLiteral("the keychain: ") + setup;
            return 0;
        }
        const qint64 loginsBefore = server.requestCount("POST", "/api/tokens");
        const std::optional<double> ms = runUntilPainted(env, stampFile);
        if (!ms) {
            variant.failure = QStringLiteral("the application painted no list of %1 hosts").arg(count);
            return 0;
        }
        const qint64 logins = server.requestCount("POST", "/api/tokens") - loginsBefore;
        if (variant.signIn && logins != 1)
            variant.failure = QStringLiteral("the application sent %1 logins instead of one").arg(logins);
        else if (!variant.signIn && logins != 0)
            variant.failure = QStringLiteral("the application signed in although a token was saved");
        return *ms;
    };
    QString floorFailure;
    const auto floor = [&](bool withLogin) {
        auto manager = std::make_unique<QNetworkAccessManager>();
        QElapsedTimer timer;
        timer.start();
        const QString error = QCoro::waitFor(bareConnect(manager.get(), base, withLogin));
        const double ms = elapsedMs(timer);
        if (!error.isEmpty())
            floorFailure = error;
        return ms;
    };

    for (Variant* variant : { &signIn, &savedToken }) {
        if (!variant->result.notApplicable.isEmpty())
            continue;
        // The first start of each pair only warms the file cache.
        std::tie(variant->result.reference, variant->result.figure) = pairedMedianOfMs(
            sizes.reps, [&] { return floor(variant->signIn); }, [&] { return start(*variant); });
        if (!floorFailure.isEmpty()) {
            variant->result.valid = false;
            variant->result.problem = QStringLiteral("the bare manager failed: ") + floorFailure;
        }
        variant->result.failed = variant->failure;
    }

    // Nothing of this workload stays in the keychain for the next one.
    if (const std::optional<QStringList> left = savedAccounts())
        removeAll(*left);
    return { signIn.result, savedToken.result };
}

} // namespace norvane::bench
