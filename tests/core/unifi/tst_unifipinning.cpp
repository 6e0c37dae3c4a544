// The gateway's untrusted certificate is pinned to what the user agreed to: without consent the failure
// shows its SHA-256 fingerprint, the consented fingerprint is saved with the login in the keychain (a login
// saved before takes the certificate of its next successful connect), and any other certificate is refused
// before a byte of HTTP reaches the gateway.

#include "credentials/credentialstore.h"
#include "unifi/unifisession.h"
#include "unifigatewayfixture.h"

#include <QTest>

using namespace norvane;
using namespace norvane::test;

namespace {

enum class Cert
{
    None,
    Shared,
    Other,
};

const TestCertificate& certificate(Cert cert)
{
    return cert == Cert::Other ? TestCertificate::other() : TestCertificate::shared();
}

QString fingerprintOf(Cert cert)
{
    return cert == Cert::None ? QString() : certificate(cert).fingerprint();
}

const QString changedMessage = QStringLiteral("The gateway's certificate has changed since you trusted it.");

QString untrustedMessage(Cert cert)
{
    return QStringLiteral("The gateway's certificate is not trusted. SHA-256: ") + fingerprintOf(cert);
}

} // namespace

Q_DECLARE_METATYPE(Cert)

class TestUniFiPinning : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(m_world.setUp()); }
    void cleanup()
    {
        m_world.tearDown();
        m_world = UniFiGatewayFixture();
    }
    void fingerprintsAreTheCertificatesOwn();
    void trustFollowsConsent_data();
    void trustFollowsConsent();

private:
    UniFiGatewayFixture m_world;
};

void TestUniFiPinning::fingerprintsAreTheCertificatesOwn()
{
    // Two certificates for the same names, told apart by their fingerprint alone.
    const QString shared = TestCertificate::shared().fingerprint();
    QCOMPARE(shared.size(), 32 * 3 - 1);
    QVERIFY(shared != TestCertificate::other().fingerprint());
    QCOMPARE(TestCertificate::shared().certificate.subjectAlternativeNames(),
             TestCertificate::other().certificate.subjectAlternativeNames());
    QCOMPARE(UniFiSession::fingerprintOf(TestCertificate::shared().certificate), shared);
}

void TestUniFiPinning::trustFollowsConsent_data()
{
    QTest::addColumn<Cert>("savedPin"); // of a login saved with the certificate allowed; None: no saved login
    QTest::addColumn<bool>("savedWithoutPin"); // an item from before fingerprints were kept
    QTest::addColumn<bool>("allowUntrusted"); // of a connect by hand (no saved login)
    QTest::addColumn<Cert>("agreedTo"); // the fingerprint the connect passes
    QTest::addColumn<Cert>("presented"); // what the gateway presents
    QTest::addColumn<QString>("message"); // empty: connected
    QTest::addColumn<Cert>("pinAfter"); // the fingerprint in the keychain afterwards

    QTest::newRow("connect: not allowed, the fingerprint is shown")
        << Cert::None << false << false << Cert::None << Cert::Shared << untrustedMessage(Cert::Shared) << Cert::None;
    QTest::newRow("connect: allowed for the fingerprint shown")
        << Cert::None << false << true << Cert::Shared << Cert::Shared << QString() << Cert::Shared;
    QTest::newRow("connect: allowed for one fingerprint, another presented")
        << Cert::None << false << true << Cert::Shared << Cert::Other << changedMessage << Cert::None;
    QTest::newRow("connect: allowed before any was shown, the first presented is kept")
        << Cert::None << false << true << Cert::None << Cert::Other << QString() << Cert::Other;
    const QString restoreFailed = QStringLiteral("Could not restore the UniFi connection. ");
    QTest::newRow("restore: the certificate agreed to")
        << Cert::Shared << false << true << Cert::None << Cert::Shared << QString() << Cert::Shared;
    QTest::newRow("restore: the certificate changed")
        << Cert::Shared << false << true << Cert::None << Cert::Other << restoreFailed + changedMessage << Cert::Shared;
    QTest::newRow("restore: a login from before pins on its connect")
        << Cert::None << true << true << Cert::None << Cert::Shared << QString() << Cert::Shared;
}

void TestUniFiPinning::trustFollowsConsent()
{
    QFETCH(Cert, savedPin);
    QFETCH(bool, savedWithoutPin);
    QFETCH(bool, allowUntrusted);
    QFETCH(Cert, agreedTo);
    QFETCH(Cert, presented);
    QFETCH(QString, message);
    QFETCH(Cert, pinAfter);
    FakeGateway& gateway = *m_world.gateway;
    gateway.setCertificate(certificate(presented));
    const bool restoring = savedPin != Cert::None || savedWithoutPin;
    if (restoring) {
        UniFiCredentials saved{ gateway.baseURL(), gateway.apiKey(), true, fingerprintOf(savedPin) };
        QCOMPARE(failureOf(CredentialStore::save(saved)), QString());
    }

    auto store = m_world.makeStore();
    QString failure;
    if (restoring) {
        QCoro::waitFor(store->restoreConnection());
        failure = store->error();
    } else {
        // Caught as what it is: the sheet takes the fingerprint from it.
        bool carriedFingerprint = false;
        auto run = [](UniFiStore* s, QString url, QString key, bool allow, QString agreed, bool* carried,
                      QString* out) -> QCoro::Task<> {
            try {
                co_await s->connect(url, key, allow, true, agreed);
            } catch (const UntrustedCertificateError& error) {
                *carried = error.fingerprint() == TestCertificate::shared().fingerprint();
                *out = error.message();
            } catch (const ServiceError& error) {
                *out = error.message();
            }
        };
        QCoro::waitFor(run(store.get(), gateway.baseURL(), gateway.apiKey(), allowUntrusted, fingerprintOf(agreedTo),
                           &carriedFingerprint, &failure));
        QCOMPARE(carriedFingerprint, !allowUntrusted);
    }
    QCOMPARE(failure, message);

    const std::optional<UniFiCredentials> saved = UniFiGatewayFixture::savedLogin();
    if (message.isEmpty()) {
        QVERIFY(!store->isDemo());
        QVERIFY(!gateway.requests().isEmpty());
    } else {
        // Refused in the handshake: not one request reached the gateway, and the store is as it was.
        QVERIFY(store->isDemo());
        QVERIFY(gateway.requests().isEmpty());
        QTRY_VERIFY(gateway.failedHandshakes() > 0);
    }
    if (pinAfter == Cert::None && !restoring) {
        QVERIFY(!saved);
    } else {
        QVERIFY(saved);
        QCOMPARE(saved->certificateSHA256, fingerprintOf(pinAfter));
        QVERIFY(saved->allowUntrusted);
    }

    // Once pinned, the next start refuses the other certificate before anything is sent.
    if (!message.isEmpty() || pinAfter == Cert::None)
        return;
    gateway.setCertificate(certificate(pinAfter == Cert::Shared ? Cert::Other : Cert::Shared));
    gateway.clearRequests();
    const int failedBefore = gateway.failedHandshakes();
    auto next = m_world.makeStore();
    QCoro::waitFor(next->restoreConnection());
    QCOMPARE(next->error(), QStringLiteral("Could not restore the UniFi connection. ") + changedMessage);
    QVERIFY(next->isDemo());
    QVERIFY(gateway.requests().isEmpty());
    QTRY_VERIFY(gateway.failedHandshakes() > failedBefore);
    QCOMPARE(UniFiGatewayFixture::savedLogin()->certificateSHA256, fingerprintOf(pinAfter));
}

QTEST_GUILESS_MAIN(TestUniFiPinning)
#include "tst_unifipinning.moc"
