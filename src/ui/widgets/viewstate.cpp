#include "widgets/viewstate.h"

#include "common/settings.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QList>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <utility>

namespace norvane::ui {

namespace {

// Wider than any screen a column could sensibly be spread over.
constexpr int maximumColumnWidth = 8000;

// Whether the user sizes a column: an interactive one, except the last one when it takes the rest.
bool userSized(const QHeaderView* header, int section)
{
    if (header->sectionResizeMode(section) != QHeaderView::Interactive)
        return false;
    return !header->stretchLastSection() || header->visualIndex(section) != header->count() - 1;
}

} // namespace

bool restoreColumnWidths(QHeaderView* header, const QByteArray& state, int minimumWidth)
{
    if (state.isEmpty() || !header->model())
        return false;
    // Read into a header of its own: restoreState() pads or cuts a state to the current model, so only a
    // state that reads back unchanged was saved from a header over as many columns.
    QHeaderView probe(header->orientation());
    probe.setModel(header->model());
    if (!probe.restoreState(state) || probe.saveState() != state || probe.count() != header->count())
        return false;
    const int minimum = qMax(minimumWidth, header->minimumSectionSize());
    QList<std::pair<int, int>> widths;
    for (int section = 0; section < header->count(); ++section) {
        if (!userSized(header, section))
            continue;
        const int width = probe.sectionSize(section);
        // Another table's column in this place, one the user hid, or a width no one made.
        if (probe.sectionResizeMode(section) != QHeaderView::Interactive || probe.isSectionHidden(section)
            || width < minimum || width > maximumColumnWidth)
            return false;
        widths.append({ section, width });
    }
    for (const auto& [section, width] : std::as_const(widths))
        header->resizeSection(section, width);
    return !widths.isEmpty();
}

bool restoreColumnWidths(QHeaderView* header, const QSettings* settings, const QString& key, int minimumWidth)
{
    const QVariant state = settings->value(key);
    if (state.typeId() != QMetaType::QByteArray)
        return false;
    return restoreColumnWidths(header, state.toByteArray(), minimumWidth);
}

SettingChange columnWidthsSetting(const QHeaderView* header, const QString& key)
{
    return { key, header->saveState() };
}

namespace {
const QString ascendingText = QStringLiteral("ascending");
const QString descendingText = QStringLiteral("descending");
} // namespace

SettingChange sortKeysSetting(const SortKeys& keys, const QStringList& columnNames, const QString& key)
{
    QStringList texts;
    for (const auto& [column, order] : keys) {
        if (column < 0 || column >= columnNames.size() || columnNames.at(column).isEmpty())
            continue;
        texts << columnNames.at(column) + u':' + (order == Qt::AscendingOrder ? ascendingText : descendingText);
    }
    return { key, texts };
}

std::optional<SortKeys> restoreSortKeys(const QSettings* settings, const QString& key, const QStringList& columnNames)
{
    const QVariant value = settings->value(key);
    // A list of one is read back from an INI file as a plain text.
    if (value.typeId() != QMetaType::QStringList && value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QStringList texts = value.toStringList();
    if (texts.isEmpty())
        return std::nullopt;
    SortKeys keys;
    for (const QString& text : texts) {
        const qsizetype colon = text.indexOf(u':');
        if (colon <= 0)
            return std::nullopt;
        const int column = int(columnNames.indexOf(text.left(colon)));
        const QString order = text.mid(colon + 1);
        if (column < 0 || columnNames.at(column).isEmpty() || (order != ascendingText && order != descendingText))
            return std::nullopt;
        for (const auto& [other, otherOrder] : std::as_const(keys)) {
            Q_UNUSED(otherOrder);
            if (other == column)
                return std::nullopt;
        }
        keys.append({ column, order == ascendingText ? Qt::AscendingOrder : Qt::DescendingOrder });
    }
    return keys;
}

std::optional<bool> restoreFlag(const QSettings* settings, const QString& key)
{
    const QVariant value = settings->value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        if (value.toString() == QLatin1StringView("true"))
            return true;
        if (value.toString() == QLatin1StringView("false"))
            return false;
    }
    return std::nullopt;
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
