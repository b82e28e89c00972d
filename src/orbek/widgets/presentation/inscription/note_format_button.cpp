/*
 * Paints a toolbar button entirely by itself and fades its background between states. Pointer and
 * enabled changes lead to fadeToTarget, which animates from the colour now drawn to the one
 * targetBackground returns. Each animation step stores its colour in m_background and asks for a
 * repaint.
 */
#include "orbek/widgets/presentation/inscription/note_format_button.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace orbek {

namespace {

const QColor kActiveBackground(139, 92, 246, 77); // translucent purple
const QColor kHoverBackground(0x27, 0x27, 0x2A);
// The hover colour with zero alpha, so that fading in or out of hover changes the opacity and not
// the hue.
const QColor kNone(0x27, 0x27, 0x2A, 0);

} // namespace

NoteFormatButton::NoteFormatButton(const QString& glyph, const QString& tooltip, bool active, bool disabled,
                                   QWidget* parent)
    : QPushButton(glyph, parent), m_active(active)
{
    setObjectName(tooltip);
    setToolTip(tooltip);
    setFixedSize(28, 28);
    setEnabled(!disabled);
    setProperty("active", active);
    setCursor(disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
    QFont glyphFont = font();
    glyphFont.setPixelSize(16);
    setFont(glyphFont);
    m_background = targetBackground();
    m_fade.setDuration(fadeMs);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_background = value.value<QColor>();
        update();
    });
}

QColor NoteFormatButton::targetBackground() const
{
    // Active wins over hover and also over disabled, so an active button keeps its purple while
    // disabled.
    if (m_active)
        return kActiveBackground;
    if (m_hovered && isEnabled())
        return kHoverBackground;
    return kNone;
}

QColor NoteFormatButton::glyphColor() const
{
    if (!isEnabled())
        return QColor(0x3F, 0x3F, 0x46);
    if (m_active || m_hovered)
        return QColor(0xC4, 0xB5, 0xFD);
    return QColor(0xA1, 0xA1, 0xAA);
}

void NoteFormatButton::fadeToTarget()
{
    const QColor target = targetBackground();
    // Stopping first and starting from the colour now drawn lets a fade reverse halfway without a
    // jump.
    m_fade.stop();
    if (target == m_background)
        return;
    m_fade.setStartValue(m_background);
    m_fade.setEndValue(target);
    m_fade.start();
    update();
}

void NoteFormatButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    m_hovered = true;
    fadeToTarget();
}

void NoteFormatButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    m_hovered = false;
    fadeToTarget();
}

void NoteFormatButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    // The hover flag is left as it is, so a button enabled under the pointer fades to the hover
    // colour.
    if (event->type() == QEvent::EnabledChange) {
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        fadeToTarget();
    }
}

void NoteFormatButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With zero alpha there is nothing to fill. The glyph's colour below is not animated and
    // switches at once.
    if (m_background.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(path, m_background);
    }
    painter.setPen(glyphColor());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace orbek
