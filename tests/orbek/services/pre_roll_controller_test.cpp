// The pre-roll loop: timing on a hand-moved clock, the interval rule, what stops the loop and what
// does not, the cards' actions and the end of a loop whose slides were all deleted.
#include "orbek/services/presentation/pre_roll_controller.h"

#include "common/prefs.h"
#include "orbek/models/keynotes_json.h"
#include "orbek/services/presentation/live_slide_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/slide_artboard_link.h"
#include "orbek/services/presentation/slide_grid_controller.h"
#include "orbek/services/projector_state.h"
#include "support/fake_clock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orbek;

namespace {

// The song has two slides so that navigateSlide(1) can move from v1 to v2, whose text is then
// expected on the output.
const char* kKeynotes = R"json([
  {"id": "lineup", "name": "Lineup", "items": [
    {"id": "song", "name": "Amazing Grace", "type": "song", "slides": [
      {"id": "v1", "content": "Amazing grace", "label": "Verse 1", "elements": []},
      {"id": "v2", "content": "I once was lost", "label": "Verse 2", "elements": []}
    ]}
  ]}
])json";

// Declaration order matters here. The projector state is built from the preferences, and the
// session is handed plain pointers to the projector and the clock. The session therefore comes
// last, which also means it is destroyed first, while both are still alive.
class PreRollTest : public ::testing::Test
{
protected:
    // Fills the session by hand instead of loading a document. The song is open before any test
    // starts, so navigation and grid clicks have slides to act on. The pre-roll ids are built from
    // the texts, for example "preroll_Coffee after", and the card test compares against exactly
    // that.
    void SetUp() override
    {
        session.init();
        session.folders() = KeynotesJson::read(Json::parse(kKeynotes), KeynoteSource::cloudService).folders;
        session.openItem("song");
        for (const char* text : {"Welcome", "Coffee after", "Notices"}) {
            SlideData slide(QStringLiteral("preroll_%1").arg(text), text, text);
            slide.elements.push_back(Json{{"id", "t"}, {"type", "text"}, {"content", text}});
            session.metadata().preRollSlides.push_back(slide);
        }
    }

    PreRollController& roll() { return session.controller<PreRollController>(); }
    // Reads the projector state rather than the controller, so the tests check what was really
    // sent and not what the loop believes it sent.
    QString live() const { return projector->currentContent(); }

    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
    std::unique_ptr<ProjectorState> projector = std::make_unique<ProjectorState>(*prefs);
    test::FakeClock clock;
    PresentationSession session{PresentationSource{},
                                PresentationSession::Environment{.projector = projector.get(), .clock = &clock}};
};

TEST_F(PreRollTest, StartSendsAtOnceThenOneSlidePerPeriodAndWraps)
{
    roll().start();
    EXPECT_TRUE(roll().isPlaying());
    EXPECT_EQ(live(), "Welcome");
    // One millisecond short of the 5 s default. The next step of 1 ms lands exactly on the period,
    // which pins the tick to 5000 ms.
    clock.advance(4999);
    EXPECT_EQ(live(), "Welcome");
    clock.advance(1);
    EXPECT_EQ(live(), "Coffee after");
    clock.advance(5000);
    EXPECT_EQ(live(), "Notices");
    clock.advance(5000);
    EXPECT_EQ(live(), "Welcome");
    EXPECT_EQ(roll().playingIndex(), 0);

    // Start while playing restarts at the first slide, with one timer only.
    clock.advance(5000);
    // The loop stands at index 1 here, so going back to "Welcome" shows that start resets the
    // position instead of resuming.
    roll().start();
    EXPECT_EQ(live(), "Welcome");
    clock.advance(5000);
    EXPECT_EQ(live(), "Coffee after");
    // If the second start had left the first timer armed, two would be waiting and slides would
    // change twice per period.
    EXPECT_EQ(clock.pending(), 1);
}

TEST_F(PreRollTest, IntervalIsAtLeastOneSecondAndTakesEffectAtTheNextStart)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 0.99 is just under the limit and NaN fails ordinary comparisons, so both need the check to
    // be exact. A refused value leaves the stored interval at 5.0.
    for (const double refused : {nan, inf, -inf, -5.0, 0.0, 0.4, 0.99}) {
        EXPECT_FALSE(roll().setInterval(refused)) << refused;
        EXPECT_EQ(roll().interval(), 5.0);
    }
    // A document written elsewhere with a refused value runs at the default.
    session.metadata().preRollInterval = -2;
    // Writing the metadata directly bypasses the check in setInterval, so periodMs has to apply
    // the rule again: the stored -2 gives 5000 ms and no negative timer.
    EXPECT_EQ(roll().periodMs(), 5000);

    ASSERT_TRUE(roll().setInterval(3));
    roll().start();
    ASSERT_TRUE(roll().setInterval(10)); // the running loop keeps 3 s
    clock.advance(3000);
    EXPECT_EQ(live(), "Coffee after");
    // Only this restart picks up the 10 s set above, so the slide holds through 9999 ms and
    // changes on the next one.
    roll().start();
    clock.advance(9999);
    EXPECT_EQ(live(), "Welcome");
    clock.advance(1);
    EXPECT_EQ(live(), "Coffee after");

    // Halves round away from zero: 2.5 s plays every 3 s; 1 s is the fastest.
    session.metadata().preRollInterval = 2.5;
    EXPECT_EQ(roll().periodMs(), 3000);
    ASSERT_TRUE(roll().setInterval(1));
    EXPECT_EQ(roll().periodMs(), 1000);
}

TEST_F(PreRollTest, LoopWhoseSlidesWereDeletedEndsAsStopped)
{
    roll().start();
    roll().remove(0);
    roll().remove(0);
    // Only "Notices" is left, and any index modulo 1 is 0, so the tick finds it wherever the loop
    // stood before the removals.
    clock.advance(5000);
    EXPECT_EQ(live(), "Notices"); // the index is taken modulo the count left
    // With no slides left there is no count to take a modulo by. The loop keeps running until its
    // next tick, which ends it without arming another timer.
    roll().remove(0);
    clock.advance(5000);
    EXPECT_FALSE(roll().isPlaying());
    EXPECT_EQ(clock.pending(), 0);
    EXPECT_EQ(live(), "Notices"); // the outputs keep the slide sent last

    roll().start(); // nothing to play
    EXPECT_FALSE(roll().isPlaying());
}

TEST_F(PreRollTest, TakingTheOutputOverStopsTheLoopACardClickDoesNot)
{
    LiveSlideController& liveControl = session.controller<LiveSlideController>();

    roll().start();
    // The click sends card 2 while the loop stands at 0. The next tick goes to index 1, not to the
    // wrap after 2, because the click does not move the loop's position.
    roll().clickCard(2);
    EXPECT_EQ(live(), "Notices");
    EXPECT_EQ(roll().cardState(0), PreRollController::CardState::playing);
    EXPECT_EQ(roll().cardState(2), PreRollController::CardState::selected);
    EXPECT_EQ(roll().cardState(1), PreRollController::CardState::plain);
    EXPECT_TRUE(roll().isPlaying());
    EXPECT_EQ(roll().playingIndex(), 0); // its position is kept
    clock.advance(5000);
    EXPECT_EQ(live(), "Coffee after");

    liveControl.navigateSlide(1); // Auto Live is on
    EXPECT_FALSE(roll().isPlaying());
    EXPECT_EQ(live(), "I once was lost");
    // Four full periods: a timer that outlived the stop would have put a pre-roll slide back on
    // the output.
    clock.advance(20000);
    EXPECT_EQ(live(), "I once was lost");

    // Navigation with Auto Live off leaves the loop running.
    roll().start();
    session.setAutoLive(false);
    liveControl.navigateSlide(1);
    EXPECT_TRUE(roll().isPlaying());

    // A plain grid click with Auto Live on stops it.
    session.setAutoLive(true);
    // The click stops the loop and also moves the selection from the pre-roll cards to the grid,
    // hence no selected card and index -1 afterwards.
    session.controller<SlideGridController>().clickSlide("v2", false, false);
    EXPECT_FALSE(roll().isPlaying());
    EXPECT_FALSE(roll().isSelected());
    EXPECT_EQ(roll().selectedIndex(), -1);
}

TEST_F(PreRollTest, CardsDuplicateDeleteAndAdd)
{
    roll().clickCard(1);
    EXPECT_TRUE(roll().isSelected());
    EXPECT_EQ(roll().selectedIndex(), 1);
    EXPECT_EQ(session.selectedSlideId(), "preroll_Coffee after");
    // A card becomes the session's selected slide by its id, but it does not enter the set of
    // selected slides, which stays empty.
    EXPECT_TRUE(session.selectedSlideIds().isEmpty());
    EXPECT_EQ(session.controller<SlideArtboardLink>().editingSlideId(), "preroll_Coffee after");

    roll().duplicate(1);
    // This is a reference to the controller's own list, so the size check after the additions
    // below sees the current cards. The reference to the copy points into that list and is only
    // good until cards are removed or added.
    auto& slides = roll().slides();
    ASSERT_EQ(slides.size(), 4u);
    const SlideData& copy = slides[2];
    EXPECT_TRUE(copy.id.startsWith("preroll_"));
    EXPECT_NE(copy.id, slides[1].id);
    EXPECT_EQ(copy.content, "Coffee after");
    EXPECT_EQ(copy.elements, slides[1].elements);
    EXPECT_EQ(copy.color, 0xFF333333u);
    EXPECT_EQ(roll().selectedIndex(), 1); // the selection stays
    EXPECT_TRUE(session.autoSavePending());

    roll().clickCard(3);
    // The selected card was the last of four. Its removal moves the selection to the new last
    // card, index 2, and only emptying the list clears it.
    roll().remove(3);
    EXPECT_EQ(roll().selectedIndex(), 2);
    for (int i = 0; i < 3; ++i)
        roll().remove(0);
    EXPECT_FALSE(roll().isSelected());
    EXPECT_EQ(roll().selectedIndex(), -1);

    const QString liveBefore = live();
    roll().addSlide();
    roll().addSlide();
    ASSERT_EQ(slides.size(), 2u);
    // The second card added to the emptied list is numbered 2. It is also selected and opened in
    // the artboard, yet the output stays as it was.
    EXPECT_EQ(slides[1].label, "Pre-Roll 2");
    EXPECT_TRUE(slides[1].elements.empty());
    EXPECT_EQ(roll().selectedIndex(), 1);
    EXPECT_EQ(session.controller<SlideArtboardLink>().editingSlideId(), slides[1].id);
    EXPECT_EQ(live(), liveBefore); // a new card is not sent live
}

TEST_F(PreRollTest, ClosingTheTabEndsTheLoop)
{
    roll().start();
    session.dispose();
    EXPECT_FALSE(roll().isPlaying());
    // Twelve periods pass after the disposal without a slide being sent, so the output still shows
    // the first one.
    clock.advance(60000);
    EXPECT_EQ(live(), "Welcome");
}

} // namespace
