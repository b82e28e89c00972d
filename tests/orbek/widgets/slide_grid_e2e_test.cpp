// End to end on a private X server: a click on a slide card (Auto Live on) and then the Right arrow
// put each slide into a real projector window of orbek, and the screen shows it.
#include "common/prefs.h"
#include "orbek/models/keynotes_json.h"
#include "orbek/platform/sub_window_process.h"
#include "orbek/services/presentation/live_slide_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/projector_state.h"
#include "orbek/widgets/presentation/slide_grid_panel.h"
#include "orbek/widgets/presentation/slide_grid_view.h"
#include "support/test_child.h"
#include "support/wait_until.h"
#include "support/xvfb.h"

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbek;
using orbek::test::Xvfb;

namespace {

using test::kTestChild;

// Two slides whose one element fills the artboard with a colour: blue, then red.
const char* kKeynotes = R"json([
  {"id": "lineup", "name": "Lineup", "items": [
    {"id": "song", "name": "Amazing Grace", "type": "song", "slides": [
      {"id": "blue", "content": "Amazing grace", "label": "Verse 1", "slideType": "song", "elements": [
        {"id": "fill", "type": "text", "content": "Amazing grace", "px": 0, "py": 0, "sw": 1920, "sh": 1080,
         "isAreaText": true, "isVisible": true, "fontSize": 96, "textColor": 4294967295,
         "backgroundColor": 4278190335, "textAlign": "center"}]},
      {"id": "red", "content": "How sweet the sound", "label": "Verse 2", "slideType": "song", "elements": [
        {"id": "fill", "type": "text", "content": "How sweet the sound", "px": 0, "py": 0, "sw": 1920,
         "sh": 1080, "isAreaText": true, "isVisible": true, "fontSize": 96, "textColor": 4294967295,
         "backgroundColor": 4294901760, "textAlign": "center"}]}
    ]}
  ]}
])json";

class SlideGridEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        program = qEnvironmentVariable("ORBEK_TEST_PROJECTOR", QStringLiteral(ORBEK_BIN_DIR "/orbek"));
        if (!Xvfb::available())
            GTEST_SKIP() << "Xvfb is not installed";
        if (!QFileInfo(program).isExecutable() || !QFileInfo(kTestChild).isExecutable())
            GTEST_SKIP() << "orbek and its test child are not built";
        ASSERT_TRUE(xvfb.start()) << xvfb.errorString().toStdString();
        prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
    }

    QList<DisplayDescription> serverDisplays() { return test::serverDisplays(xvfb.environment()); }

    // The secondary display, where the projector window goes.
    QImage secondScreen()
    {
        QProcessEnvironment env = xvfb.environment();
        env.insert("ORBEK_TEST_CHILD_MODE", "grab");
        env.insert("ORBEK_TEST_CHILD_OUT", dir.filePath("shot"));
        QProcess grab;
        grab.setProcessEnvironment(env);
        grab.start(kTestChild, {});
        EXPECT_TRUE(grab.waitForFinished(10000));
        return QImage(dir.filePath("shot1.png"));
    }

    // The second screen once its four corners show the colour (the frame takes a while to reach the
    // X server), or as it is when they never do.
    QImage secondScreenFilledWith(const QColor& colour)
    {
        QImage shot;
        test::waitUntil([&] {
            shot = secondScreen();
            for (const QPoint p : {QPoint(4, 4), QPoint(1275, 4), QPoint(4, 715), QPoint(1275, 715)})
                if (!shot.valid(p) || shot.pixelColor(p) != colour)
                    return false;
            return true;
        });
        return shot;
    }

    static void expectFilledWith(const QImage& shot, const QColor& colour)
    {
        ASSERT_EQ(shot.size(), QSize(1280, 720));
        for (const QPoint p : {QPoint(4, 4), QPoint(1275, 4), QPoint(4, 715), QPoint(1275, 715)})
            EXPECT_EQ(shot.pixelColor(p), colour) << p.x() << "," << p.y();
    }

    QString program;
    Xvfb xvfb;
    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs;
};

TEST_F(SlideGridEndToEnd, AClickedCardAndTheNextSlideArePaintedInTheProjectorWindow)
{
    const QList<DisplayDescription> displays = serverDisplays();
    ASSERT_EQ(displays.size(), 2);
    ProjectorState projector(*prefs);
    projector.setChildProgram(program);
    projector.setChildEnvironment(xvfb.environment());
    projector.setDisplayProvider([displays] { return displays; });
    projector.setFadeDuration(0);
    qint64 lastPainted = 0;
    QObject::connect(&projector, &ProjectorState::outputEvent, [&](const QString&, const QString& name, const Json& d) {
        if (name == "painted")
            lastPainted = qMax(lastPainted, d.value("id", qint64(0)));
    });
    bool opened = false;
    projector.openOutputWindow("output_1", [&] { opened = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened; }, 30000));
    if (!projector.isWindowOpen())
        GTEST_SKIP() << "this orbek build starts no projector window";
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastPainted > 0; }, 10000)); // the first (empty) frame

    PresentationSession::Environment env;
    env.projector = &projector;
    PresentationSession session(PresentationSource{}, env);
    session.init();
    session.folders() = KeynotesJson::read(Json::parse(kKeynotes), KeynoteSource::serviceDocument).folders;
    session.openItem("song");
    ASSERT_TRUE(session.autoLive());

    SlideGridPanel panel(session);
    panel.resize(900, 500);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    SlideGridView* view = panel.view();

    // A plain click: after the double-click interval the slide goes live and is painted.
    qint64 seen = lastPainted;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->cardRectOf("blue").center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastPainted > seen; }, 10000));
    EXPECT_EQ(session.liveSlideId(), "blue");
    expectFilledWith(secondScreenFilledWith(QColor(0, 0, 255)), QColor(0, 0, 255));

    // The Right arrow on the focused grid sends the next one.
    seen = lastPainted;
    QTest::keyClick(view, Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastPainted > seen; }, 10000));
    EXPECT_EQ(session.liveSlideId(), "red");
    expectFilledWith(secondScreenFilledWith(QColor(255, 0, 0)), QColor(255, 0, 0));

    bool closed = false;
    projector.closeWindow([&] { closed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 10000));
}

} // namespace
