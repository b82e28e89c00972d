#pragma once

#include "common/json_read.h"
#include "orbek/models/output_screen.h"
#include "orbek/models/projector_message.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orbek {

class LiveOutput;
class Prefs;
class SubWindow;

// One display as the last refreshDisplays() found it.
struct DisplayDescription
{
    QString id;     // the platform's name of the display (made unique within the list)
    QSize size;     // whole display, in device-independent pixels
    QPoint topLeft; // top-left of the display in the virtual desktop
    bool isPrimary = false;

    bool operator==(const DisplayDescription&) const = default;
};

// The projector outputs and their windows: the stored list of outputs, the displays, the child
// processes that show the live output, and where each window goes. It also makes and places the
// stage window for StageScreen, so every child window starts and moves the same way. The open
// windows follow the live output: a new slide or background goes to each as update_slide, video
// play, pause and loop as video_command. Nothing here waits for a window, except opening, closing
// and moving, which take an optional done callback.
class OutputWindows : public QObject
{
    Q_OBJECT
public:
    // Answer time-outs of the window messages.
    static constexpr int updateSlideTimeoutMs = 2000;
    static constexpr int videoCommandTimeoutMs = 2000;
    static constexpr int toggleFullscreenTimeoutMs = 1000;
    static constexpr int closeWindowTimeoutMs = 1000;
    // How long a new window may take to say it is ready before the first messages go anyway.
    static constexpr int defaultReadyTimeoutMs = 10000;

    using Done = std::function<void()>;
    // Makes a started window for a launch argument ({"type":"projector"} or {"type":"stage"}), or
    // nullptr with *error set. The caller takes ownership.
    using WindowFactory = std::function<SubWindow*(const QString& launchArgument, QString* error)>;
    // The displays of the platform; throws std::exception when they cannot be read.
    using DisplayProvider = std::function<QList<DisplayDescription>()>;

    // Loads the output screens from prefs. Windows are children of this executable unless
    // setWindowFactory() says otherwise.
    OutputWindows(Prefs& prefs, const LiveOutput& live, QObject* parent = nullptr);

    // --- wiring (tests, benchmarks) ---
    void setWindowFactory(WindowFactory factory);
    // For the default factory: the program to start (this executable unless set) and its environment.
    void setChildProgram(const QString& program);
    void setChildEnvironment(const QProcessEnvironment& environment);
    void setDisplayProvider(DisplayProvider provider);
    void setReadyTimeoutMs(int ms) { m_readyTimeoutMs = ms; }

    const QList<OutputScreen>& outputScreens() const { return m_outputScreens; }
    const QList<DisplayDescription>& displays() const { return m_displays; }
    // True when any output's window is open.
    bool isWindowOpen() const;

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

    // --- child windows of other parts (the stage) ---
    // A started window for launchArgument, a child of owner; nullptr with *error set.
    SubWindow* createWindow(const QString& launchArgument, QObject* owner, QString* error);
    // Runs next once window is ready, has ended, or the ready time-out has passed; never after
    // context is gone.
    void whenReady(SubWindow* window, QObject* context, std::function<void()> next);
    // Moves window to the display placementDisplay() picks; done runs when the move is over.
    void placeWindow(SubWindow* window, int requestedIndex, const QStringList& avoid, const char* failureLine,
                     QObject* context, Done done);

    // The display a window goes to: the requested index when it names a present display; otherwise
    // none with fewer than two displays; otherwise the first display that is neither primary nor in
    // avoid, else the first that is not primary, else the last. std::nullopt: leave the window be.
    static std::optional<int> placementDisplay(const QList<DisplayDescription>& displays, int requestedIndex,
                                               const QStringList& avoid = {});

signals:
    void changed();
    // An unsolicited message of a projector window, e.g. "painted" {"id":..., "monotonicNs":...}.
    void outputEvent(const QString& outputId, const QString& name, const Json& data);

private:
    int indexOfOutput(const QString& id) const;
    SubWindow* outputWindow(const OutputScreen& output) const;
    void saveOutputs();

    void sendToOpenOutputs(const QString& method, const Json& arg, int timeoutMs, const char* timeoutLine,
                           const char* failureLine);
    void sendUpdateSlide(SubWindow* window);
    // The live slide, background and video state to every open projector window.
    void sendLiveData();
    void sendVideoCommand(VideoCommand command);

    void placeOutputWindow(const QString& id, SubWindow* window, Done done);
    void closeOutputWindowInternal(const QString& id, Done done);
    // Runs step on each output in turn, the next once the previous has finished, then done.
    using OutputStep = std::function<void(const QString& id, Done next)>;
    void forEachOutputInTurn(QStringList ids, const OutputStep& step, Done done);
    void onWindowExited(SubWindow* window);

    Prefs& m_prefs;
    const LiveOutput& m_live;
    WindowFactory m_windowFactory;
    QString m_childProgram;
    std::optional<QProcessEnvironment> m_childEnvironment;
    DisplayProvider m_displayProvider;
    int m_readyTimeoutMs = defaultReadyTimeoutMs;

    QList<OutputScreen> m_outputScreens;
    QList<DisplayDescription> m_displays;
};

} // namespace orbek
