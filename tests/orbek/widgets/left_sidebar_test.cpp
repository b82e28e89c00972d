/*
 * Drives the left sidebar as a user would, with clicks, keys, menus and drops, over a documents
 * root holding real files. Each test builds a Sidebar fixture, which writes the files, creates the
 * widget in a window and waits until the tree has loaded. Results are then read from the tree's
 * rows, from the tabs and selection in the UI state, and from the disk. Storage loads
 * asynchronously, so a test that adds files and needs their rows refreshes storage and waits with
 * waitForTree() before looking them up.
 */
#include "orbek/widgets/sidebar/left_sidebar.h"

#include "orbek/services/presentation/keynote_panel_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/workspace_navigator.h"
#include "orbek/widgets/shell/file_dialogs.h"
#include "orbek/widgets/shell/toast.h"
#include "orbek/widgets/shell_test_services.h"
#include "orbek/widgets/sidebar/sidebar_tree_model.h"
#include "orbek/widgets/sidebar/sidebar_tree_view.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

// A sidebar over a documents root with a few services, in a window of its own.
struct Sidebar
{
    // Member order is a rule here: the navigator is built from these services, and the window
    // comes after both. Destruction runs in reverse, so the window takes the sidebar, its child,
    // down while the services it refers to still exist.
    test::ShellTestServices s;
    WorkspaceNavigator navigator{s.storage, s.ui};
    QWidget window;
    LeftSidebar* sidebar = nullptr;
    // Raised by the callback handed to the sidebar, so a test can tell that a collapse was asked
    // for without a surrounding shell.
    int collapses = 0;

    explicit Sidebar(bool withDocuments = true)
    {
        if (withDocuments) {
            // The date and the two empty items feed the row's subtitle, "Mar 10 • 2 items"; the
            // items need no content to be counted.
            s.addDoc("Sunday.zps", R"json({"title":"Sunday","scheduledDate":"2024-03-10","items":[{},{}]})json");
            s.addDoc("Easter/Good Friday.zps");
            s.addDoc("Easter/Sermon.zpn");
            s.addDoc("Youth/Camp/Night.zps");
            s.addDoc("images/bg.png", "png");
        } else {
            QDir().mkpath(s.root);
        }
        window.resize(240, 700);
        sidebar = new LeftSidebar(
            navigator, s.storage, s.ui, *s.cloud, [this] { ++collapses; }, &window);
        sidebar->resize(200, 700);
        window.show();
        window.activateWindow();
        // Keyboard focus goes to the active window, and several tests type into the sidebar, so
        // the fixture waits for activation first.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // Two conditions, because storage being idle does not by itself show that the sidebar has
        // left its loading state.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !s.storage.isLoading() && sidebar->areaState() != "loading"; }, 5000));
    }

    SidebarTreeView* tree() const { return sidebar->tree(); }
    // One string for each row with a node: two spaces per ancestor, "+" if expanded, then the
    // display name. "  +Camp" is thus an open folder one level down. The iterator also visits rows
    // under closed folders, so a fully collapsed tree still lists everything.
    QStringList rows() const
    {
        QStringList names;
        for (QTreeWidgetItemIterator it(tree()); *it; ++it) {
            if (const FileSystemNode* node = tree()->nodeAt(*it)) {
                QString depth;
                for (QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent())
                    depth += "  ";
                names << depth + ((*it)->isExpanded() ? "+" : "") + node->displayName();
            }
        }
        return names;
    }
    // Hands out a copy, so a caller does not hold a pointer into the tree. The lookup is
    // dereferenced unchecked: the path must have a row by now, so wait for newly added files
    // first.
    FileSystemNode node(const QString& relative) const { return *tree()->nodeAt(tree()->itemForPath(s.doc(relative))); }
    // Deletes the menu once the texts are copied, so each call needs a freshly built one.
    QStringList menuTexts(QMenu* menu) const
    {
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? "-" : action->text());
        delete menu;
        return texts;
    }
    // Runs the entry with exactly this text, then deletes the menu. A text that matches nothing is
    // passed over silently and shows up only in the test's later checks.
    void trigger(QMenu* menu, const QString& text)
    {
        for (QAction* action : menu->actions()) {
            if (action->text() == text)
                action->trigger();
        }
        delete menu;
    }
    // The condition is not evaluated while storage is loading, so it may look up rows without
    // meeting a half-finished load.
    bool waitForTree(const std::function<bool()>& condition)
    {
        return QTest::qWaitFor([&] { return !s.storage.isLoading() && condition(); }, 5000);
    }
    // Drags a path over the tree's viewport to a point and drops it there.
    void drop(const QString& path, const QPoint& at)
    {
        QMimeData mime;
        mime.setText(path);
        // The order enter, move, drop is required: Qt passes moves and drops on to the widget that
        // accepted the enter, so a drop sent alone would reach nobody.
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree()->viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree()->viewport(), &move);
        QDropEvent dropped(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree()->viewport(), &dropped);
    }
    // The rectangle is in viewport coordinates, the same as the events sent to the viewport. A row
    // inside a collapsed folder has no valid rectangle, so its ancestors must be expanded first.
    QRect rowRect(const QString& relative) const
    {
        return tree()->visualItemRect(tree()->itemForPath(s.doc(relative)));
    }
};

} // namespace

TEST(LeftSidebar, ShowsTheDocumentTreeWithoutWorkFolders)
{
    Sidebar b;
    EXPECT_EQ(b.sidebar->areaState(), "tree");
    // The images folder exists on disk but has no row. Folders come before files, and document
    // names are shown without their extension.
    EXPECT_EQ(b.rows(), (QStringList{"Easter", "  Good Friday", "  Sermon", "Youth", "  Camp", "    Night", "Sunday"}));
    EXPECT_EQ(SidebarTreeModel::subtitle(b.node("Sunday.zps")), QStringLiteral("Mar 10 \u2022 2 items"));
    EXPECT_EQ(b.sidebar->accountText(), "Not signed in");
}

TEST(LeftSidebar, AnEmptyRootShowsTheHintWithItsMenu)
{
    Sidebar b(false);
    EXPECT_EQ(b.sidebar->areaState(), "empty");
    EXPECT_EQ(b.sidebar->findChild<QLabel*>("sidebarEmptyHint")->text(),
              QStringLiteral("Empty \u2014 right-click to add"));
    // The argument decides whether the menu ends with a separator and "Refresh"; the other entries
    // are the same either way.
    EXPECT_EQ(b.menuTexts(b.sidebar->stripMenu(false)),
              (QStringList{"New Service", "New Notes", "-", "New Folder", "-", "Open Service"}));
    EXPECT_EQ(b.menuTexts(b.sidebar->stripMenu(true)),
              (QStringList{"New Service", "New Notes", "-", "New Folder", "-", "Open Service", "-", "Refresh"}));
}

TEST(LeftSidebar, SearchOpensTheFoldersOfMatchesAndClearingClosesThem)
{
    Sidebar b;
    // Capitals and a trailing space still find Night, so the search ignores case and outer blanks.
    // Youth and Camp stay as the open path to the match.
    QTest::keyClicks(b.sidebar->searchField(), "NIGHT ");
    EXPECT_EQ(b.rows(), (QStringList{"+Youth", "  +Camp", "    Night"}));
    // These keys are added to the text already there, making "NIGHT zz", which matches no
    // document.
    QTest::keyClicks(b.sidebar->searchField(), "zz");
    EXPECT_EQ(b.sidebar->areaState(), "empty");
    b.sidebar->searchField()->clear();
    EXPECT_EQ(b.rows().first(), "Easter");
    // Seven is the full tree again: Easter with two documents, Youth with Camp and Night, and
    // Sunday.
    EXPECT_EQ(b.rows().size(), 7);
}

TEST(LeftSidebar, RowMenusByKind)
{
    Sidebar b;
    b.s.addDoc("Theme.zpc");
    // The file was added after the fixture's first load, so storage has to read the root again
    // before node() can find its row.
    b.s.storage.refresh();
    ASSERT_TRUE(b.waitForTree([&] { return b.tree()->itemForPath(b.s.doc("Theme.zpc")) != nullptr; }));
    // One path for each kind of row: a service can be opened in the editor and saved elsewhere,
    // notes can only be saved elsewhere, a folder can take a new folder, and a .zpc file offers
    // just the last two entries.
    const std::pair<const char*, QStringList> cases[] = {
        {"Sunday.zps", {"Open in Editor", "Save As...", "-", "Rename", "Delete"}},
        {"Easter/Sermon.zpn", {"Save As...", "-", "Rename", "Delete"}},
        {"Easter", {"New Folder", "-", "Rename", "Delete"}},
        {"Theme.zpc", {"Rename", "Delete"}},
    };
    for (const auto& [path, entries] : cases)
        EXPECT_EQ(b.menuTexts(b.sidebar->rowMenu(b.node(path))), entries) << path;
}

TEST(LeftSidebar, ClickingADocumentOpensItsTabAndMakesItTheSelection)
{
    Sidebar b;
    QTreeWidgetItem* item = b.tree()->itemForPath(b.s.doc("Sunday.zps"));
    QTest::mouseClick(b.tree()->viewport(), Qt::LeftButton, {}, b.tree()->visualItemRect(item).center());
    ASSERT_TRUE(b.s.ui.focusedTab());
    EXPECT_EQ(b.s.ui.focusedTab()->id, TabData::presentId(b.s.doc("Sunday.zps")));
    EXPECT_EQ(b.s.ui.selectedServicePath(), b.s.doc("Sunday.zps"));

    QTest::mouseClick(b.tree()->viewport(), Qt::LeftButton, {}, b.rowRect("Easter").center());
    EXPECT_FALSE(b.s.ui.selectedServicePath()) << "a folder clears the selection";
    // One tab is there from the start and the other belongs to Sunday. Clicking the folder drops
    // the selection but closes no tab.
    EXPECT_EQ(b.s.ui.tabs().size(), 2);

    QTest::mouseClick(b.sidebar->findChild<QPushButton*>("sidebarSongsLibrary"), Qt::LeftButton);
    EXPECT_EQ(b.s.ui.focusedTab()->id, "create_song");
}

TEST(LeftSidebar, RenamingInPlaceKeepsTheExtensionAndMovesTheTab)
{
    Sidebar b;
    // The tab is opened first so that there is one to follow the rename.
    b.navigator.openNode(b.node("Sunday.zps"));
    b.trigger(b.sidebar->rowMenu(b.node("Sunday.zps")), "Rename");
    QLineEdit* field = b.tree()->renameField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "Sunday.zps");
    EXPECT_EQ(field->selectedText(), "Sunday.zps");
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 2000));

    // The selected "Sunday.zps" is replaced whole, extension included, yet the file ends up as
    // "Easter Sunday.zps": the missing extension is put back.
    QTest::keyClicks(field, "Easter Sunday");
    QTest::keyClick(field, Qt::Key_Return);
    // Checked without waiting: the tab already carries the new path when the key press returns,
    // while the tree row may take longer.
    EXPECT_EQ(b.s.ui.focusedTab()->id, TabData::presentId(b.s.doc("Easter Sunday.zps")));
    ASSERT_TRUE(b.waitForTree([&] { return b.tree()->itemForPath(b.s.doc("Easter Sunday.zps")) != nullptr; }));
    EXPECT_FALSE(QFileInfo::exists(b.s.doc("Sunday.zps")));
}

TEST(LeftSidebar, ARefusedRenameIsReportedAndChangesNothing)
{
    Sidebar b;
    b.s.addDoc("Easter.zps");
    QSignalSpy failures(&b.navigator, &WorkspaceNavigator::failed);
    b.sidebar->startRename(b.node("Sunday.zps"));
    // "Easter" gets its .zps back and so collides with the Easter.zps added above; the folder
    // named Easter is not the obstacle.
    QTest::keyClicks(b.tree()->renameField(), "Easter");
    QTest::keyClick(b.tree()->renameField(), Qt::Key_Enter);
    // Read straight after the key press, so the refusal has to be reported during that call and
    // not after a later load.
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures.at(0).at(0).toString(), "Rename failed");
    EXPECT_TRUE(QFileInfo::exists(b.s.doc("Sunday.zps")));
    EXPECT_TRUE(QFileInfo::exists(b.s.doc("Easter.zps")));
}

TEST(LeftSidebar, CtrlNCreatesAServiceAndOffersItsName)
{
    Sidebar b;
    b.sidebar->setFocus();
    QTest::keyClick(b.sidebar, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(b.sidebar, Qt::Key_N, Qt::ControlModifier); // held down: still one document
    // The field can appear only after the file has been written and its row exists, which makes
    // this wait cover the whole creation.
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.tree()->renameField() != nullptr; }, 5000));
    EXPECT_TRUE(QFileInfo::exists(b.s.doc("New Service.zps")));
    EXPECT_FALSE(QFileInfo::exists(b.s.doc("New Service (1).zps")));
    auto* toast = b.window.findChild<Toast*>();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->title(), "New service created");
    EXPECT_EQ(toast->subtitle(), "Local");
    QLineEdit* field = b.tree()->renameField();
    // A new document offers its name without the extension, unlike "Rename" in the row menu, which
    // shows "Sunday.zps".
    EXPECT_EQ(field->text(), "New Service");
    EXPECT_EQ(field->selectedText(), "New Service");
    EXPECT_EQ(b.s.ui.tabs().size(), 1) << "a new document is not opened";

    QTest::keyClicks(field, "Harvest");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(b.waitForTree([&] { return QFileInfo::exists(b.s.doc("Harvest.zps")); }));
}

TEST(LeftSidebar, F2RenamesTheSelectedServiceOnly)
{
    Sidebar b;
    b.sidebar->setFocus();
    // Nothing is selected yet, so there is no row to rename. The second case has a selection, but
    // its path lies outside the documents root and has no row either.
    QTest::keyClick(b.sidebar, Qt::Key_F2);
    EXPECT_FALSE(b.tree()->renamingPath());
    b.s.ui.selectService("/elsewhere/Guest.zps", "Guest");
    QTest::keyClick(b.sidebar, Qt::Key_F2);
    EXPECT_FALSE(b.tree()->renamingPath());
    // Night sits two folders down in a collapsed tree, so the rename has to open Youth and Camp
    // for its field to be seen.
    b.s.ui.selectService(b.s.doc("Youth/Camp/Night.zps"), "Night");
    QTest::keyClick(b.tree(), Qt::Key_F2); // from inside the tree too
    EXPECT_EQ(b.tree()->renamingPath(), b.s.doc("Youth/Camp/Night.zps"));
    EXPECT_TRUE(b.tree()->itemForPath(b.s.doc("Youth"))->isExpanded()) << "the row being renamed is shown";
}

TEST(LeftSidebar, NewFolderInAFolderIsNamedAndOfferedForRenaming)
{
    Sidebar b;
    // Takes the plain name in advance, which forces the numbered one: the new folder becomes "New
    // Folder (1)".
    QDir().mkpath(b.s.doc("Easter/New Folder"));
    b.trigger(b.sidebar->rowMenu(b.node("Easter")), "New Folder");
    const QString created = b.s.doc("Easter/New Folder (1)");
    ASSERT_TRUE(b.waitForTree([&] { return b.tree()->renameField() != nullptr; }));
    EXPECT_TRUE(QFileInfo(created).isDir());
    EXPECT_EQ(b.tree()->renamingPath(), created);
    EXPECT_EQ(b.tree()->renameField()->text(), "New Folder (1)");
}

TEST(LeftSidebar, DeleteAsksFirstThenClosesTheTabAndDeletes)
{
    Sidebar b;
    b.navigator.openNode(b.node("Sunday.zps"));
    b.trigger(b.sidebar->rowMenu(b.node("Sunday.zps")), "Delete");
    QMessageBox* box = nullptr;
    // The assignment inside the condition is intended: the wait ends once a dialog is found, and
    // box then points to it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = b.window.findChild<QMessageBox*>("sidebarDeleteDialog")); }, 2000));
    EXPECT_EQ(box->windowTitle(), "Delete");
    EXPECT_EQ(box->text(), "Are you sure you want to delete \"Sunday.zps\"?");
    box->findChild<QPushButton*>("sidebarDeleteConfirm")->click();
    // The tab is gone as soon as the deletion is confirmed, leaving the starting one; the file
    // itself may disappear later, hence the wait below.
    EXPECT_EQ(b.s.ui.tabs().size(), 1);
    EXPECT_TRUE(b.waitForTree([&] { return !QFileInfo::exists(b.s.doc("Sunday.zps")); }));
}

TEST(LeftSidebar, DropsMoveIntoFoldersReorderSiblingsOrMoveToTheRoot)
{
    Sidebar b;
    b.s.addDoc("Advent.zps");
    b.s.storage.refresh();
    ASSERT_TRUE(b.waitForTree([&] { return b.tree()->itemForPath(b.s.doc("Advent.zps")) != nullptr; }));

    // Onto a sibling's lower half: after it, in memory only.
    const QRect sunday = b.rowRect("Sunday.zps");
    // Two pixels above the bottom edge falls in the lower half of the row, which means "after
    // Sunday". The row's centre is used further down, where the drop is meant for the row itself.
    b.drop(b.s.doc("Advent.zps"), QPoint(sunday.center().x(), sunday.bottom() - 2));
    QStringList top;
    for (const FileSystemNode& n : b.s.storage.nodes())
        top << n.name;
    // This list comes from storage, not from the tree, so it includes the images folder that has
    // no row. Advent now follows Sunday, against the alphabetical order.
    EXPECT_EQ(top, (QStringList{"Easter", "images", "Youth", "Sunday.zps", "Advent.zps"}));
    EXPECT_TRUE(QFileInfo::exists(b.s.doc("Advent.zps")));

    // Onto a folder: moved into it.
    b.drop(b.s.doc("Advent.zps"), b.rowRect("Easter").center());
    ASSERT_TRUE(b.waitForTree([&] { return QFileInfo::exists(b.s.doc("Easter/Advent.zps")); }));

    // A file of one folder onto a file of another: to the root.
    b.tree()->expandAll();
    b.drop(b.s.doc("Easter/Advent.zps"), b.rowRect("Youth/Camp/Night.zps").center());
    ASSERT_TRUE(b.waitForTree([&] { return QFileInfo::exists(b.s.doc("Advent.zps")); }));

    // Other drags (a keynote's cloud note, say) are not paths of the tree: nothing happens.
    b.drop("cloudnote:svc_1:Sermon", b.rowRect("Easter").center());
    // Nothing signals that a drop was ignored, so the test gives a mistaken move some time to show
    // itself before checking that no message appeared.
    QTest::qWait(100);
    EXPECT_EQ(b.window.findChild<Toast*>(), nullptr);
}

TEST(LeftSidebar, SaveAsCopiesTheDocumentAndOpenServiceOpensATab)
{
    Sidebar b;
    QTemporaryDir out;
    FileDialogs& dialogs = FileDialogs::instance();
    // The dialogs object is shared by the whole process. Its functions are put back at the end
    // because the replacements capture locals of this test, which later tests would otherwise
    // reach after they are gone.
    const auto previousSave = dialogs.saveFile;
    const auto previousOpen = dialogs.openFile;
    QString title;
    dialogs.saveFile = [&](QWidget*, const QString& t, const QString&, const QString& proposed) {
        title = t + " " + proposed;
        // The chosen name has no extension on purpose: the copy must arrive as Copy.zpn, with the
        // extension taken from the source.
        return QDir(out.path()).filePath("Copy");
    };
    dialogs.openFile = [&](QWidget*, const QString& t, const QString& filter) {
        title = t + " " + filter;
        return QString("/elsewhere/Visit.zps");
    };
    b.trigger(b.sidebar->rowMenu(b.node("Easter/Sermon.zpn")), "Save As...");
    EXPECT_EQ(title, "Save Notes As Sermon.zpn");
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(QDir(out.path()).filePath("Copy.zpn")); }, 5000));
    b.trigger(b.sidebar->stripMenu(true), "Open Service");
    EXPECT_EQ(title, "Open Service File Service (*.zps)");
    EXPECT_EQ(b.s.ui.focusedTab()->id, "present_/elsewhere/Visit.zps");
    dialogs.saveFile = previousSave;
    dialogs.openFile = previousOpen;
}

TEST(LeftSidebar, AServiceRowCountsTheItemsItsTabAddsOnceTheyAreSaved)
{
    Sidebar bar(false);
    QFuture<QString> created = bar.s.storage.createService(bar.s.root);
    // Polling with qWaitFor keeps the event loop running while the service is created, where a
    // blocking wait on the future would not.
    ASSERT_TRUE(QTest::qWaitFor([&] { return created.isFinished(); }, 5000));
    const QString path = created.result();
    ASSERT_TRUE(bar.waitForTree([&] { return bar.tree()->itemForPath(path) != nullptr; }));
    // Looks the row up on each call, since a refresh may replace the tree's items. The leading
    // space in the expected " 0 items" keeps a count such as 10 from matching.
    const auto shown = [&] { return SidebarTreeModel::subtitle(*bar.tree()->nodeAt(bar.tree()->itemForPath(path))); };
    EXPECT_TRUE(shown().endsWith(" 0 items")) << shown().toStdString();

    PresentationSession::Environment env;
    env.uiState = &bar.s.ui;
    env.prefs = &bar.s.prefs;
    env.autoSaveDelayMs = 20;
    // This hook links the two halves: through it the session asks storage to read the documents
    // again, so that the sidebar can show the saved count.
    env.refreshDocumentTree = [&] { bar.s.storage.refresh(); };
    PresentationSession session(PresentationSource{path, std::nullopt, false}, env);
    session.init();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.loadState() == PresentationSession::LoadState::loaded; }));
    for (int i = 0; i < 5; ++i)
        session.controller<KeynotePanelController>().addNote();
    // Asks for the save directly after the five notes are added, so the count can reach the row
    // from the file.
    session.triggerAutoSave();
    // Five items in its folders: the row says so, not the number of folders.
    EXPECT_TRUE(bar.waitForTree([&] { return shown().endsWith(" 5 items"); })) << shown().toStdString();
}

TEST(LeftSidebar, TheAccountRowFollowsTheSignIn)
{
    Sidebar b;
    // Puts a signed-in user in place without going through a sign-in; the account row has to
    // follow the change by itself.
    b.s.cloud->setSessionForTest(CloudUser{"u1", "ann@example.org", "Ann Lee", std::nullopt});
    EXPECT_EQ(b.sidebar->accountText(), "Ann Lee\nann@example.org");
    auto* toggle = b.sidebar->findChild<QToolButton*>("sidebarCollapse");
    toggle->click();
    // The button only reports the wish to collapse through the callback given to the constructor,
    // and one click must reach it once.
    EXPECT_EQ(b.collapses, 1);
}
