#pragma once

#include <QDialog>
#include <QSize>

namespace orbek {

// A modal dialog drawn as a box (frame()) over its parent window. With a parent it is frameless and
// translucent, covers the whole window once shown, keeps the box centred at most maxSize (at least
// minSize) with windowMargin of room on each side, and closes without a result on a click outside
// the box; without a parent the box fills the dialog. Subclasses fill the box and paint what lies
// around it.
class OverlayDialog : public QDialog
{
    Q_OBJECT
public:
    QWidget* frame() const { return m_frame; }

protected:
    OverlayDialog(QSize maxSize, QSize minSize, int windowMargin, QWidget* parent);

    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void placeFrame();

    QSize m_maxSize;
    QSize m_minSize;
    int m_windowMargin;
    QWidget* m_frame;
};

} // namespace orbek
