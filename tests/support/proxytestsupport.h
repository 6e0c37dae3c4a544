#pragma once

#include "fakeproxymanager.h"
#include "proxy/proxystore.h"
#include "taskresult.h"

#include <QObject>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace norvane::test {

inline QString httpMessage(int status)
{
    return QStringLiteral("The server returned HTTP %1. Check your connection and permissions.").arg(status);
}

inline const QString sessionMessage
    = QStringLiteral("Your session expired or your credentials are incorrect. Please reconnect.");

// A plain host as the fake server holds it: HTTP to one backend, exploits blocked.
inline ProxyHost serverHost(qint64 id, const QString& name, bool enabled)
{
    ProxyHost host;
    host.id = id;
    host.domainNames = { name };
    host.forwardHost = QStringLiteral("192.168.1.40");
    host.forwardPort = 8080;
    host.forwardScheme = QStringLiteral("http");
    host.blockExploits = true;
    host.enabled = enabled;
    return host;
}

// What each store test stands on: a settings file in a fresh temporary folder, a listening fake server and
// a store on those settings. The test's init() opens it, adds the server's hosts, then makes the store.
class ProxyStoreTest : public QObject
{
protected:
    QString settingsPath() const { return m_dir->filePath(QStringLiteral("settings.ini")); }

    // False when the fake server cannot listen.
    [[nodiscard]] bool openFixture()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_settings = std::make_unique<QSettings>(settingsPath(), QSettings::IniFormat);
        m_fake = std::make_unique<FakeProxyManager>();
        return m_fake->start();
    }

    void makeStore() { m_store = std::make_unique<ProxyStore>(m_settings.get()); }

    // The store goes first: it holds the settings and may still talk to the server.
    void closeFixture()
    {
        m_store.reset();
        m_fake.reset();
        m_settings.reset();
        m_dir.reset();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<FakeProxyManager> m_fake;
    std::unique_ptr<ProxyStore> m_store;
};

} // namespace norvane::test
