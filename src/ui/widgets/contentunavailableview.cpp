/*
 * Stacks three labels into a placeholder and renders its symbol on demand. The constructor fills
 * in the texts but leaves the icon label without a pixmap; the first showEvent() draws it and sets
 * m_symbolDrawn, and from then on changeEvent() draws it again on a palette change. A palette
 * change before the first showing needs no work, since nothing has been drawn yet in the old
 * colours.
 */
#include "widgets/contentunavailableview.h"

#include "widgets/icons.h"
#include "widgets/uistyle.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace norvane {

ContentUnavailableView::ContentUnavailableView(const QString& title, const QString& symbolName,
                                               const QString& description, QWidget* parent)
    : QWidget(parent)
    , m_symbolName(symbolName)
    , m_icon(new QLabel(this))
    , m_title(new QLabel(title, this))
    , m_description(new QLabel(description, this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The symbol is drawn when the placeholder is first shown (most never are: their list has rows); the
    // label keeps the symbol's room meanwhile, so the layout is the same before and after.
    m_icon->setMinimumSize(symbolSize, symbolSize);
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setObjectName(QStringLiteral("placeholderIcon"));
    m_title->setObjectName(QStringLiteral("placeholderTitle"));
    m_title->setFont(ui::titleFont(font()));
    m_title->setAlignment(Qt::AlignCenter);
    m_description->setObjectName(QStringLiteral("placeholderDescription"));
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    // A wrapping label could otherwise settle for a narrow column. The minimum is the one-line
    // width plus 8, capped at 360: a text 200 wide asks for 208, one 500 wide asks for 360 and may
    // wrap.
    m_description->setMinimumWidth(qMin(360, m_description->fontMetrics().horizontalAdvance(description) + 8));
    ui::makeSecondary(m_description);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    // This stretch and its twin at the end share the spare height, which keeps the group centred.
    layout->addStretch(1);
    layout->addWidget(m_icon);
    layout->addSpacing(4);
    layout->addWidget(m_title);
    layout->addWidget(m_description);
    layout->addStretch(1);
}

void ContentUnavailableView::updateSymbol()
{
    m_symbolDrawn = true;
    // The symbol is drawn faded, as placeholders show it.
    const QPixmap symbol = symbolIcon(m_symbolName).pixmap(QSize(symbolSize, symbolSize), devicePixelRatioF());
    // Sizes here are in device pixels: at a ratio of 2 a 48-pixel symbol is 96 wide. The copy
    // takes over the ratio too, or the symbol would fill only a corner of it.
    QPixmap faded(symbol.size());
    faded.setDevicePixelRatio(symbol.devicePixelRatio());
    faded.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap it paints on is handed to the label.
        QPainter painter(&faded);
        painter.setOpacity(0.45);
        painter.drawPixmap(0, 0, symbol);
    }
    m_icon->setPixmap(faded);
}

void ContentUnavailableView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_symbolDrawn)
        updateSymbol();
}

void ContentUnavailableView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A symbolic icon takes the palette's text colour; draw it anew when the palette changes.
    if (event->type() == QEvent::PaletteChange && m_symbolDrawn)
        updateSymbol();
}

QString ContentUnavailableView::title() const
{
    return m_title->text();
}

QString ContentUnavailableView::description() const
{
    return m_description->text();
}

void ContentUnavailableView::setDescription(const QString& description)
{
    m_description->setText(description);
    m_description->setMinimumWidth(qMin(360, m_description->fontMetrics().horizontalAdvance(description) + 8));
}

QWidget* ContentUnavailableView::overlay(QWidget* base, ContentUnavailableView* placeholder, QWidget* parent)
{
    auto* container = new QWidget(parent);
    auto* grid = new QGridLayout(container);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(base, 0, 0);
    // The alignment keeps the placeholder at its own size in the middle of the cell instead of
    // stretching it over base.
    grid->addWidget(placeholder, 0, 0, Qt::AlignCenter);
    placeholder->setMaximumWidth(420);
    placeholder->raise();
    return container;
}

} // namespace norvane
