// A server with 100,000 hosts, compressed as real servers send their lists, through the real window: the
// connect shows them all, the search finds one among them, the headers sort them and a refresh replaces them.

#include "common/collation.h"
#include "fakeproxymanager.h"
#include "hostlists.h"
#include "proxy/hosttablemodel.h"
#include "windowfixture.h"

#include <QtTest>

using namespace norvane;
using namespace norvane::test;

class LargeHostListTest : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();

    // A list this long is taken into the table once its rows have been built away from the window's thread.
    static bool rowsBuilt(const WindowFixture& f)
    {
        const auto* sorted = qobject_cast<const QAbstractProxyModel*>(f.table()->model());
        const auto* hosts = qobject_cast<const HostTableModel*>(sorted ? sorted->sourceModel() : nullptr);
        return hosts && !hosts->isBuilding();
    }

    static QString firstDomain(const WindowFixture& f) { return f.table()->model()->index(0, 0).data().toString(); }

    // The first listed row whose text in a column collates before the row above it, or -1: a list this
    // long is ranked in pieces on several threads, and every piece must land in one order.
    static int firstOutOfOrder(const WindowFixture& f, int column)
    {
        const QAbstractItemModel* model = f.table()->model();
        QString previous;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString text = model->index(row, column).data().toString();
            if (row > 0 && localizedStandardCompare(previous, text) > 0)
                return row;
            previous = text;
        }
        return -1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qunsetenv("XCODE_RUNNING_FOR_PREVIEWS");
        CredentialStore::setBackend(m_keychain);
    }
    void cleanupTestCase() { CredentialStore::setBackend(nullptr); }

    void hundredThousandHosts()
    {
        const int count = 100000;
        FakeProxyManager fake;
        QVERIFY(fake.start());
        fake.setCompressing(true);
        fake.setResponse("GET", QStringLiteral("nginx/proxy-hosts"), CannedResponse{ 200, hostList215(count) });
        WindowFixture f;
        QVERIFY(f.exposed);

        f.connectBySheet(fake.baseURL(), QStringLiteral("admin@example.com"), QStringLiteral("changeme"));
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(!f.store()->isDemo(), 60000);
        QTRY_VERIFY(!f.proxy()->connectionSheet());
        QVERIFY(f.store()->error().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(rowsBuilt(f), 60000);
        QCOMPARE(f.table()->model()->rowCount(), count);
        QCOMPARE(f.text("hostCount"), QStringLiteral("100000 hosts"));
        QCOMPARE(firstDomain(f), QStringLiteral("svc-1.lab.example.net"));

        // The search finds the one host among them.
        f.typeSearch(QStringLiteral("svc-77777."));
        QCOMPARE(f.domains(), QStringList{ QStringLiteral("svc-77777.lab.example.net") });
        f.typeSearch(QString());
        QCOMPARE(f.table()->model()->rowCount(), count);

        // Sorted by domain, numbers in order, then the other way round; by destination.
        f.clickHeader(0);
        QCOMPARE(firstDomain(f), QStringLiteral("svc-100000.lab.example.net"));
        f.clickHeader(0);
        QCOMPARE(firstDomain(f), QStringLiteral("svc-1.lab.example.net"));
        QCOMPARE(firstOutOfOrder(f, 0), -1);
        f.clickHeader(1);
        QCOMPARE(f.table()->model()->index(0, 1).data().toString(), QStringLiteral("192.168.1.0:8000"));
        QCOMPARE(firstOutOfOrder(f, 1), -1);

        // A refresh replaces them: the first is gone, one more at the end.
        fake.setResponse("GET", QStringLiteral("nginx/proxy-hosts"), CannedResponse{ 200, hostList215(count, 2) });
        f.action("refreshAction")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!f.store()->isBusy(), 60000);
        QVERIFY(f.store()->error().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(rowsBuilt(f), 60000);
        QCOMPARE(f.table()->model()->rowCount(), count);
        f.typeSearch(QStringLiteral("svc-100001."));
        QCOMPARE(f.domains(), QStringList{ QStringLiteral("svc-100001.lab.example.net") });
        f.typeSearch(QStringLiteral("svc-1.lab"));
        QCOMPARE(f.domains(), QStringList());
    }
};

QTEST_MAIN(LargeHostListTest)
#include "tst_largehostlist.moc"
