/*
 * Gives the artboard access to its presentation tab by forwarding each call to the session or one
 * of its controllers, and media questions to the canvas media service. It keeps no copy of slides
 * or settings, so an answer reflects the session at the moment of the call. The Quick Text
 * controller is the one stateful part held here, and it reaches the tab back through this host.
 */
#include "orbek/services/presentation/presentation_artboard_host.h"

#include "orbek/services/canvas_media_service.h"
#include "orbek/services/presentation/document_images.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/slide_history.h"

#include <QDateTime>

#include <cmath>

namespace orbek {

PresentationArtboardHost::PresentationArtboardHost(PresentationSession& session)
    : QObject(&session), m_session(session), m_media(session.environment().media), m_quickText(*this)
{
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
    m_session.selectOnlySlide(slideId);
}

void PresentationArtboardHost::saveSlideSnapshot()
{
    m_session.controller<SlideHistory>().saveSlideSnapshot();
}

void PresentationArtboardHost::triggerAutoSave()
{
    m_session.triggerAutoSave();
}

QString PresentationArtboardHost::copyImageToLocal(const QString& path)
{
    // When no copy is made, the caller gets its own path back, so the result can be used as the
    // image path either way.
    return document_images::copyBesideDocument(m_session.filePath(), path, QDateTime::currentMSecsSinceEpoch())
        .value_or(path);
}

const ArtboardTheme& PresentationArtboardHost::artboardTheme() const
{
    return m_session.theme().artboardTheme;
}

int PresentationArtboardHost::quickTextScale() const
{
    // Rounds to the nearest whole number, halves away from zero: 59.5 gives 60, where a plain cast
    // would give 59. The session hands its canvas the same rounding, so both agree.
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
    // Without a media service or a player for this element the default state goes back; the
    // queries below run just for an element that has a player.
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

} // namespace orbek
