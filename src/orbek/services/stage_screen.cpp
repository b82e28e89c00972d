/*
 * Runs one stage sub-window and a count-down, and sends slide, timer, message and layout to the
 * window as JSON calls. open() creates the window, waits until it is ready, sends the slide and
 * the layout and then places it; later changes go through send(), which drops them while no window
 * is open. m_window and m_open are the shared record of that window, and callbacks compare their
 * own window with m_window before they act on it. The count-down is measured against the clock,
 * and a generation number outdates ticks still pending.
 */
#include "orbek/services/stage_screen.h"

#include "common/clock.h"
#include "common/log_categories.h"
#include "orbek/platform/sub_window_process.h"
#include "orbek/services/live_output.h"
#include "orbek/services/output_windows.h"

#include <QDebug>

#include <algorithm>

namespace orbek {

namespace {

const QString kStageLaunch = QStringLiteral(R"({"type":"stage"})");

void logLine(const char* prefix, const QString& detail = {})
{
    qCWarning(lcStage).noquote() << "[ProjectorState] " + QString::fromUtf8(prefix) + detail;
}

} // namespace

StageScreen::StageScreen(Prefs& prefs, const LiveOutput& live, OutputWindows& windows, QObject* parent,
                         Clock* clock)
    : QObject(parent), m_prefs(prefs), m_live(live), m_windows(windows), m_clock(clock ? *clock : Clock::system())
{
    // A layout that cannot be loaded is logged and leaves m_layout as default-constructed;
    // construction goes on.
    try {
        m_layout = StageLayoutConfig::load(m_prefs);
    } catch (const std::exception& e) {
        logLine("Error loading stage layout config: ", QString::fromUtf8(e.what()));
    }
    connect(&live, &LiveOutput::liveSlideChanged, this, &StageScreen::sendSlide);
}

SubWindow* StageScreen::window() const
{
    return m_window.data();
}

StageSlideUpdate StageScreen::slideUpdate() const
{
    StageSlideUpdate out;
    out.currentContent = m_live.currentContent();
    out.currentTitle = m_live.currentTitle();
    out.currentBody = m_live.currentBody();
    out.nextContent = m_live.nextContent();
    out.nextTitle = m_live.nextTitle();
    out.upcomingContent = m_live.upcomingContent();
    out.slideIndex = m_live.slideIndex();
    out.totalSlides = m_live.totalSlides();
    return out;
}

StageTimerUpdate StageScreen::timerUpdate() const
{
    return StageTimerUpdate{m_timerTotal, m_timerRemaining, m_timerRunning};
}

// --- sending ---

void StageScreen::send(const QString& method, const Json& arg)
{
    // Time-outs and failures of stage messages are not reported: the next change sends again.
    if (m_window && m_open)
        m_window->call(method, arg, messageTimeoutMs, this);
}

void StageScreen::sendSlide()
{
    emit ndiFrameRequested();
    send(QStringLiteral("stage_update"), slideUpdate().toJson());
}

void StageScreen::sendTimerUpdate()
{
    send(QStringLiteral("timer_update"), timerUpdate().toJson());
    emit ndiFrameRequested();
}

// --- window ---

void StageScreen::open(Done done)
{
    const auto finish = [done] {
        if (done)
            done();
    };
    // A second open() of a running window just reports back. A window whose process has ended, but
    // whose exit is not handled yet, is forgotten and a new one is made.
    if (m_open && m_window) {
        if (m_window->isRunning())
            return finish();
        m_window = nullptr;
        m_open = false;
    }

    m_windows.refreshDisplays();
    qCDebug(lcStage).noquote() << "[ProjectorState] Set pending sub-window args: " + kStageLaunch;
    QString error;
    SubWindow* window = m_windows.createWindow(kStageLaunch, this, &error);
    if (!window) {
        logLine("Error creating stage window: ", error);
        return finish();
    }
    QPointer<SubWindow> guard(window);
    // The child's exit is how a window the user closed (or a crash) is noticed.
    connect(window, &SubWindow::exited, this, [this, guard] { onWindowExited(guard.data()); });
    connect(window, &SubWindow::event, this, [this, guard](const QString& name, const Json& data) {
        if (guard && guard.data() == m_window.data())
            emit windowEvent(name, data);
    });
    // Recorded before the child is ready, so close() can reach a window that is still starting and
    // the ready callback can tell that it was closed or replaced.
    m_window = window;
    m_open = true;
    emit changed();

    m_windows.whenReady(window, this, [this, guard, done] {
        if (!guard || m_window != guard.data() || !m_open) {
            if (!guard || !guard->isRunning())
                logLine("Error creating stage window: ", QStringLiteral("the window ended"));
            emit changed();
            if (done)
                done();
            return;
        }
        send(QStringLiteral("stage_update"), slideUpdate().toJson());
        send(QStringLiteral("stage_layout"), StageLayoutUpdate::of(m_layout).toJson());
        place([this, done] {
            emit changed();
            if (done)
                done();
        });
    });
}

void StageScreen::close(Done done)
{
    // m_window and m_open keep their values until the close_window callback, where finish clears
    // them and closes the sub-window object. Without a window, changed() and done still follow.
    QPointer<SubWindow> window = m_window;
    auto finish = [this, window, done] {
        if (!window || m_window == window.data()) {
            m_window = nullptr;
            m_open = false;
        }
        if (window)
            window->close();
        emit changed();
        if (done)
            done();
    };
    if (!window)
        return finish();
    window->call(QStringLiteral("close_window"), Json(), OutputWindows::closeWindowTimeoutMs, this,
                 [finish](const SubWindowReply&) { finish(); });
}

void StageScreen::setDisplay(int displayIndex)
{
    m_displayIndex = displayIndex;
    emit changed();
    if (m_window && m_open)
        place({});
}

void StageScreen::place(Done done)
{
    if (!m_window || !m_open) {
        if (done)
            done();
        return;
    }
    m_windows.placeWindow(m_window.data(), m_displayIndex, {}, "Error moving stage to display: ", this,
                          std::move(done));
}

void StageScreen::onWindowExited(SubWindow* window)
{
    // The guard is null when the object is already gone. After close() the window is no longer
    // m_window, so it is deleted here without another changed(). deleteLater() is needed because
    // this runs inside the window's own signal.
    if (!window)
        return;
    const bool ours = m_window == window;
    if (ours) {
        m_window = nullptr;
        m_open = false;
    }
    window->deleteLater();
    if (ours)
        emit changed();
}

// --- count-down ---

void StageScreen::setTimerDuration(int seconds)
{
    m_timerTotal = seconds;
    m_timerRemaining = seconds;
    // A running count gets a new base; with the old one, the next tick would compute the remaining
    // time from the earlier duration.
    if (m_timerRunning)
        armTicks();
    emit changed();
    emit timerChanged();
    sendTimerUpdate();
}

void StageScreen::startTimer()
{
    if (m_timerRunning)
        return;
    m_timerRunning = true;
    armTicks();
    emit changed();
    emit timerChanged();
    sendTimerUpdate();
}

void StageScreen::armTicks()
{
    // The new generation makes a tick still pending from an earlier start do nothing, so two
    // chains of ticks do not count side by side.
    ++m_tickGeneration;
    m_ticking = true;
    m_tickBaseMs = m_clock.nowMs();
    m_tickBaseRemaining = m_timerRemaining;
    m_ticksDone = 0;
    scheduleTick();
}

void StageScreen::scheduleTick()
{
    // Due times are counted from the base, so delays do not add up: with base 10000, an interval
    // of 1000 and 2 ticks done, the next is due at 13000, and at 12040 the wait is 960.
    const long long due = m_tickBaseMs + (m_ticksDone + 1) * m_timerIntervalMs;
    const int wait = int(std::max<long long>(0, due - m_clock.nowMs()));
    m_clock.singleShot(wait, this, [this, generation = m_tickGeneration] {
        if (generation == m_tickGeneration)
            tickTimer();
    });
}

void StageScreen::tickTimer()
{
    // 0 shows for one tick before the count-down stops.
    if (m_timerRemaining <= 0) {
        stopTimer();
        return;
    }
    // A tick that ran late (a busy UI thread) catches up with the clock instead of falling behind.
    const long long elapsedTicks = (m_clock.nowMs() - m_tickBaseMs) / std::max(1, m_timerIntervalMs);
    // Take an interval of 1000, 10 at the base and 3 ticks done. A tick running 5200 ms after the
    // base counts as the fifth and leaves 5. One that fires slightly early, at 3995 ms, still
    // counts as the fourth, so the count moves on.
    m_ticksDone = std::max(m_ticksDone + 1, elapsedTicks);
    m_timerRemaining = int(std::max<long long>(0, m_tickBaseRemaining - m_ticksDone));
    emit changed();
    emit timerChanged();
    sendTimerUpdate();
    scheduleTick();
}

void StageScreen::stopTimer()
{
    // m_timerRemaining is kept, so startTimer() goes on from there. The part of an interval
    // already run is not kept: the next count waits a full one.
    m_timerRunning = false;
    m_ticking = false;
    ++m_tickGeneration;
    emit changed();
    emit timerChanged();
    sendTimerUpdate();
}

void StageScreen::resetTimer()
{
    // Stopping first outdates the pending tick, which would otherwise overwrite the restored time.
    stopTimer();
    m_timerRemaining = m_timerTotal;
    emit changed();
    emit timerChanged();
    sendTimerUpdate();
}

// --- message and layout ---

void StageScreen::sendMessage(const QString& text)
{
    m_message = text;
    emit changed();
    send(QStringLiteral("stage_message"), StageMessageText{text}.toJson());
    emit ndiFrameRequested();
}

void StageScreen::saveLayout(const StageLayoutConfig& layout, Done done)
{
    // Taken over before saving: when the save fails, the layout still applies to this run and goes
    // to the window.
    m_layout = layout;
    emit changed();
    try {
        m_layout.save(m_prefs);
    } catch (const std::exception& e) {
        logLine("Error saving stage layout config: ", QString::fromUtf8(e.what()));
    }
    send(QStringLiteral("stage_layout"), StageLayoutUpdate::of(m_layout).toJson());
    if (done)
        done();
}

} // namespace orbek
