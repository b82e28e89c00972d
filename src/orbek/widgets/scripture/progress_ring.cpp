/*
 * Draws a faint full track with a coloured arc on top, and runs a timer for that arc only while it
 * has to move. setValue, showEvent and hideEvent each end in syncTimer, which decides from the
 * stored fraction and the visibility whether the timer runs.
 */
#include "orbek/widgets/scripture/progress_ring.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace orbek {

ProgressRing::ProgressRing(int diameter, QWidget* parent) : QWidget(parent), m_diameter(diameter)
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TranslucentBackground);
    m_timer = new QTimer(this);
    m_timer->setInterval(30);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Steps of 12 degrees every 30 ms give a full turn in 900 ms; the modulo keeps the angle
        // in 0..359.
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

void ProgressRing::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    syncTimer();
}

void ProgressRing::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    syncTimer();
}

void ProgressRing::syncTimer()
{
    // Turns only while shown and without a known fraction.
    const bool turn = !m_value && isVisible();
    if (turn && !m_timer->isActive())
        m_timer->start();
    else if (!turn)
        m_timer->stop();
}

void ProgressRing::setValue(std::optional<double> fraction)
{
    // NaN, infinity, zero and negatives all become "unknown"; larger values are capped next, so
    // 1.7 is stored as 1.
    if (fraction && (!std::isfinite(*fraction) || *fraction <= 0))
        fraction.reset();
    if (fraction)
        fraction = std::min(*fraction, 1.0);
    m_value = fraction;
    syncTimer();
    update();
}

bool ProgressRing::isTicking() const
{
    return m_timer->isActive();
}

void ProgressRing::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void ProgressRing::setStrokeWidth(double width)
{
    m_stroke = width;
    update();
}

void ProgressRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the stroke falls outside the path, so a 16 px ring with stroke 2 is drawn in a 13 px
    // box and stays within the widget.
    const double inset = m_stroke / 2 + 0.5;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QColor track = m_color;
    track.setAlphaF(0.2);
    painter.setPen(QPen(track, m_stroke));
    painter.drawEllipse(box);
    QPen pen(m_color, m_stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt's angles run counter-clockwise from three o'clock, in 1/16 degree.
    if (m_value)
        painter.drawArc(box, 90 * 16, -int(std::lround(*m_value * 360 * 16)));
    else
        painter.drawArc(box, (90 - m_angle) * 16, -100 * 16);
}

} // namespace orbek
