#pragma once

#include "orbek/services/floating_panel_state.h"

namespace orbek {

// The "Visualizer" floating panel. Its corner survives restarts in "visualizer_panel_x" /
// "visualizer_panel_y".
class TopSheetState : public FloatingPanelState
{
    Q_OBJECT
public:
    // Reads the stored corner from prefs; tests pass their own.
    explicit TopSheetState(Prefs& prefs, QObject* parent = nullptr);

    static TopSheetState& instance();
};

} // namespace orbek
