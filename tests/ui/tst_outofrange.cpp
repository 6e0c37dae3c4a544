// Numbers out of range as a server sends them (a proxy host's forward port -1, 0 or 70000, an SRV port or a
// CNAME TTL beyond what the gateway itself takes) through the real window: such a host or record is drawn in
// the warning colour with the reason in its tooltip (and, for a host, in the inspector), and it cannot be
// saved as it is; a value within the server's own range is shown and saved normally.

#include "dns/dnsrecordeditor.h"
#include "dns/dnsrecordtablemodel.h"
#include "dns/unifidnsview.h"
#include "fakegateway.h"
#include "fakeproxymanager.h"
#include "proxy/hosteditor.h"
#include "proxy/hosttablemodel.h"
#include "taskresult.h"
#include "unifi/unifistore.h"
#include "widgets/theme.h"
#include "windowfixture.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QPushButton>
#include <QTextDocument>
#include <QtTest>

using namespace norvane;
using namespace norvane::test;
using namespace Qt::StringLiterals;

namespace {

int rowWith(const QAbstractItemModel* model, int role, const QVariant& value)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data(role) == value)
            return row;
    }
    return -1;
}

QString plainToolTip(const QModelIndex& index)
{
    QTextDocument document;
    document.setHtml(index.data(Qt::ToolTipRole).toString());
    return document.toPlainText();
}

bool drawnAsInvalid(const QModelIndex& index)
{
    const QVariant brush = index.data(Qt::ForegroundRole);
    return brush.canConvert<QBrush>() && brush.value<QBrush>().color() == errorTextColor(QGuiApplication::palette());
}

} // namespace

class OutOfRangeTest : public QObject
{
    Q_OBJECT

    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("XCODE_RUNNING_FOR_PREVIEWS", "1");
        CredentialStore::setBackend(m_keychain);
    }
    void cleanupTestCase() { CredentialStore::setBackend(nullptr); }

    void numbersOutOfRangeShowAsInvalid_data();
    void numbersOutOfRangeShowAsInvalid();
};

void OutOfRangeTest::numbersOutOfRangeShowAsInvalid_data()
{
    QTest::addColumn<qint64>("hostPort"); // -1: no host row
    QTest::addColumn<QByteArray>("policy"); // empty: no record row
    QTest::addColumn<QString>("reason"); // empty: valid

    const QString hostReason = u"The forward port %1 is outside the range 1 to 65535."_s;
    for (const qint64 port : { qint64(-1), qint64(0), qint64(70000) })
        QTest::addRow("host on port %lld", static_cast<long long>(port))
            << port << QByteArray() << hostReason.arg(port);
    QTest::newRow("host on port 65535") << qint64(65535) << QByteArray() << QString();

    const auto srv = [](const char* port) -> QByteArray {
        return QByteArray(R"({"type":"SRV_RECORD","enabled":true,"domain":"home.arpa","service":"_ldap",)"
                          R"("protocol":"_tcp","serverDomain":"dc.home.arpa","priority":10,"weight":0,"port":)")
            + port + '}';
    };
    const QString portReason = u"Enter a port between 1 and 65535."_s;
    QTest::newRow("SRV on port -1") << qint64(8080) << srv("-1") << portReason;
    QTest::newRow("SRV on port 70000") << qint64(8080) << srv("70000") << portReason;
    QTest::newRow("SRV on port 0, which the gateway takes") << qint64(8080) << srv("0") << QString();
    const auto cname = [](const char* ttl) -> QByteArray {
        return QByteArray(R"({"type":"CNAME_RECORD","enabled":true,"domain":"git.home.arpa",)"
                          R"("targetDomain":"nas.home.arpa","ttlSeconds":)")
            + ttl + '}';
    };
    QTest::newRow("CNAME kept 700000 s") << qint64(8080) << cname("700000")
                                         << u"Enter a TTL between 0 and 604800 seconds."_s;
    QTest::newRow("CNAME kept a week, which the gateway takes") << qint64(8080) << cname("604800") << QString();
}

void OutOfRangeTest::numbersOutOfRangeShowAsInvalid()
{
    QFETCH(qint64, hostPort);
    QFETCH(QByteArray, policy);
    QFETCH(QString, reason);
    const bool invalid = !reason.isEmpty();

    FakeProxyManager proxyServer;
    QVERIFY(proxyServer.start());
    const qint64 hostID = proxyServer.addHost(makeHost(0, { u"odd.home.arpa"_s }, u"10.0.0.5"_s, hostPort));
    FakeGateway gateway;
    QVERIFY(gateway.start());
    const QString site = gateway.addSite(u"Default"_s);
    const QString recordID
        = policy.isEmpty() ? QString() : gateway.addPolicy(site, QJsonDocument::fromJson(policy).object());

    WindowFixture f;
    QVERIFY(f.exposed);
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
        QCOMPARE(problem->isVisibleTo(f.window.get()), invalid);
        QCOMPARE(problem->text(), reason);
        QCOMPARE(problem->textFormat(), Qt::PlainText);

        f.proxy()->editHost(*f.storeHost(hostID));
        QTRY_VERIFY(f.proxy()->hostEditor());
        HostEditor* editor = f.proxy()->hostEditor();
        QCOMPARE(editor->findChild<QPushButton*>(u"saveButton"_s)->isEnabled(), !invalid);
        editor->reject();
        QTRY_VERIFY(!f.proxy()->hostEditor());
        return;
    }

    // The record's row and its editor.
    f.clickDestination(Destination::dns);
    auto* table = f.child<QTableView>(u"dnsRecordTable"_s);
    const QAbstractItemModel* records = table->model();
    QTRY_VERIFY(rowWith(records, DNSRecordTableModel::RecordIDRole, recordID) >= 0);
    const int row = rowWith(records, DNSRecordTableModel::RecordIDRole, recordID);
    const QModelIndex value = records->index(row, DNSRecordTableModel::ValueColumn);
    for (int column = 0; column < DNSRecordTableModel::ColumnCount; ++column)
        QCOMPARE(drawnAsInvalid(records->index(row, column)), invalid);
    QCOMPARE(plainToolTip(value), value.data().toString() + (invalid ? u'\n' + reason : QString()));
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
    QCOMPARE(failureOf(unifi->save(unchanged, false)), reason);
    QVERIFY(gateway.requests().isEmpty());
}

QTEST_MAIN(OutOfRangeTest)
#include "tst_outofrange.moc"
