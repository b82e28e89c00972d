/*
 * Exercises the song, album, artist and setlist stores against real folders in a temporary
 * directory, comparing the list in memory with the files on disk after each kind of operation. A
 * store is built on a folder, loaded with init(), and then changed through calls that return
 * futures; await() keeps the event loop turning until they finish. Setlists hold song ids and
 * resolve them through a song store, so that store is set up first. The closing tests change the
 * song folder from outside and wait for the store to reload.
 */
#include "orbek/services/local_albums_state.h"
#include "orbek/services/local_artists_state.h"
#include "orbek/services/local_setlists_state.h"
#include "orbek/services/local_songs_state.h"

#include "support/full_folder.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orbek {
namespace {

using test::readFile;
using test::writeFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Well-formed UUIDs with different first characters; the burst test at the end makes titles such
// as "Song a" from that character.
const QString kIdA = QStringLiteral("a1111111-1111-4111-8111-111111111111");
const QString kIdB = QStringLiteral("b2222222-2222-4222-8222-222222222222");
const QString kIdC = QStringLiteral("c3333333-3333-4333-8333-333333333333");
const QString kIdD = QStringLiteral("d4444444-4444-4444-8444-444444444444");
const QString kIdE = QStringLiteral("e5555555-5555-4555-8555-555555555555");
const QString kIdF = QStringLiteral("f6666666-6666-4666-8666-666666666666");

// The reload waits 500 ms after the last change; the rest is margin for a busy machine.
constexpr int kWatchTimeoutMs = 2000;

// Waits for a store operation while the event loop runs (its list change is applied on this
// thread), then returns its result or rethrows its failure.
template <typename T> T await(QFuture<T> future)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 5000));
    return future.result();
}

// A void future has no result to return. Overload resolution prefers this plain function to the
// template for QFuture<void>, so callers write await() in both cases.
void await(QFuture<void> future)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 5000));
    future.waitForFinished(); // rethrows
}

// The values go into the JSON unescaped, so they must not contain quotes or backslashes. The
// artist fills %3 and the time %4, although the parameters come in the other order.
QByteArray songFile(const QString& id, const QString& title, const QString& updatedAt,
                    const QString& artist = QString())
{
    return QStringLiteral(R"json({
  "id": "%1",
  "title": "%2",
  "artist": "%3",
  "content": "[Verse 1]\nAmazing grace",
  "key": "G",
  "created_at": "2024-01-01T10:00:00.000",
  "updated_at": "%4"
})json")
        .arg(id, title, artist, updatedAt)
        .toUtf8();
}

// Hidden files are included so that a temporary file left behind by a write would show up in the
// comparisons. Subfolders are left out, and the name order makes exact lists possible.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QStringList titles(const QList<LocalSong>& songs)
{
    QStringList out;
    for (const LocalSong& song : songs)
        out.append(song.title);
    return out;
}

// Serves albums, artists and setlists, which share a name member; songs have a title instead and
// need the function above.
template <typename Record> QStringList names(const QList<Record>& records)
{
    QStringList out;
    for (const Record& record : records)
        out.append(record.name);
    return out;
}

// Collects warnings and debug lines, including those printed on the stores' file threads.
class MessageLog
{
public:
    // The handler is installed before s_current is set, so a message that arrives in between finds
    // a null pointer and is dropped. While a log exists, messages are collected here and not
    // passed on to the previous handler.
    MessageLog() : m_previous(qInstallMessageHandler(&MessageLog::handle)) { s_current = this; }
    ~MessageLog()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    bool contains(const QString& part) const
    {
        // Searches a copy. lines() takes the mutex itself, and QMutex is not recursive, so holding
        // the lock around this call would deadlock.
        const QStringList all = lines();
        return std::any_of(all.cbegin(), all.cend(), [&](const QString& line) { return line.contains(part); });
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (s_current) {
            QMutexLocker lock(&s_current->m_mutex);
            s_current->m_lines.append(message);
        }
    }
    // The message handler is a plain function without a user pointer, so it finds the log through
    // this static. One log can therefore be in use at a time.
    static inline MessageLog* s_current = nullptr;
    QtMessageHandler m_previous;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

class LocalLibraryStores : public ::testing::Test
{
protected:
    QString folder(const QString& name) const { return QDir(m_root.path()).filePath(name); }
    QTemporaryDir m_root;
};

// --- loading ---------------------------------------------------------------------------------

TEST_F(LocalLibraryStores, MissingFolderIsCreatedAndTheListIsEmpty)
{
    // Neither Zephane nor Songs exists yet, so init() has to create the parent folder as well.
    LocalSongsState songs(folder("Zephane/Songs"));
    QList<bool> loadingSeen;
    QObject::connect(&songs, &LocalSongsState::changed, [&] { loadingSeen.append(songs.isLoading()); });
    // The folder is reported once init() has made it usable; until then the path is empty, even
    // though the constructor was given one.
    EXPECT_TRUE(songs.songsDir().isEmpty());

    await(songs.init());

    EXPECT_TRUE(QFileInfo(folder("Zephane/Songs")).isDir());
    EXPECT_EQ(songs.songsDir(), folder("Zephane/Songs"));
    EXPECT_THAT(songs.songs(), IsEmpty());
    // Two notifications are expected: one when loading begins, and one when it has ended and the
    // flag is already down.
    EXPECT_THAT(loadingSeen, ElementsAre(true, false));
}

TEST_F(LocalLibraryStores, UnreadableAndForeignFilesAreSkippedAndLeftAlone)
{
    const QString dir = folder("Songs");
    writeFile(dir + "/Older_" + kIdA + ".zpsong", songFile(kIdA, "Older", "2024-01-02T10:00:00.000"));
    writeFile(dir + "/Newer_" + kIdB + ".zpsong", songFile(kIdB, "Newer", "2024-03-01T10:00:00.000"));
    writeFile(dir + "/.Hidden_" + kIdC + ".zpsong", songFile(kIdC, "Hidden", "2024-02-01T10:00:00.000"));
    writeFile(dir + "/broken.zpsong", "{\"id\": \"x\", \"title\": ");
    writeFile(dir + "/list.zpsong", "[]");
    writeFile(dir + "/untitled.zpsong", "{\"id\": \"x\"}");
    // The backup, the upper-case extension and the nested file all hold valid songs dated May
    // 2024. If one of them were loaded it would lead the list, ahead of Newer from March.
    writeFile(dir + "/backup.zpsong.bak", songFile(kIdD, "Backup", "2024-05-01T10:00:00.000"));
    writeFile(dir + "/SHOUT.ZPSONG", songFile(kIdE, "Shout", "2024-05-01T10:00:00.000"));
    writeFile(dir + "/cover.png", "PNG");
    writeFile(dir + "/sub/Nested_" + kIdF + ".zpsong", songFile(kIdF, "Nested", "2024-05-01T10:00:00.000"));
    const QStringList before = filesIn(dir);

    MessageLog log;
    LocalSongsState songs(dir);
    await(songs.init());

    // Newest first by updated_at: March, February, January. The leading dot in the file name does
    // not keep Hidden out.
    EXPECT_THAT(titles(songs.songs()), ElementsAre("Newer", "Hidden", "Older"));
    // Three different failures are reported by path: JSON that breaks off, an array where an
    // object is needed, and an object without a title.
    EXPECT_TRUE(log.contains("Error reading song file " + dir + "/broken.zpsong: "));
    EXPECT_TRUE(log.contains("Error reading song file " + dir + "/list.zpsong: "));
    EXPECT_TRUE(log.contains("Error reading song file " + dir + "/untitled.zpsong: "));
    EXPECT_EQ(filesIn(dir), before);
    EXPECT_EQ(readFile(dir + "/broken.zpsong"), "{\"id\": \"x\", \"title\": ");
}

TEST_F(LocalLibraryStores, TwoFilesWithOneIdListTheSongOnce)
{
    const QString dir = folder("Songs");
    // A copy made by hand sorts first by name; the file under the song's own name still wins.
    writeFile(dir + "/A copy.zpsong", songFile(kIdA, "Grace", "2024-01-01T10:00:00.000"));
    writeFile(dir + "/Grace_" + kIdA + ".zpsong", songFile(kIdA, "Grace", "2024-02-01T10:00:00.000"));
    LocalSongsState songs(dir);
    await(songs.init());
    ASSERT_EQ(songs.songs().size(), 1);
    // Id and title are the same in both files, so the date is what shows which one was taken.
    EXPECT_EQ(songs.songs().first().updatedAt.date(), QDate(2024, 2, 1));
    EXPECT_EQ(filesIn(dir).size(), 2); // nothing deleted on load
}

TEST_F(LocalLibraryStores, FolderThatCannotBeMadeLeavesAnInMemoryStore)
{
    // A plain file stands where the parent folder would have to be, so the folder cannot be
    // created.
    writeFile(folder("plain-file"), "not a folder");
    MessageLog log;
    LocalSongsState songs(folder("plain-file/Songs"));
    // The failure is logged, not thrown: init() completes, and the empty songsDir() tells callers
    // that nothing is being saved.
    await(songs.init());
    EXPECT_TRUE(log.contains("Error loading local songs: "));
    EXPECT_TRUE(songs.songsDir().isEmpty());

    // Creating and updating still succeed without a folder; they change the list alone and leave
    // nothing on disk.
    const LocalSong song = await(songs.createSong({.title = "Holy"}));
    EXPECT_EQ(songs.getSongById(song.id), song);
    await(songs.updateSong(song.copyWith({.title = QString("Holy Holy")})));
    EXPECT_EQ(songs.songs().first().title, "Holy Holy");
    EXPECT_FALSE(QFileInfo::exists(folder("plain-file/Songs")));
}

// --- songs -----------------------------------------------------------------------------------

TEST_F(LocalLibraryStores, CreatedSongIsWrittenAndListedFirst)
{
    const QString dir = folder("Songs");
    writeFile(dir + "/Old_" + kIdA + ".zpsong", songFile(kIdA, "Old", "2030-01-01T10:00:00.000"));
    LocalSongsState songs(dir);
    await(songs.init());
    int notifications = 0;
    QObject::connect(&songs, &LocalSongsState::changed, [&] { ++notifications; });

    const LocalSong song =
        await(songs.createSong({.title = "Rise: Again?", .artist = "Anna", .content = "Rise", .bpm = 90}));

    // First although an older entry has a later time: creation puts the new song on top.
    EXPECT_THAT(titles(songs.songs()), ElementsAre("Rise: Again?", "Old"));
    // Creating a song notifies once, although it changes both the file and the list.
    EXPECT_EQ(notifications, 1);
    // The colon and the question mark each become an underscore, and another one separates the
    // title from the id: "Rise: Again?" gives "Rise_ Again__" and then the id.
    const QString path = dir + "/Rise_ Again__" + song.id + ".zpsong";
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(LocalSong::fromJson(Json::parse(readFile(path).toStdString())), song);
}

TEST_F(LocalLibraryStores, RenameLeavesExactlyOneFileAndOneEntry)
{
    const QString dir = folder("Songs");
    LocalSongsState songs(dir);
    await(songs.init());
    const LocalSong song = await(songs.createSong({.title = "Draft"}));

    await(songs.updateSong(song.copyWith({.title = QString("Final Title")})));

    // The title is part of the file name, so a rename writes a new file and must then remove the
    // one called after Draft.
    EXPECT_THAT(filesIn(dir), ElementsAre("Final Title_" + song.id + ".zpsong"));
    ASSERT_EQ(songs.songs().size(), 1);
    EXPECT_EQ(songs.songs().first().title, "Final Title");
}

TEST_F(LocalLibraryStores, UpdateReplacesTheFileTheSongWasLoadedFrom)
{
    // Named by hand, with an id that is not a UUID: neither may leave a second copy behind.
    const QString dir = folder("Songs");
    writeFile(dir + "/my favourite.zpsong", songFile("song-1", "Grace", "2024-01-01T10:00:00.000"));
    LocalSongsState songs(dir);
    await(songs.init());
    const std::optional<LocalSong> song = songs.getSongById("song-1");
    ASSERT_TRUE(song);

    await(songs.updateSong(song->copyWith({.key = QString("A")})));

    const QStringList files = filesIn(dir);
    ASSERT_EQ(files.size(), 1);
    // The key plays no part in the name, so the song loaded earlier already predicts it. The
    // hand-made name is gone, and the id that is not a UUID does not appear in the new one.
    EXPECT_EQ(files.first(), song->filename());
    EXPECT_FALSE(files.first().contains("song-1"));

    // Deletion has to find the file through what the store remembers, since the id cannot be read
    // from the file name.
    await(songs.deleteSong("song-1"));
    EXPECT_THAT(filesIn(dir), IsEmpty());
}

TEST_F(LocalLibraryStores, UpdateOfAnUnknownSongAddsIt)
{
    LocalSongsState songs(folder("Songs"));
    await(songs.init());
    const LocalSong older = await(songs.createSong({.title = "First"}));
    LocalSong stranger = LocalSong::create({.title = "Stranger"});
    // One day older than First, so the order tells the two paths apart: createSong would put the
    // stranger on top, while updateSong sorts it into second place.
    stranger.updatedAt = older.updatedAt.addDays(-1);

    await(songs.updateSong(stranger));

    EXPECT_THAT(titles(songs.songs()), ElementsAre("First", "Stranger")); // sorted by updatedAt
    EXPECT_TRUE(QFileInfo::exists(folder("Songs/") + stranger.filename()));
}

TEST_F(LocalLibraryStores, FailedWriteKeepsTheOldFileAndTheList)
{
    const QString dir = folder("Songs");
    LocalSongsState songs(dir);
    await(songs.init());
    const LocalSong draft = await(songs.createSong({.title = "Draft"}));
    // Taken before the failing update, so that the comparison covers the contents and not just the
    // presence of the file.
    const QByteArray draftBytes = readFile(dir + "/" + draft.filename());
    const LocalSong renamed = draft.copyWith({.title = QString("Blocked")});
    QDir().mkpath(dir + "/" + renamed.filename()); // a folder where the new file should go
    int notifications = 0;
    QObject::connect(&songs, &LocalSongsState::changed, [&] { ++notifications; });

    // The error reaches the caller through the future. The list is changed after a successful
    // write, so here it keeps Draft and sends no notification.
    EXPECT_THROW(await(songs.updateSong(renamed)), DocumentError);

    EXPECT_EQ(readFile(dir + "/" + draft.filename()), draftBytes); // the old file is deleted only after a write
    EXPECT_THAT(titles(songs.songs()), ElementsAre("Draft"));
    EXPECT_EQ(notifications, 0);
}

// A song file is small enough to sit whole in Qt's write buffer: on a full disk its failure used to
// surface only after the empty file had replaced the song.
TEST_F(LocalLibraryStores, AFullDiskKeepsTheSongFileAndSaysWhy)
{
    test::FullFolder full;
    const QString dir = full.filePath("Songs");
    LocalSongsState songs(dir);
    await(songs.init());
    const LocalSong song = await(songs.createSong({.title = "Grace", .content = "[Verse 1]\nAmazing grace"}));
    const QString path = dir + "/" + song.filename();
    const QByteArray bytes = readFile(path);

    // The song is created while there is still room; the disk fills up just before the update, so
    // the failure hits the replacement of an existing file.
    full.fill();
    // A try block is used because the message matters too: it must contain the system's reason for
    // the failure.
    try {
        await(songs.updateSong(song.copyWith({.content = QString("[Verse 1]\nAmazing grace\n[Verse 2]\nTwas grace")})));
        ADD_FAILURE() << "the update passed for a success";
    } catch (const DocumentError& e) {
        EXPECT_TRUE(e.message().contains(full.expectedReason())) << e.message().toStdString();
    }
    full.release();

    EXPECT_EQ(readFile(path), bytes);
    // Also shows that the failed write left no partial or temporary file, hidden ones included.
    EXPECT_EQ(filesIn(dir), QStringList{song.filename()});
    ASSERT_EQ(songs.songs().size(), 1);
    EXPECT_EQ(songs.songs().first().content, "[Verse 1]\nAmazing grace");
}

TEST_F(LocalLibraryStores, LookupTakesThePrefixButDeletionDoesNot)
{
    const QString dir = folder("Songs");
    writeFile(dir + "/Grace_" + kIdA + ".zpsong", songFile(kIdA, "Grace", "2024-01-01T10:00:00.000"));
    LocalSongsState songs(dir);
    await(songs.init());
    int notifications = 0;
    QObject::connect(&songs, &LocalSongsState::changed, [&] { ++notifications; });

    ASSERT_TRUE(songs.getSongById(kIdA));
    EXPECT_EQ(songs.getSongById("local_" + kIdA), songs.getSongById(kIdA));
    // One prefix is taken off and no more: what remains here is "local_" plus the id, which
    // matches no song.
    EXPECT_FALSE(songs.getSongById("local_local_" + kIdA));
    EXPECT_FALSE(songs.getSongById(kIdB));

    // Deletion compares the id as given. The prefixed form matches nothing, so the call finishes
    // normally without touching the file or the list and without a notification.
    await(songs.deleteSong("local_" + kIdA));
    EXPECT_EQ(songs.songs().size(), 1);
    EXPECT_EQ(filesIn(dir).size(), 1);
    EXPECT_EQ(notifications, 0);

    await(songs.deleteSong(kIdA));
    EXPECT_THAT(songs.songs(), IsEmpty());
    EXPECT_THAT(filesIn(dir), IsEmpty());
    EXPECT_EQ(notifications, 1);
}

struct SearchCase
{
    const char* query;
    // In the order the search must return them, which is the order of the store's list.
    std::vector<const char*> titles;
};

class SongSearch : public LocalLibraryStores, public ::testing::WithParamInterface<SearchCase>
{
};

TEST_P(SongSearch, MatchesEveryTermInTitleAndArtist)
{
    const QString dir = folder("Songs");
    // The dates fall from a to c, so the list runs Amazing Grace, Grace Alone, Way Maker, and a
    // search result keeps that order. The short file names show that loading does not depend on
    // the usual naming.
    writeFile(dir + "/a.zpsong", songFile(kIdA, "Amazing Grace", "2024-03-01T10:00:00.000", "Chris Tomlin"));
    writeFile(dir + "/b.zpsong", songFile(kIdB, "Grace Alone", "2024-02-01T10:00:00.000", "Dustin Kensrue"));
    writeFile(dir + "/c.zpsong", songFile(kIdC, "Way Maker", "2024-01-01T10:00:00.000", "Sinach"));
    LocalSongsState songs(dir);
    await(songs.init());

    QStringList expected;
    for (const char* title : GetParam().titles)
        expected.append(title);
    // The conversion from UTF-8 matters for the query with the no-break space, which is more than
    // one byte in the literal.
    EXPECT_EQ(titles(songs.searchSongs(QString::fromUtf8(GetParam().query))), expected);
}

// A song must contain all terms, each in its title or its artist. "ace chr" finds Amazing Grace
// through Grace and Chris; Grace Alone has "ace" but no "chr". "maker tomlin" finds nothing
// because the two words belong to different songs. An empty or blank query has no terms and
// returns the whole list. Cases are named by index, since queries contain characters that test
// names cannot.
INSTANTIATE_TEST_SUITE_P(Cases, SongSearch,
                         ::testing::Values(SearchCase{"", {"Amazing Grace", "Grace Alone", "Way Maker"}},
                                           SearchCase{" \t ", {"Amazing Grace", "Grace Alone", "Way Maker"}},
                                           SearchCase{"grace", {"Amazing Grace", "Grace Alone"}},
                                           SearchCase{"TOMLIN grace", {"Amazing Grace"}}, // any order, any case
                                           SearchCase{"  ace   chr ", {"Amazing Grace"}}, // parts of words
                                           SearchCase{"grace chris", {"Amazing Grace"}},  // title and artist together
                                           SearchCase{"alone dustin", {"Grace Alone"}}, SearchCase{"maker tomlin", {}},
                                           SearchCase{"sinach\u00A0way",
                                                      {"Way Maker"}}), // a no-break space separates too
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// --- albums and artists ----------------------------------------------------------------------

TEST_F(LocalLibraryStores, AlbumsAndArtistsAreListedByNameIgnoringCase)
{
    LocalAlbumsState albums(folder("Albums"));
    LocalArtistsState artists(folder("Artists"));
    await(albums.init());
    await(artists.init());
    // Created out of order and in mixed case: a comparison by character code would put Banana
    // first, because capitals come before small letters.
    for (const char* name : {"cherry", "apple", "Banana"}) {
        await(albums.createAlbum("artist-1", name));
        await(artists.createArtist(name));
    }
    EXPECT_THAT(names(albums.albums()), ElementsAre("apple", "Banana", "cherry"));
    EXPECT_THAT(names(artists.artists()), ElementsAre("apple", "Banana", "cherry"));

    // A second store on the same folder shows that loading sorts the same way as creating does.
    LocalAlbumsState reloaded(folder("Albums"));
    await(reloaded.init());
    EXPECT_THAT(names(reloaded.albums()), ElementsAre("apple", "Banana", "cherry"));
}

TEST_F(LocalLibraryStores, AlbumOperationsKeepListAndFilesInStep)
{
    const QString dir = folder("Albums");
    LocalAlbumsState albums(dir);
    EXPECT_TRUE(albums.albumsDir().isEmpty());
    await(albums.init());
    EXPECT_EQ(albums.albumsDir(), dir);
    writeFile(dir + "/cover.png", "PNG"); // the editor copies covers here; they are no albums

    const LocalAlbum live = await(albums.createAlbum("artist-1", "Live"));
    const LocalAlbum studio = await(albums.createAlbum("artist-2", "Studio"));
    LocalAlbum loose = LocalAlbum::create("artist-1", "B-Sides");
    await(albums.updateAlbum(loose)); // unknown: added
    // Studio belongs to artist-2 and is left out; the rest keep the order by name.
    EXPECT_THAT(names(albums.getAlbumsForArtist("artist-1")), ElementsAre("B-Sides", "Live"));

    LocalAlbum renamed = live;
    renamed.name = "Live at Home";
    renamed.year = 2021;
    await(albums.updateAlbum(renamed));
    await(albums.addAlbum(renamed)); // adding a listed id replaces it rather than listing it twice
    EXPECT_EQ(albums.getAlbumById(live.id), renamed);
    // Live at Home, Studio and B-Sides: neither the update nor the repeated add made a second
    // entry.
    EXPECT_EQ(albums.albums().size(), 3);

    await(albums.deleteAlbum(studio.id));
    // Deleting an unknown id completes without an error and leaves the other albums alone.
    await(albums.deleteAlbum("no-such-album"));
    // The rename left one file for the live album, Studio's file is gone, and the cover survives
    // because the store removes files of its own records.
    EXPECT_THAT(filesIn(dir), UnorderedElementsAre("B-Sides_" + loose.id + ".zpalbum",
                                                   "Live at Home_" + live.id + ".zpalbum", "cover.png"));
    EXPECT_FALSE(albums.getAlbumById(studio.id));
}

TEST_F(LocalLibraryStores, ArtistRenameKeepsOneFile)
{
    const QString dir = folder("Artists");
    LocalArtistsState artists(dir);
    await(artists.init());
    LocalArtist artist = await(artists.createArtist("Sinach"));
    artist.name = "Sinach & Band";
    artist.biography = "Worship leader";
    await(artists.updateArtist(artist));
    // The ampersand stays in the file name, unlike the colon and the question mark in the song
    // titles above.
    EXPECT_THAT(filesIn(dir), ElementsAre("Sinach & Band_" + artist.id + ".zpartist"));
    EXPECT_EQ(artists.getArtistById(artist.id), artist);
    await(artists.deleteArtist(artist.id));
    EXPECT_THAT(filesIn(dir), IsEmpty());
    EXPECT_THAT(artists.artists(), IsEmpty());
}

// --- setlists --------------------------------------------------------------------------------

class SetlistStore : public LocalLibraryStores
{
protected:
    // The songs are on disk before their store loads them. The counter is connected last, so the
    // notifications from init() are not counted.
    void SetUp() override
    {
        writeFile(folder("Songs/a.zpsong"), songFile(kIdA, "Grace", "2024-01-01T10:00:00.000"));
        writeFile(folder("Songs/b.zpsong"), songFile(kIdB, "Holy", "2024-01-02T10:00:00.000"));
        await(songs.init());
        await(setlists.init());
        QObject::connect(&setlists, &LocalSetlistsState::changed, [this] { ++notifications; });
    }
    QString fileOf(const LocalSetlist& setlist) const { return folder("Setlists/") + setlist.filename(); }
    // Reads a setlist from memory and from its file and expects them to be equal, so each use also
    // checks that the last change was saved.
    LocalSetlist stored(const QString& id) const
    {
        const std::optional<LocalSetlist> setlist = setlists.getSetlistById(id);
        EXPECT_TRUE(setlist);
        const LocalSetlist onDisk = LocalSetlist::fromJson(local_record::decode(readFile(fileOf(*setlist))));
        EXPECT_EQ(onDisk, *setlist);
        return *setlist;
    }

    // The order matters: the setlist store is given the song store and must be built after it and
    // destroyed before it. folder() already works here because the temporary directory belongs to
    // the base class.
    LocalSongsState songs{folder("Songs")};
    LocalSetlistsState setlists{folder("Setlists"), songs};
    int notifications = 0;
};

TEST_F(SetlistStore, AddingNewSongsAppendsThemAndMovesTheSetlistUp)
{
    const LocalSetlist sunday = await(setlists.createSetlist("Sunday", QString("Morning")));
    const LocalSetlist friday = await(setlists.createSetlist("Friday"));
    // The most recently changed setlist comes first, so Friday leads until songs are added to
    // Sunday.
    EXPECT_THAT(names(setlists.setlists()), ElementsAre("Friday", "Sunday"));
    await(setlists.addSongsToSetlist(sunday.id, {kIdA}));
    notifications = 0;

    await(setlists.addSongsToSetlist(sunday.id, {kIdA, kIdB, "missing", kIdB}));

    // Ids are checked against the list as it was before the call. The kIdA in the request is
    // dropped because Sunday already has it, while kIdB is new and goes in both times. An id
    // without a song is stored like the others.
    EXPECT_THAT(stored(sunday.id).songIds, ElementsAre(kIdA, kIdB, "missing", kIdB));
    EXPECT_THAT(names(setlists.setlists()), ElementsAre("Sunday", "Friday"));
    EXPECT_EQ(notifications, 1);
    // Resolved through the song store; the id without a song is skipped, prefixed ids resolve.
    EXPECT_THAT(titles(setlists.getSetlistSongs(sunday.id)), ElementsAre("Grace", "Holy", "Holy"));
    await(setlists.reorderSetlistSongs(friday.id, {"local_" + kIdB}));
    EXPECT_THAT(titles(setlists.getSetlistSongs(friday.id)), ElementsAre("Holy"));
    EXPECT_THAT(setlists.getSetlistSongs("no-such-setlist"), IsEmpty());
}

TEST_F(SetlistStore, ChangesAskedForTogetherDoNotLoseEachOther)
{
    const LocalSetlist created = await(setlists.createSetlist("Sunday"));
    // Not awaited in between: each must see what the one before stored.
    setlists.addSongsToSetlist(created.id, {kIdA});
    setlists.addSongsToSetlist(created.id, {kIdB});
    setlists.addSongsToSetlist(created.id, {kIdC});
    // Waiting for the last change is enough, because the changes to a setlist run in the order
    // they were asked for. The songs grow to A, B, C, and taking out B leaves A and C.
    await(setlists.removeSongFromSetlist(created.id, kIdB));
    EXPECT_THAT(stored(created.id).songIds, ElementsAre(kIdA, kIdC));
}

TEST_F(SetlistStore, AddingOnlyKnownSongsWritesNothing)
{
    const LocalSetlist created = await(setlists.createSetlist("Sunday"));
    await(setlists.addSongsToSetlist(created.id, {kIdA, kIdB}));
    const LocalSetlist before = stored(created.id);
    QFile::remove(fileOf(before)); // a write would bring it back
    notifications = 0;

    QFuture<void> noOp = setlists.addSongsToSetlist(created.id, {kIdB, kIdA});
    // With nothing to add, the call returns a future that is already finished, with no turn of the
    // event loop.
    EXPECT_TRUE(noOp.isFinished());
    await(noOp);
    // The three calls on an unknown setlist finish quietly: no error, no notification and no new
    // setlist.
    await(setlists.addSongsToSetlist("no-such-setlist", {kIdA}));
    await(setlists.removeSongFromSetlist("no-such-setlist", kIdA));
    await(setlists.reorderSetlistSongs("no-such-setlist", {kIdA}));

    EXPECT_EQ(notifications, 0);
    EXPECT_FALSE(QFileInfo::exists(fileOf(before)));
    EXPECT_EQ(setlists.getSetlistById(created.id), before);
}

TEST_F(SetlistStore, RemovingASongRemovesEveryOccurrenceAndAlwaysRewrites)
{
    const LocalSetlist created = await(setlists.createSetlist("Sunday"));
    // Reordering stores the ids exactly as given, repeats included, which is how kIdA gets in
    // twice here.
    await(setlists.reorderSetlistSongs(created.id, {kIdA, kIdB, kIdA}));
    const LocalSetlist before = stored(created.id);

    await(setlists.removeSongFromSetlist(created.id, kIdA));
    const LocalSetlist removed = stored(created.id);
    EXPECT_THAT(removed.songIds, ElementsAre(kIdB));
    EXPECT_GT(removed.updatedAt, before.updatedAt);

    await(setlists.removeSongFromSetlist(created.id, "not-in-it"));
    const LocalSetlist rewritten = stored(created.id);
    EXPECT_THAT(rewritten.songIds, ElementsAre(kIdB));
    // Removing an id that is not in the setlist still saves it with a later time, unlike adding
    // songs it already has, which changes nothing.
    EXPECT_GT(rewritten.updatedAt, removed.updatedAt);
}

TEST_F(SetlistStore, RenameAndDeleteKeepOneFile)
{
    const LocalSetlist created = await(setlists.createSetlist("Sunday"));
    await(setlists.updateSetlist(created.copyWith({.name = QString("Sunday: Easter")})));
    EXPECT_THAT(filesIn(folder("Setlists")), ElementsAre("Sunday_ Easter_" + created.id + ".zpsetlist"));

    LocalSetlistsState reloaded(folder("Setlists"), songs);
    await(reloaded.init());
    // The file name has an underscore in place of the colon, so the original name has to come from
    // the file's contents.
    EXPECT_THAT(names(reloaded.setlists()), ElementsAre("Sunday: Easter"));

    await(setlists.deleteSetlist(created.id));
    EXPECT_THAT(filesIn(folder("Setlists")), IsEmpty());
    EXPECT_THAT(setlists.setlists(), IsEmpty());
}

// --- the song folder watch -------------------------------------------------------------------

TEST_F(LocalLibraryStores, WatchPicksUpFilesAddedChangedAndDeletedByOtherPrograms)
{
    const QString dir = folder("Songs");
    writeFile(dir + "/Grace_" + kIdA + ".zpsong", songFile(kIdA, "Grace", "2024-01-01T10:00:00.000"));
    LocalSongsState songs(dir);
    await(songs.init());
    // Installed after init(), so the lines found below come from the watch and not from the first
    // load.
    MessageLog log;

    // Added: copied in from outside.
    writeFile(dir + "/Holy_" + kIdB + ".zpsong", songFile(kIdB, "Holy", "2024-02-01T10:00:00.000"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return songs.songs().size() == 2; }, kWatchTimeoutMs));
    EXPECT_THAT(titles(songs.songs()), ElementsAre("Holy", "Grace"));
    EXPECT_TRUE(log.contains("DEBUG: File change detected: created Holy_" + kIdB + ".zpsong"));
    EXPECT_TRUE(log.contains(QStringLiteral("DEBUG: Local songs refreshed — 2 songs found")));

    // Changed: rewritten in place, as an editor does.
    {
        // The file is closed at the end of this block, which flushes the new contents before the
        // wait begins.
        QFile file(dir + "/Grace_" + kIdA + ".zpsong");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(songFile(kIdA, "Amazing Grace", "2024-03-01T10:00:00.000"));
    }
    // The number of songs stays at two, so the wait looks for the new title instead.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return songs.getSongById(kIdA) && songs.getSongById(kIdA)->title == "Amazing Grace"; }, kWatchTimeoutMs));
    EXPECT_THAT(titles(songs.songs()), ElementsAre("Amazing Grace", "Holy"));

    // Deleted.
    ASSERT_TRUE(QFile::remove(dir + "/Holy_" + kIdB + ".zpsong"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return songs.songs().size() == 1; }, kWatchTimeoutMs));
    EXPECT_FALSE(songs.getSongById(kIdB));

    // The store's own operations work on the reloaded list.
    await(songs.updateSong(songs.getSongById(kIdA)->copyWith({.title = QString("Grace Again")})));
    // The outside edit changed the title but not the file name. The store must still know which
    // file the song came from, or the old one would remain beside the new.
    EXPECT_THAT(filesIn(dir), ElementsAre("Grace Again_" + kIdA + ".zpsong"));
}

TEST_F(LocalLibraryStores, WatchIgnoresOtherFilesAndFoldsABurstIntoOneReload)
{
    const QString dir = folder("Songs");
    LocalSongsState songs(dir);
    await(songs.init());
    const LocalSong own = await(songs.createSong({.title = "Own"}));
    int notifications = 0;
    QObject::connect(&songs, &LocalSongsState::changed, [&] { ++notifications; });

    // Shares its name with the store's own song up to the added .bak, so a check for .zpsong
    // somewhere in the name would wrongly accept it.
    writeFile(dir + "/Own_" + own.id + ".zpsong.bak", songFile(kIdA, "Backup", "2024-01-01T10:00:00.000"));
    writeFile(dir + "/LOUD_" + kIdB + ".ZPSONG", songFile(kIdB, "Loud", "2024-01-01T10:00:00.000"));
    writeFile(dir + "/notes.txt", "hello");
    // Waits well past the reload delay, so a reload that was wrongly scheduled would have run by
    // now.
    QTest::qWait(LocalSongsState::reloadDelayMs + 500);
    EXPECT_EQ(notifications, 0); // neither those files nor the store's own write cause a reload
    EXPECT_THAT(titles(songs.songs()), ElementsAre("Own"));

    for (const QString& id : {kIdA, kIdB, kIdC})
        writeFile(dir + "/Song " + id.left(1) + "_" + id + ".zpsong",
                  songFile(id, "Song " + id.left(1), "2024-01-01T10:00:00.000"));
    // The store's own song plus the three copied in.
    EXPECT_TRUE(QTest::qWaitFor([&] { return songs.songs().size() == 4; }, kWatchTimeoutMs));
    // The size reaches four with the first complete reload; waiting for another full delay gives a
    // second one the chance to show up in the count.
    QTest::qWait(LocalSongsState::reloadDelayMs + 200);
    EXPECT_EQ(notifications, 1);
}

} // namespace
} // namespace orbek
