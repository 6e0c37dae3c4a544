#pragma once

#include "proxy/proxycertificate.h"

#include <QAbstractTableModel>

namespace norvane {

// The certificates of the proxy store as the four columns of the certificate page.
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
        ColumnCount,
    };

    explicit CertificateTableModel(QObject* parent = nullptr);

    // isDemo decides the text of a missing expiry.
    void setCertificates(const QList<ProxyCertificate>& certificates, bool isDemo);
    const QList<ProxyCertificate>& certificates() const { return m_certificates; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static QString providerText(const QString& provider);
    static QString expirationText(const QString& expiresOn, bool isDemo);

private:
    // A cell's text as shown: the certificate's values with their hidden characters made visible.
    QString cellText(const ProxyCertificate& certificate, int column) const;

    QList<ProxyCertificate> m_certificates;
    bool m_isDemo = true;
};

} // namespace norvane
