// Certificate management and the newer host fields against the fake proxy manager of each version: the
// bodies the server's schemas accept, the server's own text on failure, and private keys and DNS credentials
// that never stay behind.
#include "fakeproxymanager.h"
#include "proxy/certificateexpiry.h"
#include "proxy/proxylocation.h"
#include "proxy/proxystore.h"
#include "proxytestsupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace norvane;
using norvane::test::FakeProxyManager;
using norvane::test::RecordedRequest;
using Version = FakeProxyManager::Version;

namespace {

// Every message the process prints while a test runs, for leak checks.
QStringList* capturedMessages = nullptr;
// Qt takes a plain function as message handler, which can't carry state of its own. The list to
// fill is therefore reached through the global pointer above.
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    // While no test has set a list, messages are dropped and not printed.
    if (capturedMessages)
        capturedMessages->append(message);
}

// Fills the path, scheme, host, port, forward path and advanced text, so a field lost on the way
// to the server or back shows up when whole hosts are compared. The port tells two locations
// apart.
ProxyLocation location(const QString& path, qint64 port)
{
    ProxyLocation made;
    made.path = path;
    made.forwardScheme = QStringLiteral("https");
    made.forwardHost = QStringLiteral("10.0.0.7");
    made.forwardPort = port;
    made.forwardPath = QStringLiteral("/v2");
    made.advancedConfig = QStringLiteral("proxy_read_timeout 90s;");
    return made;
}

// An access list as the server keeps one, without users or rules.
qint64 addAccessList(FakeProxyManager& fake, const QString& name)
{
    // Returns the id the fake server gave the list, which a host then refers to in accessListId.
    return fake.objects().add(test::FakeNginxObjects::Kind::AccessLists,
                              { { QStringLiteral("name"), name },
                                { QStringLiteral("satisfy_any"), false },
                                { QStringLiteral("pass_auth"), false } });
}

} // namespace

// The base class supplies the fake server, the settings and the store as members. init() and
// cleanup() run around every test and every data row, so no row sees what an earlier one changed.
class TestProxyCertificates : public test::ProxyStoreTest
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void versionAndAccessListsAreRead_data();
    void versionAndAccessListsAreRead();
    void newHostFieldsRoundTrip_data();
    void newHostFieldsRoundTrip();
    void letsEncryptHttpChallenge_data();
    void letsEncryptHttpChallenge();
    void letsEncryptDnsChallengeKeepsNoCredentials();
    void failedIssuingShowsServersText_data();
    void failedIssuingShowsServersText();
    void reachabilityTest_data();
    void reachabilityTest();
    void uploadValidatesThenCreatesAndUploads();
    void uploadRefusedByValidationCreatesNothing();
    void renewUpdatesExpiry();
    void deleteCertificateInUse();
    void deleteConfirmedOnlyByTrue();
    void expiryTexts_data();
    void expiryTexts();
    void demoWorkspaceCertificates();
    void oldDemoHostsLoadWithDefaults();

private:
    void connectStore(Version version);
    QByteArray settingsBytes() const;
};

// Gives the fake server one certificate and one host. The certificate gets id 1, and several tests
// rely on that: they renew and delete certificates/1, and an upload becomes number 2. The store is
// made but not connected, so a test that never calls connectStore works in the demo workspace.
void TestProxyCertificates::init()
{
    QVERIFY(openFixture());
    m_fake->addCertificate(QStringLiteral("Wildcard"), { QStringLiteral("*.example.test") },
                           QStringLiteral("letsencrypt"), QStringLiteral("2027-03-01 10:00:00"));
    m_fake->addHost(test::serverHost(1, QStringLiteral("a.example.test"), true));
    makeStore();
}

void TestProxyCertificates::cleanup()
{
    closeFixture();
}

// Takes the store from the demo workspace to a server of the given version. The version must be
// set before connecting, because the store reads it from the server. The request list is cleared
// last, so a test sees only the requests it causes itself.
void TestProxyCertificates::connectStore(Version version)
{
    m_fake->setVersion(version);
    NORVANE_AWAIT(
        m_store->connect(m_fake->baseURL(), QStringLiteral("admin@example.com"), QStringLiteral("changeme"), false));
    NORVANE_AWAIT(m_store->loadServerDetails());
    m_fake->clearRequests();
}

// Reads the settings file as raw bytes, so a secret is found under whatever key it was stored.
// Without the sync, values still held in memory would be missed. A file that can't be opened gives
// empty bytes.
QByteArray TestProxyCertificates::settingsBytes() const
{
    m_settings->sync();
    QFile file(settingsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Only the 2.15 server knows the trust_forwarded_proto field. The two older ones mark the other
// side of that line.
void TestProxyCertificates::versionAndAccessListsAreRead_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("trust");
    QTest::newRow("2.11") << int(Version::V2_11) << u"2.11.3"_qs << false;
    QTest::newRow("2.12") << int(Version::V2_12) << u"2.12.6"_qs << false;
    QTest::newRow("2.15") << int(Version::V2_15) << u"2.15.1"_qs << true;
}

void TestProxyCertificates::versionAndAccessListsAreRead()
{
    QFETCH(int, version);
    QFETCH(QString, text);
    QFETCH(bool, trust);
    // The access list is added before connecting, so that loading the server's details picks it
    // up.
    const qint64 office = addAccessList(*m_fake, QStringLiteral("Office only"));
    // Until a server has been contacted the version counts as unknown, not as some default one.
    QVERIFY(!m_store->serverVersion().known);
    connectStore(Version(version));
    QCOMPARE(m_store->serverVersion().text(), text);
    QCOMPARE(m_store->serverVersion().hasTrustForwardedProto(), trust);
    QCOMPARE(m_store->accessListName(office), std::optional<QString>(QStringLiteral("Office only")));
    // An id that the server didn't list gives no name at all, which a caller can tell apart from a
    // list with an empty name.
    QCOMPARE(m_store->accessListName(99), std::nullopt);
    // Hosts of a server with the field carry it; others do not.
    QCOMPARE(m_store->hosts().first().trustForwardedProto.has_value(), trust);
}

void TestProxyCertificates::newHostFieldsRoundTrip_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("2.11") << int(Version::V2_11);
    QTest::newRow("2.12") << int(Version::V2_12);
    QTest::newRow("2.15") << int(Version::V2_15);
}

// Saves one host with the newer fields switched on and then again with most of them off, comparing
// whole hosts each time. A field that is dropped, or that can be set but not cleared, breaks one
// of the two comparisons.
void TestProxyCertificates::newHostFieldsRoundTrip()
{
    QFETCH(int, version);
    const qint64 list = addAccessList(*m_fake, QStringLiteral("Family"));
    connectStore(Version(version));
    // Id 0 marks a host the server has not numbered yet; the server picks the real id when the
    // host is created.
    ProxyHost fresh = test::serverHost(0, QStringLiteral("new.example.test"), true);
    fresh.certificateId = 1;
    fresh.sslForced = true;
    fresh.hstsEnabled = true;
    fresh.hstsSubdomains = true;
    fresh.cachingEnabled = true;
    fresh.accessListId = list;
    fresh.advancedConfig = QStringLiteral("client_max_body_size 0;");
    fresh.locations = { location(QStringLiteral("/api"), 9000) };
    // The field is optional, and no value means that the server doesn't have it. Setting it for an
    // older version would make the comparison fail, as those servers never send it back.
    if (m_store->serverVersion().hasTrustForwardedProto())
        fresh.trustForwardedProto = true;
    NORVANE_AWAIT(m_store->save(fresh, true));

    const QJsonObject body = m_fake->requests().first().json();
    // The field must be absent from the body for older servers, not merely false.
    QCOMPARE(body.contains(QStringLiteral("trust_forwarded_proto")), version == int(Version::V2_15));
    const ProxyHost created = m_store->hosts().last();
    ProxyHost expected = fresh;
    // The server chose the id, so it is the one value copied from the result. Everything else must
    // equal what was sent.
    expected.id = created.id;
    QCOMPARE(created, expected);

    // And back: every newer field off again, a second location.
    ProxyHost edited = created;
    edited.hstsEnabled = false;
    edited.hstsSubdomains = false;
    edited.cachingEnabled = false;
    edited.locations.append(location(QStringLiteral("/files"), 9001));
    if (edited.trustForwardedProto)
        edited.trustForwardedProto = false;
    NORVANE_AWAIT(m_store->save(edited, false));
    QCOMPARE(m_store->hosts().last(), edited);
    // Looks at the server's own copy, in its own key names. This shows that the edit really
    // arrived and that the store didn't just keep what it was given.
    const QJsonObject stored = *m_fake->hostObject(created.id);
    QCOMPARE(stored.value(QStringLiteral("locations")).toArray().size(), 2);
    QCOMPARE(stored.value(QStringLiteral("caching_enabled")), QJsonValue(false));
    // The edit didn't touch the access list, so the id must come through the second save
    // unchanged.
    QCOMPARE(stored.value(QStringLiteral("access_list_id")).toInteger(), list);
}

// The e-mail address and the consent go into the body only for 2.11 and 2.12. For 2.15 both keys
// must be missing.
void TestProxyCertificates::letsEncryptHttpChallenge_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("sendsEmail");
    QTest::newRow("2.11") << int(Version::V2_11) << true;
    QTest::newRow("2.12") << int(Version::V2_12) << true;
    QTest::newRow("2.15") << int(Version::V2_15) << false;
}

void TestProxyCertificates::letsEncryptHttpChallenge()
{
    QFETCH(int, version);
    QFETCH(bool, sendsEmail);
    connectStore(Version(version));
    // Attached after connecting, so loading the existing certificate isn't counted and the request
    // alone accounts for the single signal.
    QSignalSpy changed(m_store.get(), &ProxyStore::certificatesChanged);
    LetsEncryptRequest request;
    // The request is the same for every version, with e-mail and consent filled in. Leaving them
    // out for 2.15 is the store's work, not the caller's.
    request.domainNames = { QStringLiteral("shop.example.test"), QStringLiteral("www.shop.example.test") };
    request.email = QStringLiteral("admin@example.com");
    request.agreeToTerms = true;
    const auto [made, failure] = test::resultOf(m_store->requestCertificate(request));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    const QList<RecordedRequest> sent = m_fake->requestsTo("POST", QStringLiteral("nginx/certificates"));
    QCOMPARE(sent.size(), 1);
    const QJsonObject meta = sent.first().json().value(QStringLiteral("meta")).toObject();
    QCOMPARE(meta.value(QStringLiteral("dns_challenge")), QJsonValue(false));
    QCOMPARE(meta.contains(QStringLiteral("letsencrypt_email")), sendsEmail);
    QCOMPARE(meta.contains(QStringLiteral("letsencrypt_agree")), sendsEmail);
    QCOMPARE(made->domainNames, request.domainNames);
    QCOMPARE(made->provider, QStringLiteral("letsencrypt"));
    // One certificate comes from init() and one is new. The new one is appended, so it is the
    // last.
    QCOMPARE(m_store->certificates().size(), 2);
    QCOMPARE(m_store->certificates().last().id, made->id);
    // The server's date text must be one that CertificateExpiry can read, or the certificate would
    // have no expiry to show.
    QVERIFY(CertificateExpiry::of(made->expiresOn, QDateTime::currentDateTimeUtc()).has_value());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(m_store->activity().first().title, QStringLiteral("Certificate requested"));
}

// The credentials have to reach the server in full but must not be written to the settings. Both
// sides are checked with one recognisable secret.
void TestProxyCertificates::letsEncryptDnsChallengeKeepsNoCredentials()
{
    connectStore(Version::V2_15);
    const auto [providers, listFailure] = test::resultOf(m_store->dnsProviders());
    QVERIFY2(listFailure.isEmpty(), qPrintable(listFailure));
    QVERIFY(providers->size() >= 2);
    QCOMPARE(providers->first().id, QStringLiteral("cloudflare"));
    QVERIFY(providers->first().credentials.contains(QStringLiteral("dns_cloudflare_api_token")));

    const QString secret = QStringLiteral("dns_cloudflare_api_token=s3cr3t-token-5f1e");
    LetsEncryptRequest request;
    request.domainNames = { QStringLiteral("*.example.test") };
    request.agreeToTerms = true;
    request.dnsChallenge = true;
    // The provider id is taken from the server's list, so the request names a provider this server
    // offers.
    request.dnsProvider = providers->first().id;
    request.dnsCredentials = secret;
    request.propagationSeconds = 30;
    const auto [made, failure] = test::resultOf(m_store->requestCertificate(request));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QJsonObject meta
        = m_fake->requestsTo("POST", QStringLiteral("nginx/certificates")).first().json().value(u"meta"_qs).toObject();
    QCOMPARE(meta.value(u"dns_challenge"_qs), QJsonValue(true));
    QCOMPARE(meta.value(u"dns_provider"_qs), QJsonValue(u"cloudflare"_qs));
    QCOMPARE(meta.value(u"dns_provider_credentials"_qs), QJsonValue(secret));
    QCOMPARE(meta.value(u"propagation_seconds"_qs).toInt(), 30);
    // Searches for a short run of letters and digits, not the whole line, so the search still
    // finds it if the settings format escapes the characters around it.
    QVERIFY(!settingsBytes().contains("s3cr3t"));

    // Older servers have no provider list: none is offered and nothing is asked.
    m_fake->setVersion(Version::V2_12);
    // The store keeps the version it last read, so the details must be loaded again before it
    // treats the server as 2.12.
    NORVANE_AWAIT(m_store->loadServerDetails());
    m_fake->clearRequests();
    const auto [none, noneFailure] = test::resultOf(m_store->dnsProviders());
    QVERIFY(noneFailure.isEmpty());
    QVERIFY(none->isEmpty());
    // The empty list is a normal result, not a failure, and it is given without sending a request.
    QVERIFY(m_fake->requests().isEmpty());
}

// The certbot column is what the fake server reports and expected is what the user should see.
// They are the same except where the text is too long.
void TestProxyCertificates::failedIssuingShowsServersText_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("certbot"); // certbot's lines between its own first and last
    QTest::addColumn<QString>("expected");
    const QString unreachable = QStringLiteral(
        "An unexpected error occurred:\nrequests.exceptions.ConnectionError: "
        "HTTPSConnectionPool(host='acme-v02.api.letsencrypt.org', port=443): Max retries exceeded with url: "
        "/directory (Caused by NewConnectionError('<urllib3.connection.HTTPSConnection object at 0x7f3a2c1d5e50>: "
        "Failed to establish a new connection: [Errno -2] Name or service not known'))");
    const QString challenge = QStringLiteral(
        "Certbot failed to authenticate some domains (authenticator: webroot). The Certificate Authority reported "
        "these problems:\n  Domain: shop.example.test\n  Type:   connection\n  Detail: 203.0.113.5: Fetching "
        "http://shop.example.test/.well-known/acme-challenge/x: Timeout during connect (likely firewall problem)");
    // The same output is tried on every version, since each one must lead to certbot's own text.
    // addRow builds the row name from the version.
    for (const auto& [name, version] : { std::pair{ "2.11", Version::V2_11 }, std::pair{ "2.12", Version::V2_12 },
                                         std::pair{ "2.15", Version::V2_15 } })
        QTest::addRow("%s ACME server unreachable", name) << int(version) << unreachable << unreachable;
    QTest::newRow("2.15 challenge failed") << int(Version::V2_15) << challenge << challenge;
    // Outside text: a tag stays text, a long output is cut as every server message is.
    QTest::newRow("markup") << int(Version::V2_15) << QStringLiteral("<b>Rate limited</b> &amp; more")
                            << QStringLiteral("<b>Rate limited</b> &amp; more");
    // 1500 characters come in; 1000 of them and one ellipsis come out, 1001 in all.
    QTest::newRow("runaway output") << int(Version::V2_15) << QString(1500, u'z')
                                    << QString(1000, u'z') + QChar(0x2026);
}

void TestProxyCertificates::failedIssuingShowsServersText()
{
    QFETCH(int, version);
    QFETCH(QString, certbot);
    QFETCH(QString, expected);
    connectStore(Version(version));
    // Set after connecting, so only the issuing of certificates fails and not the login or the
    // loading of details.
    m_fake->setIssueFailure(certbot);
    LetsEncryptRequest request;
    request.domainNames = { QStringLiteral("shop.example.test") };
    request.email = QStringLiteral("admin@example.test");
    request.agreeToTerms = true;
    const auto [made, failure] = test::resultOf(m_store->requestCertificate(request));
    QVERIFY(!made);
    QCOMPARE(failure, expected);

    // The same request answered as the real server answers it: "Internal Error", and certbot's lines only in
    // debug.stack.
    const QList<test::RecordedRequest> sent = m_fake->requestsTo("POST", QStringLiteral("nginx/certificates"));
    QCOMPARE(sent.size(), 1);
    QNetworkAccessManager network;
    QNetworkRequest again(QUrl(m_fake->apiUrl() + QStringLiteral("/nginx/certificates")));
    // Reuses the token from the request the store sent, so the repeated request is accepted as
    // coming from the same session.
    again.setRawHeader("Authorization", sent.first().header("Authorization").value_or(QByteArray()));
    again.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // The reply is declared after the network manager and so is destroyed before it, which keeps
    // the manager from deleting a reply that the pointer still owns.
    std::unique_ptr<QNetworkReply> reply(network.post(again, sent.first().body));
    // The reply can finish only once the event loop runs, so a spy attached right after the post
    // doesn't miss the signal.
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(60000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 500);
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    QCOMPARE(answer.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString(),
             QStringLiteral("Internal Error"));
    QStringList stack;
    for (const QJsonValue& line :
         answer.value(QStringLiteral("debug")).toObject().value(QStringLiteral("stack")).toArray())
        stack.append(line.toString());
    // The server's stack holds the full text, in the long case all 1500 characters. The shorter
    // message compared above is therefore the store's doing.
    QVERIFY2(stack.join(u'\n').contains(certbot), qPrintable(stack.join(u'\n')));
    QCOMPARE(m_store->certificates().size(), 1);
    // The failure goes to the caller alone. The store's own error text stays empty, so the same
    // failure is not reported twice.
    QVERIFY(m_store->error().isEmpty());
}

// The two versions ask through different HTTP methods on the same path, so the method alone tells
// whether the store chose by version.
void TestProxyCertificates::reachabilityTest_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QByteArray>("method");
    QTest::newRow("2.12 asks with GET") << int(Version::V2_12) << QByteArray("GET");
    QTest::newRow("2.15 asks with POST") << int(Version::V2_15) << QByteArray("POST");
}

void TestProxyCertificates::reachabilityTest()
{
    QFETCH(int, version);
    QFETCH(QByteArray, method);
    connectStore(Version(version));
    m_fake->setReachability(QStringLiteral("down.example.test"), QStringLiteral("404"));
    // The plus sign is there on purpose: in a URL query it can be read as a space unless it is
    // escaped. The name must come back unchanged in the third result.
    m_fake->setReachability(QStringLiteral("odd+name.example.test"), QStringLiteral("other:Invalid domain or IP"));
    const QStringList domains = { QStringLiteral("up.example.test"), QStringLiteral("down.example.test"),
                                  QStringLiteral("odd+name.example.test") };
    const auto [results, failure] = test::resultOf(m_store->testReachability(domains));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // All three domains travel in one request, and the results are expected in the order the
    // domains were given.
    QCOMPARE(m_fake->requestsTo(method, QStringLiteral("nginx/certificates/test-http")).size(), 1);
    QCOMPARE(results->size(), 3);
    QVERIFY(results->at(0).isReachable());
    QCOMPARE(results->at(0).text(), QStringLiteral("Reachable"));
    QVERIFY(!results->at(1).isReachable());
    QVERIFY(results->at(1).text().contains(QStringLiteral("404")));
    QCOMPARE(results->at(2).domain, QStringLiteral("odd+name.example.test"));
    // The fake's "other:" marker is not part of the text shown. Only the explanation after it
    // follows "Not reachable".
    QCOMPARE(results->at(2).text(), QStringLiteral("Not reachable: Invalid domain or IP"));
}

// Follows one upload from start to end and then looks for the private key everywhere the
// application might have left it: the settings, the printed messages and the certificate list.
void TestProxyCertificates::uploadValidatesThenCreatesAndUploads()
{
    QStringList messages;
    capturedMessages = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    // A failed check returns from the test early, so the old handler is restored by a guard. The
    // guard is declared after the message list and so runs before the list is destroyed, leaving
    // no pointer to it.
    const auto restore = qScopeGuard([previous] {
        qInstallMessageHandler(previous);
        capturedMessages = nullptr;
    });
    const auto [certificate, key] = FakeProxyManager::makeCertificatePem(QStringLiteral("nas.example.test"), 200);
    QVERIFY(!certificate.isEmpty() && key.contains("PRIVATE KEY"));
    const QByteArray keyBody = key.split('\n').value(1); // a line of the key's base64, unique to it

    connectStore(Version::V2_15);
    CustomCertificateUpload upload;
    upload.niceName = QStringLiteral("NAS");
    upload.certificate = certificate;
    upload.certificateKey = key;
    // The upload is moved in, so the private key is handed over with it and not kept in a second
    // upload object here.
    const auto [made, failure] = test::resultOf(m_store->uploadCertificate(std::move(upload)));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    QStringList order;
    for (const RecordedRequest& request : m_fake->requests())
        order.append(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path());
    // The files are validated before anything is created, then an empty entry is made, filled and
    // read back. The new entry is number 2 because init() already added number 1.
    QCOMPARE(order,
             (QStringList{ u"POST /api/nginx/certificates/validate"_qs, u"POST /api/nginx/certificates"_qs,
                           u"POST /api/nginx/certificates/2/upload"_qs, u"GET /api/nginx/certificates/2"_qs }));
    QVERIFY(m_fake->requests().first().header("Content-Type")->startsWith("multipart/form-data; boundary="));
    QCOMPARE(made->niceName, QStringLiteral("NAS"));
    QCOMPARE(made->provider, QStringLiteral("other"));
    // The request named no domain. It is read from the certificate itself, here the name the PEM
    // was made for.
    QCOMPARE(made->domainNames, QStringList{ QStringLiteral("nas.example.test") });
    const std::optional<CertificateExpiry> expiry
        = CertificateExpiry::of(made->expiresOn, QDateTime::currentDateTimeUtc());
    QVERIFY(expiry);
    // daysLeft counts calendar days, so 200 days may read as one more or less depending on the
    // hour and the time zone.
    QVERIFY(qAbs(expiry->daysLeft - 200) <= 1);
    QCOMPARE(m_store->certificates().last().id, made->id);
    QCOMPARE(m_store->activity().first().title, QStringLiteral("Certificate uploaded"));

    // The server keeps the key; nothing of Norvane's does.
    QVERIFY(m_fake->certificateObjects().last().value(u"meta"_qs).toObject().contains(u"certificate_key"_qs));
    QVERIFY(!settingsBytes().contains(keyBody));
    for (const QString& message : std::as_const(messages))
        QVERIFY(!message.toUtf8().contains(keyBody));
    // Writes the list with the same property names the demo data uses, to show that a certificate
    // has no field through which the key could be saved.
    const QByteArray listed = ProxyCertificate::listToJson(m_store->certificates(), KeyForm::PropertyNames);
    QVERIFY(!listed.contains(keyBody));
}

// Covers two refusals: one by the server, after a single validate request, and one by the store
// itself, before any request. Neither may leave an entry on the server or in the store.
void TestProxyCertificates::uploadRefusedByValidationCreatesNothing()
{
    connectStore(Version::V2_12);
    // Files that read as PEM here, which the server still refuses (it also checks that they belong together).
    const auto [certificate, key] = FakeProxyManager::makeCertificatePem(QStringLiteral("x.example.test"), 5);
    // The canned answer replaces only the validate call. A create request would still succeed, so
    // the unchanged count of certificates shows that none was sent.
    m_fake->setResponse("POST", QStringLiteral("nginx/certificates/validate"),
                        test::CannedResponse{ 400,
                                              R"({"error":{"code":400,"message":"Certificate is not valid"}})",
                                              { { "Content-Type", "application/json" } } });
    CustomCertificateUpload upload;
    upload.niceName = QStringLiteral("Broken");
    upload.certificate = certificate;
    upload.certificateKey = key;
    const auto [made, failure] = test::resultOf(m_store->uploadCertificate(std::move(upload)));
    QVERIFY(!made);
    QVERIFY2(failure.contains(QStringLiteral("Certificate is not valid")), qPrintable(failure));
    // The one request is the validation. The single certificate on each side is the one from
    // init().
    QCOMPARE(m_fake->requests().size(), 1);
    QCOMPARE(m_fake->certificateObjects().size(), 1);
    QCOMPARE(m_store->certificates().size(), 1);

    // A certificate that is not one goes nowhere.
    m_fake->clearRequests();
    CustomCertificateUpload broken;
    broken.niceName = QStringLiteral("Broken");
    // The BEGIN and END lines are in order but what they enclose is no certificate, so looking for
    // the PEM markers alone would not be enough to refuse it.
    broken.certificate = "-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydGlmaWNhdGU=\n-----END CERTIFICATE-----\n";
    broken.certificateKey = key;
    const auto [none, refused] = test::resultOf(m_store->uploadCertificate(std::move(broken)));
    QVERIFY(!none);
    QCOMPARE(refused, QStringLiteral("This file is not a PEM certificate."));
    QVERIFY(m_fake->requests().isEmpty());
    QCOMPARE(m_fake->certificateObjects().size(), 1);
    QCOMPARE(m_store->certificates().size(), 1);
}

// Renews once with success and once with a failure. After the failure the stored certificate must
// still equal the renewed one in every field.
void TestProxyCertificates::renewUpdatesExpiry()
{
    connectStore(Version::V2_15);
    const ProxyCertificate old = m_store->certificates().first();
    NORVANE_AWAIT(m_store->renewCertificate(old));
    QCOMPARE(m_fake->requestsTo("POST", QStringLiteral("nginx/certificates/1/renew")).size(), 1);
    const ProxyCertificate renewed = m_store->certificates().first();
    // The old date is the fixed one that init() set, so a different date can only come from the
    // renewal.
    QVERIFY(renewed.expiresOn != old.expiresOn);
    QVERIFY(CertificateExpiry::of(renewed.expiresOn, QDateTime::currentDateTimeUtc())->daysLeft >= 89);
    QCOMPARE(m_store->activity().first().title, QStringLiteral("Certificate renewed"));

    // Set only now, after the first renewal, because from here on the fake refuses to issue.
    m_fake->setIssueFailure(QStringLiteral("Renewal failed: too many certificates already issued"));
    const QString failure = test::failureOf(m_store->renewCertificate(renewed));
    QVERIFY2(failure.contains(QStringLiteral("too many certificates")), qPrintable(failure));
    QCOMPARE(m_store->certificates().first(), renewed);
}

// A certificate may be deleted while a host still uses it; hostsUsing lets a caller find those
// hosts beforehand.
void TestProxyCertificates::deleteCertificateInUse()
{
    // A second host that is not given the certificate, so hostsUsing(1) has something to leave
    // out.
    m_fake->addHost(test::serverHost(0, QStringLiteral("b.example.test"), true));
    connectStore(Version::V2_15);
    ProxyHost secured = m_store->hosts().first();
    secured.certificateId = 1;
    NORVANE_AWAIT(m_store->save(secured, false));
    QCOMPARE(m_store->hostsUsing(1).size(), 1);
    QCOMPARE(m_store->hostsUsing(1).first().domain(), QStringLiteral("a.example.test"));
    // Id 0 gives no hosts, so hosts without a certificate are not reported as sharing one.
    QVERIFY(m_store->hostsUsing(0).isEmpty());

    NORVANE_AWAIT(m_store->deleteCertificate(m_store->certificates().first()));
    QCOMPARE(m_fake->requestsTo("DELETE", QStringLiteral("nginx/certificates/1")).size(), 1);
    QVERIFY(m_store->certificates().isEmpty());
    QVERIFY(m_fake->certificateObjects().isEmpty());
    QCOMPARE(m_store->activity().first().title, QStringLiteral("Certificate deleted"));
    QCOMPARE(m_store->activity().first().detail, QStringLiteral("Wildcard"));

    // Only the id is set, as it is enough to address the certificate. It was deleted just above,
    // so the server's refusal must turn into a plain sentence.
    ProxyCertificate gone;
    gone.id = 1;
    const QString failure = test::failureOf(m_store->deleteCertificate(gone));
    QCOMPARE(failure, QStringLiteral("This certificate no longer exists on the server."));
}

void TestProxyCertificates::deleteConfirmedOnlyByTrue()
{
    connectStore(Version::V2_15);
    const ProxyCertificate certificate = m_store->certificates().first();
    // Counted before the attempt, because connecting may already have written entries to the
    // activity list.
    const qsizetype logged = m_store->activity().size();
    // A captive portal answers the delete with its own page.
    m_fake->setResponse("DELETE", QStringLiteral("nginx/certificates/%1").arg(certificate.id),
                        test::CannedResponse{ 200,
                                              "<!DOCTYPE html><html><body>Sign in to the network</body></html>",
                                              { { "Content-Type", "text/html" } } });
    // Status 200 alone doesn't count as success. The body must be the server's JSON answer, so an
    // HTML page is reported as unreadable data and the certificate stays in the list.
    const QString failure = test::failureOf(m_store->deleteCertificate(certificate));
    QVERIFY2(failure.startsWith(QStringLiteral("The data couldn’t be read")), qPrintable(failure));
    QCOMPARE(m_store->certificates().size(), 1);
    QCOMPARE(m_store->activity().size(), logged);
}

// The two columns follow different rules: days counts calendar dates, while state depends on the
// exact moment. All offsets are taken from noon.
void TestProxyCertificates::expiryTexts_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<qint64>("days");
    QTest::addColumn<int>("state");
    const qint64 day = 24 * 3600;
    using State = CertificateExpiry::State;
    QTest::newRow("expired 3 days ago") << -3 * day << qint64(-3) << int(State::Expired);
    QTest::newRow("expired yesterday") << -day << qint64(-1) << int(State::Expired);
    // 11:00 on the same day: no calendar day has passed, so days is 0, yet the moment is over and
    // the state is Expired. An hour ahead also gives 0 but is still Expiring.
    QTest::newRow("expired an hour ago") << qint64(-3600) << qint64(0) << int(State::Expired);
    QTest::newRow("expires in an hour") << qint64(3600) << qint64(0) << int(State::Expiring);
    QTest::newRow("tomorrow") << day << qint64(1) << int(State::Expiring);
    QTest::newRow("in 12 days") << 12 * day << qint64(12) << int(State::Expiring);
    // A minute less than 30 days ends at 11:59 and a minute more at 12:01 on the same date. Both
    // give 30 days, but only the first is Expiring, so the limit is 30 × 24 hours and not a count
    // of dates.
    QTest::newRow("a minute inside 30 days") << 30 * day - 60 << qint64(30) << int(State::Expiring);
    QTest::newRow("a minute past 30 days") << 30 * day + 60 << qint64(30) << int(State::Valid);
    QTest::newRow("in 90 days") << 90 * day << qint64(90) << int(State::Valid);
}

// The days and the state; how they read (singular and plural through the English translation) is checked where
// the application's translation is loaded, in tst_translations.
void TestProxyCertificates::expiryTexts()
{
    QFETCH(qint64, seconds);
    QFETCH(qint64, days);
    QFETCH(int, state);
    // Noon local time, so that the calendar days do not depend on the hour the test runs at.
    const QDateTime now = QDateTime(QDate(2026, 6, 15), QTime(12, 0)).toUTC();
    const QDateTime when = now.addSecs(seconds);
    // The same moment in two spellings: with a space and no zone, which must be read as UTC, and
    // as ISO text with milliseconds, which names its zone.
    for (const QString& written :
         { when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), when.toString(Qt::ISODateWithMs) }) {
        const std::optional<CertificateExpiry> expiry = CertificateExpiry::of(written, now);
        QVERIFY2(expiry, qPrintable(written));
        QCOMPARE(expiry->daysLeft, days);
        QCOMPARE(int(expiry->state), state);
        // The text begins with the date in local time, although the value was written in UTC.
        QVERIFY(expiry->text().startsWith(QLocale().toString(when.toLocalTime().date(), QLocale::ShortFormat)));
        QVERIFY(expiry->text().contains(expiry->relativeText()));
    }
    // An empty or unreadable date gives no expiry at all, not one that looks expired.
    QVERIFY(!CertificateExpiry::of(QString(), now));
    QVERIFY(!CertificateExpiry::of(QStringLiteral("soon"), now));
}

// Without a connection the store does everything itself: it numbers certificates, keeps them in
// the settings and contacts no server. Secrets entered here must stay out of the settings just as
// they do with a real server.
void TestProxyCertificates::demoWorkspaceCertificates()
{
    QVERIFY(m_store->isDemo());
    QCOMPARE(m_store->certificates().size(), 2);
    QCOMPARE(m_store->expiringCertificateCount(), 1);

    LetsEncryptRequest request;
    request.domainNames = { QStringLiteral("new.home.arpa") };
    request.agreeToTerms = true;
    request.dnsChallenge = true;
    request.dnsCredentials = QStringLiteral("token=demo-secret-9c1");
    const auto [issued, failure] = test::resultOf(m_store->requestCertificate(request));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The demo starts with two certificates, so the next id is 3.
    QCOMPARE(issued->id, 3);
    QCOMPARE(issued->provider, QStringLiteral("letsencrypt"));

    // 20 days lies inside the 30-day limit, so this upload raises the expiring count from 1 to 2.
    // The certificate issued just before doesn't count towards it.
    const auto [certificate, key] = FakeProxyManager::makeCertificatePem(QStringLiteral("files.home.arpa"), 20);
    CustomCertificateUpload upload{ QStringLiteral("Files"), certificate, key, {} };
    const auto [uploaded, uploadFailure] = test::resultOf(m_store->uploadCertificate(std::move(upload)));
    QVERIFY2(uploadFailure.isEmpty(), qPrintable(uploadFailure));
    QCOMPARE(uploaded->domainNames, QStringList{ QStringLiteral("files.home.arpa") });
    QCOMPARE(m_store->expiringCertificateCount(), 2);
    QVERIFY(m_fake->requests().isEmpty());

    // The demo's hosts that used the deleted certificate keep it and their Force SSL, as the server's do.
    const QList<ProxyHost> users = m_store->hostsUsing(1);
    QVERIFY(!users.isEmpty());
    NORVANE_AWAIT(m_store->deleteCertificate(m_store->certificates().first()));
    QCOMPARE(m_store->hostsUsing(1), users);

    const QByteArray written = settingsBytes();
    QVERIFY(!written.contains("demo-secret"));
    QVERIFY(!written.contains(key.split('\n').value(1)));
    // The old store is destroyed before a new one is built on the same settings, so everything
    // checked below was really saved and read back.
    m_store.reset();
    makeStore();
    // Two at the start, two added and one deleted leaves 3.
    QCOMPARE(m_store->certificates().size(), 3);
    QCOMPARE(m_store->certificates().last().niceName, QStringLiteral("Files"));
    QCOMPARE(m_store->hostsUsing(1), users);
}

void TestProxyCertificates::oldDemoHostsLoadWithDefaults()
{
    // A host written before the newer fields existed.
    m_settings->setValue(QStringLiteral("demoHosts"),
                         QByteArray(R"([{"id":4,"domainNames":["old.home.arpa"],"forwardHost":"10.0.0.2",)"
                                    R"("forwardPort":80,"forwardScheme":"http","certificateId":0,"sslForced":false,)"
                                    R"("http2Support":false,"blockExploits":true,"allowWebsocketUpgrade":false,)"
                                    R"("enabled":true,"accessListId":0,"advancedConfig":""}])"));
    // The store from init() was made before this value was written, so a new one is needed to read
    // it.
    m_store.reset();
    makeStore();
    QCOMPARE(m_store->hosts().size(), 1);
    const ProxyHost host = m_store->hosts().first();
    QCOMPARE(host.domain(), QStringLiteral("old.home.arpa"));
    // A missing switch reads as off, so an old host doesn't gain caching or HSTS by being loaded.
    QVERIFY(!host.cachingEnabled && !host.hstsEnabled && !host.hstsSubdomains);
    // The missing field reads as no value, which is different from false: it says that the host
    // never had the setting.
    QVERIFY(!host.trustForwardedProto);
    QVERIFY(host.locations.isEmpty());
    // Written back with every field, it reads the same.
    ProxyHost changed = host;
    // Both newer fields get values that differ from their defaults; otherwise a field left out
    // when writing would go unnoticed.
    changed.locations = { location(QStringLiteral("/x"), 81) };
    changed.trustForwardedProto = true;
    // Hosts are written with property names for the demo's own storage and with snake case for the
    // server. Each form is read back in the same form and must lose nothing.
    QCOMPARE(ProxyHost::fromJson(changed.toJson(KeyForm::PropertyNames), KeyForm::PropertyNames), changed);
    QCOMPARE(ProxyHost::fromJson(changed.toJson(KeyForm::SnakeCase), KeyForm::SnakeCase), changed);
}

// No window is ever shown, so a QCoreApplication is enough to run the event loop that the fake
// server and the coroutines need.
QTEST_GUILESS_MAIN(TestProxyCertificates)
#include "tst_proxycertificates.moc"
