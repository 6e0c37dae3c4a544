/*
 * Exercises the store while it runs on demo data with no server, checking hosts, activity log,
 * error text and the settings file behind them. A test opens an INI file in its own temporary
 * directory, hands the raw settings pointer to a store, awaits changes on it and compares the
 * results. Demo data is read when the store is built, so a test that needs other stored data has
 * to write it first. Settings are declared before the store using them, so that they are destroyed
 * after it. Several tests open the same path a second time to show what a later start would find.
 */
#include "proxy/nginxcollection.h"
#include "proxy/proxystore.h"
#include "proxytestsupport.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace norvane;

namespace {

// The samples carry ids 1 to 6 in order, so an index is one less than the id: sample(2) is the
// host with id 3. The result is a copy, which tests may edit freely.
ProxyHost sample(int index)
{
    return ProxyHost::examples().at(index);
}

// An enabled host with the fields a creation needs; the rest keep their defaults. Its id is a
// number the store must not adopt: the creation test expects 7 after the six samples, not 999.
ProxyHost newHost(const QString& name)
{
    ProxyHost host;
    host.id = 999; // ignored for a new host
    host.domainNames = { name };
    host.forwardHost = QStringLiteral("10.0.0.5");
    host.forwardPort = 8000;
    host.forwardScheme = QStringLiteral("http");
    host.enabled = true;
    return host;
}

// Keeps the order of the list, so comparing the ids checks the position of the hosts as well as
// which ones are left.
QList<qint64> idsOf(const QList<ProxyHost>& hosts)
{
    QList<qint64> ids;
    for (const ProxyHost& host : hosts)
        ids.append(host.id);
    return ids;
}

// The log holds its newest entry first, so expected titles are written in reverse order of the
// actions.
QStringList titlesOf(const QList<ActivityEntry>& activity)
{
    QStringList titles;
    for (const ActivityEntry& entry : activity)
        titles.append(entry.title);
    return titles;
}

} // namespace

class TestProxyStoreDemo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row, so no row sees
    // settings left by another.
    void init();
    void initialState();
    void createGivesNextId_data();
    void createGivesNextId();
    void updateReplacesInPlaceOrAppends();
    void toggleTwiceRestoresFlag();
    void toggleUnknownHostStillLogs();
    void deleteRemovesEveryDuplicate();
    void changesSurviveNewStoreButActivityDoesNot();
    void writesThroughToDisk();
    void unreadableDemoDataFallsBackToSamples_data();
    void unreadableDemoDataFallsBackToSamples();
    void readableDemoEntriesAreKept_data();
    void readableDemoEntriesAreKept();
    void storedEmptyListGivesNoHosts();
    void changesNotify();
    void refreshInDemoOnlyStampsTime();

private:
    // Gives a new settings object on the same path with each call. The caller owns it and must
    // keep it alive for as long as a store built on its pointer.
    std::unique_ptr<QSettings> openSettings() const
    {
        return std::make_unique<QSettings>(m_path, QSettings::IniFormat);
    }

    // Owns the directory on disk; assigning a new one in init() removes the previous directory
    // with its settings and any copies in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void TestProxyStoreDemo::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("settings.ini"));
}

void TestProxyStoreDemo::initialState()
{
    {
        // The inner block destroys this settings object, which writes the address out before the
        // store's own settings are opened.
        auto settings = openSettings();
        settings->setValue(QStringLiteral("serverURL"), QStringLiteral("https://npm.home.arpa/api"));
    }
    auto settings = openSettings();
    ProxyStore store(settings.get());
    QCOMPARE(store.hosts(), ProxyHost::examples());
    // The wildcard and a custom certificate about to expire.
    QCOMPARE(store.certificates().size(), 2);
    QCOMPARE(store.certificates().first().niceName, QStringLiteral("Homelab wildcard"));
    QCOMPARE(store.expiringCertificateCount(), 1);
    QVERIFY(store.activity().isEmpty());
    QVERIFY(store.isDemo());
    QVERIFY(!store.isBusy());
    QVERIFY(store.error().isEmpty());
    // A stored address is reported back but does not by itself end demo mode.
    QCOMPARE(store.baseURL(), QStringLiteral("https://npm.home.arpa/api"));
    QCOMPARE(store.serverName(), QStringLiteral("Homelab"));
    QVERIFY(!store.lastSynced().isValid());
    // Nothing is written until something changes.
    QVERIFY(!settings->contains(QStringLiteral("demoHosts")));
}

// The expected id is one above the highest id still in the list. Without sample 5 (id 6) the
// highest is 5, so 6 is given again; without sample 2 (id 3) the highest is still 6, so 7 comes
// next. An empty list starts at 1.
void TestProxyStoreDemo::createGivesNextId_data()
{
    QTest::addColumn<QList<int>>("deleteFirst"); // sample indexes deleted before the creation
    QTest::addColumn<bool>("startEmpty");
    QTest::addColumn<qint64>("expectedId");
    QTest::newRow("six samples") << QList<int>{} << false << qint64(7);
    QTest::newRow("after deleting the last sample") << QList<int>{ 5 } << false << qint64(6);
    QTest::newRow("after deleting a middle sample") << QList<int>{ 2 } << false << qint64(7);
    QTest::newRow("empty list") << QList<int>{} << true << qint64(1);
}

void TestProxyStoreDemo::createGivesNextId()
{
    QFETCH(QList<int>, deleteFirst);
    QFETCH(bool, startEmpty);
    QFETCH(qint64, expectedId);
    auto settings = openSettings();
    // Has to be stored before the store is built. An empty JSON list counts as saved data, so the
    // samples do not stand in for it.
    if (startEmpty)
        settings->setValue(QStringLiteral("demoHosts"), QByteArray("[]"));
    ProxyStore store(settings.get());
    for (int index : deleteFirst)
        NORVANE_AWAIT(store.deleteHost(sample(index)));

    NORVANE_AWAIT(store.save(newHost(QStringLiteral("wiki.home.arpa")), true));
    // A created host goes to the end of the list, where its assigned id can be read.
    QCOMPARE(store.hosts().last().id, expectedId);
    QCOMPARE(store.hosts().last().domain(), QStringLiteral("wiki.home.arpa"));
    QCOMPARE(store.activity().first().title, QStringLiteral("Proxy host created"));
    QCOMPARE(store.activity().first().detail, QStringLiteral("wiki.home.arpa"));
    QVERIFY(!store.activity().first().id.isNull());
    QVERIFY(store.activity().first().date.isValid());
    // One entry for each deletion plus one for the creation: a row that deletes one sample first
    // ends with 2.
    QCOMPARE(store.activity().size(), deleteFirst.size() + 1);
    QVERIFY(store.error().isEmpty());
}

void TestProxyStoreDemo::updateReplacesInPlaceOrAppends()
{
    auto settings = openSettings();
    ProxyStore store(settings.get());
    // The host with id 3, at index 2. An update finds the stored host by id and must leave it at
    // that index.
    ProxyHost edited = sample(2);
    edited.forwardPort = 3333;
    NORVANE_AWAIT(store.save(edited, false));
    QCOMPARE(idsOf(store.hosts()), (QList<qint64>{ 1, 2, 3, 4, 5, 6 }));
    QCOMPARE(store.hosts().at(2), edited);

    // A host no longer in the list comes back at the end, keeping its id.
    NORVANE_AWAIT(store.deleteHost(sample(0)));
    ProxyHost gone = sample(0);
    gone.forwardHost = QStringLiteral("192.168.1.99");
    NORVANE_AWAIT(store.save(gone, false));
    QCOMPARE(idsOf(store.hosts()), (QList<qint64>{ 2, 3, 4, 5, 6, 1 }));
    QCOMPARE(store.hosts().last(), gone);
    QCOMPARE(titlesOf(store.activity()),
             (QStringList{ QStringLiteral("Proxy host updated"), QStringLiteral("Proxy host deleted"),
                           QStringLiteral("Proxy host updated") }));
    QCOMPARE(store.activity().first().detail, QStringLiteral("home.home.arpa"));
}

void TestProxyStoreDemo::toggleTwiceRestoresFlag()
{
    auto settings = openSettings();
    ProxyStore store(settings.get());
    // The host is passed as the store holds it, so the flag it carries and the stored flag agree.
    // The end of this test covers the case where they differ.
    NORVANE_AWAIT(store.toggle(store.hosts().at(0)));
    QCOMPARE(store.hosts().at(0).enabled, false);
    ProxyHost expected = sample(0);
    expected.enabled = false;
    QCOMPARE(store.hosts().at(0), expected); // nothing else of the stored host changed
    NORVANE_AWAIT(store.toggle(store.hosts().at(0)));
    QCOMPARE(store.hosts().at(0), sample(0));
    QCOMPARE(titlesOf(store.activity()),
             (QStringList{ QStringLiteral("Proxy host enabled"), QStringLiteral("Proxy host disabled") }));
    QCOMPARE(store.activity().at(0).detail, QStringLiteral("home.home.arpa"));
    QVERIFY(store.activity().at(0).id != store.activity().at(1).id);
    // Two quick changes can fall within the same clock tick, so equal times are accepted; the ids
    // compared above still tell the entries apart.
    QVERIFY(store.activity().at(0).date >= store.activity().at(1).date);

    // The title follows the given host's flag; only the stored host's own flag is inverted.
    ProxyHost stale = sample(5); // disabled
    stale.enabled = true;
    // A value that must not reach the store: a toggle takes the id from the given host but leaves
    // the stored port at 8080.
    stale.forwardPort = 1;
    NORVANE_AWAIT(store.toggle(stale));
    QCOMPARE(store.activity().first().title, QStringLiteral("Proxy host disabled"));
    QCOMPARE(store.hosts().at(5).enabled, true);
    QCOMPARE(store.hosts().at(5).forwardPort, qint64(8080));
}

void TestProxyStoreDemo::toggleUnknownHostStillLogs()
{
    auto settings = openSettings();
    ProxyStore store(settings.get());
    // The host comes enabled, so the expected title is "disabled" although no stored host has id
    // 42 and the list stays as it was.
    ProxyHost unknown = newHost(QStringLiteral("ghost.home.arpa"));
    unknown.id = 42;
    NORVANE_AWAIT(store.toggle(unknown));
    QCOMPARE(store.hosts(), ProxyHost::examples());
    QCOMPARE(store.activity().size(), 1);
    QCOMPARE(store.activity().first().title, QStringLiteral("Proxy host disabled"));
    QCOMPARE(store.activity().first().detail, QStringLiteral("ghost.home.arpa"));
}

void TestProxyStoreDemo::deleteRemovesEveryDuplicate()
{
    auto settings = openSettings();
    QList<ProxyHost> stored = ProxyHost::examples();
    // Shares id 2 with the sample it was copied from and differs in its domain, which lets the log
    // show which of the two was named.
    ProxyHost twin = sample(1);
    twin.domainNames = { QStringLiteral("twin.home.arpa") };
    stored.append(twin);
    // Demo hosts are stored under property names; the snake case form is treated as unreadable by
    // the store.
    settings->setValue(QStringLiteral("demoHosts"), ProxyHost::listToJson(stored, KeyForm::PropertyNames));
    ProxyStore store(settings.get());
    QCOMPARE(store.hosts().size(), 7);
    NORVANE_AWAIT(store.deleteHost(twin));
    // Both hosts with id 2 are gone, so seven become five. The log still gets a single entry, and
    // its detail is the domain of the host passed in.
    QCOMPARE(idsOf(store.hosts()), (QList<qint64>{ 1, 3, 4, 5, 6 }));
    QCOMPARE(store.activity().size(), 1);
    QCOMPARE(store.activity().first().title, QStringLiteral("Proxy host deleted"));
    QCOMPARE(store.activity().first().detail, QStringLiteral("twin.home.arpa"));
}

void TestProxyStoreDemo::changesSurviveNewStoreButActivityDoesNot()
{
    // Declared outside the block so that it outlives the first store and its settings, whose
    // destruction ends the first session.
    QList<ProxyHost> expected;
    {
        auto settings = openSettings();
        ProxyStore store(settings.get());
        NORVANE_AWAIT(store.save(newHost(QStringLiteral("wiki.home.arpa")), true));
        NORVANE_AWAIT(store.toggle(store.hosts().at(1)));
        // By now the list holds ids 1 to 7, so index 3 is id 4, and 1, 2, 3, 5, 6 and 7 remain.
        NORVANE_AWAIT(store.deleteHost(store.hosts().at(3)));
        expected = store.hosts();
        QCOMPARE(store.activity().size(), 3);
    }
    auto settings = openSettings();
    const QByteArray raw = settings->value(QStringLiteral("demoHosts")).toByteArray();
    QCOMPARE(ProxyHost::listFromJson(raw, KeyForm::PropertyNames), expected);
    // Parsing the stored bytes and writing them compactly must give the same bytes, which shows
    // that they were saved in compact form.
    QCOMPARE(raw, QJsonDocument::fromJson(raw).toJson(QJsonDocument::Compact));
    QVERIFY(raw.contains("\"domainNames\""));
    ProxyStore next(settings.get());
    QCOMPARE(next.hosts(), expected);
    QVERIFY(next.activity().isEmpty());
    QVERIFY(next.isDemo());
}

void TestProxyStoreDemo::writesThroughToDisk()
{
    auto settings = openSettings();
    ProxyStore store(settings.get());
    // The store and its settings are still alive when the file is read below, so the change must
    // have been written by the awaited call itself and not by a destructor.
    NORVANE_AWAIT(store.save(newHost(QStringLiteral("wiki.home.arpa")), true));
    // Read the file itself, not a settings object that might share a cache with the store's.
    QFile file(m_path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray contents = file.readAll();
    QVERIFY(contents.contains("demoHosts"));
    QVERIFY(contents.contains("wiki.home.arpa"));
}

// Two outcomes are told apart. A value that is not a JSON list as a whole brings the samples back;
// a list is taken entry by entry, so unreadable hosts drop out and the result may even be empty.
// The column is a QVariant because one row stores a string list instead of bytes.
void TestProxyStoreDemo::unreadableDemoDataFallsBackToSamples_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QList<qint64>>("kept"); // empty with samples: the samples stand in
    QTest::addColumn<bool>("samples");
    const QList<qint64> none;
    QTest::newRow("not JSON") << QVariant(QByteArray("[{\"id\":1,")) << none << true;
    QTest::newRow("an object") << QVariant(QByteArray("{\"hosts\":[]}")) << none << true;
    // A list, each of whose hosts is unreadable: none is kept.
    QTest::newRow("wire keys") << QVariant(ProxyHost::listToJson(ProxyHost::examples(), KeyForm::SnakeCase)) << none
                               << false;
    QJsonObject incomplete = sample(0).toJson(KeyForm::PropertyNames);
    // One missing key is enough to make a host unreadable. Its neighbour, sample 1 with id 2, is
    // kept.
    incomplete.remove(QStringLiteral("advancedConfig"));
    QTest::newRow("one incomplete host") << QVariant(
        QJsonDocument(QJsonArray{ sample(1).toJson(KeyForm::PropertyNames), incomplete })
            .toJson(QJsonDocument::Compact))
                                         << QList<qint64>{ sample(1).id } << false;
    QTest::newRow("a list of strings") << QVariant(QStringList{ QStringLiteral("a"), QStringLiteral("b") }) << none
                                       << true;
}

void TestProxyStoreDemo::unreadableDemoDataFallsBackToSamples()
{
    QFETCH(QVariant, stored);
    QFETCH(QList<qint64>, kept);
    QFETCH(bool, samples);
    auto settings = openSettings();
    settings->setValue(QStringLiteral("demoHosts"), stored);
    // Puts the damaged value on disk before the store starts, since the copy it keeps is a copy of
    // the settings file.
    settings->sync();
    auto reopened = openSettings();
    ProxyStore store(reopened.get());
    if (samples)
        QCOMPARE(store.hosts(), ProxyHost::examples());
    else
        QCOMPARE(idsOf(store.hosts()), kept);
    // Said at start, with the copy that keeps what was lost.
    const QStringList copies = QDir(m_dir->path()).entryList({ QStringLiteral("settings.ini.unreadable-*") });
    QCOMPARE(copies.size(), 1);
    QCOMPARE(store.error(),
             QStringLiteral("Your saved demo hosts could not be read; a copy was kept in %1.")
                 .arg(m_dir->filePath(copies.first())));
    QVERIFY(store.activity().isEmpty());
}

// Two good entries around one that cannot be read, for the hosts and each other kind: the good ones are kept,
// the user is told at once where the copy is, and the first change writes what was kept, with no second copy.
void TestProxyStoreDemo::readableDemoEntriesAreKept_data()
{
    QTest::addColumn<int>("list"); // -1: the hosts, else the kind's place in kinds().all()
    QTest::addColumn<QByteArray>("samples"); // as written to the settings
    QTest::addColumn<QString>("message");
    // Filled in two steps. Here the kind's title replaces the first marker and a literal "%1" the
    // second, giving for instance "Your saved demo Streams could not be read; a copy was kept in
    // %1."; the test puts in the path once it knows it.
    const QString kind = QStringLiteral("Your saved demo %1 could not be read; a copy was kept in %2.");
    QTest::newRow("hosts") << -1 << ProxyHost::listToJson(ProxyHost::examples(), KeyForm::PropertyNames)
                           << QStringLiteral("Your saved demo hosts could not be read; a copy was kept in %1.");
    QTest::newRow("redirection hosts") << 0 << NginxCollection<RedirectionHost>::toSettings(RedirectionHost::examples())
                                       << kind.arg(QStringLiteral("Redirection Hosts"), QStringLiteral("%1"));
    QTest::newRow("streams") << 1 << NginxCollection<ProxyStream>::toSettings(ProxyStream::examples())
                             << kind.arg(QStringLiteral("Streams"), QStringLiteral("%1"));
    QTest::newRow("404 hosts") << 2 << NginxCollection<DeadHost>::toSettings(DeadHost::examples())
                               << kind.arg(QStringLiteral("404 Hosts"), QStringLiteral("%1"));
    QTest::newRow("access lists") << 3 << NginxCollection<AccessList>::toSettings(AccessList::examples())
                                  << kind.arg(QStringLiteral("Access Lists"), QStringLiteral("%1"));
}

void TestProxyStoreDemo::readableDemoEntriesAreKept()
{
    QFETCH(int, list);
    QFETCH(QByteArray, samples);
    QFETCH(QString, message);
    // Settings keys in the order of kinds().all(), because the same number picks both the key and
    // the collection. A new kind placed between these would shift both.
    static const QStringList keys{ QStringLiteral("demoRedirectionHosts"), QStringLiteral("demoStreams"),
                                   QStringLiteral("demoDeadHosts"), QStringLiteral("demoAccessLists") };
    // Two good entries (the first sample as 100 and 102) around the same with an id that is a list.
    QJsonObject good = QJsonDocument::fromJson(samples).array().first().toObject();
    QJsonArray stored;
    for (const QJsonValue& id : { QJsonValue(100), QJsonValue(QJsonArray{ 101 }), QJsonValue(102) }) {
        // Replaces the id in the one object. Appending stores the value as it is then, so the
        // three entries end up with the ids 100, [101] and 102.
        good.insert(QStringLiteral("id"), id);
        stored.append(good);
    }
    {
        auto settings = openSettings();
        settings->setValue(list < 0 ? QStringLiteral("demoHosts") : keys.at(list),
                           QJsonDocument(stored).toJson(QJsonDocument::Compact));
    }
    // Takes the file's bytes before a store has opened it; the kept copy must match them exactly,
    // unreadable entry included.
    const QByteArray before = [this] {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // Reads the ids of whichever list the row is about: hosts directly, the other kinds row by row
    // through their common base class.
    const auto idsIn = [list](ProxyStore& store) {
        QList<qint64> ids;
        if (list < 0)
            return idsOf(store.hosts());
        NginxCollectionBase* collection = store.kinds().all().at(list);
        for (qsizetype row = 0; row < collection->size(); ++row)
            ids.append(collection->valuesAt(row).value(QStringLiteral("id")).toLongLong());
        return ids;
    };

    auto settings = openSettings();
    ProxyStore store(settings.get());
    QCOMPARE(idsIn(store), (QList<qint64>{ 100, 102 }));
    const QStringList copies = QDir(m_dir->path()).entryList({ QStringLiteral("settings.ini.unreadable-*") });
    QCOMPARE(copies.size(), 1);
    const QString copy = m_dir->filePath(copies.first());
    QCOMPARE(store.error(), message.arg(copy));
    QFile kept(copy);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), before);

    // Removes the message from the start, so that the empty error checked below speaks for the
    // change alone.
    store.clearError();
    if (list < 0) {
        NORVANE_AWAIT(store.deleteHost(store.hosts().first()));
    } else {
        NginxCollectionBase* collection = store.kinds().all().at(list);
        NORVANE_AWAIT(collection->deleteValues(collection->valuesAt(0)));
    }
    QCOMPARE(store.error(), QString());
    // The same single name as before: the change has not made another copy.
    QCOMPARE(QDir(m_dir->path()).entryList({ QStringLiteral("settings.ini.unreadable-*") }), copies);
    auto next = openSettings();
    ProxyStore again(next.get());
    // Entry 100 was deleted and the unreadable one was not written back, so a new store finds 102
    // alone and has nothing to report.
    QCOMPARE(idsIn(again), QList<qint64>{ 102 });
    QCOMPARE(again.error(), QString());
}

// A list emptied by the user is not the same as one never saved: a second store on the same path
// must not bring the samples back.
void TestProxyStoreDemo::storedEmptyListGivesNoHosts()
{
    auto settings = openSettings();
    ProxyStore first(settings.get());
    for (const ProxyHost& host : ProxyHost::examples())
        NORVANE_AWAIT(first.deleteHost(host));
    QVERIFY(first.hosts().isEmpty());
    auto reopened = openSettings();
    ProxyStore second(reopened.get());
    QVERIFY(second.hosts().isEmpty());
}

void TestProxyStoreDemo::changesNotify()
{
    auto settings = openSettings();
    ProxyStore store(settings.get());
    // The spies count from the moment they are built, so they have to exist before the first
    // change. A change is expected to send one signal for the list and one for the log.
    QSignalSpy hosts(&store, &ProxyStore::hostsChanged);
    QSignalSpy activity(&store, &ProxyStore::activityChanged);
    QSignalSpy busy(&store, &ProxyStore::isBusyChanged);
    NORVANE_AWAIT(store.save(newHost(QStringLiteral("wiki.home.arpa")), true));
    QCOMPARE(hosts.size(), 1);
    QCOMPARE(activity.size(), 1);
    NORVANE_AWAIT(store.toggle(sample(0)));
    QCOMPARE(hosts.size(), 2);
    QCOMPARE(activity.size(), 2);
    NORVANE_AWAIT(store.deleteHost(sample(0)));
    QCOMPARE(hosts.size(), 3);
    QCOMPARE(activity.size(), 3);
    // Demo changes never touch the busy flag.
    QCOMPARE(busy.size(), 0);

    QSignalSpy error(&store, &ProxyStore::errorChanged);
    store.setError(QStringLiteral("Something failed."));
    QCOMPARE(store.error(), QStringLiteral("Something failed."));
    store.clearError();
    QVERIFY(store.error().isEmpty());
    // Setting the text and clearing it send one signal each.
    QCOMPARE(error.size(), 2);
}

void TestProxyStoreDemo::refreshInDemoOnlyStampsTime()
{
    auto settings = openSettings();
    ProxyStore store(settings.get());
    QSignalSpy synced(&store, &ProxyStore::lastSyncedChanged);
    QSignalSpy busy(&store, &ProxyStore::isBusyChanged);
    // Taken just before the call, so the new time can be shown to come from this refresh.
    const QDateTime before = QDateTime::currentDateTime();
    NORVANE_AWAIT(store.refresh());
    QVERIFY(store.lastSynced().isValid());
    QVERIFY(store.lastSynced() >= before);
    QCOMPARE(synced.size(), 1);
    QCOMPARE(busy.size(), 2); // set and cleared
    QVERIFY(!store.isBusy());
    // A demo refresh neither resets the hosts nor logs anything, and it does not save the samples
    // as if they were the user's own.
    QCOMPARE(store.hosts(), ProxyHost::examples());
    QVERIFY(store.activity().isEmpty());
    QVERIFY(store.error().isEmpty());
    QVERIFY(!settings->contains(QStringLiteral("demoHosts")));
}

// Supplies a main function with a core application and no GUI, which gives the awaited calls an
// event loop.
QTEST_GUILESS_MAIN(TestProxyStoreDemo)
#include "tst_proxystore_demo.moc"
