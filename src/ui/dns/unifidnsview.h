#pragma once

#include <QList>
#include <QWidget>

class QAction;

namespace norvane {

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

    // Back to the initial page-local state (no selection, domain sort, no sheet), as when the window shows
    // the page anew after another destination.
    void resetViewState();

private:
    UniFiStore* m_store = nullptr;
    QString m_search;
};

} // namespace norvane
