/*
 * Pins how SectionSequenceBuilder keeps a song's text and its play order in step. Bracketed
 * headers give the sequence until it is arranged by an edit such as adding, removing or
 * reordering, or by loading a stored order; after that, typing in the text can add names but not
 * drop or move them. Changes flow the other way too: removing, reordering or repeating an entry
 * can rewrite the blocks in the text. The last two tests need no builder and check the static
 * helpers that split stored sequences and section names.
 */
#include "orbek/utils/section_sequence_builder.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds PrintTo through argument-dependent lookup, so both overloads sit in the global
// namespace, where Qt's string types live. Inside the anonymous namespace below they would not be
// picked up, and a failed comparison would not print readable text.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// Section names contain spaces themselves, so the bar shows where one ends: "Verse 1 | Chorus" is
// two entries.
void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}

using namespace orbek;

namespace {

// A song with chords, sections and a repeated chorus.
const QString kSong = QStringLiteral("[Verse 1]\n"
                                     "G        C       G\n"
                                     "Amazing grace how sweet the sound\n"
                                     "\n"
                                     "[Chorus]\n"
                                     "C     G\n"
                                     "My chains are gone\n"
                                     "\n"
                                     "[Verse 2]\n"
                                     "G      D    G\n"
                                     "Twas grace that taught my heart to fear\n"
                                     "\n"
                                     "[Chorus]");

TEST(SectionSequenceBuilder, SequenceFollowsTheHeadersUntilArranged)
{
    SectionSequenceBuilder builder;
    builder.setContent(kSong);
    // The sequence has one entry per header, repeats included, while the available sections list
    // each name once: four headers here, three names.
    EXPECT_EQ(builder.sequence(), (QStringList{"Verse 1", "Chorus", "Verse 2", "Chorus"}));
    EXPECT_EQ(builder.availableSections(), (QStringList{"Verse 1", "Chorus", "Verse 2"}));
    EXPECT_EQ(builder.sequenceText(), QStringLiteral("Verse 1 Chorus Verse 2 Chorus"));
    // No key was set, so G comes from the chords in the text.
    EXPECT_EQ(builder.selectedKey(), QStringLiteral("G"));
    EXPECT_FALSE(builder.isSequenceCustomized());

    // Moving a header in the text moves its entry while the sequence is not arranged.
    builder.setContent(QStringLiteral("[Chorus]\nla\n[Verse 1]\nlo"));
    EXPECT_EQ(builder.sequence(), (QStringList{"Chorus", "Verse 1"}));

    // A bracket followed by more words on its line is not a header for setContent, so the sequence
    // and the list of sections both become empty.
    builder.setContent(QStringLiteral("no headers here\n[inline] text"));
    EXPECT_TRUE(builder.sequence().isEmpty());
    EXPECT_TRUE(builder.availableSections().isEmpty());
    EXPECT_TRUE(builder.sequenceText().isEmpty());
}

TEST(SectionSequenceBuilder, ArrangedSequenceOnlyGainsNewSections)
{
    SectionSequenceBuilder builder;
    builder.setContent(QStringLiteral("[Verse]\na\n[Chorus]\nb"));
    builder.addToSequence(QStringLiteral("Tag")); // not in the sequence: appended, content unchanged
    EXPECT_EQ(builder.sequence(), (QStringList{"Verse", "Chorus", "Tag"}));
    EXPECT_EQ(builder.content(), QStringLiteral("[Verse]\na\n[Chorus]\nb"));
    // Adding an entry is what turns the header-driven sequence into an arranged one; the checks
    // below depend on this state.
    EXPECT_TRUE(builder.isSequenceCustomized());

    // Imitates typing: a header without its closing bracket is not a section yet, so the sequence
    // stays at three entries. Taking it too early would leave a half-typed name behind, since an
    // arranged sequence keeps what it has gained.
    builder.setContent(builder.content() + QStringLiteral("\n[Bridge"));
    EXPECT_EQ(builder.sequence().size(), 3);
    builder.setContent(builder.content() + QStringLiteral("]"));
    // The finished header goes to the end, after Tag, which has no block in the text.
    EXPECT_EQ(builder.sequence(), (QStringList{"Verse", "Chorus", "Tag", "Bridge"}));
    // Sections that left the content stay in an arranged sequence.
    builder.setContent(QStringLiteral("[Bridge]\nc"));
    EXPECT_EQ(builder.sequence(), (QStringList{"Verse", "Chorus", "Tag", "Bridge"}));
    // The two lists part here: available sections follow the text, so Verse and Chorus are gone
    // from them although the sequence still plays both.
    EXPECT_EQ(builder.availableSections(), (QStringList{"Bridge"}));
}

TEST(SectionSequenceBuilder, RepeatAddsANumberedCopyWithTheSameLyrics)
{
    SectionSequenceBuilder builder;
    // Attached before setContent, so the count checked further down also covers that call.
    QSignalSpy rewritten(&builder, &SectionSequenceBuilder::contentRewritten);
    builder.setContent(QStringLiteral("[Verse 1]\nv\n[Chorus]\nC  G\nsing\n\n[Chorus]\nmore\n[End]\nx"));
    // Blocks under the same header are read as one section: blank lines at the end of the first
    // are cut and the two are joined by one empty line.
    EXPECT_EQ(builder.sectionContent(QStringLiteral("Chorus")), QStringLiteral("C  G\nsing\n\nmore"));

    builder.addToSequence(QStringLiteral("Chorus"));
    // The number is not a count of entries. Chorus is in the sequence twice, but both entries
    // count as number 1, so the copy is "Chorus 2" and not "Chorus 3".
    EXPECT_EQ(builder.sequence().last(), QStringLiteral("Chorus 2"));
    EXPECT_TRUE(builder.availableSections().contains(QStringLiteral("Chorus 2")));
    // The copy is a block at the end of the text, parted by one empty line, and holds the joined
    // lyrics of both Chorus blocks.
    EXPECT_TRUE(builder.content().endsWith(QStringLiteral("[End]\nx\n\n[Chorus 2]\nC  G\nsing\n\nmore")));
    // One signal in total: setContent, the caller's own change, emits nothing, and the builder's
    // rewrite reports the new text once.
    ASSERT_EQ(rewritten.count(), 1);
    EXPECT_EQ(rewritten.last().at(0).toString(), builder.content());

    builder.addToSequence(QStringLiteral("Chorus 2")); // either copy gives the next number
    EXPECT_EQ(builder.sequence().last(), QStringLiteral("Chorus 3"));
    // With 1, 2 and 3 taken, the plain name gives 4: the next number follows the highest one in
    // use, whichever copy is asked for.
    builder.addToSequence(QStringLiteral("Chorus"));
    EXPECT_EQ(builder.sequence().last(), QStringLiteral("Chorus 4"));
}

TEST(SectionSequenceBuilder, RepeatOfAnEmptySectionAddsNoLyrics)
{
    SectionSequenceBuilder builder;
    builder.setContent(QStringLiteral("[Intro]\n[Verse]\nwords"));
    // Intro has a header but no lines below it. The entry is still numbered and added, but with
    // nothing to copy the text gets no "[Intro 2]" block.
    builder.addToSequence(QStringLiteral("Intro"));
    EXPECT_EQ(builder.sequence(), (QStringList{"Intro", "Verse", "Intro 2"}));
    EXPECT_EQ(builder.content(), QStringLiteral("[Intro]\n[Verse]\nwords"));
    // A further text edit shows both sides of that: no header names "Intro 2", so it is not
    // offered, yet the arranged sequence keeps it.
    builder.setContent(builder.content() + QStringLiteral("\nmore"));
    EXPECT_FALSE(builder.availableSections().contains(QStringLiteral("Intro 2")));
    EXPECT_EQ(builder.sequence().last(), QStringLiteral("Intro 2"));
}

TEST(SectionSequenceBuilder, RemovingKeepsLyricsThatAnotherEntryPlays)
{
    SectionSequenceBuilder builder;
    builder.setContent(kSong);
    // Positions count from zero. Entry 1 still plays Chorus, so its lyrics must survive this
    // removal.
    builder.removeFromSequence(3); // the second Chorus entry
    EXPECT_EQ(builder.sequence(), (QStringList{"Verse 1", "Chorus", "Verse 2"}));
    EXPECT_TRUE(builder.content().contains(QStringLiteral("My chains are gone")));
    EXPECT_TRUE(builder.availableSections().contains(QStringLiteral("Chorus")));

    builder.removeFromSequence(1); // the last Chorus entry: its blocks go
    EXPECT_EQ(builder.sequence(), (QStringList{"Verse 1", "Verse 2"}));
    // Both Chorus headers and their lyrics are gone, the verses are parted by one empty line, and
    // the blank line that came before the last header is cut.
    EXPECT_EQ(builder.content(), QStringLiteral("[Verse 1]\n"
                                                "G        C       G\n"
                                                "Amazing grace how sweet the sound\n"
                                                "\n"
                                                "[Verse 2]\n"
                                                "G      D    G\n"
                                                "Twas grace that taught my heart to fear"));
    EXPECT_FALSE(builder.availableSections().contains(QStringLiteral("Chorus")));
    EXPECT_TRUE(builder.isSequenceCustomized());

    builder.removeFromSequence(7); // out of range: nothing
    EXPECT_EQ(builder.sequence().size(), 2);
}

TEST(SectionSequenceBuilder, ReorderRewritesTheContentInSequenceOrder)
{
    struct Case
    {
        const char* name;
        QString content;
        // The target is a gap counted before the entry is taken out, not a final index. With A and
        // B, moving 0 to 2 means the gap after B; once A is lifted out it lands at index 1, giving
        // B, A.
        qsizetype from, to;
        QStringList sequence;
        QString expected;
    };
    // Rewriting also evens out the layout: blocks end up one empty line apart even if they touched
    // before. Text above the first header stays on top, unless it is only whitespace, which is
    // dropped.
    const Case cases[] = {
        {"swap two blocks", QStringLiteral("[A]\na\n\n[B]\nb"), 0, 2, {"B", "A"}, QStringLiteral("[B]\nb\n\n[A]\na")},
        {"blocks parted by one empty line",
         QStringLiteral("[A]\na\n[B]\nb\n[C]\nc"),
         2,
         0,
         {"C", "A", "B"},
         QStringLiteral("[C]\nc\n\n[A]\na\n\n[B]\nb")},
        {"preamble stays on top",
         QStringLiteral("Title line\n[A]\na\n[B]\nb"),
         1,
         0,
         {"B", "A"},
         QStringLiteral("Title line\n\n[B]\nb\n\n[A]\na")},
        {"blank preamble dropped",
         QStringLiteral("  \n[A]\na\n[B]\nb"),
         1,
         0,
         {"B", "A"},
         QStringLiteral("[B]\nb\n\n[A]\na")},
    };
    for (const Case& c : cases) {
        SectionSequenceBuilder builder;
        builder.setContent(c.content);
        builder.reorderSequence(c.from, c.to);
        EXPECT_EQ(builder.sequence(), c.sequence) << c.name;
        EXPECT_EQ(builder.content(), c.expected) << c.name;
        // Moving an entry counts as arranging, so later header moves in the text no longer reorder
        // the sequence.
        EXPECT_TRUE(builder.isSequenceCustomized()) << c.name;
    }
}

TEST(SectionSequenceBuilder, RewritePassesOverMissingBlocksAndKeepsUnlistedOnesLast)
{
    SectionSequenceBuilder builder;
    // Sets up both mismatches: Ghost is in the stored sequence without a block, and D has a block
    // but no entry.
    builder.loadSong(QStringLiteral("[A]\na\n[C]\nc\n[D]\nd"), QStringLiteral("C"), QStringLiteral("A C Ghost"));
    ASSERT_EQ(builder.sequence(), (QStringList{"A", "C", "Ghost"}));
    builder.reorderSequence(1, 0);
    EXPECT_EQ(builder.sequence(), (QStringList{"C", "A", "Ghost"}));
    // Ghost writes nothing and keeps its entry, while D follows the listed blocks. Writing only
    // the listed names would lose the lyrics of D.
    EXPECT_EQ(builder.content(), QStringLiteral("[C]\nc\n\n[A]\na\n\n[D]\nd"));
}

TEST(SectionSequenceBuilder, RewriteKeepsTheLyricsOfARepeatedHeader)
{
    SectionSequenceBuilder builder;
    // The sequence is A, B, A with different words under each A. The test only demands that
    // neither text is lost; it leaves their order open.
    builder.setContent(QStringLiteral("[A]\nfirst\n[B]\nb\n[A]\nsecond"));
    builder.reorderSequence(1, 0);
    EXPECT_TRUE(builder.content().contains(QStringLiteral("first")));
    EXPECT_TRUE(builder.content().contains(QStringLiteral("second")));
}

TEST(SectionSequenceBuilder, TransposeMovesChordsAndKey)
{
    SectionSequenceBuilder blank;
    blank.setContent(QStringLiteral("  \n "));
    // Text made of whitespace gives nothing to shift, so the call does not mark the sequence as
    // arranged.
    blank.transposeBy(1);
    EXPECT_FALSE(blank.isSequenceCustomized());

    SectionSequenceBuilder plain;
    plain.setContent(QStringLiteral("[V]\nno chords at all"));
    plain.transposeBy(2);
    EXPECT_EQ(plain.content(), QStringLiteral("[V]\nno chords at all"));
    EXPECT_EQ(plain.selectedKey(), QStringLiteral("C"));
    // Unlike the blank case, a song with words but no chords is marked as arranged, though its
    // text stays the same.
    EXPECT_TRUE(plain.isSequenceCustomized());

    SectionSequenceBuilder song;
    song.setContent(kSong);
    song.transposeBy(2);
    // The step is a semitone, so 2 takes G to A and C to D. The gaps stay as wide as before, which
    // keeps each chord above its syllable.
    EXPECT_TRUE(song.content().contains(QStringLiteral("A        D       A")));
    EXPECT_EQ(song.selectedKey(), QStringLiteral("A"));
}

TEST(SectionSequenceBuilder, LoadingReadsTheStoredSequence)
{
    SectionSequenceBuilder builder;
    builder.loadSong(QStringLiteral("[Verse 1]\nv\n[Chorus]\nc\nsee [Tag] inline"), QStringLiteral("E"),
                     QStringLiteral(" verse 1 chorus Tag "));
    EXPECT_EQ(builder.selectedKey(), QStringLiteral("E")); // no chords: the stored key
    // Tag has no header line of its own: it stands in brackets inside a line and is also named in
    // the stored sequence.
    EXPECT_EQ(builder.availableSections(), (QStringList{"Verse 1", "Chorus", "Tag"}));
    // Stored names match headers in either case and take the header's spelling, so "verse 1"
    // becomes "Verse 1".
    EXPECT_EQ(builder.sequence(), (QStringList{"Verse 1", "Chorus", "Tag"}));
    // The stored text itself comes back unchanged after loading, outer spaces and small letters
    // included.
    EXPECT_EQ(builder.sequenceText(), QStringLiteral(" verse 1 chorus Tag "));
    EXPECT_TRUE(builder.isSequenceCustomized());

    SectionSequenceBuilder unarranged;
    // A null stored sequence means not arranged, so the four headers give the order. Chords also
    // win over the stored key: G, not E.
    unarranged.loadSong(kSong, QStringLiteral("E"), QString());
    EXPECT_EQ(unarranged.selectedKey(), QStringLiteral("G"));
    EXPECT_FALSE(unarranged.isSequenceCustomized());
    EXPECT_EQ(unarranged.sequence().size(), 4);
}

TEST(SectionSequenceBuilder, ParsesStoredSequencesByWholeNames)
{
    struct Case
    {
        const char* stored;
        QStringList sections;
        QStringList expected;
    };
    // Names and separators both use spaces, so known section names decide where to split, and the
    // rest falls apart at spaces. A known name must end where the word ends: "Chorus2" is not
    // Chorus plus "2". A comma does end it, but then stays with the next word, as in ",Outro".
    const Case cases[] = {
        {"verse 1 chorus Tag", {"Verse 1", "Chorus"}, {"Verse 1", "Chorus", "Tag"}},
        {"Verse 10", {"Verse 1"}, {"Verse", "10"}}, // not "Verse 1" followed by "0"
        {"Verse 10 Verse 1", {"Verse 1", "Verse 10"}, {"Verse 10", "Verse 1"}},
        {"Chorus2 Chorus", {"Chorus"}, {"Chorus2", "Chorus"}},
        {"Pre-Chorus Chorus", {"Chorus", "Pre-Chorus"}, {"Pre-Chorus", "Chorus"}},
        {"   ", {"A"}, {}},
        {"Intro,Outro", {"Intro"}, {"Intro", ",Outro"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SectionSequenceBuilder::parseSequence(QString::fromUtf8(c.stored), c.sections), c.expected)
            << c.stored;
}

TEST(SectionSequenceBuilder, BaseNamesAndNumbers)
{
    struct Case
    {
        const char* name;
        const char* base;
        int number;
    };
    // A trailing number is split off with or without a space before it, and a name without one
    // counts as 1. A name of digits only is its own base, so "123" keeps both. 99999999999 does
    // not fit an int: it is still cut from the base, but the number falls back to 1.
    const Case cases[] = {
        {"Verse 2", "Verse", 2}, {"Verse2", "Verse", 2},
        {"Chorus", "Chorus", 1}, {"Pre-Chorus 12", "Pre-Chorus", 12},
        {"123", "123", 123},     {"", "", 1},
        {" Tag 3 ", "Tag", 3},   {"X 99999999999", "X", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SectionSequenceBuilder::baseSectionName(QString::fromUtf8(c.name)), QString::fromUtf8(c.base))
            << c.name;
        EXPECT_EQ(SectionSequenceBuilder::sectionNumber(QString::fromUtf8(c.name)), c.number) << c.name;
    }
}

} // namespace
