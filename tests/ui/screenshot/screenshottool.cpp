// Saves images of the real main window on demo data: every destination, the host page with a selection,
// and each sheet and alert of both sides (the DNS editor once for every kind of record), and the About box.
// With --dark the dark palette is applied first. Prints the folder it wrote.

#include "aboutdialog.h"
#include "credentials/credentialstore.h"
#include "dns/unifidnsview.h"
#include "domains/domainactionrunner.h"
#include "domains/domainspage.h"
#include "mainwindow.h"
#include "proxy/connectionsheet.h"
#include "proxy/hosteditor.h"
#include "proxy/proxypresenter.h"
#include "proxy/proxystore.h"
#include "unifi/dnsrecordkind.h"
#include "unifi/unifistore.h"
#include "widgets/theme.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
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
        // NotFound reads as a keychain with nothing stored under the asked name, whatever service
        // and account are passed.
        co_return KeychainResult{ KeychainResult::Status::NotFound, {}, {}, 0 };
    }
    // Drops the data and returns a default result. Nothing is kept, so a read after a write still
    // answers NotFound.
    QCoro::Task<KeychainResult> write(QString, QString, QByteArray, QString) override { co_return KeychainResult{}; }
    QCoro::Task<KeychainResult> remove(QString, QString) override { co_return KeychainResult{}; }
};

// Returns false when the image cannot be written. Callers fold that into their ok flag and carry
// on with the next image.
bool save(QWidget* widget, const QDir& dir, const QString& name)
{
    // Runs the event loop for a quarter of a second, so that pending layout and repaint work is
    // done before the picture is taken.
    QTest::qWait(250);
    // grab() renders the widget itself rather than copying the screen, so windows lying over it do
    // not end up in the image.
    return widget->grab().save(dir.filePath(name + QStringLiteral(".png")));
}

// "A_RECORD" → "a", "FORWARD_DOMAIN" → "forward-domain".
QString fileNameOf(DNSRecordKind kind)
{
    // Lower case has to come first because the removal below is case-sensitive, and the suffix has
    // to go before the underscores are replaced. "MX_RECORD" becomes "mx_record", then "mx";
    // replacing first would leave "mx-record".
    QString name = DNSRecordKinds::rawValue(kind).toLower();
    name.remove(QStringLiteral("_record"));
    return name.replace(u'_', u'-');
}

// The DNS page's sheets and alerts, with the page shown in the window.
bool saveDNSSheets(MainWindow& window, const QDir& out, const QString& prefix)
{
    // Collected with &=, which does not short-circuit: a failed step is remembered while the later
    // images are still made.
    bool ok = true;
    window.setDestination(Destination::dns);
    auto* page = window.findChild<UniFiDNSView*>();
    auto* add = page->findChild<QAction*>(QStringLiteral("dnsAddAction"));
    for (DNSRecordKind kind : DNSRecordKinds::allCases()) {
        add->trigger();
        // The action must open the editor without blocking, since the code goes on driving it from
        // here. Without an editor there is nothing to fill in, so the function gives up at once.
        DNSRecordEditor* editor = page->editor();
        if (!editor)
            return false;
        auto* type = editor->findChild<QComboBox*>(QStringLiteral("dnsEditorType"));
        // Finds the entry by the raw value in its item data, not by its visible label. findData()
        // gives -1 when no entry matches.
        type->setCurrentIndex(type->findData(DNSRecordKinds::rawValue(kind)));
        // Checks that the editor really took over the chosen kind; otherwise an image could carry
        // the name of one kind and show another.
        ok &= editor->kind() == kind;
        ok &= save(editor, out, prefix + QStringLiteral("dns-editor-") + fileNameOf(kind));
        editor->reject();
        // Lets the event loop handle what closing the editor posted before the next round triggers
        // the action again.
        QTest::qWait(50);
    }

    page->findChild<QPushButton*>(QStringLiteral("dnsConnectionButton"))->click();
    if (UniFiConnectionSheet* sheet = page->connectionSheet()) {
        ok &= save(sheet, out, prefix + QStringLiteral("unifi-connection-sheet"));
        sheet->reject();
    } else {
        ok = false;
    }
    QTest::qWait(50);

    auto* table = page->findChild<QTableView*>(QStringLiteral("dnsRecordTable"));
    // visualRect() answers in viewport coordinates, which is why the click goes to the viewport
    // and the menu is asked for at the same point.
    const QPoint firstRow = table->visualRect(table->model()->index(0, 0)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, firstRow);
    // The menu is only built, never shown, so no popup loop holds up the run.
    QMenu* menu = page->buildContextMenu(firstRow);
    if (auto* remove = menu ? menu->findChild<QAction*>(QStringLiteral("dnsContextDeleteAction")) : nullptr)
        remove->trigger();
    // The action was found as a child of the menu, so the menu may go only after the trigger.
    // Deleting a null menu does nothing.
    delete menu;
    // Also covers the steps before it: without a menu or a delete action no box opens, and the run
    // counts as failed.
    if (QMessageBox* box = page->deleteConfirmation()) {
        ok &= save(box, out, prefix + QStringLiteral("dns-delete-confirmation"));
        box->reject();
    } else {
        ok = false;
    }
    QTest::qWait(50);

    // Sets the error directly, so no gateway is needed to bring up the alert. The alert is looked
    // up with no wait in between, so it must open while setError() runs.
    window.unifiStore()->setError(QStringLiteral("The gateway rejected the API key. Check it in UniFi Network."));
    if (QMessageBox* alert = page->errorAlert()) {
        ok &= save(alert, out, prefix + QStringLiteral("unifi-error-alert"));
        alert->reject();
    } else {
        ok = false;
    }
    QTest::qWait(50);
    return ok;
}

} // namespace

// Exits with 0 when every step folded into ok succeeded, and with 1 when one failed, the folder
// cannot be made or the window never appears.
int main(int argc, char* argv[])
{
    QApplication::setOrganizationName(QStringLiteral("Norvane"));
    QApplication::setApplicationName(QStringLiteral("Norvane"));
    QApplication::setDesktopFileName(QStringLiteral("org.norvane.Norvane"));
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addOption({ QStringLiteral("dark"), QStringLiteral("Use the dark palette.") });
    parser.addOption({ QStringLiteral("out"), QStringLiteral("Folder for the images."), QStringLiteral("folder") });
    // Ends the program with an error message on an unknown option or when --out lacks its value.
    parser.process(app);
    const bool dark = parser.isSet(QStringLiteral("dark"));
    QApplication::setPalette(dark ? darkPalette() : lightPalette());

    QDir out(parser.value(QStringLiteral("out")));
    // Creates the folder itself with any missing parents; a folder that already exists is fine.
    if (!out.mkpath(QStringLiteral(".")))
        return 1;
    // Lets a light and a dark run share one folder without overwriting each other's images.
    const QString prefix = dark ? QStringLiteral("dark-") : QStringLiteral("light-");

    // Must be in place before the window is built, so that no lookup made during its construction
    // reaches the system keychain.
    CredentialStore::setBackend(std::make_shared<NoKeychain>());
    QTemporaryDir settingsDir;
    // Declared after its folder and before the window that holds a pointer to it. Destruction runs
    // in reverse: window, settings, folder.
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
    // A search text meant to match no host. It is cleared after the image so that the filter does
    // not carry over into later ones.
    search->setText(QStringLiteral("nothing"));
    ok &= save(&window, out, prefix + QStringLiteral("hosts-no-match"));
    search->clear();
    window.setDestination(Destination::overview);
    ok &= save(&window, out, prefix + QStringLiteral("overview"));
    window.setDestination(Destination::certificates);
    ok &= save(&window, out, prefix + QStringLiteral("certificates"));
    window.setDestination(Destination::activity);
    // Has to be taken before the toggles below, which fill the log.
    ok &= save(&window, out, prefix + QStringLiteral("activity-empty"));
    // Two changes give the log something to show.
    for (qint64 id : { 6, 2 }) {
        // toggleHost() takes a whole host, so each id is looked up in the store first; an id
        // without a host changes nothing.
        for (const ProxyHost& host : window.proxyStore()->hosts()) {
            if (host.id == id)
                window.proxyPresenter()->toggleHost(host);
        }
    }
    ok &= save(&window, out, prefix + QStringLiteral("activity"));
    window.setDestination(Destination::dns);
    // Taken before the two records below are added, so it shows the demo records alone.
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
        // Waits for each save to end, so both records are in the store before the Domains page is
        // shown.
        QCoro::waitFor(window.unifiStore()->save(record, true));
    }
    window.setDestination(Destination::domains);
    ok &= save(&window, out, prefix + QStringLiteral("domains"));
    if (auto* page = window.findChild<DomainsPage*>()) {
        // One list serves as both the selection and the argument of the action, so the page behind
        // and the confirmation agree.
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
    if (const std::optional<ProxyHost> host = window.selectedHost())
        window.proxyPresenter()->editHost(*host);
    if (HostEditor* editor = window.proxyPresenter()->hostEditor()) {
        ok &= save(editor, out, prefix + QStringLiteral("host-editor"));
        editor->reject();
    }
    window.proxyPresenter()->newHost();
    if (HostEditor* editor = window.proxyPresenter()->hostEditor()) {
        ok &= save(editor, out, prefix + QStringLiteral("host-editor-new"));
        editor->reject();
    }
    QTest::qWait(50);
    window.proxyPresenter()->openConnection();
    if (ConnectionSheet* sheet = window.proxyPresenter()->connectionSheet()) {
        ok &= save(sheet, out, prefix + QStringLiteral("connection-sheet"));
        sheet->reject();
    }
    QTest::qWait(50);
    // first() needs a non-empty list; the steps above toggle hosts but delete none.
    window.proxyPresenter()->askToDeleteHost(window.proxyStore()->hosts().first());
    if (QMessageBox* box = window.proxyPresenter()->deleteConfirmation()) {
        ok &= save(box, out, prefix + QStringLiteral("delete-confirmation"));
        box->reject();
    }
    QTest::qWait(50);
    window.proxyStore()->setError(
        QStringLiteral("Your session expired or your credentials are incorrect. Please reconnect."));
    if (QMessageBox* alert = window.proxyPresenter()->errorAlert()) {
        ok &= save(alert, out, prefix + QStringLiteral("error-alert"));
        alert->reject();
    }

    QTest::qWait(50);
    ok &= saveDNSSheets(window, out, prefix);

    window.setDestination(Destination::hosts);
    AboutDialog* about = AboutDialog::present(&window);
    ok &= save(about, out, prefix + QStringLiteral("about"));
    about->reject();

    // Printed even if some image failed; only the exit code tells the two outcomes apart.
    std::printf("%s\n", qPrintable(QDir::toNativeSeparators(out.absolutePath())));
    return ok ? 0 : 1;
}
