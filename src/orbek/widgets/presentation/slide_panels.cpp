/*
 * Connects the slide grid's widget and controllers to the presentation tab by filling the hooks of
 * PresentationPanels. The callbacks capture nothing and fetch their controllers from the session
 * they are given, so the same set serves several sessions.
 */
#include "orbek/widgets/presentation/slide_panels.h"

#include "orbek/services/presentation/live_slide_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/slide_clipboard.h"
#include "orbek/services/presentation/slide_grid_controller.h"
#include "orbek/widgets/presentation/presentation_panels.h"
#include "orbek/widgets/presentation/slide_grid_panel.h"

namespace orbek {

void registerSlidePanels(PresentationPanels& panels)
{
    using Slot = PresentationPanels::Slot;
    using Action = PresentationKeyAction;

    panels.set(Slot::slideGrid, [](PresentationSession& session, QWidget* parent) -> QWidget* {
        return new SlideGridPanel(session, parent);
    });
    panels.navigateSlide = [](PresentationSession& session, int delta) {
        session.controller<LiveSlideController>().navigateSlide(delta);
    };
    // Returns true for the six slide actions, even if a call found nothing to act on, and false
    // for other actions. The handler is appended, so registering twice would add it twice.
    panels.keyActionHandlers.push_back([](PresentationSession& session, Action action) {
        SlideClipboard& clipboard = session.controller<SlideClipboard>();
        switch (action) {
        case Action::addEmptySlide:
            session.controller<SlideGridController>().addEmptySlide();
            return true;
        case Action::duplicateSlides:
            clipboard.duplicateSelectedSlides();
            return true;
        case Action::cutSlides:
            clipboard.cutSelectedSlides();
            return true;
        case Action::copySlides:
            clipboard.copySelectedSlides();
            return true;
        case Action::pasteSlides:
            clipboard.pasteSlideAfterSelection();
            return true;
        case Action::deleteSlides:
            session.controller<SlideGridController>().deleteSelectedSlides();
            return true;
        default:
            return false;
        }
    });
    // Fills in just the two conditions known here and leaves the other fields of the context as
    // they are.
    panels.keyContextFillers.push_back([](PresentationSession& session, PresentationKeyContext& context) {
        context.slideClipboardEmpty = session.controller<SlideClipboard>().isEmpty();
        context.slidesSelected = !session.selectedSlideIds().isEmpty();
    });
}

} // namespace orbek
