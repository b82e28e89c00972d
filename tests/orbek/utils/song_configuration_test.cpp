/*
 * Checks the song form's helpers: stepping through key names, listing the sections a text offers,
 * reading a stored sequence against that list, and cutting a text down to its lyrics for the
 * preview.
 */
#include "orbek/utils/song_configuration.h"

#include <gtest/gtest.h>

namespace orbek {
namespace {

using namespace song_configuration;

TEST(SongConfiguration, KeyStepperWalksSeventeenNames)
{
    struct Case
    {
        const char* key;
        int step;
        const char* expected;
    };
    // Sharp and flat names of one pitch are separate steps, so C# goes to Db, and the ends wrap
    // from B to C. A name outside the list, such as Am or an empty one, gives C in both
    // directions.
    for (const Case& c : {Case{"C#", 1, "Db"}, Case{"C", -1, "B"}, Case{"B", 1, "C"}, Case{"Db", -1, "C#"},
                          Case{"Am", 1, "C"}, Case{"Am", -1, "C"}, Case{"", 1, "C"}}) {
        EXPECT_EQ(stepKey(c.key, c.step), c.expected) << c.key << " " << c.step;
    }
    EXPECT_EQ(keys().size(), 17);
}

TEST(SongConfiguration, OfferedSectionsAndStoredSequences)
{
    // Mixes both header styles, brackets and a closing colon, with a Windows line ending and a
    // repeated Chorus, which is offered once.
    const QString content = "[Intro]\nG D\n[Verse 1]\nline\r\nPre Chorus:\nmore\n[Chorus]\nsing\n[Chorus]\nagain\n";
    const QStringList offered = availableSections(content);
    EXPECT_EQ(offered, (QStringList{"Intro", "Verse 1", "Pre Chorus", "Chorus"}));
    EXPECT_EQ(availableSections("just words\nno headers"),
              (QStringList{"Intro", "Verse 1", "Chorus", "Bridge", "Outro"}));

    struct Case
    {
        std::optional<QString> stored;
        QStringList available;
        QStringList expected;
    };
    // With bars, the text splits at them and empty pieces are dropped. Without bars, offered names
    // decide: "Pre Chorus" stays whole only while it is offered. "Verse 2" stays whole although
    // only "Verse 1" is offered.
    const QList<Case> cases{
        {std::nullopt, offered, {}},
        {QString(""), offered, {}},
        {QString("Intro|Verse 1||Chorus"), offered, {"Intro", "Verse 1", "Chorus"}},
        {QString("Verse 1 Chorus Verse 2"), offered, {"Verse 1", "Chorus", "Verse 2"}},
        {QString("Pre Chorus Bridge"), offered, {"Pre Chorus", "Bridge"}},
        {QString("Pre Chorus Bridge"), {"Intro"}, {"Pre", "Chorus", "Bridge"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseSequence(c.stored, c.available), c.expected) << c.stored.value_or("<none>").toStdString();
}

TEST(SongConfiguration, PreviewDropsHeadersColonLinesAndChordLines)
{
    // Bars and slash chords still count as a chord line. Indents are kept, a run of blank lines
    // shrinks to one, and blank lines at both ends go.
    const QString content = "\n[Verse 1]\nG D/F# | Em\n  Amazing grace how sweet\n\n\nChorus:\nC G Am F\n"
                            "I once was lost:\nG go on\n\n";
    // "I once was lost:" ends in a colon and is hidden as specified; "G go on" has a word that is
    // no chord and shows whole.
    EXPECT_EQ(displayContent(content), "  Amazing grace how sweet\n\nG go on");
}

} // namespace
} // namespace orbek
