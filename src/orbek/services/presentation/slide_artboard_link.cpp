/*
 * Forwards calls to the session's canvas and condenses its general change signal into one that
 * fires only when the id of the open slide differs from the last one seen.
 */
#include "orbek/services/presentation/slide_artboard_link.h"

#include "orbek/services/presentation/artboard_canvas.h"

namespace orbek {

SlideArtboardLink::SlideArtboardLink(PresentationSession& session) : QObject(&session), m_session(session)
{
    m_lastEditing = session.canvas().editingSlideId();
    connect(&session.canvas(), &ArtboardCanvas::changed, this, &SlideArtboardLink::check);
    connect(&session.canvas(), &ArtboardCanvas::slideWritten, this, &SlideArtboardLink::slideWritten);
}

ArtboardCanvas& SlideArtboardLink::canvas() const
{
    return m_session.canvas();
}

void SlideArtboardLink::check()
{
    const std::optional<QString> now = canvas().editingSlideId();
    if (now == m_lastEditing)
        return;
    // Stored before the signal, so a check triggered by a listener finds nothing new.
    m_lastEditing = now;
    emit editingSlideChanged();
}

std::optional<QString> SlideArtboardLink::editingSlideId() const
{
    return canvas().editingSlideId();
}

bool SlideArtboardLink::isEditingElement() const
{
    return canvas().editingElementId().has_value();
}

void SlideArtboardLink::writeBack()
{
    m_session.saveCanvasToSlide();
}

void SlideArtboardLink::detach()
{
    canvas().detach();
    check();
}

void SlideArtboardLink::open(const SlideData& slide)
{
    canvas().loadSlideToCanvas(slide);
    // Reports the new slide even if the canvas sent no change; if it did, this check is silent.
    check();
}

} // namespace orbek
