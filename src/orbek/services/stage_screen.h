#pragma once

#include "common/json_read.h"
#include "orbek/models/stage_layout_config.h"
#include "orbek/models/stage_message.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace orbek {

class Clock;
class LiveOutput;
class OutputWindows;
class Prefs;
class SubWindow;

// The stage display: its window, the display it goes to, the message to the people on stage, the
// count-down and the layout. The window follows the live slide (stage_update) and gets the
// message, the count-down and the layout as they change. Every change emits changed(); a change
// the stage NDI feed shows also emits ndiFrameRequested(), whether or not the window is open.
class StageScreen : public QObject
{
    Q_OBJECT
public:
    static constexpr int messageTimeoutMs = 2000;
    static constexpr int defaultTimerIntervalMs = 1000;

    using Done = std::function<void()>;

    // Loads the stage layout from prefs; the window is made and placed by windows. The count-down
    // runs on clock (the system's when none is given).
    StageScreen(Prefs& prefs, const LiveOutput& live, OutputWindows& windows, QObject* parent = nullptr,
                Clock* clock = nullptr);

    void setTimerIntervalMs(int ms) { m_timerIntervalMs = ms; }

    SubWindow* window() const;
    bool isOpen() const { return m_open; }
    int displayIndex() const { return m_displayIndex; }
    const QString& message() const { return m_message; }
    int timerTotal() const { return m_timerTotal; }
    int timerRemaining() const { return m_timerRemaining; }
    bool timerRunning() const { return m_timerRunning; }
    // The count-down's ticks are scheduled (it runs).
    bool hasTimer() const { return m_ticking; }
    const StageLayoutConfig& layout() const { return m_layout; }

    // The messages to the window, from the fields at the moment of the call.
    StageSlideUpdate slideUpdate() const;
    StageTimerUpdate timerUpdate() const;

    // Opens the window with the live slide and the layout; message and count-down follow with
    // their next change.
    void open(Done done = {});
    void close(Done done = {});
    void setDisplay(int displayIndex);

    void setTimerDuration(int seconds);
    void startTimer();
    void stopTimer();
    void resetTimer();

    void sendMessage(const QString& text);

    void saveLayout(const StageLayoutConfig& layout, Done done = {});

signals:
    void changed();
    // The count-down changed (also every tick).
    void timerChanged();
    // An unsolicited message of the stage window.
    void windowEvent(const QString& name, const Json& data);
    void ndiFrameRequested();

private:
    void send(const QString& method, const Json& arg);
    void sendSlide();
    void sendTimerUpdate();
    void place(Done done);
    void armTicks();
    void scheduleTick();
    void tickTimer();
    void onWindowExited(SubWindow* window);

    Prefs& m_prefs;
    const LiveOutput& m_live;
    OutputWindows& m_windows;
    Clock& m_clock;
    int m_timerIntervalMs = defaultTimerIntervalMs;

    QPointer<SubWindow> m_window;
    bool m_open = false;
    int m_displayIndex = -1;
    QString m_message;
    int m_timerTotal = 0;
    int m_timerRemaining = 0;
    bool m_timerRunning = false;
    // Ticks fall on whole intervals from the moment the count started, so the count follows the
    // clock however late a tick runs; a new generation drops the ticks still pending.
    bool m_ticking = false;
    quint64 m_tickGeneration = 0;
    long long m_tickBaseMs = 0;
    int m_tickBaseRemaining = 0;
    long long m_ticksDone = 0;
    StageLayoutConfig m_layout;
};

} // namespace orbek
