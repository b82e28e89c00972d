/*
 * Covers the anchor's top-level window with a dimmed child widget and centres a card on it. An
 * event filter on that window repeats the layout when it is resized. Buttons, Escape and backdrop
 * clicks all end in finish(), which reports one result and schedules the deletion, so callers must
 * connect to finished() before then and not keep the pointer.
 */
#include "orbek/widgets/presentation/keynote_overlay.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace orbek {

KeynoteOverlay::KeynoteOverlay(QWidget* anchor, double backdropOpacity, QSize cardSize)
    : QWidget(anchor ? anchor->window() : nullptr), m_opacity(backdropOpacity), m_cardSize(cardSize)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("overlayCard"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_card->setStyleSheet(QStringLiteral("#overlayCard { background: #111111; border: 1px solid #27272A; "
                                         "border-radius: 10px; } QLabel { color: #FAFAFA; }"));
    if (parentWidget())
        parentWidget()->installEventFilter(this);
}

void KeynoteOverlay::open()
{
    place();
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
}

void KeynoteOverlay::place()
{
    if (!parentWidget())
        return;
    setGeometry(parentWidget()->rect());
    // The card keeps 16 pixels free on each side but never shrinks below 200 x 160. A 900 x 400
    // card in an 800 x 600 window becomes 768 x 400 at (16, 100).
    const QSize size = m_cardSize.boundedTo(this->size() - QSize(32, 32)).expandedTo(QSize(200, 160));
    m_card->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

void KeynoteOverlay::accept()
{
    finish(true);
}

void KeynoteOverlay::dismiss()
{
    finish(false);
}

void KeynoteOverlay::finish(bool accepted)
{
    // Only the first result counts; a second click before the deferred deletion is ignored.
    if (m_done)
        return;
    m_done = true;
    hide();
    emit finished(accepted);
    deleteLater();
}

bool KeynoteOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void KeynoteOverlay::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void KeynoteOverlay::mousePressEvent(QMouseEvent* event)
{
    if (!m_card->geometry().contains(event->position().toPoint()))
        dismiss();
}

void KeynoteOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, int(255 * m_opacity)));
}

} // namespace orbek
