/*
 * Shows the artboard and turns mouse, wheel and key input into calls on the canvas and its
 * manipulator. Those two and the view state report changes, and the handlers here schedule
 * repaints, keep the text field in step and refresh the cursor. Painting runs from a cached
 * picture of the static layers through the elements to the selection handles and drag frames. The
 * rectangle painted for each element is remembered, so that a plain move repaints only the old and
 * new places; for that, onElementsMoved has to run before the canvas's change signal reaches
 * onCanvasChanged.
 */
#include "orbek/widgets/artboard/artboard_view.h"

#include "orbek/services/presentation/artboard_canvas.h"
#include "orbek/services/presentation/artboard_host.h"
#include "orbek/widgets/artboard/artboard_text_editor.h"
#include "orbek/widgets/artboard/layers_panel.h"
#include "orbek/widgets/shell/file_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QWheelEvent>

#include <cmath>

namespace orbek {

namespace {

constexpr quint32 kViewBackground = 0xFF0A0A0A;
constexpr quint32 kAccent = 0xFFAB47BC;

QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

// The opacity replaces whatever alpha the value carries: 0xFFAB47BC at 0.08 ends up with an alpha
// of about 20 out of 255.
QColor withAlpha(quint32 rgb, double opacity)
{
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(float(opacity));
    return c;
}

// The artboard's key decisions; acts only when act is set.
enum class KeyAction
{
    None,
    Swallow,
    Copy,
    Cut,
    Paste,
    ToFront,
    Forward,
    Backward,
    ToBack,
    CursorTool,
    HandTool,
    TextTool,
    AddImage,
    Delete,
    Deselect,
};

// Shared by event, which only asks whether a key is taken, and handleKey, which acts on it. Both
// must get the same answer, or a key would be kept from the window's shortcuts and then do
// nothing. The order of the tests matters: Space comes first, then the open field, then the kind
// of event.
KeyAction keyActionFor(const QKeyEvent& event, bool editing, bool hasSelection)
{
    const int key = event.key();
    const Qt::KeyboardModifiers mods = event.modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    if (key == Qt::Key_Space && !editing)
        return KeyAction::Swallow; // Space makes the hand tool; it never reaches anything else here
    if (editing)
        return KeyAction::None; // every key goes to the field
    // Space has been dealt with above for presses, repeats and releases alike; the other keys act
    // once per press. ShortcutOverride is let through because it comes ahead of the press and
    // needs the same answer.
    if ((event.type() != QEvent::KeyPress && event.type() != QEvent::ShortcutOverride) || event.isAutoRepeat())
        return KeyAction::None;
    if (ctrl) {
        switch (key) {
        case Qt::Key_C:
            return KeyAction::Copy;
        case Qt::Key_X:
            return KeyAction::Cut;
        case Qt::Key_V:
            return KeyAction::Paste;
        case Qt::Key_BracketRight:
        case Qt::Key_BraceRight: // ] with Shift on most layouts
            return shift ? KeyAction::ToFront : KeyAction::Forward;
        case Qt::Key_BracketLeft:
        case Qt::Key_BraceLeft:
            return shift ? KeyAction::ToBack : KeyAction::Backward;
        // An unmatched key goes on to the tests below, so Ctrl+Delete still deletes and
        // Ctrl+Escape still deselects.
        default:
            break;
        }
    }
    // Ctrl+V has already returned as Paste, so V here is the bare letter. With Shift held, the
    // letters choose no tool.
    if (!ctrl && !shift) {
        switch (key) {
        case Qt::Key_V:
            return KeyAction::CursorTool;
        case Qt::Key_H:
            return KeyAction::HandTool;
        case Qt::Key_T:
            return KeyAction::TextTool;
        case Qt::Key_I:
            return KeyAction::AddImage;
        default:
            break;
        }
    }
    // Without a selection the key is not taken and stays free for others.
    if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && hasSelection)
        return KeyAction::Delete;
    if (key == Qt::Key_Escape)
        return KeyAction::Deselect;
    return KeyAction::None;
}

// Whatever is neither an image nor media counts as text and can be edited in the field.
bool hasField(const CanvasElement& e)
{
    return !e.isImage() && !e.isMedia();
}

} // namespace

ArtboardView::ArtboardView(ArtboardHost& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_canvas(host.canvas()), m_manipulator(host.canvas())
{
    setObjectName(QStringLiteral("artboardView"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(120, 80);
    // The manipulator asks the host at the moment it needs to know, so no second copy of the key's
    // state can fall out of step.
    m_manipulator.setSpaceHeldSource([this] { return m_host.isSpaceHeld(); });

    connect(&m_canvas, &ArtboardCanvas::changed, this, &ArtboardView::onCanvasChanged);
    // Zooming and panning move the field and change what lies under a resting pointer, so the
    // slider, the field and the cursor all follow before the repaint.
    connect(&m_canvas.viewState(), &ArtboardViewState::changed, this, [this] {
        updateZoomControls();
        placeEditor();
        refreshCursor();
        update();
    });
    // update has several overloads; this picks the one without arguments, which repaints the whole
    // view.
    connect(&m_manipulator, &ArtboardManipulator::changed, this, qOverload<>(&QWidget::update));
    connect(&m_manipulator, &ArtboardManipulator::elementsMoved, this, &ArtboardView::onElementsMoved);
    connect(&m_manipulator, &ArtboardManipulator::artboardFocusRequested, this, [this] { setFocus(); });
    connect(&m_manipulator, &ArtboardManipulator::textEditingRequested, this, &ArtboardView::openEditor);
    // The position arrives in view units, while a menu opens at a screen position.
    connect(&m_manipulator, &ArtboardManipulator::contextMenuRequested, this,
            [this](const QString& id, const QPointF& at) { showElementMenu(id, mapToGlobal(at.toPoint())); });

    // Zoom controls in the bottom right corner: "−", the slider, "+", and the zoom in effect.
    m_zoomControls = new QWidget(this);
    m_zoomControls->setObjectName(QStringLiteral("artboardZoomControls"));
    m_zoomControls->setAttribute(Qt::WA_StyledBackground);
    m_zoomControls->setStyleSheet(QStringLiteral("#artboardZoomControls { background: rgba(26, 26, 26, 230); "
                                                 "border-radius: 6px; } QLabel { color: #888888; }"));
    auto* row = new QHBoxLayout(m_zoomControls);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(6);
    row->addWidget(new QLabel(QStringLiteral("\u2212"), m_zoomControls));
    m_zoomSlider = new QSlider(Qt::Horizontal, m_zoomControls);
    // The slider counts in whole percent, so a zoom of 1.25 is the value 125.
    m_zoomSlider->setRange(int(artboard::kMinZoom * 100), int(artboard::kMaxZoom * 100));
    m_zoomSlider->setFixedSize(100, 20);
    // Using the slider or the percent button leaves the keyboard focus with the artboard or its
    // field.
    m_zoomSlider->setFocusPolicy(Qt::NoFocus);
    connect(m_zoomSlider, &QSlider::valueChanged, this,
            [this](int value) { m_canvas.viewState().setZoom(value / 100.0); });
    row->addWidget(m_zoomSlider);
    row->addWidget(new QLabel(QStringLiteral("+"), m_zoomControls));
    m_zoomPercent = new QPushButton(m_zoomControls);
    m_zoomPercent->setFlat(true);
    m_zoomPercent->setFocusPolicy(Qt::NoFocus);
    m_zoomPercent->setCursor(Qt::PointingHandCursor);
    m_zoomPercent->setStyleSheet(QStringLiteral("QPushButton { color: #AAAAAA; border: none; padding: 0 2px; }"));
    connect(m_zoomPercent, &QPushButton::clicked, this, [this] { m_canvas.viewState().zoomToActualSize(); });
    row->addWidget(m_zoomPercent);
    updateZoomControls();
}

ArtboardView::~ArtboardView()
{
    // The filter sits on the application, which lives longer than the view. An open field is a
    // child widget and goes with the view.
    if (m_filterInstalled)
        qApp->removeEventFilter(this);
}

QString ArtboardView::zoomPercentText() const
{
    const double zoom = m_manipulator.viewport().zoom;
    return QString::number(std::lround(zoom * 100)) + QLatin1Char('%');
}

void ArtboardView::updateZoomControls()
{
    if (!m_zoomSlider)
        return;
    const double zoom = m_manipulator.viewport().zoom;
    {
        // Without the blocker, showing the zoom would come back through valueChanged as a rounded
        // setZoom: 1.234 is shown as 123 and would be set to 1.23.
        const QSignalBlocker block(m_zoomSlider);
        m_zoomSlider->setValue(int(std::lround(zoom * 100)));
    }
    m_zoomPercent->setText(zoomPercentText());
    // The percent text changes width with its digits, so the box is fitted before it is moved to
    // 12 from the right edge and 8 from the bottom. Raising keeps it above the text field, which
    // is a later child.
    m_zoomControls->adjustSize();
    m_zoomControls->move(width() - 12 - m_zoomControls->width(), height() - 8 - m_zoomControls->height());
    m_zoomControls->raise();
}

// ---------------------------------------------------------------------------------------------
// Canvas and field

void ArtboardView::onCanvasChanged()
{
    // The flag was set by onElementsMoved and holds for one notification. It is cleared together
    // with the region, so the next change repaints everything unless another move is announced
    // first.
    if (m_moveOnly) {
        // Only positions changed: repaint where the moved elements were and are.
        m_moveOnly = false;
        update(m_moveDirty);
        m_moveDirty = QRegion();
        refreshCursor();
        return;
    }
    // The whole view is repainted below, so a region left from an earlier move is no longer
    // needed.
    m_moveDirty = QRegion();
    QSet<QString> ids;
    for (const CanvasElement* e : m_canvas.elements())
        ids.insert(e->id);
    m_painter.prune(ids);
    syncEditor();
    refreshCursor();
    update();
}

void ArtboardView::onElementsMoved(const QStringList& ids, const QPointF& delta)
{
    // The delta is in artboard units and the remembered rectangles in view units: 10 at zoom 0.5
    // shifts them by 5.
    const QPointF shift = delta * m_manipulator.viewport().zoom;
    // Starts from the region still waiting, so two moves reported before one canvas change are
    // both repainted.
    QRegion dirty = m_moveDirty;
    for (const QString& id : ids) {
        const auto it = m_painted.find(id);
        if (it == m_painted.end()) {
            m_moveOnly = false; // never painted yet: the next paint is a whole one
            m_moveDirty = QRegion();
            return;
        }
        // Rounded outwards to whole pixels, so the rectangle still covers the element after many
        // small moves. The next paint that touches the element stores a fresh one.
        const QRect moved = QRectF(*it).translated(shift).toAlignedRect();
        dirty += *it;
        dirty += moved;
        *it = moved;
    }
    // Handles and the size label reach beyond the element's own rectangle, so their area has to
    // move and be repainted too.
    if (!m_overlay.isEmpty() && ids.contains(m_overlayId)) {
        const QRect moved = QRectF(m_overlay).translated(shift).toAlignedRect();
        dirty += m_overlay;
        dirty += moved;
        m_overlay = moved;
    }
    m_moveDirty = dirty;
    m_moveOnly = true;
}

// Brings the field in line with the element the canvas says is being edited: it closes, replaces,
// opens or refreshes it. Called for each canvas change that is not a plain move.
void ArtboardView::syncEditor()
{
    const std::optional<QString>& editing = m_canvas.editingElementId();
    const CanvasElement* e = editing ? m_canvas.element(*editing) : nullptr;
    if (!e || !hasField(*e)) {
        closeEditor();
        return;
    }
    // A field stays bound to one element for its whole life, so another element needs a new field.
    if (m_editor && m_editor->elementId() != e->id)
        closeEditor();
    if (!m_editor) {
        openEditor(e->id, false);
    } else {
        m_editor->refresh();
        placeEditor();
    }
}

// Reached both from the manipulator's request and from syncEditor. The canvas must already name
// this element as the edited one; a call for another element does nothing.
void ArtboardView::openEditor(const QString& elementId, bool selectWord)
{
    const CanvasElement* e = m_canvas.element(elementId);
    if (!e || !hasField(*e) || m_canvas.editingElementId() != elementId)
        return;
    // Whichever caller comes first creates the field. A later call finds it open and at most
    // selects a word and takes the focus.
    if (!m_editor) {
        m_editor = new ArtboardTextEditor(m_canvas, elementId, this);
        placeEditor();
        m_editor->show();
        m_editor->moveCaretToEnd();
        // The filter sees the events of the whole application, so it is installed only while a
        // field is open.
        if (!m_filterInstalled) {
            qApp->installEventFilter(this);
            m_filterInstalled = true;
        }
    }
    // Comes after the caret was sent to the end, so that the selected word has the last say.
    if (selectWord)
        m_editor->selectWordAt(m_manipulator.lastDoubleTapPosition());
    m_editor->setFocus();
    update();
}

void ArtboardView::closeEditor()
{
    if (m_filterInstalled) {
        qApp->removeEventFilter(this);
        m_filterInstalled = false;
    }
    if (!m_editor)
        return;
    // Asked before hiding, because hiding takes the focus away from the field.
    const bool hadFocus = m_editor->hasFocus();
    m_editor->hide();
    // The call can arise from the field's own text change by way of the canvas, so the field is
    // not deleted on the spot. The pointer is cleared at once, so the other methods already see
    // the field as closed.
    m_editor->deleteLater();
    m_editor = nullptr;
    // The focus comes back only if the field had it; when the user has gone to another widget, it
    // stays there.
    if (hadFocus)
        setFocus();
    update();
}

void ArtboardView::placeEditor()
{
    if (!m_editor)
        return;
    const CanvasElement* e = m_canvas.element(m_editor->elementId());
    if (!e)
        return;
    const artboard::Viewport vp = m_manipulator.viewport();
    // The field gets the zoom along with its corner because it scales its font and insets by
    // itself.
    m_editor->place(vp.toView(e->position), vp.zoom);
}

bool ArtboardView::eventFilter(QObject* watched, QEvent* event)
{
    // A press anywhere outside the field ends the editing, except in the right panel, whose controls
    // act on the text being edited. Presses on the view itself go through the manipulator.
    if (event->type() == QEvent::MouseButtonPress && m_editor) {
        // An application-wide filter also sees objects that are no widgets, such as the window
        // object that receives the press first; the cast leaves those out.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget != this && widget != m_editor && !m_editor->isAncestorOf(widget) &&
            !(m_keepsEditing && (widget == m_keepsEditing || m_keepsEditing->isAncestorOf(widget)))) {
            m_canvas.deselectAll();
        }
    }
    // The press is not used up here, so the clicked widget still receives it.
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Painting

void ArtboardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_manipulator.layout(QSizeF(size()));
    // The dots fill the whole view, so a new size needs a new picture; staticLayers makes it at
    // the next paint.
    m_dotGrid = QPixmap();
    updateZoomControls();
    placeEditor();
}

void ArtboardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The viewport depends on the size, so it is laid out before the controls read the zoom.
    m_manipulator.layout(QSizeF(size()));
    updateZoomControls();
    // Takes the focus only when no widget has it, so showing the view does not interrupt typing
    // elsewhere.
    if (!QApplication::focusWidget())
        setFocus();
}

// Returns the picture of all that lies beneath the elements, drawn again only when its key
// changes. The key holds the size, pixel ratio, zoom, pan, background colour, grid switch, whether
// a slide is selected, and the whole theme as JSON. Anything new drawn here from other state must
// join the key, or an outdated picture would be returned.
const QPixmap& ArtboardView::staticLayers()
{
    const artboard::Viewport vp = m_manipulator.viewport();
    const ArtboardViewState& view = m_canvas.viewState();
    const double dpr = devicePixelRatioF();
    const QString key = QStringLiteral("%1x%2@%3 z%4 p%5,%6 c%7 g%8 s%9 ")
                            .arg(width())
                            .arg(height())
                            .arg(dpr)
                            .arg(vp.zoom, 0, 'g', 12)
                            .arg(vp.pan.x(), 0, 'g', 12)
                            .arg(vp.pan.y(), 0, 'g', 12)
                            .arg(view.canvasBackgroundColor())
                            .arg(view.showGrid())
                            .arg(m_host.hasSelectedSlide()) +
                        QString::fromStdString(m_host.artboardTheme().toJson().dump());
    if (key == m_staticKey && !m_static.isNull())
        return m_static;
    m_staticKey = key;
    // The pixmap is made in device pixels and then told its ratio, so drawing goes on in view
    // units: a view 300 wide at ratio 2 has 600 pixels.
    m_static = QPixmap(size() * dpr);
    m_static.setDevicePixelRatio(dpr);
    m_static.fill(argb(kViewBackground));
    QPainter p(&m_static);
    // The dots do not depend on zoom or pan, so they have a pixmap of their own that is reused
    // while those change.
    if (m_dotGrid.isNull() || m_dotGrid.size() != size() * dpr) {
        m_dotGrid = QPixmap(size() * dpr);
        m_dotGrid.setDevicePixelRatio(dpr);
        m_dotGrid.fill(Qt::transparent);
        QPainter g(&m_dotGrid);
        ArtboardPainter::paintDotGrid(g, QSizeF(size()));
    }
    p.drawPixmap(0, 0, m_dotGrid);
    // From here on the painter works in artboard units; the dots above were copied in view units.
    // What is drawn later covers what came before, so the theme's images lie over the grid.
    p.setTransform(vp.canvasToView());
    m_painter.paintSlideRect(p, view.canvasBackgroundColor());
    const QRectF slide(0, 0, artboard::kCanvasWidth, artboard::kCanvasHeight);
    if (!m_host.hasSelectedSlide()) {
        QFont font = p.font();
        font.setPixelSize(16);
        p.setFont(font);
        p.setPen(argb(0xFFAAAAAA));
        p.drawText(slide, Qt::AlignCenter, QStringLiteral("Select a slide above"));
    }
    if (view.showGrid())
        ArtboardPainter::paintGrid(p, slide.size());
    m_painter.paintThemeImages(p, m_host.artboardTheme());
    return m_static;
}

void ArtboardView::hideEvent(QHideEvent* event)
{
    // A hidden view may never get the release that ends a drag, so the gesture is ended here.
    m_manipulator.cancel();
    QWidget::hideEvent(event);
}

void ArtboardView::paintEvent(QPaintEvent* event)
{
    m_manipulator.layout(QSizeF(size()));
    const QRect dirty = event->rect();
    const bool whole = dirty.contains(rect());
    QPainter p(this);
    // The static layers in one copy; a partial repaint copies only its part.
    p.drawPixmap(dirty, staticLayers(),
                 QRectF(QPointF(dirty.topLeft()) * devicePixelRatioF(), QSizeF(dirty.size()) * devicePixelRatioF()));

    const artboard::Viewport vp = m_manipulator.viewport();
    const QTransform toView = vp.canvasToView();
    p.setTransform(toView);
    // A whole repaint rebuilds the record from nothing, which also drops deleted and hidden
    // elements. A partial one must keep it, because the elements it skips are still on the screen.
    if (whole)
        m_painted.clear();
    const QString edited = m_editor ? m_editor->elementId() : QString();
    for (const CanvasElement* e : m_canvas.elements()) {
        if (!e->isVisible)
            continue;
        // An element without a record is painted in any case, since nothing tells where it was.
        const auto known = m_painted.constFind(e->id);
        if (!whole && known != m_painted.constEnd() && !known->intersects(dirty))
            continue; // untouched by this repaint
        ElementPaintOptions options;
        options.selected = m_canvas.isSelected(e->id);
        // The open field lies over the element and shows the text; painted here as well, it would
        // appear twice.
        options.textHidden = !edited.isEmpty() && e->id == edited;
        if (e->isMedia()) {
            options.media = m_host.mediaState(e->id);
            if (!options.media.hasPlayer && e->imagePath && !e->imagePath->isEmpty()) {
                // Made after this paint, so the service's notification does not land inside it.
                QMetaObject::invokeMethod(
                    this,
                    [this, id = e->id, path = *e->imagePath, video = e->isVideo(), loop = e->mediaLoop,
                     volume = e->mediaVolume] {
                        // Asked again because several paints can queue this request before the
                        // first one runs. The values were copied when it was queued, as the
                        // element may be gone by now.
                        if (!m_host.mediaState(id).hasPlayer)
                            m_host.ensureMediaPlayer(id, path, video, loop, volume);
                    },
                    Qt::QueuedConnection);
            }
        }
        m_painter.paintElement(p, *e, options);
        // Kept in view units, with 2 to spare on each side for soft edges and rounding.
        m_painted.insert(e->id, toView.mapRect(m_painter.paintedBounds(*e)).toAlignedRect().adjusted(-2, -2, 2, 2));
    }
    // Drawn after all the elements, so that one stacked higher does not cover the handles.
    paintSelectionOverlays(p);

    // The two drag frames are given in view units, so the artboard transform is taken off first.
    // This also keeps their lines one pixel wide at any zoom.
    p.resetTransform();
    if (const auto marquee = m_manipulator.marqueeRect()) {
        p.setPen(QPen(withAlpha(kAccent, 0.7), 1));
        p.setBrush(withAlpha(kAccent, 0.08));
        p.drawRect(*marquee);
    }
    if (const auto box = m_manipulator.textBoxRect()) {
        p.setPen(QPen(argb(kAccent), 1));
        p.setBrush(withAlpha(kAccent, 0.05));
        p.drawRect(*box);
    }
}

void ArtboardView::paintSelectionOverlays(QPainter& painter)
{
    // Cleared first, so that with none or several elements selected onElementsMoved finds no
    // overlay to shift.
    m_overlay = QRect();
    m_overlayId.clear();
    if (m_canvas.selectedElementIds().size() != 1)
        return;
    const CanvasElement* e = m_canvas.element(m_canvas.selectedElementIds().first());
    if (!e || !m_manipulator.handlesShownFor(*e))
        return;
    const QRectF drawn = paintHandlesOf(painter, *e);
    // The drawn area comes back in artboard units and is stored in view units, like the elements'
    // rectangles.
    m_overlay = painter.transform().mapRect(drawn).toAlignedRect().adjusted(-2, -2, 2, 2);
    m_overlayId = e->id;
}

// Draws in artboard units, so the handles grow and shrink with the zoom, and returns the area it
// drew on.
QRectF ArtboardView::paintHandlesOf(QPainter& painter, const CanvasElement& e)
{
    const QRectF frame = artboard::elementFrame(e, m_canvas.textMeasurer());
    const QPointF centre = frame.center();
    QRectF label;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (e.isImage()) {
        // Only the guides are drawn with a turned painter. The centre point, the label and the
        // squares are placed for the rotation but stay upright themselves.
        painter.save();
        painter.translate(centre);
        painter.rotate(e.rotation);
        painter.translate(-centre);
        ArtboardPainter::paintTransformGuides(painter, frame);
        painter.restore();
        ArtboardPainter::paintCenterPoint(painter, centre);
        // The size label, or the angle while this element turns.
        const bool turning = m_manipulator.isRotating() && m_manipulator.rotatingElementId() == e.id;
        const QString text =
            turning ? QString::number(e.rotation, 'f', 1) + QChar(0x00B0)
                    : QStringLiteral("W: %1  H: %2").arg(std::lround(e.size.width())).arg(std::lround(e.size.height()));
        QFont font = painter.font();
        font.setPixelSize(10);
        font.setWeight(QFont::Medium);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
        const QFontMetricsF metrics(font);
        const QPointF at = artboard::sizeLabelPoint(frame, e.rotation);
        // The plate leaves 6 on the left and right of the text and 3 above and below it.
        const QRectF plate(at, QSizeF(metrics.horizontalAdvance(text) + 12, metrics.height() + 6));
        painter.setPen(QPen(argb(0xFF555555), 0.5));
        painter.setBrush(argb(0xDD222222));
        painter.drawRoundedRect(plate, 3, 3);
        painter.setFont(font);
        painter.setPen(argb(0xFFCCCCCC));
        painter.drawText(plate, Qt::AlignCenter, text);
        label = plate.adjusted(-1, -1, 1, 1);
    }
    painter.setPen(QPen(argb(0xFF888888), 0.5));
    painter.setBrush(Qt::white);
    const double s = artboard::kResizeHandleSquare;
    for (const artboard::Handle handle : artboard::kResizeHandles) {
        const QPointF c = artboard::resizeHandlePoint(frame, handle, e.rotation);
        painter.drawRect(QRectF(c.x() - s / 2, c.y() - s / 2, s, s));
    }
    painter.restore();
    // Everything drawn here lies within the turned frame grown by the rotation handles' reach, and
    // the size label.
    QTransform turn;
    // The steps act on a point in reverse order: the centre is moved to the origin, the frame is
    // turned, and it is moved back.
    turn.translate(centre.x(), centre.y());
    turn.rotate(e.rotation);
    turn.translate(-centre.x(), -centre.y());
    const double reach = artboard::kRotationHandleOffset + artboard::kRotationHandleArea;
    // Elements other than images have no label; its rectangle is then null and uniting with it
    // changes nothing.
    return turn.mapRect(frame.adjusted(-reach, -reach, reach, reach)) | label;
}

// ---------------------------------------------------------------------------------------------
// Pointer

void ArtboardView::refreshCursor()
{
    // Uses the last known pointer position, because the cursor can need a change without any mouse
    // movement, as when a tool is chosen by key.
    setCursor(m_manipulator.cursorAt(m_lastMouse));
}

void ArtboardView::mousePressEvent(QMouseEvent* event)
{
    m_lastMouse = event->position();
    // Equal when this button is the only one down, so no other press can still be in progress.
    if (event->buttons() == event->button())
        m_manipulator.cancel(); // a gesture whose release never came here (a dialog took it) ends first
    m_manipulator.press(event->position(), event->button());
    refreshCursor();
    event->accept();
}

void ArtboardView::mouseMoveEvent(QMouseEvent* event)
{
    m_lastMouse = event->position();
    m_manipulator.move(event->position());
    refreshCursor();
    event->accept();
}

void ArtboardView::mouseReleaseEvent(QMouseEvent* event)
{
    m_lastMouse = event->position();
    if (event->button() == Qt::LeftButton)
        m_manipulator.release(event->position());
    refreshCursor();
    event->accept();
}

void ArtboardView::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_lastMouse = event->position();
    // Qt sends this event in place of the second press, so the other buttons are passed on as
    // presses; otherwise a quick second right click would be lost.
    if (event->button() == Qt::LeftButton)
        m_manipulator.doubleClick(event->position());
    else
        m_manipulator.press(event->position(), event->button());
    event->accept();
}

void ArtboardView::wheelEvent(QWheelEvent* event)
{
    // Qt counts a turn away from the user as positive; the zoom rule counts the other way.
    m_manipulator.wheel(-event->angleDelta().y());
    event->accept();
}

// ---------------------------------------------------------------------------------------------
// Keys

bool ArtboardView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys the artboard takes are not left to window shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        if (keyActionFor(*key, m_canvas.editingElementId().has_value(), !m_canvas.selectedElementIds().isEmpty()) !=
            KeyAction::None) {
            // Once an override is accepted, Qt sends the key as an ordinary press, which then
            // arrives in keyPressEvent.
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

// Carries out the key's action and says whether the key was taken; on false both callers pass the
// event on to the parent.
bool ArtboardView::handleKey(const QKeyEvent& event)
{
    const KeyAction action =
        keyActionFor(event, m_canvas.editingElementId().has_value(), !m_canvas.selectedElementIds().isEmpty());
    ArtboardViewState& view = m_canvas.viewState();
    switch (action) {
    case KeyAction::None:
        return false;
    case KeyAction::Swallow:
        // The hand itself comes from the host's record of the Space key. Only the cursor has to
        // follow here, both on the press and on the release.
        refreshCursor();
        break;
    case KeyAction::Copy:
        m_canvas.copyElement();
        break;
    case KeyAction::Cut:
        m_canvas.cutElement();
        break;
    case KeyAction::Paste:
        m_canvas.pasteElement();
        break;
    case KeyAction::ToFront:
        m_canvas.restack(ArtboardCanvas::Restack::ToFront);
        break;
    case KeyAction::Forward:
        m_canvas.restack(ArtboardCanvas::Restack::Forward);
        break;
    case KeyAction::Backward:
        m_canvas.restack(ArtboardCanvas::Restack::Backward);
        break;
    case KeyAction::ToBack:
        m_canvas.restack(ArtboardCanvas::Restack::ToBack);
        break;
    case KeyAction::CursorTool:
        view.setTool(ArtboardTool::Cursor);
        break;
    case KeyAction::HandTool:
        view.setTool(ArtboardTool::Hand);
        break;
    case KeyAction::TextTool:
        view.setTool(ArtboardTool::Text);
        break;
    case KeyAction::AddImage:
        pickAndAddImage();
        break;
    case KeyAction::Delete:
        m_canvas.deleteSelectedElement();
        break;
    case KeyAction::Deselect:
        m_canvas.deselectAll();
        break;
    }
    return true;
}

void ArtboardView::keyPressEvent(QKeyEvent* event)
{
    if (handleKey(*event))
        event->accept();
    else
        event->ignore(); // on to the presentation tab's key map
}

void ArtboardView::keyReleaseEvent(QKeyEvent* event)
{
    // Space is the one key taken on release, and only while no field is open; all other releases
    // go on to the parent.
    if (handleKey(*event))
        event->accept();
    else
        event->ignore();
}

// ---------------------------------------------------------------------------------------------
// Commands that need a window

void ArtboardView::pickAndAddImage()
{
    // A picker set on the view takes the place of the file dialog.
    const QString picked =
        m_picker ? m_picker(this)
                 : QFileDialog::getOpenFileName(this, QStringLiteral("Add Image"), FileDialogs::startFolder(),
                                                QStringLiteral("Images (*.jpg *.jpeg *.png)"));
    // A cancelled dialog gives an empty path, which is not a failure and is not reported.
    if (picked.isEmpty())
        return;
    // The canvas gets the path the host returns, while the message below names the file the user
    // chose.
    const QString local = m_host.copyImageToLocal(picked);
    if (!m_canvas.addImageElement(local))
        emit failed(QStringLiteral("The image could not be added: ") + picked);
}

void ArtboardView::showElementMenu(const QString& elementId, const QPoint& globalPos)
{
    showLayerContextMenu(m_canvas, elementId, globalPos, this);
}

} // namespace orbek
