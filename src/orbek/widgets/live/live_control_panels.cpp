/*
 * Fills four slots of the panel registry with factories, so a panel is built when the registry
 * runs its factory, not during registration. The lambdas capture nothing: session and parent
 * arrive with the call. Ownership of the returned widget goes by the parent passed in, under Qt's
 * usual parent-child rule.
 */
#include "orbek/widgets/live/live_control_panels.h"

#include "orbek/widgets/live/controller_panel.h"
#include "orbek/widgets/live/media_library_panel.h"
#include "orbek/widgets/live/pre_roll_strip.h"
#include "orbek/widgets/live/streaming_panel.h"
#include "orbek/widgets/presentation/presentation_panels.h"

namespace orbek {

void registerLiveControlPanels(PresentationPanels& panels)
{
    using Slot = PresentationPanels::Slot;
    panels.set(Slot::preRollStrip, [](PresentationSession& session, QWidget* parent) -> QWidget* {
        return new PreRollStrip(session, parent);
    });
    panels.set(Slot::controllerPanel, [](PresentationSession& session, QWidget* parent) -> QWidget* {
        return new ControllerPanel(session, parent);
    });
    panels.set(Slot::mediaLibrary, [](PresentationSession& session, QWidget* parent) -> QWidget* {
        return new MediaLibraryPanel(session, parent);
    });
    panels.set(Slot::controllerStreaming, [](PresentationSession& session, QWidget* parent) -> QWidget* {
        return new StreamingPanel(session, parent);
    });
}

} // namespace orbek
