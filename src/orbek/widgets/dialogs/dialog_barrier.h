#pragma once

#include <QPointer>
#include <QWidget>

namespace orbek {

// While it lives, a black layer at 80 % covers the window of `owner` (behind a modal dialog opened
// over that window) and follows the window's size. The layer belongs to the window: a window
// closed meanwhile takes it along.
class DialogBarrier
{
public:
    static constexpr int kAlpha = 204; // 80 % of 255

    explicit DialogBarrier(QWidget* owner);
    ~DialogBarrier();

    DialogBarrier(const DialogBarrier&) = delete;
    DialogBarrier& operator=(const DialogBarrier&) = delete;

    QWidget* layer() const { return m_layer; }

private:
    QPointer<QWidget> m_layer;
};

} // namespace orbek
