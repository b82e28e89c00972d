/*
 * Covers a window with a translucent black child widget for as long as the barrier object exists.
 * The child watches its window's resize events to keep covering it.
 */
#include "orbek/widgets/dialogs/dialog_barrier.h"

#include <QEvent>
#include <QPainter>

namespace orbek {

namespace {

class BarrierLayer : public QWidget
{
public:
    explicit BarrierLayer(QWidget* window) : QWidget(window)
    {
        setObjectName(QStringLiteral("dialogBarrier"));
        setGeometry(window->rect());
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the size is copied; the event itself goes on to the window.
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, DialogBarrier::kAlpha));
    }
};

} // namespace

DialogBarrier::DialogBarrier(QWidget* owner)
{
    if (!owner)
        return;
    m_layer = new BarrierLayer(owner->window());
    m_layer->raise();
    m_layer->show();
}

DialogBarrier::~DialogBarrier()
{
    // The QPointer is null if the window already deleted its child, and deleting null does
    // nothing.
    delete m_layer.data();
}

} // namespace orbek
