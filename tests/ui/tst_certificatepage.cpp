// The certificate page and its sheets driven through the real window: requesting a Let's Encrypt certificate
// with both challenges and the reachability test, a failing request that shows the server's text while the
// window stays usable, uploading files (the key found nowhere afterwards), renewing, deleting one that hosts use,
// expiry colours, sorting and the sidebar badge.

#include "fakenginxobjects.h"
#include "fakeproxymanager.h"
#include "proxy/certificatetable.h"
#include "proxy/certificatetablemodel.h"
#include "proxy/customcertificatesheet.h"
#include "proxy/letsencryptsheet.h"
#include "taskresult.h"
#include "widgets/theme.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

using namespace norvane;
using namespace norvane::test;
using Version = FakeProxyManager::Version;
using namespace Qt::StringLiterals;

namespace {

// Gives the tests a window already on its certificate page, and with connectTo a store connected
// to a fake server; without that call the window works on its demo data. The tests fill in sheets
// by object name through the helpers below, then compare three places: the sheet or alert, the
// table with the sidebar badge, and the requests that the fake recorded. A sheet's getter turns
// null once it has closed, which the tests wait for as the sign of success. The colour test uses
// the table model alone, with a fixed time.
struct PageFixture : WindowFixture
{
    PageFixture()
    {
        clickDestination(Destination::certificates);
        page = window->certificatePage();
    }

    // Connects the window's store to the fake and waits for the server's details.
    [[nodiscard]] bool connectTo(FakeProxyManager& fake)
    {
        // An empty text from failureOf means that the connect succeeded.
        const QString failure = failureOf(
            store()->connect(fake.baseURL(), QStringLiteral("admin@example.com"), QStringLiteral("changeme"), false));
        if (!failure.isEmpty())
            return false;
        // The version is waited for because the sheets depend on it: the e-mail field, for one, is
        // shown for 2.12 and not from 2.13 on. A caller that went on too early could open a sheet
        // in the wrong form.
        return QTest::qWaitFor([&] { return store()->serverVersion().known; });
    }

    QTableView* certificates() const { return page->table(); }
    int rowOf(const QString& name) const
    {
        // Searches the model the view shows, so the row is valid for selectRow even when the table
        // is sorted. Of several certificates with one name the first is found, and -1 means none.
        const QAbstractItemModel* model = certificates()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, CertificateTableModel::NameColumn).data().toString() == name)
                return row;
        return -1;
    }
    void selectRow(int row) const { certificates()->selectRow(row); }
    QPushButton* button(const char* name) const { return child<QPushButton>(QLatin1StringView(name)); }
    int badge() const
    {
        auto* model = window->findChild<SidebarModel*>();
        // Read from the sidebar's model and not from its painting; an entry without a badge value
        // reads as 0.
        return model->indexOf(Destination::certificates).data(SidebarModel::BadgeRole).toInt();
    }

    // Belongs to the window and is set in the constructor, after the click on the destination.
    CertificateTable* page = nullptr;
};

// Searches at any depth below parent and needs both the type and the name to match; otherwise it
// gives null.
template <typename T> T* in(QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QLatin1StringView(name));
}

// Goes through key events and not setText, so that the field reports an edit as it does for a
// user. The old text is selected and removed first, so the field ends up with the new text alone.
void typeInto(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// The file is closed when the function returns, so its bytes are on disk before a sheet reads
// them. The path comes back even if writing failed.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

} // namespace

class CertificatePageTest : public QObject
{
    Q_OBJECT

private:
    // One keychain for all tests of the class, in place before the first window is built.
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();

private Q_SLOTS:
    void initTestCase() { CredentialStore::setBackend(m_keychain); }
    void cleanupTestCase() { CredentialStore::setBackend(nullptr); }

    void demoRequestMakesADemoCertificate()
    {
        PageFixture f;
        QVERIFY(f.exposed);
        // The demo's two certificates are the starting point: the request below has to make them
        // three.
        QCOMPARE(f.certificates()->model()->rowCount(), 2);
        QCOMPARE(f.badge(), 1);
        // Clicked like a user would, so the button's connection to the page is covered too; other
        // tests call the page directly.
        QTest::mouseClick(f.button("requestCertificateButton"), Qt::LeftButton);
        QTRY_VERIFY(f.page->letsEncryptSheet());
        LetsEncryptSheet* sheet = f.page->letsEncryptSheet();
        // The demo, like servers from 2.13 on, asks for no e-mail address.
        QVERIFY(!in<QLineEdit>(sheet, "certificateEmailField")->isVisibleTo(sheet));
        auto* request = in<QPushButton>(sheet, "requestButton");
        typeInto(in<QLineEdit>(sheet, "certificateDomainsField"), QStringLiteral("new.home.arpa"));
        QVERIFY(!request->isEnabled()); // the terms first
        in<QCheckBox>(sheet, "certificateAgreeField")->setChecked(true);
        QVERIFY(request->isEnabled());
        // The terms stay accepted, so it is the name alone that disables the button here, and the
        // good name typed next enables it again.
        typeInto(in<QLineEdit>(sheet, "certificateDomainsField"), QStringLiteral("bad name.home.arpa"));
        QVERIFY(!request->isEnabled()); // the server's pattern refuses a space
        typeInto(in<QLineEdit>(sheet, "certificateDomainsField"), QStringLiteral("new.home.arpa"));
        QTest::mouseClick(request, Qt::LeftButton);
        QTRY_VERIFY(!f.page->letsEncryptSheet());
        QCOMPARE(f.certificates()->model()->rowCount(), 3);
        QVERIFY(f.rowOf(QStringLiteral("new.home.arpa")) >= 0);
        // A demo certificate is kept in the settings as well as in the table.
        QVERIFY(f.settings->value(QStringLiteral("demoCertificates")).toByteArray().contains("new.home.arpa"));
    }

    void failingRequestShowsTheServersTextAndStaysUsable()
    {
        // A server older than 2.13, so that the sheet has an e-mail field to fill in.
        FakeProxyManager fake(Version::V2_12);
        QVERIFY(fake.start());
        PageFixture f;
        QVERIFY(f.exposed);
        QVERIFY(f.connectTo(fake));
        QTest::mouseClick(f.button("requestCertificateButton"), Qt::LeftButton);
        QTRY_VERIFY(f.page->letsEncryptSheet());
        LetsEncryptSheet* sheet = f.page->letsEncryptSheet();
        // 2.12 takes the e-mail address in the request.
        QVERIFY(in<QLineEdit>(sheet, "certificateEmailField")->isVisibleTo(sheet));
        typeInto(in<QLineEdit>(sheet, "certificateDomainsField"), QStringLiteral("shop.example.test"));
        typeInto(in<QLineEdit>(sheet, "certificateEmailField"), QStringLiteral("admin@example.test"));
        in<QCheckBox>(sheet, "certificateAgreeField")->setChecked(true);

        const QString certbot = QStringLiteral("Some challenges have failed.\nDetail: Timeout during connect");
        // Both are set before the click: the hold gives the test time to look at the working
        // sheet, and the failure is what the released request is answered with.
        fake.setIssueFailure(certbot);
        fake.setHolding(true);
        QTest::mouseClick(in<QPushButton>(sheet, "requestButton"), Qt::LeftButton);
        // Exactly one request is waiting, so issuing has begun on the server's side and has not
        // been answered.
        QTRY_COMPARE(fake.heldCount(), 1);
        // Issuing runs: the sheet says so and holds, the window stays usable.
        QVERIFY(sheet->isWorking());
        QVERIFY(in<QWidget>(sheet, "certificateBusy")->isVisible());
        QVERIFY(!in<QPushButton>(sheet, "cancelButton")->isEnabled());
        QVERIFY(in<QLabel>(sheet, "certificateStatus")->text().contains(QStringLiteral("few minutes")));
        // This is what Escape calls. While the request runs it must do nothing, since closing the
        // sheet would leave its outcome with nowhere to be shown.
        sheet->reject();
        QVERIFY(sheet->isVisible());
        QCoreApplication::processEvents();
        fake.releaseHeld();
        QTRY_VERIFY(!sheet->isWorking());
        QVERIFY(sheet->isVisible());
        // Both lines of the server's text have to appear, as the reason is in the second.
        QVERIFY2(sheet->error().contains(certbot), qPrintable(sheet->error()));
        // The failed request must leave no row behind.
        QCOMPARE(f.certificates()->model()->rowCount(), 0);

        // Once the cause is fixed the same sheet succeeds.
        fake.setIssueFailure(QString());
        // Nothing is typed again: the sheet has kept its fields and the accepted terms through the
        // failure.
        QTest::mouseClick(in<QPushButton>(sheet, "requestButton"), Qt::LeftButton);
        QTRY_VERIFY(!f.page->letsEncryptSheet());
        QCOMPARE(f.certificates()->model()->rowCount(), 1);
        // The failed attempt was recorded too, so the last request is the one that succeeded.
        const QJsonObject meta = fake.requestsTo("POST", QStringLiteral("nginx/certificates"))
                                     .last()
                                     .json()
                                     .value(QStringLiteral("meta"))
                                     .toObject();
        QCOMPARE(meta.value(QStringLiteral("letsencrypt_email")).toString(), QStringLiteral("admin@example.test"));
    }

    void reachabilityTestShowsEachDomain()
    {
        FakeProxyManager fake(Version::V2_15);
        QVERIFY(fake.start());
        // Only this name gets a result of its own; the other is left to what the fake answers by
        // default, which is reachable.
        fake.setReachability(QStringLiteral("down.example.test"), QStringLiteral("404"));
        PageFixture f;
        QVERIFY(f.exposed);
        QVERIFY(f.connectTo(fake));
        f.page->requestCertificate();
        QTRY_VERIFY(f.page->letsEncryptSheet());
        LetsEncryptSheet* sheet = f.page->letsEncryptSheet();
        // The field takes several names separated by commas, here two.
        typeInto(in<QLineEdit>(sheet, "certificateDomainsField"), QStringLiteral("up.example.test, down.example.test"));
        QTest::mouseClick(in<QPushButton>(sheet, "testReachabilityButton"), Qt::LeftButton);
        auto* results = in<QLabel>(sheet, "reachabilityResults");
        QTRY_VERIFY(results->isVisible());
        // The results are made from names and answers that come from elsewhere, so they must not
        // be read as markup.
        QCOMPARE(results->textFormat(), Qt::PlainText);
        QVERIFY(results->text().contains(QStringLiteral("up.example.test: Reachable")));
        QVERIFY(results->text().contains(QStringLiteral("down.example.test: Reached a server")));
        // Both names are tested with one request and not with one each.
        QCOMPARE(fake.requestsTo("POST", QStringLiteral("nginx/certificates/test-http")).size(), 1);
        sheet->reject();
    }

    void dnsChallengeWithTheServersProviders()
    {
        FakeProxyManager fake(Version::V2_15);
        QVERIFY(fake.start());
        PageFixture f;
        QVERIFY(f.exposed);
        QVERIFY(f.connectTo(fake));
        f.page->requestCertificate();
        QTRY_VERIFY(f.page->letsEncryptSheet());
        LetsEncryptSheet* sheet = f.page->letsEncryptSheet();
        // Let's Encrypt issues wildcard certificates only through the DNS challenge, which makes
        // this the usual case for it.
        typeInto(in<QLineEdit>(sheet, "certificateDomainsField"), QStringLiteral("*.example.test"));
        in<QCheckBox>(sheet, "certificateAgreeField")->setChecked(true);
        QTest::mouseClick(in<QCheckBox>(sheet, "dnsChallengeField"), Qt::LeftButton);
        auto* provider = in<QComboBox>(sheet, "dnsProviderField");
        // The providers come from the server after the box is ticked. Waiting for two makes index
        // 1 below a valid choice.
        QTRY_VERIFY(provider->count() >= 2);
        // The test reaches the server over HTTP, which says nothing about a DNS challenge.
        QVERIFY(!in<QWidget>(sheet, "testReachabilityButton")->isVisibleTo(sheet));
        auto* request = in<QPushButton>(sheet, "requestButton");
        QVERIFY(!request->isEnabled()); // credentials first
        provider->setCurrentIndex(1);
        // Setting the index in code does not emit activated, which QComboBox sends only for a
        // choice by the user, so the test sends it itself.
        Q_EMIT provider->activated(1);
        auto* credentials = in<QPlainTextEdit>(sheet, "dnsCredentialsField");
        // Choosing a provider fills in its template. The template alone must not be mistaken for
        // the user's own credentials, which replace it next.
        QCOMPARE(credentials->toPlainText(), QStringLiteral("dns_vultr_key = YOUR_VULTR_API_KEY"));
        credentials->setPlainText(QStringLiteral("dns_vultr_key = 7e11-secret"));
        QVERIFY(request->isEnabled());
        QTest::mouseClick(request, Qt::LeftButton);
        QTRY_VERIFY(!f.page->letsEncryptSheet());
        const QJsonObject meta = fake.requestsTo("POST", QStringLiteral("nginx/certificates"))
                                     .first()
                                     .json()
                                     .value(QStringLiteral("meta"))
                                     .toObject();
        QCOMPARE(meta.value(QStringLiteral("dns_provider")).toString(), QStringLiteral("vultr"));
        QCOMPARE(meta.value(QStringLiteral("dns_provider_credentials")).toString(),
                 QStringLiteral("dns_vultr_key = 7e11-secret"));
        // Settings are written with a delay; without the sync the file could lack a value that is
        // about to be stored, and the check below would prove nothing.
        f.settings->sync();
        QFile written(f.dir.filePath(QStringLiteral("settings.ini")));
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The credentials go to the server in the request and must not be left in the settings.
        QVERIFY(!written.readAll().contains("7e11-secret"));
    }

    void uploadKeepsNoKey()
    {
        FakeProxyManager fake(Version::V2_15);
        QVERIFY(fake.start());
        PageFixture f;
        QVERIFY(f.exposed);
        QVERIFY(f.connectTo(fake));
        // Valid for 20 days, which is inside the 30 days that the badge counts.
        const auto [certificate, key] = FakeProxyManager::makeCertificatePem(QStringLiteral("nas.example.test"), 20);
        QVERIFY(!key.isEmpty());
        // The first line of the key's content, after the BEGIN line. It is unique to this key,
        // while the BEGIN line is the same for others.
        const QByteArray keyLine = key.split('\n').value(1);
        QTemporaryDir files;
        const QString certificatePath = writeFile(files, QStringLiteral("nas.crt"), certificate);
        const QString keyPath = writeFile(files, QStringLiteral("nas.key"), key);

        QTest::mouseClick(f.button("uploadCertificateButton"), Qt::LeftButton);
        QTRY_VERIFY(f.page->customSheet());
        CustomCertificateSheet* sheet = f.page->customSheet();
        QString next;
        // Takes the place of the file dialog, which a test cannot operate. The lambda holds next
        // by reference, so setting next before a click decides which file that click chooses.
        sheet->setFileChooser([&next](QWidget*, const QString&) { return next; });
        typeInto(in<QLineEdit>(sheet, "certificateNameField"), QStringLiteral("NAS"));
        auto* upload = in<QPushButton>(sheet, "uploadButton");
        next = certificatePath;
        QTest::mouseClick(in<QPushButton>(sheet, "certificateFileButton"), Qt::LeftButton);
        QVERIFY(!upload->isEnabled()); // the key is required
        next = keyPath;
        QTest::mouseClick(in<QPushButton>(sheet, "keyFileButton"), Qt::LeftButton);
        // The label shows the file's name without its directory.
        QCOMPARE(in<QLabel>(sheet, "keyFileLabel")->text(), QStringLiteral("nas.key"));
        QVERIFY(upload->isEnabled());
        QTest::mouseClick(upload, Qt::LeftButton);
        QTRY_VERIFY(!f.page->customSheet());

        const int row = f.rowOf(QStringLiteral("NAS"));
        QVERIFY(row >= 0);
        const QAbstractItemModel* model = f.certificates()->model();
        // The name was typed, but the domain can only have come from the certificate itself.
        QCOMPARE(model->index(row, CertificateTableModel::DomainsColumn).data().toString(),
                 QStringLiteral("nas.example.test"));
        // Only the start of the number is compared, so a text such as "in 20 days" matches.
        QVERIFY(model->index(row, CertificateTableModel::ExpirationColumn).data().toString().contains(u"in 2"));
        // The files are validated once and then uploaded once, to the certificate that was created
        // with the number 1.
        QCOMPARE(fake.requestsTo("POST", QStringLiteral("nginx/certificates/validate")).size(), 1);
        QCOMPARE(fake.requestsTo("POST", QStringLiteral("nginx/certificates/1/upload")).size(), 1);
        // Within 30 days: the badge counts it.
        QCOMPARE(f.badge(), 1);

        f.settings->sync();
        QFile written(f.dir.filePath(QStringLiteral("settings.ini")));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(!written.readAll().contains(keyLine));
        // Goes through the labels of the whole window, so a status or error text that quoted the
        // key would be found as well.
        for (const QLabel* label : f.window->findChildren<QLabel*>())
            QVERIFY(!label->text().toUtf8().contains(keyLine));
    }

    // A file that is not what it is chosen as is named so in the sheet, and nothing goes to the server.
    void filesThatAreNotPemAreNotSent_data()
    {
        QTest::addColumn<QString>("certificate"); // "cert", "key", "elf", "empty", "rsa"
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("intermediate"); // empty: none
        QTest::addColumn<QString>("message"); // empty: sent
        const QString notCertificate = QStringLiteral("This file is not a PEM certificate.");
        const QString notKey = QStringLiteral("This file is not a PEM private key.");
        // With both files wrong the certificate is the one reported, so a user sees one message at
        // a time.
        QTest::newRow("a program as both") << u"elf"_s << u"elf"_s << QString() << notCertificate;
        QTest::newRow("a program as the key") << u"cert"_s << u"elf"_s << QString() << notKey;
        QTest::newRow("an empty certificate") << u"empty"_s << u"key"_s << QString() << notCertificate;
        QTest::newRow("an empty key") << u"cert"_s << u"empty"_s << QString() << notKey;
        QTest::newRow("the key as the certificate") << u"key"_s << u"key"_s << QString() << notCertificate;
        QTest::newRow("the certificate as the key") << u"cert"_s << u"cert"_s << QString() << notKey;
        QTest::newRow("a program as the intermediate") << u"cert"_s << u"key"_s << u"elf"_s << notCertificate;
        // Generated keys can start with a different header from one kind to another, so a second
        // kind of key makes sure that the check is not too narrow.
        QTest::newRow("an RSA key") << u"cert"_s << u"rsa"_s << QString() << QString();
        // The certificate is used again as its own intermediate: only the form of the file is in
        // question here.
        QTest::newRow("with an intermediate") << u"cert"_s << u"key"_s << u"cert"_s << QString();
    }

    void filesThatAreNotPemAreNotSent()
    {
        QFETCH(QString, certificate);
        QFETCH(QString, key);
        QFETCH(QString, intermediate);
        QFETCH(QString, message);
        FakeProxyManager fake(Version::V2_15);
        QVERIFY(fake.start());
        PageFixture f;
        QVERIFY(f.exposed);
        QVERIFY(f.connectTo(fake));
        const auto [certificatePem, keyPem]
            = FakeProxyManager::makeCertificatePem(QStringLiteral("nas.example.test"), 20);
        QVERIFY(!keyPem.isEmpty());
        QByteArray rsa;
        // Made only for the row that needs it, as generating the key starts a program and takes
        // time.
        if (key == u"rsa"_s) {
            QProcess openssl;
            // Needs the openssl command on the path; where it is absent the wait below fails and
            // so does this row.
            openssl.start(u"openssl"_s,
                          { u"genpkey"_s, u"-algorithm"_s, u"RSA"_s, u"-pkeyopt"_s, u"rsa_keygen_bits:2048"_s,
                            u"-outform"_s, u"PEM"_s });
            // Up to a minute, since finding the primes for 2048 bits takes a varying time on a
            // slow machine.
            QVERIFY(openssl.waitForFinished(60000) && openssl.exitCode() == 0);
            rsa = openssl.readAllStandardOutput();
            QVERIFY(rsa.contains("PRIVATE KEY"));
        }
        // The start of an ELF program, and more of it.
        QByteArray elf("\x7f"
                       "ELF\x02\x01\x01\x00",
                       8);
        // The 32 bytes are 4 of the program, the marker's 27 and the literal's closing zero. With
        // 8 + 56 + 4 bytes before it, the marker begins at offset 68, so a check that merely
        // looked for it anywhere would take the program for a certificate. The length is given
        // because the data holds zero bytes, at which a plain C string would end.
        elf += QByteArray(56, '\0') + QByteArray("\x03\x00\x3e\x00-----BEGIN CERTIFICATE-----", 32);
        const QHash<QString, QByteArray> contents{
            { u"cert"_s, certificatePem }, { u"key"_s, keyPem }, { u"elf"_s, elf },
            { u"empty"_s, QByteArray() },  { u"rsa"_s, rsa },
        };
        QTemporaryDir files;
        // The names end as a certificate's and a key's would in each row, so only the content can
        // give a wrong file away.
        const QString certificatePath = writeFile(files, u"chosen.crt"_s, contents.value(certificate));
        const QString keyPath = writeFile(files, u"chosen.key"_s, contents.value(key));
        // Written for rows without an intermediate too, but then never chosen.
        const QString intermediatePath = writeFile(files, u"chain.crt"_s, contents.value(intermediate));

        QTest::mouseClick(f.button("uploadCertificateButton"), Qt::LeftButton);
        QTRY_VERIFY(f.page->customSheet());
        CustomCertificateSheet* sheet = f.page->customSheet();
        QString next;
        sheet->setFileChooser([&next](QWidget*, const QString&) { return next; });
        typeInto(in<QLineEdit>(sheet, "certificateNameField"), QStringLiteral("NAS"));
        next = certificatePath;
        QTest::mouseClick(in<QPushButton>(sheet, "certificateFileButton"), Qt::LeftButton);
        next = keyPath;
        QTest::mouseClick(in<QPushButton>(sheet, "keyFileButton"), Qt::LeftButton);
        if (!intermediate.isEmpty()) {
            next = intermediatePath;
            QTest::mouseClick(in<QPushButton>(sheet, "intermediateFileButton"), Qt::LeftButton);
        }
        // Connecting has already asked for the certificates, and those requests would fail the
        // check at the end. From here on only what the upload sends is recorded.
        fake.clearRequests();
        auto* upload = in<QPushButton>(sheet, "uploadButton");
        // Enabled for wrong files as well: the button asks only that files are chosen, and their
        // content is judged after the click.
        QVERIFY(upload->isEnabled());
        QTest::mouseClick(upload, Qt::LeftButton);
        if (message.isEmpty()) {
            QTRY_VERIFY(!f.page->customSheet());
            // Files that pass are sent to be validated, and the sheet closes by itself.
            QCOMPARE(fake.requestsTo("POST", QStringLiteral("nginx/certificates/validate")).size(), 1);
            return;
        }
        QTRY_COMPARE(sheet->error(), message);
        // The sheet stays, usable, and the server was asked nothing.
        QVERIFY(f.page->customSheet());
        // The user can choose another file and try again without opening a new sheet.
        QTRY_VERIFY(upload->isEnabled());
        // Looks at paths and not at the number of requests, so an unrelated request in the
        // meantime does no harm.
        for (const RecordedRequest& request : fake.requests())
            QVERIFY2(!request.path().contains(u"certificates"_s), qPrintable(request.path()));
    }

    void renewAndDeleteACertificateInUse()
    {
        FakeProxyManager fake(Version::V2_15);
        QVERIFY(fake.start());
        // It becomes certificate 1, the number that the hosts and objects below refer to. It has
        // already expired, so the badge counts it and a renewal shows clearly.
        fake.addCertificate(
            QStringLiteral("Wildcard"), { QStringLiteral("*.example.test") }, QStringLiteral("letsencrypt"),
            QDateTime::currentDateTimeUtc().addDays(-3).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        fake.addHost(makeHost(0, { QStringLiteral("a.example.test") }, QStringLiteral("10.0.0.1"), 80, true, 1));
        fake.addHost(makeHost(0, { QStringLiteral("b.example.test") }, QStringLiteral("10.0.0.2"), 80, true, 1));
        // Every other kind that can use it, Force SSL on where the kind has it.
        const QJsonObject tls{ { u"certificate_id"_s, 1 },    { u"ssl_forced"_s, true },
                               { u"hsts_enabled"_s, false },  { u"hsts_subdomains"_s, false },
                               { u"http2_support"_s, false }, { u"advanced_config"_s, QString() },
                               { u"enabled"_s, true } };
        // A copy of the shared fields; inserting into it leaves tls unchanged for the next kind.
        QJsonObject redirection = tls;
        redirection.insert(u"domain_names"_s, QJsonArray{ u"old.example.test"_s });
        redirection.insert(u"forward_http_code"_s, 301);
        redirection.insert(u"forward_scheme"_s, u"https"_s);
        redirection.insert(u"forward_domain_name"_s, u"new.example.test"_s);
        redirection.insert(u"preserve_path"_s, true);
        redirection.insert(u"block_exploits"_s, false);
        fake.objects().add(FakeNginxObjects::Kind::RedirectionHosts, redirection);
        QJsonObject deadHost = tls;
        deadHost.insert(u"domain_names"_s, QJsonArray{ u"gone.example.test"_s });
        fake.objects().add(FakeNginxObjects::Kind::DeadHosts, deadHost);
        // Spelled out in full because a stream shares few of those fields: it has ports in place
        // of domain names, so the message can name it only as "Port 2222".
        fake.objects().add(FakeNginxObjects::Kind::Streams,
                           { { u"incoming_port"_s, 2222 },
                             { u"forwarding_host"_s, u"10.0.0.5"_s },
                             { u"forwarding_port"_s, 22 },
                             { u"tcp_forwarding"_s, true },
                             { u"udp_forwarding"_s, false },
                             { u"certificate_id"_s, 1 },
                             { u"enabled"_s, true } });
        PageFixture f;
        QVERIFY(f.exposed);
        QVERIFY(f.connectTo(fake));
        QCOMPARE(f.badge(), 1);
        const QAbstractItemModel* model = f.certificates()->model();
        // This column lists the proxy hosts alone; the other three users appear only in the delete
        // confirmation.
        QCOMPARE(model->index(0, CertificateTableModel::HostsColumn).data().toString(),
                 QStringLiteral("a.example.test, b.example.test"));
        QVERIFY(
            model->index(0, CertificateTableModel::ExpirationColumn).data().toString().contains(u"expired 3 days ago"));
        // Nothing is selected yet, so there is nothing to renew.
        QVERIFY(!f.button("renewCertificateButton")->isEnabled());
        f.selectRow(0);
        QVERIFY(f.button("renewCertificateButton")->isEnabled());
        QTest::mouseClick(f.button("renewCertificateButton"), Qt::LeftButton);
        // The renewed certificate runs for about 90 days, and "in 9" matches "in 90 days". The
        // same row is read before and after, so the table was updated in place of a new entry
        // being added.
        QTRY_VERIFY(model->index(0, CertificateTableModel::ExpirationColumn).data().toString().contains(u"in 9"));
        QCOMPARE(f.badge(), 0);

        // A failing renewal shows the server's text.
        fake.setIssueFailure(QStringLiteral("too many certificates already issued"));
        // No row is selected again before this click, so the selection has to survive the update
        // that follows a renewal.
        QTest::mouseClick(f.button("renewCertificateButton"), Qt::LeftButton);
        QTRY_VERIFY(f.page->failureAlert());
        QVERIFY(f.page->failureAlert()->informativeText().contains(QStringLiteral("too many certificates")));
        // Closed before going on, so that the alert does not block the click on the page's Delete
        // button.
        f.page->failureAlert()->done(QMessageBox::Ok);

        QTest::mouseClick(f.button("deleteCertificateButton"), Qt::LeftButton);
        QTRY_VERIFY(f.page->deleteConfirmation());
        QMessageBox* box = f.page->deleteConfirmation();
        // The name is set in typographic quotes, which are part of the compared text.
        QCOMPARE(box->text(), QStringLiteral("Delete \u201cWildcard\u201d?"));
        // Everything that uses it is named, with what the server leaves them with.
        QCOMPARE(box->informativeText(),
                 u"These 5 use it: a.example.test (proxy host), b.example.test (proxy host), old.example.test "
                 "(redirection host), gone.example.test (404 host), Port 2222 (stream). The server leaves them "
                 "pointing at the deleted certificate, Force SSL included, and nginx may then fail to load their "
                 "configuration."_s);
        QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
        // The row goes only after the deletion is confirmed, and the server is asked for it
        // exactly once.
        QTRY_COMPARE(model->rowCount(), 0);
        QCOMPARE(fake.requestsTo("DELETE", QStringLiteral("nginx/certificates/1")).size(), 1);
        // As the server does: they keep it.
        QCOMPARE(fake.hostObject(1)->value(u"certificate_id"_s).toInteger(), 1);
        // Redirection hosts keep the number too, as the confirmation warned: deleting a
        // certificate does not edit what uses it.
        QCOMPARE(
            fake.objects().object(FakeNginxObjects::Kind::RedirectionHosts, 1)->value(u"certificate_id"_s).toInteger(),
            1);
    }

    void expiryColours_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<int>("colour"); // 0 none, 1 warning, 2 error
        // Typed to match the column: test data must have exactly the column's type, and day makes
        // each product below a qint64.
        const qint64 day = 24 * 3600;
        QTest::newRow("expired 3 days ago") << -3 * day << 2;
        QTest::newRow("expired a minute ago") << qint64(-60) << 2;
        QTest::newRow("in a minute") << qint64(60) << 1;
        QTest::newRow("in 12 days") << 12 * day << 1;
        // The two rows around 30 days pin the limit to within a minute on either side: 2,591,940
        // seconds still warn and 2,592,060 do not.
        QTest::newRow("a minute inside 30 days") << 30 * day - 60 << 1;
        QTest::newRow("a minute past 30 days") << 30 * day + 60 << 0;
        QTest::newRow("in 90 days") << 90 * day << 0;
    }

    void expiryColours()
    {
        QFETCH(qint64, seconds);
        QFETCH(int, colour);
        CertificateTableModel model;
        // Checks the model's signals and indexes while it is filled, and reports a broken rule as
        // a failure of this test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // A fixed moment in place of the clock, so a slow run cannot carry a row across its limit.
        // It is converted to UTC, but only the distance from it matters.
        const QDateTime now = QDateTime(QDate(2026, 6, 15), QTime(12, 0)).toUTC();
        model.setNow(now);
        ProxyCertificate certificate;
        certificate.id = 1;
        // Written as text because that is how a certificate carries its expiry; the model has to
        // parse it back.
        certificate.expiresOn = now.addSecs(seconds).toString(Qt::ISODateWithMs);
        model.setCertificates({ certificate }, false);
        const QVariant shown = model.index(0, CertificateTableModel::ExpirationColumn).data(Qt::ForegroundRole);
        const QPalette palette = QGuiApplication::palette();
        // An invalid QVariant means that the model names no colour and the view uses its usual
        // one.
        const QVariant expected = colour == 0 ? QVariant()
            : colour == 1                     ? QVariant(warningTextColor(palette))
                                              : QVariant(errorTextColor(palette));
        QCOMPARE(shown, expected);
        // Only the expiry is coloured; the name beside it stays as it is even for an expired
        // certificate.
        QVERIFY(!model.index(0, CertificateTableModel::NameColumn).data(Qt::ForegroundRole).isValid());
    }

    void columnsSortByExpiry()
    {
        PageFixture f;
        QVERIFY(f.exposed);
        // A third certificate, with an expiry between the other two in the sorted order. The call
        // is not waited for, so the row count on the next line shows when it is done.
        f.store()->requestCertificate({ { QStringLiteral("z.home.arpa") }, {}, true, false, {}, {}, 0 });
        QTRY_COMPARE(f.certificates()->model()->rowCount(), 3);
        QHeaderView* header = f.certificates()->horizontalHeader();
        // Reads the rows anew at each call, in the order in which the view shows them.
        const auto names = [&] {
            QStringList shown;
            for (int row = 0; row < f.certificates()->model()->rowCount(); ++row)
                shown << f.certificates()->model()->index(row, 0).data().toString();
            return shown;
        };
        // The server's order until a header is clicked.
        QCOMPARE(names(), (QStringList{ u"Homelab wildcard"_qs, u"NAS certificate"_qs, u"z.home.arpa"_qs }));
        // The position is relative to the header's viewport: 10 pixels into the section keeps
        // clear of the edge, where a press would resize the column and not sort by it.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(CertificateTableModel::ExpirationColumn) + 10,
                                 header->height() / 2));
        // Soonest first; no expiry last.
        QCOMPARE(header->sortIndicatorSection(), int(CertificateTableModel::ExpirationColumn));
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(names(), (QStringList{ u"NAS certificate"_qs, u"z.home.arpa"_qs, u"Homelab wildcard"_qs }));
        // Another column starts ascending again. By name the three happen to stand as they did at
        // first, so it is the change from the order just before that shows the sort.
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(CertificateTableModel::NameColumn) + 10, header->height() / 2));
        QCOMPARE(names(), (QStringList{ u"Homelab wildcard"_qs, u"NAS certificate"_qs, u"z.home.arpa"_qs }));
    }
};

// Builds the application object that widgets need and runs the tests. The include after it brings
// in the meta-object code, which has to be compiled here because the class is declared in a source
// file and not in a header.
QTEST_MAIN(CertificatePageTest)
#include "tst_certificatepage.moc"
