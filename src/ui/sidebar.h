#pragma once

#include "destination.h"
#include "widgets/icons.h"

#include <QAbstractListModel>
#include <QHash>
#include <QIcon>
#include <QStyledItemDelegate>
#include <QWidget>
#include <optional>

class QListView;
class QPushButton;

namespace norvane {

// The sidebar's rows: three section headers, each followed by its destinations.
class SidebarModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        IsHeaderRole = Qt::UserRole + 1,
        DestinationRole,
        BadgeRole,
        // A failure the destination's page has yet to show; empty when there is none.
        AlertRole,
    };

    explicit SidebarModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setProxyHeader(const QString& header);
    void setHostCount(int count);
    // The badge of one of the other kinds' rows.
    void setCount(Destination destination, int count);
    // Marks the DNS row with a warning until the message is shown on its page; empty clears it.
    void setDNSAlert(const QString& message);
    // The Domains badge: the rows that need attention.
    void setDomainAttentionCount(int count);

    QModelIndex indexOf(Destination destination) const;
    std::optional<Destination> destinationAt(const QModelIndex& index) const;

private:
    struct Row
    {
        bool isHeader = false;
        Destination destination = Destination::overview;
    };
    QList<Row> m_rows;
    QList<QIcon> m_icons;
    QString m_proxyHeader;
    int m_hostCount = 0;
    QHash<int, int> m_counts;
    QString m_dnsAlert;
    int m_domainAttentionCount = 0;
};

// Draws section headers in small secondary type and destination rows with their icon and count badge.
class SidebarDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QIcon m_alertIcon = symbolIcon(QStringLiteral("exclamationmark.triangle"));
};

// The window's sidebar: the destination list with the "Connect to Server…" button pinned below it.
class Sidebar : public QWidget
{
    Q_OBJECT

public:
    explicit Sidebar(QWidget* parent = nullptr);

    SidebarModel* model() const { return m_model; }
    QListView* list() const { return m_list; }
    std::optional<Destination> destination() const;
    void setDestination(std::optional<Destination> destination);

Q_SIGNALS:
    void destinationSelected(std::optional<Destination> destination);
    void connectRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SidebarModel* m_model = nullptr;
    QListView* m_list = nullptr;
    QPushButton* m_connectButton = nullptr;
    bool m_updating = false;
};

} // namespace norvane
