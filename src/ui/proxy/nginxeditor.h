#pragma once

#include "proxy/nginxcollection.h"
#include "proxy/nginxfield.h"
#include "proxy/proxystore.h"
#include "widgets/workspaceguard.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QVariantMap>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace norvane {

class ErrorLabel;
class NginxCollectionBase;
class ProxyStore;

// The editor frame of every other kind of the proxy manager's objects: one control per writable field of
// the kind, built from its field list, with Save and Cancel. Access-list users show their names with an
// empty password field; a password left empty keeps the one the server has.
class NginxEditor : public QDialog
{
    Q_OBJECT

public:
    // store: for the certificates a certificate field offers.
    NginxEditor(NginxCollectionBase* collection, const ProxyStore* store, QVariantMap values, bool isNew,
                QWidget* parent = nullptr);

    bool isNew() const { return m_isNew; }
    // The values as the controls hold them now.
    QVariantMap values() const;
    // The control of a field (QLineEdit, QPlainTextEdit, QSpinBox, QCheckBox or QComboBox; a list's
    // container for users and rules), named "field_" + key.
    QWidget* control(const QString& key) const { return m_controls.value(key); }
    QPushButton* saveButton() const { return m_save; }
    QString errorText() const;

    // Rows of the users and rules lists; each row's controls are named "username", "password", "directive"
    // and "address".
    void addUserRow(const QString& username = QString());
    void addClientRow(const QString& directive = QStringLiteral("allow"), const QString& address = QString());

private:
    QWidget* makeControl(const NginxField& field, const QVariant& value);
    QWidget* makeListControl(const NginxField& field, const QVariant& value);
    void save();
    void showError(const QString& message);
    void updateSaveState();

    QPointer<NginxCollectionBase> m_collection;
    QPointer<const ProxyStore> m_store;
    WorkspaceGuard m_workspace;
    QVariantMap m_original;
    bool m_isNew = false;
    QHash<QString, QWidget*> m_controls;
    QVBoxLayout* m_userRows = nullptr;
    QVBoxLayout* m_clientRows = nullptr;
    ErrorLabel* m_error = nullptr;
    QPushButton* m_save = nullptr;
    bool m_saving = false;
    // The range problem the error line shows, so that it goes once the value is changed.
    QString m_rangeShown;
};

} // namespace norvane
