#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QTimer;

namespace orbek {

// A small circular progress indicator: an arc from the top, clockwise, for a known fraction; a
// turning arc while the fraction is unknown.
class ProgressRing : public QWidget
{
public:
    explicit ProgressRing(int diameter = 16, QWidget* parent = nullptr);

    // A fraction in 0..1 shows that much of the ring; none (or 0) makes it turn.
    void setValue(std::optional<double> fraction);
    std::optional<double> value() const { return m_value; }
    bool isTurning() const { return !m_value; }
    void setColor(const QColor& color);
    void setStrokeWidth(double width);

    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

    bool isTicking() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void syncTimer();

    int m_diameter;
    std::optional<double> m_value;
    QColor m_color{0xCE, 0x93, 0xD8};
    double m_stroke = 2;
    int m_angle = 0; // start of the turning arc, in degrees
    QTimer* m_timer;
};

} // namespace orbek
