/*
 * Drives whole presentation tabs through their widgets and checks the effect on the session, the
 * projector state, the shared panel states and the file on disk. The fixture supplies a temporary
 * folder, preferences and a small service document; a test builds a tab from these, waits for
 * loading where it needs a document, then clicks, types, drags or resizes. Tests about the
 * cross-fade add their own ProjectorState to the environment before building the tab. The panel
 * states and hooks reached through instance() are shared by the whole process, so the tests that
 * use them also check or restore them at the end.
 */
#include "common/prefs.h"
#include "orbek/models/keynotes_json.h"
#include "orbek/services/media_panel_state.h"
#include "orbek/services/presentation/document_queue.h"
#include "orbek/services/projector_state.h"
#include "orbek/services/top_sheet_state.h"
#include "orbek/services/ui_state.h"
#include "orbek/services/zp_file_service.h"
#include "orbek/models/note_ranges.h"
#include "orbek/widgets/presentation/inscription/note_editor.h"
#include "orbek/widgets/presentation/keynote_panel.h"
#include "orbek/widgets/presentation/presentation_main_area.h"
#include "orbek/widgets/presentation/presentation_panels.h"
#include "orbek/widgets/presentation/presentation_tab.h"
#include "orbek/widgets/presentation/presentation_toolbar.h"
#include "orbek/widgets/tabs/tab_screen_factory.h"
#include "support/temp_env.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QStackedLayout>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

class PresentationTabTest : public ::testing::Test
{
protected:
    // Declared before prefs because the preferences file lies inside this folder. The tabs are
    // locals of the tests, so they are gone before these members are destroyed.
    test::TestRoot root;
    UiState ui;
    Prefs prefs{root.path() + "/prefs.ini"};

    void SetUp() override { PresentationTab::registerWith(TabScreenFactory::instance()); }

    // The environment holds plain pointers to the fixture's members and no projector; a test that
    // needs the live output sets that field on its own copy.
    PresentationSession::Environment env()
    {
        PresentationSession::Environment e;
        e.uiState = &ui;
        e.prefs = &prefs;
        e.autoSaveDelayMs = 50;
        return e;
    }

    // Writes two folders: "Lineup" with a song of one slide, and "Notes" with a note that has no
    // slides. The stored title differs from the file name on purpose, so a test can tell which of
    // them the panel shows.
    QString writeService(const QString& name)
    {
        std::vector<KeynoteFolder> folders;
        KeynoteItem song("item_song_1", "Amazing Grace");
        song.slides.push_back(SlideData("s1", "Amazing grace", "Verse 1"));
        KeynoteItem note("note_1", "Welcome");
        folders.emplace_back("lineup", "Lineup", std::vector<KeynoteItem>{song}, true, true);
        folders.emplace_back("notes", "Notes", std::vector<KeynoteItem>{note});
        Json payload = Json::object();
        payload["title"] = "Old title";
        payload["keynotes"] = KeynotesJson::build(folders);
        // The plan still holds the song, so the lineup keeps it.
        payload["items"] = Json::parse(R"([{"id": "item_song_1", "title": "Amazing Grace", "type": "worship"}])");
        const QString path = root.path() + "/" + name;
        ZpFileService::writeSync(path, ZpFileData(payload, "service"));
        return path;
    }

    PresentationScreenArgs args(const QString& path, bool notes = false)
    {
        PresentationScreenArgs a;
        a.tabId = "present_" + path;
        a.filePath = path;
        a.isNotesTab = notes;
        return a;
    }

    // Waits only for loading to end, so a failed load also passes and the caller checks the state
    // it expects. A fatal assertion in here returns from this helper alone; the test itself goes
    // on.
    static void waitLoaded(PresentationTab& tab)
    {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return tab.session().loadState() != PresentationSession::LoadState::loading; }));
    }
};

TEST_F(PresentationTabTest, ShowsTheDocumentsTreeAndOpensAnItem)
{
    const QString path = writeService("Sunday Service.zps");
    PresentationTab tab(args(path), env());
    tab.resize(1200, 800);
    tab.show();
    waitLoaded(tab);

    auto* panel = tab.keynoteColumn()->findChild<KeynotePanel*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->title()->text(), "Sunday Service"); // the file name wins over the stored title
    QTreeWidget* tree = panel->tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Lineup");
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "Amazing Grace");
    // Nothing has been clicked so far: the first item of the first folder is opened by loading the
    // document.
    EXPECT_EQ(tab.session().currentItemId().value_or(""), "item_song_1");

    QTreeWidgetItem* welcome = tree->topLevelItem(1)->child(0);
    // Emitting the signal runs the tree's click handling without depending on where the row is
    // drawn.
    emit tree->itemClicked(welcome, 0);
    EXPECT_EQ(tab.session().currentItemId().value_or(""), "note_1");

    const auto buttons = tab.mainArea()->bottomTabButtons();
    ASSERT_EQ(buttons.size(), 3);
    buttons[2]->click();
    EXPECT_EQ(tab.mainArea()->selectedBottomTab(), "Tunora");
}

// No file path is given and the buttons are checked straight after construction, so they must not
// depend on a loaded document. The service tab above has three buttons; a notes tab has only these
// two, in this order.
TEST_F(PresentationTabTest, NotesTabsHaveTwoBottomTabs)
{
    PresentationScreenArgs a;
    a.tabId = "notes";
    a.isNotesTab = true;
    PresentationTab tab(a, env());
    const auto buttons = tab.mainArea()->bottomTabButtons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), "Artboard");
    EXPECT_EQ(buttons[1]->text(), "Inscription");
}

TEST_F(PresentationTabTest, ABrokenDocumentShowsTheErrorAndIsLeftUntouched)
{
    const QString path = root.path() + "/Broken.zps";
    // The text is valid JSON, but "items" is a number where a list belongs, so it is the shape of
    // the document that makes loading fail, not its syntax.
    const QByteArray bytes = R"({"title": "Broken", "keynotes": [{"id": "f", "items": 7}]})";
    test::writeFile(path, bytes);
    {
        // The inner scope destroys the tab before the file is compared, so a write made while
        // closing would be noticed as well.
        PresentationTab tab(args(path), env());
        tab.show();
        waitLoaded(tab);
        EXPECT_EQ(tab.session().loadState(), PresentationSession::LoadState::failed);
        auto* error = tab.findChild<QLabel*>();
        bool shown = false;
        // The tab holds several labels, so all are searched, and the message counts only while it
        // is visible. The first label found merely adds text to a failure report.
        for (QLabel* label : tab.findChildren<QLabel*>())
            shown = shown || (label->isVisible() && label->text().startsWith("This document could not be opened"));
        EXPECT_TRUE(shown) << (error ? error->text().toStdString() : "");
        // Asks for a save outright, since a failed load must not let an empty or partial document
        // replace the user's file.
        tab.session().triggerAutoSave();
    }
    ASSERT_TRUE(DocumentQueue::waitForAll(5000));
    // Twice the 50 ms auto-save delay, to catch a delayed save that reached the queue only after
    // the wait above.
    QTest::qWait(100);
    EXPECT_EQ(test::readFile(path), bytes);
}

TEST_F(PresentationTabTest, TheFloatingPanelsFollowTheLatestTabAndEmptyAfterTheLast)
{
    PresentationScreenArgs a;
    a.tabId = "a";
    auto first = std::make_unique<PresentationTab>(a, env());
    const PanelContentBuilder firstBuilder = TopSheetState::instance().contentBuilder();
    ASSERT_TRUE(firstBuilder);
    a.tabId = "b";
    auto second = std::make_unique<PresentationTab>(a, env()); // built before the first goes
    const PanelContentBuilder secondBuilder = TopSheetState::instance().contentBuilder();
    // The older tab goes while the newer one is in charge. Its destructor must leave the newer
    // tab's builder in place; clearing it without a check would empty the panels under a living
    // tab.
    first.reset();
    EXPECT_EQ(TopSheetState::instance().contentBuilder(), secondBuilder);
    EXPECT_TRUE(MediaPanelState::instance().contentBuilder());
    second.reset();
    EXPECT_FALSE(TopSheetState::instance().contentBuilder());
    EXPECT_FALSE(MediaPanelState::instance().contentBuilder());
}

TEST_F(PresentationTabTest, SpaceHeldFollowsTheKeyWithoutBeingConsumed)
{
    PresentationScreenArgs a;
    a.tabId = "space";
    PresentationTab tab(a, env());
    tab.show();
    // The keys go to a widget deep inside the tab, not to the tab itself, so the session has to
    // learn of the key wherever in the tab it arrives.
    QWidget* target = tab.mainArea()->bottomContentBox();
    QTest::keyPress(target, Qt::Key_Space);
    EXPECT_TRUE(tab.session().isSpaceHeld());
    QTest::keyRelease(target, Qt::Key_Space);
    EXPECT_FALSE(tab.session().isSpaceHeld());
}

TEST_F(PresentationTabTest, AnotherNotesDocumentDroppedOnTheColumnIsImportedAfterTheDrop)
{
    QString imported;
    // The hook belongs to a process-wide object and captures a local variable by reference, which
    // is why the last line of the test sets it back to null.
    PresentationPanels::instance().importNotes = [&](PresentationSession&, const QString& payload) {
        imported = payload;
    };
    PresentationScreenArgs a;
    a.tabId = "drop";
    PresentationTab tab(a, env());
    tab.show();
    KeynoteColumn* column = tab.keynoteColumn();

    QMimeData service;
    // The drag carries the path as plain text. A service document (.zps) is refused here, while
    // the .zpn path further down is accepted, so the file ending decides.
    service.setText(root.path() + "/Service.zps");
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &service, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(column, &refused);
    EXPECT_FALSE(refused.isAccepted());

    QMimeData notes;
    notes.setText(root.path() + "/Other.zpn");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &notes, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(column, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(column->isDropHighlighted());
    // The drop reuses the data of the accepted drag. The highlight must go within the drop event
    // itself, while the import has to wait until control is back in the event loop.
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &notes, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(column, &drop);
    EXPECT_FALSE(column->isDropHighlighted());
    EXPECT_TRUE(imported.isEmpty()); // not at once
    EXPECT_TRUE(QTest::qWaitFor([&] { return !imported.isEmpty(); }, 1000));
    EXPECT_EQ(imported, root.path() + "/Other.zpn");
    PresentationPanels::instance().importNotes = nullptr;
}

TEST_F(PresentationTabTest, TheFadeSliderSetsTheCrossFadeInStepsOf100AndAutoLiveFlips)
{
    ProjectorState projector(prefs);
    PresentationSession::Environment e = env();
    e.projector = &projector;
    PresentationScreenArgs a;
    a.tabId = "fade";
    PresentationTab tab(a, e);
    PresentationToolbar* toolbar = tab.mainArea()->toolbar();
    EXPECT_EQ(toolbar->fadeText()->text(), "0.5s"); // the live output's starting cross-fade

    // 740 / 100 is 7.4, which rounds to 7 steps, so the projector gets 700. The slider itself must
    // also move to 700, or the handle and the text would disagree with the live output.
    toolbar->fadeSlider()->setValue(740); // between steps: taken to the nearest 100 ms
    EXPECT_EQ(projector.fadeDurationMs(), 700);
    EXPECT_EQ(toolbar->fadeSlider()->value(), 700);
    EXPECT_EQ(toolbar->fadeText()->text(), "0.7s");
    toolbar->fadeSlider()->setValue(0);
    EXPECT_EQ(projector.fadeDurationMs(), 0);
    EXPECT_EQ(toolbar->fadeText()->text(), "Off");

    // Auto live starts switched on, so the first click turns it off and the second brings it back.
    toolbar->autoLiveButton()->click();
    EXPECT_FALSE(tab.session().autoLive());
    toolbar->autoLiveButton()->click();
    EXPECT_TRUE(tab.session().autoLive());
}

// Whether the widget is fully on screen inside area: shown, and not cut off by any parent between.
bool fullyShown(QWidget* widget, QWidget* area)
{
    if (!widget->isVisible())
        return false;
    // All rectangles are put into area's coordinates so they can be compared directly, which
    // requires widget to be a descendant of area.
    QRect rect(widget->mapTo(area, QPoint(0, 0)), widget->size());
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        const QRect bounds(up->mapTo(area, QPoint(0, 0)), up->size());
        // Tested before the check for area, so area's own bounds count too. In an area 999 wide, a
        // button from x = 980 that is 40 wide would end at 1020 and fail.
        if (!bounds.contains(rect))
            return false;
        if (up == area)
            return true;
    }
    return false;
}

bool menuOffers(QMenu* menu, const QString& name)
{
    // The entries are filled in when the menu is about to show, so the signal is sent by hand to
    // get current entries without opening a popup.
    emit menu->aboutToShow();
    for (QAction* action : menu->actions()) {
        if (action->text().contains(name))
            return true;
    }
    return false;
}

// A control is reachable when it stands fully on screen, or when a menu button that does offers it.
bool reachable(QWidget* bar, QWidget* area, const QString& name)
{
    // The cross-fade is set with a slider, which has no text to match, so it is looked for by
    // type. If it is cut off, the search goes on to the menus.
    if (name == "Fade") {
        for (QSlider* slider : bar->findChildren<QSlider*>()) {
            if (fullyShown(slider, area))
                return true;
        }
    }
    for (QToolButton* button : bar->findChildren<QToolButton*>()) {
        if (button->text().contains(name) && fullyShown(button, area))
            return true;
    }
    for (QToolButton* button : bar->findChildren<QToolButton*>()) {
        // The menu's button must itself be fully shown: an entry behind a button that is cut off
        // cannot be reached either.
        if (button->menu() && fullyShown(button, area) && menuOffers(button->menu(), name))
            return true;
    }
    return false;
}

TEST_F(PresentationTabTest, EveryToolbarControlIsReachableDownToTheSmallestWindow)
{
    ProjectorState projector(prefs);
    PresentationSession::Environment e = env();
    e.projector = &projector;
    PresentationScreenArgs a;
    a.tabId = "toolbar";
    PresentationTab tab(a, e);
    // The tab host's share of the window: all but the expanded sidebar (200) and its divider.
    for (const QSize window : {QSize(1280, 800), QSize(1200, 750), QSize(1920, 1080)}) {
        SCOPED_TRACE(window.width());
        // 1280 x 800 gives a tab of 1079 x 760, 1200 x 750 gives 999 x 710 and 1920 x 1080 gives
        // 1719 x 1040. The same tab first shrinks and then grows, so the toolbar has to adapt in
        // both directions.
        tab.resize(window.width() - 201, window.height() - 40);
        tab.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
        // Lets pending layout work finish, so that the geometry measured next belongs to the new
        // size.
        QCoreApplication::processEvents();
        PresentationMainArea* area = tab.mainArea();
        // The search starts at the toolbar's parent, so controls placed beside the toolbar are
        // found as well.
        QWidget* bar = area->toolbar()->parentWidget();
        for (const QString name : {"Prev", "Next", "Fade", "Auto Live", "Clear Projector", "Visualizer", "Media"})
            EXPECT_TRUE(reachable(bar, area, name)) << name.toStdString();
    }
}

TEST_F(PresentationTabTest, MenuEntriesOfControlsThatDoNotFitActLikeTheControls)
{
    ProjectorState projector(prefs);
    PresentationSession::Environment e = env();
    e.projector = &projector;
    PresentationScreenArgs a;
    a.tabId = "overflow";
    PresentationTab tab(a, e);
    // The size a tab gets in a 1200 x 750 window: 1200 - 201 and 750 - 40.
    tab.resize(999, 710);
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    PresentationToolbar* toolbar = tab.mainArea()->toolbar();
    const QStringList hidden = toolbar->overflowed();
    ASSERT_TRUE(hidden.contains("Prev"));
    ASSERT_TRUE(hidden.contains("Fade"));
    EXPECT_FALSE(hidden.contains("Media")) << "laid out from the right end";

    QMenu* menu = toolbar->overflowMenu();
    // Brings the entries up to date before they are read, just as opening the menu would.
    emit menu->aboutToShow();
    QMenu* fade = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == "Fade")
            fade = action->menu();
    }
    ASSERT_NE(fade, nullptr);
    QStringList steps;
    // A star marks the checked step, so one comparison covers the texts, their order and the
    // current choice: the starting 500 ms shows as "0.5s*".
    for (QAction* step : fade->actions())
        steps << step->text() + (step->isChecked() ? "*" : "");
    EXPECT_EQ(steps,
              QStringList({"Off", "0.1s", "0.2s", "0.3s", "0.4s", "0.5s*", "0.6s", "0.7s", "0.8s", "0.9s", "1.0s"}));
    // The steps start with "Off" at index 0 and rise by 100 ms, so index 8 is "0.8s" and must set
    // 800.
    fade->actions().at(8)->trigger();
    EXPECT_EQ(projector.fadeDurationMs(), 800);

    // Wide enough again, every control is back in the row and the menu button goes.
    tab.resize(1719, 1040);
    QCoreApplication::processEvents();
    EXPECT_TRUE(toolbar->overflowed().isEmpty());
    EXPECT_FALSE(toolbar->overflowButton()->isVisible());
    EXPECT_TRUE(toolbar->control("Prev")->isVisible());
}

TEST_F(PresentationTabTest, TheWheelOverTheToolbarNeverChangesTheCrossFade)
{
    ProjectorState projector(prefs);
    PresentationSession::Environment e = env();
    e.projector = &projector;
    PresentationScreenArgs a;
    a.tabId = "wheel";
    PresentationTab tab(a, e);
    tab.resize(1719, 1040);
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    QSlider* slider = tab.mainArea()->toolbar()->fadeSlider();
    ASSERT_TRUE(slider->isVisible());
    // Remembered rather than written as a number, so the test holds for whatever cross-fade the
    // projector starts with.
    const int before = projector.fadeDurationMs();
    const QPointF at = QPointF(slider->rect().center());
    for (const int delta : {120, 120, 240}) { // each would move the slider one step up
        // The events are sent straight to the slider, as if the pointer rested on its centre; this
        // is the case in which a plain QSlider would change its value.
        QWheelEvent wheel(at, slider->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(slider, &wheel);
    }
    EXPECT_EQ(projector.fadeDurationMs(), before);
    // The slider counts in milliseconds like the projector, so the same number serves for both
    // checks.
    EXPECT_EQ(slider->value(), before);
}

} // namespace

TEST_F(PresentationTabTest, CtrlEnterInTheNoteEditorEndsTheHighlightAndReachesNoShortcut)
{
    const QString path = writeService("Ctrl Enter.zps");
    PresentationTab tab(args(path), env());
    tab.resize(1200, 800);
    // A window shortcut on the same keys would otherwise take them before the editor.
    int shortcutFired = 0;
    // The action counts how often the window's shortcut fires. A zero while the editor has the
    // focus shows that the editor claimed the keys first.
    auto* shortcut = new QAction(&tab);
    shortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    shortcut->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QAction::triggered, &tab, [&] { ++shortcutFired; });
    tab.addAction(shortcut);
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    waitLoaded(tab);
    tab.session().openItem("note_1");
    // A reference into the session's own item: the changes below act on the open note, and the
    // checks at the end read what the editor wrote back to it.
    KeynoteItem& item = *tab.session().currentItem();
    item.slides.push_back(SlideData("n1", "Grace upon grace", ""));
    item.smartNote = "Grace upon grace\nAfter";
    // "Grace upon grace" is 16 characters long, at positions 0 to 15, and its line feed is at 16.
    // An end of 17 therefore makes the highlight include the line feed.
    item.smartNoteHighlights = {SlideHighlight{"n1", 0, 17, 0xFF0D47A1, "x"}.toMap()};
    tab.mainArea()->bottomTabButtons()[1]->click();
    ASSERT_EQ(tab.mainArea()->selectedBottomTab(), "Inscription");
    NoteEditor* editor = nullptr;
    // Waits for the text as well as the widget, since a caret set before the note is loaded into
    // the editor could be lost.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        editor = tab.findChild<NoteEditor*>();
        return editor && editor->isVisible() && editor->toPlainText() == "Grace upon grace\nAfter";
    }));
    // A window shortcut only fires in the active window, so without this the zero count below
    // would prove nothing.
    tab.activateWindow();
    editor->setFocus();
    QTextCursor cursor = editor->textCursor();
    // Position 6 is the start of "upon", inside the highlight, so the key press has a highlight to
    // end.
    cursor.setPosition(6);
    editor->setTextCursor(cursor);

    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(shortcutFired, 0);
    EXPECT_EQ(editor->toPlainText(), "Grace upon grace\nAfter") << "no line feed typed";
    EXPECT_EQ(editor->textCursor().position(), 16) << "the caret goes to the highlight's end, before its line feed";
    ASSERT_EQ(item.smartNoteHighlights.size(), 1u);
    // The end moves from 17 to 16: the highlight keeps its whole line but gives up the line feed,
    // and no second highlight is created.
    EXPECT_EQ(SlideHighlight::fromMap(item.smartNoteHighlights[0])->end, 16);

    // Outside the editor the shortcut works as usual.
    editor->clearFocus();
    tab.setFocus();
    // This also proves that the shortcut was working all along, so the earlier zero was the
    // editor's doing.
    QTest::keyClick(&tab, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(shortcutFired, 1);
}
