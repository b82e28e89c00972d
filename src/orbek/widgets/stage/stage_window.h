#pragma once

#include "common/json_read.h"
#include "orbek/render/stage_painter.h"

#include <QTimer>

#include <initializer_list>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace orbek {

// The stage display's window: the panels of the stage layout, a clock read from this machine and
// whatever the main window last sent. It stores nothing; every change arrives as a message.
class StageWindow : public QWidget
{
    Q_OBJECT
public:
    // Receives the answer to one message: "ok", or null for a method the window does not know or
    // an argument it could not read.
    using Answer = std::function<void(const Json& result)>;

    static constexpr int kLeaveFullscreenWaitMs = 200;
    static constexpr int kSettleWaitMs = 300;
    static constexpr int kMessageFrameMs = 300;

    explicit StageWindow(QWidget* parent = nullptr);
    ~StageWindow() override;

    // One message of the main window. answer runs exactly once: at once, or for move_to_display
    // after the move has finished. An argument that can't be read leaves the window as it was.
    void handleMessage(const QString& method, const Json& arg, const Answer& answer);

    const StageViewState& viewState() const { return m_state; }
    bool isFullscreenFlag() const { return m_isFullscreen; }
    bool isHovering() const { return m_isHovering; }
    // Where the full-screen button sits while the pointer is over the window.
    QRect fullscreenButtonRect() const;

    // Flips between full screen and a normal window (the button and Escape).
    void toggleFullscreen();

signals:
    // The shown state changed (a message was applied or the clock ticked).
    void viewStateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyStageUpdate(const Json& arg);
    void applyTimerUpdate(const Json& arg);
    void applyStageMessage(const Json& arg);
    void applyStageLayout(const Json& arg);
    void moveToDisplay(const Json& arg, const Answer& answer);
    void closeWindow();
    void tickClock();
    void scheduleClockTick();
    void changed();
    // Only the panels of these types show something new: only their area is painted again.
    void changed(std::initializer_list<StageBlockType> types);

    StageViewState m_state;
    StagePainter m_painter;
    QTimer m_clockTimer;
    // Idle work after a frame: the next slide's text is drawn ahead, so Next paints a finished picture.
    QTimer m_prepareNext;
    QVariantAnimation* m_messageFrame;
    bool m_isFullscreen = false;
    bool m_isHovering = false;
    bool m_closed = false;
    bool m_focusRequested = false;
    // A newer move_to_display supersedes one still waiting, so the last display asked for wins.
    quint64 m_moveGeneration = 0;
};

} // namespace orbek
