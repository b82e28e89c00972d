/*
 * Keeps the list of output screens and the child window that each open one drives. Opening an
 * output refreshes the displays, creates the window, waits until it is ready, sends it the current
 * slide and then moves it to a display. Changes in the live output are broadcast to the open
 * windows. The work is asynchronous: state is found again by output id after each wait, because
 * the list may have changed meanwhile, and a Done callback passes control to the next step.
 * Closing clears the output's state before the window's process is ended, and an exit nobody asked
 * for clears it through onWindowExited.
 */
#include "orbek/services/output_windows.h"

#include "common/log_categories.h"
#include "orbek/models/window_bounds.h"
#include "orbek/platform/sub_window_process.h"
#include "orbek/services/live_output.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTimer>

#include <stdexcept>

namespace orbek {

namespace {

// Asked for the displays in a process without a window system (a test, a tool).
class NoDisplaySystemError : public std::runtime_error
{
public:
    // Derives from std::runtime_error so that the catch in refreshDisplays() turns it into a log
    // line.
    NoDisplaySystemError() : std::runtime_error("no display system in this process") {}
};

const QString kProjectorLaunch = QStringLiteral(R"({"type":"projector"})");

// The default display provider. The position in the returned list is the index that
// targetDisplayIndex and placementDisplay() use.
QList<DisplayDescription> platformDisplays()
{
    // The cast also gives null when there is no application object at all, so that case throws too
    // instead of reaching the QGuiApplication calls below.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw NoDisplaySystemError();
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QScreen* primary = QGuiApplication::primaryScreen();
    QList<DisplayDescription> out;
    QSet<QString> seen;
    for (int i = 0; i < screens.size(); ++i) {
        const QScreen* screen = screens.at(i);
        DisplayDescription d;
        // Three screens named "HDMI", "HDMI" and "" get the ids "HDMI", "HDMI #1" and "display_2".
        d.id = screen->name().isEmpty() ? QStringLiteral("display_%1").arg(i) : screen->name();
        // Identifiers tell displays apart, so a repeated name gets the display's position added.
        if (seen.contains(d.id))
            d.id += QStringLiteral(" #%1").arg(i);
        seen.insert(d.id);
        // Qt gives the geometry in device-independent pixels of the virtual desktop, so topLeft
        // can be negative for a screen left of or above the primary one.
        d.size = screen->geometry().size();
        d.topLeft = screen->geometry().topLeft();
        d.isPrimary = screen == primary;
        out.append(d);
    }
    return out;
}

void logLine(const char* prefix, const QString& detail = {})
{
    // noquote() keeps QDebug from putting the QString in quotes and escaping its characters.
    qCWarning(lcProjector).noquote() << "[ProjectorState] " + QString::fromUtf8(prefix) + detail;
}

} // namespace

OutputWindows::OutputWindows(Prefs& prefs, const LiveOutput& live, QObject* parent)
    : QObject(parent), m_prefs(prefs), m_live(live), m_displayProvider(platformDisplays)
{
    try {
        m_outputScreens = OutputScreen::load(m_prefs);
    } catch (const std::exception& e) {
        logLine("Error loading output screens: ", QString::fromUtf8(e.what()));
        // One default output stands in for the settings that could not be read, so the list still
        // has an entry to open. Nothing is saved here; the stored settings change only at the next
        // saveOutputs().
        m_outputScreens = {OutputScreen::defaultOutput()};
    }
    // A slide change and a background change lead to the same message, since slideUpdate() is
    // built afresh from the live output for each send.
    connect(&live, &LiveOutput::liveSlideChanged, this, &OutputWindows::sendLiveData);
    connect(&live, &LiveOutput::backgroundChanged, this, &OutputWindows::sendLiveData);
    connect(&live, &LiveOutput::videoCommandIssued, this, &OutputWindows::sendVideoCommand);
}

void OutputWindows::setWindowFactory(WindowFactory factory)
{
    // Affects windows created from now on. While a factory is set, the child program and
    // environment are not used; an empty function brings SubWindowProcess back.
    m_windowFactory = std::move(factory);
}

void OutputWindows::setChildProgram(const QString& program)
{
    m_childProgram = program;
}

void OutputWindows::setChildEnvironment(const QProcessEnvironment& environment)
{
    m_childEnvironment = environment;
}

void OutputWindows::setDisplayProvider(DisplayProvider provider)
{
    // The display list already held stays as it is until the next refreshDisplays().
    m_displayProvider = std::move(provider);
}

bool OutputWindows::isWindowOpen() const
{
    for (const auto& o : m_outputScreens) {
        if (o.isOpen)
            return true;
    }
    return false;
}

int OutputWindows::indexOfOutput(const QString& id) const
{
    for (int i = 0; i < m_outputScreens.size(); ++i) {
        if (m_outputScreens.at(i).id == id)
            return i;
    }
    return -1;
}

// Null when the output has no controller or when the controller is not a SubWindow, so callers
// test the result before using it.
SubWindow* OutputWindows::outputWindow(const OutputScreen& output) const
{
    return qobject_cast<SubWindow*>(output.controller.data());
}

// --- sending ---

void OutputWindows::sendToOpenOutputs(const QString& method, const Json& arg, int timeoutMs, const char* timeoutLine,
                                      const char* failureLine)
{
    // Sends to the open outputs without waiting for one answer before the next call, so a slow
    // window does not delay the others. Outcomes are only logged, and a null line keeps that
    // outcome silent.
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

// Brings a single window up to date. A newly started window needs this because it may have missed
// the updates broadcast before it was ready.
void OutputWindows::sendUpdateSlide(SubWindow* window)
{
    window->call(QStringLiteral("update_slide"), m_live.slideUpdate().toJson(), updateSlideTimeoutMs, this,
                 [](const SubWindowReply& reply) {
                     if (reply.status == SubWindowReply::Status::timedOut)
                         logLine("Output IPC timed out");
                     else if (reply.status == SubWindowReply::Status::failed)
                         logLine("Error sending data to output: ", reply.error);
                 });
}

void OutputWindows::sendLiveData()
{
    sendToOpenOutputs(QStringLiteral("update_slide"), m_live.slideUpdate().toJson(), updateSlideTimeoutMs,
                      "Output IPC timed out", "Error sending data to output: ");
}

void OutputWindows::sendVideoCommand(VideoCommand command)
{
    sendToOpenOutputs(QStringLiteral("video_command"), videoCommandToJson(command), videoCommandTimeoutMs,
                      "Video command timed out", "Error sending video command: ");
}

// --- outputs and displays ---

void OutputWindows::saveOutputs()
{
    // A failed save is only logged: the list in memory keeps the change, and callers go on to
    // announce it.
    try {
        OutputScreen::save(m_prefs, m_outputScreens);
    } catch (const std::exception& e) {
        logLine("Error saving output screens: ", QString::fromUtf8(e.what()));
    }
}

void OutputWindows::addOutput()
{
    m_outputScreens.append(OutputScreen::makeNew());
    saveOutputs();
    emit changed();
}

void OutputWindows::removeOutput(const QString& id, Done done)
{
    // The last output and an unknown id are refused, but done still runs so that a waiting caller
    // can continue.
    if (m_outputScreens.size() <= 1 || indexOfOutput(id) < 0) {
        if (done)
            done();
        return;
    }
    // Runs at once for a closed output, otherwise after its window has closed. It captures the id,
    // not an index, because indexes shift when another output is removed in between.
    auto remove = [this, id, done] {
        // Another removal may have run while the window closed: never remove the last output.
        bool othersRemain = false;
        // With only A and B left and both removals waiting for their windows, the first to finish
        // removes A; the second then finds no output other than B and keeps it.
        for (const auto& o : m_outputScreens)
            othersRemain = othersRemain || o.id != id;
        if (othersRemain && indexOfOutput(id) >= 0) {
            m_outputScreens.removeIf([&id](const OutputScreen& o) { return o.id == id; });
            saveOutputs();
            emit changed();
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

void OutputWindows::setOutputDisplayForScreen(const QString& id, int displayIndex)
{
    const int i = indexOfOutput(id);
    if (i < 0)
        return;
    // The index is stored unchecked. One outside the display list, such as -1, means automatic
    // choice in placementDisplay(), and a stored index can become valid again when a display
    // returns.
    m_outputScreens[i].targetDisplayIndex = displayIndex;
    saveOutputs();
    emit changed();
    if (SubWindow* w = outputWindow(m_outputScreens.at(i)); w && m_outputScreens.at(i).isOpen)
        placeOutputWindow(id, w, {});
}

void OutputWindows::refreshDisplays()
{
    try {
        // If the provider throws, the assignment does not happen: the previous displays stay in
        // use and changed() is not emitted.
        m_displays = m_displayProvider();
        emit changed();
    } catch (const std::exception& e) {
        logLine("Error detecting displays: ", QString::fromUtf8(e.what()));
    }
}

// Picks a display index, or nothing when the window should stay where it is. A valid request wins
// even if it names the primary display or one in avoid. With displays A (primary), B and C and
// request -1, avoiding B gives 2; avoiding both B and C gives 1, as sharing a secondary display is
// preferred to covering the primary.
std::optional<int> OutputWindows::placementDisplay(const QList<DisplayDescription>& displays, int requestedIndex,
                                                   const QStringList& avoid)
{
    const int count = int(displays.size());
    if (requestedIndex >= 0 && requestedIndex < count)
        return requestedIndex;
    // With a single display there is no secondary one to move to, so only an explicit request for
    // index 0 places the window.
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
    // Reached only when each display is marked primary, which platformDisplays() does not produce
    // for two or more screens but another provider might.
    return count - 1;
}

// --- windows ---

SubWindow* OutputWindows::createWindow(const QString& launchArgument, QObject* owner, QString* error)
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
        // A message the factory has already written is kept; the general text only fills an empty
        // one.
        if (error && error->isEmpty())
            *error = QStringLiteral("the window could not be created");
        return nullptr;
    }
    // The owner destroys the window with itself if the window has not been deleted earlier.
    window->setParent(owner);
    return window;
}

// Calls next once, either immediately or after a wait. It also runs for a window that ended or
// timed out, so next must check the window's state itself. If context is destroyed during the
// wait, the waiter goes with it and next does not run.
void OutputWindows::whenReady(SubWindow* window, QObject* context, std::function<void()> next)
{
    if (window->isReady() || !window->isRunning()) {
        next();
        return;
    }
    // Whichever comes first: ready, the window's end, or the time-out (after which the messages go
    // anyway; a child that is late only misses them).
    auto* waiter = new QObject(context);
    auto fire = [waiter, next](const QString& why) {
        // deleteLater() takes effect only back in the event loop, so a second signal can still
        // arrive before the waiter is gone. The flag keeps next from running twice.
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

void OutputWindows::openOutputWindow(const QString& id, Done done)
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
        // The controller is still set but its process no longer runs, so the output is reset and
        // gets a new window below.
        m_outputScreens[i].isOpen = false;
        m_outputScreens[i].controller = nullptr;
    }

    // Placement at the end of this method reads m_displays, so the list is renewed first. This
    // emits changed(), and a listener may alter the outputs, which is why the index is looked up
    // again further down.
    refreshDisplays();
    QString error;
    SubWindow* window = createWindow(kProjectorLaunch, this, &error);
    QPointer<SubWindow> guard(window);
    if (window) {
        // The child's exit is how a window the user closed (or a crash) is noticed.
        connect(window, &SubWindow::exited, this, [this, guard] { onWindowExited(guard.data()); });
        connect(window, &SubWindow::event, this, [this, guard](const QString& name, const Json& data) {
            for (const auto& o : m_outputScreens) {
                // The output is found by its controller when the event arrives, so an event from a
                // window that has been detached is dropped. The return right after the emit
                // matters, as a listener may change the list being looped over.
                if (guard && o.controller == guard.data()) {
                    emit outputEvent(o.id, name, data);
                    return;
                }
            }
        });
    }
    i = indexOfOutput(id);
    if (!window || i < 0) {
        logLine("Error creating output window ", id + QStringLiteral(": ") + error);
        if (window)
            window->close();
        return finish();
    }
    // Set before the window is ready, so that toggleWindow() during start-up closes it and an
    // early exit is matched to this output.
    m_outputScreens[i].controller = window;
    m_outputScreens[i].isOpen = true;
    emit changed();

    whenReady(window, this, [this, id, guard, done] {
        const int j = indexOfOutput(id);
        // While the window was starting, the output may have been removed or closed, or given
        // another window. In that case nothing is sent, but done still runs so that openWindow()
        // gets to its next output.
        const bool stillOurs =
            guard && j >= 0 && m_outputScreens.at(j).controller == guard.data() && m_outputScreens.at(j).isOpen;
        if (!stillOurs) {
            if (!guard || !guard->isRunning())
                logLine("Error creating output window ", id + QStringLiteral(": the window ended"));
            emit changed();
            if (done)
                done();
            return;
        }
        // The slide is sent before the move, so the window is given its content before it is asked
        // to go to its display.
        sendUpdateSlide(guard.data());
        placeOutputWindow(id, guard.data(), [this, done] {
            emit changed();
            if (done)
                done();
        });
    });
}

void OutputWindows::openWindow(Done done)
{
    refreshDisplays();
    QStringList ids;
    // The ids are collected first because opening changes the outputs while the steps run. The
    // enabled flag counts only here; openOutputWindow() opens a disabled output as well.
    for (const auto& o : m_outputScreens) {
        if (o.enabled && !o.isOpen)
            ids.append(o.id);
    }
    forEachOutputInTurn(
        ids, [this](const QString& id, Done next) { openOutputWindow(id, std::move(next)); }, std::move(done));
}

// Runs step for one id at a time and continues only when the step calls its callback; a step that
// never does so stops the chain and done is not reached. The rest of the ids and the step are
// copied into the callback, as the caller's own may be gone by then.
void OutputWindows::forEachOutputInTurn(QStringList ids, const OutputStep& step, Done done)
{
    if (ids.isEmpty()) {
        if (done)
            done();
        return;
    }
    const QString id = ids.takeFirst();
    step(id, [this, ids, step, done] { forEachOutputInTurn(ids, step, done); });
}

void OutputWindows::toggleWindow(Done done)
{
    // One open output is enough to make this a close: with A open and B closed, it closes A and
    // leaves B closed.
    if (isWindowOpen())
        closeWindow(std::move(done));
    else
        openWindow(std::move(done));
}

// Asks the window to close, then detaches it and ends it. It does not emit changed(); that is left
// to the callers.
void OutputWindows::closeOutputWindowInternal(const QString& id, Done done)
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
        // If the output was given a different window while the answer was awaited, that newer
        // window's state is left alone.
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
    // The reply is ignored on purpose: after a time-out or a failure the window is still detached
    // and closed.
    window->call(QStringLiteral("close_window"), Json(), closeWindowTimeoutMs, this,
                 [finish](const SubWindowReply&) { finish(); });
}

void OutputWindows::closeWindow(Done done)
{
    QStringList ids;
    for (const auto& o : m_outputScreens) {
        if (o.isOpen)
            ids.append(o.id);
    }
    const OutputStep close = [this](const QString& id, Done next) { closeOutputWindowInternal(id, std::move(next)); };
    // changed() is emitted once after the whole run, even when no output was open.
    forEachOutputInTurn(ids, close, [this, done] {
        emit changed();
        if (done)
            done();
    });
}

void OutputWindows::closeOutputWindow(const QString& id, Done done)
{
    if (indexOfOutput(id) < 0) {
        if (done)
            done();
        return;
    }
    closeOutputWindowInternal(id, [this, done] {
        emit changed();
        if (done)
            done();
    });
}

void OutputWindows::toggleFullscreen()
{
    // The null argument leaves time-outs unlogged; only failures are reported.
    sendToOpenOutputs(QStringLiteral("toggle_fullscreen"), Json(), toggleFullscreenTimeoutMs, nullptr,
                      "Error toggling fullscreen: ");
}

void OutputWindows::placeWindow(SubWindow* window, int requestedIndex, const QStringList& avoid,
                                const char* failureLine, QObject* context, Done done)
{
    const auto display = placementDisplay(m_displays, requestedIndex, avoid);
    // No suitable display is not an error: the window stays where it is and the caller carries on.
    if (!display) {
        if (done)
            done();
        return;
    }
    const DisplayDescription& target = m_displays.at(*display);
    // A 1920 by 1080 display to the right of another of that size gives x 1920, y 0, width 1920
    // and height 1080.
    const WindowBounds bounds{target.topLeft.x(), target.topLeft.y(), target.size.width(), target.size.height()};
    // No time-out: the move ends when the window says so, or fails when the window ends.
    window->call(QStringLiteral("move_to_display"), bounds.toJson(), SubWindow::noTimeout, context,
                 [failureLine, done](const SubWindowReply& reply) {
                     if (!reply.answered())
                         logLine(failureLine, reply.error);
                     if (done)
                         done();
                 });
}

void OutputWindows::placeOutputWindow(const QString& id, SubWindow* window, Done done)
{
    const int i = indexOfOutput(id);
    // The window must still be the one attached to an open output; a stale one is not moved, and
    // done runs at once.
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
        // Only a valid index reserves a display. An output that was placed automatically, for
        // example with index -1, adds nothing to the list.
        if (other.targetDisplayIndex >= 0 && other.targetDisplayIndex < m_displays.size())
            avoid.append(m_displays.at(other.targetDisplayIndex).id);
    }
    placeWindow(window, m_outputScreens.at(i).targetDisplayIndex, avoid, "Error moving output to display: ", this,
                std::move(done));
}

void OutputWindows::onWindowExited(SubWindow* window)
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
    // This runs inside the window's own exited signal, so deletion waits for the event loop
    // instead of destroying the sender during its emission.
    window->deleteLater();
    if (changedState)
        emit changed();
}

} // namespace orbek
