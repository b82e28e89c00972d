/*
 * Checks how NDI outputs are started, fed and stopped, first with the service alone and then
 * through ProjectorState and its renderers. A fake backend logs each call as a line of text, and
 * the tests compare those lines. The service tests pass in their own host, but the live-state
 * tests use the process-wide one, so the environment variable must be set before that host is
 * first used. There a change of the live state goes to a renderer and its frames go on to the
 * service, which sends them in list order. Drawing runs in the background, so tests wait before
 * they read the log.
 */
#include "orbek/services/ndi_output_service.h"

#include "common/app_paths.h"
#include "common/prefs.h"
#include "orbek/platform/ndi_host.h"
#include "orbek/platform/video_still.h"
#include "orbek/render/ndi_slide_frame_renderer.h"
#include "orbek/render/stage_ndi_frame_renderer.h"
#include "orbek/services/projector_state.h"
#include "support/fake_ndi_backend.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace orbek;

namespace {

using test::FakeNdiBackend;
using test::kFakeNdiBackend;
using test::kIncompleteNdiBackend;

// Reads one pixel from tightly packed rows of four bytes each. With a width of 64, pixel (48, 27)
// starts at (27 * 64 + 48) * 4 = 7104. The width has to be that of the frame itself, which after a
// fallback is not the size of the output.
QColor pixelOf(const QByteArray& bgra, int width, int x, int y)
{
    const auto* p = reinterpret_cast<const uchar*>(bgra.constData()) + (qsizetype(y) * width + x) * 4;
    // The bytes lie as blue, green, red, alpha, so red comes from p[2] and blue from p[0].
    return QColor(p[2], p[1], p[0], p[3]);
}

// Builds a frame set from plain colours. The order matters: the first frame is the one sent to
// outputs for whose size there is no frame.
NdiFrameSet setOf(std::initializer_list<std::pair<QSize, QColor>> frames)
{
    NdiFrameSet set;
    for (const auto& [size, colour] : frames) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(colour);
        set.frames.append(NdiFrame{size, ndi::toBgra(image)});
    }
    return set;
}

// The fake and the host load the same library, so what the service calls through the host can be
// read from the fake's log. The fake is declared first and so outlives the host.
class NdiOutputServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.isLoaded()) << kFakeNdiBackend.toStdString();
        host = std::make_unique<NdiHost>(kFakeNdiBackend);
        ASSERT_TRUE(host->isLoaded());
    }
    FakeNdiBackend fake;
    std::unique_ptr<NdiHost> host;
};

} // namespace

TEST_F(NdiOutputServiceTest, AddOutputGivesAStoppedDefaultOutputAndCreatesNoSender)
{
    NdiOutputService service(host.get());
    QSignalSpy changed(&service, &NdiOutputService::changed);
    const NdiOutputConfig o = service.addOutput();
    // The pattern is tied to the start only, so more may follow the thirteen digits.
    EXPECT_TRUE(QRegularExpression("^ndi_\\d{13}").match(o.id).hasMatch());
    EXPECT_EQ(o.name, "Orbek NDI");
    EXPECT_EQ(QSize(o.width, o.height), QSize(1920, 1080));
    EXPECT_EQ(o.fps, 30);
    // Enabled does not mean running: a running output is one whose handle is not 0.
    EXPECT_TRUE(o.enabled);
    EXPECT_EQ(o.handle, 0);
    EXPECT_EQ(service.outputs().size(), 1);
    EXPECT_FALSE(service.hasActiveOutputs());
    EXPECT_EQ(changed.count(), 1);
    // Adding an output does not touch the backend at all, not even to initialise it.
    EXPECT_TRUE(fake.log().isEmpty());
}

TEST_F(NdiOutputServiceTest, EachManagerInitialisesOnceBeforeItsFirstSender)
{
    // Two services share one host, like the program and stage feeds of the live state.
    NdiOutputService program(host.get());
    NdiOutputService stage(host.get());
    const QString a = program.addOutput("Main", 64, 36, 30).id;
    const QString b = program.addOutput("Lobby", 32, 18, 25).id;
    const QString c = stage.addOutput("Orbek Stage NDI", 48, 27, 30).id;
    QSignalSpy started(&program, &NdiOutputService::outputStarted);

    EXPECT_TRUE(program.startOutput(a));
    EXPECT_TRUE(program.startOutput(b));
    EXPECT_FALSE(program.startOutput(a)); // already running: nothing is called
    EXPECT_FALSE(program.startOutput("ndi_unknown"));
    EXPECT_TRUE(stage.startOutput(c));

    // Initialising is remembered by each service, not by the host: Lobby starts without a second
    // init, while the first start on the stage service logs its own. Handles go on counting across
    // both.
    EXPECT_EQ(fake.calls(), (QStringList{"init", "create Main 64x36@30 -> 1", "create Lobby 32x18@25 -> 2", "init",
                                         "create Orbek Stage NDI 48x27@30 -> 3"}));
    // Only the two successful starts are reported; the repeated one and the unknown id are not.
    EXPECT_EQ(started.count(), 2);
    EXPECT_EQ(program.outputs()[0].handle, 1);
    EXPECT_EQ(program.activeFrameSizes(), (QList<QSize>{QSize(64, 36), QSize(32, 18)}));
}

TEST_F(NdiOutputServiceTest, AFailedInitOrCreateLeavesTheOutputStoppedAndIsTriedAgain)
{
    NdiOutputService service(host.get());
    const QString id = service.addOutput("Main", 64, 36, 30).id;
    fake.setInitResult(0);
    // When init fails, no create follows, and the next start tries init again.
    EXPECT_FALSE(service.startOutput(id));
    EXPECT_FALSE(service.isInitialized());
    fake.setInitResult(1);
    // Zero and negative results both mean that no sender was made, so the output keeps handle 0
    // and can be started again.
    for (int bad : {0, -1}) {
        fake.setCreateResult(bad);
        EXPECT_FALSE(service.startOutput(id));
        EXPECT_EQ(service.outputs()[0].handle, 0);
    }
    // The second init succeeds and holds, so the last two attempts go straight to create.
    EXPECT_EQ(fake.calls(), (QStringList{"init", "init", "create Main 64x36@30 -> 0", "create Main 64x36@30 -> -1"}));
}

TEST_F(NdiOutputServiceTest, StopAndRemoveDestroyTheSenderFirst)
{
    NdiOutputService service(host.get());
    const QString a = service.addOutput("Main", 64, 36, 30).id;
    const QString b = service.addOutput("Lobby", 64, 36, 30).id;
    service.startOutput(a);
    service.startOutput(b);
    QSignalSpy changed(&service, &NdiOutputService::changed);

    service.stopOutput(a);
    service.stopOutput(a); // stopped already: nothing
    service.stopOutput("ndi_unknown");
    // Three calls but one change: stopping a stopped or an unknown output reports nothing.
    EXPECT_EQ(changed.count(), 1);
    service.removeOutput(b);
    service.removeOutput("ndi_unknown");
    EXPECT_EQ(service.outputs().size(), 1);
    EXPECT_EQ(service.outputs()[0].id, a);
    // Skips the init and the two creates. The second destroy comes from removeOutput(), which
    // stops a running output itself.
    EXPECT_EQ(fake.calls().mid(3), (QStringList{"destroy 1", "destroy 2"}));
}

TEST_F(NdiOutputServiceTest, RunningSendersAreDestroyedWhenTheServiceGoes)
{
    {
        NdiOutputService service(host.get());
        service.startOutput(service.addOutput("Main", 64, 36, 30).id);
        service.addOutput("Stopped", 64, 36, 30);
        service.startOutput(service.addOutput("Lobby", 64, 36, 30).id);
    }
    // The output that was never started took no handle, so Lobby has 2, and there is nothing to
    // destroy for it.
    EXPECT_EQ(fake.calls().filter("destroy"), (QStringList{"destroy 1", "destroy 2"}));
}

TEST_F(NdiOutputServiceTest, EachRunningSenderGetsTheFrameOfItsOwnSizeInListOrder)
{
    NdiOutputService service(host.get());
    const QString big = service.addOutput("Big", 64, 36, 30).id;
    const QString small = service.addOutput("Small", 32, 18, 30).id;
    const QString off = service.addOutput("Off", 64, 36, 30).id;
    service.startOutput(big);
    service.startOutput(small);
    Q_UNUSED(off);

    // Each output gets the frame whose size equals its own, whatever its place in the set; the
    // output that isn't running gets none.
    service.sendFrames(setOf({{QSize(64, 36), Qt::red}, {QSize(32, 18), Qt::blue}}));
    // "first" is the first pixel as blue, green, red, alpha, so 0,0,255,255 is red. The number
    // after # counts sends over all senders together.
    EXPECT_EQ(fake.sends(), (QStringList{"send 1 64x36 #1 first=0,0,255,255", "send 2 32x18 #2 first=255,0,0,255"}));

    // A set without the second size: everyone gets the first frame.
    service.sendFrames(setOf({{QSize(64, 36), Qt::green}}));
    QSize size;
    // The 32x18 sender gets the 64x36 frame as it is, not scaled, so the pixel has to be read with
    // a width of 64.
    EXPECT_EQ(pixelOf(fake.lastFrame(2, &size), 64, 0, 0), QColor(0, 255, 0, 255));
    EXPECT_EQ(size, QSize(64, 36));

    // Stopping the first makes the second the frame-size output.
    service.stopOutput(big);
    EXPECT_EQ(service.activeFrameSizes(), QList<QSize>{QSize(32, 18)});
    // This call does not look at the output's own size: the 2x2 frame goes out as it is. It is the
    // fifth send, after two rounds of two.
    service.sendFrameToAll(setOf({{QSize(2, 2), Qt::white}}).frames[0].bgra, 2, 2);
    EXPECT_EQ(fake.sends().last().toStdString(), "send 2 2x2 #5 first=255,255,255,255");
    // A 2x2 frame needs 2 * 2 * 4 = 16 bytes. With only 3 the call is dropped and the count stays
    // at 5.
    service.sendFrameToAll(QByteArray(3, '\0'), 2, 2); // too short: not sent
    EXPECT_EQ(fake.sends().size(), 5);
}

TEST_F(NdiOutputServiceTest, SendImageToAllConvertsOffTheUiThreadToBgra)
{
    NdiOutputService service(host.get());
    service.sendImageToAll(QImage(2, 2, QImage::Format_RGB32)); // nothing runs: nothing happens
    service.startOutput(service.addOutput("Main", 16, 16, 30).id);
    // A source in RGBA order, so a plain copy of the bytes would swap red and blue and fail the
    // last check.
    QImage image(2, 1, QImage::Format_RGBA8888);
    image.setPixelColor(0, 0, QColor(255, 0, 0, 255));
    image.setPixelColor(1, 0, QColor(0, 0, 255, 255));
    service.sendImageToAll(image);
    // The conversion runs on another thread, so the send comes some time after the call returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.sends().isEmpty(); }, 5000));
    // Red becomes 00 00 ff ff and blue ff 00 00 ff. The length is given because the text contains
    // zero bytes, where a plain string would end.
    EXPECT_EQ(fake.lastFrame(1), QByteArray("\x00\x00\xff\xff\xff\x00\x00\xff", 8));
}

TEST_F(NdiOutputServiceTest, WithoutABoundBackendEveryStartFails)
{
    NdiHost broken(kIncompleteNdiBackend);
    NdiOutputService service(&broken);
    // Adding an output works without a backend; only starting one needs it.
    const QString id = service.addOutput().id;
    EXPECT_FALSE(service.initNdi());
    EXPECT_FALSE(service.startOutput(id));
    EXPECT_FALSE(service.hasActiveOutputs());
}

TEST(NdiOutputServiceSink, WithoutABackendFramesGoToTheSink)
{
    NdiHost sink;
    NdiOutputService service(&sink);
    const QString id = service.addOutput("Main", 32, 18, 30).id;
    ASSERT_TRUE(service.startOutput(id));
    // The handle is read back rather than taken to be 1, as here the host gives it out and not the
    // fake backend.
    const int handle = service.outputs()[0].handle;
    service.sendFrames(setOf({{QSize(32, 18), Qt::red}}));
    const auto sender = sink.sinkSender(handle);
    ASSERT_TRUE(sender);
    EXPECT_EQ(sender->size, QSize(32, 18));
    EXPECT_EQ(sender->framesReceived, 1);
    // The last pixel of a 32x18 frame, which shows that the whole frame arrived and not just its
    // start.
    EXPECT_EQ(pixelOf(sender->lastFrame, 32, 31, 17), QColor(255, 0, 0, 255));
    service.stopOutput(id);
    // Stopping removes the sender from the sink, so its handle no longer finds anything.
    EXPECT_FALSE(sink.sinkSender(handle));
}

// --- the live state's feeds ---

namespace {

// ProjectorState's own managers reach the process-wide host, which the environment points at the
// stand-in backend before anything uses it.
class LiveNdiFeedsTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, and so before SetUp() first touches the
    // process-wide host.
    static void SetUpTestSuite() { qputenv(NdiHost::envVariable, kFakeNdiBackend.toUtf8()); }

    void SetUp() override
    {
        ASSERT_TRUE(fake.isLoaded());
        // The host keeps the backend it was made with. If something in this process had used it
        // before the variable was set, the test would stop here.
        ASSERT_EQ(NdiHost::instance().backendPath(), kFakeNdiBackend);
        prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
    }
    std::unique_ptr<ProjectorState> makeState()
    {
        auto state = std::make_unique<ProjectorState>(*prefs);
        // No text in these frames: this test process has no font system.
        StageLayoutConfig empty;
        for (StageBlock& b : empty.blocks)
            b.enabled = false;
        state->saveStageLayoutConfig(empty);
        return state;
    }
    QString writeImage(const QString& name, const QColor& colour, const QSize& size = QSize(64, 36))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.filePath(name);
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(image.save(path));
        return path;
    }
    static Json imageElement(const QString& path, int px, int py, int sw, int sh)
    {
        return Json{{"id", "elem_1"}, {"type", "image"}, {"imagePath", path.toStdString()}, {"px", px}, {"py", py},
                    {"sw", sw},       {"sh", sh}};
    }
    // Counts all sends since the test began, so callers who want new ones add the count they had
    // before. The wait runs the event loop, which lets finished frames through.
    bool waitForSends(int n)
    {
        return QTest::qWaitFor([&] { return fake.sends().size() >= n; }, 10000);
    }

    FakeNdiBackend fake;
    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs;
};

} // namespace

TEST_F(LiveNdiFeedsTest, BothStoredListsLoadStoppedAndAreNeverWritten)
{
    const QString program = QStringLiteral(R"json([{"id":"ndi_1","name":"Sanctuary","width":1280,"height":720},
                                                    {"id":"ndi_2","width":1280.5},
                                                    {"id":"ndi_3"}])json");
    prefs->setString(NdiOutputConfig::programPrefsKey, program);
    prefs->setString(NdiOutputConfig::stagePrefsKey, QStringLiteral(R"json([{"id":"ndi_9"}])json"));
    auto state = makeState();
    const auto& outputs = state->ndiService().outputs();
    // The entry with a width of 1280.5 is dropped, while the one with nothing but an id is kept
    // and filled with defaults.
    ASSERT_EQ(outputs.size(), 2);
    EXPECT_EQ(outputs[0].name, "Sanctuary");
    EXPECT_EQ(outputs[1].id, "ndi_3");
    EXPECT_FALSE(state->ndiService().hasActiveOutputs());
    ASSERT_EQ(state->stageNdiService().outputs().size(), 1);
    EXPECT_EQ(state->stageNdiService().outputs()[0].name, "Orbek NDI");
    // The stored text is unchanged, the dropped entry included, so loading loses nothing. A copy
    // of the program list also lands under a second key.
    EXPECT_EQ(prefs->getString(NdiOutputConfig::programPrefsKey), program);
    EXPECT_EQ(prefs->getString("ndi_outputs_backup"), program);
    EXPECT_TRUE(fake.log().isEmpty()); // loading starts nothing
}

TEST_F(LiveNdiFeedsTest, NothingIsDrawnWhileNoProgramSenderRuns)
{
    auto state = makeState();
    // Added but not started, so there is no sender to draw for.
    state->ndiService().addOutput("Main", 64, 36, 30);
    state->showSlide("Hallelujah", {}, "", "", "slide");
    state->clearSlide();
    // Gives queued work time to run; without it the checks could pass merely because they came too
    // early.
    QTest::qWait(50);
    EXPECT_FALSE(state->ndiRenderer().isBusy());
    EXPECT_EQ(state->ndiRenderer().framesStarted(), 0u);
    EXPECT_TRUE(fake.sends().isEmpty());
}

TEST_F(LiveNdiFeedsTest, TheLiveSlideReachesEveryProgramSenderInOrderAndABurstIsOneFrame)
{
    auto state = makeState();
    const QString big = state->ndiService().addOutput("Main", 64, 36, 30).id;
    const QString small = state->ndiService().addOutput("Lobby", 32, 18, 30).id;
    ASSERT_TRUE(state->ndiService().startOutput(big));
    ASSERT_TRUE(state->ndiService().startOutput(small));
    // A started feed gets the live state at once.
    ASSERT_TRUE(waitForSends(2));
    // Once the renderer is idle no late send from the first frame can be counted among those that
    // follow.
    ASSERT_TRUE(state->ndiRenderer().waitForIdle(10000));
    const int before = fake.sends().size();

    state->setBackground("white", "");
    // In a 1920x1080 slide this element fills the lower right quarter. At 64x36 that begins at
    // (32, 18), so (48, 27) lies inside and (2, 2) outside; at 32x18 it begins at (16, 9), so (24,
    // 13) is inside.
    state->showSlide("", {imageElement(writeImage("red.png", Qt::red), 960, 540, 960, 540)}, "", "", "slide");
    // Follows the red slide without a return to the event loop, so the renderer draws only the
    // final state and red is never sent.
    state->showSlide("", {imageElement(writeImage("blue.png", Qt::blue), 960, 540, 960, 540)}, "", "", "slide");
    ASSERT_TRUE(waitForSends(before + 2));
    ASSERT_TRUE(state->ndiRenderer().waitForIdle(10000));
    // Leaves time for a surplus frame to show up, as the count below must be exactly two.
    QTest::qWait(50);
    const QStringList sends = fake.sends().mid(before);
    ASSERT_EQ(sends.size(), 2) << sends.join(" | ").toStdString(); // one frame, both senders
    EXPECT_TRUE(sends[0].startsWith("send 1 64x36 ")) << sends[0].toStdString();
    EXPECT_TRUE(sends[1].startsWith("send 2 32x18 ")) << sends[1].toStdString();
    // The second slide, white where it has no element; each sender at its own size.
    QSize size;
    const QByteArray frame = fake.lastFrame(1, &size);
    ASSERT_EQ(size, QSize(64, 36));
    EXPECT_EQ(pixelOf(frame, 64, 2, 2), QColor(255, 255, 255, 255));
    EXPECT_EQ(pixelOf(frame, 64, 48, 27), QColor(0, 0, 255, 255));
    EXPECT_EQ(pixelOf(fake.lastFrame(2, &size), 32, 24, 13), QColor(0, 0, 255, 255));

    // Frames of successive changes arrive in the order of the changes.
    for (int i = 0; i < 5; ++i) {
        // Even rounds are black and odd ones white, so a frame left over from the round before
        // would have the wrong colour.
        state->setBackground(i % 2 ? "white" : "black", "");
        state->clearSlide();
        ASSERT_TRUE(state->ndiRenderer().waitForIdle(10000));
        EXPECT_EQ(pixelOf(fake.lastFrame(1), 64, 0, 0), i % 2 ? QColor(255, 255, 255) : QColor(0, 0, 0));
    }
    int last = 0;
    for (const QString& s : fake.sends()) {
        // Takes the running number out of each log line; it has to rise over the whole test, with
        // no repeats.
        const int n = QRegularExpression("#(\\d+)").match(s).captured(1).toInt();
        EXPECT_GT(n, last);
        last = n;
    }
}

TEST_F(LiveNdiFeedsTest, AVideoBackgroundGoesOutAsAStillMadeOnceInTheCacheFolder)
{
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
        GTEST_SKIP() << "ffmpeg is needed to make the test clip";
    const QString clip = dir.filePath("green loop.mp4");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "color=c=0x00ff00:size=320x180:rate=25:duration=1", "-pix_fmt", "yuv420p", clip});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);

    auto state = makeState();
    state->ndiService().startOutput(state->ndiService().addOutput("Main", 64, 36, 30).id);
    ASSERT_TRUE(state->ndiRenderer().waitForIdle(10000));
    state->setBackground("video", clip);
    state->clearSlide();
    // A longer wait than elsewhere, because the still has to be taken from the clip before the
    // frame can be drawn.
    ASSERT_TRUE(state->ndiRenderer().waitForIdle(30000));
    const QColor centre = pixelOf(fake.lastFrame(1), 64, 32, 18);
    // Limits instead of exact values: video compression and colour conversion shift pure green a
    // little.
    EXPECT_LT(centre.red(), 40);
    EXPECT_GT(centre.green(), 200);
    const QFileInfo still(QDir(AppPaths::cacheDir()).filePath(VideoStill::fileName("ndi_vbg_", clip)));
    ASSERT_TRUE(still.exists());
    const QDateTime made = still.lastModified();
    // Makes sure that a still written again would carry a later time than the first.
    QTest::qWait(20);
    state->clearSlide();
    ASSERT_TRUE(state->ndiRenderer().waitForIdle(30000));
    EXPECT_EQ(QFileInfo(still.filePath()).lastModified(), made); // reused, not made again
}

TEST_F(LiveNdiFeedsTest, StageFramesFollowMessagesAndTheCountDownWithoutAStageWindow)
{
    auto state = makeState();
    state->stageNdiService().addOutput("Orbek Stage NDI", 48, 27, 30);
    state->sendStageMessage("Nothing runs yet");
    QTest::qWait(30);
    // Neither adding the output nor sending a message draws anything before a stage sender runs.
    EXPECT_EQ(state->stageNdiRenderer().framesStarted(), 0u);

    ASSERT_TRUE(state->stageNdiService().startOutput(state->stageNdiService().outputs()[0].id));
    ASSERT_TRUE(waitForSends(1)); // its first frame at once
    ASSERT_TRUE(state->stageNdiRenderer().waitForIdle(10000));
    const quint64 started = state->stageNdiRenderer().framesStarted();
    state->sendStageMessage("Two minutes");
    state->setStageTimerDuration(120);
    ASSERT_TRUE(state->stageNdiRenderer().waitForIdle(10000));
    // Both changes come before the event loop runs again, so they share a frame, just as the
    // program feed does with a burst.
    EXPECT_EQ(state->stageNdiRenderer().framesStarted(), started + 1); // one frame for both changes
    QSize size;
    const QByteArray frame = fake.lastFrame(1, &size);
    EXPECT_EQ(size, QSize(48, 27));
    // With every stage block off, only the dark background of the stage is left.
    EXPECT_EQ(pixelOf(frame, 48, 1, 1), QColor(0x0A, 0x0A, 0x0A, 255));
    // Handle 1 belongs to the stage sender; a line with any other handle would mean that a program
    // frame had gone out.
    EXPECT_TRUE(fake.sends().filter(QRegularExpression("^send [^1] ")).isEmpty()); // the program feed is apart
}

TEST_F(LiveNdiFeedsTest, RunningSendersAreDestroyedWhenTheProgramQuits)
{
    auto state = makeState();
    state->ndiService().startOutput(state->ndiService().addOutput("Main", 64, 36, 30).id);
    state->stageNdiService().startOutput(state->stageNdiService().addOutput("Stage", 48, 27, 30).id);
    ASSERT_TRUE(state->ndiRenderer().waitForIdle(10000));
    ASSERT_TRUE(state->stageNdiRenderer().waitForIdle(10000));
    // exec() emits aboutToQuit when its loop ends.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
    // The timer can fire only once this loop runs, so quit() ends a loop that has really begun.
    QCoreApplication::exec();
    // The state still exists here, so the senders went because of the quitting and not because
    // their services were destroyed.
    EXPECT_FALSE(state->ndiService().hasActiveOutputs());
    EXPECT_FALSE(state->stageNdiService().hasActiveOutputs());
    // One for the program sender and one for the stage sender.
    EXPECT_EQ(fake.calls().filter("destroy").size(), 2);
}
