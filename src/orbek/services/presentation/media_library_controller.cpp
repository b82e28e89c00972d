/*
 * Keeps the media library's folder, file list, filter and per-video results, and hands slow work
 * to workers whose callbacks write the results back and emit changed(). A folder flows through
 * refresh() into the file list, and a successful listing then queues frame-size probes for videos
 * not yet asked about. Those sizes decide which videos visibleFiles() lets through, so videos
 * appear one by one as their probes finish. Probes and thumbnails share one job queue, while
 * listings bypass it and are told apart by a generation number. A file click is offered to the
 * keynote panel's pending pick first and reaches the projector only when no pick takes it.
 */
#include "orbek/services/presentation/media_library_controller.h"

#include "common/log_categories.h"
#include "common/prefs.h"
#include "orbek/platform/video_probe.h"
#include "orbek/platform/video_still.h"
#include "orbek/services/media_job_queue.h"
#include "orbek/services/media_listing.h"
#include "orbek/services/presentation/keynote_panel_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/worker_job.h"
#include "orbek/services/projector_state.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace orbek {

namespace {

// Shared by probes and thumbnails: a long row of probes also delays the thumbnails queued behind
// it.
constexpr int kMaxJobs = 4;
const QSize kThumbnailSize(320, 180);

} // namespace

// The session is the QObject parent and this controller is the parent of the queue, so neither
// needs an explicit delete. The session must already be able to supply the KeynotePanelController
// here.
MediaLibraryController::MediaLibraryController(PresentationSession& session)
    : QObject(&session), m_session(session), m_jobs(new MediaJobQueue(kMaxJobs, this))
{
    // Starting, completing or cancelling a pick alters the banner and the picked border, which are
    // computed from the keynote panel on demand and have no copy here.
    connect(&session.controller<KeynotePanelController>(), &KeynotePanelController::stateChanged, this,
            &MediaLibraryController::changed);
    if (ProjectorState* projector = session.environment().projector) {
        // The tiles' live border and the live video bar follow the live background.
        connect(projector, &ProjectorState::changed, this, [this, projector] {
            // One string stands for everything the view shows of the background, for example
            // "video", a newline, the path, then "LP" for looping and playing or "--" for neither.
            // Whatever else the view comes to show of the background must be added here, or its
            // changes will not be announced.
            const QString shown = projector->backgroundType() + QLatin1Char('\n') + projector->backgroundPath() +
                                  QLatin1Char(projector->videoLooping() ? 'L' : '-') +
                                  QLatin1Char(projector->videoPlaying() ? 'P' : '-');
            // An equal string means that the projector changed in some way the library does not
            // show. The stored string starts empty and a composed one never is, so the first
            // projector change always gets through.
            if (m_session.isDisposed() || shown == m_shownBackground)
                return;
            m_shownBackground = shown;
            emit changed();
        });
    }
}

// The queue is held by a raw pointer and deleted as a QObject child by the base destructor, after
// this class's own members are gone.
MediaLibraryController::~MediaLibraryController() = default;

void MediaLibraryController::notify()
{
    // The library's view follows this signal by itself: a notification of the Media panel would
    // build the whole view again, losing its scroll position and decoded pictures each time.
    emit changed();
}

// ---- folder and listing -------------------------------------------------------------------------

void MediaLibraryController::loadCachedFolder()
{
    // Without preferences, or when the stored folder is gone, m_folder stays unset and
    // emptyMessage() asks for a folder.
    const Prefs* prefs = m_session.environment().prefs;
    if (!prefs)
        return;
    const QString stored = prefs->getString(folderPrefsKey);
    if (stored.isEmpty() || !QFileInfo(stored).isDir())
        return;
    m_folder = stored;
    notify();
    refresh();
}

void MediaLibraryController::chooseFolder(const QString& folder)
{
    const QString chosen = folder.trimmed();
    if (chosen.isEmpty())
        return;
    // The new folder is shown at once, while the files of the previous one stay listed until the
    // worker's result replaces them.
    m_folder = chosen;
    notify();
    refresh();
}

void MediaLibraryController::refresh()
{
    if (!m_folder || !QFileInfo(*m_folder).isDir())
        return;
    const QString folder = *m_folder;
    // Each listing takes the next number, and its callbacks act only while that number is still
    // the latest. If folder A is listed as 1 and B as 2, a late result for A is dropped even when
    // it arrives after B's.
    const int generation = ++m_listGeneration;
    m_listing = true;
    notify();
    // The worker function captures only a copy of the folder, never this object. The callbacks may
    // run after the tab has closed, so they go through a guarded pointer that turns null on
    // destruction.
    QPointer<MediaLibraryController> self(this);
    runOnWorker<MediaListing::Result>(
        [folder] { return MediaListing::list(folder); },
        [self, folder, generation](MediaListing::Result result) {
            // A stale result returns without clearing m_listing, because the newer listing that
            // replaced it owns that flag now.
            if (!self || self->m_session.isDisposed() || generation != self->m_listGeneration)
                return;
            for (const QString& skipped : std::as_const(result.unreadable))
                qCWarning(lcMedia).noquote() << "[MediaLibrary] Cannot read the folder " + skipped + "; skipped";
            self->m_listing = false;
            self->m_files = std::move(result.files);
            // Stored only after a successful listing that is still the latest, so a folder that
            // failed to list never replaces the remembered one.
            if (Prefs* prefs = self->m_session.environment().prefs)
                prefs->setString(folderPrefsKey, folder);
            self->notify();
            // Must follow the assignment of m_files, which it walks to find videos without a known
            // size.
            self->scanResolutions();
        },
        [self, generation](const WorkerFailure& failure) {
            // Logged before the stale check, so the failure of a superseded listing still leaves a
            // trace.
            qCWarning(lcMedia).noquote() << "[MediaLibrary] Error listing media files: " + failure.detail;
            if (!self || self->m_session.isDisposed() || generation != self->m_listGeneration)
                return;
            self->m_listing = false;
            self->notify();
        });
}

// ---- what is shown ------------------------------------------------------------------------------

void MediaLibraryController::setFilter(Filter filter)
{
    m_filter = filter;
    notify();
}

void MediaLibraryController::setColumnValue(double value)
{
    // NaN would pass through round and clamp unchanged and later reach lround in columnCount(), so
    // non-finite values are dropped and the old value stays.
    if (!std::isfinite(value))
        return;
    m_columnValue = std::clamp(std::round(value), 2.0, 8.0);
    notify();
}

double MediaLibraryController::sliderValueAt(double x, double width)
{
    // A track without width or a non-finite x counts as the left end, and a drag past either end
    // is held there. For x = 100 on a track of 300 the fraction is 1/3, so the result is round(2)
    // + 2 = 4.
    const double fraction = width > 0 && std::isfinite(x) ? std::clamp(x / width, 0.0, 1.0) : 0.0;
    return std::round(6 * fraction) + 2;
}

int MediaLibraryController::columnCount() const
{
    // The upper part of the slider range makes no difference to the grid: 3 gives three columns,
    // while 4 to 8 all give four.
    return std::clamp(int(std::lround(m_columnValue)), 2, 4);
}

bool MediaLibraryController::isImage(const QString& path)
{
    return MediaListing::isImage(path);
}

bool MediaLibraryController::isVideoAllowed(const QString& path) const
{
    // Checked against the disk on each call, so a video deleted or grown since the listing drops
    // out at the next query.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > maxVideoBytes)
        return false;
    const auto found = m_resolutions.constFind(path);
    // Both a video never asked about and one still being probed are refused, so a video stays
    // hidden until its size is known.
    if (found == m_resolutions.constEnd() || !found.value())
        return false;
    const QSize size = *found.value();
    // The limits apply per side and are inclusive: 1920 × 1080 passes, but an upright 1080 × 1920
    // fails on height. The default QSize stored for a failed probe has negative sides and fails
    // too.
    return size.width() > 0 && size.width() <= maxVideoWidth && size.height() > 0 && size.height() <= maxVideoHeight;
}

QStringList MediaLibraryController::visibleFiles() const
{
    QStringList shown;
    for (const QString& path : m_files) {
        const bool image = isImage(path);
        // Under the images filter only images pass. Otherwise an image passes only under "all",
        // and a video must pass isVideoAllowed() under both "all" and "videos".
        if (m_filter == Filter::images ? image : image ? m_filter == Filter::all : isVideoAllowed(path))
            shown << path;
    }
    return shown;
}

QString MediaLibraryController::emptyMessage() const
{
    if (!m_folder)
        return QStringLiteral("Choose a folder");
    switch (m_filter) {
    case Filter::images:
        return QStringLiteral("No images found");
    case Filter::videos:
        return QStringLiteral("No videos found");
    case Filter::all:
        break;
    }
    return QStringLiteral("No media files found");
}

// ---- frame sizes and thumbnails -----------------------------------------------------------------

QString MediaLibraryController::cacheFolder() const
{
    // A folder configured in the session environment wins over the platform's cache location.
    const QString configured = m_session.environment().mediaCacheFolder;
    if (!configured.isEmpty())
        return configured;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("media"));
}

void MediaLibraryController::scanResolutions()
{
    // Each video is read once per tab; one whose size could not be read stays hidden.
    for (const QString& path : std::as_const(m_files)) {
        if (isImage(path) || m_resolutions.contains(path))
            continue;
        // Marked before the job is queued, so another refresh() while it waits or runs finds the
        // key and does not queue the video twice.
        m_resolutions.insert(path, std::nullopt);
        QPointer<MediaLibraryController> self(this);
        m_jobs->enqueue([self, path](MediaJobQueue::Finished finished) {
            runOnWorker<VideoProbe::Result>(
                [path] { return VideoProbe::frameSize(path); },
                [self, path, finished](VideoProbe::Result result) {
                    // Reported before any early return, so the queue hears of the job's end even
                    // when the tab has been disposed meanwhile.
                    finished();
                    if (!self || self->m_session.isDisposed())
                        return;
                    if (!result.error.isEmpty())
                        qCWarning(lcMedia).noquote()
                            << "[MediaLibrary] Cannot read the frame size of " + path + ": " + result.error;
                    // Every outcome replaces the "being read" mark. A failure is stored as an
                    // empty size, so the key remains and later scans skip the file.
                    self->m_resolutions.insert(path, result.size.isEmpty() ? QSize() : result.size);
                    self->notify();
                },
                [self, path, finished](const WorkerFailure& failure) {
                    finished();
                    qCWarning(lcMedia).noquote()
                        << "[MediaLibrary] Error reading the frame size of " + path + ": " + failure.detail;
                    if (!self || self->m_session.isDisposed())
                        return;
                    self->m_resolutions.insert(path, QSize());
                    self->notify();
                });
        });
    }
}

void MediaLibraryController::requestThumbnail(const QString& path)
{
    // Images never get an entry here. A video whose thumbnail failed keeps its key with an empty
    // path, so asking again does not start another job.
    if (m_thumbnails.contains(path) || isImage(path))
        return;
    m_thumbnails.insert(path, std::nullopt);
    // Resolved now, because the job may start later and its worker must not reach back into the
    // controller or session.
    const QString folder = cacheFolder();
    QPointer<MediaLibraryController> self(this);
    m_jobs->enqueue([self, path, folder](MediaJobQueue::Finished finished) {
        runOnWorker<VideoStill::Result>(
            [path, folder] { return VideoStill::ensure(path, folder, QStringLiteral("thumb_"), kThumbnailSize); },
            [self, path, finished](VideoStill::Result result) {
                // As with the probes, the queue is told first, whether or not the controller still
                // exists.
                finished();
                if (result.path.isEmpty())
                    qCWarning(lcMedia).noquote() << "[MediaLibrary] Thumbnail failed for " + path + ": " + result.error;
                if (!self || self->m_session.isDisposed())
                    return;
                self->m_thumbnails.insert(path, result.path);
                self->notify();
            },
            [self, path, finished](const WorkerFailure& failure) {
                finished();
                qCWarning(lcMedia).noquote() << "[MediaLibrary] Thumbnail error for " + path + ": " + failure.detail;
                if (!self || self->m_session.isDisposed())
                    return;
                self->m_thumbnails.insert(path, QString());
                self->notify();
            });
    });
}

// ---- picking and the live background ------------------------------------------------------------

std::optional<QString> MediaLibraryController::pickItemId() const
{
    return m_session.controller<KeynotePanelController>().backgroundPickItemId();
}

void MediaLibraryController::cancelPick()
{
    m_session.controller<KeynotePanelController>().cancelBackgroundPick();
    notify();
}

QString MediaLibraryController::pickBanner() const
{
    const std::optional<QString> pick = pickItemId();
    if (!pick)
        return {};
    // The item can have left the lineup while its pick is pending; the banner then shows an empty
    // name.
    const KeynoteItem* item = m_session.findItem(*pick);
    return QStringLiteral("Pick background for \"%1\"").arg(item ? item->name : QString());
}

MediaLibraryController::TileState MediaLibraryController::tileState(const QString& path) const
{
    // While a pick is pending, the file that item already uses is marked as picked even if it is
    // also live. Other tiles still fall through to the live check.
    if (const std::optional<QString> pick = pickItemId()) {
        const KeynoteItem* item = m_session.findItem(*pick);
        if (item && item->backgroundPath == path)
            return TileState::picked;
    }
    const ProjectorState* projector = m_session.environment().projector;
    if (projector && projector->backgroundPath() == path)
        return TileState::live;
    return TileState::plain;
}

void MediaLibraryController::clickFile(const QString& path)
{
    // A pending pick takes the file; the live background stays as it is then.
    if (!m_session.controller<KeynotePanelController>().completeBackgroundPick(path)) {
        // The type comes from the file name's classification alone: whatever isImage() does not
        // accept is sent as a video.
        if (ProjectorState* projector = m_session.environment().projector)
            projector->setBackground(isImage(path) ? QStringLiteral("image") : QStringLiteral("video"), path);
    }
    notify();
}

bool MediaLibraryController::showsLiveVideoBar() const
{
    const ProjectorState* projector = m_session.environment().projector;
    // The path is tested as well as the type, so a video background without a file shows no bar.
    return projector && projector->backgroundType() == QLatin1String("video") && !projector->backgroundPath().isEmpty();
}

QString MediaLibraryController::liveVideoName() const
{
    const ProjectorState* projector = m_session.environment().projector;
    return projector ? MediaListing::fileName(projector->backgroundPath()) : QString();
}

bool MediaLibraryController::liveVideoLooping() const
{
    const ProjectorState* projector = m_session.environment().projector;
    return projector && projector->videoLooping();
}

bool MediaLibraryController::liveVideoPlaying() const
{
    const ProjectorState* projector = m_session.environment().projector;
    return projector && projector->videoPlaying();
}

void MediaLibraryController::toggleVideoLoop()
{
    if (ProjectorState* projector = m_session.environment().projector)
        projector->toggleVideoLoop();
    notify();
}

void MediaLibraryController::toggleVideoPlaying()
{
    if (ProjectorState* projector = m_session.environment().projector) {
        // The projector's own state decides the direction, so the button stays right when
        // something else paused or started the video.
        if (projector->videoPlaying())
            projector->pauseVideo();
        else
            projector->playVideo();
    }
    notify();
}

} // namespace orbek
