/*
 * Provides the window's navigation list: a flat model of section headers and pages, a delegate
 * that paints both kinds of row, and the widget that holds the list above a connect button. The
 * model keeps the header text, alert and counts; its setters store a value and emit dataChanged
 * for the one row concerned, and the delegate then reads it back through roles. A choice by the
 * user leaves as destinationSelected, while setDestination() moves the selection without that
 * signal.
 */
#include "sidebar.h"

#include "widgets/displaytext.h"
#include "widgets/flatbutton.h"
#include "widgets/icons.h"
#include "widgets/uistyle.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvane {

// Fills the fixed row list. A header carries the destination of the page right below it, as a key
// for its title; setProxyHeader() depends on that header standing directly above the overview row.
// The list has 13 rows, with headers at 0, 2 and 11.
SidebarModel::SidebarModel(QObject* parent)
    : QAbstractListModel(parent)
{
    m_rows = {
        Row{ true, Destination::domains },      Row{ false, Destination::domains },
        Row{ true, Destination::overview },     Row{ false, Destination::overview },
        Row{ false, Destination::hosts },       Row{ false, Destination::redirectionHosts },
        Row{ false, Destination::streams },     Row{ false, Destination::deadHosts },
        Row{ false, Destination::accessLists }, Row{ false, Destination::certificates },
        Row{ false, Destination::activity },    Row{ true, Destination::dns },
        Row{ false, Destination::dns },
    };
    // Icons by the destination's value, which is not its place in the sidebar.
    m_icons.resize(qsizetype(Destinations::allCases.size()));
    // The enum value is used as the index, so the values must run from 0 without gaps; a value at
    // or beyond the number of cases would fall outside the list.
    for (Destination destination : Destinations::allCases)
        m_icons[static_cast<int>(destination)] = symbolIcon(Destinations::symbolName(destination));
}

// The list is flat: a valid parent is a row, and rows have no children.
int SidebarModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return Qt::NoItemFlags;
    // Headers are neither selectable nor enabled, so clicks and the arrow keys pass over them.
    if (m_rows.at(index.row()).isHeader)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// Headers and pages answer different roles. A header gives an empty variant for the badge, alert
// and icon, so a reader of those roles gets 0 or an empty string without asking first what kind of
// row it is.
QVariant SidebarModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= m_rows.size())
        return QVariant();
    const Row& row = m_rows.at(index.row());
    if (row.isHeader) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            if (row.destination == Destination::domains)
                return tr("Home Network");
            // The overview header is the one left over here, and its text is the only header title
            // that changes at run time.
            return row.destination == Destination::dns ? tr("UniFi Network") : displayText(m_proxyHeader);
        case IsHeaderRole:
            return true;
        default:
            return QVariant();
        }
    }
    // Only the DNS page can carry an alert; for the other pages the text is empty, and the roles
    // below follow from that.
    const QString alert = row.destination == Destination::dns ? m_dnsAlert : QString();
    switch (role) {
    case Qt::DisplayRole:
        return Destinations::sidebarLabel(row.destination);
    case Qt::AccessibleTextRole:
        //: A sidebar row whose page has a failure to show; %1 is the row's label.
        return alert.isEmpty() ? Destinations::sidebarLabel(row.destination)
                               : tr("%1, request failed").arg(Destinations::sidebarLabel(row.destination));
    case Qt::ToolTipRole:
        return toolTipText(alert);
    case AlertRole:
        return alert;
    case Qt::DecorationRole:
        return m_icons.at(static_cast<int>(row.destination));
    case IsHeaderRole:
        return false;
    case DestinationRole:
        return static_cast<int>(row.destination);
    case BadgeRole:
        // Domains and hosts have their own counters; the rest look in m_counts, where a
        // destination that was never set yields 0 and so shows no badge.
        if (row.destination == Destination::domains)
            return m_domainAttentionCount;
        return row.destination == Destination::hosts ? m_hostCount : m_counts.value(int(row.destination));
    default:
        return QVariant();
    }
}

void SidebarModel::setProxyHeader(const QString& header)
{
    if (header == m_proxyHeader)
        return;
    m_proxyHeader = header;
    // The header is found through its page: overview is row 3, so the header is row 2. Inserting a
    // row between the two would send the change to the wrong row.
    const QModelIndex proxyHeader = index(indexOf(Destination::overview).row() - 1);
    Q_EMIT dataChanged(proxyHeader, proxyHeader, { Qt::DisplayRole, Qt::AccessibleTextRole });
}

void SidebarModel::setDNSAlert(const QString& message)
{
    if (message == m_dnsAlert)
        return;
    m_dnsAlert = message;
    const QModelIndex dns = indexOf(Destination::dns);
    // These are the three roles derived from the alert text; the visible label stays the same and
    // is not announced.
    Q_EMIT dataChanged(dns, dns, { AlertRole, Qt::ToolTipRole, Qt::AccessibleTextRole });
}

void SidebarModel::setHostCount(int count)
{
    if (count == m_hostCount)
        return;
    m_hostCount = count;
    const QModelIndex hosts = indexOf(Destination::hosts);
    Q_EMIT dataChanged(hosts, hosts, { BadgeRole });
}

// Sets the badge of a page other than hosts and domains: data() reads those two from their own
// members, so a count stored here for them would not show. A first count of 0 equals the default
// and emits nothing.
void SidebarModel::setCount(Destination destination, int count)
{
    if (m_counts.value(int(destination)) == count)
        return;
    m_counts.insert(int(destination), count);
    const QModelIndex row = indexOf(destination);
    Q_EMIT dataChanged(row, row, { BadgeRole });
}

void SidebarModel::setDomainAttentionCount(int count)
{
    if (count == m_domainAttentionCount)
        return;
    m_domainAttentionCount = count;
    const QModelIndex domains = indexOf(Destination::domains);
    Q_EMIT dataChanged(domains, domains, { BadgeRole });
}

// Finds the page row of a destination, or an invalid index when there is none. Headers must be
// skipped because they share a destination with a page: without the test, dns would give row 11,
// its header, instead of row 12.
QModelIndex SidebarModel::indexOf(Destination destination) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (!m_rows.at(i).isHeader && m_rows.at(i).destination == destination)
            return index(i);
    }
    return QModelIndex();
}

// A header has a destination in its row too, but it is not a page, so the answer for it is
// nullopt.
std::optional<Destination> SidebarModel::destinationAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || m_rows.at(index.row()).isHeader)
        return std::nullopt;
    return m_rows.at(index.row()).destination;
}

// Heights follow the font. With text 16 high, the first header takes 26, later headers 38, and a
// page row the minimum of 30; with text 20 high a page row grows to 32. The width is a fixed 120
// however long the label is, as paint() shortens the text to fit.
QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int textHeight = option.fontMetrics.height();
    if (index.data(SidebarModel::IsHeaderRole).toBool()) {
        // Space above every header but the first separates the sections.
        return QSize(120, textHeight + (index.row() == 0 ? 10 : 22));
    }
    return QSize(120, qMax(textHeight + 12, 30));
}

// Draws a header as a small bold caption and returns, or a page row as background, icon, alert
// sign, badge and label. The label comes last because it gets the width the others leave: right
// starts inside the pill's right edge and moves left past whatever is drawn there. Both ways out
// must restore the painter, which the view shares between rows.
void SidebarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Headers are not enabled items, so that nothing selects them, but they read as normal labels.
    QPalette pal = option.palette;
    pal.setCurrentColorGroup((option.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive);
    const QRect r = option.rect;

    if (index.data(SidebarModel::IsHeaderRole).toBool()) {
        QFont font = ui::captionFont(option.font);
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(secondaryTextColor(pal));
        const QRect textRect = r.adjusted(12, 0, -8, -3);
        // Measured with the bold caption font that is drawn, since the metrics in option belong to
        // the normal font and would cut at the wrong place.
        const QString text = QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, textRect.width());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignBottom, text);
        painter->restore();
        return;
    }

    const bool selected = option.state & QStyle::State_Selected;
    const QRect pill = r.adjusted(6, 1, -6, -1);
    if (selected) {
        QColor highlight = pal.color(QPalette::Highlight);
        // The highlight is full only when the window is active and the list has the focus;
        // otherwise it is slightly transparent.
        if (!(option.state & QStyle::State_Active) || !(option.state & QStyle::State_HasFocus))
            highlight.setAlphaF(0.85f);
        QPainterPath path;
        path.addRoundedRect(QRectF(pill), 6, 6);
        painter->fillPath(path, highlight);
    } else if (option.state & QStyle::State_MouseOver) {
        QColor hover = pal.color(QPalette::WindowText);
        hover.setAlphaF(0.06f);
        QPainterPath path;
        path.addRoundedRect(QRectF(pill), 6, 6);
        painter->fillPath(path, hover);
    }

    const QColor textColor = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::WindowText);
    const int iconSize = 18;
    const QRect iconRect(pill.left() + 8, pill.center().y() - iconSize / 2 + 1, iconSize, iconSize);
    const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
    icon.paint(painter, iconRect, Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);

    // In a row 200 wide starting at 0, the pill spans 6 to 193, the icon 14 to 31, and right
    // starts at 185. The label begins at 39 and has 146 pixels; an alert sign moves right to 163
    // and leaves 124.
    int right = pill.right() - 8;
    if (!index.data(SidebarModel::AlertRole).toString().isEmpty()) {
        // A failure waiting on the row's page: a warning sign where a count would be.
        const int size = 16;
        const QRect alertRect(right - size, pill.center().y() - size / 2 + 1, size, size);
        m_alertIcon.paint(painter, alertRect, Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);
        right = alertRect.left() - 6;
    }
    const int badge = index.data(SidebarModel::BadgeRole).toInt();
    // Zero means no badge, and an empty variant also reads as 0.
    if (badge > 0) {
        QFont badgeFont = ui::captionFont(option.font);
        badgeFont.setBold(true);
        const QFontMetrics fm(badgeFont);
        const QString text = QString::number(badge);
        // The width has a floor a little above the height, so a single digit does not get a badge
        // narrower than it is tall. With a font height of 14 the badge is 16 high and at least 18
        // wide; a text 14 wide makes it 26.
        const int w = qMax(fm.horizontalAdvance(text) + 12, fm.height() + 4);
        const QRect badgeRect(right - w, pill.center().y() - (fm.height() + 2) / 2, w, fm.height() + 2);
        QColor fill = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::WindowText);
        fill.setAlphaF(selected ? 0.25f : 0.10f);
        QPainterPath path;
        path.addRoundedRect(QRectF(badgeRect), badgeRect.height() / 2.0, badgeRect.height() / 2.0);
        painter->fillPath(path, fill);
        painter->setFont(badgeFont);
        painter->setPen(selected ? textColor : secondaryTextColor(pal));
        painter->drawText(badgeRect, Qt::AlignCenter, text);
        right = badgeRect.left() - 6;
    }

    // Font and pen are set again because the badge may have left its own in the painter.
    painter->setFont(option.font);
    painter->setPen(textColor);
    const QRect textRect(iconRect.right() + 8, pill.top(), right - iconRect.right() - 8, pill.height());
    const QString text = option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, textRect.width());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->restore();
}

namespace {

// Keyboard movement that never comes to rest on a section header.
class SidebarListView : public QListView
{
public:
    using QListView::QListView;

protected:
    // Lets the base class choose a row, then walks on in the direction of travel until it reaches
    // a selectable one. Moving up from row 12 and landing on header 11 goes on to row 10. Up from
    // row 1 can only meet header 0 and then run off the list, so the current row stays.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        QModelIndex index = QListView::moveCursor(action, modifiers);
        // End counts as backwards: it aims at the last row, and from there a selectable one can
        // only lie above.
        const bool backwards = action == MoveUp || action == MovePageUp || action == MoveEnd || action == MovePrevious
            || action == MoveLeft;
        // Ends in any case: one row is passed per step, and beyond either end index() returns an
        // invalid index.
        while (index.isValid() && !(model()->flags(index) & Qt::ItemIsSelectable))
            index = model()->index(index.row() + (backwards ? -1 : 1), 0);
        return index.isValid() ? index : currentIndex();
    }
};

} // namespace

Sidebar::Sidebar(QWidget* parent)
    : QWidget(parent)
    , m_model(new SidebarModel(this))
    , m_list(new SidebarListView(this))
    , m_connectButton(new FlatButton(FlatButton::Look::Row, symbolIcon(QStringLiteral("server.rack")),
                                     tr("Connect to Server\u2026"), this))
{
    setObjectName(QStringLiteral("sidebar"));
    m_list->setObjectName(QStringLiteral("sidebarList"));
    m_list->setModel(m_model);
    // The view does not take ownership of a delegate; the parent given here is what deletes it.
    m_list->setItemDelegate(new SidebarDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setAttribute(Qt::WA_MacShowFocusRect, false);
    // With the list and its viewport unfilled, the tint drawn by paintEvent() shows through behind
    // the rows.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setAccessibleName(tr("Sidebar"));
    m_list->setAccessibleDescription(tr("The pages of the window; the arrow keys choose one"));

    m_connectButton->setObjectName(QStringLiteral("connectButton"));
    m_connectButton->setAccessibleName(tr("Connect to Server"));
    m_connectButton->setAccessibleDescription(tr("Opens the connection sheet of the proxy server"));
    m_connectButton->setAutoDefault(true);
    m_connectButton->setIconSize(QSize(18, 18));
    m_connectButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_list, 1);
    layout->addWidget(ui::makeDivider(this));
    auto* bottom = new QVBoxLayout;
    bottom->setContentsMargins(8, 6, 8, 8);
    bottom->addWidget(m_connectButton);
    layout->addLayout(bottom);

    QObject::connect(m_connectButton, &QPushButton::clicked, this, &Sidebar::connectRequested);
    // Has to come after setModel(), which gives the view a new selection model; a connection made
    // earlier would be to another object or none. m_updating is set while setDestination() runs,
    // so only other selection changes are reported.
    QObject::connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_updating)
            return;
        Q_EMIT destinationSelected(destination());
    });
}

// Reads the selection and not the current index, since clearing the selection can leave a current
// row behind. With single selection the first entry is the only one.
std::optional<Destination> Sidebar::destination() const
{
    const QModelIndexList selected = m_list->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return std::nullopt;
    return m_model->destinationAt(selected.first());
}

// Selects a page, or nothing for nullopt, without emitting destinationSelected. The selection
// model signals before its call returns, so the flag needs to be up only around these calls.
void Sidebar::setDestination(std::optional<Destination> destination)
{
    if (destination == this->destination())
        return;
    m_updating = true;
    if (destination) {
        const QModelIndex index = m_model->indexOf(*destination);
        // Moves the current index along with the selection, so that the arrow keys go on from the
        // page shown.
        m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    } else {
        m_list->selectionModel()->clearSelection();
    }
    m_updating = false;
}

void Sidebar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor window = palette().color(QPalette::Window);
    // darker() divides the brightness by the factor over 100: a light window of 200 becomes about
    // 192 with 104, a dark one of 40 about 34 with 118.
    painter.fillRect(rect(), isDark(palette()) ? window.darker(118) : window.darker(104));
}

} // namespace norvane
