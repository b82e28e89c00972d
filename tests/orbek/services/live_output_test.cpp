/*
 * Checks which signals LiveOutput sends for a change and in what order, by having the fixture
 * append a word to one shared log per signal. Tests act on the output, compare the log with an
 * exact list, then read the state back through getters or slideUpdate. The last test attaches the
 * same listeners to the output inside a ProjectorState, to show that stage and display work does
 * not reach it.
 */
#include "orbek/services/live_output.h"

#include "common/prefs.h"
#include "orbek/services/fake_sub_window.h"
#include "orbek/services/projector_state.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace orbek;

namespace {

// Records the live output's signals in the order they come.
class LiveOutputTest : public ::testing::Test
{
protected:
    void SetUp() override { listen(live); }

    // The connections have no context object and last until the output is destroyed. An output
    // passed in must therefore go before the fixture's log does, as one local to a test body does.
    void listen(LiveOutput& output)
    {
        QObject::connect(&output, &LiveOutput::changed, [this] { log << "changed"; });
        QObject::connect(&output, &LiveOutput::liveSlideChanged, [this] { log << "slide"; });
        QObject::connect(&output, &LiveOutput::backgroundChanged, [this] { log << "background"; });
        QObject::connect(&output, &LiveOutput::videoCommandIssued, [this](VideoCommand c) {
            log << "video:" + QString::fromStdString(videoCommandToJson(c).get<std::string>());
        });
        QObject::connect(&output, &LiveOutput::obsBroadcastRequested, [this] { log << "obs"; });
        QObject::connect(&output, &LiveOutput::obsClearSceneRequested, [this] { log << "obsClear"; });
        QObject::connect(&output, &LiveOutput::ndiFrameRequested, [this] { log << "ndi"; });
    }

    LiveOutput live;
    QStringList log;
};

} // namespace

TEST_F(LiveOutputTest, ASlideChangeTellsItsListenersInOrder)
{
    const std::vector<Json> elements{Json{{"id", "elem_1"}, {"type", "text"}}};
    live.showSlide("Grace", elements, "Amazing grace", "Hymn 1", "song",
                   {.nextContent = "How sweet", .nextTitle = "Hymn 2", .slideIndex = 2, .totalSlides = 5});
    EXPECT_EQ(log, (QStringList{"changed", "slide", "obs", "ndi"}));
    EXPECT_EQ(live.currentType(), "song");
    EXPECT_EQ(live.nextTitle(), "Hymn 2");

    log.clear();
    live.clearSlide();
    // Clearing sends the same run as showing, with obsClear slipped in between obs and ndi.
    EXPECT_EQ(log, (QStringList{"changed", "slide", "obs", "obsClear", "ndi"}));
    EXPECT_EQ(live.currentContent(), "");
    EXPECT_TRUE(live.currentElements().empty());
    EXPECT_EQ(live.currentType(), "slide");
    // The next texts and the position outlive a cleared slide.
    EXPECT_EQ(live.nextContent(), "How sweet");
    EXPECT_EQ(live.slideIndex(), 2);
    EXPECT_EQ(live.totalSlides(), 5);
}

TEST_F(LiveOutputTest, BackgroundVideoAndFadeAreNotSlideChanges)
{
    live.pauseVideo();
    live.toggleVideoLoop();
    live.toggleVideoLoop();
    live.setBackground("video", "/media/loop.mp4"); // a new video plays, even after a pause
    live.setFadeDuration(-20);
    // Looping starts switched on, so the first toggle gives loop_off and the second loop_on.
    // Setting the background resumes playing without a video command of its own, and the fade,
    // clamped from -20 to 0, sends a bare "changed".
    EXPECT_EQ(log, (QStringList{"changed", "video:pause", "changed", "video:loop_off", "changed", "video:loop_on",
                                "changed", "background", "changed"}));
    EXPECT_TRUE(live.videoPlaying());
    EXPECT_EQ(live.fadeDurationMs(), 0);

    const ProjectorSlideUpdate update = live.slideUpdate();
    EXPECT_EQ(update.backgroundType, "video");
    EXPECT_EQ(update.backgroundPath, "/media/loop.mp4");
    EXPECT_TRUE(update.videoLooping);
    EXPECT_TRUE(update.videoPlaying);
    EXPECT_EQ(update.fadeDurationMs, 0);
}

TEST_F(LiveOutputTest, WithinProjectorStateOnlyLiveChangesReachTheLiveOutput)
{
    QTemporaryDir dir;
    Prefs prefs(dir.filePath("prefs.ini"));
    ProjectorState state(prefs);
    state.setDisplayProvider([] { return QList<DisplayDescription>{}; });
    state.setWindowFactory([](const QString&, QString*) { return new test::FakeWindow("w", nullptr); });
    // A short tick lets the count-down from 2 end well inside the five-second wait below.
    state.setStageTimerIntervalMs(10);
    log.clear();
    listen(state.liveOutput());

    // The stage, its count-down and the outputs are other parts: the live output stays quiet.
    bool opened = false;
    state.openStageScreen([&] { opened = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened; }, 5000));
    state.setStageTimerDuration(2);
    state.startStageTimer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.stageTimerRunning(); }, 5000));
    state.sendStageMessage("Two minutes");
    state.addOutput();
    state.refreshDisplays();
    EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();

    // Proves that the listeners are attached; without it, the empty log above could just mean that
    // nothing was connected.
    state.showSlide("Grace", {}, "", "", "slide");
    EXPECT_EQ(log, (QStringList{"changed", "slide", "obs", "ndi"}));
    EXPECT_EQ(state.currentContent(), "Grace");
}
