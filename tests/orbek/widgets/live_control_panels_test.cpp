// The live control's widgets over a session: the pre-roll strip's cards and menus, the controller
// panel's rows and fields, the media library's empty states and grid, and the panels the
// presentation tab hands to the floating Visualizer and Media panels.
#include "common/prefs.h"
#include "orbek/models/keynotes_json.h"
#include "orbek/services/media_panel_state.h"
#include "orbek/services/ndi_output_service.h"
#include "orbek/services/presentation/controller_panel_controller.h"
#include "orbek/services/presentation/media_library_controller.h"
#include "orbek/services/presentation/pre_roll_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/projector_state.h"
#include "orbek/services/top_sheet_state.h"
#include "orbek/widgets/live/controller_panel.h"
#include "orbek/widgets/live/media_library_panel.h"
#include "orbek/widgets/live/pre_roll_strip.h"
#include "orbek/widgets/presentation/presentation_tab.h"
#include "orbek/widgets/tabs/tab_screen_factory.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

// Drives the live control's widgets with simulated clicks and keys over a real session, then
// checks that the controller or projector took the value and that the widget shows it. The fixture
// builds preferences, projector, media panel state and session in that order, because the later
// ones are given the earlier ones. Members are destroyed in reverse, so the session goes before
// what it points to. The last test does without the fixture: it creates a tab and asks the shared
// panel states for the content builders to use.
class LiveControlWidgetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Two fixed displays stand in for the machine's own, so results do not depend on the
        // hardware. The second starts at x = 1920, the right edge of the first. Set before init()
        // so that the session starts with them.
        projector->setDisplayProvider([] {
            return QList<DisplayDescription>{{"", QSize(1920, 1080), QPoint(0, 0), true},
                                             {"Wall", QSize(1706, 960), QPoint(1920, 0), false}};
        });
        session.init();
    }

    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
    std::unique_ptr<ProjectorState> projector = std::make_unique<ProjectorState>(*prefs);
    MediaPanelState mediaPanel{*prefs};
    PresentationSession session{PresentationSource{}, PresentationSession::Environment{.prefs = prefs.get(),
                                                                                       .projector = projector.get(),
                                                                                       .mediaPanel = &mediaPanel}};
};

TEST_F(LiveControlWidgetsTest, PreRollStripCardsFollowTheLoop)
{
    PreRollController& roll = session.controller<PreRollController>();
    PreRollStrip strip(session);
    strip.resize(800, PreRollStrip::stripHeight);
    EXPECT_EQ(strip.cards().size(), 0);
    // The preferences file lives in a new folder, so no stored interval can interfere with the
    // five seconds expected here.
    EXPECT_EQ(strip.intervalButton()->text(), "Pre-Roll ⚙\n5s");

    QTest::mouseClick(static_cast<QToolButton*>(strip.addCard()), Qt::LeftButton);
    QTest::mouseClick(static_cast<QToolButton*>(strip.addCard()), Qt::LeftButton);
    ASSERT_EQ(strip.cards().size(), 2);
    // Labels count from one: the card at index 1 is "Pre-Roll 2".
    EXPECT_EQ(roll.slides()[1].label, "Pre-Roll 2");

    QMenu menu;
    strip.fillCardMenu(menu, 0);
    // No event processing follows, so the strip must have its third card as soon as trigger()
    // returns.
    menu.actions().first()->trigger(); // Duplicate
    EXPECT_EQ(strip.cards().size(), 3);

    QMenu intervals;
    strip.fillIntervalMenu(intervals);
    QStringList texts;
    for (QAction* action : intervals.actions())
        texts << action->text();
    EXPECT_EQ(texts,
              QStringList({"Slide Interval", "3 seconds", "5 seconds", "10 seconds", "15 seconds", "30 seconds"}));
    // The heading takes index 0, so "5 seconds" is action 2 and "10 seconds" action 3.
    EXPECT_TRUE(intervals.actions()[2]->isChecked());
    // The current interval is drawn bold and violet with a check mark.
    auto* current = qobject_cast<QWidgetAction*>(intervals.actions()[2]);
    ASSERT_NE(current, nullptr);
    QWidget* currentButton = current->defaultWidget();
    // The menu is never shown, so the button needs a size of its own before grab() renders it off
    // screen.
    currentButton->adjustSize();
    const QImage drawn = currentButton->grab().toImage();
    bool violet = false;
    for (int y = 0; y < drawn.height() && !violet; ++y)
        for (int x = 0; x < drawn.width() && !violet; ++x) {
            const QColor c = drawn.pixelColor(x, y);
            // Red and blue high with green low: (140, 90, 240) passes, while a light grey such as
            // (200, 200, 200) fails on green. One such pixel is enough and ends both loops.
            violet = c.red() > 120 && c.blue() > 120 && c.green() < 100;
        }
    EXPECT_TRUE(violet);
    EXPECT_TRUE(static_cast<QToolButton*>(currentButton)->text().startsWith("✓"));
    intervals.actions()[3]->trigger();
    EXPECT_EQ(roll.interval(), 10.0);
    EXPECT_EQ(strip.intervalButton()->text(), "Pre-Roll ⚙\n10s");

    QTest::mouseClick(strip.playButton(), Qt::LeftButton);
    EXPECT_TRUE(roll.isPlaying());
    EXPECT_EQ(strip.playButton()->toolTip(), "Stop");
    // Picking a card during playback moves the selection to it without stopping the loop.
    QTest::mouseClick(strip.cards()[2], Qt::LeftButton);
    EXPECT_EQ(roll.selectedIndex(), 2);
    EXPECT_TRUE(roll.isPlaying());
    // The same button starts and stops, and its tooltip names what the next click will do.
    QTest::mouseClick(strip.playButton(), Qt::LeftButton);
    EXPECT_FALSE(roll.isPlaying());
    EXPECT_EQ(strip.playButton()->toolTip(), "Play");
}

TEST_F(LiveControlWidgetsTest, ControllerPanelRowsFieldsAndChips)
{
    ControllerPanelController& controller = session.controller<ControllerPanelController>();
    ControllerPanel panel(session);
    panel.resize(920, 350);
    panel.show();
    QTest::mouseClick(panel.modeButton("projector"), Qt::LeftButton);
    EXPECT_EQ(controller.mode(), "projector");

    // One output: one row holding the output cell and the stage cell, no remove icon.
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.displayRows()->findChildren<QWidget*>("displayRow").size(), 1);
    // button() finds a button by its text and gives null when there is none, so these lines check
    // absence.
    EXPECT_FALSE(panel.button("✕"));
    EXPECT_TRUE(panel.button("LIVE") == nullptr);

    for (int i = 0; i < 3; ++i)
        projector->addOutput();
    QCoreApplication::processEvents();
    // The first output plus three added make four rows. findChildren searches at every depth, so
    // rows inside the scroll area are counted as well.
    EXPECT_EQ(panel.displayRows()->findChildren<QWidget*>("displayRow").size(), 4);
    EXPECT_EQ(panel.displayRows()->findChildren<QScrollArea*>().size(), 1); // more than three rows scroll
    EXPECT_TRUE(panel.button("✕"));

    // The minutes field refuses what is not whole minutes, with a message.
    EXPECT_EQ(panel.minutesField()->text(), "0");
    QTest::keyClicks(panel.minutesField(), "x");
    // isVisibleTo asks whether the label would show if the panel did, so the answer does not
    // depend on the window system.
    EXPECT_TRUE(panel.timerError()->isVisibleTo(&panel));
    EXPECT_EQ(panel.timerError()->text(), "Enter the minutes as a whole number.");
    // Cleared first, or the digits would join the text already there. Ten minutes then reach the
    // projector as 600 seconds.
    panel.minutesField()->clear();
    QTest::keyClicks(panel.minutesField(), "10");
    EXPECT_EQ(projector->stageTimerTotal(), 600);
    EXPECT_FALSE(panel.timerError()->isVisibleTo(&panel));
    QTest::mouseClick(panel.button("15m"), Qt::LeftButton);
    // The preset writes its minutes back into the field, replacing the typed 10.
    EXPECT_EQ(panel.minutesField()->text(), "15");

    panel.messageField()->setText("Wrap up");
    QTest::mouseClick(panel.button("Send"), Qt::LeftButton);
    EXPECT_EQ(projector->stageMessage(), "Wrap up");
    // Sending empties the field, so the message now lives in the projector only.
    EXPECT_TRUE(panel.messageField()->text().isEmpty());

    projector->ndiService().addOutput();
    projector->stageNdiService().addOutput("Orbek Stage NDI");
    // Events are processed before the lookup, so that the panel can catch up with the two outputs
    // just added.
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.button("OFF"));
    EXPECT_TRUE(panel.button("START"));

    QTest::mouseClick(panel.button("Uppercase"), Qt::LeftButton);
    EXPECT_TRUE(controller.uppercaseOutput());
}

TEST_F(LiveControlWidgetsTest, MediaLibraryEmptyStatesAndGrid)
{
    MediaLibraryController& library = session.controller<MediaLibraryController>();
    MediaLibraryPanel panel(session);
    panel.resize(320, 500);
    panel.show();
    // Before a folder is chosen, the button and the label both ask for one and the filters stay
    // hidden.
    EXPECT_EQ(panel.folderButton()->text(), "Choose Folder");
    EXPECT_EQ(panel.emptyLabel()->text(), "Choose a folder");
    EXPECT_FALSE(panel.filterBar()->isVisibleTo(&panel));

    QTemporaryDir media;
    QImage red(400, 300, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(media.filePath("red.png")));
    library.chooseFolder(media.path());
    // The files may arrive after chooseFolder() returns, so the test polls for up to ten seconds
    // instead of reading the list at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !library.files().isEmpty(); }, 10000));
    EXPECT_TRUE(panel.filterBar()->isVisibleTo(&panel));
    EXPECT_EQ(panel.grid()->files(), QStringList({media.filePath("red.png")}));
    // The button shows only the last part of the folder's path, while the grid keeps full file
    // paths.
    EXPECT_EQ(panel.folderButton()->text(), QFileInfo(media.path()).fileName());

    // A scroll area takes mouse input through its viewport, so the click goes there, at the centre
    // of the first tile.
    QTest::mouseClick(panel.grid()->viewport(), Qt::LeftButton, {}, panel.grid()->tileRect(0).center());
    EXPECT_EQ(projector->backgroundType(), "image");
    EXPECT_EQ(projector->backgroundPath(), media.filePath("red.png"));
    // A picture in the background does not bring up the live video bar.
    EXPECT_FALSE(panel.liveVideoBar()->isVisibleTo(&panel));

    QTest::mouseClick(panel.filterChip(2), Qt::LeftButton);
    // The folder holds one picture, so the video filter leaves nothing and the empty label names
    // what is lacking.
    EXPECT_EQ(panel.emptyLabel()->text(), "No videos found");
}

TEST(LiveControlTabTest, TheTabHandsItsPanelsToTheFloatingPanels)
{
    PresentationTab::registerWith(TabScreenFactory::instance());
    QTemporaryDir dir;
    Prefs prefs(dir.filePath("prefs.ini"));
    PresentationSession::Environment env;
    // Only the preferences are set. No media panel state is passed in, and the builders are read
    // from the shared instances below.
    env.prefs = &prefs;
    PresentationScreenArgs args;
    args.tabId = "live";
    PresentationTab tab(args, env);
    // Declared after the tab, so it is destroyed first, while the tab and its session still exist.
    QWidget host;
    const PanelContentBuilder controller = TopSheetState::instance().contentBuilder();
    const PanelContentBuilder media = MediaPanelState::instance().contentBuilder();
    // Two checks in one: that a builder was handed over, and that it holds a callable function.
    ASSERT_TRUE(controller && *controller);
    ASSERT_TRUE(media && *media);
    // qobject_cast gives null for another type, so this checks both that a panel was built and
    // that it is the right kind.
    EXPECT_TRUE(qobject_cast<ControllerPanel*>((*controller)(&host)));
    EXPECT_TRUE(qobject_cast<MediaLibraryPanel*>((*media)(&host)));
}

} // namespace
