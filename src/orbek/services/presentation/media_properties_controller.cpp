/*
 * Backs the properties panel of a media element on the artboard, splitting its work between the
 * element stored in the canvas and the player in the media service. Transport calls such as
 * seeking and stopping go straight to the player and leave the element alone. Volume and loop are
 * written to the element and then passed to the player, while rotation and flips touch only the
 * element, after a snapshot. Every edit ends in finishEdit(). The media service may be null: edits
 * still work then, and playback calls do nothing.
 */
#include "orbek/services/presentation/media_properties_controller.h"

#include "orbek/services/canvas_media_service.h"
#include "orbek/services/presentation/artboard_canvas.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace orbek {

MediaPropertiesController::MediaPropertiesController(ArtboardCanvas& canvas, CanvasMediaService* media)
    : m_canvas(canvas), m_media(media)
{
}

CanvasElement* MediaPropertiesController::find(const QString& id) const
{
    return m_canvas.element(id);
}

bool MediaPropertiesController::hasFile(const CanvasElement& element) const
{
    return element.imagePath && !element.imagePath->isEmpty();
}

// Called last in each edit, once the element holds its new value, so that whoever reacts to the
// change reads the finished state.
void MediaPropertiesController::finishEdit()
{
    m_canvas.notifyChanged();
    m_canvas.completeEdit();
}

MediaPropertiesController::SeekBar MediaPropertiesController::seekBar(const QString& id) const
{
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    SeekBar bar;
    CanvasMediaService::Duration position{0};
    CanvasMediaService::Duration duration{0};
    if (m_media) {
        position = m_media->position(id);
        duration = m_media->duration(id);
        bar.playing = m_media->isPlaying(id);
    }
    const qint64 durationMs = duration_cast<milliseconds>(duration).count();
    // An unknown duration gives a maximum of 1 rather than 0, which keeps the slider's range
    // non-empty and the clamp's bounds in order.
    bar.maximumMs = durationMs > 0 ? durationMs : 1;
    // A player may report a position slightly past the end: 60 200 ms of 60 000 gives a slider
    // value of 60 000. The position text still uses the unclamped time.
    bar.valueMs = std::clamp<qint64>(duration_cast<milliseconds>(position).count(), 0, bar.maximumMs);
    bar.positionText = CanvasMediaService::formatDuration(position);
    bar.durationText = CanvasMediaService::formatDuration(duration);
    return bar;
}

void MediaPropertiesController::ensurePlayer(const QString& id)
{
    const CanvasElement* e = find(id);
    // The file check comes before the dereference of imagePath below, and an existing player is
    // kept so that its playback is not restarted.
    if (!m_media || !e || !e->isMedia() || !hasFile(*e) || m_media->hasPlayer(id))
        return;
    // A new player starts with the element's stored loop and volume; setVolume() and toggleLoop()
    // pass on later changes.
    m_media->ensurePlayer(id, *e->imagePath, e->isVideo(), e->mediaLoop, e->mediaVolume);
}

int MediaPropertiesController::volumePercent(double volume)
{
    if (!std::isfinite(volume))
        return 0;
    // The wide clamp only keeps the product within int, at most 100 million, and does not limit
    // the text to 100: 0.456 gives 46 and 1.5 gives 150.
    return int(std::lround(std::clamp(volume, -1e6, 1e6) * 100));
}

double MediaPropertiesController::volumeSliderValue(double volume)
{
    // NaN needs its own case because clamp would return it unchanged. Infinities end at 0 or 1.
    return std::isnan(volume) ? 0 : std::clamp(volume, 0.0, 1.0);
}

void MediaPropertiesController::skipBackward(const QString& id)
{
    if (m_media)
        m_media->seekBackward(id);
}

void MediaPropertiesController::stop(const QString& id)
{
    if (m_media)
        m_media->stop(id);
}

void MediaPropertiesController::togglePlayPause(const QString& id)
{
    if (m_media)
        m_media->togglePlayPause(id);
}

void MediaPropertiesController::skipForward(const QString& id)
{
    if (m_media)
        m_media->seekForward(id);
}

void MediaPropertiesController::seek(const QString& id, qint64 positionMs)
{
    // Only the lower end is bounded here; a position past the end is passed on as it is.
    if (m_media)
        m_media->seek(id, std::chrono::milliseconds(std::max<qint64>(0, positionMs)));
}

void MediaPropertiesController::toggleMute(const QString& id)
{
    const CanvasElement* e = find(id);
    if (!e)
        return;
    // The earlier level is not remembered: 0.3 is muted to 0, and the next toggle goes to 1.0.
    // Going through setVolume() also updates the player and completes the edit.
    setVolume(id, e->mediaVolume > 0 ? 0.0 : 1.0);
}

void MediaPropertiesController::setVolume(const QString& id, double volume)
{
    CanvasElement* e = find(id);
    if (!e || std::isnan(volume))
        return;
    volume = std::clamp(volume, 0.0, 1.0);
    // Compared after clamping, so dragging beyond the end of the slider (1.7 while the volume is
    // already 1.0) makes no further edits.
    if (e->mediaVolume == volume)
        return;
    e->mediaVolume = volume;
    if (m_media)
        m_media->setVolume(id, volume);
    finishEdit();
}

void MediaPropertiesController::toggleLoop(const QString& id)
{
    CanvasElement* e = find(id);
    if (!e)
        return;
    e->mediaLoop = !e->mediaLoop;
    if (m_media)
        m_media->setLoop(id, e->mediaLoop);
    finishEdit();
}

void MediaPropertiesController::resetRotation(const QString& id)
{
    // Tested before the snapshot, so an unknown id leaves no snapshot behind for an edit that
    // never happens.
    if (!find(id))
        return;
    m_canvas.saveSnapshot();
    // Looked up again rather than keeping a pointer across saveSnapshot(), so the change does not
    // depend on the element staying at the same address.
    if (CanvasElement* e = find(id))
        e->rotation = 0;
    finishEdit();
}

void MediaPropertiesController::toggleFlipHorizontal(const QString& id)
{
    if (!find(id))
        return;
    m_canvas.saveSnapshot();
    // The flip is relative to the stored value, so two calls restore the picture but count as two
    // edits, each with its own snapshot.
    if (CanvasElement* e = find(id))
        e->flipHorizontal = !e->flipHorizontal;
    finishEdit();
}

void MediaPropertiesController::toggleFlipVertical(const QString& id)
{
    if (!find(id))
        return;
    m_canvas.saveSnapshot();
    if (CanvasElement* e = find(id))
        e->flipVertical = !e->flipVertical;
    finishEdit();
}

QString MediaPropertiesController::fileNameOf(const std::optional<QString>& path)
{
    // An unset path and an empty one both give an empty name, so callers need not tell them apart.
    if (!path || path->isEmpty())
        return {};
    return QFileInfo(*path).fileName();
}

} // namespace orbek
