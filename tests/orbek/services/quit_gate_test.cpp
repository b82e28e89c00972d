/*
 * Checks that a quit waits for saving to finish: whenSaved asks for a flush, then holds its
 * callbacks while UiState has tabs marked as saving. The tests drive this by marking tabs saving
 * and done.
 */
#include "orbek/services/quit_gate.h"

#include "orbek/services/ui_state.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbek;

TEST(QuitGate, QuitsAtOnceWhenNothingIsSaving)
{
    UiState ui;
    QuitGate gate(ui);
    QSignalSpy flushes(&gate, &QuitGate::flushRequested);
    int quits = 0;
    gate.whenSaved([&] { ++quits; });
    EXPECT_EQ(flushes.count(), 1);
    EXPECT_EQ(quits, 0) << "the flush gets its turn first";
    EXPECT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 1000));
    EXPECT_FALSE(gate.isWaiting());
}

TEST(QuitGate, WaitsForRunningSavesAndForSavesTheFlushStarts)
{
    UiState ui;
    QuitGate gate(ui);
    ui.markTabSaving("present_/docs/a.zps");
    // A debounced auto-save starts when asked to flush.
    QObject::connect(&gate, &QuitGate::flushRequested, [&] { ui.markTabSaving("present_/docs/b.zps"); });
    int quits = 0;
    gate.whenSaved([&] { ++quits; });
    gate.whenSaved([&] { ++quits; }); // a second close while waiting
    QTest::qWait(100);
    EXPECT_EQ(quits, 0);

    ui.markTabDone("present_/docs/a.zps");
    QTest::qWait(50);
    EXPECT_EQ(quits, 0);
    ui.markTabDone("present_/docs/b.zps");
    // There is no wait here: marking the last tab done runs both held callbacks before markTabDone
    // returns.
    EXPECT_EQ(quits, 2);
    EXPECT_FALSE(gate.isWaiting());
}
