#pragma once

#include "common/json_read.h"
#include "orbek/models/output_screen.h"
#include "orbek/models/stage_layout_config.h"
#include "orbek/services/live_output.h"
#include "orbek/services/obs_auto_scene.h"
#include "orbek/services/obs_overlay.h"
#include "orbek/services/output_windows.h"
#include "orbek/services/stage_screen.h"

#include <QList>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace orbek {

class NdiFeeds;
class NdiOutputService;
class NdiSlideFrameRenderer;
class ObsWebSocketService;
class Prefs;
class StageNdiFrameRenderer;
class SubWindow;

// The main window's record of what is live and where it goes, made of four parts:
// - liveOutput(): the live slide, background, video and fade, and the OBS and NDI hooks;
// - outputWindows(): the projector outputs, their windows, the displays and window placement;
// - stageScreen(): the stage window with its message, count-down and layout;
// - ndiFeeds(): the program and stage NDI feeds;
// - obsAutoScene(): OBS's scene following the live slide, and the custom scene triggers;
// - obsOverlay(): the OBS overlay output, its themes, server and custom overlays.
// Listeners that care about one part connect to it; the signals here gather all of them (changed()
// for every change of any part). Every change is pushed to the open windows as method calls over
// their channels (SubWindow). On showSlide and clearSlide the order is: changed(), liveSlideChanged(),
// update_slide to the projector windows, the stage (stageNdiFrameRequested(), stage_update), then
// obsBroadcastRequested(), obsClearSceneRequested() (clearSlide only) and ndiFrameRequested().
class ProjectorState : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void()>;
    using WindowFactory = OutputWindows::WindowFactory;
    using DisplayProvider = OutputWindows::DisplayProvider;

    // Loads the output screens, the stage layout and both NDI output lists from prefs. Windows are
    // children of this executable unless setWindowFactory() says otherwise. programNdi: the manager of
    // the program feeds (instance() passes the process-wide one); nullptr gives this object one of its own.
    // obs: the OBS client that automatic scenes and triggers drive; nullptr switches nothing.
    explicit ProjectorState(Prefs& prefs, QObject* parent = nullptr, NdiOutputService* programNdi = nullptr,
                            ObsWebSocketService* obs = nullptr);
    ~ProjectorState() override;

    // The process-wide instance over Prefs::instance(); created on first use, never destroyed.
    static ProjectorState& instance();

    // --- parts ---
    LiveOutput& liveOutput() const { return *m_live; }
    OutputWindows& outputWindows() const { return *m_windows; }
    StageScreen& stageScreen() const { return *m_stage; }
    NdiFeeds& ndiFeeds() const { return *m_ndi; }
    ObsAutoScene& obsAutoScene() const { return *m_obsAutoScene; }
    ObsOverlay& obsOverlay() const { return *m_obsOverlay; }

    // --- wiring (tests, benchmarks) ---
    void setWindowFactory(WindowFactory factory) { m_windows->setWindowFactory(std::move(factory)); }
    // For the default factory: the program to start (this executable unless set) and its environment.
    void setChildProgram(const QString& program) { m_windows->setChildProgram(program); }
    void setChildEnvironment(const QProcessEnvironment& environment) { m_windows->setChildEnvironment(environment); }
    void setDisplayProvider(DisplayProvider provider) { m_windows->setDisplayProvider(std::move(provider)); }
    void setReadyTimeoutMs(int ms) { m_windows->setReadyTimeoutMs(ms); }
    void setStageTimerIntervalMs(int ms) { m_stage->setTimerIntervalMs(ms); }

    // --- live slide ---
    const QString& currentContent() const { return m_live->currentContent(); }
    const std::vector<Json>& currentElements() const { return m_live->currentElements(); }
    const QString& currentTitle() const { return m_live->currentTitle(); }
    const QString& currentBody() const { return m_live->currentBody(); }
    const QString& currentType() const { return m_live->currentType(); }
    const QString& nextContent() const { return m_live->nextContent(); }
    const QString& nextTitle() const { return m_live->nextTitle(); }
    int slideIndex() const { return m_live->slideIndex(); }
    int totalSlides() const { return m_live->totalSlides(); }

    // --- background, video, fade ---
    const QString& backgroundType() const { return m_live->backgroundType(); }
    const QString& backgroundPath() const { return m_live->backgroundPath(); }
    bool videoLooping() const { return m_live->videoLooping(); }
    bool videoPlaying() const { return m_live->videoPlaying(); }
    int fadeDurationMs() const { return m_live->fadeDurationMs(); }

    // --- outputs and displays ---
    const QList<OutputScreen>& outputScreens() const { return m_windows->outputScreens(); }
    const QList<DisplayDescription>& displays() const { return m_windows->displays(); }
    // True when any output's window is open.
    bool isWindowOpen() const { return m_windows->isWindowOpen(); }

    // --- stage ---
    SubWindow* stageWindow() const { return m_stage->window(); }
    bool stageWindowOpen() const { return m_stage->isOpen(); }
    int stageDisplayIndex() const { return m_stage->displayIndex(); }
    const QString& stageMessage() const { return m_stage->message(); }
    int stageTimerTotal() const { return m_stage->timerTotal(); }
    int stageTimerRemaining() const { return m_stage->timerRemaining(); }
    bool stageTimerRunning() const { return m_stage->timerRunning(); }
    // The periodic count-down timer exists (it runs).
    bool hasStageTimer() const { return m_stage->hasTimer(); }
    const StageLayoutConfig& stageLayout() const { return m_stage->layout(); }

    // --- NDI ---
    NdiOutputService& ndiService() const;
    NdiOutputService& stageNdiService() const;
    NdiSlideFrameRenderer& ndiRenderer() const;
    StageNdiFrameRenderer& stageNdiRenderer() const;

    // --- OBS scenes ---
    bool obsAutoSceneEnabled() const { return m_obsAutoScene->obsAutoSceneEnabled(); }
    const QString& obsSceneScripture() const { return m_obsAutoScene->obsSceneScripture(); }
    const QString& obsSceneSong() const { return m_obsAutoScene->obsSceneSong(); }
    const QString& obsSceneSlide() const { return m_obsAutoScene->obsSceneSlide(); }
    const QString& obsSceneClear() const { return m_obsAutoScene->obsSceneClear(); }
    const QList<ObsCustomTrigger>& customTriggers() const { return m_obsAutoScene->customTriggers(); }
    void setObsAutoSceneEnabled(bool enabled) { m_obsAutoScene->setObsAutoSceneEnabled(enabled); }
    void setObsScene(const QString& slideType, const QString& sceneName)
    {
        m_obsAutoScene->setObsScene(slideType, sceneName);
    }
    void addCustomTrigger(const QString& label, const QString& scene)
    {
        m_obsAutoScene->addCustomTrigger(label, scene);
    }
    void updateCustomTrigger(int index, const QString& label, const QString& scene)
    {
        m_obsAutoScene->updateCustomTrigger(index, label, scene);
    }
    void removeCustomTrigger(int index) { m_obsAutoScene->removeCustomTrigger(index); }
    void fireCustomTrigger(int index) { m_obsAutoScene->fireCustomTrigger(index); }

    // --- OBS overlay output ---
    bool obsOutputEnabled() const { return m_obsOverlay->obsOutputEnabled(); }
    const QString& obsOutputPath() const { return m_obsOverlay->obsOutputPath(); }
    int obsPort() const { return m_obsOverlay->obsPort(); }
    bool obsServerRunning() const { return m_obsOverlay->obsServerRunning(); }
    const QList<ObsTheme>& obsThemes() const { return m_obsOverlay->obsThemes(); }
    std::optional<ObsTheme> obsThemeFor(const QString& slideType) const { return m_obsOverlay->obsThemeFor(slideType); }
    void setObsOutputEnabled(bool enabled) { m_obsOverlay->setObsOutputEnabled(enabled); }
    void setObsThemeId(const QString& slideType, const std::optional<QString>& themeId)
    {
        m_obsOverlay->setObsThemeId(slideType, themeId);
    }
    void saveObsThemes() { m_obsOverlay->saveObsThemes(); }
    void updateObsThemes(const QList<ObsTheme>& themes) { m_obsOverlay->updateObsThemes(themes); }
    const QList<CustomOverlay>& customOverlays() const { return m_obsOverlay->customOverlays(); }
    const std::optional<QString>& activeOverlayId() const { return m_obsOverlay->activeOverlayId(); }
    int overlayCountdown() const { return m_obsOverlay->overlayCountdown(); }
    const CustomOverlay* activeCustomOverlay() const { return m_obsOverlay->activeCustomOverlay(); }
    void addCustomOverlay(const CustomOverlay& overlay) { m_obsOverlay->addCustomOverlay(overlay); }
    void updateCustomOverlay(const CustomOverlay& overlay) { m_obsOverlay->updateCustomOverlay(overlay); }
    void removeCustomOverlay(const QString& id) { m_obsOverlay->removeCustomOverlay(id); }
    void activateCustomOverlay(const QString& id) { m_obsOverlay->activateCustomOverlay(id); }
    void stopCustomOverlay() { m_obsOverlay->stopCustomOverlay(); }

    // --- operations ---
    void showSlide(const QString& content, const std::vector<Json>& elements, const QString& body, const QString& title,
                   const QString& type, const ShowSlideOptions& options = {})
    {
        m_live->showSlide(content, elements, body, title, type, options);
    }
    void clearSlide() { m_live->clearSlide(); }
    void setBackground(const QString& type, const QString& path) { m_live->setBackground(type, path); }
    void playVideo() { m_live->playVideo(); }
    void pauseVideo() { m_live->pauseVideo(); }
    void toggleVideoLoop() { m_live->toggleVideoLoop(); }
    void setFadeDuration(int milliseconds) { m_live->setFadeDuration(milliseconds); }

    void addOutput() { m_windows->addOutput(); }
    void removeOutput(const QString& id, Done done = {}) { m_windows->removeOutput(id, std::move(done)); }
    void setOutputDisplayForScreen(const QString& id, int displayIndex)
    {
        m_windows->setOutputDisplayForScreen(id, displayIndex);
    }
    void refreshDisplays() { m_windows->refreshDisplays(); }

    void toggleWindow(Done done = {}) { m_windows->toggleWindow(std::move(done)); }
    void openWindow(Done done = {}) { m_windows->openWindow(std::move(done)); }
    void openOutputWindow(const QString& id, Done done = {}) { m_windows->openOutputWindow(id, std::move(done)); }
    void closeWindow(Done done = {}) { m_windows->closeWindow(std::move(done)); }
    void closeOutputWindow(const QString& id, Done done = {}) { m_windows->closeOutputWindow(id, std::move(done)); }
    void toggleFullscreen() { m_windows->toggleFullscreen(); }

    void openStageScreen(Done done = {}) { m_stage->open(std::move(done)); }
    void closeStageScreen(Done done = {}) { m_stage->close(std::move(done)); }
    void setStageDisplay(int displayIndex) { m_stage->setDisplay(displayIndex); }

    void setStageTimerDuration(int seconds) { m_stage->setTimerDuration(seconds); }
    void startStageTimer() { m_stage->startTimer(); }
    void stopStageTimer() { m_stage->stopTimer(); }
    void resetStageTimer() { m_stage->resetTimer(); }

    void sendStageMessage(const QString& text) { m_stage->sendMessage(text); }
    void clearStageMessage() { sendStageMessage(QString()); }

    void saveStageLayoutConfig(const StageLayoutConfig& layout, Done done = {})
    {
        m_stage->saveLayout(layout, std::move(done));
    }

    static std::optional<int> placementDisplay(const QList<DisplayDescription>& displays, int requestedIndex,
                                               const QStringList& avoid = {})
    {
        return OutputWindows::placementDisplay(displays, requestedIndex, avoid);
    }

signals:
    // Any part changed.
    void changed();
    // The live slide changed (showSlide, clearSlide).
    void liveSlideChanged();
    // The count-down changed (also every tick).
    void stageTimerChanged();
    // An unsolicited message of a projector window, e.g. "painted" {"id":..., "monotonicNs":...}.
    void outputEvent(const QString& outputId, const QString& name, const Json& data);
    // An unsolicited message of the stage window.
    void stageEvent(const QString& name, const Json& data);

    void obsBroadcastRequested();
    void obsClearSceneRequested();
    void ndiFrameRequested();
    void stageNdiFrameRequested();

private:
    LiveOutput* m_live;
    OutputWindows* m_windows;
    StageScreen* m_stage;
    NdiFeeds* m_ndi;
    ObsAutoScene* m_obsAutoScene;
    ObsOverlay* m_obsOverlay;
};

} // namespace orbek
