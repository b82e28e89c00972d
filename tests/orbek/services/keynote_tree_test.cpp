// The keynote tree's edits, pure and through the panel's controller on a real document: adding,
// renaming, deleting, drag moves, backgrounds and the panel keys, with what reaches the file.
#include "keynote_test_session.h"
#include "orbek/services/presentation/keynote_panel_controller.h"
#include "orbek/services/presentation/keynote_tree_ops.h"

#include <QSignalSpy>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace orbek;
using test::folderNames;
using test::itemNames;
using ::testing::ElementsAre;

namespace {

namespace tree = keynote_tree;

// An item built from just an id and a name carries no song id, unlike "Grace" in sampleTree, which
// passes "song-1" as a third argument.
KeynoteItem note(const QString& id, const QString& name)
{
    return KeynoteItem(id, name);
}

// Lineup (system), Notes, A, B, C.
std::vector<KeynoteFolder> sampleTree()
{
    std::vector<KeynoteFolder> folders;
    // The two trailing flags are expanded and system. The second makes deleteFolder answer
    // systemFolder for this folder, whatever it holds.
    folders.emplace_back("lineup", "Lineup", std::vector<KeynoteItem>{KeynoteItem("item_song_1", "Grace", "song-1")},
                         true, true);
    // Note 2 is left out on purpose: NewNamesFillTheFirstGap depends on the hole between 1 and 3.
    folders.emplace_back("notes", "Notes", std::vector<KeynoteItem>{note("n1", "Note 1"), note("n3", "Note 3")});
    folders.emplace_back("a", "A", std::vector<KeynoteItem>{note("a1", "Alpha"), note("a2", "Beta")});
    folders.emplace_back("b", "B");
    // C starts collapsed, so a move into it can be seen to open it.
    folders.emplace_back("c", "C", std::vector<KeynoteItem>{note("c1", "Gamma")}, false);
    return folders;
}

// The result refers into the vector passed in, so read it before the next edit of that vector.
// When the vector is a temporary, as with storedTree(file), the reference dies at the end of the
// full expression, so callers must copy what they keep.
const KeynoteFolder& folder(const std::vector<KeynoteFolder>& folders, const QString& id)
{
    for (const KeynoteFolder& f : folders) {
        if (f.id == id)
            return f;
    }
    // Throwing ends the calling test with the missing id in the message, where an invented empty
    // folder would let later checks fail for a confusing reason.
    throw std::runtime_error("no folder " + id.toStdString());
}

// ---- pure edits --------------------------------------------------------------------------------

TEST(KeynoteTreeOpsTest, MovesAndReorders)
{
    // The steps share one tree, and each expectation builds on the moves before it. Reordering
    // them changes the expected lists.
    auto folders = sampleTree();
    // Into another folder: appended, and the folder opens.
    EXPECT_TRUE(tree::moveItemToFolder(folders, "a1", "a", "c"));
    EXPECT_THAT(itemNames(folder(folders, "c")), ElementsAre("Gamma", "Alpha"));
    EXPECT_TRUE(folder(folders, "c").expanded);
    // Onto the folder that holds it: nothing.
    EXPECT_FALSE(tree::moveItemToFolder(folders, "c1", "c", "c"));

    // Before another item of the same folder, and across folders.
    EXPECT_TRUE(tree::reorderItemAt(folders, "a1", "c", "c", "c1"));
    // The fourth id names the item to land in front of: Alpha stood after Gamma from the earlier
    // move and now precedes it.
    EXPECT_THAT(itemNames(folder(folders, "c")), ElementsAre("Alpha", "Gamma"));
    EXPECT_TRUE(tree::reorderItemAt(folders, "n3", "notes", "lineup", "item_song_1"));
    EXPECT_THAT(itemNames(folder(folders, "lineup")), ElementsAre("Note 3", "Grace"));
    // A target item that is gone: the end of the target folder.
    EXPECT_TRUE(tree::reorderItemAt(folders, "a2", "a", "notes", "gone"));
    // Note 3 left for the lineup two steps earlier, so Notes held just Note 1 before Beta was
    // appended.
    EXPECT_THAT(itemNames(folder(folders, "notes")), ElementsAre("Note 1", "Beta"));

    // A drop naming a folder that no longer exists moves nothing and loses nothing.
    EXPECT_FALSE(tree::reorderItemAt(folders, "n1", "notes", "deleted", "x"));
    EXPECT_FALSE(tree::moveItemToFolder(folders, "n1", "notes", "deleted"));
    EXPECT_FALSE(tree::reorderItemAt(folders, "n1", "a", "notes", "x")); // not in its claimed source
    // Three refused calls in a row leave the list exactly as it was, so a refusal must be decided
    // before the item is taken out of its source folder.
    EXPECT_THAT(itemNames(folder(folders, "notes")), ElementsAre("Note 1", "Beta"));

    // Folders: A onto C in A, B, C gives B, A, C; onto itself nothing; onto a gone one the end.
    std::vector<KeynoteFolder> abc;
    // Id and name are the same here, so the name lists below can be read as the order of ids.
    for (const char* id : {"A", "B", "C"})
        abc.emplace_back(id, id);
    EXPECT_TRUE(tree::reorderFolder(abc, "A", "C"));
    EXPECT_THAT(folderNames(abc), ElementsAre("B", "A", "C"));
    EXPECT_FALSE(tree::reorderFolder(abc, "B", "B"));
    EXPECT_TRUE(tree::reorderFolder(abc, "B", "gone"));
    // Taking B out of B, A, C leaves A, C, and the unknown target then puts it last.
    EXPECT_THAT(folderNames(abc), ElementsAre("A", "C", "B"));
}

TEST(KeynoteTreeOpsTest, DeletingAFolderHandsItsItemsToNotes)
{
    auto folders = sampleTree();
    EXPECT_EQ(tree::deleteFolder(folders, "a"), tree::FolderDeletion::deleted);
    EXPECT_THAT(folderNames(folders), ElementsAre("Lineup", "Notes", "B", "C"));
    // The moved items go after the ones already in Notes and keep their own order, Alpha before
    // Beta.
    EXPECT_THAT(itemNames(folder(folders, "notes")), ElementsAre("Note 1", "Note 3", "Alpha", "Beta"));

    EXPECT_EQ(tree::deleteFolder(folders, "lineup"), tree::FolderDeletion::systemFolder);
    EXPECT_EQ(tree::deleteFolder(folders, "notes"), tree::FolderDeletion::notesNotEmpty);
    EXPECT_EQ(tree::deleteFolder(folders, "gone"), tree::FolderDeletion::notFound);
    // Five sample folders less the deleted "a" make four; none of the three refusals removed
    // anything.
    EXPECT_EQ(folders.size(), 4u);

    std::vector<KeynoteFolder> emptyNotes;
    emptyNotes.emplace_back("notes", "Notes");
    emptyNotes.emplace_back("x", "X", std::vector<KeynoteItem>{note("x1", "Kept")});
    // Notes can be deleted while it is empty. That also sets up the next step, where "x" holds an
    // item but no Notes folder is left to receive it.
    EXPECT_EQ(tree::deleteFolder(emptyNotes, "notes"), tree::FolderDeletion::deleted);
    // Without a Notes folder, a folder with items has nowhere to send them.
    EXPECT_EQ(tree::deleteFolder(emptyNotes, "x"), tree::FolderDeletion::noNotesFolder);
    // With Notes gone, "x" is the first folder, and the refused deletion left its item in place.
    EXPECT_THAT(itemNames(emptyNotes.front()), ElementsAre("Kept"));
}

TEST(KeynoteTreeOpsTest, NewNamesFillTheFirstGap)
{
    auto folders = sampleTree();
    // Notes 1 and 3 are taken, so the lowest free number is 2 rather than one past the highest.
    EXPECT_EQ(tree::nextNoteName(folders), "Note 2");
    folders.emplace_back("f1", "Folder 1");
    folders.emplace_back("f2", "Folder 2");
    EXPECT_EQ(tree::nextFolderName(folders), "Folder 3");

    // The time is passed in as milliseconds, which makes the generated ids exact values a test can
    // compare.
    const KeynoteItem made = tree::makeNote(folders, 1700000000000);
    EXPECT_EQ(made.id, "note_1700000000000");
    EXPECT_EQ(made.name, "Note 2");
    EXPECT_EQ(made.type, "note");
    // An assertion rather than an expectation, because the next lines index slides[0] and must not
    // run on an empty list.
    ASSERT_EQ(made.slides.size(), 1u);
    EXPECT_EQ(made.slides[0].id, "empty_1700000000000_1");
    EXPECT_EQ(made.slides[0].label, "Blank");
    // The same millisecond again never repeats an id of the tree.
    tree::folderForNewItems(folders).items.push_back(made);
    EXPECT_EQ(tree::makeNote(folders, 1700000000000).id, "note_1700000000000_2");
}

TEST(KeynoteTreeOpsTest, HiddenFoldersAndRenames)
{
    // Letter case is ignored but the whole name must match, which is why "Songs 2" below stays
    // visible.
    for (const char* name : {"media", "Songs", "SONGS"})
        EXPECT_TRUE(tree::isHiddenFolder(KeynoteFolder("x", name))) << name;
    EXPECT_FALSE(tree::isHiddenFolder(KeynoteFolder("x", "Songs 2")));

    auto folders = sampleTree();
    EXPECT_TRUE(tree::rename(folders, "a1", "  Opening  "));
    EXPECT_EQ(folder(folders, "a").items[0].name, "Opening");
    // Surrounding spaces are trimmed first, so a name of spaces alone counts as empty and is
    // refused.
    EXPECT_FALSE(tree::rename(folders, "a1", "   "));
    EXPECT_FALSE(tree::rename(folders, "lineup", "Songs"));                // the lineup keeps its name
    EXPECT_TRUE(tree::rename(folders, "item_song_1", "Grace (key of G)")); // songs may be renamed
    EXPECT_TRUE(tree::rename(folders, "b", "songs"));
    // Hiding follows the current name, not the id: folder "b" becomes hidden through the rename
    // alone.
    EXPECT_TRUE(tree::isHiddenFolder(folder(folders, "b")));
}

TEST(KeynoteTreeOpsTest, ImagePathsInUse)
{
    KeynoteItem item("i", "Pictures");
    item.slides.push_back(
        SlideData("s1", "", "", SlideData::defaultColor, "slide", 0, "",
                  {Json::parse(R"({"id": "e1", "imagePath": "/docs/images/a.png"})"),
                   Json::parse(R"({"id": "e2", "imagePath": ""})"), Json::parse(R"({"id": "e3", "type": "text"})")}));
    item.backgroundPath = "/media/loop.mp4";
    // One path comes out of three elements: e2 has an empty path and e3 has none. The item's
    // background is not part of this set, though allImagePaths below does include it.
    EXPECT_EQ(tree::imagePathsOfItem(item), QSet<QString>{"/docs/images/a.png"});

    std::vector<KeynoteFolder> folders;
    folders.emplace_back("notes", "Notes", std::vector<KeynoteItem>{item});
    std::vector<SlideData> roll{SlideData("r", "", "", SlideData::defaultColor, "slide", 0, "",
                                          {Json::parse(R"({"imagePath": "/docs/images/roll.png"})")})};
    ArtboardTheme theme;
    theme.elements.append(ArtboardThemeElement{"t", "/docs/images/frame.png"});
    // Each expected path comes from a different place: a slide element, an item background, the
    // roll's slides and the theme's elements. The result is a set, so order does not matter.
    EXPECT_EQ(
        tree::allImagePaths(folders, roll, theme),
        (QSet<QString>{"/docs/images/a.png", "/media/loop.mp4", "/docs/images/roll.png", "/docs/images/frame.png"}));
}

// ---- through the controller, on a document -----------------------------------------------------

const char* const kSunday = R"json({
  "title": "Sunday",
  "items": [
    {"id": "item_song_1", "title": "Amazing Grace", "type": "worship", "songId": "song-1"},
    {"id": "item_2", "title": "Welcome", "type": "announcement"},
    {"id": "item_3", "title": "Lost Hymn", "type": "worship"}
  ],
  "keynotes": [
    {"id": "lineup", "name": "Lineup", "isSystem": true, "expanded": true, "items": [
      {"id": "item_song_1", "name": "Amazing Grace", "songId": "song-1", "type": "song",
       "slides": [{"id": "s1", "content": "Amazing grace"}]},
      {"id": "item_3", "name": "Lost Hymn", "type": "note", "slides": [{"id": "title_item_3", "content": "Lost Hymn"}]}
    ]},
    {"id": "notes", "name": "Notes", "items": [
      {"id": "note_1", "name": "Note 1", "slides": [{"id": "a", "content": "Hello"}]},
      {"id": "note_3", "name": "Note 3", "slides": []}
    ]},
    {"id": "folder_9", "name": "Sermon", "items": [{"id": "sermon_1", "name": "Points", "type": "sermon"}]},
    {"id": "folder_m", "name": "MEDIA", "items": []}
  ]
})json";

// Each test gets its own instance, hence its own folder and document. The session is a member here
// while the folder, UI state and prefs sit in the base class, so the session is destroyed first,
// before the objects its environment points to.
class KeynotePanelControllerTest : public ::testing::Test, public test::KeynoteSessionFixture
{
protected:
    void SetUp() override
    {
        file = path("Sunday.zps");
        test::writeDocument(file, Json::parse(kSunday));
        session = open(file);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test edits a session
        // that did not load.
        ASSERT_EQ(session->loadState(), PresentationSession::LoadState::loaded);
    }

    KeynotePanelController& controller() { return session->controller<KeynotePanelController>(); }
    // Refers into the session's own folders, so call it again after an edit instead of keeping the
    // result.
    const KeynoteFolder& live(const QString& id) { return folder(session->folders(), id); }

    QString file;
    std::unique_ptr<PresentationSession> session;
};

TEST_F(KeynotePanelControllerTest, AddedNotesAndFoldersAreSavedByTheAutoSave)
{
    controller().addNote();
    // The new note takes the free number 2 but is placed last, so the list is not in number order.
    EXPECT_THAT(itemNames(live("notes")), ElementsAre("Note 1", "Note 3", "Note 2"));
    const QString added = live("notes").items.back().id;
    // The id is made while the test runs, so just its prefix can be checked.
    EXPECT_TRUE(added.startsWith("note_"));
    EXPECT_EQ(session->currentItemId(), added);
    EXPECT_TRUE(session->autoSavePending()); // debounced, not written at once

    controller().addFolder();
    EXPECT_EQ(session->folders().back().name, "Folder 1");
    EXPECT_TRUE(session->folders().back().id.startsWith("folder_"));

    // Reading the file before this wait could still find the old tree, since the edits above sit
    // behind the auto-save delay.
    ASSERT_TRUE(settle(*session));
    const auto stored = storedTree(file);
    EXPECT_THAT(itemNames(folder(stored, "notes")), ElementsAre("Note 1", "Note 3", "Note 2"));
    EXPECT_EQ(stored.back().name, "Folder 1");
    EXPECT_EQ(folder(stored, "folder_m").name, "MEDIA"); // hidden, never dropped
}

TEST_F(KeynotePanelControllerTest, DragMovesSaveAtOnceAndIdleDropsSaveNothing)
{
    // Created after open has waited for the write-back that follows loading, so the count covers
    // just the saves this test causes.
    QSignalSpy saves(session.get(), &PresentationSession::saveFinished);
    controller().moveItemToFolder("note_1", "notes", "notes"); // dropped on its own folder
    ASSERT_TRUE(test::waitIdle());
    EXPECT_EQ(saves.count(), 0);

    controller().moveItemToFolder("note_1", "notes", "folder_9");
    // No delayed save is pending after a drag, so waitIdle is enough below and settle's wait for
    // the timer is not needed.
    EXPECT_FALSE(session->autoSavePending());
    ASSERT_TRUE(test::waitIdle());
    EXPECT_EQ(saves.count(), 1);
    EXPECT_THAT(itemNames(folder(storedTree(file), "folder_9")), ElementsAre("Points", "Note 1"));

    controller().reorderItemAt("note_1", "folder_9", "folder_9", "sermon_1");
    controller().reorderFolder("folder_9", "lineup");
    ASSERT_TRUE(test::waitIdle());
    const auto stored = storedTree(file);
    // Sermon lands in front of the lineup, and the hidden MEDIA folder keeps its place at the end.
    EXPECT_THAT(folderNames(stored), ElementsAre("Sermon", "Lineup", "Notes", "MEDIA"));
    EXPECT_THAT(itemNames(stored.front()), ElementsAre("Note 1", "Points"));
}

TEST_F(KeynotePanelControllerTest, DeletingAFolderMovesItsItemsToNotes)
{
    // Selected first so that the deletion can be seen to clear the selection.
    session->setSelectedFolderId(QString("folder_9"));
    controller().deleteFolder("folder_9");
    EXPECT_FALSE(session->selectedFolderId());
    controller().deleteFolder("lineup"); // refused
    ASSERT_TRUE(settle(*session));
    const auto stored = storedTree(file);
    EXPECT_THAT(folderNames(stored), ElementsAre("Lineup", "Notes", "MEDIA"));
    EXPECT_THAT(itemNames(folder(stored, "notes")), ElementsAre("Note 1", "Note 3", "Points"));
}

TEST_F(KeynotePanelControllerTest, DeletingALineupNoteTakesItOutOfThePlanForGood)
{
    // Opened first so that deleting it can be seen to close it.
    session->openItem("item_3");
    controller().deleteItem("item_3");
    EXPECT_FALSE(session->currentItemId());
    EXPECT_FALSE(session->findItem("item_3"));
    ASSERT_TRUE(settle(*session));

    // The plan's "items" list is stored apart from the "keynotes" tree, and the deleted note must
    // leave both. Were it left in the plan, a later lineup sync could add it again.
    const Json items = test::readDocument(file).payload["items"];
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]["id"], "item_song_1");
    EXPECT_EQ(items[1]["id"], "item_2");
    // Opened again, the lineup sync does not bring it back.
    session.reset();
    auto reopened = open(file);
    EXPECT_FALSE(reopened->findItem("item_3"));
    EXPECT_TRUE(reopened->findItem("item_song_1"));
}

TEST_F(KeynotePanelControllerTest, SongsAreNeverDeletedFromThePanel)
{
    controller().deleteItem("item_song_1");
    session->openItem("item_song_1");
    // False means the key was not handled, so the shortcut refuses a song just as the direct call
    // above does.
    EXPECT_FALSE(controller().handleKey(Qt::Key_Delete));
    EXPECT_TRUE(session->findItem("item_song_1"));
    EXPECT_FALSE(session->autoSavePending());

    session->openItem("note_1");
    // The same key works on a note, which shows that the refusal above depends on the item being a
    // song.
    EXPECT_TRUE(controller().handleKey(Qt::Key_Delete));
    EXPECT_FALSE(session->findItem("note_1"));
}

TEST_F(KeynotePanelControllerTest, F2RenamesTheOpenItemOrTheSelectedFolder)
{
    QSignalSpy started(&controller(), &KeynotePanelController::renameStarted);
    // With no item open, F2 falls to the selected folder.
    session->setCurrentItemId(std::nullopt);
    session->setSelectedFolderId(QString("lineup"));
    EXPECT_FALSE(controller().handleKey(Qt::Key_F2)); // the lineup keeps its name
    EXPECT_EQ(started.count(), 0);

    session->setSelectedFolderId(QString("notes"));
    EXPECT_TRUE(controller().handleKey(Qt::Key_F2));
    ASSERT_EQ(started.count(), 1);
    // The signal carries the id first and then the current name.
    EXPECT_EQ(started.at(0).at(0).toString(), "notes");
    EXPECT_EQ(started.at(0).at(1).toString(), "Notes");
    // While a rename is open, F2 and Delete do nothing.
    session->openItem("note_1");
    EXPECT_FALSE(controller().handleKey(Qt::Key_F2));
    EXPECT_FALSE(controller().handleKey(Qt::Key_Delete));

    controller().commitRename("   "); // an empty name changes nothing and saves nothing
    EXPECT_EQ(live("notes").name, "Notes");
    // A refused name still ends the rename; otherwise F2 would stay blocked for the next step.
    EXPECT_FALSE(controller().renamingId());
    EXPECT_FALSE(session->autoSavePending());

    EXPECT_TRUE(controller().handleKey(Qt::Key_F2)); // now the open item
    controller().commitRename("  Welcome words ");
    EXPECT_EQ(session->findItem("note_1")->name, "Welcome words");
    ASSERT_TRUE(settle(*session));
    EXPECT_THAT(itemNames(folder(storedTree(file), "notes")), ElementsAre("Welcome words", "Note 3"));
}

TEST_F(KeynotePanelControllerTest, FolderClicksAndBackgrounds)
{
    session->openItem("note_1");
    controller().clickFolder("notes");
    // A single click selects the folder, closes the open note and leaves the folder collapsed.
    EXPECT_EQ(session->selectedFolderId(), "notes");
    EXPECT_FALSE(session->currentItemId());
    EXPECT_FALSE(live("notes").expanded);
    controller().setFolderExpanded("notes", true); // saves nothing by itself
    EXPECT_TRUE(live("notes").expanded);
    EXPECT_FALSE(session->autoSavePending());

    EXPECT_FALSE(controller().completeBackgroundPick("/media/free.png")); // no pick pending
    controller().startBackgroundPick("note_3");
    EXPECT_EQ(controller().backgroundPickItemId(), "note_3");
    // The type follows the file extension in any letter case: .MOV gives video here and .JPG gives
    // image below.
    EXPECT_TRUE(controller().completeBackgroundPick("/media/Loop.MOV"));
    // Completing a pick uses it up, so the next background needs its own startBackgroundPick.
    EXPECT_FALSE(controller().backgroundPickItemId());
    EXPECT_EQ(session->findItem("note_3")->backgroundType, "video");
    controller().startBackgroundPick("note_1");
    controller().completeBackgroundPick("/media/Cross.JPG");
    EXPECT_EQ(session->findItem("note_1")->backgroundType, "image");
    ASSERT_TRUE(test::waitIdle());
    EXPECT_EQ(folder(storedTree(file), "notes").items[0].backgroundPath, "/media/Cross.JPG");

    controller().clearBackground("note_1");
    ASSERT_TRUE(test::waitIdle());
    // Copied by value because the tree returned by storedTree is gone after this statement.
    const KeynoteItem cleared = folder(storedTree(file), "notes").items[0];
    EXPECT_EQ(cleared.backgroundType, "");
    EXPECT_EQ(cleared.backgroundPath, "");
}

TEST_F(KeynotePanelControllerTest, TheTitleIsSavedAndNamesTheFile)
{
    controller().startTitleEdit();
    EXPECT_TRUE(controller().isEditingTitle());
    QSignalSpy moved(session.get(), &PresentationSession::filePathChanged);
    controller().commitTitle(" Easter Sunday ");
    EXPECT_FALSE(controller().isEditingTitle());
    ASSERT_TRUE(test::waitIdle());
    // Asserted because the next check reads the first recorded signal.
    ASSERT_EQ(moved.count(), 1);
    const QString renamed = path("Easter Sunday.zps");
    EXPECT_EQ(moved.at(0).at(0).toString(), renamed);
    // The stored title keeps its outer spaces while the file name drops them, so " Easter Sunday "
    // is saved in "Easter Sunday.zps".
    EXPECT_EQ(test::readDocument(renamed).payload["title"], " Easter Sunday ");
}

TEST_F(KeynotePanelControllerTest, AFailedLoadIsNeverEdited)
{
    const QString broken = path("Broken.zps");
    // Well-formed JSON, but "items" is a number where a list belongs, so the load fails on the
    // structure and not on the syntax.
    const QByteArray bytes = R"({"title": "Broken", "keynotes": [{"id": "f", "items": 7}]})";
    test::writeFile(broken, bytes);
    auto failed = open(broken);
    // The open helper accepts a failed load, as it waits only for the loading state to end, so the
    // outcome has to be checked here.
    ASSERT_EQ(failed->loadState(), PresentationSession::LoadState::failed);
    KeynotePanelController& panel = failed->controller<KeynotePanelController>();
    panel.addNote();
    panel.addFolder();
    panel.moveItemToFolder("x", "a", "b");
    ASSERT_TRUE(test::waitIdle());
    EXPECT_TRUE(failed->folders().empty());
    // Comparing raw bytes also catches a rewrite that keeps the same content but changes its
    // formatting.
    EXPECT_EQ(test::readFile(broken), bytes);
}

} // namespace
