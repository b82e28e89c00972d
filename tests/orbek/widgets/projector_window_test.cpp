/*
 * Drives a real, shown ProjectorWindow through its message entry and checks what it answers, what
 * state it reports and which pixels it draws. A test sends a message with an id, the window emits
 * answered with the same id, and the fixture stores the answer for lookup. Drawing is judged by
 * grabbing the window and reading pixels inside the slide or in the bar above it, so most slides
 * are flat colours. Answers pile up for the length of a test, so a message whose answer is checked
 * needs its own id. The video tests make their clips with ffmpeg and skip without it.
 */
#include "orbek/widgets/projector/projector_window.h"

#include "orbek/platform/mpv_player.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace orbek;

namespace {

// A full-artboard box of one colour, so the slide layer's pixels say which slide is shown.
Json colourSlide(quint32 argb, int fadeMs = 0)
{
    // The box spans the 1920 x 1080 artboard, so a pixel read anywhere in the slide area gives
    // argb. The top byte is the alpha: 0xFFFF0000 is opaque red, which hides the background below
    // it.
    Json box = {{"id", "box"},        {"content", " "},         {"px", 0}, {"py", 0}, {"sw", 1920}, {"sh", 1080},
                {"isAreaText", true}, {"backgroundColor", argb}};
    return {{"content", ""}, {"elements", Json::array({box})}, {"fadeDurationMs", fadeMs}};
}

struct Answer
{
    qint64 id;
    Json result;
};

class ProjectorWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Connected before the first send because an answer can be emitted inside handleMessage
        // itself: the tests read answers right after send(), with no event loop in between.
        QObject::connect(&window, &ProjectorWindow::answered, [this](qint64 id, const Json& result) {
            answers.push_back({id, result});
        });
        window.resize(640, 480); // 4:3, so the slide is letterboxed: 640 x 360 from y = 60
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void send(qint64 id, const QString& method, const Json& arg = nullptr) { window.handleMessage(id, method, arg); }

    // An empty optional means not answered yet, which differs from an answer holding JSON null, as
    // an unknown method gets. The first match wins, so a reused id gives the older answer.
    std::optional<Json> answerTo(qint64 id) const
    {
        for (const Answer& a : answers)
            if (a.id == id)
                return a.result;
        return std::nullopt;
    }

    // grab() renders the window at the moment of the call, so a pixel can be read right after
    // send() without waiting for a paint event. The point is in window coordinates, bars included.
    QColor pixel(const QPoint& at) { return window.grab().toImage().pixelColor(at); }

    // Writes a two-second clip of one flat colour, 320 x 180 and so 16:9 like the artboard. An
    // empty result means ffmpeg is missing, failed or took over a minute, and the callers then
    // skip their test.
    QString makeClip(const QString& name, const QString& colour)
    {
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            return {};
        const QString out = dir.filePath(name);
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                "color=c=" + colour + ":size=320x180:rate=25:duration=2", "-pix_fmt", "yuv420p", out});
        if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
            return {};
        return out;
    }

    QTemporaryDir dir;
    ProjectorWindow window;
    std::vector<Answer> answers;
};

// The middle of the letterboxed slide: 640 / 2 across, 60 + 360 / 2 down.
const QPoint kSlideCentre(320, 240);
const QPoint kBar(320, 20); // in the letterbox bar above the slide

// An update is not merged with the one before: a key that is missing or of the wrong kind gets its
// default, and the message still counts as an update.
TEST_F(ProjectorWindowTest, UpdateSlideWithMissingOrWrongKeysTakesTheDefaults)
{
    send(1, "update_slide", Json{{"content", "Hello"}});
    EXPECT_EQ(answerTo(1), Json("ok"));
    EXPECT_EQ(window.slide().content, "Hello");
    EXPECT_TRUE(window.slide().elements.empty());
    EXPECT_EQ(window.backgroundType(), "none");
    EXPECT_EQ(window.backgroundPath(), "");
    EXPECT_EQ(window.fadeDurationMs(), 0);
    EXPECT_EQ(window.slideVersion(), 1);
    EXPECT_EQ(window.backgroundVersion(), 0);
    // The plain text is drawn, white on black.
    const QImage shot = window.grab().toImage();
    // Counts bright pixels in rows 60 to 419, the slide's area. The low limit of 100 keeps the
    // check from hanging on the font or the exact size of the text.
    int white = 0;
    for (int y = 60; y < 420; ++y)
        for (int x = 0; x < 640; ++x)
            white += shot.pixelColor(x, y).lightness() > 200 ? 1 : 0;
    EXPECT_GT(white, 100);

    // Wrong kinds and bad entries fall back too; JSON text is read as the object it holds.
    const std::string text =
        R"json({"content":5,"elements":[7,"x",{"content":"A"}],"backgroundType":false,"videoLooping":"no",
                "fadeDurationMs":"slow"})json";
    // The argument here is a JSON string, not an object. Of its three elements, 7 and "x" are not
    // objects and are dropped, which leaves one.
    send(2, "update_slide", Json(text));
    EXPECT_EQ(answerTo(2), Json("ok"));
    EXPECT_EQ(window.slide().content, "");
    EXPECT_EQ(window.slide().elements.size(), 1u);
    EXPECT_EQ(window.backgroundType(), "none");
    EXPECT_EQ(window.fadeDurationMs(), 0);

    // Text that does not parse and a JSON array are no slides, yet both are answered ok and raise
    // the version: four messages, version 4.
    send(3, "update_slide", Json("not json"));
    send(4, "update_slide", Json::array());
    EXPECT_EQ(answerTo(3), Json("ok"));
    EXPECT_EQ(answerTo(4), Json("ok"));
    EXPECT_EQ(window.slideVersion(), 4);
}

TEST_F(ProjectorWindowTest, ReportsThePaintedFrameOfEachUpdate)
{
    QSignalSpy painted(&window, &ProjectorWindow::painted);
    // The reported paint time is compared with CLOCK_MONOTONIC in nanoseconds, so it must come
    // from the same clock. Reading it before the send makes it a lower bound for the frame.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const qint64 before = qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    send(41, "update_slide", colourSlide(0xFFFF0000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return painted.count() > 0; }, 5000));
    EXPECT_EQ(painted.at(0).at(0).toLongLong(), 41);
    EXPECT_GE(painted.at(0).at(1).toLongLong(), before);
    // Nothing more without another update.
    window.update();
    QTest::qWait(100);
    EXPECT_EQ(painted.count(), 1);
}

TEST_F(ProjectorWindowTest, NeighboursAreDrawnAheadOnceTheSlideShowsAndSteppingToOneShowsThatPicture)
{
    QSignalSpy painted(&window, &ProjectorWindow::painted);
    Json update = colourSlide(0xFFFF0000);
    update["ahead"] = Json::array({Json{{"content", ""}, {"elements", colourSlide(0xFF00FF00)["elements"]}},
                                   Json{{"content", ""}, {"elements", colourSlide(0xFF0000FF)["elements"]}}});
    send(51, "update_slide", update);
    // Both conditions are needed: before the first frame is painted, isDrawingAhead() can be false
    // simply because the drawing ahead has not begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return painted.count() > 0 && !window.isDrawingAhead(); }, 5000));
    const QSize size = window.slideLayer().size();
    for (const quint32 colour : {0xFF00FF00u, 0xFF0000FFu}) {
        // The key is made from the layer size and the content, so both must equal what the window
        // used when it drew ahead.
        SlideContent neighbour;
        neighbour.elements = colourSlide(colour)["elements"];
        EXPECT_TRUE(window.layerCache().contains(SlideLayerCache::keyOf(size, neighbour))) << colour;
    }

    // The green neighbour goes live: its finished layer is shown (nothing new is drawn), the same
    // pixels a fresh drawing gives.
    const int kept = window.layerCache().count();
    send(52, "update_slide", colourSlide(0xFF00FF00));
    EXPECT_EQ(window.layerCache().count(), kept);
    ASSERT_TRUE(QTest::qWaitFor([&] { return painted.count() > 1; }, 5000));
    const QColor shown = pixel(kSlideCentre);
    EXPECT_EQ(shown, QColor(Qt::green));
    EXPECT_EQ(window.slideLayer(), SlideRenderer().renderSlideLayer(window.slideLayer().size(), window.slide()));
}

TEST_F(ProjectorWindowTest, SlidesCrossFadeOverTheGivenDuration)
{
    send(1, "update_slide", colourSlide(0xFFFF0000));
    EXPECT_EQ(window.slideFadeProgress(), 1); // no fade: at once
    EXPECT_GT(pixel(kSlideCentre).red(), 240);

    send(2, "update_slide", colourSlide(0xFF0000FF, 600));
    EXPECT_EQ(window.fadeDurationMs(), 600);
    EXPECT_LT(window.slideFadeProgress(), 0.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.slideFadeProgress() > 0.3; }, 2000));
    // On a slow machine the wait can return late, when the red slide is almost gone, so the mixed
    // colours are checked only below 0.8.
    if (window.slideFadeProgress() < 0.8) {
        // Mid-fade both slides show.
        const QColor mid = pixel(kSlideCentre);
        EXPECT_GT(mid.red(), 20);
        EXPECT_GT(mid.blue(), 20);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.slideFadeProgress() >= 1; }, 3000));
    const QColor end = pixel(kSlideCentre);
    EXPECT_LT(end.red(), 10);
    EXPECT_GT(end.blue(), 240);
    // The letterbox bar shows the background, not the slide.
    EXPECT_EQ(pixel(kBar), QColor(Qt::black));
}

TEST_F(ProjectorWindowTest, BackgroundFollowsItsTypeAndFadesOnlyWhenTheTypeChanges)
{
    QImage green(64, 64, QImage::Format_RGB32);
    green.fill(Qt::green);
    const QString greenPath = dir.filePath("green.png");
    ASSERT_TRUE(green.save(greenPath));

    send(1, "update_slide", Json{{"backgroundType", "white"}});
    EXPECT_EQ(window.backgroundVersion(), 1);
    EXPECT_EQ(pixel(kBar), QColor(Qt::white));

    send(2, "update_slide", Json{{"backgroundType", "image"}, {"backgroundPath", greenPath.toStdString()}});
    EXPECT_EQ(window.backgroundVersion(), 2);
    EXPECT_GT(pixel(kBar).green(), 240);

    // Another image after an image: no new background version, so no background fade.
    send(3, "update_slide",
         Json{{"backgroundType", "image"}, {"backgroundPath", dir.filePath("gone.png").toStdString()}});
    EXPECT_EQ(window.backgroundVersion(), 2);
    EXPECT_EQ(pixel(kBar), QColor(Qt::black)); // a missing picture draws black

    // Types the window does not know, such as sepia, draw black like black itself. The id 4 can be
    // reused here because no answer is looked up.
    for (const char* other : {"black", "off", "", "sepia"}) {
        send(4, "update_slide", Json{{"backgroundType", other}});
        EXPECT_EQ(pixel(kBar), QColor(Qt::black)) << other;
    }
}

TEST_F(ProjectorWindowTest, AnswersEveryMessageAsTheMainWindowExpects)
{
    // A method the window does not know is answered with null instead of ok, so its id still gets
    // an answer.
    send(1, "no_such_method", Json("x"));
    EXPECT_EQ(answerTo(1), Json(nullptr));

    // No background video yet: video commands do nothing, but are answered.
    send(2, "video_command", Json("play"));
    EXPECT_EQ(answerTo(2), Json("ok"));
    EXPECT_EQ(window.backgroundPlayer(), nullptr);

    // Escape never enters full screen.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isFullScreenFlag());
    send(3, "toggle_fullscreen");
    EXPECT_EQ(answerTo(3), Json("ok"));
    EXPECT_TRUE(window.isFullScreenFlag());
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isFullScreenFlag());

    send(4, "close_window");
    EXPECT_EQ(answerTo(4), Json("ok"));
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.isClosedByMainWindow());
    // After closing a slide changes nothing, and is still answered.
    const int version = window.slideVersion();
    send(5, "update_slide", Json{{"content", "late"}});
    EXPECT_EQ(answerTo(5), Json("ok"));
    EXPECT_EQ(window.slideVersion(), version);
}

TEST_F(ProjectorWindowTest, MoveToDisplayPlacesTheWindowFullScreenAndAnswersAfterItsWaits)
{
    QElapsedTimer timer;
    timer.start();
    // Numbers may be whole or fractional: w is sent as 800.0 and is accepted beside the integers.
    send(7, "move_to_display", Json{{"x", 100}, {"y", 50}, {"w", 800.0}, {"h", 450}});
    EXPECT_FALSE(answerTo(7)); // not before its waits
    // Messages are handled meanwhile.
    send(8, "update_slide", Json{{"content", "during the move"}});
    EXPECT_EQ(answerTo(8), Json("ok"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answerTo(7).has_value(); }, 3000));
    EXPECT_GE(timer.elapsed(), ProjectorWindow::kMoveSettleWaitMs);
    EXPECT_EQ(answerTo(7), Json("ok"));
    EXPECT_TRUE(window.isFullScreenFlag());

    // From full screen the window first leaves it: both waits.
    timer.restart();
    send(9, "move_to_display", Json{{"x", 0}, {"y", 0}, {"w", 1024}, {"h", 768}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return answerTo(9).has_value(); }, 3000));
    EXPECT_GE(timer.elapsed(), ProjectorWindow::kLeaveFullScreenWaitMs + ProjectorWindow::kMoveSettleWaitMs);
    EXPECT_TRUE(window.isFullScreenFlag());

    // A bad argument is printed and still answered at once; the window stays where it is.
    send(10, "move_to_display", Json{{"x", "left"}, {"y", 0}, {"w", 10}, {"h", 10}});
    // Read without running the event loop, so the answer has to come from within send(), before a
    // wait could end.
    EXPECT_EQ(answerTo(10), Json("ok"));
    send(11, "move_to_display", Json{{"x", 0}, {"y", 0}, {"w", 0}, {"h", 10}});
    EXPECT_EQ(answerTo(11), Json("ok"));
}

TEST_F(ProjectorWindowTest, BackgroundVideoLoadsOncePlaysAndGivesWayToOtherBackgrounds)
{
    const QString red = makeClip("red.mp4", "red");
    if (red.isEmpty())
        GTEST_SKIP() << "ffmpeg is needed to make the test clip";
    const Json video = {{"backgroundType", "video"}, {"backgroundPath", red.toStdString()}, {"videoLooping", true}};
    send(1, "update_slide", video);
    // Ready and a first frame are separate steps: the video can be loaded before a picture has
    // been decoded, so both are awaited.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.videoReady(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.backgroundPlayer() && !window.backgroundPlayer()->currentFrame().isNull(); }, 10000));
    test::waitUntil([&] { return pixel(kBar).red() > 200; });
    EXPECT_GT(pixel(kBar).red(), 200);
    MpvPlayer* player = window.backgroundPlayer();
    EXPECT_TRUE(player->isLooping());

    // The same video again only applies looping and playing.
    const int generation = window.videoLoadGeneration();
    Json paused = video;
    paused["videoPlaying"] = false;
    paused["videoLooping"] = false;
    send(2, "update_slide", paused);
    EXPECT_EQ(window.videoLoadGeneration(), generation);
    EXPECT_TRUE(player->isPaused());
    EXPECT_FALSE(player->isLooping());
    send(3, "video_command", Json("loop_on"));
    send(4, "video_command", Json("play"));
    EXPECT_TRUE(player->isLooping());
    EXPECT_FALSE(player->isPaused());

    // An image background: the video stops showing, the player is kept for later.
    send(5, "update_slide", Json{{"backgroundType", "black"}});
    EXPECT_FALSE(window.videoReady());
    EXPECT_EQ(window.currentVideoPath(), "");
    EXPECT_EQ(window.backgroundPlayer(), player);
    EXPECT_TRUE(player->isPaused());
    EXPECT_EQ(pixel(kBar), QColor(Qt::black));

    // A video request followed at once by another background: the load gives up.
    send(6, "update_slide", video);
    // Sent with no event loop between the two, so the video load of message 6 can still be pending
    // when the type changes.
    send(7, "update_slide", Json{{"backgroundType", "white"}});
    QTest::qWait(500);
    EXPECT_FALSE(window.videoReady());
    EXPECT_EQ(pixel(kBar), QColor(Qt::white));

    // A missing file keeps what was there.
    send(8, "update_slide",
         Json{{"backgroundType", "video"}, {"backgroundPath", dir.filePath("none.mp4").toStdString()}});
    EXPECT_FALSE(window.videoReady());
}

TEST_F(ProjectorWindowTest, MediaElementsGetPlayersThatTheNextSlideReplaces)
{
    const QString blue = makeClip("blue.mp4", "blue");
    if (blue.isEmpty())
        GTEST_SKIP() << "ffmpeg is needed to make the test clip";
    // Only the first two elements get players. The audio has no id and is named a_1 after its
    // place in the list, index 1; the third names a file that does not exist and the fourth is
    // hidden.
    Json slide = {
        {"elements", Json::array({
                         {{"id", "v1"},
                          {"type", "video"},
                          {"px", 0},
                          {"py", 0},
                          {"sw", 1920},
                          {"sh", 1080},
                          {"imagePath", blue.toStdString()},
                          {"mediaLoop", true},
                          {"mediaVolume", 0.0}},
                         {{"type", "audio"}, {"imagePath", blue.toStdString()}, {"mediaVolume", 0.0}},
                         {{"id", "gone"}, {"type", "video"}, {"imagePath", dir.filePath("x.mp4").toStdString()}},
                         {{"id", "hidden"}, {"type", "video"}, {"isVisible", false}, {"imagePath", blue.toStdString()}},
                     })}};
    send(1, "update_slide", slide);
    EXPECT_EQ(window.elementPlayerIds(), std::vector<QString>({"a_1", "v1"}));
    MpvPlayer* first = window.elementPlayer("v1");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isLooping());
    // The video's frames reach the slide, opaque: the layer is drawn over the background.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.slideLayer().pixelColor(320, 180).blue() > 200; }, 10000));
    EXPECT_EQ(window.slideLayer().pixelColor(320, 180).alpha(), 255);

    // The spy is set before the second update because first dangles after it; from there on the
    // pointer must not be used.
    QSignalSpy destroyed(first, &QObject::destroyed);
    send(2, "update_slide", slide);
    EXPECT_EQ(destroyed.count(), 1); // a new player starts the video from its beginning
    EXPECT_NE(window.elementPlayer("v1"), nullptr);

    send(3, "close_window");
    EXPECT_TRUE(window.elementPlayerIds().empty());
}

} // namespace
