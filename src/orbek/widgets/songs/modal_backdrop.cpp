/*
 * Lays a translucent black widget over a whole window and keeps it at the window's size through an
 * event filter.
 */
#include "orbek/widgets/songs/modal_backdrop.h"

#include <QEvent>
#include <QPainter>

namespace orbek {

ModalBackdrop* ModalBackdrop::cover(QWidget* anchor, qreal opacity)
{
    QWidget* window = anchor ? anchor->window() : nullptr;
    if (!window)
        return nullptr;
    auto* backdrop = new ModalBackdrop(window, opacity);
    backdrop->show();
    backdrop->raise();
    return backdrop;
}

ModalBackdrop::ModalBackdrop(QWidget* window, qreal opacity) : QWidget(window), m_opacity(opacity)
{
    setObjectName(QStringLiteral("modalBackdrop"));
    // As a child of the window it uses the window's own coordinates, so the veil starts at 0,0.
    setGeometry(window->rect());
    window->installEventFilter(this);
}

bool ModalBackdrop::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ModalBackdrop::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // An opacity of 0.7 gives an alpha of 179 out of 255.
    p.fillRect(rect(), QColor(0, 0, 0, qRound(255 * m_opacity)));
}

} // namespace orbek
