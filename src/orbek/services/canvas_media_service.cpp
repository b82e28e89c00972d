/*
 * Keeps one audio-only player per element id and passes each player's reports on as signals tagged
 * with that id. ensurePlayer() builds an entry, connects the player before opening the file, and
 * leaves the still picture to a worker thread whose result is recorded back on this object's
 * thread. The handlers cache position, duration and playing state in the entry, and the getters
 * read that cache. Controls look up the entry and do nothing without one. Players always leave by
 * being disconnected first and then released in the background.
 */
#include "orbek/services/canvas_media_service.h"

#include "common/app_paths.h"
#include "common/log_categories.h"
#include "orbek/platform/mpv_player.h"
#include "orbek/platform/video_still.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace orbek {

namespace {

using Duration = CanvasMediaService::Duration;

// NaN, infinity, zero and negative reports all become zero, which the seek methods read as
// "duration unknown". The finite check has to come before llround(), whose result is unspecified
// for NaN or infinity. 1.5 s becomes 1500000 microseconds.
Duration fromSeconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return Duration(0);
    return Duration(std::llround(seconds * 1e6));
}

double toSeconds(Duration d)
{
    return double(d.count()) / 1e6;
}

} // namespace

CanvasMediaService::CanvasMediaService(const Options& options, QObject* parent) : QObject(parent), m_options(options)
{
    // Settled once here, so startThumbnail() can use the folder as it stands.
    if (m_options.thumbnailFolder.isEmpty())
        m_options.thumbnailFolder = AppPaths::cacheDir();
}

CanvasMediaService::~CanvasMediaService()
{
    for (const auto& e : std::as_const(m_entries)) {
        if (e->player) {
            // Disconnecting comes first, so that no report sent while the player shuts down runs a
            // handler on a service that is being destroyed.
            e->player->disconnect(this);
            e->player->releaseInBackground();
        }
    }
}

CanvasMediaService& CanvasMediaService::instance()
{
    // Held by pointer and never deleted, so the destructor above does not run for this instance
    // among the static destructors at exit.
    static CanvasMediaService* service = new CanvasMediaService();
    return *service;
}

// The pointer is good until the element is disposed of. Other elements coming and going do not
// move the entry, because the hash holds it through a shared_ptr.
CanvasMediaService::Entry* CanvasMediaService::entry(const QString& id)
{
    const auto it = m_entries.find(id);
    return it == m_entries.end() ? nullptr : it->get();
}

const CanvasMediaService::Entry* CanvasMediaService::entry(const QString& id) const
{
    const auto it = m_entries.constFind(id);
    return it == m_entries.constEnd() ? nullptr : it->get();
}

void CanvasMediaService::ensurePlayer(const QString& id, const QString& path, bool makeThumbnail, bool loop,
                                      double volume)
{
    if (m_entries.contains(id))
        return;
    auto e = std::make_shared<Entry>();
    // Numbers start at 1 and are not reused, so an id that is disposed of and added again gets a
    // new one, and a thumbnail begun for the old player no longer matches.
    e->generation = ++m_generation;
    MpvPlayer::Options options;
    options.withAudio = true;
    options.withVideo = false; // heard in the editor; its picture is the thumbnail
    options.audioOutput = m_options.audioOutput;
    e->player = std::make_unique<MpvPlayer>(options);
    MpvPlayer* player = e->player.get();
    Entry* raw = e.get(); // lives as long as the player that sends these signals
    player->setLoop(loop);
    // The service's 0..1 becomes the player's 0..100, so 0.5 gives 50. The finite check is needed
    // because std::clamp passes NaN through; such a value counts as full volume.
    player->setVolume(std::clamp(std::isfinite(volume) ? volume : 1.0, 0.0, 1.0) * 100);

    connect(player, &MpvPlayer::positionChanged, this, [this, raw, id](double seconds) {
        raw->position = fromSeconds(seconds);
        emit positionChanged(id, raw->position);
    });
    connect(player, &MpvPlayer::durationChanged, this, [this, raw, id](double seconds) {
        raw->duration = fromSeconds(seconds);
        emit durationChanged(id, raw->duration);
        emit changed();
    });
    connect(player, &MpvPlayer::playingChanged, this, [this, raw, id](bool playing) {
        raw->playing = playing;
        emit playingChanged(id, playing);
        emit changed();
    });
    // Clears the flag itself, so isPlaying() turns false at the end of the file without depending
    // on a playingChanged report.
    connect(player, &MpvPlayer::endReached, this, [this, raw, id] {
        raw->playing = false;
        emit playingChanged(id, false);
        emit changed();
    });
    // Inserted before open(), with the handlers already connected, so a listener reacting to an
    // early report finds the entry.
    m_entries.insert(id, e);

    QString error;
    // A refused path still leaves the entry in place. A later call for the same id returns at the
    // top, so trying another path needs disposeElement() first.
    if (MpvPlayer::isOpenableLocalFile(path, &error))
        player->open(path, false);
    else
        qCWarning(lcMedia).noquote() << "[CanvasMediaService] Not opened: " + error;

    if (makeThumbnail)
        startThumbnail(id, path, e->generation);
    emit changed();
}

void CanvasMediaService::startThumbnail(const QString& id, const QString& path, quint64 generation)
{
    // The watcher lives on this object's thread, so its handler, not the worker, writes the maps.
    // It is connected before setFuture() so that a quick result is not missed.
    auto* watcher = new QFutureWatcher<VideoStill::Result>(this);
    connect(watcher, &QFutureWatcher<VideoStill::Result>::finished, this, [this, watcher, id, generation] {
        const VideoStill::Result result = watcher->result();
        // Deleted later rather than at once, because the watcher is the sender of the signal being
        // handled.
        watcher->deleteLater();
        const Entry* e = entry(id);
        if (!e || e->generation != generation)
            return; // the element's player went (or was made again) meanwhile
        if (result.path.isEmpty()) {
            if (!result.error.isEmpty())
                qCWarning(lcMedia).noquote()
                    << "[CanvasMediaService] Thumbnail generation failed for " + id + ": " + result.error;
            return;
        }
        // Recorded before the signals go out, so a listener can already call getThumbnailPath().
        m_thumbnails.insert(id, result.path);
        if (result.madeNow)
            qCDebug(lcMedia).noquote() << "[CanvasMediaService] Thumbnail generated for " + id;
        emit thumbnailReady(id, result.path);
        emit changed();
    });
    // The worker gets copies of both strings and no pointer to the service, so it may still be
    // running when the service is destroyed.
    const QString folder = m_options.thumbnailFolder;
    watcher->setFuture(QtConcurrent::run([path, folder] {
        return VideoStill::ensure(path, folder, QStringLiteral("video_thumb_"),
                                  QSize(kThumbnailWidth, kThumbnailHeight));
    }));
}

bool CanvasMediaService::hasPlayer(const QString& id) const
{
    return m_entries.contains(id);
}

std::optional<QString> CanvasMediaService::getThumbnailPath(const QString& id) const
{
    const auto it = m_thumbnails.constFind(id);
    if (it == m_thumbnails.constEnd())
        return std::nullopt;
    return *it;
}

MpvPlayer* CanvasMediaService::player(const QString& id) const
{
    const Entry* e = entry(id);
    return e ? e->player.get() : nullptr;
}

void CanvasMediaService::setLoop(const QString& id, bool loop)
{
    if (Entry* e = entry(id))
        e->player->setLoop(loop);
}

void CanvasMediaService::setVolume(const QString& id, double volume)
{
    if (Entry* e = entry(id))
        e->player->setVolume(std::clamp(std::isfinite(volume) ? volume : 1.0, 0.0, 1.0) * 100);
}

void CanvasMediaService::seek(const QString& id, Duration position)
{
    Entry* e = entry(id);
    if (!e)
        return;
    // The upper bound applies only once the duration is known: with 60 s known, 75 s becomes 60 s;
    // with zero it is passed on as 75 s.
    Duration target = std::max(position, Duration(0));
    if (e->duration > Duration(0))
        target = std::min(target, e->duration);
    e->player->seek(toSeconds(target));
}

void CanvasMediaService::seekForward(const QString& id)
{
    Entry* e = entry(id);
    if (!e)
        return;
    // Counts from the last reported position: at 5 s of a 12 s file the target of 15 s is cut to
    // 12 s. Until a new position is reported, a repeated call aims at the same place.
    const Duration target = e->position + kSeekStep;
    // While the duration is unknown (zero) this goes to the start.
    e->player->seek(toSeconds(e->duration < target ? e->duration : target));
}

void CanvasMediaService::seekBackward(const QString& id)
{
    Entry* e = entry(id);
    if (!e)
        return;
    // May go below zero, since the duration type is signed: at 4 s it is -6 s, which the next line
    // raises to 0.
    const Duration target = e->position - kSeekStep;
    e->player->seek(toSeconds(std::max(target, Duration(0))));
}

void CanvasMediaService::togglePlayPause(const QString& id)
{
    Entry* e = entry(id);
    if (!e)
        return;
    // Asks the player itself rather than the cached flag, which changes only when a report
    // arrives.
    if (e->player->isPlaying()) {
        e->player->pause();
        return;
    }
    // Held at the end (keep-open): playing on from there would end again at once.
    if (e->player->isAtEnd())
        e->player->seek(0);
    e->player->play();
}

void CanvasMediaService::stop(const QString& id)
{
    Entry* e = entry(id);
    if (!e)
        return;
    // Paused before the seek, so the beginning is not heard on the way.
    e->player->pause();
    e->player->seek(0);
}

Duration CanvasMediaService::position(const QString& id) const
{
    const Entry* e = entry(id);
    return e ? e->position : Duration(0);
}

Duration CanvasMediaService::duration(const QString& id) const
{
    const Entry* e = entry(id);
    return e ? e->duration : Duration(0);
}

bool CanvasMediaService::isPlaying(const QString& id) const
{
    const Entry* e = entry(id);
    return e && e->playing;
}

QString CanvasMediaService::formatDuration(Duration duration)
{
    // Fractions of a second are cut off and negative values count as zero. 3725.9 s gives 3725, so
    // 1 hour, 2 minutes and 5 seconds, shown as "01:02:05"; 59.9 s shows as "00:59".
    const qint64 total = std::max<qint64>(0, duration.count() / 1000000);
    const qint64 hours = total / 3600;
    const qint64 minutes = (total / 60) % 60;
    const qint64 seconds = total % 60;
    auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (hours > 0)
        return two(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(seconds);
    return two(minutes) + QLatin1Char(':') + two(seconds);
}

void CanvasMediaService::disposeElement(const QString& id)
{
    m_thumbnails.remove(id); // the file stays in the cache folder
    // take() removes the entry from the map first, so lookups already fail for this id, while the
    // local pointer keeps the player alive until it has been released.
    const std::shared_ptr<Entry> e = m_entries.take(id);
    if (e && e->player) {
        e->player->disconnect(this); // disposing reports nothing
        e->player->releaseInBackground();
    }
}

void CanvasMediaService::disposeAll()
{
    // A copy of the keys, because disposeElement() changes the map during the loop. Thumbnails are
    // recorded only for ids that have an entry, so this empties that map too.
    const QStringList ids = m_entries.keys();
    for (const QString& id : ids)
        disposeElement(id);
    emit changed();
}

} // namespace orbek
