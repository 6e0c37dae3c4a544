#pragma once

// The main window on a throw-away settings file with an in-memory keychain, and the few steps the GUI
// tests repeat: reading the host table, clicking rows, headers and sidebar rows, typing into the search field,
// connecting through the connection sheet.
// The proxy side's sheets and alerts are reached through the window's presenter.

#include "credentials/credentialstore.h"
#include "mainwindow.h"
#include "proxy/connectionsheet.h"
#include "proxy/hostlistpage.h"
#include "proxy/proxyhost.h"
#include "proxy/proxypresenter.h"
#include "proxy/proxystore.h"
#include "sidebar.h"
#include "unifi/dnsrecord.h"

#include <QAction>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

namespace norvane::test {

// Keeps saved logins for the run of one test binary only. Test binaries run in parallel, and the GUI
// tests must neither see nor disturb the logins another binary puts into the shared test keyring.
class MemoryKeychain : public KeychainBackend
{
public:
    QCoro::Task<KeychainResult> read(QString service, QString account) override
    {
        ++m_reads;
        const auto it = m_items.constFind(service + u'/' + account);
        if (it == m_items.constEnd())
            co_return KeychainResult{ KeychainResult::Status::NotFound, {}, {}, 0 };
        co_return KeychainResult{ KeychainResult::Status::Success, *it, {}, 0 };
    }
    QCoro::Task<KeychainResult> write(QString service, QString account, QByteArray data, QString) override
    {
        m_items.insert(service + u'/' + account, data);
        co_return KeychainResult{};
    }
    QCoro::Task<KeychainResult> remove(QString service, QString account) override
    {
        m_items.remove(service + u'/' + account);
        co_return KeychainResult{};
    }

    bool contains(const QString& account) const
    {
        return m_items.contains(CredentialStore::serviceName() + u'/' + account);
    }
    void clear() { m_items.clear(); }
    // Reads asked for so far, answered or not.
    int reads() const { return m_reads; }

private:
    QHash<QString, QByteArray> m_items;
    int m_reads = 0;
};

inline ProxyHost makeHost(qint64 id, QStringList domains, QString forwardHost, qint64 port, bool enabled = true,
                          qint64 certificateId = 0)
{
    ProxyHost host;
    host.id = id;
    host.domainNames = std::move(domains);
    host.forwardHost = std::move(forwardHost);
    host.forwardPort = port;
    host.forwardScheme = QStringLiteral("http");
    host.certificateId = certificateId;
    host.sslForced = certificateId > 0;
    host.http2Support = true;
    host.blockExploits = true;
    host.allowWebsocketUpgrade = true;
    host.enabled = enabled;
    return host;
}

// A shown main window. storedHosts and storedRecords, when given, are the demo workspaces found in the
// settings store; storedValues are other values found there, as they are.
struct WindowFixture
{
    explicit WindowFixture(std::optional<QList<ProxyHost>> storedHosts = std::nullopt,
                           std::optional<QList<DNSRecord>> storedRecords = std::nullopt,
                           const QVariantMap& storedValues = {})
    {
        settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        for (auto it = storedValues.constBegin(); it != storedValues.constEnd(); ++it)
            settings->setValue(it.key(), it.value());
        // On disk, as a file found at start is.
        if (!storedValues.isEmpty())
            settings->sync();
        if (storedHosts)
            settings->setValue(QStringLiteral("demoHosts"),
                               ProxyHost::listToJson(*storedHosts, KeyForm::PropertyNames));
        if (storedRecords)
            settings->setValue(QStringLiteral("demoDNSRecords"), DNSRecord::listToJson(*storedRecords));
        window = std::make_unique<MainWindow>(settings.get());
        window->resize(1180, 720);
        window->show();
        window->activateWindow();
        exposed = QTest::qWaitForWindowExposed(window.get());
    }

    template <typename T> T* child(const QString& name) const { return window->findChild<T*>(name); }

    ProxyStore* store() const { return window->proxyStore(); }
    // The proxy side's sheets and alerts.
    ProxyPresenter* proxy() const { return window->proxyPresenter(); }
    HostListPage* hostList() const { return child<HostListPage>(QStringLiteral("hostListPage")); }
    QTableView* table() const { return child<QTableView>(QStringLiteral("hostTable")); }
    QLineEdit* searchField() const { return child<QLineEdit>(QStringLiteral("searchField")); }
    QAction* action(const char* name) const { return child<QAction>(QLatin1StringView(name)); }
    QString text(const char* labelName) const { return child<QLabel>(QLatin1StringView(labelName))->text(); }
    QListView* sidebarList() const { return child<QListView>(QStringLiteral("sidebarList")); }

    QStringList column(int column) const
    {
        QStringList values;
        const QAbstractItemModel* model = table()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            values << model->index(row, column).data().toString();
        return values;
    }
    QStringList domains() const { return column(0); }

    // The row whose host's first name is this; a host with more names shows "first +N".
    int rowOfDomain(const QString& domain) const
    {
        const QStringList shown = domains();
        for (int row = 0; row < shown.size(); ++row) {
            if (shown[row] == domain || shown[row].startsWith(domain + QStringLiteral(" +")))
                return row;
        }
        return -1;
    }

    void clickRow(int row) const
    {
        const QRect rect = table()->visualRect(table()->model()->index(row, 0));
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Clicks the middle of the host table's header of this column.
    void clickHeader(int section) const
    {
        QHeaderView* header = table()->horizontalHeader();
        const int x = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }

    void clickDestination(Destination destination) const
    {
        auto* model = window->findChild<SidebarModel*>();
        const QRect rect = sidebarList()->visualRect(model->indexOf(destination));
        QTest::mouseClick(sidebarList()->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Connects through the connection sheet, as the user does: opens it, fills its fields and clicks Connect,
    // without waiting for the answer. A sheet that does not show fails the test and returns at once.
    void connectBySheet(const QString& url, const QString& email, const QString& password) const
    {
        proxy()->openConnection();
        QTRY_VERIFY(proxy()->connectionSheet() && proxy()->connectionSheet()->isVisible());
        ConnectionSheet* sheet = proxy()->connectionSheet();
        auto* urlField = sheet->findChild<QLineEdit*>(QStringLiteral("serverURLField"));
        urlField->clear();
        QTest::keyClicks(urlField, url);
        QTest::keyClicks(sheet->findChild<QLineEdit*>(QStringLiteral("emailField")), email);
        QTest::keyClicks(sheet->findChild<QLineEdit*>(QStringLiteral("passwordField")), password);
        QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("connectButton")), Qt::LeftButton);
    }

    void typeSearch(const QString& text) const
    {
        searchField()->selectAll();
        QTest::keyClick(searchField(), Qt::Key_Backspace);
        QTest::keyClicks(searchField(), text);
    }

    std::optional<ProxyHost> storeHost(qint64 id) const
    {
        for (const ProxyHost& host : store()->hosts()) {
            if (host.id == id)
                return host;
        }
        return std::nullopt;
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<MainWindow> window;
    bool exposed = false;
};

} // namespace norvane::test
