/*
 * Drives UiState directly, without a window, and checks its tab list, focused index, save states
 * and service selection. Most tab tests start from ThreeTabs, which holds three documents and
 * counts the changed signal. The counts matter as much as the state: an operation that has no
 * effect must stay silent. Tabs are found by ids derived from their paths, so doc() can rebuild
 * the id of a tab from its title alone.
 */
#include "orbek/services/ui_state.h"

#include <gtest/gtest.h>

using namespace orbek;

namespace {

// The same name gives the same path and id, so a second call stands for the same tab.
TabData doc(const QString& name)
{
    const QString path = "/docs/" + name + ".zps";
    return {TabData::presentId(path), name, TabType::presentation, path};
}

// UiState with tabs A, B, C (welcome closed) and a counter of notifications.
struct ThreeTabs
{
    // Each added tab takes the focus, so a test starts with C focused at index 2. The counter is
    // connected last and starts at 0 after this setup.
    UiState state;
    int notifications = 0;
    ThreeTabs()
    {
        state.closeTab("welcome");
        state.addTab(doc("A"));
        state.addTab(doc("B"));
        state.addTab(doc("C"));
        QObject::connect(&state, &UiState::changed, [this] { ++notifications; });
    }
    QString focusedTitle() const { return state.focusedTab() ? state.focusedTab()->title : QString(); }
};

} // namespace

TEST(UiState, StartsWithTheWelcomeTabFocused)
{
    UiState state;
    ASSERT_EQ(state.tabs().size(), 1);
    EXPECT_EQ(state.tabs().first().id, "welcome");
    EXPECT_EQ(state.focusedIndex(), 0);
    EXPECT_EQ(state.serviceRevision(), 0);
    EXPECT_FALSE(state.selectedServicePath());
}

TEST(UiState, AddingAnOpenTabFocusesItAndKeepsItsRecord)
{
    ThreeTabs t;
    TabData again = doc("A");
    // The id is unchanged, so addTab finds the open tab. The new title is dropped, and the one
    // notification comes from the focus moving from C to A.
    again.title = "Renamed elsewhere";
    t.state.addTab(again);
    EXPECT_EQ(t.state.tabs().size(), 3);
    EXPECT_EQ(t.state.focusedIndex(), 0);
    EXPECT_EQ(t.state.tabs().first().title, "A");
    EXPECT_EQ(t.notifications, 1);
}

struct CloseCase
{
    int focused;
    const char* closed;
    const char* expectFocused;
};

// GoogleTest finds this function by its name and uses it to print the parameter of a failing case.
void PrintTo(const CloseCase& c, std::ostream* os)
{
    *os << "focused " << c.focused << ", close " << c.closed;
}

class UiStateClose : public ::testing::TestWithParam<CloseCase>
{
};

TEST_P(UiStateClose, FocusAfterClosing)
{
    ThreeTabs t;
    t.state.setFocusedIndex(GetParam().focused);
    t.state.closeTab(doc(GetParam().closed).id);
    EXPECT_EQ(t.state.tabs().size(), 2);
    // In the last case the focused tab C is closed itself: index 2 is past the end of two tabs,
    // becomes 1 and names B.
    EXPECT_EQ(t.focusedTitle(), GetParam().expectFocused);
}

// C focused, close A: index 2 is past the end, so it becomes 1 and C stays focused.
// A focused, close B: A stays. B focused, close A: index 1 now names C.
INSTANTIATE_TEST_SUITE_P(Cases, UiStateClose,
                         ::testing::Values(CloseCase{2, "A", "C"}, CloseCase{0, "B", "A"}, CloseCase{1, "A", "C"},
                                           CloseCase{2, "C", "B"}));

TEST(UiState, ClosingEveryTabLeavesAnEmptyList)
{
    UiState state;
    state.closeTab("welcome");
    EXPECT_TRUE(state.tabs().isEmpty());
    // The index stays 0 with no tabs, so callers have to test focusedTab() and not the index.
    EXPECT_EQ(state.focusedIndex(), 0);
    EXPECT_FALSE(state.focusedTab());
}

TEST(UiState, ASavingTabCannotBeClosedUntilDone)
{
    ThreeTabs t;
    const QString id = doc("B").id;
    t.state.markTabSaving(id);
    t.state.updateSaveProgress(id, 0.42);
    EXPECT_TRUE(t.state.isTabSaving(id));
    EXPECT_DOUBLE_EQ(t.state.getSaveProgress(id), 0.42);
    // Refused without an error or a notification while the tab is saving.
    t.state.closeTab(id);
    EXPECT_EQ(t.state.tabs().size(), 3);

    t.state.markTabDone(id);
    EXPECT_FALSE(t.state.isTabSaving(id));
    EXPECT_DOUBLE_EQ(t.state.getSaveProgress(id), 0.0);
    t.state.closeTab(id);
    EXPECT_EQ(t.state.tabs().size(), 2);
    // Marking, progress, done and the second close make four. The refused close adds none.
    EXPECT_EQ(t.notifications, 4);
}

TEST(UiState, ProgressIsStoredUnclampedAndDoesNotMarkSaving)
{
    UiState state;
    // No tab has the id "k": progress is kept by key, whether or not such a tab exists.
    state.updateSaveProgress("k", 1.5);
    EXPECT_DOUBLE_EQ(state.getSaveProgress("k"), 1.5);
    EXPECT_FALSE(state.isTabSaving("k"));
}

TEST(UiState, IgnoredOperationsDoNotNotify)
{
    ThreeTabs t;
    t.state.closeTab("nope");
    // With three tabs the valid indexes are 0 to 2, so 3 and -1 lie just outside on either side.
    t.state.setFocusedIndex(3);
    t.state.setFocusedIndex(-1);
    t.state.updateTabByDataPath("/elsewhere.zps", "/x.zps", "x");
    EXPECT_EQ(t.notifications, 0);
    EXPECT_EQ(t.state.focusedIndex(), 2);
}

TEST(UiState, ReorderKeepsTheFocusedTabWithoutNotifying)
{
    ThreeTabs t;
    t.state.setFocusedIndex(0); // A
    t.notifications = 0;
    QList<TabData> order{doc("C"), doc("B"), doc("A")};
    t.state.reorderTabs(order);
    // The focus follows the tab and not the position: A moves from index 0 to index 2.
    EXPECT_EQ(t.state.focusedIndex(), 2);
    EXPECT_EQ(t.focusedTitle(), "A");
    EXPECT_EQ(t.notifications, 0);

    // The focused tab A is missing from the new list, so the focus goes to the first tab. An empty
    // list gives -1, unlike closing the last tab, which leaves 0.
    t.state.reorderTabs({doc("B")});
    EXPECT_EQ(t.state.focusedIndex(), 0);
    t.state.reorderTabs({});
    EXPECT_EQ(t.state.focusedIndex(), -1);
}

TEST(UiState, RenamedDocumentRepointsItsTabsInPlace)
{
    ThreeTabs t;
    // A second tab on the same document, at index 3. The rename has to reach both tabs, each
    // keeping its own id prefix and type.
    t.state.addTab({TabData::editId("/docs/B.zps"), "Edit: B", TabType::programEditor, "/docs/B.zps"});
    t.state.setFocusedIndex(1);
    t.notifications = 0;

    t.state.updateTabByDataPath("/docs/B.zps", "/docs/Easter.zps", "Easter");
    ASSERT_EQ(t.state.tabs().size(), 4);
    const TabData& present = t.state.tabs().at(1);
    EXPECT_EQ(present.id, "present_/docs/Easter.zps");
    EXPECT_EQ(present.title, "Easter");
    EXPECT_EQ(present.dataPath, "/docs/Easter.zps");
    EXPECT_EQ(present.type, TabType::presentation);
    EXPECT_EQ(t.state.tabs().at(3).id, "edit_/docs/Easter.zps");
    EXPECT_EQ(t.state.tabs().at(3).type, TabType::programEditor);
    EXPECT_EQ(t.state.focusedIndex(), 1);
    // One notification covers the whole rename, although two tabs changed.
    EXPECT_EQ(t.notifications, 1);
}

TEST(UiState, SelectionAndRevision)
{
    UiState state;
    int notifications = 0;
    QObject::connect(&state, &UiState::changed, [&] { ++notifications; });
    state.selectService("/docs/a.zps", "a");
    EXPECT_EQ(state.selectedServicePath(), "/docs/a.zps");
    EXPECT_EQ(state.selectedServiceName(), "a");
    state.notifyServiceChanged();
    state.notifyServiceChanged();
    EXPECT_EQ(state.serviceRevision(), 2);
    state.clearServiceSelection();
    EXPECT_FALSE(state.selectedServicePath());
    EXPECT_FALSE(state.selectedServiceName());
    // Selecting, two revisions and clearing make four.
    EXPECT_EQ(notifications, 4);
}
