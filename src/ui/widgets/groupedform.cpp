/*
 * Builds scrolling forms from nested widgets: a GroupedForm stacks FormSections, and each section
 * keeps its rows in a FormCard. The section's public add functions for rows wrap a widget in a row
 * and end in addRow(), which marks that row with a dynamic property. rowOf() climbs the parents to
 * find the mark, and addProblemLabel() depends on it to reach the layout of a control's row.
 */
#include "widgets/groupedform.h"

#include "widgets/uistyle.h"
#include "widgets/valuelabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace norvane {

namespace {
const char* const rowProperty = "norvaneFormRow";
constexpr int rowMinimumHeight = 30;
} // namespace

FormCard::FormCard(QWidget* parent)
    : QWidget(parent)
    , m_rows(new QVBoxLayout(this))
{
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
}

void FormCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const bool dark = isDark(pal);
    const QColor fill = cardColor(pal);
    QColor border = pal.color(QPalette::WindowText);
    border.setAlphaF(dark ? 0.16f : 0.12f);
    QPainterPath path;
    // The half-pixel inset puts the 1-wide pen on pixel centres, so the outline is sharp and none
    // of it is cut off at the widget's edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    painter.fillPath(path, fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);

    // Hairlines between visible rows, inset on the leading side as grouped forms draw them.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Counts visible rows only: with the first of three rows hidden, the second gets no line above
    // it and the third does.
    bool first = true;
    for (int i = 0; i < m_rows->count(); ++i) {
        QWidget* row = m_rows->itemAt(i)->widget();
        if (!row || !row->isVisible())
            continue;
        if (!first)
            painter.drawLine(12, row->geometry().top(), width() - 1, row->geometry().top());
        first = false;
    }
}

FormSection::FormSection(const QString& header, const QString& footer, QWidget* parent)
    : QWidget(parent)
    , m_card(new FormCard(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Without a header text m_header stays null, and so does what header() returns.
    if (!header.isEmpty()) {
        m_header = new QLabel(header, this);
        QFont font = m_header->font();
        font.setBold(true);
        m_header->setFont(font);
        m_header->setContentsMargins(4, 0, 0, 0);
        layout->addWidget(m_header);
    }
    layout->addWidget(m_card);
    if (!footer.isEmpty()) {
        auto* footerLabel = new QLabel(footer, this);
        footerLabel->setObjectName(QStringLiteral("sectionFooter"));
        footerLabel->setFont(ui::captionFont(font()));
        footerLabel->setWordWrap(true);
        footerLabel->setContentsMargins(4, 0, 0, 0);
        ui::makeSecondary(footerLabel);
        layout->addWidget(footerLabel);
    }
}

QWidget* FormSection::rowOf(QWidget* widget)
{
    // The search starts at the widget itself, so a row is its own answer; a null widget or one
    // outside any row gives null.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->property(rowProperty).toBool())
            return w;
    }
    return nullptr;
}

QWidget* FormSection::addRow(QWidget* row)
{
    row->setProperty(rowProperty, true);
    row->setMinimumHeight(rowMinimumHeight);
    // The layout makes the row a child of the card, which then owns it; this is also why the row's
    // geometry can be used directly when the card paints its lines.
    m_card->rows()->addWidget(row);
    return row;
}

QLabel* FormSection::addValueRow(const QString& label, const QString& valueObjectName)
{
    auto* value = new ValueLabel;
    value->setObjectName(valueObjectName);
    // Values are data, often a server's: never taken for markup.
    value->setTextFormat(Qt::PlainText);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setCursor(Qt::IBeamCursor);
    // Read by assistive technology as "<label>", then the value (kept up to date by setValue()).
    value->setAccessibleName(label);
    addControlRow(label, value);
    ui::makeSecondary(value);
    return value;
}

QWidget* FormSection::addControlRow(const QString& label, QWidget* control)
{
    auto* row = new QWidget;
    // The line of label and control, with room under it for the control's problem (addProblemLabel()).
    auto* lines = new QVBoxLayout(row);
    lines->setContentsMargins(12, 5, 12, 5);
    lines->setSpacing(3);
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    lines->addLayout(layout);
    auto* title = new QLabel(label, row);
    title->setObjectName(QStringLiteral("rowLabel"));
    title->setBuddy(control);
    // A name the control already has is kept, such as the one addValueRow() sets.
    if (control->accessibleName().isEmpty())
        control->setAccessibleName(label);
    layout->addWidget(title, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    // Reparents the control into the row, which is what lets rowOf() find the row from the control
    // later.
    layout->addWidget(control, 0, Qt::AlignVCenter);
    return addRow(row);
}

void FormSection::setValue(QLabel* value, const QString& text)
{
    value->setText(text);
    value->setAccessibleDescription(text);
}

QLabel* FormSection::addProblemLabel(QWidget* control)
{
    QWidget* row = rowOf(control);
    // Only control rows have a vertical layout. A wide row's is horizontal, so the cast fails and
    // the caller gets null, as for a control in no row.
    auto* lines = row ? qobject_cast<QVBoxLayout*>(row->layout()) : nullptr;
    if (!lines)
        return nullptr;
    auto* problem = new QLabel(row);
    // The name is taken once, here: the control needs its object name before this call.
    problem->setObjectName(control->objectName() + QStringLiteral("Problem"));
    problem->setTextFormat(Qt::PlainText);
    problem->setWordWrap(true);
    problem->setAlignment(Qt::AlignRight | Qt::AlignTop);
    problem->setFont(ui::captionFont(problem->font()));
    ui::makeError(problem);
    problem->hide();
    // Lands below the line of label and control, the layout's first item. While hidden it takes no
    // room, so the row keeps its height until a reason shows.
    lines->addWidget(problem);
    return problem;
}

QWidget* FormSection::addWideRow(QWidget* widget)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->addWidget(widget);
    return addRow(row);
}

GroupedForm::GroupedForm(QWidget* parent)
    : QScrollArea(parent)
    , m_content(new QWidget)
    , m_layout(new QVBoxLayout(m_content))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes to the controls in the form, which scroll themselves into view; the form is no stop itself.
    setFocusPolicy(Qt::NoFocus);
    m_layout->setContentsMargins(20, 20, 20, 20);
    m_layout->setSpacing(18);
    // Takes up the spare height at the bottom, so that a few sections stay at the top at their own
    // height.
    m_layout->addStretch(1);
    // The scroll area takes ownership of m_content, which was made without a parent.
    setWidget(m_content);
    // The form sits on the window background, not on the scroll area's base colour.
    viewport()->setAutoFillBackground(false);
    // setWidget() switches this fill on, so it has to be switched off after that call, not before.
    m_content->setAutoFillBackground(false);
}

FormSection* GroupedForm::addSection(const QString& header, const QString& footer)
{
    auto* section = new FormSection(header, footer, m_content);
    // Inserts ahead of the closing stretch, which must stay last: with two sections the count is
    // 3, and the new one goes in at index 2.
    m_layout->insertWidget(m_layout->count() - 1, section);
    return section;
}

void GroupedForm::setContentMargins(int left, int top, int right, int bottom)
{
    m_layout->setContentsMargins(left, top, right, bottom);
}

} // namespace norvane
