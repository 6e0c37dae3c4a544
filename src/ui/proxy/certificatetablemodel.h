#pragma once

#include "proxy/proxycertificate.h"

#include <QAbstractTableModel>
#include <QDateTime>

namespace norvane {

// The certificates of the proxy store as the columns of the certificate page.
class CertificateTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        NameColumn,
        DomainsColumn,
        ProviderColumn,
        ExpirationColumn,
        HostsColumn,
        ColumnCount,
    };
    enum Role
    {
        // What a column sorts by: the expiry instant for Expiration (none last), the text otherwise.
        SortRole = Qt::UserRole + 1,
        CertificateIdRole,
    };

    explicit CertificateTableModel(QObject* parent = nullptr);

    // isDemo decides the text of a missing expiry.
    void setCertificates(const QList<ProxyCertificate>& certificates, bool isDemo);
    // The hosts whose certificates the Hosts column names.
    void setHosts(const QList<ProxyHost>& hosts);
    // The moment expiry is measured from; the current time unless a test fixes it.
    void setNow(const QDateTime& now);
    const QList<ProxyCertificate>& certificates() const { return m_certificates; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static QString providerText(const QString& provider);
    // The local date and the days left when the text is a date the server writes, the text as sent otherwise.
    static QString expirationText(const QString& expiresOn, bool isDemo, const QDateTime& now = QDateTime());

private:
    // A cell's text as shown: the certificate's values with their hidden characters made visible.
    QString cellText(const ProxyCertificate& certificate, int column) const;
    QDateTime now() const;

    QList<ProxyCertificate> m_certificates;
    QList<ProxyHost> m_hosts;
    bool m_isDemo = true;
    QDateTime m_now;
};

} // namespace norvane
