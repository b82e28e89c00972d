/*
 * Drives SongsLibraryTab through its own buttons, fields and dialogs, on libraries in temporary
 * folders, and checks the view it shows, its toasts and the stores behind it. Widgets are mostly
 * found by object name, so renaming one breaks the tests here. A dialog blocks the click or key
 * press that opens it, so its answer is set up with whenModal beforehand and the result is checked
 * once the click returns. File dialogs and the online views are process-wide hooks: a test that
 * replaces them keeps a copy and puts it back at the end. Imports, exports and some saves finish
 * later and are waited for.
 */
#include "common/backend_settings.h"
#include "core/backend_client.h"
#include "core/session_store.h"
#include "orbek/models/tab_data.h"
#include "orbek/services/cloud_state.h"
#include "orbek/widgets/shell/file_dialogs.h"
#include "orbek/widgets/shell/toast.h"
#include "orbek/widgets/songs/create_local_song_dialog.h"
#include "orbek/widgets/songs/library_command_search.h"
#include "orbek/widgets/songs/local_library_list_view.h"
#include "orbek/widgets/songs/local_setlist_view.h"
#include "orbek/widgets/songs/local_song_detail_view.h"
#include "orbek/widgets/songs/mode_switch_half.h"
#include "orbek/widgets/songs/song_reflow_dialog.h"
#include "orbek/widgets/songs/song_sheet.h"
#include "orbek/widgets/songs/songs_library_tab.h"
#include "orbek/widgets/tabs/tab_screen_factory.h"

#include "songs_library_fixture.h"

#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orbek {
namespace {

using test::clickButton;
using test::labelText;
using test::waitUntil;
using test::whenModal;
using ::testing::Contains;
using ::testing::ElementsAre;

// Later checks count on this exact text: the key G comes from its chords, the sequence from its
// two headers, and the slides from its lyric lines, four in the verse and two in the chorus. The
// eight spaces between G and D are matched literally on the sheet.
const QString kCornerstone = QStringLiteral("[Verse 1]\n"
                                            "G        D\n"
                                            "My hope is built on nothing less\n"
                                            "Em       C\n"
                                            "Than Jesus' blood and righteousness\n"
                                            "I dare not trust the sweetest frame\n"
                                            "But wholly trust in Jesus' name\n"
                                            "\n"
                                            "[Chorus]\n"
                                            "G    D\n"
                                            "Christ alone cornerstone\n"
                                            "Weak made strong in the Saviour's love\n");

// The file dialogs answer what the test says and are put back afterwards.
struct DialogAnswers
{
    // Member initialisers run before the constructor body, so this copy holds the functions as
    // they were before the test's own are put in.
    FileDialogs saved = FileDialogs::instance();
    QString savePath;
    QStringList openPaths;

    DialogAnswers()
    {
        // The lambdas hold this object's address and read the answer when a dialog is asked for. A
        // test may therefore set savePath or openPaths after construction, but the object has to
        // stay in place while the functions are installed.
        FileDialogs::instance().saveFile = [this](QWidget*, const QString&, const QString&, const QString&) {
            return savePath;
        };
        FileDialogs::instance().openFiles = [this](QWidget*, const QString&, const QString&) { return openPaths; };
    }
    ~DialogAnswers() { FileDialogs::instance() = saved; }
};

// Looks under the whole window, since a card need not be a child of the widget passed in. Returns
// null when no card is visible, and a card in a hidden window is not, so tests that expect a toast
// show their tab first.
Toast* lastToast(QWidget* widget)
{
    // The newest card: an older one gives way, but may still be there until it is deleted.
    const QList<Toast*> toasts = widget->window()->findChildren<Toast*>();
    for (auto it = toasts.crbegin(); it != toasts.crend(); ++it) {
        if ((*it)->isVisible())
            return *it;
    }
    return nullptr;
}

// Null when the main content is of another type, so a null check also tells which view is showing.
// Call it again after a change of view instead of keeping the pointer.
template <typename T> T* mainAs(SongsLibraryTab& tab)
{
    return qobject_cast<T*>(tab.mainContent());
}

// registerWith fills the empty factory before build is called. No library is set up here: both ids
// have to give a tab that opens on the online side with nothing but the registration and a parent.
TEST(SongsLibraryTab, TheTabHostBuildsItForBothTabIds)
{
    TabScreenFactory factory;
    SongsLibraryTab::registerWith(factory);
    QWidget parent;
    for (const TabData& tab : {TabData::songsLibraryTab(), TabData::createSongTab()}) {
        auto* screen = qobject_cast<SongsLibraryTab*>(factory.build(tab, &parent));
        ASSERT_NE(screen, nullptr) << tab.id.toStdString();
        EXPECT_EQ(screen->tabId(), tab.id);
        EXPECT_FALSE(screen->isLocalMode());
        // Deleted inside the loop so that the first tab is gone before the second is built,
        // instead of both living until the parent goes.
        delete screen;
    }
}

TEST(SongsLibraryTab, OnlyLibraryAdministratorsSeeTheOnlineCreateButtons)
{
    test::SongsLibraryFixture lib;
    BackendSettings settings(lib.prefs);
    InMemorySessionStore store;
    BackendClient client(settings, store);
    CloudState cloud(client, lib.prefs);
    // Stored in lower case while the session below spells the address with capitals, so finding
    // the buttons also shows that case is ignored in the comparison.
    lib.prefs.setString(QString::fromLatin1(CloudState::kAdminEmailsKey), QStringLiteral("ann@example.org"));
    SongsLibraryOnline& online = SongsLibraryOnline::instance();
    // The hooks are one shared object for the whole process; this copy is assigned back after the
    // tab is gone.
    const SongsLibraryOnline saved = online;
    int opened = 0;
    online.createAlbum = [&](QWidget*) {
        ++opened;
        return opened == 2; // the first dialog is cancelled, the second saves
    };
    {
        // The inner scope destroys the tab while the test's hooks, the counter they refer to and
        // the cloud state are still there.
        SongsLibraryServices services = lib.services();
        services.cloud = &cloud;
        SongsLibraryTab tab(QStringLiteral("songs_library"), services);
        tab.show();
        EXPECT_EQ(test::buttonWithText(tab.sidebar(), QStringLiteral("Create Album")), nullptr);
        // The sidebar follows the session at once: the button was missing before this call and is
        // looked up right after it, with no wait between.
        cloud.setSessionForTest(
            CloudUser{QStringLiteral("u1"), QStringLiteral("Ann@Example.org"), QStringLiteral("Ann")});
        QPushButton* create = test::buttonWithText(tab.sidebar(), QStringLiteral("Create Album"));
        ASSERT_NE(create, nullptr);
        EXPECT_NE(test::buttonWithText(tab.sidebar(), QStringLiteral("Create Song")), nullptr);
        EXPECT_NE(test::buttonWithText(tab.sidebar(), QStringLiteral("Create Artist/Band")), nullptr);
        // First click: opened becomes 1, the hook returns false and no toast may appear. The
        // second click makes it 2, the hook returns true and the success toast follows.
        create->click();
        EXPECT_EQ(lastToast(&tab), nullptr);
        test::buttonWithText(tab.sidebar(), QStringLiteral("Create Album"))->click();
        ASSERT_NE(lastToast(&tab), nullptr);
        EXPECT_EQ(lastToast(&tab)->subtitle(), QStringLiteral("Album created successfully."));
        // A signed-in user who is not on the list loses the buttons again, so signing in alone is
        // not enough.
        cloud.setSessionForTest(
            CloudUser{QStringLiteral("u2"), QStringLiteral("bob@example.org"), QStringLiteral("Bob")});
        EXPECT_EQ(test::buttonWithText(tab.sidebar(), QStringLiteral("Create Album")), nullptr);
    }
    online = saved;
}

// The create_song id does not change where the tab starts: it opens on the online side at index 0.
// No view builder is registered here, so that side shows its empty placeholder.
TEST(SongsLibraryTab, OpensOnlineOnBrowseAndKeepsItsStateAcrossModes)
{
    test::SongsLibraryFixture lib;
    SongsLibraryTab tab(QStringLiteral("create_song"), lib.services());
    EXPECT_FALSE(tab.isLocalMode());
    EXPECT_EQ(tab.selectedOnlineIndex(), 0);
    EXPECT_EQ(tab.mainContent()->objectName(), QStringLiteral("onlineEmpty"));
    auto* browse = tab.sidebar()->findChild<QPushButton*>(QStringLiteral("sidebar_browse"));
    ASSERT_NE(browse, nullptr);
    EXPECT_TRUE(browse->isChecked());
    // The sidebar holds only the entries of the side in use, so a local entry cannot be found
    // while the tab is online.
    EXPECT_EQ(tab.sidebar()->findChild<QPushButton*>(QStringLiteral("sidebar_local_songs")), nullptr);

    tab.findChild<QPushButton*>(QStringLiteral("modeLocal"))->click();
    ASSERT_TRUE(tab.isLocalMode());
    auto* songs = mainAs<LocalLibraryListView>(tab);
    ASSERT_NE(songs, nullptr);
    EXPECT_THAT(songs->emptyTexts(),
                ElementsAre("No songs yet", "Create your first song using the button below", "Create Song"));
    // The query belongs to the tab and not to one list. Typed into the songs view, it has to turn
    // up in the albums view, and again after a trip to the online side and back.
    songs->searchField()->setText(QStringLiteral("grace"));
    tab.sidebar()->findChild<QPushButton*>(QStringLiteral("sidebar_local_albums"))->click();
    auto* albums = mainAs<LocalLibraryListView>(tab);
    ASSERT_NE(albums, nullptr);
    EXPECT_EQ(albums->kind(), LocalListKind::albums);
    EXPECT_EQ(albums->searchField()->text(), QStringLiteral("grace"));
    EXPECT_NE(tab.sidebar()->findChild<QPushButton*>(QStringLiteral("sidebarCreateAlbum")), nullptr);
    tab.findChild<QPushButton*>(QStringLiteral("modeOnline"))->click();
    tab.findChild<QPushButton*>(QStringLiteral("modeLocal"))->click();
    // Each side remembers its own entry: albums was chosen before the switch to Online and is
    // still chosen on return.
    EXPECT_EQ(tab.selectedLocalIndex(), int(SongsLibraryTab::localAlbums));
    EXPECT_EQ(mainAs<LocalLibraryListView>(tab)->searchField()->text(), QStringLiteral("grace"));
    // The clear icon empties the one query of every view.
    mainAs<LocalLibraryListView>(tab)->searchField()->clear();
    EXPECT_EQ(tab.localSearchQuery(), QString());
}

TEST(SongsLibraryTab, OnlineViewsComeFromTheirRegisteredBuilders)
{
    test::SongsLibraryFixture lib;
    SongsLibraryOnline& online = SongsLibraryOnline::instance();
    const SongsLibraryOnline saved = online;
    QList<std::pair<int, bool>> built; // index, with an artist
    // The callbacks the tab gave to the view built last. The test calls them in place of a user
    // tapping inside that view; they live outside the lambda because the builder stores them by
    // reference.
    OnlineLibraryCallbacks callbacks;
    // The object name carries the index, so the name of the main content tells which view the tab
    // asked for.
    online.viewBuilder = [&](int index, const std::optional<models::Artist>& artist, const OnlineLibraryCallbacks& cb,
                             QWidget* parent) -> QWidget* {
        built.append({index, artist.has_value()});
        callbacks = cb;
        auto* view = new QWidget(parent);
        view->setObjectName(QStringLiteral("onlineView%1").arg(index));
        return view;
    };
    // Song details have a builder of their own, which adds nothing to built and leaves callbacks
    // as the page beneath received them. That is why onBack can be called through them below.
    online.songDetailBuilder = [](const models::Song& song, const std::function<void()>&, QWidget* parent) {
        auto* detail = new QWidget(parent);
        detail->setObjectName(QStringLiteral("detail:") + song.title);
        return detail;
    };
    {
        SongsLibraryTab tab(QStringLiteral("songs_library"), lib.services());
        EXPECT_EQ(tab.mainContent()->objectName(), QStringLiteral("onlineView0"));
        models::Artist artist;
        artist.id = QStringLiteral("a1");
        artist.name = QStringLiteral("Hillside");
        // Tapping an artist leads to index 5 with an artist passed in: onlineView5 and the pair
        // (5, true).
        callbacks.onArtistTap(artist);
        EXPECT_EQ(tab.mainContent()->objectName(), QStringLiteral("onlineView5"));
        EXPECT_EQ(built.last(), std::make_pair(5, true));
        models::Song song;
        song.id = QStringLiteral("s1");
        song.title = QStringLiteral("Oceans");
        callbacks.onSongTap(song);
        EXPECT_EQ(tab.mainContent()->objectName(), QStringLiteral("detail:Oceans"));
        callbacks.onBack();
        // Back from a song opened on the artist's page shows that page again.
        EXPECT_EQ(built.last(), std::make_pair(5, true));
        // The sidebar's own artist entry has the same index 5 but drops the chosen artist, so the
        // builder now gets none and the pair is (5, false).
        tab.sidebar()->findChild<QPushButton*>(QStringLiteral("sidebar_artist"))->click();
        EXPECT_EQ(built.last(), std::make_pair(5, false));
        // A section title stands for a sidebar entry: Trending selects index 2.
        callbacks.onSeeAll(QStringLiteral("Trending"));
        EXPECT_EQ(tab.selectedOnlineIndex(), 2);
        // An online song opened while in "My Songs" keeps the local sidebar; back returns to the list.
        tab.setLocalMode(true);
        tab.onSongTap(song);
        EXPECT_EQ(tab.mainContent()->objectName(), QStringLiteral("detail:Oceans"));
        EXPECT_NE(tab.sidebar()->findChild<QPushButton*>(QStringLiteral("sidebar_local_songs")), nullptr);
        tab.onBackFromDetail();
        EXPECT_NE(mainAs<LocalLibraryListView>(tab), nullptr);
    }
    online = saved;
}

// One long path in which each stage uses what the last one left: the song made in the editor is
// found, transposed, reflowed, put in a setlist, exported and imported. Moving or removing a stage
// changes what the later ones find.
TEST(SongsLibraryTab, CreateFindReflowSetlistExportAndImportASong)
{
    test::SongsLibraryFixture lib;
    DialogAnswers answers;
    SongsLibraryTab tab(QStringLiteral("songs_library"), lib.services());
    tab.resize(1200, 800);
    // Shown because only visible toasts are found, and made active because the search is opened by
    // a key press on this window.
    tab.show();
    tab.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tab));
    tab.setLocalMode(true);

    // Create the song in the editor.
    whenModal(
        [](QWidget* modal) {
            auto* editor = qobject_cast<CreateLocalSongDialog*>(modal);
            ASSERT_NE(editor, nullptr);
            editor->titleField()->setText(QStringLiteral("Cornerstone"));
            editor->contentField()->setPlainText(kCornerstone);
            // Nobody set the key: the editor worked it out from the chords as soon as the text was
            // put in.
            EXPECT_EQ(editor->keyLabel()->text(), QStringLiteral("G"));
            editor->bpmField()->setText(QStringLiteral("72"));
            editor->saveButton()->click();
        },
        QStringLiteral("createLocalSongDialog"));
    // The click returns only when the editor has closed, with the save already in the store, so
    // the next lines check it without waiting.
    tab.sidebar()->findChild<QPushButton*>(QStringLiteral("sidebarCreateSong"))->click();
    ASSERT_EQ(lib.songs.songs().size(), 1);
    const LocalSong created = lib.songs.songs().first();
    EXPECT_EQ(created.title, QStringLiteral("Cornerstone"));
    EXPECT_EQ(created.key, QStringLiteral("G"));
    EXPECT_EQ(created.bpm, 72);
    // Taken from the headers [Verse 1] and [Chorus] in the order they stand in the text.
    EXPECT_EQ(created.sequence, QStringLiteral("Verse 1 Chorus"));
    ASSERT_NE(lastToast(&tab), nullptr);
    EXPECT_EQ(lastToast(&tab)->subtitle(), QStringLiteral("Song created successfully."));
    auto* list = mainAs<LocalLibraryListView>(tab);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->countText(), QStringLiteral("1 song saved locally"));
    EXPECT_EQ(list->model()->rowCount(), 1);

    // Find it with Ctrl+F from the Online side: the tab switches to "My Songs" and opens it.
    tab.setLocalMode(false);
    whenModal(
        [&](QWidget* modal) {
            auto* palette = qobject_cast<LibraryCommandSearch*>(modal);
            ASSERT_NE(palette, nullptr);
            // Checked from inside the dialog, while it is open. After the key press below returns,
            // the same call has to give false.
            EXPECT_TRUE(tab.isCommandSearchOpen());
            auto* veil = tab.window()->findChild<QWidget*>(QStringLiteral("modalBackdrop"));
            ASSERT_NE(veil, nullptr);
            EXPECT_TRUE(veil->isVisible());
            // The veil has to cover the whole window and not just the main content.
            EXPECT_EQ(veil->geometry(), tab.window()->rect());
            // Typed in capitals to show that the search ignores case.
            QTest::keyClicks(palette->queryField(), QStringLiteral("CORNER"));
            // Results do not have to be there as soon as the typing ends, so the group heading is
            // waited for before an entry is chosen.
            EXPECT_TRUE(waitUntil([&] { return palette->shownLines().contains(QStringLiteral("My Songs")); }));
            EXPECT_TRUE(palette->chooseEntry(QStringLiteral("Cornerstone")));
        },
        QStringLiteral("libraryCommandSearch"));
    tab.activateWindow(); // the closed editor's window had been the active one
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tab));
    QTest::keyClick(&tab, Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(tab.isCommandSearchOpen());
    EXPECT_EQ(tab.window()->findChild<QWidget*>(QStringLiteral("modalBackdrop")), nullptr) << "the veil goes with it";
    EXPECT_TRUE(tab.isLocalMode());
    auto* detail = mainAs<LocalSongDetailView>(tab);
    ASSERT_NE(detail, nullptr);
    // The editor got neither artist nor time signature, so the header falls back to Unknown Artist
    // and 4/4.
    EXPECT_THAT(detail->headerTexts(), ElementsAre("Cornerstone", "Unknown Artist", "Key: G", "BPM: 72", "Time: 4/4"));

    // The sheet: sections, chords, transpose.
    SongSheet* sheet = detail->sheet();
    // The stored sequence is one string, Verse 1 Chorus, yet it has to give two tokens: splitting
    // it at each space would give three.
    EXPECT_THAT(sheet->sequenceTokens(), ElementsAre("Verse 1", "Chorus"));
    EXPECT_THAT(sheet->shownLines(), Contains(QStringLiteral("G        D")));
    // Two steps up move each chord by two semitones, G to A and D to E. The gap between them stays
    // eight spaces wide, so the chords keep their place over the words.
    detail->findChild<QPushButton*>(QStringLiteral("sheetTransposeUp"))->click();
    detail->findChild<QPushButton*>(QStringLiteral("sheetTransposeUp"))->click();
    EXPECT_EQ(labelText(detail, QStringLiteral("sheetTransposeValue")), QStringLiteral("+2"));
    EXPECT_THAT(sheet->shownLines(), Contains(QStringLiteral("A        E")));
    // Chips count from 0, so this is the Chorus. A tap both focuses the section and marks the
    // chip.
    sheet->tapChip(1);
    EXPECT_EQ(sheet->focusedSectionIndex(), 1);
    EXPECT_EQ(sheet->selectedChipIndex(), 1);

    // Reflow: one slide per section, saved into the song.
    whenModal(
        [](QWidget* modal) {
            auto* reflow = qobject_cast<SongReflowDialog*>(modal);
            ASSERT_NE(reflow, nullptr);
            EXPECT_EQ(reflow->countText(), QStringLiteral("3 slides")); // 4 verse lines by twos, 2 chorus lines
            // Nothing has been saved for this song yet, so there is nothing to reset.
            EXPECT_FALSE(reflow->offersReset());
            reflow->applyPreset(QStringLiteral("Per section"));
            EXPECT_EQ(reflow->countText(), QStringLiteral("2 slides"));
            reflow->findChild<QPushButton*>(QStringLiteral("reflowSave"))->click();
        },
        QStringLiteral("songReflowDialog"));
    detail->findChild<QPushButton*>(QStringLiteral("detailReflow"))->click();
    // The dialog has closed by now, but the breaks may reach the store a little later, so they are
    // waited for.
    ASSERT_TRUE(waitUntil([&] { return lib.songs.songs().first().reflowBreaks.has_value(); }));
    EXPECT_EQ(*lib.songs.songs().first().reflowBreaks, (QList<int>{0, 4}));
    // The open view has to carry the new breaks as well, without being opened again.
    EXPECT_EQ(detail->song().reflowBreaks, (QList<int>{0, 4}));

    // Add it to a new setlist.
    detail->findChild<QPushButton*>(QStringLiteral("detailBack"))->click();
    ASSERT_TRUE(waitUntil([&] { return mainAs<LocalLibraryListView>(tab) != nullptr; }));
    tab.sidebar()->findChild<QPushButton*>(QStringLiteral("sidebar_local_setlists"))->click();
    auto* setlists = mainAs<LocalSetlistView>(tab);
    ASSERT_NE(setlists, nullptr);
    EXPECT_EQ(setlists->countText(), QStringLiteral("0 setlists"));
    whenModal(
        [](QWidget* modal) {
            auto* dialog = qobject_cast<SetlistNameDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            // The spaces around the name are trimmed, and a description left empty is stored as no
            // value rather than as an empty text.
            dialog->nameField()->setText(QStringLiteral("  Sunday  "));
            dialog->confirmButton()->click();
        },
        QStringLiteral("setlistNameDialog"));
    setlists->findChild<QPushButton*>(QStringLiteral("newSetlist"))->click();
    // The new setlist is selected at once, which the Add Songs step below relies on.
    ASSERT_TRUE(setlists->selectedSetlist().has_value());
    EXPECT_EQ(setlists->selectedSetlist()->name, QStringLiteral("Sunday"));
    EXPECT_EQ(setlists->selectedSetlist()->description, std::nullopt);
    whenModal(
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<AddSongsDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            // Nothing is ticked yet, so there is nothing to add.
            EXPECT_FALSE(dialog->addButton()->isEnabled());
            ASSERT_EQ(dialog->list()->count(), 1);
            EXPECT_EQ(dialog->list()->item(0)->text(), QStringLiteral("Cornerstone"));
            EXPECT_EQ(dialog->list()->item(0)->data(AddSongsDialog::keyRole).toString(), QStringLiteral("G"));
            dialog->toggle(created.id);
            EXPECT_TRUE(dialog->list()->item(0)->data(AddSongsDialog::selectedRole).toBool());
            // The ticked row shows its filled teal check.
            dialog->list()->doItemsLayout();
            // RGB32 makes the pixels opaque, so they can be compared directly with the value
            // QColor::rgb() gives.
            const QImage shot = dialog->list()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            bool teal = false;
            // Only the left 60 pixels of the list are searched, and one pixel of the exact teal is
            // enough. Both loops stop at the first match.
            for (int y = 0; y < shot.height() && !teal; ++y) {
                for (int x = 0; x < 60 && x < shot.width() && !teal; ++x)
                    teal = shot.pixel(x, y) == QColor(0xFF4DB6AC).rgb();
            }
            EXPECT_TRUE(teal);
            EXPECT_EQ(dialog->selectionText(), QStringLiteral("1 song selected"));
            EXPECT_EQ(dialog->addButton()->text(), QStringLiteral("Add (1)"));
            dialog->addButton()->click();
        },
        QStringLiteral("addSongsDialog"));
    setlists->findChild<QPushButton*>(QStringLiteral("setlistAddSongs"))->click();
    ASSERT_EQ(setlists->setlistSongs().size(), 1);
    // The store keeps song ids, in contrast to the view, which resolves them to songs.
    EXPECT_EQ(lib.setlists.setlists().first().songIds, QStringList{created.id});
    EXPECT_EQ(labelText(setlists, QStringLiteral("setlistDetailLine")), QStringLiteral("1 song"));

    // Export it and import it into an empty library.
    answers.savePath = lib.dir.filePath(QStringLiteral("out/Cornerstone.zpsong"));
    // The folder has to exist before the export; a path in a missing folder makes an export fail,
    // as a later test shows.
    QDir().mkpath(lib.dir.filePath(QStringLiteral("out")));
    // wait() needs a signal that arrives while it is waiting. The export reports its end later,
    // through the event loop, and this spy is used again for the import at the end.
    QSignalSpy transfers(&tab, &SongsLibraryTab::transferFinished);
    tab.exportSingleSong(lib.songs.songs().first());
    ASSERT_TRUE(transfers.wait());
    EXPECT_EQ(lastToast(&tab)->title(), QStringLiteral("Exported"));
    EXPECT_EQ(lastToast(&tab)->subtitle(), QStringLiteral("Cornerstone saved successfully."));

    // A second library with its own folder, so the import meets no song it already has.
    test::SongsLibraryFixture empty;
    SongsLibraryTab other(QStringLiteral("songs_library"), empty.services());
    other.show();
    answers.openPaths = {answers.savePath};
    QSignalSpy imports(&other, &SongsLibraryTab::transferFinished);
    other.importSongs();
    ASSERT_TRUE(imports.wait());
    ASSERT_EQ(empty.songs.songs().size(), 1);
    const LocalSong imported = empty.songs.songs().first();
    EXPECT_EQ(imported.title, QStringLiteral("Cornerstone"));
    EXPECT_EQ(imported.content, created.content);
    // The import makes a new song: the text is the same, but the id is new and the breaks {0, 4}
    // saved earlier do not come along.
    EXPECT_NE(imported.id, created.id);
    EXPECT_EQ(imported.reflowBreaks, std::nullopt);
    ASSERT_NE(lastToast(&other), nullptr);
    EXPECT_EQ(lastToast(&other)->title(), QStringLiteral("Imported"));
    EXPECT_EQ(lastToast(&other)->subtitle(), QStringLiteral("1 song imported."));

    // The same file into the library it came from: already there.
    other.hide();
    // openPaths still names the exported file. The song is recognised although an import hands out
    // new ids, so the library stays at one song and the toast counts it as already there.
    tab.importSongs();
    ASSERT_TRUE(transfers.wait());
    EXPECT_EQ(lib.songs.songs().size(), 1);
    EXPECT_EQ(lastToast(&tab)->title(), QStringLiteral("Nothing new"));
    EXPECT_EQ(lastToast(&tab)->subtitle(), QStringLiteral("No new songs to import (1 already exist)."));
}

TEST(SongsLibraryTab, CtrlShiftFOpensTheSearchAndALocalSongChosenThereKeepsTheOnlineArtistPage)
{
    test::SongsLibraryFixture lib;
    lib.addSong(QStringLiteral("Cornerstone"), QString());
    SongsLibraryTab tab(QStringLiteral("songs_library"), lib.services());
    models::Artist artist;
    artist.id = QStringLiteral("a1");
    artist.name = QStringLiteral("Hillside");
    // Puts the online side on an artist's page, index 5, before the search is used. This is the
    // state that must survive.
    tab.onArtistTap(artist);
    whenModal(
        [](QWidget* modal) {
            auto* palette = qobject_cast<LibraryCommandSearch*>(modal);
            ASSERT_NE(palette, nullptr);
            // No text is typed here: the local songs are listed for an empty query too, once they
            // have arrived.
            EXPECT_TRUE(waitUntil([&] { return palette->shownLines().contains(QStringLiteral("My Songs")); }));
            EXPECT_TRUE(palette->chooseEntry(QStringLiteral("Cornerstone")));
        },
        QStringLiteral("libraryCommandSearch"));
    tab.show();
    tab.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tab));
    // Shift held with Ctrl+F makes no difference.
    QTest::keyClick(&tab, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(tab.isCommandSearchOpen());
    EXPECT_TRUE(tab.isLocalMode());
    // The chosen song is open on the local side, while the online selection below is kept apart
    // from it.
    ASSERT_TRUE(tab.selectedLocalSong().has_value());
    // Only the mode changed: the artist page the tab had opened is still the Online side's view.
    ASSERT_TRUE(tab.selectedCloudArtist().has_value());
    EXPECT_EQ(tab.selectedCloudArtist()->id, QStringLiteral("a1"));
    EXPECT_EQ(tab.selectedOnlineIndex(), 5);
}

TEST(SongsLibraryTab, AnImportGoesOnWhenTheTabIsLeft)
{
    test::SongsLibraryFixture source;
    const LocalSong song = source.addSong(QStringLiteral("Abide With Me"), QStringLiteral("Lyte"));
    test::SongsLibraryFixture lib;
    DialogAnswers answers;
    // The song's own file in the source library is given for import, so a stored song file is
    // accepted as well as an exported one.
    answers.openPaths = {QDir(source.songs.songsDir()).filePath(song.filename())};
    auto* tab = new SongsLibraryTab(QStringLiteral("songs_library"), lib.services());
    tab->importSongs();
    // Deleted straight after the start, before this test has run the event loop. The import must
    // therefore not depend on the tab, only on the stores, which outlive it here.
    delete tab;
    // The tab can no longer send transferFinished, so the store itself is watched.
    ASSERT_TRUE(waitUntil([&] { return lib.songs.songs().size() == 1; }));
    EXPECT_EQ(lib.songs.songs().first().title, QStringLiteral("Abide With Me"));
}

TEST(SongsLibraryTab, AFailedExportSaysSoAndAnEmptyLibraryExportsNothing)
{
    test::SongsLibraryFixture lib;
    DialogAnswers answers;
    SongsLibraryTab tab(QStringLiteral("songs_library"), lib.services());
    tab.show();
    int asked = 0;
    // Replaces the function DialogAnswers had put in, to count the calls. Its destructor still
    // restores the saved set, whatever is installed by then.
    FileDialogs::instance().saveFile = [&](QWidget*, const QString&, const QString&, const QString&) {
        ++asked;
        return lib.dir.filePath(QStringLiteral("no/such/folder/my_songs.zip"));
    };
    tab.exportAllSongs();
    // With no songs the export ends before a file name is asked for.
    EXPECT_EQ(asked, 0);
    lib.addSong(QStringLiteral("Be Thou My Vision"));
    QSignalSpy transfers(&tab, &SongsLibraryTab::transferFinished);
    tab.exportAllSongs();
    EXPECT_EQ(asked, 1);
    // A failed export sends transferFinished too, so waiting for the signal says nothing about
    // success; the toast does.
    ASSERT_TRUE(transfers.wait());
    ASSERT_NE(lastToast(&tab), nullptr);
    EXPECT_EQ(lastToast(&tab)->title(), QStringLiteral("Export Failed"));
    EXPECT_EQ(lastToast(&tab)->kind(), Toast::Kind::failure);
}

TEST(SongsLibraryTab, TheModeSwitchFadesItsColoursOverTheChange)
{
    test::SongsLibraryFixture lib;
    SongsLibraryTab tab(QStringLiteral("songs_library"), lib.services());
    tab.resize(1000, 700);
    tab.show();
    auto* strip = tab.findChild<QWidget*>(QStringLiteral("modeSwitch"));
    auto* local = tab.findChild<ModeSwitchHalf*>(QStringLiteral("modeLocal"));
    auto* online = tab.findChild<ModeSwitchHalf*>(QStringLiteral("modeOnline"));
    ASSERT_TRUE(strip && local && online);
    // What the strip shows a few pixels inside a half: its fill over the strip's own dark ground.
    auto fillOf = [&](QWidget* half) {
        // Four pixels in from the left edge at half height. geometry() is relative to the parent,
        // so the point fits the picture of the strip only while the halves are its direct
        // children.
        const QPoint inside = half->geometry().topLeft() + QPoint(4, half->height() / 2);
        return strip->grab().toImage().pixelColor(inside);
    };
    // Blending rounds each channel, so a difference of up to 3 counts as equal.
    auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
               std::abs(a.blue() - b.blue()) <= 3;
    };
    const QColor ground(0x0F, 0x0F, 0x11);
    // Worked out per channel from teal (77, 182, 172) over the ground (15, 15, 17): 15 + 0.15 * 62
    // = 24, 15 + 0.15 * 167 = 40 and 17 + 0.15 * 155 = 40.
    const QColor tealFill(24, 40, 40); // teal at 15 % over the ground
    EXPECT_TRUE(near(fillOf(local), ground)) << fillOf(local).name().toStdString();
    EXPECT_EQ(online->labelColour(), QColor(0xFFFAFAFA));

    local->click();
    // The mode changes with the click itself; only the colours lag behind.
    EXPECT_TRUE(tab.isLocalMode());
    // The change starts from the old look rather than jumping to the new one.
    EXPECT_TRUE(near(fillOf(local), ground)) << fillOf(local).name().toStdString();
    // Each half has its own activeness, so both are waited for. They have to end on exactly 1.0
    // and 0.0, since the label colours below are compared without tolerance.
    ASSERT_TRUE(QTest::qWaitFor([&] { return local->activeness() == 1.0; }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return online->activeness() == 0.0; }, 2000));
    EXPECT_TRUE(near(fillOf(local), tealFill)) << fillOf(local).name().toStdString();
    EXPECT_TRUE(near(fillOf(online), ground)) << fillOf(online).name().toStdString();
    EXPECT_EQ(local->labelColour(), QColor(0xFF4DB6AC));
    EXPECT_EQ(online->labelColour(), QColor(0xFF666666));
    EXPECT_TRUE(local->styleSheet().contains(QStringLiteral("font-weight: 600")));
}

} // namespace
} // namespace orbek
