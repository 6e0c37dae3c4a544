/*
 * Serves a list of certificates to Qt's views as a flat, read-only table of text.
 * setCertificates() replaces the list and the demo flag together; data() then checks the index and
 * the role, and cellText() turns the record into the text of its column. The demo flag matters
 * only for the expiration column, where it picks the wording for a missing expiry.
 */
#include "proxy/certificatetablemodel.h"

#include "widgets/displaytext.h"

namespace norvane {

CertificateTableModel::CertificateTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void CertificateTableModel::setCertificates(const QList<ProxyCertificate>& certificates, bool isDemo)
{
    // Both members change inside the reset, so attached views drop their old indexes and read the
    // rows and the demo wording afresh.
    beginResetModel();
    m_certificates = certificates;
    m_isDemo = isDemo;
    endResetModel();
}

int CertificateTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_certificates.size());
}

int CertificateTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString CertificateTableModel::providerText(const QString& provider)
{
    // The match is exact: "letsencrypt" gives the Let's Encrypt name, while an empty or unknown
    // provider reads as Custom.
    return provider == QLatin1StringView("letsencrypt") ? tr("Let\u2019s Encrypt") : tr("Custom");
}

QString CertificateTableModel::expirationText(const QString& expiresOn, bool isDemo)
{
    // The record keeps an absent or null expiry as a null text; an empty one the server sent shows as it is.
    if (!expiresOn.isNull())
        return expiresOn;
    return isDemo ? tr("Demo certificate") : tr("Not provided");
}

QVariant CertificateTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    const QString text = cellText(m_certificates.at(index.row()), index.column());
    return role == Qt::ToolTipRole ? toolTipText(text) : text;
}

QString CertificateTableModel::cellText(const ProxyCertificate& certificate, int column) const
{
    switch (column) {
    case NameColumn:
        return displayName(certificate.niceName);
    case DomainsColumn:
        return displayText(certificate.domainNames.join(QStringLiteral(", ")));
    case ProviderColumn:
        return providerText(certificate.provider);
    case ExpirationColumn:
        return displayText(expirationText(certificate.expiresOn, m_isDemo));
    default:
        return QString();
    }
}

QVariant CertificateTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The base class answers the rest, numbering the rows from 1 in a vertical header.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case NameColumn:
        return tr("Name");
    case DomainsColumn:
        return tr("Domains");
    case ProviderColumn:
        return tr("Provider");
    case ExpirationColumn:
        return tr("Expiration");
    default:
        return QVariant();
    }
}

} // namespace norvane
