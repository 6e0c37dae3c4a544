#pragma once

#include "proxy/proxycertificate.h"

#include <QWidget>

class QTableView;

namespace norvane {

class CertificateTableModel;
class ContentUnavailableView;

// The certificate page: the server's certificates, or the "No Certificates" placeholder.
class CertificateTable : public QWidget
{
    Q_OBJECT

public:
    explicit CertificateTable(QWidget* parent = nullptr);

    void setCertificates(const QList<ProxyCertificate>& certificates, bool isDemo);
    CertificateTableModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }

private:
    CertificateTableModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    ContentUnavailableView* m_placeholder = nullptr;
};

} // namespace norvane
