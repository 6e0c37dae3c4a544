#include "widgets/errorlabel.h"

#include "widgets/displaytext.h"
#include "widgets/icons.h"
#include "widgets/uistyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace norvane {

ErrorLabel::ErrorLabel(QWidget* parent)
    : QWidget(parent)
    , m_icon(new QLabel(this))
    , m_text(new QLabel(this))
{
    const int size = fontMetrics().height();
    // The triangle is drawn when a failure first shows the label; most labels never show one.
    m_icon->setFixedSize(size, size);
    m_text->setObjectName(QStringLiteral("errorText"));
    // A message may quote the server; it is never taken for markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ui::makeError(m_text);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
    setVisible(false);
}

void ErrorLabel::setText(const QString& text)
{
    m_text->setText(displayText(text));
    // The red colour is not the only sign: the triangle, and for assistive technology the word "Error".
    m_text->setAccessibleName(text.isEmpty() ? QString() : tr("Error: %1").arg(text));
    setVisible(!text.isEmpty());
}

void ErrorLabel::setMultilineText(const QString& text)
{
    setText(text);
    m_text->setText(displayLines(text));
}

void ErrorLabel::updateIcon()
{
    m_iconDrawn = true;
    const int size = m_icon->width();
    m_icon->setPixmap(symbolIcon(QStringLiteral("exclamationmark.triangle")).pixmap(size, size));
}

void ErrorLabel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_iconDrawn)
        updateIcon();
}

void ErrorLabel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The symbol is drawn in the palette's text colour: draw it anew when the palette changes.
    if (event->type() == QEvent::PaletteChange && m_iconDrawn)
        updateIcon();
}

QString ErrorLabel::text() const
{
    return m_text->text();
}

} // namespace norvane
