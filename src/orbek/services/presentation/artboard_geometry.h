#pragma once

// Geometry of the artboard editor, free of widgets: the mapping between the view and the 1920 x 1080
// canvas, the fit and the wheel zoom, element bounds and the hit test, grid snapping, the handles of a
// selected element with the rules of one resize or rotation step, and the marquee test. The view and
// the manipulation state machine are built on these; tests call them directly.

#include "orbek/models/canvas_element.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <array>
#include <functional>
#include <utility>

namespace orbek::artboard {

constexpr double kCanvasWidth = 1920;
constexpr double kCanvasHeight = 1080;
constexpr double kGridStep = 40;
constexpr double kMinZoom = 0.2;
constexpr double kMaxZoom = 3.0;
constexpr double kFitMargin = 80;
constexpr double kPi = 3.14159265;
constexpr double kMinElementSize = 20;
constexpr double kResizeHandleArea = 32;
constexpr double kResizeHandleSquare = 10;
constexpr double kRotationHandleArea = 28;
constexpr double kRotationHandleOffset = 14;

// The size of an element's text laid out without a width limit, in its computedStyle ("Type here"
// for an empty text), without the insets.
using TextMeasurer = std::function<QSizeF(const CanvasElement&)>;
// The artboard's own text layout; a rough estimate where there are no fonts (no QGuiApplication).
TextMeasurer defaultTextMeasurer();

// The canvas shown in a view: centred, scaled by zoom about the view centre and shifted by pan.
struct Viewport
{
    double zoom = 1;
    QPointF pan; // view units
    QSizeF viewSize;

    QPointF toCanvas(const QPointF& viewPoint) const;
    QPointF toView(const QPointF& canvasPoint) const;
    // Canvas units to view units, for a painter.
    QTransform canvasToView() const;
};

// min((W - 80) / 1920, (H - 80) / 1080), held within 0.2 .. 3.
double fitZoom(const QSizeF& viewSize);
// The zoom after one wheel event: x 0.9 when the vertical delta is positive (wheel towards the
// user), else x 1.1, held within 0.2 .. 3.
double zoomAfterWheel(double zoom, double verticalDelta);

// The nearest multiple of 40 (halfway goes away from zero) when snapping is on, else the value.
double snap(double value, bool snapToGrid);
QPointF rotatePoint(const QPointF& point, const QPointF& centre, double degrees);

// The element's bounds on the canvas: position and size for area text (images included); for point
// text the measured text plus 8 by 4. Rotation is not considered.
QRectF elementBounds(const CanvasElement& element, const TextMeasurer& measure);
// The frame handles are placed on: position and size for area text and images, else as the bounds.
QRectF elementFrame(const CanvasElement& element, const TextMeasurer& measure);
// left <= x < right and top <= y < bottom.
bool boundsContain(const QRectF& bounds, const QPointF& point);
// Overlap with strict inequalities on all four sides: touching is no overlap.
bool marqueeOverlaps(const QRectF& marquee, const QRectF& bounds);
// The rectangle spanned by two points.
QRectF spannedRect(const QPointF& a, const QPointF& b);

enum class Handle
{
    TopLeft,
    TopCenter,
    TopRight,
    MiddleLeft,
    MiddleRight,
    BottomLeft,
    BottomCenter,
    BottomRight,
};
// Resize handles in their stacking order, and the corners that carry rotation handles.
constexpr std::array<Handle, 8> kResizeHandles = {Handle::TopLeft,      Handle::TopCenter,   Handle::TopRight,
                                                  Handle::MiddleLeft,   Handle::MiddleRight, Handle::BottomLeft,
                                                  Handle::BottomCenter, Handle::BottomRight};
constexpr std::array<Handle, 4> kRotationCorners = {Handle::TopLeft, Handle::TopRight, Handle::BottomLeft,
                                                    Handle::BottomRight};

bool isCorner(Handle handle);
Qt::CursorShape resizeCursor(Handle handle);

// The centre of a resize handle: its point on the frame turned about the frame centre.
QPointF resizeHandlePoint(const QRectF& frame, Handle handle, double rotation);
// The centre of a rotation handle: the frame corner moved 14 outward on both axes, turned.
QPointF rotationHandlePoint(const QRectF& frame, Handle corner, double rotation);
// The top-left of an image's size label.
QPointF sizeLabelPoint(const QRectF& frame, double rotation);

// One movement of a resize drag by delta (canvas units) on the handle; aspect is width / height at
// the drag's start; shift keeps an image's corner drag free, alt resizes about the centre.
void applyResizeStep(CanvasElement& element, Handle handle, const QPointF& delta, double aspect, bool shift, bool alt);
// The end of a resize drag with snapping on: the edges go to the grid, at least 20 apart.
void snapResizedElement(CanvasElement& element);
// The rotation for a pointer during a rotation drag, in [0, 360); shift snaps to 15 degrees.
double rotationFor(double startValue, double startAngle, const QPointF& pointer, const QPointF& centre, bool shift);
// atan2 of the pointer about the centre.
double pointerAngle(const QPointF& pointer, const QPointF& centre);

// The word ([A-Za-z0-9_]) around a text position: [start, end), empty when none.
std::pair<qint64, qint64> wordRangeAt(const QString& text, qint64 index);

} // namespace orbek::artboard
