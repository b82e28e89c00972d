// The companion tab's rows, chord lines and key transposition.
#include "orbek/services/presentation/companion_rows.h"

#include <gtest/gtest.h>

using namespace orbek;
using Kind = ChordRouletteLine::Kind;

namespace {

// Slide i gets the id "s<i>" and the colour 0xFF000000 + i, so a row's colour tells which slide it
// came from. The title and the id "song-1" are fixed, and the lookup tests below match songs
// against both.
KeynoteItem songItem(const QStringList& labels, const QString& rawContent = {})
{
    KeynoteItem item(QStringLiteral("item"), QStringLiteral("Amazing Grace"), QStringLiteral("song-1"));
    item.rawContent = rawContent;
    for (qsizetype i = 0; i < labels.size(); ++i)
        item.slides.emplace_back(QStringLiteral("s%1").arg(i), QStringLiteral("text %1").arg(i), labels[i],
                                 0xFF000000u + quint32(i));
    return item;
}

// Writes rows in a short form: "~Intro" for an instrumental row, "Verse 1#2" for the row of slide
// 2. A slide row without an index would show as #-1 and fail the comparison.
QStringList describe(const QList<TunoraRouletteItem>& rows)
{
    QStringList out;
    for (const TunoraRouletteItem& row : rows)
        out << (row.isInstrumental ? QStringLiteral("~") + row.label
                                   : QStringLiteral("%1#%2").arg(row.label).arg(row.slideIndex.value_or(-1)));
    return out;
}

// Takes the label first, the other way round from SlideData, so that the case tables read as label
// and text.
SlideData slide(const QString& label, const QString& content)
{
    return SlideData(QStringLiteral("x"), content, label);
}

// Prefixes each line with its kind: C| for chords, B| for a blank slide, L| for the rest. A chord
// line taken for a lyric then fails even if its text is right.
QStringList lines(const QList<ChordRouletteLine>& out)
{
    QStringList texts;
    for (const ChordRouletteLine& line : out)
        texts << (line.kind == Kind::chord   ? QStringLiteral("C|")
                  : line.kind == Kind::blank ? QStringLiteral("B|")
                                             : QStringLiteral("L|")) +
                     line.text;
    return texts;
}

// The chorus comes three times, twice as a bare header. The Outro has sung words but still counts
// as instrumental, by its name.
const char* kSong = R"([Intro]
G D Em C
[Verse 1]
G          D
Amazing grace how sweet the sound
[Chorus]
C        G
My chains are gone
[Verse 2]
Twas grace that taught
[Chorus]
[Chorus]
[Outro]
Praise God praise God)";

} // namespace

TEST(CompanionRows, SectionsAndSlidesMergeInSongOrder)
{
    // Four Chorus slides for three choruses, and a title slide whose label is no section of the
    // song.
    KeynoteItem item = songItem(
        {"\u266A Title", "Verse 1", "Verse 1", "Chorus", "Chorus", "Chorus", "Chorus", "Verse 2", "Verse 2"}, kSong);
    const auto rows = CompanionRows::build(item, 0, {});
    // The title slide leads, then the sections follow in song order. The first chorus takes slides
    // 3 and 4, and slides 5 and 6 wait until after Verse 2, so row order is not slide order. Each
    // slide appears exactly once.
    EXPECT_EQ(describe(rows), (QStringList{"\u266A Title#0", "~Intro", "Verse 1#1", "Verse 1#2", "Chorus#3", "Chorus#4",
                                           "Verse 2#7", "Verse 2#8", "Chorus#5", "Chorus#6", "~Outro"}));
    EXPECT_EQ(rows[1].content, "G D Em C");
    // An instrumental row has no slide to take a colour from, so it gets the default of its label.
    // A slide row keeps the colour of its slide, here slide 1.
    EXPECT_EQ(rows[1].color, SectionColors::defaults().colorFor("Intro"));
    EXPECT_EQ(rows[2].color, 0xFF000001u);
    EXPECT_EQ(CompanionRows::firstSlideRow(rows), 0);

    // Transposed by +2, an instrumental row's chords move; by 0 they stay as stored.
    EXPECT_EQ(CompanionRows::build(item, 2, {})[1].content, "A E F#m D");
}

TEST(CompanionRows, RowCases)
{
    struct Case
    {
        const char* name;
        QStringList labels;
        QString song;
        QStringList expected;
    };
    // Sections with slides come first, then the slides no section claimed: Tag is slide 0 yet
    // follows Verse 1. With two slides for three choruses the third gets no row, and no slide is
    // repeated. Blank lines before the first header form an unnamed section, shown as "Section 1"
    // and instrumental because it is empty. In the case-sensitive case the sung [Verse 1] finds no
    // slide and gives no row, and the slide is added as unclaimed.
    const std::vector<Case> cases = {
        {"a sung section without slides gives no row",
         {"Verse 1"},
         "[Verse 1]\nla\n[Bridge]\nsung words",
         {"Verse 1#0"}},
        {"a solo is instrumental by its name",
         {"Verse 1"},
         "[Verse 1]\nla\n[Solo]\nsung words",
         {"Verse 1#0", "~Solo"}},
        {"an empty section is instrumental", {"Verse 1"}, "[Intro]\n[Verse 1]\nla", {"~Intro", "Verse 1#0"}},
        {"blank lines before the first header", {"Verse 1"}, "\n\n[Verse 1]\nla", {"~Section 1", "Verse 1#0"}},
        {"two slides over three occurrences",
         {"Chorus", "Chorus"},
         "[Chorus]\na\n[Chorus]\n[Chorus]",
         {"Chorus#0", "Chorus#1"}},
        {"unknown labels come last in slide order",
         {"Tag", "Verse 1", "Ending"},
         "[Verse 1]\nla",
         {"Verse 1#1", "Tag#0", "Ending#2"}},
        {"no song text gives plain rows", {"A", "B"}, "", {"A#0", "B#1"}},
        {"a song text without sections gives plain rows", {"A", "B"}, "\n  \n", {"A#0", "B#1"}},
        {"labels match case-sensitively", {"verse 1"}, "[Verse 1]\nla", {"verse 1#0"}},
    };
    for (const Case& c : cases) {
        // A new item for each case, because build can store the song text it finds in the item.
        KeynoteItem item = songItem(c.labels, c.song);
        EXPECT_EQ(describe(CompanionRows::build(item, 0, {})), c.expected) << c.name;
    }
    KeynoteItem none = songItem({});
    EXPECT_TRUE(CompanionRows::build(none, 0, {}).isEmpty());
}

TEST(CompanionRows, FirstSlideRowSkipsInstrumentals)
{
    KeynoteItem item = songItem({"Verse 1"}, "[Intro]\nG\n[Verse 1]\nla");
    EXPECT_EQ(CompanionRows::firstSlideRow(CompanionRows::build(item, 0, {})), 1);
    // 0 is also the answer for an empty list and for one with instrumental rows only, so the
    // result alone does not prove that a slide row exists there.
    EXPECT_EQ(CompanionRows::firstSlideRow({}), 0);
    EXPECT_EQ(CompanionRows::firstSlideRow({{"Intro", 0, true, "", std::nullopt}}), 0);
}

TEST(CompanionRows, InstrumentalLabels)
{
    // The name has to open the label, in any case, and may be followed by more text: "intro 2"
    // counts. Leading blanks are not skipped, so " Intro" below does not.
    for (const char* label : {"Intro", "intro 2", "Outro (tag)", "Breakdown", "AD LIB", "Vamp", "Interlude"})
        EXPECT_TRUE(CompanionRows::isInstrumentalLabel(label)) << label;
    for (const char* label : {"Verse", "Chorus", "Bridge", " Intro", ""})
        EXPECT_FALSE(CompanionRows::isInstrumentalLabel(label)) << label;
}

TEST(CompanionRows, SongTextFromCloudThenLocal)
{
    models::Song cloud;
    // Differs from the item's "song-1", so this song can only be found by its title, in any case.
    cloud.id = "other";
    cloud.title = "amazing GRACE";
    cloud.content = "[Verse 1]\nfrom cloud";
    LocalSong local;
    local.id = "song-1";
    // Only the local text has an Outro, so an "~Outro" row shows which of the two was used.
    local.content = "[Verse 1]\nfrom local\n[Outro]";
    LineupBuilder::Sources sources;
    // Finds the song with or without the "local_" prefix, so both "song-1" and "local_song-1" lead
    // to it.
    sources.localSongById = [&](const QString& id) -> std::optional<LocalSong> {
        return QString(id).remove(QRegularExpression("^local_")) == local.id ? std::optional(local) : std::nullopt;
    };

    // A cloud song of the same title is taken and the item left alone.
    sources.cloudSongs = {cloud};
    KeynoteItem item = songItem({"Verse 1"});
    EXPECT_EQ(describe(CompanionRows::build(item, 0, sources)), QStringList{"Verse 1#0"});
    EXPECT_TRUE(item.rawContent.isEmpty());

    // Without one, the local song is used and kept in the item.
    sources.cloudSongs.clear();
    EXPECT_EQ(describe(CompanionRows::build(item, 0, sources)), (QStringList{"Verse 1#0", "~Outro"}));
    // After this the item carries the text itself, unlike with the cloud song above. Each lookup
    // below therefore starts from a new item.
    EXPECT_EQ(item.rawContent, local.content);

    // Chord text: a "local_" id reads the local song first; the cloud list comes next.
    KeynoteItem localItem = songItem({"Verse 1"});
    localItem.songId = "local_song-1";
    // The cloud song is put back so that both sources could answer, and the order of the lookups
    // decides.
    sources.cloudSongs = {cloud};
    EXPECT_EQ(CompanionRows::chordSongText(localItem, sources), local.content);
    KeynoteItem cloudItem = songItem({"Verse 1"});
    // The id "song-1" would also find the local song, but without the prefix the cloud list is
    // asked first and matches by title.
    EXPECT_EQ(CompanionRows::chordSongText(cloudItem, sources), cloud.content);
    // Last, a local song of the same title, kept in the item.
    LocalSong titled;
    titled.title = "Amazing grace";
    titled.content = "by title";
    sources.cloudSongs.clear();
    sources.localSongs = {titled};
    KeynoteItem unknown = songItem({"Verse 1"});
    // An id that neither source knows, which leaves the title as the only way to a match.
    unknown.songId = "nowhere";
    EXPECT_EQ(CompanionRows::chordSongText(unknown, sources), "by title");
    EXPECT_EQ(unknown.rawContent, "by title");
}

TEST(CompanionRows, ChordLinesOverLyricLines)
{
    struct Case
    {
        const char* name;
        SlideData slide;
        QString song;
        QStringList expected;
        // True unless a case says otherwise. Only the "chords off" case does.
        bool chords = true;
    };
    const QString grace = "[Verse 1]\nG          D\nAmazing grace how sweet the sound\n  C   G\nThat saved a wretch";
    // A slide line takes the chords over the song line it matches best. Containment goes first:
    // "amazing grace how sweet" lies within the longer line and beats one that has all four words
    // in another order. Otherwise the shared words count: "the sound of grace" shares 2 of 4 with
    // its line, 50 %, and gets the chords, while 2 of 6, 33 %, is too few. Of two choruses the
    // second wins because it holds both slide lines word for word.
    const std::vector<Case> cases = {
        {"exact lines",
         slide("Verse 1", "Amazing grace how sweet the sound\nThat saved a wretch"),
         grace,
         {"C|G          D", "L|Amazing grace how sweet the sound", "C|  C   G", "L|That saved a wretch"}},
        {"chords off keeps the matching",
         slide("Verse 1", "That saved a wretch"),
         grace,
         {"L|That saved a wretch"},
         false},
        {"bracket headers match case-sensitively, keyword headers in any case",
         slide("Verse 1", "Amazing grace"),
         "[verse 1]\nC\nAmazing grace\nverse 1:\nG\nAmazing grace",
         {"C|G", "L|Amazing grace"}},
        {"the best of two choruses",
         slide("Chorus", "Other line\nLine two"),
         "[Chorus]\nC\nLine one\nC\nLine two\n[Chorus]\nD\nOther line\nE\nLine two",
         {"C|D", "L|Other line", "C|E", "L|Line two"}},
        {"containment beats a larger word overlap",
         slide("Verse 1", "Amazing grace, how sweet"),
         "[Verse 1]\nD\nsweet how grace amazing\nC\nAmazing grace how sweet the sound",
         {"C|C", "L|Amazing grace, how sweet"}},
        {"40 % of the words",
         slide("Verse 1", "the sound of grace"),
         "[Verse 1]\nA\nsweet sound of heaven",
         {"C|A", "L|the sound of grace"}},
        {"too few shared words",
         slide("Verse 1", "one two three four five six"),
         "[Verse 1]\nA\none two seven",
         {"L|one two three four five six"}},
        {"punctuation only takes the first pair",
         slide("Verse 1", "..."),
         "[Verse 1]\nF\nfirst\nG\nsecond",
         {"C|F", "L|..."}},
        {"a blank line parts a chord from its lyric",
         slide("Verse 1", "words here"),
         "[Verse 1]\nG C\n\nwords here",
         {"L|words here"}},
        {"no header of the label: every line outside headers",
         slide("Tag", "words here"),
         "[Verse 1]\nG\nwords here",
         {"C|G", "L|words here"}},
        {"title slides show their text", slide("\u266A Title", "Amazing Grace"), grace, {"L|Amazing Grace"}},
        {"an empty title slide shows nothing", slide("title", ""), grace, {}},
        {"no song text", slide("Verse 1", "a\nb"), "", {"L|a\nb"}},
        {"an empty slide", slide("Verse 1", ""), grace, {"B|(blank)"}},
    };
    // Not every slide is matched. A title slide shows just its text, or no line at all if empty,
    // while any other empty slide gives one "(blank)" line. Without song text the whole slide
    // stays a single entry, line break included.
    for (const Case& c : cases)
        EXPECT_EQ(lines(CompanionRows::slideChordContent(c.slide, c.song, 0, c.chords)), c.expected) << c.name;

    // The whole song moves before matching.
    EXPECT_EQ(lines(CompanionRows::slideChordContent(slide("Verse 1", "That saved a wretch"), grace, 2, true)),
              (QStringList{"C|  D   A", "L|That saved a wretch"}));
}

TEST(CompanionRows, NormalizedLyrics)
{
    // Lower case, with the apostrophe, comma and exclamation mark dropped and each run of blanks
    // or tabs made one space. Double quotes stay.
    EXPECT_EQ(CompanionRows::normalizeLyric("  It\u2019s  \"Grace\",\tLORD!  "), "its \"grace\" lord");
    // The ends are trimmed before the punctuation goes, so the space after the dash is left at the
    // front.
    EXPECT_EQ(CompanionRows::normalizeLyric("- well"), " well");
    EXPECT_EQ(CompanionRows::normalizeLyric("..."), "");
}

TEST(CompanionRows, KeyTransposeFolds)
{
    struct Case
    {
        std::optional<QString> service;
        QString song;
        int expected;
    };
    // Service key minus song key in semitones, with the half octave always counted upwards: C (0)
    // over F# (6) is -6 and becomes 6, the same as F# over C. Spellings of one note are equal, as
    // Bb and A#. A minor, empty or missing key gives 0.
    const std::vector<Case> cases = {
        {"G", "D", 5},  {"D", "G", -5}, {"E", "D", 2},          {"F#", "C", 6}, {"C", "F#", 6},
        {"A", "G", 2},  {"F", "G", -2}, {"Db", "G", 6},         {"Em", "G", 0}, {"Bb", "A#", 0},
        {"Am", "C", 0}, {"", "G", 0},   {std::nullopt, "G", 0}, {"G", "", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompanionRows::keyTranspose(c.service, c.song), c.expected)
            << c.service.value_or("(none)").toStdString() << " over " << c.song.toStdString();
}

TEST(CompanionRows, SongMatches)
{
    models::Song byTitle;
    byTitle.id = "a";
    byTitle.title = "AMAZING grace";
    models::Song byId;
    byId.id = "song-1";
    byId.title = "Other";
    KeynoteItem item = songItem({"V"});
    // The first of id or title wins, so a same-titled song before the id match is taken.
    EXPECT_EQ(CompanionRows::broadcastSong(item, {byTitle, byId})->id, "a");
    // With the list turned round the id match comes first and wins, so the order of the songs
    // decides, not the kind of match.
    EXPECT_EQ(CompanionRows::broadcastSong(item, {byId, byTitle})->id, "song-1");
    item.songId.reset();
    // Without a song id the broadcast finds nothing, even with an equal title in the list.
    EXPECT_FALSE(CompanionRows::broadcastSong(item, {byTitle}));
    EXPECT_EQ(CompanionRows::cardSong(item, {byId, byTitle})->id, "a"); // the card still finds it by title
}
