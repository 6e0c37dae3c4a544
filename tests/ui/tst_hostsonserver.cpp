// The proxy wing of the real window over a connected fake Nginx Proxy Manager: a host nginx refused in the
// host list, the inspector, the overview and after a save; the host editor's requests per version (nothing for
// an untouched form, only the changed keys, the certificate-less body, another client's disable kept); a
// creation whose answer is lost; the editor staying open over a host another client deleted.

#include "fakeproxymanager.h"
#include "proxy/hosteditor.h"
#include "taskresult.h"
#include "widgets/theme.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using namespace norvane;
using namespace norvane::test;
using namespace Qt::StringLiterals;

namespace {

const QString admin = u"admin@example.com"_s;
const QString password = u"changeme"_s;
const QString nginxError = u"nginx: [emerg] unknown directive \"bogus\" in /data/nginx/proxy_host/2.conf:14\n"
                           "nginx: configuration file /etc/nginx/nginx.conf test failed"_s;

QStringList sortedKeys(const QJsonObject& object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

} // namespace

class HostsOnServerTest : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();
    std::unique_ptr<FakeProxyManager> m_fake;

    // The fake with a certificate, a secure host (1) and a plain one (2), and a window connected to it.
    std::unique_ptr<WindowFixture> connectedWindow(FakeProxyManager::Version version)
    {
        m_fake = std::make_unique<FakeProxyManager>(version);
        if (!m_fake->start())
            return nullptr;
        m_fake->addCertificate(u"Homelab wildcard"_s, { u"*.example.test"_s }, u"letsencrypt"_s, QString());
        m_fake->addHost(makeHost(1, { u"secure.example.test"_s }, u"10.0.0.1"_s, 443, true, 1));
        m_fake->addHost(makeHost(2, { u"plain.example.test"_s, u"www.plain.example.test"_s }, u"10.0.0.2"_s, 80));
        auto f = std::make_unique<WindowFixture>();
        if (!f->exposed)
            return nullptr;
        if (!failureOf(f->store()->connect(m_fake->baseURL(), admin, password, false)).isEmpty())
            return nullptr;
        m_fake->clearRequests();
        return f;
    }

    static HostEditor* openEditor(const WindowFixture& f, qint64 id)
    {
        f.proxy()->editHost(*f.storeHost(id));
        HostEditor* editor = f.proxy()->hostEditor();
        if (!editor || !QTest::qWaitForWindowExposed(editor))
            return nullptr;
        return editor;
    }

    static void retype(HostEditor* editor, const char* name, const QString& text)
    {
        auto* edit = editor->findChild<QLineEdit*>(QLatin1StringView(name));
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

    static void save(const WindowFixture& f, HostEditor* editor)
    {
        QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
        QTRY_VERIFY(!f.proxy()->hostEditor());
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("XCODE_RUNNING_FOR_PREVIEWS", "1");
        CredentialStore::setBackend(m_keychain);
    }
    void cleanupTestCase() { CredentialStore::setBackend(nullptr); }
    void cleanup() { m_fake.reset(); }

    void aHostNginxRefused()
    {
        auto f = connectedWindow(FakeProxyManager::Version::V2_15);
        QVERIFY(f);
        m_fake->setNginxRejects(2, nginxError);
        f->proxy()->refresh();
        QTRY_VERIFY(f->storeHost(2)->isOffline());

        // The list: "Offline" in the warning colour, nginx's words in the tooltip; the filter keeps three choices.
        QTRY_COMPARE(f->column(HostTableModel::StatusColumn), (QStringList{ u"Offline"_s, u"Enabled"_s }));
        const QModelIndex status = f->table()->model()->index(0, HostTableModel::StatusColumn);
        QCOMPARE(status.data(Qt::ForegroundRole).value<QBrush>().color(), warningTextColor(QGuiApplication::palette()));
        QVERIFY(status.data(Qt::ToolTipRole).toString().contains(u"unknown directive"_s));
        auto* filter = f->child<QComboBox>(QStringLiteral("statusFilter"));
        QVERIFY(filter);
        QCOMPARE(filter->count(), 3);

        // The inspector: the status and nginx's error, line by line; every name of the host.
        f->clickRow(f->rowOfDomain(u"plain.example.test"_s));
        QCOMPARE(f->window->selectedID(), 2);
        QCOMPARE(f->text("inspectorStatus"), u"Offline"_s);
        auto* error = f->child<QLabel>(QStringLiteral("inspectorNginxError"));
        QVERIFY(error->isVisibleTo(f->window.get()));
        QCOMPARE(error->text(), nginxError);
        QCOMPARE(f->text("inspectorDomain"), u"plain.example.test\nwww.plain.example.test"_s);
        f->clickRow(f->rowOfDomain(u"secure.example.test"_s));
        QVERIFY(!f->child<QLabel>(QStringLiteral("inspectorNginxError"))->isVisibleTo(f->window.get()));

        // The overview counts it among the enabled hosts and on its own.
        f->clickDestination(Destination::overview);
        QCOMPARE(f->text("overviewEnabledHosts"), u"2"_s);
        QCOMPARE(f->text("overviewOfflineHosts"), u"1"_s);

        // A save that nginx refuses: stored, and the user is told in nginx's words.
        m_fake->setNginxRejects(1, u"nginx: [emerg] host not found in upstream \"nowhere\""_s);
        HostEditor* editor = openEditor(*f, 1);
        QVERIFY(editor);
        retype(editor, "portField", u"8443"_s);
        save(*f, editor);
        QTRY_VERIFY(f->proxy()->errorAlert() && f->proxy()->errorAlert()->isVisible());
        QCOMPARE(f->proxy()->errorAlert()->informativeText(),
                 u"Saved, but nginx rejected the configuration: nginx: [emerg] host not found in upstream "
                 "\"nowhere\""_s);
        QCOMPARE(f->store()->activity().first().title, u"Proxy host updated"_s);
        QCOMPARE(f->storeHost(1)->forwardPort, 8443);
        QTRY_COMPARE(f->text("overviewOfflineHosts"), u"2"_s);
    }

    void anEditorOnAHostDeletedElsewhereStaysOpen_data()
    {
        QTest::addColumn<int>("version");
        // 2.11 refuses the update with 400 "Internal Error" and the host is read back; 2.15 answers 404.
        QTest::newRow("2.11") << int(FakeProxyManager::Version::V2_11);
        QTest::newRow("2.15") << int(FakeProxyManager::Version::V2_15);
    }

    // Another client deletes the host while its editor is open: the save says so, the host leaves the list, and
    // the editor stays open with what was typed.
    void anEditorOnAHostDeletedElsewhereStaysOpen()
    {
        QFETCH(int, version);
        auto f = connectedWindow(FakeProxyManager::Version(version));
        QVERIFY(f);
        HostEditor* editor = openEditor(*f, 2);
        QVERIFY(editor);
        retype(editor, "forwardHostField", u"10.9.9.9"_s);
        retype(editor, "portField", u"8088"_s);
        m_fake->removeHost(2);
        QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
        const QString gone = u"This proxy host no longer exists on the server."_s;
        QTRY_COMPARE(editor->error(), gone);
        QCOMPARE(f->proxy()->hostEditor(), editor);
        QVERIFY(editor->isVisible());
        QVERIFY(editor->findChild<QWidget*>(QStringLiteral("editorErrorRow"))->isVisible());
        QCOMPARE(editor->findChild<QWidget*>(QStringLiteral("editorError"))
                     ->findChild<QLabel*>(QStringLiteral("errorText"))
                     ->text(),
                 gone);
        QCOMPARE(editor->findChild<QLineEdit*>(QStringLiteral("forwardHostField"))->text(), u"10.9.9.9"_s);
        QCOMPARE(editor->findChild<QLineEdit*>(QStringLiteral("portField"))->text(), u"8088"_s);
        QVERIFY(editor->findChild<QPushButton*>(QStringLiteral("saveButton"))->isEnabled());
        QTRY_COMPARE(f->domains(), QStringList{ u"secure.example.test"_s });
        QVERIFY(!f->storeHost(2));
        QCOMPARE(m_fake->requestsTo("PUT", u"nginx/proxy-hosts/2"_s).size(), 1);
    }

    // The server makes the host and closes the connection without answering: the create reached it once, the
    // sheet says so and only closes, and the list shows the host the server made.
    void aCreationWhoseAnswerIsLost()
    {
        auto f = connectedWindow(FakeProxyManager::Version::V2_15);
        QVERIFY(f);
        CannedResponse lost;
        lost.hangUpAfterActing = true;
        lost.once = true;
        m_fake->setResponse("POST", u"nginx/proxy-hosts"_s, lost);

        f->proxy()->newHost();
        HostEditor* editor = f->proxy()->hostEditor();
        QVERIFY(editor && QTest::qWaitForWindowExposed(editor));
        QTest::keyClicks(editor->findChild<QLineEdit*>(QStringLiteral("domainsField")), u"new.home.arpa"_s);
        retype(editor, "forwardHostField", u"10.0.0.9"_s);
        retype(editor, "portField", u"8080"_s);
        auto* saveButton = editor->findChild<QPushButton*>(QStringLiteral("saveButton"));
        QTest::mouseClick(saveButton, Qt::LeftButton);
        auto* error = editor->findChild<QWidget*>(QStringLiteral("editorError"))->findChild<QLabel*>(u"errorText"_s);
        QVERIFY(error);
        QTRY_COMPARE(error->text(), u"The server did not confirm the change."_s);
        QVERIFY(error->isVisibleTo(editor));
        QCOMPARE(saveButton->text(), u"Close"_s);
        QCOMPARE(m_fake->requestsTo("POST", u"nginx/proxy-hosts"_s).size(), 1);
        QTRY_VERIFY(f->rowOfDomain(u"new.home.arpa"_s) >= 0);
        QCOMPARE(f->domains().size(), m_fake->hostObjects().size());

        // Closing sends nothing more.
        QTest::mouseClick(saveButton, Qt::LeftButton);
        QTRY_VERIFY(!f->proxy()->hostEditor());
        QCOMPARE(m_fake->requestsTo("POST", u"nginx/proxy-hosts"_s).size(), 1);
        QCOMPARE(m_fake->hostObjects().size(), 3);
    }

    void theEditorSendsOnlyWhatChanged_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("2.11") << int(FakeProxyManager::Version::V2_11);
        QTest::newRow("2.12") << int(FakeProxyManager::Version::V2_12);
        QTest::newRow("2.15") << int(FakeProxyManager::Version::V2_15);
    }

    void theEditorSendsOnlyWhatChanged()
    {
        QFETCH(int, version);
        auto f = connectedWindow(FakeProxyManager::Version(version));
        QVERIFY(f);
        const qsizetype entries = f->store()->activity().size();

        // Untouched: nothing is sent and nothing logged, and the sheet closes.
        HostEditor* editor = openEditor(*f, 2);
        QVERIFY(editor);
        save(*f, editor);
        QVERIFY(m_fake->requests().isEmpty());
        QCOMPARE(f->store()->activity().size(), entries);

        // Opened, then another client disables the host; a port change keeps that disable.
        editor = openEditor(*f, 2);
        QVERIFY(editor);
        auto other = std::make_unique<ProxyStore>(f->settings.get());
        QCOMPARE(failureOf(other->connect(m_fake->baseURL(), admin, password, false)), QString());
        const auto plain = std::find_if(other->hosts().cbegin(), other->hosts().cend(),
                                        [](const ProxyHost& host) { return host.id == 2; });
        QVERIFY(plain != other->hosts().cend() && plain->enabled);
        NORVANE_AWAIT(other->toggle(*plain));
        m_fake->clearRequests();
        retype(editor, "portField", u"8080"_s);
        save(*f, editor);
        const QList<RecordedRequest> puts = m_fake->requestsTo("PUT", u"nginx/proxy-hosts/2"_s);
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts.first().json(), (QJsonObject{ { u"forward_port"_s, 8080 } }));
        QCOMPARE(m_fake->hostObject(2)->value(u"enabled"_s), QJsonValue(false));
        QTRY_VERIFY(!f->storeHost(2)->enabled);
        QCOMPARE(f->store()->activity().first().title, u"Proxy host updated"_s);

        // "None" for the secure host: the switches go off and disabled, and the body says so.
        m_fake->clearRequests();
        editor = openEditor(*f, 1);
        QVERIFY(editor);
        auto* http2 = editor->findChild<QCheckBox*>(QStringLiteral("http2Field"));
        auto* forceHTTPS = editor->findChild<QCheckBox*>(QStringLiteral("forceHTTPSField"));
        QVERIFY(http2->isChecked() && http2->isEnabled());
        QVERIFY(forceHTTPS->isChecked() && forceHTTPS->isEnabled());
        auto* certificate = editor->findChild<QComboBox*>(QStringLiteral("certificateField"));
        certificate->setFocus();
        QTest::keyClick(certificate, Qt::Key_Home);
        QCOMPARE(certificate->currentText(), u"None"_s);
        QVERIFY(!http2->isChecked() && !http2->isEnabled());
        QVERIFY(!forceHTTPS->isChecked() && !forceHTTPS->isEnabled());
        save(*f, editor);
        const QJsonObject body = m_fake->requestsTo("PUT", u"nginx/proxy-hosts/1"_s).first().json();
        QCOMPARE(sortedKeys(body),
                 (QStringList{ u"certificate_id"_s, u"hsts_enabled"_s, u"hsts_subdomains"_s, u"http2_support"_s,
                               u"ssl_forced"_s }));
        QCOMPARE(body.value(u"certificate_id"_s), QJsonValue(0));
        QCOMPARE(body.value(u"ssl_forced"_s), QJsonValue(false));
        QCOMPARE(body.value(u"http2_support"_s), QJsonValue(false));
        QCOMPARE(m_fake->hostObject(1)->value(u"http2_support"_s).toBool(), false);
        QCOMPARE(m_fake->hostObject(1)->value(u"ssl_forced"_s).toBool(), false);
        QCOMPARE(f->column(HostTableModel::SSLColumn).first(), u"HTTP"_s);
    }

    void anUntouchedDemoSaveChangesNothing()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        const QByteArray stored = f.settings->value(u"demoHosts"_s).toByteArray();
        // The sample without certificate (HTTP/2 on in the samples): the editor shows HTTP/2 off, yet an untouched
        // form is no change.
        for (qint64 id : { 1, 6 }) {
            const ProxyHost before = *f.storeHost(id);
            HostEditor* editor = openEditor(f, id);
            QVERIFY(editor);
            save(f, editor);
            QCOMPARE(*f.storeHost(id), before);
        }
        QVERIFY(f.store()->activity().isEmpty());
        QCOMPARE(f.settings->value(u"demoHosts"_s).toByteArray(), stored);
    }
};

QTEST_MAIN(HostsOnServerTest)
#include "tst_hostsonserver.moc"
