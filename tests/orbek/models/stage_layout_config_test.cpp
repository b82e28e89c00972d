/*
 * Pins the stage layout model through its public functions: the table of block types, the JSON
 * form of one block, the text of a whole layout and its place in the preferences. Expected values
 * are exact stored texts or blocks built by small helpers, so a changed key order, number format
 * or default shows as a failed comparison. Reading one block is strict and throws, while reading a
 * layout drops what it can't use, reports it in a problem list and appends the missing types. The
 * preference tests send the same texts through load and save, where a text that lost something
 * must also survive under a backup key.
 */
#include "orbek/models/stage_layout_config.h"

#include "common/prefs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

// The default layout as the preference stores it.
constexpr const char* kDefaultText =
    R"json({"blocks":[)json"
    R"json({"type":"clock","enabled":true,"x":0.0,"y":0.0,"w":0.5,"h":0.15,"fontSize":1.0,"fontWeight":"bold"},)json"
    R"json({"type":"timer","enabled":true,"x":0.5,"y":0.0,"w":0.5,"h":0.15,"fontSize":1.0,"fontWeight":"bold"},)json"
    R"json({"type":"currentSlide","enabled":true,"x":0.0,"y":0.15,"w":0.6,"h":0.75,"fontSize":1.0,"fontWeight":"bold"},)json"
    R"json({"type":"nextSlide","enabled":true,"x":0.6,"y":0.15,"w":0.4,"h":0.75,"fontSize":1.0,"fontWeight":"bold"},)json"
    R"json({"type":"stageMessage","enabled":true,"x":0.0,"y":0.9,"w":1.0,"h":0.1,"fontSize":1.0,"fontWeight":"bold"},)json"
    R"json({"type":"slideCounter","enabled":false,"x":0.0,"y":0.0,"w":0.35,"h":0.15,"fontSize":1.0,"fontWeight":"bold"},)json"
    R"json({"type":"serviceOrder","enabled":false,"x":0.6,"y":0.15,"w":0.4,"h":0.75,"fontSize":1.0,"fontWeight":"bold"})json"
    R"json(],"use24Hour":true})json";

// A layout an operator made: big current slide, clock on the right, a 12-hour clock, a block
// written by a newer version and a second timer.
constexpr const char* kCustomText =
    R"json({"blocks":[)json"
    R"json({"type":"currentSlide","enabled":true,"x":0.0,"y":0.0,"w":0.75,"h":0.85,"fontSize":1.35,"fontWeight":"bolder"},)json"
    R"json({"type":"clock","enabled":true,"x":0.75,"y":0.0,"w":0.25,"h":0.2,"fontSize":0.8,"fontWeight":"normal"},)json"
    R"json({"type":"lyricsPreview","enabled":true,"x":0.75,"y":0.2,"w":0.25,"h":0.65,"fontSize":1.0,"fontWeight":"bold"},)json"
    R"json({"type":"timer","enabled":false,"x":0.37,"y":0.0,"w":0.5,"h":0.15,"fontSize":1.0,"fontWeight":"bold"},)json"
    R"json({"type":"timer","enabled":true,"x":0.75,"y":0.85,"w":0.25,"h":0.15,"fontSize":2.0,"fontWeight":"heavy"},)json"
    R"json({"type":"nextSlide","enabled":false,"x":0.6,"y":0.15,"w":0.4,"h":0.75,"fontSize":1.0,"fontWeight":"bold"},)json"
    R"json({"type":"stageMessage","enabled":true,"x":0.0,"y":0.85,"w":0.75,"h":0.15,"fontSize":1.0,"fontWeight":"bold"},)json"
    R"json({"type":"slideCounter","enabled":false,"x":0.0,"y":0.0,"w":0.35,"h":0.15,"fontSize":1.0,"fontWeight":"bold"},)json"
    R"json({"type":"serviceOrder","enabled":false,"x":0.6,"y":0.15,"w":0.4,"h":0.75,"fontSize":1.0,"fontWeight":"bold"})json"
    R"json(],"use24Hour":false})json";

// Leaves fontSize and fontWeight as StageBlock sets them, so an expected block built here carries
// the default font. A case with another size or weight has to set those fields itself.
StageBlock block(const char* type, bool enabled, double x, double y, double w, double h)
{
    // The fields are set by name, not by position, so the helper doesn't depend on the order in
    // which StageBlock declares them.
    StageBlock b;
    b.type = type;
    b.enabled = enabled;
    b.x = x;
    b.y = y;
    b.w = w;
    b.h = h;
    return b;
}

// The block the reader appends for a type the text lacks.
StageBlock appended(const char* type)
{
    // Differs from a block whose keys are missing only in enabled: a block named in the text
    // without that key is shown, one added by the reader is hidden.
    return block(type, false, 0.0, 0.0, 0.5, 0.5);
}

// The order is part of the expectation, since QList compares element by element. It is the order
// of the default blocks, and the reader must append in it.
QList<StageBlock> allAppended()
{
    return {appended("clock"),        appended("timer"),        appended("currentSlide"), appended("nextSlide"),
            appended("stageMessage"), appended("slideCounter"), appended("serviceOrder")};
}

} // namespace

// --- block types -------------------------------------------------------------------------------

struct TypeRow
{
    // Also the index of the type's block in defaultBlocks().
    StageBlockType type;
    const char* name;
    // Shown in full form, while shortLabel is the capital form, such as "Current Slide" against
    // "CURRENT". An unknown type has neither and falls back to its type name.
    const char* label;
    const char* shortLabel;
    quint32 accent;
    // The two hidden types lie over shown ones: slideCounter starts at 0, 0 like the clock, and
    // serviceOrder has the same rectangle as nextSlide. Enabling them by default would cover those
    // blocks.
    bool enabled;
    // Parts of a 1 x 1 area, which the five enabled rows fill without gap or overlap. Clock and
    // timer share the top 0.15, the slides take 0.6 and 0.4 of the width down to 0.15 + 0.75 =
    // 0.9, and the message takes the last 0.1. Changing one rectangle means adjusting its
    // neighbours.
    double x, y, w, h;
};

// Runs once for each row of the table, so a new block type needs a new row here as well as a place
// in the default list.
class StageBlockTypes : public testing::TestWithParam<TypeRow>
{
};

// Checks the name in both directions, because stored layouts hold the name and the code works with
// the enum value. A name that maps only one way would turn a known block into an unknown one after
// a reload.
TEST_P(StageBlockTypes, NamesTextsAccentAndDefaultBlock)
{
    const TypeRow& row = GetParam();
    EXPECT_EQ(stageBlockTypeName(row.type), row.name);
    // The lookup gives an optional, and an empty one never equals a plain value, so a name that
    // isn't found fails here too.
    EXPECT_EQ(stageBlockTypeFromName(row.name), row.type);

    const StageBlock b = StageBlock::defaultFor(row.type);
    EXPECT_EQ(b, block(row.name, row.enabled, row.x, row.y, row.w, row.h));
    // The font is checked on its own because the helper's block takes it from the same struct
    // defaults; the comparison above would still hold if those changed.
    EXPECT_EQ(b.fontSize, 1.0);
    EXPECT_EQ(b.fontWeight, "bold");
    EXPECT_EQ(b.label(), row.label);
    EXPECT_EQ(b.shortLabel(), row.shortLabel);
    EXPECT_EQ(b.accentColorValue(), row.accent);

    const auto defaults = StageLayoutConfig::defaultBlocks();
    // The enum value is used as an index, so the enumerators and the default list must stay in the
    // same order. With timer as value 1, defaults[1] has to be the timer block; an enumerator put
    // in the middle without moving the list breaks the rows after it.
    EXPECT_EQ(defaults[static_cast<qsizetype>(row.type)], b);
}

// The row's name becomes the suffix of the test name. GoogleTest wants such suffixes to be unique
// and free of spaces and punctuation, which the type names are and the labels are not.
INSTANTIATE_TEST_SUITE_P(Table, StageBlockTypes,
                         testing::Values(TypeRow{StageBlockType::clock, "clock", "System Clock", "CLOCK", 0xFF888888,
                                                 true, 0.0, 0.0, 0.5, 0.15},
                                         TypeRow{StageBlockType::timer, "timer", "Timer", "TIMER", 0xFFFFAB00, true,
                                                 0.5, 0.0, 0.5, 0.15},
                                         TypeRow{StageBlockType::currentSlide, "currentSlide", "Current Slide",
                                                 "CURRENT", 0xFF4CAF50, true, 0.0, 0.15, 0.6, 0.75},
                                         TypeRow{StageBlockType::nextSlide, "nextSlide", "Next Slide", "NEXT",
                                                 0xFF2196F3, true, 0.6, 0.15, 0.4, 0.75},
                                         TypeRow{StageBlockType::stageMessage, "stageMessage", "Stage Message",
                                                 "MESSAGE", 0xFFFF9800, true, 0.0, 0.9, 1.0, 0.1},
                                         TypeRow{StageBlockType::slideCounter, "slideCounter", "Slide Counter",
                                                 "SLIDE #", 0xFF9C27B0, false, 0.0, 0.0, 0.35, 0.15},
                                         TypeRow{StageBlockType::serviceOrder, "serviceOrder", "Service Order", "ORDER",
                                                 0xFF9C27B0, false, 0.6, 0.15, 0.4, 0.75}),
                         [](const auto& info) { return std::string(info.param.name); });

// A type this program doesn't know stays usable: its name serves as both labels, and its accent is
// the one the clock has. This lets a layout from a newer version be shown and saved without losing
// the block.
TEST(StageBlock, OtherTypesShowTheirOwnNameInGrey)
{
    StageBlock b;
    b.type = "lyricsPreview";
    EXPECT_FALSE(b.knownType().has_value());
    EXPECT_EQ(b.label(), "lyricsPreview");
    EXPECT_EQ(b.shortLabel(), "lyricsPreview");
    EXPECT_EQ(b.accentColorValue(), 0xFF888888u);
    // Names are matched exactly.
    EXPECT_FALSE(stageBlockTypeFromName("Clock").has_value());
    // An empty name is an unknown type as well, not the first enumerator.
    EXPECT_FALSE(stageBlockTypeFromName("").has_value());
}

TEST(StageBlock, MissingKeysTakeTheDefaultsAndNumbersAreWrittenAsReals)
{
    const StageBlock b = StageBlock::fromJson(Json::parse(R"json({"type":"clock"})json"));
    EXPECT_EQ(b, block("clock", true, 0.0, 0.0, 0.5, 0.5));
    EXPECT_EQ(b.fontSize, 1.0);
    EXPECT_EQ(b.fontWeight, "bold");

    // A null counts as a missing key, so each field but the type may be null without an error.
    const StageBlock nulls = StageBlock::fromJson(Json::parse(
        R"json({"type":"timer","enabled":null,"x":null,"y":null,"w":null,"h":null,"fontSize":null,"fontWeight":null})json"));
    EXPECT_EQ(nulls, block("timer", true, 0.0, 0.0, 0.5, 0.5));

    // Whole numbers are accepted on reading but written with a decimal part: 1 comes back as 1.0
    // and 2 as 2.0. The stored text therefore has one form whatever the input looked like. A
    // height of 0 is kept as given, not replaced by 0.5.
    const StageBlock ints =
        StageBlock::fromJson(Json::parse(R"json({"type":"timer","x":1,"y":0,"w":1,"h":0,"fontSize":2})json"));
    EXPECT_EQ(ints.toJson().dump(), R"json({"type":"timer","enabled":true,"x":1.0,"y":0.0,"w":1.0,"h":0.0,)json"
                                    R"json("fontSize":2.0,"fontWeight":"bold"})json");
}

// One text that StageBlock::fromJson must refuse. The tolerant layout reader relies on this
// refusal to find the blocks it leaves out.
struct BadBlock
{
    const char* name;
    // Must be well-formed JSON. It is parsed inside the expectation, and the library's parse error
    // is not a std::runtime_error, so a typing mistake here fails the test instead of passing for
    // a refusal.
    const char* text;
};

// Each row breaks one rule, so a failing test name tells which check was lost.
class StageBlockRejects : public testing::TestWithParam<BadBlock>
{
};

TEST_P(StageBlockRejects, WrongKindOrMissingType)
{
    // The JSON library's own type errors don't derive from std::runtime_error. The reader has to
    // check kinds itself or translate those errors; letting one escape fails here.
    EXPECT_THROW(StageBlock::fromJson(Json::parse(GetParam().text)), std::runtime_error);
}

// The type is the one key that can be neither missing nor null. For the others the kind must fit
// exactly: 1 is no boolean, true is no number and "0.5" is not read as 0.5.
INSTANTIATE_TEST_SUITE_P(Cases, StageBlockRejects,
                         testing::Values(BadBlock{"NoType", R"json({"enabled":true})json"},
                                         BadBlock{"NullType", R"json({"type":null})json"},
                                         BadBlock{"NumberType", R"json({"type":3})json"},
                                         BadBlock{"TextX", R"json({"type":"clock","x":"0.5"})json"},
                                         BadBlock{"NumberEnabled", R"json({"type":"clock","enabled":1})json"},
                                         BadBlock{"BoolFontSize", R"json({"type":"clock","fontSize":true})json"},
                                         BadBlock{"NumberWeight", R"json({"type":"clock","fontWeight":700})json"},
                                         BadBlock{"NotAnObject", R"json(["clock"])json"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the layout --------------------------------------------------------------------------------

TEST(StageLayoutConfig, DefaultLayoutAndItsStoredText)
{
    // A default-constructed config is already the complete default layout, which the read and
    // preference tests below use as their fallback value.
    const StageLayoutConfig config;
    EXPECT_TRUE(config.use24Hour);
    EXPECT_EQ(config.blocks, StageLayoutConfig::defaultBlocks());
    EXPECT_EQ(config.toJsonString(), kDefaultText);

    // Filtering keeps the order of the list. Seven blocks less the two hidden ones leave five, and
    // stageMessage, fifth in the full list, is at index 4.
    const auto enabled = config.enabledBlocks();
    // An assertion, since the indexing below needs the five elements.
    ASSERT_EQ(enabled.size(), 5);
    EXPECT_EQ(enabled[0].type, "clock");
    EXPECT_EQ(enabled[4].type, "stageMessage");
}

// Compares texts rather than objects, so key order and number format count too. Values such as
// 0.37 and 1.35 must come out with the same digits they went in with.
TEST(StageLayoutConfig, WrittenLayoutsReadBackToTheSameText)
{
    for (const char* text : {kDefaultText, kCustomText}) {
        QStringList problems;
        const StageLayoutConfig config = StageLayoutConfig::fromJsonString(text, &problems);
        // Neither the unknown type nor the unknown weight "heavy" is a problem. Reporting them
        // would make load write a backup for a layout that lost nothing.
        EXPECT_TRUE(problems.isEmpty()) << problems.join("; ").toStdString();
        EXPECT_EQ(config.toJsonString(), text);
    }
    const StageLayoutConfig custom = StageLayoutConfig::fromJsonString(kCustomText);
    EXPECT_FALSE(custom.use24Hour);
    // The seven known types, one unknown type and the second timer make nine. Since no known type
    // is missing, nothing is appended.
    ASSERT_EQ(custom.blocks.size(), 9);
    // Order, duplicates and the unknown type are kept.
    EXPECT_EQ(custom.blocks[2].type, "lyricsPreview");
    // The first of the two timers, hidden and at its own x. A reader that merged duplicates or
    // reset hidden blocks would lose it.
    EXPECT_EQ(custom.blocks[3].x, 0.37);
    EXPECT_EQ(custom.blocks[4].fontWeight, "heavy");
}

// Changes the copy at three places, two inside the list and one beside it, and expects none of
// them in the source. QList shares its data until a write, so this holds as long as the blocks are
// plain values.
TEST(StageLayoutConfig, CopyIsDeep)
{
    const StageLayoutConfig source;
    StageLayoutConfig copy = source.copy();
    copy.blocks[0].x = 0.25;
    copy.blocks[5].enabled = true;
    copy.use24Hour = false;
    EXPECT_EQ(source, StageLayoutConfig());
    EXPECT_EQ(source.blocks[0].x, 0.0);
}

// One input text with the layout it must give. The expected blocks are the full list after
// appending, not just those in the text.
struct ReadCase
{
    const char* name;
    const char* text;
    // Order matters: blocks from the text come first in their own order, then the appended ones.
    QList<StageBlock> blocks;
    bool use24Hour;
    bool problems; // whether the reader reports something left out or replaced
};

class StageLayoutRead : public testing::TestWithParam<ReadCase>
{
};

// The case says only whether problems were reported, not how many or in what words, so messages
// can change freely.
TEST_P(StageLayoutRead, GivesTheLayout)
{
    const ReadCase& c = GetParam();
    QStringList problems;
    const StageLayoutConfig config = StageLayoutConfig::fromJsonString(QString::fromUtf8(c.text), &problems);
    EXPECT_EQ(config.blocks, c.blocks) << config.toJsonString().toStdString();
    EXPECT_EQ(config.use24Hour, c.use24Hour);
    EXPECT_EQ(!problems.isEmpty(), c.problems) << problems.join("; ").toStdString();
}

namespace {

// Takes the list by value and grows its own copy. The missing types must be given in default
// order, as the reader appends them that way.
QList<StageBlock> withAppended(QList<StageBlock> head, std::initializer_list<const char*> missing)
{
    for (const char* type : missing)
        head.append(appended(type));
    return head;
}

// Expected from {"type":"clock","w":1,"h":0.25}: x and y fall back to 0, and enabled to true.
const StageBlock kBigClock = block("clock", true, 0.0, 0.0, 1.0, 0.25);

} // namespace

// A list that is empty or absent gives seven hidden blocks and no problem, while a list with
// nothing readable gives the default blocks and a problem. The clock format is judged apart from
// the blocks: EveryBlockUnreadable keeps false although its blocks are replaced. In
// BlockOfWrongKind three of four elements are dropped, the timer among them, so timer counts as
// missing and returns hidden: one clock plus six appended. A null text is quietly the default, but
// an empty one is reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, StageLayoutRead,
    testing::Values(
        // Text that holds no layout: the default.
        ReadCase{"Empty", "", StageLayoutConfig::defaultBlocks(), true, true},
        ReadCase{"Null", "null", StageLayoutConfig::defaultBlocks(), true, false},
        ReadCase{"NotJson", "{\"blocks\": [", StageLayoutConfig::defaultBlocks(), true, true},
        ReadCase{"Number", "42", StageLayoutConfig::defaultBlocks(), true, true},
        ReadCase{"Text", "\"clock\"", StageLayoutConfig::defaultBlocks(), true, true},
        ReadCase{"Bool", "false", StageLayoutConfig::defaultBlocks(), true, true},
        // Missing types are appended hidden at 0, 0 sized 0.5 x 0.5, not at their default place.
        ReadCase{"NoBlocks", R"json({"blocks": []})json", allAppended(), true, false},
        ReadCase{"OnlyClockFormat", R"json({"use24Hour": false})json", allAppended(), false, false},
        ReadCase{"NullBlocks", R"json({"blocks": null, "use24Hour": null})json", allAppended(), true, false},
        ReadCase{"BareList", R"json([{"type":"clock","w":1,"h":0.25}])json",
                 withAppended({kBigClock},
                              {"timer", "currentSlide", "nextSlide", "stageMessage", "slideCounter", "serviceOrder"}),
                 true, false},
        ReadCase{
            "WithoutServiceOrder",
            R"json({"blocks":[{"type":"clock"},{"type":"timer"},{"type":"currentSlide"},{"type":"nextSlide"},)json"
            R"json({"type":"stageMessage"},{"type":"slideCounter"}],"use24Hour":true})json",
            withAppended({block("clock", true, 0, 0, 0.5, 0.5), block("timer", true, 0, 0, 0.5, 0.5),
                          block("currentSlide", true, 0, 0, 0.5, 0.5), block("nextSlide", true, 0, 0, 0.5, 0.5),
                          block("stageMessage", true, 0, 0, 0.5, 0.5), block("slideCounter", true, 0, 0, 0.5, 0.5)},
                         {"serviceOrder"}),
            true, false},
        // One unreadable block is left out; the others and the clock format load.
        ReadCase{"BlockWithoutType",
                 R"json({"blocks":[{"type":"clock","w":1,"h":0.25},{"enabled":true}],"use24Hour":false})json",
                 withAppended({kBigClock},
                              {"timer", "currentSlide", "nextSlide", "stageMessage", "slideCounter", "serviceOrder"}),
                 false, true},
        ReadCase{"BlockOfWrongKind", R"json([{"type":"clock","w":1,"h":0.25},{"type":"timer","x":"left"},7,null])json",
                 withAppended({kBigClock},
                              {"timer", "currentSlide", "nextSlide", "stageMessage", "slideCounter", "serviceOrder"}),
                 true, true},
        ReadCase{"ClockFormatOfWrongKind", R"json({"blocks":[{"type":"clock","w":1,"h":0.25}],"use24Hour":"no"})json",
                 withAppended({kBigClock},
                              {"timer", "currentSlide", "nextSlide", "stageMessage", "slideCounter", "serviceOrder"}),
                 true, true},
        // Nothing readable: the default blocks rather than a blank stage.
        ReadCase{"EveryBlockUnreadable", R"json({"blocks":[{},{"type":1}],"use24Hour":false})json",
                 StageLayoutConfig::defaultBlocks(), false, true},
        ReadCase{"BlocksNotAList", R"json({"blocks":{"type":"clock"},"use24Hour":false})json",
                 StageLayoutConfig::defaultBlocks(), false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the preference ----------------------------------------------------------------------------

class StageLayoutPrefs : public testing::Test
{
protected:
    // Declared before prefs, whose initialiser uses its path. Members are destroyed in reverse, so
    // the directory also outlives the preferences.
    QTemporaryDir dir;
    Prefs prefs{dir.filePath("prefs.ini")};
};

// The plain reader reports an empty text as a problem, yet load must not make a backup of it, as
// there is nothing to keep.
TEST_F(StageLayoutPrefs, MissingOrEmptyIsTheDefaultLayout)
{
    EXPECT_EQ(StageLayoutConfig::load(prefs), StageLayoutConfig());
    prefs.setString(StageLayoutConfig::prefsKey, "");
    EXPECT_EQ(StageLayoutConfig::load(prefs), StageLayoutConfig());
    EXPECT_FALSE(prefs.contains(StageLayoutConfig::prefsBackupKey));
}

// The stored value is the exact text of toJsonString. A second Prefs on the same file then loads
// it, so the result doesn't come from the first object's memory.
TEST_F(StageLayoutPrefs, SavedLayoutLoadsBackWithoutBackup)
{
    const StageLayoutConfig custom = StageLayoutConfig::fromJsonString(kCustomText);
    custom.save(prefs);
    EXPECT_EQ(prefs.getString(StageLayoutConfig::prefsKey), kCustomText);

    Prefs reopened(prefs.filePath());
    EXPECT_EQ(StageLayoutConfig::load(reopened), custom);
    EXPECT_FALSE(reopened.contains(StageLayoutConfig::prefsBackupKey));
}

// The backup is written by load, not by save. By the time save runs, the config no longer holds
// the dropped block, and its text replaces the only other copy.
TEST_F(StageLayoutPrefs, UnreadableTextIsKeptAsBackupBeforeASave)
{
    // The timer has a text for x and is dropped; the clock is readable and must remain first.
    const QString stored = R"json({"blocks":[{"type":"clock","w":1,"h":0.25},{"type":"timer","x":"left"}]})json";
    prefs.setString(StageLayoutConfig::prefsKey, stored);

    const StageLayoutConfig loaded = StageLayoutConfig::load(prefs);
    EXPECT_EQ(loaded.blocks.first(), kBigClock);
    EXPECT_EQ(prefs.getString(StageLayoutConfig::prefsBackupKey), stored);

    loaded.save(prefs);
    EXPECT_EQ(prefs.getString(StageLayoutConfig::prefsKey), loaded.toJsonString());
    // Saving replaces the main key only. The backup still holds the text as it was before the
    // load.
    EXPECT_EQ(prefs.getString(StageLayoutConfig::prefsBackupKey), stored);
}
