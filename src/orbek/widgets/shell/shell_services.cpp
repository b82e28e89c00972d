/*
 * Fills the struct of references that the shell's widgets share, taking each service from its
 * single process-wide instance. Copies of the struct refer to the same services.
 */
#include "orbek/widgets/shell/shell_services.h"

#include "common/prefs.h"
#include "orbek/services/arrangement_service.h"
#include "orbek/services/cloud_state.h"
#include "orbek/services/custom_font_service.h"
#include "orbek/services/file_open_service.h"
#include "orbek/services/local_storage_state.h"
#include "orbek/services/media_panel_state.h"
#include "orbek/services/projector_state.h"
#include "orbek/services/quit_gate.h"
#include "orbek/services/top_sheet_state.h"
#include "orbek/services/ui_state.h"
#include "orbek/services/update_service.h"

namespace orbek {

ShellServices ShellServices::process(const TabScreenFactory& tabScreens)
{
    // The values are matched to the members by position, so their order must follow the struct.
    // The factory is kept by reference and must outlive the struct and its copies.
    return {UiState::instance(),
            tabScreens,
            TopSheetState::instance(),
            MediaPanelState::instance(),
            UpdateService::instance(),
            CloudState::instance(),
            ProjectorState::instance(),
            LocalStorageState::instance(),
            ArrangementService::instance(),
            CustomFontService::instance(),
            FileOpenService::instance(),
            QuitGate::instance(),
            Prefs::instance()};
}

} // namespace orbek
