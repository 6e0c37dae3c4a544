#pragma once

#include <QAbstractProxyModel>
#include <vector>

namespace norvane {

// The rows of a flat table model that pass a filter, in an order that the subclass gives as a permutation
// of all source rows. A change of the filter or of the order walks that permutation once and announces
// one layout change, so that a keystroke over tens of thousands of rows costs one linear pass and the
// view updates once, instead of a re-sort and a signal per changed range of rows.
class OrderedFilterProxyModel : public QAbstractProxyModel
{
    Q_OBJECT

public:
    explicit OrderedFilterProxyModel(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source) override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

protected:
    // Called before each pass over the rows, for a filter that decides about all rows at once.
    virtual void prepareFilter() { }
    // Whether a source row is listed.
    virtual bool acceptsSourceRow(int sourceRow) const = 0;
    // Whether acceptsSourceRow() may be asked about different rows from several threads at once (after
    // prepareFilter(), which runs on the model's thread); a long list is then tested in pieces on the
    // thread pool, with the model's thread taking part.
    virtual bool acceptsRowsInParallel() const { return false; }
    // Whether every row passes the filter as it is (nothing searched for): then no row is tested.
    virtual bool acceptsEveryRow() const { return false; }
    // Every source row once, in the order of the listing.
    virtual std::vector<int> sourceOrder() const = 0;

    // The filter changed: the listed rows are chosen again in the current order.
    void refilter();
    // The order changed: it is asked for again, then the rows are chosen.
    void reorder();

private:
    void rebuild();
    void select();
    void relayout(bool newOrder);

    std::vector<int> m_order;
    std::vector<int> m_proxyToSource;
    std::vector<int> m_sourceToProxy;
};

} // namespace norvane
