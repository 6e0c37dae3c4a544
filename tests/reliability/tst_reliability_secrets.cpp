// The secrets stay secret. A child process (this binary with "--child") connects both sides with saving
// on, under a HOME of its own, against the two fakes that this process runs, then restores both as the next
// start would (the proxy side with its saved session token); afterwards no password, API key, bearer token or
// certificate private key is found in any file under that HOME (the keyring's own files aside), in the
// settings file, or in what the child wrote to standard output and error. And the bearer token and the login
// never follow a redirect to another host.

#include "common/settings.h"
#include "credentials/credentials.h"
#include "credentials/credentialstore.h"
#include "fakegateway.h"
#include "fakeproxymanager.h"
#include "proxy/proxystore.h"
#include "taskresult.h"
#include "unifi/unifistore.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <cstdio>
#include <memory>

using namespace norvane;
using norvane::test::CannedResponse;
using norvane::test::FakeGateway;
using norvane::test::FakeProxyManager;

namespace {

const QString admin = QStringLiteral("admin@example.com");

QString fresh(const char* prefix)
{
    return QLatin1StringView(prefix) + QUuid::createUuid().toString(QUuid::Id128);
}

ProxyHost serverHost(qint64 id, const QString& name)
{
    ProxyHost host;
    host.id = id;
    host.domainNames = { name };
    host.forwardHost = QStringLiteral("192.168.1.40");
    host.forwardPort = 8080;
    host.forwardScheme = QStringLiteral("http");
    host.enabled = true;
    return host;
}

// The child: both connects with saving on, a few operations, then a second pair of stores restores both
// logins from the keychain, as the next start would. Any failure is told by its message and exit code.
int runChild()
{
    const QString proxyURL = qEnvironmentVariable("NORVANE_SECRETS_PROXY_URL");
    const QString password = qEnvironmentVariable("NORVANE_SECRETS_PASSWORD");
    const QString gatewayURL = qEnvironmentVariable("NORVANE_SECRETS_GATEWAY_URL");
    const QString apiKey = qEnvironmentVariable("NORVANE_SECRETS_API_KEY");
    const auto report = [](const QString& what, const QString& failure) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(what), qPrintable(failure));
        return 1;
    };
    // The application's own settings file, under this HOME.
    const std::unique_ptr<QSettings> settings = makeAppSettings();
    {
        ProxyStore proxy(settings.get());
        UniFiStore unifi(settings.get());
        QString failure = test::failureOf(proxy.connect(proxyURL, admin, password, true));
        if (!failure.isEmpty())
            return report(QStringLiteral("proxy connect"), failure);
        failure = test::failureOf(unifi.connect(gatewayURL, apiKey, true, true));
        if (!failure.isEmpty())
            return report(QStringLiteral("UniFi connect"), failure);
        test::failureOf(proxy.refresh());
        test::failureOf(proxy.toggle(proxy.hosts().at(0)));
        if (!proxy.error().isEmpty())
            return report(QStringLiteral("proxy"), proxy.error());
    }
    {
        ProxyStore proxy(settings.get());
        UniFiStore unifi(settings.get());
        test::failureOf(proxy.restoreConnection());
        test::failureOf(unifi.restoreConnection());
        if (proxy.isDemo() || !proxy.error().isEmpty())
            return report(QStringLiteral("proxy restore"), proxy.error());
        if (unifi.isDemo() || !unifi.error().isEmpty())
            return report(QStringLiteral("UniFi restore"), unifi.error());
    }
    settings->sync();
    return 0;
}

} // namespace

class TestReliabilitySecrets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void noSecretOnDiskOrOutput();
    void loginAndTokenNeverFollowAnotherHost_data();
    void loginAndTokenNeverFollowAnotherHost();
};

void TestReliabilitySecrets::cleanup()
{
    // The child saved into the session keyring under the application's own service name.
    CredentialStore::setBackend(nullptr);
    test::failureOf(CredentialStore::remove(QString(CredentialStore::proxyAccount)));
    test::failureOf(CredentialStore::remove(QString(CredentialStore::proxyTokenAccount)));
    test::failureOf(CredentialStore::remove(QString(CredentialStore::unifiAccount)));
}

void TestReliabilitySecrets::noSecretOnDiskOrOutput()
{
    const QString password = fresh("pw-");
    const QString apiKey = fresh("key-");
    FakeProxyManager proxyServer;
    QVERIFY(proxyServer.start());
    proxyServer.setAccount(admin, password);
    proxyServer.addHost(serverHost(1, QStringLiteral("a.example.test")));
    proxyServer.addCertificate(QStringLiteral("NAS custom"), { QStringLiteral("nas.example.test") },
                               QStringLiteral("other"), QString());
    FakeGateway gateway;
    QVERIFY(gateway.start());
    gateway.setApiKey(apiKey);
    gateway.addSite(QStringLiteral("Default"));

    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
    environment.insert(QStringLiteral("NORVANE_SECRETS_PROXY_URL"), proxyServer.baseURL());
    environment.insert(QStringLiteral("NORVANE_SECRETS_PASSWORD"), password);
    environment.insert(QStringLiteral("NORVANE_SECRETS_GATEWAY_URL"), gateway.baseURL());
    environment.insert(QStringLiteral("NORVANE_SECRETS_API_KEY"), apiKey);
    // Qt's own diagnostics on, so anything it would say about the requests reaches the captured output.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.network.*=true"));

    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QSignalSpy finished(&child, &QProcess::finished);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--child") });
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    // The fakes answer from this process's event loop, so the wait must keep it running.
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 1, 120000);
    const QByteArray out = child.readAllStandardOutput();
    const QByteArray err = child.readAllStandardError();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, err.constData());

    // The scenario did what it had to: a token was issued and both logins are in the keychain.
    QVERIFY(!proxyServer.issuedTokens().isEmpty());
    const auto [login, loadFailure] = [] {
        std::optional<ProxyCredentials> loaded;
        QString failure;
        auto run = [](std::optional<ProxyCredentials>* into) -> QCoro::Task<> {
            *into = co_await CredentialStore::loadProxy();
        };
        failure = test::failureOf(run(&loaded));
        return std::pair{ loaded, failure };
    }();
    QVERIFY2(loadFailure.isEmpty(), qPrintable(loadFailure));
    QVERIFY(login);
    QCOMPARE(login->password, password);
    // The restore went with the saved token, which it renewed; the renewed one is in the keychain.
    QCOMPARE(proxyServer.requestsTo("POST", QStringLiteral("tokens")).size(), 1);
    QCOMPARE(proxyServer.requestsTo("GET", QStringLiteral("tokens")).size(), 1);
    const auto [token, tokenFailure] = test::resultOf(CredentialStore::loadProxyToken());
    QVERIFY2(tokenFailure.isEmpty(), qPrintable(tokenFailure));
    QVERIFY(token && *token);
    QCOMPARE((*token)->token, proxyServer.issuedTokens().last());

    QList<QByteArray> secrets{ password.toUtf8(), apiKey.toUtf8(), FakeProxyManager::privateKeyPem().trimmed() };
    for (const QString& token : proxyServer.issuedTokens())
        secrets << token.toUtf8();
    // Also as they would look encoded.
    const QList<QByteArray> plain = secrets;
    for (const QByteArray& secret : plain) {
        secrets << secret.toBase64() << secret.toPercentEncoding() << secret.toHex();
    }
    // A line of the key is enough to count as a leak.
    secrets << FakeProxyManager::privateKeyPem().split('\n').value(1);

    const auto leakIn = [&secrets](const QByteArray& bytes) -> QByteArray {
        for (const QByteArray& secret : secrets)
            if (!secret.isEmpty() && bytes.contains(secret))
                return secret.left(6) + "…";
        return {};
    };

    const QString keyrings = home.filePath(QStringLiteral(".local/share/keyrings"));
    const QString settingsFile = home.filePath(QStringLiteral(".config/Norvane/Norvane.conf"));
    QVERIFY2(QFile::exists(settingsFile), "the child kept no settings file");
    int scanned = 0;
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.startsWith(keyrings + u'/'))
            continue;
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QByteArray leak = leakIn(file.readAll());
        QVERIFY2(leak.isEmpty(), qPrintable(path + QStringLiteral(" holds a secret: ") + QString::fromUtf8(leak)));
        ++scanned;
    }
    QVERIFY(scanned >= 1);
    QFile settings(settingsFile);
    QVERIFY(settings.open(QIODevice::ReadOnly));
    const QByteArray settingsBytes = settings.readAll();
    QVERIFY(settingsBytes.contains("serverURL"));
    QVERIFY(settingsBytes.contains("unifiGatewayURL"));
    QVERIFY2(leakIn(out).isEmpty(), "standard output holds a secret");
    QVERIFY2(leakIn(err).isEmpty(), "standard error holds a secret");
}

void TestReliabilitySecrets::loginAndTokenNeverFollowAnotherHost_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    for (const int status : { 301, 302, 303, 307, 308 }) {
        QTest::addRow("%d login", status) << status << QByteArray("POST") << QStringLiteral("tokens");
        QTest::addRow("%d list", status) << status << QByteArray("GET") << QStringLiteral("nginx/proxy-hosts");
        QTest::addRow("%d toggle", status)
            << status << QByteArray("POST") << QStringLiteral("nginx/proxy-hosts/1/disable");
        QTest::addRow("%d update", status) << status << QByteArray("PUT") << QStringLiteral("nginx/proxy-hosts/1");
        QTest::addRow("%d delete", status) << status << QByteArray("DELETE") << QStringLiteral("nginx/proxy-hosts/1");
    }
}

void TestReliabilitySecrets::loginAndTokenNeverFollowAnotherHost()
{
    QFETCH(int, status);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);

    // Another host of this machine: anything that reaches it counts, even a bare connection.
    QTcpServer elsewhere;
    QVERIFY(elsewhere.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    int reached = 0;
    QByteArray received;
    QObject::connect(&elsewhere, &QTcpServer::newConnection, &elsewhere, [&] {
        while (QTcpSocket* socket = elsewhere.nextPendingConnection()) {
            ++reached;
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [socket, &received] { received += socket->readAll(); });
        }
    });

    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    FakeProxyManager server;
    QVERIFY(server.start());
    server.addHost(serverHost(1, QStringLiteral("a.example.test")));
    ProxyStore store(&settings);
    const QString password = QStringLiteral("changeme");
    if (path != QLatin1StringView("tokens")) {
        QCOMPARE(test::failureOf(store.connect(server.baseURL(), admin, password, false)), QString());
    }
    const QByteArray target
        = "http://127.0.0.2:" + QByteArray::number(elsewhere.serverPort()) + "/api/" + path.toUtf8();
    server.setResponse(method, path, CannedResponse{ status, {}, { { "Location", target } } });

    const QString expected
        = QStringLiteral("The server returned HTTP %1. Check your connection and permissions.").arg(status);
    if (path == QLatin1StringView("tokens")) {
        QCOMPARE(test::failureOf(store.connect(server.baseURL(), admin, password, false)), expected);
    } else if (method == "GET") {
        QCOMPARE(test::failureOf(store.refresh()), QString());
        QCOMPARE(store.error(), expected);
    } else if (method == "PUT") {
        ProxyHost edited = store.hosts().at(0);
        ++edited.forwardPort;
        QCOMPARE(test::failureOf(store.save(edited, false)), expected);
    } else if (method == "DELETE") {
        QCOMPARE(test::failureOf(store.deleteHost(store.hosts().at(0))), QString());
        QCOMPARE(store.error(), expected);
    } else {
        QCOMPARE(test::failureOf(store.toggle(store.hosts().at(0))), QString());
        QCOMPARE(store.error(), expected);
    }
    // A followed redirect would have been sent before the operation ended.
    QCOMPARE(reached, 0);
    QVERIFY(received.isEmpty());
}

int main(int argc, char** argv)
{
    if (argc == 2 && qstrcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        return runChild();
    }
    QCoreApplication app(argc, argv);
    TestReliabilitySecrets test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reliability_secrets.moc"
