// The controller panel's "Streaming" mode on screen (offscreen platform) against a loopback
// obs-websocket server: the scene grid, the control bar, menus, volume drags, triggers, overlay rows,
// custom overlays, the connection and trigger dialogs, and screenshots only while the view is shown.
#include "common/clock.h"
#include "common/prefs.h"
#include "core/session_store.h"
#include "orbek/services/obs_websocket_service.h"
#include "orbek/services/overlay/obs_theme_editor_model.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/streaming_panel_controller.h"
#include "orbek/services/projector_state.h"
#include "orbek/widgets/dialogs/custom_trigger_dialog.h"
#include "orbek/widgets/dialogs/obs_connection_dialog.h"
#include "orbek/widgets/dialogs/obs_theme_editor.h"
#include "orbek/widgets/live/live_control_panels.h"
#include "orbek/widgets/live/obs_copy_url_field.h"
#include "orbek/widgets/live/sliding_switch.h"
#include "orbek/widgets/live/streaming_panel.h"
#include "orbek/widgets/presentation/presentation_panels.h"
#include "support/fake_obs_server.h"
#include "support/wait_until.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

using namespace orbek;
using namespace orbek::test;

namespace {

// GoogleTest builds a fresh fixture for each test, so the tests share no server, settings or
// panel. The services are real ones. The OBS side is a loopback server, the settings live in a
// temporary directory and the keychain is held in memory.
class StreamingPanelTest : public ::testing::Test
{
protected:
    // Builds from the bottom up. The server has to listen first, because its port goes into the
    // prefs that the OBS service is given. Nothing connects here: a test does that itself through
    // connectObs(), obs->connect() or the connection dialog.
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        prefs->setString("obs_ws_host", "127.0.0.1");
        prefs->setInt("obs_ws_port", server.port());
        // Mic starts at -6.0, not 0.0, so the drag test's wait for 0.0 dB cannot be met before the
        // drag. The two entries are also the count that connectObs() waits for.
        server.inputs = {{"Mic", "pulse_input_capture", true, -6.0, 0.5, false},
                         {"Desktop", "pulse_output_capture", true, 0.0, 1.0, true}};
        obs = std::make_unique<ObsWebSocketService>(*prefs, keychain, Clock::system());
        projector = std::make_unique<ProjectorState>(*prefs, nullptr, nullptr, obs.get());
        session = std::make_unique<PresentationSession>(
            PresentationSource{},
            PresentationSession::Environment{.prefs = prefs.get(), .projector = projector.get(), .obs = obs.get()});
        // The session is initialised before the panel exists, since the panel takes a reference to
        // it and is built on its state.
        session->init();
        panel = std::make_unique<StreamingPanel>(*session);
        panel->resize(1400, 420);
        // The panel must be on screen: isVisible() is false for every child of a hidden window, so
        // the visibility checks in the tests depend on this call.
        panel->show();
    }

    // The panel refers to the session, and the session holds plain pointers to the projector and
    // the OBS service. Dropping users before what they use keeps those pointers valid. The rest
    // goes with the fixture, in reverse order of declaration.
    void TearDown() override
    {
        panel.reset();
        session.reset();
    }

    // Connecting is asynchronous, and so is the panel's answer to it. The first wait covers the
    // service (connected, both audio inputs known), the second the scene grid. Waiting for the
    // service alone would let a test look up cells that are not built yet.
    void connectObs()
    {
        obs->connect();
        ASSERT_TRUE(waitUntil([&] { return obs->isConnected() && obs->audioInputs().size() == 2; }));
        ASSERT_TRUE(waitUntil([&] { return panel->part("scene:0") != nullptr; }));
    }

    // Takes the result of part() or button() directly: a missing part comes back as null and is
    // reported here as a failure instead of being dereferenced. ASSERT_NE returns from the
    // function on failure, so the function has to be void.
    static void click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // Finds a dialog by its type among the visible top-level windows, retrying until one turns up.
    // It returns null when the wait runs out, so callers check the result. It suits dialogs that
    // let the click return; for the modal overlay editor, see whenEditorOpens().
    template <typename Dialog> Dialog* openDialog()
    {
        Dialog* found = nullptr;
        waitUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* d = qobject_cast<Dialog*>(w); d && d->isVisible())
                    found = d;
            }
            return found != nullptr;
        });
        return found;
    }

    // Declared before prefs, whose initialiser calls dir.filePath(). Members are built in
    // declaration order and destroyed in reverse, so the directory also outlasts the prefs file
    // inside it.
    QTemporaryDir dir;
    // Stands above the OBS service so that it is still there when the service is destroyed.
    FakeObsServer server;
    std::unique_ptr<Prefs> prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
    InMemorySessionStore keychain;
    std::unique_ptr<ObsWebSocketService> obs;
    std::unique_ptr<ProjectorState> projector;
    std::unique_ptr<PresentationSession> session;
    std::unique_ptr<StreamingPanel> panel;
};

TEST_F(StreamingPanelTest, OfflineTheBarIsInertAndOnlyTheProgramsOwnSettingsShow)
{
    EXPECT_EQ(panel->findChild<QLabel*>("connectionPill")->text(), "● Offline");
    for (const char* label : {"Start", "Record", "Studio", "Transition"}) {
        QToolButton* b = panel->button(label);
        ASSERT_NE(b, nullptr) << label;
        // An inert button is recognised by its plain arrow cursor. The click that follows checks
        // that it does nothing as well, with one request count after the loop covering all four.
        EXPECT_EQ(b->cursor().shape(), Qt::ArrowCursor) << label;
        click(b);
    }
    EXPECT_EQ(server.requests().size(), 0);
    // part() gives null for something that was not built, so these lines check for absence. The
    // audio strip is different: it stays in place and is merely hidden, hence isVisible() below.
    EXPECT_FALSE(panel->part("transitionPicker"));
    EXPECT_FALSE(panel->part("scene:0"));
    EXPECT_FALSE(panel->part("scenePicker:song"));
    EXPECT_FALSE(panel->part("addTriggerPlaceholder"));
    EXPECT_FALSE(panel->audioStrip()->isVisible());
    EXPECT_TRUE(panel->part("autoSceneSwitch"));
    EXPECT_TRUE(panel->part("outputSwitch"));
    EXPECT_TRUE(panel->part("overlayRow:song"));

    // The auto-scene switch works offline.
    click(panel->part("autoSceneSwitch"));
    // The click has to change the running state and the stored setting, so both are checked.
    EXPECT_TRUE(projector->obsAutoSceneEnabled());
    EXPECT_TRUE(prefs->getBool("obs_auto_scene_enabled"));

    click(panel->button("Config"));
    ObsConnectionDialog* dialog = openDialog<ObsConnectionDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->statusBadge()->text(), "● Disconnected");
    // Closes the dialog here, so that it is not left open when TearDown destroys the panel.
    dialog->reject();
}

TEST_F(StreamingPanelTest, EverySourceIsListedAndCellsDriveObs)
{
    Json items = Json::array();
    // Item ids count from 1 but part names from 0. The disabled item i = 3 is therefore the cell
    // "source:2", and the sixth item is "source:5".
    for (int i = 1; i <= 6; ++i)
        items.push_back(
            {{"sceneItemId", i}, {"sourceName", "Source " + std::to_string(i)}, {"sceneItemEnabled", i != 3}});
    server.sceneItems["Camera"] = items;
    // Comes after the scene items are in place, so that the first list the service fetches already
    // has all six sources.
    connectObs();
    EXPECT_EQ(panel->findChild<QLabel*>("connectionPill")->text(), "● Connected");
    // Four scenes, six sources: six rows.
    EXPECT_TRUE(panel->part("source:5"));
    EXPECT_TRUE(panel->part("scene:3"));
    // Six rows against four scenes: the two rows without a scene must not get a scene cell.
    EXPECT_FALSE(panel->part("scene:4"));
    EXPECT_EQ(panel->part("scene:0")->property("state").toString(), "program"); // "Camera"
    EXPECT_FALSE(panel->part("source:2")->property("enabled").toBool());
    EXPECT_TRUE(panel->part("source:2")->findChild<QLabel*>("eyeCrossed"));
    EXPECT_TRUE(panel->part("source:1")->findChild<QLabel*>("eyeOpen"));

    click(panel->part("scene:1"));
    // Waits for the service to report the new scene, not just for the request to go out. The
    // request is then certain to be on record when the next line reads it.
    ASSERT_TRUE(waitUntil([&] { return obs->currentScene() == "Band"; }));
    EXPECT_EQ(server.requestsOf("SetCurrentProgramScene").first()["requestData"]["sceneName"], "Band");

    // Empties the record, so the count of 1 below can come from this one click alone.
    server.clearRecords();
    // Looks the cell up anew after the scene change. The panel replaces its parts when state
    // changes, so a pointer kept from before could be stale.
    ASSERT_TRUE(waitUntil([&] { return panel->part("source:0") != nullptr; }));
    click(panel->part("source:0"));
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("SetSceneItemEnabled") == 1; }));

    // OBS goes away: the OBS parts leave, the program's own stay.
    EXPECT_TRUE(panel->audioStrip()->isVisible());
    obs->disconnect();
    // The pill's text serves as the sign that the panel has taken in the disconnect. The absence
    // checks below would be too early without it.
    ASSERT_TRUE(waitUntil([&] { return panel->findChild<QLabel*>("connectionPill")->text() == "● Offline"; }));
    for (const char* gone : {"scene:0", "source:0", "scenePicker:song", "addTrigger", "transitionPicker"})
        EXPECT_FALSE(panel->part(gone)) << gone;
    EXPECT_FALSE(panel->audioStrip()->isVisible());
    EXPECT_TRUE(panel->part("outputSwitch"));
    EXPECT_TRUE(panel->button("Config"));
}

TEST_F(StreamingPanelTest, ControlBarMenusAndVolume)
{
    connectObs();
    QMenu transitions;
    // The panel fills a menu that the test owns, so the entries can be read and triggered without
    // a popup on screen.
    panel->fillTransitionMenu(transitions);
    // The current entry is drawn in blue; every entry is 28 px high.
    const auto entries = [](QMenu& m) {
        // Gives the entry texts in menu order, with "*" after the current one, for example "Cut",
        // "Fade*". On the way it checks that the blue colour and the "current" property agree for
        // each entry.
        QStringList names;
        for (QAction* a : m.actions()) {
            QWidget* w = qobject_cast<QWidgetAction*>(a)->defaultWidget();
            EXPECT_EQ(w->height(), 28);
            const bool blue = w->findChild<QLabel*>("name")->styleSheet().contains("#42A5F5");
            EXPECT_EQ(blue, w->property("current").toBool());
            names << a->text() + (w->property("current").toBool() ? "*" : "");
        }
        return names;
    };
    QStringList names = entries(transitions);
    EXPECT_EQ(names, QStringList({"Cut", "Fade*"}));

    QMenu durations;
    panel->fillDurationMenu(durations);
    names = entries(durations);
    EXPECT_EQ(names, QStringList({"Cut", "100ms", "200ms", "300ms*", "500ms", "750ms", "1000ms", "1500ms", "2000ms"}));
    // The first entry, "Cut", stands for a duration of 0. The service's value and the button's
    // text are awaited separately, because the button follows the service.
    durations.actions().first()->trigger();
    ASSERT_TRUE(waitUntil([&] { return obs->transitionDuration() == 0; }));
    ASSERT_TRUE(waitUntil([&] {
        auto* picker = qobject_cast<QToolButton*>(panel->part("durationPicker"));
        // The picker can be absent for a moment while the panel rebuilds, so it is tested for null
        // before its text is read.
        return picker && picker->text() == "Cut ▾";
    }));

    click(panel->button("Studio"));
    ASSERT_TRUE(waitUntil([&] { return obs->studioModeEnabled(); }));

    // A drag over the Mic bar: many moves, few requests, the last position wins.
    QWidget* bar = panel->part("volume:Mic");
    ASSERT_NE(bar, nullptr);
    server.clearRecords();
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(0, 3));
    // The bound of width + 1 makes the last step reach the right edge for even and odd widths. At
    // width 100 the last x is 100; at width 101 it is 102.
    for (int x = 0; x <= bar->width() + 1; x += 2) {
        // Each move is built by hand with the left button held down, as in a real drag. sendEvent
        // delivers it at once, so the moves arrive as one quick burst.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 3), bar->mapToGlobal(QPointF(x, 3)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
    }
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width(), 3));
    // Index 0 is Mic, the first input the server lists. The right end of the bar means 0.0 dB.
    ASSERT_TRUE(waitUntil([&] { return obs->audioInputs()[0].inputVolumeDb == 0.0; }));
    // An upper bound and not an exact number, since how many requests get through depends on
    // timing. What matters is that it stays far below the number of moves.
    EXPECT_LE(server.requestCount("SetInputVolume"), 4);

    click(panel->part("mute:Mic"));
    ASSERT_TRUE(waitUntil([&] { return obs->audioInputs()[0].inputMuted; }));
}

TEST_F(StreamingPanelTest, ScreenshotsAreAskedForOnlyWhileTheViewIsShown)
{
    // Hidden before connecting; otherwise the visible panel could ask for a screenshot as soon as
    // the connection is up.
    panel->hide();
    obs->connect();
    ASSERT_TRUE(waitUntil([&] { return obs->isConnected(); }));
    // There is no event to wait for when nothing should happen, so the test lets a fixed time pass
    // and then counts.
    QTest::qWait(400);
    EXPECT_EQ(server.requestCount("GetSourceScreenshot"), 0);
    panel->show();
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("GetSourceScreenshot") > 0; }));
    ASSERT_TRUE(waitUntil([&] { return obs->programScreenshot().has_value(); }));
    panel->hide();
    // Lets requests already under way settle before the count is taken. The allowance of 2 below
    // covers stragglers, while steady polling over the next 400 ms should exceed it.
    QTest::qWait(300);
    const int seen = server.requestCount("GetSourceScreenshot");
    QTest::qWait(400);
    EXPECT_LE(server.requestCount("GetSourceScreenshot"), seen + 2);
}

TEST_F(StreamingPanelTest, TriggersScenePickersAndTheTriggerDialog)
{
    connectObs();
    ASSERT_TRUE(panel->part("addTriggerPlaceholder"));
    projector->addCustomTrigger("", "Camera");
    projector->addCustomTrigger("Band", "Band");
    ASSERT_TRUE(waitUntil([&] { return panel->part("trigger:1") != nullptr; }));
    EXPECT_EQ(panel->part("trigger:0")->findChild<QLabel*>("triggerText")->text(), "Trigger");
    EXPECT_TRUE(panel->part("trigger:0")->property("live").toBool());
    EXPECT_TRUE(panel->part("trigger:0")->findChild<QLabel*>("liveBadge"));
    EXPECT_FALSE(panel->part("trigger:1")->property("live").toBool());
    // Clicking a chip switches the program scene. It also sets up the menu checks below, where
    // "Band" has to carry the "LIVE" badge.
    click(panel->part("trigger:1"));
    ASSERT_TRUE(waitUntil([&] { return obs->currentScene() == "Band"; }));

    // The picker's menu: a check mark on the chosen scene only, a "LIVE" badge on OBS's program scene.
    const auto entriesOf = [](QMenu& m) {
        // Turns each entry into mark, name and an optional "LIVE", joined by "|". "✓|Band|LIVE" is
        // the chosen scene that is also on air.
        QStringList entries;
        for (QAction* a : m.actions()) {
            auto* entry = qobject_cast<QWidgetAction*>(a);
            // The menu also holds an action that is not an entry, and it is skipped here.
            // Positions in this list therefore differ from those in actions(): "Band" is entry 2
            // here but action 3 below.
            if (!entry)
                continue;
            QWidget* w = entry->defaultWidget();
            const QString mark = w->findChild<QLabel*>("mark")->text();
            entries << mark + "|" + w->findChild<QLabel*>("name")->text() +
                           (w->findChild<QLabel*>("liveBadge") ? "|LIVE" : "");
        }
        return entries;
    };
    QMenu menu;
    // "Gone" is not among the scenes OBS lists, so no entry gets the check mark, not even "— None
    // —".
    panel->fillScenePickerMenu(menu, "song", "Gone");
    EXPECT_EQ(entriesOf(menu), QStringList({"|— None —", "●|Camera", "●|Band|LIVE", "●|Slides", "●|Clear"}));
    QMenu chosenMenu;
    panel->fillScenePickerMenu(chosenMenu, "song", "Band");
    EXPECT_EQ(entriesOf(chosenMenu), QStringList({"|— None —", "●|Camera", "✓|Band|LIVE", "●|Slides", "●|Clear"}));
    QMenu noneMenu;
    panel->fillScenePickerMenu(noneMenu, "song", "");
    EXPECT_EQ(entriesOf(noneMenu).first(), "✓|— None —");
    // A click on an entry chooses it.
    QWidget* slidesEntry = qobject_cast<QWidgetAction*>(chosenMenu.actions().at(4))->defaultWidget();
    // One choice is made by a mouse click on the entry's widget and the next by triggering the
    // action, as both routes must store the scene. The projector changes at once; the picker's
    // text follows later and is awaited.
    QTest::mouseClick(slidesEntry, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(projector->obsSceneSong(), "Slides");
    menu.actions().at(3)->trigger(); // "Band"
    EXPECT_EQ(projector->obsSceneSong(), "Band");
    ASSERT_TRUE(waitUntil([&] {
        auto* picker = qobject_cast<QToolButton*>(panel->part("scenePicker:song"));
        return picker && picker->text() == "Band";
    }));

    // The trigger dialog: blanks or no scene keep it open; the label is stored trimmed.
    CustomTriggerDialog add(session->controller<StreamingPanelController>(), std::nullopt);
    add.labelField()->setText("   ");
    add.sceneBox()->setCurrentIndex(0);
    // QComboBox emits activated() for a user's choice, not for setCurrentIndex(), so the test
    // emits the signal itself.
    emit add.sceneBox()->activated(0);
    click(add.saveButton());
    // This dialog is never shown, so isVisible() would be false whatever happened. isHidden()
    // looks at the label's own state instead.
    EXPECT_FALSE(add.problemLabel()->isHidden());
    EXPECT_EQ(projector->customTriggers().size(), 2);
    add.labelField()->setText("  Wide  ");
    click(add.saveButton());
    ASSERT_EQ(projector->customTriggers().size(), 3);
    EXPECT_EQ(projector->customTriggers()[2].label, "Wide");
    // The scene picked before the refused save is still selected, so correcting the label is
    // enough.
    EXPECT_EQ(projector->customTriggers()[2].scene, "Camera");

    // Editing a trigger whose scene OBS no longer lists keeps that scene.
    projector->updateCustomTrigger(2, "Wide", "Old scene");
    CustomTriggerDialog edit(session->controller<StreamingPanelController>(), 2);
    EXPECT_EQ(edit.windowTitle(), "Edit Trigger");
    // An index of -1 means that no item is selected, since "Old scene" is not in the list. Saving
    // must then keep the stored scene and not take a blank one from the box.
    EXPECT_EQ(edit.sceneBox()->currentIndex(), -1);
    edit.labelField()->setText("Wider");
    click(edit.saveButton());
    EXPECT_EQ(projector->customTriggers()[2].label, "Wider");
    EXPECT_EQ(projector->customTriggers()[2].scene, "Old scene");

    // A chip's menu: "Edit", then "Delete" in red, which removes that trigger.
    QMenu chipMenu;
    panel->fillTriggerMenu(chipMenu, 0);
    ASSERT_EQ(chipMenu.actions().size(), 2);
    EXPECT_EQ(chipMenu.actions().at(0)->text(), "Edit");
    QWidget* remove = qobject_cast<QWidgetAction*>(chipMenu.actions().at(1))->defaultWidget();
    EXPECT_EQ(remove->findChild<QLabel*>("name")->text(), "Delete");
    EXPECT_TRUE(remove->findChild<QLabel*>("name")->styleSheet().contains("#EF5350"));
    QTest::mouseClick(remove, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(projector->customTriggers().size(), 2);
    // Removing trigger 0 moves the others down by one, so "Band", formerly at index 1, is now
    // first.
    EXPECT_EQ(projector->customTriggers()[0].label, "Band");
}

TEST_F(StreamingPanelTest, ConnectionDialogNeverShowsTheSavedPassword)
{
    obs->updateSettings("127.0.0.1", "s3cret", server.port());
    // Leaves the host, port and password stored but the connection closed, which is the state the
    // dialog is meant to open in.
    obs->disconnect();
    ObsConnectionDialog dialog(session->controller<StreamingPanelController>());
    dialog.resize(400, 420);
    // Needed for the isVisible() checks below, which would fail in a dialog that is not on screen.
    dialog.show();
    EXPECT_EQ(dialog.passwordField()->text(), "");
    EXPECT_EQ(dialog.passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialog.savedNote()->isVisible());
    EXPECT_TRUE(dialog.forgetButton()->isVisible());
    EXPECT_EQ(dialog.hostField()->text(), "127.0.0.1");

    // TCP ports end at 65535, so 70000 must be refused. The checks after the click show that the
    // refusal comes before anything is stored or auto-connect is turned on.
    dialog.portField()->setText("70000");
    click(dialog.connectButton());
    EXPECT_TRUE(dialog.problemLabel()->isVisible());
    EXPECT_EQ(prefs->getInt("obs_ws_port"), server.port());
    EXPECT_FALSE(obs->autoConnect());

    // Now the port is valid and the host is not, as it contains a space. The problem shown must
    // come from the host.
    dialog.hostField()->setText("obs host");
    dialog.portField()->setText(QString::number(server.port()));
    click(dialog.connectButton());
    EXPECT_TRUE(dialog.problemLabel()->isVisible());

    // From here the server asks for a password. The test leaves the password field alone, so
    // reaching "● Connected" shows that the stored one was used.
    server.setPassword("s3cret");
    dialog.hostField()->setText("127.0.0.1");
    click(dialog.connectButton());
    EXPECT_FALSE(dialog.problemLabel()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return dialog.statusBadge()->text() == "● Connected"; }));
    EXPECT_FALSE(dialog.errorBox()->isVisible());

    // Enter in a field connects once.
    server.clearRecords();
    const int connections = server.connectionCount();
    obs->disconnect();
    QTest::keyClick(dialog.hostField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return obs->isConnected(); }));
    // Return in a line edit can both emit returnPressed() and press a dialog's default button. The
    // pause gives a second connection time to show up before the count is compared.
    QTest::qWait(200);
    EXPECT_EQ(server.connectionCount(), connections + 1);

    click(dialog.disconnectButton());
    EXPECT_FALSE(obs->isConnected());
    EXPECT_FALSE(obs->autoConnect());
    EXPECT_EQ(dialog.statusBadge()->text(), "● Disconnected");
}

TEST_F(StreamingPanelTest, OverlayRowsAndCustomOverlays)
{
    // No connection to OBS is made in this test: the overlay rows work without one.
    click(panel->part("copyType:song"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "http://localhost:8686/obs?type=song");

    CustomOverlay overlay;
    // "&" and "=" have a meaning of their own in a query string. The copied address must carry
    // them as %26 and %3D, or the id would end at "custom_overlay_1".
    overlay.id = "custom_overlay_1&x=2";
    overlay.name = "Walk-in";
    // 65 seconds is one minute and five seconds, which the badge shows as "01:05".
    overlay.countdownSeconds = 65;
    projector->addCustomOverlay(overlay);
    const QString key = "customOverlay:" + overlay.id;
    ASSERT_TRUE(waitUntil([&] { return panel->part(key) != nullptr; }));
    click(panel->part("copyCustom:" + overlay.id));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "http://localhost:8686/obs-custom?id=custom_overlay_1%26x%3D2");
    EXPECT_FALSE(panel->part("countdownBadge"));

    click(panel->part("goCustom:" + overlay.id));
    ASSERT_TRUE(waitUntil([&] { return panel->part("countdownBadge") != nullptr; }));
    EXPECT_EQ(qobject_cast<QLabel*>(panel->part("countdownBadge"))->text(), "01:05");
    EXPECT_EQ(qobject_cast<QToolButton*>(panel->part("goCustom:" + overlay.id))->text(), "Stop");
    // The same button starts and stops the overlay. It is looked up by name each time, since its
    // text changes between "Go" and "Stop" as the panel updates.
    click(panel->part("goCustom:" + overlay.id));
    ASSERT_TRUE(waitUntil([&] {
        auto* go = qobject_cast<QToolButton*>(panel->part("goCustom:" + overlay.id));
        return go && go->text() == "Go";
    }));
    EXPECT_FALSE(projector->activeOverlayId());

    QMenu menu;
    panel->fillCustomOverlayMenu(menu, overlay.id);
    menu.actions().last()->trigger(); // Delete
    EXPECT_TRUE(projector->customOverlays().isEmpty());

    // The overlay server's switch and its address.
    EXPECT_FALSE(panel->part("serverRunning"));
    // obs_port belongs to the overlay output and is separate from the obs_ws_port written in
    // SetUp. It is set before the click because the click turns the output on.
    prefs->setInt("obs_port", 0);
    click(panel->part("outputSwitch"));
    EXPECT_TRUE(projector->obsOutputEnabled());
}

TEST_F(StreamingPanelTest, SwitchKnobsSlideAndLevelMetersAnimate)
{
    // A switch rebuilt in its new state slides its knob there.
    auto* before = qobject_cast<SlidingSwitch*>(panel->part("autoSceneSwitch"));
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->knobPosition(), 0.0);
    EXPECT_FALSE(before->isSliding());
    click(before);
    ASSERT_TRUE(projector->obsAutoSceneEnabled());
    SlidingSwitch* after = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        after = qobject_cast<SlidingSwitch*>(panel->part("autoSceneSwitch"));
        // The click makes the panel put a new switch in place of the old one. The old pointer is
        // compared here but no longer dereferenced.
        return after && after != before;
    }));
    EXPECT_TRUE(after->isOn());
    // Catches the new switch in mid-slide. One that was simply drawn in its final place would
    // already be at 1.0.
    EXPECT_LT(after->knobPosition(), 1.0);
    ASSERT_TRUE(waitUntil([&] { return after->knobPosition() == 1.0 && !after->isSliding(); }));

    // The level meter grows to the new level over a short animation, not at once.
    connectObs();
    QWidget* bar = panel->part("volume:Mic");
    ASSERT_NE(bar, nullptr);
    // A negative value means "no level heard yet", which lets the wait below tell whether the
    // signal has arrived.
    double widthWhenHeard = -1;
    // Reads the meter's width at the moment the levels change. With bar as the context object, Qt
    // drops the connection if the bar is destroyed.
    QObject::connect(obs.get(), &ObsWebSocketService::audioLevelsChanged, bar,
                     [&] { widthWhenHeard = bar->property("meterWidth").toDouble(); });
    const double start = bar->property("meterWidth").toDouble();
    server.sendEvent("InputVolumeMeters",
                     {{"inputs", Json::array({{{"inputName", "Mic"},
                                               {"inputLevelsMul", Json::array({Json::array({0.9, 0.9})})}}})}});
    ASSERT_TRUE(waitUntil([&] { return widthWhenHeard >= 0; }));
    // The width is still the old one when the level arrives, so the meter did not jump. The last
    // wait then sees it reach 0.9, the level that was sent.
    EXPECT_EQ(widthWhenHeard, start);
    ASSERT_TRUE(waitUntil([&] { return std::abs(bar->property("meterWidth").toDouble() - 0.9) < 1e-9; }));
}

TEST_F(StreamingPanelTest, TriggerChipsFlowByTheirWidth)
{
    connectObs();
    for (const char* label : {"A", "B", "C", "D"})
        projector->addCustomTrigger(label, "Camera");
    projector->addCustomTrigger(QString(40, QChar('W')), "Band");
    // The chip added last stands for all five, so the positions below are read once every chip
    // exists.
    ASSERT_TRUE(waitUntil([&] { return panel->part("trigger:4") != nullptr; }));
    // Gives the layout time to place the new chips before their geometry is read.
    QTest::qWait(50);
    QWidget* column = panel->findChild<QWidget*>("triggerChips");
    ASSERT_NE(column, nullptr);
    // Short chips share a line; each is as wide as its content, and a long one wraps but still fits.
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(panel->part(QString("trigger:%1").arg(i))->y(), panel->part("trigger:0")->y()) << i;
        EXPECT_GT(panel->part(QString("trigger:%1").arg(i))->x(), panel->part(QString("trigger:%1").arg(i - 1))->x());
    }
    // Under a quarter of the column each, so four fit on one line: in a column 400 px wide, a chip
    // must stay below 100 px.
    EXPECT_LT(panel->part("trigger:0")->width(), column->width() / 4);
    QWidget* longChip = panel->part("trigger:4");
    EXPECT_LE(longChip->geometry().right(), column->width());
}

TEST_F(StreamingPanelTest, ThePresentationTabHandsThisPanelToTheStreamingMode)
{
    registerLiveControlPanels(PresentationPanels::instance());
    // build() is given no parent widget, so the unique_ptr owns the result. It is destroyed at the
    // end of the test, before the session it was built on.
    std::unique_ptr<QWidget> built(
        PresentationPanels::instance().build(PresentationPanels::Slot::controllerStreaming, *session, nullptr));
    EXPECT_NE(qobject_cast<StreamingPanel*>(built.get()), nullptr);
}

// Runs edit on the overlay editor once it is open (it is modal), then presses Save or Cancel.
void whenEditorOpens(std::function<void(ObsThemeEditor&)> edit, bool save)
{
    // Call this before the click that opens the editor: the click does not return while the modal
    // editor is open, but the timer keeps firing in the editor's event loop. The lambda copies
    // what it needs, because this function has long returned by then.
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, edit, save] {
        auto* editor = qobject_cast<ObsThemeEditor*>(QApplication::activeModalWidget());
        if (!editor)
            return;
        // Stops first, so that edit and the click below run once even if they process events.
        // deleteLater() is used because the lambda still running belongs to this timer's
        // connection.
        poll->stop();
        poll->deleteLater();
        edit(*editor);
        QTest::mouseClick(save ? editor->saveButton() : editor->cancelButton(), Qt::LeftButton);
    });
    poll->start();
}

TEST_F(StreamingPanelTest, OverlayRowEditOpensTheEditorAndStoresTheSavedTheme)
{
    // The id of a built-in theme, kept to show later that the "slide" type still uses it after the
    // song's theme has changed.
    const QString builtIn = projector->obsThemes().first().id;
    whenEditorOpens(
        [](ObsThemeEditor& editor) {
            EXPECT_EQ(editor.title(), "Edit Song Overlay");
            editor.model().edit([&] { editor.model().theme().body.fontSize = 44; });
        },
        true);
    // Returns once the editor has been closed by the prepared Save, so the results can be checked
    // directly.
    click(panel->part("editType:song"));
    // Four built-in themes plus one of the song's own: editing a built-in theme makes a copy and
    // leaves the original alone.
    ASSERT_EQ(projector->obsThemes().size(), 5);
    const ObsTheme& own = projector->obsThemes().last();
    EXPECT_TRUE(own.id.startsWith("obs_song_"));
    EXPECT_EQ(own.name, "Song Overlay");
    EXPECT_EQ(own.body.fontSize, 44);
    EXPECT_EQ(projector->obsThemeFor("song")->id, own.id);
    EXPECT_EQ(projector->obsThemeFor("slide")->id, builtIn);
    EXPECT_NE(prefs->getString("obs_themes").indexOf(own.id), -1);

    // Cancel keeps the theme the first "Edit" made, unchanged.
    whenEditorOpens([](ObsThemeEditor& editor) { editor.model().theme().body.fontSize = 20; }, false);
    click(panel->part("editType:song"));
    // The song already has its own theme, so the second edit makes no further copy. The size of 20
    // was set in the editor's model and went away with Cancel, leaving 44.
    ASSERT_EQ(projector->obsThemes().size(), 5);
    EXPECT_EQ(projector->obsThemes().last().body.fontSize, 44);
}

TEST_F(StreamingPanelTest, CustomOverlayAddOpensTheEditorAndStoresTheOverlay)
{
    whenEditorOpens([](ObsThemeEditor& editor) { editor.model().addOverlayElement("countdown"); }, false);
    click(panel->part("addCustomOverlay"));
    EXPECT_TRUE(projector->customOverlays().isEmpty());
    // Cancelling a new overlay leaves neither the overlay nor a theme for it, so the count stays
    // at the four built-in ones.
    EXPECT_EQ(projector->obsThemes().size(), 4);

    whenEditorOpens(
        [](ObsThemeEditor& editor) {
            EXPECT_EQ(editor.title(), "Edit OBS Overlay");
            editor.model().addOverlayElement("countdown");
            editor.model().setMinutesText("1");
            editor.model().setSecondsText("30");
        },
        true);
    click(panel->part("addCustomOverlay"));
    ASSERT_EQ(projector->customOverlays().size(), 1);
    const CustomOverlay& added = projector->customOverlays().first();
    EXPECT_EQ(added.name, "Custom Overlay");
    // The two text fields are added up: 1 minute and 30 seconds give 90.
    EXPECT_EQ(added.countdownSeconds, 90);
    EXPECT_EQ(added.elements.size(), 1);
    // The theme's id is the overlay's id with a prefix. Overlay and theme are stored separately,
    // and this ties them together.
    EXPECT_EQ(added.themeId, "custom_overlay_" + added.id);
    ASSERT_EQ(projector->obsThemes().size(), 5);
    EXPECT_EQ(projector->obsThemes().last().id, "custom_overlay_" + added.id);
    ASSERT_TRUE(waitUntil([&] { return panel->part("customOverlay:" + added.id) != nullptr; }));
}

TEST(ObsCopyUrlFieldTest, CopiesAndShowsTheCheckForAWhile)
{
    ObsCopyUrlField field("http://localhost:8686/obs");
    field.show();
    QTest::mouseClick(&field, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "http://localhost:8686/obs");
    EXPECT_TRUE(field.isCopied());
    // The check scales in rather than appearing at once.
    EXPECT_LT(field.iconScale(), 1.0);
    EXPECT_TRUE(waitUntil([&] { return field.iconScale() == 1.0; }, 1000));
    // The check is still shown once it has reached full size; it goes away later, after a delay of
    // its own.
    EXPECT_TRUE(field.isCopied());
    EXPECT_TRUE(waitUntil([&] { return !field.isCopied(); }, 4000));

    // A narrow field cuts the address with an ellipsis; a wide one shows all of it.
    field.resize(80, 22);
    // Compares with the single character U+2026, not with three dots.
    EXPECT_TRUE(field.shownText().endsWith(QChar(0x2026))) << field.shownText().toStdString();
    field.resize(400, 22);
    EXPECT_EQ(field.shownText(), "http://localhost:8686/obs");
    {
        // A field gone before its delay ends leaves nothing behind.
        auto* shortLived = new ObsCopyUrlField("x");
        shortLived->copy();
        delete shortLived;
        // Runs the event loop after the delete, so that a timer or animation step left over from
        // copy() would have the chance to fire.
        QTest::qWait(50);
    }
}

} // namespace
