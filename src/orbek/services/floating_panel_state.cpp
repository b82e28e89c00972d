/*
 * Keeps a panel's open state and corner in memory and tells listeners through changed(). The
 * constructor reads the stored corner; after that setPosition() changes only the copy in memory,
 * which goes to the preferences when savePosition() is called.
 */
#include "orbek/services/floating_panel_state.h"

#include "common/prefs.h"

#include <cmath>

namespace orbek {

FloatingPanelState::FloatingPanelState(Prefs& prefs, const char* xKey, const char* yKey, QObject* parent)
    : QObject(parent), m_prefs(prefs), m_xKey(xKey), m_yKey(yKey)
{
    // Both coordinates as finite numbers, else no stored corner.
    const std::optional<double> x = readNumber(prefs, xKey);
    const std::optional<double> y = readNumber(prefs, yKey);
    if (x && y)
        m_position = QPointF(*x, *y);
}

std::optional<double> FloatingPanelState::readNumber(const Prefs& prefs, const char* key)
{
    if (!prefs.contains(key))
        return std::nullopt;
    bool ok = false;
    const double value = prefs.getString(key).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void FloatingPanelState::toggle()
{
    m_isOpen = !m_isOpen;
    emit changed();
}

void FloatingPanelState::close()
{
    if (!m_isOpen)
        return;
    m_isOpen = false;
    emit changed();
}

void FloatingPanelState::setPosition(const QPointF& corner)
{
    if (!std::isfinite(corner.x()) || !std::isfinite(corner.y()))
        return;
    m_position = corner;
    emit changed();
}

void FloatingPanelState::savePosition()
{
    if (m_position) {
        m_prefs.setDouble(m_xKey, m_position->x());
        m_prefs.setDouble(m_yKey, m_position->y());
    }
}

void FloatingPanelState::clearContentBuilder(const PanelContentBuilder& own)
{
    // Compares pointers, not contents: when a new owner registers before the old one cleans up,
    // the old one's call leaves the new builder alone.
    if (m_contentBuilder == own)
        m_contentBuilder.reset();
}

} // namespace orbek
