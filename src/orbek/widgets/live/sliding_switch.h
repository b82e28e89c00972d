#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QVariantAnimation>

namespace orbek {

// A small on/off switch: a rounded track in its colour with the knob at the right when on, grey with
// the knob at the left when off. A change of state slides the knob (200 ms unless told). A click only
// reports clicked(); the owner decides the new state and shows it with setOn().
class SlidingSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kSlideMs = 200;

    SlidingSwitch(QSize size, QColor onColour, QWidget* parent = nullptr, QColor offColour = QColor(0x44, 0x44, 0x44),
                  int slideMs = kSlideMs);

    bool isOn() const { return m_on; }
    // Shows a state; the knob slides there from wherever it is drawn now.
    void setOn(bool on);
    // Puts the knob at a state at once (the state a rebuilt switch was last seen in).
    void placeAt(bool on);
    // 0 with the knob at the left, 1 at the right.
    double knobPosition() const { return m_position; }
    bool isSliding() const { return m_animation.state() == QAbstractAnimation::Running; }

    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize m_size;
    QColor m_onColour;
    QColor m_offColour;
    bool m_on = false;
    double m_position = 0;
    QVariantAnimation m_animation;
};

} // namespace orbek
