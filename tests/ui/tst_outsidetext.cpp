// Names from the servers shown through the real window: a proxy manager's host and certificate and a gateway's
// site and records carry markup, bidi and control characters, and every place that shows them shows them as
// text, the hidden characters written out and an empty name as "(no name)", while the stored values and the
// editors' fields keep the real text. A UniFi restore that fails at start says so on the sidebar and in the
// window's status area until the DNS page has shown it.

#include "activitytablemodel.h"
#include "dns/dnsrecordeditor.h"
#include "dns/dnsrecordtablemodel.h"
#include "dns/unifidnsview.h"
#include "fakegateway.h"
#include "fakeproxymanager.h"
#include "proxy/certificatetablemodel.h"
#include "proxy/hosteditor.h"
#include "proxy/hosttablemodel.h"
#include "taskresult.h"
#include "unifi/unifistore.h"
#include "windowfixture.h"

#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTextDocument>
#include <QtTest>

using namespace norvane;
using namespace norvane::test;
using norvane::test::failureOf;
using norvane::test::FakeGateway;
using norvane::test::FakeProxyManager;
using namespace Qt::StringLiterals;

namespace {

const QString admin = u"admin@example.com"_s;
const QString password = u"changeme"_s;

// What a tooltip reads once Qt has rendered it; empty when Qt would show it as plain text, markup and all.
QString renderedToolTip(const QVariant& tip)
{
    const QString html = tip.toString();
    if (!Qt::mightBeRichText(html))
        return u"(not rich text: "_s + html + u')';
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

// The row of a table whose item data under role is value.
int rowWith(const QAbstractItemModel* model, int role, const QVariant& value)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data(role) == value)
            return row;
    }
    return -1;
}

QLabel* informativeLabel(QMessageBox* box)
{
    return box->findChild<QLabel*>(u"qt_msgbox_informativelabel"_s);
}

// A message box shows its texts as they are: both labels plain text.
void verifyPlain(QMessageBox* box, const QString& text, const QString& informative)
{
    QCOMPARE(box->text(), text);
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QVERIFY(informativeLabel(box));
    QCOMPARE(informativeLabel(box)->text(), informative);
    QCOMPARE(informativeLabel(box)->textFormat(), Qt::PlainText);
}

} // namespace

class OutsideTextTest : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();

    static UniFiDNSView* dnsPage(const WindowFixture& f) { return f.window->dnsPage(); }
    static QTableView* dnsTable(const WindowFixture& f) { return f.child<QTableView>(u"dnsRecordTable"_s); }
    static QModelIndex sidebarDNS(const WindowFixture& f)
    {
        auto* model = f.window->findChild<SidebarModel*>();
        return model->indexOf(Destination::dns);
    }

private Q_SLOTS:
    void initTestCase() { CredentialStore::setBackend(m_keychain); }
    void cleanupTestCase() { CredentialStore::setBackend(nullptr); }
    void init()
    {
        m_keychain->clear();
        // Neither store restores a login unless a test asks for it.
        qputenv("XCODE_RUNNING_FOR_PREVIEWS", "1");
    }

    void namesShowAsText_data();
    void namesShowAsText();
    void failedRestoreShowsWhereTheUserIs_data();
    void failedRestoreShowsWhereTheUserIs();
};

void OutsideTextTest::namesShowAsText_data()
{
    QTest::addColumn<QString>("name");
    // The name as a name is shown (an empty one reads "(no name)") and as any other text is shown.
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<QString>("shownText");

    const auto same = [](const char* tag, const QString& text) { QTest::newRow(tag) << text << text << text; };
    same("bold", u"<b>x</b>"_s);
    same("font", u"<font size=7>big.example</font>"_s);
    same("local image", u"<img src=file:///usr/share/pixmaps/debian-logo.png width=400 height=300>"_s);
    same("table", u"<table><tr><td>a</td><td>b</td></tr></table>"_s);
    same("bold inside", u"<b>safe.home.arpa</b> (nothing will be removed)"_s);
    same("entity", u"a&amp;b&lt;c.example"_s);
    same("international", u"bücher.home.arpa"_s);

    const auto escaped = [](const char* tag, const QString& text, const QString& shown) {
        QTest::newRow(tag) << text << shown << shown;
    };
    escaped("right-to-left override", u"\u202egnp.evil\u202c.example"_s, u"\\u202Egnp.evil\\u202C.example"_s);
    escaped("newline", u"two\nlines.example"_s, u"two\\nlines.example"_s);
    escaped("tab and return", u"a\tb\r.example"_s, u"a\\tb\\r.example"_s);
    escaped("bidi marks", u"\u200eleft\u200fright\u061carabic"_s, u"\\u200Eleft\\u200Fright\\u061Carabic"_s);
    escaped("embeddings", u"\u202aa\u202bb\u202dc\u202c"_s, u"\\u202Aa\\u202Bb\\u202Dc\\u202C"_s);
    escaped("isolates", u"\u2066a\u2067b\u2068c\u2069"_s, u"\\u2066a\\u2067b\\u2068c\\u2069"_s);
    escaped("C0 and C1 controls", u"bell\u0007del\u007fnel\u0085csi\u009b"_s,
            u"bell\\u0007del\\u007Fnel\\u0085csi\\u009B"_s);
    escaped("nul", QString(u"nul\0end"_s), u"nul\\u0000end"_s);
    escaped("invisible joiners", u"pay\u200bpal\u2060\ufeff\u00ad"_s, u"pay\\u200Bpal\\u2060\\uFEFF\\u00AD"_s);
    escaped("line separators", u"a\u2028b\u2029c"_s, u"a\\u2028b\\u2029c"_s);
    escaped("tag characters", u"flag\U000E0041\U000E007F"_s, u"flag\\U000E0041\\U000E007F"_s);
    escaped("markup and override", u"<b>\u202ex</b>"_s, u"<b>\\u202Ex</b>"_s);

    QTest::newRow("empty") << QString() << u"(no name)"_s << QString();
}

void OutsideTextTest::namesShowAsText()
{
    QFETCH(QString, name);
    QFETCH(QString, shownName);
    QFETCH(QString, shownText);

    FakeProxyManager proxyServer;
    QVERIFY(proxyServer.start());
    const qint64 certificateID = proxyServer.addCertificate(name, { name }, u"letsencrypt"_s, u"2030-01-01 00:00:00"_s);
    const qint64 hostID = proxyServer.addHost(makeHost(0, { name }, name + u".lan"_s, 8080, true, certificateID));
    FakeGateway gateway;
    QVERIFY(gateway.start());
    const QString site = gateway.addSite(name);
    const QString aID = gateway.addPolicy(site,
                                          QJsonObject{ { u"type"_s, u"A_RECORD"_s },
                                                       { u"enabled"_s, true },
                                                       { u"domain"_s, name },
                                                       { u"ipv4Address"_s, u"192.168.1.30"_s },
                                                       { u"ttlSeconds"_s, 3600 } });
    const QString txtID = gateway.addPolicy(site,
                                            QJsonObject{ { u"type"_s, u"TXT_RECORD"_s },
                                                         { u"enabled"_s, true },
                                                         { u"domain"_s, u"txt.home.arpa"_s },
                                                         { u"text"_s, QString(u"v="_s + name) } });
    // A kind Norvane does not know is listed under the type the gateway gives it.
    const QString oddID = gateway.addPolicy(site,
                                            QJsonObject{ { u"type"_s, u"A&B\u202e_RECORD"_s },
                                                         { u"enabled"_s, true },
                                                         { u"domain"_s, u"odd.home.arpa"_s } });

    WindowFixture f;
    QVERIFY(f.exposed);
    QCOMPARE(failureOf(f.store()->connect(proxyServer.baseURL(), admin, password, false)), QString());
    UniFiStore* unifi = f.window->unifiStore();
    QCOMPARE(failureOf(unifi->connect(gateway.baseURL(), gateway.apiKey(), true, false)), QString());

    // The host's row and its tooltips.
    const QAbstractItemModel* hosts = f.table()->model();
    const int row = rowWith(hosts, HostTableModel::HostIDRole, hostID);
    QVERIFY(row >= 0);
    QCOMPARE(hosts->index(row, HostTableModel::DomainColumn).data().toString(), shownName);
    QCOMPARE(renderedToolTip(hosts->index(row, HostTableModel::DomainColumn).data(Qt::ToolTipRole)), shownName);
    QCOMPARE(hosts->index(row, HostTableModel::DestinationColumn).data().toString(), shownText + u".lan:8080"_s);
    QCOMPARE(renderedToolTip(hosts->index(row, HostTableModel::DestinationColumn).data(Qt::ToolTipRole)),
             shownText + u".lan:8080"_s);

    // The inspector.
    f.clickRow(row);
    QTRY_COMPARE(f.window->selectedID(), std::optional<qint64>(hostID));
    for (const auto& [label, text] : { std::pair{ "inspectorDomain", shownName },
                                       std::pair{ "inspectorForwardHost", QString(shownText + u".lan"_s) } }) {
        auto* value = f.child<QLabel>(QLatin1StringView(label));
        QCOMPARE(value->text(), text);
        QCOMPARE(value->textFormat(), Qt::PlainText);
    }
    for (QLabel* value : f.child<QWidget>(u"inspectorForm"_s)->findChildren<QLabel*>()) {
        if (value->objectName().startsWith(u"inspector"_s))
            QVERIFY2(value->textFormat() == Qt::PlainText, qPrintable(value->objectName()));
    }

    // The editor keeps the real value in its field and lists the certificate by the name it shows.
    QTest::mouseClick(f.child<QPushButton>(u"inspectorEditButton"_s), Qt::LeftButton);
    QTRY_VERIFY(f.proxy()->hostEditor());
    HostEditor* editor = f.proxy()->hostEditor();
    QCOMPARE(editor->findChild<QLineEdit*>(u"domainsField"_s)->text(), name);
    QCOMPARE(editor->findChild<QLineEdit*>(u"forwardHostField"_s)->text(), name + u".lan"_s);
    auto* certificates = editor->findChild<QComboBox*>(u"certificateField"_s);
    QCOMPARE(certificates->itemText(certificates->findData(certificateID)), shownName);
    QCOMPARE(editor->findChild<QWidget*>(u"editorError"_s)->findChild<QLabel*>(u"errorText"_s)->textFormat(),
             Qt::PlainText);
    editor->reject();
    QTRY_VERIFY(!f.proxy()->hostEditor());

    // The delete confirmation.
    QTest::mouseClick(f.child<QPushButton>(u"inspectorDeleteButton"_s), Qt::LeftButton);
    QTRY_VERIFY(f.proxy()->deleteConfirmation());
    QMessageBox* confirmation = f.proxy()->deleteConfirmation();
    verifyPlain(confirmation, u"Delete "_s + shownName + u'?',
                u"This removes the proxy configuration. Your upstream service is not affected."_s);
    QCOMPARE(confirmation->windowTitle(), u"Delete "_s + shownName + u'?');
    confirmation->reject();
    QTRY_VERIFY(!f.proxy()->deleteConfirmation());

    // The activity the toggle leaves, above that of the connections.
    const qsizetype proxyEntries = f.store()->activity().size();
    const qsizetype unifiEntries = unifi->activity().size();
    QTest::mouseClick(f.child<QPushButton>(u"inspectorToggleButton"_s), Qt::LeftButton);
    QTRY_COMPARE(f.store()->activity().size(), proxyEntries + 1);
    f.clickDestination(Destination::activity);
    const QAbstractItemModel* activity = f.child<QTableView>(u"activityTable"_s)->model();
    QCOMPARE(activity->index(0, ActivityTableModel::HostColumn).data().toString(), shownName);
    QCOMPARE(renderedToolTip(activity->index(0, ActivityTableModel::HostColumn).data(Qt::ToolTipRole)), shownName);

    // The certificate.
    f.clickDestination(Destination::certificates);
    const QAbstractItemModel* certificateRows = f.child<QTableView>(u"certificateTable"_s)->model();
    QCOMPARE(certificateRows->rowCount(), 1);
    QCOMPARE(certificateRows->index(0, CertificateTableModel::NameColumn).data().toString(), shownName);
    QCOMPARE(renderedToolTip(certificateRows->index(0, CertificateTableModel::NameColumn).data(Qt::ToolTipRole)),
             shownName);
    QCOMPARE(certificateRows->index(0, CertificateTableModel::DomainsColumn).data().toString(), shownText);

    // An error that quotes the name.
    f.store()->setError(u"Could not reach "_s + name);
    QTRY_VERIFY(f.proxy()->errorAlert());
    verifyPlain(f.proxy()->errorAlert(), u"Unable to Complete Request"_s, u"Could not reach "_s + shownText);
    f.proxy()->errorAlert()->accept();
    QTRY_VERIFY(f.store()->error().isEmpty());

    // The DNS page: the site, both records and their tooltips.
    f.clickDestination(Destination::dns);
    UniFiDNSView* page = dnsPage(f);
    auto* sites = f.child<QComboBox>(u"dnsSitePicker"_s);
    QCOMPARE(sites->currentText(), shownName);
    const QAbstractItemModel* records = dnsTable(f)->model();
    const int aRow = rowWith(records, DNSRecordTableModel::RecordIDRole, aID);
    const int txtRow = rowWith(records, DNSRecordTableModel::RecordIDRole, txtID);
    const int oddRow = rowWith(records, DNSRecordTableModel::RecordIDRole, oddID);
    QVERIFY(aRow >= 0 && txtRow >= 0 && oddRow >= 0);
    QCOMPARE(records->index(aRow, DNSRecordTableModel::DomainColumn).data().toString(), shownName);
    // A record without a domain is not one the gateway could take back as it is, and its tooltip says so.
    const QString domainTip = name.isEmpty() ? shownName + u"\nEnter a valid domain."_s : shownName;
    QCOMPARE(renderedToolTip(records->index(aRow, DNSRecordTableModel::DomainColumn).data(Qt::ToolTipRole)), domainTip);
    const QString txtValue = u"\"v="_s + shownText + u'"';
    QCOMPARE(records->index(txtRow, DNSRecordTableModel::ValueColumn).data().toString(), txtValue);
    QCOMPARE(renderedToolTip(records->index(txtRow, DNSRecordTableModel::ValueColumn).data(Qt::ToolTipRole)), txtValue);

    QCOMPARE(records->index(oddRow, DNSRecordTableModel::TypeColumn).data().toString(), u"A&B\\u202E"_s);
    QMenu* oddMenu = page->buildContextMenu(dnsTable(f)->visualRect(records->index(oddRow, 0)).center());
    QCOMPARE(oddMenu->findChild<QAction*>(u"dnsContextEditAction"_s)->text(), u"Edit A&&B\\u202E Record…"_s);
    delete oddMenu;

    // The DNS editor: the site as a read-only label, the domain as it is stored.
    const QRect aRect = dnsTable(f)->visualRect(records->index(aRow, 0));
    QTest::mouseClick(dnsTable(f)->viewport(), Qt::LeftButton, {}, aRect.center());
    QTRY_COMPARE(page->selectedID(), std::optional<QString>(aID));
    f.action("dnsEditAction")->trigger();
    QTRY_VERIFY(page->editor());
    auto* siteLabel = page->editor()->findChild<QLabel*>(u"dnsEditorSite"_s);
    QCOMPARE(siteLabel->text(), shownName);
    QCOMPARE(siteLabel->textFormat(), Qt::PlainText);
    QCOMPARE(page->editor()->findChild<QLineEdit*>(u"dnsEditorDomain"_s)->text(), name);
    page->editor()->reject();
    QTRY_VERIFY(!page->editor());

    // The DNS delete confirmation, then the activity of the deletion.
    QMenu* menu = page->buildContextMenu(aRect.center());
    QAction* remove = menu->findChild<QAction*>(u"dnsContextDeleteAction"_s);
    QVERIFY(remove);
    remove->trigger();
    QTRY_VERIFY(page->deleteConfirmation());
    verifyPlain(page->deleteConfirmation(), u"Delete "_s + shownName + u'?',
                u"Devices using this gateway for DNS may no longer resolve this domain."_s);
    QTest::mouseClick(page->deleteConfirmation()->findChild<QPushButton*>(u"dnsConfirmDeleteButton"_s), Qt::LeftButton);
    QTRY_COMPARE(unifi->activity().size(), unifiEntries + 1);
    delete menu;
    QCOMPARE(gateway.policies(site).size(), 2);

    // The DNS alert.
    unifi->setError(u"Could not reach "_s + name);
    QTRY_VERIFY(page->errorAlert());
    verifyPlain(page->errorAlert(), u"UniFi Request Failed"_s, u"Could not reach "_s + shownText);
    page->errorAlert()->accept();
    QTRY_VERIFY(unifi->error().isEmpty());

    f.clickDestination(Destination::activity);
    QCOMPARE(activity->rowCount(), proxyEntries + unifiEntries + 2);
    QCOMPARE(activity->index(0, ActivityTableModel::ActionColumn).data().toString(), u"DNS record deleted"_s);
    QCOMPARE(activity->index(0, ActivityTableModel::HostColumn).data().toString(), shownName);

    // What is shown changed nothing that is stored.
    QCOMPARE(f.storeHost(hostID)->domainNames, QStringList{ name });
    QCOMPARE(f.storeHost(hostID)->forwardHost, name + u".lan"_s);
    QCOMPARE(unifi->sites().first().name, name);
    QCOMPARE(unifi->activity().first().detail, name);
}

void OutsideTextTest::failedRestoreShowsWhereTheUserIs_data()
{
    QTest::addColumn<bool>("bySidebar");
    QTest::newRow("opened from the sidebar") << true;
    QTest::newRow("opened from the status area") << false;
}

void OutsideTextTest::failedRestoreShowsWhereTheUserIs()
{
    QFETCH(bool, bySidebar);
    // A saved UniFi login that cannot be read, with markup and a control character in it for good measure.
    QCOMPARE(failureOf(CredentialStore::saveData(QString(CredentialStore::unifiAccount), "<b>\x1b[2J")), QString());
    qunsetenv("XCODE_RUNNING_FOR_PREVIEWS");

    WindowFixture f;
    QVERIFY(f.exposed);
    UniFiStore* unifi = f.window->unifiStore();
    QTRY_VERIFY(!unifi->error().isEmpty());
    const QString error = unifi->error();
    QVERIFY2(error.startsWith(u"Could not restore the UniFi connection. "_s), qPrintable(error));
    QCOMPARE(f.window->destination(), std::optional<Destination>(Destination::hosts));

    // The user is on the host page: the DNS row carries the warning, the status area the message.
    const QModelIndex dnsRow = sidebarDNS(f);
    QCOMPARE(dnsRow.data(SidebarModel::AlertRole).toString(), error);
    QCOMPARE(renderedToolTip(dnsRow.data(Qt::ToolTipRole)), error);
    QCOMPARE(dnsRow.data(Qt::AccessibleTextRole).toString(), u"DNS Records, request failed"_s);
    auto* statusBar = f.child<QStatusBar>(u"statusBar"_s);
    QVERIFY(statusBar->isVisible());
    auto* message = f.child<QLabel>(u"windowStatusMessage"_s);
    QCOMPARE(message->text(), error);
    QCOMPARE(message->textFormat(), Qt::PlainText);
    // The DNS page, not yet opened, has shown nothing; the proxy side has nothing to say.
    QVERIFY(!dnsPage(f)->errorAlert());
    QVERIFY(!f.proxy()->errorAlert());

    // Elsewhere too, until the page is opened.
    f.clickDestination(Destination::overview);
    QVERIFY(statusBar->isVisible());
    QCOMPARE(sidebarDNS(f).data(SidebarModel::AlertRole).toString(), error);

    if (bySidebar)
        f.clickDestination(Destination::dns);
    else
        QTest::mouseClick(f.child<QPushButton>(u"windowStatusShowButton"_s), Qt::LeftButton);
    QCOMPARE(f.window->destination(), std::optional<Destination>(Destination::dns));
    // The page shows the alert as it always did; the warning gives way to it.
    QTRY_VERIFY(dnsPage(f)->errorAlert() && dnsPage(f)->errorAlert()->isVisible());
    QCOMPARE(dnsPage(f)->errorAlert()->informativeText(), error);
    QVERIFY(!statusBar->isVisible());
    QCOMPARE(sidebarDNS(f).data(SidebarModel::AlertRole).toString(), QString());

    QTest::mouseClick(dnsPage(f)->errorAlert()->findChild<QPushButton*>(u"dnsErrorOKButton"_s), Qt::LeftButton);
    QTRY_VERIFY(unifi->error().isEmpty());
    f.clickDestination(Destination::hosts);
    QVERIFY(!statusBar->isVisible());
    QCOMPARE(sidebarDNS(f).data(SidebarModel::AlertRole).toString(), QString());
    QCOMPARE(sidebarDNS(f).data(Qt::AccessibleTextRole).toString(), u"DNS Records"_s);
}

QTEST_MAIN(OutsideTextTest)
#include "tst_outsidetext.moc"
