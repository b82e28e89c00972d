/*
 * Tests the stage screen against a fake window, two described displays and clocks driven by hand:
 * what it sends and when, how its count-down keeps time, and how a saved layout carries over to
 * the next stage. The fixture wires preferences, live output, window management and the stage
 * together. The stage's signals go into a shared log and the fake window records its calls, so a
 * test can compare both. Opening sends messages of its own, which is why several tests clear these
 * records after open().
 */
#include "orbek/services/stage_screen.h"

#include "common/clock.h"
#include "common/prefs.h"
#include "orbek/models/window_bounds.h"
#include "orbek/services/fake_sub_window.h"
#include "orbek/services/live_output.h"
#include "orbek/services/output_windows.h"
#include "support/fake_clock.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace orbek;
using test::FakeWindow;

namespace {

// A clock whose calls run late: each by a pseudo-random 0–40 ms, and one chosen call by a long
// stall, as on a busy UI thread.
class LateClock : public Clock
{
public:
    // Only queues the call; it runs from runUntil(). A negative delay counts as 0, and the context
    // object is ignored.
    void singleShot(int ms, const QObject*, std::function<void()> fn) override
    {
        m_calls.push_back({m_now + std::max(ms, 0), std::move(fn)});
    }
    long long nowMs() const override { return m_now; }

    // Runs the queued calls, earliest due time first, with the clock set to the moment each one
    // runs. A call may queue another, which joins the same loop, so a ticking timer goes on until
    // the given time. Callers pass rising times.
    void runUntil(long long until)
    {
        while (!m_calls.empty()) {
            auto next = std::min_element(m_calls.begin(), m_calls.end(),
                                         [](const Call& a, const Call& b) { return a.due < b.due; });
            m_seed = m_seed * 1103515245u + 12345u;
            const long long late = ++m_made == stallAt ? stallMs : (m_seed >> 16) % 41;
            if (next->due + late > until)
                break;
            // The call is moved out and erased before it runs, because it may queue a new one, and
            // growing the vector would invalidate the iterator.
            Call call = std::move(*next);
            m_calls.erase(next);
            // Time never runs backwards within the loop: if one call ran at 1040, another that
            // would have run at 1015 also sees 1040.
            m_now = std::max(m_now, call.due + late);
            call.fn();
        }
        m_now = until;
    }

    int stallAt = -1;
    int stallMs = 0;

private:
    struct Call
    {
        long long due;
        std::function<void()> fn;
    };
    long long m_now = 0;
    unsigned m_seed = 7;
    int m_made = 0;
    std::vector<Call> m_calls;
};

class StageScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
        windows = std::make_unique<OutputWindows>(*prefs, live);
        windows->setWindowFactory([this](const QString& launch, QString*) {
            ++made;
            return new FakeWindow(launch, nullptr);
        });
        // The stage window is expected on the second display, whose position and size the opening
        // test finds again in "move_to_display".
        windows->setDisplayProvider([] {
            return QList<DisplayDescription>{{"P", QSize(1920, 1080), QPoint(0, 0), true},
                                             {"S", QSize(1280, 720), QPoint(1920, 0), false}};
        });
        stage = makeStage();
    }

    // Each stage made here writes to the same log, one word per signal, so the order of signals of
    // different kinds can be checked.
    std::unique_ptr<StageScreen> makeStage(Clock* clock = nullptr)
    {
        auto s = std::make_unique<StageScreen>(*prefs, live, *windows, nullptr, clock);
        QObject::connect(s.get(), &StageScreen::changed, [this] { log << "changed"; });
        QObject::connect(s.get(), &StageScreen::timerChanged, [this] { log << "timer"; });
        QObject::connect(s.get(), &StageScreen::ndiFrameRequested, [this] { log << "ndi"; });
        return s;
    }

    // Opening reports back through a callback, so the event loop has to run until it comes. The
    // cast holds because the factory makes nothing but FakeWindow.
    FakeWindow* open()
    {
        bool done = false;
        stage->open([&] { done = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
        return static_cast<FakeWindow*>(stage->window());
    }

    // Members are destroyed from the bottom up, so the stage goes before the windows, the live
    // output and the preferences it was given by reference.
    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs;
    LiveOutput live;
    std::unique_ptr<OutputWindows> windows;
    std::unique_ptr<StageScreen> stage;
    QStringList log;
    int made = 0;
};

} // namespace

TEST_F(StageScreenTest, OpensWithTheLiveSlideAndLayoutThenFollowsTheLiveSlideOnly)
{
    live.showSlide("Grace", {}, "Amazing grace", "Hymn 1", "song",
                   {.nextContent = "How sweet", .nextTitle = "Hymn 1", .slideIndex = 2, .totalSlides = 5});
    FakeWindow* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(stage->isOpen());
    // Message and count-down wait for their next change.
    EXPECT_EQ(w->methods(), (QStringList{"stage_update", "stage_layout", "move_to_display"}));
    const StageSlideUpdate slide = StageSlideUpdate::fromJson(w->calls[0].arg);
    EXPECT_EQ(slide, stage->slideUpdate());
    EXPECT_EQ(slide.currentBody, "Amazing grace");
    EXPECT_EQ(slide.slideIndex, 2);
    EXPECT_EQ(StageLayoutUpdate::fromJson(w->calls[1].arg), StageLayoutUpdate::of(stage->layout()));
    EXPECT_EQ(WindowBounds::fromJson(w->calls[2].arg), (WindowBounds{1920, 0, 1280, 720}));

    w->calls.clear();
    log.clear();
    // Background and video do not belong to what the stage shows of a slide, so neither a window
    // call nor a signal may follow.
    live.setBackground("white", "");
    live.pauseVideo();
    EXPECT_TRUE(w->calls.empty());
    EXPECT_TRUE(log.isEmpty());
    live.clearSlide();
    EXPECT_EQ(log, QStringList{"ndi"});
    ASSERT_EQ(w->methods(), QStringList{"stage_update"});
    EXPECT_EQ(StageSlideUpdate::fromJson(w->calls[0].arg).currentContent, "");
    EXPECT_EQ(w->calls[0].timeoutMs, StageScreen::messageTimeoutMs);

    // The user closes it: noticed, and opening makes a new one.
    w->end();
    EXPECT_FALSE(stage->isOpen());
    EXPECT_EQ(stage->window(), nullptr);
    EXPECT_NE(open(), nullptr);
    EXPECT_EQ(made, 2);
}

TEST_F(StageScreenTest, CountDownAndMessageGoToTheWindowAndTheStageFeed)
{
    // With the window closed only the stage feed hears of them.
    stage->sendMessage("Before the service");
    stage->setTimerDuration(90);
    // The message accounts for the first "changed" and "ndi", the new duration for the other
    // three.
    EXPECT_EQ(log, (QStringList{"changed", "ndi", "changed", "timer", "ndi"}));

    test::FakeClock clock;
    stage = makeStage(&clock);
    FakeWindow* w = open();
    w->calls.clear();
    log.clear();
    stage->setTimerDuration(2);
    stage->startTimer();
    EXPECT_TRUE(stage->hasTimer());
    // The ticks at 1000 and 2000 ms bring the count to 1 and 0. The 0 stays for a full second, so
    // the timer still runs at 2999 ms and ends at 3000.
    clock.advance(2999);
    EXPECT_TRUE(stage->timerRunning());
    clock.advance(1);
    EXPECT_FALSE(stage->timerRunning());
    EXPECT_FALSE(stage->hasTimer());
    QList<StageTimerUpdate> sent;
    for (const auto& c : w->calls) {
        ASSERT_EQ(c.method, "timer_update");
        sent << StageTimerUpdate::fromJson(c.arg);
    }
    // Set, started, two ticks, 0 shown for one tick, then stopped.
    const QList<StageTimerUpdate> expected{{2, 2, false}, {2, 2, true}, {2, 1, true}, {2, 0, true}, {2, 0, false}};
    EXPECT_EQ(sent, expected);
    // Each update the window got goes with one timer signal and one frame request, so the two
    // outputs stay in step.
    EXPECT_EQ(log.count("timer"), expected.size());
    EXPECT_EQ(log.count("ndi"), expected.size());

    w->calls.clear();
    stage->resetTimer();
    EXPECT_EQ(stage->timerRemaining(), 2);
    EXPECT_EQ(StageTimerUpdate::fromJson(w->calls.back().arg), (StageTimerUpdate{2, 2, false}));

    w->calls.clear();
    stage->sendMessage("Two minutes");
    stage->sendMessage(QString());
    ASSERT_EQ(w->methods(), (QStringList{"stage_message", "stage_message"}));
    EXPECT_EQ(StageMessageText::fromJson(w->calls[0].arg).text, "Two minutes");
    // An empty message is sent like any other, since the window would otherwise keep showing the
    // last one.
    EXPECT_EQ(w->calls[1].arg, Json(""));
    EXPECT_EQ(stage->message(), "");
}

TEST_F(StageScreenTest, TheCountDownFollowsTheClockHoweverLateItsTicksRun)
{
    LateClock clock;
    clock.stallAt = 100; // one tick held up 5 s by a busy UI thread
    clock.stallMs = 5000;
    stage = makeStage(&clock);
    stage->setTimerDuration(2 * 3600);
    stage->startTimer();

    clock.runUntil(99'500);
    EXPECT_EQ(stage->timerRemaining(), 7200 - 99);
    clock.runUntil(104'100); // the stalled tick counts the five seconds it missed
    EXPECT_EQ(stage->timerRemaining(), 7200 - 104);
    // The extra 50 ms leave room for a tick up to 40 ms late. If each tick just took off one
    // second and set the next, delays of 20 ms on average would leave the count about 70 s behind
    // after an hour.
    clock.runUntil(3600'000 + 50);
    EXPECT_EQ(stage->timerRemaining(), 3600);

    // A new length while running counts from the moment it is set.
    stage->setTimerDuration(10);
    // Three full seconds have passed since the new length was set, plus 45 ms for a late tick, so
    // 10 - 3 = 7 remain.
    clock.runUntil(3600'050 + 3'045);
    EXPECT_EQ(stage->timerRemaining(), 7);
    stage->stopTimer();
    // Stopping keeps the remaining time, and a tick still queued must not lower it.
    clock.runUntil(3700'000);
    EXPECT_EQ(stage->timerRemaining(), 7);
}

TEST_F(StageScreenTest, ASavedLayoutIsSentAndLoadedByTheNextStage)
{
    FakeWindow* w = open();
    w->calls.clear();
    StageLayoutConfig layout;
    layout.blocks[0].enabled = false;
    layout.use24Hour = false;
    bool done = false;
    stage->saveLayout(layout, [&] { done = true; });
    // The callback has already run when saveLayout() returns here, so nothing is waited for.
    EXPECT_TRUE(done);
    ASSERT_EQ(w->methods(), QStringList{"stage_layout"});
    EXPECT_EQ(StageLayoutUpdate::fromJson(w->calls[0].arg), StageLayoutUpdate::of(layout));
    // A second stage on the same preferences reads the layout back, which shows that it was stored
    // and not just kept in memory.
    EXPECT_EQ(makeStage()->layout(), layout);
}
