// Slide navigation and the live send: the element maps that go live and what showSlide is given.
#include "orbek/services/presentation/live_slide_controller.h"

#include "common/prefs.h"
#include "orbek/models/default_font.h"
#include "orbek/models/keynotes_json.h"
#include "orbek/services/presentation/artboard_canvas.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/slide_grid_controller.h"
#include "orbek/services/projector_state.h"
#include "support/live_session_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

// Read as a cloud service, which keeps the old dark text colour 0xFF222222 (4280427042) as stored.
const char* kKeynotes = R"json([
  {"id": "lineup", "name": "Lineup", "items": [
    {"id": "song", "name": "Amazing Grace", "type": "song", "slides": [
      {"id": "v1", "content": "Amazing grace, how sweet the sound", "label": "Verse 1", "slideType": "song",
       "elements": [
         {"id": "bg", "type": "image", "imagePath": "/media/cross.png", "content": "x", "textColor": 4280427042,
          "px": 0, "py": 0, "sw": 1920, "sh": 1080, "isAreaText": true},
         {"id": "t", "type": "text", "content": "Amazing grace, how sweet the sound", "textColor": 4280427042,
          "fontSize": 96, "px": 100, "py": 300, "sw": 1720, "sh": 400, "isAreaText": true,
          "richSpans": [{"s": 0, "e": 7, "b": true}]},
         {"id": "clip", "type": "video", "imagePath": "/media/waves.mp4", "textColor": 4278255360}
       ]},
      {"id": "v2", "content": "I once was lost", "label": "Verse 2", "slideType": "song", "elements": []},
      {"id": "v3", "content": "", "label": "", "elements": []},
      {"id": "v4", "content": "Through many dangers", "label": "Verse 4", "slideType": "scriptural", "elements": []}
    ]},
    {"id": "single", "name": "Welcome", "type": "note", "slides": [
      {"id": "w", "content": "Welcome", "label": "Blank", "elements": []}]},
    {"id": "empty", "name": "Empty", "type": "note", "slides": []}
  ]}
])json";

// Each test runs on kKeynotes with the item "song" open, so v1 to v4 have the indices 0 to 3. The
// two counters tell a real send from a mere change of selection: a test can check that nothing
// reached the projector, not just that the live id stayed the same.
class SlideLiveTest : public test::LiveSessionFixture
{
protected:
    void SetUp() override
    {
        // Must come before the connects, because live() looks its controller up in the session.
        // Signals sent while the session opens are not counted, so both counters start at 0.
        openSession(kKeynotes, "song");
        // This also fires when the same slide is sent again, which the navigation test with step 0
        // relies on.
        QObject::connect(projector.get(), &ProjectorState::liveSlideChanged, [this] { ++shows; });
        QObject::connect(&live(), &LiveSlideController::preRollStopRequested, [this] { ++preRollStops; });
    }

    LiveSlideController& live() { return session.controller<LiveSlideController>(); }
    // The id must exist in kKeynotes, since the result is dereferenced straight away. The lookup
    // is not limited to the open item: v2 is still found while "single" is open.
    SlideData& slide(const char* id) { return *session.findSlide(id); }

    int shows = 0;
    int preRollStops = 0;
};

// The two images differ in opacity and rotation, so a test can see that each keeps its own values.
ArtboardTheme twoImageTheme()
{
    return ArtboardTheme::fromJson(Json::parse(R"json({"elements": [
        {"id": "logo", "imagePath": "/media/logo.png", "px": 40, "py": 30, "sw": 200, "sh": 120, "opacity": 0.5,
         "rotation": 0},
        {"id": "frame", "imagePath": "/media/frame.png", "px": 0, "py": 0, "sw": 1920, "sh": 1080, "opacity": 1,
         "rotation": 15}]})json"));
}

// ---- element maps ----------------------------------------------------------------------------

TEST_F(SlideLiveTest, ThemeImagesGoFirstWithTheirOpacity)
{
    // Two theme images and the three elements of v1 give 5 maps, so an element's index on the
    // slide is shifted by 2.
    const std::vector<Json> maps = LiveSlideController::liveElements(slide("v1"), twoImageTheme(), {}, "Noto Sans");
    ASSERT_EQ(maps.size(), 5u);
    // The whole map is compared, so an added or missing key fails too. The theme's JSON has no
    // content, type, isAreaText or isVisible; liveElements fills them in.
    EXPECT_EQ(maps[0], Json::parse(R"json({"id": "artboard_theme_logo", "px": 40.0, "py": 30.0, "sw": 200.0,
        "sh": 120.0, "content": "", "type": "image", "isAreaText": false, "isVisible": true,
        "imagePath": "/media/logo.png", "rotation": 0.0, "opacity": 0.5})json"));
    EXPECT_EQ(maps[1]["id"], "artboard_theme_frame");
    EXPECT_EQ(maps[1]["rotation"], 15.0);
    EXPECT_EQ(maps[2]["id"], "bg");

    // Nothing on the slide: the theme alone, or nothing at all.
    EXPECT_EQ(LiveSlideController::liveElements(slide("v3"), twoImageTheme(), {}, "Noto Sans").size(), 2u);
    // v3 has empty content as well as no elements, so the single text element that v2 gets is not
    // made here.
    EXPECT_TRUE(LiveSlideController::liveElements(slide("v3"), {}, {}, "Noto Sans").empty());
}

// The "original" setting is not a plain pass-through: the stored dark 0xFF222222 goes out as white
// 0xFFFFFFFF, while the video's green stays. "white" and "black" replace the colour of the text
// and the video, but the image keeps the migrated white even under "black".
TEST_F(SlideLiveTest, ElementRulesUnderEveryOverride)
{
    struct Case
    {
        bool upper;
        QString color;
        quint32 text;  // the text element's colour (stored 0xFF222222)
        quint32 video; // the video element's (stored green)
        std::string content;
    };
    const std::string original = "Amazing grace, how sweet the sound";
    const std::vector<Case> cases{
        {false, "original", 0xFFFFFFFF, 0xFF00FF00, original},
        {false, "white", 0xFFFFFFFF, 0xFFFFFFFF, original},
        {true, "black", 0xFF000000, 0xFF000000, "AMAZING GRACE, HOW SWEET THE SOUND"},
    };
    // A full copy, taken before the loop. If liveElements changed the slide's maps in place, upper
    // case or black would end up in the stored document and leak from one case into the next.
    const Json storedBefore = slide("v1").elements;
    for (const Case& c : cases) {
        const std::vector<Json> maps =
            LiveSlideController::liveElements(slide("v1"), {}, {c.upper, c.color}, "Noto Sans");
        ASSERT_EQ(maps.size(), 3u);
        // The image keeps its keys except the colour migration; its content follows upper case only.
        EXPECT_EQ(maps[0]["textColor"], 0xFFFFFFFFu) << c.color.toStdString();
        EXPECT_EQ(maps[0]["content"], c.upper ? "X" : "x");
        EXPECT_EQ(maps[0]["imagePath"], "/media/cross.png");
        EXPECT_EQ(maps[1]["textColor"], c.text) << c.color.toStdString();
        EXPECT_EQ(maps[1]["content"], c.content);
        EXPECT_EQ(maps[1]["richSpans"], slide("v1").elements[1]["richSpans"]); // other keys untouched
        EXPECT_EQ(maps[2]["textColor"], c.video) << c.color.toStdString();
    }
    EXPECT_EQ(Json(slide("v1").elements), storedBefore); // the stored maps never change
}

// v2 has content but an empty element list, so its map is built from scratch. The box is centred
// on a 1920 x 1080 area: 160 + 1600 / 2 = 960 and 190 + 700 / 2 = 540. The last argument becomes
// the font family, and 4294967295 is 0xFFFFFFFF.
TEST_F(SlideLiveTest, TextWithoutElementsGoesLiveAsOneCentredTextElement)
{
    // at(0) throws on an empty list, so a missing element fails the test instead of reading past
    // the end.
    const Json white = LiveSlideController::liveElements(slide("v2"), {}, {}, "Noto Sans").at(0);
    EXPECT_EQ(white, Json::parse(R"json({"id": "proj_text", "px": 160.0, "py": 190.0, "sw": 1600.0, "sh": 700.0,
        "content": "I once was lost", "type": "text", "isAreaText": true, "isVisible": true, "fontSize": 128.0,
        "textColor": 4294967295, "fontFamily": "Noto Sans", "isBold": true, "isItalic": false,
        "isUnderline": false, "textAlign": "center"})json"));
    const Json black = LiveSlideController::liveElements(slide("v2"), {}, {true, "black"}, "Noto Sans").at(0);
    EXPECT_EQ(black["textColor"], 0xFF000000u);
    EXPECT_EQ(black["content"], "I ONCE WAS LOST");
    EXPECT_EQ(LiveSlideController::liveElements(slide("v2"), {}, {false, "white"}, "X").at(0)["textColor"],
              0xFFFFFFFFu);
}

// ---- the send --------------------------------------------------------------------------------

TEST_F(SlideLiveTest, SendGivesShowSlideTheSlideItsNeighbourAndPlace)
{
    session.theme().artboardTheme = twoImageTheme();
    // Upper case is on to show that it reaches the elements only; the plain content fields keep
    // the slide's own case.
    live().setUppercaseOutput(true);
    live().sendSlideToProjector(slide("v1"));
    EXPECT_EQ(session.liveSlideId(), "v1");
    EXPECT_EQ(projector->currentContent(), "Amazing grace, how sweet the sound"); // own case
    EXPECT_EQ(projector->currentBody(), projector->currentContent());
    EXPECT_EQ(projector->currentTitle(), "Verse 1");
    EXPECT_EQ(projector->currentType(), "song");
    EXPECT_EQ(projector->currentElements().size(), 5u);
    // The text is the slide's second element, behind two theme images: 2 + 1 = 3.
    EXPECT_EQ(projector->currentElements()[3]["content"], "AMAZING GRACE, HOW SWEET THE SOUND");
    EXPECT_EQ(projector->nextContent(), "I once was lost");
    EXPECT_EQ(projector->nextTitle(), "Verse 2");
    EXPECT_EQ(projector->slideIndex(), 0);
    EXPECT_EQ(projector->totalSlides(), 4);

    // A plain slide has no title; the next one's title only counts for songs and scripture.
    live().sendSlideToProjector(slide("v3"));
    EXPECT_EQ(projector->currentTitle(), "");
    EXPECT_EQ(projector->nextTitle(), "Verse 4");
    live().sendSlideToProjector(slide("v4"));
    EXPECT_EQ(projector->currentTitle(), "Verse 4");
    // v4 is the last of the four, so it has no neighbour. Both next fields must be emptied, or
    // they would still show what the send of v3 left there.
    EXPECT_EQ(projector->nextContent(), "");
    EXPECT_EQ(projector->nextTitle(), "");
    EXPECT_EQ(projector->slideIndex(), 3);

    // A slide of another item (the pre-roll, say) counts as index 0 of the open item.
    session.openItem("single");
    // v2 has index 1 in "song", but place and total are taken from the open item, which has one
    // slide.
    live().sendSlideToProjector(slide("v2"));
    EXPECT_EQ(projector->slideIndex(), 0);
    EXPECT_EQ(projector->totalSlides(), 1);
}

// Opening v2 on the artboard gives it one text element, although the slide stores none. The edit
// is made on that canvas element, so the send has to write the canvas back to the slide before it
// builds the live elements; otherwise the old text would go out.
TEST_F(SlideLiveTest, TheArtboardsSlideGoesLiveWithItsUnsavedEdits)
{
    session.controller<SlideGridController>().doubleClickSlide("v2");
    canvas->elementAt(0)->content = "I once was lost, but now am found";
    live().sendSlideToProjector(slide("v2"));
    EXPECT_EQ(slide("v2").content, "I once was lost, but now am found");
    ASSERT_EQ(projector->currentElements().size(), 1u);
    EXPECT_EQ(projector->currentElements()[0]["content"], "I once was lost, but now am found");
}

// ---- navigation ------------------------------------------------------------------------------

TEST_F(SlideLiveTest, NavigationStopsAtBothEnds)
{
    session.setAutoLive(true);
    live().navigateSlide(-1); // nothing live, nothing selected: base 0, Prev does nothing
    EXPECT_EQ(shows, 0);
    EXPECT_FALSE(session.selectedSlideId());

    // The base is 0 although nothing is live, so the first step forward lands on index 1 and v1 is
    // passed by.
    live().navigateSlide(1);
    EXPECT_EQ(session.selectedSlideId(), "v2");
    EXPECT_EQ(session.liveSlideId(), "v2");
    EXPECT_EQ(preRollStops, 1);
    // From index 1 this aims at 6, while the last index is 3.
    live().navigateSlide(5); // clamped to the last
    EXPECT_EQ(session.liveSlideId(), "v4");
    EXPECT_EQ(shows, 2);
    // 3 + 1 is clamped back to 3, the slide that is already live, and the step is dropped. The
    // step 0 below ends on the same index and is sent, so the target alone cannot decide whether
    // to send.
    live().navigateSlide(1); // on the last: nothing at all
    EXPECT_EQ(shows, 2);
    live().navigateSlide(0); // sends the same slide again
    EXPECT_EQ(shows, 3);
    EXPECT_EQ(session.selectedSlideIds(), QSet<QString>{"v4"});
    EXPECT_FALSE(canvas->editingSlideId()); // the artboard keeps what it had
}

// Navigation needs at least two slides. "missing" matches no item, so the calls also have to cope
// with no item to move in. The counter adds up over the loop, so the id printed with the first
// failure is the one that sent something.
TEST_F(SlideLiveTest, ItemsWithOneOrNoSlidesAndNoItemDoNothing)
{
    session.setAutoLive(true);
    for (const char* id : {"single", "empty", "missing"}) {
        session.openItem(id);
        live().navigateSlide(1);
        live().navigateSlide(-1);
        EXPECT_EQ(shows, 0) << id;
    }
}

TEST_F(SlideLiveTest, WithAutoLiveOffNavigationMovesFromTheSelectionAndSendsNothing)
{
    session.setAutoLive(true);
    live().navigateSlide(1); // v2 live
    session.setAutoLive(false);
    session.controller<SlideGridController>().clickSlide("v3", false, false);
    // Index 2 + 1 gives v4; counted from the live v2, the step would have ended on v3.
    live().navigateSlide(1);
    EXPECT_EQ(session.selectedSlideId(), "v4"); // from the selected v3, not from the live v2
    EXPECT_EQ(session.liveSlideId(), "v2");
    // Both counts still come from the first step: a move with Auto Live off neither sends a slide
    // nor stops the pre-roll.
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(preRollStops, 1);

    // With Auto Live on again, the live slide is the base.
    session.setAutoLive(true);
    // The live v2 has index 1, so this goes to v3 although v4 is selected. Counted from the
    // selection, the step would stop at the end and send nothing.
    live().navigateSlide(1);
    EXPECT_EQ(session.liveSlideId(), "v3");
}

TEST_F(SlideLiveTest, ShowEditingSlideSendsWhateverAutoLiveSays)
{
    session.setAutoLive(false);
    live().showEditingSlideOnProjector(); // nothing open, nothing selected
    EXPECT_EQ(shows, 0);

    session.controller<SlideGridController>().doubleClickSlide("v3");
    // This moves the selection to v1 while v3 stays open on the artboard. The send must follow the
    // artboard, and it then brings the selection back to v3.
    session.controller<SlideGridController>().clickSlide("v1", false, false);
    live().showEditingSlideOnProjector();
    EXPECT_EQ(session.liveSlideId(), "v3");
    EXPECT_EQ(session.selectedSlideIds(), QSet<QString>{"v3"});
    EXPECT_EQ(preRollStops, 1);
}

} // namespace
