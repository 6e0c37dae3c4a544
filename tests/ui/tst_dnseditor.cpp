// The DNS record editor driven through its real widgets: the per-kind form, the defaults of absent
// fields, the normalisations and the strict number parse behind the candidate record, the protocol
// choices, the kind switch, saving with its failures in red, and the busy store.

#include "dns/dnsrecordeditor.h"
#include "dnsfixtures.h"
#include "fakegateway.h"
#include "taskresult.h"
#include "unifi/unifistore.h"
#include "widgets/fieldproblem.h"
#include "widgets/groupedform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace norvane;
using namespace norvane::test;
using namespace Qt::StringLiterals;

// Lets the enum travel through QTest::addColumn and QFETCH as a column type of the data tables
// below. The macro has to stand outside any namespace, hence the fully qualified name.
Q_DECLARE_METATYPE(norvane::DNSRecordKind)

namespace {

// One isolated application state per test: temporary settings file, store on top of it, host
// window and the editor opened last. A test that connects to a FakeGateway declares the gateway
// before its Fixture, so the store is destroyed before the server it talks to.
struct Fixture
{
    // Without records the key is left unwritten and the store comes up with its own demo records.
    // Tests count on there being two: newARecord() still finds 2 after Cancel, and
    // returnKeySaves() finds 3 after one save. An empty list is a different case from nullopt,
    // since it is written.
    explicit Fixture(std::optional<QList<DNSRecord>> storedRecords = std::nullopt)
    {
        // An INI file inside the temporary directory keeps the user's real settings out of the
        // test and makes each Fixture start from an empty file.
        settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        // Written before the store is built on these settings, so that the store can start out
        // with the given records.
        if (storedRecords)
            settings->setValue(QStringLiteral("demoDNSRecords"), DNSRecord::listToJson(*storedRecords));
        store = std::make_unique<UniFiStore>(settings.get());
        window = std::make_unique<QWidget>();
        window->resize(700, 700);
        window->show();
    }

    // Opens the editor as the page does: a window-modal sheet.
    DNSRecordEditor* open(const DNSRecord& record, bool isNew)
    {
        // Opening a second editor only moves this pointer; the earlier sheet stays a child of the
        // window. child() and the helpers built on it then look into the new one, so a test should
        // dismiss the old sheet first, as srvProtocolChoices() does.
        editor = new DNSRecordEditor(store.get(), record, isNew, window.get());
        editor->setWindowModality(Qt::WindowModal);
        // QDialog::open() returns at once, unlike exec(), so the test goes on and drives the
        // widgets itself.
        editor->open();
        return editor;
    }

    // Finds a widget by object name at any depth below the current editor. The result is null if
    // the name is unknown or the widget is not a T, and most callers dereference it directly, so
    // renaming an object in the editor crashes tests instead of failing them politely. Asking for
    // QWidget matches whatever kind of widget bears the name.
    template <typename T> T* child(const char* name) const { return editor->findChild<T*>(QLatin1StringView(name)); }
    QLineEdit* field(const char* name) const { return child<QLineEdit>(name); }
    QPushButton* saveButton() const { return child<QPushButton>("dnsEditorSave"); }
    // isVisibleTo() ignores whether the sheet itself is on screen yet, but is false as soon as an
    // ancestor between field and editor is hidden. A field whose whole row is hidden therefore
    // counts as not shown.
    bool rowVisible(const char* fieldName) const { return child<QWidget>(fieldName)->isVisibleTo(editor); }
    // The label is not a child of its field, so the search goes up to the form row holding the
    // field and from there down to the row's label.
    QString labelOf(const char* fieldName) const
    {
        return FormSection::rowOf(child<QWidget>(fieldName))->findChild<QLabel*>(QStringLiteral("rowLabel"))->text();
    }
    QString sectionHeader() const { return child<QLabel>("dnsEditorSectionHeader")->text(); }
    // Replaces a field's text by typing, as the user does.
    void type(const char* fieldName, const QString& text) const
    {
        QLineEdit* edit = field(fieldName);
        edit->setFocus();
        edit->selectAll();
        // Deleting first is what makes an empty text work: keyClicks() with an empty string sends
        // nothing, and the old text would merely stay selected. strictTTL() uses this to empty the
        // preset 14400.
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    // Uses the enum value as the combo box index, so the item order must match the order of
    // DNSRecordKind. newARecord() pins the titles and presentationPerKind() compares the resulting
    // kind. Setting the index already current changes nothing and emits no signal, so choosing A
    // on a new A record leaves the form as it was opened.
    void chooseKind(DNSRecordKind kind) const { child<QComboBox>("dnsEditorType")->setCurrentIndex(int(kind)); }

    // Members are destroyed from the bottom up, and the order matters: the window goes first and
    // takes its editor along, then the store the editor points to, then the settings the store
    // points to, and the directory with the file last.
    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<UniFiStore> store;
    std::unique_ptr<QWidget> window;
    // The window owns the sheet; the QPointer turns null when the sheet is deleted, instead of
    // dangling.
    QPointer<DNSRecordEditor> editor;
};

// The record a new-record sheet starts from. The test class has a slot of the same name, so inside
// its methods this function must be called as ::newARecord().
DNSRecord newARecord()
{
    DNSRecord r;
    r.id = QStringLiteral("NEW-ID");
    r.type = QStringLiteral("A_RECORD");
    r.enabled = true;
    // Present but empty, which is not the same as absent: the optional holds an empty string.
    // domainNormalisation() expects this distinction to survive into the draft.
    r.domain = QString();
    r.ipv4Address = QString();
    r.ttlSeconds = 14400;
    return r;
}

// Types into a multi-line field; a line break is the Return key.
void typeLines(QWidget* widget, const QString& text)
{
    // A leading line break yields an empty first part, so "\n3\n4" splits into "", "3" and "4" and
    // is typed as Return, 3, Return, 4. That lets a second call continue text already in the
    // field.
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Return goes between parts, not after the last one, so the field ends up with exactly the
        // line breaks of the text.
        if (i > 0)
            QTest::keyClick(widget, Qt::Key_Return);
        QTest::keyClicks(widget, lines[i]);
    }
}

// Compares against bounds rather than one exact shade, so a theme may vary the red. For instance
// (200, 40, 30) passes, while an orange such as (220, 120, 40) fails on its green of 120.
bool isRed(const QColor& colour)
{
    return colour.red() > 150 && colour.green() < 90 && colour.blue() < 90;
}

} // namespace

// QTest runs the private slots in the order they are declared. A slot named after another with the
// suffix _data is not a test itself; it fills the table, and the test then runs once for each row.
// The tests that open an editor build their own Fixture, so no test depends on what another one
// left behind.
class TestDNSRecordEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newARecord();
    void editingExistingRecord();
    void defaultsOfAbsentFields_data();
    void defaultsOfAbsentFields();
    void presentationPerKind_data();
    void presentationPerKind();
    void domainNormalisation_data();
    void domainNormalisation();
    void targetNormalisation_data();
    void targetNormalisation();
    void serviceLabels_data();
    void serviceLabels();
    void strictTTL_data();
    void strictTTL();
    void integerParse_data();
    void integerParse();
    void srvProtocolChoices();
    void txtKeptExactly();
    void kindSwitchClearsValue();
    void enabledToggle();
    void duplicateRejectedThenGoodSave();
    void returnKeySaves();
    void busyStoreLocksTheSheet();
    void savesOnGateway();
    void reasonShowsUnderTheField_data();
    void reasonShowsUnderTheField();
    void untouchedEmptyFieldIsNotBlamed();
    void reasonOfTwoFieldsShowsAtTheValue();
    void gatewayRecordKeepsWhatWasNotEdited_data();
    void gatewayRecordKeepsWhatWasNotEdited();
    void internationalNames_data();
    void internationalNames();
};

// Goes through a new record from the opened sheet to Cancel, on the demo store, as nothing here
// connects to a gateway.
void TestDNSRecordEditor::newARecord()
{
    Fixture f;
    DNSRecordEditor* editor = f.open(::newARecord(), true);
    // Waits for the window system to show the sheet before its size is compared and the mouse is
    // used on it.
    QVERIFY(QTest::qWaitForWindowExposed(editor));

    QCOMPARE(f.child<QLabel>("dnsEditorTitle")->text(), QStringLiteral("New DNS Record"));
    QCOMPARE(f.sectionHeader(), QStringLiteral("A Record"));
    QCOMPARE(f.child<QLabel>("dnsEditorSite")->text(), QStringLiteral("Default"));
    auto* types = f.child<QComboBox>("dnsEditorType");
    QVERIFY(types->isEnabled());
    // Collected in index order on purpose: chooseKind() relies on these positions, so a reordered
    // list must fail here.
    QStringList titles;
    for (int i = 0; i < types->count(); ++i)
        titles << types->itemText(i);
    QCOMPARE(titles,
             (QStringList{ QStringLiteral("A"), QStringLiteral("AAAA"), QStringLiteral("CNAME"), QStringLiteral("MX"),
                           QStringLiteral("TXT"), QStringLiteral("SRV"), QStringLiteral("Forward Domain") }));
    QCOMPARE(types->currentText(), QStringLiteral("A"));
    QCOMPARE(f.field("dnsEditorTTL")->text(), QStringLiteral("14400"));
    QCOMPARE(f.field("dnsEditorDomain")->text(), QString());
    QCOMPARE(f.field("dnsEditorValue")->text(), QString());
    QVERIFY(f.child<QCheckBox>("dnsEditorEnabled")->isChecked());
    // 480 is the height for the kinds other than SRV; presentationPerKind() covers the taller SRV
    // form.
    QCOMPARE(editor->size(), QSize(500, 480));
    // The note belongs to the demo store. busyStoreLocksTheSheet() checks the opposite, that it is
    // hidden once the store is connected.
    QVERIFY(f.child<QLabel>("dnsEditorDemoNote")->isVisible());
    QCOMPARE(f.child<QLabel>("dnsEditorDemoNote")->text(), QStringLiteral("Demo gateway"));
    QVERIFY(!f.child<QWidget>("dnsEditorBusyIndicator")->isVisible());
    QVERIFY(!f.child<QWidget>("dnsEditorError")->isVisible());
    QCOMPARE(f.child<QPushButton>("dnsEditorCancel")->text(), QStringLiteral("Cancel"));

    // "Add" waits for a valid domain and address.
    QCOMPARE(f.saveButton()->text(), QStringLiteral("Add"));
    QVERIFY(!f.saveButton()->isEnabled());
    f.type("dnsEditorDomain", QStringLiteral("nas.home.arpa"));
    QVERIFY(!f.saveButton()->isEnabled());
    f.type("dnsEditorValue", QStringLiteral("10.0.0.300"));
    QVERIFY(!f.saveButton()->isEnabled());
    f.type("dnsEditorValue", QStringLiteral("10.0.0.30"));
    QVERIFY(f.saveButton()->isEnabled());
    QVERIFY(editor->isValid());

    // Cancel closes without saving.
    QTest::mouseClick(f.child<QPushButton>("dnsEditorCancel"), Qt::LeftButton);
    // Closing hides the dialog but does not delete it, so the pointer remains usable for result().
    QVERIFY(!editor->isVisible());
    QCOMPARE(editor->result(), int(QDialog::Rejected));
    // The two demo records, unchanged; a saved draft would have made it three.
    QCOMPARE(f.store->records().size(), 2);
}

// Opens the first demo record with isNew false, which changes the title and the button text and
// locks the kind. Save is available right away, since the stored record is already valid.
void TestDNSRecordEditor::editingExistingRecord()
{
    Fixture f;
    DNSRecordEditor* editor = f.open(f.store->records().first(), false);
    QCOMPARE(f.child<QLabel>("dnsEditorTitle")->text(), QStringLiteral("Edit DNS Record"));
    QCOMPARE(f.saveButton()->text(), QStringLiteral("Save"));
    QVERIFY(!f.child<QComboBox>("dnsEditorType")->isEnabled());
    // Dereferences the optional, so the first demo record must have a domain; the next check also
    // expects it to be an A record for 192.168.1.20.
    QCOMPARE(f.field("dnsEditorDomain")->text(), *f.store->records().first().domain);
    QCOMPARE(f.field("dnsEditorValue")->text(), QStringLiteral("192.168.1.20"));
    QVERIFY(f.saveButton()->isEnabled());
    // The unchanged record is its own draft.
    QCOMPARE(editor->draft(), f.store->records().first());
}

// The records are built complete and then lose single fields, so a row shows what the form puts in
// place of an absent value.
void TestDNSRecordEditor::defaultsOfAbsentFields_data()
{
    QTest::addColumn<DNSRecord>("record");
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<QString>("text");

    // Built with priority 5 and then reset: the 10 expected below can then come only from the
    // editor's default, not from the record.
    DNSRecord mx = mxRecord(QStringLiteral("m"), QStringLiteral("home.arpa"), QStringLiteral("mail.home.arpa"), 5);
    mx.priority.reset();
    DNSRecord srv = srvRecord(QStringLiteral("s"), QStringLiteral("home.arpa"), QStringLiteral("_ldap"),
                              QStringLiteral("_tcp"), QStringLiteral("dc.home.arpa"));
    srv.weight.reset();
    srv.port.reset();
    // Has no row of its own, because the protocol is a combo box and not a line edit. The test
    // body checks it for each SRV row and expects _tcp.
    srv.protocol.reset();
    DNSRecord a = aRecord(QStringLiteral("a"), QStringLiteral("a.home.arpa"), QStringLiteral("10.0.0.1"));
    a.ttlSeconds.reset();

    QTest::newRow("MX priority") << mx << QStringLiteral("dnsEditorPriority") << QStringLiteral("10");
    QTest::newRow("SRV weight") << srv << QStringLiteral("dnsEditorWeight") << QStringLiteral("0");
    // The port is the exception among the numbers: it has no default, so the field stays empty and
    // the user has to supply one.
    QTest::newRow("SRV port") << srv << QStringLiteral("dnsEditorPort") << QString();
    QTest::newRow("SRV priority kept") << srv << QStringLiteral("dnsEditorPriority") << QStringLiteral("10");
    QTest::newRow("A TTL") << a << QStringLiteral("dnsEditorTTL") << QStringLiteral("14400");
}

void TestDNSRecordEditor::defaultsOfAbsentFields()
{
    QFETCH(DNSRecord, record);
    QFETCH(QString, fieldName);
    QFETCH(QString, text);
    Fixture f;
    // The record is not in the store, which does not matter, as the form is only read and nothing
    // is saved.
    f.open(record, false);
    // The QByteArray made by toLatin1() lives until the end of the full expression, so the pointer
    // is valid for the lookup. Keeping it in a variable beyond this statement would leave it
    // dangling.
    QCOMPARE(f.field(fieldName.toLatin1().constData())->text(), text);
    if (record.kind() == DNSRecordKind::srv)
        QCOMPARE(f.child<QComboBox>("dnsEditorProtocol")->currentText(), QStringLiteral("_tcp"));
}

// One row per record kind. The column shownFields names the rows that must be visible; the test
// body checks a fixed list of ten names, and those not named in the column must be hidden. The
// help text is compared by its beginning only.
void TestDNSRecordEditor::presentationPerKind_data()
{
    QTest::addColumn<DNSRecordKind>("kind");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("valueLabel");
    QTest::addColumn<QString>("placeholder");
    QTest::addColumn<QString>("helpStart");
    QTest::addColumn<QStringList>("shownFields");
    QTest::addColumn<int>("height");

    // Domain and the enabled switch belong to all seven kinds; each row adds the fields of its own
    // kind.
    const QStringList common{ QStringLiteral("dnsEditorDomain"), QStringLiteral("dnsEditorEnabled") };
    QTest::newRow("A") << DNSRecordKind::a << QStringLiteral("A Record") << QStringLiteral("IPv4 Address")
                       << QStringLiteral("192.168.1.20")
                       << QStringLiteral(
                              "TTL must be between 0 and 86400 seconds. For a proxied service, use the IP address")
                       << (common + QStringList{ QStringLiteral("dnsEditorValue"), QStringLiteral("dnsEditorTTL") })
                       << 480;
    QTest::newRow("AAAA") << DNSRecordKind::aaaa << QStringLiteral("AAAA Record") << QStringLiteral("IPv6 Address")
                          << QStringLiteral("fd00::20")
                          << QStringLiteral(
                                 "TTL must be between 0 and 86400 seconds. For a proxied service, use the IPv6 address")
                          << (common + QStringList{ QStringLiteral("dnsEditorValue"), QStringLiteral("dnsEditorTTL") })
                          << 480;
    QTest::newRow("CNAME") << DNSRecordKind::cname << QStringLiteral("CNAME Record") << QStringLiteral("Target Domain")
                           << QStringLiteral("server.example.com")
                           << QStringLiteral("The domain resolves to the same address as the target domain.")
                           << (common + QStringList{ QStringLiteral("dnsEditorValue"), QStringLiteral("dnsEditorTTL") })
                           << 480;
    // From here on no row lists dnsEditorTTL: among these kinds only A, AAAA and CNAME show a TTL.
    QTest::newRow("MX") << DNSRecordKind::mx << QStringLiteral("MX Record") << QStringLiteral("Mail Server")
                        << QStringLiteral("mail.example.com")
                        << QStringLiteral("Mail servers with lower priority values are preferred.")
                        << (common
                            + QStringList{ QStringLiteral("dnsEditorValue"), QStringLiteral("dnsEditorPriority") })
                        << 480;
    // TXT has a multi-line field of its own, so dnsEditorValue is absent from its list and must be
    // hidden.
    QTest::newRow("TXT") << DNSRecordKind::txt << QStringLiteral("TXT Record") << QStringLiteral("Text")
                         << QStringLiteral("v=spf1 -all") << QStringLiteral("TXT records hold free-form text")
                         << (common + QStringList{ QStringLiteral("dnsEditorText") }) << 480;
    // SRV shows eight of the ten checked fields, which is why it is the one kind with a taller
    // sheet, 620 instead of 480.
    QTest::newRow("SRV") << DNSRecordKind::srv << QStringLiteral("SRV Record") << QStringLiteral("Target Server")
                         << QStringLiteral("server.example.com")
                         << QStringLiteral("The record is published as _service._protocol.domain.")
                         << (common
                             + QStringList{ QStringLiteral("dnsEditorValue"), QStringLiteral("dnsEditorService"),
                                            QStringLiteral("dnsEditorProtocol"), QStringLiteral("dnsEditorPriority"),
                                            QStringLiteral("dnsEditorWeight"), QStringLiteral("dnsEditorPort") })
                         << 620;
    QTest::newRow("Forward Domain") << DNSRecordKind::forwardDomain << QStringLiteral("Forward Domain")
                                    << QStringLiteral("DNS Server") << QStringLiteral("192.168.1.53")
                                    << QStringLiteral("Queries for this domain and its subdomains are forwarded")
                                    << (common + QStringList{ QStringLiteral("dnsEditorValue") }) << 480;
}

// Reaches each kind by switching a new A record, because the kind box is enabled only for new
// records. This also proves that the switch rebuilds the form, not just that a fresh sheet opens
// correctly.
void TestDNSRecordEditor::presentationPerKind()
{
    QFETCH(DNSRecordKind, kind);
    QFETCH(QString, section);
    QFETCH(QString, valueLabel);
    QFETCH(QString, placeholder);
    QFETCH(QString, helpStart);
    QFETCH(QStringList, shownFields);
    QFETCH(int, height);

    Fixture f;
    DNSRecordEditor* editor = f.open(::newARecord(), true);
    f.chooseKind(kind);
    QCOMPARE(editor->kind(), kind);
    QCOMPARE(f.sectionHeader(), section);
    // The value lives in one of two widgets: a plain text edit for TXT, a line edit for the rest.
    // Label and placeholder must be read from the one in use, and through the right type, or the
    // lookup returns null.
    const char* valueField = kind == DNSRecordKind::txt ? "dnsEditorText" : "dnsEditorValue";
    QCOMPARE(f.labelOf(valueField), valueLabel);
    if (kind == DNSRecordKind::txt)
        QCOMPARE(f.child<QPlainTextEdit>(valueField)->placeholderText(), placeholder);
    else
        QCOMPARE(f.field(valueField)->placeholderText(), placeholder);
    // On failure prints the whole help text, since a bare startsWith() would say only that it was
    // false.
    QVERIFY2(f.child<QLabel>("dnsEditorHelp")->text().startsWith(helpStart),
             qPrintable(f.child<QLabel>("dnsEditorHelp")->text()));
    QCOMPARE(f.field("dnsEditorDomain")->placeholderText(),
             kind == DNSRecordKind::srv ? QStringLiteral("example.com") : QStringLiteral("app.example.com"));
    if (kind == DNSRecordKind::srv) {
        QCOMPARE(f.field("dnsEditorService")->placeholderText(), QStringLiteral("_ldap"));
        QCOMPARE(f.field("dnsEditorPort")->placeholderText(), QStringLiteral("389"));
        QCOMPARE(f.labelOf("dnsEditorService"), QStringLiteral("Service"));
        QCOMPARE(f.labelOf("dnsEditorProtocol"), QStringLiteral("Protocol"));
    }
    for (const char* name :
         { "dnsEditorService", "dnsEditorProtocol", "dnsEditorDomain", "dnsEditorValue", "dnsEditorText",
           "dnsEditorPriority", "dnsEditorWeight", "dnsEditorPort", "dnsEditorTTL", "dnsEditorEnabled" }) {
        // Compares both ways: a missing field fails, and so does one left over from the previous
        // kind. The name is passed as the message, to tell which of the ten it was.
        QVERIFY2(f.rowVisible(name) == shownFields.contains(QLatin1StringView(name)), name);
    }
    QVERIFY(f.rowVisible("dnsEditorSite"));
    QVERIFY(f.rowVisible("dnsEditorType"));
    // Checked after the switch, so for SRV the open sheet must have grown from 480 to 620 while
    // its width stayed 500.
    QCOMPARE(editor->size(), QSize(500, height));
}

// Gives the typed text, the domain expected in the draft and whether the record is then valid.
// Case, outer spaces and one trailing dot are put right; anything else is kept and left for
// validation to refuse.
void TestDNSRecordEditor::domainNormalisation_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<bool>("valid");

    QTest::newRow("spaces, capitals, one trailing dot")
        << QStringLiteral("  NAS.Home.ARPA. ") << QStringLiteral("nas.home.arpa") << true;
    // Exactly one dot is dropped, so "nas.home.arpa.." becomes "nas.home.arpa." and is refused.
    // Stripping all dots would silently accept a mistyped name.
    QTest::newRow("two trailing dots keep one")
        << QStringLiteral("nas.home.arpa..") << QStringLiteral("nas.home.arpa.") << false;
    // The draft must hold an empty string and not nullopt, although the record is invalid either
    // way.
    QTest::newRow("empty stays present") << QString() << QString() << false;
    QTest::newRow("inner space kept") << QStringLiteral("nas home.arpa") << QStringLiteral("nas home.arpa") << false;
}

void TestDNSRecordEditor::domainNormalisation()
{
    QFETCH(QString, typed);
    QFETCH(QString, domain);
    QFETCH(bool, valid);
    Fixture f;
    DNSRecordEditor* editor = f.open(::newARecord(), true);
    // A valid address goes in first, so that validity depends on the domain alone.
    f.type("dnsEditorValue", QStringLiteral("10.0.0.8"));
    f.type("dnsEditorDomain", typed);
    QCOMPARE(f.field("dnsEditorDomain")->text(), typed); // the field keeps what was typed
    QCOMPARE(editor->draft().domain, std::optional<QString>(domain));
    QCOMPARE(editor->isValid(), valid);
    QCOMPARE(f.saveButton()->isEnabled(), valid);
    // Calls the static function directly with a line break and a tab. Trimming has to come before
    // the dot is dropped: the tab stands after the dot in "COM.\t", and the dot would otherwise
    // not be the last character.
    QCOMPARE(DNSRecordEditor::normalizedDomain(QStringLiteral("\n Host.Example.COM.\t")),
             QStringLiteral("host.example.com"));
}

// Separates the kinds whose value is a name from those whose value is an address. Names are
// normalised like the domain, while addresses lose only their outer spaces.
void TestDNSRecordEditor::targetNormalisation_data()
{
    QTest::addColumn<DNSRecordKind>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("target");

    QTest::newRow("CNAME as a domain") << DNSRecordKind::cname << QStringLiteral(" Server.Example.COM. ")
                                       << QStringLiteral("server.example.com");
    QTest::newRow("MX as a domain") << DNSRecordKind::mx << QStringLiteral("MAIL.example.com.")
                                    << QStringLiteral("mail.example.com");
    QTest::newRow("SRV as a domain") << DNSRecordKind::srv << QStringLiteral(" DC.example.com")
                                     << QStringLiteral("dc.example.com");
    QTest::newRow("A trimmed only") << DNSRecordKind::a << QStringLiteral("  10.0.0.1 ") << QStringLiteral("10.0.0.1");
    // Upper case stays: "FD00::20" must reach the draft as typed, so lower-casing is not applied
    // to addresses.
    QTest::newRow("AAAA keeps case") << DNSRecordKind::aaaa << QStringLiteral(" FD00::20 ")
                                     << QStringLiteral("FD00::20");
    QTest::newRow("forward trimmed only")
        << DNSRecordKind::forwardDomain << QStringLiteral(" 10.0.0.53") << QStringLiteral("10.0.0.53");
}

void TestDNSRecordEditor::targetNormalisation()
{
    QFETCH(DNSRecordKind, kind);
    QFETCH(QString, typed);
    QFETCH(QString, target);
    Fixture f;
    DNSRecordEditor* editor = f.open(::newARecord(), true);
    f.chooseKind(kind);
    // The domain is left empty, so this record could not be saved; the draft is built regardless
    // of validity and can still be inspected.
    f.type("dnsEditorValue", typed);
    // target() is read instead of the kind's own field, so one comparison serves all kinds. The
    // type check after it makes sure that the draft has also taken on the new kind.
    QCOMPARE(editor->draft().target(), std::optional<QString>(target));
    QCOMPARE(editor->draft().type, DNSRecordKinds::rawValue(kind));
}

// A label is trimmed, lower-cased and given its leading underscore unless it has one, so "LDAP"
// and " _LDAP " both end as "_ldap".
void TestDNSRecordEditor::serviceLabels_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("service");

    QTest::newRow("capitals without underscore") << QStringLiteral("LDAP") << QStringLiteral("_ldap");
    QTest::newRow("underscore already there") << QStringLiteral(" _LDAP ") << QStringLiteral("_ldap");
    // Empty input must not turn into a lone underscore, which would hide that the service is
    // missing.
    QTest::newRow("empty stays empty") << QString() << QString();
}

void TestDNSRecordEditor::serviceLabels()
{
    QFETCH(QString, typed);
    QFETCH(QString, service);
    Fixture f;
    DNSRecordEditor* editor = f.open(::newARecord(), true);
    f.chooseKind(DNSRecordKind::srv);
    // Fills in the other fields an SRV record needs, so that the final isValid() depends on the
    // service alone.
    f.type("dnsEditorDomain", QStringLiteral("home.arpa"));
    f.type("dnsEditorValue", QStringLiteral("dc.home.arpa"));
    f.type("dnsEditorPort", QStringLiteral("389"));
    f.type("dnsEditorService", typed);
    const DNSRecord draft = editor->draft();
    QCOMPARE(draft.service, std::optional<QString>(service));
    // Protocol, priority and weight were not touched, so these are the values the form supplies
    // after switching from A to SRV.
    QCOMPARE(draft.protocol, std::optional<QString>(QStringLiteral("_tcp")));
    QCOMPARE(draft.priority, std::optional<qint64>(10));
    QCOMPARE(draft.weight, std::optional<qint64>(0));
    QCOMPARE(draft.port, std::optional<qint64>(389));
    QCOMPARE(draft.ttlSeconds, std::nullopt); // the TTL text of the A form is not carried over
    QCOMPARE(editor->isValid(), !service.isEmpty());
}

// Unlike domains and addresses, numbers are not trimmed: a space on either side makes the TTL
// absent from the draft and the record invalid.
void TestDNSRecordEditor::strictTTL_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<std::optional<qint64>>("ttl");
    QTest::addColumn<bool>("valid");

    QTest::newRow("plain") << QStringLiteral("3600") << std::optional<qint64>(3600) << true;
    QTest::newRow("leading space") << QStringLiteral(" 3600") << std::optional<qint64>() << false;
    QTest::newRow("trailing space") << QStringLiteral("3600 ") << std::optional<qint64>() << false;
    QTest::newRow("unit letter") << QStringLiteral("3600s") << std::optional<qint64>() << false;
    QTest::newRow("plus sign") << QStringLiteral("+3600") << std::optional<qint64>(3600) << true;
    // Reading the number and judging it are separate steps. -1 and 86401 reach the draft as
    // numbers and are refused only by the range of 0 to 86400, whereas "3600s" is no number at all
    // and leaves the TTL absent.
    QTest::newRow("negative") << QStringLiteral("-1") << std::optional<qint64>(-1) << false;
    QTest::newRow("above the range") << QStringLiteral("86401") << std::optional<qint64>(86401) << false;
    // An emptied TTL is not replaced by the 14400 it started with; that default applies when the
    // form is filled from a record.
    QTest::newRow("empty") << QString() << std::optional<qint64>() << false;
}

void TestDNSRecordEditor::strictTTL()
{
    QFETCH(QString, typed);
    QFETCH(std::optional<qint64>, ttl);
    QFETCH(bool, valid);
    Fixture f;
    DNSRecordEditor* editor = f.open(::newARecord(), true);
    // Domain and address are made valid first, so that the TTL alone decides about the Save
    // button.
    f.type("dnsEditorDomain", QStringLiteral("nas.home.arpa"));
    f.type("dnsEditorValue", QStringLiteral("10.0.0.8"));
    f.type("dnsEditorTTL", typed);
    QCOMPARE(editor->draft().ttlSeconds, ttl);
    QCOMPARE(f.saveButton()->isEnabled(), valid);
}

// Covers the limits of the parser without a form: an optional sign followed by ASCII digits,
// within the range of qint64.
void TestDNSRecordEditor::integerParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<qint64>>("value");

    QTest::newRow("zero") << QStringLiteral("0") << std::optional<qint64>(0);
    QTest::newRow("leading zeros") << QStringLiteral("007") << std::optional<qint64>(7);
    QTest::newRow("minus") << QStringLiteral("-42") << std::optional<qint64>(-42);
    QTest::newRow("largest") << QStringLiteral("9223372036854775807")
                             << std::optional<qint64>(std::numeric_limits<qint64>::max());
    QTest::newRow("smallest") << QStringLiteral("-9223372036854775808")
                              << std::optional<qint64>(std::numeric_limits<qint64>::min());
    // One above the largest qint64. The result must be absent and not a wrapped or clamped number.
    QTest::newRow("overflow") << QStringLiteral("9223372036854775808") << std::optional<qint64>();
    QTest::newRow("sign alone") << QStringLiteral("+") << std::optional<qint64>();
    QTest::newRow("two signs") << QStringLiteral("+-1") << std::optional<qint64>();
    QTest::newRow("inner space") << QStringLiteral("1 0") << std::optional<qint64>();
    QTest::newRow("tab") << QStringLiteral("\t10") << std::optional<qint64>();
    QTest::newRow("hex") << QStringLiteral("0x10") << std::optional<qint64>();
    QTest::newRow("decimal point") << QStringLiteral("10.0") << std::optional<qint64>();
    // These characters count as digits in Unicode, and QChar::isDigit() accepts them, so a parser
    // built on it would let this row and the next through.
    QTest::newRow("arabic-indic digits") << QStringLiteral("١٠") << std::optional<qint64>();
    QTest::newRow("fullwidth digits") << QStringLiteral("１０") << std::optional<qint64>();
}

// parseInteger() is static and needs neither store nor window, hence no Fixture.
void TestDNSRecordEditor::integerParse()
{
    QFETCH(QString, text);
    QFETCH(std::optional<qint64>, value);
    QCOMPARE(DNSRecordEditor::parseInteger(text), value);
}

// The choices depend on the record: _tcp and _udp are always offered in these cases, and a
// different protocol such as _tls is added as long as the draft holds it. Otherwise opening such a
// record could not show its protocol.
void TestDNSRecordEditor::srvProtocolChoices()
{
    DNSRecord tls = srvRecord(QStringLiteral("s"), QStringLiteral("home.arpa"), QStringLiteral("_sip"),
                              QStringLiteral("_tls"), QStringLiteral("sip.home.arpa"));
    // The inner braces make the record list and the outer ones the optional around it.
    Fixture f({ { tls } });
    DNSRecordEditor* editor = f.open(tls, false);
    auto* protocol = f.child<QComboBox>("dnsEditorProtocol");
    const QStringList three{ QStringLiteral("_tcp"), QStringLiteral("_udp"), QStringLiteral("_tls") };
    // The editor's list and the box's items are checked separately, since the box is a copy that
    // has to be kept in step.
    QCOMPARE(editor->protocolOptions(), three);
    QStringList shown;
    for (int i = 0; i < protocol->count(); ++i)
        shown << protocol->itemText(i);
    QCOMPARE(shown, three);
    QCOMPARE(protocol->currentText(), QStringLiteral("_tls"));
    QCOMPARE(editor->draft().protocol, std::optional<QString>(QStringLiteral("_tls")));
    QVERIFY(editor->isValid());

    // Choosing _udp leaves the two standard choices.
    protocol->setFocus();
    // Up moves from the third item, _tls, to the second, _udp. The change shrinks the list while
    // the box is reporting it, so the checks after this confirm that _udp is still selected once
    // _tls is gone.
    QTest::keyClick(protocol, Qt::Key_Up);
    QCOMPARE(editor->draft().protocol, std::optional<QString>(QStringLiteral("_udp")));
    QCOMPARE(editor->protocolOptions(), (QStringList{ QStringLiteral("_tcp"), QStringLiteral("_udp") }));
    QCOMPARE(protocol->count(), 2);
    QCOMPARE(protocol->currentText(), QStringLiteral("_udp"));

    // A standard protocol gives two choices from the start.
    DNSRecord udp = tls;
    udp.protocol = QStringLiteral("_udp");
    // Dismisses the first sheet before a second one opens on the same window. From the next line
    // on f.editor is the new sheet, while the local variable still points to the old one.
    f.editor->reject();
    f.open(udp, false);
    QCOMPARE(f.editor->protocolOptions(), (QStringList{ QStringLiteral("_tcp"), QStringLiteral("_udp") }));
}

void TestDNSRecordEditor::txtKeptExactly()
{
    Fixture f;
    DNSRecordEditor* editor = f.open(::newARecord(), true);
    f.chooseKind(DNSRecordKind::txt);
    f.type("dnsEditorDomain", QStringLiteral("_dmarc.home.arpa"));
    auto* text = f.child<QPlainTextEdit>("dnsEditorText");
    QVERIFY(text->isVisibleTo(editor));
    // Taken while the field is empty, as the base for the growth checks.
    const int oneLine = text->height();
    text->setFocus();
    // Spaces stand at the start, before the line break and at the end, the places where trimming
    // or line handling would lose them. All of them must reach the draft, in contrast to domains
    // and targets.
    const QString typed = QStringLiteral("  v=DMARC1; p=none \n second line  ");
    typeLines(text, typed);
    QCOMPARE(editor->draft().text, std::optional<QString>(typed));
    QVERIFY(editor->isValid());
    QVERIFY(text->height() > oneLine);
    // Grows to four lines at most.
    const int twoLines = text->height();
    // Adds four lines to the two already there, six in all. The field becomes taller than at two
    // lines, yet has reached its limit of four.
    typeLines(text, QStringLiteral("\n3\n4\n5\n6"));
    QVERIFY(text->height() > twoLines);
    const int fourLines = text->height();
    // The seventh line must not change the height any more; the draft below still has to contain
    // all seven.
    typeLines(text, QStringLiteral("\n7"));
    QCOMPARE(text->height(), fourLines);
    QCOMPARE(editor->draft().text, std::optional<QString>(typed + QStringLiteral("\n3\n4\n5\n6\n7")));
}

// A value belongs to its kind, so a switch empties it, because an IPv4 address makes no sense as
// an IPv6 address or a name. Domain and TTL text mean the same for the next kind and stay.
void TestDNSRecordEditor::kindSwitchClearsValue()
{
    Fixture f;
    DNSRecordEditor* editor = f.open(::newARecord(), true);
    f.type("dnsEditorDomain", QStringLiteral("nas.home.arpa"));
    f.type("dnsEditorValue", QStringLiteral("10.0.0.8"));
    f.type("dnsEditorTTL", QStringLiteral("600"));
    QVERIFY(editor->isValid());

    f.chooseKind(DNSRecordKind::aaaa);
    QCOMPARE(f.field("dnsEditorValue")->text(), QString());
    QCOMPARE(f.field("dnsEditorDomain")->text(), QStringLiteral("nas.home.arpa"));
    QCOMPARE(f.field("dnsEditorTTL")->text(), QStringLiteral("600"));
    QVERIFY(!f.saveButton()->isEnabled());
    f.type("dnsEditorValue", QStringLiteral("fd00::8"));
    QVERIFY(f.saveButton()->isEnabled());
    // The 600 was typed under A and is used again under AAAA without being retyped.
    QCOMPARE(editor->draft().ttlSeconds, std::optional<qint64>(600));

    // MX: no TTL in the candidate, the TTL text waits in its hidden field.
    f.chooseKind(DNSRecordKind::mx);
    QCOMPARE(f.field("dnsEditorValue")->text(), QString());
    QCOMPARE(editor->draft().ttlSeconds, std::nullopt);
    // The address typed under AAAA must not linger in a draft that is now an MX record.
    QCOMPARE(editor->draft().ipv6Address, std::nullopt);
    f.chooseKind(DNSRecordKind::txt);
    QCOMPARE(f.child<QPlainTextEdit>("dnsEditorText")->toPlainText(), QString());
    // Typed straight into the field, as type() handles line edits only.
    QTest::keyClicks(f.child<QPlainTextEdit>("dnsEditorText"), QStringLiteral("hello"));
    f.chooseKind(DNSRecordKind::cname);
    // Leaving TXT clears the multi-line field as well, although it is hidden by then. The TTL of
    // 600 has meanwhile passed through MX and TXT, which have no TTL, and appears again under
    // CNAME.
    QCOMPARE(f.child<QPlainTextEdit>("dnsEditorText")->toPlainText(), QString());
    QCOMPARE(f.field("dnsEditorValue")->text(), QString());
    QCOMPARE(f.field("dnsEditorTTL")->text(), QStringLiteral("600"));
}

// Changes nothing but the switch and follows it from the draft into the store.
void TestDNSRecordEditor::enabledToggle()
{
    Fixture f;
    DNSRecordEditor* editor = f.open(f.store->records().first(), false);
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    QTest::mouseClick(f.child<QCheckBox>("dnsEditorEnabled"), Qt::LeftButton);
    QVERIFY(!editor->draft().enabled);
    QTest::mouseClick(f.saveButton(), Qt::LeftButton);
    // Saving may finish in a later turn of the event loop, so the check polls while events are
    // processed instead of looking once.
    QTRY_VERIFY(!editor->isVisible());
    QVERIFY(!f.store->records().first().enabled);
    // The first activity entry is the newest one, and its title tells an update from an added
    // record.
    QCOMPARE(f.store->activity().first().title, QStringLiteral("DNS record updated"));
}

void TestDNSRecordEditor::duplicateRejectedThenGoodSave()
{
    // A single stored record, so that the counts below start from 1.
    Fixture f({ { aRecord(QStringLiteral("1"), QStringLiteral("nas.home.arpa"), QStringLiteral("10.0.0.2")) } });
    DNSRecordEditor* editor = f.open(::newARecord(), true);
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    // Differs from the stored domain in case only, and the address differs altogether. The clash
    // is therefore one of kind and normalised domain, and the value plays no part in it.
    f.type("dnsEditorDomain", QStringLiteral("NAS.home.arpa"));
    f.type("dnsEditorValue", QStringLiteral("10.0.0.3"));
    // The duplicate does not disable the button, since a click on a disabled one would do nothing.
    // The refusal comes when the record is saved.
    QTest::mouseClick(f.saveButton(), Qt::LeftButton);

    auto* error = f.child<QLabel>("dnsEditorError");
    QTRY_VERIFY(error->isVisible());
    QCOMPARE(error->text(), QStringLiteral("A A record already exists for this domain in the selected site."));
    QCOMPARE(editor->error(), std::optional<QString>(error->text()));
    // Resolves the colour through the label's own foreground role, the one its text is painted
    // with, rather than assuming a fixed role.
    QVERIFY(isRed(error->palette().color(error->foregroundRole())));
    QVERIFY(editor->isVisible());
    // After a refusal the sheet still holds the text as typed, capitals included, so the user can
    // correct it instead of starting again.
    QCOMPARE(f.field("dnsEditorDomain")->text(), QStringLiteral("NAS.home.arpa"));
    QCOMPARE(f.field("dnsEditorValue")->text(), QStringLiteral("10.0.0.3"));
    QCOMPARE(f.store->records().size(), 1);

    f.type("dnsEditorDomain", QStringLiteral("files.home.arpa"));
    QTest::mouseClick(f.saveButton(), Qt::LeftButton);
    QTRY_VERIFY(!editor->isVisible());
    QCOMPARE(editor->result(), int(QDialog::Accepted));
    QCOMPARE(f.store->records().size(), 2);
    // New demo records are appended, so the saved one is the last.
    QCOMPARE(f.store->records().last().domain, std::optional<QString>(QStringLiteral("files.home.arpa")));
    QCOMPARE(f.store->records().last().ipv4Address, std::optional<QString>(QStringLiteral("10.0.0.3")));
    QCOMPARE(f.store->records().last().ttlSeconds, std::optional<qint64>(14400));
}

void TestDNSRecordEditor::returnKeySaves()
{
    Fixture f;
    DNSRecordEditor* editor = f.open(::newARecord(), true);
    // Key handling involves focus and the default button, so the sheet must be the active window
    // and not merely exposed.
    QVERIFY(QTest::qWaitForWindowActive(editor));
    f.type("dnsEditorDomain", QStringLiteral("git.home.arpa"));
    f.type("dnsEditorValue", QStringLiteral("10.0.0.9"));
    // The key goes to the line edit, not to the button: pressing Return while typing has to be
    // enough to save.
    QTest::keyClick(f.field("dnsEditorValue"), Qt::Key_Return);
    QTRY_VERIFY(!editor->isVisible());
    // Two demo records and the new one.
    QCOMPARE(f.store->records().size(), 3);
}

// While any request of the store is running, the sheet must accept neither edits nor a way out,
// and must become usable again afterwards with its input intact.
void TestDNSRecordEditor::busyStoreLocksTheSheet()
{
    test::FakeGateway gateway;
    QVERIFY(gateway.start());
    const QString site = gateway.addSite(QStringLiteral("Home"));
    Fixture f;
    // waitFor() runs the event loop until the connection attempt has ended, so the sheet opens on
    // a connected store. The missing demo note checked below confirms that.
    QCoro::waitFor(f.store->connect(gateway.baseURL(), gateway.apiKey(), true, false));

    DNSRecordEditor* editor = f.open(::newARecord(), true);
    QVERIFY(QTest::qWaitForWindowActive(editor));
    QVERIFY(!f.child<QLabel>("dnsEditorDemoNote")->isVisible());
    f.type("dnsEditorDomain", QStringLiteral("git.home.arpa"));
    f.type("dnsEditorValue", QStringLiteral("10.0.0.9"));
    // Establishes that the draft is valid, so that the button being disabled further down can only
    // be due to the busy store.
    QVERIFY(f.saveButton()->isEnabled());

    // Another request keeps the store busy.
    gateway.setHolding(true);
    // Holding was switched on first, so the reply stays back and the store remains busy. The task
    // is kept but not awaited: waiting for it here would never end, as the reply is released only
    // further down in this same function.
    [[maybe_unused]] auto load = f.store->loadSite(site);
    QTRY_VERIFY(f.store->isBusy());
    QVERIFY(!f.child<QWidget>("dnsEditorForm")->isEnabled());
    QVERIFY(!f.child<QPushButton>("dnsEditorCancel")->isEnabled());
    QVERIFY(!f.saveButton()->isEnabled());
    QVERIFY(f.child<QWidget>("dnsEditorBusyIndicator")->isVisible());
    QTest::keyClick(editor, Qt::Key_Escape);
    QVERIFY(editor->isVisible());
    // A second way out: close() goes through the close event and not through the Escape key, so
    // both have to be blocked.
    editor->close();
    QVERIFY(editor->isVisible());

    // Lets the held reply out; the store then finishes its request and the lock must lift without
    // any action in the sheet.
    gateway.releaseHeld();
    QTRY_VERIFY(!f.store->isBusy());
    QVERIFY(f.child<QWidget>("dnsEditorForm")->isEnabled());
    QVERIFY(f.saveButton()->isEnabled());
    QVERIFY(!f.child<QWidget>("dnsEditorBusyIndicator")->isVisible());
    // The same key that was ignored before now closes the sheet, which shows that the lock, and
    // not a lost key press, kept it open.
    QTest::keyClick(editor, Qt::Key_Escape);
    QVERIFY(!editor->isVisible());
}

// Follows one draft to the wire, first through a refusal and then through a good save, without
// typing anything again in between.
void TestDNSRecordEditor::savesOnGateway()
{
    test::FakeGateway gateway;
    QVERIFY(gateway.start());
    const QString site = gateway.addSite(QStringLiteral("Home"));
    Fixture f;
    QCoro::waitFor(f.store->connect(gateway.baseURL(), gateway.apiKey(), true, false));

    DNSRecordEditor* editor = f.open(::newARecord(), true);
    f.chooseKind(DNSRecordKind::cname);
    // Capitals and a trailing dot, so that the request and the stored record show whether the
    // normalised name was sent.
    f.type("dnsEditorDomain", QStringLiteral("Git.Home.Arpa."));
    f.type("dnsEditorValue", QStringLiteral("nas.home.arpa"));

    // The gateway rejects the first attempt; its own words show after the sentence, as plain text with the
    // bidi override made visible, and the input stays.
    test::CannedResponse refusal;
    refusal.status = 400;
    refusal.body = R"({"statusCode":400,"statusName":"BAD_REQUEST","message":"Domain\u202e is already in use"})";
    gateway.setResponse("POST", QByteArray(test::FakeGateway::apiPrefix) + "sites/" + site.toUtf8() + "/dns/policies",
                        refusal);
    QTest::mouseClick(f.saveButton(), Qt::LeftButton);
    QTRY_VERIFY(f.child<QLabel>("dnsEditorError")->isVisible());
    QCOMPARE(
        f.child<QLabel>("dnsEditorError")->text(),
        QStringLiteral("UniFi returned HTTP 400. The operation was not confirmed. Domain\\u202E is already in use"));
    QCOMPARE(f.child<QLabel>("dnsEditorError")->textFormat(), Qt::PlainText);
    QVERIFY(editor->isVisible());
    // The site started without records, and a refused one must not appear in the list.
    QVERIFY(f.store->records().isEmpty());

    // From now on the gateway answers the POST in its normal way instead of with the prepared
    // refusal.
    gateway.clearResponses();
    QTest::mouseClick(f.saveButton(), Qt::LeftButton);
    QVERIFY(!f.child<QLabel>("dnsEditorError")->isVisible()); // cleared when the next attempt starts
    QTRY_VERIFY(!editor->isVisible());
    QCOMPARE(f.store->records().size(), 1);
    QCOMPARE(f.store->records().first().domain, std::optional<QString>(QStringLiteral("git.home.arpa")));
    // Looks at the body as the gateway received it. Taking the last request requires that the
    // store sends nothing more after the POST, and the method check below would expose it if it
    // did.
    const QJsonObject sent = QJsonDocument::fromJson(gateway.requests().last().body).object();
    QCOMPARE(gateway.requests().last().method, QByteArray("POST"));
    QCOMPARE(sent.value(QLatin1StringView("type")).toString(), QStringLiteral("CNAME_RECORD"));
    QCOMPARE(sent.value(QLatin1StringView("domain")).toString(), QStringLiteral("git.home.arpa"));
    QCOMPARE(sent.value(QLatin1StringView("targetDomain")).toString(), QStringLiteral("nas.home.arpa"));
    // The 14400 of the new A record has carried over, because CNAME has a TTL too.
    QCOMPARE(sent.value(QLatin1StringView("ttlSeconds")).toInt(), 14400);
}

// The column leave picks the trigger: true means that the user tabs out of the field, false that
// he merely stops typing. The IPv4 row exists in both variants; the other rows use one of the two.
void TestDNSRecordEditor::reasonShowsUnderTheField_data()
{
    QTest::addColumn<DNSRecordKind>("kind");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("fixed");
    QTest::addColumn<bool>("leave");
    // The record checks' own sentences, under the field the user leaves or stops typing in.
    QTest::newRow("IPv4 address, left") << DNSRecordKind::a << QByteArray("dnsEditorValue")
                                        << QStringLiteral("192.168.1.300")
                                        << QStringLiteral("Enter a valid IPv4 address.")
                                        << QStringLiteral("192.168.1.30") << true;
    QTest::newRow("IPv4 address, pause") << DNSRecordKind::a << QByteArray("dnsEditorValue")
                                         << QStringLiteral("192.168.1.300")
                                         << QStringLiteral("Enter a valid IPv4 address.")
                                         << QStringLiteral("192.168.1.30") << false;
    QTest::newRow("TTL") << DNSRecordKind::a << QByteArray("dnsEditorTTL") << QStringLiteral("99999")
                         << QStringLiteral("Enter a TTL between 0 and 86400 seconds.") << QStringLiteral("3600")
                         << true;
    QTest::newRow("domain") << DNSRecordKind::cname << QByteArray("dnsEditorDomain") << QStringLiteral("not a domain")
                            << QStringLiteral("Enter a valid domain.") << QStringLiteral("app.example.com") << false;
    QTest::newRow("IPv6 address") << DNSRecordKind::aaaa << QByteArray("dnsEditorValue") << QStringLiteral("fd00::zz")
                                  << QStringLiteral("Enter a valid IPv6 address.") << QStringLiteral("fd00::20")
                                  << true;
    QTest::newRow("MX priority") << DNSRecordKind::mx << QByteArray("dnsEditorPriority") << QStringLiteral("70000")
                                 << QStringLiteral("Enter a priority between 0 and 65535.") << QStringLiteral("10")
                                 << true;
    // 99999 is a well-formed number, so the range of 1 to 65535 is what refuses it, as with the
    // TTL and priority rows.
    QTest::newRow("SRV port") << DNSRecordKind::srv << QByteArray("dnsEditorPort") << QStringLiteral("99999")
                              << QStringLiteral("Enter a port between 1 and 65535.") << QStringLiteral("389") << false;
    // The space inside the label is the fault. The mended "ldap" shows that a missing underscore
    // is no reason to complain, since it is added by normalisation.
    QTest::newRow("SRV service") << DNSRecordKind::srv << QByteArray("dnsEditorService") << QStringLiteral("l dap")
                                 << QStringLiteral("Enter a valid service and protocol, such as _ldap and _tcp.")
                                 << QStringLiteral("ldap") << true;
}

// Types something wrong, waits for the reason by the row's trigger, checks its text and place, and
// then mends the input.
void TestDNSRecordEditor::reasonShowsUnderTheField()
{
    QFETCH(DNSRecordKind, kind);
    QFETCH(QByteArray, field);
    QFETCH(QString, typed);
    QFETCH(QString, reason);
    QFETCH(QString, fixed);
    QFETCH(bool, leave);
    Fixture f;
    f.open(::newARecord(), true);
    QVERIFY(QTest::qWaitForWindowExposed(f.editor));
    f.chooseKind(kind);
    QLineEdit* edit = f.field(field.constData());
    QVERIFY(edit);
    // The reason's label is named after its field with "Problem" appended, so dnsEditorTTL has
    // dnsEditorTTLProblem.
    auto* problem = f.child<QLabel>(QByteArray(field + "Problem").constData());
    QVERIFY(problem);
    // Nothing is blamed just because the sheet was opened or the kind was switched, though
    // required fields are still empty.
    QVERIFY(!problem->isVisible());

    f.type(field.constData(), typed);
    if (leave) {
        // Leaving the field tells at once.
        QTest::keyClick(edit, Qt::Key_Tab);
        // Makes sure that Tab really moved the focus; otherwise the reason might have come from
        // the pause in typing.
        QVERIFY(!edit->hasFocus());
        QVERIFY(problem->isVisible());
    }
    // In the pause variant the reason appears after a delay, so this polls. For a field that was
    // left it has already been checked without waiting.
    QTRY_VERIFY(problem->isVisible());
    QCOMPARE(problem->text(), reason);
    // The same sentence is set as the accessible description, so that a screen reader announces it
    // with the field.
    QCOMPARE(edit->accessibleDescription(), reason);
    // The reason sits under its field, inside the field's row.
    QCOMPARE(FormSection::rowOf(problem), FormSection::rowOf(edit));
    // Both points are mapped into the sheet's coordinates before they are compared, as the two
    // widgets' own positions are relative to their parents. The label's top edge must not be above
    // the field's bottom edge.
    QVERIFY(problem->mapTo(f.editor, QPoint(0, 0)).y() >= edit->mapTo(f.editor, QPoint(0, edit->height())).y());
    QVERIFY(!f.saveButton()->isEnabled());

    // Mended, the reason goes at once.
    f.type(field.constData(), fixed);
    // Checked without polling: showing a reason may take a moment, but removing it may not.
    QVERIFY(!problem->isVisible());
}

// An empty required field keeps Save disabled but gets no reason until the user has edited it.
void TestDNSRecordEditor::untouchedEmptyFieldIsNotBlamed()
{
    Fixture f;
    f.open(::newARecord(), true);
    QVERIFY(QTest::qWaitForWindowExposed(f.editor));
    QLineEdit* domain = f.field("dnsEditorDomain");
    domain->setFocus();
    // Without confirmed focus the Tab below would leave nothing, and the check for a hidden reason
    // would pass for the wrong cause.
    QTRY_VERIFY(domain->hasFocus());
    QTest::keyClick(domain, Qt::Key_Tab);
    QVERIFY(!f.child<QLabel>("dnsEditorDomainProblem")->isVisible());
    // Emptied by the user, it is.
    f.type("dnsEditorDomain", QStringLiteral("x"));
    // The field is as empty as it was at the start. The difference is that it has been edited, and
    // so leaving it now shows the reason.
    QTest::keyClick(domain, Qt::Key_Backspace);
    QTest::keyClick(domain, Qt::Key_Tab);
    QVERIFY(f.child<QLabel>("dnsEditorDomainProblem")->isVisible());
    QCOMPARE(f.child<QLabel>("dnsEditorDomainProblem")->text(), QStringLiteral("Enter a valid domain."));
}

void TestDNSRecordEditor::reasonOfTwoFieldsShowsAtTheValue()
{
    // A CNAME pointing to its own domain: each field alone is fine, together they are not.
    Fixture f;
    f.open(::newARecord(), true);
    QVERIFY(QTest::qWaitForWindowExposed(f.editor));
    f.chooseKind(DNSRecordKind::cname);
    f.type("dnsEditorDomain", QStringLiteral("app.example.com"));
    f.type("dnsEditorValue", QStringLiteral("app.example.com"));
    QTest::keyClick(f.field("dnsEditorValue"), Qt::Key_Tab);
    // Asks the editor for the reason per field. A fault that involves both fields is shown once,
    // at the value, and the domain stays without one.
    QCOMPARE(f.editor->shownProblem(DNSRecordEditor::Field::value),
             QStringLiteral("A CNAME record cannot point to itself."));
    QVERIFY(f.editor->shownProblem(DNSRecordEditor::Field::domain).isEmpty());
    QVERIFY(!f.saveButton()->isEnabled());
    // Changing the domain mends it, and the value's reason goes.
    f.type("dnsEditorDomain", QStringLiteral("www.example.com"));
    // The value itself was not touched, so a change to one field must also re-check what is shown
    // at the other.
    QVERIFY(f.editor->shownProblem(DNSRecordEditor::Field::value).isEmpty());
    QVERIFY(f.saveButton()->isEnabled());
}

// What the gateway holds may break the form's own rules or be spelled differently. Parts the user
// leaves alone must go back as they came, while edited parts are normalised and checked. The
// expected bodies have their keys in alphabetical order, as QJsonObject writes them, because they
// are compared byte by byte.
void TestDNSRecordEditor::gatewayRecordKeepsWhatWasNotEdited_data()
{
    QTest::addColumn<QByteArray>("policy"); // as the gateway holds it; empty for a new record
    QTest::addColumn<QString>("field"); // the one the user changes, or empty
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("sent"); // the body; empty for no request
    QTest::addColumn<QString>("message"); // shown while the Save button is disabled

    // Two traps in one record: the domain has capitals and a trailing dot that normalising would
    // remove, and the text has a CR LF that a plain text edit gives back as a single line feed. In
    // the raw string \r\n are JSON escapes, not real line breaks.
    const QByteArray crlf = R"({"type":"TXT_RECORD","enabled":true,"domain":"Home.Arpa.","text":"v=spf1\r\n-all"})";
    QTest::newRow("saved without edits: nothing sent") << crlf << QString() << QString() << QByteArray() << QString();
    QTest::newRow("switched off: the rest as it came")
        << crlf << u"dnsEditorEnabled"_qs << QString()
        << QByteArray(R"({"domain":"Home.Arpa.","enabled":false,"text":"v=spf1\r\n-all","type":"TXT_RECORD"})")
        << QString();
    // 1025 characters, one more than allowed, so that deleting a single one mends it.
    QTest::newRow("a text over 1,024 characters") << crlf << u"dnsEditorText"_qs << QString(1025, u'x') << QByteArray()
                                                  << QStringLiteral("Enter at most 1,024 characters.");
    const QByteArray week = R"({"type":"CNAME_RECORD","enabled":true,"domain":"git.home.arpa",)"
                            R"("targetDomain":"nas.home.arpa","ttlSeconds":604800})";
    // 604800 seconds are 7 times 86400, beyond the limit for a typed TTL. Since only the target is
    // edited, the value must neither block the save nor be altered.
    QTest::newRow("a CNAME kept a week, target edited")
        << week << u"dnsEditorValue"_qs << u"backup.home.arpa"_qs
        << QByteArray(R"({"domain":"git.home.arpa","enabled":true,"targetDomain":"backup.home.arpa",)"
                      R"("ttlSeconds":604800,"type":"CNAME_RECORD"})")
        << QString();
    // Port 0 lies below the range of 1 to 65535 that a typed port must meet, and is accepted
    // because it came with the record and was not edited.
    const QByteArray portless = R"({"type":"SRV_RECORD","enabled":true,"domain":"home.arpa","service":"_ldap",)"
                                R"("protocol":"_tcp","serverDomain":"dc.home.arpa","priority":10,"weight":0,"port":0})";
    QTest::newRow("SRV on port 0, weight edited")
        << portless << u"dnsEditorWeight"_qs << u"5"_qs
        << QByteArray(R"({"domain":"home.arpa","enabled":true,"port":0,"priority":10,"protocol":"_tcp",)"
                      R"("serverDomain":"dc.home.arpa","service":"_ldap","type":"SRV_RECORD","weight":5})")
        << QString();
    // The empty policy marks a new record, whose address the test body supplies. The name is
    // lower-cased and its first label converted to the ASCII form; the other labels are plain
    // ASCII already.
    QTest::newRow("a new name with umlauts goes in ASCII")
        << QByteArray() << u"dnsEditorDomain"_qs << u"Bücher.Home.Arpa"_qs
        << QByteArray(R"({"domain":"xn--bcher-kva.home.arpa","enabled":true,"ipv4Address":"10.0.0.8",)"
                      R"("ttlSeconds":14400,"type":"A_RECORD"})")
        << QString();
}

void TestDNSRecordEditor::gatewayRecordKeepsWhatWasNotEdited()
{
    QFETCH(QByteArray, policy);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QByteArray, sent);
    QFETCH(QString, message);
    test::FakeGateway gateway;
    QVERIFY(gateway.start());
    const QString site = gateway.addSite(QStringLiteral("Home"));
    const bool isNew = policy.isEmpty();
    // Placed on the gateway before connecting, so that the store loads the record along with the
    // site.
    if (!isNew)
        gateway.addPolicy(site, QJsonDocument::fromJson(policy).object());
    Fixture f;
    // failureOf() gives an empty string on success, so a failed connection shows its reason in the
    // test output.
    QCOMPARE(test::failureOf(f.store->connect(gateway.baseURL(), gateway.apiKey(), true, false)), QString());
    // Drops the requests made by connecting. The counts below then concern the save alone.
    gateway.clearRequests();
    const QList<DNSRecord> before = f.store->records();

    // first() is reached only for an existing record; for a new one the list is empty and must not
    // be accessed.
    DNSRecordEditor* editor = f.open(isNew ? ::newARecord() : before.first(), isNew);
    if (isNew)
        f.type("dnsEditorValue", QStringLiteral("10.0.0.8"));
    if (field == QLatin1StringView("dnsEditorEnabled")) {
        QTest::mouseClick(f.child<QCheckBox>("dnsEditorEnabled"), Qt::LeftButton);
    } else if (field == QLatin1StringView("dnsEditorText")) {
        auto* text = f.child<QPlainTextEdit>("dnsEditorText");
        text->setFocus();
        text->selectAll();
        // Clears the old text first, since the pasted one is to replace it and not to join it.
        QTest::keyClick(text, Qt::Key_Delete);
        text->insertPlainText(typed); // pasted
    } else if (!field.isEmpty()) {
        // QTest types ASCII only; the umlauts are pasted.
        f.type(field.toLatin1().constData(), QString());
        f.field(field.toLatin1().constData())->insert(typed);
    }

    // The length message appears while editing, without an attempt to save. One Backspace takes
    // the text from 1025 to 1024 characters, which must enable Save and hide the message at once.
    if (!message.isEmpty()) {
        QVERIFY(!f.saveButton()->isEnabled());
        QVERIFY(f.child<QLabel>("dnsEditorError")->isVisible());
        QCOMPARE(f.child<QLabel>("dnsEditorError")->text(), message);
        QTest::keyClick(f.child<QPlainTextEdit>("dnsEditorText"), Qt::Key_Backspace);
        QVERIFY(f.saveButton()->isEnabled());
        QVERIFY(!f.child<QLabel>("dnsEditorError")->isVisible());
        QVERIFY(gateway.requests().isEmpty());
        return;
    }
    QVERIFY(f.saveButton()->isEnabled());
    QTest::mouseClick(f.saveButton(), Qt::LeftButton);
    QTRY_VERIFY(!editor->isVisible());
    // Saving an unchanged record still closes the sheet as a success, but must cause no request,
    // no change in the list and no new activity entry.
    if (sent.isEmpty()) {
        QVERIFY(gateway.requests().isEmpty());
        QCOMPARE(f.store->records(), before);
        QVERIFY(f.store->activity().size() == 1); // "Connected to UniFi" alone
        return;
    }
    QCOMPARE(gateway.requests().size(), 1);
    // A new record is created with POST, an existing one replaced with PUT. Because PUT carries
    // the whole record, a field altered by the form would overwrite the gateway's value, hence the
    // exact comparison of the body.
    QCOMPARE(gateway.requests().first().method, isNew ? QByteArray("POST") : QByteArray("PUT"));
    QCOMPARE(gateway.requests().first().body, sent);
}

// Names outside ASCII are either sent in their ASCII form or refused with a reason. The column
// sent holds the expected form and reason the sentence; one of the two is empty in each row.
void TestDNSRecordEditor::internationalNames_data()
{
    QTest::addColumn<DNSRecordKind>("kind");
    QTest::addColumn<QByteArray>("field"); // the domain of an A record, or the target of a CNAME
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent"); // the field's value on the wire; empty when the name is refused
    QTest::addColumn<QString>("reason");

    // Adds a row for the domain of an A record. An empty sent string means that the name is
    // refused, and the lambda then fills in the matching reason, so the two columns can't
    // contradict each other.
    const auto domain = [](const char* tag, const char* typed, const char* sent) {
        QTest::newRow(tag) << DNSRecordKind::a << QByteArray("dnsEditorDomain") << QString::fromUtf8(typed)
                           << QString::fromUtf8(sent) << (*sent ? QString() : QStringLiteral("Enter a valid domain."));
    };
    // The sharp s is kept as a letter of its own. Mapping it to "ss" would give plain "strasse", a
    // different name that needs no conversion at all.
    domain("sharp s kept", "straße.home.arpa", "xn--strae-oqa.home.arpa");
    domain("Japanese", "日本語.home.arpa", "xn--wgv71a119e.home.arpa");
    domain("right-to-left", "\u05d0\u05d1.home.arpa", "xn--4dbc.home.arpa");
    domain("zero-width joiner", "a\u200d.home.arpa", "");
    // The refused name from the row above, already typed in its ASCII form. It must not slip
    // through as ordinary letters and digits, so such labels have to be checked for what they
    // stand for.
    domain("zero-width joiner typed in ACE", "xn--a-ugn.home.arpa", "");
    domain("bidi: a right-to-left label starting with a digit", "1\u05d0.home.arpa", "");
    domain("bidi: Hebrew and Latin in one label", "a\u05d0.home.arpa", "");
    domain("a symbol", "\u2603.home.arpa", "");
    domain("an emoji", "\U0001F600.home.arpa", "");
    QTest::newRow("a CNAME target in Unicode")
        << DNSRecordKind::cname << QByteArray("dnsEditorValue") << QStringLiteral("日本語.home.arpa")
        << QStringLiteral("xn--wgv71a119e.home.arpa") << QString();
    // The same symbol as in a domain row, but the sentence speaks of the target domain, as the
    // fault lies in the value.
    QTest::newRow("a CNAME target with a symbol")
        << DNSRecordKind::cname << QByteArray("dnsEditorValue") << QStringLiteral("\u2603.home.arpa") << QString()
        << QStringLiteral("Enter a valid target domain.");
}

void TestDNSRecordEditor::internationalNames()
{
    QFETCH(DNSRecordKind, kind);
    QFETCH(QByteArray, field);
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QFETCH(QString, reason);
    test::FakeGateway gateway;
    QVERIFY(gateway.start());
    gateway.addSite(QStringLiteral("Home"));
    Fixture f;
    QCOMPARE(test::failureOf(f.store->connect(gateway.baseURL(), gateway.apiKey(), true, false)), QString());
    gateway.clearRequests();

    DNSRecordEditor* editor = f.open(::newARecord(), true);
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    f.chooseKind(kind);
    const bool typedIsDomain = field == "dnsEditorDomain";
    // Fills in the other field with something valid, so that the name under test alone decides
    // whether Save is enabled.
    f.type(typedIsDomain ? "dnsEditorValue" : "dnsEditorDomain",
           typedIsDomain ? QStringLiteral("10.0.0.8") : QStringLiteral("www.home.arpa"));
    // QTest types Latin-1 only; the name is pasted.
    f.type(field.constData(), QString());
    QLineEdit* edit = f.field(field.constData());
    edit->insert(typed);
    // Leaving the field triggers the check at once, so an accepted name can be told from one whose
    // reason is merely still to come.
    QTest::keyClick(edit, Qt::Key_Tab);

    auto* problem = f.child<QLabel>(QByteArray(field + "Problem").constData());
    if (!reason.isEmpty()) {
        QTRY_VERIFY(problem->isVisible());
        QCOMPARE(problem->text(), reason);
        QVERIFY(!f.saveButton()->isEnabled());
        // A refused name must be stopped in the sheet, before anything reaches the gateway.
        QVERIFY(gateway.requests().isEmpty());
        return;
    }
    QVERIFY(!problem->isVisible());
    QVERIFY(f.saveButton()->isEnabled());
    QTest::mouseClick(f.saveButton(), Qt::LeftButton);
    QTRY_VERIFY(!editor->isVisible());
    QCOMPARE(gateway.requests().size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(gateway.requests().first().body).object();
    // The name travels under a different key depending on the row: "domain" for the A record,
    // "targetDomain" for the CNAME. Comparing the parsed value leaves the other fields out of it.
    QCOMPARE(body.value(typedIsDomain ? QLatin1StringView("domain") : QLatin1StringView("targetDomain")).toString(),
             sent);
}

// With Qt Widgets in use this main() creates a QApplication, which the widgets need, and then runs
// the slots of the class. The moc file is included after it because the Q_OBJECT class is defined
// in a source file and not in a header.
QTEST_MAIN(TestDNSRecordEditor)
#include "tst_dnseditor.moc"
