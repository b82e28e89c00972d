// The real projector window of orbek on a private X server, worked hard with videos: opened and closed
// again and again, with slides holding video and audio elements over background videos sent live in
// quick succession through a presentation session, each slide opened on the artboard first (so the
// editor's players and thumbnails come and go meanwhile), some cross-faded, some closed while their
// videos are still loading. Every window must end normally when closed, and no process may leave a
// crash trace.
#include "common/prefs.h"
#include "orbek/models/keynotes_json.h"
#include "orbek/platform/crash_handler.h"
#include "orbek/platform/sub_window_process.h"
#include "orbek/services/canvas_media_service.h"
#include "orbek/services/presentation/live_slide_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/slide_artboard_link.h"
#include "orbek/services/projector_state.h"
#include "support/media_fixtures.h"
#include "support/xvfb.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbek;
using orbek::test::Xvfb;

namespace {

// How one projector process ended, recorded by the exited handler and judged after the last round.
// After a crash exitCode is reported as the signal number, so the two fields have to be read
// together.
struct WindowEnd
{
    bool crashed = false;
    int exitCode = 0;
};

// px and sw cut the slide into columns while the height stays at the full 1080. Looping keeps a
// three-second clip running for as long as its slide is live, and volume 0 asks for no sound.
Json mediaElement(const QString& id, const QString& type, const QString& path, int x, int width)
{
    return {{"id", id.toStdString()},
            {"type", type.toStdString()},
            {"px", x},
            {"py", 0},
            {"sw", width},
            {"sh", 1080},
            {"isVisible", true},
            {"mediaLoop", true},
            {"mediaVolume", 0.0},
            {"imagePath", path.toStdString()}};
}

Json textElement(const QString& text)
{
    return {{"id", "text"},
            {"type", "text"},
            {"content", text.toStdString()},
            {"px", 160},
            {"py", 190},
            {"sw", 1600},
            {"sh", 700},
            {"isAreaText", true},
            {"fontSize", 96},
            {"isVisible", true},
            {"textColor", 0xFFFFFFFFu}};
}

TEST(ProjectorVideoStressTest, OpeningClosingAndSendingVideoSlidesLiveLeavesNoCrash)
{
    const QString program = qEnvironmentVariable("ORBEK_TEST_PROJECTOR", QStringLiteral(ORBEK_BIN_DIR "/orbek"));
    // Missing tools or a missing program skip the test instead of failing it, so the suite still
    // passes on a machine without them.
    if (!Xvfb::available())
        GTEST_SKIP() << "Xvfb is not installed";
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "no orbek program at " << program.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString red = test::makeTestClip(dir.path(), "red.mp4", "color=c=red:size=320x180:rate=25:duration=3");
    const QString blue = test::makeTestClip(dir.path(), "blue.mp4", "testsrc=size=640x360:rate=30:duration=3");
    const QString tone = test::makeTestClip(dir.path(), "tone.mp4", "sine=frequency=440:duration=3");
    if (red.isEmpty() || blue.isEmpty() || tone.isEmpty())
        GTEST_SKIP() << "ffmpeg is needed to make the test clips";
    Xvfb xvfb;
    ASSERT_TRUE(xvfb.start()) << xvfb.errorString().toStdString();
    // A trace left by an earlier run would otherwise fail the log check at the end.
    QFile::remove(CrashHandler::defaultLogFilePath());

    Prefs prefs(dir.filePath("prefs.ini"));
    ProjectorState state(prefs);
    state.setChildProgram(program);
    state.setChildEnvironment(xvfb.environment());
    const QList<DisplayDescription> displays{{"orbek-0", QSize(1920, 1080), QPoint(0, 0), true}};
    // One fixed display replaces whatever the machine has. The list is captured by value, so the
    // provider does not depend on this local.
    state.setDisplayProvider([displays] { return displays; });
    // With the outputs a user has (libmpv's choice among them), not the tests' silent one.
    CanvasMediaService editor(CanvasMediaService::Options{dir.filePath("thumbs"), QString()});

    // One song whose slides hold video and audio elements, and words.
    const std::vector<std::vector<Json>> slideElements = {
        {mediaElement("clip", "video", red, 0, 960), textElement("Video")},
        {mediaElement("clip2", "video", blue, 480, 960), mediaElement("sound", "audio", tone, 0, 10)},
        {textElement("Words")},
        {mediaElement("a", "video", red, 0, 640), mediaElement("b", "video", blue, 640, 640),
         mediaElement("c", "video", red, 1280, 640)},
    };
    Json slides = Json::array();
    // The slides get the ids s0 to s3 in the order of slideElements, so the send loop below may
    // use its size as the modulus for the item's slides.
    for (std::size_t i = 0; i < slideElements.size(); ++i)
        slides.push_back({{"id", "s" + std::to_string(i)},
                          {"content", "Slide " + std::to_string(i)},
                          {"slideType", "song"},
                          {"elements", slideElements[i]}});
    const Json keynotes = Json::array(
        {{{"id", "lineup"},
          {"name", "Lineup"},
          {"items", Json::array({{{"id", "song"}, {"name", "Song"}, {"type", "song"}, {"slides", slides}}})}}});
    // The session is handed plain pointers to state and editor. Both are declared before it and so
    // are destroyed after it.
    PresentationSession session(PresentationSource{},
                                PresentationSession::Environment{.projector = &state, .media = &editor});
    session.init();
    session.folders() = KeynotesJson::read(keynotes, KeynoteSource::cloudService).folders;
    session.openItem("song");
    ASSERT_NE(session.currentItem(), nullptr);
    auto& artboard = session.controller<SlideArtboardLink>();
    auto& live = session.controller<LiveSlideController>();

    std::vector<WindowEnd> ends;
    int sent = 0;
    // Odd rounds fade for 300 ms, and rounds 0 and 3 have a black background while the others play
    // the blue clip. Six rounds therefore meet each pairing: round 0 is black without a fade, 1
    // video with one, 2 video without, 3 black with one.
    for (int round = 0; round < 6; ++round) {
        bool opened = false;
        state.openOutputWindow("output_1", [&] { opened = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened; }, 30000)) << "round " << round;
        // The cast gives null when the screen's controller is not a separate process, and the
        // assertion below then stops the test. QPointer also turns null if the window object is
        // deleted.
        QPointer<SubWindowProcess> window;
        for (const auto& o : state.outputScreens())
            window = qobject_cast<SubWindowProcess*>(o.controller.data());
        ASSERT_TRUE(window) << "round " << round;
        // The window is also the context object, so the connection goes when it does and w is not
        // used after its deletion.
        QObject::connect(window, &SubWindow::exited, window, [&ends, w = window.data()] {
            ends.push_back({w->crashed(), w->exitCode()});
        });

        state.setFadeDuration(round % 2 ? 300 : 0);
        state.setBackground(round % 3 ? "video" : "black", round % 3 ? blue : QString());
        for (int i = 0; i < 12; ++i) {
            // sent runs on across rounds, but 12 sends are three full passes over the 4 slides, so
            // each round starts at slide 0 again.
            SlideData& slide = session.currentItem()->slides[std::size_t(sent++) % slideElements.size()];
            artboard.open(slide);
            live.takeLive(slide);
            // Sends 0, 3, 6 and 9 wait just 5 ms, which replaces slides 0, 3, 2 and 1 while their
            // videos are still loading; the others get 120 ms.
            QTest::qWait(i % 3 == 0 ? 5 : 120);
        }
        if (round % 2)
            QTest::qWait(1500); // let the videos play a while before closing
        bool closed = false;
        state.closeWindow([&] { closed = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 10000)) << "round " << round;
        // The close callback and the exited signal are waited for separately. Counting to round +
        // 1 makes sure this process has ended and was recorded before the next window opens.
        ASSERT_TRUE(QTest::qWaitFor([&] { return int(ends.size()) == round + 1; }, 10000)) << "round " << round;
    }
    editor.disposeAll();

    for (std::size_t i = 0; i < ends.size(); ++i) {
        EXPECT_FALSE(ends[i].crashed) << "window " << i << " crashed with signal " << ends[i].exitCode;
        EXPECT_EQ(ends[i].exitCode, 0) << "window " << i;
    }
    // The log is opened in the failure message, which googletest evaluates only when the check
    // fails, so the trace itself ends up in the test output.
    QFile log(CrashHandler::defaultLogFilePath());
    EXPECT_FALSE(log.exists() && log.size() > 0)
        << (log.open(QIODevice::ReadOnly) ? log.readAll().toStdString() : std::string());
}

} // namespace
