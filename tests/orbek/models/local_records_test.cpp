/*
 * Pins down how songs, albums, artists and setlists pass between JSON text, records in memory and
 * file names. The central path is a round trip: stored text is parsed, fromJson builds the record,
 * toJson writes it, and the dump must match the input. Around it sit strict reads that throw on a
 * wrong kind, fallbacks for missing keys, the ids and times given by create and copyWith, and the
 * cloud form of a song. File names join a sanitized title or name to the id. Two parameterised
 * suites run one body over a table, so a further case needs only a new row.
 */
#include "models/iso_time.h"
#include "orbek/models/local_album.h"
#include "orbek/models/local_artist.h"
#include "orbek/models/local_setlist.h"
#include "orbek/models/local_song.h"

#include <QUuid>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orbek {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Returns the keys in iteration order. The lists expected below are not alphabetical, so the tests
// hold only while Json keeps insertion order; a sorted map would put "album_id" first.
std::vector<std::string> keysOf(const Json& map)
{
    std::vector<std::string> keys;
    for (auto it = map.begin(); it != map.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// A song as the program writes it, every field set.
const char* const kFullSong = R"json({
  "id": "3f1c2b7e-9a4d-4c21-8e5f-6b7a8c9d0e1f",
  "title": "Way Maker",
  "artist": "Sinach",
  "content": "[Verse 1]\nG        D\nYou are here, moving in our midst\n\n[Chorus]\nEm     C\nWay maker, miracle worker",
  "key": "G",
  "artist_id": "0b7c1d2e-3f40-4a5b-8c6d-7e8f9a0b1c2d",
  "album_id": "9e8d7c6b-5a49-4382-b1a0-f9e8d7c6b5a4",
  "songwriters": "Osinachi Okoro",
  "copyright": "2016 Integrity Music",
  "bpm": 68,
  "time_signature": "4/4",
  "sequence": "V1 C V1 C B C",
  "reflow_breaks": [0, 2, 5],
  "avatar_path": "/home/anna/Documents/Zephane/Artists/sinach.jpg",
  "created_at": "2024-03-10T09:15:00.250",
  "updated_at": "2024-05-02T18:40:12.007Z"
})json";

// --- songs -----------------------------------------------------------------------------------

TEST(LocalSong, FullFileRoundTripsKeyForKey)
{
    const Json stored = Json::parse(kFullSong);
    const LocalSong song = LocalSong::fromJson(stored);
    EXPECT_EQ(song.title, "Way Maker");
    EXPECT_EQ(song.bpm, 68);
    // The extra parentheses are needed because the preprocessor does not group by braces: without
    // them the commas in the list would split it into further macro arguments.
    EXPECT_EQ(song.reflowBreaks, (QList<int>{0, 2, 5}));
    // Text without a zone is read as local time. One record can therefore hold both kinds of time,
    // and each has to keep its own, or the rewritten text would gain or lose its "Z".
    EXPECT_EQ(song.createdAt.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(song.updatedAt.timeSpec(), Qt::UTC); // "Z" stays UTC and is written back with "Z"
    EXPECT_EQ(song.toJson(), stored);
    // Number spelling counts here too: Json compares 68 and 68.0 as equal, but they dump
    // differently, so a bpm turned into a real number would show up in this comparison.
    EXPECT_EQ(song.toJson().dump(), stored.dump()); // same key order
}

TEST(LocalSong, MinimalFileReadsDefaultsAndWritesAllSixteenKeys)
{
    // A missing created_at falls back to the current time, whose exact value the test cannot know.
    // Reading the clock on both sides of the call gives the range it must lie in.
    const QDateTime before = QDateTime::currentDateTime();
    const LocalSong song =
        LocalSong::fromJson(Json::parse(R"json({"id": "3f1c2b7e-9a4d-4c21-8e5f-6b7a8c9d0e1f", "title": "Holy"})json"));
    const QDateTime after = QDateTime::currentDateTime();

    EXPECT_EQ(song.artist, "");
    EXPECT_EQ(song.content, "");
    EXPECT_EQ(song.key, "C");
    EXPECT_FALSE(song.reflowBreaks.has_value());
    EXPECT_FALSE(song.bpm.has_value());
    EXPECT_GE(song.createdAt, before);
    EXPECT_LE(song.createdAt, after);
    // With both times missing they must be equal, so updated_at cannot come from a separate clock
    // reading, which might land a millisecond later.
    EXPECT_EQ(song.updatedAt, song.createdAt);

    const Json written = song.toJson();
    // Two keys were read and sixteen are written: unset fields keep their place in the fixed order
    // instead of being left out.
    EXPECT_THAT(keysOf(written), ElementsAre("id", "title", "artist", "content", "key", "artist_id", "album_id",
                                             "songwriters", "copyright", "bpm", "time_signature", "sequence",
                                             "reflow_breaks", "avatar_path", "created_at", "updated_at"));
    // An unset optional becomes null in the file, whereas an unset artist or content has already
    // become an empty string on reading.
    EXPECT_TRUE(written["bpm"].is_null());
    EXPECT_TRUE(written["reflow_breaks"].is_null());
    // Local times are written without a zone, to the millisecond.
    EXPECT_EQ(written["created_at"].get<std::string>().size(), std::string("2024-03-10T09:15:00.250").size());
}

// One row of the rejection table. The pointers refer to string literals, which live for the whole
// run, so rows can be copied freely by the test framework.
struct BadRecord
{
    const char* name;
    const char* json;
    const char* errorMentions; // part of the error text
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadRecord. Without it a failing case would be reported as the raw bytes of the struct.
void PrintTo(const BadRecord& c, std::ostream* os)
{
    *os << c.name;
}

// Carries no state of its own; it exists to tie the rows to the test body through GetParam.
class UnreadableSong : public ::testing::TestWithParam<BadRecord>
{
};

// Parsing and reading share one try block, so each row must be valid JSON: a syntax error would be
// caught here as well, and would fail unless its text happened to mention the key.
TEST_P(UnreadableSong, IsRejectedWithAnErrorNamingTheKey)
{
    try {
        LocalSong::fromJson(Json::parse(GetParam().json));
        // By default FAIL records the failure and returns from the test rather than throwing, so
        // it does not end up in the handler below.
        FAIL() << "read without error";
    } catch (const std::exception& e) {
        EXPECT_THAT(e.what(), HasSubstr(GetParam().errorMentions));
    }
}

// A macro rather than a constant, because the rows rely on the compiler joining adjacent string
// literals: "{" SONG_ID R"(, "title": null})" becomes one JSON object. The lambda in the next test
// uses it as well.
#define SONG_ID R"("id": "3f1c2b7e-9a4d-4c21-8e5f-6b7a8c9d0e1f")"
// Each row breaks one rule. 120.0 is refused although it equals an integer, because its JSON kind
// is real. 18446744073709551615 is 2^64 - 1, which fits an unsigned 64-bit number but not a signed
// one. February 2024 has 29 days, so the 30th has the right form and still fails. The first field
// of each row becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableSong,
    ::testing::Values(
        BadRecord{"noId", R"({"title": "Holy"})", "id"}, BadRecord{"idNotText", R"({"id": 7, "title": "Holy"})", "id"},
        BadRecord{"nullTitle", "{" SONG_ID R"(, "title": null})", "title"},
        BadRecord{"bpmWithZeroFraction", "{" SONG_ID R"(, "title": "Holy", "bpm": 120.0})", "bpm"},
        BadRecord{"bpmAsText", "{" SONG_ID R"(, "title": "Holy", "bpm": "120"})", "bpm"},
        BadRecord{"bpmBeyond64Bits", "{" SONG_ID R"(, "title": "Holy", "bpm": 18446744073709551615})", "bpm"},
        BadRecord{"breakNotInteger", "{" SONG_ID R"(, "title": "Holy", "reflow_breaks": [0, 2.5]})", "reflow_breaks"},
        BadRecord{"breaksNotList", "{" SONG_ID R"(, "title": "Holy", "reflow_breaks": "0,2"})", "reflow_breaks"},
        BadRecord{"artistNotText", "{" SONG_ID R"(, "title": "Holy", "artist": ["Sinach"]})", "artist"},
        BadRecord{"dateNotIso", "{" SONG_ID R"(, "title": "Holy", "created_at": "10/03/2024"})", "created_at"},
        BadRecord{"dateAsNumber", "{" SONG_ID R"(, "title": "Holy", "updated_at": 1710062100000})", "updated_at"},
        BadRecord{"impossibleDate", "{" SONG_ID R"(, "title": "Holy", "updated_at": "2024-02-30T10:00:00"})",
                  "updated_at"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocalSong, ReadsTimesInTheFormsOtherWritersUse)
{
    // Sends one time text through a read and a write and returns what would be stored. The other
    // keys are the two a song cannot do without, so only updated_at varies.
    const auto readUpdated = [](const char* text) {
        Json map = Json::parse("{" SONG_ID R"(, "title": "Holy"})");
        map["updated_at"] = text;
        return LocalSong::fromJson(map).toJson()["updated_at"].get<std::string>();
    };
    // Microseconds are kept to the millisecond; an offset gives UTC.
    EXPECT_EQ(readUpdated("2024-03-10T09:15:00.123456"), "2024-03-10T09:15:00.123");
    // 09:15 at two hours ahead of UTC is 07:15 UTC. The original offset is not kept; the same
    // instant comes back with "Z".
    EXPECT_EQ(readUpdated("2024-03-10T09:15:00+02:00"), "2024-03-10T07:15:00.000Z");
    // The fraction is read as a decimal, so .5 means 500 milliseconds and not 5, and it is padded
    // to three digits on writing.
    EXPECT_EQ(readUpdated("2024-03-10T09:15:00.5Z"), "2024-03-10T09:15:00.500Z");
}

TEST(LocalSong, UnknownKeysOfTheFileAreWrittenBack)
{
    Json stored = Json::parse(kFullSong);
    stored["capo"] = 2;
    stored["notes"] = {{"lang", "en"}};
    // The copy in the middle matters: keys the record does not know must survive copyWith as well
    // as a plain read and write, or editing a song would drop them.
    const Json written = LocalSong::fromJson(stored).copyWith({.key = QString("A")}).toJson();
    EXPECT_EQ(written["capo"], 2);
    EXPECT_EQ(written["notes"]["lang"], "en");
    // Unknown keys follow the known ones in the order they were read, so "capo" comes before
    // "notes" and "notes" is last.
    EXPECT_EQ(keysOf(written).back(), "notes");
}

TEST(LocalSong, CreateGivesANewVersion4IdAndEqualTimes)
{
    // Designated initialisers must follow the order in which the fields are declared, so
    // reordering the parameter struct breaks calls like this one. The album id "al" is no UUID;
    // create takes it as given.
    const LocalSong a = LocalSong::create({.title = "Holy", .artist = "Anna", .bpm = 72, .albumId = "al"});
    const LocalSong b = LocalSong::create({.title = "Holy"});
    EXPECT_TRUE(local_record::isUuid(a.id));
    EXPECT_EQ(a.id, a.id.toLower());
    EXPECT_EQ(QUuid::fromString(a.id).version(), QUuid::Random);
    EXPECT_NE(a.id, b.id);
    // Both times must be the same value, which two separate clock readings would not guarantee.
    EXPECT_EQ(a.createdAt, a.updatedAt);
    EXPECT_EQ(a.key, "C");
    EXPECT_EQ(a.bpm, 72);
    EXPECT_EQ(a.albumId, "al");
    // Unset and an empty list are different states: a new song has no breaks recorded, not a list
    // of zero breaks.
    EXPECT_FALSE(a.reflowBreaks.has_value());
}

TEST(LocalSong, CopyWithKeepsWhatItIsNotGivenAndMovesUpdatedAt)
{
    const LocalSong song = LocalSong::fromJson(Json::parse(kFullSong));

    const LocalSong same = song.copyWith({});
    // The copy is stamped with the current time. The comparison holds because the stored update
    // lies in the past, in May 2024.
    EXPECT_GT(same.updatedAt, song.updatedAt);
    EXPECT_EQ(same.createdAt, song.createdAt);
    // Putting the old update time back and comparing whole records shows that updatedAt is the one
    // difference, without naming each field here. A field added to the record is covered as soon
    // as its equality operator includes it.
    LocalSong withOldTime = same;
    withOldTime.updatedAt = song.updatedAt;
    EXPECT_EQ(withOldTime, song);

    const LocalSong changed = song.copyWith({.title = QString("Way Maker (Live)"), .reflowBreaks = QList<int>{0, 4}});
    EXPECT_EQ(changed.id, song.id);
    EXPECT_EQ(changed.title, "Way Maker (Live)");
    EXPECT_EQ(changed.reflowBreaks, (QList<int>{0, 4}));
    EXPECT_EQ(changed.songwriters, song.songwriters); // an empty change never clears a field
    EXPECT_EQ(changed.artistId, song.artistId);
}

// The cloud id is "local_" followed by the song's own id, and the status is "approved" although a
// local song has no such field. Text and musical fields are carried over unchanged.
TEST(LocalSong, CloudFormCarriesThePrefixedIdAndNoLocalReferences)
{
    const LocalSong song = LocalSong::fromJson(Json::parse(kFullSong));
    const models::Song cloud = song.toCloudSongFormat();
    EXPECT_EQ(cloud.id, "local_3f1c2b7e-9a4d-4c21-8e5f-6b7a8c9d0e1f");
    EXPECT_EQ(cloud.status, "approved");
    EXPECT_EQ(cloud.title, song.title);
    EXPECT_EQ(cloud.artist, song.artist);
    EXPECT_EQ(cloud.content, song.content);
    EXPECT_EQ(cloud.key, "G");
    EXPECT_EQ(cloud.songwriters, song.songwriters);
    EXPECT_EQ(cloud.copyright, song.copyright);
    EXPECT_EQ(cloud.bpm, 68);
    EXPECT_EQ(cloud.timeSignature, "4/4");
    EXPECT_EQ(cloud.sequence, song.sequence);
    // The local song has artist and album ids, but they name local records, not cloud rows.
    EXPECT_FALSE(cloud.artistId.has_value());
    // An optional without a value is expected rather than an empty string, so the cloud form says
    // that there is no reference instead of holding a blank one.
    EXPECT_FALSE(cloud.albumId.has_value());
    EXPECT_FALSE(cloud.avatarUrl.has_value());
    EXPECT_FALSE(cloud.contributorId.has_value());
    EXPECT_FALSE(cloud.parentSongId.has_value());
    EXPECT_FALSE(cloud.versionName.has_value());
    EXPECT_FALSE(cloud.claimedByUserId.has_value());
}

TEST(LocalRecordFile, IsIndentedByTwoSpaces)
{
    // encode produces the bytes of the file and decode reverses it. List elements stand on lines
    // of their own, one level deeper than their key, hence four spaces before the numbers.
    const QByteArray text = local_record::encode(LocalSong::fromJson(Json::parse(kFullSong)).toJson());
    EXPECT_TRUE(text.startsWith("{\n  \"id\": \"3f1c2b7e"));
    EXPECT_TRUE(text.contains("\"reflow_breaks\": [\n    0,\n    2,"));
    EXPECT_EQ(local_record::decode(text), Json::parse(kFullSong));
    // Two different failures: valid JSON whose root is not an object gives JsonTypeError, while
    // text that breaks off gives the parser's own error. Code that wants to handle both has to
    // catch both types.
    EXPECT_THROW(local_record::decode("[1, 2]"), JsonTypeError);
    EXPECT_THROW(local_record::decode("{\"id\": "), Json::parse_error);
}

// --- file names ------------------------------------------------------------------------------

struct NameCase
{
    // A plain label for the test name, kept apart from the title because titles hold characters a
    // test name may not have.
    const char* name;
    QString title;
    QString namePart;
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.name;
}

// Binds the naming rows to the test body and holds nothing itself.
class SongFileName : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(SongFileName, IsTheSanitizedTitleAndTheId)
{
    // Only id and title are set, since the file name is expected to depend on these two alone. The
    // underscore before the id is added even when the title part is empty.
    LocalSong song;
    song.id = "3f1c2b7e-9a4d-4c21-8e5f-6b7a8c9d0e1f";
    song.title = GetParam().title;
    EXPECT_EQ(song.filename(), GetParam().namePart + "_3f1c2b7e-9a4d-4c21-8e5f-6b7a8c9d0e1f.zpsong");
}

// Each forbidden character turns into one underscore and neighbouring text stays, so "Rise:
// Again?" gives "Rise_ Again_". Outer spaces are trimmed, not replaced, so a title of three spaces
// leaves nothing and the file name starts with the joining underscore. Accented letters and the
// long dash pass through unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, SongFileName,
                         ::testing::Values(NameCase{"colonAndQuestionMark", "Rise: Again?", "Rise_ Again_"},
                                           NameCase{"onlySpaces", "   ", ""},
                                           NameCase{"allNineForbidden", "a<b>c:d\"e/f\\g|h?i*j", "a_b_c_d_e_f_g_h_i_j"},
                                           NameCase{"outerSpaceTrimmed", "  Amazing Grace  ", "Amazing Grace"},
                                           NameCase{"unicodeKept", QString::fromUtf8("Dieu est bon – Été"),
                                                    QString::fromUtf8("Dieu est bon – Été")},
                                           // Not among the nine, but no file name should hold them:
                                           NameCase{"controlCharacters", "Line\nBreak\tTab", "Line_Break_Tab"},
                                           NameCase{"bidiOverride", QString::fromUtf8("\u202Egpj.exe"), "_gpj.exe"},
                                           NameCase{"leadingDotWouldHide", ".NET Praise", "_NET Praise"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LocalRecordFileName, OtherRecordsUseTheirNameAndExtension)
{
    LocalAlbum album;
    album.id = "9e8d7c6b-5a49-4382-b1a0-f9e8d7c6b5a4";
    album.name = "Live: Vol. 1";
    // The dot after "Vol" stays: a dot is replaced at the start of a name, as in ".NET Praise",
    // but not inside it.
    EXPECT_EQ(album.filename(), "Live_ Vol. 1_9e8d7c6b-5a49-4382-b1a0-f9e8d7c6b5a4.zpalbum");
    LocalArtist artist;
    artist.id = album.id;
    artist.name = "AC/DC";
    EXPECT_EQ(artist.filename(), "AC_DC_9e8d7c6b-5a49-4382-b1a0-f9e8d7c6b5a4.zpartist");
    LocalSetlist setlist;
    setlist.id = album.id;
    setlist.name = "Sunday *";
    // Two underscores with different origins: the first replaces the asterisk, the second joins
    // the name to the id.
    EXPECT_EQ(setlist.filename(), "Sunday __9e8d7c6b-5a49-4382-b1a0-f9e8d7c6b5a4.zpsetlist");
    EXPECT_EQ(LocalAlbum::sanitize(" a|b "), "a_b");
}

TEST(LocalRecordFileName, LongTitleIsCutToWholeCharactersWithinTheLimit)
{
    LocalSong song;
    song.id = "3f1c2b7e-9a4d-4c21-8e5f-6b7a8c9d0e1f";
    // Four emoji of four bytes and three joiners of three bytes make 16 + 9 = 25 bytes, yet a
    // reader sees one character. Cutting inside it would leave a different picture or a dangling
    // joiner.
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"); // 25 bytes
    song.title = QString(60, 'a') + family + family + family;
    // The letters take 60 bytes and one family brings them to 85. A second would make 110, which
    // is too long, so it is left out whole instead of being cut to fill the rest.
    EXPECT_EQ(song.filename(), QString(60, 'a') + family + "_3f1c2b7e-9a4d-4c21-8e5f-6b7a8c9d0e1f.zpsong");

    song.title = QString(400, QChar(0x00E9)); // é, two bytes each
    const QString name = song.filename();
    // Fifty letters at two bytes each are 100 bytes, so the title is measured in UTF-8 bytes and
    // not in characters. The id, the underscore and the extension come on top and stay complete.
    EXPECT_EQ(name, QString(50, QChar(0x00E9)) + "_3f1c2b7e-9a4d-4c21-8e5f-6b7a8c9d0e1f.zpsong");
    EXPECT_LE(name.toUtf8().size(), 255);
    EXPECT_EQ(song.title.size(), 400); // only the file name is shortened

    // 99 letters and the space fill 100 bytes. The cut therefore ends on the space, and trimming
    // has to happen after cutting as well, or the name would hold a space before the underscore.
    song.title = QString(99, 'x') + " tail"; // a cut before the space drops the trailing space
    EXPECT_EQ(song.filename(), QString(99, 'x') + "_3f1c2b7e-9a4d-4c21-8e5f-6b7a8c9d0e1f.zpsong");
}

TEST(LocalRecordFileName, IdThatIsNotAUuidNeverReachesThePath)
{
    LocalSong song;
    song.title = "Holy";
    // An id read from a file can be any text, so it must not be able to add path separators. A
    // replacement in UUID form takes its place in the file name.
    song.id = "../../../.config/autostart/x";
    const QString name = song.filename();
    EXPECT_FALSE(name.contains('/'));
    EXPECT_FALSE(name.contains("config"));
    EXPECT_TRUE(name.startsWith("Holy_"));
    EXPECT_TRUE(name.endsWith(".zpsong"));
    // "Holy_" is five characters long and a UUID in text form 36, so this slice is exactly the id
    // part.
    EXPECT_TRUE(local_record::isUuid(name.mid(5, 36)));
    EXPECT_EQ(song.filename(), name); // the same id always gives the same file

    // Near misses count as no UUID: empty, too short, in braces, without hyphens, with the letter
    // g as last digit, and the nil UUID of zeros only.
    for (const QString& id :
         {QString(), QString("0"), QString("{3f1c2b7e-9a4d-4c21-8e5f-6b7a8c9d0e1f}"),
          QString("3f1c2b7e9a4d4c218e5f6b7a8c9d0e1f"), QString("3f1c2b7e-9a4d-4c21-8e5f-6b7a8c9d0e1g"),
          QString("00000000-0000-0000-0000-000000000000")}) {
        song.id = id;
        const QString substitute = song.filename().mid(5, 36);
        EXPECT_TRUE(local_record::isUuid(substitute)) << id.toStdString();
        // For the id in braces, mid(1, 36) is the UUID between them. The replacement must differ
        // from it, so braces are not simply stripped.
        EXPECT_NE(substitute, id.mid(1, 36)) << id.toStdString();
        // Calling filename again must give the same replacement; a random one would point to a new
        // file at each save.
        EXPECT_EQ(song.filename(), "Holy_" + substitute + ".zpsong") << id.toStdString();
    }
    song.id = "3F1C2B7E-9A4D-4C21-8E5F-6B7A8C9D0E1F"; // upper-case hex is still a UUID
    // The case of the id is kept as it stands. Lowering it would change the file name, and on a
    // case-sensitive file system that is another file.
    EXPECT_EQ(song.filename(), "Holy_3F1C2B7E-9A4D-4C21-8E5F-6B7A8C9D0E1F.zpsong");
}

// --- albums, artists, setlists ---------------------------------------------------------------

TEST(LocalAlbum, ArtistIdIsRequiredButMayBeEmpty)
{
    EXPECT_THROW(LocalAlbum::fromJson(Json::parse(R"({"id": "a1", "name": "Live"})")), JsonMissingKeyError);
    // For a required key null counts as missing, so both calls give the same error type. An empty
    // string is a value and passes.
    EXPECT_THROW(LocalAlbum::fromJson(Json::parse(R"({"id": "a1", "name": "Live", "artist_id": null})")),
                 JsonMissingKeyError);
    // "a1" is no UUID and still reads: the form of the id matters when a file name is built, not
    // here.
    const LocalAlbum album = LocalAlbum::fromJson(Json::parse(R"({"id": "a1", "name": "Live", "artist_id": ""})"));
    EXPECT_EQ(album.artistId, "");
    EXPECT_FALSE(album.year.has_value());
}

TEST(LocalAlbum, RoundTripsAndTakesIntegerYearsOnly)
{
    const Json stored = Json::parse(R"json({
      "id": "9e8d7c6b-5a49-4382-b1a0-f9e8d7c6b5a4",
      "name": "Graves Into Gardens",
      "artist_id": "0b7c1d2e-3f40-4a5b-8c6d-7e8f9a0b1c2d",
      "year": 2020,
      "description": "Studio album",
      "cover_path": "/home/anna/Documents/Zephane/Albums/cover.png",
      "created_at": "2024-01-05T12:00:00.000"
    })json");
    // Comparing dumps checks values, key order and the absence of additional keys in one step.
    EXPECT_EQ(LocalAlbum::fromJson(stored).toJson().dump(), stored.dump());

    Json real = stored;
    real["year"] = 2020.0;
    EXPECT_THROW(LocalAlbum::fromJson(real), JsonTypeError);

    const LocalAlbum created = LocalAlbum::create("artist-1", "Live");
    EXPECT_TRUE(local_record::isUuid(created.id));
    EXPECT_EQ(created.artistId, "artist-1");
    EXPECT_FALSE(created.coverPath.has_value());
}

TEST(LocalArtist, TypeDefaultsToBandGroup)
{
    EXPECT_EQ(LocalArtist::fromJson(Json::parse(R"({"id": "x", "name": "Sinach"})")).type, "Band/Group");
    // Null falls back to the default just like a missing key, but a value of the wrong kind, such
    // as the number 1 below, throws instead of falling back.
    EXPECT_EQ(LocalArtist::fromJson(Json::parse(R"({"id": "x", "name": "Sinach", "type": null})")).type, "Band/Group");
    EXPECT_EQ(LocalArtist::fromJson(Json::parse(R"({"id": "x", "name": "Sinach", "type": "Solo"})")).type, "Solo");
    EXPECT_EQ(LocalArtist::create("Sinach").type, "Band/Group");
    EXPECT_THROW(LocalArtist::fromJson(Json::parse(R"({"id": "x", "name": "Sinach", "type": 1})")), JsonTypeError);
}

TEST(LocalArtist, RoundTripsEveryKeyInOrder)
{
    const Json stored = Json::parse(R"json({
      "id": "0b7c1d2e-3f40-4a5b-8c6d-7e8f9a0b1c2d",
      "name": "Sinach",
      "type": "Solo Artist",
      "avatar_path": "/p/avatar.jpg",
      "cover_path": null,
      "biography": "Nigerian singer",
      "home_church": "Christ Embassy",
      "youtube_link": "https://youtube.com/@sinach",
      "spotify_link": null,
      "created_at": "2023-11-30T23:59:59.999"
    })json");
    // The two null links show that an unset field returns as null in its old place, so rewriting
    // an artist file does not change its set of keys.
    EXPECT_EQ(LocalArtist::fromJson(stored).toJson().dump(), stored.dump());
}

TEST(LocalSetlist, SongIdsDefaultEmptyAndMustAllBeText)
{
    const LocalSetlist empty = LocalSetlist::fromJson(Json::parse(R"({"id": "s", "name": "Sunday"})"));
    EXPECT_TRUE(empty.songIds.isEmpty());
    // A missing list is written as an empty array, not as null, unlike the unset optionals of the
    // other records.
    EXPECT_EQ(empty.toJson()["song_ids"], Json::array());
    EXPECT_THROW(LocalSetlist::fromJson(Json::parse(R"({"id": "s", "name": "Sunday", "song_ids": [1]})")),
                 JsonTypeError);
    // Null stands for "missing" only as the value of a key. Inside the list it is an element of
    // the wrong kind, and one such element makes the whole setlist unreadable.
    EXPECT_THROW(LocalSetlist::fromJson(Json::parse(R"({"id": "s", "name": "Sunday", "song_ids": ["a", null]})")),
                 JsonTypeError);
    EXPECT_THROW(LocalSetlist::fromJson(Json::parse(R"({"id": "s", "name": "Sunday", "song_ids": "a"})")),
                 JsonTypeError);
}

TEST(LocalSetlist, RoundTripsAndCopiesKeepIdAndCreation)
{
    // The same song appears twice and "gone" is no UUID. Both must survive, since a setlist keeps
    // its entries in order without removing repeats or checking that they name a song.
    const Json stored = Json::parse(R"json({
      "id": "5d6e7f80-91a2-4b3c-8d4e-5f6a7b8c9d0e",
      "name": "Sunday Morning",
      "description": null,
      "song_ids": ["3f1c2b7e-9a4d-4c21-8e5f-6b7a8c9d0e1f", "gone", "3f1c2b7e-9a4d-4c21-8e5f-6b7a8c9d0e1f"],
      "created_at": "2024-04-01T08:00:00.000",
      "updated_at": "2024-04-07T07:30:00.000"
    })json");
    const LocalSetlist setlist = LocalSetlist::fromJson(stored);
    EXPECT_EQ(setlist.toJson().dump(), stored.dump());

    // A given list replaces the old one as a whole: three entries become one, nothing is merged.
    const LocalSetlist copy = setlist.copyWith({.description = QString("Communion"), .songIds = QStringList{"b"}});
    EXPECT_EQ(copy.id, setlist.id);
    EXPECT_EQ(copy.name, setlist.name);
    EXPECT_EQ(copy.description, "Communion");
    EXPECT_EQ(copy.songIds, QStringList{"b"});
    EXPECT_EQ(copy.createdAt, setlist.createdAt);
    // Holds because the stored update, April 2024, lies before the moment of the copy.
    EXPECT_GT(copy.updatedAt, setlist.updatedAt);
    EXPECT_EQ(copy.copyWith({}).description, "Communion"); // a copy cannot clear it

    const LocalSetlist created = LocalSetlist::create("Evening", QString("Youth"));
    EXPECT_TRUE(created.songIds.isEmpty());
    EXPECT_EQ(created.createdAt, created.updatedAt);
    EXPECT_EQ(created.description, "Youth");
}

} // namespace
} // namespace orbek
