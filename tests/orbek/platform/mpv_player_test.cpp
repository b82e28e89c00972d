/*
 * Plays short generated clips through the real player and checks what comes out: frames, sizes,
 * looping, refused paths and the audio output. Playback is asynchronous, so the tests open a file,
 * let the event loop run until a signal or counter shows progress, and only then read the player's
 * state. The clips are made once and shared by the whole suite.
 */
#include "orbek/platform/mpv_player.h"

#include "support/media_fixtures.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <memory>

#include <QColor>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace orbek;

namespace {

// Clips are made here with ffmpeg, small and short.
class MpvPlayerTest : public ::testing::Test
{
protected:
    // Runs once before the first test, as encoding for each test would be slow. A clip that could
    // not be made leaves an empty path, which SetUp turns into a skip.
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        redClip = test::makeTestClip(dir->path(), "red.mp4", "color=c=red:size=320x240:rate=25:duration=2");
        shortClip = test::makeTestClip(dir->path(), "short.mp4", "testsrc=size=160x120:rate=25:duration=0.4");
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the clips and whatever else the tests wrote
        // there.
        delete dir;
        dir = nullptr;
    }

    void SetUp() override
    {
        if (redClip.isEmpty() || shortClip.isEmpty())
            GTEST_SKIP() << "ffmpeg is needed to make the test clips";
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline QString redClip;
    static inline QString shortClip;
};

TEST_F(MpvPlayerTest, DrawsTheClipIntoFramesOnItsOwnThread)
{
    MpvPlayer player;
    ASSERT_TRUE(player.isValid());
    QSignalSpy loaded(&player, &MpvPlayer::fileLoaded);
    QSignalSpy frames(&player, &MpvPlayer::frameReady);
    bool offThread = false;
    // Without a context object the lambda runs directly in the thread that emits the signal, so it
    // sees the real one; a queued call would hide a wrong thread. The |= keeps a single bad
    // emission on record.
    QObject::connect(&player, &MpvPlayer::frameReady,
                     [&] { offThread |= QThread::currentThread() != player.thread(); });
    ASSERT_TRUE(player.open(redClip, true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames.count() > 0; }, 10000));
    EXPECT_FALSE(offThread);
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_TRUE(player.isLoaded());
    EXPECT_EQ(player.videoSize(), QSize(320, 240));

    const QImage frame = player.currentFrame();
    ASSERT_EQ(frame.size(), QSize(320, 240));
    const QColor centre = frame.pixelColor(160, 120);
    // The limits leave room for the loss in video encoding and colour conversion, which rarely
    // gives back exactly 255, 0, 0.
    EXPECT_GT(centre.red(), 220);
    EXPECT_LT(centre.green(), 40);
    EXPECT_LT(centre.blue(), 40);

    // Every pixel is opaque, as RGB32 requires: drawn over a transparent picture, the frame covers it.
    int seeThrough = 0;
    // Counts the bad pixels so that one expectation covers all 320 x 240 = 76,800 of them.
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            seeThrough += qAlpha(reinterpret_cast<const QRgb*>(frame.constScanLine(y))[x]) != 255 ? 1 : 0;
    EXPECT_EQ(seeThrough, 0);
    QImage layer(frame.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    // The temporary painter ends with this statement, so drawing is finished before the layer is
    // read.
    QPainter(&layer).drawImage(0, 0, frame);
    EXPECT_EQ(layer.pixelColor(160, 120).alpha(), 255);
}

TEST_F(MpvPlayerTest, PausedOpenShowsTheFirstFrameAndFramesFitTheMaximumSize)
{
    MpvPlayer player;
    // Set before open, so that the very first frame is already scaled.
    player.setMaxFrameSize(QSize(160, 160));
    QSignalSpy frames(&player, &MpvPlayer::frameReady);
    ASSERT_TRUE(player.open(redClip, false));
    EXPECT_TRUE(player.isPaused());
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames.count() > 0; }, 10000));
    // 320 x 240 into at most 160 x 160, aspect ratio kept.
    EXPECT_EQ(player.currentFrame().size(), QSize(160, 120));
    QTest::qWait(400);
    // At 25 frames a second, 400 ms of playing would bring about 10 more frames; up to 3 leaves
    // room for a few redraws.
    EXPECT_LE(frames.count(), 3); // paused: no stream of frames
}

TEST_F(MpvPlayerTest, LoopRepeatsTheFileAndWithoutLoopItStopsOnItsLastFrame)
{
    // 0.4 s at 25 frames a second is 10 frames; looping goes on well past that.
    MpvPlayer looping;
    looping.setLoop(true);
    ASSERT_TRUE(looping.open(shortClip, true));
    MpvPlayer once;
    ASSERT_TRUE(once.open(shortClip, true));
    // More than 25 frames means the looping player is in its third pass of 10. The other player
    // was opened right after it and so has had time to reach its end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return looping.framesRendered() > 25; }, 15000));
    QTest::qWait(200);
    EXPECT_GT(once.framesRendered(), 0);
    // 10 frames plus a margin of 4, still well short of the 20 that a second pass would give.
    EXPECT_LE(once.framesRendered(), 14);
    EXPECT_FALSE(once.currentFrame().isNull()); // the last frame stays
}

TEST_F(MpvPlayerTest, RefusesAnythingButAnExistingLocalFile)
{
    MpvPlayer player;
    const QString notMedia = dir->filePath("notes.txt");
    orbek::test::writeFile(notMedia, "just text");
    struct Case
    {
        QString path;
        bool openable;
    };
    const Case cases[] = {
        {"", false},
        {"http://example.com/clip.mp4", false},
        {"av://lavfi:testsrc", false},
        {"lavfi:testsrc", false},
        {"file://" + redClip, false},
        {dir->filePath("missing.mp4"), false},
        {dir->path(), false},
        {redClip, true},
        {notMedia, true}, // a local file; libmpv itself then fails to load it
    };
    // One player takes all the refused paths in turn, so its path must stay empty after each.
    // Openable entries are only checked by the static function and not opened here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(MpvPlayer::isOpenableLocalFile(c.path), c.openable);
        if (!c.openable) {
            EXPECT_FALSE(player.open(c.path));
            EXPECT_TRUE(player.path().isEmpty());
        }
    }

    QSignalSpy failed(&player, &MpvPlayer::loadFailed);
    // open succeeds because the path is an existing local file; that its content is no media shows
    // only later, through loadFailed.
    ASSERT_TRUE(player.open(notMedia));
    EXPECT_TRUE(QTest::qWaitFor([&] { return failed.count() > 0; }, 10000));
    EXPECT_FALSE(player.isLoaded());
    EXPECT_TRUE(player.currentFrame().isNull());
}

TEST_F(MpvPlayerTest, StopDropsTheFrame)
{
    MpvPlayer player;
    QSignalSpy frames(&player, &MpvPlayer::frameReady);
    ASSERT_TRUE(player.open(redClip, true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames.count() > 0; }, 10000));
    player.stop();
    // stop takes effect at once: frame and path are read without another turn of the event loop.
    EXPECT_TRUE(player.currentFrame().isNull());
    EXPECT_TRUE(player.path().isEmpty());
}

TEST_F(MpvPlayerTest, SoundGoesToADesktopOutputOrNowhere)
{
    const QString tone = test::makeTestClip(dir->path(), "tone.mp4", "sine=frequency=440:duration=2");
    if (tone.isEmpty())
        GTEST_SKIP() << "ffmpeg could not make the audio clip";
    // Three rounds of starting and shutting down, since a hang in the audio shutdown need not show
    // the first time.
    for (int round = 0; round < 3; ++round) {
        auto player = std::make_unique<MpvPlayer>(true);
        ASSERT_TRUE(player->open(tone, true));
        // The output's name stays empty until one is in use, so the test polls for it before
        // comparing it with the allowed list.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !player->audioOutput().isEmpty(); }, 10000));
        // Never SDL's output, whose shutdown can hang for good on a machine without sound.
        EXPECT_TRUE(QString(MpvPlayer::kDefaultAudioOutputs).split(',').contains(player->audioOutput()))
            << player->audioOutput().toStdString();
        player->releaseInBackground();
        player.reset();
    }
}

} // namespace
