#pragma once

#include <QWidget>

#include <functional>

class QGraphicsDropShadowEffect;
class QVariantAnimation;

namespace orbek {

// Holds one card in a grid cell and grows it about its centre while the pointer is over it. At rest
// the card takes the cell shrunk by the grown scale; hovered it fills the whole cell, so the grown
// card never reaches into its neighbours. The change runs over 200 ms with an ease-out curve.
class HoverGrowSlot : public QWidget
{
    Q_OBJECT
public:
    static constexpr int animationMs = 200;

    HoverGrowSlot(QWidget* card, qreal grownScale, QWidget* parent = nullptr);

    QWidget* card() const { return m_card; }
    // 1 at rest, grownScale while hovered; in between while animating.
    qreal scale() const;
    // 0 at rest, 1 hovered: for the card's other hover changes (border, shadow, icon size).
    qreal progress() const { return m_progress; }
    std::function<void(qreal progress)> onProgress;
    // A soft shadow under the card that fades in with the hover; an invalid colour: none.
    void setShadowColour(const QColor& colour);

    // The size of a slot whose card rests at cardSize.
    static QSize slotSizeFor(const QSize& cardSize, qreal grownScale);
    // The grown size of a card that rests at cardSize.
    static QSize grownSizeFor(const QSize& cardSize, qreal grownScale);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setHovered(bool hovered);
    void place();
    void updateShadow();

    QWidget* m_card;
    qreal m_grownScale;
    QSize m_restSize; // a card of fixed size: its size at rest; otherwise invalid
    qreal m_progress = 0;
    bool m_hovered = false;
    QVariantAnimation* m_animation;
    QColor m_shadowColour;
    QGraphicsDropShadowEffect* m_shadow = nullptr;
};

} // namespace orbek
