// The slide clipboard (keys and menus) and the per-item slide history.
#include "orbek/services/presentation/slide_clipboard.h"

#include "orbek/models/keynotes_json.h"
#include "orbek/services/presentation/artboard_canvas.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/slide_grid_controller.h"
#include "orbek/services/presentation/slide_history.h"

#include <QRegularExpression>

#include <random>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

// Item "notes" has six slides s0..s5; s2 is tagged with a tag colour, s4 is a scripture slide with
// an element and a key this program does not know. Item "other" has two.
const char* kKeynotes = R"json([
  {"id": "notes_folder", "name": "Notes", "items": [
    {"id": "notes", "name": "Sunday notes", "type": "note", "slides": [
      {"id": "s0", "content": "Welcome", "label": "Blank", "elements": []},
      {"id": "s1", "content": "Prayer", "label": "Prayer", "elements": []},
      {"id": "s2", "content": "Grace", "label": "Points", "group": "Topic", "tagColor": 4292030255, "elements": []},
      {"id": "s3", "content": "Offering", "label": "Offering", "elements": []},
      {"id": "s4", "content": "The Lord is my shepherd", "label": "Psalm 23:1", "slideType": "scriptural",
       "tagColor": 4288423856, "group": "Scripture", "backgroundPath": "/media/hills.jpg",
       "elements": [{"id": "scripture_ref", "type": "text", "content": "Psalm 23:1", "px": 100, "py": 900,
                     "richSpans": [{"s": 0, "e": 5, "b": true}]}]},
      {"id": "s5", "content": "Go in peace", "label": "Blank", "elements": []}
    ]},
    {"id": "other", "name": "Youth notes", "type": "note", "slides": [
      {"id": "o0", "content": "Hello", "label": "Blank", "elements": []},
      {"id": "o1", "content": "Games", "label": "Blank", "elements": []}
    ]}
  ]}
])json";

// Gives each test a session of its own with "notes" open and neither projector nor media service.
// The helpers read the session anew on each call, so they follow a switch to the other item.
class SlideClipboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        session.init();
        // The session is initialised first; the folders are then replaced, and openItem can find
        // "notes" only after that.
        session.folders() = KeynotesJson::read(Json::parse(kKeynotes), KeynoteSource::serviceDocument).folders;
        session.openItem("notes");
        canvas = &session.canvas();
    }

    SlideGridController& grid() { return session.controller<SlideGridController>(); }
    SlideClipboard& clipboard() { return session.controller<SlideClipboard>(); }
    SlideHistory& history() { return session.controller<SlideHistory>(); }
    // Dereferences without a check, so an item has to be open.
    KeynoteItem& item() { return *session.currentItem(); }
    // The slide has to exist; tests that expect it to be gone call findSlide themselves. The
    // reference points into the document and shows later changes to the slide.
    const SlideData& slide(const QString& id) { return *session.findSlide(id); }
    QStringList order()
    {
        QStringList ids;
        for (const SlideData& s : item().slides)
            ids << s.id;
        return ids;
    }
    // The session's set of ids has no order, so the ids are listed in item order to be comparable.
    QStringList selection()
    {
        QStringList ids;
        for (const SlideData& s : item().slides)
            if (session.selectedSlideIds().contains(s.id))
                ids << s.id;
        return ids;
    }
    // Unless told otherwise the first id given becomes the active slide, whatever its place in the
    // item: {"s4", "s3", "s0"} makes s4 active.
    void select(const QStringList& ids, const std::optional<QString>& active = std::nullopt)
    {
        grid().setSelection(QSet<QString>(ids.begin(), ids.end()), active ? active : ids.value(0));
    }
    // Gives a copy the other's id and compares whole slides, so a field that was lost in copying
    // shows up too.
    static bool sameSlideButId(const SlideData& a, const SlideData& b)
    {
        SlideData copy = a;
        copy.id = b.id;
        return copy == b;
    }

    PresentationSession session{PresentationSource{}, PresentationSession::Environment{}};
    // Points to the session's own canvas; SetUp fills it in.
    ArtboardCanvas* canvas = nullptr;
};

// ---- clipboard -------------------------------------------------------------------------------

TEST_F(SlideClipboardTest, CopyTakesTheSelectionInItemOrderWithTheArtboardWrittenBack)
{
    // Puts s3 on the artboard. The slide has no elements of its own, yet the artboard offers an
    // element 0 that holds its content.
    grid().doubleClickSlide("s3");
    canvas->elementAt(0)->content = "Offering and tithes"; // typed on the artboard, not saved yet
    // Given back to front on purpose: the copies have to come out as s0, s3, s4.
    select({"s4", "s3", "s0"});
    clipboard().copySelectedSlides();

    ASSERT_EQ(clipboard().slides().size(), 3u);
    const QStringList sources{"s0", "s3", "s4"};
    for (int i = 0; i < 3; ++i) {
        const SlideData& copy = clipboard().slides()[std::size_t(i)];
        // "copy_", the milliseconds (with a counter when the millisecond repeats), "_", the source id.
        EXPECT_TRUE(QRegularExpression("^copy_\\d{13}(_\\d+)?_" + sources[i] + "$").match(copy.id).hasMatch())
            << copy.id.toStdString();
        // The source is compared as it is now, so this also shows that the artboard's text reached
        // s3 itself and not just the copy.
        EXPECT_TRUE(sameSlideButId(slide(sources[i]), copy)) << copy.id.toStdString();
    }
    EXPECT_EQ(clipboard().slides()[1].content, "Offering and tithes");
    // Copying takes no undo step and asks for no save, even though it wrote the artboard back.
    EXPECT_EQ(history().undoDepth("notes"), 0);
    EXPECT_FALSE(session.autoSavePending());

    // A copy shares nothing with its source.
    session.findSlide("s4")->elements[0]["content"] = "changed";
    EXPECT_EQ(clipboard().slides()[2].elements[0]["content"], "Psalm 23:1");
}

TEST_F(SlideClipboardTest, PasteGoesAfterTheLastSelectedSlideOrAtTheEndAndOpensTheFirstCopy)
{
    select({"s0", "s4"});
    clipboard().copySelectedSlides();

    // Indices 2 and 5 selected: the copies come from index 6 on.
    select({"s2", "s5"});
    clipboard().pasteSlideAfterSelection();
    ASSERT_EQ(item().slides.size(), 8u);
    // These references point into the slide vector. The next paste may move its storage, so they
    // are not used after that.
    const SlideData& first = item().slides[6];
    const SlideData& second = item().slides[7];
    EXPECT_TRUE(first.id.startsWith("paste_") && first.id.endsWith("_0")) << first.id.toStdString();
    EXPECT_TRUE(second.id.endsWith("_1"));
    EXPECT_TRUE(sameSlideButId(slide("s4"), second)); // type, tag, tag colour, elements, unknown keys
    EXPECT_EQ(selection(), (QStringList{first.id, second.id}));
    EXPECT_EQ(session.selectedSlideId(), first.id);
    EXPECT_EQ(canvas->editingSlideId(), first.id);
    // Two slides were pasted, but the paste is a single step.
    EXPECT_EQ(history().undoDepth("notes"), 1);
    EXPECT_TRUE(session.autoSavePending());

    // The clipboard stays: pasting again with nothing selected appends, with fresh ids.
    grid().clearSelection();
    clipboard().pasteSlideAfterSelection();
    ASSERT_EQ(item().slides.size(), 10u);
    QSet<QString> ids;
    for (const SlideData& s : item().slides)
        ids.insert(s.id);
    // A set drops repeated ids, so 10 entries mean that the second paste did not reuse the ids of
    // the first.
    EXPECT_EQ(ids.size(), 10);
    EXPECT_EQ(item().slides[8].content, "Welcome");
}

TEST_F(SlideClipboardTest, AScriptureSlidePastedIntoAnotherItemStaysScripture)
{
    select({"s4"});
    clipboard().copySelectedSlides();
    session.openItem("other");
    clipboard().pasteSlideAfterSelection();
    const SlideData& pasted = item().slides.back();
    EXPECT_EQ(pasted.slideType, "scriptural");
    EXPECT_EQ(pasted.label, "Psalm 23:1");
    // The background path is a key the slide has no field for; it travels in extras.
    EXPECT_EQ(pasted.extras.value("backgroundPath", ""), "/media/hills.jpg");
    // The step belongs to the item that received the slide, and copying from "notes" left none
    // there.
    EXPECT_EQ(history().undoDepth("other"), 1);
    EXPECT_EQ(history().undoDepth("notes"), 0);
}

TEST_F(SlideClipboardTest, CutEverySlideLeavesTheItemEmptyAndAPasteRefillsIt)
{
    // Cutting may take the last slide of an item, which deleting may not.
    grid().selectAll();
    clipboard().cutSelectedSlides();
    EXPECT_TRUE(item().slides.empty());
    EXPECT_FALSE(session.selectedSlideId());
    EXPECT_TRUE(selection().isEmpty());
    EXPECT_EQ(clipboard().slides().size(), 6u);

    clipboard().pasteSlideAfterSelection();
    // With no slide left there is nothing to paste after, so the copies start at index 0.
    ASSERT_EQ(item().slides.size(), 6u);
    EXPECT_EQ(item().slides[0].content, "Welcome");
    EXPECT_EQ(canvas->editingSlideId(), item().slides[0].id);

    // A partial cut opens the first slide left and selects it alone.
    select({item().slides[0].id, item().slides[3].id});
    clipboard().cutSelectedSlides();
    // Two of the six slides are cut, at indices 0 and 3, so the slide that was at index 1 is now
    // first.
    EXPECT_EQ(item().slides.size(), 4u);
    EXPECT_EQ(selection(), QStringList{item().slides[0].id});
    EXPECT_EQ(session.selectedSlideId(), item().slides[0].id);
}

TEST_F(SlideClipboardTest, CtrlDDuplicatesEachSelectedSlideRightAfterItWithoutItsTag)
{
    grid().doubleClickSlide("s1");
    // The active slide is s0 while the artboard still shows s1, so the checks at the end can tell
    // the two apart.
    select({"s0", "s2"}, QStringLiteral("s0"));
    clipboard().duplicateSelectedSlides();
    const QStringList ids = order();
    // The list is now s0, its duplicate, s1, s2, its duplicate, s3, s4, s5. The number ending each
    // new id is the source's index before anything was inserted, 0 and 2, not its place in the new
    // list.
    ASSERT_EQ(ids.size(), 8);
    EXPECT_EQ(ids[0], "s0");
    EXPECT_TRUE(ids[1].startsWith("dup_") && ids[1].endsWith("_0")) << ids[1].toStdString();
    EXPECT_EQ(ids[2], "s1");
    EXPECT_EQ(ids[3], "s2");
    EXPECT_TRUE(ids[4].startsWith("dup_") && ids[4].endsWith("_2")) << ids[4].toStdString();
    const SlideData& dup = item().slides[4];
    EXPECT_EQ(dup.content, "Grace");
    EXPECT_EQ(dup.label, "Points");
    EXPECT_EQ(dup.group, "");
    EXPECT_EQ(dup.tagColor, 0u);
    EXPECT_EQ(selection(), (QStringList{ids[1], ids[4]}));
    // The active slide and the artboard stay.
    EXPECT_EQ(session.selectedSlideId(), "s0");
    EXPECT_EQ(canvas->editingSlideId(), "s1");
}

// ---- menus -----------------------------------------------------------------------------------

TEST_F(SlideClipboardTest, SlideMenuOffersWhatTheSlideAllows)
{
    // Flattens a menu to its values, with "-" for a divider and "(off)" after a disabled entry, so
    // order and state are checked at once.
    const auto values = [](const std::vector<SlideMenuEntry>& entries) {
        QStringList out;
        for (const SlideMenuEntry& e : entries)
            out << (e.isDivider() ? QStringLiteral("-") : e.value + (e.enabled ? "" : "(off)"));
        return out;
    };
    // s0 has no tag and nothing has been copied yet, so "Remove Tag" is missing and pasting is
    // off.
    EXPECT_EQ(values(clipboard().slideMenuEntries(0)), (QStringList{"cut_slide", "copy_slide", "paste_slide(off)", "-",
                                                                    "duplicate_slide", "-", "delete_slide"}));
    // A tagged slide offers "Remove Tag"; with slides on the clipboard "Paste After" is on.
    select({"s1"});
    clipboard().copySelectedSlides();
    EXPECT_EQ(values(clipboard().slideMenuEntries(2)),
              (QStringList{"cut_slide", "copy_slide", "paste_slide", "-", "duplicate_slide", "-", "group_remove", "-",
                           "delete_slide"}));
    // Index 6 is "group_remove", counting the dividers at 3 and 5.
    EXPECT_EQ(clipboard().slideMenuEntries(2)[6].label, "Remove Tag");

    // One slide: "Delete" is off, "Cut" is not, and a disabled value does nothing.
    session.openItem("other");
    grid().selectOnly("o0");
    // Brings "other" down from two slides to one.
    grid().deleteSelectedSlides();
    // Runs the value directly, as if the menu had let it through; the action has to refuse it by
    // itself.
    clipboard().runSlideMenu(SlideClipboard::deleteValue, 0);
    EXPECT_EQ(item().slides.size(), 1u);
    EXPECT_EQ(values(clipboard().slideMenuEntries(0)).last(), "delete_slide(off)");
    EXPECT_TRUE(clipboard().slideMenuEntries(0)[0].enabled);
}

TEST_F(SlideClipboardTest, SlideMenuActionsWorkOnTheClickedSlideOrTheSelection)
{
    grid().doubleClickSlide("s1");
    select({"s5"});
    clipboard().copySelectedSlides();

    // "Paste After" puts the copies after the clicked slide and leaves the artboard alone.
    grid().selectOnly("s1");
    clipboard().runSlideMenu(SlideClipboard::pasteValue, 3);
    // The copy of s5 lands at index 4, right behind s3. Its id ends with the source's id, whereas
    // a paste by key ends with a running number.
    EXPECT_TRUE(item().slides[4].id.startsWith("paste_") && item().slides[4].id.endsWith("_s5"));
    EXPECT_EQ(selection(), QStringList{item().slides[4].id});
    EXPECT_EQ(session.selectedSlideId(), "s1");
    EXPECT_EQ(canvas->editingSlideId(), "s1");

    // "Duplicate" keeps tag and tag colour and changes no selection.
    const QStringList before = selection();
    // Slide 2 is duplicated although the selection holds another one: a click outside the
    // selection acts on the clicked slide.
    clipboard().runSlideMenu(SlideClipboard::duplicateValue, 2);
    const SlideData& dup = item().slides[3];
    EXPECT_TRUE(QRegularExpression("^dup_\\d{13}(_\\d+)?$").match(dup.id).hasMatch()) << dup.id.toStdString();
    EXPECT_EQ(dup.group, "Topic");
    EXPECT_EQ(dup.tagColor, slide("s2").tagColor);
    EXPECT_EQ(selection(), before);

    // "Remove Tag" with nothing selected takes the clicked slide's tag only.
    grid().clearSelection();
    clipboard().runSlideMenu(SlideClipboard::removeTagValue, 2);
    EXPECT_EQ(slide("s2").group, "");
    // The duplicate made above still has its tag, so removing one from s2 did not reach it.
    EXPECT_EQ(item().slides[3].group, "Topic");

    // "Delete" of the active slide opens the slide now at its place.
    grid().selectOnly("s3");
    // The two slides inserted before have shifted the indices, so the place of s3 is looked up. It
    // is 4, and after the deletion the pasted slide stands there.
    const int at = order().indexOf("s3");
    clipboard().runSlideMenu(SlideClipboard::deleteValue, at);
    EXPECT_EQ(session.selectedSlideId(), item().slides[std::size_t(at)].id);
    EXPECT_EQ(canvas->editingSlideId(), item().slides[std::size_t(at)].id);
    EXPECT_FALSE(order().contains("s3"));

    // "Cut" of a selection holding the active slide: the first slide left becomes active.
    select({"s0", "s5"}, QStringLiteral("s5"));
    // The clicked slide is part of the selection, so both selected slides are cut.
    clipboard().runSlideMenu(SlideClipboard::cutValue, order().indexOf("s5"));
    EXPECT_EQ(clipboard().slides().size(), 2u);
    EXPECT_EQ(session.selectedSlideId(), item().slides[0].id);
    EXPECT_EQ(selection(), QStringList{item().slides[0].id});

    // A value that leads to no action must not leave an undo step that would seem to do nothing.
    const int steps = history().undoDepth("notes");
    clipboard().runSlideMenu(QString(), 0); // closed without a choice
    clipboard().runSlideMenu("no_such_value", 0);
    EXPECT_EQ(history().undoDepth("notes"), steps);
}

// ---- history ---------------------------------------------------------------------------------

TEST_F(SlideClipboardTest, HistoryKeepsThirtyStepsPerItem)
{
    // Each move takes the first slide to the end, so 31 moves make 31 steps and the oldest one is
    // dropped.
    for (int i = 0; i < 31; ++i)
        grid().moveSlide(item().slides.front().id, item().slides.back().id);
    EXPECT_EQ(history().undoDepth("notes"), 30);
    int undone = 0;
    while (history().undoSlides())
        ++undone;
    EXPECT_EQ(undone, 30);
    // The undone steps are kept for redo, so the sum of both stacks is still 30.
    EXPECT_EQ(history().redoDepth("notes"), 30);
    // 30 undos of 31 rotations leave the list one rotation on.
    EXPECT_EQ(order(), (QStringList{"s1", "s2", "s3", "s4", "s5", "s0"}));

    EXPECT_TRUE(history().redoSlides());
    grid().moveSlide("s1", "s2"); // a new step empties the redo stack
    EXPECT_EQ(history().redoDepth("notes"), 0);
    EXPECT_FALSE(history().redoSlides());
}

TEST_F(SlideClipboardTest, UndoInOneItemNeverTouchesAnother)
{
    grid().moveSlide("s0", "s1");
    session.openItem("other");
    grid().moveSlide("o0", "o1");
    EXPECT_TRUE(history().undoSlides());
    // "other" has no step left; the one waiting in "notes" must not be used in its place.
    EXPECT_FALSE(history().undoSlides());
    session.openItem("notes");
    // The undo made in "other" left the move in "notes" as it was.
    EXPECT_EQ(order().first(), "s1");
    EXPECT_EQ(history().undoDepth("notes"), 1);
    EXPECT_TRUE(history().undoSlides());
    EXPECT_EQ(order().first(), "s0");
}

TEST_F(SlideClipboardTest, UndoGivesADeletedScriptureSlideBackWhole)
{
    // A copy, not a reference, because the slide leaves the document before the comparison.
    const SlideData original = slide("s4");
    grid().selectOnly("s4");
    grid().deleteSelectedSlides();
    ASSERT_FALSE(session.findSlide("s4"));
    EXPECT_TRUE(history().undoSlides());
    // The comparison covers the whole slide, with its tag, background path and element.
    EXPECT_EQ(slide("s4"), original);
    EXPECT_TRUE(history().redoSlides());
    EXPECT_FALSE(session.findSlide("s4"));
}

TEST_F(SlideClipboardTest, RestoreOpensTheActiveSlideOrElseTheFirst)
{
    grid().selectOnly("s2");
    // Takes a step without changing a slide, so the undo below shows what a restore does to the
    // selection and the artboard.
    history().saveSlideSnapshot();
    select({"s2", "s3"}, QStringLiteral("s2"));
    EXPECT_TRUE(history().undoSlides());
    EXPECT_EQ(canvas->editingSlideId(), "s2");
    EXPECT_EQ(selection(), (QStringList{"s2", "s3"})); // selection unchanged

    // The active slide is not in the restored list: the first slide opens and is selected alone.
    history().saveSlideSnapshot();
    // Duplicating saves a step of its own, and that is the one undone below. The restored list
    // lacks the duplicate at index 1, which is the active slide by then.
    clipboard().runSlideMenu(SlideClipboard::duplicateValue, 0);
    grid().selectOnly(item().slides[1].id); // the duplicate
    EXPECT_TRUE(history().undoSlides());
    EXPECT_EQ(canvas->editingSlideId(), "s0");
    EXPECT_EQ(selection(), QStringList{"s0"});
    EXPECT_EQ(session.selectedSlideId(), "s0");
}

TEST_F(SlideClipboardTest, UndoAlsoTakesBackTheArtboardsSlide)
{
    // The artboard shows s0 while s1 is the active slide.
    grid().doubleClickSlide("s0");
    // Selecting makes s1 active without opening it on the artboard.
    grid().selectOnly("s1");
    history().saveSlideSnapshot();
    canvas->elementAt(0)->content = "Welcome, friends"; // an edit after the step
    // Writes the edit to s0 with no new step, so the snapshot taken before is still the latest
    // one.
    canvas->saveCanvasToSlide();
    ASSERT_EQ(slide("s0").content, "Welcome, friends");

    EXPECT_TRUE(history().undoSlides());
    // Undo opens s1 in place of s0. The artboard must not write its edited text back over the
    // restored slide as it leaves it.
    EXPECT_EQ(slide("s0").content, "Welcome");
    EXPECT_EQ(canvas->editingSlideId(), "s1");
    EXPECT_TRUE(history().redoSlides());
    EXPECT_EQ(slide("s0").content, "Welcome, friends");
}

// Random mixes of every list operation: ids stay unique in the document, the history stays within
// its depth, and every step left on the undo stack can be undone. ORBEK_SLIDE_FUZZ_SEEDS runs more.
TEST(SlideListFuzz, RandomEditsKeepIdsUniqueAndTheHistoryBounded)
{
    // An unset variable reads as 0, so at least three seeds run.
    const int seeds = std::max(3, qEnvironmentVariableIntValue("ORBEK_SLIDE_FUZZ_SEEDS"));
    const QStringList menuValues{SlideClipboard::cutValue,
                                 SlideClipboard::copyValue,
                                 SlideClipboard::pasteValue,
                                 SlideClipboard::duplicateValue,
                                 SlideClipboard::removeTagValue,
                                 SlideClipboard::deleteValue,
                                 "group_Topic",
                                 "bogus"};
    for (int seed = 1; seed <= seeds; ++seed) {
        // A fresh session for each seed lets a failure be repeated without running the seeds
        // before it.
        PresentationSession session{PresentationSource{}, PresentationSession::Environment{}};
        session.init();
        session.folders() = KeynotesJson::read(Json::parse(kKeynotes), KeynoteSource::serviceDocument).folders;
        session.openItem("notes");
        SlideGridController& grid = session.controller<SlideGridController>();
        SlideClipboard& clipboard = session.controller<SlideClipboard>();
        SlideHistory& history = session.controller<SlideHistory>();
        std::mt19937 random{unsigned(seed)};
        // An n of 0 or less gives 0, which avoids a division by zero.
        const auto pick = [&](int n) { return n <= 0 ? 0 : int(random() % unsigned(n)); };
        for (int step = 0; step < 400; ++step) {
            // Fetched anew in each step because an earlier one may have opened the other item or
            // changed the number of slides.
            KeynoteItem* item = session.currentItem();
            const int size = int(item->slides.size());
            // A cut can empty the item; the operations then get an empty id and have to cope with
            // it.
            const auto some = [&] { return size ? item->slides[std::size_t(pick(size))].id : QString(); };
            switch (pick(14)) {
            case 0:
                grid.clickSlide(some(), pick(2), pick(2));
                break;
            case 1:
                grid.selectAll();
                break;
            case 2:
                clipboard.copySelectedSlides();
                break;
            case 3:
                clipboard.cutSelectedSlides();
                break;
            case 4:
                clipboard.pasteSlideAfterSelection();
                break;
            case 5:
                clipboard.duplicateSelectedSlides();
                break;
            case 6:
                grid.deleteSelectedSlides();
                break;
            case 7:
                grid.moveSlide(some(), some());
                break;
            case 8:
                // The index may equal the number of slides, one past the last, so the menu is also
                // run for a slide that isn't there.
                clipboard.runSlideMenu(menuValues[pick(int(menuValues.size()))], pick(size + 1));
                break;
            case 9:
                history.undoSlides();
                break;
            case 10:
                history.redoSlides();
                break;
            case 11:
                grid.addEmptySlide();
                break;
            case 12:
                grid.doubleClickSlide(some());
                break;
            case 13:
                // One switch in four goes to "other", so slides are copied between the items while
                // "notes" stays the busier one.
                session.openItem(pick(4) == 0 ? "other" : "notes");
                break;
            }
            // The ids are gathered over both items, because a paste from one into the other must
            // not repeat an id either. A repeated id makes the set smaller than the count.
            QSet<QString> ids;
            int count = 0;
            for (const KeynoteFolder& folder : session.folders())
                for (const KeynoteItem& each : folder.items)
                    for (const SlideData& slide : each.slides) {
                        ids.insert(slide.id);
                        ++count;
                    }
            ASSERT_EQ(ids.size(), count) << "seed " << seed << " step " << step;
            // An undo moves a step from one stack to the other, so the limit applies to their sum.
            for (const char* id : {"notes", "other"})
                ASSERT_LE(history.undoDepth(id) + history.redoDepth(id), SlideHistory::kDepth);
        }
        // Undo works on the open item, so this empties just that item's stack. The depth is read
        // beforehand because each undo lowers it.
        const int depth = history.undoDepth(*session.currentItemId());
        for (int i = 0; i < depth; ++i)
            ASSERT_TRUE(history.undoSlides()) << "seed " << seed;
        // The depth reported and the steps that can be undone must agree, so one more undo finds
        // nothing.
        EXPECT_FALSE(history.undoSlides());
    }
}

} // namespace
