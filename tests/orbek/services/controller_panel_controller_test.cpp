// The controller panel's projector mode without widgets: display labels, the minutes field, window
// toggles pressed twice, NDI rows and pills, the overrides and the background chips.
#include "orbek/services/presentation/controller_panel_controller.h"

#include "common/prefs.h"
#include "fake_sub_window.h"
#include "orbek/models/ndi_output_config.h"
#include "orbek/services/ndi_output_service.h"
#include "orbek/services/presentation/live_slide_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/projector_state.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbek;
using test::FakeWindow;

namespace {

// Drives the panel controller against a real ProjectorState whose windows and display list are
// fakes. Commands go in through panel(), and their effect is read from the projector, the live
// slide controller or the panel's own getters. SetUp installs the window factory and the display
// provider before the session is initialised. Windows open and close asynchronously, so a test
// that toggles one waits for its busy flag to clear before checking the result. The label
// functions are static and are tested without the fixture.
DisplayDescription display(const char* id, int w, int h)
{
    return DisplayDescription{id, QSize(w, h), QPoint(0, 0), false};
}

class ControllerPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Shorter than the 5000 ms the toggle tests wait, so a window that never became ready
        // would time out within that wait.
        projector->setReadyTimeoutMs(2000);
        // Counting the windows made is how the tests tell an ignored press from one that opened a
        // second window.
        projector->setWindowFactory([this](const QString& launch, QString*) {
            auto* w = new FakeWindow(launch, nullptr);
            ++windowsMade;
            return w;
        });
        // The lambda reads the member on each call, so the projector gets the list as it stands at
        // that moment.
        projector->setDisplayProvider([this] { return displays; });
        session.init();
    }

    // The session hands back the same controller each time, so state set through one call is there
    // for the next.
    ControllerPanelController& panel() { return session.controller<ControllerPanelController>(); }

    // Members are destroyed in reverse order: the session goes before the projector it points to,
    // and the projector before the preferences it was built on. Reordering these declarations
    // would break that.
    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
    std::unique_ptr<ProjectorState> projector = std::make_unique<ProjectorState>(*prefs);
    // The first display has no name and so gets a numbered label; the second shows its own name.
    QList<DisplayDescription> displays{display("", 1920, 1080), display("Wall", 1706, 960)};
    int windowsMade = 0;
    PresentationSession session{PresentationSource{}, PresentationSession::Environment{.projector = projector.get()}};
};

TEST(ControllerPanelLabelTest, DisplayLabels)
{
    const QList<DisplayDescription> two{display("", 1920, 1080), display("Wall", 1706, 960)};
    // index is the stored choice and shown is the entry to select. A stored index with no display
    // behind it, such as 2 in a list of two, falls back to Auto and -1.
    struct Case
    {
        int index;
        const char* label;
        int shown;
    } cases[] = {
        {-1, "Auto", -1},          {0, "Display 1 (1920×1080)", 0},
        {1, "Wall (1706×960)", 1}, {2, "Auto", -1}, // outside the list
        {3, "Auto", -1},
    };
    for (const Case& c : cases) {
        // The labels contain a multiplication sign, which is not ASCII, so they are decoded as
        // UTF-8. The index is added to the message to identify the failing row.
        EXPECT_EQ(ControllerPanelController::displayLabel(two, c.index), QString::fromUtf8(c.label)) << c.index;
        EXPECT_EQ(ControllerPanelController::shownDisplayIndex(two, c.index), c.shown) << c.index;
    }
    // In an empty list even index 0 is out of range.
    EXPECT_EQ(ControllerPanelController::displayLabel({}, 0), "Auto");
}

TEST_F(ControllerPanelTest, MinutesFieldStartsFromTheRealLengthAndRefusesBadInput)
{
    // The field shows what the stage timer holds: 0 s at program start.
    EXPECT_EQ(panel().timerText(), "0");
    // The field takes its text from the timer when a controller is created, so a new session on
    // the same projector is needed to see the change: 600 / 60 gives 10.
    projector->setStageTimerDuration(600);
    PresentationSession other{PresentationSource{}, PresentationSession::Environment{.projector = projector.get()}};
    EXPECT_EQ(other.controller<ControllerPanelController>().timerText(), "10");
    // A length that is not a whole number of minutes is shown with its fraction, 90 / 60 = 1.5,
    // although typing 1.5 is refused below.
    projector->setStageTimerDuration(90);
    PresentationSession third{PresentationSource{}, PresentationSession::Environment{.projector = projector.get()}};
    EXPECT_EQ(third.controller<ControllerPanelController>().timerText(), "1.5");

    // Each edit applies at once. Typing 10 passes through 1, so the timer is briefly 60 s and then
    // 600 s.
    panel().editTimerText("1");
    EXPECT_EQ(projector->stageTimerTotal(), 60);
    panel().editTimerText("10");
    EXPECT_EQ(projector->stageTimerTotal(), 600);
    EXPECT_TRUE(panel().timerError().isEmpty());
    // Surrounding spaces and a plus sign are accepted: 7 × 60 = 420. That length must survive the
    // refused inputs that follow.
    panel().editTimerText(" +7 ");
    EXPECT_EQ(projector->stageTimerTotal(), 420);

    // 1441 is one over the limit. The twenty-digit number is too large for a 64-bit integer and
    // must still be reported as too long, not as something other than a number.
    struct Refused
    {
        const char* text;
        const char* message;
    } refused[] = {
        {"abc", "Enter the minutes as a whole number."},
        {"1.5", "Enter the minutes as a whole number."},
        {"-2", "The minutes can't be negative."},
        {"1441", "The timer can be at most 1440 minutes."},
        {"99999999999999999999", "The timer can be at most 1440 minutes."},
    };
    for (const Refused& r : refused) {
        panel().editTimerText(r.text);
        EXPECT_EQ(projector->stageTimerTotal(), 420) << r.text;
        EXPECT_EQ(panel().timerError(), r.message) << r.text;
        // The refused text stays in the field next to its message.
        EXPECT_EQ(panel().timerText(), r.text);
    }
    // An empty field is not an error and does not mean zero: the message goes and the timer keeps
    // its 420 s.
    panel().editTimerText("");
    EXPECT_TRUE(panel().timerError().isEmpty());
    EXPECT_EQ(projector->stageTimerTotal(), 420);

    panel().chooseTimerMinutes(15);
    EXPECT_EQ(panel().timerText(), "15");
    EXPECT_EQ(projector->stageTimerTotal(), 900);
    panel().startTimer();
    EXPECT_TRUE(projector->stageTimerRunning());
    // Resetting stops the countdown and puts the remaining time back to the full 900 s.
    panel().resetTimer();
    EXPECT_FALSE(projector->stageTimerRunning());
    EXPECT_EQ(projector->stageTimerRemaining(), 900);
}

TEST_F(ControllerPanelTest, ToggleWhileTheWindowIsStillOpeningIsIgnored)
{
    const QString id = projector->outputScreens().at(0).id;
    EXPECT_EQ(panel().displayRowCount(), 1);

    panel().toggleOutputWindow(id);
    // The flag is set before the toggle call returns, which is what lets the second press be
    // recognised.
    EXPECT_TRUE(panel().isOutputBusy(id));
    panel().toggleOutputWindow(id); // pressed again before the window is ready
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel().isOutputBusy(id); }, 5000));
    EXPECT_EQ(windowsMade, 1);
    EXPECT_TRUE(projector->outputScreens().at(0).isOpen);

    // Once the window is open and no longer busy, the same call closes it.
    panel().toggleOutputWindow(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel().isOutputBusy(id); }, 5000));
    EXPECT_FALSE(projector->outputScreens().at(0).isOpen);

    panel().toggleStageWindow();
    panel().toggleStageWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel().isStageBusy(); }, 5000));
    EXPECT_TRUE(projector->stageWindowOpen());
    // The counter is never reset: one output window and one stage window make two, so the second
    // stage press created nothing.
    EXPECT_EQ(windowsMade, 2);
    panel().toggleStageWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel().isStageBusy(); }, 5000));
    EXPECT_FALSE(projector->stageWindowOpen());
}

TEST_F(ControllerPanelTest, DisplayChoicesAndOutputRows)
{
    const QString id = projector->outputScreens().at(0).id;
    // The projector asks the display provider for its list here, so that index 1 below refers to a
    // known display.
    panel().refreshDisplays();
    EXPECT_EQ(projector->displays().size(), 2);
    panel().chooseOutputDisplay(id, 1);
    EXPECT_EQ(projector->outputScreens().at(0).targetDisplayIndex, 1);
    // -1 returns the output to automatic choice, the value labelled Auto.
    panel().chooseOutputDisplay(id, -1);
    EXPECT_EQ(projector->outputScreens().at(0).targetDisplayIndex, -1);
    panel().chooseStageDisplay(1);
    EXPECT_EQ(projector->stageDisplayIndex(), 1);

    for (int i = 0; i < 3; ++i)
        panel().addOutput();
    // One output exists from the start, and the three added make four.
    EXPECT_EQ(panel().displayRowCount(), 4);
}

TEST_F(ControllerPanelTest, NdiRowsAndPills)
{
    EXPECT_EQ(panel().ndiRowCount(), 0);
    panel().addProgramFeed();
    for (int i = 0; i < 3; ++i)
        panel().addStageFeed();
    // Four feeds are requested but three rows are expected, so the row count does not simply
    // follow the number of add calls.
    EXPECT_EQ(panel().ndiRowCount(), 3);
    const NdiOutputConfig stage = projector->stageNdiService().outputs().at(0);
    EXPECT_EQ(stage.name, "Orbek Stage NDI");
    EXPECT_EQ(ControllerPanelController::ndiFormat(stage), "1920×1080 @ 30fps");

    EXPECT_EQ(ControllerPanelController::ndiPillText(false, false), "OFF");
    // The second flag matters only while the first is false, where it turns OFF into START.
    EXPECT_EQ(ControllerPanelController::ndiPillText(false, true), "START");
    EXPECT_EQ(ControllerPanelController::ndiPillText(true, false), "ON");
    EXPECT_EQ(ControllerPanelController::ndiPillText(true, true), "ON");
}

TEST_F(ControllerPanelTest, OverridesBackgroundAndPreview)
{
    EXPECT_EQ(panel().mode(), "streaming");
    panel().setMode("projector");
    // An unknown mode is ignored and the previous one stays.
    panel().setMode("nonsense");
    EXPECT_EQ(panel().mode(), "projector");
    panel().setPreviewTab("stage");
    EXPECT_EQ(panel().previewTab(), "stage");

    panel().setTextColorOverride("white");
    panel().setUppercaseOutput(true);
    // The overrides are held by the session's live slide controller, and the panel reports the
    // same value.
    EXPECT_EQ(session.controller<LiveSlideController>().overrides().textColor, "white");
    EXPECT_TRUE(session.controller<LiveSlideController>().overrides().uppercase);
    EXPECT_EQ(panel().textColorOverride(), "white");

    EXPECT_EQ(panel().selectedBackgroundChip(), "black");
    projector->setBackground("image", "/media/cross.png");
    // With a picture as background no chip matches, so there is no selection rather than a
    // leftover "black".
    EXPECT_FALSE(panel().selectedBackgroundChip());
    panel().setBackground("white");
    EXPECT_EQ(projector->backgroundType(), "white");
    // Choosing a plain colour also clears the picture's path.
    EXPECT_EQ(projector->backgroundPath(), "");
    EXPECT_TRUE(panel().previewIsWhite());

    EXPECT_EQ(panel().previewText(), "(blank)");
    projector->showSlide("Amazing grace", {}, "Amazing grace", "", "slide");
    EXPECT_EQ(panel().previewText(), "Amazing grace");

    panel().sendStageMessage("Five minutes");
    EXPECT_EQ(projector->stageMessage(), "Five minutes");
    panel().clearStageMessage();
    EXPECT_EQ(projector->stageMessage(), "");
}

} // namespace
