#pragma once

#include "proxy/nginxcollection.h"
#include "proxy/nginxeditor.h"
#include "proxy/proxystore.h"

#include <QMessageBox>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;
class QMenu;
class QMessageBox;
class QPushButton;
class QTableView;

namespace norvane {

class BusyIndicator;
class ContentUnavailableView;
class NginxCollectionBase;
class NginxEditor;
class NginxFilterModel;
class NginxInspector;
class NginxTableModel;
class ProxyStore;

// The one list page of the proxy manager's other kinds (redirection hosts, streams, 404 hosts, access
// lists): the status filter and Add button, the searchable, sortable table, the inspector of the selected
// row, the count and sync texts; with its editor and delete confirmation. What differs between the kinds
// comes from their collection's fields.
class NginxListPage : public QWidget
{
    Q_OBJECT

public:
    NginxListPage(ProxyStore* store, NginxCollectionBase* collection, QWidget* parent = nullptr);
    ~NginxListPage() override;

    // "redirectionHosts", "streams", "deadHosts" or "accessLists": the stem of the page's object names.
    static QString stem(const NginxCollectionBase& collection);

    void setSearch(const QString& search);
    QString search() const;
    std::optional<qint64> selectedID() const { return m_selectedID; }
    void setSelectedID(std::optional<qint64> id);
    std::optional<QVariantMap> selectedValues() const;

    void newRecord();
    void editSelected();
    void toggleSelected();
    void askToDeleteSelected();

    NginxCollectionBase* collection() const { return m_collection; }
    QTableView* table() const { return m_table; }
    NginxFilterModel* filterModel() const { return m_filterModel; }
    NginxInspector* inspector() const { return m_inspector; }
    // What is open right now, for whoever needs to answer it.
    NginxEditor* editor() const { return m_editor; }
    QMessageBox* deleteConfirmation() const { return m_deleteConfirmation; }
    QMenu* openContextMenu(const QPoint& viewportPos);

private:
    void openEditor(const QVariantMap& values, bool isNew);
    void selectionChangedByUser();
    void applySelection();
    void updateDerived();
    void updateSyncText();
    void updateChangeActions();
    // Whether rows may be changed now: not while the store connects.
    bool changesAllowed() const;

    QPointer<ProxyStore> m_store;
    QPointer<NginxCollectionBase> m_collection;
    NginxTableModel* m_model = nullptr;
    NginxFilterModel* m_filterModel = nullptr;
    QComboBox* m_filter = nullptr;
    QPushButton* m_add = nullptr;
    BusyIndicator* m_busy = nullptr;
    QTableView* m_table = nullptr;
    NginxInspector* m_inspector = nullptr;
    ContentUnavailableView* m_placeholder = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_sync = nullptr;
    QPointer<NginxEditor> m_editor;
    QPointer<QMessageBox> m_deleteConfirmation;
    QPointer<QMenu> m_contextMenu;
    std::optional<qint64> m_selectedID;
    bool m_syncingSelection = false;
};

} // namespace norvane
