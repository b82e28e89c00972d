#include "orbek/widgets/presentation/presentation_artboard.h"

#include "orbek/services/canvas_media_service.h"
#include "orbek/services/custom_font_service.h"
#include "orbek/services/presentation/document_images.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/slide_grid_controller.h"
#include "orbek/services/presentation/slide_history.h"
#include "orbek/widgets/artboard/artboard_view.h"
#include "orbek/widgets/artboard/artboard_widget.h"
#include "orbek/widgets/artboard/layers_panel.h"
#include "orbek/widgets/artboard/right_panel.h"
#include "orbek/widgets/presentation/presentation_panels.h"
#include "orbek/widgets/shell/toast.h"

#include <QDateTime>
#include <QPointer>

#include <cmath>

namespace orbek {

PresentationArtboardHost::PresentationArtboardHost(PresentationSession& session, CanvasMediaService* media)
    : QObject(&session), m_session(session), m_media(media), m_quickText(*this)
{
    setObjectName(QStringLiteral("presentationArtboardHost"));
}

PresentationArtboardHost& PresentationArtboardHost::of(PresentationSession& session)
{
    if (auto* existing = session.findChild<PresentationArtboardHost*>(QStringLiteral("presentationArtboardHost"),
                                                                      Qt::FindDirectChildrenOnly))
        return *existing;
    return *new PresentationArtboardHost(session, &CanvasMediaService::instance());
}

ArtboardCanvas& PresentationArtboardHost::canvas()
{
    return m_session.canvas();
}

KeynoteItem* PresentationArtboardHost::currentItem()
{
    return m_session.currentItem();
}

bool PresentationArtboardHost::hasSelectedSlide() const
{
    return m_session.selectedSlideId().has_value();
}

void PresentationArtboardHost::selectOnlySlide(const QString& slideId)
{
    SlideGridController::of(m_session).selectOnly(slideId);
}

void PresentationArtboardHost::saveSlideSnapshot()
{
    SlideHistory::of(m_session).saveSlideSnapshot();
}

void PresentationArtboardHost::triggerAutoSave()
{
    m_session.triggerAutoSave();
}

QString PresentationArtboardHost::copyImageToLocal(const QString& path)
{
    return document_images::copyBesideDocument(m_session.filePath(), path, QDateTime::currentMSecsSinceEpoch())
        .value_or(path);
}

const ArtboardTheme& PresentationArtboardHost::artboardTheme() const
{
    return m_session.theme().artboardTheme;
}

int PresentationArtboardHost::quickTextScale() const
{
    return static_cast<int>(std::lround(m_session.metadata().quickTextScale));
}

QString PresentationArtboardHost::defaultFont() const
{
    return m_session.metadata().defaultFont;
}

bool PresentationArtboardHost::isSpaceHeld() const
{
    return m_session.isSpaceHeld();
}

ArtboardMediaState PresentationArtboardHost::mediaState(const QString& elementId) const
{
    ArtboardMediaState state;
    if (!m_media || !m_media->hasPlayer(elementId))
        return state;
    state.hasPlayer = true;
    state.playing = m_media->isPlaying(elementId);
    state.durationUs = std::chrono::duration_cast<std::chrono::microseconds>(m_media->duration(elementId)).count();
    state.thumbnailPath = m_media->getThumbnailPath(elementId).value_or(QString());
    return state;
}

void PresentationArtboardHost::ensureMediaPlayer(const QString& elementId, const QString& path, bool isVideo, bool loop,
                                                 double volume)
{
    if (m_media)
        m_media->ensurePlayer(elementId, path, isVideo, loop, volume);
}

void registerArtboardPanels(PresentationPanels& panels)
{
    panels.set(PresentationPanels::Slot::artboard, [](PresentationSession& session, QWidget* parent) -> QWidget* {
        PresentationArtboardHost& host = PresentationArtboardHost::of(session);
        auto* artboard = new ArtboardWidget(host, parent);
        RightPanel::Context context;
        context.session = &session;
        context.fonts = &CustomFontService::instance();
        context.media = &CanvasMediaService::instance();
        ArtboardCanvas* canvas = &session.canvas();
        context.layersFactory = [canvas](QWidget* p) -> QWidget* { return new LayersPanel(*canvas, p); };
        const PresentationPanels& registered = PresentationPanels::instance();
        QPointer<PresentationSession> owner(&session);
        if (registered.exportConfig)
            context.canvasHooks.exportConfig = [owner] {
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
        QObject::connect(&CanvasMediaService::instance(), &CanvasMediaService::changed, artboard->view(),
                         [view = artboard->view()] { view->update(); });
        return artboard;
    });

    panels.keyContextFillers.push_back([](PresentationSession& session, PresentationKeyContext& context) {
        ArtboardCanvas& canvas = session.canvas();
        context.elementSelected = context.elementSelected || !canvas.selectedElements().isEmpty();
        context.elementEditing = context.elementEditing || canvas.editingElementId().has_value();
        context.quickTextShown = context.quickTextShown || PresentationArtboardHost::of(session).quickText().isShown();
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
            PresentationArtboardHost::of(session).quickText().toggle();
            return true;
        case PresentationKeyAction::hideQuickText:
            PresentationArtboardHost::of(session).quickText().setShown(false);
            return true;
        default:
            return false;
        }
    });
}

} // namespace orbek
