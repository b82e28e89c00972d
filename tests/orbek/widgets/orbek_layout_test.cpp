/*
 * Exercises the main window's layout: menus, tabs opened from them, dialogs, the two floating
 * panels, the sidebar and the title bar. Each test owns a set of services and builds the layout on
 * top, then acts through menu actions or mouse and key events and reads the outcome from the
 * shared services or the widgets. Panel state lives in the services and the panels follow it with
 * an animation, so tests wait for the animation to end before reading frames. Preferences also
 * live there, so a second layout over the same services behaves like the next start.
 */
#include "orbek/widgets/shell/orbek_layout.h"

#include "orbek/services/workspace_navigator.h"
#include "orbek/widgets/dialogs/about_orbek_dialog.h"
#include "orbek/widgets/dialogs/arrangement_settings_dialog.h"
#include "orbek/widgets/dialogs/keyboard_shortcuts_dialog.h"
#include "orbek/widgets/dialogs/sign_in_drawer.h"
#include "orbek/widgets/presentation/presentation_tab.h"
#include "orbek/widgets/shell/file_dialogs.h"
#include "orbek/widgets/shell/floating_panel.h"
#include "orbek/widgets/shell/title_bar.h"
#include "orbek/widgets/shell/toast.h"
#include "orbek/widgets/shell_test_services.h"
#include "orbek/widgets/tabs/main_content.h"
#include "support/loopback_http_server.h"

#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

struct Layout
{
    // Declared before the layout, so it is destroyed after it. It also stays when only the layout
    // is reset, which keeps the preferences for a second window.
    test::ShellTestServices s;
    std::unique_ptr<OrbekLayout> layout;

    // The default backend is a local port on which normally nothing listens, so tests do not
    // depend on a real server. A test that needs answers passes the address of its own.
    explicit Layout(const QString& backendUrl = QStringLiteral("http://127.0.0.1:1")) : s(backendUrl) {}

    OrbekLayout& open(QSize size = {1280, 800})
    {
        QDir().mkpath(s.root);
        layout = std::make_unique<OrbekLayout>(s.services());
        layout->resize(size);
        layout->show();
        // Positions and sizes are reliable only once the window is exposed, so tests get the
        // layout after that.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(layout.get()));
        return *layout;
    }
    MainMenuBar* menus() const { return layout->titleBar()->menus(); }
    // Triggers the action directly, without opening the menu. Anything a menu refreshes just
    // before it is shown has to be prompted separately.
    void choose(MenuEntry::Action action) { menus()->actionFor(action)->trigger(); }
    QSizeF body() const { return layout->body()->size(); }
    QStringList tabIds() const
    {
        QStringList ids;
        for (const TabData& tab : s.ui.tabs())
            ids << tab.id;
        return ids;
    }
};

// Presses on a panel's header (or grip) and drags it by the given steps. The handle moves with the
// panel, so positions are followed on the screen, as the pointer's are.
void drag(QWidget* handle, const QList<QPoint>& steps)
{
    const QPoint start(handle->width() / 2, handle->height() / 2);
    // The running position is kept in screen coordinates. A local position would shift as the
    // handle moves along with its panel, and the steps would no longer add up.
    QPoint global = handle->mapToGlobal(start);
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    for (const QPoint& step : steps) {
        global += step;
        // Mapped again for each step, because the previous step may have moved the handle.
        const QPoint local = handle->mapFromGlobal(global);
        QMouseEvent move(QEvent::MouseMove, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
    }
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(global));
}

} // namespace

TEST(MainMenus, FiveMenusWithTheirEntriesAndHints)
{
    // Flattens a menu into one line, with a dash for a separator and the hint after the label, so
    // that a wrong entry, order or hint shows up in one comparison.
    auto describe = [](const MenuSpec& menu) {
        QStringList out;
        for (const MenuEntry& e : menu.entries)
            out << (e.isSeparator() ? "-" : e.hint.isEmpty() ? e.label : e.label + " " + e.hint);
        return menu.title + ": " + out.join(" | ");
    };
    QStringList menus;
    for (const MenuSpec& menu : mainMenus(false))
        menus << describe(menu);
    EXPECT_EQ(menus, (QStringList{
                         "Orbek: About Orbek | - | Preferences Ctrl+, | - | Exit",
                         "File: New Service Ctrl+N | - | Open Ctrl+O | - | Songs Library | - | Close Tab Ctrl+W",
                         "Edit: Undo Ctrl+Z | Redo Ctrl+Y | - | Cut Ctrl+X | Copy Ctrl+C | Paste Ctrl+V | - | "
                         "Select All Ctrl+A | - | Arrangement Settings",
                         "Screen: Show Projector | Clear Projector | - | Toggle Fullscreen",
                         "Help: Keyboard Shortcuts | - | Documentation",
                     }));
    // The flag says whether the projector window is open. Index 3 is the Screen menu, whose first
    // entry changes its label with it.
    EXPECT_EQ(mainMenus(true).at(3).entries.first().label, "Close Projector");
}

TEST(OrbekLayout, MenuHintsAreTextOnly)
{
    Layout l;
    l.open();
    for (QAction* action : l.menus()->findChildren<QAction*>())
        EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();
    // The part after the tab character is drawn in the shortcut column of the menu but registers
    // no key.
    EXPECT_EQ(l.menus()->actionFor(MenuEntry::Action::open)->text(), "Open\tCtrl+O");
    // Pressing the hinted keys does nothing.
    QTest::keyClick(l.layout.get(), Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(l.layout.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(l.tabIds(), QStringList{"welcome"});
    EXPECT_FALSE(l.layout->window()->findChild<QDialog*>());
}

TEST(OrbekLayout, FileMenuOpensTabs)
{
    Layout l;
    l.open();
    l.choose(MenuEntry::Action::newService);
    l.choose(MenuEntry::Action::newService);
    // The welcome tab and two new ones make three.
    ASSERT_EQ(l.s.ui.tabs().size(), 3) << "each New Service is a planning tab of its own";
    EXPECT_EQ(l.s.ui.tabs().at(1).type, TabType::newProgram);
    EXPECT_EQ(l.s.ui.tabs().at(2).title, "New Service");
    EXPECT_TRUE(l.s.ui.tabs().at(1).id.startsWith("new_service_"));

    l.choose(MenuEntry::Action::songsLibrary);
    l.choose(MenuEntry::Action::songsLibrary);
    // The library has a fixed id, so choosing it twice focuses the tab that is already there.
    EXPECT_EQ(l.tabIds().count("songs_library"), 1);

    l.s.addDoc("Sermon.zpn");
    FileDialogs& dialogs = FileDialogs::instance();
    // The dialogs are shared by the whole process. The old function must be put back before the
    // test ends, so no assertion that returns early may stand between here and the restore;
    // otherwise later tests would call a lambda whose captured variables are gone.
    const auto previous = dialogs.openFile;
    QString filter;
    dialogs.openFile = [&](QWidget*, const QString&, const QString& f) {
        filter = f;
        return l.s.doc("Sermon.zpn");
    };
    l.choose(MenuEntry::Action::open);
    // Opening the same file a second time must reuse its tab, since the id is derived from the
    // path.
    l.choose(MenuEntry::Action::open);
    // An empty path means the dialog was cancelled, and the count checked below shows that no tab
    // came of it.
    dialogs.openFile = [](QWidget*, const QString&, const QString&) { return QString(); };
    l.choose(MenuEntry::Action::open); // cancelled
    dialogs.openFile = previous;
    EXPECT_EQ(filter, "Orbek documents (*.zps *.zpn *.zpc *.zp_service *.zp_notes)");
    EXPECT_EQ(l.tabIds().count(TabData::notesId(l.s.doc("Sermon.zpn"))), 1);
    EXPECT_EQ(l.s.ui.focusedTab()->type, TabType::notesPresentation);
    // The service name is the file name without its extension.
    EXPECT_EQ(l.s.ui.selectedServiceName(), "Sermon");

    const QString sermon = l.s.ui.focusedTab()->id;
    l.s.ui.markTabSaving(sermon);
    l.choose(MenuEntry::Action::closeTab);
    // The same menu entry is refused while the save runs and works once it is marked done.
    EXPECT_TRUE(l.tabIds().contains(sermon)) << "a saving tab stays open";
    l.s.ui.markTabDone(sermon);
    l.choose(MenuEntry::Action::closeTab);
    EXPECT_FALSE(l.tabIds().contains(sermon));
}

TEST(OrbekLayout, ScreenMenuNamesWhatItWillDo)
{
    Layout l;
    l.open();
    QMenu* screen = l.menus()->menuTitled("Screen");
    ASSERT_NE(screen, nullptr);
    // Emitting the signal runs the refresh of the labels without opening a popup, which would wait
    // for input.
    emit screen->aboutToShow();
    EXPECT_EQ(l.menus()->actionFor(MenuEntry::Action::toggleProjector)->text(), "Show Projector");
    l.choose(MenuEntry::Action::toggleFullscreen); // no window open: nothing happens
    EXPECT_FALSE(l.s.projector->isWindowOpen());
}

TEST(OrbekLayout, HelpAndSettingsDialogs)
{
    Layout l;
    l.open();
    l.choose(MenuEntry::Action::keyboardShortcuts);
    auto* shortcuts = l.layout->findChild<KeyboardShortcutsDialog*>();
    ASSERT_NE(shortcuts, nullptr);
    EXPECT_EQ(KeyboardShortcutsDialog::rows().size(), 13);
    // Rows are pairs of the command and its keys, counted from 0.
    EXPECT_EQ(KeyboardShortcutsDialog::rows().at(2), std::make_pair(QString("Save As"), QString("Ctrl + Shift + S")));
    EXPECT_EQ(shortcuts->width(), 400);
    shortcuts->accept();

    l.choose(MenuEntry::Action::preferences);
    EXPECT_NE(l.layout->findChild<ArrangementSettingsDialog*>(), nullptr);
    l.choose(MenuEntry::Action::about);
    auto* about = l.layout->findChild<AboutOrbekDialog*>();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isModal());
    // Counted while the dialog and its veil are both children of the layout. Both must go, so the
    // count has to fall by at least two: from 10 children to 8 or fewer.
    const int children = l.layout->children().size();
    about->accept();
    EXPECT_TRUE(QTest::qWaitFor([&] { return l.layout->children().size() < children - 1; }, 2000))
        << "the dialog and its veil go together";

    for (auto action : {MenuEntry::Action::undo, MenuEntry::Action::paste, MenuEntry::Action::documentation})
        l.choose(action); // reminders only: nothing happens
    EXPECT_EQ(l.tabIds(), QStringList{"welcome"});
}

TEST(OrbekLayout, F12FadesTheVisualizerInAndOut)
{
    Layout l;
    OrbekLayout& layout = l.open();
    FloatingPanel* panel = layout.visualizerPanel();
    EXPECT_EQ(panel->frame(), nullptr);

    QTest::keyClick(&layout, Qt::Key_F12);
    EXPECT_TRUE(l.s.topSheet.isOpen());
    // A point in the middle of the fade, where the value must lie strictly between 0 and 1.
    QTest::qWait(120);
    EXPECT_GT(panel->animationValue(), 0.0);
    EXPECT_LT(panel->animationValue(), 1.0);
    // The frame already exists during the fade but is kept hidden, because the panel draws the
    // faded picture itself. The real widgets appear only at the full value.
    ASSERT_NE(panel->frame(), nullptr);
    EXPECT_FALSE(panel->frame()->isVisible()) << "drawn faded until fully in";
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->animationValue() == 1.0; }, 1000));
    EXPECT_TRUE(panel->frame()->isVisible());
    // Centred across the body and 20 below its top: for a body 1280 wide, x is (1280 - 920) / 2 =
    // 180.
    EXPECT_EQ(panel->frameRect(), QRect((int(l.body().width()) - 920) / 2, 20, 920, 380));

    QTest::keyClick(&layout, Qt::Key_F12, Qt::ShiftModifier); // with a modifier: not the panel's key
    EXPECT_TRUE(l.s.topSheet.isOpen());
    QTest::keyClick(&layout, Qt::Key_F12);
    EXPECT_FALSE(l.s.topSheet.isOpen());
    // After fading out the frame is removed and not just hidden, so a closed panel has no frame at
    // all.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->frame() == nullptr; }, 1000));
    EXPECT_EQ(panel->animationValue(), 0.0);
}

TEST(OrbekLayout, PanelsShowTheRegisteredBodyAndBuildItAgainOnlyWhenAsked)
{
    Layout l;
    int builds = 0;
    // The counter tells a body that was kept from one that was built again.
    l.s.mediaPanel.setContentBuilder(makePanelContentBuilder([&builds](QWidget* parent) {
        ++builds;
        auto* label = new QLabel("media library", parent);
        label->setObjectName("mediaBody");
        return label;
    }));
    OrbekLayout& layout = l.open();
    l.s.mediaPanel.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return layout.mediaPanel()->animationValue() == 1.0; }, 1000));
    EXPECT_EQ(builds, 1);
    ASSERT_NE(layout.mediaPanel()->frame()->findChild<QLabel*>("mediaBody"), nullptr);

    // Position and height are changes to the frame only, whereas notifyContentChanged is the
    // explicit request for a new body.
    l.s.mediaPanel.setPosition(QPointF(100, 50));
    l.s.mediaPanel.setHeight(400);
    EXPECT_EQ(builds, 1) << "moving and resizing keep the body";
    l.s.mediaPanel.notifyContentChanged();
    EXPECT_EQ(builds, 2);
    // Gives a late deletion of the old body time to happen. Its end must not clear the pointer
    // that by now belongs to the new body.
    QTest::qWait(10);
    EXPECT_NE(layout.mediaPanel()->content(), nullptr) << "the old body going changes nothing";
    // The screen that built the body goes (its tab closed): the panel's body is empty.
    delete layout.mediaPanel()->content();
    EXPECT_EQ(layout.mediaPanel()->content(), nullptr);
    EXPECT_TRUE(layout.mediaPanel()->frame()->body()->findChildren<QWidget*>().isEmpty());

    // A frame without a builder has an empty body.
    l.s.topSheet.toggle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return layout.visualizerPanel()->animationValue() == 1.0; }, 1000));
    EXPECT_EQ(layout.visualizerPanel()->content(), nullptr);
    EXPECT_TRUE(layout.visualizerPanel()->frame()->body()->findChildren<QWidget*>().isEmpty());
    // The media panel stays above the visualizer.
    const QObjectList order = layout.body()->children();
    // Qt paints children in list order, so the later one lies on top.
    EXPECT_GT(order.indexOf(layout.mediaPanel()->frame()), order.indexOf(layout.visualizerPanel()->frame()));
}

TEST(OrbekLayout, WithAServiceOpenThePanelsNeverAskForOne)
{
    Layout l;
    // A service open in a presentation tab registers the panels' bodies; the controller panel and the
    // media library it builds there are not part of this program yet, so the bodies stay empty.
    PresentationScreenArgs args;
    args.tabId = "present";
    // The environment points into this test's services. The tab is declared after them and is
    // destroyed first, so the pointers stay valid for its whole life.
    PresentationSession::Environment env;
    env.uiState = &l.s.ui;
    env.prefs = &l.s.prefs;
    PresentationTab tab(args, env);
    // The tab registers its builders with the shared panel states, while the layout reads this
    // test's own, so they are copied over before the layout opens.
    l.s.topSheet.setContentBuilder(TopSheetState::instance().contentBuilder());
    l.s.mediaPanel.setContentBuilder(MediaPanelState::instance().contentBuilder());
    ASSERT_TRUE(l.s.topSheet.contentBuilder());
    OrbekLayout& layout = l.open();
    l.s.topSheet.toggle();
    l.s.mediaPanel.open();
    for (FloatingPanel* panel : {layout.visualizerPanel(), layout.mediaPanel()}) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->animationValue() == 1.0; }, 1000));
        QWidget* body = panel->frame()->body();
        for (QLabel* label : body->findChildren<QLabel*>())
            EXPECT_FALSE(label->isVisible()) << label->text().toStdString();
        // Nothing is drawn on the body: one colour from edge to edge.
        const QImage shot = body->grab().toImage();
        const QColor first = shot.pixelColor(0, 0);
        int others = 0;
        // Every second pixel in both directions is compared with the top left one, which is enough
        // to find text or a frame on the body.
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2)
                others += shot.pixelColor(x, y) != first ? 1 : 0;
        EXPECT_EQ(others, 0);
    }
}

TEST(OrbekLayout, DraggingKeepsAPartOfThePanelInsideTheBody)
{
    Layout l;
    OrbekLayout& layout = l.open();
    l.s.topSheet.toggle();
    FloatingPanel* panel = layout.visualizerPanel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->animationValue() == 1.0; }, 1000));
    const QPointF start = PanelGeometry::defaultPlace(PanelGeometry::Kind::visualizer, l.body(), 0);

    // The two steps add up to 1100 to the right, well beyond the edge.
    drag(panel->frame()->header(), {QPoint(400, 0), QPoint(700, 0)});
    // The limit is applied only when the panel is shown. The stored position keeps the full
    // distance, so a wider window could show the panel further out.
    EXPECT_EQ(l.s.topSheet.position(), start + QPointF(1100, 0)) << "the stored corner is not held";
    EXPECT_EQ(panel->frameRect().x(), int(l.body().width()) - 100) << "100 of it stays in view";
    EXPECT_EQ(l.s.prefs.getDouble("visualizer_panel_x"), start.x() + 1100) << "saved at the end of the drag";

    // Dragging back moves it only after making up what lay beyond the limit (100 here).
    drag(panel->frame()->header(), {QPoint(-50, 0)});
    EXPECT_EQ(panel->frameRect().x(), int(l.body().width()) - 100);
    // With a body 1280 wide the panel starts at 180 and is stored at 1280, while the limit is
    // 1180. The first 50 back give 1230, still held at the limit; another 100 give 1130, and the
    // panel moves.
    drag(panel->frame()->header(), {QPoint(-100, 0)});
    EXPECT_LT(panel->frameRect().x(), int(l.body().width()) - 100);
    drag(panel->frame()->header(), {QPoint(0, 2000)});
    // Downwards the limit leaves 60 in view, against 100 sideways.
    EXPECT_EQ(panel->frameRect().y(), int(l.body().height()) - 60);

    panel->frame()->recentreButton()->click();
    // The button puts back the default place, whatever distance was stored beyond the limits.
    EXPECT_EQ(panel->frameRect().topLeft(), start.toPoint());
    panel->frame()->closeButton()->click();
    EXPECT_FALSE(l.s.topSheet.isOpen());
    EXPECT_EQ(l.s.topSheet.position(), start) << "closing keeps the place";
}

TEST(OrbekLayout, TheMediaGripSetsAHeightFrom200To900AndRecentreFollowsTheWindow)
{
    Layout l;
    OrbekLayout& layout = l.open(QSize(1400, 1000));
    l.s.mediaPanel.open();
    FloatingPanel* panel = layout.mediaPanel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->animationValue() == 1.0; }, 1000));
    drag(panel->frame()->grip(), {QPoint(0, -500)});
    // The grip lies at the bottom edge, so dragging up makes the panel lower, and it stops at 200.
    EXPECT_EQ(l.s.mediaPanel.height(), 200);
    // From 200 the two steps would reach 1000, so the height stops at 900.
    drag(panel->frame()->grip(), {QPoint(0, 400), QPoint(0, 400)});
    EXPECT_EQ(l.s.mediaPanel.height(), 900);
    EXPECT_EQ(l.s.prefs.getDouble("media_panel_height"), 900);
    EXPECT_EQ(panel->frameRect().height(), 900);

    // The window changes size while the panel is open, so the button has to compute the place from
    // the present body and not from the one at opening.
    layout.resize(1300, 900);
    l.s.mediaPanel.setHeight(400);
    panel->frame()->recentreButton()->click();
    const QRect shown = panel->frameRect();
    // QRect::right is one less than x plus the width, hence the added 1. The panel keeps 20 from
    // the right edge and is centred in height.
    EXPECT_EQ(shown.right() + 1, int(l.body().width()) - 20);
    EXPECT_EQ(shown.y(), int((l.body().height() - 400) / 2));
}

TEST(OrbekLayout, TheSidebarCollapsesToAStripAndRemembersIt)
{
    Layout l;
    OrbekLayout& layout = l.open();
    ASSERT_NE(layout.sidebar(), nullptr);
    EXPECT_EQ(layout.sidebarWidth(), 200);
    layout.sidebar()->findChild<QToolButton*>("sidebarCollapse")->click();
    // The sidebar widget is gone at once and the strip takes its place; only the width is
    // animated, from 200 down to 36.
    EXPECT_EQ(layout.sidebar(), nullptr);
    EXPECT_NE(layout.collapsedStrip(), nullptr);
    // The fallback passed here is the opposite of the expected value, so the check passes only if
    // the choice was really stored.
    EXPECT_FALSE(l.s.prefs.getBool(OrbekLayout::sidebarExpandedKey, true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return layout.sidebarWidth() == 36; }, 1000));
    // The content starts one pixel after the strip, which is 36 wide.
    EXPECT_EQ(layout.content()->x(), 37);

    // The next start opens collapsed; a click on the strip opens the sidebar again.
    l.layout.reset();
    OrbekLayout& next = l.open();
    // A stored choice applies from the start without an animation, so the width is right
    // immediately.
    EXPECT_EQ(next.sidebarWidth(), 36);
    ASSERT_NE(next.collapsedStrip(), nullptr);
    QTest::mouseClick(next.collapsedStrip(), Qt::LeftButton, {}, QPoint(18, 300));
    EXPECT_NE(next.sidebar(), nullptr);
    EXPECT_TRUE(l.s.prefs.getBool(OrbekLayout::sidebarExpandedKey, false));
    EXPECT_TRUE(QTest::qWaitFor([&] { return next.sidebarWidth() == 200; }, 1000));
}

TEST(OrbekLayout, TitleBarAccountChipAndWindowButtons)
{
    Layout l;
    OrbekLayout& layout = l.open();
    TitleBar* bar = layout.titleBar();
    EXPECT_EQ(bar->height(), 32);
    EXPECT_EQ(bar->accountChip()->text(), "Login");
    l.s.cloud->setSessionForTest(CloudUser{"u1", "ann@example.org", "Ann Lee", std::nullopt});
    EXPECT_TRUE(bar->accountChip()->showsAvatar());
    // The avatar shows the initials of the full name, so Ann Lee becomes AL.
    EXPECT_EQ(bar->accountChip()->text(), "AL");
    QTest::mouseClick(bar->accountChip(), Qt::LeftButton);
    EXPECT_NE(layout.findChild<SignInDrawer*>(), nullptr);

    EXPECT_EQ(bar->maximiseButton()->icon(), ShellIcon::maximise);
    layout.showMaximized();
    // The window system may report the new state later, so the test waits for the title bar to see
    // it before reading the icon.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->isMaximized(); }, 2000));
    EXPECT_EQ(bar->maximiseButton()->icon(), ShellIcon::restore);
    QTest::mouseClick(bar->maximiseButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->isMaximized(); }, 2000));
    EXPECT_EQ(bar->maximiseButton()->icon(), ShellIcon::maximise);
}

TEST(OrbekLayout, FailedFileOperationsAreShownAsAToast)
{
    Layout l;
    l.s.addDoc("Sunday.zps");
    l.s.addDoc("Easter.zps");
    OrbekLayout& layout = l.open();
    // The new name comes without an extension. Easter.zps is already there, so the rename fails
    // and the reason has to reach the user.
    layout.navigator().rename(l.s.doc("Sunday.zps"), false, "Easter");
    auto* toast = layout.findChild<Toast*>();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->kind(), Toast::Kind::failure);
    EXPECT_EQ(toast->title(), "Rename failed");
    EXPECT_TRUE(toast->subtitle().contains("already exists"));
}

TEST(OrbekLayout, TheUpdateBadgeAppearsOnceAnUpdateIsFound)
{
    // Declared before the layout so that it still answers while the services are alive.
    test::LoopbackHttpServer server;
    Layout l(server.baseUrl());
    // The answer is in place before the layout opens, so it is ready whenever the update check
    // asks.
    server.set("/storage/v1/object/public/app-releases/linux/version.json", R"json({"version":"v9.9.9"})json");
    OrbekLayout& layout = l.open();
    UpdateBadge* badge = layout.titleBar()->updateBadge();
    ASSERT_TRUE(QTest::qWaitFor([&] { return l.s.updates->updateAvailable(); }, 5000));
    EXPECT_TRUE(badge->isVisible());
    // The badge shows the version text just as the server sent it, including the leading v.
    EXPECT_EQ(badge->text(), "Update v9.9.9");
}
