// The image and media panels' actions: flips and rotation reset as undo steps, and the media
// controls driving the element's editor player and the element itself.
#include "orbek/platform/mpv_player.h"
#include "orbek/services/canvas_media_service.h"
#include "orbek/services/presentation/artboard_canvas.h"
#include "orbek/services/presentation/media_properties_controller.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbek;
using namespace std::chrono_literals;

namespace {

// The canvas works on what it loaded from the slide, and each completed edit is saved back. So
// canvas.element() shows the state on the canvas, while stored() shows the JSON that reached the
// slide.
class MediaPropertiesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        slide = SlideData("s1", "", "Verse");
        slide.elements = {
            Json::parse(R"({"id": "img", "type": "image", "imagePath": "/pictures/Sunset.png", "isAreaText": true,
                            "sw": 400, "sh": 300, "rotation": 12.5})"),
            Json::parse(R"({"id": "aud", "type": "audio", "isAreaText": true, "mediaVolume": 0.35})"),
        };
        // Set before loading, so the canvas can find the slide by its id when it saves; any other
        // id gives null.
        canvas.setSlideLocator([this](const QString& id) { return id == slide.id ? &slide : nullptr; });
        canvas.loadSlideToCanvas(slide);
        // Stands in for the auto-save: counts the edit and writes the canvas back into the slide.
        QObject::connect(&canvas, &ArtboardCanvas::editCompleted, [this] {
            ++completed;
            canvas.saveCanvasToSlide();
        });
    }

    Json stored(std::size_t index) const { return slide.elements.at(index); }

    SlideData slide;
    ArtboardCanvas canvas;
    int completed = 0;
};

TEST_F(MediaPropertiesTest, ImageFlipsAndRotationResetAreUndoSteps)
{
    MediaPropertiesController media(canvas, nullptr);
    media.toggleFlipHorizontal("img");
    EXPECT_EQ(stored(0)["flipH"], true);
    media.toggleFlipHorizontal("img");
    // The key goes away instead of being stored as false, so two flips leave no trace in the JSON.
    EXPECT_FALSE(stored(0).contains("flipH")) << "twice is the first state again";
    media.toggleFlipVertical("img");
    media.resetRotation("img");
    EXPECT_FALSE(stored(0).contains("rotation"));
    // Two horizontal flips, one vertical flip and the rotation reset make four steps, each
    // reported once.
    EXPECT_EQ(canvas.undoDepth(), 4);
    EXPECT_EQ(completed, 4);

    // Takes back the rotation reset alone: 12.5 returns, the vertical flip stays and the depth
    // falls from 4 to 3.
    canvas.undo();
    EXPECT_EQ(canvas.element("img")->rotation, 12.5) << "one undo step brings the rotation back";
    EXPECT_TRUE(canvas.element("img")->flipVertical);

    media.resetRotation("nobody");
    EXPECT_EQ(canvas.undoDepth(), 3) << "an id off the canvas records nothing";
}

TEST_F(MediaPropertiesTest, MuteGoesToSilenceAndBackToFullVolume)
{
    MediaPropertiesController media(canvas, nullptr);
    media.toggleMute("aud");
    EXPECT_EQ(canvas.element("aud")->mediaVolume, 0.0);
    // The volume before muting is not remembered, so unmuting goes to 1.0.
    media.toggleMute("aud");
    EXPECT_EQ(canvas.element("aud")->mediaVolume, 1.0) << "not back to 0.35";
    // 1.7 is held at 1.0, which is the volume already set.
    media.setVolume("aud", 1.7);
    EXPECT_EQ(canvas.element("aud")->mediaVolume, 1.0);
    media.setVolume("aud", 0.5);
    media.toggleLoop("aud");
    EXPECT_EQ(stored(1)["mediaVolume"], 0.5);
    EXPECT_EQ(stored(1)["mediaLoop"], true);
    // Five calls but four edits: the 1.7, held at 1.0, changed nothing and so reported nothing.
    EXPECT_EQ(completed, 4) << "every change reaches the slide and the auto-save";
    EXPECT_EQ(canvas.undoDepth(), 0) << "the media controls add no undo step";

    struct Case
    {
        double volume;
        int percent;
        double slider;
    };
    // The percentage is rounded but not limited, so 0.356 gives 36 and 1.5 gives 150. The slider
    // value is limited to 0 to 1 but not rounded.
    for (const Case& c : {Case{0.356, 36, 0.356}, Case{1.5, 150, 1.0}, Case{-0.2, -20, 0.0}}) {
        EXPECT_EQ(MediaPropertiesController::volumePercent(c.volume), c.percent) << c.volume;
        EXPECT_EQ(MediaPropertiesController::volumeSliderValue(c.volume), c.slider) << c.volume;
    }
}

TEST_F(MediaPropertiesTest, WithoutAPlayerTheSeekBarIsEmptyAndTheControlsDoNothing)
{
    CanvasMediaService service(CanvasMediaService::Options{QString(), "null"});
    MediaPropertiesController media(canvas, &service);
    media.ensurePlayer("aud"); // no file: no player
    EXPECT_FALSE(service.hasPlayer("aud"));
    media.togglePlayPause("aud");
    media.skipForward("aud");
    media.seek("aud", 5000);
    const auto bar = media.seekBar("aud");
    // Without a player the bar has fixed values to show, so the panel needs no special case.
    EXPECT_EQ(bar, (MediaPropertiesController::SeekBar{1, 0, "00:00", "00:00", false}));
    EXPECT_EQ(MediaPropertiesController::fileNameOf(std::nullopt), "");
    // Only the folders are cut off; the extension and the inner dots stay.
    EXPECT_EQ(MediaPropertiesController::fileNameOf(QString("/media/Intro Loop.final.mp3")), "Intro Loop.final.mp3");
}

TEST_F(MediaPropertiesTest, ThePanelMakesTheMissingPlayerOnceAndDrivesIt)
{
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
        GTEST_SKIP() << "ffmpeg makes the test tone";
    QTemporaryDir dir;
    const QString tone = dir.filePath("tone.wav");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=3", tone});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);

    // The element had no file until now; ensurePlayer() needs one to make a player.
    canvas.element("aud")->imagePath = tone;
    CanvasMediaService service(CanvasMediaService::Options{dir.path(), "null"});
    MediaPropertiesController media(canvas, &service);
    media.ensurePlayer("aud");
    ASSERT_TRUE(service.hasPlayer("aud"));
    MpvPlayer* player = service.player("aud");
    media.ensurePlayer("aud");
    EXPECT_EQ(service.player("aud"), player) << "shown again, nothing new is made";
    // Elements keep the volume as 0 to 1 and the player as 0 to 100, so 0.35 becomes 35.
    EXPECT_DOUBLE_EQ(player->volume(), 35) << "made with the element's volume";

    media.toggleLoop("aud");
    EXPECT_TRUE(player->isLooping()) << "the running player loops at once";
    media.setVolume("aud", 0.8);
    EXPECT_DOUBLE_EQ(player->volume(), 80);

    // The length is known only once the file has been opened, which happens in the background.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.duration("aud") > 0us; }, 10000));
    const auto bar = media.seekBar("aud");
    EXPECT_NEAR(double(bar.maximumMs), 3000, 100);
    EXPECT_EQ(bar.durationText, "00:03");
    // Far beyond the three seconds of the tone: the position shown must still lie within the bar.
    media.seek("aud", 99999999);
    EXPECT_LE(media.seekBar("aud").valueMs, media.seekBar("aud").maximumMs);
}

} // namespace
