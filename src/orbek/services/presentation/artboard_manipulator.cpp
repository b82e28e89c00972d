/*
 * Turns presses, moves, releases, double-clicks and wheel steps in view units into selection,
 * editing and drag changes on the canvas. A press records its target, the first move past the
 * threshold picks one kind of drag from that target and the tool, and the release either ends the
 * drag or counts as a click. Moves, resizes and rotations change elements live, with a snapshot
 * taken at the start and saving left to the end. Marquee and text box corners stay in view units
 * until the release. The view size from layout has to be current, since the mapping of positions
 * depends on it.
 */
#include "orbek/services/presentation/artboard_manipulator.h"

#include "orbek/services/presentation/artboard_canvas.h"

#include <QGuiApplication>
#include <QLineF>

#include <algorithm>
#include <cmath>

namespace orbek {

using artboard::Handle;

namespace {

// A handle's square area, half-open like every hit box.
bool insideSquare(const QPointF& point, const QPointF& centre, double side)
{
    // The point and the side are in canvas units, so a handle's area scales with the zoom: a side
    // of 32 covers 16 view units at zoom 0.5.
    return artboard::boundsContain(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), point);
}

// A text element that shows a field while it is edited (not an image in crop mode, not a media card).
bool hasField(const CanvasElement& e)
{
    return !e.isImage() && !e.isMedia();
}

} // namespace

ArtboardManipulator::ArtboardManipulator(ArtboardCanvas& canvas, QObject* parent)
    : QObject(parent), m_canvas(canvas), m_modifiers(&ArtboardManipulator::physicalModifiers)
{
}

Qt::KeyboardModifiers ArtboardManipulator::physicalModifiers()
{
    // Without a GUI application there is no keyboard to ask, so no key counts as held.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return Qt::NoModifier;
    // Asks for the keys held right now, not those of the last event that was processed.
    return QGuiApplication::queryKeyboardModifiers();
}

void ArtboardManipulator::layout(const QSizeF& viewSize)
{
    m_viewSize = viewSize;
    ArtboardViewState& view = m_canvas.viewState();
    // An empty view must not settle the fit: fitZoom would answer with the minimum zoom for it.
    if (view.isFitPending() && !viewSize.isEmpty())
        view.setZoom(artboard::fitZoom(viewSize));
}

double ArtboardManipulator::zoom() const
{
    const double z = m_canvas.viewState().zoom();
    // Until a zoom is stored, the fit for the current view stands in without being stored. The
    // result is above zero either way, so move can divide by it.
    return z > 0 ? z : artboard::fitZoom(m_viewSize);
}

artboard::Viewport ArtboardManipulator::viewport() const
{
    artboard::Viewport v;
    v.zoom = zoom();
    v.pan = m_canvas.viewState().panOffset();
    v.viewSize = m_viewSize;
    return v;
}

bool ArtboardManipulator::isHandTool() const
{
    // Holding space gives the hand's behaviour without changing the stored tool.
    return m_canvas.viewState().tool() == ArtboardTool::Hand || spaceHeld();
}

bool ArtboardManipulator::handlesShownFor(const CanvasElement& element) const
{
    // Handles need a single selected element, visible and not being edited; targetAt relies on
    // this before it offers one.
    return element.isVisible && m_canvas.selectedElementIds().size() == 1 && m_canvas.isSelected(element.id) &&
           m_canvas.editingElementId() != element.id;
}

QSizeF ArtboardManipulator::wrapperSize(const CanvasElement& e) const
{
    if (e.isAreaText || e.isImage() || e.isMedia())
        return e.size;
    const QRectF bounds = m_canvas.boundsOf(e);
    // Point text gets a box at least 100 wide, so a short word is easier to hit: text with bounds
    // 60 wide can still be clicked 80 from its left edge. Only elementUnder and doubleClick use
    // this box.
    return QSizeF(std::max(100.0, bounds.width()), bounds.height());
}

CanvasElement* ArtboardManipulator::elementUnder(const QPointF& canvasPoint) const
{
    const QList<CanvasElement*> all = m_canvas.elements();
    // Goes from the back of the list, so where elements overlap, the later one wins.
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        CanvasElement* e = *it;
        if (!e->isVisible)
            continue;
        const QRectF box(e->position, wrapperSize(*e));
        // The element's box turns with it: undo the turn on the point.
        const QPointF local = artboard::rotatePoint(canvasPoint, box.center(), -e->rotation);
        // For a 200 x 100 box turned by 90, a point 80 below the centre turns back to 80 right of
        // it and is inside, although the unturned box reaches down only 50.
        if (artboard::boundsContain(box, local))
            return e;
    }
    return nullptr;
}

CanvasElement* ArtboardManipulator::hitTestElement(const QPointF& canvasPoint) const
{
    const QList<CanvasElement*> all = m_canvas.elements();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        CanvasElement* e = *it;
        // Takes the bounds as they are, with neither the turn nor the minimum width of
        // elementUnder, so the two tests can disagree about the same point.
        if (e->isVisible && artboard::boundsContain(m_canvas.boundsOf(*e), canvasPoint))
            return e;
    }
    return nullptr;
}

ArtboardManipulator::Target ArtboardManipulator::targetAt(const QPointF& viewPoint) const
{
    const QPointF p = toCanvas(viewPoint);
    // Handles sit above every element and take the pointer whatever the tool; rotation handles lie
    // above resize handles.
    if (m_canvas.selectedElementIds().size() == 1) {
        const CanvasElement* selected = m_canvas.element(m_canvas.selectedElementIds().first());
        if (selected && handlesShownFor(*selected)) {
            const QRectF frame = artboard::elementFrame(*selected, m_canvas.textMeasurer());
            // During a rotation drag the rotation handles are tested where they stood at its
            // start, not where the changing angle would put them.
            const double turn =
                m_isRotating && m_rotatingElementId == selected->id ? m_rotationStartValue : selected->rotation;
            // Both handle lists are walked backwards because their later entries are stacked on
            // top. On an unturned frame a rotation area reaches from 0 to 28 beyond the corner and
            // a resize area from -16 to 16, so the shared part goes to rotation.
            for (auto it = artboard::kRotationCorners.crbegin(); it != artboard::kRotationCorners.crend(); ++it)
                if (insideSquare(p, artboard::rotationHandlePoint(frame, *it, turn), artboard::kRotationHandleArea))
                    return Target{TargetKind::RotationHandle, selected->id, *it};
            for (auto it = artboard::kResizeHandles.crbegin(); it != artboard::kResizeHandles.crend(); ++it)
                if (insideSquare(p, artboard::resizeHandlePoint(frame, *it, selected->rotation),
                                 artboard::kResizeHandleArea))
                    return Target{TargetKind::ResizeHandle, selected->id, *it};
        }
    }
    // Under the hand tool elements are passed over, and a press on one falls through to the view
    // and pans.
    if (!isHandTool())
        if (const CanvasElement* e = elementUnder(p))
            return Target{TargetKind::Element, e->id, Handle::TopLeft};
    return Target{};
}

Qt::CursorShape ArtboardManipulator::cursorAt(const QPointF& viewPoint) const
{
    if (isHandTool() || m_canvas.viewState().isPanning())
        return m_canvas.viewState().isPanning() ? Qt::ClosedHandCursor : Qt::OpenHandCursor;
    // The pressed handle keeps deciding the cursor during a resize, even when the pointer runs off
    // it.
    const Target target = m_drag == Drag::Resize ? m_pressTarget : targetAt(viewPoint);
    if (target.kind == TargetKind::ResizeHandle)
        return artboard::resizeCursor(target.handle);
    if (target.kind == TargetKind::RotationHandle)
        return Qt::ArrowCursor;
    if (m_canvas.viewState().tool() == ArtboardTool::Text)
        return Qt::IBeamCursor;
    return Qt::ArrowCursor;
}

std::optional<QRectF> ArtboardManipulator::marqueeRect() const
{
    // The rectangle is in view units, ready for an overlay; endDrag does its own conversion to the
    // canvas.
    if (!m_isMarqueeSelecting || !m_marqueeStart || !m_marqueeEnd)
        return std::nullopt;
    return artboard::spannedRect(*m_marqueeStart, *m_marqueeEnd);
}

std::optional<QRectF> ArtboardManipulator::textBoxRect() const
{
    if (!m_isDrawingTextBox || !m_textBoxStart || !m_textBoxEnd)
        return std::nullopt;
    return artboard::spannedRect(*m_textBoxStart, *m_textBoxEnd);
}

// ---------------------------------------------------------------------------------------------
// Pointer input

void ArtboardManipulator::press(const QPointF& viewPoint, Qt::MouseButton button)
{
    if (m_pressed)
        return;                // a second button during a gesture is ignored
    m_suppressRelease = false; // a double-click's own release never came
    // A press outside the text being edited ends the editing (the field itself takes its own presses).
    if (const auto& editing = m_canvas.editingElementId()) {
        const CanvasElement* e = m_canvas.element(*editing);
        // An id whose element is gone also ends the editing. Crop mode and media cards are left
        // alone here and are handled by clickElement. This runs before targetAt, which reads the
        // selection and editing state.
        if (!e || hasField(*e)) {
            m_canvas.deselectAll();
            emit artboardFocusRequested();
        }
    }
    const Target target = targetAt(viewPoint);
    // A right press acts at once and returns before m_pressed is set, so it starts no gesture and
    // its release does nothing.
    if (button == Qt::RightButton) {
        if (target.kind == TargetKind::Element) {
            m_canvas.selectOnly(target.elementId);
            emit contextMenuRequested(target.elementId, viewPoint);
        }
        return;
    }
    if (button != Qt::LeftButton)
        return;
    m_pressed = true;
    m_dragStarted = false;
    m_pressPoint = m_lastPoint = viewPoint;
    // The target is fixed for the whole gesture: click and startDrag use it even if something else
    // lies under the pointer by then.
    m_pressTarget = target;
}

void ArtboardManipulator::move(const QPointF& viewPoint)
{
    if (!m_pressed)
        return;
    if (!m_dragStarted) {
        // Up to the threshold the gesture is still a click. m_lastPoint is left at the press
        // point, so the first drag step includes the distance covered so far.
        if (QLineF(m_pressPoint, viewPoint).length() <= m_dragThreshold)
            return;
        m_dragStarted = true;
        // Starting from the press point makes the drag take hold of what was pressed, not of what
        // the pointer has reached since.
        startDrag(m_pressPoint);
    }
    const QPointF movement = viewPoint - m_lastPoint;
    m_lastPoint = viewPoint;
    const double z = zoom();
    ArtboardViewState& view = m_canvas.viewState();
    switch (m_drag) {
    case Drag::Pan:
        // The pan is kept in view units, so the movement is not divided by the zoom.
        view.setPanOffset(view.panOffset() + movement);
        break;
    case Drag::Move: {
        // A movement of 30 view units at zoom 0.5 is 60 on the canvas.
        const QPointF d = movement / z;
        // While copying, the copies follow the pointer in place of the selection.
        const bool copies = m_isAltDuplicating && !m_duplicatedElementIds.isEmpty();
        const QStringList& ids = copies ? m_duplicatedElementIds : m_canvas.selectedElementIds();
        for (CanvasElement* e : m_canvas.elements())
            if (ids.contains(e->id))
                e->position += d;
        emit elementsMoved(ids, d);
        m_canvas.notifyChanged();
        break;
    }
    case Drag::Marquee:
        m_marqueeEnd = viewPoint;
        emit changed();
        break;
    case Drag::TextBox:
        m_textBoxEnd = viewPoint;
        emit changed();
        break;
    case Drag::Resize: {
        // The element is looked up by id on each move, so one that disappears during the drag
        // simply stops the resizing.
        CanvasElement* e = m_resizeElementId ? m_canvas.element(*m_resizeElementId) : nullptr;
        if (!e)
            break;
        // The keys are read again for each step, so pressing or letting go of Shift or Alt takes
        // effect in the middle of a drag.
        const Qt::KeyboardModifiers keys = modifiers();
        // The aspect is the one from the drag's start; taking it from the current size would let
        // the changes of earlier steps build up in it.
        artboard::applyResizeStep(*e, m_resizeHandle, movement / z, m_resizeAspectRatio.value_or(1),
                                  keys & Qt::ShiftModifier, keys & Qt::AltModifier);
        m_canvas.notifyChanged();
        break;
    }
    case Drag::Rotate: {
        CanvasElement* e = m_rotatingElementId ? m_canvas.element(*m_rotatingElementId) : nullptr;
        if (!e || !m_isRotating)
            break;
        const QRectF frame = artboard::elementFrame(*e, m_canvas.textMeasurer());
        // The angle is worked out from the start values and the present pointer, not added up from
        // movements, so no error accumulates and letting go of Shift returns to the free angle.
        e->rotation = artboard::rotationFor(m_rotationStartValue, m_rotationStartAngle, toCanvas(viewPoint),
                                            frame.center(), modifiers() & Qt::ShiftModifier);
        m_canvas.notifyChanged();
        break;
    }
    case Drag::None:
        break;
    }
}

void ArtboardManipulator::release(const QPointF& viewPoint)
{
    // This release belongs to a double-click that has already been handled; treating it as a click
    // would select the element again.
    if (m_suppressRelease) {
        m_suppressRelease = false;
        return;
    }
    if (!m_pressed)
        return;
    // Cleared before the calls below, so that code reacting to their signals does not find a
    // gesture still open.
    m_pressed = false;
    if (m_dragStarted)
        endDrag();
    else
        click(viewPoint);
}

void ArtboardManipulator::cancel()
{
    // A drag that is under way ends as on a release and keeps its changes, while a press that has
    // not become a drag is dropped without a click.
    if (m_pressed && m_dragStarted)
        endDrag();
    m_pressed = false;
    m_suppressRelease = false;
}

void ArtboardManipulator::doubleClick(const QPointF& viewPoint)
{
    const Target target = targetAt(viewPoint);
    if (target.kind != TargetKind::Element) {
        press(viewPoint, Qt::LeftButton); // a second click on the view is a click like the first
        return;
    }
    // With no press open, pointer movement before the release cannot start a drag.
    m_pressed = false;
    m_suppressRelease = true;
    CanvasElement* e = m_canvas.element(target.elementId);
    if (!e)
        return;
    // Where the press fell in the element's own, unturned box.
    const QRectF box(e->position, wrapperSize(*e));
    // The result is relative to the element's top left in canvas units: for an unturned element at
    // (100, 100), a double-click at (130, 110) gives (30, 10).
    m_lastDoubleTapPosition = artboard::rotatePoint(toCanvas(viewPoint), box.center(), -e->rotation) - e->position;
    m_canvas.beginEditing(e->id);
    if (hasField(*e))
        emit textEditingRequested(e->id, true);
}

void ArtboardManipulator::wheel(double verticalDelta)
{
    ArtboardViewState& view = m_canvas.viewState();
    // Starts from zoom(), so a wheel step before any zoom is stored continues from the fit. The
    // pan stays as it is, which keeps the middle of the canvas in place on screen.
    view.setZoom(artboard::zoomAfterWheel(zoom(), verticalDelta));
}

void ArtboardManipulator::clickElement(const QString& id)
{
    const CanvasElement* e = m_canvas.element(id);
    if (!e)
        return;
    // With the text tool, a click on an element other than an image goes straight to editing; a
    // media card has no field, so the signal is left out for it.
    if (m_canvas.viewState().tool() == ArtboardTool::Text && !e->isImage()) {
        m_canvas.beginTextEditing(id);
        if (hasField(*e))
            emit textEditingRequested(id, false);
        return;
    }
    // Crop mode or a media card in editing ends when another element is clicked, and on any click on an image.
    if (m_canvas.editingElementId() && (e->isImage() || *m_canvas.editingElementId() != id))
        m_canvas.deselectAll();
    m_canvas.selectOnly(id);
    emit artboardFocusRequested();
}

void ArtboardManipulator::click(const QPointF& viewPoint)
{
    const Target& target = m_pressTarget;
    // A handle pressed without a drag changes nothing, and the selection it belongs to stays.
    if (target.kind == TargetKind::ResizeHandle || target.kind == TargetKind::RotationHandle)
        return;
    if (target.kind == TargetKind::Element) {
        clickElement(target.elementId);
        return;
    }
    const ArtboardTool tool = m_canvas.viewState().tool();
    // On the bare view the text tool places a new text at the release point and opens it for
    // typing.
    if (tool == ArtboardTool::Text && !spaceHeld()) {
        const CanvasElement* made = m_canvas.createTextElement(toCanvas(viewPoint));
        emit textEditingRequested(made->id, false);
        return;
    }
    emit artboardFocusRequested();
    if (tool != ArtboardTool::Cursor || spaceHeld())
        return;
    // The press found no element by its turned box. The plain bounds get a second try before the
    // click counts as empty and clears the selection.
    if (const CanvasElement* hit = hitTestElement(toCanvas(viewPoint))) {
        clickElement(hit->id);
        return;
    }
    m_canvas.deselectAll();
}

// ---------------------------------------------------------------------------------------------
// Drags

void ArtboardManipulator::startDrag(const QPointF& viewPoint)
{
    ArtboardViewState& view = m_canvas.viewState();
    if (m_pressTarget.kind == TargetKind::ResizeHandle || m_pressTarget.kind == TargetKind::RotationHandle) {
        CanvasElement* e = m_canvas.element(m_pressTarget.elementId);
        if (!e) {
            m_drag = Drag::None;
            return;
        }
        // Taken before the first change, and at the start of a drag instead of on the press, so a
        // plain click on a handle leaves no snapshot.
        m_canvas.saveSnapshot();
        if (m_pressTarget.kind == TargetKind::ResizeHandle) {
            m_drag = Drag::Resize;
            m_resizeElementId = e->id;
            m_resizeHandle = m_pressTarget.handle;
            // A height of zero would make the ratio unusable, so 1 stands in.
            m_resizeAspectRatio = e->size.height() != 0 ? e->size.width() / e->size.height() : 1.0;
        } else {
            m_drag = Drag::Rotate;
            const QRectF frame = artboard::elementFrame(*e, m_canvas.textMeasurer());
            m_isRotating = true;
            m_rotatingElementId = e->id;
            // Both start values are fixed here: the later angle is this rotation plus the
            // pointer's turn about the frame centre since the press.
            m_rotationStartAngle = artboard::pointerAngle(toCanvas(viewPoint), frame.center());
            m_rotationStartValue = e->rotation;
        }
        emit changed();
        return;
    }
    const ArtboardTool tool = view.tool();
    // Handles were dealt with above, so they can be dragged under the hand tool too; anything else
    // pans.
    if (tool == ArtboardTool::Hand || spaceHeld()) {
        m_drag = Drag::Pan;
        view.setPanning(true);
        return;
    }
    if (tool == ArtboardTool::Text) {
        m_drag = Drag::TextBox;
        m_isDrawingTextBox = true;
        m_textBoxStart = m_textBoxEnd = viewPoint;
        emit changed();
        return;
    }
    // Uses the unturned bounds, not the pressed target. A drag from a spot that only the wider box
    // of elementUnder covers therefore becomes a marquee, as does a drag while an element is being
    // edited.
    CanvasElement* hit = hitTestElement(toCanvas(viewPoint));
    if (hit && !m_canvas.editingElementId()) {
        m_drag = Drag::Move;
        // Dragging an element that is already selected keeps the selection, so a group moves
        // together.
        if (!m_canvas.isSelected(hit->id))
            m_canvas.selectOnly(hit->id);
        m_isDraggingElements = true;
        m_canvas.saveSnapshot();
        // Alt counts only at this moment; pressing it later in the drag makes no copies. The
        // snapshot above comes first, so it shows the canvas without them.
        if ((modifiers() & Qt::AltModifier) && !m_isAltDuplicating) {
            m_isAltDuplicating = true;
            m_duplicatedElementIds = m_canvas.duplicateSelectedOnCanvas();
        }
        m_canvas.notifyChanged();
        return;
    }
    m_drag = Drag::Marquee;
    m_isMarqueeSelecting = true;
    m_marqueeStart = m_marqueeEnd = viewPoint;
    emit changed();
}

void ArtboardManipulator::endDrag()
{
    // The kind of drag is cleared before the work below, so code that reacts to its signals sees
    // no drag in progress.
    const Drag drag = m_drag;
    m_drag = Drag::None;
    ArtboardViewState& view = m_canvas.viewState();
    switch (drag) {
    case Drag::Pan:
        view.setPanning(false);
        break;
    case Drag::Move: {
        // Elements snap one by one, so distances within a group can change: x = 50 and x = 75 end
        // at 40 and 80.
        if (view.snapToGrid()) {
            for (CanvasElement* e : m_canvas.elements()) {
                if (m_canvas.isSelected(e->id) || (m_isAltDuplicating && m_duplicatedElementIds.contains(e->id)))
                    e->position = QPointF(artboard::snap(e->position.x(), true), artboard::snap(e->position.y(), true));
            }
        }
        // The copies become the selection (a move starts only while nothing is in in-place editing).
        if (m_isAltDuplicating && !m_duplicatedElementIds.isEmpty())
            m_canvas.setSelection(m_duplicatedElementIds);
        m_isDraggingElements = false;
        m_isAltDuplicating = false;
        m_duplicatedElementIds.clear();
        // A resize and a rotation close with the same three calls in the same order.
        m_canvas.saveCanvasToSlide();
        m_canvas.notifyChanged();
        m_canvas.completeEdit();
        break;
    }
    case Drag::Marquee: {
        if (m_marqueeStart && m_marqueeEnd) {
            // The corners are converted with the zoom and pan in force at the release.
            const QRectF r = artboard::spannedRect(toCanvas(*m_marqueeStart), toCanvas(*m_marqueeEnd));
            QStringList ids;
            for (const CanvasElement* e : m_canvas.elements())
                if (e->isVisible && artboard::marqueeOverlaps(r, m_canvas.boundsOf(*e)))
                    ids.push_back(e->id);
            // The marquee replaces the selection, and one that touches nothing empties it.
            m_canvas.setSelection(ids);
        }
        m_isMarqueeSelecting = false;
        m_marqueeStart.reset();
        m_marqueeEnd.reset();
        emit changed();
        break;
    }
    case Drag::TextBox: {
        // Copied first because the members are reset, and the overlay told to go, before the new
        // text is made.
        const std::optional<QPointF> a = m_textBoxStart, b = m_textBoxEnd;
        m_isDrawingTextBox = false;
        m_textBoxStart.reset();
        m_textBoxEnd.reset();
        emit changed();
        if (a && b) {
            const QRectF r = artboard::spannedRect(toCanvas(*a), toCanvas(*b));
            // The limit is in canvas units: 20 view units at zoom 2 are exactly 10, which is too
            // small to make a box.
            if (r.width() > 10 && r.height() > 10) {
                const CanvasElement* made = m_canvas.createTextElement(r.topLeft(), r.size());
                emit textEditingRequested(made->id, false);
            }
        }
        break;
    }
    case Drag::Resize: {
        CanvasElement* e = m_resizeElementId ? m_canvas.element(*m_resizeElementId) : nullptr;
        m_resizeElementId.reset();
        // Snapping waits for the end of the drag, so the element follows the pointer smoothly
        // until then.
        if (e && view.snapToGrid())
            artboard::snapResizedElement(*e);
        m_canvas.saveCanvasToSlide();
        m_canvas.notifyChanged();
        m_canvas.completeEdit();
        break;
    }
    // The grid plays no part in a rotation; its steps of 15 degrees were already applied during
    // the move.
    case Drag::Rotate:
        m_isRotating = false;
        m_rotatingElementId.reset();
        m_canvas.saveCanvasToSlide();
        m_canvas.notifyChanged();
        m_canvas.completeEdit();
        break;
    case Drag::None:
        break;
    }
}

} // namespace orbek
