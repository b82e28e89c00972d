#include "orbek/services/top_sheet_state.h"

#include "common/prefs.h"

#include <cmath>

namespace orbek {

namespace panel_prefs {

namespace {
std::optional<double> readNumber(const Prefs& prefs, const char* key)
{
    if (!prefs.contains(key))
        return std::nullopt;
    bool ok = false;
    const double value = prefs.getString(key).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}
} // namespace

std::optional<QPointF> readCorner(const Prefs& prefs, const char* xKey, const char* yKey)
{
    const std::optional<double> x = readNumber(prefs, xKey);
    const std::optional<double> y = readNumber(prefs, yKey);
    if (!x || !y)
        return std::nullopt;
    return QPointF(*x, *y);
}

void writeCorner(Prefs& prefs, const char* xKey, const char* yKey, const QPointF& corner)
{
    prefs.setDouble(xKey, corner.x());
    prefs.setDouble(yKey, corner.y());
}

} // namespace panel_prefs

namespace {
const char* const kX = "visualizer_panel_x";
const char* const kY = "visualizer_panel_y";
} // namespace

TopSheetState::TopSheetState(Prefs& prefs, QObject* parent) : QObject(parent), m_prefs(prefs)
{
    loadPosition();
}

TopSheetState& TopSheetState::instance()
{
    static TopSheetState state(Prefs::instance());
    return state;
}

void TopSheetState::loadPosition()
{
    m_position = panel_prefs::readCorner(m_prefs, kX, kY);
}

void TopSheetState::toggle()
{
    m_isOpen = !m_isOpen;
    emit changed();
}

void TopSheetState::close()
{
    if (!m_isOpen)
        return;
    m_isOpen = false;
    emit changed();
}

void TopSheetState::setPosition(const QPointF& corner)
{
    if (!std::isfinite(corner.x()) || !std::isfinite(corner.y()))
        return;
    m_position = corner;
    emit changed();
}

void TopSheetState::savePosition()
{
    if (m_position)
        panel_prefs::writeCorner(m_prefs, kX, kY, *m_position);
}

void TopSheetState::clearContentBuilder(const PanelContentBuilder& own)
{
    if (m_contentBuilder == own)
        m_contentBuilder.reset();
}

} // namespace orbek
