/*
 * Checks how WorkspaceNavigator renames, moves, deletes, exports, creates and opens documents,
 * using real files in a temporary directory. The two rules tests call its static functions on
 * plain paths; the later tests build a Workspace, in which one navigator acts on a
 * LocalStorageState (the disk tree) and a UiState (tabs and selection). A test calls the
 * navigator, then compares three things: the tabs, the files on disk and the failed signals caught
 * by a spy. Some effects must show as soon as a call returns, while others arrive through the
 * event loop. So a check made without a wait is itself part of the expected behaviour.
 */
#include "orbek/services/workspace_navigator.h"

#include "orbek/services/local_storage_state.h"
#include "orbek/services/ui_state.h"
#include "support/full_folder.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

// Runs the event loop while it waits, so work that reports back to this thread can complete;
// blocking on the future here could stall it. Returns false on timeout, which lets the caller fail
// the test instead of hanging.
template <typename T> bool finishes(const QFuture<T>& future, int ms = 5000)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, ms);
}

// A documents root with a few entries, its tree loaded, and the tab state beside it.
struct Workspace
{
    // Declaration order matters from here to the spy: root is built from dir, storage from root,
    // and navigator from storage and ui. Destruction runs in reverse, so the navigator goes before
    // the two objects it was given, and the directory is removed last.
    QTemporaryDir dir;
    QString root = QDir(dir.path()).filePath("Zephane");
    LocalStorageState storage{root};
    UiState ui;
    WorkspaceNavigator navigator{storage, ui};
    QSignalSpy failures{&navigator, &WorkspaceNavigator::failed};

    Workspace()
    {
        add("Sunday.zps", "{}");
        add("Youth/Friday.zps", "{}");
        add("Youth/Notes.zpn", "{}");
        add("Archive/.keep", "");
        // The files are written before init() so that the first load finds them. EXPECT is used
        // because the ASSERT macros return from the function, which a constructor does not allow.
        EXPECT_TRUE(finishes(storage.init()));
    }
    // The tree's own work must not be cut off in the middle.
    ~Workspace() { settle(); }
    void settle()
    {
        // Being idle once is not enough, since a queued event can start new work. Each of the
        // three rounds waits for idle and then runs the loop for another 30 ms, giving such work a
        // chance to appear before the next round looks again.
        auto idle = [this] { return !storage.isLoading() && navigator.pendingDeletions().isEmpty(); };
        for (int round = 0; round < 3; ++round) {
            (void)QTest::qWaitFor(idle, 5000); // still busy after 5 s: the test's own checks say so
            QTest::qWait(30);
        }
    }

    QString path(const QString& relative) const { return QDir(root).filePath(relative); }
    void add(const QString& relative, const QByteArray& bytes) { test::writeFile(path(relative), bytes); }
    // Puts the tab straight into the UiState without going through the navigator, so a test starts
    // from an open document whatever openNode() does. "Youth/Friday.zps" gets the title "Friday"
    // and the full path as its data path.
    void openTab(const QString& relative)
    {
        const QString p = path(relative);
        ui.addTab({TabData::presentId(p), QFileInfo(p).completeBaseName(), TabType::presentation, p});
    }
    QStringList tabIds() const
    {
        QStringList ids;
        for (const TabData& tab : ui.tabs())
            ids << tab.id;
        return ids;
    }
    // Gives nullptr when no tab has the id, so the tests also use it as a presence check. They
    // look the tab up again after each change instead of keeping the pointer.
    const TabData* tab(const QString& id) const
    {
        for (const TabData& t : ui.tabs()) {
            if (t.id == id)
                return &t;
        }
        return nullptr;
    }
    bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 5000); }
};

} // namespace

TEST(WorkspaceNavigatorRules, RenamingKeepsADocumentsExtension)
{
    struct Case
    {
        const char* path;
        bool folder;
        const char* typed;
        // No value means there is nothing to rename: the typed name is blank, or it yields the
        // name the file already has.
        std::optional<WorkspaceNavigator::RenamePlan> plan;
    };
    using Plan = WorkspaceNavigator::RenamePlan;
    // A plan holds the new file name, the new path and the tab title. A typed name that already
    // ends in a fitting document extension is kept, in any letter case; otherwise the extension is
    // added. So "Notes.zpn" typed for a .zps file becomes "Notes.zpn.zps", while "New" typed for
    // Old.zp_service becomes "New.zps", the short form. Folders and other file types take the
    // typed name as it is, so readme.txt renamed to "notes" loses its ".txt".
    const Case cases[] = {
        {"/r/Sunday.zps", false, "Easter", Plan{"Easter.zps", "/r/Easter.zps", "Easter"}},
        {"/r/Sunday.zps", false, "  Easter.zps ", Plan{"Easter.zps", "/r/Easter.zps", "Easter"}},
        {"/r/Sunday.zps", false, "Easter.ZPS", Plan{"Easter.ZPS", "/r/Easter.ZPS", "Easter"}},
        {"/r/Sunday.zps", false, "Notes.zpn", Plan{"Notes.zpn.zps", "/r/Notes.zpn.zps", "Notes.zpn"}},
        {"/r/Old.zp_service", false, "New", Plan{"New.zps", "/r/New.zps", "New"}},
        {"/r/Old.zp_service", false, "New.zp_service", Plan{"New.zp_service", "/r/New.zp_service", "New"}},
        {"/r/Sermon.zpn", false, "Advent", Plan{"Advent.zpn", "/r/Advent.zpn", "Advent"}},
        {"/r/Sermon.zp_notes", false, "Advent.zpn", Plan{"Advent.zpn", "/r/Advent.zpn", "Advent"}},
        {"/r/Youth", true, "Youth 2024", Plan{"Youth 2024", "/r/Youth 2024", "Youth 2024"}},
        {"/r/Easter.zps", true, "Lent", Plan{"Lent", "/r/Lent", "Lent"}}, // a folder gets no extension
        {"/r/readme.txt", false, "notes", Plan{"notes", "/r/notes", "notes"}},
        {"/r/Theme.zpc", false, "Dark", Plan{"Dark", "/r/Dark", "Dark"}},
        {"/r/Sunday.zps", false, "   ", std::nullopt},
        {"/r/Sunday.zps", false, "Sunday", std::nullopt}, // the same name once the extension is back
    };
    for (const Case& c : cases)
        EXPECT_EQ(WorkspaceNavigator::planRename(c.path, c.folder, c.typed), c.plan) << c.path << " <- " << c.typed;
}

TEST(WorkspaceNavigatorRules, NewFolderNamesAndSaveAsTargets)
{
    QTemporaryDir dir;
    EXPECT_EQ(WorkspaceNavigator::newFolderName(dir.path()), "New Folder");
    test::writeFile(QDir(dir.path()).filePath("New Folder"), "a file, not a folder");
    EXPECT_EQ(WorkspaceNavigator::newFolderName(dir.path()), "New Folder") << "only folders count";
    // The plain file has to go first, because mkpath() cannot create a folder where a file of that
    // name exists.
    QFile::remove(QDir(dir.path()).filePath("New Folder"));
    QDir(dir.path()).mkpath("New Folder");
    QDir(dir.path()).mkpath("New Folder (1)");
    // "New Folder" and "New Folder (1)" are both taken, so the count moves on to 2.
    EXPECT_EQ(WorkspaceNavigator::newFolderName(dir.path()), "New Folder (2)");

    // An export keeps the source's own extension and adds it unless the chosen name already ends
    // in it, ignoring case. This is stricter than a rename: for a .zp_service source, "b.zps" does
    // not count as a match and becomes "b.zps.zp_service".
    EXPECT_EQ(WorkspaceNavigator::exportTarget("/r/a.zps", "/x/b"), "/x/b.zps");
    EXPECT_EQ(WorkspaceNavigator::exportTarget("/r/a.zps", "/x/b.ZPS"), "/x/b.ZPS");
    EXPECT_EQ(WorkspaceNavigator::exportTarget("/r/a.zp_service", "/x/b.zps"), "/x/b.zps.zp_service");
    EXPECT_EQ(WorkspaceNavigator::exportTarget("/r/n.zpn", "/x/copy.zpn"), "/x/copy.zpn");
}

TEST(WorkspaceNavigator, RenamingAnOpenDocumentMovesItsTabFirst)
{
    Workspace w;
    w.openTab("Sunday.zps");
    w.ui.selectService(w.path("Sunday.zps"), "Sunday");
    // True means the rename was accepted, not that the disk has changed. The event loop does not
    // run before the checks below, so the tab and the selection must have moved within this call.
    ASSERT_TRUE(w.navigator.rename(w.path("Sunday.zps"), false, "Easter"));

    // Synchronously: the tab and the selection already name the new file, in the same place.
    const QString easter = w.path("Easter.zps");
    ASSERT_TRUE(w.tab(TabData::presentId(easter)));
    EXPECT_EQ(w.tab(TabData::presentId(easter))->title, "Easter");
    EXPECT_EQ(w.ui.focusedTab()->id, TabData::presentId(easter));
    EXPECT_EQ(w.ui.selectedServicePath(), easter);

    // The file can appear before the tree has finished reloading, so both are waited for.
    EXPECT_TRUE(w.waitFor([&] { return QFileInfo::exists(easter) && !w.storage.isLoading(); }));
    EXPECT_FALSE(QFileInfo::exists(w.path("Sunday.zps")));
    EXPECT_EQ(w.failures.count(), 0);
}

TEST(WorkspaceNavigator, ARenameOntoATakenNameIsRefusedAndNothingMoves)
{
    Workspace w;
    w.add("Easter.zps", "easter");
    w.openTab("Sunday.zps");
    // This refusal is immediate: the call returns false and the signal is already counted, with no
    // wait in between.
    EXPECT_FALSE(w.navigator.rename(w.path("Sunday.zps"), false, "Easter"));
    EXPECT_TRUE(w.tab(TabData::presentId(w.path("Sunday.zps"))));
    ASSERT_EQ(w.failures.count(), 1);
    // The first argument of failed is the heading and the second is the explanation.
    EXPECT_EQ(w.failures.at(0).at(0).toString(), "Rename failed");
    EXPECT_TRUE(w.failures.at(0).at(1).toString().contains("already exists"));
    EXPECT_EQ(test::readFile(w.path("Easter.zps")), "easter");

    // A name with a slash would point into another folder, so it is refused and reported as well.
    EXPECT_FALSE(w.navigator.rename(w.path("Sunday.zps"), false, "a/b"));
    EXPECT_EQ(w.failures.count(), 2);
}

TEST(WorkspaceNavigator, ARenameThatFailsOnDiskPutsTheTabBack)
{
    Workspace w;
    w.openTab("Sunday.zps");
    QFile::remove(w.path("Sunday.zps")); // gone behind the tree's back
    // The target name is free, so the rename is accepted and the tab moves ahead. The missing
    // source only shows up in the disk step, which must then undo the tab change.
    ASSERT_TRUE(w.navigator.rename(w.path("Sunday.zps"), false, "Easter"));
    ASSERT_TRUE(w.waitFor([&] { return w.failures.count() == 1; }));
    EXPECT_TRUE(w.tab(TabData::presentId(w.path("Sunday.zps"))));
    EXPECT_FALSE(w.tab(TabData::presentId(w.path("Easter.zps"))));
}

TEST(WorkspaceNavigator, RenamingOrMovingAFolderRepointsTheTabsOfItsDocuments)
{
    Workspace w;
    w.openTab("Youth/Friday.zps");
    // Notes tabs build their ids with notesId(), so this covers a second kind of id under the same
    // folder.
    w.ui.addTab(
        {TabData::notesId(w.path("Youth/Notes.zpn")), "Notes", TabType::notesPresentation, w.path("Youth/Notes.zpn")});
    ASSERT_TRUE(w.navigator.rename(w.path("Youth"), true, "Teens"));
    const QString friday = w.path("Teens/Friday.zps");
    ASSERT_TRUE(w.tab(TabData::presentId(friday)));
    EXPECT_EQ(w.tab(TabData::presentId(friday))->title, "Friday");
    EXPECT_EQ(w.tab(TabData::presentId(friday))->dataPath, friday);
    EXPECT_TRUE(w.tab(TabData::notesId(w.path("Teens/Notes.zpn"))));
    // The move below starts from the renamed folder, so that folder must exist on disk and the
    // tree must be at rest first.
    ASSERT_TRUE(w.waitFor([&] { return QFileInfo::exists(friday) && !w.storage.isLoading(); }));

    w.navigator.move(w.path("Teens"), w.path("Archive"));
    const QString archived = w.path("Archive/Teens/Friday.zps");
    // Unlike a rename, a move is not expected to change the tab at once. When the tab does name
    // the new path, the file must already be there, as the next check shows.
    ASSERT_TRUE(w.waitFor([&] { return w.tab(TabData::presentId(archived)) != nullptr; }));
    EXPECT_TRUE(QFileInfo::exists(archived));
    EXPECT_EQ(w.failures.count(), 0);
}

TEST(WorkspaceNavigator, MovingADocumentRepointsItsTab)
{
    Workspace w;
    w.openTab("Sunday.zps");
    w.navigator.move(w.path("Sunday.zps"), w.path("Archive"));
    const QString moved = w.path("Archive/Sunday.zps");
    ASSERT_TRUE(w.waitFor([&] { return w.tab(TabData::presentId(moved)) != nullptr; }));
    EXPECT_EQ(w.tab(TabData::presentId(moved))->title, "Sunday");

    // A folder dropped into its own sub-folder is refused and reported.
    w.add("Youth/Inner/.keep", "");
    w.navigator.move(w.path("Youth"), w.path("Youth/Inner"));
    ASSERT_TRUE(w.waitFor([&] { return w.failures.count() == 1; }));
    EXPECT_EQ(w.failures.at(0).at(0).toString(), "Move failed");
    EXPECT_TRUE(QFileInfo::exists(w.path("Youth/Friday.zps")));
}

TEST(WorkspaceNavigator, DeletingWaitsForRunningSavesThenClosesTabsAndDeletes)
{
    Workspace w;
    const QString sunday = w.path("Sunday.zps");
    w.openTab("Sunday.zps");
    const QString key = TabData::presentId(sunday);
    // Stands in for a save in progress; it lasts until markTabDone() is called with the same key.
    w.ui.markTabSaving(key);

    w.navigator.remove(sunday);
    // There is no event to wait for when nothing should happen, so the loop runs for a fixed time
    // to give a premature deletion the chance to show.
    QTest::qWait(200);
    EXPECT_TRUE(w.tab(key)) << "a saving tab stays open";
    EXPECT_TRUE(QFileInfo::exists(sunday)) << "nothing is deleted under a running save";
    EXPECT_TRUE(w.navigator.pendingDeletions().contains(sunday));

    w.ui.markTabDone(key);
    // Checked without a wait: the tab must close inside markTabDone(), while the deletion itself
    // may follow later.
    EXPECT_FALSE(w.tab(key)) << "closed as soon as its save ended";
    ASSERT_TRUE(w.waitFor([&] { return !QFileInfo::exists(sunday); }));
    EXPECT_TRUE(w.waitFor([&] { return w.navigator.pendingDeletions().isEmpty(); }));
    EXPECT_EQ(w.failures.count(), 0);
}

TEST(WorkspaceNavigator, DeletingAFolderClosesTheTabsOfItsDocumentsAfterTheirLastSave)
{
    Workspace w;
    const QString friday = w.path("Youth/Friday.zps");
    w.openTab("Youth/Friday.zps");
    w.openTab("Sunday.zps");
    w.ui.selectService(friday, "Friday");
    // The closed screen flushes its pending edit as it goes.
    bool flushed = false;
    // Acts on the first change after Friday's tab is gone and marks that tab as saving again. The
    // flag is set before markTabSaving() so that a change signal raised by that call does not
    // enter the branch a second time.
    QObject::connect(&w.ui, &UiState::changed, &w.ui, [&] {
        if (!flushed && !w.tab(TabData::presentId(friday))) {
            flushed = true;
            w.ui.markTabSaving(TabData::presentId(friday));
        }
    });

    w.navigator.remove(w.path("Youth"));
    // No save was running when remove() was called, so the tab closes within the call. The Sunday
    // tab lies outside the folder and must stay.
    EXPECT_FALSE(w.tab(TabData::presentId(friday)));
    EXPECT_TRUE(w.tab(TabData::presentId(w.path("Sunday.zps"))));
    EXPECT_FALSE(w.ui.selectedServicePath().has_value());
    QTest::qWait(200);
    EXPECT_TRUE(flushed);
    EXPECT_TRUE(QFileInfo::exists(friday)) << "the flush that closing started is waited for";

    w.ui.markTabDone(TabData::presentId(friday));
    EXPECT_TRUE(w.waitFor([&] { return !QFileInfo::exists(w.path("Youth")); }));
}

TEST(WorkspaceNavigator, SaveAsCopiesTheBytesWholeAndReportsAFailure)
{
    Workspace w;
    w.add("Sunday.zps", QByteArray("PK\x03\x04 payload", 14));
    QTemporaryDir out;
    const QString chosen = QDir(out.path()).filePath("Copy");
    // The chosen name has no extension, so the export should land on "Copy.zps" and replace this
    // older file.
    test::writeFile(chosen + ".zps", "older copy the user agreed to replace");
    const QFuture<void> copy = w.navigator.exportCopy(w.path("Sunday.zps"), chosen);
    ASSERT_TRUE(finishes(copy));
    EXPECT_EQ(test::readFile(chosen + ".zps"), QByteArray("PK\x03\x04 payload", 14));

    // A failed export still finishes its future; the error arrives through the failed signal. The
    // earlier copy must survive, so the target may not be emptied before the source has been read.
    const QFuture<void> missing = w.navigator.exportCopy(w.path("Gone.zps"), chosen);
    ASSERT_TRUE(finishes(missing));
    ASSERT_EQ(w.failures.count(), 1);
    EXPECT_EQ(w.failures.at(0).at(0).toString(), "Save As failed");
    EXPECT_EQ(test::readFile(chosen + ".zps"), QByteArray("PK\x03\x04 payload", 14));
}

// Save As onto a full disk: the copy that was there stays, and the toast names the reason, not
// the path.
TEST(WorkspaceNavigator, SaveAsOnAFullDiskKeepsTheOldCopyAndSaysWhy)
{
    Workspace w;
    const QByteArray document = QByteArray("PK\x03\x04 ", 5) + QByteArray(6000, 'd');
    w.add("Sunday.zps", document);
    test::FullFolder full;
    const QString chosen = full.filePath("Copy.zps");
    test::writeFile(chosen, "older copy the user agreed to replace");

    full.fill();
    const QFuture<void> copy = w.navigator.exportCopy(w.path("Sunday.zps"), chosen);
    const bool finished = finishes(copy);
    // The space is released before the ASSERT, which would otherwise leave the test early with the
    // folder still full.
    full.release();
    ASSERT_TRUE(finished);

    ASSERT_EQ(w.failures.count(), 1);
    EXPECT_EQ(w.failures.at(0).at(0).toString(), "Save As failed");
    EXPECT_EQ(w.failures.at(0).at(1).toString(), full.expectedReason() + ".");
    EXPECT_EQ(test::readFile(chosen), QByteArray("older copy the user agreed to replace"));
    // Only the old copy may remain, so a partly written temporary file left behind would fail
    // here.
    EXPECT_EQ(QDir(full.path()).entryList(QDir::Files), QStringList({"Copy.zps"}));
}

TEST(WorkspaceNavigator, OneNewDocumentAtATime)
{
    Workspace w;
    const auto first = w.navigator.createDocument(false);
    EXPECT_TRUE(w.navigator.isCreating());
    // Called while the first creation is still running. The second request is turned down with an
    // empty result, not queued.
    const auto second = w.navigator.createDocument(true);
    ASSERT_TRUE(finishes(second));
    EXPECT_EQ(second.result(), std::nullopt);
    ASSERT_TRUE(finishes(first));
    EXPECT_EQ(first.result(), w.path("New Service.zps"));
    EXPECT_FALSE(w.navigator.isCreating());
    EXPECT_TRUE(w.tabIds() == QStringList{"welcome"}) << "a new document is not opened";

    // Once the first creation has finished, a new one is accepted. The flag picks the kind: false
    // gave a .zps service, true gives .zpn notes.
    const auto notes = w.navigator.createDocument(true);
    ASSERT_TRUE(finishes(notes));
    EXPECT_EQ(notes.result(), w.path("New Notes.zpn"));
}

TEST(WorkspaceNavigator, OpeningRowsAndTheOpenServiceChoice)
{
    Workspace w;
    FileSystemNode notes;
    notes.path = w.path("Youth/Notes.zpn");
    notes.name = "Notes.zpn";
    w.navigator.openNode(notes);
    EXPECT_EQ(w.ui.focusedTab()->id, TabData::notesId(notes.path));
    EXPECT_EQ(w.ui.focusedTab()->type, TabType::notesPresentation);
    EXPECT_EQ(w.ui.selectedServiceName(), "Notes");

    FileSystemNode folder;
    folder.path = w.path("Youth");
    folder.name = "Youth";
    folder.isDirectory = true;
    w.navigator.openNode(folder);
    // Opening a folder clears the selection and adds no tab, so the count stays at two: the
    // initial "welcome" tab and the notes.
    EXPECT_FALSE(w.ui.selectedServicePath());
    EXPECT_EQ(w.ui.tabs().size(), 2);

    // The path lies outside the documents root and still opens. Only the last extension is dropped
    // for the title, so the inner dot in "Guest.Service" survives.
    w.navigator.openService("/elsewhere/Guest.Service.zps");
    EXPECT_EQ(w.ui.focusedTab()->title, "Guest.Service");
    EXPECT_EQ(w.ui.focusedTab()->type, TabType::presentation);

    FileSystemNode friday;
    friday.path = w.path("Youth/Friday.zps");
    friday.name = "Friday.zps";
    // An editor tab has an id of its own, made by editId(), and its title starts with "Edit: " to
    // set it apart from a presentation tab of the same file.
    w.navigator.openInEditor(friday);
    EXPECT_EQ(w.ui.focusedTab()->id, TabData::editId(friday.path));
    EXPECT_EQ(w.ui.focusedTab()->title, "Edit: Friday");

    w.navigator.openSongsLibrary();
    EXPECT_EQ(w.ui.focusedTab()->id, "create_song");
}
