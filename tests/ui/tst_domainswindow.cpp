// The Domains page and its actions driven through the real window against the fake proxy manager and the fake
// gateway: creating the records of two hosts in one step, pointing a record to the proxy, deleting a left-over
// one, a failure in the middle of a run, all four demo and connected combinations, the host inspector's DNS
// group and the new-host editor's DNS option.

#include "domains/domainactionrunner.h"
#include "domains/domainspage.h"
#include "domains/domainstore.h"
#include "domains/proxyaddresssource.h"
#include "fakegateway.h"
#include "fakeproxymanager.h"
#include "proxy/hosteditor.h"
#include "proxy/hostinspector.h"
#include "taskresult.h"
#include "unifi/unifistore.h"
#include "widgets/displaytext.h"
#include "widgets/errorlabel.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>

using namespace norvane;
using namespace norvane::test;
using norvane::test::failureOf;
using norvane::test::FakeGateway;
using norvane::test::FakeProxyManager;

namespace {

// Describes an enabled A record as the fake gateway keeps it. Its TTL of 3600 differs from the
// 14400 in expectedARecord(), so a request body shows whether a record was changed or made anew.
QJsonObject aPolicy(const QString& domain, const QString& address)
{
    return QJsonObject{ { QStringLiteral("type"), QStringLiteral("A_RECORD") },
                        { QStringLiteral("enabled"), true },
                        { QStringLiteral("domain"), domain },
                        { QStringLiteral("ipv4Address"), address },
                        { QStringLiteral("ttlSeconds"), 3600 } };
}

// The window with both sides connected, or either of them left on its demo workspace.
struct Fixture
{
    // Starts both fake servers, fills them and connects the chosen sides. A failed check in a
    // constructor only returns from it, so "ready" is set last and stays false after a failure; a
    // test has to check it before going on.
    explicit Fixture(bool proxyConnected = true, bool gatewayConnected = true)
    {
        QVERIFY(npm.start());
        QVERIFY(gateway.start());
        site = gateway.addSite(QStringLiteral("Home"));
        for (const auto& [id, name, enabled] :
             { std::tuple{ 1, "photos.home.arpa", true }, std::tuple{ 2, "git.home.arpa", true },
               std::tuple{ 3, "nas.home.arpa", true }, std::tuple{ 4, "media.home.arpa", true } })
            npm.addHost(makeHost(id, { QLatin1StringView(name) }, QStringLiteral("10.0.0.%1").arg(id), 8080, enabled));
        nasPolicy = gateway.addPolicy(site, aPolicy(QStringLiteral("nas.home.arpa"), QStringLiteral("192.168.1.30")));
        mediaPolicy
            = gateway.addPolicy(site, aPolicy(QStringLiteral("media.home.arpa"), QStringLiteral("192.168.1.31")));
        oldPolicy = gateway.addPolicy(site, aPolicy(QStringLiteral("old.home.arpa"), QStringLiteral("192.168.1.2")));
        // failureOf() is compared with an empty string, which stands for success, so a failed
        // connection shows its message in the test output.
        if (proxyConnected)
            QCOMPARE(failureOf(f.store()->connect(npm.baseURL(), QStringLiteral("admin@example.com"),
                                                  QStringLiteral("changeme"), false)),
                     QString());
        if (gatewayConnected)
            QCOMPARE(failureOf(unifi()->connect(gateway.baseURL(), gateway.apiKey(), true, false)), QString());
        // Connecting sends requests of its own. They are dropped here, so a test can count just
        // what its own actions send.
        gateway.clearRequests();
        ready = f.exposed;
    }

    UniFiStore* unifi() const { return f.window->unifiStore(); }
    DomainsPage* page() const { return f.window->domainsPage(); }
    QTableView* table() const { return f.child<QTableView>(QStringLiteral("domainTable")); }
    DomainActionRunner* runner() const { return page()->runner(); }

    // Goes through the sidebar like the user and confirms the switch. As in the other helpers, a
    // failed check leaves just the helper: the failure is recorded, but the calling test runs on.
    void show()
    {
        f.clickDestination(Destination::domains);
        QCOMPARE(f.window->destination(), Destination::domains);
    }

    // Typed into the page's header, as the user does.
    void setProxyAddress(const QString& ipv4, const QString& ipv6 = QString())
    {
        // Both fields are rewritten on each call, so leaving out the IPv6 argument empties that
        // field.
        for (const auto& [name, text] : { std::pair{ "proxyIPv4Field", ipv4 }, std::pair{ "proxyIPv6Field", ipv6 } }) {
            auto* field = f.child<QLineEdit>(QLatin1StringView(name));
            field->setFocus();
            // The field may already show an address, such as the default one. Selecting it and
            // pressing Backspace replaces it, and also clears the field when there is nothing to
            // type.
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClicks(field, text);
            // Return follows each field, so the IPv4 address is entered before the IPv6 field is
            // touched.
            QTest::keyClick(field, Qt::Key_Return);
        }
    }

    // Looks for the exact text shown in the first column and returns -1 if it is not there. It
    // reads the table's model as filtered and sorted, so a row that is filtered out counts as
    // absent, and a row number is good only until the next change.
    int rowOf(const QString& domain) const
    {
        const QAbstractItemModel* model = table()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data().toString() == domain)
                return row;
        }
        return -1;
    }
    // The "(no row)" text keeps a missing row apart from an empty cell: old.home.arpa has a row
    // whose Proxy Host cell is empty.
    QString cell(const QString& domain, int column) const
    {
        const int row = rowOf(domain);
        return row < 0 ? QStringLiteral("(no row)") : table()->model()->index(row, column).data().toString();
    }
    QString status(const QString& domain) const { return cell(domain, 3); }

    // The first click has no modifier and so replaces an earlier selection; the following ones
    // hold Ctrl and add to it. Rows are looked up by name, so the order of the list need not match
    // the order of the table.
    void select(const QStringList& domains)
    {
        for (qsizetype i = 0; i < domains.size(); ++i) {
            const int row = rowOf(domains[i]);
            QVERIFY2(row >= 0, qPrintable(domains[i]));
            const QRect rect = table()->visualRect(table()->model()->index(row, 0));
            QTest::mouseClick(table()->viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                              rect.center());
        }
    }

    // Presses the page's button in the window's toolbar.
    void press(const char* actionName)
    {
        QAction* action = f.action(actionName);
        QVERIFY(action);
        // A click on a disabled button does nothing, and the test would then fail later with a
        // less telling message.
        QVERIFY2(action->isEnabled(), actionName);
        // The real button is clicked instead of triggering the action, so the test also covers the
        // action being shown in the toolbar.
        QWidget* button = f.child<QToolBar>(QStringLiteral("mainToolbar"))->widgetForAction(action);
        QVERIFY2(button, actionName);
        // The toolbar lays out the page's group when it next gets to it.
        QTRY_VERIFY2(button->isVisible(), actionName);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    QMessageBox* confirmation() const { return runner()->confirmation(); }
    // The question is waited for, because it need not be open yet when press() returns. Callers
    // that check its text do so before this, since the click answers it.
    void confirm()
    {
        QTRY_VERIFY(confirmation());
        QTest::mouseClick(confirmation()->findChild<QPushButton*>(QStringLiteral("domainsConfirmButton")),
                          Qt::LeftButton);
    }

    // Keeps the order in which the gateway lists its requests, so tests can check a sequence by
    // index.
    QList<RecordedRequest> requests(const QByteArray& method) const
    {
        QList<RecordedRequest> found;
        for (const auto& request : gateway.requests()) {
            if (request.method == method)
                found.append(request);
        }
        return found;
    }
    // The path for creating a record on the seeded site. Changing or deleting one uses this path
    // with a slash and the policy id added.
    QByteArray policiesPath() const
    {
        return QByteArray(FakeGateway::apiPrefix) + "sites/" + site.toUtf8() + "/dns/policies";
    }

    // Members are destroyed in reverse order, so the window, declared after the servers, goes
    // before the servers it talks to.
    FakeProxyManager npm;
    FakeGateway gateway;
    QString site;
    QString nasPolicy;
    QString mediaPolicy;
    QString oldPolicy;
    WindowFixture f;
    // Becomes true only at the end of the constructor, and then only if the window was exposed.
    bool ready = false;
};

// A body that is not a JSON object gives an empty object, which fails the comparisons made with
// it.
QJsonObject bodyOf(const RecordedRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

QJsonObject expectedARecord(const char* domain)
{
    return QJsonObject{ { QStringLiteral("type"), QStringLiteral("A_RECORD") },
                        { QStringLiteral("domain"), QLatin1StringView(domain) },
                        { QStringLiteral("enabled"), true },
                        { QStringLiteral("ttlSeconds"), 14400 },
                        { QStringLiteral("ipv4Address"), QStringLiteral("192.168.1.2") } };
}

} // namespace

// Each test gets a fresh Fixture, acts through the page, the host inspector or the host editor,
// and then checks two ends: what the window shows and which requests the fake gateway received.
// The shared keychain is emptied in between.
class TestDomainsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Set once, before the first window is built, so that it holds for the whole run.
        qputenv("XCODE_RUNNING_FOR_PREVIEWS", "1");
        CredentialStore::setBackend(m_keychain);
    }
    void cleanupTestCase() { CredentialStore::setBackend(nullptr); }
    // Also runs before each data row, so the four demo and connected combinations do not see each
    // other's credentials.
    void init() { m_keychain->clear(); }

    void pageListsBothServicesWithTheBadge();
    void createsTheRecordsOfTwoHostsInOneStep();
    void pointsARecordToTheProxy();
    void deletesALeftOverRecord();
    void aFailureInTheMiddleIsSummarisedAndTheOthersStand();
    void proxyAddressIsCheckedInTheHeader();
    void searchFilterAndSort();
    void everyCombinationOfDemoAndConnected_data();
    void everyCombinationOfDemoAndConnected();
    void inspectorShowsEachNameAndItsFix();
    void newHostEditorCreatesTheRecords();
    void newHostEditorReportsARecordThatFailed();
    void unicodeNamesAreOneRowAndGoInACE();
    void newHostEditorSendsTheACEForm();

private:
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();
};

void TestDomainsWindow::pageListsBothServicesWithTheBadge()
{
    Fixture x;
    QVERIFY(x.ready);
    auto* sidebar = x.f.window->findChild<SidebarModel*>();
    QCOMPARE(sidebar->index(0).data().toString(), QStringLiteral("Home Network"));
    QCOMPARE(sidebar->index(1).data().toString(), QStringLiteral("Domains"));
    x.show();
    QCOMPARE(x.f.window->windowTitle(), QStringLiteral("Domains \u2014 127.0.0.1"));
    QCOMPARE(x.f.searchField()->placeholderText(), QStringLiteral("Search Domains"));
    // The server's address is an IP literal: it is the proxy's address until the user says otherwise.
    QCOMPARE(x.f.child<QLineEdit>(QStringLiteral("proxyIPv4Field"))->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(x.f.text("proxyAddressOrigin"), QStringLiteral("From the server's address"));
    // The typed address replaces the default one, and the origin text must change with it. The
    // statuses checked below depend on it, because they compare records with the proxy's address.
    x.setProxyAddress(QStringLiteral("192.168.1.2"));
    QCOMPARE(x.f.text("proxyAddressOrigin"), QStringLiteral("Entered by you"));

    const QStringList headers{ QStringLiteral("Domain"), QStringLiteral("Proxy Host"), QStringLiteral("DNS Record"),
                               QStringLiteral("Status") };
    for (int column = 0; column < headers.size(); ++column)
        QCOMPARE(x.table()->model()->headerData(column, Qt::Horizontal).toString(), headers[column]);
    // Four hosts and three records make five rows, not seven: the records for nas and media share
    // the rows of their hosts, and old.home.arpa has a row of its own.
    QCOMPARE(x.table()->model()->rowCount(), 5);
    QCOMPARE(x.status(QStringLiteral("photos.home.arpa")), QStringLiteral("No DNS Record"));
    QCOMPARE(x.cell(QStringLiteral("photos.home.arpa"), 1), QStringLiteral("10.0.0.1:8080"));
    QCOMPARE(x.status(QStringLiteral("nas.home.arpa")), QStringLiteral("Points Elsewhere"));
    QCOMPARE(x.cell(QStringLiteral("nas.home.arpa"), 2), QStringLiteral("A 192.168.1.30"));
    QCOMPARE(x.status(QStringLiteral("old.home.arpa")), QStringLiteral("No Proxy Host"));
    QCOMPARE(x.cell(QStringLiteral("old.home.arpa"), 1), QString());
    QCOMPARE(x.f.text("domainCount"), QStringLiteral("5 domains"));
    QCOMPARE(x.f.text("domainFooterStatus"), QStringLiteral("DNS records of Home on 127.0.0.1"));
    // None of the five domains is published yet, so the badge counts them all. Once
    // photos.home.arpa is published below, it drops to 4 although the row stays.
    QCOMPARE(sidebar->indexOf(Destination::domains).data(SidebarModel::BadgeRole).toInt(), 5);

    // Live: a record made on the DNS side publishes its host here, and the badge follows.
    DNSRecord record;
    record.id = QStringLiteral("x");
    record.type = QStringLiteral("A_RECORD");
    record.enabled = true;
    record.domain = QStringLiteral("photos.home.arpa");
    record.ipv4Address = QStringLiteral("192.168.1.2");
    record.ttlSeconds = 3600;
    // Saved through the UniFi store and not through the Domains page, so the row and the badge can
    // change only by following the store. The record holds the proxy's address, which makes the
    // host count as published.
    QCOMPARE(failureOf(x.unifi()->save(record, true)), QString());
    QCOMPARE(x.status(QStringLiteral("photos.home.arpa")), QStringLiteral("Published"));
    QCOMPARE(sidebar->indexOf(Destination::domains).data(SidebarModel::BadgeRole).toInt(), 4);
}

void TestDomainsWindow::createsTheRecordsOfTwoHostsInOneStep()
{
    Fixture x;
    QVERIFY(x.ready);
    x.show();
    x.setProxyAddress(QStringLiteral("192.168.1.2"));
    x.select({ QStringLiteral("photos.home.arpa"), QStringLiteral("git.home.arpa") });
    QCOMPARE(x.page()->selectedKeys().size(), 2);
    // Neither host has a record yet, so there is nothing to point or to delete.
    QVERIFY(!x.f.action("domainsPointAction")->isEnabled());
    QVERIFY(!x.f.action("domainsDeleteAction")->isEnabled());
    x.press("domainsCreateAction");

    QTRY_VERIFY(x.confirmation());
    QCOMPARE(x.confirmation()->text(), QStringLiteral("Create DNS records on Home?"));
    const QString listed = x.confirmation()->informativeText();
    QVERIFY2(listed.contains(QStringLiteral("photos.home.arpa: new record A 192.168.1.2")), qPrintable(listed));
    QVERIFY2(listed.contains(QStringLiteral("git.home.arpa: new record A 192.168.1.2")), qPrintable(listed));
    // The question alone must not send a request.
    QVERIFY(x.gateway.requests().isEmpty());
    x.confirm();

    QTRY_COMPARE(x.status(QStringLiteral("git.home.arpa")), QStringLiteral("Published"));
    QCOMPARE(x.status(QStringLiteral("photos.home.arpa")), QStringLiteral("Published"));
    const QList<RecordedRequest> posts = x.requests("POST");
    // The total equals the number of POSTs, so the run sends nothing else, such as a reload of the
    // list.
    QCOMPARE(x.gateway.requests().size(), 2);
    QCOMPARE(posts.size(), 2);
    QCOMPARE(posts[0].path(), QString::fromUtf8(x.policiesPath()));
    QCOMPARE(posts[1].path(), QString::fromUtf8(x.policiesPath()));
    // Collects the names in a set, since the order of the two requests does not matter here.
    QSet<QString> domains;
    for (const RecordedRequest& post : posts) {
        const QJsonObject body = bodyOf(post);
        const QString domain = body.value(QLatin1StringView("domain")).toString();
        domains.insert(domain);
        // The expected body is built from the name found in the request, so this checks the other
        // fields. The set comparison after the loop makes sure that the names are the right ones.
        QCOMPARE(body, expectedARecord(domain.toUtf8().constData()));
    }
    QCOMPARE(domains, (QSet<QString>{ QStringLiteral("photos.home.arpa"), QStringLiteral("git.home.arpa") }));
    // With no failure there is no summary to dismiss; the footer alone reports the result.
    QVERIFY(!x.runner()->summary());
    QTRY_VERIFY(!x.runner()->progressSheet());
    QCOMPARE(x.f.text("domainFooterStatus"), QStringLiteral("2 of 2 DNS changes made"));
    // Through the store: its activity log has both.
    QCOMPARE(x.unifi()->activity().size(), 3); // "Connected to UniFi" and the two records
}

void TestDomainsWindow::pointsARecordToTheProxy()
{
    Fixture x;
    QVERIFY(x.ready);
    x.show();
    x.setProxyAddress(QStringLiteral("192.168.1.2"));
    x.select({ QStringLiteral("nas.home.arpa") });
    // The domain already has a record, so creating is not offered, only pointing it to the proxy.
    QVERIFY(!x.f.action("domainsCreateAction")->isEnabled());
    x.press("domainsPointAction");
    QTRY_VERIFY(x.confirmation());
    QCOMPARE(x.confirmation()->text(), QStringLiteral("Point DNS records to the proxy?"));
    QVERIFY(x.confirmation()->informativeText().contains(
        QStringLiteral("nas.home.arpa: A 192.168.1.30 \u2192 A 192.168.1.2")));
    x.confirm();

    QTRY_COMPARE(x.status(QStringLiteral("nas.home.arpa")), QStringLiteral("Published"));
    // A single PUT to the existing policy's path shows that the record is changed in place, not
    // deleted and created again.
    QCOMPARE(x.gateway.requests().size(), 1);
    const RecordedRequest put = x.gateway.requests().first();
    QCOMPARE(put.method, QByteArray("PUT"));
    QCOMPARE(put.path(), QString::fromUtf8(x.policiesPath() + '/' + x.nasPolicy.toUtf8()));
    QCOMPARE(bodyOf(put).value(QLatin1StringView("ipv4Address")).toString(), QStringLiteral("192.168.1.2"));
    QCOMPARE(bodyOf(put).value(QLatin1StringView("domain")).toString(), QStringLiteral("nas.home.arpa"));
    // The record keeps its own TTL of 3600; a newly created one would have 14400.
    QCOMPARE(bodyOf(put).value(QLatin1StringView("ttlSeconds")).toInt(), 3600);
}

void TestDomainsWindow::deletesALeftOverRecord()
{
    Fixture x;
    QVERIFY(x.ready);
    x.show();
    x.setProxyAddress(QStringLiteral("192.168.1.2"));
    x.select({ QStringLiteral("old.home.arpa") });
    x.press("domainsDeleteAction");
    QTRY_VERIFY(x.confirmation());
    QCOMPARE(x.confirmation()->text(), QStringLiteral("Delete DNS records on Home?"));
    QVERIFY(x.confirmation()->informativeText().contains(QStringLiteral("old.home.arpa: delete A 192.168.1.2")));
    // Cancel changes nothing; the action asks again.
    QTest::mouseClick(x.confirmation()->findChild<QPushButton*>(QStringLiteral("domainsCancelButton")), Qt::LeftButton);
    QTRY_VERIFY(!x.confirmation());
    // The row is still selected after the cancel, so the same action can be pressed again without
    // another select().
    QVERIFY(x.gateway.requests().isEmpty());
    x.press("domainsDeleteAction");
    x.confirm();

    // With its record gone, the name is known to neither side, so the whole row disappears instead
    // of changing its status.
    QTRY_COMPARE(x.rowOf(QStringLiteral("old.home.arpa")), -1);
    QCOMPARE(x.gateway.requests().size(), 1);
    QCOMPARE(x.gateway.requests().first().method, QByteArray("DELETE"));
    QCOMPARE(x.gateway.requests().first().path(), QString::fromUtf8(x.policiesPath() + '/' + x.oldPolicy.toUtf8()));
    // Three policies were seeded and one was deleted.
    QCOMPARE(x.gateway.policies(x.site).size(), 2);
    // The selected row went with the record, so the action has nothing left to work on.
    QVERIFY(!x.f.action("domainsDeleteAction")->isEnabled());
}

void TestDomainsWindow::aFailureInTheMiddleIsSummarisedAndTheOthersStand()
{
    Fixture x;
    QVERIFY(x.ready);
    // A third host with a record that points elsewhere, so the run has one change before the
    // refused one and one after it.
    const QString lab
        = x.gateway.addPolicy(x.site, aPolicy(QStringLiteral("lab.home.arpa"), QStringLiteral("10.0.9.9")));
    x.npm.addHost(makeHost(5, { QStringLiteral("lab.home.arpa") }, QStringLiteral("10.0.0.5"), 8080));
    // Both servers were changed behind the window's back, after it had connected. Each side has to
    // be loaded again before the page can list lab.home.arpa, and the requests this causes are
    // then cleared so that they are not counted.
    QCoro::waitFor(x.f.store()->refresh());
    QCoro::waitFor(x.unifi()->loadSite(x.site));
    x.gateway.clearRequests();
    x.show();
    x.setProxyAddress(QStringLiteral("192.168.1.2"));

    // media.home.arpa comes between the two others in the run; the gateway refuses it.
    CannedResponse refusal;
    refusal.status = 500;
    refusal.body = R"({"statusCode":500,"statusName":"INTERNAL_SERVER_ERROR","message":"Policy store is locked"})";
    // The refusal applies to PUT on this one policy, so the requests for the two other records get
    // their normal answers.
    x.gateway.setResponse("PUT", x.policiesPath() + '/' + x.mediaPolicy.toUtf8(), refusal);
    // In the order of the names media lies between lab and nas, and it is also the middle one in
    // this list.
    x.select({ QStringLiteral("nas.home.arpa"), QStringLiteral("media.home.arpa"), QStringLiteral("lab.home.arpa") });
    x.press("domainsPointAction");
    x.confirm();

    QTRY_VERIFY(x.runner()->summary());
    QMessageBox* summary = x.runner()->summary();
    QCOMPARE(summary->text(), QStringLiteral("Not every DNS change was made"));
    const QString text = summary->informativeText();
    QVERIFY2(text.contains(QStringLiteral("Made: 2 of 3.")), qPrintable(text));
    // Names only the domain that failed; the next check makes sure that a change which worked is
    // not listed.
    QVERIFY2(text.contains(QStringLiteral("Failed:\nmedia.home.arpa: UniFi returned HTTP 500.")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("nas.home.arpa")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("The changes that were made stay.")));
    // Three PUTs for three records: the run goes on after the refusal and does not try the refused
    // one again.
    QCOMPARE(x.requests("PUT").size(), 3);
    QCOMPARE(x.requests("PUT")[1].path(), QString::fromUtf8(x.policiesPath() + '/' + x.mediaPolicy.toUtf8()));
    // Nothing done is undone, and the failure is not left behind in the DNS page's alert.
    QCOMPARE(x.status(QStringLiteral("nas.home.arpa")), QStringLiteral("Published"));
    QCOMPARE(x.status(QStringLiteral("lab.home.arpa")), QStringLiteral("Published"));
    QCOMPARE(x.status(QStringLiteral("media.home.arpa")), QStringLiteral("Points Elsewhere"));
    QCOMPARE(x.unifi()->error(), QString());
    QTest::mouseClick(summary->findChild<QPushButton*>(QStringLiteral("domainsSummaryOKButton")), Qt::LeftButton);
    QTRY_VERIFY(!x.runner()->summary());
    // Once the summary is closed, the footer still tells how the run ended.
    QCOMPARE(x.f.text("domainFooterStatus"), QStringLiteral("2 of 3 DNS changes made"));
    // The id is not needed: lab.home.arpa is checked by its status, not by its path.
    Q_UNUSED(lab);
}

void TestDomainsWindow::proxyAddressIsCheckedInTheHeader()
{
    Fixture x;
    QVERIFY(x.ready);
    x.show();
    auto* error = x.f.child<ErrorLabel>(QStringLiteral("proxyAddressError"));
    // 256 is above 255, the highest value for a part of an IPv4 address, so the entry must be
    // refused.
    x.setProxyAddress(QStringLiteral("192.168.1.256"));
    QVERIFY(error->isVisible());
    QCOMPARE(error->text(), QStringLiteral("Enter a valid IPv4 address, such as 192.168.1.2."));
    // A refused entry is neither saved nor used: the address in force is still the one taken from
    // the server.
    QVERIFY(!x.f.settings->contains(ProxyAddressSource::settingsKey()));
    QCOMPARE(x.f.window->domainStore()->proxyAddress()->address().ipv4, QStringLiteral("127.0.0.1"));

    // A valid entry takes the error away and is saved in the settings.
    x.setProxyAddress(QStringLiteral("192.168.1.2"), QStringLiteral("fd00::2"));
    QVERIFY(!error->isVisible());
    QVERIFY(x.f.settings->contains(ProxyAddressSource::settingsKey()));
    // An AAAA record goes with every A record once an IPv6 address is set.
    x.select({ QStringLiteral("git.home.arpa") });
    x.press("domainsCreateAction");
    QTRY_VERIFY(x.confirmation());
    QVERIFY(x.confirmation()->informativeText().contains(QStringLiteral("git.home.arpa: new record AAAA fd00::2")));
    // Cancelled, because the text of the question was all that had to be checked.
    QTest::mouseClick(x.confirmation()->findChild<QPushButton*>(QStringLiteral("domainsCancelButton")), Qt::LeftButton);
    QTRY_VERIFY(!x.confirmation());

    auto* useDefault = x.f.child<QPushButton>(QStringLiteral("proxyAddressDefaultButton"));
    QVERIFY(useDefault->isVisible());
    // Going back to the default removes the saved entry as well as changing the field, so the
    // server's address applies again.
    QTest::mouseClick(useDefault, Qt::LeftButton);
    QCOMPARE(x.f.child<QLineEdit>(QStringLiteral("proxyIPv4Field"))->text(), QStringLiteral("127.0.0.1"));
    QVERIFY(!x.f.settings->contains(ProxyAddressSource::settingsKey()));
}

void TestDomainsWindow::searchFilterAndSort()
{
    Fixture x;
    QVERIFY(x.ready);
    x.show();
    x.setProxyAddress(QStringLiteral("192.168.1.2"));
    // Reads the names as the table shows them, so one comparison covers both which rows are left
    // and their order.
    const auto domains = [&x] {
        QStringList names;
        for (int row = 0; row < x.table()->model()->rowCount(); ++row)
            names << x.table()->model()->index(row, 0).data().toString();
        return names;
    };
    QCOMPARE(domains(),
             (QStringList{ QStringLiteral("git.home.arpa"), QStringLiteral("media.home.arpa"),
                           QStringLiteral("nas.home.arpa"), QStringLiteral("old.home.arpa"),
                           QStringLiteral("photos.home.arpa") }));
    // Search finds the DNS Record column too.
    x.f.typeSearch(QStringLiteral("192.168.1.3"));
    QCOMPARE(x.f.window->domainSearch(), QStringLiteral("192.168.1.3"));
    QCOMPARE(domains(), (QStringList{ QStringLiteral("media.home.arpa"), QStringLiteral("nas.home.arpa") }));
    // Emptied first, so that the search does not narrow the results of the status filter below.
    x.f.typeSearch(QString());

    auto* filter = x.f.child<QComboBox>(QStringLiteral("domainStatusFilter"));
    // Picks the entry by its data, so the test does not depend on the order of the list.
    filter->setCurrentIndex(filter->findData(QStringLiteral("No Proxy Host")));
    QCOMPARE(domains(), QStringList{ QStringLiteral("old.home.arpa") });
    filter->setCurrentIndex(filter->findData(QStringLiteral("Published")));
    // No seeded domain is published, so this filter leaves no rows, and the empty state has to
    // take the table's place.
    QCOMPARE(domains(), QStringList());
    QVERIFY(x.f.child<QWidget>(QStringLiteral("domainsEmptyState"))->isVisible());
    filter->setCurrentIndex(filter->findData(QStringLiteral("All Domains")));

    // Status sorts in the order of the statuses; ties keep the domain order.
    QHeaderView* header = x.table()->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(3) + 10, header->height() / 2));
    // The statuses run from No DNS Record (git, photos) through Points Elsewhere (media, nas) to
    // No Proxy Host (old). Sorted by their text, No Proxy Host would come before Points Elsewhere.
    QCOMPARE(domains(),
             (QStringList{ QStringLiteral("git.home.arpa"), QStringLiteral("photos.home.arpa"),
                           QStringLiteral("media.home.arpa"), QStringLiteral("nas.home.arpa"),
                           QStringLiteral("old.home.arpa") }));
    QCOMPARE(header->sortIndicatorSection(), 3);
    // The selection is by name and stays through a re-sort.
    x.select({ QStringLiteral("nas.home.arpa") });
    // The second click on the same column reverses the order and so moves the rows while
    // nas.home.arpa is selected.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(3) + 10, header->height() / 2));
    QCOMPARE(x.page()->selectedKeys(), QStringList{ QStringLiteral("nas.home.arpa") });
    // The keys alone would not show that the table still marks the row, so its own selection is
    // checked too: exactly one row, and the same name.
    QCOMPARE(x.table()->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(x.table()->selectionModel()->selectedRows().first().data().toString(), QStringLiteral("nas.home.arpa"));
}

void TestDomainsWindow::everyCombinationOfDemoAndConnected_data()
{
    // The two columns are passed straight to the constructor of Fixture, where false leaves that
    // side on its demo workspace.
    QTest::addColumn<bool>("proxyConnected");
    QTest::addColumn<bool>("gatewayConnected");
    QTest::newRow("both demo") << false << false;
    QTest::newRow("proxy connected") << true << false;
    QTest::newRow("gateway connected") << false << true;
    QTest::newRow("both connected") << true << true;
}

void TestDomainsWindow::everyCombinationOfDemoAndConnected()
{
    QFETCH(bool, proxyConnected);
    QFETCH(bool, gatewayConnected);
    Fixture x(proxyConnected, gatewayConnected);
    QVERIFY(x.ready);
    x.show();
    const QString expectedDefault = proxyConnected ? QStringLiteral("127.0.0.1") : QStringLiteral("192.168.1.2");
    QCOMPARE(x.f.child<QLineEdit>(QStringLiteral("proxyIPv4Field"))->text(), expectedDefault);
    // Gives all four combinations the same address, so the statuses and the new record below do
    // not depend on the default.
    x.setProxyAddress(QStringLiteral("192.168.1.2"));

    // git.home.arpa is a host in the demo workspace and on the fake server alike, with no record on either side.
    QCOMPARE(x.status(QStringLiteral("git.home.arpa")), QStringLiteral("No DNS Record"));
    QCOMPARE(x.status(QStringLiteral("nas.home.arpa")),
             proxyConnected && gatewayConnected ? QStringLiteral("Points Elsewhere")
                 : proxyConnected               ? QStringLiteral("No DNS Record")
                                                : QStringLiteral("(no row)"));
    QCOMPARE(x.status(QStringLiteral("old.home.arpa")),
             gatewayConnected ? QStringLiteral("No Proxy Host") : QStringLiteral("(no row)"));
    x.select({ QStringLiteral("git.home.arpa") });
    x.press("domainsCreateAction");
    QTRY_VERIFY(x.confirmation());
    // The question names the site the records go to, which is "Default" in the demo workspace.
    QCOMPARE(x.confirmation()->text(),
             gatewayConnected ? QStringLiteral("Create DNS records on Home?")
                              : QStringLiteral("Create DNS records on Default?"));
    x.confirm();
    QTRY_COMPARE(x.status(QStringLiteral("git.home.arpa")), QStringLiteral("Published"));
    // A demo gateway must send nothing to the fake one; the change then exists in the store alone,
    // which the next check reads in both cases.
    QCOMPARE(x.requests("POST").size(), gatewayConnected ? 1 : 0);
    const bool inStore
        = std::any_of(x.unifi()->records().cbegin(), x.unifi()->records().cend(), [](const DNSRecord& r) {
              return r.domain == QStringLiteral("git.home.arpa") && r.ipv4Address == QStringLiteral("192.168.1.2");
          });
    QVERIFY(inStore);
}

void TestDomainsWindow::inspectorShowsEachNameAndItsFix()
{
    Fixture x;
    QVERIFY(x.ready);
    x.show();
    x.setProxyAddress(QStringLiteral("192.168.1.2"));
    // The host is disabled and has two names, one of them a wildcard, so one host brings up
    // several statuses in turn.
    x.npm.addHost(makeHost(6, { QStringLiteral("wiki.home.arpa"), QStringLiteral("*.wiki.home.arpa") },
                           QStringLiteral("10.0.0.6"), 8080, false));
    QCoro::waitFor(x.f.store()->refresh());

    x.f.clickDestination(Destination::hosts);
    // The server sorts a host's names, so the wildcard comes first in its row.
    x.f.clickRow(x.f.rowOfDomain(QStringLiteral("*.wiki.home.arpa")));
    auto* inspector = x.f.window->findChild<HostInspector*>();
    // The inspector shows the selected host, so the checks below have to wait until the click has
    // selected one.
    QTRY_VERIFY(x.f.window->selectedHost());
    QVERIFY(inspector->findChild<QWidget*>(QStringLiteral("inspectorDNSSection"))->isVisible());
    // Collects the texts of all labels with this object name, one for each name of the host. It
    // searches again on each call, because the rows can be replaced after a change.
    const auto texts = [inspector](const char* name) {
        QStringList values;
        for (QLabel* label : inspector->findChildren<QLabel*>(QLatin1StringView(name)))
            values << label->text();
        return values;
    };
    QCOMPARE(texts("inspectorDNSName"),
             (QStringList{ QStringLiteral("*.wiki.home.arpa"), QStringLiteral("wiki.home.arpa") }));
    QCOMPARE(texts("inspectorDNSStatus"), (QStringList{ QStringLiteral("Wildcard"), QStringLiteral("No DNS Record") }));
    QList<QPushButton*> fixes = inspector->findChildren<QPushButton*>(QStringLiteral("inspectorDNSAction"));
    // Two names but one button: the wildcard has a status and no fix.
    QCOMPARE(fixes.size(), 1);
    QCOMPARE(fixes.first()->text(), QStringLiteral("Create DNS Records"));
    // A new button has an empty geometry until the layout has run, and a click sent before that
    // could miss it.
    QTRY_VERIFY(!fixes.first()->geometry().isEmpty());
    QTest::mouseClick(fixes.first(), Qt::LeftButton);
    x.confirm();
    // Index 1 is wiki.home.arpa. value() gives an empty string when the list is too short, so
    // polling while the rows are being replaced cannot read past the end. The record now exists,
    // which leaves the disabled host as the reason for not being published.
    QTRY_COMPARE(texts("inspectorDNSStatus").value(1), QStringLiteral("Host Disabled"));
    QCOMPARE(x.requests("POST").size(), 1);
    QCOMPARE(bodyOf(x.requests("POST").first()), expectedARecord("wiki.home.arpa"));

    // The disabled host's fix is on the proxy side.
    fixes = inspector->findChildren<QPushButton*>(QStringLiteral("inspectorDNSAction"));
    QCOMPARE(fixes.size(), 1);
    QCOMPARE(fixes.first()->text(), QStringLiteral("Enable Host"));
    // The group's rows were made anew; a button is clickable once laid out.
    QTRY_VERIFY(!fixes.first()->geometry().isEmpty());
    QTest::mouseClick(fixes.first(), Qt::LeftButton);
    QTRY_COMPARE(texts("inspectorDNSStatus").value(1), QStringLiteral("Published"));
    // A published name needs no fix, so no button may be left.
    QVERIFY(inspector->findChildren<QPushButton*>(QStringLiteral("inspectorDNSAction")).isEmpty());
}

void TestDomainsWindow::newHostEditorCreatesTheRecords()
{
    Fixture x;
    QVERIFY(x.ready);
    x.show();
    x.setProxyAddress(QStringLiteral("192.168.1.2"));
    x.f.clickDestination(Destination::hosts);
    x.f.window->proxyPresenter()->newHost();
    QTRY_VERIFY(x.f.window->proxyPresenter()->hostEditor());
    HostEditor* editor = x.f.window->proxyPresenter()->hostEditor();
    auto* option = editor->findChild<QCheckBox*>(QStringLiteral("createDNSField"));
    QVERIFY(option);
    // The option is on from the start, so saving without touching it creates the records.
    QVERIFY(option->isChecked());
    QVERIFY(option->isEnabled());
    QCOMPARE(option->accessibleName(), QStringLiteral("Create DNS records on Home"));
    // One field takes both names, separated by a comma, and each of them is to get a record.
    QTest::keyClicks(editor->findChild<QLineEdit*>(QStringLiteral("domainsField")),
                     QStringLiteral("cloud.home.arpa, files.home.arpa"));
    QTest::keyClicks(editor->findChild<QLineEdit*>(QStringLiteral("forwardHostField")), QStringLiteral("10.0.0.9"));
    // A QPointer turns null when its object is deleted, so the test can wait for the editor to go
    // without using a dangling pointer.
    QPointer<HostEditor> open = editor;
    QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
    QTRY_VERIFY(!open);

    // The requests are compared by index, so the records must be created in the order the names
    // were typed.
    QCOMPARE(x.requests("POST").size(), 2);
    QCOMPARE(bodyOf(x.requests("POST")[0]), expectedARecord("cloud.home.arpa"));
    QCOMPARE(bodyOf(x.requests("POST")[1]), expectedARecord("files.home.arpa"));
    x.f.clickDestination(Destination::domains);
    QCOMPARE(x.status(QStringLiteral("cloud.home.arpa")), QStringLiteral("Published"));

    // An existing host's editor has no such option.
    x.f.window->proxyPresenter()->editHost(*x.f.storeHost(1));
    QTRY_VERIFY(x.f.window->proxyPresenter()->hostEditor());
    QVERIFY(!x.f.window->proxyPresenter()->hostEditor()->findChild<QCheckBox*>(QStringLiteral("createDNSField")));
    x.f.window->proxyPresenter()->hostEditor()->reject();
}

void TestDomainsWindow::newHostEditorReportsARecordThatFailed()
{
    Fixture x;
    QVERIFY(x.ready);
    x.show();
    x.setProxyAddress(QStringLiteral("192.168.1.2"));
    CannedResponse refusal;
    refusal.status = 500;
    refusal.body = R"({"statusCode":500,"statusName":"INTERNAL_SERVER_ERROR","message":"Policy store is locked"})";
    // Set on the path for creating records, so each new record is refused while the proxy server
    // still accepts the host.
    x.gateway.setResponse("POST", x.policiesPath(), refusal);

    x.f.window->proxyPresenter()->newHost();
    QTRY_VERIFY(x.f.window->proxyPresenter()->hostEditor());
    HostEditor* editor = x.f.window->proxyPresenter()->hostEditor();
    QTest::keyClicks(editor->findChild<QLineEdit*>(QStringLiteral("domainsField")), QStringLiteral("cloud.home.arpa"));
    QTest::keyClicks(editor->findChild<QLineEdit*>(QStringLiteral("forwardHostField")), QStringLiteral("10.0.0.9"));
    auto* save = editor->findChild<QPushButton*>(QStringLiteral("saveButton"));
    QTest::mouseClick(save, Qt::LeftButton);

    // The two steps end differently: the host is created and its record is not. The editor has to
    // stay open to say so.
    QTRY_VERIFY(editor->isCreatedWithProblems());
    QVERIFY(editor->isVisible());
    QVERIFY2(editor->error().startsWith(
                 QStringLiteral("The proxy host was created, but the DNS record for cloud.home.arpa was not: ")),
             qPrintable(editor->error()));
    // Together with the check of the beginning, this covers the whole message, from the domain
    // name to the gateway's own words.
    QVERIFY(
        editor->error().endsWith(QStringLiteral("was not: UniFi returned HTTP 500. The operation was not confirmed. "
                                                "Policy store is locked")));
    QVERIFY(x.f.child<QWidget>(QStringLiteral("editorErrorRow"))->isVisible());
    // The host stands; the sheet only closes now.
    QVERIFY(std::any_of(x.f.store()->hosts().cbegin(), x.f.store()->hosts().cend(), [](const ProxyHost& host) {
        return host.domainNames == QStringList{ QStringLiteral("cloud.home.arpa") };
    }));
    // Four seeded hosts and the new one.
    QCOMPARE(x.npm.hostObjects().size(), 5);
    QCOMPARE(save->text(), QStringLiteral("Close"));
    // The host cannot be cancelled any more, so the button is hidden, and the former save button,
    // still the same object, only closes.
    QVERIFY(!editor->findChild<QPushButton*>(QStringLiteral("cancelButton"))->isVisible());
    QPointer<HostEditor> open = editor;
    QTest::mouseClick(save, Qt::LeftButton);
    QTRY_VERIFY(!open);
    // Still five: the second click on this button must not create the host again.
    QCOMPARE(x.npm.hostObjects().size(), 5);
}

void TestDomainsWindow::unicodeNamesAreOneRowAndGoInACE()
{
    Fixture x;
    QVERIFY(x.ready);
    // The gateway holds the names in their ACE form, while the hosts below have them in Unicode.
    // The page has to see that "xn--bcher-kva" and "bücher" are the same name.
    x.gateway.addPolicy(x.site, aPolicy(QStringLiteral("xn--bcher-kva.home.arpa"), QStringLiteral("192.168.1.2")));
    const QString cafe
        = x.gateway.addPolicy(x.site, aPolicy(QStringLiteral("xn--caf-dma.home.arpa"), QStringLiteral("192.168.1.2")));
    x.npm.addHost(makeHost(5, { QStringLiteral("bücher.home.arpa") }, QStringLiteral("10.0.0.5"), 8080));
    x.npm.addHost(makeHost(6, { QStringLiteral("straße.home.arpa") }, QStringLiteral("10.0.0.6"), 8080));
    x.npm.addHost(makeHost(7, { QStringLiteral("a\u200d.home.arpa") }, QStringLiteral("10.0.0.7"), 8080));
    // The hosts and records were added after connecting, so both sides are loaded again, and the
    // requests this takes are then cleared.
    QCoro::waitFor(x.f.store()->refresh());
    QCoro::waitFor(x.unifi()->loadSite(x.site));
    x.gateway.clearRequests();
    x.show();
    x.setProxyAddress(QStringLiteral("192.168.1.2"));

    // The host and the record that serves it are one row, in Unicode; a record alone reads in Unicode too.
    const QString buecher = QStringLiteral("bücher.home.arpa");
    QCOMPARE(x.status(buecher), QStringLiteral("Published"));
    QCOMPARE(x.cell(buecher, 1), QStringLiteral("10.0.0.5:8080"));
    QCOMPARE(x.cell(buecher, 2), QStringLiteral("A 192.168.1.2"));
    // A row with the ACE name as well would mean that the host and its record had not been
    // matched.
    QCOMPARE(x.rowOf(QStringLiteral("xn--bcher-kva.home.arpa")), -1);
    QCOMPARE(x.status(QStringLiteral("café.home.arpa")), QStringLiteral("No Proxy Host"));
    x.select({ buecher });
    // The record belongs to an existing host, so it is not left over and cannot be deleted from
    // here.
    QVERIFY(!x.f.action("domainsDeleteAction")->isEnabled());
    // They sort as they read, not among the "xn--" names.
    QStringList order;
    for (int row = 0; row < x.table()->model()->rowCount(); ++row)
        order << x.table()->model()->index(row, 0).data().toString();
    // Nine rows. If the ACE names were sorted, bücher and café would come at the end under "xn--"
    // and not after the "a" entry.
    QCOMPARE(order,
             (QStringList{ displayText(QStringLiteral("a\u200d.home.arpa")), buecher, QStringLiteral("café.home.arpa"),
                           QStringLiteral("git.home.arpa"), QStringLiteral("media.home.arpa"),
                           QStringLiteral("nas.home.arpa"), QStringLiteral("old.home.arpa"),
                           QStringLiteral("photos.home.arpa"), QStringLiteral("straße.home.arpa") }));

    // The records of a Unicode host go in ACE; the confirmation reads the name as the host has it.
    x.select({ QStringLiteral("straße.home.arpa") });
    x.press("domainsCreateAction");
    QTRY_VERIFY(x.confirmation());
    QVERIFY2(x.confirmation()->informativeText().contains(QStringLiteral("straße.home.arpa: new record A 192.168.1.2")),
             qPrintable(x.confirmation()->informativeText()));
    x.confirm();
    QTRY_COMPARE(x.status(QStringLiteral("straße.home.arpa")), QStringLiteral("Published"));
    QCOMPARE(x.requests("POST").size(), 1);
    // The "ß" is kept in the ACE form. Turning it into "ss" would give a different name,
    // strasse.home.arpa, which needs no "xn--" at all.
    QCOMPARE(bodyOf(x.requests("POST").first()), expectedARecord("xn--strae-oqa.home.arpa"));
    // The run has to be finished before the next selection and action start another one.
    QTRY_VERIFY(!x.runner()->progressSheet());
    QVERIFY(!x.runner()->summary());

    // A left-over record with an ACE name goes; the host's own record stays.
    x.select({ QStringLiteral("café.home.arpa") });
    x.press("domainsDeleteAction");
    QTRY_VERIFY(x.confirmation());
    QVERIFY(x.confirmation()->informativeText().contains(QStringLiteral("café.home.arpa: delete A 192.168.1.2")));
    x.confirm();
    QTRY_COMPARE(x.rowOf(QStringLiteral("café.home.arpa")), -1);
    QCOMPARE(x.requests("DELETE").size(), 1);
    // The path ends in the id kept for the café record, which shows that the Unicode row led back
    // to the right policy.
    QCOMPARE(x.requests("DELETE").first().path(), QString::fromUtf8(x.policiesPath() + '/' + cafe.toUtf8()));
    QCOMPARE(x.status(buecher), QStringLiteral("Published"));
    QTRY_VERIFY(!x.runner()->progressSheet());

    // A name IDNA refuses has no ACE form: no record is sent, and the summary says why. The table shows the
    // joiner written out.
    const QString joined = displayText(QStringLiteral("a\u200d.home.arpa"));
    QCOMPARE(joined, QStringLiteral("a\\u200D.home.arpa"));
    // Earlier steps of this test sent a POST, which would spoil the check that none is sent now.
    x.gateway.clearRequests();
    // Rows are found by the text they show, so the escaped form is used here and not the name with
    // the joiner in it.
    x.select({ joined });
    x.press("domainsCreateAction");
    x.confirm();
    QTRY_VERIFY(x.runner()->summary());
    const QString text = x.runner()->summary()->informativeText();
    QVERIFY2(text.contains(QStringLiteral("Enter a valid domain.")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Made: 0 of 1.")), qPrintable(text));
    QVERIFY(x.requests("POST").isEmpty());
    // The host stays listed as before, since the failed attempt changed nothing.
    QCOMPARE(x.status(joined), QStringLiteral("No DNS Record"));
}

void TestDomainsWindow::newHostEditorSendsTheACEForm()
{
    Fixture x;
    QVERIFY(x.ready);
    x.show();
    x.setProxyAddress(QStringLiteral("192.168.1.2"));
    x.f.clickDestination(Destination::hosts);
    x.f.window->proxyPresenter()->newHost();
    QTRY_VERIFY(x.f.window->proxyPresenter()->hostEditor());
    HostEditor* editor = x.f.window->proxyPresenter()->hostEditor();
    // The option must be on before saving, or no record would be requested at all.
    QVERIFY(editor->findChild<QCheckBox*>(QStringLiteral("createDNSField"))->isChecked());
    // QTest types Latin-1 only; the names are pasted.
    editor->findChild<QLineEdit*>(QStringLiteral("domainsField"))
        ->insert(QStringLiteral("日本語.home.arpa, Bücher.home.arpa"));
    QTest::keyClicks(editor->findChild<QLineEdit*>(QStringLiteral("forwardHostField")), QStringLiteral("10.0.0.9"));
    QPointer<HostEditor> open = editor;
    QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
    QTRY_VERIFY(!open);

    // The proxy manager has the names as typed (and sorts them); the gateway gets their ACE form.
    QVERIFY(std::any_of(x.f.store()->hosts().cbegin(), x.f.store()->hosts().cend(), [](const ProxyHost& host) {
        return host.domainNames
            == QStringList{ QStringLiteral("Bücher.home.arpa"), QStringLiteral("日本語.home.arpa") };
    }));
    // The requests follow the order of typing, with 日本語 first, although the host's own list is
    // sorted the other way round.
    QCOMPARE(x.requests("POST").size(), 2);
    QCOMPARE(bodyOf(x.requests("POST")[0]), expectedARecord("xn--wgv71a119e.home.arpa"));
    // The capital B does not survive: the ACE form is that of "bücher", while the host keeps the
    // name as typed.
    QCOMPARE(bodyOf(x.requests("POST")[1]), expectedARecord("xn--bcher-kva.home.arpa"));
    x.f.clickDestination(Destination::domains);
    QCOMPARE(x.status(QStringLiteral("日本語.home.arpa")), QStringLiteral("Published"));
    // The page finds the record by its ACE name but shows the host's spelling, capital letter
    // included, and adds no second row for the ACE form.
    QCOMPARE(x.status(QStringLiteral("Bücher.home.arpa")), QStringLiteral("Published"));
    QCOMPARE(x.rowOf(QStringLiteral("xn--bcher-kva.home.arpa")), -1);
}

// Each test program has a main() of its own, made here. The moc output must follow the class,
// because the class is declared in this source file and not in a header.
QTEST_MAIN(TestDomainsWindow)
#include "tst_domainswindow.moc"
