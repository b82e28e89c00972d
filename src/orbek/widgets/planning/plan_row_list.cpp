/*
 * Lets rows be reordered by drag and drop while the order itself stays with the caller. A handle
 * puts its list name and index into a drag, and the list's event filter checks the name, turns the
 * drop height into an index and emits moved(). Nothing moves on screen at that point: the new
 * order shows once sync() is called with the ids in that order. One layout holds everything, with
 * the empty view at position 0, the rows after it and, at the end, a stretch that keeps the rows
 * at the top.
 */
#include "orbek/widgets/planning/plan_row_list.h"

#include "orbek/widgets/planning/planning_style.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace orbek {

RowDragHandle::RowDragHandle(QString listName, QWidget* parent)
    : QLabel(QString::fromUtf8("\xE2\x8B\xAE\xE2\x8B\xAE"), parent), m_listName(std::move(listName))
{
    setCursor(Qt::OpenHandCursor);
    setToolTip(QStringLiteral("Drag to reorder"));
    setStyleSheet(QStringLiteral("color: #71717A; border: none; background: transparent; padding: 0 4px;"));
}

void RowDragHandle::mousePressEvent(QMouseEvent* event)
{
    m_pressAt = event->position().toPoint();
}

void RowDragHandle::mouseMoveEvent(QMouseEvent* event)
{
    // A press becomes a drag only after the platform's distance, counted as |dx| + |dy|: with a
    // distance of 10, a move of (4, 5) is still a click and (5, 5) starts the drag.
    if (!(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    auto* mime = new QMimeData;
    // The index is the one last given to setIndex(), so it has to be refreshed whenever the row
    // changes place, or the drop would report the wrong row.
    mime->setData(planning_style::kRowMime, (m_listName + QLatin1Char(':') + QString::number(m_index)).toUtf8());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // The raised card: the row as it looks, on a dark card with a shadow, following the pointer
    // from where it was grabbed.
    if (QWidget* row = parentWidget()) {
        int margin = 0;
        drag->setPixmap(raisedCard(row, m_dragBorder, &margin));
        // The pixmap is larger than the row by the shadow margin on each side, so a grab at (10,
        // 20) of the row is (18, 28) of the picture.
        drag->setHotSpot(mapTo(row, m_pressAt) + QPoint(margin, margin));
    }
    // Blocks until the drop, so moved() and whatever its receivers do run before this returns.
    drag->exec(Qt::MoveAction);
}

// Works in logical units and allocates in device pixels: a 200 x 40 row at ratio 2 is grabbed as
// 400 x 80, and its card is (216 x 56) * 2 = 432 x 112 pixels.
QPixmap RowDragHandle::raisedCard(QWidget* row, const QColor& border, int* margin)
{
    constexpr int kShadow = 8;
    const QPixmap face = row->grab();
    const qreal ratio = face.devicePixelRatio();
    const QSizeF size = QSizeF(face.size()) / ratio;
    QPixmap card(QSize(int(size.width()) + 2 * kShadow, int(size.height()) + 2 * kShadow) * ratio);
    card.setDevicePixelRatio(ratio);
    card.fill(Qt::transparent);
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = kShadow; i > 0; --i) { // a soft shadow, a little lower than the card
        painter.setBrush(QColor(0, 0, 0, 12));
        // The faint layers overlap, so the shadow is darkest next to the card. The height loses
        // the 3 units that the top is lowered by, so the largest layer ends exactly at the
        // pixmap's bottom edge.
        painter.drawRoundedRect(QRectF(kShadow - i, kShadow - i + 3, size.width() + 2 * i, size.height() + 2 * i - 3),
                                8 + i, 8 + i);
    }
    const QRectF body(kShadow, kShadow, size.width(), size.height());
    painter.setBrush(QColor(0xFF18181B));
    painter.drawRoundedRect(body, 8, 8);
    painter.setOpacity(0.95);
    painter.drawPixmap(body.topLeft(), face);
    painter.setOpacity(1.0);
    if (border.isValid()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(border, 1));
        // The pen is centred on its path, so the half-unit inset keeps the whole 1-unit line
        // inside the card.
        painter.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    painter.end();
    if (margin)
        *margin = kShadow;
    return card;
}

PlanRowList::PlanRowList(QString listName, QString emptyText, QWidget* parent)
    : QScrollArea(parent), m_listName(std::move(listName)), m_content(new QWidget(this)),
      m_layout(new QVBoxLayout(m_content))
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    m_content->setObjectName(m_listName);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    m_empty = planning_style::dimText(emptyText, m_content);
    m_layout->addWidget(m_empty);
    m_layout->addStretch(1);
    setWidget(m_content);
    // The content widget takes the drops, not the scroll area, so drop heights are in the same
    // coordinates as the row geometries even when the list is scrolled.
    m_content->setAcceptDrops(true);
    m_content->installEventFilter(this);
}

// Ids must be unique, since each maps to a single widget. Running update() for kept rows also
// tells them their new index.
void PlanRowList::sync(const QStringList& ids, const std::function<QWidget*(int)>& make,
                       const std::function<void(QWidget*, int)>& update)
{
    // Rows of ids that left go; kept rows are refreshed; new ones are built.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!ids.contains(it.key())) {
            // Deletion is deferred so that sync() may run from a signal of this very row. Until
            // then the row still exists, hence it is taken out of the layout and hidden at once.
            it.value()->deleteLater();
            m_layout->removeWidget(it.value());
            it.value()->hide();
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = 0; i < ids.size(); ++i) {
        QWidget* row = m_rows.value(ids.at(i));
        if (row) {
            update(row, i);
        } else {
            row = make(i);
            row->setParent(m_content);
            m_rows.insert(ids.at(i), row);
        }
        // Layout position i + 1: the empty text stays first (hidden while rows show).
        const int at = m_layout->indexOf(row);
        // Only misplaced rows are touched: going from A, B, C to C, A, B moves C from 3 to 1,
        // after which A and B already stand at 2 and 3.
        if (at != i + 1) {
            if (at >= 0)
                m_layout->removeWidget(row);
            m_layout->insertWidget(i + 1, row);
        }
        row->show();
    }
    m_order = ids;
    m_empty->setVisible(ids.isEmpty());
}

// The old view is deleted at once, so `view` must be a different, non-null widget.
void PlanRowList::setEmptyView(QWidget* view)
{
    const bool shown = m_rows.isEmpty();
    m_layout->removeWidget(m_empty);
    delete m_empty;
    m_empty = view;
    view->setParent(m_content);
    m_layout->insertWidget(0, view, 100); // fills the list's height, so that it can centre itself
    view->setVisible(shown);
}

// Counts the rows whose middle lies above y, giving 0 to the number of rows. With 40-high rows and
// a spacing of 8 the middles are at 19, 67 and 115, so y = 70 gives 2.
int PlanRowList::dropIndexAt(int y) const
{
    int index = 0;
    for (const QString& id : m_order) {
        const QWidget* row = m_rows.value(id);
        if (row && y > row->geometry().center().y())
            ++index;
    }
    return index;
}

bool PlanRowList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_content)
        return QScrollArea::eventFilter(watched, event);
    // The name check keeps a row from landing in another list. It reads up to the first colon, so
    // a list name must not contain one.
    auto accepts = [this](const QMimeData* mime) {
        return mime && mime->hasFormat(planning_style::kRowMime) &&
               QString::fromUtf8(mime->data(planning_style::kRowMime)).section(QLatin1Char(':'), 0, 0) == m_listName;
    };
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        if (accepts(drag->mimeData()))
            drag->acceptProposedAction();
        return true;
    }
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (accepts(drag->mimeData()))
            drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!accepts(drop->mimeData()))
            return true;
        const int from =
            QString::fromUtf8(drop->mimeData()->data(planning_style::kRowMime)).section(QLatin1Char(':'), 1).toInt();
        const int to = dropIndexAt(drop->position().toPoint().y());
        drop->acceptProposedAction();
        // Drops that change nothing are reported too: for row 1, both moved(1, 1) and moved(1, 2)
        // mean its present place.
        emit moved(from, to);
        return true;
    }
    default:
        // The base class watches the content widget for resizes to keep its scroll bars right, so
        // events not handled here must reach it.
        return QScrollArea::eventFilter(watched, event);
    }
}

} // namespace orbek
