#pragma once

#include <QWidget>

namespace orbek {

// A black veil over the whole of a window, shown behind a modal palette. It follows the window's size
// and takes the clicks that would otherwise reach the window below.
class ModalBackdrop : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal paletteOpacity = 0.7;

    // Covers the window that holds anchor; none when anchor has no window.
    static ModalBackdrop* cover(QWidget* anchor, qreal opacity = paletteOpacity);

    qreal opacity() const { return m_opacity; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ModalBackdrop(QWidget* window, qreal opacity);

    qreal m_opacity;
};

} // namespace orbek
