#pragma once

#include "proxy/hosttablemodel.h"
#include "widgets/orderedfilterproxymodel.h"

#include <QCoreApplication>
#include <QList>
#include <QStringMatcher>
#include <optional>

namespace norvane {

// One comparator of the host list's sort order: a sortable column and its direction.
struct HostSortKey
{
    HostTableModel::Column column = HostTableModel::DomainColumn;
    Qt::SortOrder order = Qt::AscendingOrder;

    friend bool operator==(const HostSortKey&, const HostSortKey&) = default;
};

// The status filter values, in picker order. The values are the English texts; the picker shows them
// translated.
namespace HostStatusFilter {
inline QString all()
{
    return QString::fromUtf8(QT_TRANSLATE_NOOP("norvane::HostStatusFilter", "All Hosts"));
}
inline QString enabled()
{
    return QString::fromUtf8(QT_TRANSLATE_NOOP("norvane::HostStatusFilter", "Enabled"));
}
inline QString disabled()
{
    return QString::fromUtf8(QT_TRANSLATE_NOOP("norvane::HostStatusFilter", "Disabled"));
}
inline QString displayText(const QString& value)
{
    return QCoreApplication::translate("norvane::HostStatusFilter", value.toUtf8().constData());
}
} // namespace HostStatusFilter

// The searched, filtered and sorted rows of the host list over a HostTableModel. The first sort key
// decides, later ones break ties, and hosts that still compare equal keep the store's order.
class HostFilterProxyModel : public OrderedFilterProxyModel
{
    Q_OBJECT

public:
    explicit HostFilterProxyModel(HostTableModel* hosts, QObject* parent = nullptr);

    QString search() const { return m_search; }
    void setSearch(const QString& search);
    QString statusFilter() const { return m_statusFilter; }
    void setStatusFilter(const QString& filter);
    QList<HostSortKey> sortOrder() const { return m_sortOrder; }
    void setSortOrder(const QList<HostSortKey>& sortOrder);

    // Whether a host of the source model passes the search and the status filter.
    bool accepts(const HostTableModel::Row& row) const;

    // The table's standard reaction to a click on a sortable column's header: the clicked column's key
    // moves to the front, a second click on the front column reverses it.
    static QList<HostSortKey> clickedHeader(QList<HostSortKey> sortOrder, HostTableModel::Column column);
    static bool isSortable(int column);

protected:
    bool acceptsSourceRow(int sourceRow) const override;
    // The test reads the rows' prepared texts and the prepared search only.
    bool acceptsRowsInParallel() const override { return true; }
    bool acceptsEveryRow() const override;
    std::vector<int> sourceOrder() const override;

private:
    HostTableModel* m_hosts = nullptr;
    QString m_search;
    // The search text prepared once per keystroke: NFC for the destination, NFC and case-folded for the
    // domain.
    QStringMatcher m_normalizedSearch;
    QStringMatcher m_foldedSearch;
    QString m_statusFilter = HostStatusFilter::all();
    // The status filter as the enabled state it requires, if any, so that a row test compares no text.
    std::optional<bool> m_requiredEnabled;
    QList<HostSortKey> m_sortOrder{ HostSortKey{} };
};

} // namespace norvane
