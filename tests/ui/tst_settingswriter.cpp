// Every way the window and its stores write to the settings goes through one writer: on a settings file that
// could not be read, the first write keeps a copy of the file beside it, byte for byte as it was found, before
// writing over it; the user is told where the copy is wherever that write's errors are shown, and told when a
// change cannot be written at all.

#include "dns/dnsrecordtablemodel.h"
#include "dns/unifidnsview.h"
#include "domains/domainstore.h"
#include "domains/proxyaddresssource.h"
#include "mainwindow.h"
#include "proxy/proxyhost.h"
#include "proxy/proxystore.h"
#include "taskresult.h"
#include "unifi/unifistore.h"
#include "windowfixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <QtTest>
#include <functional>

using namespace norvane;
using namespace norvane::test;
using namespace Qt::StringLiterals;

namespace {

// Bytes no settings file holds: every value from 0 to 255, over and over.
QByteArray noise()
{
    // Starts at 13 for i = 0, then 252, 235 and so on. Since 7919 is odd, the products pass
    // through all 256 remainders before repeating, so 4096 bytes hold each value exactly 16 times.
    QByteArray bytes;
    for (int i = 0; i < 4096; ++i)
        bytes += char((i * 7919 + 13) % 256);
    return bytes;
}

// A file that cannot be opened gives the same empty array as an empty file, so a comparison with
// the noise fails in both cases.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Which store's error() has to carry the message about the kept copy after the write of a row.
enum class Told
{
    proxy,
    gateway,
    // A write at the close: the window is gone by then.
    nobody,
};

using Write = std::function<void(MainWindow*)>;

// Moves the window to the DNS page before it returns that table's header, so a row that calls this
// also changes the current destination.
QHeaderView* dnsHeader(MainWindow* window)
{
    window->setDestination(Destination::dns);
    return window->dnsPage()->findChild<QTableView*>(u"dnsRecordTable"_s)->horizontalHeader();
}

} // namespace

// QTest columns and QFETCH carry their values by metatype. The macro specialises a template of
// Qt's, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Write)
Q_DECLARE_METATYPE(Told)

class TestSettingsWriter : public QObject
{
    Q_OBJECT

    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("XCODE_RUNNING_FOR_PREVIEWS", "1");
        // Every window of this program shares the one in-memory keychain; the test object holds it
        // too, until cleanupTestCase() takes it out of use.
        CredentialStore::setBackend(m_keychain);
    }
    void cleanupTestCase() { CredentialStore::setBackend(nullptr); }

    // The key of each row must be one that its own write produces, because the test looks it up in
    // the rewritten file.
    void theUnreadableFileIsKeptBeforeTheFirstWrite_data()
    {
        QTest::addColumn<Write>("write");
        QTest::addColumn<bool>("closes"); // the write happens when the window closes
        QTest::addColumn<Told>("told");
        QTest::addColumn<QString>("key"); // what the write put in the file

        QTest::newRow("a store's demo write") << Write([](MainWindow* window) {
            ProxyStore* store = window->proxyStore();
            NORVANE_AWAIT(store->toggle(store->hosts().at(0)));
        }) << false << Told::proxy << u"demoHosts"_s;
        QTest::newRow("the proxy address") << Write([](MainWindow* window) {
            window->domainStore()->proxyAddress()->setUserAddress(u"192.168.1.2"_s, QString());
        }) << false << Told::proxy << ProxyAddressSource::settingsKey();
        QTest::newRow("column widths") << Write([](MainWindow* window) {
            QHeaderView* header = dnsHeader(window);
            // Relative to the present width, so the section really changes size whatever width the
            // window gave it.
            header->resizeSection(DNSRecordTableModel::DomainColumn,
                                  header->sectionSize(DNSRecordTableModel::DomainColumn) + 40);
        }) << false << Told::gateway << u"columns/dns"_s;
        QTest::newRow("sort keys") << Write([](MainWindow* window) {
            QHeaderView* header = dnsHeader(window);
            // Ten pixels into the section and at half its height: a press on the section's edge
            // would start a resize instead of a click on the column.
            QTest::mouseClick(
                header->viewport(), Qt::LeftButton, {},
                QPoint(header->sectionViewportPosition(DNSRecordTableModel::ValueColumn) + 10, header->height() / 2));
        }) << false << Told::gateway
                                   << u"sorting/dns"_s;
        QTest::newRow("a view-state flag")
            << Write([](MainWindow* window) { window->findChild<QAction*>(u"sidebarAction"_s)->trigger(); }) << true
            << Told::nobody << MainWindow::sidebarShownKey();
        // The size differs from the 1180x720 the test gives every window, so there is a new
        // geometry to save.
        QTest::newRow("the window state") << Write([](MainWindow* window) { window->resize(1240, 760); }) << true
                                          << Told::nobody << MainWindow::geometryKey();
    }
    // Each row starts from a file of noise, does one write and then compares three things: the
    // copy beside the file, the file itself and the error shown. Rows that write at the close
    // first prove that nothing was touched until then.
    void theUnreadableFileIsKeptBeforeTheFirstWrite()
    {
        QFETCH(Write, write);
        QFETCH(bool, closes);
        QFETCH(Told, told);
        QFETCH(QString, key);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"settings.ini"_s);
        const QByteArray contents = noise();
        {
            // The inner scope closes the file, which flushes the noise to disk before QSettings
            // opens the same path.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(contents), contents.size());
        }
        // Lists the folder afresh at each call, so the same lambda serves before and after the
        // write.
        const auto copies
            = [&dir] { return QDir(dir.path()).entryList({ u"settings.ini.unreadable-*"_s }, QDir::Files); };

        // Declared before the window, so that it is destroyed after it even when a failed check
        // returns early; the window holds a pointer to it.
        QSettings settings(path, QSettings::IniFormat);
        auto window = std::make_unique<MainWindow>(&settings);
        window->resize(1180, 720);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Making and showing the window must not write by itself, or the copy found below could
        // not be put down to the row's write.
        QCOMPARE(fileBytes(path), contents);

        write(window.get());
        if (closes) {
            QCOMPARE(fileBytes(path), contents); // kept until the close
            QVERIFY(copies().isEmpty());
            QVERIFY(window->close());
        }

        QCOMPARE(copies().size(), 1);
        const QString copy = dir.filePath(copies().first());
        QCOMPARE(fileBytes(copy), contents);
        // Raw bytes are compared because QSettings objects on one path share their state within a
        // process; only the bytes show that the change reached the disk.
        QVERIFY(fileBytes(path) != contents);
        QVERIFY(QSettings(path, QSettings::IniFormat).contains(key));
        const QString message = u"The settings file could not be read; a copy was kept in %1."_s.arg(copy);
        // Rows told to nobody take neither branch. Their window is closed, but the object still
        // exists and is used again below.
        if (told == Told::proxy)
            QCOMPARE(window->proxyStore()->error(), message);
        else if (told == Told::gateway)
            QCOMPARE(window->unifiStore()->error(), message);

        // The file reads again: the next write keeps no second copy.
        window->resize(1200, 740);
        window->saveViewState();
        QCOMPARE(copies().size(), 1);
        // The window goes first, so whatever it writes at its end is in the file before the file
        // is read again.
        window.reset();
        QSettings reread(path, QSettings::IniFormat);
        QCOMPARE(reread.status(), QSettings::NoError);
        QVERIFY(reread.contains(MainWindow::geometryKey()));
    }

    // A settings path that is a folder: no one, root included, can write the file.
    void aChangeThatCannotBeWrittenIsSaidToBeLost_data()
    {
        QTest::addColumn<Write>("write");

        QTest::newRow("a store's demo write") << Write([](MainWindow* window) {
            ProxyStore* store = window->proxyStore();
            NORVANE_AWAIT(store->toggle(store->hosts().at(0)));
            // The change must hold in memory although it cannot be saved: the first host is now
            // the opposite of the first example.
            QCOMPARE(store->hosts().at(0).enabled, !ProxyHost::examples().at(0).enabled);
        });
        QTest::newRow("the proxy address") << Write([](MainWindow* window) {
            ProxyAddressSource* address = window->domainStore()->proxyAddress();
            address->setUserAddress(u"192.168.1.2"_s, QString());
            QCOMPARE(address->address().ipv4, u"192.168.1.2"_s);
        });
    }
    void aChangeThatCannotBeWrittenIsSaidToBeLost()
    {
        QFETCH(Write, write);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"settings.ini"_s);
        QVERIFY(QDir().mkdir(path));
        QSettings settings(path, QSettings::IniFormat);
        auto window = std::make_unique<MainWindow>(&settings);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // No error before the write, so the message checked afterwards can only come from it.
        QVERIFY(window->proxyStore()->error().isEmpty());

        write(window.get());
        // A QCOMPARE that fails inside the row's lambda returns from the lambda only, so the
        // failure has to be noticed here to stop the test.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(window->proxyStore()->error(),
                 u"The change could not be written to the settings file; it will be lost when Norvane quits."_s);
        QVERIFY(QFileInfo(path).isDir());
        // The failed write must leave nothing behind either, neither a copy nor a half-written
        // file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }
};

QTEST_MAIN(TestSettingsWriter)
#include "tst_settingswriter.moc"
