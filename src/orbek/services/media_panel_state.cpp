#include "orbek/services/media_panel_state.h"

#include "common/prefs.h"

#include <algorithm>
#include <cmath>

namespace orbek {

namespace {
const char* const kX = "media_panel_x";
const char* const kY = "media_panel_y";
const char* const kHeight = "media_panel_height";
} // namespace

MediaPanelState::MediaPanelState(Prefs& prefs, QObject* parent) : QObject(parent), m_prefs(prefs)
{
    loadPosition();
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

void MediaPanelState::loadPosition()
{
    m_position = panel_prefs::readCorner(m_prefs, kX, kY);
    if (m_prefs.contains(kHeight)) {
        bool ok = false;
        const double stored = m_prefs.getString(kHeight).toDouble(&ok);
        if (ok && std::isfinite(stored))
            m_height = clampHeight(stored);
    }
}

void MediaPanelState::open()
{
    if (m_isOpen)
        return;
    m_isOpen = true;
    emit changed();
}

void MediaPanelState::toggle()
{
    m_isOpen = !m_isOpen;
    emit changed();
}

void MediaPanelState::close()
{
    if (!m_isOpen)
        return;
    m_isOpen = false;
    emit changed();
}

void MediaPanelState::setHeight(double height)
{
    if (!std::isfinite(height))
        return;
    m_height = clampHeight(height);
    emit changed();
}

void MediaPanelState::setPosition(const QPointF& corner)
{
    if (!std::isfinite(corner.x()) || !std::isfinite(corner.y()))
        return;
    m_position = corner;
    emit changed();
}

void MediaPanelState::savePosition()
{
    if (m_position)
        panel_prefs::writeCorner(m_prefs, kX, kY, *m_position);
    m_prefs.setDouble(kHeight, m_height);
}

void MediaPanelState::clearContentBuilder(const PanelContentBuilder& own)
{
    if (m_contentBuilder == own)
        m_contentBuilder.reset();
}

} // namespace orbek
