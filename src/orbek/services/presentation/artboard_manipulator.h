#pragma once

#include "orbek/services/presentation/artboard_geometry.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orbek {

class ArtboardCanvas;
class CanvasElement;

// Pointer gestures on the artboard turned into edits of the canvas: clicks that select, the marquee,
// moves (with grid snapping and the Alt-drag duplicate), the text tool's clicks and boxes, the eight
// resize and four rotation handles of a single selected element, panning and the wheel zoom. Input
// is in view units (relative to the view's top-left); the view forwards its mouse events here and
// draws from the state read back. Alt and Shift are read from the physical keyboard at the moments
// the gestures need them, not from the events.
class ArtboardManipulator : public QObject
{
    Q_OBJECT
public:
    using ModifierSource = std::function<Qt::KeyboardModifiers()>;

    enum class TargetKind
    {
        View,
        Element,
        ResizeHandle,
        RotationHandle,
    };
    struct Target
    {
        TargetKind kind = TargetKind::View;
        QString elementId;
        artboard::Handle handle = artboard::Handle::TopLeft;
    };

    explicit ArtboardManipulator(ArtboardCanvas& canvas, QObject* parent = nullptr);

    // The keys that are down now (QGuiApplication::queryKeyboardModifiers; none without a GUI).
    static Qt::KeyboardModifiers physicalModifiers();
    void setModifierSource(ModifierSource source) { m_modifiers = std::move(source); }
    void setSpaceHeldSource(std::function<bool()> source) { m_spaceHeld = std::move(source); }
    // Pointer travel (view units) before a press becomes a drag.
    void setDragThreshold(double threshold) { m_dragThreshold = threshold; }

    // The view's size; fits the canvas when a fit is pending.
    void layout(const QSizeF& viewSize);
    artboard::Viewport viewport() const;

    // --- Pointer input, view units
    void press(const QPointF& viewPoint, Qt::MouseButton button = Qt::LeftButton);
    void move(const QPointF& viewPoint);
    void release(const QPointF& viewPoint);
    void doubleClick(const QPointF& viewPoint);
    void wheel(double verticalDelta); // positive: wheel towards the user
    // Ends a gesture the view can no longer finish (the view was hidden or lost the mouse).
    void cancel();

    // --- What is under the pointer
    Target targetAt(const QPointF& viewPoint) const;
    Qt::CursorShape cursorAt(const QPointF& viewPoint) const;
    // The element's handles and overlays are shown: selected alone, visible, not being edited.
    bool handlesShownFor(const CanvasElement& element) const;
    bool isHandTool() const; // hand tool or Space held: elements ignore the pointer
    // The topmost visible element whose box (turned with it) holds the canvas point.
    CanvasElement* elementUnder(const QPointF& canvasPoint) const;
    // The topmost visible element whose unturned bounds hold the canvas point.
    CanvasElement* hitTestElement(const QPointF& canvasPoint) const;

    // --- Gesture state
    bool isDraggingElements() const { return m_isDraggingElements; }
    bool isAltDuplicating() const { return m_isAltDuplicating; }
    const QStringList& duplicatedElementIds() const { return m_duplicatedElementIds; }
    bool isMarqueeSelecting() const { return m_isMarqueeSelecting; }
    std::optional<QRectF> marqueeRect() const; // view units
    bool isDrawingTextBox() const { return m_isDrawingTextBox; }
    std::optional<QRectF> textBoxRect() const; // view units
    bool isRotating() const { return m_isRotating; }
    const std::optional<QString>& rotatingElementId() const { return m_rotatingElementId; }
    double rotationStartValue() const { return m_rotationStartValue; }
    std::optional<double> resizeAspectRatio() const { return m_resizeAspectRatio; }
    bool isResizing() const { return m_resizeElementId.has_value(); }
    QPointF lastDoubleTapPosition() const { return m_lastDoubleTapPosition; }

signals:
    void changed(); // something the view draws for a gesture
    // A move drag shifted these elements by delta (canvas units); only their positions changed.
    void elementsMoved(const QStringList& ids, const QPointF& delta);
    void contextMenuRequested(const QString& elementId, const QPointF& viewPoint);
    void artboardFocusRequested();
    // A text element's field is to open: with the word under the double-click selected, or the caret at the end.
    void textEditingRequested(const QString& elementId, bool selectWordAtDoubleTap);

private:
    enum class Drag
    {
        None,
        Pan,
        Move,
        Marquee,
        TextBox,
        Resize,
        Rotate,
    };
    void startDrag(const QPointF& viewPoint);
    void endDrag();
    void click(const QPointF& viewPoint);
    void clickElement(const QString& id);
    bool spaceHeld() const { return m_spaceHeld && m_spaceHeld(); }
    Qt::KeyboardModifiers modifiers() const { return m_modifiers ? m_modifiers() : Qt::NoModifier; }
    QSizeF wrapperSize(const CanvasElement& element) const;
    QPointF toCanvas(const QPointF& viewPoint) const { return viewport().toCanvas(viewPoint); }
    double zoom() const;

    ArtboardCanvas& m_canvas;
    ModifierSource m_modifiers;
    std::function<bool()> m_spaceHeld;
    double m_dragThreshold = 3;
    QSizeF m_viewSize;

    // The press being followed.
    bool m_pressed = false;
    bool m_dragStarted = false;
    bool m_suppressRelease = false;
    QPointF m_pressPoint;
    QPointF m_lastPoint;
    Target m_pressTarget;
    Drag m_drag = Drag::None;

    bool m_isDraggingElements = false;
    bool m_isAltDuplicating = false;
    QStringList m_duplicatedElementIds;
    bool m_isMarqueeSelecting = false;
    std::optional<QPointF> m_marqueeStart, m_marqueeEnd;
    bool m_isDrawingTextBox = false;
    std::optional<QPointF> m_textBoxStart, m_textBoxEnd;
    bool m_isRotating = false;
    std::optional<QString> m_rotatingElementId;
    double m_rotationStartAngle = 0;
    double m_rotationStartValue = 0;
    std::optional<double> m_resizeAspectRatio;
    std::optional<QString> m_resizeElementId;
    artboard::Handle m_resizeHandle = artboard::Handle::TopLeft;
    QPointF m_lastDoubleTapPosition;
};

} // namespace orbek
