#include "orbek/widgets/songs/hover_grow_slot.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLayout>
#include <QVariantAnimation>

#include <cmath>

namespace orbek {

HoverGrowSlot::HoverGrowSlot(QWidget* card, qreal grownScale, QWidget* parent)
    : QWidget(parent), m_card(card), m_grownScale(grownScale > 1.0 ? grownScale : 1.0),
      m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("hoverGrowSlot"));
    card->setParent(this);
    card->installEventFilter(this);
    m_animation->setDuration(animationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toReal();
        place();
        updateShadow();
        if (onProgress)
            onProgress(m_progress);
    });
    // A card with a fixed size gives the slot its own size; other cards follow the cell given.
    if (card->minimumSize() == card->maximumSize()) {
        m_restSize = card->minimumSize();
        setFixedSize(slotSizeFor(m_restSize, m_grownScale));
    }
    // From now on the slot decides the card's size, below its contents' minimum too when the cell is
    // small: the card neither keeps a fixed size of its own nor lets its layout hold it up.
    card->setMinimumSize(0, 0);
    card->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (card->layout())
        card->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    place();
}

QSize HoverGrowSlot::slotSizeFor(const QSize& cardSize, qreal grownScale)
{
    return QSize(int(std::ceil(cardSize.width() * grownScale)), int(std::ceil(cardSize.height() * grownScale)));
}

void HoverGrowSlot::setShadowColour(const QColor& colour)
{
    m_shadowColour = colour;
    if (!m_shadow) {
        // Drawn by the slot, so the card's neighbours and not the slot's edge bound it.
        m_shadow = new QGraphicsDropShadowEffect(this);
        m_shadow->setBlurRadius(24);
        m_shadow->setOffset(0, 4);
        setGraphicsEffect(m_shadow);
    }
    updateShadow();
}

void HoverGrowSlot::updateShadow()
{
    if (!m_shadow)
        return;
    QColor colour = m_shadowColour;
    colour.setAlphaF(float(m_shadowColour.alphaF() * m_progress));
    m_shadow->setColor(colour);
    m_shadow->setEnabled(m_shadowColour.isValid() && m_progress > 0);
}

QSize HoverGrowSlot::grownSizeFor(const QSize& cardSize, qreal grownScale)
{
    return QSize(qRound(cardSize.width() * grownScale), qRound(cardSize.height() * grownScale));
}

qreal HoverGrowSlot::scale() const
{
    return 1.0 + (m_grownScale - 1.0) * m_progress;
}

bool HoverGrowSlot::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_card) {
        if (event->type() == QEvent::Enter)
            setHovered(true);
        else if (event->type() == QEvent::Leave)
            setHovered(false);
    }
    return QWidget::eventFilter(watched, event);
}

void HoverGrowSlot::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void HoverGrowSlot::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    m_animation->stop();
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(hovered ? 1.0 : 0.0);
    m_animation->start();
}

void HoverGrowSlot::place()
{
    QSize size;
    if (m_restSize.isValid()) {
        const QSize grown = grownSizeFor(m_restSize, m_grownScale);
        size = QSize(qRound(m_restSize.width() + (grown.width() - m_restSize.width()) * m_progress),
                     qRound(m_restSize.height() + (grown.height() - m_restSize.height()) * m_progress));
    } else {
        const qreal factor = scale() / m_grownScale;
        size = QSize(qRound(width() * factor), qRound(height() * factor));
    }
    m_card->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

} // namespace orbek
