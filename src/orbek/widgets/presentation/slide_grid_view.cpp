/*
 * Shows the session's slides as cards and turns mouse, wheel, key and drag events into calls on
 * the SlideGridController, which reports back through viewChanged. That signal leads to relayout()
 * and a repaint, so the picture follows the controller and not the event. Clicks, menus and drops
 * share one hit test, slideAt(), which rests on cardRectOf(). A left press is remembered first and
 * then becomes either a drag, once the pointer has moved far enough, or a delayed click on
 * release. The drop logic takes plain payloads and positions, and the event handlers just pass
 * these on and accept or ignore.
 */
#include "orbek/widgets/presentation/slide_grid_view.h"

#include "common/log_categories.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/slide_grid_controller.h"
#include "orbek/widgets/presentation/slide_card_delegate.h"
#include "orbek/widgets/presentation/slide_grid_model.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QWheelEvent>

#include <cmath>

namespace orbek {

namespace {

SlideGridController& gridOf(PresentationSession& session)
{
    return session.controller<SlideGridController>();
}

} // namespace

SlideGridView::SlideGridView(PresentationSession& session, QWidget* parent)
    : QListView(parent), m_session(session), m_model(new SlideGridModel(session, this))
{
    m_delegate = new SlideCardDelegate(session, *m_model, this);
    setModel(m_model);
    setItemDelegate(m_delegate);
    // Holds because relayout() gives all cards one cell size; the list view then measures a single
    // item instead of each one.
    setUniformItemSizes(true);
    // The list view's own selection stays off, since clicks reach the controller through the mouse
    // handlers below.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("QListView { background: #0E0E10; border: none; }"));

    m_clickDelay.setSingleShot(true);
    m_clickDelay.setInterval(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    connect(&m_clickDelay, &QTimer::timeout, this, &SlideGridView::runPendingClick);
    connect(&gridOf(session), &SlideGridController::viewChanged, this, [this] {
        relayout();
        viewport()->update();
    });
    // Must come after the delegate is set, because relayout() writes the width and cell size into
    // it.
    relayout();
}

// Works out one cell size from the controller's view mode and column count, and starts a new item
// layout only if that size changed. With 815 pixels at most, a scroll bar of 15 and four columns,
// the width is 800 and a cell is 200 wide. A card 192 wide would make it 192 * 0.625 + 8 = 128
// high.
void SlideGridView::relayout()
{
    const SlideGridController& grid = gridOf(m_session);
    int width = std::max(1, viewport()->width());
    QSize cell;
    if (grid.viewMode() == SlideGridController::ViewMode::grid) {
        // A wrapping list view lays out within the width it would have with its vertical scroll
        // bar shown, whether or not the bar is shown; the columns must fit that width.
        width = std::max(1, maximumViewportSize().width() -
                                style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar()));
        // The mode is set only when it differs, as setViewMode() resets other layout properties of
        // the list view. Flow and wrapping therefore follow it.
        if (viewMode() != QListView::IconMode) {
            setViewMode(QListView::IconMode);
            setFlow(QListView::LeftToRight);
            setWrapping(true);
            setResizeMode(QListView::Adjust);
        }
        const int columns = grid.gridColumns();
        const double card = slide_card::cardWidth(width, columns);
        cell = QSize(width / columns, int(std::lround(card * 0.625)) + 8);
    } else {
        if (viewMode() != QListView::ListMode) {
            setViewMode(QListView::ListMode);
            setFlow(QListView::TopToBottom);
            setWrapping(false);
            setResizeMode(QListView::Adjust);
        }
        cell = QSize(width, kListRowHeight + 4);
    }
    setMovement(QListView::Static); // also turns the viewport's drops off
    setDragEnabled(false);
    viewport()->setAcceptDrops(true); // drag events reach a scroll area through its viewport only
    // Stored before the early return below: two widths can round to the same cell, such as 799 and
    // 800 at three columns, both 266 wide, while the card rectangles still depend on the exact
    // width.
    m_layoutWidth = width;
    m_delegate->setViewportWidth(width);
    if (cell == m_laidOutCell)
        return; // nothing that places the cards changed (a drag or hover state did)
    m_laidOutCell = cell;
    m_delegate->setCellSize(cell);
    // An empty grid size switches the fixed grid off, so list rows are placed by the delegate's
    // size hint.
    setGridSize(grid.viewMode() == SlideGridController::ViewMode::grid ? cell : QSize());
    scheduleDelayedItemsLayout();
}

void SlideGridView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    relayout();
}

QRect SlideGridView::cardRectOf(const QString& slideId) const
{
    const int row = m_model->rowOf(slideId);
    if (row < 0)
        return {};
    const QRect cell = visualRect(m_model->index(row));
    if (gridOf(m_session).viewMode() == SlideGridController::ViewMode::grid)
        return m_delegate->cardRect(cell, m_layoutWidth, gridOf(m_session).gridColumns()).toAlignedRect();
    // Takes off the 4 pixels that relayout() adds to kListRowHeight as the gap, so a row of 60
    // holds a card of 56.
    return cell.adjusted(0, 0, -1, -4);
}

std::optional<QString> SlideGridView::slideAt(const QPoint& pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return std::nullopt;
    const QString id = m_model->slideIdAt(index.row());
    // A row without an id counts as no slide, like a position outside the rows.
    if (id.isEmpty() || !cardRectOf(id).contains(pos))
        return std::nullopt; // the gap between cards is empty area
    return id;
}

// ---- mouse -----------------------------------------------------------------------------------

void SlideGridView::mousePressEvent(QMouseEvent* event)
{
    // The mouse handlers don't call QListView, so its own pressing, selecting and dragging never
    // start and focus has to be taken here.
    setFocus(Qt::MouseFocusReason);
    const std::optional<QString> id = slideAt(event->position().toPoint());
    if (event->button() == Qt::RightButton) {
        // A left click still waiting is dropped, otherwise it could take effect while the menu is
        // open.
        m_clickDelay.stop();
        m_pendingClick.reset();
        if (id) {
            gridOf(m_session).rightClickSlide(*id);
            // Looked up after the controller call, so the item index fits the model as it stands
            // at that moment.
            const int row = m_model->rowOf(*id);
            emit slideMenuRequested(m_model->itemIndexAt(row), event->globalPosition().toPoint());
        } else {
            emit backgroundMenuRequested(event->globalPosition().toPoint());
        }
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        m_pressedSlide = id;
        m_pressPos = event->position().toPoint();
        // Cleared on each left press too, because a drag can swallow the release that would have
        // cleared it.
        m_dragging = false;
    }
    event->accept();
}

void SlideGridView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_pressedSlide || m_dragging)
        return;
    // The distance is the sum of both axes: with a drag distance of 10, a move of 6 across and 3
    // down is 9 and can still end as a click.
    if ((event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    // Set before the drag starts, since its exec() runs an event loop of its own and a release
    // seen later must not count as a click.
    m_dragging = true;
    m_clickDelay.stop();
    m_pendingClick.reset();
    startSlideDrag(*m_pressedSlide, m_pressPos);
}

void SlideGridView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const std::optional<QString> pressed = std::exchange(m_pressedSlide, std::nullopt);
    if (std::exchange(m_dragging, false))
        return;
    const std::optional<QString> id = slideAt(event->position().toPoint());
    // A click needs press and release on the same card; pressing one card and releasing on another
    // does nothing. The modifiers are stored now because the keys may be up again when the timer
    // fires.
    if (id && id == pressed) {
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        m_pendingClick =
            PendingClick{*id, modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::ControlModifier)};
        m_clickDelay.start();
    } else if (!id && !pressed) {
        // Empty area has no double-click meaning, so this click takes effect at once and replaces
        // a waiting one.
        m_pendingClick.reset();
        gridOf(m_session).clickEmptyArea();
    }
}

void SlideGridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    m_clickDelay.stop();
    m_pendingClick.reset();
    m_pressedSlide.reset(); // the release that follows is no click
    m_dragging = false;
    if (const std::optional<QString> id = slideAt(event->position().toPoint()))
        gridOf(m_session).doubleClickSlide(*id);
}

// Empties the pending click before it calls the controller, so one click is sent at most once.
void SlideGridView::runPendingClick()
{
    if (const std::optional<PendingClick> click = std::exchange(m_pendingClick, std::nullopt))
        gridOf(m_session).clickSlide(click->slideId, click->shift, click->ctrl);
}

void SlideGridView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        // Qt's positive delta is the wheel turned away (up); down adds a column.
        gridOf(m_session).wheelColumns(-event->angleDelta().y());
        event->accept();
        return;
    }
    QListView::wheelEvent(event);
}

void SlideGridView::keyPressEvent(QKeyEvent* event)
{
    if (gridOf(m_session).handleKey(event->key(), event->modifiers(), event->isAutoRepeat())) {
        event->accept();
        return;
    }
    // Key events start out accepted, so without this the parent would not get the key. The list
    // view's own arrow key handling is left out as well.
    event->ignore(); // on to the tab's key map
}

// ---- drag and drop ---------------------------------------------------------------------------

void SlideGridView::startSlideDrag(const QString& slideId, const QPoint& grabPos)
{
    const int row = m_model->rowOf(slideId);
    const SlideData* slide = m_model->slideAt(row);
    if (!slide)
        return;
    SlideGridController& grid = gridOf(m_session);
    const bool gridMode = grid.viewMode() == SlideGridController::ViewMode::grid;
    const QRect card = cardRectOf(slideId);
    const QSize size = gridMode ? card.size() : QSize(80, 50);

    // The dragged picture starts from the card's present state, shown as selected and without the
    // marks that belong to drop targets.
    SlideCardState look = m_delegate->stateFor(row);
    look.selected = true;
    look.dragOver = false;
    look.placeholder = false;
    look.verseDropAfter = false;
    const qreal dpr = devicePixelRatioF();
    // Made in device pixels and then given the ratio, so painting still uses logical sizes: 80 x
    // 50 at ratio 2 is a pixmap of 160 x 100.
    QPixmap image(size * dpr);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setOpacity(0.7);
        slide_card::paintCard(painter, QRectF(QPointF(0, 0), QSizeF(size)), *slide, look);
    }
    QPoint hotSpot = grabPos - card.topLeft();
    // A list row is drawn as a smaller card, so the grab point shrinks with it: (200, 28) on a row
    // of 400 x 56 becomes (40, 25) on 80 x 50.
    if (!gridMode && card.width() > 0 && card.height() > 0)
        hotSpot = QPoint(hotSpot.x() * size.width() / card.width(), hotSpot.y() * size.height() / card.height());

    auto* mime = new QMimeData;
    mime->setData(slideMimeType, slideId.toUtf8());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(image);
    drag->setHotSpot(hotSpot);
    // Has to be set before exec(), because acceptsDrag() refuses slide payloads while no dragged
    // id is known. exec() returns when the drag is over, dropped or not, and both marks are then
    // cleared.
    grid.setDraggedSlideId(slideId);
    drag->exec(Qt::MoveAction);
    grid.setDraggedSlideId(std::nullopt);
    grid.setDragOverSlideId(std::nullopt);
}

bool SlideGridView::acceptsDrag(const QMimeData* mime) const
{
    if (mime->hasFormat(slideMimeType))
        return gridOf(m_session).draggedSlideId().has_value();
    return mime->hasFormat(SlideGridController::verseMimeType) && gridOf(m_session).item();
}

void SlideGridView::setVersesOverArea(bool on)
{
    if (on == m_versesOverArea)
        return;
    m_versesOverArea = on;
    viewport()->update();
}

// Looks at the payload only, not at the position: a widget that refuses the enter event gets no
// move events, and the pointer may yet reach a card.
void SlideGridView::dragEnterEvent(QDragEnterEvent* event)
{
    if (acceptsDrag(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SlideGridView::dragMoveEvent(QDragMoveEvent* event)
{
    if (dragOver(event->mimeData(), event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SlideGridView::dragLeaveEvent(QDragLeaveEvent* event)
{
    dragLeft();
    QListView::dragLeaveEvent(event);
}

void SlideGridView::dropEvent(QDropEvent* event)
{
    if (dropAt(event->mimeData(), event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Returns whether a drop is possible at pos and marks the place. Slides need another card as
// target, while verses may also go to the empty area. A card hover and the area frame exclude each
// other, so each verse branch clears the other mark.
bool SlideGridView::dragOver(const QMimeData* mime, const QPoint& pos)
{
    SlideGridController& grid = gridOf(m_session);
    if (!acceptsDrag(mime))
        return false;
    const std::optional<QString> target = slideAt(pos);
    if (mime->hasFormat(slideMimeType)) {
        // The dragged slide's own place takes no drop.
        const bool onOther = target && target != grid.draggedSlideId();
        grid.setDragOverSlideId(onOther ? target : std::nullopt);
        return onOther;
    }
    if (target) {
        grid.hoverVersesOverSlide(*target);
        setVersesOverArea(false);
    } else {
        grid.clearVerseHover();
        setVersesOverArea(true);
    }
    return true;
}

void SlideGridView::dragLeft()
{
    gridOf(m_session).setDragOverSlideId(std::nullopt);
    gridOf(m_session).clearVerseHover();
    setVersesOverArea(false);
}

// Clears the area frame and the slide mark first, as no leave event follows a drop. Returns true
// only if the slide was moved or the verses were handed over.
bool SlideGridView::dropAt(const QMimeData* mime, const QPoint& pos)
{
    SlideGridController& grid = gridOf(m_session);
    const std::optional<QString> target = slideAt(pos);
    setVersesOverArea(false);
    grid.setDragOverSlideId(std::nullopt);
    if (mime->hasFormat(slideMimeType)) {
        const QString dragged = QString::fromUtf8(mime->data(slideMimeType));
        // The checks run left to right, so moveSlide() is called only with a target card other
        // than the dragged one.
        return target && *target != dragged && grid.moveSlide(dragged, *target);
    }
    if (mime->hasFormat(SlideGridController::verseMimeType)) {
        const std::optional<std::vector<Json>> verses =
            SlideGridController::parseVerses(mime->data(SlideGridController::verseMimeType));
        if (!verses) {
            qCWarning(lcPresentation).noquote()
                << "[SlideGridView] Dropped verses could not be read; nothing was added.";
            grid.clearVerseHover();
            return false;
        }
        // The target may be empty here, which means the verses fell on the empty area.
        grid.dropVerses(*verses, target);
        return true;
    }
    return false;
}

void SlideGridView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    if (!m_versesOverArea)
        return;
    // Painted on the viewport after the cards, so the frame lies on top. The inset of 1 is half
    // the pen width and keeps the whole stroke visible.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x9C, 0x27, 0xB0), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1), 8, 8);
}

} // namespace orbek
