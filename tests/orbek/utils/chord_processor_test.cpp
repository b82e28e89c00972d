/*
 * Runs ChordProcessor over hymns and short lines: telling chord lines from lyrics, transposing,
 * preparing the song sheet, splitting into sections and detecting the key. Everything rests on
 * isChordLine, since only the lines it accepts are transposed, and pitchSkeleton below uses it
 * too. Notes move by semitone index within one of two spelling tables, sharps or flats, so a round
 * trip can change a spelling but not a pitch. The tables of cases are parameterised tests whose
 * PrintTo overloads make failures readable.
 */
#include "orbek/utils/chord_processor.h"

#include "support/hymns.h"

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// its argument type: the global one for QString, and orbek for SongSection below.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace orbek {
void PrintTo(const SongSection& s, std::ostream* os)
{
    *os << '{' << s.name.toStdString() << ": \"" << s.content.toStdString() << "\"}";
}
} // namespace orbek

using namespace orbek;

namespace {

// More public-domain hymns with chord lines above the lyrics; the shared ones are in support/hymns.h.
const QString kBeThouMyVisionD = QStringLiteral(R"(Verse 1:
D        G   D     Bm   A
Be Thou my Vision, O Lord of my heart
G       D/F#   Em     A
Naught be all else to me, save that Thou art
D       G     D     Bm     A
Thou my best Thought, by day or by night
G       D      A/C#  D
Waking or sleeping, Thy presence my light
)");

// Ends on a chord line without a newline, so the round trips also cover a last line with no line end.
const QString kItIsWellC = test::kItIsWell.chopped(1);

const QString kHolyHolyHolyEb = QStringLiteral("[Verse 1]\n") + test::kHolyHolyHolyVerse1;

// In E, with sharp minor chords.
const QString kComeThouFountE = QStringLiteral(R"(VERSE 1
E            B/D#       C#m      A
Come, Thou Fount of every blessing,
E          B           E
Tune my heart to sing Thy grace;
E             B/D#      C#m        A
Streams of mercy, never ceasing,
E        B      E
Call for songs of loudest praise.
)");

// Expects text with bare \n only; an existing \r\n would turn into \r\r\n. The parameter is a copy
// because QString::replace changes the string in place.
QString withCrLf(QString text)
{
    return text.replace(u'\n', QStringLiteral("\r\n"));
}

// The text with every note of every chord line replaced by its pitch: equal skeletons mean the
// same chords, however they are spelled.
QString pitchSkeleton(const QString& text)
{
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        // Lyric lines and headers are kept word for word, so comparing two skeletons also shows
        // whether one of them was altered.
        if (!ChordProcessor::isChordLine(line))
            continue;
        QString out;
        for (qsizetype i = 0; i < line.size(); ++i) {
            // Chord suffixes such as m, maj, sus and add are in small letters, so a capital A to G
            // in a chord line is a root or a bass note. "Bb F/A" becomes "<10> <5>/<9>".
            if (line[i] >= u'A' && line[i] <= u'G') {
                const qsizetype len = i + 1 < line.size() && (line[i + 1] == u'b' || line[i + 1] == u'#') ? 2 : 1;
                out += QStringLiteral("<%1>").arg(ChordProcessor::noteToIndex(QStringView(line).mid(i, len)));
                // The loop's own ++i takes one character; this skips the accidental of a
                // two-character note.
                i += len - 1;
            } else {
                out += line[i];
            }
        }
        line = out;
    }
    return lines.join(u'\n');
}

TEST(ChordProcessor, NoteNamesOfBothTables)
{
    // The index counts semitones up from C, and both spellings of a black key share one: C# and Db
    // are 1.
    EXPECT_EQ(ChordProcessor::noteToIndex(u"C"), 0);
    EXPECT_EQ(ChordProcessor::noteToIndex(u"C#"), 1);
    EXPECT_EQ(ChordProcessor::noteToIndex(u"Db"), 1);
    EXPECT_EQ(ChordProcessor::noteToIndex(u"Gb"), 6);
    EXPECT_EQ(ChordProcessor::noteToIndex(u"A#"), 10);
    EXPECT_EQ(ChordProcessor::noteToIndex(u"B"), 11);
    // The argument must be a bare note in capitals, so "Em" and "c" fail. Cb, E#, B# and Fb are
    // real notes but stand in neither table.
    for (const char16_t* other : {u"Cb", u"E#", u"B#", u"Fb", u"c", u"Em", u"", u"H"})
        EXPECT_EQ(ChordProcessor::noteToIndex(other), -1) << QString::fromUtf16(other).toStdString();
}

struct LineCase
{
    const char* line;
    bool expected;
};

// Without an overload like this one GoogleTest would print the struct as raw bytes.
void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << '"' << c.line << '"';
}

class ProcessorChordLines : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(ProcessorChordLines, AreRecognised)
{
    EXPECT_EQ(ChordProcessor::isChordLine(QString::fromUtf8(GetParam().line)), GetParam().expected);
}

// Every word has to be a chord, apart from a repeat mark such as (x2), so a single "la" spoils the
// line. "Be" fails because e is no chord suffix, while a lone "A" passes even though it could be a
// lyric. Bar lines and brackets are not accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, ProcessorChordLines,
    ::testing::Values(LineCase{"G  D/F#  Em  C", true}, LineCase{"A", true}, LineCase{"Ab", true},
                      LineCase{"Cmaj7 Dsus4 Bbadd9 C#m7/G#", true}, LineCase{"G D Em C (x2)", true},
                      LineCase{"  E   B   C#m   A  ", true}, LineCase{"Amazing Grace", false},
                      LineCase{"Bless the Lord", false}, LineCase{"Be", false},
                      LineCase{"G C la", false}, // the lyrics parser's looser test accepts this one
                      LineCase{"| G | D |", false}, LineCase{"[G D Em C]", false}, LineCase{"Verse 1", false},
                      LineCase{"Chorus", false}, LineCase{"", false}, LineCase{"  ", false}, LineCase{"123", false}));

struct TransposeCase
{
    const char* line;
    int semitones;
    const char* expected;
};

void PrintTo(const TransposeCase& c, std::ostream* os)
{
    *os << '"' << c.line << "\" by " << c.semitones;
}

class TransposeLines : public ::testing::TestWithParam<TransposeCase>
{
};

TEST_P(TransposeLines, MoveEachNoteWithinItsTable)
{
    const TransposeCase& c = GetParam();
    EXPECT_EQ(ChordProcessor::transposeContent(QString::fromUtf8(c.line), c.semitones), QString::fromUtf8(c.expected));
}

// A flat is looked up in the flat table, anything else in the sharp one, and the index wraps at
// 12. Bb by 3 is 10 + 3 = 13, so 1, written Db, while A# by 3 is written C#. Db by -13 gives -12,
// which must wrap to 0 and not stay negative. In "Bbm7b5" only the root moves; the b of b5 is part
// of the suffix. Gaps are copied as they are, so a name that changes length shifts the chords
// after it.
INSTANTIATE_TEST_SUITE_P(
    Table, TransposeLines,
    ::testing::Values(TransposeCase{"G D/F# Em C", 2, "A E/G# F#m D"}, TransposeCase{"Bb Eb", 3, "Db Gb"},
                      TransposeCase{"A# D#", 3, "C# F#"}, TransposeCase{"Bb F/A", 1, "B F#/A#"},
                      TransposeCase{"Cmaj7 Dsus4", 1, "C#maj7 D#sus4"}, TransposeCase{"C", -1, "B"},
                      TransposeCase{"E", 1, "F"}, TransposeCase{"Db", -13, "C"}, TransposeCase{"C/G", 12, "C/G"},
                      TransposeCase{"Am7 D/F#", 25, "A#m7 D#/G"}, TransposeCase{"Bbm7b5 Ebmin", -2, "Abm7b5 Dbmin"},
                      TransposeCase{"G  D/F#   Em  C", 5, "C  G/B   Am  F"}, // spacing kept
                      TransposeCase{"C(add9) G/ D", 2, "D(add9) A/ E"},      // what is not a chord stays
                      TransposeCase{"Cb E# Am", 2, "Cb E# Bm"}));            // names in neither table stay

TEST(ChordProcessor, TransposeContentMovesChordLinesOnly)
{
    // Zero and a full octave must both give back the same text, byte for byte.
    EXPECT_EQ(ChordProcessor::transposeContent(test::kAmazingGraceVerse1, 0), test::kAmazingGraceVerse1);
    EXPECT_EQ(ChordProcessor::transposeContent(test::kAmazingGraceVerse1, 12), test::kAmazingGraceVerse1);
    EXPECT_EQ(ChordProcessor::transposeContent(test::kAmazingGraceVerse1, 2), QStringLiteral(R"([Verse 1]
A              D         A
Amazing grace, how sweet the sound
A                      E
That saved a wretch like me
A            A7         D        A
I once was lost, but now am found
A        E       A
Was blind, but now I see
)"));
    // Line ends, headers with note letters and lyric lines are left alone.
    EXPECT_EQ(ChordProcessor::transposeContent(withCrLf(kItIsWellC), 7).split(QStringLiteral("\r\n")).mid(0, 6),
              (QStringList{"Intro", "G  C  G  D", "", "Verse 1", "G                 C        G",
                           "When peace like a river attendeth my way,"}));
    // "[C]" is a header and "Come, Thou Fount" a lyric, so neither moves although both hold note
    // letters. The lone "A" counts as a chord line and becomes A#.
    EXPECT_EQ(ChordProcessor::transposeContent("[C]\nCome, Thou Fount\nA\n", 1), "[C]\nCome, Thou Fount\nA#\n");
}

struct Song
{
    const char* name;
    QString text;
    // True when the chords include flats, which exempts the song from the byte-for-byte check and
    // leaves only the check by pitch.
    bool flats;
};

void PrintTo(const Song& s, std::ostream* os)
{
    *os << s.name;
}

class RoundTrips : public ::testing::TestWithParam<Song>
{
};

TEST_P(RoundTrips, UpThenDownGivesTheSameChords)
{
    const Song& song = GetParam();
    // These are all the shifts within an octave. Zero is skipped because it changes nothing and
    // would fail the ASSERT_NE below.
    for (int n = -11; n <= 11; ++n) {
        if (n == 0)
            continue;
        const QString moved = ChordProcessor::transposeContent(song.text, n);
        // Makes sure that something moved; otherwise a transposition that did nothing would pass
        // the whole round trip.
        ASSERT_NE(moved, song.text) << n;
        const QString back = ChordProcessor::transposeContent(moved, -n);
        // Sharps and naturals stay in the sharp table, so the text comes back byte for byte; a flat that
        // passes through a natural comes back as a sharp (Bb + 1 = B, B - 1 = A#), same pitch.
        if (!song.flats) {
            EXPECT_EQ(back, song.text) << "by " << n;
        }
        EXPECT_EQ(pitchSkeleton(back), pitchSkeleton(song.text)) << "by " << n;
        // Changing the line ends before or after transposing must give the same text.
        EXPECT_EQ(ChordProcessor::transposeContent(withCrLf(song.text), n), withCrLf(moved)) << "by " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Hymns, RoundTrips,
                         ::testing::Values(Song{"AmazingGraceG", test::kAmazingGraceVerse1, false},
                                           Song{"BeThouMyVisionD", kBeThouMyVisionD, false},
                                           Song{"ItIsWellC", kItIsWellC, false},
                                           Song{"ComeThouFountE", kComeThouFountE, false},
                                           Song{"HolyHolyHolyEb", kHolyHolyHolyEb, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChordProcessor, FlatsComeBackSpelledByTheTableTheyLandIn)
{
    // As indexes these are 3, 8 and 10. Adding 5 gives 8, 1 and 3, which the flat table writes Ab,
    // Db and Eb. Adding 1 gives 4, 9 and 11, the naturals E, A and B, which no longer show that
    // they came from flats.
    const QString flats = "Eb Ab Bb";
    // Landing on flats keeps the flat spelling both ways.
    EXPECT_EQ(ChordProcessor::transposeContent(flats, 5), "Ab Db Eb");
    EXPECT_EQ(ChordProcessor::transposeContent("Ab Db Eb", -5), flats);
    // Landing on naturals hands the notes to the sharp table.
    EXPECT_EQ(ChordProcessor::transposeContent(flats, 1), "E A B");
    EXPECT_EQ(ChordProcessor::transposeContent("E A B", -1), "D# G# A#");
}

TEST(ChordProcessor, TransformForTheSongSheet)
{
    // The arguments after the text are the semitones and whether chord lines are kept. Headers,
    // bracketed or bare, are dropped either way, and blank lines stay.
    const QString song = QStringLiteral("[Verse 1]\nG    C\nAmazing grace\n\nRefrain:\nD\nHow sweet the sound");
    EXPECT_EQ(ChordProcessor::transform(song, 0, false), "Amazing grace\n\nHow sweet the sound\n");
    EXPECT_EQ(ChordProcessor::transform(song, 0, true), "G    C\nAmazing grace\n\nD\nHow sweet the sound\n");
    // G is 7 - 2 = 5, so F. C is 0 - 2, which wraps to 10 and is written A# because a natural uses
    // the sharp table.
    EXPECT_EQ(ChordProcessor::transform(song, -2, true), "F    A#\nAmazing grace\n\nC\nHow sweet the sound\n");
    // Lines are cut at \n and keep their \r, and each is written back with a \n. The last line had
    // no line end, so it gains a bare \n.
    EXPECT_EQ(ChordProcessor::transform(withCrLf(song), 0, false), "Amazing grace\r\n\r\nHow sweet the sound\n");
}

TEST(ChordProcessor, SectionsOfARealSong)
{
    const QList<SongSection> sections = ChordProcessor::parseSections(kItIsWellC);
    // An assertion that stops the test, because the checks below index up to sections[3].
    ASSERT_EQ(sections.size(), 4);
    EXPECT_EQ(sections[0], (SongSection{"Intro", "C  F  C  G"}));
    EXPECT_EQ(sections[1].name, "Verse 1");
    // Chord lines stay in the content; only the header line is taken out.
    EXPECT_TRUE(sections[1].content.startsWith("C                 F        C\nWhen peace"));
    EXPECT_TRUE(sections[1].content.endsWith("with my soul."));
    EXPECT_EQ(sections[2].name, "Refrain");
    EXPECT_EQ(sections[3], (SongSection{"Instrumental", "F  C  G  C"}));

    // Windows line ends: names are clean, the content keeps its inner line ends.
    const QList<SongSection> crlf = ChordProcessor::parseSections(withCrLf(test::kAmazingGraceVerse1));
    ASSERT_EQ(crlf.size(), 1);
    EXPECT_EQ(crlf[0].name, "Verse 1");
    // The eight lines are still parted by \n, with the \r left on the inner ones; only the line
    // end after the last line is trimmed away.
    EXPECT_EQ(crlf[0].content.split(u'\n').size(), 8);
    EXPECT_TRUE(crlf[0].content.endsWith("now I see"));
}

struct SectionsCase
{
    const char* name;
    const char* text;
    QList<SongSection> expected;
};

void PrintTo(const SectionsCase& c, std::ostream* os)
{
    *os << c.name;
}

class Sections : public ::testing::TestWithParam<SectionsCase>
{
};

TEST_P(Sections, SplitAtHeaders)
{
    EXPECT_EQ(ChordProcessor::parseSections(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

// Lines before the first header go into "Section 1", and a single blank line is enough to create
// it, with empty content. Text that is blank throughout gives no sections at all. A bracketed name
// keeps its inner blanks, a bare one loses its colon, and the content is trimmed at both ends. A
// header with nothing under it still makes a section.
INSTANTIATE_TEST_SUITE_P(
    Table, Sections,
    ::testing::Values(
        SectionsCase{"BracketAndBare",
                     "[Verse 1]\nAmazing grace\nHow sweet the sound\nChorus\nMy chains are gone",
                     {{"Verse 1", "Amazing grace\nHow sweet the sound"}, {"Chorus", "My chains are gone"}}},
        SectionsCase{"LinesBeforeTheFirstHeader",
                     "Holy, holy, holy\nLord God Almighty\n\n[Verse 2]\nAll the saints adore Thee",
                     {{"Section 1", "Holy, holy, holy\nLord God Almighty"}, {"Verse 2", "All the saints adore Thee"}}},
        SectionsCase{"BlankLineBeforeTheFirstHeader", "\n[Verse 1]\nAmen", {{"Section 1", ""}, {"Verse 1", "Amen"}}},
        SectionsCase{"HeaderAfterHeader", "Intro:\n[Verse 1]\nAmen", {{"Intro", ""}, {"Verse 1", "Amen"}}},
        SectionsCase{"BracketNameKeepsItsInside", "  [ Verse 1 ]  \n  Amen  ", {{" Verse 1 ", "Amen"}}},
        SectionsCase{"BareHeaderLosesColons", "Pre-Chorus 2:\nAmen", {{"Pre-Chorus 2", "Amen"}}},
        SectionsCase{"TrailingHeader", "Amen\nTag", {{"Section 1", "Amen"}, {"Tag", ""}}},
        SectionsCase{"Empty", "", {}}, SectionsCase{"Blank", " \n\n\t", {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct KeyCase
{
    const char* name;
    QString text;
    // No value means that the text has no chord line. Chord lines whose names are all unknown give
    // "C" instead.
    std::optional<QString> key;
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class DetectKey : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(DetectKey, FromTheChordsOfTheSong)
{
    EXPECT_EQ(ChordProcessor::detectKey(GetParam().text), GetParam().key);
}

// Keys are named from the flat table however the chords are spelled: F# is reported as Gb, and the
// hymn moved from G up by 3 has A# in its chord lines but gives Bb.
INSTANTIATE_TEST_SUITE_P(
    Progressions, DetectKey,
    ::testing::Values(KeyCase{"AmazingGraceG", test::kAmazingGraceVerse1, "G"},
                      KeyCase{"BeThouMyVisionD", kBeThouMyVisionD, "D"}, KeyCase{"ItIsWellC", kItIsWellC, "C"},
                      KeyCase{"HolyHolyHolyEb", kHolyHolyHolyEb, "Eb"}, KeyCase{"ComeThouFountE", kComeThouFountE, "E"},
                      KeyCase{"TransposedToBb", ChordProcessor::transposeContent(test::kAmazingGraceVerse1, 3), "Bb"},
                      KeyCase{"SharpKeySpelledFlat", "F#   B   C#   F#", "Gb"}, KeyCase{"GCDG", "G C D G", "G"},
                      KeyCase{"CFGC", "C F G C", "C"}, KeyCase{"BbEbFBb", "Bb Eb F Bb", "Bb"},
                      KeyCase{"SlashBassCounts", "C/E  F  G/B  C", "C"},
                      // The last root and the dominant outweigh a first root on the sixth.
                      KeyCase{"EndsOnTheTonic", "Am  G  C", "C"},
                      // The first root's weight and the subdominant D decide for A over C.
                      KeyCase{"SubdominantDecides", "Am  Dm  G  C", "A"}, KeyCase{"OnlyUnknownNames", "Cb  Fb", "C"},
                      KeyCase{"NoChordLines", "[G]\nAmazing grace\nVerse 1", std::nullopt},
                      KeyCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
