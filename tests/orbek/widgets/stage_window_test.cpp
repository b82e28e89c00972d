/*
 * Drives a stage window by messages and checks both the answer and the view state it leaves
 * behind, first inside the test process and then across a real process channel. In process, send()
 * hands a message over and returns what came back, while call() runs the event loop until a child
 * process replies. "ok" means a message was handled and a null Json that it failed or is unknown,
 * except that broken layouts and moves are also answered "ok" and simply change nothing. For the
 * channel tests the binary starts itself again with one disabled test selected, and environment
 * variables tell that child its role.
 */
#include "orbek/platform/sub_window_process.h"
#include "orbek/widgets/stage/stage_app.h"
#include "orbek/widgets/stage/stage_window.h"
#include "support/xvfb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace orbek;

namespace {

// Sends one message and returns its answer, which must come exactly once.
std::optional<Json> send(StageWindow& window, const char* method, const Json& arg = Json())
{
    // Empty means no answer came, which differs from an answer of null: comparing the result with
    // Json() therefore demands that the handler ran. The handler writes to these locals, so it
    // must have run before send() returns. Moves go through here only with unreadable bounds,
    // which are answered at once.
    std::optional<Json> result;
    int answers = 0;
    window.handleMessage(QString::fromLatin1(method), arg, [&](const Json& r) {
        result = r;
        ++answers;
    });
    // A move may answer after its waits, so its count is not checked here.
    if (method != std::string("move_to_display")) {
        EXPECT_EQ(answers, 1) << method;
    }
    return result;
}

// Gives the window a JSON value. A bare literal passed as the argument arrives as a JSON string
// instead, and the tests use both forms on purpose.
Json parsed(const char* text)
{
    return Json::parse(text);
}

const Json kOk = "ok";

// Keeps the order of the blocks, so a comparison checks the sequence as well as the types.
QStringList blockTypes(const StageViewState& state)
{
    QStringList out;
    for (const StageBlock& b : state.blocks)
        out << b.type;
    return out;
}

// A full update as the main window sends it.
constexpr const char* kUpdate = R"json({"currentContent":"Amazing grace, how sweet the sound",
 "currentTitle":"Amazing Grace","currentBody":"","nextContent":"That saved a wretch like me",
 "nextTitle":"Amazing Grace","slideIndex":2,"totalSlides":12})json";

} // namespace

TEST(StageWindow, StartsWithTheDefaultLayoutAndNothingToShow)
{
    StageWindow window;
    const StageViewState& s = window.viewState();
    EXPECT_EQ(s.blocks, StageLayoutConfig::defaultBlocks());
    EXPECT_TRUE(s.use24Hour);
    EXPECT_TRUE(s.currentContent.isEmpty() && s.nextContent.isEmpty() && s.stageMessage.isEmpty());
    EXPECT_EQ(StagePainter::timerText(s.timerTotal, s.timerRemaining, s.timerRunning), "--:--");
    EXPECT_EQ(StagePainter::slideCounterText(s.slideIndex, s.totalSlides), "- / -");
    // The state holds the time of an earlier reading, so two seconds of difference are allowed.
    EXPECT_LE(std::abs(s.now.secsTo(QTime::currentTime())), 2);
    EXPECT_FALSE(window.isFullscreenFlag());
}

TEST(StageWindow, AnswersOkToItsSixMethodsAndNothingToOthers)
{
    StageWindow window;
    EXPECT_EQ(send(window, "stage_update", parsed(kUpdate)), kOk);
    EXPECT_EQ(send(window, "stage_message", "Five minutes"), kOk);
    EXPECT_EQ(send(window, "timer_update", parsed(R"({"total":300,"remaining":300,"running":false})")), kOk);
    EXPECT_EQ(send(window, "stage_layout", R"({"blocks":[],"use24Hour":true})"), kOk);
    EXPECT_EQ(send(window, "close_window"), kOk);
    // These are not among the window's messages. toggle_fullscreen is refused even though the
    // class has a toggleFullscreen() method, because only message names count here.
    EXPECT_EQ(send(window, "update_slide", parsed(R"({"content":"x"})")), Json());
    EXPECT_EQ(send(window, "toggle_fullscreen"), Json());
    EXPECT_EQ(send(window, ""), Json());

    // The move answers only after its waits.
    std::optional<Json> moved;
    QElapsedTimer clock;
    clock.start();
    // Called directly and not through send(), because the handler runs later and needs variables
    // that are still alive then.
    window.handleMessage("move_to_display", parsed(R"({"x":0,"y":0,"w":800,"h":600})"),
                         [&](const Json& r) { moved = r; });
    EXPECT_FALSE(moved.has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return moved.has_value(); }, 5000));
    EXPECT_EQ(*moved, kOk);
    // The 20 ms of slack allow for a timer that fires slightly early.
    EXPECT_GE(clock.elapsed(), StageWindow::kSettleWaitMs - 20);
}

TEST(StageWindow, StageUpdateTakesTheSlidesAndKeepsTheCounterWhenItIsLeftOut)
{
    StageWindow window;
    ASSERT_EQ(send(window, "stage_update", parsed(kUpdate)), kOk);
    // A copy, so it must be taken again after the next message to show its effect.
    StageViewState s = window.viewState();
    EXPECT_EQ(s.currentContent, "Amazing grace, how sweet the sound");
    EXPECT_EQ(s.currentTitle, "Amazing Grace");
    EXPECT_EQ(s.currentSlideText(), "Amazing grace, how sweet the sound"); // empty body: the content
    EXPECT_EQ(s.nextContent, "That saved a wretch like me");
    // The index counts from zero: slideIndex 2 of 12 reads as "3 / 12".
    EXPECT_EQ(StagePainter::slideCounterText(s.slideIndex, s.totalSlides), "3 / 12");

    // Missing and null texts become empty; a missing index and total keep the counter.
    ASSERT_EQ(send(window, "stage_update", parsed(R"({"currentContent":"I once was lost","currentBody":"Body wins",
                                                     "currentTitle":null})")),
              kOk);
    s = window.viewState();
    EXPECT_EQ(s.currentSlideText(), "Body wins");
    EXPECT_TRUE(s.currentTitle.isEmpty());
    EXPECT_TRUE(s.nextContent.isEmpty());
    EXPECT_TRUE(s.nextTitle.isEmpty());
    EXPECT_EQ(StagePainter::slideCounterText(s.slideIndex, s.totalSlides), "3 / 12");

    // The payload may also come as JSON text.
    ASSERT_EQ(send(window, "stage_update", R"({"slideIndex":0,"totalSlides":5})"), kOk);
    EXPECT_EQ(StagePainter::slideCounterText(window.viewState().slideIndex, window.viewState().totalSlides), "1 / 5");
    // Only the total is sent, so the index stays 0 from the update before. A total of zero shows
    // dashes whatever the index is.
    ASSERT_EQ(send(window, "stage_update", parsed(R"({"totalSlides":0})")), kOk);
    EXPECT_EQ(StagePainter::slideCounterText(window.viewState().slideIndex, window.viewState().totalSlides), "- / -");
}

TEST(StageWindow, UnreadableUpdatesFailAndChangeNothing)
{
    StageWindow window;
    // Slides, timer and message are all given values of their own first, so a failed update that
    // resets or half applies something would show up.
    ASSERT_EQ(send(window, "stage_update", parsed(kUpdate)), kOk);
    ASSERT_EQ(send(window, "timer_update", parsed(R"({"total":60,"remaining":25,"running":true})")), kOk);
    ASSERT_EQ(send(window, "stage_message", "Wrap up"), kOk);
    // A copy to compare the whole state with. The loop below does not run the event loop itself,
    // so no timer tick comes between the message and the comparison.
    const StageViewState before = window.viewState();

    struct Case
    {
        const char* method;
        Json arg;
    };
    // Covers text that does not parse, JSON of the wrong shape and single values of the wrong
    // type. Types are strict: slideIndex 2.0 is refused although it is a whole number, and "3" is
    // not read as 3.
    const Case cases[] = {
        {"stage_update", "not json at all"},
        {"stage_update", parsed(R"(["currentContent","x"])")},
        {"stage_update", "[1,2]"},
        {"stage_update", Json()},
        // A good key next to a bad one: nothing is taken.
        {"stage_update", parsed(R"({"currentContent":"New words","slideIndex":"3"})")},
        {"stage_update", parsed(R"({"currentContent":42})")},
        {"stage_update", parsed(R"({"slideIndex":2.0})")},
        {"timer_update", "{\"total\":"},
        {"timer_update", parsed(R"({"total":60,"remaining":"25","running":true})")},
        {"timer_update", parsed(R"({"running":"yes"})")},
        {"timer_update", parsed("17")},
        {"stage_message", parsed("17")},
        {"stage_message", parsed(R"({"text":"hi"})")},
    };
    for (const Case& c : cases) {
        // Names the case in a failure, since the same two checks run for the whole table.
        SCOPED_TRACE(std::string(c.method) + " " + c.arg.dump());
        EXPECT_EQ(send(window, c.method, c.arg), Json());
        EXPECT_EQ(window.viewState(), before);
    }
}

TEST(StageWindow, TimerAndMessageUpdates)
{
    StageWindow window;
    ASSERT_EQ(send(window, "timer_update", parsed(R"({"total":60,"remaining":25,"running":true})")), kOk);
    EXPECT_EQ(window.viewState().timerTotal, 60);
    EXPECT_EQ(window.viewState().timerRemaining, 25);
    EXPECT_TRUE(window.viewState().timerRunning);
    // Missing keys read as zero and stopped.
    ASSERT_EQ(send(window, "timer_update", parsed(R"({"remaining":null})")), kOk);
    // Unlike the slide counter, the timer keeps nothing from the update before: 60, 25 and running
    // become 0, 0 and stopped.
    EXPECT_EQ(window.viewState().timerTotal, 0);
    EXPECT_EQ(window.viewState().timerRemaining, 0);
    EXPECT_FALSE(window.viewState().timerRunning);

    // Spaces are not trimmed away, so this counts as a message; null is what clears it below.
    ASSERT_EQ(send(window, "stage_message", "   "), kOk);
    EXPECT_TRUE(window.viewState().hasMessage());
    // The frame turns to the message look over the animation, and back when the message goes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.viewState().messageFrame == 1.0; }, 3000));
    ASSERT_EQ(send(window, "stage_message", Json()), kOk);
    EXPECT_FALSE(window.viewState().hasMessage());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.viewState().messageFrame == 0.0; }, 3000));
}

TEST(StageWindow, LayoutShowsExactlyTheBlocksSent)
{
    StageWindow window;
    ASSERT_EQ(send(window, "stage_layout",
                   R"({"blocks":[{"type":"clock","enabled":true,"x":0.0,"y":0.0,"w":1.0,"h":1.0,"fontSize":1.5,
                       "fontWeight":"bolder"}],"use24Hour":false})"),
              kOk);
    EXPECT_EQ(blockTypes(window.viewState()), QStringList{"clock"});
    EXPECT_EQ(window.viewState().blocks[0].fontSize, 1.5);
    EXPECT_FALSE(window.viewState().use24Hour);

    // A bare list is the block list with the 24-hour clock; unknown types are kept (and drawn as nothing).
    ASSERT_EQ(send(window, "stage_layout", R"([{"type":"timer"},{"type":"countdownBanner","x":1}])"), kOk);
    EXPECT_EQ(blockTypes(window.viewState()), (QStringList{"timer", "countdownBanner"}));
    EXPECT_TRUE(window.viewState().use24Hour);

    // An object without blocks shows nothing at all.
    ASSERT_EQ(send(window, "stage_layout", parsed(R"({"use24Hour":false})")), kOk);
    EXPECT_TRUE(window.viewState().blocks.isEmpty());
    EXPECT_FALSE(window.viewState().use24Hour);

    // The layout's own text form, as the main window writes it.
    StageLayoutConfig config;
    config.use24Hour = false;
    config.blocks[5].enabled = true;
    // The window parses the text that toJsonString() wrote, so equal blocks afterwards show that
    // the two sides agree on the format.
    ASSERT_EQ(send(window, "stage_layout", json::toStd(config.toJsonString())), kOk);
    EXPECT_EQ(window.viewState().blocks, config.blocks);
}

TEST(StageWindow, BrokenLayoutKeepsThePreviousOne)
{
    StageWindow window;
    // Two blocks and a 12-hour clock differ from the defaults, so falling back to the default
    // layout would be noticed as well as taking over a broken one.
    ASSERT_EQ(send(window, "stage_layout", R"({"blocks":[{"type":"clock"},{"type":"timer"}],"use24Hour":false})"), kOk);
    const StageViewState before = window.viewState();
    // Several cases start with a good clock block: one bad entry after it must reject the list as
    // a whole and not leave the clock alone on the stage.
    const char* broken[] = {
        R"({"blocks":[{"type":"clock"}],"use24Hour":false)", // cut off
        R"({"blocks":{"type":"clock"}})",
        R"({"blocks":[{"type":"clock"},"timer"]})",
        R"({"blocks":[{"type":"clock"},{"x":0.5}]})",
        R"({"blocks":[{"type":"clock","x":"0.5"}]})",
        R"({"blocks":[{"type":"clock","enabled":1}]})",
        R"({"blocks":[],"use24Hour":"yes"})",
        R"("clock")",
        "42",
        "null",
        "",
    };
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        // The answer does not tell a broken layout from a good one, so only the unchanged state
        // shows that it was refused.
        EXPECT_EQ(send(window, "stage_layout", text), kOk);
        EXPECT_EQ(window.viewState(), before);
    }
    // Null and a number as plain values this time, not as text to be parsed.
    EXPECT_EQ(send(window, "stage_layout", Json()), kOk);
    EXPECT_EQ(send(window, "stage_layout", 17), kOk);
    EXPECT_EQ(window.viewState(), before);
}

TEST(StageWindow, MoveToDisplayEndsFullScreenOnTheGivenBounds)
{
    StageWindow window;
    window.show();
    std::optional<Json> answer;
    window.handleMessage("move_to_display", parsed(R"({"x":40,"y":30,"w":640,"h":360})"),
                         [&](const Json& r) { answer = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    EXPECT_EQ(*answer, kOk);
    EXPECT_TRUE(window.isFullscreenFlag());
    EXPECT_TRUE(window.isFullScreen());
    // The bounds it was given are those it returns to from full screen.
    EXPECT_EQ(window.normalGeometry(), QRect(40, 30, 640, 360));

    // Already full screen: it leaves full screen first, then moves and ends full screen again.
    answer.reset();
    window.handleMessage("move_to_display", R"({"x":100,"y":50,"w":800,"h":450.4})",
                         [&](const Json& r) { answer = r; });
    // Full screen ends within the call itself; only the move and the return to full screen come
    // later.
    EXPECT_FALSE(window.isFullscreenFlag());
    // Halfway through the first wait the answer must still be pending, which shows that it is not
    // sent when full screen ends.
    QTest::qWait(StageWindow::kLeaveFullscreenWaitMs / 2);
    EXPECT_FALSE(answer.has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    EXPECT_TRUE(window.isFullscreenFlag());
    // The height of 450.4 was rounded to 450.
    EXPECT_EQ(window.normalGeometry(), QRect(100, 50, 800, 450));

    // Two moves in a row: both are answered, the last one wins.
    int answers = 0;
    // The second move is sent while the first is still waiting. Both handlers must run, yet the
    // first move's later steps must not bring its own bounds back.
    window.handleMessage("move_to_display", parsed(R"({"x":10,"y":10,"w":300,"h":200})"),
                         [&](const Json&) { ++answers; });
    window.handleMessage("move_to_display", parsed(R"({"x":20,"y":20,"w":500,"h":400})"),
                         [&](const Json&) { ++answers; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 2; }, 5000));
    // Waits a little longer after the second answer, so that a surplus one would still be counted.
    QTest::qWait(50);
    EXPECT_EQ(answers, 2);
    EXPECT_EQ(window.normalGeometry(), QRect(20, 20, 500, 400));
}

TEST(StageWindow, UnreadableMoveIsAnsweredAndLeavesTheWindow)
{
    StageWindow window;
    // A size that none of the bounds below ask for, so any resize would be seen.
    window.resize(640, 480);
    // In turn: a missing height, a number given as text, a width of zero, a number far beyond the
    // int range, a list instead of an object, and no JSON at all.
    const char* broken[] = {R"({"x":0,"y":0,"w":800})",
                            R"({"x":"0","y":0,"w":800,"h":600})",
                            R"({"x":0,"y":0,"w":0,"h":600})",
                            R"({"x":1e300,"y":0,"w":800,"h":600})",
                            "[0,0,800,600]",
                            "nonsense"};
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        EXPECT_EQ(send(window, "move_to_display", text), kOk); // answered at once
        EXPECT_FALSE(window.isFullscreenFlag());
        EXPECT_EQ(window.size(), QSize(640, 480));
    }
}

TEST(StageWindow, EscapeLeavesFullScreenOnly)
{
    StageWindow window;
    window.show();
    // In a normal window Escape must not switch full screen on.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isFullscreenFlag());

    window.toggleFullscreen();
    ASSERT_TRUE(window.isFullscreenFlag());
    // The last argument marks the event as an auto-repeat. A held key must not leave full screen,
    // only a fresh press as sent by keyClick() below.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(&window, &repeat);
    EXPECT_TRUE(window.isFullscreenFlag());
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isFullscreenFlag());
}

TEST(StageWindow, FullScreenButtonWhileThePointerIsInside)
{
    StageWindow window;
    window.resize(640, 360);
    window.show();
    // Taken after the resize, so that it fits the size the clicks are made in.
    const QPoint button = window.fullscreenButtonRect().center();
    // Without the pointer inside there is no button to press.
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, button);
    EXPECT_FALSE(window.isFullscreenFlag());

    // The enter event is made by hand, so the test does not depend on where the real pointer is.
    // Its positions are in window, scene and screen coordinates.
    QEnterEvent enter{QPointF(button), QPointF(button), QPointF(window.mapToGlobal(button))};
    QApplication::sendEvent(&window, &enter);
    ASSERT_TRUE(window.isHovering());
    const QImage shot = window.grab().toImage();
    // The button's dark square over the panel behind it.
    EXPECT_LT(qGray(shot.pixel(window.fullscreenButtonRect().topLeft() + QPoint(3, 3))), 0x10);
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, button);
    EXPECT_TRUE(window.isFullscreenFlag());
}

TEST(StageWindow, CloseHidesAndTheClockKeepsTicking)
{
    StageWindow window;
    window.show();
    ASSERT_EQ(send(window, "close_window"), kOk);
    EXPECT_FALSE(window.isVisible());
    // Read after the window was hidden, so the change awaited below can only come from a tick
    // while it is out of sight.
    const QTime first = window.viewState().now;
    QSignalSpy ticks(&window, &StageWindow::viewStateChanged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.viewState().now != first; }, 3000));
    EXPECT_GE(ticks.count(), 1);
}

TEST(StageWindow, DrawsWhatItWasSent)
{
    StageWindow window;
    window.resize(800, 450);
    ASSERT_EQ(send(window, "stage_layout", R"([{"type":"currentSlide","x":0,"y":0,"w":1,"h":1}])"), kOk);
    QImage empty = window.grab().toImage();
    ASSERT_EQ(send(window, "stage_update", parsed(kUpdate)), kOk);
    QImage shown = window.grab().toImage();
    // Counts nearly white pixels away from the edges. At 800 by 450 that is rows 60 to 429 and
    // columns 20 to 779. The empty slide must have none there, so those found later come from the
    // update.
    auto whitePixels = [](const QImage& image) {
        int n = 0;
        for (int y = 60; y < image.height() - 20; ++y)
            for (int x = 20; x < image.width() - 20; ++x)
                n += qGray(image.pixel(x, y)) > 240 ? 1 : 0;
        return n;
    };
    EXPECT_EQ(whitePixels(empty), 0);
    EXPECT_GT(whitePixels(shown), 1000);
}

// ---- The stage window's own process ----------------------------------------------------------
// The stage process is this test binary started again with only the entry below selected; its
// standard input and output are the channel, as for the real program.

namespace {

// Marks a process as the stage child. Without it the entry skips itself, so running the disabled
// tests by hand does not start a stage.
constexpr const char* kChildEnv = "ORBEK_STAGE_CHILD";
// Carries the path for the screenshot and marks the screenshot child at the same time: an empty
// value makes that entry skip.
constexpr const char* kGrabEnv = "ORBEK_STAGE_GRAB";

// The entries are named DISABLED_ to stay out of a normal run, so the child needs the first flag
// to run them at all and the filter to run just the one.
QStringList childArguments(const char* test)
{
    return {QStringLiteral("--gtest_also_run_disabled_tests"),
            QStringLiteral("--gtest_filter=StageAppChild.%1").arg(QLatin1String(test))};
}

// Keeps the reply of one call. The handler stores a pointer to this object, so it must neither
// move nor go away before the reply is in.
struct Call
{
    std::optional<SubWindowReply> reply;
    SubWindow::ReplyHandler handler()
    {
        return [this](const SubWindowReply& r) { reply = r; };
    }
};

SubWindowReply call(SubWindow& window, const char* method, const Json& arg = Json(), int timeoutMs = 5000)
{
    Call c;
    window.call(QString::fromLatin1(method), arg, timeoutMs, nullptr, c.handler());
    // Waits 5 seconds longer than the call's own limit, for example 10 seconds for the default of
    // 5, so that a timeout can still arrive as a reply and be returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.reply.has_value(); }, timeoutMs + 5000)) << method;
    return c.reply.value_or(SubWindowReply{});
}

std::unique_ptr<SubWindowProcess> startStage(QProcessEnvironment env)
{
    // The environment was passed by value, so the mark reaches the child and not the caller's
    // copy.
    env.insert(kChildEnv, "1");
    auto stage = std::make_unique<SubWindowProcess>();
    stage->setProgram(QCoreApplication::applicationFilePath());
    stage->setProcessEnvironment(env);
    EXPECT_TRUE(stage->startWithArguments(childArguments("DISABLED_Run")));
    // Also stops waiting when the child has ended, so a failed start is reported without sitting
    // out the 20 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stage->isReady() || !stage->isRunning(); }, 20000));
    // ASSERT_TRUE cannot be used in a function that returns a value, so the callers assert
    // isReady() again before they go on.
    EXPECT_TRUE(stage->isReady());
    return stage;
}

} // namespace

TEST(StageAppChild, DISABLED_Run)
{
    if (qEnvironmentVariable(kChildEnv) != QLatin1String("1"))
        GTEST_SKIP() << "only as a stage child";
    auto& app = static_cast<QApplication&>(*QCoreApplication::instance());
    // Returns only when the stage ends. Another result than 0 fails this test, and the parent can
    // see that in the exit code.
    EXPECT_EQ(StageApp::run(app, R"({"type":"stage"})"), 0);
}

TEST(StageAppChild, DISABLED_GrabScreen)
{
    const QString path = qEnvironmentVariable(kGrabEnv);
    if (path.isEmpty())
        GTEST_SKIP() << "only as a screenshot child";
    // Window 0 stands for the whole screen. This runs in a process of its own because an
    // application stays on the display it started with, and the parent's is not the virtual one.
    ASSERT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(path));
}

TEST(StageApp, AnswersOverItsChannelAndEndsWithIt)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child needs no display this way, so this test runs on any machine.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    auto stage = startStage(env);
    ASSERT_TRUE(stage->isReady());

    EXPECT_EQ(call(*stage, "stage_update", parsed(kUpdate)).result, kOk);
    EXPECT_EQ(call(*stage, "stage_layout", "{broken").result, kOk);
    EXPECT_EQ(call(*stage, "timer_update", parsed(R"({"total":"soon"})")).result, Json()); // failed, still there
    EXPECT_EQ(call(*stage, "blink").result, Json());
    EXPECT_EQ(call(*stage, "stage_message", "Hello").result, kOk);
    // A move is answered only after its waits, so it is sent without a time limit.
    const SubWindowReply moved =
        call(*stage, "move_to_display", parsed(R"({"x":0,"y":0,"w":1024,"h":768})"), SubWindow::noTimeout);
    EXPECT_EQ(moved.status, SubWindowReply::Status::answered);
    EXPECT_EQ(moved.result, kOk);
    EXPECT_EQ(call(*stage, "close_window", Json(), 1000).result, kOk);
    EXPECT_TRUE(stage->isRunning()) << "a closed stage window stays alive, hidden";

    // The main window going away ends the stage process cleanly.
    QSignalSpy exited(stage.get(), &SubWindow::exited);
    stage->close();
    ASSERT_TRUE(exited.count() > 0 || exited.wait(10000));
    EXPECT_FALSE(stage->crashed());
    EXPECT_EQ(stage->exitCode(), 0);
}

TEST(StageApp, MovesFullScreenOntoTheSecondDisplay)
{
    if (!test::Xvfb::available())
        GTEST_SKIP() << "Xvfb is not installed";
    // One wide X screen stands for two displays side by side: the window only has to go where it is
    // told, and Xvfb's Xinerama heads would all sit at 0,0.
    test::Xvfb xvfb({QStringLiteral("3200x1080x24")});
    ASSERT_TRUE(xvfb.start()) << xvfb.errorString().toStdString();
    auto stage = startStage(xvfb.environment());
    ASSERT_TRUE(stage->isReady());

    EXPECT_EQ(call(*stage, "stage_update", parsed(kUpdate)).result, kOk);
    EXPECT_EQ(call(*stage, "stage_message", "Wrap up").result, kOk);
    QElapsedTimer clock;
    clock.start();
    const SubWindowReply moved =
        call(*stage, "move_to_display", parsed(R"({"x":1920,"y":0,"w":1280,"h":720})"), SubWindow::noTimeout);
    EXPECT_EQ(moved.result, kOk);
    EXPECT_GE(clock.elapsed(), StageWindow::kSettleWaitMs - 20);
    QTest::qWait(300); // let the window paint

    QTemporaryDir dir;
    const QString shotPath = dir.filePath("screen.png");
    QProcess grab;
    QProcessEnvironment env = xvfb.environment();
    env.insert(kGrabEnv, shotPath);
    grab.setProcessEnvironment(env);
    // The screenshot child gets the same virtual screen as the stage child, through the
    // environment taken from xvfb.
    grab.start(QCoreApplication::applicationFilePath(), childArguments("DISABLED_GrabScreen"));
    ASSERT_TRUE(grab.waitForFinished(30000));
    ASSERT_EQ(grab.exitCode(), 0) << grab.readAllStandardError().toStdString();
    const QImage shot(shotPath);
    // The picture covers both displays, so a position on the second one is its window position
    // plus 1920.
    ASSERT_EQ(shot.size(), QSize(3200, 1080));

    auto isStageBackground = [](QRgb p) { return qRed(p) == 0x0A && qGreen(p) == 0x0A && qBlue(p) == 0x0A; };
    // The second display shows the stage: its background in the margin, the panels of the default
    // layout, the message's yellow frame at the bottom.
    EXPECT_TRUE(isStageBackground(shot.pixel(1920 + 4, 4)));
    // The window is 720 high on a screen of 1080, so its lower right corner is near (3200, 720)
    // and not at the bottom of the picture.
    EXPECT_TRUE(isStageBackground(shot.pixel(3200 - 4, 720 - 4)));
    const QRectF current = StagePainter::blockRect(StageLayoutConfig::defaultBlocks()[2], QSizeF(1280, 720));
    // Six pixels in from the panel's lower left corner. Both sides go through rgb(), which leaves
    // transparency out of the comparison.
    EXPECT_EQ(QColor(shot.pixel(1920 + qRound(current.left()) + 6, qRound(current.bottom()) - 6)).rgb(),
              QColor::fromRgba(StagePainter::kPanel).rgb());
    const QRectF message = StagePainter::blockRect(StageLayoutConfig::defaultBlocks()[4], QSizeF(1280, 720));
    // One pixel below the top edge, halfway along, where the frame's line runs.
    const QColor frame(shot.pixel(1920 + qRound(message.center().x()), qRound(message.top()) + 1));
    EXPECT_EQ(frame.rgb(), QColor::fromRgba(StagePainter::kMessageBorder).rgb());
    int white = 0;
    // Stays 12 pixels inside the panel at the sides and bottom and 40 at the top, so that the
    // count is taken from the inner area.
    for (int y = qRound(current.top()) + 40; y < qRound(current.bottom()) - 12; ++y)
        for (int x = 1920 + qRound(current.left()) + 12; x < 1920 + qRound(current.right()) - 12; ++x)
            white += qGray(shot.pixel(x, y)) > 240 ? 1 : 0;
    EXPECT_GT(white, 2000) << "the current slide's text";
    // The first display does not.
    EXPECT_FALSE(isStageBackground(shot.pixel(960, 540)));

    stage->close();
    QSignalSpy exited(stage.get(), &SubWindow::exited);
    // Here the spy is made after close(), so an exit that has already happened is caught by
    // isRunning() and a later one by the wait.
    EXPECT_TRUE(!stage->isRunning() || exited.wait(10000));
}
