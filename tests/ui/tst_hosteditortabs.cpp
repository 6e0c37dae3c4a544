// The host editor's tabs driven through their widgets against the fake server of each version: every newer
// field reaches the server in a body it accepts and comes back; a version without trust_forwarded_proto does
// not offer it; the domain list follows the server's pattern; a certificate can be requested from the picker;
// and the inspector shows the fields and the access list by name.

#include "fakeproxymanager.h"
#include "proxy/hosteditor.h"
#include "proxy/hostinspector.h"
#include "proxy/letsencryptsheet.h"
#include "proxy/proxylocation.h"
#include "taskresult.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

using namespace norvane;
using namespace norvane::test;
using Version = FakeProxyManager::Version;

namespace {

// Looks a widget up by type and object name at any depth below the parent. The result is null when
// no child has both, and the callers use it unchecked, so renaming an object in the editor crashes
// a test here instead of failing a check.
template <typename T> T* in(QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QLatin1StringView(name));
}

// Goes through key events, so the field emits textEdited as it does for a person typing; setText()
// would emit textChanged alone. Each key is a separate edit, and the editor sees every half-typed
// text on the way.
void retype(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// setCurrentIndex() emits currentIndexChanged but not activated, which Qt keeps for a choice made
// by the user, so that signal is sent by hand. A value missing from the box fails the QVERIFY, but
// that returns from this helper alone and the calling test runs on.
void choose(QComboBox* box, const QVariant& value)
{
    const int index = box->findData(value);
    QVERIFY(index >= 0);
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

} // namespace

// Each test slot builds its own store on a settings file in the shared temporary directory, or
// takes a whole window from the fixture. A store that never connects already holds the demo hosts,
// which is why most tests need no server.
class HostEditorTabsTest : public QObject
{
    Q_OBJECT

private:
    // Installed as the credential backend before the first test and taken out after the last, so
    // signing in to the fake server does not go through the default backend.
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() { CredentialStore::setBackend(m_keychain); }
    void cleanupTestCase() { CredentialStore::setBackend(nullptr); }

    void fourTabsWithDetailsFirst()
    {
        QSettings settings(m_dir.filePath(QStringLiteral("tabs.ini")), QSettings::IniFormat);
        ProxyStore store(&settings);
        // Index 2 is the git host, the one the inspector test selects by ID 3.
        HostEditor editor(&store, store.hosts().at(2), false);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        auto* tabs = in<QTabWidget>(&editor, "editorTabs");
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i)
            titles << tabs->tabText(i);
        QCOMPARE(titles, (QStringList{ u"Details"_qs, u"Custom Locations"_qs, u"SSL"_qs, u"Advanced"_qs }));
        QCOMPARE(tabs->currentIndex(), 0);
        // The lookup by name searches all the tabs, so finding a field does not prove where it
        // sits; the ancestor check does.
        QVERIFY(tabs->widget(0)->isAncestorOf(in<QLineEdit>(&editor, "domainsField")));
        QVERIFY(tabs->widget(0)->isAncestorOf(in<QComboBox>(&editor, "accessListField")));
        // The demo's git host has its API as a custom location.
        auto* locations = in<QTableWidget>(&editor, "locationsTable");
        QCOMPARE(locations->rowCount(), 1);
        QCOMPARE(locations->item(0, 0)->text(), QStringLiteral("/api"));
        QCOMPARE(locations->item(0, 3)->text(), QStringLiteral("3001"));
        auto* access = in<QComboBox>(&editor, "accessListField");
        QCOMPARE(access->itemText(0), QStringLiteral("Publicly Accessible"));
        QCOMPARE(access->itemText(1), QStringLiteral("Family"));
        // Monospaced as drawn: every glyph advances by the same width, whatever the font declares.
        for (const char* field : { "advancedConfigField", "locationConfigField" }) {
            // Floating-point metrics, since whole-pixel rounding could hide a small difference
            // between glyphs.
            const QFontMetricsF metrics(in<QPlainTextEdit>(&editor, field)->font());
            // Ten zeros are the yardstick for ten of each other glyph. The half pixel allowed is
            // for the whole run, so 0.05 pixel a glyph; in a proportional font the i and W runs
            // miss it by far.
            const qreal width = metrics.horizontalAdvance(QStringLiteral("0000000000"));
            // A font that measured zero for everything would pass the comparison below.
            QVERIFY(width > 0);
            for (const QString& run : { QStringLiteral("iiiiiiiiii"), QStringLiteral("WWWWWWWWWW"),
                                        QStringLiteral("mmmmmmmmmm"), QStringLiteral("..........") })
                QVERIFY2(qAbs(metrics.horizontalAdvance(run) - width) < 0.5, field);
        }
    }

    // The version travels as an int and is cast back in the test. The second column says whether
    // that version knows trust_forwarded_proto, which here is 2.15 alone.
    void everyNewFieldRoundTrips_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("trust");
        QTest::newRow("2.11") << int(Version::V2_11) << false;
        QTest::newRow("2.12") << int(Version::V2_12) << false;
        QTest::newRow("2.15") << int(Version::V2_15) << true;
    }

    // Runs once for each row: fills in the four tabs by hand, saves, then checks the same values
    // in the request body, in the store and after a fresh read from the server.
    void everyNewFieldRoundTrips()
    {
        QFETCH(int, version);
        QFETCH(bool, trust);
        // The braces matter: with round brackets this line would declare a function taking a
        // Version.
        FakeProxyManager fake{ Version(version) };
        QVERIFY(fake.start());
        // The HSTS boxes are disabled for a host without a certificate, so the fake needs one
        // before the host is added.
        fake.addCertificate(QStringLiteral("Wildcard"), { QStringLiteral("*.example.test") },
                            QStringLiteral("letsencrypt"), QStringLiteral("2027-03-01 10:00:00"));
        const qint64 office = fake.objects().add(FakeNginxObjects::Kind::AccessLists,
                                                 { { QStringLiteral("name"), QStringLiteral("Office") },
                                                   { QStringLiteral("satisfy_any"), false },
                                                   { QStringLiteral("pass_auth"), false } });
        fake.addHost(makeHost(0, { QStringLiteral("a.example.test") }, QStringLiteral("10.0.0.1"), 80, true, 1));
        QSettings settings(m_dir.filePath(QStringLiteral("round.ini")), QSettings::IniFormat);
        ProxyStore store(&settings);
        QCOMPARE(failureOf(store.connect(fake.baseURL(), QStringLiteral("admin@example.com"),
                                         QStringLiteral("changeme"), false)),
                 QString());
        // Done before the editor is built: choose() below needs the Office list among the entries
        // of the access picker.
        QCOMPARE(failureOf(store.loadServerDetails()), QString());

        HostEditor editor(&store, store.hosts().first(), false);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        auto* tabs = in<QTabWidget>(&editor, "editorTabs");
        auto* trustField = in<QCheckBox>(&editor, "trustForwardedProtoField");
        // A widget on a tab that is not in front reports itself invisible. Without this switch the
        // check would fail for 2.15 and pass for the older versions without proving anything.
        tabs->setCurrentIndex(2);
        QCOMPARE(trustField->isVisible(), trust);

        tabs->setCurrentIndex(0);
        // A click toggles, so this and the clicks below count on the boxes starting unticked; the
        // saved host is expected to have them on.
        QTest::mouseClick(in<QCheckBox>(&editor, "cachingField"), Qt::LeftButton);
        choose(in<QComboBox>(&editor, "accessListField"), office);
        tabs->setCurrentIndex(1);
        QTest::mouseClick(in<QPushButton>(&editor, "addLocationButton"), Qt::LeftButton);
        auto* locations = in<QTableWidget>(&editor, "locationsTable");
        QCOMPARE(locations->rowCount(), 1);
        // The columns run path, scheme, host, port, forward path, the order in which the saved
        // location is checked further down.
        locations->item(0, 0)->setText(QStringLiteral("/files"));
        locations->item(0, 1)->setText(QStringLiteral("https"));
        locations->item(0, 2)->setText(QStringLiteral("10.0.0.9"));
        locations->item(0, 3)->setText(QStringLiteral("9443"));
        locations->item(0, 4)->setText(QStringLiteral("/store"));
        // The location's config has one field outside the table, so the new row is made current
        // before the text is set.
        locations->setCurrentCell(0, 0);
        in<QPlainTextEdit>(&editor, "locationConfigField")->setPlainText(QStringLiteral("client_max_body_size 0;"));
        tabs->setCurrentIndex(2);
        QTest::mouseClick(in<QCheckBox>(&editor, "hstsField"), Qt::LeftButton);
        // Must follow the click on HSTS, because this box stays disabled until that one is ticked.
        QTest::mouseClick(in<QCheckBox>(&editor, "hstsSubdomainsField"), Qt::LeftButton);
        if (trust)
            QTest::mouseClick(trustField, Qt::LeftButton);
        tabs->setCurrentIndex(3);
        in<QPlainTextEdit>(&editor, "advancedConfigField")->setPlainText(QStringLiteral("proxy_buffering off;"));
        auto* save = in<QPushButton>(&editor, "saveButton");
        QVERIFY(save->isEnabled());
        // Drops the requests made while connecting and loading, so the first PUT found below comes
        // from this save.
        fake.clearRequests();
        QTest::mouseClick(save, Qt::LeftButton);
        // The answer arrives through the event loop, which this macro keeps running. The editor
        // closing is the sign that the save went through.
        QTRY_VERIFY(!editor.isVisible());
        QVERIFY(editor.error().isEmpty());

        // The update carries what the tabs changed and nothing else.
        const QJsonObject body = fake.requestsTo("PUT", QStringLiteral("nginx/proxy-hosts/1")).first().json();
        // Kept in alphabetical order to match the sorted keys of the body; trust_forwarded_proto
        // sorts after locations, so appending it keeps the order.
        QStringList changed{ u"access_list_id"_qs, u"advanced_config"_qs, u"caching_enabled"_qs,
                             u"hsts_enabled"_qs,   u"hsts_subdomains"_qs, u"locations"_qs };
        if (trust)
            changed << u"trust_forwarded_proto"_qs;
        QStringList sent = body.keys();
        sent.sort();
        QCOMPARE(sent, changed);
        // A copy, not a reference, so it still holds the state after the save when the refresh
        // below has replaced the store's hosts.
        const ProxyHost saved = store.hosts().first();
        QVERIFY(saved.cachingEnabled);
        QCOMPARE(saved.accessListId, office);
        QVERIFY(saved.hstsEnabled && saved.hstsSubdomains);
        // The older versions must give no value at all, which is different from false.
        QCOMPARE(saved.trustForwardedProto, trust ? std::optional<bool>(true) : std::nullopt);
        QCOMPARE(saved.advancedConfig, QStringLiteral("proxy_buffering off;"));
        QCOMPARE(saved.locations.size(), 1);
        const ProxyLocation& location = saved.locations.first();
        QCOMPARE(location.path, QStringLiteral("/files"));
        QCOMPARE(location.forwardScheme, QStringLiteral("https"));
        QCOMPARE(location.forwardHost, QStringLiteral("10.0.0.9"));
        QCOMPARE(location.forwardPort, 9443);
        QCOMPARE(location.forwardPath, QStringLiteral("/store"));
        QCOMPARE(location.advancedConfig, QStringLiteral("client_max_body_size 0;"));
        // What the server stored reads back the same.
        QCOMPARE(failureOf(store.refresh()), QString());
        QCOMPARE(store.hosts().first(), saved);
    }

    // The text field and the list show the same names, and an edit to either one must reach the
    // other.
    void domainListFollowsTheTextAndTheServersPattern()
    {
        QSettings settings(m_dir.filePath(QStringLiteral("names.ini")), QSettings::IniFormat);
        ProxyStore store(&settings);
        HostEditor editor(&store, store.hosts().first(), false);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        auto* text = in<QLineEdit>(&editor, "domainsField");
        auto* list = in<QListWidget>(&editor, "domainList");
        auto* save = in<QPushButton>(&editor, "saveButton");
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QStringLiteral("home.home.arpa"));
        // The text is split at the comma and the space is dropped: two names, the second exactly
        // "b.home.arpa".
        retype(text, QStringLiteral("a.home.arpa, b.home.arpa"));
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(1)->text(), QStringLiteral("b.home.arpa"));

        QTest::keyClicks(in<QLineEdit>(&editor, "newDomainField"), QStringLiteral("c.home.arpa"));
        QTest::mouseClick(in<QPushButton>(&editor, "addDomainButton"), Qt::LeftButton);
        QCOMPARE(text->text(), QStringLiteral("a.home.arpa, b.home.arpa, c.home.arpa"));
        // Removing row 0 takes out a.home.arpa, and the text is rewritten without a leading comma.
        list->setCurrentRow(0);
        QTest::mouseClick(in<QPushButton>(&editor, "removeDomainButton"), Qt::LeftButton);
        QCOMPARE(text->text(), QStringLiteral("b.home.arpa, c.home.arpa"));
        // Shows Save on with valid names, so its going off below is due to the refused one.
        QVERIFY(save->isEnabled());

        // A character the server refuses marks the name and keeps Save off.
        QTest::keyClicks(in<QLineEdit>(&editor, "newDomainField"), QStringLiteral("d@home.arpa"));
        QTest::mouseClick(in<QPushButton>(&editor, "addDomainButton"), Qt::LeftButton);
        // The refused name is still listed, third after b and c, with the reason as its tooltip.
        QCOMPARE(list->count(), 3);
        QVERIFY(!list->item(2)->toolTip().isEmpty());
        QVERIFY(!save->isEnabled());
        QVERIFY(!HostEditor::isServerDomain(QStringLiteral("d@home.arpa")));
        // The asterisk of a wildcard name is accepted where the @ is not.
        QVERIFY(HostEditor::isServerDomain(QStringLiteral("*.home.arpa")));
    }

    // The boxes form a chain: a certificate enables HSTS, and HSTS enables its subdomains. Both
    // are ticked before the certificate is taken away, so the save has something to drop.
    void hstsNeedsACertificate()
    {
        QSettings settings(m_dir.filePath(QStringLiteral("hsts.ini")), QSettings::IniFormat);
        ProxyStore store(&settings);
        HostEditor editor(&store, store.hosts().first(), false);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        auto* hsts = in<QCheckBox>(&editor, "hstsField");
        auto* subdomains = in<QCheckBox>(&editor, "hstsSubdomainsField");
        QVERIFY(hsts->isEnabled());
        QVERIFY(!subdomains->isEnabled()); // HSTS first
        hsts->setChecked(true);
        QVERIFY(subdomains->isEnabled());
        subdomains->setChecked(true);
        // Zero is the data of the entry for no certificate.
        choose(in<QComboBox>(&editor, "certificateField"), qint64(0));
        QVERIFY(!hsts->isEnabled());
        QVERIFY(!subdomains->isEnabled());
        QTest::mouseClick(in<QPushButton>(&editor, "saveButton"), Qt::LeftButton);
        QTRY_VERIFY(!editor.isVisible());
        // Both were ticked when the certificate went, yet neither may reach the saved host.
        QVERIFY(!store.hosts().first().hstsEnabled);
        QVERIFY(!store.hosts().first().hstsSubdomains);
    }

    void aCertificateRequestedFromThePicker()
    {
        QSettings settings(m_dir.filePath(QStringLiteral("picker.ini")), QSettings::IniFormat);
        ProxyStore store(&settings);
        HostEditor editor(&store, store.hosts().at(5), false);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        auto* picker = in<QComboBox>(&editor, "certificateField");
        // The last entry is an action, not a certificate, so it is found by position and activated
        // by hand in place of choose().
        QCOMPARE(picker->itemText(picker->count() - 1), QStringLiteral("Request a New Certificate\u2026"));
        picker->setCurrentIndex(picker->count() - 1);
        Q_EMIT picker->activated(picker->count() - 1);
        QTRY_VERIFY(editor.requestSheet());
        LetsEncryptSheet* sheet = editor.requestSheet();
        // The sheet starts with the host's names; the picker still shows the host's choice.
        QCOMPARE(in<QLineEdit>(sheet, "certificateDomainsField")->text(), QStringLiteral("notes.home.arpa"));
        QCOMPARE(picker->currentText(), QStringLiteral("None"));
        in<QCheckBox>(sheet, "certificateAgreeField")->setChecked(true);
        QTest::mouseClick(in<QPushButton>(sheet, "requestButton"), Qt::LeftButton);
        // Once this holds the sheet is finished with, and the pointer taken above must not be used
        // again.
        QTRY_VERIFY(!editor.requestSheet());
        QCOMPARE(picker->currentText(), QStringLiteral("notes.home.arpa"));
        // The new certificate is the last in the store, and the editor has already picked it for
        // the host.
        QCOMPARE(editor.host().certificateId, store.certificates().last().id);
        // Forcing HTTPS becomes available with the certificate, without the editor being reopened.
        QVERIFY(in<QCheckBox>(&editor, "forceHTTPSField")->isEnabled());
    }

    void theInspectorShowsTheNewerFields()
    {
        WindowFixture f;
        QVERIFY(f.exposed);
        f.window->setSelectedID(4); // media, for the family only
        auto* inspector = f.window->findChild<HostInspector*>();
        // The inspector gets its host some time after the selection, so the test waits before
        // reading any text.
        QTRY_VERIFY(inspector->host().has_value());
        QCOMPARE(f.text("inspectorAccess"), QStringLiteral("Family"));
        QCOMPARE(f.text("inspectorCaching"), QStringLiteral("Off"));
        QCOMPARE(f.text("inspectorLocations"), QStringLiteral("None"));
        f.window->setSelectedID(3); // git, with its API elsewhere
        // The inspector still holds a host from the first selection, so having one proves nothing
        // here. Waiting for the text to change from None to /api shows that the new host has
        // arrived, and the plain comparisons can follow.
        QTRY_COMPARE(f.text("inspectorLocations"), QStringLiteral("/api"));
        QCOMPARE(f.text("inspectorAccess"), QStringLiteral("Public"));
        QCOMPARE(f.text("inspectorAdvancedConfig"), QStringLiteral("None"));
    }
};

// Creates the QApplication these widgets need and runs the slots. The moc include after it is
// required because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(HostEditorTabsTest)
#include "tst_hosteditortabs.moc"
