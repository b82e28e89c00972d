/*
 * Plugs the artboard into the presentation tab's panel table: a factory that builds the artboard
 * with its right panel, and two hooks that report to and serve the tab's key map. Registration
 * builds nothing; each callback is handed the session it works on. The key hooks reach the same
 * canvas and artboard host that the factory gives its widgets, so keys and widgets act on shared
 * state.
 */
#include "orbek/widgets/presentation/presentation_artboard.h"

#include "orbek/services/canvas_media_service.h"
#include "orbek/services/presentation/presentation_artboard_host.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/widgets/artboard/artboard_view.h"
#include "orbek/widgets/artboard/artboard_widget.h"
#include "orbek/widgets/artboard/layers_panel.h"
#include "orbek/widgets/artboard/right_panel.h"
#include "orbek/widgets/presentation/presentation_panels.h"
#include "orbek/widgets/shell/toast.h"

#include <QPointer>

namespace orbek {

void registerArtboardPanels(PresentationPanels& panels)
{
    panels.set(PresentationPanels::Slot::artboard, [](PresentationSession& session, QWidget* parent) -> QWidget* {
        auto* artboard = new ArtboardWidget(session.controller<PresentationArtboardHost>(), parent);
        RightPanel::Context context;
        context.session = &session;
        context.fonts = session.environment().fonts;
        context.media = session.environment().media;
        // The layers factory can run after this builder has returned, so it holds a pointer to the
        // session's canvas, which has to outlive the right panel.
        ArtboardCanvas* canvas = &session.canvas();
        context.layersFactory = [canvas](QWidget* p) -> QWidget* { return new LayersPanel(*canvas, p); };
        const PresentationPanels& registered = PresentationPanels::instance();
        QPointer<PresentationSession> owner(&session);
        // A hook is set only if its handler is registered when the artboard is built, so a handler
        // added later stays unknown to this panel. The handler itself is looked up again on each
        // call.
        if (registered.exportConfig)
            context.canvasHooks.exportConfig = [owner] {
                // The pointer turns null when the session is destroyed, and the hook then does
                // nothing.
                if (owner)
                    PresentationPanels::instance().exportConfig(*owner);
            };
        if (registered.importConfig)
            context.canvasHooks.importConfig = [owner] {
                if (owner)
                    PresentationPanels::instance().importConfig(*owner);
            };
        artboard->setRightPanel(new RightPanel(context, artboard));
        QObject::connect(artboard->view(), &ArtboardView::failed, artboard,
                         [artboard](const QString& message) { Toast::show(artboard, Toast::Kind::failure, message); });
        // The media service is optional. With the view as context, the connection ends when the
        // view is destroyed, so the captured pointer is not used after that.
        if (CanvasMediaService* media = session.environment().media)
            QObject::connect(media, &CanvasMediaService::changed, artboard->view(),
                             [view = artboard->view()] { view->update(); });
        return artboard;
    });

    // Each flag is ORed with its present value, so a true set by another filler survives when this
    // canvas has nothing selected or in edit.
    panels.keyContextFillers.push_back([](PresentationSession& session, PresentationKeyContext& context) {
        ArtboardCanvas& canvas = session.canvas();
        context.elementSelected = context.elementSelected || !canvas.selectedElements().isEmpty();
        context.elementEditing = context.elementEditing || canvas.editingElementId().has_value();
        context.quickTextShown =
            context.quickTextShown || session.controller<PresentationArtboardHost>().quickText().isShown();
    });
    panels.keyActionHandlers.push_back([](PresentationSession& session, PresentationKeyAction action) {
        switch (action) {
        case PresentationKeyAction::undo:
            session.canvas().undo();
            return true;
        case PresentationKeyAction::redo:
            session.canvas().redo();
            return true;
        case PresentationKeyAction::toggleQuickText:
            session.controller<PresentationArtboardHost>().quickText().toggle();
            return true;
        case PresentationKeyAction::hideQuickText:
            // Setting the state instead of toggling it means a repeated hide cannot bring Quick
            // Text back.
            session.controller<PresentationArtboardHost>().quickText().setShown(false);
            return true;
        default:
            return false;
        }
    });
}

} // namespace orbek
