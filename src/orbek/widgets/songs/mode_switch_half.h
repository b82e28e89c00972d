#pragma once

#include <QColor>
#include <QPushButton>

class QVariantAnimation;

namespace orbek {

// One half of the songs library's mode switch. The active half is filled with its accent at 15 %,
// bordered with it at 30 % and shows its label in the accent, semi-bold; the inactive half is clear
// with a grey label. Changes between the two looks run over 200 ms.
class ModeSwitchHalf : public QPushButton
{
    Q_OBJECT
public:
    static constexpr int animationMs = 200;

    ModeSwitchHalf(const QString& label, const QColor& accent, QWidget* parent = nullptr);

    // The first call sets the look at once; later changes animate.
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // 0 = inactive look, 1 = active look; in between while animating.
    qreal activeness() const { return m_activeness; }

    QColor fillColour() const;
    QColor borderColour() const;
    QColor labelColour() const;

private:
    void applyLook();

    QColor m_accent;
    bool m_active = false;
    bool m_lookSet = false;
    qreal m_activeness = 0;
    QVariantAnimation* m_animation;
};

} // namespace orbek
