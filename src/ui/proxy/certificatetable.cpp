#include "proxy/certificatetable.h"

#include "common/detachedtask.h"
#include "common/serviceerror.h"
#include "proxy/certificatetablemodel.h"
#include "proxy/customcertificatesheet.h"
#include "proxy/letsencryptsheet.h"
#include "proxy/proxystore.h"
#include "widgets/alerts.h"
#include "widgets/contentunavailableview.h"
#include "widgets/displaytext.h"
#include "widgets/icons.h"
#include "widgets/tablestyle.h"
#include "widgets/uistyle.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

namespace norvane {

CertificateTable::CertificateTable(QWidget* parent)
    : QWidget(parent)
    , m_model(new CertificateTableModel(this))
    , m_sorted(new QSortFilterProxyModel(this))
    , m_table(new QTableView)
    , m_placeholder(new ContentUnavailableView(tr("No Certificates"), QStringLiteral("checkmark.shield"),
                                               tr("Certificates from your server appear here.")))
{
    setObjectName(QStringLiteral("certificatesPage"));
    m_table->setObjectName(QStringLiteral("certificateTable"));
    m_placeholder->setObjectName(QStringLiteral("certificatePlaceholder"));
    m_sorted->setSourceModel(m_model);
    m_sorted->setSortRole(CertificateTableModel::SortRole);
    m_table->setModel(m_sorted);
    ui::styleReadOnlyTable(m_table);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSortingEnabled(true);
    m_table->horizontalHeader()->setSectionsClickable(true);
    // Sorting turned on sorts at once, descending; the server's order is kept until a header is clicked.
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_sorted->sort(-1);
    m_table->setAccessibleName(tr("Certificates"));
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->resizeSection(CertificateTableModel::NameColumn, 200);
    header->resizeSection(CertificateTableModel::DomainsColumn, 220);
    header->resizeSection(CertificateTableModel::ProviderColumn, 120);
    header->resizeSection(CertificateTableModel::ExpirationColumn, 200);
    header->setStretchLastSection(true);

    m_request = new QPushButton(symbolIcon(QStringLiteral("plus")), tr("Request Certificate\u2026"));
    m_request->setObjectName(QStringLiteral("requestCertificateButton"));
    m_upload = new QPushButton(tr("Upload Certificate\u2026"));
    m_upload->setObjectName(QStringLiteral("uploadCertificateButton"));
    m_renew = new QPushButton(tr("Renew"));
    m_renew->setObjectName(QStringLiteral("renewCertificateButton"));
    m_delete = new QPushButton(tr("Delete\u2026"));
    m_delete->setObjectName(QStringLiteral("deleteCertificateButton"));
    ui::markDestructive(m_delete);
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(12, 8, 12, 8);
    actions->addWidget(m_request);
    actions->addWidget(m_upload);
    actions->addStretch(1);
    actions->addWidget(m_renew);
    actions->addWidget(m_delete);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(actions);
    layout->addWidget(ContentUnavailableView::overlay(m_table, m_placeholder, this), 1);

    QObject::connect(m_request, &QPushButton::clicked, this, &CertificateTable::requestCertificate);
    QObject::connect(m_upload, &QPushButton::clicked, this, &CertificateTable::uploadCertificate);
    QObject::connect(m_renew, &QPushButton::clicked, this, &CertificateTable::renewSelected);
    QObject::connect(m_delete, &QPushButton::clicked, this, &CertificateTable::askToDeleteSelected);
    QObject::connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                     &CertificateTable::updateActions);
    QObject::connect(m_sorted, &QAbstractItemModel::modelReset, this, &CertificateTable::updateActions);
    setCertificates({}, true);
}

void CertificateTable::setCertificates(const QList<ProxyCertificate>& certificates, bool isDemo)
{
    const std::optional<ProxyCertificate> selected = selectedCertificate();
    m_model->setCertificates(certificates, isDemo);
    m_placeholder->setVisible(certificates.isEmpty());
    // The selection follows the certificate, not the row.
    if (selected) {
        for (int row = 0; row < m_sorted->rowCount(); ++row) {
            const QModelIndex index = m_sorted->index(row, 0);
            if (index.data(CertificateTableModel::CertificateIdRole).toLongLong() == selected->id)
                m_table->selectRow(row);
        }
    }
    updateActions();
}

void CertificateTable::setStore(ProxyStore* store)
{
    m_store = store;
    if (!store)
        return;
    QObject::connect(store, &ProxyStore::hostsChanged, this, [this] {
        if (m_store)
            m_model->setHosts(m_store->hosts());
    });
    QObject::connect(store, &ProxyStore::connectingChanged, this, [this] {
        // A question about a certificate of the workspace a connect is replacing has no answer that would hold.
        if (!changesAllowed() && m_deleteConfirmation)
            m_deleteConfirmation->done(QMessageBox::Cancel);
        updateActions();
    });
    m_model->setHosts(store->hosts());
    updateActions();
}

LetsEncryptSheet* CertificateTable::letsEncryptSheet() const
{
    return m_letsEncrypt;
}

CustomCertificateSheet* CertificateTable::customSheet() const
{
    return m_custom;
}

QMessageBox* CertificateTable::deleteConfirmation() const
{
    return m_deleteConfirmation;
}

QMessageBox* CertificateTable::failureAlert() const
{
    return m_failureAlert;
}

std::optional<ProxyCertificate> CertificateTable::selectedCertificate() const
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    const qint64 id = rows.first().data(CertificateTableModel::CertificateIdRole).toLongLong();
    for (const ProxyCertificate& certificate : m_model->certificates())
        if (certificate.id == id)
            return certificate;
    return std::nullopt;
}

bool CertificateTable::changesAllowed() const
{
    return m_store && !m_store->isConnecting();
}

void CertificateTable::updateActions()
{
    const std::optional<ProxyCertificate> selected = selectedCertificate();
    const bool idle = selected && !m_working.contains(selected->id);
    const bool changes = changesAllowed();
    m_request->setEnabled(changes);
    m_upload->setEnabled(changes);
    m_renew->setEnabled(changes && idle && selected->provider == QLatin1StringView("letsencrypt"));
    m_delete->setEnabled(changes && idle);
}

void CertificateTable::requestCertificate()
{
    if (!changesAllowed())
        return;
    if (m_letsEncrypt) {
        m_letsEncrypt->raise();
        return;
    }
    auto* sheet = new LetsEncryptSheet(m_store, {}, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_letsEncrypt = sheet;
    sheet->open();
}

void CertificateTable::uploadCertificate()
{
    if (!changesAllowed())
        return;
    if (m_custom) {
        m_custom->raise();
        return;
    }
    auto* sheet = new CustomCertificateSheet(m_store, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_custom = sheet;
    sheet->open();
}

void CertificateTable::renewSelected()
{
    const std::optional<ProxyCertificate> selected = selectedCertificate();
    if (selected && changesAllowed() && !m_working.contains(selected->id))
        runDetached(changeCertificate(*selected, &ProxyStore::renewCertificate, tr("Could Not Renew the Certificate")));
}

QString CertificateTable::deleteTitle(const ProxyCertificate& certificate)
{
    //: %1 is the certificate's name.
    return tr("Delete \u201c%1\u201d?").arg(displayName(certificate.niceName));
}

QString CertificateTable::deleteDetail(const QList<ProxyStore::CertificateUser>& users)
{
    if (users.isEmpty())
        return tr("No host or stream uses this certificate.");
    QStringList names;
    for (const ProxyStore::CertificateUser& user : users) {
        const QString name = displayText(user.name);
        switch (user.kind) {
        case ProxyStore::CertificateUser::Kind::proxyHost:
            //: One of the list of what uses a certificate; %1 is the host's domain name.
            names.append(tr("%1 (proxy host)").arg(name));
            break;
        case ProxyStore::CertificateUser::Kind::redirectionHost:
            names.append(tr("%1 (redirection host)").arg(name));
            break;
        case ProxyStore::CertificateUser::Kind::deadHost:
            names.append(tr("%1 (404 host)").arg(name));
            break;
        case ProxyStore::CertificateUser::Kind::stream:
            names.append(tr("%1 (stream)").arg(name));
            break;
        }
    }
    // The server takes the certificate off none of them.
    //: %1 lists what uses the certificate, separated by commas.
    return tr("These %n use it: %1. The server leaves them pointing at the deleted certificate, Force SSL "
              "included, and nginx may then fail to load their configuration.",
              nullptr, int(users.size()))
        .arg(names.join(QStringLiteral(", ")));
}

void CertificateTable::askToDeleteSelected()
{
    const std::optional<ProxyCertificate> selected = selectedCertificate();
    if (!selected || !changesAllowed())
        return;
    const ProxyCertificate certificate = *selected;
    confirmDeletion(window(), this, m_deleteConfirmation,
                    { QStringLiteral("deleteCertificateConfirmation"), deleteTitle(certificate),
                      deleteDetail(m_store->certificateUsers(certificate.id)), tr("Delete Certificate") },
                    [this, certificate] {
                        runDetached(changeCertificate(certificate, &ProxyStore::deleteCertificate,
                                                      tr("Could Not Delete the Certificate")));
                    });
}

QCoro::Task<> CertificateTable::changeCertificate(ProxyCertificate certificate, Change how, QString failureTitle)
{
    QPointer<CertificateTable> self(this);
    QPointer<ProxyStore> store = m_store;
    m_working.append(certificate.id);
    updateActions();
    QString failure;
    try {
        co_await (store.data()->*how)(certificate);
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (!self)
        co_return;
    m_working.removeAll(certificate.id);
    updateActions();
    if (!failure.isEmpty())
        showFailure(failureTitle, failure);
}

void CertificateTable::showFailure(const QString& title, const QString& message)
{
    if (m_failureAlert)
        m_failureAlert->done(QMessageBox::Ok);
    QMessageBox* alert = makeWarning(window(), QStringLiteral("certificateFailureAlert"), title, displayText(message));
    QPushButton* ok = alert->addButton(QMessageBox::Ok);
    ok->setObjectName(QStringLiteral("okButton"));
    ui::styleAlert(alert);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    m_failureAlert = alert;
    alert->open();
}

} // namespace norvane
