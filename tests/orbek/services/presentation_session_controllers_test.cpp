// A session without widgets, as a test or a companion server holds it: its controllers come with it,
// built from its environment, and send slides live to the environment's projector; the slide events
// the controllers share (slides, selection, live slide) are the session's.
#include "orbek/services/presentation/presentation_session.h"

#include "common/prefs.h"
#include "orbek/models/keynotes_json.h"
#include "orbek/services/presentation/live_slide_controller.h"
#include "orbek/services/presentation/slide_clipboard.h"
#include "orbek/services/presentation/slide_grid_controller.h"
#include "orbek/services/presentation/slide_history.h"
#include "orbek/services/presentation/slide_tag_controller.h"
#include "orbek/services/projector_state.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace orbek {
namespace {

// The song's slides v1, v2 and v3 sit at positions 0, 1 and 2, which the projector's index and
// next slide are checked against. The note carries the tag that the tag case taps.
const char* const kKeynotes = R"json([
  {"id": "lineup", "name": "Lineup", "items": [
    {"id": "song", "name": "Amazing Grace", "type": "song", "slides": [
      {"id": "v1", "content": "Amazing grace", "label": "Verse 1", "slideType": "song", "elements": []},
      {"id": "v2", "content": "I once was lost", "label": "Verse 2", "slideType": "song", "elements": []},
      {"id": "v3", "content": "Through many dangers", "label": "Verse 3", "slideType": "song", "elements": []}
    ]},
    {"id": "note", "name": "Welcome", "type": "note", "tags": ["Intro"], "slides": [
      {"id": "n1", "content": "Welcome", "elements": []},
      {"id": "n2", "content": "Coffee after", "elements": []}
    ]}
  ]}
])json";

// A session with neither a path nor a cloud program behind it. The tree is put straight into
// folders() after init(), so the tests need no file and no wait for a load.
class WidgetlessSession
{
public:
    // The projector is only pointed to and may be null; where one is given, it has to outlive the
    // session.
    explicit WidgetlessSession(ProjectorState* projector)
        : session(PresentationSource{}, PresentationSession::Environment{.projector = projector})
    {
        session.init();
        session.folders() = KeynotesJson::read(Json::parse(kKeynotes), KeynoteSource::cloudService).folders;
    }

    PresentationSession session;
};

class PresentationSessionControllersTest : public ::testing::Test
{
protected:
    // The order of these members matters: the preferences file lies in dir, the projector is built
    // on the preferences and the session points to the projector. Destruction runs in reverse, so
    // the session goes before what it uses.
    QTemporaryDir dir;
    Prefs prefs{dir.filePath("prefs.ini")};
    ProjectorState projector{prefs};
    WidgetlessSession tab{&projector};
    PresentationSession& session = tab.session;
};

TEST_F(PresentationSessionControllersTest, ASessionWithoutWidgetsSendsTheSelectedSlideLive)
{
    QSignalSpy liveChanges(&session, &PresentationSession::liveSlideChanged);
    session.openItem("song");
    session.selectOnlySlide("v2");
    LiveSlideController& live = session.controller<LiveSlideController>();
    // Both the selected id and the slide found for it are dereferenced unchecked, so an item must
    // be open and one of its slides selected before this line.
    live.sendSlideToProjector(*session.findSlide(*session.selectedSlideId()));

    EXPECT_EQ(session.liveSlideId(), "v2");
    EXPECT_EQ(liveChanges.count(), 1);
    EXPECT_EQ(projector.currentContent(), "I once was lost");
    // The projector's title is the slide's label, not the item's name. The index counts from zero,
    // so v2 gives 1 of 3, and the next content is that of v3.
    EXPECT_EQ(projector.currentTitle(), "Verse 2");
    EXPECT_EQ(projector.slideIndex(), 1);
    EXPECT_EQ(projector.totalSlides(), 3);
    EXPECT_EQ(projector.nextContent(), "Through many dangers");

    // Navigation from the live slide moves the selection and the output together.
    live.navigateSlide(1);
    EXPECT_EQ(session.selectedSlideIds(), QSet<QString>{"v3"});
    EXPECT_EQ(session.liveSlideId(), "v3");
    EXPECT_EQ(projector.currentContent(), "Through many dangers");
    // The spy has counted since the start of the test: one change for sending v2 and one for
    // moving on to v3.
    EXPECT_EQ(liveChanges.count(), 2);
}

TEST_F(PresentationSessionControllersTest, WithoutAProjectorTheLiveSlideIsStillTheSessions)
{
    // A second session beside the fixture's own, which does have a projector. Sending from this
    // one must leave that projector's content empty.
    WidgetlessSession alone(nullptr);
    alone.session.openItem("song");
    QSignalSpy liveChanges(&alone.session, &PresentationSession::liveSlideChanged);
    // The slide is looked up by id, so sending it needs no selection, only the open item.
    alone.session.controller<LiveSlideController>().sendSlideToProjector(*alone.session.findSlide("v1"));
    EXPECT_EQ(alone.session.liveSlideId(), "v1");
    EXPECT_EQ(liveChanges.count(), 1);
    EXPECT_EQ(projector.currentContent(), "") << "another session's projector is never used";
}

// Each slide controller announces its changes through the session, and the grid's own signals
// follow the session's, so the grid's widgets see every change whoever made it.
TEST_F(PresentationSessionControllersTest, SlideEventsAreTheSessionsWhicheverControllerCausedThem)
{
    // The three numbers are how many times the session announces a change of selection, slides and
    // live slide during the action, with the item's first slide selected beforehand.
    struct Case
    {
        const char* name;
        const char* item;
        std::function<void(PresentationSession&)> action;
        int selection;
        int slides;
        int live;
    };
    // A click on v2 moves the selection and goes live without changing a slide. Undo counts as a
    // slide change although the snapshot equals the present slides, and a tag changes the slide
    // while the selection stays. Live navigation starts here with no slide live yet, and still
    // selects and sends one.
    const std::vector<Case> cases{
        {"grid click with Auto Live", "song",
         [](PresentationSession& s) { s.controller<SlideGridController>().clickSlide("v2", false, false); }, 1, 0, 1},
        {"grid adds a blank slide", "song",
         [](PresentationSession& s) { s.controller<SlideGridController>().addEmptySlide(); }, 1, 1, 0},
        {"clipboard cut", "song", [](PresentationSession& s) { s.controller<SlideClipboard>().cutSelectedSlides(); }, 1,
         1, 0},
        {"clipboard paste", "song",
         [](PresentationSession& s) {
             // Copy and paste fetch the controller separately, so the case relies on the second
             // call finding what the first one stored.
             s.controller<SlideClipboard>().copySelectedSlides();
             s.controller<SlideClipboard>().pasteSlideAfterSelection();
         },
         1, 1, 0},
        {"history undo", "song",
         [](PresentationSession& s) {
             s.controller<SlideHistory>().saveSlideSnapshot();
             s.controller<SlideHistory>().undoSlides();
         },
         0, 1, 0},
        {"tag tap", "note", [](PresentationSession& s) { s.controller<SlideTagController>().tapTag("Intro"); }, 0, 1,
         0},
        {"live navigation", "song",
         [](PresentationSession& s) { s.controller<LiveSlideController>().navigateSlide(1); }, 1, 0, 1},
    };
    for (const Case& c : cases) {
        // Each case gets its own session, so no selection, history or live slide carries over;
        // only the projector is shared.
        WidgetlessSession fresh(&projector);
        PresentationSession& s = fresh.session;
        s.openItem(c.item);
        // Opening and selecting come before the spies are attached, so the signals they cause are
        // not counted.
        s.selectOnlySlide(s.currentItem()->slides.front().id);
        // The grid is fetched before the action even where another controller acts, so that its
        // signals can be watched from the start.
        SlideGridController& grid = s.controller<SlideGridController>();
        QSignalSpy selection(&s, &PresentationSession::selectionChanged);
        QSignalSpy slides(&s, &PresentationSession::slidesChanged);
        QSignalSpy live(&s, &PresentationSession::liveSlideChanged);
        QSignalSpy gridSelection(&grid, &SlideGridController::selectionChanged);
        QSignalSpy gridSlides(&grid, &SlideGridController::slidesChanged);

        c.action(s);

        EXPECT_EQ(selection.count(), c.selection) << c.name;
        EXPECT_EQ(slides.count(), c.slides) << c.name;
        EXPECT_EQ(live.count(), c.live) << c.name;
        // The grid is measured against the session's count and not the table's: it must pass on
        // each signal once, neither dropping nor doubling any.
        EXPECT_EQ(gridSelection.count(), selection.count()) << c.name;
        EXPECT_EQ(gridSlides.count(), slides.count()) << c.name;
    }
}

} // namespace
} // namespace orbek
