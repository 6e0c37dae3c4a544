/*
 * Pairs a spinning indicator with a label and shows or hides them as one. Hiding this widget also
 * hides the indicator, which stops its timer.
 */
#include "widgets/busystatus.h"

#include "widgets/busyindicator.h"
#include "widgets/uistyle.h"

#include <QHBoxLayout>
#include <QLabel>

namespace norvane {

BusyStatus::BusyStatus(QWidget* parent)
    : QWidget(parent)
    , m_indicator(new BusyIndicator(this, 14))
    , m_text(new QLabel(this))
{
    m_text->setObjectName(QStringLiteral("busyText"));
    m_text->setFont(ui::calloutFont(font()));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(6);
    layout->addWidget(m_indicator);
    layout->addWidget(m_text);
    setVisible(false);
}

void BusyStatus::setBusy(bool busy, const QString& text)
{
    // The text is dropped when idle, so text() and the accessible name are empty whenever nothing
    // runs, even if the caller passed a text.
    m_text->setText(busy ? text : QString());
    setAccessibleName(m_text->text());
    setVisible(busy);
}

QString BusyStatus::text() const
{
    return m_text->text();
}

} // namespace norvane
