#include "orbek/services/ndi_feeds.h"

#include "common/prefs.h"
#include "orbek/platform/ndi_host.h"
#include "orbek/render/ndi_slide_frame_renderer.h"
#include "orbek/render/stage_ndi_frame_renderer.h"
#include "orbek/services/live_output.h"
#include "orbek/services/ndi_output_service.h"
#include "orbek/services/output_windows.h"
#include "orbek/services/stage_screen.h"
#include "support/fake_ndi_backend.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace orbek;
using test::FakeNdiBackend;
using test::kFakeNdiBackend;

namespace {

// The feeds' own managers reach the process-wide host, which the environment points at the
// stand-in backend before anything uses it.
class NdiFeedsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { qputenv(NdiHost::envVariable, kFakeNdiBackend.toUtf8()); }

    void SetUp() override
    {
        ASSERT_TRUE(fake.isLoaded());
        ASSERT_EQ(NdiHost::instance().backendPath(), kFakeNdiBackend);
        prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
        windows = std::make_unique<OutputWindows>(*prefs, live);
        stage = std::make_unique<StageScreen>(*prefs, live, *windows);
        // No text in these frames: this test process has no font system.
        StageLayoutConfig empty;
        for (StageBlock& b : empty.blocks)
            b.enabled = false;
        stage->saveLayout(empty);
    }

    // Both renderers have drawn everything asked of them.
    void settle(NdiFeeds& feeds)
    {
        ASSERT_TRUE(feeds.programRenderer().waitForIdle(10000));
        ASSERT_TRUE(feeds.stageRenderer().waitForIdle(10000));
    }

    FakeNdiBackend fake;
    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs;
    LiveOutput live;
    std::unique_ptr<OutputWindows> windows;
    std::unique_ptr<StageScreen> stage;
};

} // namespace

TEST_F(NdiFeedsTest, EachFeedDrawsForItsOwnSourceWhileItsSendersRun)
{
    NdiFeeds feeds(*prefs, live, *stage);
    const QString program = feeds.programService().addOutput("Main", 64, 36, 30).id;
    const QString stageFeed = feeds.stageService().addOutput("Stage", 48, 27, 30).id;
    ASSERT_TRUE(feeds.programService().startOutput(program));
    ASSERT_TRUE(feeds.stageService().startOutput(stageFeed));
    // A feed that starts gets a frame at once.
    settle(feeds);
    EXPECT_EQ(feeds.programRenderer().framesStarted(), 1u);
    EXPECT_EQ(feeds.stageRenderer().framesStarted(), 1u);

    // The stage's own changes draw the stage feed only.
    stage->sendMessage("Two minutes");
    stage->setTimerDuration(120);
    settle(feeds);
    EXPECT_EQ(feeds.programRenderer().framesStarted(), 1u);
    EXPECT_EQ(feeds.stageRenderer().framesStarted(), 2u);

    // The live slide shows on both (one without text: this test process has no font system).
    live.showSlide("", {}, "", "Hymn 1", "song");
    settle(feeds);
    EXPECT_EQ(feeds.programRenderer().framesStarted(), 2u);
    EXPECT_EQ(feeds.stageRenderer().framesStarted(), 3u);

    // A stopped feed's sender is gone and nothing more is drawn for it.
    feeds.programService().stopOutput(program);
    EXPECT_TRUE(fake.calls().contains("destroy 1"));
    live.clearSlide();
    settle(feeds);
    EXPECT_EQ(feeds.programRenderer().framesStarted(), 2u);
    EXPECT_EQ(feeds.stageRenderer().framesStarted(), 4u);
}

TEST_F(NdiFeedsTest, AGivenProgramManagerOutlivesTheFeedsTheirOwnStageManagerDoesNot)
{
    NdiOutputService programNdi;
    const QString program = programNdi.addOutput("Main", 64, 36, 30).id;
    {
        NdiFeeds feeds(*prefs, live, *stage, &programNdi);
        EXPECT_EQ(&feeds.programService(), &programNdi);
        ASSERT_TRUE(programNdi.startOutput(program));
        ASSERT_TRUE(feeds.stageService().startOutput(feeds.stageService().addOutput("Stage", 48, 27, 30).id));
        settle(feeds);
        EXPECT_GE(fake.sends().size(), 2);
    }
    // Only the stage sender went with the feeds.
    EXPECT_EQ(fake.calls().filter("destroy"), QStringList{"destroy 2"});
    EXPECT_TRUE(programNdi.hasActiveOutputs());
}
