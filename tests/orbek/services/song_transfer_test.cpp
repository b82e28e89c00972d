/*
 * Moves songs out of a library into single files and ZIP archives and back again, using real files
 * in temporary folders. A SongTransfer works on a LocalSongsState that must have finished init(),
 * and its imports and exports return futures, which await() sees through to the end. An import
 * reports three numbers, imported, skipped and failed, and the tests compare them together with
 * what the library then holds. Archives with unusual entries are written with libzip directly, so
 * those tests do not depend on the exporter. The last test covers the message texts and needs no
 * library.
 */
#include "orbek/services/song_transfer.h"

#include "orbek/services/document_error.h"
#include "orbek/services/local_songs_state.h"

#include "support/temp_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zip.h>

namespace orbek {

// GoogleTest finds PrintTo through the namespace of the argument's type, so both overloads stand
// in orbek and outside the unnamed namespace. A failed comparison then prints the three counts
// instead of raw bytes.
void PrintTo(const SongImportResult& r, std::ostream* os)
{
    *os << "{imported " << r.imported << ", skipped " << r.skipped << ", failed " << r.failed << '}';
}

void PrintTo(const TransferMessage& m, std::ostream* os)
{
    *os << '{' << m.title.toStdString() << ": " << m.text.toStdString() << '}';
}

namespace {

using test::readFile;
using test::writeFile;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// An id that no song in the library has. Several files and entries share it on purpose, to show
// that a repeated foreign id does not make a song a duplicate.
const QString kForeignId = QStringLiteral("f0000000-0000-4000-8000-000000000001");

// qWaitFor keeps the event loop running, so work that has to finish on this thread can do so;
// blocking at once could wait forever. After 10 seconds the expectation fails, and result() then
// still blocks until the future is done. It also rethrows an exception stored in the future.
template <typename T> T await(QFuture<T> future)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 10000));
    return future.result();
}

// A QFuture<void> has no result to return, so this overload only waits and passes on a failure.
void await(QFuture<void> future)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 10000));
    future.waitForFinished(); // rethrows
}

// The title goes into the JSON as it is, so it must not contain quotes or backslashes. The record
// also carries an id, an album and reflow breaks, fields that an import is expected to leave
// behind.
QByteArray songJson(const QString& id, const QString& title)
{
    return QStringLiteral(R"json({
  "id": "%1",
  "title": "%2",
  "artist": "Newton",
  "content": "[Verse 1]\nG   C\nAmazing grace\n[Chorus]\nMy chains are gone",
  "key": "G",
  "sequence": "Verse 1 Chorus Verse 1",
  "bpm": 72,
  "albumId": "a0000000-0000-4000-8000-000000000009",
  "reflowBreaks": [1],
  "created_at": "2024-01-01T10:00:00.000",
  "updated_at": "2024-01-02T10:00:00.000"
})json")
        .arg(id, title)
        .toUtf8();
}

// With folder set, only the name is used and the bytes are ignored.
struct Entry
{
    QString name;
    QByteArray bytes;
    bool folder = false;
};

// A real ZIP archive written with libzip, entries stored in the given order.
void writeZip(const QString& path, const QList<Entry>& entries)
{
    // The ASSERT macros need a function that returns void, and a failure here leaves only this
    // helper: the calling test goes on.
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(za, nullptr);
    for (const Entry& entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        if (entry.folder) {
            ASSERT_GE(zip_dir_add(za, name.constData(), ZIP_FL_ENC_UTF_8), 0);
            continue;
        }
        // The final 0 tells libzip not to free the buffer. It does not copy it either, so the
        // bytes must stay alive until zip_close(); they do, because they belong to the caller's
        // list and not to this loop.
        zip_source_t* src = zip_source_buffer(za, entry.bytes.constData(), zip_uint64_t(entry.bytes.size()), 0);
        ASSERT_GE(zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8), 0);
    }
    // libzip reads the buffers and writes the archive only here, so skipping this check could
    // leave a test without its file.
    ASSERT_EQ(zip_close(za), 0);
}

class SongTransferTest : public ::testing::Test
{
protected:
    // The library has to finish loading before a test adds songs or imports into it.
    void SetUp() override { await(m_songs.init()); }

    QString path(const QString& name) const { return QDir(m_files.path()).filePath(name); }

    LocalSong addSong(const QString& title)
    {
        return await(m_songs.createSong(
            {.title = title, .artist = QStringLiteral("Newton"), .content = QStringLiteral("[Verse]\nC  G\nwords")}));
    }

    QStringList titles() const
    {
        QStringList out;
        for (const LocalSong& song : m_songs.songs())
            out.append(song.title);
        return out;
    }

    // The library lives in one folder and the files to transfer in another, so counting the files
    // in the library is not disturbed by a test's own input. m_root must be declared before
    // m_songs, whose initialiser takes its path.
    QTemporaryDir m_root;
    QTemporaryDir m_files;
    LocalSongsState m_songs{QDir(m_root.path()).filePath(QStringLiteral("Songs"))};
};

TEST_F(SongTransferTest, ExportedSongIsTheLibraryFileAndImportsAsANewSong)
{
    const LocalSong song = addSong(QStringLiteral("Grace"));
    SongTransfer transfer(m_songs);
    // The target already exists, so the export has to replace its content and not add to it.
    writeFile(path("grace.zpsong"), "old bytes");
    await(transfer.exportSong(song, path("grace.zpsong")));
    EXPECT_EQ(readFile(path("grace.zpsong")), readFile(QDir(m_songs.songsDir()).filePath(song.filename())));

    // While the song it came from is there, the file is a duplicate.
    EXPECT_EQ(await(transfer.importFiles({path("grace.zpsong")})), (SongImportResult{0, 1, 0}));
    // The exported file holds this song's id. Once the song is gone nothing matches it, and the
    // same file that was skipped above is imported under a new id.
    await(m_songs.deleteSong(song.id));
    EXPECT_EQ(await(transfer.importFiles({path("grace.zpsong")})), (SongImportResult{1, 0, 0}));
    ASSERT_EQ(m_songs.songs().size(), 1);
    EXPECT_NE(m_songs.songs().first().id, song.id);
    EXPECT_EQ(m_songs.songs().first().content, song.content);
}

TEST_F(SongTransferTest, AllSongsRoundTripThroughAnArchive)
{
    addSong(QStringLiteral("First"));
    // The title has characters that are not allowed in file names on some systems, and a control
    // character. It must come back unchanged, although the entry name is cleaned.
    addSong(QStringLiteral("Who? <Me>: \"yes\"\x01"));
    SongTransfer transfer(m_songs);
    EXPECT_EQ(await(transfer.exportAll(path(SongTransfer::archiveName))), 2);

    // A second, empty library: in the first one both songs would be skipped as duplicates.
    LocalSongsState empty(QDir(m_root.path()).filePath(QStringLiteral("Other")));
    await(empty.init());
    SongTransfer into(empty);
    EXPECT_EQ(await(into.importFiles({path(SongTransfer::archiveName)})), (SongImportResult{2, 0, 0}));
    QStringList imported;
    for (const LocalSong& song : empty.songs())
        imported.append(song.title);
    EXPECT_THAT(imported, UnorderedElementsAre("First", "Who? <Me>: \"yes\"\x01"));

    // Entry names are the songs' sanitised file names.
    zip_t* za = zip_open(QFile::encodeName(path(SongTransfer::archiveName)).constData(), ZIP_RDONLY, nullptr);
    ASSERT_NE(za, nullptr);
    QStringList names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i)
        names.append(QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), 0)));
    // Closes the archive without writing anything back.
    zip_discard(za);
    EXPECT_THAT(names, ElementsAre(m_songs.songs().at(0).filename(), m_songs.songs().at(1).filename()));
    // Each unsuitable character becomes one underscore and spaces stay: the three characters after
    // "Me" and its closing bracket show this, as ">:" gives "__" and the last quote with the
    // control character gives "__" after "yes". The rest of the name is left open.
    EXPECT_TRUE(names.at(0).startsWith(QStringLiteral("Who_ _Me__ _yes__")));
}

TEST_F(SongTransferTest, ImportTakesOnlyTheSongFieldsOfTheRecord)
{
    writeFile(path("foreign.zpsong"), songJson(kForeignId, QStringLiteral("Foreign")));
    SongTransfer transfer(m_songs);
    EXPECT_EQ(await(transfer.importFiles({path("foreign.zpsong")})), (SongImportResult{1, 0, 0}));
    const LocalSong song = m_songs.songs().first();
    EXPECT_NE(song.id, kForeignId);
    EXPECT_EQ(song.sequence, QStringLiteral("Verse 1 Chorus Verse 1"));
    EXPECT_EQ(song.bpm, 72);
    // The album and the reflow breaks are present in the file, so empty values here prove that
    // they were dropped and not just absent.
    EXPECT_EQ(song.albumId, std::nullopt);
    EXPECT_EQ(song.reflowBreaks, std::nullopt);
    // The same foreign file again, and twice in one import: each time new songs.
    EXPECT_EQ(await(transfer.importFiles({path("foreign.zpsong"), path("foreign.zpsong")})),
              (SongImportResult{2, 0, 0}));
    // All three songs have the same title and content, so equal text does not make a duplicate.
    // Nor does the id in the file, since each import gave its song a new one.
    EXPECT_EQ(m_songs.songs().size(), 3);
}

TEST_F(SongTransferTest, HostileArchiveImportsItsGoodSongsAndCountsTheRest)
{
    const LocalSong existing = addSong(QStringLiteral("Existing"));
    // The brackets are balanced, so this is well-formed JSON, but it is nested 300 deep and holds
    // no song.
    QByteArray deep = QByteArray(300, '[') + QByteArray(300, ']');
    QByteArray huge = songJson(QStringLiteral("b0000000-0000-4000-8000-000000000002"), QStringLiteral("Huge"));
    // The spaces go in right after the opening brace, where JSON allows them. The record stays
    // valid and can fail only by its size, about 70 KB against the limit of 64 KB set below.
    huge.insert(1, QByteArray(70 * 1024, ' '));
    writeZip(path("mixed.zip"),
             {{QStringLiteral("good.zpsong"), songJson(kForeignId, QStringLiteral("Good"))},
              {QStringLiteral("dup.zpsong"), SongTransfer::songFileBytes(existing)},
              {QStringLiteral("broken.zpsong"), "{\"id\": \"x\", \"title\": "},
              {QStringLiteral("latin1.zpsong"), "{\"title\": \"Caf\xe9\"}"},
              {QStringLiteral("deep.zpsong"), deep},
              {QStringLiteral("huge.zpsong"), huge},
              {QStringLiteral("../../escape.zpsong"), songJson(kForeignId, QStringLiteral("Escape"))},
              {QStringLiteral("sub/"), {}, true},
              {QStringLiteral("sub/nested.zpsong"), songJson(kForeignId, QStringLiteral("Nested"))},
              {QStringLiteral("readme.txt"), "not a song"},
              {QStringLiteral("LOUD.ZPSONG"), songJson(kForeignId, QStringLiteral("Loud"))}});

    SongTransfer transfer(m_songs, SongImportLimits{.maxSongFileBytes = 64 * 1024});
    // Imported are Good, Escape and Nested; dup is skipped; broken, latin1, deep and huge fail.
    // The folder, readme.txt and LOUD.ZPSONG count nowhere, as the ending is matched in lower
    // case: 3 + 1 + 4 + 3 makes the 11 entries.
    EXPECT_EQ(await(transfer.importFiles({path("mixed.zip")})), (SongImportResult{3, 1, 4}));
    EXPECT_THAT(titles(), UnorderedElementsAre("Existing", "Good", "Escape", "Nested"));
    // Entry names never become paths.
    EXPECT_FALSE(QFileInfo::exists(QDir(m_files.path()).filePath(QStringLiteral("../../escape.zpsong"))));
    // One file for Existing and one for each of the three imports; the failed entries leave
    // nothing behind.
    EXPECT_EQ(QDir(m_songs.songsDir()).entryList(QDir::Files).size(), 4);
}

TEST_F(SongTransferTest, UnreadableFilesFailOnceEachAndOtherNamesArePassedOver)
{
    // It starts with the bytes of a real ZIP entry, so a look at the first four bytes would not be
    // enough to reject it.
    writeFile(path("damaged.zip"), "PK\x03\x04 this is not an archive");
    writeFile(path("capitals.ZIP"), "whatever");
    writeFile(path("CAPITALS.ZPSONG"), songJson(kForeignId, QStringLiteral("Caps")));
    writeFile(path("notes.txt"), "text");
    writeFile(path("big.zpsong"), QByteArray(2048, ' ') + songJson(kForeignId, QStringLiteral("Big")));
    writeZip(
        path("crowded.zip"),
        {{QStringLiteral("a.zpsong"), "{}"}, {QStringLiteral("b.zpsong"), "{}"}, {QStringLiteral("c.zpsong"), "{}"}});
    writeFile(path("large.zip"), QByteArray(4096, 'x'));

    SongTransfer transfer(m_songs,
                          SongImportLimits{.maxSongFileBytes = 1024, .maxArchiveBytes = 2048, .maxArchiveEntries = 2});
    const SongImportResult result = await(
        transfer.importFiles({path("damaged.zip"), path("capitals.ZIP"), path("CAPITALS.ZPSONG"), path("notes.txt"),
                              path("big.zpsong"), path("crowded.zip"), path("large.zip"), path("missing.zpsong")}));
    // The failures are damaged.zip, big.zpsong, crowded.zip, large.zip and missing.zpsong.
    // crowded.zip has 3 entries where 2 are allowed and counts once, not once per entry. The two
    // names in capitals and notes.txt are passed over without being counted.
    EXPECT_EQ(result, (SongImportResult{0, 0, 5}));
    EXPECT_TRUE(m_songs.songs().isEmpty());
    EXPECT_EQ(await(transfer.importFiles({path("notes.txt")})), (SongImportResult{}));
}

TEST_F(SongTransferTest, FailedExportLeavesTheTargetAndSaysSo)
{
    const LocalSong song = addSong(QStringLiteral("Grace"));
    SongTransfer transfer(m_songs);
    QFuture<void> single = transfer.exportSong(song, path("no/such/folder/grace.zpsong"));
    EXPECT_THROW(await(single), DocumentError);
    // A folder where the archive should go: the write fails and the folder stays.
    ASSERT_TRUE(QDir(m_files.path()).mkdir(QStringLiteral("taken.zip")));
    // The file inside lets the last check show that the folder was neither replaced nor emptied.
    writeFile(path("taken.zip/inside"), "kept");
    QFuture<int> all = transfer.exportAll(path("taken.zip"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return all.isFinished(); }, 10000));
    // The future is already finished here, so this call does not block; it only rethrows the
    // stored error.
    EXPECT_THROW(all.waitForFinished(), DocumentError);
    EXPECT_EQ(readFile(path("taken.zip/inside")), "kept");
    EXPECT_EQ(SongTransfer::exportFailed(QStringLiteral("Permission denied.")).title, QStringLiteral("Export Failed"));
}

TEST(SongTransferMessages, ToastTexts)
{
    struct Case
    {
        SongImportResult result;
        TransferMessage expected;
    };
    // The title depends on two questions: if at least one song was imported it is "Imported", even
    // with failures; if none was, one failure is enough for "Import Failed", and otherwise it is
    // "Nothing new". Skipped songs are called "skipped" next to imported ones and "already exist"
    // when nothing was imported.
    const Case cases[] = {
        {{1, 0, 0}, {"Imported", "1 song imported."}},
        {{2, 3, 0}, {"Imported", "2 songs imported (3 skipped)."}},
        {{2, 1, 1}, {"Imported", "2 songs imported (1 skipped, 1 failed)."}},
        {{0, 0, 0}, {"Nothing new", "No new songs to import."}},
        {{0, 2, 0}, {"Nothing new", "No new songs to import (2 already exist)."}},
        {{0, 0, 3}, {"Import Failed", "No new songs to import (3 failed)."}},
        {{0, 1, 1}, {"Import Failed", "No new songs to import (1 already exist, 1 failed)."}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SongTransfer::imported(c.result), c.expected);

    EXPECT_EQ(SongTransfer::allExported(1), (TransferMessage{"Exported", "1 songs exported."}));
    LocalSong song;
    song.title = QStringLiteral("Grace");
    EXPECT_EQ(SongTransfer::songExported(song), (TransferMessage{"Exported", "Grace saved successfully."}));
}

} // namespace
} // namespace orbek
