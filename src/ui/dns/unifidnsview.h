#pragma once

#include "common/settings.h"
#include "dns/dnsrecordeditor.h"
#include "dns/unificonnectionsheet.h"

#include <QCoroTask>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSettings;
class QTableView;

namespace norvane {

class BusyIndicator;
class ContentUnavailableView;
class DNSRecordFilterModel;
class DNSRecordTableModel;
class UniFiStore;

// The page of the destination "UniFi DNS": the selected site's DNS records with the site picker, its own
// toolbar group, alert, delete confirmation and the editor and connection sheets.
class UniFiDNSView : public QWidget
{
    Q_OBJECT

public:
    explicit UniFiDNSView(UniFiStore* store, QWidget* parent = nullptr);
    ~UniFiDNSView() override;

    // The window's DNS search text; the window's search field sets it while this page is shown.
    void setSearch(const QString& search);
    QString search() const { return m_search; }

    // The page's toolbar group, in order: "Refresh DNS", "Add DNS Record", "Edit DNS Record". The window
    // shows them in its toolbar while the page is displayed, in place of the proxy buttons.
    QList<QAction*> toolbarActions() const;

    // Back to the initial page-local state (no selection, no sheet), as when the window shows the page anew
    // after another destination. The sort order is the user's and stays, as it does between runs.
    void resetViewState();

    // The table's sort order: columns of DNSRecordTableModel, the first deciding.
    QList<std::pair<int, Qt::SortOrder>> sortOrder() const;

    // What the store is busy with, for the window's status area: "Loading DNS records…" for a site load
    // or refresh of this page, "Deleting DNS record…", "Connecting to 192.168.1.1…" while a connect or the
    // start-up reconnection runs, "Saving DNS record…" while the editor saves, else "Signing in…".
    QString busyText() const;
    // What busyText() says while the page has started nothing itself: "Signing in…".
    static QString signingInBusyText();
    // The narrowest the page's table may be, fixed by its columns' minimums; the page is no narrower.
    static int tableMinimumWidth();

    // Presentation state, for the window and for tests.
    std::optional<QString> selectedID() const { return m_selectedID; }
    // The record of the store whose id is selected; none without a selection or once the record is gone.
    std::optional<DNSRecord> selectedRecord() const;
    DNSRecordEditor* editor() const { return m_editor; }
    // Whether the open editor adds a record.
    bool isCreating() const { return m_editor && m_editor->isNew(); }
    UniFiConnectionSheet* connectionSheet() const { return m_connectionSheet; }
    QMessageBox* errorAlert() const { return m_errorAlert; }
    QMessageBox* deleteConfirmation() const { return m_deleteConfirmation; }
    // The context menu for the rows at a point of the table's viewport; no actions on empty space.
    QMenu* buildContextMenu(const QPoint& viewportPosition);

    // Where the page keeps its column widths ("columns/dns") and sort order ("sorting/dns"); not owned.
    // Setting it restores what is stored there. Without one the defaults stay and nothing is kept.
    void setViewSettings(QSettings* settings);
    QSettings* viewSettings() const;
    // Writes the sort order to the view settings, as every change of it does.
    void saveSortOrder();

    // The table's menu key; Return and Delete are the shared TableKeys'.
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // The selected record may be another one, or gone (selection, site change, the store's records).
    void selectedRecordChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Through the settings writer; the user hears of a copy kept or a change lost where the gateway's errors are.
    void writeViewSetting(const SettingChange& change);
    void buildHeader();
    void buildTable();
    void buildFooter();
    void buildActions();

    void reloadSites();
    void syncSitePicker();
    void siteChosen(int index);
    void recordsChanged();
    void selectionChangedByUser();
    void applySelection();
    void sortIndicatorChanged(int section, Qt::SortOrder order);
    void resetSortOrder();
    void applySortKeys(const QList<std::pair<int, Qt::SortOrder>>& keys);
    void updateBusyState();
    void updateActions();
    void updateRowState();
    void showContextMenu(const QPoint& viewportPosition);
    void rowDoubleClicked(const QModelIndex& index);
    void restoreColumns();
    void columnResized(int column, int oldSize, int newSize);

    void refresh();
    void addRecord();
    void editSelectedRecord();
    void openEditor(const DNSRecord& record, bool isNew);
    void openConnectionSheet();
    void askToDelete(const DNSRecord& record);
    void deleteSelectedRecord();
    void showErrorIfNeeded();
    std::optional<DNSRecord> recordWithID(const QString& id) const;

    // What this page started that keeps the store busy.
    enum class Work
    {
        none,
        loadingRecords,
        deleting,
    };
    // Starts the store operation that start() begins, telling the status what it is.
    void startWork(Work work, const std::function<QCoro::Task<>()>& start);

    UniFiStore* m_store = nullptr;
    Work m_work = Work::none;
    QString m_search;
    std::optional<QString> m_selectedID;
    bool m_updatingSelection = false;
    bool m_restoringColumns = false;
    QPointer<QSettings> m_viewSettings;

    DNSRecordTableModel* m_model = nullptr;
    DNSRecordFilterModel* m_rows = nullptr;

    QComboBox* m_sitePicker = nullptr;
    BusyIndicator* m_busyIndicator = nullptr;
    QPushButton* m_connectionButton = nullptr;
    QTableView* m_table = nullptr;
    ContentUnavailableView* m_emptyState = nullptr;
    QLabel* m_countLabel = nullptr;
    QLabel* m_statusLabel = nullptr;

    QAction* m_refreshAction = nullptr;
    QAction* m_addAction = nullptr;
    QAction* m_editAction = nullptr;

    QPointer<DNSRecordEditor> m_editor;
    QPointer<UniFiConnectionSheet> m_connectionSheet;
    QPointer<QMessageBox> m_errorAlert;
    QPointer<QMessageBox> m_deleteConfirmation;
};

} // namespace norvane
