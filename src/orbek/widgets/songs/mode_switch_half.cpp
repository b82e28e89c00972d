/*
 * Blends a push button between an inactive and an active look. A single number from 0 to 1 drives
 * the blend: setActive either jumps to the target or starts an animation towards it, each
 * animation step stores the new number, and applyLook writes the mixed colours into the style
 * sheet.
 */
#include "orbek/widgets/songs/mode_switch_half.h"

#include <QVariantAnimation>

namespace orbek {

namespace {

const QColor kInactiveLabel(0xFF666666);

QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

QColor mix(const QColor& from, const QColor& to, qreal t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

QString rgba(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

} // namespace

ModeSwitchHalf::ModeSwitchHalf(const QString& label, const QColor& accent, QWidget* parent)
    : QPushButton(label, parent), m_accent(accent), m_animation(new QVariantAnimation(this))
{
    setCursor(Qt::PointingHandCursor);
    m_animation->setDuration(animationMs);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_activeness = value.toReal();
        applyLook();
    });
    applyLook();
}

void ModeSwitchHalf::setActive(bool active)
{
    // A repeated call with the same state must not restart a running animation. The first call
    // gets past this test even for false, which m_active already holds.
    if (m_lookSet && active == m_active)
        return;
    m_active = active;
    const qreal target = active ? 1.0 : 0.0;
    m_animation->stop();
    if (!m_lookSet) {
        m_lookSet = true;
        m_activeness = target;
        applyLook();
        return;
    }
    // Starting from the current value avoids a jump: a switch back to inactive at 0.4 runs from
    // 0.4 to 0.
    m_animation->setStartValue(m_activeness);
    m_animation->setEndValue(target);
    m_animation->start();
}

QColor ModeSwitchHalf::fillColour() const
{
    // Both ends share the accent's red, green and blue, so just the alpha moves: at 0.5 it is
    // 0.075.
    return mix(withAlpha(m_accent, 0), withAlpha(m_accent, 0.15), m_activeness);
}

QColor ModeSwitchHalf::borderColour() const
{
    return mix(withAlpha(m_accent, 0), withAlpha(m_accent, 0.30), m_activeness);
}

QColor ModeSwitchHalf::labelColour() const
{
    return mix(kInactiveLabel, m_accent, m_activeness);
}

void ModeSwitchHalf::applyLook()
{
    setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                 " border-radius: 6px; padding: 6px; font-weight: %4; }")
                      .arg(rgba(fillColour()), rgba(labelColour()), rgba(borderColour()))
                      .arg(m_activeness >= 0.5 ? 600 : 400));
}

} // namespace orbek
