/*
 * Calls a TabKeyHandler directly with a key, its modifiers and a repeat flag, then reads the
 * effect from the UiState that the handler works on. The return value tells whether the key was
 * consumed, which is a separate matter from whether a tab changed. A fresh UiState already holds
 * one tab, so the counts are one higher than the number of tabs a test adds.
 */
#include "orbek/services/ui_state.h"
#include "orbek/widgets/tabs/tab_key_handler.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace orbek;

namespace {
TabData doc(const QString& path)
{
    return {TabData::presentId(path), "doc", TabType::presentation, path};
}
} // namespace

TEST(TabKeyHandler, CtrlWClosesTheFocusedTabUnlessItIsSaving)
{
    UiState state;
    QWidget scope;
    TabKeyHandler keys(state, &scope);
    state.addTab(doc("/d/a.zps"));

    // While the tab is marked as saving, the key is consumed but the tab stays, so the count
    // remains 2 until markTabDone.
    state.markTabSaving(doc("/d/a.zps").id);
    EXPECT_TRUE(keys.handleKey(Qt::Key_W, Qt::ControlModifier, false));
    EXPECT_EQ(state.tabs().size(), 2);
    state.markTabDone(doc("/d/a.zps").id);

    EXPECT_FALSE(keys.handleKey(Qt::Key_W, Qt::ControlModifier, true)); // repeats are not looked at
    EXPECT_FALSE(keys.handleKey(Qt::Key_W, Qt::NoModifier, false));
    EXPECT_EQ(state.tabs().size(), 2);

    EXPECT_TRUE(keys.handleKey(Qt::Key_W, Qt::ControlModifier, false));
    // With Shift held the shortcut still closes, taking the count from 1 to 0.
    EXPECT_TRUE(keys.handleKey(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier, false));
    EXPECT_TRUE(state.tabs().isEmpty());
    EXPECT_TRUE(keys.handleKey(Qt::Key_W, Qt::ControlModifier, false)); // nothing left, still consumed
    EXPECT_FALSE(keys.handleKey(Qt::Key_S, Qt::ControlModifier, false));
}

TEST(TabKeyHandler, CtrlEOpensTheSelectedServiceInTheEditor)
{
    UiState state;
    QWidget scope;
    TabKeyHandler keys(state, &scope);

    EXPECT_TRUE(keys.handleKey(Qt::Key_E, Qt::ControlModifier, false));
    EXPECT_EQ(state.tabs().size(), 1);

    // A .zpn selection consumes the key without opening an editor; the .zps selection below opens
    // one.
    state.selectService("/d/Sermon.zpn", "Sermon");
    EXPECT_TRUE(keys.handleKey(Qt::Key_E, Qt::ControlModifier, false));
    EXPECT_EQ(state.tabs().size(), 1);

    state.selectService("/d/Easter.zps", "Easter");
    EXPECT_TRUE(keys.handleKey(Qt::Key_E, Qt::ControlModifier, false));
    ASSERT_EQ(state.tabs().size(), 2);
    EXPECT_EQ(state.tabs().at(1).id, "edit_/d/Easter.zps");
    EXPECT_EQ(state.tabs().at(1).title, "Edit: Easter");
    EXPECT_EQ(state.tabs().at(1).type, TabType::programEditor);
    EXPECT_EQ(state.tabs().at(1).dataPath, "/d/Easter.zps");
}
