// The canvas of the artboard: loading and saving slides, ids, history, and the artboard commands and
// layers operations on it.
#include "orbek/services/artboard_test_host.h"

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbek;
using orbek::test::ArtboardTestHost;

namespace {

// Builds a slide straight from stored maps, so a test can leave out keys or give them wrong types.
// The content argument is the slide's old text, which a save is expected to replace by the text of
// the elements.
SlideData slideWith(const QString& id, const char* elementsJson, const QString& content = {},
                    const QString& type = QStringLiteral("slide"))
{
    SlideData slide(id, content, QStringLiteral("label"));
    slide.slideType = type;
    for (const Json& map : Json::parse(elementsJson))
        slide.elements.push_back(map);
    return slide;
}

// An area text element map at (x, y) of w x h.
Json box(const char* id, double x, double y, double w, double h, const char* content = "")
{
    // isAreaText makes sw and sh the box that the align and distribute commands measure. A map
    // without it is point text, measured by its characters instead.
    return Json{{"id", id},           {"px", x},        {"py", y},           {"sw", w}, {"sh", h},
                {"content", content}, {"type", "text"}, {"isAreaText", true}};
}

// Ids in paint order, from back to front, so the last one is the frontmost element.
QStringList ids(const ArtboardCanvas& canvas)
{
    QStringList out;
    for (const CanvasElement* e : canvas.elements())
        out.push_back(e->id);
    return out;
}

// One element of each kind. The span from 0 to 7 covers "Amazing", and the video is the one
// element that carries loop and volume settings.
const char* const kThreeElements = R"json([
  {"id": "elem_1", "px": 100, "py": 80, "sw": 600, "sh": 200, "content": "Amazing grace", "type": "text",
   "isAreaText": true, "fontSize": 64, "richSpans": [{"s": 0, "e": 7, "b": false}]},
  {"id": "elem_2", "px": 0, "py": 0, "sw": 400, "sh": 300, "content": "", "type": "image",
   "isAreaText": true, "imagePath": "/media/cross.png", "rotation": 12.5},
  {"id": "elem_3", "px": 10, "py": 700, "sw": 640, "sh": 360, "content": "", "type": "video",
   "isAreaText": true, "imagePath": "/media/intro.mp4", "mediaLoop": true, "mediaVolume": 0.4}
])json";

} // namespace

// ---------------------------------------------------------------------------------------------
// Loading and saving

TEST(ArtboardCanvasLoad, StoredElementsComeInOrderWithTheirPlayers)
{
    ArtboardTestHost host;
    ArtboardCanvas& canvas = host.board;
    // Both signals write into one list, so their order is checked too: the reset has to come
    // before the player is announced. QString::arg turns the two booleans into 1.
    QStringList media;
    QObject::connect(&canvas, &ArtboardCanvas::mediaPlayersReset, [&] { media.push_back("reset"); });
    QObject::connect(&canvas, &ArtboardCanvas::mediaElementLoaded,
                     [&](const QString& id, const QString& path, bool video, bool loop, double volume) {
                         media.push_back(
                             QStringLiteral("%1 %2 %3 %4 %5").arg(id, path).arg(video).arg(loop).arg(volume));
                     });
    const SlideData& slide = host.addSlide(slideWith("s1", kThreeElements));
    // Plants a selection that matches no element and an undo step, so the checks below prove that
    // loading clears both rather than finding them empty already.
    canvas.selectOnly("stale");
    canvas.saveSnapshot();

    canvas.loadSlideToCanvas(slide);

    EXPECT_EQ(canvas.editingSlideId(), "s1");
    EXPECT_EQ(ids(canvas), (QStringList{"elem_1", "elem_2", "elem_3"}));
    EXPECT_EQ(canvas.elementCounter(), 3);
    EXPECT_TRUE(canvas.selectedElementIds().isEmpty());
    EXPECT_FALSE(canvas.editingElementId());
    EXPECT_EQ(canvas.undoDepth(), 0);
    EXPECT_EQ(canvas.textControllerCount(), 3); // images and media have one too
    EXPECT_EQ(canvas.textController("elem_1")->text(), "Amazing grace");
    EXPECT_EQ(canvas.textController("elem_1")->element(), canvas.element("elem_1"));
    EXPECT_EQ(media, (QStringList{"reset", "elem_3 /media/intro.mp4 1 1 0.4"}));
}

TEST(ArtboardCanvasLoad, SlideWithTextOnlyGetsOneFullArtboardElementThatTheNextSaveStores)
{
    ArtboardTestHost host;
    // The generated element takes its font size from this setting, which is why 200 is expected
    // below.
    host.scale = 200;
    SlideData& slide = host.addSlide(SlideData("s1", "Amazing grace", "AG"));
    host.board.loadSlideToCanvas(slide);

    ASSERT_EQ(host.board.elementCount(), 1);
    const CanvasElement& e = *host.board.elementAt(0);
    EXPECT_EQ(e.id, "slide_text_1");
    EXPECT_TRUE(e.isAreaText);
    EXPECT_TRUE(e.fitToBox);
    EXPECT_EQ(e.position, QPointF(0, 0));
    EXPECT_EQ(e.size, QSizeF(1920, 1080));
    EXPECT_EQ(e.fontSize, 200);
    EXPECT_EQ(e.textAlign, "center");
    EXPECT_TRUE(e.isBold);
    EXPECT_EQ(e.textColor, 0xFFFFFFFFu);
    // Loading a slide that has text but no elements builds the element on the canvas alone. The
    // slide itself gets its first map from the save that follows.
    EXPECT_TRUE(slide.elements.empty());

    host.board.saveCanvasToSlide();
    ASSERT_EQ(slide.elements.size(), 1u);
    EXPECT_EQ(slide.elements[0]["content"], "Amazing grace");
    EXPECT_EQ(slide.content, "Amazing grace");
}

TEST(ArtboardCanvasLoad, EmptySlideStaysEmptyThroughASave)
{
    ArtboardTestHost host;
    SlideData& slide = host.addSlide(SlideData("s1", "", ""));
    // With neither elements nor text there is nothing to build, so no empty text box appears and
    // the save does not add one.
    host.board.loadSlideToCanvas(slide);
    EXPECT_EQ(host.board.elementCount(), 0);
    host.board.saveCanvasToSlide();
    EXPECT_TRUE(slide.elements.empty());
    EXPECT_EQ(slide.content, "");
}

TEST(ArtboardCanvasLoad, AnotherSlideSavesThePreviousOneButTheSameSlideIsRebuiltAsStored)
{
    ArtboardTestHost host;
    ArtboardCanvas& canvas = host.board;
    host.addSlide(slideWith("a", R"json([{"id": "elem_1", "content": "First", "isAreaText": true}])json"));
    host.addSlide(slideWith("b", R"json([{"id": "elem_1", "content": "Second", "isAreaText": true}])json"));

    canvas.loadSlideToCanvas(*host.slide("a"));
    canvas.elementAt(0)->position = QPointF(300, 300);
    canvas.loadSlideToCanvas(*host.slide("a")); // the same slide: what was stored, unsaved change dropped
    EXPECT_EQ(canvas.elementAt(0)->position, QPointF(0, 0));
    // The stored map has no "px", so value() returns its fallback of -1. Had the reload saved
    // first, the key would be there, with the 300 set on the canvas.
    EXPECT_EQ(host.slide("a")->elements[0].value("px", -1.0), -1.0); // the slide was not written

    canvas.elementAt(0)->position = QPointF(300, 300);
    // Switching to "b" saves "a" first, so the move to 300 reaches its map. Both slides use
    // "elem_1", which is fine because ids need to be unique within one slide only.
    canvas.loadSlideToCanvas(*host.slide("b"));
    EXPECT_EQ(host.slide("a")->elements[0]["px"], 300.0);
    EXPECT_EQ(canvas.elementAt(0)->content, "Second");
}

TEST(ArtboardCanvasSave, ContentIsTheTextsInPaintOrderWithoutTheScriptureReference)
{
    struct Case
    {
        const char* name;
        const char* type;
        const char* elements;
        const char* content;
    };
    // Texts are joined by line breaks, and images add nothing, not even an empty line. The id
    // "scripture_ref" is left out just when the slide type is "scriptural"; on a plain slide the
    // same element counts as ordinary text.
    const Case cases[] = {
        {"image and two texts", "slide",
         R"json([{"id": "i", "type": "image", "imagePath": "/x.png"}, {"id": "a", "content": "A"},
                 {"id": "b", "content": "B"}])json",
         "A\nB"},
        {"images only", "slide", R"json([{"id": "i", "type": "image"}, {"id": "j", "type": "image"}])json", ""},
        {"scriptural", "scriptural",
         R"json([{"id": "scripture_ref", "content": "John 3:16"}, {"id": "v", "content": "For God so loved"}])json",
         "For God so loved"},
        {"same on a plain slide", "slide",
         R"json([{"id": "scripture_ref", "content": "John 3:16"}, {"id": "v", "content": "For God so loved"}])json",
         "John 3:16\nFor God so loved"},
    };
    for (const Case& c : cases) {
        ArtboardTestHost host;
        // The slide starts with the content "old", so the case with images only shows that a save
        // clears stale text instead of keeping it.
        SlideData& slide = host.addSlide(slideWith("s", c.elements, "old", c.type));
        host.board.loadSlideToCanvas(slide);
        host.board.saveCanvasToSlide();
        EXPECT_EQ(slide.content, c.content) << c.name;
    }
}

TEST(ArtboardCanvasSave, FindsPreRollSlidesAndWritesNothingWhenDetachedOrGone)
{
    ArtboardTestHost host;
    host.preRoll.push_back(slideWith("pre", R"json([{"id": "t", "content": "Welcome"}])json"));
    host.board.loadSlideToCanvas(host.preRoll[0]);
    // The element is changed directly, past the editing calls, so nothing reaches the slide until
    // saveCanvasToSlide() looks it up, here among the pre-roll slides.
    host.board.elementAt(0)->content = "Welcome home";
    host.board.saveCanvasToSlide();
    EXPECT_EQ(host.preRoll[0].content, "Welcome home");

    // Detaching cuts the link to the slide but leaves the elements in place: the change below
    // stays on the canvas and the save has no target.
    host.board.detach();
    host.board.elementAt(0)->content = "Changed";
    host.board.saveCanvasToSlide();
    EXPECT_EQ(host.preRoll[0].content, "Welcome home");
    EXPECT_EQ(host.board.elementCount(), 1); // still shown

    host.board.loadSlideToCanvas(host.preRoll[0]);
    host.preRoll.clear();           // the slide went away
    host.board.saveCanvasToSlide(); // nothing to write into, nothing happens
    EXPECT_EQ(host.board.elementCount(), 1);
}

TEST(ArtboardCanvasSave, TextTypedInPlaceReachesTheSlideBeforeEditingEnds)
{
    ArtboardTestHost host;
    SlideData& slide =
        host.addSlide(slideWith("s", R"json([{"id": "t", "content": "Hello", "isAreaText": true}])json"));
    host.board.loadSlideToCanvas(slide);
    host.board.beginEditing("t");
    host.board.textController("t")->setText("Hello world"); // the field's text, not yet in the element
    // A save first takes the text out of the open field, so it does not depend on editing having
    // ended, and it leaves the field open.
    host.board.saveCanvasToSlide();
    EXPECT_EQ(slide.content, "Hello world");
    EXPECT_EQ(slide.elements[0]["content"], "Hello world");
    EXPECT_EQ(host.board.editingElementId(), "t");
}

TEST(ArtboardCanvasSave, UnreadableMapsAreKeptAsStoredAtTheirPlaces)
{
    ArtboardTestHost host;
    // "px" holds a text where a number is needed, so the middle map cannot become an element. It
    // is held back and must return unchanged, with its wrong value and its other keys.
    SlideData& slide = host.addSlide(slideWith("s", R"json([
      {"id": "a", "content": "Before", "isAreaText": true},
      {"id": "bad", "px": "left", "content": "Kept", "backgroundColor": 4278190080},
      {"id": "c", "content": "After", "isAreaText": true}
    ])json"));
    // Copied before the save, because the save rewrites slide.elements and the comparison needs
    // the map as it was stored.
    const Json bad = slide.elements[1];
    host.board.loadSlideToCanvas(slide);
    EXPECT_EQ(ids(host.board), (QStringList{"a", "c"}));
    EXPECT_EQ(host.board.heldBackCount(), 1);

    host.board.selectOnly("a");
    // The held-back map keeps index 1 while the elements around it swap, and its text still counts
    // in the slide content at that place.
    host.board.restack(ArtboardCanvas::Restack::ToFront); // c, a
    host.board.saveCanvasToSlide();
    ASSERT_EQ(slide.elements.size(), 3u);
    EXPECT_EQ(slide.elements[0]["id"], "c");
    EXPECT_EQ(slide.elements[1], bad);
    EXPECT_EQ(slide.elements[2]["id"], "a");
    EXPECT_EQ(slide.content, "After\nKept\nBefore");
}

TEST(ArtboardCanvasIds, NewIdsSkipIdsInUse)
{
    ArtboardTestHost host;
    // After loading two elements the counter is 2, and elem_3 is taken: the next id is elem_4.
    host.addSlide(
        slideWith("s", R"json([{"id": "elem_3", "isAreaText": true}, {"id": "elem_1", "isAreaText": true}])json"));
    host.board.loadSlideToCanvas(*host.slide("s"));
    EXPECT_EQ(host.board.elementCounter(), 2);
    EXPECT_EQ(host.board.createTextElement(QPointF(5, 5))->id, "elem_4");
    host.board.selectOnly("elem_3");
    // Copying and pasting both draw new ids. removeDuplicates() returns how many entries it
    // dropped, so 0 means that all ids differ.
    host.board.copyElement();
    host.board.pasteElement();
    EXPECT_EQ(ids(host.board).removeDuplicates(), 0);
}

TEST(ArtboardCanvasIds, AnIdStoredTwiceIsSplitSoEditingOneLeavesTheOther)
{
    ArtboardTestHost host;
    ArtboardCanvas& canvas = host.board;
    SlideData& slide = host.addSlide(slideWith("s", R"json([{"id": "verse", "content": "one", "isAreaText": true},
                                                             {"id": "verse", "content": "two", "isAreaText": true}])json"));
    canvas.loadSlideToCanvas(slide);
    // The first element with a repeated id keeps it and the later one gets a new id. Text
    // controllers are looked up by id, so a shared id would let both elements answer to one field.
    const QStringList loaded = ids(canvas);
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0], "verse");
    EXPECT_NE(loaded[1], "verse");
    EXPECT_EQ(canvas.textController(loaded[1])->text(), "two");

    canvas.beginEditing(loaded[1]);
    // The last argument is the cursor position after the change, here behind the "!". The change
    // goes to the second element alone, and the slide content shows the first one untouched.
    canvas.applyTextChange(loaded[1], "two!", 4);
    canvas.deselectAll();
    EXPECT_EQ(slide.content, "one\ntwo!");
    EXPECT_EQ(slide.elements[0]["content"], "one");
}

// ---------------------------------------------------------------------------------------------
// History

TEST(ArtboardCanvasHistory, KeepsTwentyStepsAndRedoUntilTheNextChange)
{
    ArtboardTestHost host;
    ArtboardCanvas& canvas = host.board;
    host.addSlide(slideWith("s", R"json([{"id": "t", "px": 0, "isAreaText": true}])json"));
    canvas.loadSlideToCanvas(*host.slide("s"));
    // Each snapshot is taken before its change, so number i holds x = i - 1. The 21st pushes out
    // the oldest, x = 0, and leaves 1 to 20. Undoing all of them goes from 21 back to 1 and puts
    // 20 steps on the redo side.
    for (int i = 1; i <= 21; ++i) {
        canvas.saveSnapshot();
        canvas.elementAt(0)->position.setX(i);
    }
    EXPECT_EQ(canvas.undoDepth(), 20);
    while (canvas.undoDepth() > 0)
        canvas.undo();
    EXPECT_EQ(canvas.elementAt(0)->position.x(), 1); // the state before the first change is gone
    EXPECT_EQ(canvas.redoDepth(), 20);

    canvas.redo();
    EXPECT_EQ(canvas.elementAt(0)->position.x(), 2);
    canvas.undo();
    EXPECT_EQ(canvas.elementAt(0)->position.x(), 1);

    // Undo is empty at this point, so the align adds the one step that the first undo below takes
    // back. The second undo then meets an empty history.
    canvas.selectOnly("t");
    canvas.alignToArtboard(ArtboardCanvas::Align::Right); // a change empties redo
    EXPECT_EQ(canvas.redoDepth(), 0);
    canvas.undo();
    canvas.undo(); // nothing left: no effect
    EXPECT_EQ(canvas.elementAt(0)->position.x(), 1);
}

TEST(ArtboardCanvasHistory, RestoreRebuildsControllersAndKeepsTheCounter)
{
    ArtboardTestHost host;
    ArtboardCanvas& canvas = host.board;
    host.addSlide(slideWith("s", R"json([{"id": "t", "content": "x", "isAreaText": true}])json"));
    canvas.loadSlideToCanvas(*host.slide("s"));
    canvas.selectOnly("t");
    canvas.copyElement();
    canvas.pasteElement();
    // The counter is not wound back by undo. The redo step still holds the pasted element with its
    // id, and a counter set back could hand the same id out again.
    const int counter = canvas.elementCounter();
    // Editing is opened on the pasted element, which the undo then removes. The selection and the
    // editing id must be cleared with it, or they would name an element that is gone.
    canvas.beginEditing(canvas.selectedElementIds().first());
    canvas.undo();
    EXPECT_EQ(ids(canvas), QStringList{"t"});
    EXPECT_EQ(canvas.textControllerCount(), 1);
    EXPECT_TRUE(canvas.selectedElementIds().isEmpty());
    EXPECT_FALSE(canvas.editingElementId());
    EXPECT_EQ(canvas.elementCounter(), counter);
    canvas.redo();
    EXPECT_EQ(canvas.elementCount(), 2);
    // A restore builds new element objects, so each controller has to point at the new one. A
    // pointer to the old element would send typing to an object outside the canvas.
    EXPECT_EQ(canvas.textController(canvas.elementAt(1)->id)->element(), canvas.elementAt(1));
}

TEST(ArtboardCanvasHistory, TypingIsOneUndoStepTakenWhenEditingBegan)
{
    ArtboardTestHost host;
    ArtboardCanvas& canvas = host.board;
    SlideData& slide =
        host.addSlide(slideWith("s", R"json([{"id": "t", "content": "Grace", "isAreaText": true}])json"));
    canvas.loadSlideToCanvas(slide);
    // The state is captured here but joins the history with the first change. Further typing in
    // the same session adds no step, so one undo goes from "Grace!!" back to "Grace".
    canvas.beginEditing("t");
    EXPECT_EQ(canvas.undoDepth(), 0); // opening the field alone records nothing
    canvas.applyTextChange("t", "Grace!", 6);
    canvas.applyTextChange("t", "Grace!!", 7);
    EXPECT_EQ(canvas.undoDepth(), 1);
    EXPECT_EQ(slide.content, "Grace!!");
    canvas.deselectAll();
    canvas.undo();
    EXPECT_EQ(canvas.elementAt(0)->content, "Grace");
    EXPECT_EQ(slide.content, "Grace"); // the undo is saved as well
}

TEST(ArtboardCanvasHistory, DeselectCommitsTheFieldAndEndsCropMode)
{
    ArtboardTestHost host;
    ArtboardCanvas& canvas = host.board;
    SlideData& slide = host.addSlide(slideWith("s", R"json([
      {"id": "t", "content": "Old", "isAreaText": true},
      {"id": "img", "type": "image", "isAreaText": true, "imagePath": "/x.png"}])json"));
    canvas.loadSlideToCanvas(slide);

    canvas.beginEditing("t");
    // Setting the field's text does not go through applyTextChange(), so it is deselectAll() that
    // must move it into the element and record the undo step for it.
    canvas.textController("t")->setText("New"); // not yet in the element
    canvas.deselectAll();
    EXPECT_EQ(canvas.elementAt(0)->content, "New");
    EXPECT_EQ(canvas.undoDepth(), 1);
    EXPECT_TRUE(canvas.selectedElementIds().isEmpty());

    // Editing an image means cropping it: the element enters crop mode and gets a default crop
    // rectangle. Leaving the mode saves once, and that save is what puts "cropL" into the stored
    // map.
    canvas.beginEditing("img");
    EXPECT_TRUE(canvas.element("img")->isCropping);
    EXPECT_EQ(canvas.element("img")->cropRect, CropRect{});
    const int saves = host.autoSaves;
    canvas.deselectAll();
    EXPECT_FALSE(canvas.element("img")->isCropping);
    EXPECT_EQ(host.autoSaves, saves + 1);
    EXPECT_EQ(slide.elements[1]["cropL"], 0.0);
}

TEST(ArtboardCanvasHistory, CloneCopiesEverythingButTheIdAndSharesNoSpan)
{
    ArtboardTestHost host;
    ArtboardCanvas& canvas = host.board;
    host.addSlide(slideWith("s", kThreeElements));
    canvas.loadSlideToCanvas(*host.slide("s"));
    CanvasElement& source = *canvas.element("elem_1");
    // Crop mode is a state of the element being edited, so the copy must start without it even
    // when its source is being cropped.
    source.isCropping = true;
    // Three elements were loaded, so the next id is elem_4. The offset is added to the source's
    // position: 100 + 5 and 80 - 5.
    CanvasElement copy = canvas.cloneElement(source, QPointF(5, -5));
    EXPECT_EQ(copy.id, "elem_4");
    EXPECT_EQ(copy.position, QPointF(105, 75));
    EXPECT_FALSE(copy.isCropping);
    copy.richSpans[0].bold = true;
    EXPECT_EQ(source.richSpans[0].bold, false);
    // With id, position and span put back, any field the clone failed to copy would make the two
    // differ. Equality leaves isCropping out: it is true in the source and false in the copy, and
    // they still compare equal.
    copy.id = source.id;
    copy.position = source.position;
    copy.richSpans[0].bold = false;
    EXPECT_EQ(copy, source);
}

// ---------------------------------------------------------------------------------------------
// Commands

class ArtboardCommands : public ::testing::Test
{
protected:
    // Each load() reuses the slide id "s". A second load in one test therefore counts as the same
    // slide, and the canvas is rebuilt from the new maps without saving its old elements over
    // them. A new id here would bring that save into play.
    void load(std::vector<Json> maps)
    {
        host.item->slides.clear();
        SlideData slide("s", "", "");
        slide.elements = std::move(maps);
        host.addSlide(std::move(slide));
        canvas.loadSlideToCanvas(*host.slide("s"));
    }
    // x() and y() dereference the element without a check, so the id must be on the canvas.
    double x(const char* id) { return canvas.element(id)->position.x(); }
    double y(const char* id) { return canvas.element(id)->position.y(); }

    // Members are initialised in the order they are declared, so the host has to stand before the
    // reference to its board.
    ArtboardTestHost host;
    ArtboardCanvas& canvas = host.board;
};

TEST_F(ArtboardCommands, AlignToEachOther)
{
    struct Case
    {
        ArtboardCanvas::Align align;
        double a, b;
    };
    // Box a spans 100 to 300 and box b 600 to 1000, so together they span 100 to 1000. Right puts
    // both right edges at 1000, giving 800 and 600. CenterH puts both centres at 550, giving 450
    // and 350. Each case gets its own host, because an align moves the boxes.
    for (const Case& c : {Case{ArtboardCanvas::Align::Left, 100, 100}, Case{ArtboardCanvas::Align::Right, 800, 600},
                          Case{ArtboardCanvas::Align::CenterH, 450, 350}}) {
        ArtboardTestHost h;
        SlideData s("s", "", "");
        s.elements = {box("a", 100, 10, 200, 40), box("b", 600, 500, 400, 40)};
        h.addSlide(s);
        h.board.loadSlideToCanvas(*h.slide("s"));
        h.board.setSelection({"a", "b"});
        h.board.align(c.align);
        EXPECT_EQ(h.board.element("a")->position, QPointF(c.a, 10));
        EXPECT_EQ(h.board.element("b")->position, QPointF(c.b, 500));
    }
    load({box("a", 0, 100, 50, 50), box("b", 0, 300, 50, 100)});
    canvas.setSelection({"a", "b"});
    canvas.align(ArtboardCanvas::Align::MiddleV); // (100 + 400) / 2 = 250
    EXPECT_EQ(y("a"), 225);
    EXPECT_EQ(y("b"), 200);
    // This starts from the result of MiddleV: a now spans 225 to 275 and b 200 to 300. The lowest
    // edge is 300, so a moves to 250 and b stays.
    canvas.align(ArtboardCanvas::Align::Bottom);
    EXPECT_EQ(y("a"), 250);
    EXPECT_EQ(y("b"), 200);
}

TEST_F(ArtboardCommands, AlignToTheArtboardMeasuresPointTextByItsText)
{
    // The second map has no isAreaText, which makes it point text. Each element is aligned to the
    // 1920 by 1080 artboard by itself, not as a group: a ends at 1920 - 200 and (1080 - 40) / 2.
    load({box("a", 5, 5, 200, 40), Json{{"id", "p"}, {"content", "Hi"}, {"fontSize", 100}}});
    canvas.setSelection({"a", "p"});
    canvas.alignToArtboard(ArtboardCanvas::Align::MiddleV);
    canvas.alignToArtboard(ArtboardCanvas::Align::Right);
    EXPECT_EQ(canvas.element("a")->position, QPointF(1720, 520));
    // Point text: 2 characters at 100 -> 100 wide, 140 high, plus 8 by 4.
    EXPECT_EQ(canvas.element("p")->position, QPointF(1920 - 108, (1080 - 144) / 2.0));
    canvas.alignToArtboard(ArtboardCanvas::Align::Left);
    canvas.alignToArtboard(ArtboardCanvas::Align::Top);
    EXPECT_EQ(canvas.element("a")->position, QPointF(0, 0));
}

TEST_F(ArtboardCommands, DistributeSpacesBoxesEvenly)
{
    // The maps are stored out of order on purpose: the boxes are spaced by position, not by paint
    // order. They span 0 to 1100 and take up 300 of it, so each of the two gaps is 400 and b lands
    // at 100 + 400.
    load({box("c", 1000, 0, 100, 10), box("a", 0, 0, 100, 10), box("b", 250, 0, 100, 10)});
    canvas.setSelection({"a", "b", "c"});
    canvas.distribute(Qt::Horizontal);
    EXPECT_EQ(x("a"), 0);
    EXPECT_EQ(x("b"), 500);
    EXPECT_EQ(x("c"), 1000);

    // Overlapping boxes give a negative gap.
    load({box("a", 0, 0, 10, 100), box("b", 0, 20, 10, 100), box("c", 0, 50, 10, 100)});
    canvas.setSelection({"a", "b", "c"});
    canvas.distribute(Qt::Vertical);
    EXPECT_EQ(y("b"), 25);
    EXPECT_EQ(y("c"), 50);
}

TEST_F(ArtboardCommands, CommandsWhoseNeedIsUnmetDoNothing)
{
    load({box("a", 0, 0, 10, 10), box("b", 20, 0, 10, 10)});
    canvas.selectOnly("a");
    canvas.align(ArtboardCanvas::Align::Right); // needs two
    canvas.distribute(Qt::Horizontal);          // needs three
    // Copying does work with one element selected, but it changes nothing on the slide, so it
    // counts neither as an undo step nor as an edit. The calls after clearSelection() have nothing
    // to work on.
    canvas.copyElement();
    canvas.clearSelection();
    canvas.alignToArtboard(ArtboardCanvas::Align::Right);
    canvas.restack(ArtboardCanvas::Restack::ToFront);
    canvas.cutElement();
    canvas.deleteSelectedElement();
    EXPECT_EQ(canvas.undoDepth(), 0);
    EXPECT_EQ(canvas.elementCount(), 2);
    EXPECT_EQ(host.edits, 0);
}

TEST_F(ArtboardCommands, RestackMovesTheFirstSelectedElement)
{
    load({box("a", 0, 0, 1, 1), box("b", 0, 0, 1, 1), box("c", 0, 0, 1, 1)});
    // Two elements are selected, but just "a", the first in the selection, moves. "b" shifts
    // because "a" passes it.
    canvas.setSelection({"a", "b"});
    canvas.restack(ArtboardCanvas::Restack::Forward);
    EXPECT_EQ(ids(canvas), (QStringList{"b", "a", "c"}));
    canvas.restack(ArtboardCanvas::Restack::ToFront);
    EXPECT_EQ(ids(canvas), (QStringList{"b", "c", "a"}));
    canvas.setSelection({"c"});
    canvas.restack(ArtboardCanvas::Restack::ToBack);
    EXPECT_EQ(ids(canvas), (QStringList{"c", "b", "a"}));
    canvas.restack(ArtboardCanvas::Restack::Backward); // already at the back
    EXPECT_EQ(ids(canvas), (QStringList{"c", "b", "a"}));

    // The frontmost brought to front: no move, but an undo step that empties redo.
    canvas.undo();
    ASSERT_EQ(canvas.redoDepth(), 1);
    canvas.setSelection({"a"});
    const int depth = canvas.undoDepth();
    canvas.restack(ArtboardCanvas::Restack::ToFront);
    EXPECT_EQ(canvas.undoDepth(), depth + 1);
    EXPECT_EQ(canvas.redoDepth(), 0);
}

TEST_F(ArtboardCommands, CopyAndPasteStepTwentyFurtherEachTime)
{
    load({box("a", 100, 100, 50, 50, "x")});
    // The counter is read first because copying uses up ids as well: the clipboard copy takes n +
    // 1, the pasted element n + 2, and the renewed clipboard copy n + 3.
    const int n = canvas.elementCounter();
    canvas.selectOnly("a");
    canvas.copyElement();
    EXPECT_EQ(canvas.elementClipboard()->id, QStringLiteral("elem_%1").arg(n + 1));
    canvas.pasteElement();
    EXPECT_EQ(canvas.elementAt(1)->id, QStringLiteral("elem_%1").arg(n + 2));
    EXPECT_EQ(canvas.elementClipboard()->id, QStringLiteral("elem_%1").arg(n + 3));
    // The clipboard is renewed after each paste, so the offset builds up: 120, 140, 160. Pasting
    // from a fixed original would stack all copies at 120.
    canvas.pasteElement();
    canvas.pasteElement();
    ASSERT_EQ(canvas.elementCount(), 4);
    EXPECT_EQ(canvas.elementAt(1)->position, QPointF(120, 120));
    EXPECT_EQ(canvas.elementAt(2)->position, QPointF(140, 140));
    EXPECT_EQ(canvas.elementAt(3)->position, QPointF(160, 160));
    EXPECT_EQ(canvas.selectedElementIds(), QStringList{canvas.elementAt(3)->id});
    EXPECT_EQ(canvas.textControllerCount(), 4);
}

TEST_F(ArtboardCommands, CutTakesTheFirstSelectedDeleteTakesAll)
{
    QStringList removed;
    // Connected before load(), so the list compared at the end also shows that loading reports no
    // removals. The signal comes for text elements too, not just for media.
    QObject::connect(&canvas, &ArtboardCanvas::mediaElementRemoved, [&](const QString& id) { removed.push_back(id); });
    load({box("a", 0, 0, 10, 10), box("b", 0, 0, 10, 10), box("c", 0, 0, 10, 10)});
    canvas.setSelection({"a", "b"});
    // Cutting removes "a" from the canvas and from the selection, and "b" stays selected.
    canvas.cutElement();
    EXPECT_EQ(ids(canvas), (QStringList{"b", "c"}));
    EXPECT_EQ(canvas.selectedElementIds(), QStringList{"b"});
    EXPECT_TRUE(canvas.elementClipboard());

    canvas.setSelection({"b", "c"});
    const int saves = host.autoSaves;
    canvas.deleteSelectedElement();
    EXPECT_EQ(canvas.elementCount(), 0);
    EXPECT_EQ(canvas.textControllerCount(), 0);
    EXPECT_EQ(removed, (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(host.slide("s")->elements.empty());
    // Two elements are deleted, yet there is one auto-save for the whole command.
    EXPECT_EQ(host.autoSaves, saves + 1);
}

TEST_F(ArtboardCommands, NewTextElementIsPointOrAreaTextBySize)
{
    load({});
    struct Case
    {
        std::optional<QSizeF> size;
        bool area;
        QSizeF made;
    };
    // A size of 8 by 300 is too narrow, so one short side is enough to give point text with the
    // default 200 by 40 box. 11 by 11 is kept as area text, and no size at all gives point text.
    for (const Case& c : {Case{QSizeF(8, 300), false, QSizeF(200, 40)}, Case{QSizeF(11, 11), true, QSizeF(11, 11)},
                          Case{std::nullopt, false, QSizeF(200, 40)}}) {
        // Set again in each round, because creating an element switches the tool back to Cursor.
        canvas.viewState().setTool(ArtboardTool::Text);
        const CanvasElement* e = canvas.createTextElement(QPointF(30, 40), c.size);
        EXPECT_EQ(e->isAreaText, c.area);
        EXPECT_EQ(e->size, c.made);
        EXPECT_EQ(e->position, QPointF(30, 40));
        EXPECT_EQ(e->content, "");
        EXPECT_EQ(canvas.selectedElementIds(), QStringList{e->id});
        EXPECT_EQ(canvas.editingElementId(), e->id);
        EXPECT_EQ(canvas.viewState().tool(), ArtboardTool::Cursor);
        EXPECT_EQ(canvas.elementAt(canvas.elementCount() - 1), e);
    }
    // One step for each creation, although each new element is also opened for editing.
    EXPECT_EQ(canvas.undoDepth(), 3);
}

TEST_F(ArtboardCommands, NewImagesAreFittedAndCentred)
{
    QTemporaryDir dir;
    const QString wide = dir.filePath("wide.png"), tall = dir.filePath("tall.png"), broken = dir.filePath("bad.png");
    ASSERT_TRUE(QImage(1920, 1080, QImage::Format_RGB32).save(wide));
    ASSERT_TRUE(QImage(800, 1600, QImage::Format_RGB32).save(tall));
    // This file exists but cannot be decoded, unlike the missing path used below. Both must give
    // null and add no element.
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    load({});

    const CanvasElement* a = canvas.addImageElement(wide);
    ASSERT_TRUE(a);
    // Images are shrunk to fit 900 by 700 with their proportions kept. The wide one is limited by
    // its width: 1080 * 900 / 1920 = 506.25, and (1920 - 900) / 2 = 510 centres it. The tall one
    // is limited by its height: 800 * 700 / 1600 = 350.
    EXPECT_EQ(a->size, QSizeF(900, 506.25));
    EXPECT_EQ(a->position, QPointF(510, 286.875));
    EXPECT_EQ(a->type, "image");
    EXPECT_EQ(a->imagePath, wide);
    const CanvasElement* b = canvas.addImageElement(tall);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->size, QSizeF(350, 700));
    EXPECT_EQ(b->position, QPointF(785, 190));
    EXPECT_EQ(canvas.selectedElementIds(), QStringList{b->id});
    EXPECT_EQ(host.slide("s")->elements.size(), 2u); // saved at once

    EXPECT_FALSE(canvas.addImageElement(broken));
    EXPECT_FALSE(canvas.addImageElement(dir.filePath("missing.png")));
    EXPECT_EQ(canvas.elementCount(), 2);
}

TEST_F(ArtboardCommands, EveryCompletedChangeReachesTheSlideAndTheAutoSave)
{
    load({box("a", 0, 0, 100, 100), box("b", 300, 300, 100, 100)});
    canvas.setSelection({"a", "b"});
    canvas.align(ArtboardCanvas::Align::Left);
    EXPECT_EQ(host.slide("s")->elements[1]["px"], 0.0);
    // "a" is the first selected and already at the back, so the order does not change, but the
    // command still counts as an edit.
    canvas.restack(ArtboardCanvas::Restack::ToBack);
    canvas.undo();
    canvas.redo();
    canvas.toggleVisibility("a");
    // One edit and one auto-save for each of the five calls: align, restack, undo, redo and the
    // visibility toggle.
    EXPECT_EQ(host.edits, 5);
    EXPECT_EQ(host.autoSaves, 5);
    EXPECT_EQ(host.slide("s")->elements[0]["isVisible"], false);
}

// ---------------------------------------------------------------------------------------------
// Layers operations

TEST_F(ArtboardCommands, LayerRowsReorderFromFrontToBack)
{
    // Rows list C, B, A. Dragging A's row (2) to the top gives B, C, A; C's row (0) to between B and A
    // (gap 2) gives A, C, B.
    load({box("A", 0, 0, 1, 1), box("B", 0, 0, 1, 1), box("C", 0, 0, 1, 1)});
    canvas.moveLayer(2, 0);
    EXPECT_EQ(ids(canvas), (QStringList{"B", "C", "A"}));
    load({box("A", 0, 0, 1, 1), box("B", 0, 0, 1, 1), box("C", 0, 0, 1, 1)});
    // The second argument is a gap between rows, counted before the dragged row is taken out. Gap
    // 2 lies below B, so C lands between B and A.
    canvas.moveLayer(0, 2);
    EXPECT_EQ(ids(canvas), (QStringList{"A", "C", "B"}));
    const int depth = canvas.undoDepth();
    // Gaps 1 and 2 are the upper and lower edge of row 1, so both drops leave it in place, and
    // there is no row 5. None of the three may add an undo step.
    canvas.moveLayer(1, 1); // dropped where it was
    canvas.moveLayer(1, 2);
    canvas.moveLayer(5, 0);
    EXPECT_EQ(canvas.undoDepth(), depth);
}

TEST_F(ArtboardCommands, DeletingARowLeavesTheOtherSelectionAndHidingTakesNoUndoStep)
{
    load({box("A", 0, 0, 1, 1), box("B", 0, 0, 1, 1), box("C", 0, 0, 1, 1)});
    canvas.setSelection({"A", "C"});
    // Deletes by id, whatever is selected. "B" is not selected here, so the selection of "A" and
    // "C" must come through unchanged.
    canvas.deleteElement("B");
    EXPECT_EQ(ids(canvas), (QStringList{"A", "C"}));
    EXPECT_EQ(canvas.selectedElementIds(), (QStringList{"A", "C"}));
    EXPECT_EQ(host.slide("s")->elements.size(), 2u);

    const int depth = canvas.undoDepth();
    canvas.toggleVisibility("A");
    EXPECT_FALSE(canvas.element("A")->isVisible);
    EXPECT_EQ(canvas.undoDepth(), depth);
}

TEST_F(ArtboardCommands, SpansFollowTypingAndTheSlideTextFollowsEachChange)
{
    // Offsets count characters and the end is exclusive: 8 to 13 is "grace". The comma goes in
    // before the span, so both ends move by one, to 9 and 14.
    load({Json{{"id", "t"},
               {"content", "Amazing grace"},
               {"isAreaText", true},
               {"richSpans", Json::array({Json{{"s", 8}, {"e", 13}, {"b", false}}})}}});
    canvas.beginEditing("t");
    canvas.applyTextChange("t", "Amazing, grace", 8); // typed "," at 7
    EXPECT_EQ(canvas.element("t")->richSpans[0].start, 9);
    EXPECT_EQ(canvas.element("t")->richSpans[0].end, 14);
    // The four new characters go in exactly where the span starts, at 9. They push the span to 13
    // instead of joining it, so text typed in front does not take on its formatting.
    canvas.applyTextChange("t", "Amazing, abc grace", 13); // "abc " typed before the span
    EXPECT_EQ(canvas.element("t")->richSpans[0].start, 13);
    EXPECT_EQ(host.slide("s")->content, "Amazing, abc grace");
    EXPECT_EQ(canvas.textController("t")->text(), "Amazing, abc grace");
}
