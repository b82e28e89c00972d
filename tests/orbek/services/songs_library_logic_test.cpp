/*
 * Tests three pieces of song-library logic: the grouped search over online songs, local songs and
 * artists, the cutting of song text into slides, and the copying of a chosen picture into a
 * library folder. Small builders make the data, and the tests compare result sizes, titles or line
 * indices with values worked out by hand. Three of the reflow tests read one shared song text, so
 * a change to it shifts the numbers in all three. The copy test alone writes to the disk and waits
 * on futures.
 */
#include "orbek/services/library_command_search.h"
#include "orbek/services/library_image_files.h"
#include "orbek/services/song_reflow.h"

#include "support/temp_env.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orbek {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The title doubles as the id, so ids are distinct as long as a list does not repeat a title.
models::Song cloudSong(const QString& title, const QString& artist)
{
    models::Song song;
    song.id = title;
    song.title = title;
    song.artist = artist;
    return song;
}

LocalSong localSong(const QString& title, const QString& artist)
{
    LocalSong song;
    song.id = title;
    song.title = title;
    song.artist = artist;
    return song;
}

models::Artist artist(const QString& name)
{
    models::Artist a;
    a.id = name;
    a.name = name;
    return a;
}

// Reduces a result group to its visible strings, so that one kind of matcher serves songs and
// artists. The branch is chosen at compile time, so a type needs only the member its own branch
// reads.
template <typename T> QStringList titles(const QList<T>& list)
{
    QStringList out;
    for (const T& item : list) {
        if constexpr (std::is_same_v<T, models::Artist>)
            out.append(item.name);
        else
            out.append(item.title);
    }
    return out;
}

// Each group holds more entries than its largest limit, 13 songs, 13 local songs and 12 artists
// against 10, 8 and 6, so a result's size shows the limit and not the supply.
struct CommandSearchSources
{
    QList<models::Song> online;
    QList<LocalSong> local;
    QList<models::Artist> artists;

    CommandSearchSources()
    {
        for (int i = 0; i < 12; ++i) {
            online.append(cloudSong(QStringLiteral("Online %1").arg(i), QStringLiteral("Band")));
            local.append(localSong(QStringLiteral("Local %1").arg(i), QStringLiteral("Choir")));
            artists.append(artist(QStringLiteral("Artist %1").arg(i)));
        }
        // "Grace" is in a title of both song groups, while "Newton" is in one artist only. That
        // lets a query tell the groups and the two fields apart.
        online.append(cloudSong(QStringLiteral("Amazing Grace"), QStringLiteral("John Newton")));
        local.append(localSong(QStringLiteral("Grace Alone"), QStringLiteral("Maranatha")));
    }
};

TEST(LibraryCommandSearch, LimitsDependOnWhetherAQueryWasTyped)
{
    const CommandSearchSources s;
    struct Case
    {
        QString query;
        qsizetype songs, local, artists;
    };
    // For "o" all 13 songs of both groups match, so 10 and 8 are the limits at work and not the
    // number of hits.
    const Case cases[] = {
        {QString(), 8, 5, 6},
        {QStringLiteral("   "), 10, 8, 6}, // typed, but no terms: everything matches
        {QStringLiteral("o"), 10, 8, 0},   // "artist n" has no "o"
    };
    for (const Case& c : cases) {
        const LibraryCommandResults r = LibraryCommandResults::search(c.query, s.online, s.local, s.artists);
        EXPECT_EQ(r.songs.size(), c.songs) << c.query.toStdString();
        EXPECT_EQ(r.localSongs.size(), c.local) << c.query.toStdString();
        EXPECT_EQ(r.artists.size(), c.artists) << c.query.toStdString();
        // Each case has hits in at least one group, so the text stays empty even for "o", where
        // the artists alone have none.
        EXPECT_TRUE(r.noMatches.isEmpty());
    }
    // "First" follows the sources' order.
    const LibraryCommandResults empty = LibraryCommandResults::search(QString(), s.online, s.local, s.artists);
    EXPECT_EQ(empty.songs.first().title, QStringLiteral("Online 0"));
    // Five local songs are allowed without a query, so the last one kept is the source's fifth,
    // number 4.
    EXPECT_EQ(empty.localSongs.last().title, QStringLiteral("Local 4"));
}

TEST(LibraryCommandSearch, EveryTermAnywhereInTitleAndArtist)
{
    const CommandSearchSources s;
    LibraryCommandResults r = LibraryCommandResults::search(QStringLiteral("GRACE"), s.online, s.local, s.artists);
    EXPECT_THAT(titles(r.songs), ElementsAre("Amazing Grace"));
    EXPECT_THAT(titles(r.localSongs), ElementsAre("Grace Alone"));
    // The terms are in the reverse order, two blanks apart and spread over both fields: "newton"
    // is in the artist, "grace" in the title. "Grace Alone" has one of the two, which is not
    // enough.
    r = LibraryCommandResults::search(QStringLiteral("newton  grace"), s.online, s.local, s.artists);
    EXPECT_THAT(titles(r.songs), ElementsAre("Amazing Grace"));
    EXPECT_THAT(r.localSongs, IsEmpty());
    // "Artist 1" and "Artist 10" contain "artist" but not "11", so a single artist is left.
    r = LibraryCommandResults::search(QStringLiteral("artist 11"), s.online, s.local, s.artists);
    EXPECT_THAT(titles(r.artists), ElementsAre("Artist 11"));
}

TEST(LibraryCommandSearch, NoMatchesNamesTheLowerCasedQuery)
{
    const CommandSearchSources s;
    const LibraryCommandResults r =
        LibraryCommandResults::search(QStringLiteral("Zebra X"), s.online, s.local, s.artists);
    // isEmpty() speaks of the groups alone: it is true here although noMatches holds a text.
    EXPECT_TRUE(r.isEmpty());
    EXPECT_EQ(r.noMatches, QStringLiteral("No matches for \"zebra x\""));
    // Nothing to search and nothing typed: no group at all.
    const LibraryCommandResults none = LibraryCommandResults::search(QString(), {}, {}, {});
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(none.noMatches.isEmpty());
}

// A song whose lines are easy to count: Verse of five lines, Chorus of three, two chord lines.
const QString kSong = QStringLiteral("Before the song\n"
                                     "[Verse 1]\n"
                                     "G    D    Em\n"
                                     "line v1\nline v2\nline v3\n\nline v4\nline v5\n"
                                     "Chorus:\n"
                                     "C  G\n"
                                     "line c1\nline c2\nline c3\n");

QList<int> starts(const ReflowModel& model)
{
    return model.breakIndices();
}

TEST(SongReflow, LyricLinesCarryTheirSectionAndSkipHeadersAndChords)
{
    // Index 0 is the line before the first header, 1 to 5 are the verse and 6 to 8 the chorus.
    // Headers, chord lines and the blank line get no index; the tests below count in these
    // numbers.
    const std::vector<ReflowLine> lines = song_reflow::linesOf(kSong, SectionColors::defaults());
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0].text, QStringLiteral("Before the song"));
    EXPECT_EQ(lines[0].label, QString());
    EXPECT_EQ(lines[0].color, 0xFF333333u);
    EXPECT_EQ(lines[1].label, QStringLiteral("Verse 1"));
    EXPECT_EQ(lines[1].color, SectionColors::defaults().colorFor(QStringLiteral("Verse 1")));
    EXPECT_EQ(lines[6].text, QStringLiteral("line c1"));
    // Both ways of writing a header are read, "[Verse 1]" and "Chorus:", and the label loses the
    // brackets or the colon.
    EXPECT_EQ(lines[6].label, QStringLiteral("Chorus"));
    // A section of chords alone gives no line at all, not an empty one.
    EXPECT_TRUE(song_reflow::linesOf(QStringLiteral("[Intro]\nG D\n\n"), SectionColors::defaults()).empty());
}

TEST(SongReflow, DefaultsAndPresetsCutEachSection)
{
    // std::nullopt means that no starts are stored, which brings the default cut.
    ReflowModel model = song_reflow::modelFor(kSong, std::nullopt, SectionColors::defaults());
    // Every second line of each section: the five verse lines give 2, 2, 1.
    EXPECT_THAT(starts(model), ElementsAre(0, 1, 3, 5, 6, 8));
    // Every fourth line, counted anew in each section: the verse breaks at 1 and 5, the chorus of
    // three lines only at 6.
    model.applyPreset(4);
    EXPECT_THAT(starts(model), ElementsAre(0, 1, 5, 6));
    model.applyPerSection();
    EXPECT_THAT(starts(model), ElementsAre(0, 1, 6));
    // Preset 2 equals the default cut and is reached here from the sparsest state, so the breaks
    // taken away before come back.
    model.applyPreset(2);
    EXPECT_THAT(starts(model), ElementsAre(0, 1, 3, 5, 6, 8));
}

TEST(SongReflow, StoredStartsAreReadWithinTheListAndSectionStartsStay)
{
    // Of the stored starts 2 and 7 lie within the nine lines, while 40 and -3 are dropped. The
    // section starts 0, 1 and 6 are added although they were not stored.
    const ReflowModel model = song_reflow::modelFor(kSong, QList<int>{2, 7, 40, -3}, SectionColors::defaults());
    EXPECT_THAT(starts(model), ElementsAre(0, 1, 2, 6, 7));
    // Stored empty: only the section starts.
    EXPECT_THAT(starts(song_reflow::modelFor(kSong, QList<int>{}, SectionColors::defaults())), ElementsAre(0, 1, 6));
}

TEST(SongReflow, ASectionHeaderRepeatedStraightAwayContinuesTheRun)
{
    // The five lines form one section, so the default cut falls at 0, 2 and 4. If the second
    // header opened a new section, it would fall at 0, 2 and 3.
    const QString text = QStringLiteral("[Chorus]\nsing one\nsing two\nsing three\n[Chorus]\nsing four\nsing five\n");
    ReflowModel model = song_reflow::modelFor(text, std::nullopt, SectionColors::defaults());
    EXPECT_THAT(starts(model), ElementsAre(0, 2, 4));
    EXPECT_FALSE(model.isLocked(3));
    // No section starts at index 3, so it is not locked and toggle() can add a break there.
    EXPECT_TRUE(model.toggle(3));
    EXPECT_THAT(starts(model), ElementsAre(0, 2, 3, 4));
}

TEST(LibraryImageFiles, CopiesKeepOnlyASafeExtension)
{
    struct Case
    {
        QString source;
        QString suffix;
    };
    // The suffix is what follows the last dot in the last part of the path, with its case kept. It
    // is dropped when it is empty, holds blanks or is as long as nine letters; "evil.png/../x" has
    // none because its last part is "x".
    const Case cases[] = {
        {QStringLiteral("/pics/cover.PNG"), QStringLiteral("PNG")},
        {QStringLiteral("/pics/photo.jpeg"), QStringLiteral("jpeg")},
        {QStringLiteral("/pics/noext"), QString()},
        {QStringLiteral("/pics/a.tar.gz"), QStringLiteral("gz")},
        {QStringLiteral("/pics/evil.png/../x"), QString()},
        {QStringLiteral("/pics/odd.p n g"), QString()},
        {QStringLiteral("/pics/long.abcdefghi"), QString()},
        {QStringLiteral("/pics/dots."), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(library_image_files::safeSuffix(c.source), c.suffix) << c.source.toStdString();
        // The target path has to follow the same suffix rule, stay directly in the given folder
        // and begin with the prefix. Without a suffix the name must not contain a dot at all.
        const QString target =
            library_image_files::targetPath(QStringLiteral("/lib/Albums"), QStringLiteral("cover_"), c.source);
        EXPECT_EQ(QFileInfo(target).path(), QStringLiteral("/lib/Albums")) << target.toStdString();
        EXPECT_TRUE(QFileInfo(target).fileName().startsWith(QStringLiteral("cover_")));
        if (c.suffix.isEmpty())
            EXPECT_FALSE(QFileInfo(target).fileName().contains(QLatin1Char('.'))) << target.toStdString();
        else
            EXPECT_EQ(QFileInfo(target).suffix(), c.suffix) << target.toStdString();
    }
}

TEST(LibraryImageFiles, CopyWritesTheBytesUnderANewNameOrFails)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("My Cover.PNG"));
    test::writeFile(source, QByteArray("picture bytes"));
    const QString folder = dir.filePath(QStringLiteral("Albums"));
    QDir().mkpath(folder);

    // The copy reports through a future whose result is the path of the new file, so the test
    // waits before it reads anything.
    QFuture<QString> copy = library_image_files::copyInto(source, folder);
    copy.waitForFinished();
    const QString target = copy.result();
    EXPECT_EQ(QFileInfo(target).path(), folder);
    EXPECT_EQ(QFileInfo(target).suffix(), QStringLiteral("PNG"));
    EXPECT_EQ(test::readFile(target), QByteArray("picture bytes"));
    // This is a copy and not a move, so the source must still exist.
    EXPECT_TRUE(QFileInfo::exists(source));

    // A failure is not thrown by copyInto() itself but comes out when the future is waited for. A
    // missing source and an empty folder path both end this way.
    QFuture<QString> missing = library_image_files::copyInto(dir.filePath(QStringLiteral("gone.png")), folder);
    EXPECT_ANY_THROW(missing.waitForFinished());
    QFuture<QString> noFolder = library_image_files::copyInto(source, QString());
    EXPECT_ANY_THROW(noFolder.waitForFinished());
}

} // namespace
} // namespace orbek
