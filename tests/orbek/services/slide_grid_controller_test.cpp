// The slide grid without its widgets: selection by mouse and keys, the shown list and its filter,
// adding, deleting and reordering slides, the card look, the type badge and the verse drop hand-off.
#include "orbek/services/presentation/slide_grid_controller.h"

#include "common/prefs.h"
#include "orbek/models/keynotes_json.h"
#include "orbek/services/presentation/artboard_canvas.h"
#include "orbek/services/presentation/live_slide_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/slide_history.h"
#include "orbek/services/projector_state.h"
#include "support/live_session_fixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace orbek;

namespace {

// A lineup song and a notes item: ids tell the tags ("u" untagged, "t" Topic), "bible_" and
// "scriptural" slides count as scripture.
const char* kKeynotes = R"json([
  {"id": "lineup", "name": "Lineup", "isSystem": true, "items": [
    {"id": "note_1", "name": "Announcements", "type": "note", "tags": ["Topic", "Scripture", "Preacher"],
     "slides": [
       {"id": "u1", "content": "Welcome", "label": "Blank", "elements": []},
       {"id": "t1", "content": "Faith", "label": "Blank", "group": "Topic", "elements": []},
       {"id": "u2", "content": "Coffee after", "label": "Coffee", "elements": []},
       {"id": "bible_1", "content": "John 3:16", "label": "John 3:16", "elements": []},
       {"id": "s1", "content": "Psalm 23", "label": "Psalm 23:1", "slideType": "scriptural", "elements": []},
       {"id": "u3", "content": "Thanks", "label": "", "elements": []}
     ]},
    {"id": "item_song_1", "name": "Amazing Grace", "type": "song",
     "slides": [{"id": "g1", "content": "Amazing grace", "label": "Verse 1", "slideType": "song", "elements": []}]},
    {"id": "sermon_1", "name": "Sunday sermon", "type": "sermon", "slides": []}
  ]}
])json";

// Fixture for the grid tests. The helpers ask the session anew on each call, so after a test opens
// another item they work on that one.
class SlideGridTest : public test::LiveSessionFixture
{
protected:
    void SetUp() override
    {
        // GoogleTest builds a new fixture for each test, so each starts with note_1 open and its
        // slides in the order u1, t1, u2, bible_1, s1, u3, at indices 0 to 5. The expected ranges,
        // moves and drop places below are worked out from this order.
        openSession(kKeynotes, "note_1");
        // With Auto Live off a plain click sends nothing, so tests about selection can also check
        // that no slide went live. Tests about sending turn it on themselves.
        session.setAutoLive(false);
    }

    SlideGridController& grid() { return session.controller<SlideGridController>(); }
    // Dereferences the current item without a check, so call it only while an item is open. The
    // reference belongs to the item open at the time of the call; call again after openItem.
    KeynoteItem& item() { return *session.currentItem(); }
    // Ids in the item's own list order. The tag filter plays no part here, so slides hidden by a
    // filter show up too.
    QStringList order()
    {
        QStringList ids;
        for (const SlideData& s : item().slides)
            ids << s.id;
        return ids;
    }
    QStringList selection()
    {
        // The selection is a set with no dependable order. Sorting makes it comparable, which is
        // why expected selections are written alphabetically, with bible_1 before u1.
        QStringList ids = session.selectedSlideIds().values();
        ids.sort();
        return ids;
    }
    // Puts the grid straight into a state, past the click rules. The active slide is given apart
    // from the selected ones, so a test can also set up selected slides with no active one.
    void select(const QStringList& ids, const std::optional<QString>& active)
    {
        grid().setSelection(QSet<QString>(ids.begin(), ids.end()), active);
    }
};

// ---- clicks ----------------------------------------------------------------------------------

struct ClickCase
{
    const char* name;
    QStringList selected;
    // The slide a Shift range is measured from. Empty means no slide is active, even when some are
    // selected.
    std::optional<QString> active;
    std::optional<QString> filter;
    QString clicked;
    bool shift;
    bool ctrl;
    QStringList expectedSelection; // sorted
    std::optional<QString> expectedActive;
};

TEST_F(SlideGridTest, ClickRulesForShiftCtrlAndPlainClicks)
{
    // For the ranges, count in the item order. Shift from t1 (index 1) to bible_1 (index 3) takes
    // in t1, u2 and bible_1. Backwards from s1 (4) to u2 (2) takes in u2, bible_1 and s1, and u3
    // stays selected from before. The active slide does not move in either case, so a further
    // Shift click measures from the same place.
    const std::vector<ClickCase> cases{
        {"plain click selects alone", {"u1", "t1"}, "u1", {}, "u2", false, false, {"u2"}, "u2"},
        {"shift adds the range forwards", {"t1"}, "t1", {}, "bible_1", true, false, {"bible_1", "t1", "u2"}, "t1"},
        {"shift adds the range backwards and keeps the rest",
         {"u3", "s1"},
         "s1",
         {},
         "u2",
         true,
         false,
         {"bible_1", "s1", "u2", "u3"},
         "s1"},
        {"shift ranges over shown slides only", {"u1"}, "u1", "Untagged", "u3", true, false, {"u1", "u2", "u3"}, "u1"},
        {"shift with the active slide filtered out changes nothing",
         {"t1"},
         "t1",
         "Untagged",
         "u2",
         true,
         false,
         {"t1"},
         "t1"},
        {"shift without an active slide is a plain click", {}, {}, {}, "u2", true, false, {"u2"}, "u2"},
        {"shift and ctrl without an active slide toggle", {"u1"}, {}, {}, "u2", true, true, {"u1", "u2"}, {}},
        {"ctrl adds and keeps the active slide", {"u1"}, "u1", {}, "u3", false, true, {"u1", "u3"}, "u1"},
        {"ctrl removing the active slide moves it to the first shown selected",
         {"u1", "u2", "u3"},
         "u2",
         {},
         "u2",
         false,
         true,
         {"u1", "u3"},
         "u1"},
        {"ctrl removing the last selected leaves no active slide", {"u2"}, "u2", {}, "u2", false, true, {}, {}},
    };
    for (const ClickCase& c : cases) {
        // One grid serves all the cases, so the filter and the selection are set again on each
        // round. A case without a filter passes an empty one, which clears the "Untagged" left by
        // an earlier case.
        grid().setTagFilter(c.filter);
        select(c.selected, c.active);
        grid().clickSlide(c.clicked, c.shift, c.ctrl);
        EXPECT_EQ(selection(), c.expectedSelection) << c.name;
        EXPECT_EQ(session.selectedSlideId(), c.expectedActive) << c.name;
        EXPECT_FALSE(session.liveSlideId()) << c.name; // Auto Live is off
    }
}

TEST_F(SlideGridTest, PlainClickSendsLiveOnlyWithAutoLive)
{
    // A spy counts from the moment it is made, so both are set up before the first click.
    QSignalSpy preRollStops(&session.controller<LiveSlideController>(), &LiveSlideController::preRollStopRequested);
    QSignalSpy preRollSelection(&grid(), &SlideGridController::preRollSelectionCleared);

    grid().clickSlide("u2", false, false);
    EXPECT_FALSE(session.liveSlideId());
    EXPECT_EQ(projector->currentContent(), "");
    EXPECT_EQ(preRollStops.count(), 0);
    // The pre-roll selection is cleared by the click itself, while the stop request stays at zero
    // because nothing was sent.
    EXPECT_EQ(preRollSelection.count(), 1);

    session.setAutoLive(true);
    grid().clickSlide("t1", false, false);
    EXPECT_EQ(session.liveSlideId(), "t1");
    EXPECT_EQ(projector->currentContent(), "Faith");
    // The index counts from zero in the item's list, so t1, the second slide, gives 1.
    EXPECT_EQ(projector->slideIndex(), 1);
    // The count goes from 0 to 1 only with the click that sent a slide: stopping the pre-roll goes
    // with going live, not with selecting.
    EXPECT_EQ(preRollStops.count(), 1);
    // A click never opens the slide on the artboard.
    EXPECT_FALSE(canvas->editingSlideId());

    // Ctrl and Shift clicks only select, Auto Live or not.
    grid().clickSlide("u1", false, true);
    // The Shift range runs from the active t1 to u3, so the selection changes a good deal here
    // while the live slide must stay t1.
    grid().clickSlide("u3", true, false);
    EXPECT_EQ(session.liveSlideId(), "t1");
}

TEST_F(SlideGridTest, DoubleAndRightClicksOpenTheSlideOnTheArtboardWithoutSending)
{
    // Auto Live is on so that the empty live slide below says something about the double click.
    // With it off, a plain click would not send either.
    session.setAutoLive(true);
    grid().doubleClickSlide("u2");
    EXPECT_EQ(selection(), QStringList{"u2"});
    EXPECT_EQ(session.selectedSlideId(), "u2");
    EXPECT_EQ(canvas->editingSlideId(), "u2");
    EXPECT_FALSE(session.liveSlideId());

    // Right-click on an unselected slide selects and opens it; on a selected one it changes nothing.
    grid().rightClickSlide("u3");
    EXPECT_EQ(selection(), QStringList{"u3"});
    EXPECT_EQ(canvas->editingSlideId(), "u3");
    // Makes u1 active while the artboard still holds u3. If the right click on u3 selected it
    // afresh, the selection would shrink to u3 and the active slide would change, and the checks
    // below would fail.
    select({"u1", "u3"}, "u1");
    grid().rightClickSlide("u3");
    EXPECT_EQ(selection(), (QStringList{"u1", "u3"}));
    EXPECT_EQ(session.selectedSlideId(), "u1");
    EXPECT_EQ(canvas->editingSlideId(), "u3");

    // Clears the active slide along with the selection; leaving it set would give a later Shift
    // click a starting point the user no longer sees.
    grid().clickEmptyArea();
    EXPECT_TRUE(selection().isEmpty());
    EXPECT_FALSE(session.selectedSlideId());
}

// ---- keys ------------------------------------------------------------------------------------

TEST_F(SlideGridTest, KeysAreTakenOnlyWhenTheirRowApplies)
{
    // Returns whether the grid took the key; false leaves it to the tab. Calls that name no
    // modifier or repeat flag stand for a single plain press.
    const auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier, bool repeat = false) {
        return grid().handleKey(k, m, repeat);
    };
    // Nothing selected, empty clipboard: the selection keys pass on to the tab.
    EXPECT_FALSE(key(Qt::Key_C, Qt::ControlModifier));
    EXPECT_FALSE(key(Qt::Key_D, Qt::ControlModifier));
    EXPECT_FALSE(key(Qt::Key_Delete));
    EXPECT_FALSE(key(Qt::Key_V, Qt::ControlModifier));
    EXPECT_FALSE(key(Qt::Key_Q));
    // Refused because of Shift: a plain Right is taken a few lines down, with still nothing
    // selected.
    EXPECT_FALSE(key(Qt::Key_Right, Qt::ShiftModifier));
    // Undo and redo are the grid's even with nothing to undo.
    EXPECT_TRUE(key(Qt::Key_Z, Qt::ControlModifier));
    // Shift held along with Ctrl makes no difference to redo; copy below is pressed the same way.
    EXPECT_TRUE(key(Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier));

    // The first Right lands on t1, the second slide, not on u1.
    EXPECT_TRUE(key(Qt::Key_Right));
    EXPECT_EQ(session.selectedSlideId(), "t1");
    EXPECT_FALSE(key(Qt::Key_Right, Qt::NoModifier, true)); // auto-repeat is not handled
    EXPECT_EQ(session.selectedSlideId(), "t1");
    // Down and Up are checked as a pair: both are taken and together they lead back to t1. Where
    // Down lands in between is not checked.
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_TRUE(key(Qt::Key_Up));
    EXPECT_EQ(session.selectedSlideId(), "t1");
    EXPECT_TRUE(key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier));
    // The same key was refused at the top with an empty clipboard. The copy just before is what
    // makes it apply now.
    EXPECT_TRUE(key(Qt::Key_V, Qt::ControlModifier));

    // While an element is edited in place the grid takes no key at all.
    grid().doubleClickSlide("u2");
    // The element is dereferenced, so opening u2 must put at least one on the artboard, although
    // its JSON lists none.
    canvas->beginEditing(canvas->elementAt(0)->id);
    // Stops the test if editing did not begin, as the refusals below would then prove nothing
    // about it.
    ASSERT_TRUE(canvas->editingElementId());
    // Undo was taken above even with nothing to undo, so this refusal comes from the editing state
    // alone.
    EXPECT_FALSE(key(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_FALSE(key(Qt::Key_Left));
    EXPECT_EQ(session.selectedSlideId(), "u2");

    // Without an open item neither.
    canvas->deselectAll();
    // No item has this id, which leaves the session without an open item. The item() helper must
    // not be used from here on.
    session.openItem("nope");
    EXPECT_FALSE(key(Qt::Key_Left));
    EXPECT_FALSE(key(Qt::Key_A, Qt::ControlModifier));
}

TEST_F(SlideGridTest, CtrlAWithAFilterSelectsTheShownSlidesOnlySoDeleteSparesTheHiddenOnes)
{
    grid().setTagFilter(QStringLiteral("Untagged"));
    EXPECT_TRUE(grid().handleKey(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, false));
    EXPECT_EQ(selection(), (QStringList{"u1", "u2", "u3"}));
    // Backspace deletes just as Delete does.
    EXPECT_TRUE(grid().handleKey(Qt::Key_Backspace, Qt::NoModifier, false));
    // The order is read from the whole item, so it shows that the three slides hidden by the
    // filter are still there.
    EXPECT_EQ(order(), (QStringList{"t1", "bible_1", "s1"}));

    grid().setTagFilter(std::nullopt);
    grid().selectAll();
    // With the filter gone, the three slides that were hidden are the whole list, and all of them
    // are selected.
    EXPECT_EQ(selection().size(), 3);
}

TEST_F(SlideGridTest, F2SendsTheArtboardSlideElseTheActiveOneWhateverAutoLiveSays)
{
    // A plain click leaves the artboard empty, so F2 falls back on the active slide.
    grid().clickSlide("u3", false, false);
    EXPECT_TRUE(grid().handleKey(Qt::Key_F2, Qt::NoModifier, false));
    EXPECT_EQ(session.liveSlideId(), "u3");

    grid().doubleClickSlide("u2");
    // Makes the two candidates differ: t1 is now active while u2 stays open on the artboard. F2
    // must choose u2.
    grid().clickSlide("t1", false, false);
    EXPECT_TRUE(grid().handleKey(Qt::Key_F2, Qt::NoModifier, false));
    EXPECT_EQ(session.liveSlideId(), "u2");
    // Sending also moves the selection, from the clicked t1 to the u2 that went live.
    EXPECT_EQ(selection(), QStringList{"u2"});
    EXPECT_EQ(projector->currentContent(), "Coffee after");
}

// ---- list changes ----------------------------------------------------------------------------

TEST_F(SlideGridTest, AddEmptySlideAppendsSelectsAndOpensItWithoutAHistoryStep)
{
    grid().addEmptySlide();
    const SlideData& added = item().slides.back();
    // Only the prefix is checked, since the rest of the id differs from slide to slide.
    EXPECT_TRUE(added.id.startsWith("empty_"));
    EXPECT_EQ(added.content, "");
    EXPECT_EQ(added.label, "Blank");
    EXPECT_EQ(added.slideType, "slide");
    EXPECT_EQ(added.color, SlideData::defaultColor);
    EXPECT_EQ(selection(), QStringList{added.id});
    EXPECT_EQ(session.selectedSlideId(), added.id);
    EXPECT_EQ(canvas->editingSlideId(), added.id);
    EXPECT_TRUE(session.autoSavePending());
    EXPECT_EQ(session.controller<SlideHistory>().undoDepth("note_1"), 0);

    // Two in the same millisecond still get different ids.
    grid().addEmptySlide();
    EXPECT_NE(item().slides.back().id, added.id);

    session.openItem("gone");
    grid().addEmptySlide(); // no open item: nothing
    // Opened again because item() needs an open item. The count is the six slides from the JSON
    // plus two added; the call made with no item open added none.
    session.openItem("note_1");
    EXPECT_EQ(item().slides.size(), 8u);
}

TEST_F(SlideGridTest, DeleteKeepsOneSlideAndOpensTheFirstOfWhatIsLeft)
{
    session.openItem("item_song_1");
    select({"g1"}, "g1");
    grid().deleteSelectedSlides();
    EXPECT_EQ(item().slides.size(), 1u); // the only slide stays

    session.openItem("note_1");
    // Indices 0 and 2, with the second one active. The first slide left is t1, so selection,
    // active slide and artboard must all move there.
    select({"u1", "u2"}, "u2");
    grid().deleteSelectedSlides();
    EXPECT_EQ(order(), (QStringList{"t1", "bible_1", "s1", "u3"}));
    EXPECT_EQ(selection(), QStringList{"t1"});
    EXPECT_EQ(session.selectedSlideId(), "t1");
    EXPECT_EQ(canvas->editingSlideId(), "t1");
    // Two slides deleted together make one undo step, not two.
    EXPECT_EQ(session.controller<SlideHistory>().undoDepth("note_1"), 1);

    grid().selectAll();
    // All four remaining slides go at once. The rule that kept g1 is about an item with a single
    // slide; it does not hold one back when a longer list is selected whole.
    grid().deleteSelectedSlides();
    EXPECT_TRUE(item().slides.empty());
    EXPECT_TRUE(selection().isEmpty());
    EXPECT_FALSE(session.selectedSlideId());
    EXPECT_TRUE(session.autoSavePending());
}

TEST_F(SlideGridTest, DragMovesTheSlideToTheTargetsPlaceInTheItemList)
{
    // The moved slide takes the index the target had. u1 leaves index 0, which shifts u2 from 2 to
    // 1, and u1 goes in at 2, so it ends up after the target. Moving backwards shifts nothing
    // before the target, so the slide ends up in front.
    EXPECT_TRUE(grid().moveSlide("u1", "u2")); // forward: just after the target
    EXPECT_EQ(order(), (QStringList{"t1", "u2", "u1", "bible_1", "s1", "u3"}));
    EXPECT_TRUE(grid().moveSlide("u3", "t1")); // backward: just before it
    EXPECT_EQ(order(), (QStringList{"u3", "t1", "u2", "u1", "bible_1", "s1"}));
    EXPECT_EQ(session.controller<SlideHistory>().undoDepth("note_1"), 2);

    // With "Untagged" shown, the first shown card onto the second: hidden slides keep their order.
    grid().setTagFilter(QStringLiteral("Untagged"));
    // The two cards are neighbours on screen but sit at indices 0 and 2 in the item, with the
    // hidden t1 between them. The move counts in the item: u3 goes to index 2, and t1 stays ahead
    // of u2.
    EXPECT_TRUE(grid().moveSlide("u3", "u2"));
    EXPECT_EQ(order(), (QStringList{"t1", "u2", "u3", "u1", "bible_1", "s1"}));

    EXPECT_FALSE(grid().moveSlide("u1", "u1"));
    EXPECT_FALSE(grid().moveSlide("u1", "elsewhere"));
    // Three moves were carried out, so there are three steps. Dropping a slide on itself or on an
    // unknown id is refused and adds none.
    EXPECT_EQ(session.controller<SlideHistory>().undoDepth("note_1"), 3);
}

// ---- shown list and card look ----------------------------------------------------------------

TEST_F(SlideGridTest, FiltersPickTheirSlides)
{
    const auto shown = [&](const std::optional<QString>& filter) {
        grid().setTagFilter(filter);
        QStringList ids;
        // The indices are positions in the item's full slide list, not places among the shown
        // cards, so they can be used on slides directly.
        for (int i : grid().shownIndices())
            ids << item().slides[std::size_t(i)].id;
        return ids;
    };
    EXPECT_EQ(shown(std::nullopt).size(), 6);
    // bible_1 and s1 have no group either, but as scripture they do not count as untagged.
    EXPECT_EQ(shown(QStringLiteral("Untagged")), (QStringList{"u1", "u2", "u3"}));
    EXPECT_EQ(shown(QStringLiteral("Scripture")), (QStringList{"bible_1", "s1"}));
    EXPECT_EQ(shown(QStringLiteral("Topic")), QStringList{"t1"});
    // The item offers this tag but none of its slides carries it, so the list is empty. The filter
    // is left set for the check after openItem.
    EXPECT_EQ(shown(QStringLiteral("Preacher")), QStringList{});

    // The filter stays when another item opens, even for a tag that item lacks.
    session.openItem("item_song_1");
    EXPECT_EQ(grid().tagFilter(), QStringLiteral("Preacher"));
    EXPECT_TRUE(grid().shownIndices().empty());
}

// Needs no session: both functions are static and work from the slide data and the colours passed
// in.
TEST(SlideCardLook, ColourAndFooterTakeTheFirstMatchingRule)
{
    // All four differ, so the colour returned tells which rule chose it. The first two are passed
    // to cardColor as the defaults; the other two are stored in the slide.
    constexpr quint32 slide = 0xFF0D47A1, scripture = 0xFF9C27B0, own = 0xFF123456, tag = 0xFFD32F2F;
    struct Case
    {
        const char* name;
        SlideData data;
        quint32 color;
        QString footer;
    };
    // A slide's own colour counts only for a song with a label: "Offering" has one too and still
    // gets the default. A tag needs its colour to count: the song without a label has the group
    // "Topic" but tag colour 0, so it takes the default colour and an empty footer.
    const std::vector<Case> cases{
        {"scriptural wins over its tag colour", SlideData("a", "", "John 1", own, "scriptural", tag, ""), scripture,
         "Scripture Slide"},
        {"tag colour", SlideData("b", "", "Notes", own, "slide", tag, "Topic"), tag, "Topic"},
        {"labelled song takes its own colour", SlideData("c", "", "Chorus", own, "song"), own, "Chorus"},
        {"song without label", SlideData("d", "", "", own, "song", 0, "Topic"), slide, ""},
        {"blank label is no label", SlideData("e", "", "Blank", own), slide, "Slide"},
        {"plain label", SlideData("f", "", "Offering", own), slide, "Offering"},
        {"empty label", SlideData("g", "", "", own), slide, "Slide"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SlideGridController::cardColor(c.data, slide, scripture), c.color) << c.name;
        EXPECT_EQ(SlideGridController::footerLabel(c.data), c.footer) << c.name;
    }
}

TEST_F(SlideGridTest, ColumnsStayWithinThreeToEight)
{
    // Starting on the limit makes a single step enough to test it: 8 plus one stays 8, and below 3
    // minus one stays 3.
    grid().setGridColumns(8);
    grid().wheelColumns(120); // wheel down adds
    EXPECT_EQ(grid().gridColumns(), 8);
    grid().setGridColumns(3);
    grid().wheelColumns(-120);
    EXPECT_EQ(grid().gridColumns(), 3);
    grid().setGridColumns(5);
    grid().wheelColumns(0); // a sideways wheel removes one
    EXPECT_EQ(grid().gridColumns(), 4);
    // The limits hold for a direct setting too, not just for the wheel: 42 becomes 8.
    grid().setGridColumns(42);
    EXPECT_EQ(grid().gridColumns(), 8);
}

TEST_F(SlideGridTest, TypeBadgeFlipsNotesAndSermonsButNeverSongs)
{
    // Another item is a sermon: this note stays a note.
    EXPECT_FALSE(grid().canToggleItemType());
    grid().toggleItemType();
    EXPECT_EQ(item().type, "note");

    session.openItem("sermon_1");
    // Turning the sermon into a note also clears the way for note_1, whose toggle was refused
    // above and succeeds below.
    grid().toggleItemType();
    EXPECT_EQ(item().type, "note");
    EXPECT_TRUE(session.autoSavePending());

    session.openItem("note_1");
    grid().toggleItemType();
    EXPECT_EQ(item().type, "sermon");

    session.openItem("item_song_1");
    grid().toggleItemType();
    EXPECT_EQ(item().type, "song");
}

// ---- Bible verses ----------------------------------------------------------------------------

TEST_F(SlideGridTest, DroppedVersesGoToTheScriptureColumnWithTheirPlace)
{
    const QByteArray payload = R"json([
      {"reference": "John 3:16", "verseText": "For God so loved the world", "version": "KJV",
       "bookName": "John", "chapter": "3", "verse": "16"},
      {"reference": "John 3:17", "verseText": "For God sent not his Son", "version": "KJV",
       "bookName": "John", "chapter": "3", "verse": "17"}])json";
    const auto verses = SlideGridController::parseVerses(payload);
    // Must stop the test on failure, since the parsed list is dereferenced from here on.
    ASSERT_TRUE(verses);
    ASSERT_EQ(verses->size(), 2u);

    std::vector<std::optional<int>> drops;
    // The lambda holds verses and drops by reference, so both must outlive every drop made in this
    // test.
    QObject::connect(&grid(), &SlideGridController::verseDropRequested,
                     [&](const std::vector<Json>& dropped, std::optional<int> at) {
                         EXPECT_EQ(dropped, *verses);
                         drops.push_back(at);
                     });
    grid().hoverVersesOverSlide("u2"); // item index 2
    // One past the hovered slide: u2 is at index 2, so the verses would go in at 3, right after
    // it.
    EXPECT_EQ(grid().verseDropIndex(), 3);
    // The drop passes on the same place that hovering showed, then clears it so that no drop mark
    // stays behind.
    grid().dropVerses(*verses, QStringLiteral("u2"));
    EXPECT_FALSE(grid().verseDropIndex());
    grid().dropVerses(*verses, std::nullopt); // the empty area: appended
    EXPECT_EQ(drops, (std::vector<std::optional<int>>{3, std::nullopt}));

    for (const char* bad : {"", "{}", "[1]", R"([{"reference": 3}])", "not json"})
        EXPECT_FALSE(SlideGridController::parseVerses(bad)) << bad;
    // Every cut of the payload is refused whole, never read in part.
    for (qsizetype n = 0; n + 1 < payload.size(); ++n)
        EXPECT_FALSE(SlideGridController::parseVerses(payload.left(n))) << n;

    session.openItem("none");
    grid().dropVerses(*verses, std::nullopt);
    grid().dropVerses({}, std::nullopt);
    // The connection is still in place, so a count of two shows that neither of the last drops,
    // made with no item open, sent the signal.
    EXPECT_EQ(drops.size(), 2u);
}

} // namespace
