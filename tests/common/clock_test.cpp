/*
 * Checks single-shot timers of the system clock and of the fake clock that other tests can advance
 * by hand. Both tie a callback to a context object and must skip it once that object is destroyed.
 */
#include "common/clock.h"

#include "support/fake_clock.h"
#include "support/wait_until.h"

#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

using namespace orbek;

TEST(Clock, TheSystemClockCallsBackOnTheEventLoopUnlessTheContextIsGone)
{
    QObject alive;
    auto gone = std::make_unique<QObject>();
    bool ranAlive = false;
    bool ranGone = false;
    Clock::system().singleShot(10, &alive, [&] { ranAlive = true; });
    // Due before the 10 ms timer, so by the time `ranAlive` turns true this callback would have
    // had its chance to run.
    Clock::system().singleShot(0, gone.get(), [&] { ranGone = true; });
    gone.reset();
    // Nothing may run inside singleShot itself, only once the event loop turns.
    EXPECT_FALSE(ranAlive);
    EXPECT_TRUE(test::waitUntil([&] { return ranAlive; }));
    EXPECT_FALSE(ranGone);
}

TEST(FakeClock, RunsWhatFallsDueEarliestFirstAndSkipsGoneContexts)
{
    test::FakeClock clock;
    QObject alive;
    auto gone = std::make_unique<QObject>();
    QStringList ran;
    clock.singleShot(30, &alive, [&] { ran << "b"; });
    clock.singleShot(10, &alive, [&] {
        ran << "a";
        clock.singleShot(5, &alive, [&] { ran << "a+5"; }); // made while advancing, due within the same step
    });
    clock.singleShot(30, &alive, [&] { ran << "c"; }); // same time as "b": in the order made
    clock.singleShot(20, gone.get(), [&] { ran << "gone"; });
    clock.singleShot(31, &alive, [&] { ran << "later"; });
    gone.reset();
    // Five timers were made; the one whose context is gone no longer counts.
    EXPECT_EQ(clock.pending(), 4);

    clock.advance(9);
    EXPECT_TRUE(ran.isEmpty());
    // Moves from 9 to 30 ms: "a" runs at 10 and makes a timer due at 15, which must still run
    // before the two due at 30.
    clock.advance(21);
    EXPECT_EQ(ran, (QStringList{"a", "a+5", "b", "c"}));
    EXPECT_EQ(clock.elapsedMs(), 30);
    EXPECT_EQ(clock.pending(), 1);
    clock.advance(1);
    EXPECT_EQ(ran.last(), "later");
    EXPECT_EQ(clock.pending(), 0);
}
