#include "orbek/utils/lyrics_parser.h"

#include "support/hymns.h"

#include <gtest/gtest.h>

#include <ostream>

void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace orbek {
void PrintTo(const LyricsSlide& s, std::ostream* os)
{
    *os << s.id.toStdString() << " [" << s.label.toStdString() << " #" << std::hex << s.color << std::dec << "] \""
        << s.text.toStdString() << '"';
}
} // namespace orbek

using namespace orbek;

namespace {

constexpr quint32 kVerseBlue = 0xFF2196F3;
constexpr quint32 kGrey = 0xFF9E9E9E;
constexpr quint32 kNoSection = 0xFF333333;

// Public-domain hymns, written the way users type them (the shared texts are in support/hymns.h).
// Two verses after a blank first line.
const QString kAmazingGrace = "\n" + test::kAmazingGraceVerse1 + QStringLiteral(R"(
[Verse 2]
G               C          G
'Twas grace that taught my heart to fear
G                       D
And grace my fears relieved
G              G7        C         G
How precious did that grace appear
G          D       G
The hour I first believed
)");

// Bare headers in capitals and with a colon; flat chords.
const QString kHolyHolyHoly = "VERSE 1\n" + test::kHolyHolyHolyVerse1 + QStringLiteral(R"(Verse 2:
Eb          Cm       Bb   Eb
Holy, holy, holy! All the saints adore Thee,
Ab        Eb       Bb
Casting down their golden crowns around the glassy sea;
Eb          Cm          Ab     Eb
Cherubim and seraphim falling down before Thee,
)");

// No header at all, and runs of blank lines between the lines.
const QString kBeThouMyVision = QStringLiteral("Be Thou my Vision, O Lord of my heart;\n"
                                               "Naught be all else to me, save that Thou art;\n"
                                               "\n\n"
                                               "Thou my best Thought, by day or by night,\n"
                                               "\n\n\n"
                                               "Waking or sleeping, Thy presence my light.\n");

QString withCrLf(QString text)
{
    return text.replace(u'\n', QStringLiteral("\r\n"));
}

struct Expected
{
    const char* text;
    const char* label;
};

struct ParseCase
{
    const char* name;
    QString text;
    std::vector<Expected> slides;
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

// Ids run from slide_0 without gaps; each colour is the label's colour from the table.
void expectSlides(const QList<LyricsSlide>& actual, const std::vector<Expected>& expected,
                  const SectionColors& colors = SectionColors::defaults())
{
    ASSERT_EQ(actual.size(), qsizetype(expected.size())) << ::testing::PrintToString(actual);
    for (qsizetype i = 0; i < actual.size(); ++i) {
        const QString label = QString::fromUtf8(expected[i].label);
        EXPECT_EQ(actual[i].id, QStringLiteral("slide_%1").arg(i));
        EXPECT_EQ(actual[i].text, QString::fromUtf8(expected[i].text)) << "slide " << i;
        EXPECT_EQ(actual[i].label, label) << "slide " << i;
        EXPECT_EQ(actual[i].color, label.isEmpty() ? kNoSection : colors.colorFor(label)) << "slide " << i;
    }
}

class ParseSongs : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseSongs, CutsEverySecondLyricLineAndAtBlanksAndHeaders)
{
    const ParseCase& c = GetParam();
    expectSlides(LyricsParser::parse(c.text, SectionColors::defaults()), c.slides);
    // Windows line ends give the same slides.
    expectSlides(LyricsParser::parse(withCrLf(c.text), SectionColors::defaults()), c.slides);
}

INSTANTIATE_TEST_SUITE_P(
    Hymns, ParseSongs,
    ::testing::Values(
        ParseCase{"AmazingGrace",
                  kAmazingGrace,
                  {{"Amazing grace, how sweet the sound\nThat saved a wretch like me", "Verse 1"},
                   {"I once was lost, but now am found\nWas blind, but now I see", "Verse 1"},
                   {"'Twas grace that taught my heart to fear\nAnd grace my fears relieved", "Verse 2"},
                   {"How precious did that grace appear\nThe hour I first believed", "Verse 2"}}},
        ParseCase{
            "HolyHolyHoly",
            kHolyHolyHoly,
            {{"Holy, holy, holy! Lord God Almighty!\nEarly in the morning our song shall rise to Thee;", "VERSE 1"},
             {"Holy, holy, holy, merciful and mighty!\nGod in three Persons, blessed Trinity!", "VERSE 1"},
             {"Holy, holy, holy! All the saints adore Thee,\nCasting down their golden crowns around the glassy "
              "sea;",
              "Verse 2"},
             {"Cherubim and seraphim falling down before Thee,", "Verse 2"}}},
        ParseCase{"ItIsWell",
                  test::kItIsWell,
                  {{"When peace like a river attendeth my way,\nWhen sorrows like sea billows roll;", "Verse 1"},
                   {"Whatever my lot, Thou hast taught me to say,\nIt is well, it is well with my soul.", "Verse 1"},
                   {"It is well (it is well)\nWith my soul (with my soul)", "Refrain"},
                   {"It is well, it is well with my soul.", "Refrain"}}},
        ParseCase{"BeThouMyVision",
                  kBeThouMyVision,
                  {{"Be Thou my Vision, O Lord of my heart;\nNaught be all else to me, save that Thou art;", ""},
                   {"Thou my best Thought, by day or by night,", ""},
                   {"Waking or sleeping, Thy presence my light.", ""}}},
        ParseCase{"FiveLinesOneStanza",
                  QStringLiteral("[Chorus]\nPraise God, from whom all blessings flow;\nPraise Him, all creatures here "
                                 "below;\nPraise Him above, ye heavenly host;\nPraise Father, Son, and Holy "
                                 "Ghost.\nAmen."),
                  {{"Praise God, from whom all blessings flow;\nPraise Him, all creatures here below;", "Chorus"},
                   {"Praise Him above, ye heavenly host;\nPraise Father, Son, and Holy Ghost.", "Chorus"},
                   {"Amen.", "Chorus"}}},
        ParseCase{"ChordLineBetweenHeaderAndLyric",
                  QStringLiteral("[Chorus]\nAm F C G\nGlory to God"),
                  {{"Glory to God", "Chorus"}}},
        ParseCase{"HeaderDirectlyAfterAnOpenLine",
                  QStringLiteral("  Come, Thou Fount of every blessing  \nChorus 2x\nTune my heart to sing Thy grace"),
                  {{"Come, Thou Fount of every blessing", ""}, {"Tune my heart to sing Thy grace", "Chorus 2x"}}},
        ParseCase{"OnlyHeadersAndChords", QStringLiteral("[Intro]\nG D Em C\n\nInstrumental:\nC G\n"), {}},
        ParseCase{"Blank", QStringLiteral(" \n\t\n  "), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LyricsParser, SectionColoursComeFromTheGivenTable)
{
    const SectionColors colors({{"Refrain", 0xFF112233}, {"Verse", 0xFF445566}});
    const QList<LyricsSlide> slides = LyricsParser::parse(test::kItIsWell, colors);
    ASSERT_EQ(slides.size(), 4);
    EXPECT_EQ(slides[0].color, 0xFF445566u); // "Verse 1" by prefix
    EXPECT_EQ(slides[2].color, 0xFF112233u); // "Refrain" exactly

    // Before the first header the colour is the dark no-section one, not the lookup's grey.
    EXPECT_EQ(LyricsParser::parse("Amen", SectionColors({{"", 0xFF010203}})).first().color, kNoSection);
}

TEST(LyricsParserReflow, NoBreaksGiveOneSlidePerSection)
{
    expectSlides(LyricsParser::parseWithReflow(kAmazingGrace, {}, SectionColors::defaults()),
                 {{"Amazing grace, how sweet the sound\nThat saved a wretch like me\nI once was lost, but now am "
                   "found\nWas blind, but now I see",
                   "Verse 1"},
                  {"'Twas grace that taught my heart to fear\nAnd grace my fears relieved\nHow precious did that grace "
                   "appear\nThe hour I first believed",
                   "Verse 2"}});
    // Blank-line runs do not cut either.
    expectSlides(
        LyricsParser::parseWithReflow(withCrLf(kBeThouMyVision), {}, SectionColors::defaults()),
        {{"Be Thou my Vision, O Lord of my heart;\nNaught be all else to me, save that Thou art;\nThou my best "
          "Thought, by day or by night,\nWaking or sleeping, Thy presence my light.",
          ""}});
}

TEST(LyricsParserReflow, BreaksCountLyricLinesOnlyAndOutOfRangeOnesAreIgnored)
{
    // Lyric lines 0-3 are verse 1, 4-7 verse 2; headers and chord lines are not counted.
    expectSlides(
        LyricsParser::parseWithReflow(kAmazingGrace, {5, 1, 3, 99, -1, 8}, SectionColors::defaults()),
        {{"Amazing grace, how sweet the sound", "Verse 1"},
         {"That saved a wretch like me\nI once was lost, but now am found", "Verse 1"},
         {"Was blind, but now I see", "Verse 1"},
         {"'Twas grace that taught my heart to fear", "Verse 2"},
         {"And grace my fears relieved\nHow precious did that grace appear\nThe hour I first believed", "Verse 2"}});

    const QString fourLines = QStringLiteral("When peace like a river\nattendeth my way\nWhen sorrows like sea "
                                             "billows\nroll");
    expectSlides(LyricsParser::parseWithReflow(fourLines, {0, 2, 99, -1}, SectionColors::defaults()),
                 {{"When peace like a river\nattendeth my way", ""}, {"When sorrows like sea billows\nroll", ""}});
}

TEST(LyricsParserReflow, TextWithoutLyricLinesGivesNothing)
{
    EXPECT_TRUE(LyricsParser::parseWithReflow("", {0}, SectionColors::defaults()).isEmpty());
    EXPECT_TRUE(LyricsParser::parseWithReflow("[Intro]\nG D Em C\n\n", {0}, SectionColors::defaults()).isEmpty());
}

struct LineCase
{
    const char* line;
    bool expected;
};

void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << '"' << c.line << '"';
}

class HeaderLines : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(HeaderLines, AreRecognised)
{
    EXPECT_EQ(LyricsParser::isHeader(QString::fromUtf8(GetParam().line)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HeaderLines,
    ::testing::Values(LineCase{"[Verse 1]", true}, LineCase{"[Anything at all]", true}, LineCase{"[]", true},
                      LineCase{"Verse 2", true}, LineCase{"VERSE 1", true}, LineCase{"chorus 2x", true},
                      LineCase{"Pre-Chorus:", true}, LineCase{"Tag B", true}, LineCase{"Tags 2", true},
                      LineCase{"Verse one", true}, LineCase{"  Bridge  ", true}, LineCase{"Verse 1 :", true},
                      LineCase{"verse  12", true}, LineCase{"Interlude:", true}, LineCase{"Coda", true},
                      LineCase{"Verse four", false}, LineCase{"Verse 1a b", false},
                      LineCase{"Chorus: Hallelujah", false}, LineCase{"Verses", false}, LineCase{"Verse-2", false},
                      LineCase{"Verse 2!", false}, LineCase{"Amazing grace", false}, LineCase{"", false},
                      LineCase{"[Chorus", false}, LineCase{"Chorus::", false}));

class ParserChordLines : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(ParserChordLines, AreRecognised)
{
    EXPECT_EQ(LyricsParser::isChordLine(QString::fromUtf8(GetParam().line)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ParserChordLines,
                         ::testing::Values(LineCase{"G D/F# Em C", true}, LineCase{"  G   D/F#   Em  C  ", true},
                                           LineCase{"A", true}, LineCase{"Am", true},
                                           LineCase{"Cmaj7 Dsus4 Bbadd9 C#m7/G#", true},
                                           LineCase{"c g am f", true},      // lower-case roots count
                                           LineCase{"G C la", true},        // 2 of 3
                                           LineCase{"C G Am la la", false}, // exactly 60 % is not enough
                                           LineCase{"Gmaj79", false},       // one digit at most
                                           LineCase{"Am7b5", false},        // nothing after the digit but a slash bass
                                           LineCase{"G/B/D", false}, LineCase{"Bless the Lord", false},
                                           LineCase{"A mighty fortress is our God", false}, LineCase{"[G]", false},
                                           LineCase{"Verse 1", false}, LineCase{"", false}, LineCase{"   ", false}));

TEST(LyricsParser, HeaderLabelsKeepTheirCaseAndTakeTheTablesColour)
{
    const SectionColors& colors = SectionColors::defaults();
    EXPECT_EQ(LyricsParser::parseHeader(u"[Verse 1]", colors), (SectionInfo{"Verse 1", kVerseBlue}));
    EXPECT_EQ(LyricsParser::parseHeader(u"  Verse 1:  ", colors), (SectionInfo{"Verse 1", kVerseBlue}));
    EXPECT_EQ(LyricsParser::parseHeader(u"[Pre-Chorus 2]:", colors), (SectionInfo{"Pre-Chorus 2", 0xFFFF6D00}));
    EXPECT_EQ(LyricsParser::parseHeader(u"VERSE 1", colors), (SectionInfo{"VERSE 1", kGrey}));
    EXPECT_EQ(LyricsParser::parseHeader(u"[ Chorus ]", colors), (SectionInfo{"Chorus", 0xFFE91E8A}));
}

} // namespace
