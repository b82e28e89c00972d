/*
 * Drives a ProjectorState with in-process fake windows and a hand-written display list, so that
 * what goes to each window, and when, can be checked without an X server. The fixture connects the
 * state's signals and the fake windows to one shared log, which lets a test compare notifications,
 * window messages and output hooks as a single ordered sequence. Opening, closing and removing
 * finish through a callback, so tests pass them through run, which turns the event loop until that
 * callback comes. Tests mostly clear the log or a window's recorded calls after the set-up steps
 * and then compare what follows. Settings live in a temporary prefs file, and a further
 * ProjectorState on the same Prefs plays the part of a restart.
 */
#include "orbek/services/projector_state.h"

#include "common/prefs.h"
#include "orbek/platform/sub_window_process.h"
#include "orbek/services/fake_sub_window.h"
#include "support/temp_env.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace orbek;

namespace {

using test::FakeWindow;

// The top edge is fixed at y = 0, so displays made here stand side by side and a test can tell
// from x alone which one a window was moved to.
DisplayDescription display(const char* id, int x, int w, int h, bool primary = false)
{
    return DisplayDescription{id, QSize(w, h), QPoint(x, 0), primary};
}

// The state is a local of each test and is destroyed before the fixture's members, so the lambdas
// in makeState may capture this and write to log.
class ProjectorStateTest : public ::testing::Test
{
protected:
    void SetUp() override { prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini")); }

    // A state whose windows are FakeWindows and whose displays are `screens`.
    std::unique_ptr<ProjectorState> makeState()
    {
        auto state = std::make_unique<ProjectorState>(*prefs);
        // The launch argument is JSON whose "type" becomes the first part of the window's
        // identifier. The running number is shared by both kinds of window: two projectors
        // followed by a stage screen are projector1, projector2 and stage3.
        state->setWindowFactory([this](const QString& launch, QString*) {
            const Json arg = Json::parse(launch.toStdString());
            auto* w =
                new FakeWindow(QString::fromStdString(arg["type"].get<std::string>()) + QString::number(++made), &log);
            windows.append(w);
            // Runs before the state gets the window, so a test can silence a method before the
            // first message is sent.
            nextWindowSetup(w);
            return w;
        });
        // Reads the fixture's list at each call instead of copying it, so a change to screens
        // shows at the state's next query.
        state->setDisplayProvider([this] { return screens; });
        QObject::connect(state.get(), &ProjectorState::changed, [this] { log << "notify"; });
        QObject::connect(state.get(), &ProjectorState::obsBroadcastRequested, [this] { log << "obs"; });
        QObject::connect(state.get(), &ProjectorState::obsClearSceneRequested, [this] { log << "obsClear"; });
        QObject::connect(state.get(), &ProjectorState::ndiFrameRequested, [this] { log << "ndi"; });
        QObject::connect(state.get(), &ProjectorState::stageNdiFrameRequested, [this] { log << "stageNdi"; });
        return state;
    }

    // Runs an asynchronous operation to its end.
    template <typename Op> void run(Op op)
    {
        // The operation may finish at once or from the event loop; both work, because the flag is
        // set by the callback and qWaitFor looks at it while processing events. Reaching the end
        // of run therefore also proves that the callback was called.
        bool done = false;
        op([&] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    }

    // Gives null for an unknown id and for an output without a window. The static cast holds
    // because the factory in makeState makes nothing but FakeWindow objects.
    FakeWindow* windowOf(const ProjectorState& s, const QString& outputId)
    {
        for (const auto& o : s.outputScreens())
            if (o.id == outputId)
                return static_cast<FakeWindow*>(o.controller.data());
        return nullptr;
    }

    // Declared before prefs, so the Prefs object is destroyed before the directory that holds its
    // file is removed.
    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs;
    // A is primary and B is the secondary display to its right, which is why automatic placement
    // is expected at x = 1920 in the tests that keep this list.
    QList<DisplayDescription> screens{display("A", 0, 1920, 1080, true), display("B", 1920, 1280, 720)};
    QList<QPointer<FakeWindow>> windows;
    std::function<void(FakeWindow*)> nextWindowSetup = [](FakeWindow*) {};
    QStringList log;
    int made = 0;
};

// --- live slide ---

TEST_F(ProjectorStateTest, ShowSlideStoresNotifiesThenSendsInOrder)
{
    // Written before makeState, because the state reads its outputs from the prefs when it is
    // constructed.
    prefs->setString("output_screens",
                     R"([{"id":"output_1","label":"Main","targetDisplayIndex":-1,"enabled":true},
                         {"id":"output_2","label":"Side","targetDisplayIndex":1,"enabled":true}])");
    auto s = makeState();
    run([&](auto done) { s->openWindow(done); });
    run([&](auto done) { s->openStageScreen(done); });
    log.clear();

    const std::vector<Json> elements{Json::parse(R"({"id":"elem_1","type":"text","content":"Grace","px":160})")};
    s->showSlide("Grace", elements, "Amazing grace", "Hymn 1", "song",
                 {.nextContent = "How sweet", .nextTitle = "Hymn 1", .slideIndex = 2, .totalSlides = 5});

    // Listeners hear of the change first, then the projectors in list order, then the stage feed
    // and stage window, and the broadcast hooks last. The comparison is of the whole log, so an
    // extra or repeated message fails too.
    EXPECT_EQ(log, (QStringList{"notify", "projector1:update_slide", "projector2:update_slide", "stageNdi",
                                "stage3:stage_update", "obs", "ndi"}));
    EXPECT_EQ(s->currentContent(), "Grace");
    EXPECT_EQ(s->currentType(), "song");
    EXPECT_EQ(s->slideIndex(), 2);

    // The slide message carries the background, the video flags and the fade along with the
    // content, so a window can draw from this one message without remembering earlier ones.
    const Json expectedSlide = Json::parse(R"({"content":"Grace","elements":[{"id":"elem_1","type":"text",
        "content":"Grace","px":160}],"backgroundType":"black","backgroundPath":"","videoLooping":true,
        "videoPlaying":true,"fadeDurationMs":500})");
    EXPECT_EQ(windowOf(*s, "output_1")->last("update_slide")->arg, expectedSlide);
    EXPECT_EQ(windowOf(*s, "output_1")->last("update_slide")->timeoutMs, 2000);
    auto* stage = static_cast<FakeWindow*>(s->stageWindow());
    EXPECT_EQ(stage->last("stage_update")->arg, Json::parse(R"({"currentContent":"Grace","currentTitle":"Hymn 1",
        "currentBody":"Amazing grace","nextContent":"How sweet","nextTitle":"Hymn 1","slideIndex":2,"totalSlides":5})"));
}

TEST_F(ProjectorStateTest, NextTextsStayUnlessGivenAndClearSlideKeepsPosition)
{
    auto s = makeState();
    s->showSlide("One", {}, "One", "T", "scriptural",
                 {.nextContent = "Two", .nextTitle = "T2", .slideIndex = 0, .totalSlides = 3});
    // Both next texts are left out here, which means unchanged rather than empty.
    s->showSlide("Two", {}, "Two", "T", "scriptural", {.slideIndex = 1, .totalSlides = 3});
    EXPECT_EQ(s->nextContent(), "Two");
    EXPECT_EQ(s->nextTitle(), "T2");
    // An empty string counts as given: it overwrites nextContent, while the omitted nextTitle
    // keeps "T2".
    s->showSlide("Two", {}, "Two", "T", "scriptural", {.nextContent = "", .slideIndex = 1, .totalSlides = 3});
    EXPECT_EQ(s->nextContent(), "");
    EXPECT_EQ(s->nextTitle(), "T2");

    log.clear();
    s->clearSlide();
    EXPECT_EQ(s->currentContent(), "");
    EXPECT_TRUE(s->currentElements().empty());
    // The type falls back to "slide" instead of keeping "scriptural", while the position and next
    // texts survive, so the operator's place in the running item is not lost.
    EXPECT_EQ(s->currentType(), "slide");
    EXPECT_EQ(s->currentTitle(), "");
    EXPECT_EQ(s->currentBody(), "");
    EXPECT_EQ(s->slideIndex(), 1);
    EXPECT_EQ(s->totalSlides(), 3);
    EXPECT_EQ(s->nextTitle(), "T2");
    // No window is open: only the hooks run, the clear scene after the broadcast.
    EXPECT_EQ(log, (QStringList{"notify", "stageNdi", "obs", "obsClear", "ndi"}));
}

TEST_F(ProjectorStateTest, BackgroundVideoFlagsAndFade)
{
    auto s = makeState();
    run([&](auto done) { s->openOutputWindow("output_1", done); });
    auto* w = windowOf(*s, "output_1");
    w->calls.clear();
    log.clear();

    s->pauseVideo();
    s->toggleVideoLoop();
    s->toggleVideoLoop();
    s->setBackground("video", "/media/loop.mp4");
    s->playVideo();
    s->setFadeDuration(0);
    // A negative duration is held at 0, as the check of fadeDurationMs shows.
    s->setFadeDuration(-20);

    // Seven calls give five messages. The two fade changes send nothing themselves; the new value
    // travels with the next update_slide, which the end of this test checks.
    EXPECT_EQ(w->methods(),
              (QStringList{"video_command", "video_command", "video_command", "update_slide", "video_command"}));
    EXPECT_EQ(w->calls[0].arg, "pause");
    EXPECT_EQ(w->calls[1].arg, "loop_off");
    EXPECT_EQ(w->calls[2].arg, "loop_on");
    EXPECT_EQ(w->calls[4].arg, "play");
    // A new video plays even after a pause.
    EXPECT_EQ(w->calls[3].arg["videoPlaying"], true);
    EXPECT_EQ(w->calls[3].arg["backgroundType"], "video");
    EXPECT_EQ(w->calls[3].arg["backgroundPath"], "/media/loop.mp4");
    EXPECT_EQ(s->fadeDurationMs(), 0);
    // The background goes to projectors only.
    EXPECT_FALSE(log.contains("obs"));
    EXPECT_FALSE(log.contains("ndi"));
    // One notification for each of the seven calls, including the fade changes that sent nothing
    // to the window.
    EXPECT_EQ(log.count("notify"), 7);

    // An unknown background word travels as it is; the windows draw it black.
    s->setBackground("off", "");
    EXPECT_EQ(w->last("update_slide")->arg["backgroundType"], "off");
    EXPECT_EQ(w->last("update_slide")->arg["fadeDurationMs"], 0);
}

// --- outputs ---

TEST_F(ProjectorStateTest, StoredOutputsDecodeEntryByEntry)
{
    // The ids are the outputs expected after loading, and backedUp says whether the raw text must
    // have been copied to output_screens_backup.
    struct Case
    {
        const char* stored;
        QStringList ids;
        bool backedUp;
    };
    // Empty text and an empty list give the default output and no backup, since nothing is lost.
    // Text that cannot be used in full is backed up. In the mixed list, output_2 is dropped
    // because its index is the fraction-typed 1.0, 7 is no object, and output_4 has a string for
    // enabled; output_3 alone remains, its missing fields filled in.
    const Case cases[] = {
        {"", {"output_1"}, false},
        {"[]", {"output_1"}, false},
        {"{not json", {"output_1"}, true},
        {R"({"id":"output_9"})", {"output_1"}, true},
        {R"([{"label":"no id"}])", {"output_1"}, true},
        {R"([{"id":"output_2","targetDisplayIndex":1.0},{"id":"output_3"},7,{"id":"output_4","enabled":"yes"}])",
         {"output_3"},
         true},
        {R"([{"id":"output_5","label":"Left","targetDisplayIndex":2,"enabled":false}])", {"output_5"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Without this, a backup left by an earlier case would make a later case appear to have
        // written one.
        prefs->remove("output_screens_backup");
        prefs->setString("output_screens", c.stored);
        ProjectorState s(*prefs);
        QStringList ids;
        for (const auto& o : s.outputScreens()) {
            ids << o.id;
            EXPECT_FALSE(o.isOpen);
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(prefs->contains("output_screens_backup"), c.backedUp);
        if (c.backedUp) {
            EXPECT_EQ(prefs->getString("output_screens_backup"), c.stored);
        }
    }
    prefs->setString("output_screens", "[]");
    ProjectorState s(*prefs);
    EXPECT_EQ(s.outputScreens().at(0), OutputScreen::defaultOutput());
    EXPECT_EQ(s.outputScreens().at(0).label, "Main");
    EXPECT_EQ(s.outputScreens().at(0).targetDisplayIndex, -1);
}

TEST_F(ProjectorStateTest, OutputListChangesAreSavedWhole)
{
    auto s = makeState();
    s->addOutput();
    s->addOutput();
    ASSERT_EQ(s->outputScreens().size(), 3);
    const QString added = s->outputScreens().at(1).id;
    EXPECT_TRUE(added.startsWith("output_"));
    // The two outputs are added back to back, so ids must differ even when made within the same
    // moment; outputs are looked up by id.
    EXPECT_NE(added, s->outputScreens().at(2).id);
    EXPECT_EQ(s->outputScreens().at(1).label, "Screen");

    s->setOutputDisplayForScreen(added, 1);
    run([&](auto done) { s->removeOutput(s->outputScreens().at(2).id, done); });
    // An unknown id changes nothing, but the callback must still come or run would time out.
    run([&](auto done) { s->removeOutput("no_such_output", done); });

    const Json stored = Json::parse(prefs->getString("output_screens").toStdString());
    // The saved list has the new display index, lacks the removed third output and is untouched by
    // the removal of the unknown one.
    EXPECT_EQ(stored, Json::parse(QString(R"([{"id":"output_1","label":"Main","targetDisplayIndex":-1,"enabled":true},
        {"id":"%1","label":"Screen","targetDisplayIndex":1,"enabled":true}])")
                                      .arg(added)
                                      .toStdString()));

    // The last output stays.
    run([&](auto done) { s->removeOutput(added, done); });
    // Refused because the list would become empty, yet the operation still reports its end.
    run([&](auto done) { s->removeOutput("output_1", done); });
    ASSERT_EQ(s->outputScreens().size(), 1);
    EXPECT_EQ(s->outputScreens().at(0).id, "output_1");

    // A reload reads what was written.
    ProjectorState again(*prefs);
    EXPECT_EQ(again.outputScreens().size(), 1);
}

TEST_F(ProjectorStateTest, RemovingAnOpenOutputClosesItsWindowFirst)
{
    auto s = makeState();
    s->addOutput();
    const QString second = s->outputScreens().at(1).id;
    run([&](auto done) { s->openOutputWindow(second, done); });
    // A guarded pointer, because removing the output may delete the window before the checks below
    // read it.
    QPointer<FakeWindow> w = windowOf(*s, second);
    ASSERT_TRUE(w);
    // Built now, while the window surely exists, as its identifier may not be readable after the
    // removal.
    const QString closeLine = w->identifier() + ":close_window";
    log.clear();
    run([&](auto done) { s->removeOutput(second, done); });
    // Index 0 means the close message came before the notification about the shorter list.
    EXPECT_EQ(log.indexOf(closeLine), 0);
    EXPECT_TRUE(!w || w->closeCalled);
    EXPECT_EQ(s->outputScreens().size(), 1);
}

// --- windows ---

TEST_F(ProjectorStateTest, OpeningSendsTheSlideThenPlacesTheWindow)
{
    auto s = makeState();
    // No window is open yet, so the slide is merely stored; opening must then deliver it, or a new
    // window would stay blank until the next change.
    s->showSlide("Live", {}, "Live", "", "slide");
    log.clear();
    run([&](auto done) { s->openOutputWindow("output_1", done); });
    FakeWindow* w = windowOf(*s, "output_1");
    ASSERT_TRUE(w);
    EXPECT_TRUE(s->outputScreens().at(0).isOpen);
    EXPECT_TRUE(s->isWindowOpen());
    EXPECT_EQ(w->methods(), (QStringList{"update_slide", "move_to_display"}));
    EXPECT_EQ(w->calls[0].arg["content"], "Live");
    // Automatic with two displays: the one that is not primary, waited for without a time-out.
    EXPECT_EQ(w->calls[1].arg, Json::parse(R"({"x":1920,"y":0,"w":1280,"h":720})"));
    EXPECT_EQ(w->calls[1].timeoutMs, SubWindow::noTimeout);
    EXPECT_EQ(s->displays(), screens);
    EXPECT_EQ(log.last(), "notify");

    // Opening it again shows the same window and sends nothing.
    w->calls.clear();
    run([&](auto done) { s->openOutputWindow("output_1", done); });
    EXPECT_EQ(windowOf(*s, "output_1"), w);
    EXPECT_TRUE(w->calls.empty());
    EXPECT_EQ(made, 1);
}

TEST_F(ProjectorStateTest, PlacementFollowsTheChosenOrAutomaticDisplay)
{
    const QList<DisplayDescription> three{display("P", 0, 1920, 1080, true), display("S", 1920, 1280, 720),
                                          display("T", 3200, 800, 600)};
    // The index is the output's stored choice, avoid holds the ids of displays chosen by other
    // outputs, and expected is a position in displays, or no value when the window is to stay
    // where it is.
    struct Case
    {
        QList<DisplayDescription> displays;
        int index;
        QStringList avoid;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {{display("P", 0, 1920, 1080, true)}, -1, {}, std::nullopt}, // one display: stays put
        {{display("P", 0, 1920, 1080, true)}, 0, {}, 0},             // chosen: full screen there
        {{display("P", 0, 1920, 1080, true)}, 3, {}, std::nullopt},  // beyond the displays: automatic
        {three, -1, {"S"}, 2},                                       // another output chose S
        {three, -1, {}, 1},
        {three, 7, {}, 1},
        {three, -5, {}, 1},
        {three, -1, {"S", "T"}, 1}, // every secondary taken: first secondary anyway
        {{display("P1", 0, 100, 100, true), display("P2", 100, 100, 100, true)}, -1, {}, 1}, // no secondary: last
        {{}, 0, {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProjectorState::placementDisplay(c.displays, c.index, c.avoid), c.expected) << c.index;

    // Only explicit choices of open outputs are avoided.
    screens = three;
    // Output a picks display 1 explicitly; b and c have no index and are automatic.
    prefs->setString("output_screens", R"([{"id":"a","targetDisplayIndex":1},{"id":"b"},{"id":"c"}])");
    auto s = makeState();
    run([&](auto done) { s->openWindow(done); });
    // Since a claims S at x = 1920, b skips it and takes T at 3200. The automatic place of b
    // claims nothing, so c lands on T as well.
    EXPECT_EQ(windowOf(*s, "a")->last("move_to_display")->arg["x"], 1920);
    EXPECT_EQ(windowOf(*s, "b")->last("move_to_display")->arg["x"], 3200);
    EXPECT_EQ(windowOf(*s, "c")->last("move_to_display")->arg["x"], 3200);
}

TEST_F(ProjectorStateTest, ChangingTheDisplayOfAnOpenOutputMovesIt)
{
    auto s = makeState();
    run([&](auto done) { s->openOutputWindow("output_1", done); });
    FakeWindow* w = windowOf(*s, "output_1");
    w->calls.clear();
    s->setOutputDisplayForScreen("output_1", 0);
    // Checked without turning the event loop: the move is sent within the setter itself.
    ASSERT_EQ(w->methods(), QStringList{"move_to_display"});
    EXPECT_EQ(w->calls[0].arg, Json::parse(R"({"x":0,"y":0,"w":1920,"h":1080})"));
    // A display that went away: automatic, so the secondary one.
    s->setOutputDisplayForScreen("output_1", 4);
    EXPECT_EQ(w->last("move_to_display")->arg["x"], 1920);
}

TEST_F(ProjectorStateTest, ClosingAndReopeningMakesANewWindow)
{
    auto s = makeState();
    run([&](auto done) { s->openOutputWindow("output_1", done); });
    QPointer<FakeWindow> first = windowOf(*s, "output_1");
    const QString firstId = first->identifier();
    log.clear();
    run([&](auto done) { s->closeWindow(done); });
    EXPECT_FALSE(s->isWindowOpen());
    EXPECT_EQ(s->outputScreens().at(0).controller, nullptr);
    // Exactly one close message, and the notification follows it, so listeners are told once the
    // window is gone.
    EXPECT_EQ(log, (QStringList{firstId + ":close_window", "notify"}));
    EXPECT_TRUE(!first || first->closeCalled);

    // Nothing goes to a closed window any more.
    log.clear();
    s->showSlide("After", {}, "", "", "slide");
    s->toggleFullscreen();
    // Covers both calls above: neither the slide nor the full-screen request may reach the old
    // window.
    EXPECT_FALSE(log.join(' ').contains(firstId));

    // With no output open, toggling means opening.
    run([&](auto done) { s->toggleWindow(done); });
    FakeWindow* second = windowOf(*s, "output_1");
    ASSERT_TRUE(second);
    EXPECT_NE(second->identifier(), firstId);
    // The slide shown while everything was closed is the first thing the new window receives.
    EXPECT_EQ(second->calls[0].arg["content"], "After");
}

TEST_F(ProjectorStateTest, AClosedWindowThatDoesNotAnswerIsClosedAfterItsTimeOut)
{
    auto s = makeState();
    run([&](auto done) { s->openOutputWindow("output_1", done); });
    FakeWindow* w = windowOf(*s, "output_1");
    // The window now leaves calls unanswered, so closing has to wait out its own time-out.
    w->silent = true;
    QElapsedTimer clock;
    clock.start();
    run([&](auto done) { s->closeOutputWindow("output_1", done); });
    // The lower bound proves that closing waited for an answer first; the upper bound is the 5000
    // ms limit in run.
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_FALSE(s->isWindowOpen());
}

TEST_F(ProjectorStateTest, AWindowThatEndsIsNoticedAndTheOutputReopens)
{
    auto s = makeState();
    // A second output is needed to show that losing one window leaves the others running.
    s->addOutput();
    run([&](auto done) { s->openWindow(done); });
    FakeWindow* crashed = windowOf(*s, "output_1");
    ASSERT_TRUE(crashed);
    log.clear();
    crashed->end(); // the user closed it, or it crashed mid-service
    EXPECT_FALSE(s->outputScreens().at(0).isOpen);
    EXPECT_TRUE(s->outputScreens().at(1).isOpen);
    // A single notification and no close message, as there is no window left to answer one.
    EXPECT_EQ(log, QStringList{"notify"});

    // The service goes on with the other output.
    s->showSlide("Still live", {}, "", "", "slide");
    EXPECT_EQ(windowOf(*s, s->outputScreens().at(1).id)->last("update_slide")->arg["content"], "Still live");

    run([&](auto done) { s->openOutputWindow("output_1", done); });
    EXPECT_TRUE(s->outputScreens().at(0).isOpen);
    EXPECT_EQ(windowOf(*s, "output_1")->calls[0].arg["content"], "Still live");
}

TEST_F(ProjectorStateTest, AMoveThatNeverEndsFailsWhenTheWindowDies)
{
    // Silences the move alone, so the slide sent during opening is still answered and opening gets
    // as far as the placement.
    nextWindowSetup = [](FakeWindow* w) { w->silentMethod = "move_to_display"; };
    auto s = makeState();
    bool done = false;
    s->openOutputWindow("output_1", [&] { done = true; });
    // The controller is set before the move ends, which is what lets slides reach a window that is
    // still being placed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->outputScreens().at(0).controller != nullptr; }, 2000));
    QTest::qWait(100);
    EXPECT_FALSE(done) << "a move has no time-out";
    // The window still takes slides meanwhile.
    s->showSlide("During move", {}, "", "", "slide");
    FakeWindow* w = windowOf(*s, "output_1");
    EXPECT_EQ(w->last("update_slide")->arg["content"], "During move");
    w->end();
    // The end of the window fails the pending move, and that releases the opening callback, which
    // otherwise would never come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 2000));
    EXPECT_FALSE(s->isWindowOpen());
}

TEST_F(ProjectorStateTest, AWindowThatFailsToBeMadeLeavesTheOutputClosed)
{
    auto s = makeState();
    // Replaces the factory from makeState with one that reports an error and gives no window.
    s->setWindowFactory([](const QString&, QString* error) -> SubWindow* {
        *error = "no such program";
        return nullptr;
    });
    // Passing through run shows that the callback comes after a failure too, for the outputs and
    // for the stage screen below.
    run([&](auto done) { s->openOutputWindow("output_1", done); });
    EXPECT_FALSE(s->isWindowOpen());
    run([&](auto done) { s->openStageScreen(done); });
    EXPECT_FALSE(s->stageWindowOpen());
}

TEST_F(ProjectorStateTest, FullscreenGoesToOpenOutputsOnly)
{
    auto s = makeState();
    s->toggleFullscreen(); // nothing open: nothing to send
    EXPECT_EQ(made, 0);
    run([&](auto done) { s->openOutputWindow("output_1", done); });
    // The stage screen is opened so that the missing toggle_fullscreen below means it was left
    // out, not that it was absent.
    run([&](auto done) { s->openStageScreen(done); });
    s->toggleFullscreen();
    EXPECT_EQ(windowOf(*s, "output_1")->last("toggle_fullscreen")->timeoutMs, 1000);
    EXPECT_FALSE(static_cast<FakeWindow*>(s->stageWindow())->methods().contains("toggle_fullscreen"));
}

// --- stage ---

TEST_F(ProjectorStateTest, StageOpensWithSlideAndLayoutButNotMessageOrTimer)
{
    auto s = makeState();
    s->showSlide("Now", {}, "Now body", "T", "song", {.nextContent = "Next", .slideIndex = 0, .totalSlides = 2});
    // The message and timer are set before the window exists, so the list of methods below can
    // show that opening does not replay them.
    s->sendStageMessage("Wrap up");
    s->setStageTimerDuration(300);
    run([&](auto done) { s->openStageScreen(done); });
    auto* stage = static_cast<FakeWindow*>(s->stageWindow());
    ASSERT_TRUE(stage);
    EXPECT_TRUE(s->stageWindowOpen());
    EXPECT_EQ(stage->methods(), (QStringList{"stage_update", "stage_layout", "move_to_display"}));
    EXPECT_EQ(stage->calls[0].arg["currentBody"], "Now body");
    // The layout travels as JSON text inside a string, unlike the slide, which is sent as an
    // object.
    EXPECT_EQ(stage->calls[1].arg, json::toStd(s->stageLayout().toJsonString()));
    EXPECT_EQ(stage->calls[2].arg["x"], 1920);

    s->setStageDisplay(0);
    EXPECT_EQ(stage->last("move_to_display")->arg["x"], 0);
    EXPECT_EQ(s->stageDisplayIndex(), 0);

    s->sendStageMessage("Two minutes");
    EXPECT_EQ(stage->last("stage_message")->arg, "Two minutes");
    s->clearStageMessage();
    // Clearing is sent as an empty message; there is no separate clear method.
    EXPECT_EQ(stage->last("stage_message")->arg, "");
    EXPECT_EQ(s->stageMessage(), "");

    log.clear();
    run([&](auto done) { s->closeStageScreen(done); });
    EXPECT_FALSE(s->stageWindowOpen());
    EXPECT_EQ(s->stageWindow(), nullptr);
    EXPECT_TRUE(log.first().endsWith(":close_window"));
}

TEST_F(ProjectorStateTest, StageMessageWithTheWindowClosedStillFeedsStageNdi)
{
    auto s = makeState();
    log.clear();
    s->sendStageMessage("Hello");
    EXPECT_EQ(s->stageMessage(), "Hello");
    EXPECT_EQ(log, (QStringList{"notify", "stageNdi"}));
    EXPECT_EQ(made, 0);
}

TEST_F(ProjectorStateTest, CountDownSendsEachSecondAndStopsOneTickAfterZero)
{
    auto s = makeState();
    // One counted second lasts 30 ms here, so the whole count of three takes little more than a
    // tenth of a second.
    s->setStageTimerIntervalMs(30);
    run([&](auto done) { s->openStageScreen(done); });
    auto* stage = static_cast<FakeWindow*>(s->stageWindow());
    stage->calls.clear();
    log.clear();

    s->setStageTimerDuration(3);
    s->startStageTimer();
    s->startStageTimer(); // already running: no second timer
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s->stageTimerRunning(); }, 3000));
    // Leaves room for several more ticks, so a timer that kept running after the stop would add
    // entries to the list below.
    QTest::qWait(100);

    std::vector<Json> sent;
    for (const auto& c : stage->calls)
        if (c.method == "timer_update")
            sent.push_back(c.arg);
    // The first entry comes from setting the length and the second from starting. Three ticks then
    // bring 2, 1 and 0, still running, and the fourth tick finds 0 and stops. The second start
    // adds no entry.
    const Json expected = Json::parse(R"([
        {"total":3,"remaining":3,"running":false},
        {"total":3,"remaining":3,"running":true},
        {"total":3,"remaining":2,"running":true},
        {"total":3,"remaining":1,"running":true},
        {"total":3,"remaining":0,"running":true},
        {"total":3,"remaining":0,"running":false}])");
    EXPECT_EQ(Json(sent), expected);
    EXPECT_FALSE(s->hasStageTimer());
    // The stage NDI feed counts down with it.
    EXPECT_EQ(log.count("stageNdi"), 6);

    // Reset: stop (sends), then the full length again (sends).
    stage->calls.clear();
    s->resetStageTimer();
    ASSERT_EQ(stage->calls.size(), 2u);
    EXPECT_EQ(stage->calls[1].arg, Json::parse(R"({"total":3,"remaining":3,"running":false})"));

    // A new length while running goes on from the new value.
    s->startStageTimer();
    // Takes effect at once: the remaining time jumps to 60 and the running timer is kept, not
    // restarted by hand.
    s->setStageTimerDuration(60);
    EXPECT_TRUE(s->stageTimerRunning());
    EXPECT_EQ(s->stageTimerRemaining(), 60);
    s->stopStageTimer();
    EXPECT_FALSE(s->hasStageTimer());
}

TEST_F(ProjectorStateTest, StageLayoutIsStoredAndSent)
{
    auto s = makeState();
    run([&](auto done) { s->openStageScreen(done); });
    auto* stage = static_cast<FakeWindow*>(s->stageWindow());
    StageLayoutConfig layout;
    // Both the clock format and the block list are changed, so the comparisons below cannot pass
    // with an untouched default layout.
    layout.use24Hour = false;
    layout.blocks.removeLast();
    run([&](auto done) { s->saveStageLayoutConfig(layout, done); });
    EXPECT_EQ(s->stageLayout(), layout);
    EXPECT_EQ(stage->last("stage_layout")->arg, json::toStd(layout.toJsonString()));
    // The stored text is the same as the one sent to the window.
    EXPECT_EQ(prefs->getString("stage_layout_config"), layout.toJsonString());

    ProjectorState reloaded(*prefs);
    EXPECT_FALSE(reloaded.stageLayout().use24Hour);
}

TEST_F(ProjectorStateTest, DisplaysAreKeptWhenThePlatformFails)
{
    auto s = makeState();
    s->refreshDisplays();
    EXPECT_EQ(s->displays().size(), 2);
    // The exception must stay inside refreshDisplays, and the two displays found earlier are kept,
    // so a passing platform error does not empty the list.
    s->setDisplayProvider([]() -> QList<DisplayDescription> { throw std::runtime_error("no screens"); });
    s->refreshDisplays();
    EXPECT_EQ(s->displays().size(), 2);

    // Without a GUI application the platform has no displays to give.
    ProjectorState plain(*prefs);
    plain.refreshDisplays();
    EXPECT_TRUE(plain.displays().isEmpty());
}

} // namespace
