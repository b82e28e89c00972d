#pragma once

#include <QPointF>
#include <QSizeF>

#include <optional>

namespace orbek {

// Where the two floating panels stand in the main window's body. The stored corner is kept as the
// user dragged it; only the shown place is held inside the body, so that at least 100 of the
// panel's width and its 60-high top stay reachable.
struct PanelGeometry
{
    enum class Kind
    {
        visualizer,
        media,
    };

    static constexpr qreal visualizerWidth = 920;
    static constexpr qreal visualizerHeight = 380;
    static constexpr qreal mediaWidth = 340;
    static constexpr qreal keptWidth = 100;
    static constexpr qreal keptHeight = 60;
    static constexpr qreal headerHeight = 30;
    static constexpr qreal gripHeight = 14;

    // The media panel's height is its state's; the visualizer's is fixed.
    static QSizeF size(Kind kind, qreal mediaHeight);
    // Visualizer: centred, 20 from the top. Media: 20 from the right edge, centred vertically.
    static QPointF defaultPlace(Kind kind, const QSizeF& body, qreal mediaHeight);
    // The stored corner (or the default place) held inside the body.
    static QPointF shownPlace(Kind kind, const std::optional<QPointF>& stored, const QSizeF& body, qreal mediaHeight);
    // The corner to store after the header moved by delta: the current corner (stored, else the
    // default) plus the movement, not held inside the body.
    static QPointF dragged(Kind kind, const std::optional<QPointF>& stored, const QSizeF& body, qreal mediaHeight,
                           const QPointF& delta);
};

} // namespace orbek
