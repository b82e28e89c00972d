#pragma once

#include "common/json_read.h"
#include "orbek/models/output_screen.h"
#include "orbek/models/stage_layout_config.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QTimer;

namespace orbek {

class NdiOutputService;
class NdiSlideFrameRenderer;
class Prefs;
class StageNdiFrameRenderer;
class SubWindow;
struct SubWindowReply;

// One display as the last refreshDisplays() found it.
struct DisplayDescription
{
    QString id;     // the platform's name of the display (made unique within the list)
    QSize size;     // whole display, in device-independent pixels
    QPoint topLeft; // top-left of the display in the virtual desktop
    bool isPrimary = false;

    bool operator==(const DisplayDescription&) const = default;
};

// The optional parts of showSlide(); a next text that is not given keeps the previous one.
struct ShowSlideOptions
{
    std::optional<QString> nextContent = std::nullopt;
    std::optional<QString> nextTitle = std::nullopt;
    int slideIndex = 0;
    int totalSlides = 0;
};

// The main window's record of what is live and where it goes: the live slide, background, video and
// fade, the projector outputs and their windows, the displays, and the stage window with its
// message, count-down and layout. Every change emits changed() and is pushed to the open windows as
// method calls over their channels (SubWindow); nothing here waits for a window, except where an
// operation says so (opening, closing and moving windows, which take an optional done callback).
//
// Hooks filled by other services (connect to the signals; with nothing connected they do nothing):
// - obsBroadcastRequested(): after the stage, on showSlide and clearSlide. The OBS service performs
//   the automatic scene switch for currentType() first, then, while its output is enabled, sends the
//   live fields to its overlay clients. It also loads its own settings when it is set up.
// - obsClearSceneRequested(): clearSlide, after the broadcast: switch OBS to the clear scene when
//   automatic switching is on, connected, and that scene is set and not already on program.
// - ndiFrameRequested(): last step of showSlide and clearSlide. The NDI slide renderer draws a frame
//   from the live fields only when a sender runs and no frame is pending (a burst yields one frame).
// - stageNdiFrameRequested(): on showSlide and clearSlide (before stage_update), every count-down
//   send and every stage message, whether or not the stage window is open.
// Both NDI hooks are connected to this object's own frame renderers, which feed ndiService() (the
// program feeds) and stageNdiService() (the stage feeds, owned here). A feed that starts also gets a
// frame at once, so it does not stay empty until the next slide change.
class ProjectorState : public QObject
{
    Q_OBJECT
public:
    // Answer time-outs of the window messages.
    static constexpr int updateSlideTimeoutMs = 2000;
    static constexpr int videoCommandTimeoutMs = 2000;
    static constexpr int toggleFullscreenTimeoutMs = 1000;
    static constexpr int closeWindowTimeoutMs = 1000;
    static constexpr int stageMessageTimeoutMs = 2000;
    // How long a new window may take to say it is ready before the first messages go anyway.
    static constexpr int defaultReadyTimeoutMs = 10000;
    static constexpr int defaultStageTimerIntervalMs = 1000;

    using Done = std::function<void()>;
    // Makes a started window for a launch argument ({"type":"projector"} or {"type":"stage"}), or
    // nullptr with *error set. ProjectorState takes ownership.
    using WindowFactory = std::function<SubWindow*(const QString& launchArgument, QString* error)>;
    // The displays of the platform; throws std::exception when they cannot be read.
    using DisplayProvider = std::function<QList<DisplayDescription>()>;

    // Loads the output screens, the stage layout and both NDI output lists from prefs. Windows are
    // children of this executable unless setWindowFactory() says otherwise. programNdi: the manager of
    // the program feeds (instance() passes the process-wide one); nullptr gives this object one of its own.
    explicit ProjectorState(Prefs& prefs, QObject* parent = nullptr, NdiOutputService* programNdi = nullptr);
    ~ProjectorState() override;

    // The process-wide instance over Prefs::instance(); created on first use, never destroyed.
    static ProjectorState& instance();

    // --- wiring (tests, benchmarks) ---
    void setWindowFactory(WindowFactory factory);
    // For the default factory: the program to start (this executable unless set) and its environment.
    void setChildProgram(const QString& program);
    void setChildEnvironment(const QProcessEnvironment& environment);
    void setDisplayProvider(DisplayProvider provider);
    void setReadyTimeoutMs(int ms) { m_readyTimeoutMs = ms; }
    void setStageTimerIntervalMs(int ms) { m_stageTimerIntervalMs = ms; }

    // --- live slide ---
    const QString& currentContent() const { return m_currentContent; }
    const std::vector<Json>& currentElements() const { return m_currentElements; }
    const QString& currentTitle() const { return m_currentTitle; }
    const QString& currentBody() const { return m_currentBody; }
    const QString& currentType() const { return m_currentType; }
    const QString& nextContent() const { return m_nextContent; }
    const QString& nextTitle() const { return m_nextTitle; }
    int slideIndex() const { return m_slideIndex; }
    int totalSlides() const { return m_totalSlides; }

    // --- background, video, fade ---
    const QString& backgroundType() const { return m_backgroundType; }
    const QString& backgroundPath() const { return m_backgroundPath; }
    bool videoLooping() const { return m_videoLooping; }
    bool videoPlaying() const { return m_videoPlaying; }
    int fadeDurationMs() const { return m_fadeDurationMs; }

    // --- outputs and displays ---
    const QList<OutputScreen>& outputScreens() const { return m_outputScreens; }
    const QList<DisplayDescription>& displays() const { return m_displays; }
    // True when any output's window is open.
    bool isWindowOpen() const;

    // --- stage ---
    SubWindow* stageWindow() const;
    bool stageWindowOpen() const { return m_stageWindowOpen; }
    int stageDisplayIndex() const { return m_stageDisplayIndex; }
    const QString& stageMessage() const { return m_stageMessage; }
    int stageTimerTotal() const { return m_stageTimerTotal; }
    int stageTimerRemaining() const { return m_stageTimerRemaining; }
    bool stageTimerRunning() const { return m_stageTimerRunning; }
    // The periodic count-down timer exists (it runs).
    bool hasStageTimer() const { return m_stageTimer != nullptr; }
    const StageLayoutConfig& stageLayout() const { return m_stageLayout; }

    // --- NDI ---
    NdiOutputService& ndiService() const { return *m_ndiService; }
    NdiOutputService& stageNdiService() const { return *m_stageNdiService; }
    NdiSlideFrameRenderer& ndiRenderer() const { return *m_ndiRenderer; }
    StageNdiFrameRenderer& stageNdiRenderer() const { return *m_stageNdiRenderer; }

    // The message payloads, from the fields at the moment of the call.
    Json updateSlidePayload() const;
    Json stageUpdatePayload() const;
    Json timerUpdatePayload() const;

    // --- operations ---
    void showSlide(const QString& content, const std::vector<Json>& elements, const QString& body, const QString& title,
                   const QString& type, const ShowSlideOptions& options = {});
    void clearSlide();
    void setBackground(const QString& type, const QString& path);
    void playVideo();
    void pauseVideo();
    void toggleVideoLoop();
    void setFadeDuration(int milliseconds);

    void addOutput();
    void removeOutput(const QString& id, Done done = {});
    void setOutputDisplayForScreen(const QString& id, int displayIndex);
    void refreshDisplays();

    void toggleWindow(Done done = {});
    void openWindow(Done done = {});
    void openOutputWindow(const QString& id, Done done = {});
    void closeWindow(Done done = {});
    void closeOutputWindow(const QString& id, Done done = {});
    void toggleFullscreen();

    void openStageScreen(Done done = {});
    void closeStageScreen(Done done = {});
    void setStageDisplay(int displayIndex);

    void setStageTimerDuration(int seconds);
    void startStageTimer();
    void stopStageTimer();
    void resetStageTimer();

    void sendStageMessage(const QString& text);
    void clearStageMessage() { sendStageMessage(QString()); }

    void saveStageLayoutConfig(const StageLayoutConfig& layout, Done done = {});

    // The display a window goes to: the requested index when it names a present display; otherwise
    // none with fewer than two displays; otherwise the first display that is neither primary nor in
    // avoid, else the first that is not primary, else the last. std::nullopt: leave the window be.
    static std::optional<int> placementDisplay(const QList<DisplayDescription>& displays, int requestedIndex,
                                               const QStringList& avoid = {});

signals:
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
    int indexOfOutput(const QString& id) const;
    SubWindow* outputWindow(const OutputScreen& output) const;
    SubWindow* createWindow(const QString& launchArgument, QString* error);
    void whenReady(SubWindow* window, std::function<void()> next);
    void saveOutputs();
    void notify();

    void sendToOpenOutputs(const QString& method, const Json& arg, int timeoutMs, const char* timeoutLine,
                           const char* failureLine);
    void sendUpdateSlide(SubWindow* window);
    void sendToStage(const QString& method, const Json& arg);
    void sendTimerUpdate();
    // The live slide, background and video state to every open projector window.
    void sendLiveData();
    void sendStageSlide();

    void placeOutputWindow(const QString& id, SubWindow* window, Done done);
    void placeStageWindow(Done done);
    void moveWindow(SubWindow* window, const DisplayDescription& display, const char* failureLine, Done done);
    void closeOutputWindowInternal(const QString& id, Done done);
    // Runs step on each output in turn, the next once the previous has finished, then done.
    using OutputStep = std::function<void(const QString& id, Done next)>;
    void forEachOutputInTurn(QStringList ids, const OutputStep& step, Done done);
    void onWindowExited(SubWindow* window);
    void tickStageTimer();
    void setUpNdi(NdiOutputService* programNdi);

    Prefs& m_prefs;
    WindowFactory m_windowFactory;
    QString m_childProgram;
    std::optional<QProcessEnvironment> m_childEnvironment;
    DisplayProvider m_displayProvider;
    int m_readyTimeoutMs = defaultReadyTimeoutMs;
    int m_stageTimerIntervalMs = defaultStageTimerIntervalMs;

    QString m_currentContent;
    std::vector<Json> m_currentElements;
    QString m_currentTitle;
    QString m_currentBody;
    QString m_currentType = QStringLiteral("slide");
    QString m_nextContent;
    QString m_nextTitle;
    int m_slideIndex = 0;
    int m_totalSlides = 0;

    QString m_backgroundType = QStringLiteral("black");
    QString m_backgroundPath;
    bool m_videoLooping = true;
    bool m_videoPlaying = true;
    int m_fadeDurationMs = 500;

    QList<OutputScreen> m_outputScreens;
    QList<DisplayDescription> m_displays;

    QPointer<SubWindow> m_stageWindow;
    bool m_stageWindowOpen = false;
    int m_stageDisplayIndex = -1;
    QString m_stageMessage;
    int m_stageTimerTotal = 0;
    int m_stageTimerRemaining = 0;
    bool m_stageTimerRunning = false;
    QTimer* m_stageTimer = nullptr;
    StageLayoutConfig m_stageLayout;

    NdiOutputService* m_ndiService = nullptr;
    NdiOutputService* m_stageNdiService = nullptr; // a child of this object
    NdiSlideFrameRenderer* m_ndiRenderer = nullptr;
    StageNdiFrameRenderer* m_stageNdiRenderer = nullptr;
};

} // namespace orbek
