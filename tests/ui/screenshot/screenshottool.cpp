// Saves images of the real main window on demo data: every destination, the host page with a selection,
// and each sheet and alert. With --dark the dark palette is applied first. Prints the folder it wrote.

#include "credentials/credentialstore.h"
#include "domains/domainactionrunner.h"
#include "domains/domainspage.h"
#include "mainwindow.h"
#include "proxy/connectionsheet.h"
#include "proxy/hosteditor.h"
#include "proxy/proxystore.h"
#include "unifi/unifistore.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace norvane;

namespace {

// No saved logins: the window starts on its demo workspaces and never reaches the user's keychain.
class NoKeychain : public KeychainBackend
{
public:
    QCoro::Task<KeychainResult> read(QString, QString) override
    {
        co_return KeychainResult{ KeychainResult::Status::NotFound, {}, {}, 0 };
    }
    QCoro::Task<KeychainResult> write(QString, QString, QByteArray, QString) override { co_return KeychainResult{}; }
    QCoro::Task<KeychainResult> remove(QString, QString) override { co_return KeychainResult{}; }
};

bool save(QWidget* widget, const QDir& dir, const QString& name)
{
    QTest::qWait(250);
    return widget->grab().save(dir.filePath(name + QStringLiteral(".png")));
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication::setOrganizationName(QStringLiteral("Norvane"));
    QApplication::setApplicationName(QStringLiteral("Norvane"));
    QApplication::setDesktopFileName(QStringLiteral("org.norvane.Norvane"));
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addOption({ QStringLiteral("dark"), QStringLiteral("Use the dark palette.") });
    parser.addOption({ QStringLiteral("out"), QStringLiteral("Folder for the images."), QStringLiteral("folder") });
    parser.process(app);
    const bool dark = parser.isSet(QStringLiteral("dark"));
    QApplication::setPalette(dark ? darkPalette() : lightPalette());

    QDir out(parser.value(QStringLiteral("out")));
    if (!out.mkpath(QStringLiteral(".")))
        return 1;
    const QString prefix = dark ? QStringLiteral("dark-") : QStringLiteral("light-");

    CredentialStore::setBackend(std::make_shared<NoKeychain>());
    QTemporaryDir settingsDir;
    QSettings settings(settingsDir.filePath(QStringLiteral("settings.conf")), QSettings::IniFormat);

    MainWindow window(&settings);
    window.resize(1180, 720);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    bool ok = true;
    ok &= save(&window, out, prefix + QStringLiteral("hosts-no-selection"));
    window.setSelectedID(1);
    ok &= save(&window, out, prefix + QStringLiteral("hosts"));
    auto* search = window.findChild<QLineEdit*>(QStringLiteral("searchField"));
    search->setText(QStringLiteral("nothing"));
    ok &= save(&window, out, prefix + QStringLiteral("hosts-no-match"));
    search->clear();
    window.setDestination(Destination::overview);
    ok &= save(&window, out, prefix + QStringLiteral("overview"));
    window.setDestination(Destination::certificates);
    ok &= save(&window, out, prefix + QStringLiteral("certificates"));
    window.setDestination(Destination::activity);
    ok &= save(&window, out, prefix + QStringLiteral("activity-empty"));
    // Two changes give the log something to show.
    for (qint64 id : { 6, 2 }) {
        for (const ProxyHost& host : window.proxyStore()->hosts()) {
            if (host.id == id)
                window.toggleHost(host);
        }
    }
    ok &= save(&window, out, prefix + QStringLiteral("activity"));
    window.setDestination(Destination::dns);
    ok &= save(&window, out, prefix + QStringLiteral("dns"));
    // Two records that point to the demo proxy give the Domains page its other statuses: one published
    // name, one left over.
    for (const char* domain : { "git.home.arpa", "old.home.arpa" }) {
        DNSRecord record;
        record.type = QStringLiteral("A_RECORD");
        record.enabled = true;
        record.domain = QLatin1StringView(domain);
        record.ipv4Address = QStringLiteral("192.168.1.2");
        record.ttlSeconds = 14400;
        QCoro::waitFor(window.unifiStore()->save(record, true));
    }
    window.setDestination(Destination::domains);
    ok &= save(&window, out, prefix + QStringLiteral("domains"));
    if (auto* page = window.findChild<DomainsPage*>()) {
        const QStringList names{ QStringLiteral("media.home.arpa"), QStringLiteral("status.home.arpa") };
        page->setSelectedKeys(names);
        page->requestAction(DomainAction::createRecords, names);
        if (QMessageBox* box = page->runner()->confirmation()) {
            ok &= save(box, out, prefix + QStringLiteral("domains-confirmation"));
            box->reject();
        }
        QTest::qWait(50);
    }
    window.setDestination(std::nullopt);
    ok &= save(&window, out, prefix + QStringLiteral("no-destination"));

    window.setDestination(Destination::hosts);
    window.setSelectedID(1);
    window.editSelectedHost();
    if (HostEditor* editor = window.hostEditor()) {
        ok &= save(editor, out, prefix + QStringLiteral("host-editor"));
        editor->reject();
    }
    window.newHost();
    if (HostEditor* editor = window.hostEditor()) {
        ok &= save(editor, out, prefix + QStringLiteral("host-editor-new"));
        editor->reject();
    }
    QTest::qWait(50);
    window.openConnection();
    if (ConnectionSheet* sheet = window.connectionSheet()) {
        ok &= save(sheet, out, prefix + QStringLiteral("connection-sheet"));
        sheet->reject();
    }
    QTest::qWait(50);
    window.askToDeleteHost(window.proxyStore()->hosts().first());
    if (QMessageBox* box = window.deleteConfirmation()) {
        ok &= save(box, out, prefix + QStringLiteral("delete-confirmation"));
        box->reject();
    }
    QTest::qWait(50);
    window.proxyStore()->setError(
        QStringLiteral("Your session expired or your credentials are incorrect. Please reconnect."));
    if (QMessageBox* alert = window.errorAlert()) {
        ok &= save(alert, out, prefix + QStringLiteral("error-alert"));
        alert->reject();
    }

    std::printf("%s\n", qPrintable(QDir::toNativeSeparators(out.absolutePath())));
    return ok ? 0 : 1;
}
