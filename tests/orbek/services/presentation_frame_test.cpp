/*
 * Checks the decisions of the presentation tab that can be made without a window: which action a
 * key press maps to, which keys count as companion navigation, which dropped notes are accepted,
 * how a fade time is written and how the main area's height is divided. The key rules are rows of
 * one parameterized test, each starting from a small context in which single flags are switched.
 * The other tests call plain or static functions with literal values. No state is shared between
 * tests, so they can run in any order.
 */
#include "orbek/services/presentation/presentation_key_map.h"
#include "orbek/services/presentation/presentation_layout.h"

#include <gtest/gtest.h>

using namespace orbek;
using A = PresentationKeyAction;

namespace {

// One key press with the state it happens in. The name is free text with spaces and plus signs,
// which googletest does not accept in a test name, so it only appears in the failure message.
struct KeyCase
{
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    PresentationKeyContext context;
    A expected;
};

// The usual starting point for slide commands: an item is open and slides are selected, with the
// other flags at their defaults. The row for pasting with an empty clipboard uses it unchanged and
// expects none, so it depends on slideClipboardEmpty being true by default.
PresentationKeyContext slidesReady()
{
    PresentationKeyContext c;
    c.itemOpen = true;
    c.slidesSelected = true;
    return c;
}

// Takes the context by value and hands back the changed copy, so calls can be nested to set
// several flags and {} can stand for a default context.
PresentationKeyContext with(PresentationKeyContext c, bool PresentationKeyContext::*flag, bool value)
{
    c.*flag = value;
    return c;
}

class KeyMapTest : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(KeyMapTest, FirstMatchingRowWins)
{
    const KeyCase& c = GetParam();
    EXPECT_EQ(mapPresentationKey(c.key, c.modifiers, c.context), c.expected) << c.name;
}

const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
// Z with this set means redo while Z with kCtrl means undo, so the mapping has to take Shift into
// account and not merely look for Ctrl.
const Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;
const Qt::KeyboardModifiers kNone = Qt::NoModifier;

// Many rows come in pairs that differ in one flag, which shows the flag that decides. With a text
// field focused, Ctrl+Z still gives undo but Ctrl+T gives none. With autoRepeat set, delete,
// duplicate, cut and paste give none, because a held key would otherwise change the slides again
// and again; copy leaves them as they are and may repeat. Tests are called row0, row1 and so on by
// position, so a row inserted in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Rows, KeyMapTest,
    ::testing::Values(KeyCase{"undo even while typing", Qt::Key_Z, kCtrl,
                              with({}, &PresentationKeyContext::textFieldFocused, true), A::undo},
                      KeyCase{"redo with shift", Qt::Key_Z, kCtrlShift, {}, A::redo},
                      KeyCase{"redo with Y", Qt::Key_Y, kCtrl, {}, A::redo},
                      KeyCase{"Z alone is nothing", Qt::Key_Z, kNone, slidesReady(), A::none},
                      KeyCase{"quick text toggles", Qt::Key_T, kCtrl, {}, A::toggleQuickText},
                      KeyCase{"quick text not while typing", Qt::Key_T, kCtrl,
                              with({}, &PresentationKeyContext::textFieldFocused, true), A::none},
                      KeyCase{"escape hides quick text", Qt::Key_Escape, kNone,
                              with({}, &PresentationKeyContext::quickTextShown, true), A::hideQuickText},
                      KeyCase{"escape without quick text", Qt::Key_Escape, kNone, {}, A::none},
                      KeyCase{"insert adds a slide", Qt::Key_Insert, kNone,
                              with({}, &PresentationKeyContext::itemOpen, true), A::addEmptySlide},
                      KeyCase{"ctrl+insert too", Qt::Key_Insert, kCtrl,
                              with({}, &PresentationKeyContext::itemOpen, true), A::addEmptySlide},
                      KeyCase{"ctrl+M too", Qt::Key_M, kCtrl, with({}, &PresentationKeyContext::itemOpen, true),
                              A::addEmptySlide},
                      KeyCase{"insert without an item", Qt::Key_Insert, kNone, {}, A::none},
                      KeyCase{"insert while typing", Qt::Key_Insert, kNone,
                              with(with({}, &PresentationKeyContext::itemOpen, true),
                                   &PresentationKeyContext::textFieldFocused, true),
                              A::none},
                      KeyCase{"duplicate", Qt::Key_D, kCtrl, slidesReady(), A::duplicateSlides},
                      KeyCase{"cut", Qt::Key_X, kCtrl, slidesReady(), A::cutSlides},
                      KeyCase{"copy", Qt::Key_C, kCtrl, slidesReady(), A::copySlides},
                      KeyCase{"copy with an element selected is not a slide copy", Qt::Key_C, kCtrl,
                              with(slidesReady(), &PresentationKeyContext::elementSelected, true), A::none},
                      KeyCase{"copy while editing in place", Qt::Key_C, kCtrl,
                              with(slidesReady(), &PresentationKeyContext::elementEditing, true), A::none},
                      KeyCase{"paste with an empty clipboard", Qt::Key_V, kCtrl, slidesReady(), A::none},
                      KeyCase{"paste", Qt::Key_V, kCtrl,
                              with(slidesReady(), &PresentationKeyContext::slideClipboardEmpty, false), A::pasteSlides},
                      KeyCase{"delete", Qt::Key_Delete, kNone, slidesReady(), A::deleteSlides},
                      KeyCase{"backspace", Qt::Key_Backspace, kNone, slidesReady(), A::deleteSlides},
                      KeyCase{"delete without a selection", Qt::Key_Delete, kNone,
                              with(slidesReady(), &PresentationKeyContext::slidesSelected, false), A::none},
                      KeyCase{"arrows are not the tab's", Qt::Key_Right, kNone, slidesReady(), A::none},
                      KeyCase{"held delete deletes once", Qt::Key_Delete, kNone,
                              with(slidesReady(), &PresentationKeyContext::autoRepeat, true), A::none},
                      KeyCase{"held backspace deletes once", Qt::Key_Backspace, kNone,
                              with(slidesReady(), &PresentationKeyContext::autoRepeat, true), A::none},
                      KeyCase{"held ctrl+D duplicates once", Qt::Key_D, kCtrl,
                              with(slidesReady(), &PresentationKeyContext::autoRepeat, true), A::none},
                      KeyCase{"held ctrl+X cuts once", Qt::Key_X, kCtrl,
                              with(slidesReady(), &PresentationKeyContext::autoRepeat, true), A::none},
                      KeyCase{"held ctrl+V pastes once", Qt::Key_V, kCtrl,
                              with(with(slidesReady(), &PresentationKeyContext::slideClipboardEmpty, false),
                                   &PresentationKeyContext::autoRepeat, true),
                              A::none},
                      KeyCase{"held ctrl+C may copy again", Qt::Key_C, kCtrl,
                              with(slidesReady(), &PresentationKeyContext::autoRepeat, true), A::copySlides}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return "row" + std::to_string(info.index); });

TEST(PresentationFrame, CompanionGetsOnlyItsNavigationKeys)
{
    for (int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End})
        EXPECT_TRUE(isCompanionNavigationKey(key));
    // Left and Right are refused although Up and Down are accepted, so being an arrow key is not
    // enough.
    for (int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_1, Qt::Key_Space})
        EXPECT_FALSE(isCompanionNavigationKey(key));
}

TEST(PresentationFrame, NotesDropsAreTakenOnlyFromOtherNotesDocuments)
{
    const QString own = "/docs/Sunday.zpn";
    EXPECT_TRUE(acceptsNotesDrop("/docs/Other.zpn", own));
    // The longer suffix counts as a notes document too, and capitals in it do not matter.
    EXPECT_TRUE(acceptsNotesDrop("/docs/Old.ZP_NOTES", own));
    // A cloud note has no file suffix and is recognised by the start of the string.
    EXPECT_TRUE(acceptsNotesDrop("cloudnote:abc:Sermon", own));
    // The right kind of document is still refused when it is the one already open.
    EXPECT_FALSE(acceptsNotesDrop(own, own));
    EXPECT_FALSE(acceptsNotesDrop("/docs/Service.zps", own));
    EXPECT_FALSE(acceptsNotesDrop("/docs/picture.png", own));
    // Without an own path there is nothing to compare with, so the suffix alone decides.
    EXPECT_TRUE(acceptsNotesDrop("/docs/Other.zpn", QString()));
}

// The value is in milliseconds and the label in seconds with one decimal, kept even for whole
// seconds: 1000 gives "1.0s". Zero is a word of its own, not "0.0s".
TEST(PresentationFrame, FadeLabel)
{
    EXPECT_EQ(fadeLabel(0), "Off");
    EXPECT_EQ(fadeLabel(100), "0.1s");
    EXPECT_EQ(fadeLabel(500), "0.5s");
    EXPECT_EQ(fadeLabel(1000), "1.0s");
}

TEST(PresentationFrame, MainAreaHeightsAddUpAndKeepTheirMinimums)
{
    for (bool verses : {false, true}) {
        for (double ratio : {0.15, 0.55, 0.85}) {
            const int height = 800;
            const MainAreaHeights h = MainAreaHeights::compute(height, verses, ratio);
            // The verse strip takes height only while it is shown, so it joins the sum only in
            // that case.
            const int strips = MainAreaHeights::preRollStrip + MainAreaHeights::resizeHandle +
                               MainAreaHeights::bottomTabBar + (verses ? MainAreaHeights::savedVerseStrip : 0);
            // The comparison is exact, so rounding the ratio must not gain or lose a pixel between
            // the two parts.
            EXPECT_EQ(h.slideGrid + h.bottomContent + strips, height);
            EXPECT_GE(h.slideGrid, 80);
            EXPECT_GE(h.bottomContent, 80);
        }
    }
    // 0.55 of a free height of 696 goes to the bottom content.
    const MainAreaHeights h = MainAreaHeights::compute(800, false, 0.55);
    // The strips take 800 - 696 = 104 here. The last case adds that 104 to 120, which leaves 120
    // free, less than the 160 both minimums need.
    EXPECT_EQ(h.free, 696);
    // 0.55 * 696 is 382.8; with 383 for the bottom content, 313 remain for the grid.
    EXPECT_EQ(h.slideGrid, 313);
    // Too small for both minimums: the grid keeps its 80.
    EXPECT_EQ(MainAreaHeights::compute(104 + 120, false, 0.5).slideGrid, 80);
}

TEST(PresentationFrame, DraggingTheHandleStopsAtItsBounds)
{
    EXPECT_DOUBLE_EQ(MainAreaHeights::dragRatio(0.55, -10000, 600), 0.85);
    EXPECT_DOUBLE_EQ(MainAreaHeights::dragRatio(0.55, 10000, 600), 0.15);
    // Moving up is negative and enlarges the bottom content: 0.55 + 60 / 600 = 0.65. The sum is
    // not exact in binary, hence the tolerance.
    EXPECT_NEAR(MainAreaHeights::dragRatio(0.55, -60, 600), 0.65, 1e-9);
}

} // namespace
