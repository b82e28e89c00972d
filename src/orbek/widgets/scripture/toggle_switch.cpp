/*
 * Draws the switch and slides its knob. A left release inside an unlocked switch emits clicked()
 * and leaves m_on alone; the owner answers with setOn(), which runs the animation that feeds
 * m_position to paintEvent().
 */
#include "orbek/widgets/scripture/toggle_switch.h"

#include <QMouseEvent>
#include <QPainter>

namespace orbek {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QWidget(parent)
{
    setFixedSize(32, 18);
    setCursor(Qt::PointingHandCursor);
    m_animation.setDuration(150);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_position = value.toDouble();
        update();
    });
}

void ToggleSwitch::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    m_animation.stop();
    // Starting from the knob's present place keeps it from jumping when the switch is turned back
    // in mid-slide.
    m_animation.setStartValue(m_position);
    m_animation.setEndValue(on ? 1.0 : 0.0);
    if (isVisible()) {
        m_animation.start();
    } else {
        m_position = on ? 1.0 : 0.0;
        update();
    }
}

void ToggleSwitch::setLocked(bool locked)
{
    m_locked = locked;
    setCursor(locked ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_on ? QColor(0xFF9C27B0) : QColor(0xFF3A3A3A));
    p.drawRoundedRect(QRectF(0, 0, 32, 18), 9, 9);
    p.setBrush(m_locked ? QColor(0xFF9E9E9E) : QColor(Qt::white));
    // The knob's left edge runs from 2 to 16, so 2 pixels of track stay free at either end.
    p.drawEllipse(QRectF(2 + m_position * 14, 2, 14, 14));
}

void ToggleSwitch::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !m_locked && rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace orbek
