#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace orbek {

// A 32 x 18 on/off switch: accent track with the knob at the right when on, dark with the knob at
// the left when off; the knob slides in 150 ms. A locked switch draws a grey knob and ignores clicks.
// A click only reports clicked(): the owner decides the new state.
class ToggleSwitch : public QWidget
{
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    bool isOn() const { return m_on; }
    void setOn(bool on);
    bool isLocked() const { return m_locked; }
    void setLocked(bool locked);
    QSize sizeHint() const override { return {32, 18}; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_on = false;
    bool m_locked = false;
    double m_position = 0; // 0 left .. 1 right
    QVariantAnimation m_animation;
};

} // namespace orbek
