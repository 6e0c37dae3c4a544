#include "proxy/proxypresenter.h"

#include "common/detachedtask.h"
#include "proxy/connectionsheet.h"
#include "proxy/hosteditor.h"
#include "proxy/proxystore.h"
#include "widgets/alerts.h"
#include "widgets/displaytext.h"
#include "widgets/uistyle.h"
#include "widgets/workspaceguard.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace norvane {

ProxyPresenter::ProxyPresenter(ProxyStore* store, QWidget* window)
    : QObject(window)
    , m_store(store)
    , m_window(window)
{
    QObject::connect(m_store, &ProxyStore::errorChanged, this, &ProxyPresenter::showErrorIfNeeded);
    // What the store found at start (demo data it could not read in full) is said once the window is up.
    QMetaObject::invokeMethod(this, &ProxyPresenter::showErrorIfNeeded, Qt::QueuedConnection);
    // A login that waits for a two-factor code (the restore at start, of an account with a second factor)
    // asks for it in the connection sheet.
    QObject::connect(m_store, &ProxyStore::twoFactorChanged, this, [this] {
        if (m_store->awaitsTwoFactorCode() && !m_connectionSheet)
            openConnection();
    });
    QObject::connect(m_store, &ProxyStore::isBusyChanged, this, [this] {
        if (!m_store->isBusy())
            m_loadingHosts = false;
    });
    // A question about a host of the workspace a connect is replacing has no answer that would hold.
    QObject::connect(m_store, &ProxyStore::connectingChanged, this, [this] {
        if (m_store->isConnecting() && m_deleteConfirmation)
            m_deleteConfirmation->done(QMessageBox::Cancel);
    });
}

QString ProxyPresenter::busyText() const
{
    if (m_store->isConnecting())
        return connectingText(*m_store);
    return m_loadingHosts ? tr("Loading hosts\u2026") : tr("Signing in\u2026");
}

ProxyPresenter::~ProxyPresenter()
{
    // The sheets and alerts read the store, which may go right after this.
    delete m_editor;
    delete m_connectionSheet;
    delete m_errorAlert;
    delete m_deleteConfirmation;
}

HostEditor* ProxyPresenter::hostEditor() const
{
    return m_editor;
}

bool ProxyPresenter::isCreating() const
{
    return m_editor && m_editor->isNew();
}

ConnectionSheet* ProxyPresenter::connectionSheet() const
{
    return m_connectionSheet;
}

QMessageBox* ProxyPresenter::errorAlert() const
{
    return m_errorAlert;
}

QMessageBox* ProxyPresenter::deleteConfirmation() const
{
    return m_deleteConfirmation;
}

ProxyHost ProxyPresenter::blankHost()
{
    ProxyHost host;
    host.id = 0;
    host.domainNames = { QString() };
    host.forwardHost = QString();
    host.forwardPort = 80;
    host.forwardScheme = QStringLiteral("http");
    host.certificateId = 0;
    host.sslForced = false;
    // It starts without a certificate, and without one there is no HTTP/2.
    host.http2Support = false;
    host.blockExploits = true;
    host.allowWebsocketUpgrade = true;
    host.enabled = true;
    host.accessListId = 0;
    host.advancedConfig = QString();
    return host;
}

QString ProxyPresenter::deleteTitle(const std::optional<ProxyHost>& host)
{
    //: %1 is the host's domain, or the word for a host when there is none.
    return tr("Delete %1?").arg(host ? displayName(host->domain()) : tr("host"));
}

void ProxyPresenter::openConnection()
{
    if (m_connectionSheet)
        return;
    auto* sheet = new ConnectionSheet(m_store, m_window);
    m_connectionSheet = sheet;
    QObject::connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_connectionSheet == sheet)
            m_connectionSheet = nullptr;
        sheet->deleteLater();
    });
    sheet->open();
}

void ProxyPresenter::newHost()
{
    openEditor(blankHost(), true);
}

void ProxyPresenter::editHost(const ProxyHost& host)
{
    openEditor(host, false);
}

void ProxyPresenter::openEditor(const ProxyHost& host, bool isNew)
{
    // One sheet at a time; the open one keeps its copy. Nothing is changed while the store connects: the
    // hosts shown are about to be replaced.
    if (m_editor || m_store->isConnecting())
        return;
    auto* sheet = new HostEditor(m_store, host, isNew, m_window);
    if (isNew && m_domains)
        sheet->offerDNSRecords(m_domains);
    m_editor = sheet;
    // A closed sheet no longer counts as open, though it is deleted only later.
    QObject::connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_editor == sheet)
            m_editor = nullptr;
        sheet->deleteLater();
    });
    sheet->open();
}

void ProxyPresenter::toggleHost(const ProxyHost& host)
{
    if (m_store->isConnecting())
        return;
    runDetached(m_store, m_store->toggle(host));
}

void ProxyPresenter::refresh()
{
    // Known before the store turns busy, so that the status tells it from the start.
    if (!m_store->isBusy())
        m_loadingHosts = true;
    runDetached(m_store, m_store->refresh());
    if (!m_store->isBusy())
        m_loadingHosts = false;
}

void ProxyPresenter::askToDeleteHost(const ProxyHost& host)
{
    if (m_store->isConnecting())
        return;
    // The dialog acts on the copy taken now; later changes of the list do not change it.
    confirmDeletion(m_window, this, m_deleteConfirmation,
                    { QStringLiteral("deleteConfirmation"), deleteTitle(host),
                      tr("This removes the proxy configuration. Your upstream service is not affected."),
                      tr("Delete Proxy Host") },
                    [this, host] { runDetached(m_store, m_store->deleteHost(host)); });
}

void ProxyPresenter::showErrorIfNeeded()
{
    const QString error = m_store->error();
    const QString shown = m_store->errorIsMultiline() ? displayLines(error) : displayText(error);
    if (error.isEmpty()) {
        if (m_errorAlert) {
            QMessageBox* alert = m_errorAlert;
            m_errorAlert = nullptr;
            alert->done(QMessageBox::Ok);
        }
        return;
    }
    if (m_errorAlert) {
        m_errorAlert->setInformativeText(shown);
        return;
    }
    QMessageBox* alert = makeWarning(m_window, QStringLiteral("errorAlert"), tr("Unable to Complete Request"), shown);
    QPushButton* ok = alert->addButton(QMessageBox::Ok);
    ok->setObjectName(QStringLiteral("okButton"));
    alert->setDefaultButton(ok);
    alert->setEscapeButton(ok);
    ui::styleAlert(alert);
    m_errorAlert = alert;
    // Any way of dismissing the alert clears the store's error.
    QObject::connect(alert, &QMessageBox::finished, this, [this, alert] {
        if (m_errorAlert == alert) {
            m_errorAlert = nullptr;
            m_store->clearError();
        }
        alert->deleteLater();
    });
    alert->open();
}

} // namespace norvane
