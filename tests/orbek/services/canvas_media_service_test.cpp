/*
 * Exercises the canvas media service with real media: clips are generated once per suite, and each
 * test drives a new service by element id and checks what it reports. Duration, position, play
 * state and thumbnails arrive asynchronously, so the tests poll inside the Qt event loop. Checks
 * made without such a wait pin down what must already hold when the call returns. Signal spies are
 * attached before the calls they watch, so notifications sent during a call are counted too. The
 * last test covers time formatting alone and needs neither the fixture nor ffmpeg.
 */
#include "orbek/services/canvas_media_service.h"

#include "orbek/platform/mpv_player.h"
#include "orbek/platform/video_still.h"
#include "support/temp_env.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace orbek;
using namespace std::chrono_literals;
using Duration = CanvasMediaService::Duration;

namespace {

// Media made here with ffmpeg: a red two-second video with sound, a short video, and a tone.
class CanvasMediaServiceTest : public ::testing::Test
{
protected:
    // Runs once, before the first test of the fixture. Returning early, or a failed make(), leaves
    // a path empty, and SetUp() turns that into a skip instead of a failure.
    static void SetUpTestSuite()
    {
        media = new QTemporaryDir;
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            return;
        // Video and tone are both two seconds long. The tests rely on that length and on the plain
        // red picture, which the thumbnail test looks for.
        redVideo = make("red.mp4", {"-f", "lavfi", "-i", "color=c=red:size=320x240:rate=25:duration=2", "-f", "lavfi",
                                    "-i", "sine=frequency=440:duration=2", "-shortest", "-pix_fmt", "yuv420p"});
        // Only 0.6 s long, so the end and loop tests get to the end of the media quickly.
        shortVideo = make("short.mp4",
                          {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=0.6", "-pix_fmt", "yuv420p"});
        tone = make("tone.wav", {"-f", "lavfi", "-i", "sine=frequency=660:duration=1"});
    }
    static void TearDownTestSuite()
    {
        delete media;
        media = nullptr;
    }
    // Runs ffmpeg on the given inputs and returns the path of the file written, or an empty string
    // on failure.
    static QString make(const QString& name, QStringList arguments)
    {
        const QString out = media->filePath(name);
        // Each prepend goes in front of the one before, so the final order is: -loglevel error -y,
        // the caller's arguments, the output path.
        arguments.prepend("-y");
        arguments.prepend("error");
        arguments.prepend("-loglevel");
        arguments.append(out);
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", arguments);
        // waitForFinished() is false when ffmpeg could not start or ran for more than a minute. It
        // is tested first because the exit code means something only for a process that has ended.
        if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
            return {};
        return out;
    }

    void SetUp() override
    {
        // One missing file skips the test, even if that test would not use it. The service is then
        // never created.
        if (redVideo.isEmpty() || shortVideo.isEmpty() || tone.isEmpty())
            GTEST_SKIP() << "ffmpeg is needed to make the test media";
        service = std::make_unique<CanvasMediaService>(CanvasMediaService::Options{thumbs.path(), "null"});
    }

    // The duration reads zero until the player has opened the file, so a positive value doubles as
    // the sign that the media is loaded. Gives up after 10 s and returns false.
    bool waitForDuration(const QString& id)
    {
        return QTest::qWaitFor([&] { return service->duration(id) > 0us; }, 10000);
    }
    // The position once libmpv has caught up with a seek.
    bool waitForPosition(const QString& id, Duration want, Duration tolerance = 150ms)
    {
        return QTest::qWaitFor(
            [&] {
                // The difference may be negative, hence the abs. With a wanted 1500 ms and the
                // default tolerance, 1350 ms to 1650 ms is accepted.
                const auto d = service->position(id) - want;
                return std::chrono::abs(d) <= tolerance;
            },
            5000);
    }

    static inline QTemporaryDir* media = nullptr;
    // Shared by the tests and read only once SetUpTestSuite() has run. An empty value means the
    // file could not be made.
    static inline QString redVideo, shortVideo, tone;
    QTemporaryDir thumbs;
    // Declared after thumbs so that it is destroyed first: the service is gone before the
    // directory it writes to is removed.
    std::unique_ptr<CanvasMediaService> service;
};

} // namespace

TEST_F(CanvasMediaServiceTest, OnePlayerPerElementPausedAtTheStartWithItsLoopAndVolume)
{
    QSignalSpy changed(service.get(), &CanvasMediaService::changed);
    service->ensurePlayer("elem_1", redVideo, false, true, 0.25);
    EXPECT_TRUE(service->hasPlayer("elem_1"));
    EXPECT_EQ(changed.count(), 1);
    MpvPlayer* player = service->player("elem_1");
    ASSERT_NE(player, nullptr);
    service->ensurePlayer("elem_1", tone, false, false, 1.0); // already there: nothing changes
    EXPECT_EQ(service->player("elem_1"), player);
    EXPECT_EQ(player->path(), redVideo);
    EXPECT_TRUE(player->isLooping());
    EXPECT_DOUBLE_EQ(player->volume(), 25);
    EXPECT_EQ(changed.count(), 1);

    ASSERT_TRUE(waitForDuration("elem_1"));
    // An encoded file need not last exactly two seconds, so a tenth either way is allowed.
    EXPECT_NEAR(std::chrono::duration<double>(service->duration("elem_1")).count(), 2.0, 0.1);
    // Gives a player that had wrongly started on its own the time to show it before the paused
    // state is checked.
    QTest::qWait(300);
    EXPECT_FALSE(service->isPlaying("elem_1"));
    EXPECT_EQ(service->position("elem_1"), 0us);
    EXPECT_TRUE(player->currentFrame().isNull()); // heard, never drawn

    // Volume is 0..1 on the element, 0..100 on the player.
    for (auto [given, percent] : {std::pair{0.6, 60.0}, {1.5, 100.0}, {-1.0, 0.0}}) {
        // 0.6 becomes 60, while 1.5 and -1.0 lie outside the range and are held to its ends, 100
        // and 0.
        service->setVolume("elem_1", given);
        EXPECT_DOUBLE_EQ(player->volume(), percent);
    }
}

TEST_F(CanvasMediaServiceTest, SeeksStayWithinTheMedia)
{
    service->ensurePlayer("elem_1", redVideo, false, false, 1);
    // Before the duration is known, forward goes to the start.
    service->seekForward("elem_1");
    // No events have been processed since the player was made, so its duration is still unknown
    // here. Waiting before this check would test a different case.
    EXPECT_EQ(service->position("elem_1"), 0us);

    ASSERT_TRUE(waitForDuration("elem_1"));
    // Taken from the player and not assumed to be 2 s, because a seek past the end is compared
    // with it exactly further down.
    const Duration length = service->duration("elem_1");
    service->seek("elem_1", 1500ms);
    ASSERT_TRUE(waitForPosition("elem_1", 1500ms));
    service->seekForward("elem_1"); // 11.5 s is past the end: the end
    ASSERT_TRUE(waitForPosition("elem_1", length, 200ms));
    service->seek("elem_1", 500ms);
    ASSERT_TRUE(waitForPosition("elem_1", 500ms));
    service->seekBackward("elem_1"); // -9.5 s: the start
    ASSERT_TRUE(waitForPosition("elem_1", 0us, 50ms));
    service->seek("elem_1", -3s);
    // Read straight after the seek, without waiting: the service has to report the clamped target
    // at once, not when libmpv gets there. The same holds for the seek to 99 s below.
    EXPECT_EQ(service->position("elem_1"), 0us);
    service->seek("elem_1", 99s);
    EXPECT_EQ(service->position("elem_1"), length);

    // Starts from 1 s so that stop() has a way to go back. If it merely paused, the final wait for
    // position zero would fail.
    service->seek("elem_1", 1s);
    service->togglePlayPause("elem_1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->isPlaying("elem_1"); }, 5000));
    service->stop("elem_1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service->isPlaying("elem_1"); }, 5000));
    EXPECT_TRUE(waitForPosition("elem_1", 0us, 50ms));
}

TEST_F(CanvasMediaServiceTest, WithoutLoopTheEndStopsPlayingAndPlayStartsOver)
{
    service->ensurePlayer("elem_1", shortVideo, false, false, 1);
    QSignalSpy playing(service.get(), &CanvasMediaService::playingChanged);
    service->togglePlayPause("elem_1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->isPlaying("elem_1"); }, 5000));
    // Nothing pauses the player here. It is the end of the 0.6 s clip that turns playing off.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service->isPlaying("elem_1"); }, 5000));
    EXPECT_FALSE(playing.isEmpty());
    // The second signal argument is the new play state, so the last report has to be false.
    EXPECT_FALSE(playing.last().at(1).toBool());
    EXPECT_TRUE(service->player("elem_1")->isAtEnd());

    service->togglePlayPause("elem_1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->isPlaying("elem_1"); }, 5000));
    // Had playback resumed where it ended, the position would be near 600 ms. A value under 400 ms
    // shows it began again from the start.
    EXPECT_LT(service->position("elem_1"), 400ms);
}

TEST_F(CanvasMediaServiceTest, WithLoopPlaybackStartsAgainAndNoEndIsReported)
{
    service->ensurePlayer("elem_1", shortVideo, false, true, 1);
    QSignalSpy positions(service.get(), &CanvasMediaService::positionChanged);
    QSignalSpy playing(service.get(), &CanvasMediaService::playingChanged);
    service->togglePlayPause("elem_1");
    // 0.6 s of media: the position goes back to the start.
    const auto wrapped = [&] {
        // Compares each reported position with the one before it, hence the start at 1. A drop,
        // say from 0.56 s to 0.04 s, can only be the loop, as nothing seeks in this test.
        for (int i = 1; i < positions.count(); ++i)
            if (positions.at(i).at(1).value<Duration>() < positions.at(i - 1).at(1).value<Duration>())
                return true;
        return false;
    };
    EXPECT_TRUE(test::waitUntil(wrapped));
    EXPECT_TRUE(service->isPlaying("elem_1"));
    // Passing the end in a loop must not report a stop, not even a brief one, so no signal may
    // carry false.
    for (const auto& call : playing)
        EXPECT_TRUE(call.at(1).toBool());
    EXPECT_FALSE(service->player("elem_1")->isAtEnd());

    // Looping can be switched off in mid-play: the current round then runs to its end and stops
    // there.
    service->setLoop("elem_1", false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service->isPlaying("elem_1"); }, 5000));
}

TEST_F(CanvasMediaServiceTest, AVideoGetsAThumbnailOfItsOwnPictureAndAnAudioElementNone)
{
    QSignalSpy ready(service.get(), &CanvasMediaService::thumbnailReady);
    // Counts the changed signals at which the thumbnail can already be read, which proves that the
    // path is stored before listeners are told.
    int changedWithThumbnail = 0;
    QObject::connect(service.get(), &CanvasMediaService::changed,
                     [&] { changedWithThumbnail += service->getThumbnailPath("elem_1") ? 1 : 0; });
    // The third argument is what asks for a thumbnail. Other tests pass false for the same video
    // and so get a player without one.
    service->ensurePlayer("elem_1", redVideo, true, false, 1);
    service->ensurePlayer("elem_2", tone, false, false, 1);
    EXPECT_FALSE(service->getThumbnailPath("elem_1")); // made on a worker, recorded when ready
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready.count() == 1; }, 15000));
    const QString path = *service->getThumbnailPath("elem_1");
    EXPECT_EQ(ready.at(0).at(1).toString(), path);
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(thumbs.path()).absoluteFilePath());
    // The name depends on the prefix and the video's path alone, not on the element, which is what
    // lets another service find the same file below.
    EXPECT_EQ(QFileInfo(path).fileName(), VideoStill::fileName("video_thumb_", redVideo));
    const QImage thumb(path);
    ASSERT_FALSE(thumb.isNull());
    const QColor centre = thumb.pixelColor(thumb.width() / 2, thumb.height() / 2);
    // Wide limits instead of pure red, because the conversion to yuv420p and lossy encoding shift
    // the colours a little.
    EXPECT_GT(centre.red(), 200);
    EXPECT_LT(centre.green(), 50);
    EXPECT_LT(centre.blue(), 50);
    EXPECT_GE(changedWithThumbnail, 1); // listeners hear of it
    EXPECT_FALSE(service->getThumbnailPath("elem_2"));

    // Another element (or another run) showing the same video finds the still without ffmpeg.
    qputenv("ORBEK_FFMPEG", "/nonexistent/ffmpeg");
    // Shares the thumbnail directory with the first service. The ffmpeg path set above does not
    // exist, so a thumbnail can only come from the still already there.
    CanvasMediaService other(CanvasMediaService::Options{thumbs.path(), "null"});
    QSignalSpy otherReady(&other, &CanvasMediaService::thumbnailReady);
    other.ensurePlayer("elem_9", redVideo, true, false, 1);
    // The result is kept and asserted only after the variable is cleared. A failing ASSERT here
    // would leave the test early, and later tests would inherit the bad ffmpeg path.
    const bool found = QTest::qWaitFor([&] { return otherReady.count() == 1; }, 5000);
    qunsetenv("ORBEK_FFMPEG");
    ASSERT_TRUE(found);
    EXPECT_EQ(*other.getThumbnailPath("elem_9"), path);
}

TEST_F(CanvasMediaServiceTest, APathThatIsNoLocalFileGivesASilentPlayerWithoutThumbnail)
{
    for (const QString& path :
         {QStringLiteral("https://example.com/clip.mp4"), media->filePath("missing.mp4"), QString()}) {
        SCOPED_TRACE(path.toStdString());
        // Each path gets an id of its own, since ensurePlayer() leaves an existing player as it is
        // and the second path would never be tried.
        const QString id = "elem_" + QString::number(qHash(path));
        service->ensurePlayer(id, path, true, false, 1);
        EXPECT_TRUE(service->hasPlayer(id));
        service->togglePlayPause(id);
        service->seekForward(id);
        // Leaves time for a load or a thumbnail to turn up that should not, before the checks that
        // nothing did.
        QTest::qWait(200);
        EXPECT_EQ(service->duration(id), 0us);
        EXPECT_FALSE(service->isPlaying(id));
        EXPECT_FALSE(service->getThumbnailPath(id));
    }
    // Hidden files are listed too, so a half-written temporary file left behind would be noticed.
    EXPECT_TRUE(QDir(thumbs.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(CanvasMediaServiceTest, DisposingReleasesPlayersQuietlyAndDropsLateThumbnails)
{
    QSignalSpy changed(service.get(), &CanvasMediaService::changed);
    QSignalSpy ready(service.get(), &CanvasMediaService::thumbnailReady);
    service->disposeElement("elem_none"); // nothing to do
    service->disposeAll();                // no players: one notification
    EXPECT_EQ(changed.count(), 1);

    service->ensurePlayer("elem_1", redVideo, true, false, 1);
    service->ensurePlayer("elem_2", tone, false, false, 1);
    int before = changed.count();
    service->disposeElement("elem_1"); // before its thumbnail is ready
    EXPECT_FALSE(service->hasPlayer("elem_1"));
    // Disposing one element sends no changed signal, unlike disposeAll(), which sends exactly one
    // however many players it releases.
    EXPECT_EQ(changed.count(), before);
    // A new player for the same id, as loading the next slide does: the old player's thumbnail,
    // arriving late, is not taken for it.
    service->ensurePlayer("elem_1", redVideo, false, false, 1);
    // Long enough for the abandoned thumbnail job to finish and deliver its result, which must be
    // dropped although the id is in use again.
    QTest::qWait(1000);
    EXPECT_EQ(ready.count(), 0);
    EXPECT_FALSE(service->getThumbnailPath("elem_1"));
    before = changed.count();
    service->disposeAll();
    EXPECT_FALSE(service->hasPlayer("elem_1"));
    EXPECT_FALSE(service->hasPlayer("elem_2"));
    EXPECT_EQ(changed.count(), before + 1);
    QTest::qWait(200);
    EXPECT_EQ(changed.count(), before + 1); // released players report nothing more
    // Operations on ids without a player do nothing.
    service->seek("elem_1", 1s);
    service->togglePlayPause("elem_1");
    service->stop("elem_1");
    EXPECT_EQ(service->position("elem_1"), 0us);
}

TEST(CanvasMediaServiceFormat, DurationsReadAsMinutesAndSecondsOrHoursFromOneHourUp)
{
    using namespace std::chrono;
    // Fractions are cut, not rounded, so 59.9 s reads 00:59. The hours field appears at exactly
    // one hour and may grow past two digits, and negative times read as zero. The cast is there
    // because 59.9s is a floating-point duration.
    const std::pair<Duration, const char*> cases[] = {
        {0us, "00:00"},   {duration_cast<Duration>(59.9s), "00:59"},
        {61s, "01:01"},   {59min + 59s, "59:59"},
        {1h, "01:00:00"}, {100h, "100:00:00"},
        {-5s, "00:00"},
    };
    for (const auto& [d, text] : cases)
        EXPECT_EQ(CanvasMediaService::formatDuration(d).toStdString(), text);
}
