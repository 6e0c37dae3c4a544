#pragma once

#include "proxy/nginxcollection.h"
#include "proxy/proxystore.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QFormLayout;
class QLabel;
class QPushButton;

namespace norvane {

class NginxCollectionBase;
class ProxyStore;

// The details of the selected record of one of the proxy manager's other lists, read from the kind's fields,
// with its Edit, Enable or Disable, and Delete buttons. Never shows a password.
class NginxInspector : public QWidget
{
    Q_OBJECT

public:
    NginxInspector(NginxCollectionBase* collection, const ProxyStore* store, QWidget* parent = nullptr);

    void setRecord(const std::optional<QVariantMap>& values);
    // The value label of a field, named "inspector_" + key.
    QLabel* valueLabel(const QString& key) const;

Q_SIGNALS:
    void editRequested();
    void toggleRequested();
    void deleteRequested();

private:
    QPointer<NginxCollectionBase> m_collection;
    QPointer<const ProxyStore> m_store;
    QLabel* m_title = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_details = nullptr;
    QLabel* m_problem = nullptr;
    QLabel* m_nginxError = nullptr;
    QFormLayout* m_form = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_toggle = nullptr;
    QPushButton* m_delete = nullptr;
};

} // namespace norvane
