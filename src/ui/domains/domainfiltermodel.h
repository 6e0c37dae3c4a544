#pragma once

#include "domains/domainstatus.h"
#include "widgets/orderedfilterproxymodel.h"

#include <QCoreApplication>
#include <QIcon>
#include <QList>

namespace norvane {

class DomainTableModel;

// The status filter's values, in picker order: everything, the rows that need attention, then each status by
// its English name. The picker shows them translated.
namespace DomainStatusFilter {
inline QString all()
{
    return QString::fromUtf8(QT_TRANSLATE_NOOP("norvane::DomainStatusFilter", "All Domains"));
}
inline QString needsAttention()
{
    return QString::fromUtf8(QT_TRANSLATE_NOOP("norvane::DomainStatusFilter", "Needs Attention"));
}
QStringList values();
QString displayText(const QString& value);
} // namespace DomainStatusFilter

// The searched, filtered and sorted rows of the Domains page over a DomainTableModel. The first sort key decides,
// later ones break ties, and rows that still compare equal keep the join's order.
class DomainFilterModel : public OrderedFilterProxyModel
{
    Q_OBJECT

public:
    struct SortKey
    {
        int column = 0;
        Qt::SortOrder order = Qt::AscendingOrder;
        friend bool operator==(const SortKey&, const SortKey&) = default;
    };

    // Lists nothing until activate(): a page not shown yet does not sort its rows.
    explicit DomainFilterModel(DomainTableModel* rows, QObject* parent = nullptr);
    void activate();
    bool isActive() const { return m_active; }

    QString search() const { return m_search; }
    void setSearch(const QString& search);
    QString statusFilter() const { return m_statusFilter; }
    void setStatusFilter(const QString& filter);
    QList<SortKey> sortKeys() const { return m_sortKeys; }
    void setSortKeys(const QList<SortKey>& keys);
    // A click on a column header: that column leads, a second click on the leading column reverses it.
    static QList<SortKey> clickedHeader(QList<SortKey> keys, int column);

    // The name (in domainKey() form) of a row of this model; empty for an invalid row.
    QString key(int row) const;
    // The row of this model showing a name, or -1.
    int rowOf(const QString& key) const;

    // The columns are there before activate(), so that a table can lay them out.
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    bool acceptsSourceRow(int sourceRow) const override;
    std::vector<int> sourceOrder() const override;

private:
    // Which source rows the search finds; made again after the source changed.
    void matchSearch() const;

    DomainTableModel* m_rows = nullptr;
    bool m_active = false;
    QString m_search;
    mutable std::vector<char> m_matches;
    QString m_statusFilter = DomainStatusFilter::all();
    // The filter as a number, so that a row test compares no text: -2 all, -1 needs attention, else a status.
    int m_statusCode = -2;
    QList<SortKey> m_sortKeys{ SortKey{} };
    QIcon m_publishedIcon;
    QIcon m_attentionIcon;
    QIcon m_disabledIcon;
};

} // namespace norvane
