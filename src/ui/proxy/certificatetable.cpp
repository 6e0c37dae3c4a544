#include "proxy/certificatetable.h"

#include "proxy/certificatetablemodel.h"
#include "widgets/contentunavailableview.h"
#include "widgets/tablestyle.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

namespace norvane {

CertificateTable::CertificateTable(QWidget* parent)
    : QWidget(parent)
    , m_model(new CertificateTableModel(this))
    , m_table(new QTableView)
    , m_placeholder(new ContentUnavailableView(tr("No Certificates"), QStringLiteral("checkmark.shield"),
                                               tr("Certificates from your server appear here.")))
{
    setObjectName(QStringLiteral("certificatesPage"));
    m_table->setObjectName(QStringLiteral("certificateTable"));
    m_placeholder->setObjectName(QStringLiteral("certificatePlaceholder"));
    m_table->setModel(m_model);
    ui::styleReadOnlyTable(m_table);
    m_table->setAccessibleName(tr("Certificates"));
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->resizeSection(CertificateTableModel::NameColumn, 200);
    header->resizeSection(CertificateTableModel::DomainsColumn, 220);
    header->resizeSection(CertificateTableModel::ProviderColumn, 120);
    header->setStretchLastSection(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ContentUnavailableView::overlay(m_table, m_placeholder, this));
    setCertificates({}, true);
}

void CertificateTable::setCertificates(const QList<ProxyCertificate>& certificates, bool isDemo)
{
    m_model->setCertificates(certificates, isDemo);
    m_placeholder->setVisible(certificates.isEmpty());
}

} // namespace norvane
