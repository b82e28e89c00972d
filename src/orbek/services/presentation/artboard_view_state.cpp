/*
 * Stores the artboard's tool, viewport and canvas settings, and tells listeners of changes through
 * the single signal changed(). Setters return silently when the value is the one already held, so
 * repeated calls cause no redraw. The two zoom resets don't compare: they write zoom and pan
 * together, then emit once.
 */
#include "orbek/services/presentation/artboard_view_state.h"

#include "orbek/services/presentation/artboard_geometry.h"

#include <algorithm>
#include <cmath>

namespace orbek {

void ArtboardViewState::setTool(ArtboardTool tool)
{
    if (m_tool == tool)
        return;
    m_tool = tool;
    emit changed();
}

void ArtboardViewState::setZoom(double zoom)
{
    double z = kFitPending;
    // The fit marker skips the clamp, which would turn -1 into the minimum zoom. So 5 becomes 3,
    // -2 becomes 0.2, and NaN or infinity becomes 1.
    if (zoom != kFitPending)
        z = std::clamp(std::isfinite(zoom) ? zoom : 1.0, artboard::kMinZoom, artboard::kMaxZoom);
    if (z == m_zoom)
        return;
    m_zoom = z;
    emit changed();
}

void ArtboardViewState::setPanOffset(const QPointF& offset)
{
    if (!std::isfinite(offset.x()) || !std::isfinite(offset.y()) || offset == m_panOffset)
        return;
    m_panOffset = offset;
    emit changed();
}

void ArtboardViewState::resetZoom()
{
    m_zoom = kFitPending;
    m_panOffset = QPointF();
    emit changed();
}

void ArtboardViewState::zoomToActualSize()
{
    m_zoom = 1;
    m_panOffset = QPointF();
    emit changed();
}

void ArtboardViewState::setPanning(bool panning)
{
    if (m_isPanning == panning)
        return;
    m_isPanning = panning;
    emit changed();
}

void ArtboardViewState::setShowGrid(bool show)
{
    if (m_showGrid == show)
        return;
    m_showGrid = show;
    emit changed();
}

void ArtboardViewState::setSnapToGrid(bool snap)
{
    if (m_snapToGrid == snap)
        return;
    m_snapToGrid = snap;
    emit changed();
}

void ArtboardViewState::setCanvasBackgroundColor(quint32 argb)
{
    if (m_canvasBackgroundColor == argb)
        return;
    m_canvasBackgroundColor = argb;
    emit changed();
}

} // namespace orbek
