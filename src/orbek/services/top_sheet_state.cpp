/*
 * Binds the floating panel logic to two preference keys and offers one program-wide instance,
 * built on first use.
 */
#include "orbek/services/top_sheet_state.h"

#include "common/prefs.h"

namespace orbek {

TopSheetState::TopSheetState(Prefs& prefs, QObject* parent)
    : FloatingPanelState(prefs, "visualizer_panel_x", "visualizer_panel_y", parent)
{
}

TopSheetState& TopSheetState::instance()
{
    static TopSheetState state(Prefs::instance());
    return state;
}

} // namespace orbek
