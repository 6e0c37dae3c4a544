// Every text the window and the proxy screens show reaches Qt's translation functions: under a translation
// that marks each text it is asked for, no text of the window, its pages, tables, menus, sheets and alerts
// shows unmarked. Without a translation the texts are the English ones.

#include "activitytablemodel.h"
#include "dns/unifidnsview.h"
#include "proxy/certificateexpiry.h"
#include "proxy/certificatetable.h"
#include "proxy/certificatetablemodel.h"
#include "proxy/connectionsheet.h"
#include "proxy/customcertificatesheet.h"
#include "proxy/hosteditor.h"
#include "proxy/letsencryptsheet.h"
#include "translations.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QMenuBar>
#include <QMessageBox>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QTranslator>
#include <QtTest>

using namespace norvane;
using namespace norvane::test;
using namespace Qt::StringLiterals;

namespace {

// A translation that marks every text it is asked for.
class MarkingTranslator : public QTranslator
{
public:
    // Qt passes the context, the source text, a disambiguation and a count; only the source is
    // used, so the same text gets the same mark wherever it is asked for. QCoreApplication puts
    // the number in place of %n after this returns, inside the brackets.
    QString translate(const char*, const char* source, const char*, int) const override
    {
        // For example "Disabled" comes back as "[Disabled]". A text that never goes through
        // translate() stays bare, which is what marked() looks for.
        return u'[' + QString::fromUtf8(source) + u']';
    }
    // A translator with no loaded catalogue reports itself as empty, and installTranslator()
    // returns false for an empty one, which would fail the check in init().
    bool isEmpty() const override { return false; }
};

// Blank text passes, since separators and unset tool tips have nothing to translate. Only the two
// ends are compared, so a value inserted into a translated pattern passes, as in "[Delete
// alpha.home.arpa?]", while "[Delete] alpha.home.arpa" fails.
bool marked(const QString& text)
{
    return text.trimmed().isEmpty() || (text.startsWith(u'[') && text.endsWith(u']'));
}

// Widgets whose text is data (a host's values, a server's name, what the user typed), and the DNS page,
// which has tests of its own.
bool skipped(const QWidget* widget, const QStringList& dataWidgets)
{
    // The walk starts at the widget itself and goes up through its parents, so naming a container
    // in dataWidgets leaves out everything inside it as well.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (dataWidgets.contains(w->objectName()) || qobject_cast<const UniFiDNSView*>(w))
            return true;
    }
    return false;
}

// Returns one entry for each bare text, made of the owner's object name, the kind of text and the
// text itself. An empty list means success; the tests join the list and compare it with an empty
// string, so a failure prints the offending texts.
QStringList unmarkedTexts(QWidget* root, const QStringList& dataWidgets = {})
{
    QStringList texts;
    const auto check = [&texts](const QObject* owner, const char* what, const QString& text) {
        if (!marked(text))
            texts << owner->objectName() + u' ' + QLatin1StringView(what) + u": " + text;
    };
    // findChildren() searches the whole tree, hidden widgets included, but does not return root,
    // which is therefore added by hand for its own title and tips.
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : std::as_const(widgets)) {
        if (skipped(widget, dataWidgets))
            continue;
        // A title is checked only on a top-level widget, since a child widget's title is not shown
        // by the window system.
        if (widget->isWindow())
            check(widget, "title", widget->windowTitle());
        check(widget, "accessible name", widget->accessibleName());
        check(widget, "accessible description", widget->accessibleDescription());
        check(widget, "tool tip", widget->toolTip());
        if (auto* label = qobject_cast<QLabel*>(widget))
            check(label, "text", label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            check(button, "text", button->text());
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            check(edit, "placeholder", edit->placeholderText());
        // Every item is checked, not just the current one, so a bare choice is found without
        // opening the list.
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            for (int i = 0; i < combo->count(); ++i)
                check(combo, "item", combo->itemText(i));
        }
        // Only the column titles are read. The cells hold the model's data, which is not expected
        // to be marked. The table must already have a model here.
        if (auto* table = qobject_cast<QTableView*>(widget)) {
            for (int section = 0; section < table->model()->columnCount(); ++section)
                check(table, "column", table->model()->headerData(section, Qt::Horizontal).toString());
        }
        // These are the actions added to the widget itself. A QMenu is a widget too, so the
        // commands of menus below root are reached through the same loop.
        for (QAction* action : widget->actions()) {
            check(action, "action", action->text());
            // An action without a tool tip of its own returns one made from its text, so this
            // passes for it when the text is marked.
            check(action, "action tip", action->toolTip());
        }
    }
    return texts;
}

QList<ProxyHost> sampleHosts()
{
    // The tests rely on these two: id 1, alpha, is the host they edit and delete, and beta is the
    // one the "Disabled" filter must find.
    return { makeHost(1, { u"alpha.home.arpa"_s }, u"10.0.0.1"_s, 8080, true, 1),
             makeHost(2, { u"beta.home.arpa"_s }, u"10.0.0.2"_s, 3000, false) };
}

// The inspector's and the overview's values that come from the host or the server, not from the screens.
const QStringList dataValues{ u"inspectorDomain"_s,      u"inspectorID"_s,          u"inspectorForwardHost"_s,
                              u"inspectorPort"_s,        u"inspectorScheme"_s,      u"overviewName"_s,
                              u"overviewURL"_s,          u"overviewProxyHosts"_s,   u"overviewEnabledHosts"_s,
                              u"overviewHostsWithSSL"_s, u"overviewCertificates"_s, u"overviewRedirectionHosts"_s,
                              u"overviewStreams"_s,      u"overviewDeadHosts"_s,    u"overviewAccessLists"_s,
                              u"kindInspectorTitle"_s,   u"kindInspectorDetails"_s, u"inspectorDNSName"_s,
                              u"overviewOfflineHosts"_s, u"inspectorNginxError"_s,  u"overviewExpiringCertificates"_s };

} // namespace

// Each test builds its window after init() has installed the marking translator, so the texts are
// asked for under it. The tests that expect real wording remove the translator first and only then
// build their window.
class TranslationsTest : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();
    // Qt keeps only a pointer to an installed translator, so it has to live as long as the
    // installation; as a member it outlasts every init() and cleanup() pair.
    MarkingTranslator m_translator;

private Q_SLOTS:
    void initTestCase()
    {
        // Set once, before any fixture builds a window, so that all windows of the run see the
        // same environment.
        qputenv("XCODE_RUNNING_FOR_PREVIEWS", "1");
        CredentialStore::setBackend(m_keychain);
    }
    void cleanupTestCase() { CredentialStore::setBackend(nullptr); }
    // Runs before each test and each data row. Qt asks the most recently installed translator
    // first, so this one wins even when an earlier row has left the application's own translation
    // installed.
    void init() { QVERIFY(QCoreApplication::installTranslator(&m_translator)); }
    // Also runs after a failed check. Removing a translator that the test has already removed does
    // nothing.
    void cleanup() { QCoreApplication::removeTranslator(&m_translator); }

    void everyTextOfTheWindowIsTranslated()
    {
        WindowFixture f(sampleHosts());
        QVERIFY(f.exposed);
        // Selected before the pages are walked, so that their texts are checked with a host
        // chosen.
        f.window->setSelectedID(2);
        // The search field counts as data here, as it holds what the user types.
        const QStringList data = dataValues + QStringList{ u"searchField"_s };
        // The DNS page is passed over because unmarkedTexts() skips everything under UniFiDNSView
        // anyway.
        for (Destination destination : Destinations::allCases) {
            if (destination == Destination::dns)
                continue;
            // The whole window is walked again for each destination, since texts may change with
            // the page shown.
            f.window->setDestination(destination);
            QCOMPARE(unmarkedTexts(f.window.get(), data).join(u"; "), QString());
        }
        // The sidebar's rows and section headers.
        auto* sidebar = f.window->findChild<SidebarModel*>();
        // These texts live in a model, and unmarkedTexts() reads only the headers of table views,
        // so the rows are read one by one.
        for (int row = 0; row < sidebar->rowCount(); ++row)
            QVERIFY2(marked(sidebar->index(row, 0).data().toString()),
                     qPrintable(sidebar->index(row, 0).data().toString()));
        // The menus and their commands.
        for (QAction* menu : f.window->menuBar()->actions()) {
            QVERIFY2(marked(menu->text()), qPrintable(menu->text()));
            // Each entry of the menu bar must open a menu, as its commands are read without a null
            // check. Separators have blank text and pass.
            for (QAction* action : menu->menu()->actions())
                QVERIFY2(marked(action->text()), qPrintable(action->text()));
        }
        // The row menu.
        QMenu* rowMenu = f.hostList()->openContextMenu(f.table()->visualRect(f.table()->model()->index(0, 0)).center());
        // The menu was asked for at the centre of the first row's first cell; the pointer is
        // checked before its actions are read.
        QVERIFY(rowMenu);
        for (QAction* action : rowMenu->actions())
            QVERIFY2(marked(action->text()), qPrintable(action->text()));
        // An open popup takes mouse and keyboard input, so it is closed before the search text is
        // typed.
        rowMenu->close();
        // The count and sync texts and the empty table's placeholder.
        f.typeSearch(u"nothing matches this"_s);
        // Neither sample host matches the search, so the list is empty and its placeholder texts
        // are part of this walk.
        QCOMPARE(unmarkedTexts(f.hostList(), data).join(u"; "), QString());
    }

    // Each sheet goes through the same steps: open it, wait until the accessor returns it, check
    // its texts, reject it and wait until the accessor returns null. Without the last wait a later
    // step could still be handed the old sheet.
    void everyTextOfTheSheetsAndAlertsIsTranslated()
    {
        WindowFixture f(sampleHosts());
        QVERIFY(f.exposed);
        // What the user types, and the server's certificates and access lists by name.
        const QStringList fields{ u"domainsField"_s, u"forwardHostField"_s, u"portField"_s, u"certificateField"_s,
                                  u"accessListField"_s };

        f.proxy()->newHost();
        QTRY_VERIFY(f.proxy()->hostEditor());
        QCOMPARE(unmarkedTexts(f.proxy()->hostEditor(), fields).join(u"; "), QString());
        f.proxy()->hostEditor()->reject();
        QTRY_VERIFY(!f.proxy()->hostEditor());

        f.proxy()->editHost(*f.storeHost(1));
        QTRY_VERIFY(f.proxy()->hostEditor());
        // The certificate picker lists the server's certificates by name after its translated "None".
        auto* certificates = f.proxy()->hostEditor()->findChild<QComboBox*>(u"certificateField"_s);
        // The picker is among the skipped fields because its other items are names from the
        // server, so its one fixed item is compared here by hand. The same goes for the access
        // lists below.
        QCOMPARE(certificates->itemText(0), u"[None]"_s);
        auto* accessLists = f.proxy()->hostEditor()->findChild<QComboBox*>(u"accessListField"_s);
        QCOMPARE(accessLists->itemText(0), u"[Publicly Accessible]"_s);
        QCOMPARE(unmarkedTexts(f.proxy()->hostEditor(), fields).join(u"; "), QString());
        f.proxy()->hostEditor()->reject();
        QTRY_VERIFY(!f.proxy()->hostEditor());

        f.proxy()->openConnection();
        QTRY_VERIFY(f.proxy()->connectionSheet());
        // Only the address field is left out, since its content belongs to the user's server.
        QCOMPARE(unmarkedTexts(f.proxy()->connectionSheet(), { u"serverURLField"_s }).join(u"; "), QString());
        f.proxy()->connectionSheet()->reject();
        QTRY_VERIFY(!f.proxy()->connectionSheet());

        f.proxy()->askToDeleteHost(*f.storeHost(1));
        QTRY_VERIFY(f.proxy()->deleteConfirmation());
        // The host's name stands inside the brackets, which is where an argument put into a
        // translated pattern ends up. A text glued together from pieces would leave it outside.
        QCOMPARE(f.proxy()->deleteConfirmation()->text(), u"[Delete alpha.home.arpa?]"_s);
        // No widget is left out, so the buttons of the message box must be marked as well.
        QCOMPARE(unmarkedTexts(f.proxy()->deleteConfirmation()).join(u"; "), QString());
        f.proxy()->deleteConfirmation()->reject();
        QTRY_VERIFY(!f.proxy()->deleteConfirmation());

        // The alert's message is the store's error, not a text of the window.
        f.store()->setError(u"[a message]"_s);
        // The message given to the store already has brackets and passes marked(), so only the
        // alert's own texts can fail the check that follows.
        QTRY_VERIFY(f.proxy()->errorAlert());
        QCOMPARE(unmarkedTexts(f.proxy()->errorAlert()).join(u"; "), QString());
    }

    void everyTextOfTheCertificateSheetsIsTranslated()
    {
        WindowFixture f(sampleHosts());
        QVERIFY(f.exposed);
        f.window->setDestination(Destination::certificates);
        auto* page = f.window->certificatePage();
        page->requestCertificate();
        QTRY_VERIFY(page->letsEncryptSheet());
        // Ticked before the walk, so that the sheet is checked in the state it has with this
        // option on.
        page->letsEncryptSheet()->findChild<QCheckBox*>(u"dnsChallengeField"_s)->setChecked(true);
        QCOMPARE(unmarkedTexts(page->letsEncryptSheet(), { u"certificateDomainsField"_s }).join(u"; "), QString());
        page->letsEncryptSheet()->reject();
        QTRY_VERIFY(!page->letsEncryptSheet());

        page->uploadCertificate();
        QTRY_VERIFY(page->customSheet());
        QCOMPARE(unmarkedTexts(page->customSheet()).join(u"; "), QString());
        page->customSheet()->reject();
        QTRY_VERIFY(!page->customSheet());

        // The question is about the selected certificate, so a row must be selected first, and the
        // table must have at least one.
        page->table()->selectRow(0);
        page->askToDeleteSelected();
        QTRY_VERIFY(page->deleteConfirmation());
        QCOMPARE(unmarkedTexts(page->deleteConfirmation()).join(u"; "), QString());
        page->deleteConfirmation()->reject();

        // The editor's other tabs.
        f.proxy()->editHost(*f.storeHost(1));
        QTRY_VERIFY(f.proxy()->hostEditor());
        auto* tabs = f.proxy()->hostEditor()->findChild<QTabWidget*>(u"editorTabs"_s);
        for (int i = 0; i < tabs->count(); ++i) {
            // Tab titles are not among the texts unmarkedTexts() reads, so they are checked here.
            // Each tab is then made current before the editor is walked.
            QVERIFY2(marked(tabs->tabText(i)), qPrintable(tabs->tabText(i)));
            tabs->setCurrentIndex(i);
            QCOMPARE(unmarkedTexts(f.proxy()->hostEditor(),
                                   { u"domainsField"_s, u"forwardHostField"_s, u"portField"_s, u"certificateField"_s,
                                     u"accessListField"_s })
                         .join(u"; "),
                     QString());
        }
        f.proxy()->hostEditor()->reject();
    }

    void withoutATranslationTheTextsAreTheEnglishOnes()
    {
        // Removed before the window is built, so that its texts are the plain source texts from
        // the start.
        QCoreApplication::removeTranslator(&m_translator);
        WindowFixture f(sampleHosts());
        QVERIFY(f.exposed);
        QCOMPARE(f.window->windowTitle(), u"Proxy Hosts \u2014 Demo Server"_s);
        // With two hosts the plural reads right as it stands; the singular is covered by the
        // counts test below, with the application's translation installed.
        QCOMPARE(f.text("hostCount"), u"2 hosts"_s);
        QCOMPARE(ProxyPresenter::deleteTitle(std::nullopt), u"Delete host?"_s);
        auto* filter = f.child<QComboBox>(u"statusFilter"_s);
        QCOMPARE(filter->itemText(0), u"All Hosts"_s);
        // The item's data, not its label, carries the filter value, and it must be the same in
        // every language.
        QCOMPARE(filter->itemData(2).toString(), HostStatusFilter::disabled());
    }

    // Zero takes the plural and one the singular. Eleven is there because a rule that looked only
    // at the last digit would give "11 host".
    void countsReadInTheSingularAndThePlural_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("hosts");
        QTest::addColumn<QString>("records");
        QTest::newRow("none") << 0 << u"0 hosts"_s << u"0 records"_s;
        QTest::newRow("one") << 1 << u"1 host"_s << u"1 record"_s;
        QTest::newRow("two") << 2 << u"2 hosts"_s << u"2 records"_s;
        QTest::newRow("eleven") << 11 << u"11 hosts"_s << u"11 records"_s;
    }

    void countsReadInTheSingularAndThePlural()
    {
        QFETCH(int, count);
        QFETCH(QString, hosts);
        QFETCH(QString, records);
        // The application's own translation, as it starts.
        QCoreApplication::removeTranslator(&m_translator);
        // Called before the window is built, and once for each data row, so it has to succeed when
        // called again in the same process.
        QVERIFY(installTranslations());
        QList<ProxyHost> hostList;
        QList<DNSRecord> recordList;
        // Counting from 1 gives each host and record its own id, name and address; a count of 0
        // leaves both lists empty.
        for (int i = 1; i <= count; ++i) {
            hostList << makeHost(i, { u"h%1.home.arpa"_s.arg(i) }, u"10.0.0.%1"_s.arg(i), 80);
            DNSRecord record;
            record.id = QString::number(i);
            record.type = u"A_RECORD"_s;
            record.enabled = true;
            record.domain = u"r%1.home.arpa"_s.arg(i);
            record.ipv4Address = u"10.0.1.%1"_s.arg(i);
            recordList << record;
        }
        WindowFixture f(hostList, recordList);
        QVERIFY(f.exposed);
        QCOMPARE(f.text("hostCount"), hosts);
        // The record count is read from the DNS page, so that page is opened first.
        f.clickDestination(Destination::dns);
        QCOMPARE(f.text("dnsRecordCount"), records);
    }

    void expiryAndCertificateUsersReadInTheSingularAndThePlural_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("relative");
        // The column is declared as qint64 and QTest demands exactly that type from each value,
        // which is why the bare 3600 values below are cast.
        const qint64 day = 24 * 3600;
        QTest::newRow("expired 3 days ago") << -3 * day << u"expired 3 days ago"_s;
        QTest::newRow("expired yesterday") << -day << u"expired 1 day ago"_s;
        // One hour before noon is still the same calendar day, so this reads "today" although the
        // moment has passed. The text goes by calendar days and not by the sign of the seconds.
        QTest::newRow("expired an hour ago") << qint64(-3600) << u"expired today"_s;
        QTest::newRow("expires in an hour") << qint64(3600) << u"expires today"_s;
        QTest::newRow("tomorrow") << day << u"in 1 day"_s;
        QTest::newRow("in 12 days") << 12 * day << u"in 12 days"_s;
    }

    void expiryAndCertificateUsersReadInTheSingularAndThePlural()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, relative);
        // The application's own translation, as it starts.
        QCoreApplication::removeTranslator(&m_translator);
        QVERIFY(installTranslations());
        // Noon local time, so that the calendar days do not depend on the hour the test runs at.
        const QDateTime now = QDateTime(QDate(2026, 6, 15), QTime(12, 0)).toUTC();
        // The reference time is passed in, so the result does not depend on the clock. For the row
        // "in 12 days" the expiry lies 12 * 86400 = 1036800 seconds after it.
        const std::optional<CertificateExpiry> expiry
            = CertificateExpiry::of(now.addSecs(seconds).toString(Qt::ISODateWithMs), now);
        QVERIFY(expiry);
        QCOMPARE(expiry->relativeText(), relative);

        using User = ProxyStore::CertificateUser;
        // A single user gives a sentence in the singular without a count. Adding the second
        // switches to "These 2 use it", with the users joined by commas.
        QList<User> users{ { User::Kind::proxyHost, u"a.home.arpa"_s } };
        QCOMPARE(CertificateTable::deleteDetail(users),
                 u"a.home.arpa (proxy host) uses it. The server leaves it pointing at the deleted certificate, "
                 "Force SSL included, and nginx may then fail to load its configuration."_s);
        users << User{ User::Kind::stream, u"Port 2222"_s };
        QCOMPARE(CertificateTable::deleteDetail(users),
                 u"These 2 use it: a.home.arpa (proxy host), Port 2222 (stream). The server leaves them pointing at "
                 "the deleted certificate, Force SSL included, and nginx may then fail to load their configuration."_s);
    }

    void theStatusFilterKeepsItsValuesUnderATranslation()
    {
        WindowFixture f(sampleHosts());
        QVERIFY(f.exposed);
        auto* filter = f.child<QComboBox>(u"statusFilter"_s);
        QCOMPARE(filter->itemText(2), u"[Disabled]"_s);
        filter->setCurrentIndex(2);
        // Were the filter taken from the label, it would be "[Disabled]" here, not the value the
        // code compares with.
        QCOMPARE(f.window->filter(), u"Disabled"_s);
        QCOMPARE(f.domains(), QStringList{ u"beta.home.arpa"_s });
        // The page title is translated; the destination's identity is not.
        f.window->setDestination(Destination::certificates);
        QCOMPARE(f.window->windowTitle(), u"[%1 \u2014 %2]"_s.arg(u"[Certificates]"_s, u"[Demo Server]"_s));
        QCOMPARE(Destinations::rawValue(Destination::certificates), u"Certificates"_s);
    }
};

// Expands to main(), so this test is a program of its own. The class is declared in a .cpp file,
// so moc's output has to be included after it.
QTEST_MAIN(TranslationsTest)
#include "tst_translations.moc"
