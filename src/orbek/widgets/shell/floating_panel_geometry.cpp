/*
 * Places a panel by plain arithmetic on its top-left corner: a drag adds to the stored corner, or
 * to the default place while none is stored, and showing clamps the result to the body's present
 * size without writing it back.
 */
#include "orbek/widgets/shell/floating_panel_geometry.h"

#include <algorithm>

namespace orbek {

namespace {

// Clamps to [low, high], preferring low when the body is too small for the range.
qreal holdIn(qreal value, qreal low, qreal high)
{
    return std::max(low, std::min(value, high));
}

} // namespace

QSizeF PanelGeometry::size(Kind kind, qreal mediaHeight)
{
    return kind == Kind::visualizer ? QSizeF(visualizerWidth, visualizerHeight) : QSizeF(mediaWidth, mediaHeight);
}

QPointF PanelGeometry::defaultPlace(Kind kind, const QSizeF& body, qreal mediaHeight)
{
    if (kind == Kind::visualizer)
        return QPointF((body.width() - visualizerWidth) / 2, 20);
    return QPointF(body.width() - mediaWidth - 20, (body.height() - mediaHeight) / 2);
}

QPointF PanelGeometry::shownPlace(Kind kind, const std::optional<QPointF>& stored, const QSizeF& body,
                                  qreal mediaHeight)
{
    const QPointF place = stored.value_or(defaultPlace(kind, body, mediaHeight));
    const qreal width = size(kind, mediaHeight).width();
    // With the 340-wide media panel in a 1000-wide body, x runs from -240 to 900. The lower limit
    // of y is 0, so the panel's top never goes above the body.
    return QPointF(holdIn(place.x(), -(width - keptWidth), body.width() - keptWidth),
                   holdIn(place.y(), 0, body.height() - keptHeight));
}

QPointF PanelGeometry::dragged(Kind kind, const std::optional<QPointF>& stored, const QSizeF& body, qreal mediaHeight,
                               const QPointF& delta)
{
    return stored.value_or(defaultPlace(kind, body, mediaHeight)) + delta;
}

} // namespace orbek
