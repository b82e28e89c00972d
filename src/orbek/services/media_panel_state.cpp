/*
 * Adds a height to the floating panel: it is read from the preferences at construction, clamped on
 * every change, and written back by savePosition, not by setHeight.
 */
#include "orbek/services/media_panel_state.h"

#include "common/prefs.h"

#include <algorithm>
#include <cmath>

namespace orbek {

namespace {
const char* const kHeight = "media_panel_height";
} // namespace

MediaPanelState::MediaPanelState(Prefs& prefs, QObject* parent)
    : FloatingPanelState(prefs, "media_panel_x", "media_panel_y", parent)
{
    // A stored height outside the range moves to the nearest limit, for example 1200 to 900; with
    // none stored, the default stays.
    if (const std::optional<double> stored = readNumber(prefs, kHeight))
        m_height = clampHeight(*stored);
}

MediaPanelState& MediaPanelState::instance()
{
    static MediaPanelState state(Prefs::instance());
    return state;
}

double MediaPanelState::clampHeight(double height)
{
    return std::clamp(height, minHeight, maxHeight);
}

void MediaPanelState::open()
{
    if (m_isOpen)
        return;
    m_isOpen = true;
    emit changed();
}

void MediaPanelState::setHeight(double height)
{
    if (!std::isfinite(height))
        return;
    m_height = clampHeight(height);
    emit changed();
}

void MediaPanelState::savePosition()
{
    FloatingPanelState::savePosition();
    m_prefs.setDouble(kHeight, m_height);
}

} // namespace orbek
