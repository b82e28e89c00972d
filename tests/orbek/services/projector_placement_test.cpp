// Projector windows on a real X server with two displays: placement, full screen, a window the
// user closes, and reopening, with the test child program (a magenta window that follows the
// window messages) for the main side and the platform; then the real projector window of orbek
// showing a slide, and playing videos, on the secondary display.
#include "orbek/services/projector_state.h"

#include "common/prefs.h"
#include "orbek/platform/sub_window_process.h"
#include "support/media_fixtures.h"
#include "support/test_child.h"
#include "support/xvfb.h"

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace orbek;
using orbek::test::Xvfb;

namespace {

using test::kTestChild;

using test::callAndWait;

class ProjectorPlacementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!Xvfb::available())
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(xvfb.start()) << xvfb.errorString().toStdString();
        env = xvfb.environment();
        env.insert("ORBEK_TEST_CHILD_MODE", "window");
        prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
    }

    QList<DisplayDescription> serverDisplays() { return test::serverDisplays(env); }

    std::unique_ptr<ProjectorState> makeState(const QList<DisplayDescription>& displays)
    {
        auto s = std::make_unique<ProjectorState>(*prefs);
        s->setChildProgram(kTestChild);
        s->setChildEnvironment(env);
        s->setDisplayProvider([displays] { return displays; });
        return s;
    }

    // One screenshot per display.
    QList<QImage> screenshots()
    {
        QProcess grab;
        QProcessEnvironment grabEnv = env;
        grabEnv.insert("ORBEK_TEST_CHILD_MODE", "grab");
        grabEnv.insert("ORBEK_TEST_CHILD_OUT", dir.filePath("shot"));
        grab.setProcessEnvironment(grabEnv);
        grab.start(kTestChild, {});
        EXPECT_TRUE(grab.waitForFinished(10000));
        EXPECT_EQ(grab.exitCode(), 0);
        return {QImage(dir.filePath("shot0.png")), QImage(dir.filePath("shot1.png"))};
    }

    SubWindow* windowOf(const ProjectorState& s, const QString& id)
    {
        for (const auto& o : s.outputScreens())
            if (o.id == id)
                return qobject_cast<SubWindow*>(o.controller.data());
        return nullptr;
    }

    Xvfb xvfb;
    QProcessEnvironment env;
    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs;
};

TEST_F(ProjectorPlacementTest, OutputsGoFullScreenOnTheirDisplaysAndReopenAfterTheUserClosesOne)
{
    const QList<DisplayDescription> displays = serverDisplays();
    ASSERT_EQ(displays.size(), 2);
    EXPECT_EQ(displays[0].size, QSize(1920, 1080));
    EXPECT_TRUE(displays[0].isPrimary);
    EXPECT_EQ(displays[1].topLeft, QPoint(1920, 0));
    EXPECT_EQ(displays[1].size, QSize(1280, 720));

    // "side" is automatic and goes to the secondary display; "main" asks for the primary one.
    prefs->setString("output_screens", R"([{"id":"side","label":"Side"},
                                           {"id":"main","label":"Main","targetDisplayIndex":0}])");
    auto s = makeState(displays);
    bool opened = false;
    s->openWindow([&] { opened = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened; }, 20000));
    ASSERT_TRUE(s->outputScreens().at(0).isOpen);
    ASSERT_TRUE(s->outputScreens().at(1).isOpen);

    const auto side = callAndWait(windowOf(*s, "side"), "geometry");
    const auto main = callAndWait(windowOf(*s, "main"), "geometry");
    ASSERT_TRUE(side && main);
    EXPECT_EQ(*side, Json::parse(R"({"x":1920,"y":0,"w":1280,"h":720,"visible":true,"fullScreen":true,
                                     "screen":"orbek-1"})"));
    EXPECT_EQ((*main)["x"], 0);
    EXPECT_EQ((*main)["w"], 1920);
    EXPECT_EQ((*main)["fullScreen"], true);

    // The windows cover their displays on the real screen.
    const QList<QImage> shots = screenshots();
    ASSERT_EQ(shots[0].size(), QSize(1920, 1080));
    ASSERT_EQ(shots[1].size(), QSize(1280, 720));
    for (const QPoint p : {QPoint(5, 5), QPoint(960, 540), QPoint(1914, 1074)})
        EXPECT_EQ(shots[0].pixelColor(p), QColor(255, 0, 255)) << p.x();
    for (const QPoint p : {QPoint(5, 5), QPoint(640, 360), QPoint(1274, 714)})
        EXPECT_EQ(shots[1].pixelColor(p), QColor(255, 0, 255)) << p.x();

    // The user closes the side window: noticed by its exit, the other output goes on.
    callAndWait(windowOf(*s, "side"), "user_close");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s->outputScreens().at(0).isOpen; }, 5000));
    EXPECT_TRUE(s->outputScreens().at(1).isOpen);
    EXPECT_TRUE(callAndWait(windowOf(*s, "main"), "geometry").has_value());

    // Reopening makes a new window, placed again.
    opened = false;
    s->openOutputWindow("side", [&] { opened = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened; }, 20000));
    const auto again = callAndWait(windowOf(*s, "side"), "geometry");
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)["x"], 1920);
    EXPECT_EQ((*again)["fullScreen"], true);

    bool closed = false;
    s->closeWindow([&] { closed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 10000));
    EXPECT_FALSE(s->isWindowOpen());
}

TEST_F(ProjectorPlacementTest, WithOneDisplayAnAutomaticWindowStaysWhereItWasMade)
{
    const QList<DisplayDescription> one{DisplayDescription{"orbek-0", QSize(1920, 1080), QPoint(0, 0), true}};
    auto s = makeState(one);
    bool opened = false;
    s->openOutputWindow("output_1", [&] { opened = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened; }, 20000));
    const auto g = callAndWait(windowOf(*s, "output_1"), "geometry");
    ASSERT_TRUE(g);
    EXPECT_EQ((*g)["fullScreen"], false);
    EXPECT_EQ((*g)["w"], 640);
}

TEST_F(ProjectorPlacementTest, TheRealProjectorShowsTheLiveSlideOnTheSecondDisplay)
{
    // ORBEK_TEST_PROJECTOR may name another build of the program.
    const QString program = qEnvironmentVariable("ORBEK_TEST_PROJECTOR", QStringLiteral(ORBEK_BIN_DIR "/orbek"));
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "no orbek program at " << program.toStdString();
    const QList<DisplayDescription> displays = serverDisplays();
    ASSERT_EQ(displays.size(), 2);
    auto s = makeState(displays);
    s->setChildProgram(program);
    s->setChildEnvironment(xvfb.environment());
    s->setFadeDuration(0);
    qint64 lastPainted = 0;
    QObject::connect(s.get(), &ProjectorState::outputEvent, [&](const QString&, const QString& name, const Json& d) {
        if (name == "painted")
            lastPainted = qMax(lastPainted, d.value("id", qint64(0)));
    });

    bool opened = false;
    s->openOutputWindow("output_1", [&] { opened = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened; }, 30000));
    if (!s->isWindowOpen())
        GTEST_SKIP() << "this orbek build starts no projector window";

    // A slide whose one element fills the artboard with blue, on a white background; each change
    // waits for the window to report a frame newer than the last.
    qint64 seen = lastPainted;
    s->setBackground("white", "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastPainted > seen; }, 10000));
    seen = lastPainted;
    const Json fill = Json::parse(R"({"id":"fill","type":"text","content":"Amazing grace","px":0,"py":0,
        "sw":1920,"sh":1080,"isAreaText":true,"isVisible":true,"fontSize":96,"textColor":4294967295,
        "backgroundColor":4278190335,"textAlign":"center"})");
    s->showSlide("Amazing grace", {fill}, "Amazing grace", "", "song");
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastPainted > seen; }, 10000));
    QTest::qWait(300); // the frame reaches the X server

    const QList<QImage> shots = screenshots();
    ASSERT_EQ(shots[1].size(), QSize(1280, 720));
    // 16:9 on 16:9: the slide covers the display; its corners are the element's blue.
    for (const QPoint p : {QPoint(4, 4), QPoint(1275, 4), QPoint(4, 715), QPoint(1275, 715)})
        EXPECT_EQ(shots[1].pixelColor(p), QColor(0, 0, 255)) << p.x() << "," << p.y();
    // White text in the middle.
    int white = 0;
    for (int x = 300; x < 980; ++x)
        white += shots[1].pixelColor(x, 360).lightness() > 200 ? 1 : 0;
    EXPECT_GT(white, 20);
    // Nothing of it on the primary display.
    EXPECT_NE(shots[0].pixelColor(960, 540), QColor(0, 0, 255));

    bool closed = false;
    s->closeWindow([&] { closed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 10000));
}

TEST_F(ProjectorPlacementTest, TheRealProjectorPlaysAVideoElementOverABackgroundVideo)
{
    const QString program = qEnvironmentVariable("ORBEK_TEST_PROJECTOR", QStringLiteral(ORBEK_BIN_DIR "/orbek"));
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "no orbek program at " << program.toStdString();
    const QString red = test::makeTestClip(dir.path(), "red.mp4", "color=c=red:size=320x180:rate=25:duration=4");
    const QString blue = test::makeTestClip(dir.path(), "blue.mp4", "color=c=blue:size=320x180:rate=25:duration=4");
    if (red.isEmpty() || blue.isEmpty())
        GTEST_SKIP() << "ffmpeg is needed to make the test clips";
    const QList<DisplayDescription> displays = serverDisplays();
    ASSERT_EQ(displays.size(), 2);
    auto s = makeState(displays);
    s->setChildProgram(program);
    s->setChildEnvironment(xvfb.environment());
    s->setFadeDuration(0);
    bool opened = false;
    s->openOutputWindow("output_1", [&] { opened = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened; }, 30000));
    if (!s->isWindowOpen())
        GTEST_SKIP() << "this orbek build starts no projector window";

    // A looping blue background video, and a red video element over the artboard's left half, as a
    // document stores it (muted, looping).
    s->setBackground("video", blue);
    s->toggleVideoLoop();
    const Json element = {{"id", "clip"},      {"type", "video"},   {"px", 0},
                          {"py", 0},           {"sw", 960},         {"sh", 1080},
                          {"rotation", 0},     {"isVisible", true}, {"imagePath", red.toStdString()},
                          {"mediaLoop", true}, {"mediaVolume", 0.0}};
    s->showSlide("", {element}, "", "", "video");

    // 16:9 on the 1280 x 720 display: the element's box is the left half, the background shows on the right.
    auto isRed = [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
    auto isBlue = [](QColor c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; };
    QImage shot;
    const bool shown = QTest::qWaitFor(
        [&] {
            shot = screenshots().value(1);
            return !shot.isNull() && isRed(shot.pixelColor(320, 360)) && isBlue(shot.pixelColor(960, 360));
        },
        20000);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shown) << "element " << shot.pixelColor(320, 360).name().toStdString() << ", background "
                       << shot.pixelColor(960, 360).name().toStdString();
    // The 16:9 clip is fitted into the 960 x 1080 box: red from y = 180 to 540, black bars above and below.
    for (const QPoint p : {QPoint(20, 200), QPoint(620, 520), QPoint(320, 360)})
        EXPECT_TRUE(isRed(shot.pixelColor(p))) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(320, 40), QPoint(320, 680)})
        EXPECT_EQ(shot.pixelColor(p), QColor(Qt::black)) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(700, 20), QPoint(1260, 700)})
        EXPECT_TRUE(isBlue(shot.pixelColor(p))) << p.x() << "," << p.y();

    bool closed = false;
    s->closeWindow([&] { closed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 10000));
}

} // namespace
