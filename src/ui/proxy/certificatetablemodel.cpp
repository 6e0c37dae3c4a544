#include "proxy/certificatetablemodel.h"

#include "proxy/certificateexpiry.h"
#include "widgets/displaytext.h"
#include "widgets/theme.h"

#include <QGuiApplication>
#include <QPalette>

namespace norvane {

CertificateTableModel::CertificateTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void CertificateTableModel::setCertificates(const QList<ProxyCertificate>& certificates, bool isDemo)
{
    beginResetModel();
    m_certificates = certificates;
    m_isDemo = isDemo;
    endResetModel();
}

void CertificateTableModel::setHosts(const QList<ProxyHost>& hosts)
{
    m_hosts = hosts;
    if (!m_certificates.isEmpty())
        Q_EMIT dataChanged(index(0, HostsColumn), index(rowCount() - 1, HostsColumn));
}

void CertificateTableModel::setNow(const QDateTime& now)
{
    beginResetModel();
    m_now = now;
    endResetModel();
}

QDateTime CertificateTableModel::now() const
{
    return m_now.isValid() ? m_now : QDateTime::currentDateTimeUtc();
}

int CertificateTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_certificates.size());
}

int CertificateTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString CertificateTableModel::providerText(const QString& provider)
{
    return provider == QLatin1StringView("letsencrypt") ? tr("Let\u2019s Encrypt") : tr("Custom");
}

QString CertificateTableModel::expirationText(const QString& expiresOn, bool isDemo, const QDateTime& now)
{
    // The record keeps an absent or null expiry as a null text; an empty one the server sent shows as it is.
    if (expiresOn.isNull())
        return isDemo ? tr("Demo certificate") : tr("Not provided");
    if (expiresOn.isEmpty())
        return expiresOn;
    const std::optional<CertificateExpiry> expiry
        = CertificateExpiry::of(expiresOn, now.isValid() ? now : QDateTime::currentDateTimeUtc());
    return expiry ? expiry->text() : expiresOn;
}

QVariant CertificateTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return QVariant();
    const ProxyCertificate& certificate = m_certificates.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return cellText(certificate, index.column());
    case Qt::ToolTipRole:
        return toolTipText(cellText(certificate, index.column()));
    case CertificateIdRole:
        return certificate.id;
    case SortRole:
        if (index.column() == ExpirationColumn) {
            const std::optional<QDateTime> when = CertificateExpiry::parse(certificate.expiresOn);
            return when ? when->toSecsSinceEpoch() : std::numeric_limits<qint64>::max();
        }
        return cellText(certificate, index.column()).toCaseFolded();
    case Qt::ForegroundRole: {
        if (index.column() != ExpirationColumn)
            return QVariant();
        const std::optional<CertificateExpiry> expiry = CertificateExpiry::of(certificate.expiresOn, now());
        if (!expiry || expiry->state == CertificateExpiry::State::Valid)
            return QVariant();
        const QPalette palette = QGuiApplication::palette();
        return expiry->state == CertificateExpiry::State::Expired ? errorTextColor(palette) : warningTextColor(palette);
    }
    default:
        return QVariant();
    }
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
        return displayText(expirationText(certificate.expiresOn, m_isDemo, now()));
    case HostsColumn: {
        QStringList names;
        for (const ProxyHost& host : m_hosts)
            if (certificate.id > 0 && host.certificateId == certificate.id)
                names.append(host.domain());
        return displayText(names.join(QStringLiteral(", ")));
    }
    default:
        return QString();
    }
}

QVariant CertificateTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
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
    case HostsColumn:
        return tr("Used By");
    default:
        return QVariant();
    }
}

} // namespace norvane
