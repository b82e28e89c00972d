/*
 * Plugs a tab factory and a key handler into the given panels; both lambdas capture nothing and
 * work on the session passed at call time, so nothing here ties them to one session.
 */
#include "orbek/widgets/companion/companion_panels.h"

#include "orbek/services/presentation/companion_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/widgets/companion/tunora_tab.h"
#include "orbek/widgets/presentation/presentation_panels.h"

namespace orbek {

void registerCompanionPanels(PresentationPanels& panels)
{
    panels.set(PresentationPanels::Slot::tunora, [](PresentationSession& session, QWidget* parent) -> QWidget* {
        return new TunoraTab(session, parent);
    });
    panels.companionKey = [](PresentationSession& session, int key) {
        return session.controller<CompanionController>().handleKey(key, Qt::NoModifier);
    };
}

} // namespace orbek
