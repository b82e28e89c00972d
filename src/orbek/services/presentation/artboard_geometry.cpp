/*
 * Turns pointer positions, element boxes and handle drags into canvas coordinates and new element
 * values. Viewport maps between view and canvas units; the hit tests, handle points and resize or
 * rotation steps then work on plain rectangles and points. Text sizes come in through a
 * TextMeasurer, so the box functions can run without fonts. A resize or snap step writes straight
 * into the element it is given, while the rotation step returns the new angle to the caller. The
 * only state kept between calls is the cache inside the default measurer.
 */
#include "orbek/services/presentation/artboard_geometry.h"

#include "orbek/render/artboard_text.h"

#include <QGuiApplication>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <memory>

namespace orbek::artboard {

TextMeasurer defaultTextMeasurer()
{
    // Hover and hit tests measure every point text on each pointer move: measured once per look.
    auto cache = std::make_shared<QHash<QString, QSizeF>>();
    // The shared pointer is captured by value, so copies of the returned function share one cache.
    return [cache](const CanvasElement& element) {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            // The zero characters keep neighbouring fields from running together, and the style
            // flags become one number: bold with underline is 1 | 4 = 5. A further property that
            // changes the measured size has to join this key, or stale sizes come back.
            const QString key =
                element.content + QChar(0) + element.fontFamily + QChar(0) +
                QString::number(element.fontSize, 'g', 10) + QChar(0) +
                QString::number(int(element.isBold) | int(element.isItalic) << 1 | int(element.isUnderline) << 2);
            const auto it = cache->constFind(key);
            if (it != cache->constEnd())
                return *it;
            // The whole cache goes once it holds more than 2000 entries, which bounds the memory
            // used while text is being typed and each new content adds a key.
            if (cache->size() > 2000)
                cache->clear();
            const QSizeF size = measureText(element);
            cache->insert(key, size);
            return size;
        }
        // No fonts without a GUI application: half an em per character, 1.4 em per line.
        const QString text = shownText(element);
        // Empty lines count towards the height. At font size 20, the lines "abc" and "hello" give
        // 5 * 20 * 0.5 = 50 by 2 * 20 * 1.4 = 56.
        const QStringList lines = text.split(QLatin1Char('\n'));
        qsizetype longest = 0;
        for (const QString& line : lines)
            longest = std::max(longest, line.size());
        return QSizeF(double(longest) * element.fontSize * 0.5, double(lines.size()) * element.fontSize * 1.4);
    };
}

QPointF Viewport::toCanvas(const QPointF& viewPoint) const
{
    // A zoom of zero or less counts as 1, here and in the two methods below, so the division holds
    // and the mappings stay each other's inverse.
    const double z = zoom > 0 ? zoom : 1;
    const QPointF centre(viewSize.width() / 2, viewSize.height() / 2);
    // In a 1000 x 800 view at zoom 0.5 without pan, the view point (600, 400) is 100 right of the
    // centre, so it maps to (960 + 200, 540) = (1160, 540).
    return (viewPoint - centre - pan) / z + QPointF(kCanvasWidth / 2, kCanvasHeight / 2);
}

QPointF Viewport::toView(const QPointF& canvasPoint) const
{
    const double z = zoom > 0 ? zoom : 1;
    const QPointF centre(viewSize.width() / 2, viewSize.height() / 2);
    return centre + pan + z * (canvasPoint - QPointF(kCanvasWidth / 2, kCanvasHeight / 2));
}

QTransform Viewport::canvasToView() const
{
    const double z = zoom > 0 ? zoom : 1;
    // The translation is wherever the canvas origin lands, so painting and toView agree by
    // construction.
    const QPointF origin = toView(QPointF(0, 0));
    return QTransform(z, 0, 0, z, origin.x(), origin.y());
}

double fitZoom(const QSizeF& viewSize)
{
    // The tighter axis decides: a 1000 x 800 view gives min(920 / 1920, 720 / 1080), about 0.479.
    // A view smaller than the margin gives a negative value, which the clamp lifts to kMinZoom.
    const double z =
        std::min((viewSize.width() - kFitMargin) / kCanvasWidth, (viewSize.height() - kFitMargin) / kCanvasHeight);
    // std::clamp would pass a NaN through, hence the check for a finite value first.
    return std::clamp(std::isfinite(z) ? z : kMinZoom, kMinZoom, kMaxZoom);
}

double zoomAfterWheel(double zoom, double verticalDelta)
{
    // The two factors do not cancel out: one step each way from 1 ends at 0.99.
    return std::clamp(zoom * (verticalDelta > 0 ? 0.9 : 1.1), kMinZoom, kMaxZoom);
}

double snap(double value, bool snapToGrid)
{
    if (!snapToGrid)
        return value;
    // For example, 59 goes to 40, 60 to 80 and -60 to -80.
    return std::round(value / kGridStep) * kGridStep; // std::round takes halves away from zero
}

QPointF rotatePoint(const QPointF& point, const QPointF& centre, double degrees)
{
    // An unturned point comes back exactly, with no rounding from the sine and cosine.
    if (degrees == 0)
        return point;
    const double theta = degrees * kPi / 180;
    const double dx = point.x() - centre.x();
    const double dy = point.y() - centre.y();
    // With y pointing down, positive degrees turn clockwise on screen: (1, 0) about the origin by
    // 90 lands at about (0, 1), below it.
    return QPointF(centre.x() + dx * std::cos(theta) - dy * std::sin(theta),
                   centre.y() + dx * std::sin(theta) + dy * std::cos(theta));
}

QRectF elementBounds(const CanvasElement& element, const TextMeasurer& measure)
{
    if (element.isAreaText)
        return QRectF(element.position, element.size);
    const QSizeF text = measure ? measure(element) : QSizeF();
    return QRectF(element.position, QSizeF(text.width() + 2 * kTextInsetX, text.height() + 2 * kTextInsetY));
}

QRectF elementFrame(const CanvasElement& element, const TextMeasurer& measure)
{
    if (element.isAreaText || element.isImage())
        return QRectF(element.position, element.size);
    return elementBounds(element, measure);
}

bool boundsContain(const QRectF& b, const QPointF& p)
{
    // Half-open edges mean that two boxes sharing an edge do not both claim a point on it, and
    // that an empty box contains nothing. QRectF::contains would include the far edges.
    return b.left() <= p.x() && p.x() < b.right() && b.top() <= p.y() && p.y() < b.bottom();
}

bool marqueeOverlaps(const QRectF& r, const QRectF& b)
{
    // A marquee without width or height still hits a box it runs through, which QRectF::intersects
    // would deny.
    return r.right() > b.left() && r.left() < b.right() && r.bottom() > b.top() && r.top() < b.bottom();
}

QRectF spannedRect(const QPointF& a, const QPointF& b)
{
    // Sorting the coordinates gives a size that is not negative, whichever way the drag went.
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

bool isCorner(Handle handle)
{
    return handle == Handle::TopLeft || handle == Handle::TopRight || handle == Handle::BottomLeft ||
           handle == Handle::BottomRight;
}

Qt::CursorShape resizeCursor(Handle handle)
{
    switch (handle) {
    case Handle::TopLeft:
    case Handle::BottomRight:
        return Qt::SizeFDiagCursor;
    case Handle::TopRight:
    case Handle::BottomLeft:
        return Qt::SizeBDiagCursor;
    case Handle::TopCenter:
    case Handle::BottomCenter:
        return Qt::SizeVerCursor;
    case Handle::MiddleLeft:
    case Handle::MiddleRight:
        return Qt::SizeHorCursor;
    }
    return Qt::ArrowCursor;
}

namespace {

// These four tests tell which edges a handle drags: a corner matches one horizontal and one
// vertical test, an edge handle a single one.
bool movesLeft(Handle h)
{
    return h == Handle::TopLeft || h == Handle::MiddleLeft || h == Handle::BottomLeft;
}
bool movesRight(Handle h)
{
    return h == Handle::TopRight || h == Handle::MiddleRight || h == Handle::BottomRight;
}
bool movesTop(Handle h)
{
    return h == Handle::TopLeft || h == Handle::TopCenter || h == Handle::TopRight;
}
bool movesBottom(Handle h)
{
    return h == Handle::BottomLeft || h == Handle::BottomCenter || h == Handle::BottomRight;
}

} // namespace

QPointF resizeHandlePoint(const QRectF& frame, Handle handle, double rotation)
{
    const double x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
    // A handle that moves neither side on an axis sits at the middle of that axis.
    const double px = movesLeft(handle) ? x : movesRight(handle) ? x + w : x + w / 2;
    const double py = movesTop(handle) ? y : movesBottom(handle) ? y + h : y + h / 2;
    return rotatePoint(QPointF(px, py), frame.center(), rotation);
}

QPointF rotationHandlePoint(const QRectF& frame, Handle corner, double rotation)
{
    const double o = kRotationHandleOffset;
    // Expects a corner: whatever is not left counts as right, and whatever is not top as bottom.
    const double px = movesLeft(corner) ? frame.left() - o : frame.right() + o;
    const double py = movesTop(corner) ? frame.top() - o : frame.bottom() + o;
    return rotatePoint(QPointF(px, py), frame.center(), rotation);
}

QPointF sizeLabelPoint(const QRectF& frame, double rotation)
{
    return rotatePoint(QPointF(frame.right() + 6, frame.bottom() + 4), frame.center(), rotation);
}

void applyResizeStep(CanvasElement& element, Handle handle, const QPointF& delta, double aspect, bool shift, bool alt)
{
    const double dx = delta.x(), dy = delta.y();
    const bool corner = isCorner(handle);
    // A delta of (10, 10) makes the font 1 + 20 * 0.005 = 1.1 times as large.
    if (!element.isAreaText && corner) {
        // Point text scales its font from a corner and keeps its box.
        element.fontSize = std::clamp(element.fontSize * (1 + (dx + dy) * 0.005), 6.0, 400.0);
        return;
    }
    // The old values are those at the start of this step, not of the drag, because delta covers
    // one pointer movement.
    const double oldX = element.position.x(), oldY = element.position.y();
    const double oldW = element.size.width(), oldH = element.size.height();
    double x = oldX, y = oldY, w = oldW, h = oldH;
    if (movesRight(handle))
        w += dx;
    if (movesLeft(handle)) {
        // Position and width change by opposite amounts, which keeps the right edge in place; the
        // top edge below works the same way.
        x += dx;
        w -= dx;
    }
    if (movesBottom(handle))
        h += dy;
    if (movesTop(handle)) {
        y += dy;
        h -= dy;
    }
    const bool image = element.isImage();
    // The axis that moved further leads and the other follows from the aspect: 200 x 100 with
    // aspect 2 and delta (20, 5) at the bottom right becomes 220 x 110. An unusable aspect leaves
    // the resize free.
    if (image && corner && !shift && std::isfinite(aspect) && aspect > 0) {
        if (std::abs(dx) >= std::abs(dy)) {
            h = w / aspect;
            // The height was just replaced, so a top handle needs its y worked out again from the
            // fixed bottom edge.
            if (handle == Handle::TopLeft || handle == Handle::TopRight)
                y = (oldY + oldH) - h;
        } else {
            w = aspect * h;
            if (handle == Handle::TopLeft || handle == Handle::BottomLeft)
                x = (oldX + oldW) - w;
        }
    }
    if (w < kMinElementSize) {
        w = kMinElementSize;
        x = oldX;
    }
    if (h < kMinElementSize) {
        h = kMinElementSize;
        y = oldY;
    }
    // Centring comes after the minimum size because it needs the final width and height. A width
    // going from 200 to 220 grows by 10 on both sides.
    if (alt) {
        x = oldX + oldW / 2 - w / 2;
        y = oldY + oldH / 2 - h / 2;
    }
    // The font follows the mean of both ratios: 1.1 in width and 1.0 in height scale it by 1.05.
    // The checks on the old size prevent a division by zero.
    if (!image && corner && !element.fitToBox && oldW > 0 && oldH > 0)
        element.fontSize = std::clamp(element.fontSize * ((w / oldW + h / oldH) / 2), 8.0, 400.0);
    element.size = QSizeF(w, h);
    element.position = QPointF(x, y);
    // Point text gets here from an edge handle; from now on its bounds come from the stored size
    // instead of being measured.
    if (!image)
        element.isAreaText = true;
}

void snapResizedElement(CanvasElement& element)
{
    const double x = element.position.x(), y = element.position.y();
    const double w = element.size.width(), h = element.size.height();
    // Both edges snap from their unsnapped places. With x = 45 and w = 10 they both land on 40,
    // and the minimum then makes the width 20.
    const double sx = snap(x, true), sy = snap(y, true);
    element.position = QPointF(sx, sy);
    element.size =
        QSizeF(std::max(kMinElementSize, snap(x + w, true) - sx), std::max(kMinElementSize, snap(y + h, true) - sy));
}

double pointerAngle(const QPointF& pointer, const QPointF& centre)
{
    return std::atan2(pointer.y() - centre.y(), pointer.x() - centre.x());
}

double rotationFor(double startValue, double startAngle, const QPointF& pointer, const QPointF& centre, bool shift)
{
    // Adding the change in angle since the grab, turned into degrees, keeps the element from
    // jumping to the pointer. A start value of 10 and a quarter turn clockwise give 100.
    double v = startValue + (pointerAngle(pointer, centre) - startAngle) * 57.29577957855229;
    // Rounding comes before the wrap, so 353 becomes 360 and then 0.
    if (shift)
        v = std::round(v / 15) * 15;
    // std::fmod keeps the sign, so -30 stays -30 here and becomes 330 below.
    v = std::fmod(v, 360.0);
    if (v < 0)
        v += 360;
    if (v >= 360) // -1e-15 + 360 rounds to 360
        v = 0;
    return v;
}

std::pair<qint64, qint64> wordRangeAt(const QString& text, qint64 index)
{
    auto isWord = [](QChar c) {
        const ushort u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
    };
    // An index outside the text is moved to its nearest end, which keeps both scans within range.
    const qint64 i = std::clamp<qint64>(index, 0, text.size());
    qint64 start = i, end = i;
    // A position just behind a word still finds it: in "foo bar", index 3 gives [0, 3) and index 4
    // gives [4, 7).
    while (start > 0 && isWord(text.at(start - 1)))
        --start;
    while (end < text.size() && isWord(text.at(end)))
        ++end;
    return {start, end};
}

} // namespace orbek::artboard
