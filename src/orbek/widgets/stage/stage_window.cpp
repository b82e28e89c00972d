/*
 * Turns messages that arrive as a method name with a JSON argument into one view state, which the
 * painter draws on each paint event. The apply methods parse their argument before they touch that
 * state, then call changed(), which emits viewStateChanged and asks for a repaint. The clock timer
 * and the message animation write to the same state and repaint through the same call. A move to
 * another display runs in timed steps, and a counter tells a waiting step whether a newer move has
 * replaced it.
 */
#include "orbek/widgets/stage/stage_window.h"

#include "common/log_categories.h"
#include "orbek/models/stage_message.h"
#include "orbek/models/window_bounds.h"

#include <QDebug>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace orbek {

namespace {

const Json kOk = "ok";

} // namespace

StageWindow::StageWindow(QWidget* parent) : QWidget(parent), m_messageFrame(new QVariantAnimation(this))
{
    setWindowTitle(QStringLiteral("Stage"));
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not clear the background under this attribute, so the paint code has to cover the
    // whole exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(1280, 720);

    m_state.now = QTime::currentTime();
    m_state.messageFrame = 0.0;

    m_messageFrame->setDuration(kMessageFrameMs);
    m_messageFrame->setStartValue(0.0);
    m_messageFrame->setEndValue(0.0);
    connect(m_messageFrame, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_state.messageFrame = value.toDouble();
        changed({StageBlockType::stageMessage});
    });

    // Each tick lands just after a whole second, so the shown seconds never skip or repeat.
    m_clockTimer.setSingleShot(true);
    m_clockTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_clockTimer, &QTimer::timeout, this, &StageWindow::tickClock);
    scheduleClockTick();

    // With a zero interval the work waits until control is back in the event loop. Each paint
    // restarts this single-shot timer, so several paints in a row lead to one preparation.
    m_prepareNext.setSingleShot(true);
    m_prepareNext.setInterval(0);
    connect(&m_prepareNext, &QTimer::timeout, this,
            [this] { m_painter.prepareNext(QSizeF(size()), m_state, devicePixelRatioF()); });
}

StageWindow::~StageWindow()
{
    m_clockTimer.stop();
}

void StageWindow::handleMessage(const QString& method, const Json& arg, const Answer& givenAnswer)
{
    // Calling an empty std::function throws, so a caller that wants no answer gets a function that
    // does nothing.
    const Answer answer = givenAnswer ? givenAnswer : Answer([](const Json&) {});
    if (method == QLatin1String("move_to_display")) {
        moveToDisplay(arg, answer);
        return;
    }
    if (method == QLatin1String("close_window")) {
        closeWindow();
        answer(kOk);
        return;
    }
    if (method == QLatin1String("stage_layout")) {
        // The main window keeps no record of a layout it could not show: the answer is "ok" anyway.
        try {
            applyStageLayout(arg);
        } catch (const std::exception& e) {
            qCWarning(lcStage).noquote() << "[Stage] Keeping the previous layout: " + QString::fromUtf8(e.what());
        }
        answer(kOk);
        return;
    }

    // The remaining methods share one call site, so a failed parse is logged and answered with
    // null in the same way for each of them.
    void (StageWindow::*apply)(const Json&) = nullptr;
    if (method == QLatin1String("stage_update"))
        apply = &StageWindow::applyStageUpdate;
    else if (method == QLatin1String("timer_update"))
        apply = &StageWindow::applyTimerUpdate;
    else if (method == QLatin1String("stage_message"))
        apply = &StageWindow::applyStageMessage;
    if (!apply) {
        answer(Json());
        return;
    }
    try {
        (this->*apply)(arg);
    } catch (const std::exception& e) {
        qCWarning(lcStage).noquote()
            << QStringLiteral("[Stage] Error handling %1: %2").arg(method, QString::fromUtf8(e.what()));
        answer(Json());
        return;
    }
    answer(kOk);
}

void StageWindow::applyStageUpdate(const Json& arg)
{
    // Read everything before changing anything, so a bad value leaves the window as it was.
    const StageSlideUpdate update = StageSlideUpdate::fromJson(arg);
    m_state.currentContent = update.currentContent;
    m_state.currentTitle = update.currentTitle;
    m_state.currentBody = update.currentBody;
    m_state.nextContent = update.nextContent;
    m_state.nextTitle = update.nextTitle;
    m_state.upcomingContent = update.upcomingContent;
    // The two counters are optional: a message without one keeps the earlier number, while the
    // texts above are overwritten each time.
    if (update.slideIndex)
        m_state.slideIndex = *update.slideIndex;
    if (update.totalSlides)
        m_state.totalSlides = *update.totalSlides;
    changed({StageBlockType::currentSlide, StageBlockType::nextSlide, StageBlockType::slideCounter,
             StageBlockType::serviceOrder});
}

void StageWindow::applyTimerUpdate(const Json& arg)
{
    const StageTimerUpdate update = StageTimerUpdate::fromJson(arg);
    m_state.timerTotal = update.total;
    m_state.timerRemaining = update.remaining;
    m_state.timerRunning = update.running;
    changed({StageBlockType::timer});
}

void StageWindow::applyStageMessage(const Json& arg)
{
    m_state.stageMessage = StageMessageText::fromJson(arg).text;

    // The frame turns to or from the message look; the contents switch at once.
    const double target = m_state.hasMessage() ? 1.0 : 0.0;
    // Starting from the present value lets a new message turn an animation that is still under
    // way: if the text is cleared while the frame stands at 0.4, it runs from 0.4 back to 0.
    // Replacing one text by another finds the frame at its target of 1 and starts nothing.
    const double from = m_state.messageFrame.value_or(0.0);
    m_messageFrame->stop();
    if (from != target) {
        m_messageFrame->setStartValue(from);
        m_messageFrame->setEndValue(target);
        m_messageFrame->start();
    }
    changed({StageBlockType::stageMessage});
}

void StageWindow::applyStageLayout(const Json& arg)
{
    // Only a layout read whole replaces the shown one, and exactly the blocks sent are shown.
    StageLayoutUpdate update = StageLayoutUpdate::fromJson(arg);
    m_state.blocks = std::move(update.blocks);
    m_state.use24Hour = update.use24Hour;
    // Old panels may have moved or gone, so the whole window is repainted; updating only the new
    // blocks' areas would leave the old ones on screen.
    changed();
}

void StageWindow::moveToDisplay(const Json& arg, const Answer& answer)
{
    QRect bounds;
    // Unreadable bounds end the request before the counter changes, so an earlier move that is
    // still waiting goes on undisturbed.
    try {
        const WindowBounds given = WindowBounds::fromJson(arg);
        bounds = QRect(given.x, given.y, given.w, given.h);
    } catch (const std::exception& e) {
        qCWarning(lcStage).noquote() << "[Stage] Error moving stage to display: " + QString::fromUtf8(e.what());
        answer(kOk);
        return;
    }

    // Each step keeps the number its move was given and compares it with the counter. If move 2
    // arrives while move 1 waits, move 1 finds 1 against 2, leaves the window alone and still
    // answers its caller.
    const quint64 generation = ++m_moveGeneration;
    auto place = [this, generation, bounds, answer] {
        if (generation != m_moveGeneration) {
            answer(kOk);
            return;
        }
        setGeometry(bounds);
        // The window stays at its new position for a while before it goes full screen, because
        // full screen takes the display the window is on.
        QTimer::singleShot(kSettleWaitMs, this, [this, generation, answer] {
            if (generation == m_moveGeneration) {
                m_isFullscreen = true;
                // A window the main window closed stays hidden; it only takes the state.
                if (!m_closed)
                    showFullScreen();
                update();
            }
            answer(kOk);
        });
    };
    // Full screen is left before the geometry is set, so the answer comes after about 200 + 300
    // ms, against 300 ms from a normal window. The flag drops at once, so a second move arriving
    // during the first wait places the window directly.
    if (m_isFullscreen) {
        m_isFullscreen = false;
        if (!m_closed)
            showNormal();
        QTimer::singleShot(kLeaveFullscreenWaitMs, this, place);
    } else {
        place();
    }
}

void StageWindow::closeWindow()
{
    // Nothing sets this flag back, so a later move changes geometry and state without showing the
    // window.
    m_closed = true;
    hide();
}

void StageWindow::toggleFullscreen()
{
    m_isFullscreen = !m_isFullscreen;
    if (m_isFullscreen)
        showFullScreen();
    else
        showNormal();
    update();
}

QRect StageWindow::fullscreenButtonRect() const
{
    return QRect(width() - 8 - 32, 8, 32, 32);
}

void StageWindow::tickClock()
{
    m_state.now = QTime::currentTime();
    scheduleClockTick();
    // A hidden window keeps its time current and still announces it, but skips working out which
    // panels to repaint.
    if (isVisible())
        changed({StageBlockType::clock});
    else
        emit viewStateChanged();
}

void StageWindow::scheduleClockTick()
{
    // At 350 ms into a second the wait is 1000 - 350 + 5 = 655 ms. Measuring afresh for each tick
    // keeps delays from adding up, and the extra 5 ms keep a slightly early timer from landing in
    // the old second.
    const int msIntoSecond = QTime::currentTime().msec();
    m_clockTimer.start(1000 - msIntoSecond + 5);
}

void StageWindow::changed()
{
    emit viewStateChanged();
    update();
}

void StageWindow::changed(std::initializer_list<StageBlockType> types)
{
    emit viewStateChanged();
    QRegion dirty;
    for (const StageBlock& block : m_state.blocks) {
        const auto type = block.knownType();
        // Blocks of an unknown type have no value to compare, so they are ruled out before the
        // type is read.
        if (!block.enabled || !type || std::find(types.begin(), types.end(), *type) == types.end())
            continue;
        const QRectF r = StagePainter::blockRect(block, QSizeF(size()));
        if (!r.isValid())
            continue;
        // Rounding outward takes in partly covered edge pixels: a panel from 10.4 to 20.6 marks 10
        // to 21.
        dirty += r.intersected(QRectF(rect())).toAlignedRect();
    }
    if (m_isHovering)
        dirty += fullscreenButtonRect();
    if (!dirty.isEmpty())
        update(dirty);
}

void StageWindow::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    m_painter.paint(p, QSizeF(size()), m_state, QRectF(event->rect()));
    m_prepareNext.start();
    if (!m_isHovering)
        return;
    const QRectF button = fullscreenButtonRect();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 138));
    p.drawRoundedRect(button, 6, 6);
    StagePainter::drawIcon(p, m_isFullscreen ? StageIcon::exitFullscreen : StageIcon::enterFullscreen,
                           QRectF(button.center() - QPointF(10, 10), QSizeF(20, 20)), QColor(255, 255, 255, 179));
}

void StageWindow::enterEvent(QEnterEvent* event)
{
    m_isHovering = true;
    update();
    QWidget::enterEvent(event);
}

void StageWindow::leaveEvent(QEvent* event)
{
    m_isHovering = false;
    update();
    QWidget::leaveEvent(event);
}

void StageWindow::mousePressEvent(QMouseEvent* event)
{
    if (m_isHovering && event->button() == Qt::LeftButton &&
        fullscreenButtonRect().contains(event->position().toPoint())) {
        toggleFullscreen();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void StageWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape leaves full screen but never enters it; in a normal window the key is accepted
    // without effect.
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        if (m_isFullscreen)
            toggleFullscreen();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void StageWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Focus is taken on the first show only, so later show events leave the keyboard where it is.
    if (m_focusRequested)
        return;
    m_focusRequested = true;
    // Once the first frame is up, take the keyboard so Escape reaches the window.
    QTimer::singleShot(0, this, [this] {
        activateWindow();
        setFocus(Qt::OtherFocusReason);
    });
}

} // namespace orbek
