// Numbers out of range as a server sends them (a proxy host's forward port -1, 0 or 70000, an SRV port or a
// CNAME TTL beyond what the gateway itself takes) through the real window: such a host or record is drawn in
// the warning colour with the reason in its tooltip (and, for a host, in the inspector), and it cannot be
// saved as it is; a value within the server's own range is shown and saved normally. The proxy manager's other
// kinds flag theirs the same way (a stream's ports, a redirection's HTTP code, a certificate id, a list's count).

#include "dns/dnsrecordeditor.h"
#include "dns/dnsrecordtablemodel.h"
#include "dns/unifidnsview.h"
#include "fakegateway.h"
#include "fakeproxymanager.h"
#include "proxy/hosteditor.h"
#include "proxy/hosttablemodel.h"
#include "proxy/nginxeditor.h"
#include "proxy/nginxinspector.h"
#include "proxy/nginxlistpage.h"
#include "proxy/nginxtablemodel.h"
#include "taskresult.h"
#include "unifi/unifistore.h"
#include "widgets/theme.h"
#include "windowfixture.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QSpinBox>
#include <QTextDocument>
#include <QtTest>

using namespace norvane;
using namespace norvane::test;
using namespace Qt::StringLiterals;

namespace {

// Scans the top-level rows through column 0, so the role asked for has to be answered there.
// Returns the first match, or -1 when no row has the value, which lets callers poll with
// QTRY_VERIFY until a loaded row turns up.
int rowWith(const QAbstractItemModel* model, int role, const QVariant& value)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data(role) == value)
            return row;
    }
    return -1;
}

// Reads the tooltip as HTML and hands back its text, so that line breaks come out as '\n' and
// escaped characters as themselves. The expected strings can then be written without markup.
QString plainToolTip(const QModelIndex& index)
{
    QTextDocument document;
    document.setHtml(index.data(Qt::ToolTipRole).toString());
    return document.toPlainText();
}

// A cell that sets no foreground brush gives an empty variant, which cannot convert, and so counts
// as not flagged. The colour is worked out from the application's palette instead of being fixed
// here, so the check holds under a light or a dark one.
bool drawnAsInvalid(const QModelIndex& index)
{
    const QVariant brush = index.data(Qt::ForegroundRole);
    return brush.canConvert<QBrush>() && brush.value<QBrush>().color() == errorTextColor(QGuiApplication::palette());
}

} // namespace

// QtTest fills each test from the _data slot of the same name and runs it once per row. A run
// starts its own fake servers and its own window, so no object made in one row reaches the next;
// the keychain is what they share.
class OutOfRangeTest : public QObject
{
    Q_OBJECT

    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("XCODE_RUNNING_FOR_PREVIEWS", "1");
        // Set before any window or store exists, so whatever they keep through CredentialStore
        // goes to this one backend for the whole run.
        CredentialStore::setBackend(m_keychain);
    }
    // Runs once after the last row. It takes the backend out of CredentialStore while the test
    // object still holds its own reference to the keychain.
    void cleanupTestCase() { CredentialStore::setBackend(nullptr); }

    void numbersOutOfRangeShowAsInvalid_data();
    void numbersOutOfRangeShowAsInvalid();
    void kindValuesOutOfRangeShowAsInvalid_data();
    void kindValuesOutOfRangeShowAsInvalid();
};

// The policy column alone decides which half of the test a row runs: empty for the host checks,
// anything else for the record checks. A hostPort of -1 is one of the bad ports under test, and
// the record rows use 8080 so that the host beside them is valid.
void OutOfRangeTest::numbersOutOfRangeShowAsInvalid_data()
{
    QTest::addColumn<qint64>("hostPort"); // -1: no host row
    QTest::addColumn<QByteArray>("policy"); // empty: no record row
    QTest::addColumn<QString>("reason"); // empty: valid

    // Compared character for character with what the window shows. For 70000 it becomes "The
    // forward port 70000 is outside the range 1 to 65535."
    const QString hostReason = u"The forward port %1 is outside the range 1 to 65535."_s;
    // Two values below the range and one above it. They are spelled as qint64 because QtTest
    // checks the type of each streamed value against the type its column was declared with.
    for (const qint64 port : { qint64(-1), qint64(0), qint64(70000) })
        QTest::addRow("host on port %lld", static_cast<long long>(port))
            << port << QByteArray() << hostReason.arg(port);
    // The top of the range is itself valid, so a check written as "less than 65535" would fail
    // here.
    QTest::newRow("host on port 65535") << qint64(65535) << QByteArray() << QString();

    // The port is spliced in as text, so srv("-1") ends in "port":-1} and reaches the gateway as a
    // plain JSON number, without passing through any type of the client's that could refuse or
    // clamp it.
    const auto srv = [](const char* port) -> QByteArray {
        return QByteArray(R"({"type":"SRV_RECORD","enabled":true,"domain":"home.arpa","service":"_ldap",)"
                          R"("protocol":"_tcp","serverDomain":"dc.home.arpa","priority":10,"weight":0,"port":)")
            + port + '}';
    };
    const QString portReason = u"Enter a port between 1 and 65535."_s;
    QTest::newRow("SRV on port -1") << qint64(8080) << srv("-1") << portReason;
    QTest::newRow("SRV on port 70000") << qint64(8080) << srv("70000") << portReason;
    // The same 0 that is refused as a host's forward port passes here, although the reason given
    // for a bad SRV port names 1 as the lowest.
    QTest::newRow("SRV on port 0, which the gateway takes") << qint64(8080) << srv("0") << QString();
    const auto cname = [](const char* ttl) -> QByteArray {
        return QByteArray(R"({"type":"CNAME_RECORD","enabled":true,"domain":"git.home.arpa",)"
                          R"("targetDomain":"nas.home.arpa","ttlSeconds":)")
            + ttl + '}';
    };
    // The limit is a week: 7 x 24 x 3600 = 604800 seconds, so 700000 is over it and the row below
    // sits exactly on it.
    QTest::newRow("CNAME kept 700000 s") << qint64(8080) << cname("700000")
                                         << u"Enter a TTL between 0 and 604800 seconds."_s;
    QTest::newRow("CNAME kept a week, which the gateway takes") << qint64(8080) << cname("604800") << QString();
}

// Starts both servers for every row, connects the window to them, then follows either the host or
// the record from its table row to its editor. Record rows go one step further and offer the bad
// record straight to the store.
void OutOfRangeTest::numbersOutOfRangeShowAsInvalid()
{
    QFETCH(qint64, hostPort);
    QFETCH(QByteArray, policy);
    QFETCH(QString, reason);
    // The reason serves twice: as the exact text expected and, by being empty or not, as the
    // verdict.
    const bool invalid = !reason.isEmpty();

    FakeProxyManager proxyServer;
    QVERIFY(proxyServer.start());
    // Added before the window connects, so the host is there for the first load. The ID used from
    // here on is the one addHost returns, not the 0 passed to makeHost.
    const qint64 hostID = proxyServer.addHost(makeHost(0, { u"odd.home.arpa"_s }, u"10.0.0.5"_s, hostPort));
    FakeGateway gateway;
    QVERIFY(gateway.start());
    const QString site = gateway.addSite(u"Default"_s);
    const QString recordID
        = policy.isEmpty() ? QString() : gateway.addPolicy(site, QJsonDocument::fromJson(policy).object());

    WindowFixture f;
    QVERIFY(f.exposed);
    // failureOf gives the error text of a finished task and an empty string on success, so
    // comparing with QString() prints the actual error when connecting fails.
    QCOMPARE(failureOf(f.store()->connect(proxyServer.baseURL(), u"admin@example.com"_s, u"changeme"_s, false)),
             QString());
    UniFiStore* unifi = f.window->unifiStore();
    QCOMPARE(failureOf(unifi->connect(gateway.baseURL(), gateway.apiKey(), true, false)), QString());

    if (policy.isEmpty()) {
        // The host's row, its inspector and its editor.
        const QAbstractItemModel* hosts = f.table()->model();
        const int row = rowWith(hosts, HostTableModel::HostIDRole, hostID);
        QVERIFY(row >= 0);
        const QModelIndex destination = hosts->index(row, HostTableModel::DestinationColumn);
        QCOMPARE(destination.data().toString(), u"10.0.0.5:"_s + QString::number(hostPort));
        QCOMPARE(drawnAsInvalid(hosts->index(row, HostTableModel::DomainColumn)), invalid);
        QCOMPARE(drawnAsInvalid(destination), invalid);
        QCOMPARE(plainToolTip(destination), destination.data().toString() + (invalid ? u'\n' + reason : QString()));
        f.clickRow(row);
        QTRY_COMPARE(f.window->selectedID(), std::optional<qint64>(hostID));
        auto* problem = f.child<QLabel>(u"inspectorProblem"_s);
        // isVisibleTo asks whether the label, or a parent below the window, has been hidden. It
        // does not depend on the window itself being shown at that moment.
        QCOMPARE(problem->isVisibleTo(f.window.get()), invalid);
        QCOMPARE(problem->text(), reason);
        QCOMPARE(problem->textFormat(), Qt::PlainText);

        f.proxy()->editHost(*f.storeHost(hostID));
        QTRY_VERIFY(f.proxy()->hostEditor());
        HostEditor* editor = f.proxy()->hostEditor();
        QCOMPARE(editor->findChild<QPushButton*>(u"saveButton"_s)->isEnabled(), !invalid);
        // The editor is closed and waited for, so that it is gone before the fixture is torn down
        // at the return.
        editor->reject();
        QTRY_VERIFY(!f.proxy()->hostEditor());
        return;
    }

    // The record's row and its editor.
    f.clickDestination(Destination::dns);
    auto* table = f.child<QTableView>(u"dnsRecordTable"_s);
    const QAbstractItemModel* records = table->model();
    // Waits for the record to reach the table, and only then takes its row number; a lookup made
    // too early would give -1.
    QTRY_VERIFY(rowWith(records, DNSRecordTableModel::RecordIDRole, recordID) >= 0);
    const int row = rowWith(records, DNSRecordTableModel::RecordIDRole, recordID);
    const QModelIndex value = records->index(row, DNSRecordTableModel::ValueColumn);
    for (int column = 0; column < DNSRecordTableModel::ColumnCount; ++column)
        QCOMPARE(drawnAsInvalid(records->index(row, column)), invalid);
    QCOMPARE(plainToolTip(value), value.data().toString() + (invalid ? u'\n' + reason : QString()));
    // Screen readers cannot convey the colour, so the reason is also the accessible description.
    // It has to be empty for a valid record.
    QCOMPARE(records->index(row, DNSRecordTableModel::TypeColumn).data(Qt::AccessibleDescriptionRole).toString(),
             reason);

    auto* page = f.window->dnsPage();
    // Press and release, then the double click, as a mouse sends them.
    const QPoint cell = table->visualRect(value).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell);
    QTRY_VERIFY(page->editor());
    DNSRecordEditor* editor = page->editor();
    auto* save = editor->findChild<QPushButton*>(u"dnsEditorSave"_s);
    QCOMPARE(save->isEnabled(), !invalid);
    // Drops the requests made while connecting and loading, so that the list checked below holds
    // only what saving sends.
    gateway.clearRequests();
    if (!invalid) {
        // As it is, it saves: there is nothing to send.
        QTest::mouseClick(save, Qt::LeftButton);
        QTRY_VERIFY(!page->editor());
        QVERIFY(gateway.requests().isEmpty());
        return;
    }
    // Nor does the store take it back unchanged.
    DNSRecord unchanged = unifi->records().at(row);
    for (const DNSRecord& record : unifi->records()) {
        if (record.id == recordID)
            unchanged = record;
    }
    editor->reject();
    // Goes round the editor and its disabled button to test the store's own check, which must fail
    // with the same text and, as the next line shows, before any request leaves.
    QCOMPARE(failureOf(unifi->save(unchanged, false)), reason);
    QVERIFY(gateway.requests().isEmpty());
}

// Reason and field together give three cases. No reason: valid, saves unchanged. Reason and field:
// saving is blocked until that control is set to the mended value. Reason without field: flagged
// in the row and inspector, yet saving stays open.
void OutOfRangeTest::kindValuesOutOfRangeShowAsInvalid_data()
{
    QTest::addColumn<int>("kind"); // FakeNginxObjects::Kind
    QTest::addColumn<QJsonObject>("object"); // as the server holds it
    QTest::addColumn<QString>("field"); // the control that mends it; empty for a field the client never sends
    QTest::addColumn<QVariant>("mended");
    QTest::addColumn<QString>("reason"); // empty: valid

    const auto stream = [](int incoming, int forwarding, int certificate) {
        return QJsonObject{ { u"incoming_port"_s, incoming },
                            { u"forwarding_host"_s, u"10.0.0.5"_s },
                            { u"forwarding_port"_s, forwarding },
                            { u"tcp_forwarding"_s, true },
                            { u"udp_forwarding"_s, false },
                            { u"certificate_id"_s, certificate },
                            { u"enabled"_s, true } };
    };
    // Takes the object by value and returns it with the keys that redirections and 404 hosts have
    // in common, so each caller lists only its own.
    const auto tls = [](QJsonObject object, int certificate) {
        object.insert(u"certificate_id"_s, certificate);
        for (const QString& key : { u"ssl_forced"_s, u"hsts_enabled"_s, u"hsts_subdomains"_s, u"http2_support"_s })
            object.insert(key, false);
        object.insert(u"advanced_config"_s, QString());
        object.insert(u"enabled"_s, true);
        return object;
    };
    const auto redirection = [&tls](int code, int certificate) {
        return tls(QJsonObject{ { u"domain_names"_s, QJsonArray{ u"old.home.arpa"_s } },
                                { u"forward_http_code"_s, code },
                                { u"forward_scheme"_s, u"https"_s },
                                { u"forward_domain_name"_s, u"new.home.arpa"_s },
                                { u"preserve_path"_s, true },
                                { u"block_exploits"_s, false } },
                   certificate);
    };
    const auto deadHost = [&tls](int certificate) {
        return tls(QJsonObject{ { u"domain_names"_s, QJsonArray{ u"gone.home.arpa"_s } } }, certificate);
    };
    const int streams = int(FakeNginxObjects::Kind::Streams);
    const int redirections = int(FakeNginxObjects::Kind::RedirectionHosts);
    // Filled in two steps, because arg() replaces the lowest-numbered marker left: first "incoming
    // port" for %1, then -1 for %2, giving "The incoming port -1 is outside the range 1 to 65535."
    const QString port = u"The %1 %2 is outside the range 1 to 65535."_s;
    const QString certificate = u"The certificate ID -1 is less than 0."_s;

    QTest::newRow("stream in on port -1")
        << streams << stream(-1, 22, 0) << u"incomingPort"_s << QVariant(8022) << port.arg(u"incoming port"_s).arg(-1);
    QTest::newRow("stream in on port 70000") << streams << stream(70000, 22, 0) << u"incomingPort"_s << QVariant(8022)
                                             << port.arg(u"incoming port"_s).arg(70000);
    QTest::newRow("stream out to port 70000") << streams << stream(2222, 70000, 0) << u"forwardingPort"_s
                                              << QVariant(22) << port.arg(u"forward port"_s).arg(70000);
    // Covers both ends of the range in one row: 65535 coming in and 1 going out.
    QTest::newRow("stream on port 65535") << streams << stream(65535, 1, 0) << QString() << QVariant() << QString();
    QTest::newRow("stream with certificate -1")
        << streams << stream(2222, 22, -1) << u"certificateId"_s << QVariant(qint64(0)) << certificate;
    QTest::newRow("redirection with code 99999")
        << redirections << redirection(99999, 0) << u"forwardHttpCode"_s << QVariant(qint64(301))
        << u"The HTTP code 99999 is outside the range 300 to 308."_s;
    QTest::newRow("redirection with code 303, which the server takes")
        << redirections << redirection(303, 0) << QString() << QVariant() << QString();
    QTest::newRow("redirection with certificate -1")
        << redirections << redirection(302, -1) << u"certificateId"_s << QVariant(qint64(0)) << certificate;
    QTest::newRow("404 host with certificate -1") << int(FakeNginxObjects::Kind::DeadHosts) << deadHost(-1)
                                                  << u"certificateId"_s << QVariant(qint64(0)) << certificate;
    // A count the client never sends: flagged, and the list saves as it is.
    QTest::newRow("access list used by -1 hosts")
        << int(FakeNginxObjects::Kind::AccessLists)
        << QJsonObject{ { u"name"_s, u"Staff"_s },    { u"satisfy_any"_s, false },    { u"pass_auth"_s, false },
                        { u"items"_s, QJsonArray() }, { u"clients"_s, QJsonArray() }, { u"proxy_host_count"_s, -1 } }
        << QString() << QVariant() << u"The count of proxy hosts -1 is less than 0."_s;
}

// Follows one object from its list row through the inspector to the editor. Rows whose save is not
// blocked end with an unchanged save that sends nothing; the others are refused by the editor and
// by the collection, then mended and saved.
void OutOfRangeTest::kindValuesOutOfRangeShowAsInvalid()
{
    QFETCH(int, kind);
    QFETCH(QJsonObject, object);
    QFETCH(QString, field);
    QFETCH(QVariant, mended);
    QFETCH(QString, reason);
    const bool invalid = !reason.isEmpty();
    const bool blocksSave = !field.isEmpty();

    FakeProxyManager proxyServer;
    QVERIFY(proxyServer.start());
    const auto objectKind = FakeNginxObjects::Kind(kind);
    const qint64 id = proxyServer.objects().add(objectKind, object);
    WindowFixture f;
    QVERIFY(f.exposed);
    QCOMPARE(failureOf(f.store()->connect(proxyServer.baseURL(), u"admin@example.com"_s, u"changeme"_s, false)),
             QString());
    // Looked up with at(), which throws for a missing key, so a data row of another kind needs its
    // entry here first.
    const std::map<FakeNginxObjects::Kind, Destination> destinations{
        { FakeNginxObjects::Kind::RedirectionHosts, Destination::redirectionHosts },
        { FakeNginxObjects::Kind::Streams, Destination::streams },
        { FakeNginxObjects::Kind::DeadHosts, Destination::deadHosts },
        { FakeNginxObjects::Kind::AccessLists, Destination::accessLists },
    };
    f.clickDestination(destinations.at(objectKind));
    NginxListPage* page = f.window->kindPage(destinations.at(objectKind));
    QVERIFY(page);
    QTRY_VERIFY(page->isVisible());

    // The row, in every column.
    const QAbstractItemModel* rows = page->table()->model();
    QTRY_VERIFY(rowWith(rows, NginxTableModel::IDRole, id) >= 0);
    const int row = rowWith(rows, NginxTableModel::IDRole, id);
    for (int column = 0; column < rows->columnCount(); ++column) {
        const QModelIndex cell = rows->index(row, column);
        QCOMPARE(drawnAsInvalid(cell), invalid);
        QCOMPARE(cell.data(Qt::AccessibleDescriptionRole).toString(), reason);
    }
    const QModelIndex first = rows->index(row, 0);
    QCOMPARE(plainToolTip(first), first.data().toString() + (invalid ? u'\n' + reason : QString()));

    // The inspector says why; Edit, and the rest, are still offered.
    page->table()->selectRow(row);
    QTRY_COMPARE(page->selectedID(), std::optional<qint64>(id));
    auto* problem = page->inspector()->findChild<QLabel*>(u"kindInspectorProblem"_s);
    QVERIFY(problem);
    QCOMPARE(problem->isVisibleTo(page->inspector()), invalid);
    QCOMPARE(problem->text(), reason);
    QCOMPARE(problem->textFormat(), Qt::PlainText);
    QVERIFY(page->inspector()->findChild<QPushButton*>(u"kindInspectorEdit"_s)->isEnabled());

    NginxCollectionBase* collection = nullptr;
    for (NginxCollectionBase* each : f.store()->kinds().all())
        if (int(each->kind()) == kind)
            collection = each;
    QVERIFY(collection);

    // The editor shows the value as the server sent it and does not save it so.
    page->editSelected();
    QTRY_VERIFY(page->editor() && page->editor()->isVisible());
    NginxEditor* editor = page->editor();
    QCOMPARE(editor->saveButton()->isEnabled(), !blocksSave);
    // The access list comes this way although it is flagged, because its bad count has no control
    // that could mend it.
    if (!invalid || !blocksSave) {
        // Unchanged: a value the editor does not offer (303) is not quietly made another, which would be sent as
        // a change; nothing changed, so nothing is sent.
        const QVariantMap shown = editor->values();
        // Compares only fields that have a control and are numbers in the server's object; text
        // and flags are passed over. For the 303 row, forwardHttpCode must still read 303.
        for (const NginxField& each : collection->fields())
            if (editor->control(each.key) && object.value(each.wireKey()).isDouble())
                QCOMPARE(shown.value(each.key).toLongLong(), object.value(each.wireKey()).toInteger());
        proxyServer.clearRequests();
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!page->editor());
        QVERIFY(proxyServer.kindRequests().isEmpty());
        return;
    }
    QCOMPARE(editor->errorText(), reason);
    const QString key = field;
    const QVariantMap unchanged = editor->values();
    // The editor has to hold the bad number itself, not one clamped into range: with incomingPort,
    // read back from incoming_port, -1 stays -1.
    QCOMPARE(unchanged.value(key).toLongLong(), object.value(toSnakeCase(key)).toInteger());
    // Nor does the list take it back unchanged.
    proxyServer.clearRequests();
    // Called on the collection directly, so the refusal does not rest on the editor's disabled
    // button alone.
    QCOMPARE(failureOf(collection->saveValues(unchanged, false)), reason);
    QVERIFY(proxyServer.kindRequests().isEmpty());

    // Mended, it saves.
    QWidget* control = editor->control(key);
    // A spin box is set by number, a combo box by the data behind its entry. findData compares
    // that data with the mended value and gives -1, no selection, if no entry has it.
    if (auto* spin = qobject_cast<QSpinBox*>(control))
        spin->setValue(mended.toInt());
    else if (auto* combo = qobject_cast<QComboBox*>(control))
        combo->setCurrentIndex(combo->findData(mended));
    // Checked without waiting: the editor must judge its values again, and clear the error, within
    // the change itself.
    QVERIFY(editor->saveButton()->isEnabled());
    QCOMPARE(editor->errorText(), QString());
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(!page->editor());
    // Looked up afresh, because a model index or row number taken before the save may no longer
    // point at this object.
    const int saved = rowWith(rows, NginxTableModel::IDRole, id);
    QVERIFY(saved >= 0);
    QVERIFY(!drawnAsInvalid(rows->index(saved, 0)));
}

// Supplies main() with the application object that the widgets need. The moc file is included
// after it because a Q_OBJECT class declared in a .cpp has its generated code compiled there.
QTEST_MAIN(OutOfRangeTest)
#include "tst_outofrange.moc"
