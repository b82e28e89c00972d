/*
 * These tests drive the song library's widgets as a user would, by typing, clicking and answering
 * dialogs, then compare what the widgets show with what the stores hold. A dialog that blocks its
 * caller is answered by a handler that whenModal arms beforehand, keyed by the dialog's object
 * name, so the arming has to come before the call that opens the dialog. Stores may finish their
 * work later than the call that starts it, so tests wait for a visible effect of the write before
 * reading results. Drawing is checked by grabbing widgets into images and examining pixels.
 */
#include "orbek/utils/section_sequence_builder.h"
#include "orbek/widgets/shell/dark_theme.h"
#include "orbek/widgets/shell/file_dialogs.h"
#include "orbek/widgets/songs/create_local_album_dialog.h"
#include "orbek/widgets/songs/create_local_artist_dialog.h"
#include "orbek/widgets/songs/create_local_song_dialog.h"
#include "orbek/widgets/songs/library_dialogs.h"
#include "orbek/widgets/songs/local_library_list_view.h"
#include "orbek/widgets/songs/local_setlist_view.h"
#include "orbek/widgets/songs/local_song_detail_view.h"
#include "orbek/widgets/songs/modal_backdrop.h"
#include "orbek/widgets/songs/record_image_picker.h"
#include "orbek/widgets/songs/sequence_panel.h"
#include "orbek/widgets/songs/song_reflow_dialog.h"
#include "orbek/widgets/songs/song_sheet.h"

#include "songs_library_fixture.h"
#include "support/full_folder.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QEnterEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orbek {
namespace {

using test::labelText;
using test::waitUntil;
using test::whenModal;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Reads the display role of each row from the top, so an ElementsAre check on the result covers
// the order of the rows as well as their text.
QStringList rowTitles(LocalLibraryListView& view)
{
    QStringList titles;
    for (int i = 0; i < view.model()->rowCount(); ++i)
        titles.append(view.model()->index(i).data().toString());
    return titles;
}

// A row without a subtitle still adds an empty string, so the result has one entry per row and a
// missing artist line shows up as "".
QStringList rowSubtitles(LocalLibraryListView& view)
{
    QStringList out;
    for (int i = 0; i < view.model()->rowCount(); ++i)
        out.append(view.model()->index(i).data(LocalLibraryListModel::subtitleRole).toString());
    return out;
}

// Stands in for whatever remembers the search text outside a view. The callbacks capture this
// object's address, so it must stay in place and outlive the views that use them; the tests
// declare it before the view for that reason.
struct ListHarness
{
    QString query;
    // The initialisers are positional: the first two read and write the query, and the other five
    // stay empty. A test that needs one of those sets it by name on the returned copy.
    LocalListHooks hooks()
    {
        return LocalListHooks{[this] { return query; }, [this](const QString& q) { query = q; }, {}, {}, {}, {}, {}};
    }
};

TEST(LocalLibraryLists, CountTheStoreAndFilterSongsByTermsAndNamesByPhrase)
{
    test::SongsLibraryFixture lib;
    lib.addSong(QStringLiteral("Amazing Grace"), QStringLiteral("John Newton"));
    lib.addSong(QStringLiteral("Holy Holy Holy"), QStringLiteral("Reginald Heber"));
    lib.addSong(QStringLiteral("Grace Alone"), QString());
    ListHarness harness;
    LocalLibraryListView songs(LocalListKind::songs, lib.services(), harness.hooks());
    EXPECT_EQ(songs.countText(), QStringLiteral("3 songs saved locally"));
    auto* searchMark = songs.searchField()->findChild<QAction*>(QStringLiteral("searchIcon"));
    ASSERT_NE(searchMark, nullptr);
    EXPECT_FALSE(searchMark->icon().isNull()) << "a magnifier stands in front of the field";
    // The terms may match in any order and in different fields: "newton" is found in the artist
    // and "grace" in the title of the same song. "Grace Alone" has no artist and fails on
    // "newton".
    songs.searchField()->setText(QStringLiteral("newton grace"));
    EXPECT_THAT(rowTitles(songs), ElementsAre("Amazing Grace"));
    // The count describes the whole store, so it stays at 3 while the filter leaves one row.
    EXPECT_EQ(songs.countText(), QStringLiteral("3 songs saved locally"));
    songs.searchField()->setText(QStringLiteral("zzz"));
    EXPECT_THAT(songs.emptyTexts(), ElementsAre("No results found"));
    // A search of nothing but spaces counts as no search, so all three songs come back.
    songs.searchField()->setText(QStringLiteral("   "));
    EXPECT_EQ(songs.model()->rowCount(), 3);

    const LocalArtist hillside = lib.await(lib.artists.createArtist(QStringLiteral("Hillside")));
    lib.await(lib.albums.createAlbum(hillside.id, QStringLiteral("Grace Live")));
    lib.await(lib.albums.createAlbum(hillside.id, QStringLiteral("Live Grace")));
    // The harness still holds the spaces typed into the songs view. Resetting the query gives the
    // albums view a fresh start, since both share this one string.
    harness.query = QString();
    LocalLibraryListView albums(LocalListKind::albums, lib.services(), harness.hooks());
    // Albums match the search as one phrase, so "Live Grace" is left out although it contains both
    // words. With the songs' rule both albums would be listed.
    albums.searchField()->setText(QStringLiteral("grace live"));
    EXPECT_THAT(rowTitles(albums), ElementsAre("Grace Live")); // one piece, in the typed order
    EXPECT_THAT(rowSubtitles(albums), ElementsAre("Hillside"));
    EXPECT_EQ(albums.countText(), QStringLiteral("2 albums"));

    harness.query = QString();
    LocalLibraryListView artists(LocalListKind::artists, lib.services(), harness.hooks());
    // The artist was created from a name alone, so "Band/Group" is the type it gets by default;
    // the album count comes from the two albums that carry its id.
    EXPECT_THAT(rowSubtitles(artists), ElementsAre("Band/Group · 2 albums"));
    EXPECT_EQ(artists.countText(), QStringLiteral("1 artist"));
    // Deleting the artist leaves its albums with the old id: their rows lose the artist line.
    whenModal([](QWidget* modal) { test::clickButton(modal, QStringLiteral("Delete")); },
              QStringLiteral("confirmDeleteDialog"));
    // The handler armed above presses Delete while this call is showing its confirmation. The
    // removal itself may finish later, hence the wait before the empty texts are read.
    artists.runAction(0, QStringLiteral("Delete"));
    ASSERT_TRUE(waitUntil([&] { return lib.artists.artists().isEmpty(); }));
    EXPECT_THAT(artists.emptyTexts(), ElementsAre("No local artists yet", "Create your first artist below"));
    // Clearing the field also brings "Live Grace" back, so two rows are expected, each with an
    // empty subtitle now that the artist id leads nowhere.
    albums.searchField()->clear();
    EXPECT_THAT(rowSubtitles(albums), ElementsAre("", ""));
}

TEST(LocalLibraryLists, SongMenuCopiesDeletesOnlyOnDeleteAndOpensOnPrimaryClick)
{
    test::SongsLibraryFixture lib;
    const LocalSong song = lib.addSong(QStringLiteral("Be Still"), QString(), QStringLiteral("[Verse]\nBe still"));
    ListHarness harness;
    QList<QString> opened;
    // This is a copy of the hooks, but its query callbacks still point into the harness, so the
    // harness is needed for as long as the view lives.
    LocalListHooks hooks = harness.hooks();
    hooks.openSong = [&](const LocalSong& s) { opened.append(s.title); };
    LocalLibraryListView songs(LocalListKind::songs, lib.services(), hooks);
    // The list needs a real size and must be shown before visualRect can give a usable place to
    // click further down.
    songs.resize(600, 400);
    songs.show();
    songs.runAction(0, QStringLiteral("Copy Lyrics"));
    // The clipboard gets the stored content unchanged, with the "[Verse]" header included.
    EXPECT_EQ(QApplication::clipboard()->text(), song.content);

    whenModal(
        [](QWidget* modal) {
            EXPECT_EQ(test::labelText(modal, QStringLiteral("dialogMessage")),
                      QStringLiteral("Are you sure you want to delete \"Be Still\"?"));
            test::clickButton(modal, QStringLiteral("Cancel"));
        },
        QStringLiteral("confirmDeleteDialog"));
    // Cancel is the answer given here, so the song must still be in the store right after the call
    // returns.
    songs.runAction(0, QStringLiteral("Delete"));
    EXPECT_EQ(lib.songs.songs().size(), 1);

    // An item view takes mouse input on its viewport, and visualRect is given in viewport
    // coordinates, so the click has to be sent there and not to the list itself.
    QTest::mouseClick(songs.list()->viewport(), Qt::LeftButton, {},
                      songs.list()->visualRect(songs.model()->index(0)).center());
    EXPECT_THAT(opened, ElementsAre("Be Still"));
}

// The library is empty here: the menu's entries do not depend on there being a row. The menu is
// drawn for real and its pixels counted, because the colour of a single entry cannot be read from
// the actions.
TEST(LocalLibraryLists, TheRowMenuDrawsDeleteInTheDestructiveColour)
{
    test::SongsLibraryFixture lib;
    ListHarness harness;
    LocalLibraryListView songs(LocalListKind::songs, lib.services(), harness.hooks());
    // The menu has the view as parent and a unique_ptr as owner. Being declared after the view it
    // is destroyed first and leaves its parent's child list, so it is not deleted twice.
    const std::unique_ptr<QMenu> menu(songs.createContextMenu(&songs));
    QStringList labels;
    for (QAction* action : menu->actions())
        labels.append(action->text());
    EXPECT_THAT(labels, ElementsAre("Edit", "Copy Lyrics", "Export Song", "Delete"));
    // popup returns at once, whereas exec would block the test; the menu must be exposed before
    // its entries are laid out and grabbed.
    menu->popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
    const QImage shot = menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Red pixels right of the icon column: the label itself is red, not only its icon.
    const auto redLabelPixels = [&](QAction* action) {
        const QRect item = menu->actionGeometry(action);
        int red = 0;
        for (int y = item.top(); y <= item.bottom(); ++y) {
            // Starts a third of the way across to skip the icon.
            for (int x = item.left() + item.width() / 3; x <= item.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // A pixel counts as red only if red is high and the other two channels are low:
                // (220, 60, 60) counts, while light grey text such as (200, 200, 200) fails on
                // green.
                red += c.red() > 170 && c.green() < 110 && c.blue() < 110 ? 1 : 0;
            }
        }
        return red;
    };
    EXPECT_EQ(menu->actionGeometry(menu->actions().first()).height(), 48);
    // The first entry is the control: zero red pixels there show that the count for Delete does
    // not come from the menu's background or ordinary text.
    EXPECT_EQ(redLabelPixels(menu->actions().first()), 0);
    EXPECT_GT(redLabelPixels(menu->actions().last()), 0);
    menu->hide();
}

TEST(LocalSongEditor, EditingTakesTheChordsKeyAndClearsEmptiedFields)
{
    test::SongsLibraryFixture lib;
    // The stored key F deliberately disagrees with the chords D and A, so the test can tell which
    // of the two the editor believes. The other fields are filled so that clearing them later is
    // visible.
    LocalSong stored = lib.await(lib.songs.createSong({.title = QStringLiteral("Old"),
                                                       .content = QStringLiteral("[Verse 1]\nD A\nline one"),
                                                       .key = QStringLiteral("F"),
                                                       .bpm = 90,
                                                       .copyright = QStringLiteral("© 1990"),
                                                       .sequence = QStringLiteral("Verse 1"),
                                                       .songwriters = QStringLiteral("Someone"),
                                                       .timeSignature = QStringLiteral("5/4")}));
    CreateLocalSongDialog editor(lib.services(), stored);
    EXPECT_EQ(editor.keyLabel()->text(), QStringLiteral("D")); // from the chords, not the stored F
    EXPECT_EQ(editor.timeSelect()->currentText(), QStringLiteral("5/4"));
    EXPECT_EQ(editor.saveButton()->text(), QStringLiteral("Save Changes"));
    // One step up takes D to Eb, spelled with a flat, and rewrites the chord line in the content
    // along with the label.
    editor.findChild<QPushButton*>(QStringLiteral("keyUp"))->click();
    EXPECT_EQ(editor.keyLabel()->text(), QStringLiteral("Eb"));
    EXPECT_FALSE(editor.contentField()->toPlainText().contains(QStringLiteral("D A"))); // the chords moved up
    editor.songwritersField()->clear();
    editor.copyrightField()->clear();
    // Text that is not a number is saved as no tempo at all; it neither blocks the save nor keeps
    // the old 90.
    editor.bpmField()->setText(QStringLiteral("fast"));
    // "Verse 1" is the sequence's only entry, so removing index 0 empties it, and an empty
    // sequence is stored as no value.
    editor.builder().removeFromSequence(0);
    editor.save();
    // The song exists before the save, so its presence proves nothing; a changed updatedAt is the
    // sign that the edit has reached the store.
    ASSERT_TRUE(waitUntil([&] { return lib.songs.songs().first().updatedAt != stored.updatedAt; }));
    const LocalSong saved = lib.songs.songs().first();
    EXPECT_EQ(saved.id, stored.id);
    EXPECT_EQ(saved.key, QStringLiteral("Eb"));
    EXPECT_EQ(saved.songwriters, std::nullopt);
    EXPECT_EQ(saved.copyright, std::nullopt);
    EXPECT_EQ(saved.bpm, std::nullopt);
    EXPECT_EQ(saved.sequence, std::nullopt);
    // The fields left alone must survive the edit: the id, the creation time and the time
    // signature are carried over from the stored song.
    EXPECT_EQ(saved.timeSignature, QStringLiteral("5/4"));
    EXPECT_EQ(saved.createdAt, stored.createdAt);
}

TEST(LocalSongEditor, RefusesABlankTitleAndAnAlbumWithoutArtist)
{
    test::SongsLibraryFixture lib;
    // Passing no song puts the editor in create mode, which also decides the button's text.
    CreateLocalSongDialog editor(lib.services(), std::nullopt);
    EXPECT_EQ(editor.saveButton()->text(), QStringLiteral("Create Song"));
    QStringList messages;
    // Records the message and closes the dialog, so both refusals can be compared in order
    // afterwards. It is armed again before each action that is expected to fail.
    const auto note = [&](QWidget* modal) {
        messages.append(test::labelText(modal, QStringLiteral("dialogMessage")));
        test::clickButton(modal, QStringLiteral("OK"));
    };
    whenModal(note, QStringLiteral("errorDialog"));
    editor.titleField()->setText(QStringLiteral("   "));
    editor.save();
    whenModal(note, QStringLiteral("errorDialog"));
    // No artist has been chosen yet, so the album button answers with an error and never gets as
    // far as asking for a name.
    editor.findChild<QPushButton*>(QStringLiteral("newAlbum"))->click();
    EXPECT_THAT(messages, ElementsAre("Please enter a title.", "Please select an artist first."));
    EXPECT_THAT(lib.songs.songs(), IsEmpty());

    // An artist made on the spot is chosen; a blank album name creates nothing.
    whenModal(
        [](QWidget* modal) {
            // The spaces around the name are there to be trimmed: the artist list below must show
            // plain "Hillside".
            modal->findChild<QLineEdit*>(QStringLiteral("promptField"))->setText(QStringLiteral("  Hillside  "));
            test::clickButton(modal, QStringLiteral("Create"));
        },
        QStringLiteral("promptDialog"));
    editor.createNewArtist();
    // The new artist goes through the store before it can be selected, so the selection is
    // awaited; the album step that follows depends on it.
    ASSERT_TRUE(waitUntil([&] { return editor.artistSelect()->currentText() == QStringLiteral("Hillside"); }));
    whenModal([](QWidget* modal) { test::clickButton(modal, QStringLiteral("Create")); },
              QStringLiteral("promptDialog"));
    // The prompt is confirmed with its field left empty. With an artist now selected, the blank
    // name is the only thing that stops the album.
    editor.createNewAlbum();
    EXPECT_THAT(lib.albums.albums(), IsEmpty());
}

TEST(LocalSongEditor, AFailedSaveIsShownAndTheDialogKeepsWhatWasTyped)
{
    test::SongsLibraryFixture lib;
    test::FullFolder full;
    // Only the songs store lives in the folder that gets filled; the other stores come from the
    // fixture and keep working.
    LocalSongsState songs(full.path());
    // The store is initialised while the folder still has room, so the failure tested here is that
    // of the save and not of starting up.
    lib.await(songs.init());
    SongsLibraryServices services{songs, lib.albums, lib.artists, lib.setlists, lib.arrangement};
    full.fill();
    CreateLocalSongDialog editor(services, std::nullopt);
    editor.show();
    // Doubles as the signal that the error dialog has appeared, since it stays empty until the
    // handler has run.
    QString message;
    whenModal(
        [&](QWidget* modal) {
            message = test::labelText(modal, QStringLiteral("dialogMessage"));
            test::clickButton(modal, QStringLiteral("OK"));
        },
        QStringLiteral("errorDialog"));
    editor.titleField()->setText(QStringLiteral("Lost Song"));
    // Four thousand characters of lyrics give the save something sizeable to write into the full
    // folder.
    editor.contentField()->setPlainText(QStringLiteral("[Verse]\n") + QString(4000, QLatin1Char('x')));
    editor.save();
    // The store answers later: meanwhile the button is a spinner.
    ASSERT_TRUE(editor.isSaving());
    // These checks follow save() without letting the event loop run, so the editor is seen while
    // the answer is still outstanding.
    EXPECT_FALSE(editor.saveButton()->isEnabled());
    EXPECT_EQ(editor.saveButton()->text(), QString());
    EXPECT_FALSE(editor.saveButton()->icon().isNull());
    ASSERT_TRUE(waitUntil([&] { return !message.isEmpty(); }));
    EXPECT_TRUE(message.startsWith(QStringLiteral("Failed to save song: "))) << message.toStdString();
    EXPECT_FALSE(editor.isSaving());
    EXPECT_TRUE(editor.saveButton()->isEnabled());
    EXPECT_EQ(editor.saveButton()->text(), QStringLiteral("Create Song"));
    EXPECT_TRUE(editor.saveButton()->icon().isNull());
    EXPECT_TRUE(editor.isVisible());
    // After the failure the editor is back in its normal state, still open with the title in
    // place, so the user can try again. The failed song must not appear in the store's list
    // either.
    EXPECT_EQ(editor.titleField()->text(), QStringLiteral("Lost Song"));
    EXPECT_THAT(songs.songs(), IsEmpty());
    full.release();
}

TEST(SequencePanel, ChipsAndRowsFollowTheBuilder)
{
    test::SongsLibraryFixture lib;
    // The panel follows later changes to this builder, so the builder is declared first and
    // outlives it.
    SectionSequenceBuilder builder;
    SequencePanel panel(builder, lib.arrangement);
    builder.setContent(QStringLiteral("[Verse 1]\nline\n[Chorus]\nsing\n"));
    // Lets the event loop run so the panel can catch up with the builder before its chips and rows
    // are read. The same wait follows each later change.
    QTest::qWait(1);
    EXPECT_THAT(panel.chipNames(), ElementsAre("Verse 1", "Chorus"));
    EXPECT_EQ(panel.sequenceList()->count(), 2);
    // Tapping a section that is already in the sequence adds a numbered copy: "Chorus" becomes
    // "Chorus 2", and its header and lyrics are added to the content too.
    EXPECT_TRUE(panel.tapChip(QStringLiteral("Chorus")));
    QTest::qWait(1);
    EXPECT_THAT(builder.sequence(), ElementsAre("Verse 1", "Chorus", "Chorus 2"));
    EXPECT_THAT(panel.chipNames(), ElementsAre("Verse 1", "Chorus", "Chorus 2"));
    EXPECT_TRUE(builder.content().contains(QStringLiteral("[Chorus 2]\nsing")));
    // Row 1 is the first "Chorus" of three entries, which leaves two rows.
    panel.removeRow(1);
    QTest::qWait(1);
    EXPECT_EQ(panel.sequenceList()->count(), 2);
}

TEST(LocalAlbumEditor, CopiesTheCoverAndRefusesNamesOfSpaces)
{
    test::SongsLibraryFixture lib;
    // The space and the upper-case extension are deliberate: the suffix "PNG" must come through
    // the copy unchanged.
    const QString picture = lib.dir.filePath(QStringLiteral("pics/My Cover.PNG"));
    // The bytes are no valid picture, so finding them again later shows that the file is copied as
    // it is and not decoded and encoded anew.
    test::writeFile(picture, QByteArray("not really a png"));
    {
        CreateLocalAlbumDialog dialog(lib.services(), std::nullopt);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Create Album"));
        whenModal(
            [](QWidget* modal) {
                EXPECT_EQ(test::labelText(modal, QStringLiteral("dialogMessage")),
                          QStringLiteral("Please enter album name."));
                test::clickButton(modal, QStringLiteral("OK"));
            },
            QStringLiteral("errorDialog"));
        dialog.nameField()->setText(QStringLiteral("   "));
        dialog.save();
        EXPECT_THAT(lib.albums.albums(), IsEmpty());
        dialog.nameField()->setText(QStringLiteral(" Zion "));
        // A year that is not written in digits is dropped without an error, and the album is saved
        // all the same.
        dialog.yearField()->setText(QStringLiteral("MMXIII"));
        dialog.coverPicker()->setFile(picture);
        dialog.save();
        ASSERT_TRUE(waitUntil([&] { return !lib.albums.albums().isEmpty(); }));
    }
    const LocalAlbum album = lib.albums.albums().first();
    EXPECT_EQ(album.name, QStringLiteral("Zion"));
    // An album saved without an artist holds an empty id, unlike the year, which has no value at
    // all.
    EXPECT_EQ(album.artistId, QString());
    EXPECT_EQ(album.year, std::nullopt);
    ASSERT_TRUE(album.coverPath.has_value());
    // The stored path points into the albums' own folder, so the cover does not depend on the
    // picture the user picked.
    EXPECT_EQ(QFileInfo(*album.coverPath).path(), lib.albums.albumsDir());
    EXPECT_EQ(QFileInfo(*album.coverPath).suffix(), QStringLiteral("PNG"));
    EXPECT_EQ(test::readFile(*album.coverPath), QByteArray("not really a png"));

    // Editing without a new cover keeps it; an emptied description is cleared.
    LocalAlbum described = album;
    // The description is written to the store first, so the editor opens with something to clear.
    described.description = QStringLiteral("Live");
    lib.await(lib.albums.updateAlbum(described));
    CreateLocalAlbumDialog edit(lib.services(), described);
    EXPECT_EQ(edit.descriptionField()->toPlainText(), QStringLiteral("Live"));
    edit.descriptionField()->clear();
    edit.yearField()->setText(QStringLiteral("2023"));
    edit.save();
    // The album is already in the list, so the new year serves as the sign that the edit is
    // stored; the description and cover are read only after that.
    ASSERT_TRUE(waitUntil([&] { return lib.albums.albums().first().year == 2023; }));
    EXPECT_EQ(lib.albums.albums().first().description, std::nullopt);
    EXPECT_EQ(lib.albums.albums().first().coverPath, album.coverPath);
}

TEST(LocalArtistEditor, SavesTypeLinksAndImagesAndClearsEmptiedFields)
{
    test::SongsLibraryFixture lib;
    const QString avatar = lib.dir.filePath(QStringLiteral("pics/face.jpg"));
    const QString banner = lib.dir.filePath(QStringLiteral("pics/wide.webp"));
    test::writeFile(avatar, QByteArray("face"));
    test::writeFile(banner, QByteArray("wide"));
    {
        CreateLocalArtistDialog dialog(lib.services(), std::nullopt);
        whenModal(
            [](QWidget* modal) {
                EXPECT_EQ(modal->windowTitle(), QStringLiteral("Validation Error"));
                EXPECT_EQ(test::labelText(modal, QStringLiteral("dialogMessage")),
                          QStringLiteral("Artist name is required."));
                test::clickButton(modal, QStringLiteral("OK"));
            },
            QStringLiteral("errorDialog"));
        // Nothing has been typed yet, so this first save must be refused with the message the
        // armed handler checks.
        dialog.save();
        for (const char* mark : {"youtubeIcon", "spotifyIcon"}) {
            auto* icon = dialog.findChild<QAction*>(QString::fromLatin1(mark));
            ASSERT_NE(icon, nullptr) << mark;
            EXPECT_FALSE(icon->icon().isNull()) << mark;
        }
        dialog.nameField()->setText(QStringLiteral("City Choir"));
        dialog.typeSelect()->setCurrentText(QStringLiteral("Choir"));
        dialog.biographyField()->setPlainText(QStringLiteral("Sings"));
        // The link has a space on each side, which the save trims.
        dialog.youtubeField()->setText(QStringLiteral(" https://youtube.com/@choir "));
        dialog.avatarPicker()->setFile(avatar);
        dialog.coverPicker()->setFile(banner);
        dialog.save();
        ASSERT_TRUE(waitUntil([&] { return !lib.artists.artists().isEmpty(); }));
    }
    const LocalArtist artist = lib.artists.artists().first();
    EXPECT_EQ(artist.type, QStringLiteral("Choir"));
    EXPECT_EQ(artist.youtubeLink, QStringLiteral("https://youtube.com/@choir"));
    ASSERT_TRUE(artist.avatarPath && artist.coverPath);
    // The two pictures are told apart by the start of their new file names, while the suffix of
    // the chosen file is kept.
    EXPECT_TRUE(QFileInfo(*artist.avatarPath).fileName().startsWith(QStringLiteral("avatar_")));
    EXPECT_TRUE(QFileInfo(*artist.coverPath).fileName().startsWith(QStringLiteral("cover_")));
    EXPECT_EQ(QFileInfo(*artist.coverPath).suffix(), QStringLiteral("webp"));

    CreateLocalArtistDialog edit(lib.services(), artist);
    EXPECT_EQ(edit.windowTitle(), QStringLiteral("Edit Artist / Band"));
    edit.biographyField()->clear();
    edit.youtubeField()->clear();
    edit.save();
    // The cleared biography shows that the edit has been stored. No new avatar was picked, so the
    // old path must still be there.
    ASSERT_TRUE(waitUntil([&] { return !lib.artists.artists().first().biography.has_value(); }));
    EXPECT_EQ(lib.artists.artists().first().youtubeLink, std::nullopt);
    EXPECT_EQ(lib.artists.artists().first().avatarPath, artist.avatarPath);
}

TEST(LocalSongDetail, HeaderBadgesAndResetOfTheReflow)
{
    test::SongsLibraryFixture lib;
    // The album id matches no album, so no artist can be found and the header says "Unknown
    // Artist". The empty key still gets its badge, with nothing after the colon.
    LocalSong song = lib.await(
        lib.songs.createSong({.title = QStringLiteral("Doxology"),
                              .content = QStringLiteral("[Verse]\nPraise God\nfrom whom\nall blessings\nflow"),
                              .key = QString(),
                              .albumId = QStringLiteral("gone")}));
    song = song.copyWith({.reflowBreaks = QList<int>{0, 1}});
    lib.await(lib.songs.updateSong(song));
    LocalSongDetailView detail(song, lib.services());
    EXPECT_THAT(detail.headerTexts(), ElementsAre("Doxology", "Unknown Artist", "Key: "));

    whenModal(
        [&detail](QWidget* modal) {
            auto* reflow = qobject_cast<SongReflowDialog*>(modal);
            ASSERT_NE(reflow, nullptr);
            auto* veil = detail.findChild<ModalBackdrop*>(QStringLiteral("modalBackdrop"));
            ASSERT_NE(veil, nullptr) << "a black veil lies behind the editor";
            EXPECT_DOUBLE_EQ(veil->opacity(), 0.85);
            EXPECT_EQ(reflow->countText(), QStringLiteral("2 slides")); // stored: 1 line, then 3
            EXPECT_TRUE(reflow->offersReset());
            // One divider merges the two slides, two split the second; each is a chip between two lines.
            EXPECT_EQ(reflow->findChildren<QPushButton*>(QStringLiteral("mergeDivider")).size(), 1);
            EXPECT_EQ(reflow->findChildren<QPushButton*>(QStringLiteral("splitDivider")).size(), 2);
            // Four lyric lines have three gaps between them, one merge and two split dividers, and
            // each divider draws a line on either side of its chip: 3 times 2 is 6.
            EXPECT_EQ(reflow->findChildren<QFrame*>(QStringLiteral("dividerLine")).size(), 6);
            reflow->findChild<QPushButton*>(QStringLiteral("reflowReset"))->click();
        },
        QStringLiteral("songReflowDialog"));
    detail.showReflowEditor();
    ASSERT_TRUE(waitUntil([&] { return !lib.songs.songs().first().reflowBreaks.has_value(); }));
    // The reset has to reach the view's own copy of the song as well as the store, or the view
    // would go on using the old breaks.
    EXPECT_FALSE(detail.song().reflowBreaks.has_value());
    EXPECT_EQ(detail.findChild<ModalBackdrop*>(QStringLiteral("modalBackdrop")), nullptr) << "the veil goes with it";

    // A song without lyric lines opens no reflow editor.
    LocalSongDetailView bare(lib.addSong(QStringLiteral("Intro"), {}, QStringLiteral("[Intro]\nG D Em C")),
                             lib.services());
    bare.showReflowEditor(); // returns at once: no modal to close
}

TEST(LocalSongDetail, BadgesWrapAndTheCoverIsRounded)
{
    test::SongsLibraryFixture lib;
    const QString picture = lib.dir.filePath(QStringLiteral("pics/wide.png"));
    // QImage::save does not create missing folders, so the folder is made first.
    QDir().mkpath(QFileInfo(picture).path());
    QImage wide(200, 100, QImage::Format_ARGB32);
    wide.fill(Qt::red);
    ASSERT_TRUE(wide.save(picture));
    const LocalArtist artist = lib.await(lib.artists.createArtist(QStringLiteral("Hillside")));
    const LocalAlbum album = lib.await(lib.albums.createAlbum(artist.id, QStringLiteral("A Rather Long Album Name")));
    // Key, tempo, time signature and album give the four badges; the long album name helps to fill
    // the narrow header so that they wrap.
    const LocalSong song = lib.await(lib.songs.createSong({.title = QStringLiteral("Doxology"),
                                                           .content = QStringLiteral("[Verse]\nPraise God"),
                                                           .key = QStringLiteral("G"),
                                                           .bpm = 72,
                                                           .timeSignature = QStringLiteral("6/8"),
                                                           .albumId = album.id,
                                                           .avatarPath = picture}));
    LocalSongDetailView detail(song, lib.services());
    detail.resize(520, 700);
    detail.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&detail));
    QList<QRect> badges;
    for (QLabel* badge : detail.findChildren<QLabel*>(QStringLiteral("songBadge")))
        badges.append(badge->geometry());
    ASSERT_EQ(badges.size(), 4);
    {
        // Badges are pills: the corner shows the header behind, the middle the badge's own fill.
        QLabel* badge = detail.findChildren<QLabel*>(QStringLiteral("songBadge")).first();
        // The grab is taken from the whole view and cut to the badge, because grabbing the badge
        // alone would not show the header behind its rounded corners.
        const QImage shot = detail.grab(QRect(badge->mapTo(&detail, QPoint(0, 0)), badge->size())).toImage();
        EXPECT_NE(shot.pixelColor(1, 1), QColor(0xFFFAFAFA));
        EXPECT_EQ(shot.pixelColor(shot.width() / 2, 2), QColor(0xFFFAFAFA));
    }
    // Puts the badges in reading order, by row and then from left to right, so that entries 0 and
    // 1 are neighbours in the first row.
    std::sort(badges.begin(), badges.end(), [](const QRect& a, const QRect& b) {
        return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
    });
    // QRect::right is the last pixel inside the rectangle, hence the extra 1: a badge ending at 49
    // and the next starting at 58 have 58 - 49 - 1 = 8 pixels between them.
    EXPECT_EQ(badges.at(1).left() - badges.at(0).right() - 1, 8) << "badges of a row stand 8 apart";
    const auto wrapped =
        std::find_if(badges.begin(), badges.end(), [&](const QRect& r) { return r.top() > badges.first().top(); });
    ASSERT_NE(wrapped, badges.end()) << "the badges wrap in a narrow header";
    EXPECT_EQ(wrapped->top() - badges.first().bottom() - 1, 6) << "rows stand 6 apart";

    // The source is twice as wide as it is high while the cover is square, so the pixels checked
    // near the left edge and in the middle show how the picture fills the box.
    const QImage cover = detail.findChild<QLabel*>(QStringLiteral("detailCover"))->pixmap().toImage();
    ASSERT_EQ(cover.size(), QSize(100, 100));
    EXPECT_EQ(qAlpha(cover.pixel(0, 0)), 0) << "rounded corner";
    EXPECT_EQ(cover.pixelColor(50, 50), QColor(Qt::red));
    EXPECT_EQ(cover.pixelColor(2, 50), QColor(Qt::red)) << "the picture covers the box";
    // The pixmap is only what the label was given; grabbing the label checks what it really
    // paints.
    const QImage shownCover = detail.findChild<QLabel*>(QStringLiteral("detailCover"))->grab().toImage();
    EXPECT_EQ(shownCover.pixelColor(50, 50), QColor(Qt::red)) << "the cover reaches the screen";
    EXPECT_EQ(shownCover.pixelColor(2, 50), QColor(Qt::red));

    // "Delete" is drawn in the destructive colour: red text on no fill of its own.
    const QImage remove = detail.findChild<QPushButton*>(QStringLiteral("detailDelete"))->grab().toImage();
    int red = 0;
    for (int y = 0; y < remove.height(); ++y) {
        for (int x = 0; x < remove.width(); ++x) {
            const QColor c = remove.pixelColor(x, y);
            red += c.red() > 170 && c.green() < 110 && c.blue() < 110 ? 1 : 0;
        }
    }
    EXPECT_GT(red, 0);
    // The upper bound tells red text from a red button: of 100 by 40 pixels, fewer than 1000 may
    // be red.
    EXPECT_LT(red, remove.width() * remove.height() / 4);
}

TEST(SongSheetView, TokensPreferWholeNamesAndTransposeShowsItsSign)
{
    test::SongsLibraryFixture lib;
    SongSheet sheet(lib.arrangement);
    sheet.resize(800, 500);
    // Lyrics before the first header form a section of their own, named "Section 1". In the
    // sequence "verse 1" is matched without regard to case and shown in the section's spelling,
    // while "Tag" matches no section and stays as typed.
    sheet.setSong(QStringLiteral("intro words\n[Verse 1]\nG\nline\n[Chorus]\nsing"),
                  QStringLiteral("verse 1 chorus Tag"));
    EXPECT_EQ(sheet.sections().first().name, QStringLiteral("Section 1"));
    EXPECT_THAT(sheet.sequenceTokens(), ElementsAre("Verse 1", "Chorus", "Tag"));
    sheet.tapChip(2); // names no section
    EXPECT_EQ(sheet.selectedChipIndex(), -1);
    // A shift upwards shows a plus sign that the number itself would lack; one semitone down turns
    // the chord G into F#.
    sheet.setTranspose(12);
    EXPECT_EQ(sheet.transposeText(), QStringLiteral("+12"));
    sheet.setTranspose(-1);
    EXPECT_EQ(sheet.transposeText(), QStringLiteral("-1"));
    EXPECT_THAT(sheet.shownLines(), testing::Contains(QStringLiteral("F#")));
    sheet.setShowChords(false);
    sheet.setShowSections(false);
    // With chords and section names both hidden only the lyrics are left, including those before
    // the first header.
    EXPECT_THAT(sheet.shownLines(), ElementsAre("intro words", "line", "sing"));
    // Rows are 24 high (16 px at 1.5); a line wider than 450 wraps inside that width.
    sheet.setSong(QStringLiteral("[Verse]\nshort\n") + QStringLiteral("word ").repeated(30).trimmed(), QString());
    const QList<QRect> rects = sheet.shownLineRects();
    ASSERT_EQ(rects.size(), 2);
    EXPECT_EQ(rects.at(0).height(), 24);
    // Two rows of 24 are the least a wrapped line can take, and the remainder check shows that its
    // height is a whole number of rows.
    EXPECT_GE(rects.at(1).height(), 48);
    EXPECT_EQ(rects.at(1).height() % 24, 0);
    EXPECT_LE(rects.at(1).width(), 450 + 16);
    // The lyric lines are drawn in the theme's foreground colour.
    sheet.show();
    const QImage shot = sheet.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Only exact matches are counted, so the blended pixels at the edges of letters are left out
    // and the fully covered ones must have the theme's colour.
    int foreground = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x)
            foreground += shot.pixel(x, y) == DarkTheme::foreground ? 1 : 0;
    }
    EXPECT_GT(foreground, 0);
    sheet.hide();
    // Without sections there is no name for "Verse 10" to match, so it falls apart into single
    // words.
    sheet.setSong(QString(), QStringLiteral("Verse 10"));
    EXPECT_THAT(sheet.sequenceTokens(), ElementsAre("Verse", "10"));
}

TEST(LocalSetlists, EditClearsTheDescriptionRemoveAndReorderKeepOnlyListedSongs)
{
    test::SongsLibraryFixture lib;
    const LocalSong a = lib.addSong(QStringLiteral("A song"));
    const LocalSong b = lib.addSong(QStringLiteral("B song"));
    const LocalSong c = lib.addSong(QStringLiteral("C song"));
    LocalSetlist setlist = lib.await(lib.setlists.createSetlist(QStringLiteral("Easter"), QStringLiteral("Morning")));
    // One id belongs to no song, so the view has to pass over it: four ids are added, three songs
    // are shown.
    lib.await(lib.setlists.addSongsToSetlist(setlist.id, {a.id, QStringLiteral("missing"), b.id, c.id}));
    LocalSetlistView view(lib.services());
    EXPECT_EQ(view.countText(), QStringLiteral("1 setlist"));
    EXPECT_THAT(view.cardNames(), ElementsAre("Easter"));
    view.openDetail(*lib.setlists.getSetlistById(setlist.id));
    EXPECT_EQ(view.setlistSongs().size(), 3);
    EXPECT_EQ(labelText(&view, QStringLiteral("setlistDetailLine")), QStringLiteral("3 songs  •  Morning"));

    // The target is a position between rows, counted before the move, so 3 means after the last of
    // three. The ids written back are those of the shown songs in their new order, without
    // "missing".
    view.reorder(0, 3); // the first below the last
    ASSERT_TRUE(waitUntil([&] {
        return lib.setlists.getSetlistById(setlist.id)->songIds == QStringList{b.id, c.id, a.id};
    }));
    view.removeSong(c.id);
    ASSERT_TRUE(waitUntil([&] { return view.setlistSongs().size() == 2; }));
    // Removing a song from the setlist takes out its entry only; the library keeps all three
    // songs.
    EXPECT_EQ(lib.songs.songs().size(), 3);

    whenModal(
        [](QWidget* modal) {
            auto* dialog = qobject_cast<SetlistNameDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->descriptionField()->toPlainText(), QStringLiteral("Morning"));
            dialog->nameField()->setText(QStringLiteral("Easter Sunday"));
            dialog->descriptionField()->clear();
            dialog->confirmButton()->click();
        },
        QStringLiteral("setlistNameDialog"));
    // The handler fills in and confirms the dialog during this call, and the store is read
    // straight afterwards without a wait, so the change has to be in place when the call returns.
    view.showEditDialog();
    const LocalSetlist edited = *lib.setlists.getSetlistById(setlist.id);
    EXPECT_EQ(edited.name, QStringLiteral("Easter Sunday"));
    EXPECT_EQ(edited.description, std::nullopt);
    // With the description gone, the separator before it goes too.
    EXPECT_EQ(labelText(&view, QStringLiteral("setlistDetailLine")), QStringLiteral("2 songs"));

    view.backToGrid();
    whenModal([](QWidget* modal) { test::clickButton(modal, QStringLiteral("Delete")); },
              QStringLiteral("confirmDeleteDialog"));
    view.confirmDelete(edited);
    ASSERT_TRUE(waitUntil([&] { return lib.setlists.setlists().isEmpty(); }));
    EXPECT_EQ(view.countText(), QStringLiteral("0 setlists"));
    EXPECT_EQ(lib.songs.songs().size(), 3);
}

TEST(LocalSetlists, ACardGrowsAboutItsCentreWhileHovered)
{
    test::SongsLibraryFixture lib;
    lib.await(lib.setlists.createSetlist(QStringLiteral("Easter"), QStringLiteral("Morning")));
    LocalSetlistView view(lib.services());
    view.resize(900, 700);
    view.show();
    auto* card = view.findChild<QFrame*>(QStringLiteral("setlistCard"));
    ASSERT_NE(card, nullptr);
    auto* remove = card->findChild<QPushButton*>(QStringLiteral("cardDelete"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->isVisible(); }));
    const QRect rest = card->geometry();
    // The centre is measured in the view's coordinates, because the card's own coordinates would
    // say nothing about where it moves as it grows.
    const QPoint centre = card->mapTo(&view, card->rect().center());
    EXPECT_EQ(rest.size(), QSize(200, 244));
    EXPECT_FALSE(remove->isVisible());
    // The border at the middle of the left edge, as drawn.
    auto border = [&] { return card->grab().toImage().pixelColor(0, card->height() / 2); };
    // Taken before the pointer enters, for comparison with the hovered border and with the border
    // after leaving.
    const QColor plainBorder = border();

    // The events are sent straight to the card, so the test does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(card, &enter);
    EXPECT_TRUE(remove->isVisible());
    // 200 and 244 times 1.03 are 206 and 251.32, rounded to 251. The size is reached over time,
    // hence the wait of up to two seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->size() == QSize(206, 251); }, 2000)) // 103 %
        << card->width() << "x" << card->height();
    // The height grows by 7, an odd number that cannot be split evenly between top and bottom, so
    // the centre may be off by one pixel.
    EXPECT_LE((card->mapTo(&view, card->rect().center()) - centre).manhattanLength(), 1) << "grown about its centre";
    EXPECT_NE(border(), plainBorder);
    EXPECT_GT(border().green(), border().red() + 60) << "teal while hovered";
    // The delete button keeps to the grown card's top right corner.
    EXPECT_EQ(remove->geometry().right(), card->width() - 34 + remove->width() - 1);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(card, &leave);
    EXPECT_FALSE(remove->isVisible());
    // Leaving has to undo everything: the card shrinks back to its first size and the plain border
    // returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->size() == QSize(200, 244); }, 2000));
    EXPECT_EQ(border(), plainBorder);
}

TEST(LibraryDialogs, ADialogWhoseParentGoesAwayCountsAsCancelled)
{
    // The parent is a bare pointer because the handler deletes it while the dialog is open; an
    // owner in this scope would delete it a second time.
    auto* parent = new QWidget;
    parent->show();
    whenModal([parent](QWidget*) { delete parent; }, QStringLiteral("confirmDeleteDialog"));
    // Deleting the parent destroys its child dialog while the call is still waiting on it. The
    // call must then return false, so that nothing is deleted without a clear yes.
    EXPECT_FALSE(library_dialogs::confirmDelete(parent, QStringLiteral("Delete Song"), QStringLiteral("Sure?")));
    auto* other = new QWidget;
    whenModal([other](QWidget*) { delete other; }, QStringLiteral("promptDialog"));
    // The prompt gives no value here, which the caller can tell apart from a text that was
    // entered.
    EXPECT_EQ(library_dialogs::promptText(other, QStringLiteral("New Artist"), QString()), std::nullopt);
}

} // namespace
} // namespace orbek
