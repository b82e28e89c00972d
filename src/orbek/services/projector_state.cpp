#include "orbek/services/projector_state.h"

#include "common/app_paths.h"
#include "common/log_categories.h"
#include "common/prefs.h"
#include "orbek/platform/sub_window_process.h"
#include "orbek/platform/video_still.h"
#include "orbek/render/ndi_slide_frame_renderer.h"
#include "orbek/render/stage_ndi_frame_renderer.h"
#include "orbek/services/ndi_output_service.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QTimer>

#include <stdexcept>

namespace orbek {

namespace {

const QString kProjectorLaunch = QStringLiteral(R"({"type":"projector"})");
const QString kStageLaunch = QStringLiteral(R"({"type":"stage"})");

QList<DisplayDescription> platformDisplays()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw std::runtime_error("no display system in this process");
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QScreen* primary = QGuiApplication::primaryScreen();
    QList<DisplayDescription> out;
    QSet<QString> seen;
    for (int i = 0; i < screens.size(); ++i) {
        const QScreen* screen = screens.at(i);
        DisplayDescription d;
        d.id = screen->name().isEmpty() ? QStringLiteral("display_%1").arg(i) : screen->name();
        // Identifiers tell displays apart, so a repeated name gets the display's position added.
        if (seen.contains(d.id))
            d.id += QStringLiteral(" #%1").arg(i);
        seen.insert(d.id);
        d.size = screen->geometry().size();
        d.topLeft = screen->geometry().topLeft();
        d.isPrimary = screen == primary;
        out.append(d);
    }
    return out;
}

void logLine(const char* prefix, const QString& detail = {})
{
    qCWarning(lcProjector).noquote() << "[ProjectorState] " + QString::fromUtf8(prefix) + detail;
}

} // namespace

ProjectorState::ProjectorState(Prefs& prefs, QObject* parent, NdiOutputService* programNdi)
    : QObject(parent), m_prefs(prefs), m_displayProvider(platformDisplays)
{
    // The OBS service loads its own settings when it attaches to the hooks.
    try {
        m_outputScreens = OutputScreen::load(m_prefs);
    } catch (const std::exception& e) {
        logLine("Error loading output screens: ", QString::fromUtf8(e.what()));
        m_outputScreens = {OutputScreen::defaultOutput()};
    }
    try {
        m_stageLayout = StageLayoutConfig::load(m_prefs);
    } catch (const std::exception& e) {
        logLine("Error loading stage layout config: ", QString::fromUtf8(e.what()));
    }
    setUpNdi(programNdi);
}

void ProjectorState::setUpNdi(NdiOutputService* programNdi)
{
    m_ndiService = programNdi ? programNdi : new NdiOutputService(nullptr, this);
    m_stageNdiService = new NdiOutputService(nullptr, this);
    // Both lists start stopped in every run.
    m_ndiService->loadOutputs(m_prefs, QString::fromLatin1(NdiOutputConfig::programPrefsKey),
                              QStringLiteral("Error loading NDI outputs: "));
    m_stageNdiService->loadOutputs(m_prefs, QString::fromLatin1(NdiOutputConfig::stagePrefsKey),
                                   QStringLiteral("Error loading stage NDI outputs: "));

    m_ndiRenderer = new NdiSlideFrameRenderer(this);
    m_ndiRenderer->setTargetSizes([service = QPointer<NdiOutputService>(m_ndiService)] {
        return service ? service->activeFrameSizes() : QList<QSize>{};
    });
    m_ndiRenderer->setSource([this] {
        NdiSlideFrameInput input;
        input.slide.content = m_currentContent;
        input.slide.elements = Json::array();
        for (const Json& e : m_currentElements)
            input.slide.elements.push_back(e);
        input.backgroundType = m_backgroundType;
        input.backgroundPath = m_backgroundPath;
        return input;
    });
    // Stills of background videos are made once per version of the video, in the cache folder.
    m_ndiRenderer->setVideoStillProvider([folder = AppPaths::cacheDir()](const QString& video) {
        const VideoStill::Result still =
            VideoStill::ensure(video, folder, QStringLiteral("ndi_vbg_"), QSize(1920, 1080));
        if (!still.error.isEmpty())
            qCWarning(lcNdi).noquote() << "[NDI] Video thumb error: " + still.error;
        return still.path;
    });
    connect(this, &ProjectorState::ndiFrameRequested, m_ndiRenderer, &NdiFrameScheduler::requestFrame);
    connect(m_ndiService, &NdiOutputService::outputStarted, m_ndiRenderer, &NdiFrameScheduler::requestFrame);
    connect(m_ndiRenderer, &NdiFrameScheduler::frameReady, m_ndiService, &NdiOutputService::sendFrames);

    m_stageNdiRenderer = new StageNdiFrameRenderer(this);
    m_stageNdiRenderer->setTargetSizes([service = m_stageNdiService] { return service->activeFrameSizes(); });
    m_stageNdiRenderer->setSource([this] {
        StageViewState state;
        state.currentContent = m_currentContent;
        state.currentTitle = m_currentTitle;
        state.currentBody = m_currentBody;
        state.nextContent = m_nextContent;
        state.nextTitle = m_nextTitle;
        state.slideIndex = m_slideIndex;
        state.totalSlides = m_totalSlides;
        state.stageMessage = m_stageMessage;
        state.timerTotal = m_stageTimerTotal;
        state.timerRemaining = m_stageTimerRemaining;
        state.timerRunning = m_stageTimerRunning;
        state.blocks = m_stageLayout.blocks;
        state.use24Hour = m_stageLayout.use24Hour;
        state.now = QTime::currentTime();
        return state;
    });
    connect(this, &ProjectorState::stageNdiFrameRequested, m_stageNdiRenderer, &NdiFrameScheduler::requestFrame);
    connect(m_stageNdiService, &NdiOutputService::outputStarted, m_stageNdiRenderer, &NdiFrameScheduler::requestFrame);
    connect(m_stageNdiRenderer, &NdiFrameScheduler::frameReady, m_stageNdiService, &NdiOutputService::sendFrames);
}

ProjectorState::~ProjectorState()
{
    delete m_stageTimer;
    m_stageTimer = nullptr;
}

ProjectorState& ProjectorState::instance()
{
    static ProjectorState* state = new ProjectorState(Prefs::instance(), nullptr, &NdiOutputService::instance());
    return *state;
}

void ProjectorState::setWindowFactory(WindowFactory factory)
{
    m_windowFactory = std::move(factory);
}

void ProjectorState::setChildProgram(const QString& program)
{
    m_childProgram = program;
}

void ProjectorState::setChildEnvironment(const QProcessEnvironment& environment)
{
    m_childEnvironment = environment;
}

void ProjectorState::setDisplayProvider(DisplayProvider provider)
{
    m_displayProvider = std::move(provider);
}

bool ProjectorState::isWindowOpen() const
{
    for (const auto& o : m_outputScreens) {
        if (o.isOpen)
            return true;
    }
    return false;
}

SubWindow* ProjectorState::stageWindow() const
{
    return m_stageWindow.data();
}

int ProjectorState::indexOfOutput(const QString& id) const
{
    for (int i = 0; i < m_outputScreens.size(); ++i) {
        if (m_outputScreens.at(i).id == id)
            return i;
    }
    return -1;
}

SubWindow* ProjectorState::outputWindow(const OutputScreen& output) const
{
    return qobject_cast<SubWindow*>(output.controller.data());
}

void ProjectorState::notify()
{
    emit changed();
}

// --- payloads ---

Json ProjectorState::updateSlidePayload() const
{
    Json elements = Json::array();
    for (const auto& e : m_currentElements)
        elements.push_back(e);
    Json out = Json::object();
    out["content"] = json::toStd(m_currentContent);
    out["elements"] = std::move(elements);
    out["backgroundType"] = json::toStd(m_backgroundType);
    out["backgroundPath"] = json::toStd(m_backgroundPath);
    out["videoLooping"] = m_videoLooping;
    out["videoPlaying"] = m_videoPlaying;
    out["fadeDurationMs"] = m_fadeDurationMs;
    return out;
}

Json ProjectorState::stageUpdatePayload() const
{
    Json out = Json::object();
    out["currentContent"] = json::toStd(m_currentContent);
    out["currentTitle"] = json::toStd(m_currentTitle);
    out["currentBody"] = json::toStd(m_currentBody);
    out["nextContent"] = json::toStd(m_nextContent);
    out["nextTitle"] = json::toStd(m_nextTitle);
    out["slideIndex"] = m_slideIndex;
    out["totalSlides"] = m_totalSlides;
    return out;
}

Json ProjectorState::timerUpdatePayload() const
{
    Json out = Json::object();
    out["total"] = m_stageTimerTotal;
    out["remaining"] = m_stageTimerRemaining;
    out["running"] = m_stageTimerRunning;
    return out;
}

// --- sending ---

void ProjectorState::sendToOpenOutputs(const QString& method, const Json& arg, int timeoutMs, const char* timeoutLine,
                                       const char* failureLine)
{
    for (const auto& o : m_outputScreens) {
        SubWindow* w = outputWindow(o);
        if (!o.isOpen || !w)
            continue;
        w->call(method, arg, timeoutMs, this, [timeoutLine, failureLine](const SubWindowReply& reply) {
            if (reply.status == SubWindowReply::Status::timedOut && timeoutLine)
                logLine(timeoutLine);
            else if (reply.status == SubWindowReply::Status::failed && failureLine)
                logLine(failureLine, reply.error);
        });
    }
}

void ProjectorState::sendUpdateSlide(SubWindow* window)
{
    window->call(QStringLiteral("update_slide"), updateSlidePayload(), updateSlideTimeoutMs, this,
                 [](const SubWindowReply& reply) {
                     if (reply.status == SubWindowReply::Status::timedOut)
                         logLine("Output IPC timed out");
                     else if (reply.status == SubWindowReply::Status::failed)
                         logLine("Error sending data to output: ", reply.error);
                 });
}

void ProjectorState::sendToStage(const QString& method, const Json& arg)
{
    // Time-outs and failures of stage messages are not reported: the next change sends again.
    if (m_stageWindow && m_stageWindowOpen)
        m_stageWindow->call(method, arg, stageMessageTimeoutMs, this);
}

void ProjectorState::sendStageSlide()
{
    emit stageNdiFrameRequested();
    sendToStage(QStringLiteral("stage_update"), stageUpdatePayload());
}

void ProjectorState::sendTimerUpdate()
{
    sendToStage(QStringLiteral("timer_update"), timerUpdatePayload());
    emit stageNdiFrameRequested();
}

// --- live slide ---

void ProjectorState::sendLiveData()
{
    sendToOpenOutputs(QStringLiteral("update_slide"), updateSlidePayload(), updateSlideTimeoutMs,
                      "Output IPC timed out", "Error sending data to output: ");
}

void ProjectorState::showSlide(const QString& content, const std::vector<Json>& elements, const QString& body,
                               const QString& title, const QString& type, const ShowSlideOptions& options)
{
    m_currentContent = content;
    m_currentElements = elements;
    m_currentType = type;
    m_currentTitle = title;
    m_currentBody = body;
    m_slideIndex = options.slideIndex;
    m_totalSlides = options.totalSlides;
    if (options.nextContent)
        m_nextContent = *options.nextContent;
    if (options.nextTitle)
        m_nextTitle = *options.nextTitle;

    notify();
    emit liveSlideChanged();
    sendLiveData();
    sendStageSlide();
    emit obsBroadcastRequested();
    emit ndiFrameRequested();
}

void ProjectorState::clearSlide()
{
    m_currentContent.clear();
    m_currentElements.clear();
    m_currentType = QStringLiteral("slide");
    m_currentTitle.clear();
    m_currentBody.clear();

    notify();
    emit liveSlideChanged();
    sendLiveData();
    sendStageSlide();
    emit obsBroadcastRequested();
    emit obsClearSceneRequested();
    emit ndiFrameRequested();
}

// --- background, video, fade ---

void ProjectorState::setBackground(const QString& type, const QString& path)
{
    m_backgroundType = type;
    m_backgroundPath = path;
    // A new video always starts playing, even after a pause.
    if (type == QLatin1String("video"))
        m_videoPlaying = true;
    notify();
    sendLiveData();
}

void ProjectorState::playVideo()
{
    m_videoPlaying = true;
    notify();
    sendToOpenOutputs(QStringLiteral("video_command"), "play", videoCommandTimeoutMs, "Video command timed out",
                      "Error sending video command: ");
}

void ProjectorState::pauseVideo()
{
    m_videoPlaying = false;
    notify();
    sendToOpenOutputs(QStringLiteral("video_command"), "pause", videoCommandTimeoutMs, "Video command timed out",
                      "Error sending video command: ");
}

void ProjectorState::toggleVideoLoop()
{
    m_videoLooping = !m_videoLooping;
    notify();
    sendToOpenOutputs(QStringLiteral("video_command"), m_videoLooping ? "loop_on" : "loop_off", videoCommandTimeoutMs,
                      "Video command timed out", "Error sending video command: ");
}

void ProjectorState::setFadeDuration(int milliseconds)
{
    // Travels with the next update_slide; a negative duration means no fade.
    m_fadeDurationMs = qMax(0, milliseconds);
    notify();
}

// --- outputs and displays ---

void ProjectorState::saveOutputs()
{
    try {
        OutputScreen::save(m_prefs, m_outputScreens);
    } catch (const std::exception& e) {
        logLine("Error saving output screens: ", QString::fromUtf8(e.what()));
    }
}

void ProjectorState::addOutput()
{
    m_outputScreens.append(OutputScreen::makeNew());
    saveOutputs();
    notify();
}

void ProjectorState::removeOutput(const QString& id, Done done)
{
    if (m_outputScreens.size() <= 1 || indexOfOutput(id) < 0) {
        if (done)
            done();
        return;
    }
    auto remove = [this, id, done] {
        // Another removal may have run while the window closed: never remove the last output.
        bool othersRemain = false;
        for (const auto& o : m_outputScreens)
            othersRemain = othersRemain || o.id != id;
        if (othersRemain && indexOfOutput(id) >= 0) {
            m_outputScreens.removeIf([&id](const OutputScreen& o) { return o.id == id; });
            saveOutputs();
            notify();
        }
        if (done)
            done();
    };
    const OutputScreen& output = m_outputScreens.at(indexOfOutput(id));
    if (output.isOpen)
        closeOutputWindowInternal(id, remove);
    else
        remove();
}

void ProjectorState::setOutputDisplayForScreen(const QString& id, int displayIndex)
{
    const int i = indexOfOutput(id);
    if (i < 0)
        return;
    m_outputScreens[i].targetDisplayIndex = displayIndex;
    saveOutputs();
    notify();
    if (SubWindow* w = outputWindow(m_outputScreens.at(i)); w && m_outputScreens.at(i).isOpen)
        placeOutputWindow(id, w, {});
}

void ProjectorState::refreshDisplays()
{
    try {
        m_displays = m_displayProvider();
        notify();
    } catch (const std::exception& e) {
        logLine("Error detecting displays: ", QString::fromUtf8(e.what()));
    }
}

std::optional<int> ProjectorState::placementDisplay(const QList<DisplayDescription>& displays, int requestedIndex,
                                                    const QStringList& avoid)
{
    const int count = int(displays.size());
    if (requestedIndex >= 0 && requestedIndex < count)
        return requestedIndex;
    if (count < 2)
        return std::nullopt;
    for (int i = 0; i < count; ++i) {
        if (!displays.at(i).isPrimary && !avoid.contains(displays.at(i).id))
            return i;
    }
    for (int i = 0; i < count; ++i) {
        if (!displays.at(i).isPrimary)
            return i;
    }
    return count - 1;
}

// --- windows ---

SubWindow* ProjectorState::createWindow(const QString& launchArgument, QString* error)
{
    SubWindow* window = nullptr;
    if (m_windowFactory) {
        window = m_windowFactory(launchArgument, error);
    } else {
        auto* process = new SubWindowProcess;
        if (!m_childProgram.isEmpty())
            process->setProgram(m_childProgram);
        if (m_childEnvironment)
            process->setProcessEnvironment(*m_childEnvironment);
        process->start(launchArgument);
        window = process;
    }
    if (!window) {
        if (error && error->isEmpty())
            *error = QStringLiteral("the window could not be created");
        return nullptr;
    }
    window->setParent(this);
    QPointer<SubWindow> guard(window);
    // The child's exit is how a window the user closed (or a crash) is noticed.
    connect(window, &SubWindow::exited, this, [this, guard] { onWindowExited(guard.data()); });
    connect(window, &SubWindow::event, this, [this, guard](const QString& name, const Json& data) {
        if (!guard)
            return;
        if (guard.data() == m_stageWindow.data()) {
            emit stageEvent(name, data);
            return;
        }
        for (const auto& o : m_outputScreens) {
            if (o.controller == guard.data()) {
                emit outputEvent(o.id, name, data);
                return;
            }
        }
    });
    return window;
}

void ProjectorState::whenReady(SubWindow* window, std::function<void()> next)
{
    if (window->isReady() || !window->isRunning()) {
        next();
        return;
    }
    // Whichever comes first: ready, the window's end, or the time-out (after which the messages go
    // anyway; a child that is late only misses them).
    auto* waiter = new QObject(this);
    auto fire = [waiter, next](const QString& why) {
        if (waiter->property("fired").toBool())
            return;
        waiter->setProperty("fired", true);
        if (!why.isEmpty())
            qCWarning(lcProjector).noquote() << "[ProjectorState] " + why;
        waiter->deleteLater();
        next();
    };
    connect(window, &SubWindow::ready, waiter, [fire] { fire({}); });
    connect(window, &SubWindow::exited, waiter, [fire] { fire(QStringLiteral("Window ended before it was ready")); });
    QTimer::singleShot(m_readyTimeoutMs, waiter,
                       [fire, ms = m_readyTimeoutMs] { fire(QStringLiteral("Window not ready after %1 ms").arg(ms)); });
}

void ProjectorState::openOutputWindow(const QString& id, Done done)
{
    const auto finish = [done] {
        if (done)
            done();
    };
    int i = indexOfOutput(id);
    if (i < 0)
        return finish();
    if (m_outputScreens.at(i).isOpen && m_outputScreens.at(i).controller) {
        // Its window exists and is shown: nothing to send.
        if (SubWindow* w = outputWindow(m_outputScreens.at(i)); w && w->isRunning())
            return finish();
        m_outputScreens[i].isOpen = false;
        m_outputScreens[i].controller = nullptr;
    }

    refreshDisplays();
    QString error;
    SubWindow* window = createWindow(kProjectorLaunch, &error);
    i = indexOfOutput(id);
    if (!window || i < 0) {
        logLine("Error creating output window ", id + QStringLiteral(": ") + error);
        if (window)
            window->close();
        return finish();
    }
    m_outputScreens[i].controller = window;
    m_outputScreens[i].isOpen = true;
    notify();

    QPointer<SubWindow> guard(window);
    whenReady(window, [this, id, guard, done] {
        const int j = indexOfOutput(id);
        const bool stillOurs =
            guard && j >= 0 && m_outputScreens.at(j).controller == guard.data() && m_outputScreens.at(j).isOpen;
        if (!stillOurs) {
            if (!guard || !guard->isRunning())
                logLine("Error creating output window ", id + QStringLiteral(": the window ended"));
            notify();
            if (done)
                done();
            return;
        }
        sendUpdateSlide(guard.data());
        placeOutputWindow(id, guard.data(), [this, done] {
            notify();
            if (done)
                done();
        });
    });
}

void ProjectorState::openWindow(Done done)
{
    refreshDisplays();
    QStringList ids;
    for (const auto& o : m_outputScreens) {
        if (o.enabled && !o.isOpen)
            ids.append(o.id);
    }
    forEachOutputInTurn(
        ids, [this](const QString& id, Done next) { openOutputWindow(id, std::move(next)); }, std::move(done));
}

void ProjectorState::forEachOutputInTurn(QStringList ids, const OutputStep& step, Done done)
{
    if (ids.isEmpty()) {
        if (done)
            done();
        return;
    }
    const QString id = ids.takeFirst();
    step(id, [this, ids, step, done] { forEachOutputInTurn(ids, step, done); });
}

void ProjectorState::toggleWindow(Done done)
{
    if (isWindowOpen())
        closeWindow(std::move(done));
    else
        openWindow(std::move(done));
}

void ProjectorState::closeOutputWindowInternal(const QString& id, Done done)
{
    const int i = indexOfOutput(id);
    if (i < 0) {
        if (done)
            done();
        return;
    }
    QPointer<SubWindow> window = outputWindow(m_outputScreens.at(i));
    auto finish = [this, id, window, done] {
        const int j = indexOfOutput(id);
        if (j >= 0 && (!window || m_outputScreens.at(j).controller == window.data())) {
            m_outputScreens[j].controller = nullptr;
            m_outputScreens[j].isOpen = false;
        }
        // Hidden for good: its process ends (and is killed if it does not).
        if (window)
            window->close();
        if (done)
            done();
    };
    if (!window)
        return finish();
    window->call(QStringLiteral("close_window"), Json(), closeWindowTimeoutMs, this,
                 [finish](const SubWindowReply&) { finish(); });
}

void ProjectorState::closeWindow(Done done)
{
    QStringList ids;
    for (const auto& o : m_outputScreens) {
        if (o.isOpen)
            ids.append(o.id);
    }
    const OutputStep close = [this](const QString& id, Done next) { closeOutputWindowInternal(id, std::move(next)); };
    forEachOutputInTurn(ids, close, [this, done] {
        notify();
        if (done)
            done();
    });
}

void ProjectorState::closeOutputWindow(const QString& id, Done done)
{
    if (indexOfOutput(id) < 0) {
        if (done)
            done();
        return;
    }
    closeOutputWindowInternal(id, [this, done] {
        notify();
        if (done)
            done();
    });
}

void ProjectorState::toggleFullscreen()
{
    sendToOpenOutputs(QStringLiteral("toggle_fullscreen"), Json(), toggleFullscreenTimeoutMs, nullptr,
                      "Error toggling fullscreen: ");
}

void ProjectorState::moveWindow(SubWindow* window, const DisplayDescription& display, const char* failureLine,
                                Done done)
{
    Json arg = Json::object();
    arg["x"] = display.topLeft.x();
    arg["y"] = display.topLeft.y();
    arg["w"] = display.size.width();
    arg["h"] = display.size.height();
    // No time-out: the move ends when the window says so, or fails when the window ends.
    window->call(QStringLiteral("move_to_display"), arg, SubWindow::noTimeout, this,
                 [failureLine, done](const SubWindowReply& reply) {
                     if (!reply.answered())
                         logLine(failureLine, reply.error);
                     if (done)
                         done();
                 });
}

void ProjectorState::placeOutputWindow(const QString& id, SubWindow* window, Done done)
{
    const int i = indexOfOutput(id);
    if (i < 0 || !window || m_outputScreens.at(i).controller != window || !m_outputScreens.at(i).isOpen) {
        if (done)
            done();
        return;
    }
    // Displays that other open outputs chose by index are left to them.
    QStringList avoid;
    for (int k = 0; k < m_outputScreens.size(); ++k) {
        const OutputScreen& other = m_outputScreens.at(k);
        if (k == i || !other.isOpen || !other.controller)
            continue;
        if (other.targetDisplayIndex >= 0 && other.targetDisplayIndex < m_displays.size())
            avoid.append(m_displays.at(other.targetDisplayIndex).id);
    }
    const auto display = placementDisplay(m_displays, m_outputScreens.at(i).targetDisplayIndex, avoid);
    if (!display) {
        if (done)
            done();
        return;
    }
    moveWindow(window, m_displays.at(*display), "Error moving output to display: ", std::move(done));
}

void ProjectorState::placeStageWindow(Done done)
{
    if (!m_stageWindow || !m_stageWindowOpen) {
        if (done)
            done();
        return;
    }
    const auto display = placementDisplay(m_displays, m_stageDisplayIndex);
    if (!display) {
        if (done)
            done();
        return;
    }
    moveWindow(m_stageWindow.data(), m_displays.at(*display), "Error moving stage to display: ", std::move(done));
}

void ProjectorState::onWindowExited(SubWindow* window)
{
    if (!window)
        return;
    bool changedState = false;
    for (auto& o : m_outputScreens) {
        if (o.controller == window) {
            o.controller = nullptr;
            o.isOpen = false;
            changedState = true;
        }
    }
    if (m_stageWindow == window) {
        m_stageWindow = nullptr;
        m_stageWindowOpen = false;
        changedState = true;
    }
    window->deleteLater();
    if (changedState)
        notify();
}

// --- stage window ---

void ProjectorState::openStageScreen(Done done)
{
    const auto finish = [done] {
        if (done)
            done();
    };
    if (m_stageWindowOpen && m_stageWindow) {
        if (m_stageWindow->isRunning())
            return finish();
        m_stageWindow = nullptr;
        m_stageWindowOpen = false;
    }

    refreshDisplays();
    qCDebug(lcProjector).noquote() << "[ProjectorState] Set pending sub-window args: " + kStageLaunch;
    QString error;
    SubWindow* window = createWindow(kStageLaunch, &error);
    if (!window) {
        logLine("Error creating stage window: ", error);
        return finish();
    }
    m_stageWindow = window;
    m_stageWindowOpen = true;
    notify();

    QPointer<SubWindow> guard(window);
    whenReady(window, [this, guard, done] {
        if (!guard || m_stageWindow != guard.data() || !m_stageWindowOpen) {
            if (!guard || !guard->isRunning())
                logLine("Error creating stage window: ", QStringLiteral("the window ended"));
            notify();
            if (done)
                done();
            return;
        }
        // The slide and the layout; message and count-down follow with their next change.
        sendToStage(QStringLiteral("stage_update"), stageUpdatePayload());
        sendToStage(QStringLiteral("stage_layout"), json::toStd(m_stageLayout.toJsonString()));
        placeStageWindow([this, done] {
            notify();
            if (done)
                done();
        });
    });
}

void ProjectorState::closeStageScreen(Done done)
{
    QPointer<SubWindow> window = m_stageWindow;
    auto finish = [this, window, done] {
        if (!window || m_stageWindow == window.data()) {
            m_stageWindow = nullptr;
            m_stageWindowOpen = false;
        }
        if (window)
            window->close();
        notify();
        if (done)
            done();
    };
    if (!window)
        return finish();
    window->call(QStringLiteral("close_window"), Json(), closeWindowTimeoutMs, this,
                 [finish](const SubWindowReply&) { finish(); });
}

void ProjectorState::setStageDisplay(int displayIndex)
{
    m_stageDisplayIndex = displayIndex;
    notify();
    if (m_stageWindow && m_stageWindowOpen)
        placeStageWindow({});
}

// --- count-down ---

void ProjectorState::setStageTimerDuration(int seconds)
{
    m_stageTimerTotal = seconds;
    m_stageTimerRemaining = seconds;
    notify();
    emit stageTimerChanged();
    sendTimerUpdate();
}

void ProjectorState::startStageTimer()
{
    if (m_stageTimerRunning)
        return;
    m_stageTimerRunning = true;
    delete m_stageTimer;
    m_stageTimer = new QTimer(this);
    m_stageTimer->setInterval(m_stageTimerIntervalMs);
    connect(m_stageTimer, &QTimer::timeout, this, &ProjectorState::tickStageTimer);
    m_stageTimer->start();
    notify();
    emit stageTimerChanged();
    sendTimerUpdate();
}

void ProjectorState::tickStageTimer()
{
    // 0 shows for one tick before the count-down stops.
    if (m_stageTimerRemaining <= 0) {
        stopStageTimer();
        return;
    }
    --m_stageTimerRemaining;
    notify();
    emit stageTimerChanged();
    sendTimerUpdate();
}

void ProjectorState::stopStageTimer()
{
    m_stageTimerRunning = false;
    if (m_stageTimer) {
        m_stageTimer->stop();
        m_stageTimer->deleteLater();
        m_stageTimer = nullptr;
    }
    notify();
    emit stageTimerChanged();
    sendTimerUpdate();
}

void ProjectorState::resetStageTimer()
{
    stopStageTimer();
    m_stageTimerRemaining = m_stageTimerTotal;
    notify();
    emit stageTimerChanged();
    sendTimerUpdate();
}

// --- message and layout ---

void ProjectorState::sendStageMessage(const QString& text)
{
    m_stageMessage = text;
    notify();
    sendToStage(QStringLiteral("stage_message"), json::toStd(text));
    emit stageNdiFrameRequested();
}

void ProjectorState::saveStageLayoutConfig(const StageLayoutConfig& layout, Done done)
{
    m_stageLayout = layout;
    notify();
    try {
        m_stageLayout.save(m_prefs);
    } catch (const std::exception& e) {
        logLine("Error saving stage layout config: ", QString::fromUtf8(e.what()));
    }
    sendToStage(QStringLiteral("stage_layout"), json::toStd(m_stageLayout.toJsonString()));
    if (done)
        done();
}

} // namespace orbek
