/*
 * Draws an on/off switch whose knob position, from 0 to 1, sets both the knob's place and the
 * track's colour. setOn() slides that position through the animation, while placeAt() jumps to it;
 * both record the state at once, so isOn() is already new while the knob still moves.
 */
#include "orbek/widgets/live/sliding_switch.h"

#include <QPainter>

namespace orbek {

SlidingSwitch::SlidingSwitch(QSize size, QColor onColour, QWidget* parent, QColor offColour, int slideMs)
    : QAbstractButton(parent), m_size(size), m_onColour(onColour), m_offColour(offColour)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(size);
    m_animation.setDuration(slideMs);
    m_animation.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_position = value.toDouble();
        update();
    });
}

void SlidingSwitch::setOn(bool on)
{
    m_on = on;
    const double target = on ? 1.0 : 0.0;
    m_animation.stop();
    // Targets are exactly 0.0 or 1.0, so a plain comparison works. A reversal at 0.4 slides from
    // 0.4 back to 0, over the full duration.
    if (m_position == target) {
        update();
        return;
    }
    m_animation.setStartValue(m_position);
    m_animation.setEndValue(target);
    m_animation.start();
}

void SlidingSwitch::placeAt(bool on)
{
    m_animation.stop();
    m_on = on;
    m_position = on ? 1.0 : 0.0;
    update();
}

void SlidingSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2;
    // The track's colour follows the knob, so it fades in and out as the knob slides.
    const QColor& off = m_offColour;
    const double t = m_position;
    const QColor colour = QColor::fromRgbF(off.redF() + (m_onColour.redF() - off.redF()) * t,
                                           off.greenF() + (m_onColour.greenF() - off.greenF()) * t,
                                           off.blueF() + (m_onColour.blueF() - off.blueF()) * t);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(track, radius, radius);
    const double knob = track.height() - 4;
    const double left = track.left() + 2;
    // For a 28 x 14 switch the track is 27 x 13 and the knob 9, so its left edge runs from 2.5 to
    // 16.5.
    const double right = track.right() - 2 - knob;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(left + (right - left) * t, track.top() + 2, knob, knob));
}

} // namespace orbek
