// The keynote panel widget over a real document: the header, the tree rows, the menus, rename in
// place with F2, drag payloads, the title edit and the column's guard against outside cloud notes.
#include "common/prefs.h"
#include "orbek/services/presentation/keynote_panel_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/ui_state.h"
#include "orbek/services/zp_file_service.h"
#include "orbek/widgets/presentation/keynote_panel.h"
#include "orbek/widgets/presentation/presentation_tab.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace orbek;
using ::testing::ElementsAre;

namespace {

// The folder order matters, because tests index the session's folders by it: 0 Lineup, 1 Notes, 2
// MEDIA, 3 Sermon. The tree leaves MEDIA out, so Sermon is folders()[3] in the session but
// top-level row 2 in the panel. The title differs from the file names used below, which shows
// where the header takes its text from.
const char* const kDocument = R"json({
  "title": "Old title",
  "scheduledDate": "2025-03-05",
  "scheduledTime": "19:00",
  "scheduledEndTime": "20:00",
  "items": [{"id": "item_song_1", "title": "Amazing Grace", "type": "worship", "songId": "song-1"}],
  "keynotes": [
    {"id": "lineup", "name": "Lineup", "isSystem": true, "items": [
      {"id": "item_song_1", "name": "Amazing Grace", "songId": "song-1", "type": "song",
       "slides": [{"id": "s1", "content": "Amazing grace"}]}]},
    {"id": "notes", "name": "Notes", "items": [
      {"id": "note_1", "name": "Welcome", "backgroundType": "image", "backgroundPath": "/media/cross.png",
       "slides": [{"id": "a", "content": "Hello"}]},
      {"id": "note_2", "name": "Prayer", "slides": []}]},
    {"id": "folder_m", "name": "MEDIA", "items": []},
    {"id": "folder_9", "name": "Sermon", "items": []}
  ]
})json";

// Consumes the menu: the texts are copied out first and the menu is then deleted, so a caller must
// not touch its pointer afterwards. A separator counts as an entry of its own, which lets the
// expected lists check the grouping too.
QStringList entries(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
    delete menu;
    return texts;
}

// Matches the whole label text, not a part of it. isVisible() is true for a child only while its
// window is shown, so the panel needs show() before this can find anything.
bool shows(const QWidget& panel, const QString& text)
{
    for (const QLabel* label : panel.findChildren<QLabel*>()) {
        if (label->isVisible() && label->text() == text)
            return true;
    }
    return false;
}

class KeynotePanelTest : public ::testing::Test
{
protected:
    // The schedule line's expected text ("Mar 5, 2025", "7:00 PM") is US English, so the default
    // locale is pinned here rather than taken from the machine. It is process-wide, hence the
    // reset to the C locale after each test.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // Writes the payload to a real file in the temporary directory and returns a session that has
    // finished loading it. The notes flag goes into the source and is separate from the file's
    // extension, so a caller opening a .zpn passes both. The session keeps pointers to the
    // fixture's ui and prefs and must be destroyed before the fixture is.
    std::unique_ptr<PresentationSession> open(const QString& name, const Json& payload, bool notes = false)
    {
        const QString file = dir.filePath(name);
        ZpFileService::writeSync(file, ZpFileData(payload, "service"));
        PresentationSession::Environment env;
        env.uiState = &ui;
        env.prefs = &prefs;
        // A short delay keeps tests that wait for an autosave quick.
        env.autoSaveDelayMs = 20;
        auto session = std::make_unique<PresentationSession>(PresentationSource{file, std::nullopt, notes}, env);
        session->init();
        // Loading finishes through the event loop, so folders and metadata may be read only after
        // this wait. EXPECT is used because ASSERT returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(QTest::qWaitFor([&] { return session->loadState() == PresentationSession::LoadState::loaded; }));
        return session;
    }

    // Declared before prefs, whose initialiser asks it for a path; members are built in
    // declaration order.
    QTemporaryDir dir;
    UiState ui;
    Prefs prefs{dir.filePath("prefs.ini")};
};

TEST_F(KeynotePanelTest, HeaderAndTreeShowTheDocument)
{
    auto session = open("Sunday.zps", Json::parse(kDocument));
    KeynotePanel panel(*session);
    panel.resize(220, 700);
    panel.show();

    // The name comes from Sunday.zps, not from the "Old title" stored in the payload.
    EXPECT_EQ(panel.title()->text(), "Sunday");
    EXPECT_TRUE(shows(panel, "Service Name"));
    EXPECT_EQ(panel.scheduleLine()->text(), "Mar 5, 2025 • 7:00 PM - 8:00 PM");
    EXPECT_FALSE(panel.cloudButton()->isVisible()); // nobody signed in

    // MEDIA is kept in the document but not shown; rows carry counts and background marks.
    QTreeWidget* tree = panel.tree();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(2)->text(0), "Sermon");
    QTreeWidgetItem* notes = tree->topLevelItem(1);
    // On a folder row, column 1 is the number of items; on an item row it is the number of slides.
    // Welcome has one slide and a background, giving "▣ 1", while Prayer has neither and shows a
    // bare "0".
    EXPECT_EQ(notes->text(1), "2");
    EXPECT_EQ(notes->child(0)->text(1), "▣ 1");
    EXPECT_EQ(notes->child(1)->text(1), "0");
    // The open item (the lineup's first song) is drawn white.
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->foreground(0).color(), QColor(Qt::white));

    // A click opens an item; a click on a folder selects it and folds it.
    emit tree->itemClicked(notes->child(1), 0);
    EXPECT_EQ(session->currentItemId(), "note_2");
    // The row is fetched again by id, so the test does not rely on the earlier pointer outliving
    // the opening of an item.
    emit tree->itemClicked(panel.rowFor("notes"), 0);
    EXPECT_FALSE(session->currentItemId());
    EXPECT_EQ(session->selectedFolderId(), "notes");
    EXPECT_FALSE(panel.rowFor("notes")->isExpanded());
}

TEST_F(KeynotePanelTest, NotesDocumentsShowNoSchedule)
{
    // The payload still carries a date and times, so the schedule line is hidden because of the
    // kind of document and not for lack of data.
    auto session = open("Retreat.zpn", Json::parse(kDocument), true);
    KeynotePanel panel(*session);
    panel.show();
    EXPECT_EQ(panel.title()->text(), "Retreat");
    EXPECT_TRUE(shows(panel, "Notes Name"));
    EXPECT_FALSE(panel.scheduleLine()->isVisible());
    // Metadata is edited in memory without any notice, so changed() has to be emitted by hand for
    // the panel to read it again. An empty title falls back to a placeholder that names the kind
    // of document.
    session->metadata().title.clear();
    emit session->changed();
    EXPECT_EQ(panel.title()->text(), "Untitled Notes");

    // A default source names no file, so the header has nothing to show. This panel is never
    // shown, which would make isVisible() false in any case; isHidden() tells that the header
    // itself was hidden.
    PresentationSession loose(PresentationSource{}, {});
    loose.init();
    KeynotePanel noDocument(loose);
    EXPECT_TRUE(noDocument.documentHeader()->isHidden());
}

TEST_F(KeynotePanelTest, MenusOfferWhatEachRowAllows)
{
    auto session = open("Sunday.zps", Json::parse(kDocument));
    KeynotePanel panel(*session);
    // A null row stands for the empty area below the tree, where there is nothing to rename or
    // delete.
    EXPECT_THAT(entries(panel.buildMenu(nullptr, &panel)),
                ElementsAre("Add Note", "Add Folder", "Import from File…", "Import from Picture…"));
    // A lineup song can be reflowed but not deleted here, and without a background it gets no
    // "Clear Background". Welcome, checked next, has a background and is an ordinary note, so it
    // gets both that entry and "Delete".
    EXPECT_THAT(entries(panel.buildMenu(panel.rowFor("item_song_1"), &panel)),
                ElementsAre("Rename", "Add Slide", "—", "Reflow Editor", "—", "Set Background", "—",
                            "Import from File…", "Import from Picture…"));
    EXPECT_THAT(entries(panel.buildMenu(panel.rowFor("note_1"), &panel)),
                ElementsAre("Rename", "Add Slide", "—", "Set Background", "Clear Background", "—", "Import from File…",
                            "Import from Picture…", "—", "Delete"));
    // Lineup is marked isSystem in the document: unlike Sermon below, it offers neither "Rename"
    // nor "Delete Folder".
    EXPECT_THAT(entries(panel.buildMenu(panel.rowFor("lineup"), &panel)),
                ElementsAre("Add Note", "Add Folder", "—", "Import from File…", "Import from Picture…"));
    EXPECT_THAT(entries(panel.buildMenu(panel.rowFor("folder_9"), &panel)),
                ElementsAre("Rename", "Add Note", "Add Folder", "—", "Import from File…", "Import from Picture…", "—",
                            "Delete Folder"));

    // "Add Slide" without a slide grid: the panel adds the blank slide itself.
    QMenu* menu = panel.buildMenu(panel.rowFor("note_2"), &panel);
    // Position 1 is "Add Slide", after "Rename", as in the item menus listed above. The menu is
    // kept here instead of going through entries(), which would delete it before the action could
    // run.
    menu->actions().at(1)->trigger();
    delete menu;
    ASSERT_EQ(session->findItem("note_2")->slides.size(), 1u);
    EXPECT_EQ(session->findItem("note_2")->slides[0].label, "Blank");
    EXPECT_EQ(session->currentItemId(), "note_2");
}

TEST_F(KeynotePanelTest, F2RenamesInPlace)
{
    auto session = open("Sunday.zps", Json::parse(kDocument));
    KeynotePanel panel(*session);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // F2 acts on the open item, so one has to be open before the key is sent to the tree.
    session->openItem("note_1");
    panel.tree()->setFocus();
    QTest::keyClick(panel.tree(), Qt::Key_F2);
    // The field appears and takes focus a little later, so keys sent before this wait could miss
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.renameField() && panel.renameField()->hasFocus(); }));
    EXPECT_EQ(panel.renameField()->text(), "Welcome");
    // With the old name fully selected, the first typed character replaces it; otherwise the
    // result would be a mix of "Welcome" and "Good morning".
    EXPECT_EQ(panel.renameField()->selectedText(), "Welcome");

    // Something else changes meanwhile: the field and what was typed survive.
    QTest::keyClicks(panel.renameField(), "Good morning");
    session->findItem("note_2")->name = "Prayers";
    emit session->changed();
    ASSERT_TRUE(panel.renameField());
    EXPECT_EQ(panel.renameField()->text(), "Good morning");

    QTest::keyClick(panel.renameField(), Qt::Key_Return);
    EXPECT_EQ(session->findItem("note_1")->name, "Good morning");
    EXPECT_FALSE(panel.renameField());
    EXPECT_EQ(panel.rowFor("note_1")->text(0), "Good morning");
    EXPECT_TRUE(session->autoSavePending());

    // Delete on the tree deletes the open note at once.
    panel.tree()->setFocus();
    QTest::keyClick(panel.tree(), Qt::Key_Delete);
    EXPECT_FALSE(session->findItem("note_1"));

    // Collapsing the panel mid-rename keeps what was typed.
    auto* second = new KeynotePanel(*session);
    second->show();
    session->controller<KeynotePanelController>().renameItem("note_2");
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->renameField() != nullptr; }));
    second->renameField()->setText("Closing prayer");
    delete second;
    EXPECT_EQ(session->findItem("note_2")->name, "Closing prayer");
    // The controller outlives the panel, so the rename must end there as well; a leftover id would
    // still mark note_2 as being renamed.
    EXPECT_FALSE(session->controller<KeynotePanelController>().renamingId());
}

TEST_F(KeynotePanelTest, DragPayloadsAndDrops)
{
    auto session = open("Sunday.zps", Json::parse(kDocument));
    KeynotePanel panel(*session);
    KeynoteTreeView* tree = panel.tree();
    const QByteArray welcome = tree->payloadFor(panel.rowFor("note_1"));
    // Both sides are parsed before comparing, so key order and spacing in the payload do not
    // matter.
    EXPECT_EQ(Json::parse(welcome.toStdString()),
              Json::parse(R"({"type": "keynoteItem", "itemId": "note_1", "sourceFolderId": "notes"})"));
    const QByteArray sermon = tree->payloadFor(panel.rowFor("folder_9"));

    EXPECT_FALSE(KeynoteTreeView::accepts(panel.rowFor("note_1"), welcome)); // onto itself
    EXPECT_TRUE(KeynoteTreeView::accepts(panel.rowFor("note_2"), welcome));
    EXPECT_TRUE(KeynoteTreeView::accepts(panel.rowFor("notes"), welcome)); // its own folder too (a no-op)
    EXPECT_FALSE(KeynoteTreeView::accepts(panel.rowFor("folder_9"), sermon));
    EXPECT_TRUE(KeynoteTreeView::accepts(panel.rowFor("lineup"), sermon));
    EXPECT_FALSE(KeynoteTreeView::accepts(panel.rowFor("note_2"), sermon)); // folders go onto folders
    EXPECT_FALSE(KeynoteTreeView::accepts(panel.rowFor("note_2"), "not json"));

    // Drops act a moment later: onto a folder row the item moves to its end, saved at once.
    QSignalSpy saves(session.get(), &PresentationSession::saveFinished);
    tree->dropPayload(panel.rowFor("folder_9"), welcome);
    // Still two items right after the call: the move has been put off, not done. Once it has run,
    // Sermon, index 3 with MEDIA counted, holds the one item.
    EXPECT_EQ(session->folders()[1].items.size(), 2u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->folders()[3].items.size() == 1u; }));
    ASSERT_TRUE(saves.wait(5000));
    // A folder dropped on another folder is reordered, not nested: Sermon takes the place in front
    // of Lineup and becomes the first row.
    tree->dropPayload(panel.rowFor("lineup"), sermon);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->folders().front().id == "folder_9"; }));
    EXPECT_EQ(panel.tree()->topLevelItem(0)->text(0), "Sermon");
}

TEST_F(KeynotePanelTest, TheColumnRefusesCloudNotesFromOutside)
{
    auto session = open("Sunday.zps", Json::parse(kDocument));
    KeynoteColumn column(*session);
    auto* panel = new KeynotePanel(*session, &column);
    column.setContent(panel);
    column.resize(220, 600);
    column.show();
    // Sends a drag-enter carrying plain text and reports whether it was accepted. QApplication
    // offers an unaccepted one to the parent widgets in turn, which is how an event sent to the
    // tree's viewport can end at the column.
    const auto enter = [&](QWidget* target, const QString& text) {
        QMimeData mime;
        mime.setText(text);
        QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    };
    EXPECT_FALSE(enter(&column, "cloudnote:svc-1:Notes")); // from another application
    // Neither Other file is ever created, so the decision rests on the text of the drag, here its
    // .zpn or .zps ending.
    EXPECT_TRUE(enter(&column, dir.filePath("Other.zpn")));
    EXPECT_FALSE(enter(&column, dir.filePath("Other.zps")));
    // Over the tree, a notes document still reaches the column; the tree keeps only its own drags.
    EXPECT_TRUE(enter(panel->tree()->viewport(), dir.filePath("Other.zpn")));
    EXPECT_FALSE(enter(panel->tree()->viewport(), "cloudnote:svc-1:Notes"));
}

TEST_F(KeynotePanelTest, TheTitleIsEditedInPlaceAndNamesTheFile)
{
    auto session = open("Sunday.zps", Json::parse(kDocument));
    KeynotePanel panel(*session);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QTest::mouseDClick(panel.title(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.titleEdit()->isVisible() && panel.titleEdit()->hasFocus(); }));
    panel.titleEdit()->selectAll();
    QTest::keyClicks(panel.titleEdit(), "Palm Sunday");
    // The spy must exist before Return is pressed, or the path change could be missed. The label
    // is expected to change at once, while the file's new path is reported later, in the same
    // directory and with its extension kept.
    QSignalSpy moved(session.get(), &PresentationSession::filePathChanged);
    QTest::keyClick(panel.titleEdit(), Qt::Key_Return);
    EXPECT_EQ(panel.title()->text(), "Palm Sunday");
    ASSERT_TRUE(moved.wait(5000));
    EXPECT_EQ(moved.at(0).at(0).toString(), dir.filePath("Palm Sunday.zps"));
    EXPECT_FALSE(panel.titleEdit()->isVisible());
}

TEST_F(KeynotePanelTest, TheCollapsedStripOpensThePanel)
{
    PresentationSession session(PresentationSource{}, {});
    session.init();
    // Starting from collapsed makes the final check meaningful: the state can become expanded only
    // through the click.
    session.setKeynotePanelExpanded(false);
    CollapsedKeynotePanel strip(session);
    strip.resize(40, 400);
    strip.show();
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(20, 200));
    EXPECT_TRUE(session.keynotePanelExpanded());
}

} // namespace
