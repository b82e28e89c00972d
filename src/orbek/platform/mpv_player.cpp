#include "orbek/platform/mpv_player.h"

#include "common/log_categories.h"
#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThreadPool>

#include <mpv/client.h>
#include <mpv/render.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <utility>

namespace orbek {

namespace {

void setOption(mpv_handle* mpv, const char* name, const char* value)
{
    // Options that an older libmpv does not know are skipped; the rest of the set-up holds.
    if (const int rc = mpv_set_option_string(mpv, name, value); rc < 0)
        qCDebug(lcMedia).noquote()
            << QString("[MpvPlayer] Option %1=%2 not set: %3").arg(name, value, mpv_error_string(rc));
}

// libmpv leaves the fourth byte of "bgr0" pixels as garbage (mostly 0), but a QImage in RGB32 must hold
// 0xff there: painted into a picture with an alpha channel, such pixels come out transparent.
void makeOpaque(QImage& frame)
{
    const int width = frame.width();
    for (int y = 0; y < frame.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(frame.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] |= 0xff000000u;
    }
}

} // namespace

MpvPlayer::MpvPlayer(bool withAudio, QObject* parent) : MpvPlayer(Options{withAudio, true, {}}, parent) {}

MpvPlayer::MpvPlayer(const Options& options, QObject* parent) : QObject(parent)
{
    // libmpv refuses to start unless numbers are parsed the C way.
    std::setlocale(LC_NUMERIC, "C");
    m_mpv = mpv_create();
    if (!m_mpv) {
        qCWarning(lcMedia) << "[MpvPlayer] libmpv could not be created";
        return;
    }
    // Nothing from outside this program: no user config, no scripts, no youtube-dl, no references
    // from playlists or other files, no automatically loaded subtitle or audio files.
    setOption(m_mpv, "config", "no");
    setOption(m_mpv, "load-scripts", "no");
    setOption(m_mpv, "ytdl", "no");
    setOption(m_mpv, "access-references", "no");
    setOption(m_mpv, "load-unsafe-playlists", "no");
    setOption(m_mpv, "sub-auto", "no");
    setOption(m_mpv, "audio-file-auto", "no");
    setOption(m_mpv, "load-stats-overlay", "no");
    setOption(m_mpv, "load-osd-console", "no");
    setOption(m_mpv, "load-auto-profiles", "no");
    setOption(m_mpv, "osc", "no");
    setOption(m_mpv, "input-default-bindings", "no");
    setOption(m_mpv, "input-vo-keyboard", "no");
    setOption(m_mpv, "terminal", "no");
    setOption(m_mpv, "osd-level", "0");
    // Frames come to us through the render API, drawn on the CPU; or nowhere at all.
    setOption(m_mpv, "vo", options.withVideo ? "libmpv" : "null");
    setOption(m_mpv, "hwdec", "no");
    setOption(m_mpv, "idle", "yes");
    setOption(m_mpv, "keep-open", "yes");
    setOption(m_mpv, "audio-display", "no");
    if (!options.withAudio) {
        setOption(m_mpv, "ao", "null");
        setOption(m_mpv, "aid", "no");
        setOption(m_mpv, "mute", "yes");
        m_volume = 0;
    } else if (!options.audioOutput.isEmpty()) {
        setOption(m_mpv, "ao", options.audioOutput.toUtf8().constData());
    } else {
        // The desktop's sound servers, else silence. libmpv's own list goes on to SDL, whose output can
        // hang the player's shutdown for good on a machine without sound.
        setOption(m_mpv, "ao", kDefaultAudioOutputs);
    }
    if (const int rc = mpv_initialize(m_mpv); rc < 0) {
        qCWarning(lcMedia).noquote() << QString("[MpvPlayer] libmpv could not start: %1").arg(mpv_error_string(rc));
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
        return;
    }

    if (options.withVideo) {
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (const int rc = mpv_render_context_create(&m_render, m_mpv, params); rc < 0) {
            qCWarning(lcMedia).noquote() << QString("[MpvPlayer] No software renderer: %1").arg(mpv_error_string(rc));
            mpv_terminate_destroy(m_mpv);
            m_mpv = nullptr;
            m_render = nullptr;
            return;
        }
    }

    mpv_observe_property(m_mpv, 0, "dwidth", MPV_FORMAT_INT64);
    mpv_observe_property(m_mpv, 0, "dheight", MPV_FORMAT_INT64);
    mpv_observe_property(m_mpv, 0, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, 0, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, 0, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv, 0, "eof-reached", MPV_FORMAT_FLAG);

    // Both callbacks run on libmpv's threads: they only queue work for our own thread, once until it runs.
    mpv_set_wakeup_callback(
        m_mpv,
        [](void* self) {
            auto* player = static_cast<MpvPlayer*>(self);
            if (!player->m_eventsQueued.exchange(true))
                QMetaObject::invokeMethod(player, &MpvPlayer::handleEvents, Qt::QueuedConnection);
        },
        this);
    if (!m_render)
        return;
    mpv_render_context_set_update_callback(
        m_render,
        [](void* self) {
            auto* player = static_cast<MpvPlayer*>(self);
            if (!player->m_renderQueued.exchange(true))
                QMetaObject::invokeMethod(player, &MpvPlayer::renderFrame, Qt::QueuedConnection);
        },
        this);
}

MpvPlayer::~MpvPlayer()
{
    // The render context goes first (no update callback runs after this), then the core.
    if (m_render)
        mpv_render_context_free(m_render);
    if (m_mpv) {
        mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
        mpv_terminate_destroy(m_mpv);
    }
}

bool MpvPlayer::isOpenableLocalFile(const QString& path, QString* error)
{
    auto refuse = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (path.trimmed().isEmpty())
        return refuse(QStringLiteral("No file given"));
    // "http://…", "av://…", "lavf:…", "file:…" and the like would reach libmpv's protocols.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(path).hasMatch())
        return refuse(QStringLiteral("Not a local file: ") + path);
    const QFileInfo info(path);
    if (!info.exists())
        return refuse(QStringLiteral("File not found: ") + path);
    if (!info.isFile())
        return refuse(QStringLiteral("Not a file: ") + path);
    return true;
}

bool MpvPlayer::open(const QString& path, bool playing)
{
    QString error;
    if (!isOpenableLocalFile(path, &error)) {
        qCWarning(lcMedia).noquote() << "[MpvPlayer] " + error;
        return false;
    }
    if (!m_mpv)
        return false;
    // An absolute path starts with "/", which libmpv always takes for a file name.
    const QByteArray file = QFileInfo(path).absoluteFilePath().toUtf8();
    m_path = path;
    m_loaded = false;
    m_position = 0;
    m_duration = 0;
    m_atEnd = false;
    m_pendingSeek = -1;
    updatePlaying();
    setPaused(!playing);
    setLoop(m_loop);
    const char* cmd[] = {"loadfile", file.constData(), "replace", nullptr};
    if (const int rc = mpv_command(m_mpv, cmd); rc < 0) {
        qCWarning(lcMedia).noquote() << QString("[MpvPlayer] Cannot load %1: %2").arg(path, mpv_error_string(rc));
        return false;
    }
    return true;
}

void MpvPlayer::stop()
{
    m_path.clear();
    m_loaded = false;
    m_pendingSeek = -1;
    updatePlaying();
    m_frame = QImage();
    if (m_mpv) {
        const char* cmd[] = {"stop", nullptr};
        mpv_command(m_mpv, cmd);
    }
}

void MpvPlayer::releaseInBackground()
{
    // Nothing of libmpv calls back into this object from here on, and it renders no more frames: the
    // render context and the core can go on another thread, where waiting for libmpv's threads to
    // end blocks no window.
    mpv_render_context* render = std::exchange(m_render, nullptr);
    if (render)
        mpv_render_context_set_update_callback(render, nullptr, nullptr);
    if (mpv_handle* mpv = std::exchange(m_mpv, nullptr)) {
        mpv_set_wakeup_callback(mpv, nullptr, nullptr);
        // Silent at once, without waiting for libmpv's answer (its core may be busy loading).
        int paused = 1;
        mpv_set_property_async(mpv, 0, "pause", MPV_FORMAT_FLAG, &paused);
        QThreadPool::globalInstance()->start([mpv, render] {
            if (render)
                mpv_render_context_free(render);
            mpv_terminate_destroy(mpv);
        });
    }
    m_loaded = false;
    m_pendingSeek = -1;
    updatePlaying();
}

void MpvPlayer::setPaused(bool paused)
{
    m_paused = paused;
    m_mpvPaused = paused; // libmpv confirms with a property event
    updatePlaying();
    if (m_mpv) {
        int flag = paused ? 1 : 0;
        mpv_set_property(m_mpv, "pause", MPV_FORMAT_FLAG, &flag);
    }
}

void MpvPlayer::setLoop(bool loop)
{
    m_loop = loop;
    if (m_mpv) {
        mpv_set_property_string(m_mpv, "loop-file", loop ? "inf" : "no");
        mpv_set_property_string(m_mpv, "loop-playlist", "no");
    }
}

void MpvPlayer::seek(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    if (!m_mpv || m_path.isEmpty())
        return;
    if (!m_loaded) {
        m_pendingSeek = seconds;
        return;
    }
    sendSeek(seconds);
}

void MpvPlayer::sendSeek(double seconds)
{
    const QByteArray target = QByteArray::number(seconds, 'f', 6);
    const char* cmd[] = {"seek", target.constData(), "absolute", nullptr};
    if (const int rc = mpv_command(m_mpv, cmd); rc < 0)
        qCDebug(lcMedia).noquote()
            << QString("[MpvPlayer] Seek to %1 s failed: %2").arg(seconds).arg(mpv_error_string(rc));
    // Shown at once; libmpv's own report follows.
    m_position = seconds;
    emit positionChanged(m_position);
}

void MpvPlayer::updatePlaying()
{
    const bool playing = m_loaded && !m_mpvPaused && !m_atEnd;
    if (playing == m_playing)
        return;
    m_playing = playing;
    emit playingChanged(m_playing);
}

void MpvPlayer::setVolume(double percent)
{
    m_volume = std::clamp(percent, 0.0, 100.0);
    if (m_mpv)
        mpv_set_property(m_mpv, "volume", MPV_FORMAT_DOUBLE, &m_volume);
}

QString MpvPlayer::audioOutput() const
{
    if (!m_mpv)
        return {};
    char* name = mpv_get_property_string(m_mpv, "current-ao");
    const QString out = QString::fromUtf8(name);
    mpv_free(name);
    return out;
}

void MpvPlayer::setMaxFrameSize(const QSize& size)
{
    if (size.isEmpty())
        return;
    m_maxFrameSize = size;
}

QSize MpvPlayer::frameSizeFor(const QSize& video) const
{
    if (video.isEmpty())
        return {};
    if (video.width() <= m_maxFrameSize.width() && video.height() <= m_maxFrameSize.height())
        return video;
    return video.scaled(m_maxFrameSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

void MpvPlayer::handleEvents()
{
    m_eventsQueued = false;
    while (m_mpv) {
        const mpv_event* event = mpv_wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        switch (event->event_id) {
        case MPV_EVENT_FILE_LOADED:
            m_loaded = true;
            if (m_pendingSeek >= 0) {
                const double target = m_pendingSeek;
                m_pendingSeek = -1;
                sendSeek(target);
            }
            updatePlaying();
            emit fileLoaded();
            break;
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<const mpv_event_end_file*>(event->data);
            if (end && end->reason == MPV_END_FILE_REASON_ERROR) {
                m_loaded = false;
                updatePlaying();
                emit loadFailed(QString::fromUtf8(mpv_error_string(end->error)));
            }
            break;
        }
        case MPV_EVENT_PROPERTY_CHANGE:
            handleProperty(*static_cast<const mpv_event_property*>(event->data));
            break;
        default:
            break;
        }
    }
}

void MpvPlayer::handleProperty(const mpv_event_property& prop)
{
    const bool present = prop.data != nullptr && prop.format != MPV_FORMAT_NONE;
    if (prop.format == MPV_FORMAT_INT64 && present) {
        const auto value = int(*static_cast<const int64_t*>(prop.data));
        if (qstrcmp(prop.name, "dwidth") == 0)
            m_videoSize.setWidth(value);
        else if (qstrcmp(prop.name, "dheight") == 0)
            m_videoSize.setHeight(value);
    } else if (qstrcmp(prop.name, "time-pos") == 0) {
        // Unavailable (nothing loaded) reads as the start.
        const double value = present && prop.format == MPV_FORMAT_DOUBLE ? *static_cast<const double*>(prop.data) : 0;
        if (value != m_position) {
            m_position = std::max(0.0, value);
            emit positionChanged(m_position);
        }
    } else if (qstrcmp(prop.name, "duration") == 0) {
        const double value = present && prop.format == MPV_FORMAT_DOUBLE ? *static_cast<const double*>(prop.data) : 0;
        if (value != m_duration) {
            m_duration = std::max(0.0, value);
            emit durationChanged(m_duration);
        }
    } else if (qstrcmp(prop.name, "pause") == 0 && present && prop.format == MPV_FORMAT_FLAG) {
        m_mpvPaused = *static_cast<const int*>(prop.data) != 0;
        updatePlaying();
    } else if (qstrcmp(prop.name, "eof-reached") == 0) {
        const bool atEnd = present && prop.format == MPV_FORMAT_FLAG && *static_cast<const int*>(prop.data) != 0;
        if (atEnd != m_atEnd) {
            m_atEnd = atEnd;
            updatePlaying();
            if (m_atEnd)
                emit endReached();
        }
    }
}

void MpvPlayer::renderFrame()
{
    m_renderQueued = false;
    if (!m_render)
        return;
    if (!(mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME))
        return;
    // The size may arrive with the first frame, before its property event is handled.
    if (m_videoSize.isEmpty() && m_mpv) {
        int64_t w = 0, h = 0;
        mpv_get_property(m_mpv, "dwidth", MPV_FORMAT_INT64, &w);
        mpv_get_property(m_mpv, "dheight", MPV_FORMAT_INT64, &h);
        m_videoSize = QSize(int(w), int(h));
    }
    const QSize size = frameSizeFor(m_videoSize);
    if (size.isEmpty())
        return;
    // Reuse the buffer unless someone still holds the previous frame.
    QImage frame = m_frame;
    m_frame = QImage();
    if (frame.size() != size || !frame.isDetached())
        frame = QImage(size, QImage::Format_RGB32);
    int swSize[2] = {size.width(), size.height()};
    size_t stride = size_t(frame.bytesPerLine());
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, swSize},    {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("bgr0")},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride}, {MPV_RENDER_PARAM_SW_POINTER, frame.bits()},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_render(m_render, params) < 0)
        return;
    makeOpaque(frame);
    m_frame = frame;
    ++m_framesRendered;
    emit frameReady();
}

} // namespace orbek
