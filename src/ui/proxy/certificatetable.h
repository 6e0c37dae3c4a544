#pragma once

#include "proxy/proxycertificate.h"
#include "proxy/proxystore.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QMessageBox;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace norvane {

class CertificateTableModel;
class ContentUnavailableView;
class CustomCertificateSheet;
class LetsEncryptSheet;

// The certificate page: the server's certificates with their expiry and the hosts that use them, or the
// "No Certificates" placeholder; with a store, the actions that request, upload, renew and delete them.
class CertificateTable : public QWidget
{
    Q_OBJECT

public:
    explicit CertificateTable(QWidget* parent = nullptr);

    void setCertificates(const QList<ProxyCertificate>& certificates, bool isDemo);
    // The store the actions act on and whose hosts the Used By column names.
    void setStore(ProxyStore* store);
    CertificateTableModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }

    // The selected certificate, if any.
    std::optional<ProxyCertificate> selectedCertificate() const;

    void requestCertificate();
    void uploadCertificate();
    void renewSelected();
    void askToDeleteSelected();

    // What is open right now, for whoever needs to answer it.
    LetsEncryptSheet* letsEncryptSheet() const;
    CustomCertificateSheet* customSheet() const;
    QMessageBox* deleteConfirmation() const;
    QMessageBox* failureAlert() const;

    // "Delete “name”?" and what deleting does to the hosts and streams that use it.
    static QString deleteTitle(const ProxyCertificate& certificate);
    static QString deleteDetail(const QList<ProxyStore::CertificateUser>& users);

private:
    // A renewal or a deletion: the certificate's actions wait until the store has answered, and a failure is
    // shown under failureTitle.
    using Change = QCoro::Task<> (ProxyStore::*)(ProxyCertificate certificate);
    QCoro::Task<> changeCertificate(ProxyCertificate certificate, Change how, QString failureTitle);
    void showFailure(const QString& title, const QString& message);
    void updateActions();
    // Whether certificates may be changed now: with a store, and not while it connects.
    bool changesAllowed() const;

    CertificateTableModel* m_model = nullptr;
    QSortFilterProxyModel* m_sorted = nullptr;
    QTableView* m_table = nullptr;
    ContentUnavailableView* m_placeholder = nullptr;
    QPointer<ProxyStore> m_store;
    QPushButton* m_request = nullptr;
    QPushButton* m_upload = nullptr;
    QPushButton* m_renew = nullptr;
    QPushButton* m_delete = nullptr;
    // Certificates with a renewal or deletion running.
    QList<qint64> m_working;
    QPointer<LetsEncryptSheet> m_letsEncrypt;
    QPointer<CustomCertificateSheet> m_custom;
    QPointer<QMessageBox> m_deleteConfirmation;
    QPointer<QMessageBox> m_failureAlert;
};

} // namespace norvane
