// The host editor sheet driven through its widgets: the form's check, the normalised save, the
// certificate and Force HTTPS rule, the demo note, cancelling, and a failing server save.

#include "fakeproxymanager.h"
#include "proxy/hosteditor.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace norvane;
using namespace norvane::test;
using norvane::test::CannedResponse;
using norvane::test::FakeProxyManager;

namespace {

// A store and an editor working on it, shown and waited for. The outcome is kept in exposed for
// each test to check, since a failed check inside the constructor could not end the calling test.
struct EditorFixture
{
    // The settings are borrowed and must outlive the fixture. What they hold must be written
    // beforehand, because the store is built from them here.
    explicit EditorFixture(ProxyHost host, bool isNew, QSettings* settings)
        : store(settings)
        , editor(&store, std::move(host), isNew)
    {
        editor.show();
        exposed = QTest::qWaitForWindowExposed(&editor);
    }

    // Looks the widget up by object name and returns null when there is none of that name and
    // type.
    template <typename T> T* child(const char* name) const { return editor.findChild<T*>(QLatin1StringView(name)); }
    QLineEdit* field(const char* name) const { return child<QLineEdit>(name); }
    QPushButton* saveButton() const { return child<QPushButton>("saveButton"); }

    // Replaces the text with real key events, as a user would. The Backspace is needed for an
    // empty text: keyClicks then sends nothing, and the old text would just stay selected.
    void retype(const char* name, const QString& text) const
    {
        QLineEdit* edit = field(name);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

    // Must be declared before the editor, which receives its address: members are built in this
    // order and destroyed in reverse, so the store outlives the editor.
    ProxyStore store;
    HostEditor editor;
    bool exposed = false;
};

} // namespace

class HostEditorTest : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();
    QTemporaryDir m_dir;
    // Declared after m_dir, so the settings are closed before the directory that holds their file
    // is removed.
    std::unique_ptr<QSettings> m_settings;

private Q_SLOTS:
    void initTestCase() { CredentialStore::setBackend(m_keychain); }
    void cleanupTestCase() { CredentialStore::setBackend(nullptr); }
    void init()
    {
        // Each test opens the same file again, so it is the clear() below that removes what the
        // previous test saved.
        m_settings = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
        m_settings->clear();
    }

    // The rows fix the rules at their edges. Commas with nothing between them are tolerated, but a
    // piece made of spaces is refused, and at least one name must remain. The port has to be 1 to
    // 65535, so 0 and 65536 fail next to 1 and 65535.
    void valid_data()
    {
        QTest::addColumn<QString>("domains");
        QTest::addColumn<QString>("forwardHost");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("valid");
        const QString d = QStringLiteral("app.example.com");
        const QString h = QStringLiteral("192.168.1.20");
        QTest::newRow("plain") << d << h << QStringLiteral("8080") << true;
        QTest::newRow("two names") << QStringLiteral("a.example.com, b.example.com") << h << QStringLiteral("80")
                                   << true;
        QTest::newRow("trailing comma") << QStringLiteral("a.example.com,") << h << QStringLiteral("80") << true;
        QTest::newRow("adjacent commas") << QStringLiteral("a.example.com,,b.example.com") << h << QStringLiteral("80")
                                         << true;
        QTest::newRow("inner space") << QStringLiteral("a example.com") << h << QStringLiteral("80") << false;
        QTest::newRow("slash") << QStringLiteral("a.example.com/path") << h << QStringLiteral("80") << false;
        QTest::newRow("piece of spaces") << QStringLiteral("a.example.com,  ,b.example.com") << h
                                         << QStringLiteral("80") << false;
        QTest::newRow("only commas") << QStringLiteral(",,") << h << QStringLiteral("80") << false;
        QTest::newRow("no domains") << QString() << h << QStringLiteral("80") << false;
        QTest::newRow("blank forward host") << d << QStringLiteral("   ") << QStringLiteral("80") << false;
        QTest::newRow("no forward host") << d << QString() << QStringLiteral("80") << false;
        QTest::newRow("port 0") << d << h << QStringLiteral("0") << false;
        QTest::newRow("port 1") << d << h << QStringLiteral("1") << true;
        QTest::newRow("port 65535") << d << h << QStringLiteral("65535") << true;
        QTest::newRow("port 65536") << d << h << QStringLiteral("65536") << false;
        // A plus sign is accepted, while surrounding spaces are not: the port is not trimmed
        // before it is parsed.
        QTest::newRow("port +80") << d << h << QStringLiteral("+80") << true;
        QTest::newRow("port -80") << d << h << QStringLiteral("-80") << false;
        QTest::newRow("port leading space") << d << h << QStringLiteral(" 80") << false;
        QTest::newRow("port trailing space") << d << h << QStringLiteral("80 ") << false;
        QTest::newRow("port 80a") << d << h << QStringLiteral("80a") << false;
        QTest::newRow("port sign only") << d << h << QStringLiteral("+") << false;
        QTest::newRow("port empty") << d << h << QString() << false;
        // Too large for a 64-bit integer, so it has to be refused as no number at all and must not
        // wrap into the valid range.
        QTest::newRow("port overflow") << d << h << QStringLiteral("99999999999999999999") << false;
    }

    void valid()
    {
        QFETCH(QString, domains);
        QFETCH(QString, forwardHost);
        QFETCH(QString, port);
        QFETCH(bool, valid);
        EditorFixture f(ProxyPresenter::blankHost(), true, m_settings.get());
        QVERIFY(f.exposed);
        // A blank host is not valid yet, so a button that is enabled later owes that to the typed
        // text.
        QVERIFY(!f.saveButton()->isEnabled());
        // Typed as a user would; a leading space in a field is typed too.
        f.retype("domainsField", domains);
        f.retype("forwardHostField", forwardHost);
        f.retype("portField", port);
        // Makes sure the field kept every character. If it dropped the letter of "80a", the row
        // would be testing 80 instead.
        QCOMPARE(f.field("portField")->text(), port);
        QCOMPARE(f.editor.valid(), valid);
        QCOMPARE(f.saveButton()->isEnabled(), valid);
        // The static check gets the same raw strings and has to agree with the form and the
        // button.
        QCOMPARE(HostEditor::isValid(domains, forwardHost, port), valid);
    }

    void reasonShowsUnderTheField_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("fixed");
        // True leaves the field with Tab and expects the reason at once; false keeps the focus and
        // waits for the reason to come up by itself.
        QTest::addColumn<bool>("leave");
        QTest::newRow("port out of range, left")
            << QByteArray("portField") << QStringLiteral("99999") << QStringLiteral("Enter a port between 1 and 65535.")
            << QStringLiteral("8080") << true;
        QTest::newRow("port out of range, pause")
            << QByteArray("portField") << QStringLiteral("99999") << QStringLiteral("Enter a port between 1 and 65535.")
            << QStringLiteral("8080") << false;
        QTest::newRow("port not a number")
            << QByteArray("portField") << QStringLiteral("80a") << QStringLiteral("Enter a port between 1 and 65535.")
            << QStringLiteral("80") << true;
        QTest::newRow("forward host blank")
            << QByteArray("forwardHostField") << QStringLiteral("   ")
            << QStringLiteral("Enter the host to forward to.") << QStringLiteral("192.168.1.20") << true;
        QTest::newRow("domain with a space") << QByteArray("domainsField") << QStringLiteral("my app.example.com")
                                             << QStringLiteral("A domain name cannot contain spaces or slashes.")
                                             << QStringLiteral("app.example.com") << false;
        QTest::newRow("empty name between commas")
            << QByteArray("domainsField") << QStringLiteral("a.example.com, ,b.example.com")
            << QStringLiteral("Remove the empty name between the commas.") << QStringLiteral("a.example.com") << true;
    }

    // Takes one field from valid to wrong and back, following the reason under it and the save
    // button through each step.
    void reasonShowsUnderTheField()
    {
        QFETCH(QByteArray, field);
        QFETCH(QString, typed);
        QFETCH(QString, reason);
        QFETCH(QString, fixed);
        QFETCH(bool, leave);
        // The form starts out valid, so the field under test is the one thing that can disable the
        // button.
        ProxyHost host = ProxyPresenter::blankHost();
        host.domainNames = { QStringLiteral("app.example.com") };
        host.forwardHost = QStringLiteral("192.168.1.20");
        EditorFixture f(host, true, m_settings.get());
        QVERIFY(f.exposed);
        QVERIFY(f.saveButton()->isEnabled());
        QLineEdit* edit = f.field(field.constData());
        // The label is named after its field: "portField" has "portFieldProblem".
        auto* problem = f.child<QLabel>(QByteArray(field + "Problem").constData());
        QVERIFY(problem);
        QVERIFY(!problem->isVisible());

        edit->setFocus();
        // Leaving the field means something only if it had the focus first.
        QTRY_VERIFY(edit->hasFocus());
        f.retype(field.constData(), typed);
        if (leave) {
            QTest::keyClick(edit, Qt::Key_Tab);
            // No waiting here: after Tab the reason must already be visible. Without Tab, the
            // polling check below allows for the pause.
            QVERIFY(problem->isVisible());
        }
        QTRY_VERIFY(problem->isVisible());
        QCOMPARE(problem->text(), reason);
        // The label's top must not lie above the field's bottom edge. Both points are mapped to
        // the editor, as positions within different parents could not be compared.
        QVERIFY(problem->mapTo(&f.editor, QPoint(0, 0)).y() >= edit->mapTo(&f.editor, QPoint(0, edit->height())).y());
        // Add stays disabled; the reason only says why.
        QVERIFY(!f.saveButton()->isEnabled());

        // Once the text is right, the reason must vanish and the button come back immediately,
        // without leaving the field.
        f.retype(field.constData(), fixed);
        QVERIFY(!problem->isVisible());
        QVERIFY(f.saveButton()->isEnabled());
    }

    void internationalNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reason"); // empty: the name is accepted
        const QString refused = QStringLiteral("Enter a valid domain.");
        QTest::newRow("German") << QStringLiteral("bücher.home.arpa") << QString();
        QTest::newRow("sharp s") << QStringLiteral("straße.home.arpa") << QString();
        QTest::newRow("Japanese") << QStringLiteral("日本語.home.arpa") << QString();
        QTest::newRow("Unicode wildcard") << QStringLiteral("*.bücher.home.arpa") << QString();
        QTest::newRow("zero-width joiner") << QStringLiteral("a\u200d.home.arpa") << refused;
        // Plain ASCII and still refused, so looking for non-ASCII characters would not be enough
        // to pass this row.
        QTest::newRow("zero-width joiner in ACE") << QStringLiteral("xn--a-ugn.home.arpa") << refused;
        QTest::newRow("bidi: Hebrew after a digit") << QStringLiteral("1\u05d0.home.arpa") << refused;
        QTest::newRow("a symbol") << QStringLiteral("\u2603.home.arpa") << refused;
        // The first name is fine, so this shows that a name after the comma is checked as well.
        QTest::newRow("an emoji, second of two names")
            << QStringLiteral("app.example.com, \U0001F600.home.arpa") << refused;
    }

    void internationalNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, reason);
        ProxyHost host = ProxyPresenter::blankHost();
        host.domainNames = { QStringLiteral("app.example.com") };
        host.forwardHost = QStringLiteral("192.168.1.20");
        EditorFixture f(host, true, m_settings.get());
        QVERIFY(f.exposed);
        QLineEdit* edit = f.field("domainsField");
        auto* problem = f.child<QLabel>("domainsFieldProblem");
        QVERIFY(problem);
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        // QTest types Latin-1 only; the name is pasted.
        f.retype("domainsField", QString());
        // Goes in as one edit at the cursor of the field that was just emptied, so the result is
        // exactly the text of the row.
        edit->insert(typed);
        QTest::keyClick(edit, Qt::Key_Tab);
        // An accepted name must show no reason right after Tab, the moment at which a refused one
        // would show it.
        if (reason.isEmpty()) {
            QVERIFY(!problem->isVisible());
            QVERIFY(f.saveButton()->isEnabled());
            return;
        }
        QTRY_VERIFY(problem->isVisible());
        QCOMPARE(problem->text(), reason);
        QVERIFY(!f.saveButton()->isEnabled());
    }

    // Parsing checks the form of the number, not the port range: both ends of the 64-bit range
    // come back as values, and the limit of 1 to 65535 is applied by the validity check.
    void parsePort()
    {
        QCOMPARE(HostEditor::parsePort(QStringLiteral("+80")), 80);
        QCOMPARE(HostEditor::parsePort(QStringLiteral("-9223372036854775808")), std::numeric_limits<qint64>::min());
        QCOMPARE(HostEditor::parsePort(QStringLiteral("9223372036854775807")), std::numeric_limits<qint64>::max());
        // One above the largest value gives no result instead of a wrapped one.
        QCOMPARE(HostEditor::parsePort(QStringLiteral("9223372036854775808")), std::nullopt);
        // These are Arabic-Indic digits; only ASCII digits count as a port.
        QCOMPARE(HostEditor::parsePort(QStringLiteral("\u0661\u0662")), std::nullopt);
    }

    void theInitialForm_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::newRow("new") << true;
        QTest::newRow("edit") << false;
    }

    void theInitialForm()
    {
        QFETCH(bool, isNew);
        // The edited host carries certificate 1 and two names, so the certificate box, the Force
        // HTTPS box and the joined domain text all differ from the blank form.
        ProxyHost host = isNew ? ProxyPresenter::blankHost()
                               : makeHost(4, { QStringLiteral("a.home.arpa"), QStringLiteral("b.home.arpa") },
                                          QStringLiteral("10.0.0.4"), 8443, true, 1);
        EditorFixture f(host, isNew, m_settings.get());
        QVERIFY(f.exposed);
        QCOMPARE(f.child<QLabel>("editorTitle")->text(),
                 isNew ? QStringLiteral("New Proxy Host") : QStringLiteral("Edit Proxy Host"));
        QCOMPARE(f.saveButton()->text(), isNew ? QStringLiteral("Add") : QStringLiteral("Save"));
        QVERIFY(f.saveButton()->isDefault());
        QCOMPARE(f.field("domainsField")->text(), isNew ? QString() : QStringLiteral("a.home.arpa, b.home.arpa"));
        // A new host has a real 80 in the field. The 8080 checked below is placeholder text and is
        // not saved.
        QCOMPARE(f.field("portField")->text(), isNew ? QStringLiteral("80") : QStringLiteral("8443"));
        QCOMPARE(f.field("forwardHostField")->placeholderText(), QStringLiteral("192.168.1.20"));
        QCOMPARE(f.field("portField")->placeholderText(), QStringLiteral("8080"));
        auto* scheme = f.child<QComboBox>("schemeField");
        QCOMPARE(scheme->count(), 2);
        QCOMPARE(scheme->itemText(0), QStringLiteral("HTTP"));
        QCOMPARE(scheme->itemText(1), QStringLiteral("HTTPS"));
        QCOMPARE(scheme->currentText(), QStringLiteral("HTTP"));
        auto* certificate = f.child<QComboBox>("certificateField");
        // None comes first and the request entry last, with the two certificates of the demo
        // workspace between them.
        QCOMPARE(certificate->count(), 4);
        QCOMPARE(certificate->itemText(0), QStringLiteral("None"));
        QCOMPARE(certificate->itemText(1), QStringLiteral("Homelab wildcard"));
        QCOMPARE(certificate->itemText(2), QStringLiteral("NAS certificate"));
        QCOMPARE(certificate->itemText(3), QStringLiteral("Request a New Certificate\u2026"));
        QCOMPARE(certificate->currentIndex(), isNew ? 0 : 1);
        // Force HTTPS can be chosen only with a certificate, which the blank host lacks.
        QCOMPARE(f.child<QCheckBox>("forceHTTPSField")->isEnabled(), !isNew);
        QVERIFY(f.child<QLabel>("editorDemoNote")->isVisible());
        QCOMPARE(f.child<QLabel>("editorDemoNote")->text(), QStringLiteral("Demo workspace"));
        QVERIFY(!f.child<QWidget>("editorErrorRow")->isVisible());
        // Small enough for an 800x600 screen.
        QCOMPARE(f.editor.size(), QSize(510, 580));
    }

    void savingNormalisesTheForm()
    {
        EditorFixture f(ProxyPresenter::blankHost(), true, m_settings.get());
        QVERIFY(f.exposed);
        // The names are trimmed and the empty piece after the last comma is dropped: this text
        // becomes "cloud.home.arpa" and "drive.home.arpa".
        f.retype("domainsField", QStringLiteral(" cloud.home.arpa ,  drive.home.arpa,"));
        f.retype("forwardHostField", QStringLiteral("  192.168.1.40 "));
        f.retype("portField", QStringLiteral("+8443"));
        auto* scheme = f.child<QComboBox>("schemeField");
        scheme->setFocus();
        // Down moves from HTTP, the first entry, to HTTPS; the box needs the focus to take the
        // key.
        QTest::keyClick(scheme, Qt::Key_Down);
        QCOMPARE(scheme->currentText(), QStringLiteral("HTTPS"));
        // Clicked once and expected to be off in the saved host, so the blank form starts with it
        // on.
        QTest::mouseClick(f.child<QCheckBox>("websocketField"), Qt::LeftButton);
        // Set up before the click, so the signal is counted even if the save finishes at once.
        QSignalSpy accepted(&f.editor, &QDialog::accepted);
        QTest::mouseClick(f.saveButton(), Qt::LeftButton);
        QTRY_COMPARE(accepted.count(), 1);
        QVERIFY(!f.editor.isSaving());

        const ProxyHost& saved = f.store.hosts().last();
        // The settings were cleared, so the store starts from the example hosts, which makes the
        // new host's id predictable.
        QCOMPARE(saved.id, 7);
        QCOMPARE(saved.domainNames,
                 (QStringList{ QStringLiteral("cloud.home.arpa"), QStringLiteral("drive.home.arpa") }));
        QCOMPARE(saved.forwardHost, QStringLiteral("192.168.1.40"));
        QCOMPARE(saved.forwardPort, 8443);
        // Saved in lower case, although the box shows "HTTPS".
        QCOMPARE(saved.forwardScheme, QStringLiteral("https"));
        QVERIFY(!saved.allowWebsocketUpgrade);
        QVERIFY(!saved.http2Support); // no certificate, no HTTP/2
        // This and the next value were not touched in the form, so they come from the blank host.
        QVERIFY(saved.blockExploits);
        QVERIFY(saved.enabled);
        QCOMPARE(f.store.activity().first().title, QStringLiteral("Proxy host created"));
    }

    // Starts from a host with a certificate and Force HTTPS on, removes the certificate, and
    // checks the form, the saved host and the values the form has no field for.
    void noneCertificateClearsForceHTTPS()
    {
        ProxyHost host = ProxyHost::examples().first();
        host.advancedConfig = QStringLiteral("client_max_body_size 0;");
        host.accessListId = 2;
        QList<ProxyHost> stored = ProxyHost::examples();
        stored.first() = host;
        // The changed host has to be in the settings before the fixture builds its store.
        // Otherwise the stored host and the one being edited would differ from the start.
        m_settings->setValue(QStringLiteral("demoHosts"), ProxyHost::listToJson(stored, KeyForm::PropertyNames));
        EditorFixture f(host, false, m_settings.get());
        QVERIFY(f.exposed);
        auto* forceHTTPS = f.child<QCheckBox>("forceHTTPSField");
        QVERIFY(forceHTTPS->isEnabled());
        QVERIFY(forceHTTPS->isChecked());
        auto* certificate = f.child<QComboBox>("certificateField");
        certificate->setFocus();
        // Home jumps to the first entry, which is None.
        QTest::keyClick(certificate, Qt::Key_Home);
        QCOMPARE(certificate->currentText(), QStringLiteral("None"));
        QVERIFY(!forceHTTPS->isEnabled());
        // Unchecked as well as disabled; a box that was merely greyed out could still save its old
        // value.
        QVERIFY(!forceHTTPS->isChecked());
        auto* http2 = f.child<QCheckBox>("http2Field");
        QVERIFY(!http2->isEnabled());
        QVERIFY(!http2->isChecked());
        QTest::mouseClick(f.saveButton(), Qt::LeftButton);
        QTRY_COMPARE(f.editor.result(), int(QDialog::Accepted));
        const ProxyHost& saved = f.store.hosts().first();
        QCOMPARE(saved.id, host.id);
        // Choosing None is stored as certificate id 0.
        QCOMPARE(saved.certificateId, 0);
        QVERIFY(!saved.sslForced);
        QVERIFY(!saved.http2Support);
        // What the form does not show stays as stored.
        QCOMPARE(saved.advancedConfig, host.advancedConfig);
        QCOMPARE(saved.accessListId, 2);
        QCOMPARE(f.store.activity().first().title, QStringLiteral("Proxy host updated"));
    }

    void cancelDiscardsTheEdits()
    {
        EditorFixture f(ProxyHost::examples().at(1), false, m_settings.get());
        QVERIFY(f.exposed);
        f.retype("portField", QStringLiteral("9999"));
        QTest::mouseClick(f.child<QPushButton>("cancelButton"), Qt::LeftButton);
        // Cancelling closes the sheet at once, so no waiting is needed.
        QCOMPARE(f.editor.result(), int(QDialog::Rejected));
        // The typed 9999 must not reach the store, and the empty activity list shows that no save
        // was recorded either.
        QCOMPARE(f.store.hosts().at(1), ProxyHost::examples().at(1));
        QVERIFY(f.store.activity().isEmpty());
    }

    // Builds the store and editor by hand, because the store must be connected to the fake server
    // before the editor opens; EditorFixture would open it on the demo workspace.
    void aFailedServerSaveKeepsTheSheetOpen()
    {
        FakeProxyManager fake(FakeProxyManager::Version::V2_15);
        QVERIFY(fake.start());
        // The host is passed with id 0 and the server's own id is returned; the canned response
        // and the final check both need that one.
        const qint64 id
            = fake.addHost(makeHost(0, { QStringLiteral("server.example.com") }, QStringLiteral("10.0.0.9"), 9000));
        ProxyStore store(m_settings.get());
        // Runs the event loop until the connection attempt has finished, so the hosts are loaded
        // before the first one is read below.
        QCoro::waitFor(
            store.connect(fake.apiUrl(), QStringLiteral("admin@example.com"), QStringLiteral("changeme"), false));
        QVERIFY(!store.isDemo());

        HostEditor editor(&store, store.hosts().first(), false);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QVERIFY(!editor.findChild<QLabel*>(QStringLiteral("editorDemoNote"))->isVisible());
        auto* port = editor.findChild<QLineEdit*>(QStringLiteral("portField"));
        // Typing replaces the selected text, so the old port needs no separate deletion.
        port->selectAll();
        QTest::keyClicks(port, QStringLiteral("9100"));
        fake.setResponse("PUT", QStringLiteral("nginx/proxy-hosts/") + QString::number(id),
                         CannedResponse{ 500, {}, {}, false, false, true });
        // Holding keeps the request pending, so the busy state can be inspected without racing the
        // reply. It has to be set before the click.
        fake.setHolding(true);
        auto* save = editor.findChild<QPushButton*>(QStringLiteral("saveButton"));
        QTest::mouseClick(save, Qt::LeftButton);
        // While the request runs the form and both buttons are disabled and the sheet stays.
        QTRY_COMPARE(fake.heldCount(), 1);
        QVERIFY(editor.isSaving());
        QVERIFY(!save->isEnabled());
        QVERIFY(!editor.findChild<QPushButton*>(QStringLiteral("cancelButton"))->isEnabled());
        QVERIFY(!port->isEnabled());
        QVERIFY(editor.findChild<QWidget*>(QStringLiteral("editorBusy"))->isVisible());
        // Escape normally rejects a QDialog; while a save is running, the sheet must ignore it.
        QTest::keyClick(&editor, Qt::Key_Escape);
        QVERIFY(editor.isVisible());
        // Turned off before the release so that the second save further down is answered without
        // being held.
        fake.setHolding(false);
        fake.releaseHeld();

        QTRY_VERIFY(!editor.isSaving());
        QVERIFY(editor.isVisible());
        const QString message = QStringLiteral("The server returned HTTP 500. Check your connection and permissions.");
        QCOMPARE(editor.error(), message);
        QVERIFY(editor.findChild<QWidget*>(QStringLiteral("editorErrorRow"))->isVisible());
        QCOMPARE(editor.findChild<QLabel*>(QStringLiteral("errorText"))->text(), message);
        // The typed port stays in the form for another try, while the store still has the 9000
        // that the server holds.
        QCOMPARE(port->text(), QStringLiteral("9100"));
        QCOMPARE(store.hosts().first().forwardPort, 9000);

        // The canned failure was for one request; pressing again clears the message and saves.
        QTest::mouseClick(save, Qt::LeftButton);
        // The result turns to Accepted once the reply has arrived, so it is polled before the
        // store and the server are compared.
        QTRY_COMPARE(editor.result(), int(QDialog::Accepted));
        QCOMPARE(editor.error(), QString());
        QCOMPARE(store.hosts().first().forwardPort, 9100);
        // Looks at the server's own copy too, so updating the local store alone would not pass.
        QCOMPARE(fake.hostObject(id)->value(QStringLiteral("forward_port")).toInteger(), 9100);
    }
};

QTEST_MAIN(HostEditorTest)
#include "tst_hosteditor.moc"
