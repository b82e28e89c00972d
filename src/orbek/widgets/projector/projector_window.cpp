/*
 * Shows live slides, cross-fades between them and reports painted requests. Messages enter through
 * handleMessage; updateSlide keeps the old pictures, draws the new slide into a layer, restarts
 * the players and queues the request id. paintEvent then composes black, background and slide
 * layer, and reportPainted emits the waiting ids. m_animation repaints during fades, while
 * m_prepareAhead fills the layer cache between them. Outgoing pictures must be taken before slide,
 * background or video state changes. A generation counter tells a current video load from an
 * outdated one.
 */
#include "orbek/widgets/projector/projector_window.h"

#include "common/log_categories.h"
#include "orbek/models/projector_message.h"
#include "orbek/models/window_bounds.h"
#include "orbek/platform/mpv_player.h"
#include "orbek/widgets/shell/svg_icon.h"

#include <QDebug>
#include <QEasingCurve>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace orbek {

namespace {

// Repaint step of a fade: at 16 ms a 480 ms fade gets about 30 steps.
constexpr int kFrameIntervalMs = 16;
// Slides holding a playing video are drawn again for its new frames, at most this often.
constexpr int kVideoElementIntervalMs = 40;

// Nanoseconds on the system's monotonic clock, which changes to the wall clock do not move. The
// seconds are widened to 64 bits before multiplying: 5 s and 20 ns give 5000000020.
qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The fades of the editor's toolkit: the incoming picture eases in, the outgoing one eases out.
const QEasingCurve& easeIn()
{
    // Built once, on the first call. The segment starts at (0, 0) implicitly and must end at (1,
    // 1) for a full fade to reach opacity 1.
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
        return c;
    }();
    return curve;
}

// The mirror image of easeIn: easeOut(1 - t) equals 1 - easeIn(t), so the two opacities paintEvent
// uses at one moment add up to 1.
const QEasingCurve& easeOut()
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve;
}

// The finished share of a fade, from 0 to 1. A timer that was never started, or a duration of zero
// or less, counts as finished, so the new picture is drawn at full opacity. 120 ms into a 480 ms
// fade gives 0.25.
double fadeProgress(const QElapsedTimer& timer, int durationMs)
{
    if (!timer.isValid() || durationMs <= 0)
        return 1;
    return std::clamp(double(timer.elapsed()) / durationMs, 0.0, 1.0);
}

// The text after the last folder separator (documents made on Windows carry backslashes).
QString fileNameOf(const QString& path)
{
    // A separator that is absent gives -1, so a bare name has cut -1 and comes back whole. In
    // "C:\clips\a.mp4" the last backslash is at 8 and the result starts at 9.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// The full-screen icons: four corners pointing out (enter) or in (leave).
QIcon fullScreenIcon(bool leave)
{
    const QString resource = leave ? QStringLiteral(":/assets/icons/fullscreen_leave.svg")
                                   : QStringLiteral(":/assets/icons/fullscreen_enter.svg");
    return QIcon(SvgIcon::pixmap(resource, QColor(255, 255, 255, 179), 22, 2));
}

} // namespace

ProjectorWindow::ProjectorWindow(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Projector Output"));
    // Qt does not clear the window before a paint, so paintEvent has to cover every pixel itself,
    // which its black fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    // The renderer asks for video pictures by element id. An id without a player yields a null
    // image, which is the case while updateSlide draws a new slide before its players start.
    m_renderer.setVideoFrameProvider([this](const QString& id) {
        const auto it = m_elemPlayers.find(id);
        return it == m_elemPlayers.end() ? QImage() : it->second->currentFrame();
    });

    // One slide drawn ahead per turn of the event loop, so a message waits for one drawing at most.
    m_prepareAhead.setInterval(0);
    connect(&m_prepareAhead, &QTimer::timeout, this, &ProjectorWindow::drawOneAhead);

    m_animation.setInterval(kFrameIntervalMs);
    // Each tick repaints until both fades are done. The last tick frees the outgoing pictures,
    // lets drawing ahead resume and still repaints once, so the final frame is at full opacity.
    connect(&m_animation, &QTimer::timeout, this, [this] {
        if (slideFadeProgress() >= 1 && backgroundFadeProgress() >= 1) {
            m_animation.stop();
            m_outgoingSlideLayer = QImage();
            m_outgoingBackground = QImage();
            if (!m_ahead.empty() && !m_closed)
                m_prepareAhead.start();
        }
        update();
    });

    m_fullScreenButton = new QToolButton(this);
    m_fullScreenButton->setFixedSize(36, 36);
    m_fullScreenButton->setIconSize(QSize(22, 22));
    m_fullScreenButton->setAutoRaise(true);
    m_fullScreenButton->setCursor(Qt::PointingHandCursor);
    // Keeps the keyboard focus on the window after a click, so Escape still reaches keyPressEvent.
    m_fullScreenButton->setFocusPolicy(Qt::NoFocus);
    m_fullScreenButton->setStyleSheet(
        QStringLiteral("QToolButton { background-color: rgba(0, 0, 0, 138); border: none; border-radius: 6px; }"
                       "QToolButton:hover { background-color: rgba(0, 0, 0, 180); }"));
    m_fullScreenButton->hide();
    connect(m_fullScreenButton, &QToolButton::clicked, this, &ProjectorWindow::toggleFullscreen);
    updateFullScreenButton();
}

// After closeWindow the players are already gone and both calls find nothing to do.
ProjectorWindow::~ProjectorWindow()
{
    disposeVideo();
    disposeElementPlayers();
}

// ---------------------------------------------------------------------------------------------
// Messages

void ProjectorWindow::handleMessage(qint64 id, const QString& method, const Json& arg)
{
    // The answer means the message was handled, not that the slide is visible; that is told later
    // by painted with the same id.
    if (method == QLatin1String("update_slide")) {
        updateSlide(id, arg);
        emit answered(id, "ok");
    } else if (method == QLatin1String("video_command")) {
        videoCommand(arg);
        emit answered(id, "ok");
    } else if (method == QLatin1String("toggle_fullscreen")) {
        toggleFullscreen();
        emit answered(id, "ok");
    } else if (method == QLatin1String("move_to_display")) {
        moveToDisplay(id, arg); // answers after its waits
    } else if (method == QLatin1String("close_window")) {
        closeWindow();
        emit answered(id, "ok");
    } else {
        // An unknown method still gets an answer, a null one, so the sender is not left waiting.
        emit answered(id, nullptr);
    }
}

// Replaces the slide, the list of slides to draw ahead and the background in one go. The order
// matters: the outgoing pictures come from members that the later steps overwrite.
void ProjectorWindow::updateSlide(qint64 id, const Json& arg)
{
    if (m_closed)
        return;
    const ProjectorSlideUpdate message = ProjectorSlideUpdate::fromJson(arg);
    SlideContent next;
    next.content = message.content;
    for (const Json& entry : message.elements)
        next.elements.push_back(entry);
    const QString& type = message.backgroundType;
    const QString& path = message.backgroundPath;
    const int fade = message.fadeDurationMs;

    // The outgoing pictures are what is on screen now.
    const bool fading = fade > 0 && isVisible();
    m_outgoingSlideLayer = fading ? m_slideLayer : QImage();
    // Only a change of type fades the background. Another picture of the same type replaces the
    // old one at once, even while the slide layer fades.
    if (type != m_backgroundType) {
        m_outgoingBackground = fading ? backgroundSnapshot() : QImage();
        ++m_backgroundVersion;
        m_backgroundFade.start();
    }
    m_slide = std::move(next);
    m_ahead.clear();
    for (const ProjectorSlideAhead& slide : message.ahead) {
        SlideContent ahead;
        ahead.content = slide.content;
        for (const Json& entry : slide.elements)
            ahead.elements.push_back(entry);
        m_ahead.push_back(std::move(ahead));
    }
    m_prepareAhead.stop(); // resumes once this slide is on screen
    // Shared by both fades, so a background fade still running from an earlier update continues
    // with the new duration.
    m_fadeDurationMs = fade;
    ++m_slideVersion;
    m_backgroundType = type;
    m_backgroundPath = path;
    m_slideFade.start();

    // The old players go first, or elements of the new slide with the same id would be taken as
    // already playing and be skipped by startElementPlayers.
    disposeElementPlayers();
    renderSlideLayer();
    startElementPlayers();
    syncVideo(type, path, message.videoLooping, message.videoPlaying);

    // Several updates may arrive before one paint; their ids wait here together and are reported
    // with the same time.
    m_unpaintedRequests.push_back(id);
    if (fading)
        m_animation.start();
    update();
}

void ProjectorWindow::videoCommand(const Json& arg)
{
    const std::optional<VideoCommand> command = videoCommandFromJson(arg);
    // Without a background player, or with a command that cannot be read, nothing changes.
    if (!m_bgPlayer || !command)
        return;
    switch (*command) {
    case VideoCommand::play:
        m_bgPlayer->play();
        break;
    case VideoCommand::pause:
        m_bgPlayer->pause();
        break;
    case VideoCommand::loopOn:
        m_bgPlayer->setLoop(true);
        break;
    case VideoCommand::loopOff:
        m_bgPlayer->setLoop(false);
        break;
    }
}

void ProjectorWindow::toggleFullscreen()
{
    m_isFullScreen = !m_isFullScreen;
    applyFullScreen();
}

void ProjectorWindow::applyFullScreen()
{
    if (m_isFullScreen)
        showFullScreen();
    else
        showNormal();
    updateFullScreenButton();
    update();
}

// Moves the window to the given bounds and makes it full screen there. The answer is sent after
// the last step, so it can arrive well after this method has returned.
void ProjectorWindow::moveToDisplay(qint64 id, const Json& arg)
{
    QRect target;
    try {
        const WindowBounds bounds = WindowBounds::fromJson(arg);
        target = QRect(bounds.x, bounds.y, bounds.w, bounds.h);
    } catch (const std::exception& error) {
        // Unreadable bounds leave the window where it is, but the request is still answered.
        qCWarning(lcProjector).noquote() << "[Projector] Error moving to display: " + QString::fromUtf8(error.what());
        emit answered(id, "ok");
        return;
    }

    // The steps run from timers, so the window may be deleted in between; the guarded pointer then
    // turns the rest into nothing.
    QPointer<ProjectorWindow> self(this);
    auto place = [self, id, target] {
        if (!self)
            return;
        // Without a window manager full screen keeps the window's size: the bounds come first.
        self->setGeometry(target);
        // The bounds are set again after the wait, in case the first placement was changed
        // meanwhile, and only then does the window go full screen.
        QTimer::singleShot(kMoveSettleWaitMs, self, [self, id, target] {
            self->m_isFullScreen = true;
            self->setGeometry(target);
            self->applyFullScreen();
            emit self->answered(id, "ok");
        });
    };
    // A full-screen window goes back to normal first and gets time to do so before it is placed.
    if (m_isFullScreen) {
        m_isFullScreen = false;
        showNormal();
        updateFullScreenButton();
        QTimer::singleShot(kLeaveFullScreenWaitMs, this, place);
    } else {
        place();
    }
}

// Hides the window for good without deleting it: m_closed is not reset here, and later updates,
// ahead drawings and queued layers check it and give up.
void ProjectorWindow::closeWindow()
{
    disposeVideo();
    disposeElementPlayers();
    m_animation.stop();
    m_prepareAhead.stop();
    m_closed = true;
    hide();
}

// ---------------------------------------------------------------------------------------------
// Background video

void ProjectorWindow::syncVideo(const QString& type, const QString& path, bool looping, bool playing)
{
    if (type == QLatin1String("video") && !path.isEmpty()) {
        // The same video on the next slide keeps running from where it is; only looping and pause
        // follow the message.
        if (path == m_currentVideoPath && m_videoReady && m_bgPlayer) {
            m_bgPlayer->setLoop(looping);
            m_bgPlayer->setPaused(!playing);
            return;
        }
        ++m_videoLoadGeneration;
        m_currentVideoPath = path;
        loadVideoMedia(path, m_videoLoadGeneration, looping, playing);
        return;
    }
    ++m_videoLoadGeneration; // a load under way gives up
    m_currentVideoPath.clear();
    // The player is paused rather than destroyed, so the next video can reuse it. Clearing
    // m_videoReady keeps its last frame off the screen.
    if (m_bgPlayer) {
        m_bgPlayer->pause();
        m_videoReady = false;
        update();
    }
}

void ProjectorWindow::loadVideoMedia(const QString& path, int generation, bool looping, bool playing)
{
    if (generation != m_videoLoadGeneration)
        return;
    if (!QFileInfo(path).isFile()) {
        qCWarning(lcProjector).noquote() << "[Projector] Video file not found: " + fileNameOf(path);
        return;
    }
    // Made for the first video and kept for later ones, so the signals are connected once per
    // player.
    if (!m_bgPlayer) {
        m_bgPlayer = std::make_unique<MpvPlayer>(false);
        m_bgPlayer->setVolume(0); // background video is always silent
        connect(m_bgPlayer.get(), &MpvPlayer::frameReady, this, [this] {
            if (m_videoReady)
                update();
        });
        connect(m_bgPlayer.get(), &MpvPlayer::fileLoaded, this, [this] {
            // For example, a load opened as generation 3 finishes after a switch to an image
            // raised the counter to 4: 3 differs from 4 and the video is not shown.
            if (m_openedGeneration != m_videoLoadGeneration || m_closed)
                return; // a newer request or another background came meanwhile
            m_videoReady = true;
            update();
        });
        connect(m_bgPlayer.get(), &MpvPlayer::loadFailed, this, [](const QString& error) {
            qCWarning(lcProjector).noquote() << "[Projector] Video load error: " + error;
        });
    }
    // Frames need no more pixels than the window has on the device: 960 x 540 at a ratio of 1.5
    // gives 1440 x 810. An empty window still asks for at least 1 x 1 before scaling.
    m_bgPlayer->setMaxFrameSize(size().expandedTo(QSize(1, 1)) * devicePixelRatioF());
    m_bgPlayer->setLoop(looping);
    // Noted before open(), because the fileLoaded handler compares it with the latest generation.
    m_openedGeneration = generation;
    if (!m_bgPlayer->open(path, playing))
        qCWarning(lcProjector).noquote() << "[Projector] Video load error: cannot open " + fileNameOf(path);
}

// Frames stop being used before the player goes. Calling it without a player is harmless, as
// closeWindow followed by the destructor does.
void ProjectorWindow::disposeVideo()
{
    m_videoReady = false;
    if (m_bgPlayer)
        m_bgPlayer->releaseInBackground();
    m_bgPlayer.reset();
}

// ---------------------------------------------------------------------------------------------
// Element players

void ProjectorWindow::disposeElementPlayers()
{
    // Every slide sent live replaces its players: their shutdown must not hold up the next frame.
    for (auto& [id, player] : m_elemPlayers)
        player->releaseInBackground();
    m_elemPlayers.clear();
}

void ProjectorWindow::startElementPlayers()
{
    if (!m_slide.hasElements())
        return;
    int index = 0;
    for (const Json& map : m_slide.elements) {
        // Counts skipped elements too, because the id is derived from the position in the whole
        // list and must match the one the renderer looks up.
        const int i = index++;
        const CanvasElement element = CanvasElement::readLenient(map);
        if (!element.isMedia() || !element.isVisible)
            continue;
        const QString path = element.imagePath.value_or(QString());
        const QString id = SlideRenderer::elementId(element, i);
        // Of several elements with the same id, the first one gets the player.
        if (path.isEmpty() || m_elemPlayers.count(id) || !MpvPlayer::isOpenableLocalFile(path))
            continue;
        auto player = std::make_unique<MpvPlayer>(true);
        player->setLoop(element.mediaLoop);
        // Turns the 0 to 1 scale into 0 to 100: 0.35 becomes 35, and 1.7 is cut to 100.
        player->setVolume(std::clamp(element.mediaVolume, 0.0, 1.0) * 100);
        // Sound has nothing to redraw, so only videos request a new layer. The signal is connected
        // before open() so that no early frame is missed.
        if (element.isVideo())
            connect(player.get(), &MpvPlayer::frameReady, this, &ProjectorWindow::scheduleSlideLayer);
        player->open(path, true);
        m_elemPlayers.emplace(id, std::move(player));
    }
}

std::vector<QString> ProjectorWindow::elementPlayerIds() const
{
    std::vector<QString> ids;
    for (const auto& [id, player] : m_elemPlayers)
        ids.push_back(id);
    return ids;
}

// The window keeps ownership; the pointer is good only until the next slide update or close
// removes the players. An unknown id gives null.
MpvPlayer* ProjectorWindow::elementPlayer(const QString& id) const
{
    const auto it = m_elemPlayers.find(id);
    return it == m_elemPlayers.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------------------------------------
// Drawing

QRect ProjectorWindow::slideRect() const
{
    // Rounding outwards to whole pixels can pass the window's edge, hence the intersection.
    return SlideRenderer::letterbox(QRectF(rect())).toAlignedRect().intersected(rect());
}

void ProjectorWindow::renderSlideLayer()
{
    // Clearing the flag cancels a redraw still waiting in scheduleSlideLayer, since this drawing
    // already includes the newest frames.
    m_slideLayerQueued = false;
    m_sinceSlideLayer.start();
    const QRect r = slideRect();
    const double dpr = devicePixelRatioF();
    if (r.isEmpty()) {
        m_slideLayer = QImage();
        return;
    }
    // Drawn in device pixels and then marked with the ratio, so the picture stays sharp yet keeps
    // the size of slideRect().
    m_slideLayer = m_layers.layerFor(m_renderer, (QSizeF(r.size()) * dpr).toSize(), m_slide);
    m_slideLayer.setDevicePixelRatio(dpr);
}

void ProjectorWindow::drawOneAhead()
{
    const QRect r = slideRect();
    if (m_closed || r.isEmpty() || m_animation.isActive()) {
        m_prepareAhead.stop(); // a fade in progress resumes it when it ends
        return;
    }
    // Must match the size renderSlideLayer asks for, or the layer drawn ahead would not be found
    // under its key.
    const QSize size = (QSizeF(r.size()) * devicePixelRatioF()).toSize();
    for (const SlideContent& slide : m_ahead) {
        const QString key = SlideLayerCache::keyOf(size, slide);
        // A slide with an empty key cannot be cached and is passed over, as is one already drawn.
        if (key.isEmpty() || m_layers.contains(key))
            continue;
        m_layers.insert(key, m_renderer.renderSlideLayer(size, slide));
        return; // the next one on the next turn
    }
    m_prepareAhead.stop();
}

void ProjectorWindow::scheduleSlideLayer()
{
    if (m_slideLayerQueued || m_closed)
        return;
    // Frames arriving while a redraw is queued are merged into it. With the last layer 15 ms old
    // the wait is 25 ms; at 40 ms or more it is 0.
    m_slideLayerQueued = true;
    const int wait =
        m_sinceSlideLayer.isValid() ? std::max<int>(0, kVideoElementIntervalMs - int(m_sinceSlideLayer.elapsed())) : 0;
    QTimer::singleShot(wait, this, [this] {
        if (!m_slideLayerQueued)
            return;
        renderSlideLayer();
        update();
    });
}

SlideBackground ProjectorWindow::currentBackground() const
{
    SlideBackground background;
    background.type = m_backgroundType;
    background.path = m_backgroundPath;
    // Before the video is ready the frame stays null, and the renderer gets only the type and
    // path.
    if (m_backgroundType == QLatin1String("video") && m_videoReady && m_bgPlayer)
        background.videoFrame = m_bgPlayer->currentFrame();
    return background;
}

void ProjectorWindow::paintBackgroundLayer(QPainter& painter, const SlideBackground& background)
{
    if (background.type == QLatin1String("image")) {
        // The picture covering the window is made once per picture and window size.
        const QString key = background.path + QLatin1Char('|') + QString::number(width()) + QLatin1Char('x') +
                            QString::number(height());
        // "a.png|960x540" is reused for repaints, so a fade does not scale the picture again on
        // each step.
        if (key != m_backgroundImageKey) {
            m_backgroundImageKey = key;
            const double dpr = devicePixelRatioF();
            QImage cover((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            cover.setDevicePixelRatio(dpr);
            QPainter p(&cover);
            m_renderer.paintBackground(p, QRectF(rect()), background);
            p.end();
            m_backgroundImageCache = cover;
        }
        painter.drawImage(rect(), m_backgroundImageCache);
        return;
    }
    m_renderer.paintBackground(painter, QRectF(rect()), background);
}

// Paints the background as it is now into a picture of its own. updateSlide therefore calls it
// before the new type and path are stored.
QImage ProjectorWindow::backgroundSnapshot()
{
    if (size().isEmpty())
        return {};
    const double dpr = devicePixelRatioF();
    QImage snapshot((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    snapshot.setDevicePixelRatio(dpr);
    QPainter p(&snapshot);
    paintBackgroundLayer(p, currentBackground());
    return snapshot;
}

double ProjectorWindow::slideFadeProgress() const
{
    return fadeProgress(m_slideFade, m_fadeDurationMs);
}

double ProjectorWindow::backgroundFadeProgress() const
{
    return fadeProgress(m_backgroundFade, m_fadeDurationMs);
}

void ProjectorWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);

    // Background layer, cross-faded when its type changed.
    const double bgT = backgroundFadeProgress();
    // Without an outgoing picture the opacity stays 1 and the new background appears at once,
    // whatever the timer says.
    if (bgT < 1 && !m_outgoingBackground.isNull()) {
        painter.setOpacity(easeOut().valueForProgress(1 - bgT));
        painter.drawImage(rect(), m_outgoingBackground);
        painter.setOpacity(easeIn().valueForProgress(bgT));
    }
    paintBackgroundLayer(painter, currentBackground());
    painter.setOpacity(1);

    // Slide layer, cross-faded on every update.
    const QRect r = slideRect();
    const double t = slideFadeProgress();
    // At t = 0 the old slide is fully opaque and the new one invisible; at t = 1 only the new one
    // is drawn.
    if (t < 1 && !m_outgoingSlideLayer.isNull()) {
        painter.setOpacity(easeOut().valueForProgress(1 - t));
        painter.drawImage(r, m_outgoingSlideLayer);
        painter.setOpacity(easeIn().valueForProgress(t));
    }
    if (!m_slideLayer.isNull())
        painter.drawImage(r, m_slideLayer);
    painter.end();

    // One report is queued at a time; ids added before it runs go out with it.
    if (!m_unpaintedRequests.empty() && !m_reportQueued) {
        // Reported once the frame has left for the screen (after this paint returns).
        m_reportQueued = true;
        QMetaObject::invokeMethod(this, &ProjectorWindow::reportPainted, Qt::QueuedConnection);
    }
}

void ProjectorWindow::reportPainted()
{
    m_reportQueued = false;
    const qint64 now = monotonicNs();
    // The list is emptied before the signals go out, so an id added by a receiver waits for the
    // next paint and does not disturb the loop.
    const std::vector<qint64> ids = std::exchange(m_unpaintedRequests, {});
    for (const qint64 id : ids)
        emit painted(id, now);
    // If a fade is still running, drawOneAhead stops the timer again and the end of the fade
    // restarts it.
    if (!m_ahead.empty() && !m_closed)
        m_prepareAhead.start();
}

void ProjectorWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keeps the button 12 pixels from the top right corner: in a window 960 wide, x is 960 - 12 -
    // 36 = 912.
    m_fullScreenButton->move(width() - 12 - m_fullScreenButton->width(), 12);
    // The outgoing pictures were made for the old size. Dropping them ends a running fade visibly:
    // the new pictures are drawn at full opacity from the next paint.
    m_outgoingSlideLayer = QImage();
    m_outgoingBackground = QImage();
    m_backgroundImageKey.clear();
    if (m_bgPlayer)
        m_bgPlayer->setMaxFrameSize(size().expandedTo(QSize(1, 1)) * devicePixelRatioF());
    renderSlideLayer();
}

void ProjectorWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape only ever leaves full screen.
    if (event->key() == Qt::Key_Escape && m_isFullScreen) {
        toggleFullscreen();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ProjectorWindow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // The button shows only while the pointer is over the window, so it stays out of the projected
    // picture otherwise.
    m_fullScreenButton->show();
    m_fullScreenButton->raise();
}

void ProjectorWindow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_fullScreenButton->hide();
}

void ProjectorWindow::updateFullScreenButton()
{
    // Icon and tooltip name what a click will do, so they have to be refreshed whenever
    // m_isFullScreen changes.
    m_fullScreenButton->setIcon(fullScreenIcon(m_isFullScreen));
    m_fullScreenButton->setToolTip(m_isFullScreen ? QStringLiteral("Exit Fullscreen (Esc)")
                                                  : QStringLiteral("Fullscreen"));
}

} // namespace orbek
