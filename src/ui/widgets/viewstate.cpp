#include "widgets/viewstate.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QList>
#include <QScreen>
#include <QWidget>

namespace norvane::ui {

namespace {

// Wider than any screen a column could sensibly be spread over.
constexpr int maximumColumnWidth = 8000;

struct HeaderShape
{
    int count = 0;
    bool stretchLast = false;
    QList<QHeaderView::ResizeMode> modes;
    QList<int> fixedSizes;

    static HeaderShape of(const QHeaderView* header)
    {
        HeaderShape shape;
        shape.count = header->count();
        shape.stretchLast = header->stretchLastSection();
        for (int section = 0; section < header->count(); ++section) {
            shape.modes << header->sectionResizeMode(section);
            shape.fixedSizes << (shape.modes.last() == QHeaderView::Fixed ? header->sectionSize(section) : -1);
        }
        return shape;
    }
};

bool matches(const QHeaderView* header, const HeaderShape& expected)
{
    if (header->count() != expected.count || header->stretchLastSection() != expected.stretchLast)
        return false;
    for (int section = 0; section < header->count(); ++section) {
        if (header->logicalIndex(section) != section || header->isSectionHidden(section))
            return false;
        if (header->sectionResizeMode(section) != expected.modes[section])
            return false;
        if (expected.fixedSizes[section] >= 0 && header->sectionSize(section) != expected.fixedSizes[section])
            return false;
        if (header->sectionResizeMode(section) == QHeaderView::Interactive
            && (header->sectionSize(section) < header->minimumSectionSize()
                || header->sectionSize(section) > maximumColumnWidth))
            return false;
    }
    return true;
}

} // namespace

bool restoreColumnWidths(QHeaderView* header, const QByteArray& state)
{
    if (state.isEmpty())
        return false;
    const HeaderShape shape = HeaderShape::of(header);
    const QByteArray defaults = header->saveState();
    const int sortSection = header->sortIndicatorSection();
    const Qt::SortOrder sortOrder = header->sortIndicatorOrder();
    const bool sortShown = header->isSortIndicatorShown();
    const bool taken = header->restoreState(state) && matches(header, shape);
    if (!taken)
        header->restoreState(defaults);
    // The sort order belongs to the page, not to the stored columns.
    const QSignalBlocker blocker(header);
    header->setSortIndicatorShown(sortShown);
    header->setSortIndicator(sortSection, sortOrder);
    return taken;
}

bool bringOnScreen(QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        // A sliver is not enough: the title bar must be reachable to drag the window back.
        const QRect visible = screen->availableGeometry().intersected(frame);
        if (visible.width() >= 100 && visible.height() >= 50 && visible.top() <= frame.top() + 30)
            return false;
    }
    QScreen* target = QGuiApplication::screenAt(frame.center());
    if (!target)
        target = QGuiApplication::primaryScreen();
    if (!target)
        return false;
    const QRect available = target->availableGeometry();
    const QSize frameExtra = frame.size() - window->geometry().size();
    QSize size = window->size();
    size = size.boundedTo(available.size() - frameExtra).expandedTo(window->minimumSize());
    window->resize(size);
    const QSize outer = size + frameExtra;
    const QPoint topLeft(available.left() + qMax(0, (available.width() - outer.width()) / 2),
                         available.top() + qMax(0, (available.height() - outer.height()) / 2));
    window->move(topLeft);
    return true;
}

} // namespace norvane::ui
