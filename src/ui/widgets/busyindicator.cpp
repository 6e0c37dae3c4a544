/*
 * Draws a faint ring with a brighter arc over it. A timer moves the arc's angle and asks for a
 * repaint; the show and hide events start and stop that timer, so a hidden indicator costs no
 * ticks.
 */
#include "widgets/busyindicator.h"

#include <QPainter>
#include <QTimer>

namespace norvane {

BusyIndicator::BusyIndicator(QWidget* parent, int diameter)
    : QWidget(parent)
    , m_timer(new QTimer(this))
    , m_diameter(diameter)
{
    setFixedSize(diameter, diameter);
    setAccessibleName(tr("Busy"));
    m_timer->setInterval(50);
    QObject::connect(m_timer, &QTimer::timeout, this, [this] {
        // 30 degrees every 50 ms makes a full turn in 12 ticks, about 600 ms.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

QSize BusyIndicator::sizeHint() const
{
    return QSize(m_diameter, m_diameter);
}

void BusyIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer->start();
}

void BusyIndicator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A diameter of 16 gives a pen of 2, one of 24 gives 3. Insetting by the pen's width keeps the
    // stroke inside the widget.
    const qreal pen = qMax(2.0, m_diameter / 8.0);
    const QRectF r = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(0.15f);
    painter.setPen(QPen(track, pen));
    painter.drawEllipse(r);
    QColor arc = palette().color(QPalette::WindowText);
    arc.setAlphaF(0.65f);
    painter.setPen(QPen(arc, pen, Qt::SolidLine, Qt::RoundCap));
    // drawArc() counts in sixteenths of a degree, anticlockwise, so the negated angle turns the
    // arc clockwise.
    painter.drawArc(r, -m_angle * 16, 100 * 16);
}

} // namespace norvane
