/*
 * Lays a modal dialog over its parent's area and centres one child box in it. Showing copies the
 * parent's global rectangle to the dialog, while showing and resizing both run placeFrame(), which
 * works the box out from the dialog's present size.
 */
#include "orbek/widgets/dialogs/overlay_dialog.h"

#include <QMouseEvent>

#include <algorithm>

namespace orbek {

OverlayDialog::OverlayDialog(QSize maxSize, QSize minSize, int windowMargin, QWidget* parent)
    : QDialog(parent), m_maxSize(maxSize), m_minSize(minSize), m_windowMargin(windowMargin)
{
    setModal(true);
    if (parent) {
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    m_frame = new QWidget(this);
}

void OverlayDialog::placeFrame()
{
    if (!parentWidget()) {
        m_frame->setGeometry(rect());
        return;
    }
    // The minimum is applied last, so it wins over the margin: with limits 400 to 600 and a margin
    // of 20, a width of 500 gives 460 at x 20, and 420 gives 400 at x 10.
    const int w = std::max(m_minSize.width(), std::min(m_maxSize.width(), width() - 2 * m_windowMargin));
    const int h = std::max(m_minSize.height(), std::min(m_maxSize.height(), height() - 2 * m_windowMargin));
    m_frame->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void OverlayDialog::showEvent(QShowEvent* event)
{
    if (QWidget* owner = parentWidget())
        setGeometry(QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size()));
    placeFrame();
    QDialog::showEvent(event);
}

void OverlayDialog::resizeEvent(QResizeEvent* event)
{
    placeFrame();
    QDialog::resizeEvent(event);
}

void OverlayDialog::mousePressEvent(QMouseEvent* event)
{
    // A click outside the box closes without a result.
    if (parentWidget() && !m_frame->geometry().contains(event->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

} // namespace orbek
