/*
 * Checks how styled ranges of an element's text are set, queried, cut into runs and kept in place
 * while the text changes. The formatting and edit tables share one path: spans() parses a case's
 * compact notation, element() puts the result on a new element, the library call changes that list
 * in place, and describe() writes it back in the same notation for comparison. Range queries and
 * runs start from the same helpers but compare values, texts and weights instead. Positions count
 * UTF-16 units and ends are exclusive, so an emoji outside the basic plane takes two positions.
 */
#include "orbek/utils/rich_text_spans.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <limits>
#include <string>

using namespace orbek;
using namespace orbek::richtext;

namespace {

// Spans in a short notation: "0-3+i 3-5+b+i 5-8-b#FFFF0000" is [0,3) italic, [3,5) bold and
// italic, [5,8) not bold and red. +b/-b, +i/-i, +u/-u set an override to true/false.
std::vector<RichSpan> spans(const QString& text)
{
    std::vector<RichSpan> result;
    for (const QString& token : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        RichSpan span;
        // The search begins at the second character, so a minus at the very front would be read as
        // the sign of the start and not as the separator.
        qsizetype i = token.indexOf(QLatin1Char('-'), 1);
        // The 64-bit conversion matters: some cases store 9223372036854775807 as an end. Text that
        // is not a number becomes 0 without a failure.
        span.start = token.left(i).toLongLong();
        qsizetype j = i + 1;
        while (j < token.size() && token.at(j).isDigit())
            ++j;
        // For "3-5+b+i" the separator is at 1 and the digit scan stops at 3, so mid(2, 1) gives
        // "5" and the overrides are read from position 3.
        span.end = token.mid(i + 1, j - i - 1).toLongLong();
        // A flag is a sign and a letter, hence the step of 2. A sign must be followed by a letter,
        // because at(j + 1) needs a valid index.
        for (; j < token.size(); j += 2) {
            const QChar sign = token.at(j);
            if (sign == QLatin1Char('#')) {
                span.color = token.mid(j + 1, 8).toUInt(nullptr, 16);
                // A colour takes 9 characters, the # and 8 hex digits. This adds 7 and the loop's
                // own step, which still runs after continue, adds the other 2.
                j += 7;
                continue;
            }
            const bool value = sign == QLatin1Char('+');
            switch (token.at(j + 1).toLatin1()) {
            case 'b':
                span.bold = value;
                break;
            case 'i':
                span.italic = value;
                break;
            case 'u':
                span.underline = value;
                break;
            default:
                // This marks the test as failed but does not stop it, so parsing goes on and the
                // span is still added without that override.
                ADD_FAILURE() << "bad span notation " << token.toStdString();
            }
        }
        // Spans are kept in the order written, with no sorting, merging or checking, so a case can
        // store overlapping, empty or unordered spans on purpose.
        result.push_back(span);
    }
    return result;
}

// Writes spans in the order of the list, with the overrides in the fixed order b, i, u, colour.
// Expected strings must use that order too: a span parsed from "3-5+i+b" comes back as "3-5+b+i".
// An empty list gives an empty string.
std::string describe(const std::vector<RichSpan>& list)
{
    QStringList parts;
    for (const RichSpan& s : list) {
        QString part = QString::number(s.start) + QLatin1Char('-') + QString::number(s.end);
        // The first test asks whether the override is set at all and the second reads its value.
        // An unset flag therefore prints nothing while an explicit false prints "-b", and the two
        // never compare equal.
        auto flag = [&](const std::optional<bool>& v, char name) {
            if (v)
                part += QLatin1Char(*v ? '+' : '-') + QString(QLatin1Char(name));
        };
        flag(s.bold, 'b');
        flag(s.italic, 'i');
        flag(s.underline, 'u');
        // number() drops leading zeros, so the padding restores the 8 digits that spans() reads:
        // 0x00FF0000 would otherwise print as "FF0000".
        if (s.color)
            part += QLatin1Char('#') + QString::number(*s.color, 16).toUpper().rightJustified(8, QLatin1Char('0'));
        parts << part;
    }
    return parts.join(' ').toStdString();
}

// Leaves the style flags at the element's defaults, under which text is bold. Tests that expect
// weight 400 from uncovered text must clear isBold themselves.
CanvasElement element(const QString& content, const QString& spanText = {})
{
    CanvasElement e("elem_1", true, QPointF(0, 0), QSizeF(800, 200));
    e.content = content;
    e.richSpans = spans(spanText);
    return e;
}

// Every letter is one unit, so a position is also the index of a letter and the text ends at 10.
const QString tenChars = QStringLiteral("abcdefghij");
const QString praying = QString::fromUtf8("I \U0001F64F you"); // the emoji is units 2 and 3

// Returns a new but equal value on every call, so a test can pass one result in and compare with
// another. The weight and colour differ from what the tests set through spans or the element,
// which shows where a resolved value came from.
TextStyle baseStyle()
{
    TextStyle style;
    style.fontFamily = "Georgia";
    style.fontSize = 64;
    style.fontWeight = 400;
    style.color = 0xFFEEEEEE;
    style.shadows = std::vector<TextShadow>{TextShadow{0x80000000, QPointF(1, 2), 3}};
    return style;
}

} // namespace

// --- applyFormatToRange ---------------------------------------------------------------------

struct FormatCase
{
    // Becomes part of the GoogleTest name, so it must be unique within its table and use letters,
    // digits or underscores.
    const char* name;
    QString content;
    QString before;
    qint64 start;
    qint64 end;
    // A field left out stays unset and does not touch that override, which is different from
    // giving it as false.
    SpanFormat format;
    std::string after;
};

class ApplyFormat : public ::testing::TestWithParam<FormatCase>
{
};

// Formatting works on the list in place. The result is compared as a whole, so order, cuts and
// joins count as much as the overrides.
TEST_P(ApplyFormat, GivesTheRangeTheOverridesAndKeepsSpansTidy)
{
    const FormatCase& c = GetParam();
    CanvasElement e = element(c.content, c.before);
    applyFormatToRange(e, c.start, c.end, c.format);
    EXPECT_EQ(describe(e.richSpans), c.after);
}

// A negative start makes the call do nothing, while an end past the text is cut to its length, so
// 2 to 100 becomes 2-10. Formatting 3 to 8 over "0-5+i" cuts at 3 and 5, and the shared part 3-5
// keeps italic and gains bold. Tidying sorts, joins touching spans with equal overrides and drops
// those that are empty or override nothing: 0-2, 2-4 and 4-6 become 0-6, while 5-5 and 6-8 vanish.
// Stored ends are not cut to the text, so the largest 64-bit end survives.
INSTANTIATE_TEST_SUITE_P(
    Table, ApplyFormat,
    ::testing::Values(FormatCase{"emptyRange", tenChars, "", 3, 3, {.bold = true}, ""},
                      FormatCase{"negativeStart", tenChars, "", -1, 4, {.bold = true}, ""},
                      FormatCase{"endClampedToText", tenChars, "", 2, 100, {.bold = true}, "2-10+b"},
                      FormatCase{"firstSpan", tenChars, "", 0, 5, {.bold = true}, "0-5+b"},
                      FormatCase{"splitsAnOverlap", tenChars, "0-5+i", 3, 8, {.bold = true}, "0-3+i 3-5+b+i 5-8+b"},
                      FormatCase{"joinsTouchingEqual", tenChars, "0-3+b", 3, 6, {.bold = true}, "0-6+b"},
                      FormatCase{"insideASpan", tenChars, "0-10+i", 4, 6, {.underline = true}, "0-4+i 4-6+i+u 6-10+i"},
                      FormatCase{"explicitFalse", tenChars, "", 2, 6, {.bold = false}, "2-6-b"},
                      FormatCase{"colourOverColour",
                                 tenChars,
                                 "0-10#FFFF0000",
                                 3,
                                 5,
                                 {.color = 0xFF0000FF},
                                 "0-3#FFFF0000 3-5#FF0000FF 5-10#FFFF0000"},
                      FormatCase{"nothingGivenOnlyTidies", tenChars, "4-6+b 0-2+b 2-4+b 5-5+i 6-8", 0, 10, {}, "0-6+b"},
                      FormatCase{
                          "sortsStoredOrder", tenChars, "6-8+u 0-2+i", 4, 5, {.bold = true}, "0-2+i 4-5+b 6-8+u"},
                      FormatCase{"rangeBeyondTheText", tenChars, "2-4+b", 15, 20, {.bold = true}, "2-4+b"},
                      FormatCase{"wholeEmoji", praying, "", 2, 4, {.italic = true}, "2-4+i"},
                      FormatCase{"hugeStoredEnd",
                                 tenChars,
                                 "0-9223372036854775807+b",
                                 2,
                                 4,
                                 {.italic = true},
                                 "0-2+b 2-4+b+i 4-9223372036854775807+b"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- range tests ----------------------------------------------------------------------------

enum class Property
{
    bold,
    italic,
    underline
};

struct RangeCase
{
    const char* name;
    QString spans;
    Property property;
    qint64 start;
    qint64 end;
    // Holds a value when all characters of the range agree, and nothing when they differ or the
    // range holds no character of the text.
    std::optional<bool> expected;
};

class RangeTest : public ::testing::TestWithParam<RangeCase>
{
};

TEST_P(RangeTest, ResolvesEveryCharacterOfTheRange)
{
    const RangeCase& c = GetParam();
    CanvasElement e = element(tenChars, c.spans); // bold, upright, not underlined
    // The three queries return the same optional type, which is what lets one variable take
    // whichever the case selects.
    const auto result = c.property == Property::bold     ? isRangeBold(e, c.start, c.end)
                        : c.property == Property::italic ? isRangeItalic(e, c.start, c.end)
                                                         : isRangeUnderline(e, c.start, c.end);
    EXPECT_EQ(result, c.expected);
}

// In "halfInside" characters 0 and 1 take the element's bold and 2 and 3 the span's false, so
// there is no single answer. A query over 8 to 25 asks just 8 and 9, and the bold span from 10 on
// has no say. When spans overlap, the first in the list that sets the property decides, whereas
// resolvedStyleAt lets the last one win. A negative start still gives an answer here, unlike in
// applyFormatToRange.
INSTANTIATE_TEST_SUITE_P(
    Table, RangeTest,
    ::testing::Values(RangeCase{"explicitFalse", "2-6-b", Property::bold, 2, 6, false},
                      RangeCase{"halfInside", "2-6-b", Property::bold, 0, 4, std::nullopt},
                      RangeCase{"elementFlag", "2-6-b", Property::bold, 0, 2, true},
                      RangeCase{"emptyRange", "", Property::bold, 5, 5, std::nullopt},
                      RangeCase{"beyondTheText", "", Property::bold, 20, 25, std::nullopt},
                      RangeCase{"onlyCharactersOfTheText", "8-10-b 10-25+b", Property::bold, 8, 25, false},
                      RangeCase{"firstSpanWins", "0-5-b 0-5+b", Property::bold, 0, 5, false},
                      RangeCase{"noneOverrideFallsThrough", "0-5+i 0-5-b", Property::bold, 0, 5, false},
                      RangeCase{"italic", "0-4+i+u", Property::italic, 0, 4, true},
                      RangeCase{"italicMixed", "0-4+i+u", Property::italic, 0, 5, std::nullopt},
                      RangeCase{"underlineOff", "0-4+i+u", Property::underline, 4, 10, false},
                      RangeCase{"negativeStart", "", Property::italic, -3, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The table above is registered as Table/RangeTest, so this plain test can use the same suite name
// without deriving from the parameterised class.
TEST(RangeTest, CheckRangePropertyAsksEachCharacterOnce)
{
    const CanvasElement e = element(tenChars);
    std::vector<qint64> asked;
    EXPECT_EQ(checkRangeProperty(e, 7, 40,
                                 [&](qint64 p) {
                                     // Recording the positions shows that the end 40 is cut to 10
                                     // and that 7, 8 and 9 are visited in order. The constant
                                     // answer keeps the result uniform.
                                     asked.push_back(p);
                                     return true;
                                 }),
              true);
    EXPECT_EQ(asked, (std::vector<qint64>{7, 8, 9}));
}

// --- styles and runs ------------------------------------------------------------------------

TEST(ResolvedStyle, LastCoveringSpanWinsAndTheRestComesFromTheBase)
{
    // Position 2 is covered by the first two spans, which disagree on bold, and the later -b wins.
    // The italic span starts at 3 and does not reach it. Position 9 lies outside all three and
    // shows the fallback.
    CanvasElement e = element(tenChars, "0-5+b 0-5-b+u#FF00FF00 3-8+i");
    e.isBold = false;
    e.textColor = 0xFFFFFFFF;

    const TextStyle at2 = resolvedStyleAt(e, 2, baseStyle());
    EXPECT_EQ(at2.fontWeight, 400);
    EXPECT_TRUE(at2.underline);
    EXPECT_FALSE(at2.italic);
    EXPECT_EQ(at2.color, 0xFF00FF00u);
    EXPECT_EQ(at2.fontFamily, "Georgia");
    EXPECT_EQ(at2.fontSize, 64);
    // Spans carry no family, size or shadows, so these have to pass through from the base style.
    EXPECT_EQ(at2.shadows, baseStyle().shadows);

    const TextStyle at9 = resolvedStyleAt(e, 9, baseStyle());
    EXPECT_EQ(at9.fontWeight, 400);
    EXPECT_FALSE(at9.italic);
    EXPECT_EQ(at9.color, 0xFFFFFFFFu); // the element's colour, not the base style's
}

struct RunsCase
{
    const char* name;
    QString content;
    QString spans;
    QStringList texts;
    // Runs parallel to texts: entry i is the weight of run i, and both lists need the same length.
    std::vector<int> weights;
};

class BuildRuns : public ::testing::TestWithParam<RunsCase>
{
};

TEST_P(BuildRuns, CutsTheTextAtSpanEdges)
{
    const RunsCase& c = GetParam();
    CanvasElement e = element(c.content, c.spans);
    // With the flag cleared, 400 means no bold span applied and 700 means one did.
    e.isBold = false;
    const std::vector<TextRun> runs = buildTextSpans(e, baseStyle());
    QStringList texts;
    std::vector<int> weights;
    QString joined;
    for (const TextRun& run : runs) {
        texts << run.text;
        weights.push_back(run.style.fontWeight);
        joined += run.text;
    }
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(weights, c.weights);
    // Put together, the runs must give back the content with nothing lost or doubled. Empty
    // content is the exception, as it yields the placeholder "Type here".
    if (!c.content.isEmpty()) {
        EXPECT_EQ(joined, c.content);
    }
}

// An edge that falls between the two units of an emoji moves to its end, since cutting there would
// leave half a surrogate pair in each run. With the emoji at units 2 and 3, the span 3-8 turns
// bold from 4 on and the emoji stays at 400. The span 2-3 covers its first unit, so the whole
// emoji is bold.
INSTANTIATE_TEST_SUITE_P(
    Table, BuildRuns,
    ::testing::Values(
        RunsCase{"emptyText", "", "0-3+b", {"Type here"}, {400}},
        RunsCase{"noSpans", "Amazing grace", "", {"Amazing grace"}, {400}},
        RunsCase{"stretches", "Amazing grace", "0-7+b 8-13+u", {"Amazing", " ", "grace"}, {700, 400, 400}},
        RunsCase{"endBeyondText", tenChars, "3-40+b", {"abc", "defghij"}, {400, 700}},
        RunsCase{"spanWhollyBeyond", tenChars, "20-30+b", {tenChars}, {400}},
        RunsCase{"emojiSpan", praying, "2-4+b", {"I ", QString::fromUtf8("\U0001F64F"), " you"}, {400, 700, 400}},
        RunsCase{
            "cutInsideEmojiMovesPastIt", praying, "3-8+b", {QString::fromUtf8("I \U0001F64F"), " you"}, {400, 700}},
        RunsCase{"emojiTakesItsFirstUnitsStyle",
                 praying,
                 "2-3+b",
                 {"I ", QString::fromUtf8("\U0001F64F"), " you"},
                 {400, 700, 400}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BuildRuns, EmptyAndPlainTextUseTheBaseStyleUnchanged)
{
    CanvasElement e = element("");
    e.isItalic = true; // not applied to the placeholder or to text without spans
    // Whole runs are compared, so the base weight of 400 must survive even though the element is
    // bold by default.
    EXPECT_EQ(buildTextSpans(e, baseStyle()), (std::vector<TextRun>{TextRun{"Type here", baseStyle()}}));
    e.content = "Hallelujah";
    EXPECT_EQ(buildTextSpans(e, baseStyle()), (std::vector<TextRun>{TextRun{"Hallelujah", baseStyle()}}));
}

// --- following edits ------------------------------------------------------------------------

struct EditCase
{
    const char* name;
    QString before;
    // Given in positions of the text before the edit: the units from start to start + deleted go
    // away and inserted new ones take their place.
    qint64 start;
    qint64 deleted;
    qint64 inserted;
    std::string after;
};

class FollowEdit : public ::testing::TestWithParam<EditCase>
{
};

TEST_P(FollowEdit, MovesStretchesShrinksOrDropsSpans)
{
    const EditCase& c = GetParam();
    CanvasElement e = element(tenChars, c.before);
    // This overload works from the three numbers alone, and the element's content is left as it
    // was.
    adjustSpansForEdit(e, c.start, c.deleted, c.inserted);
    EXPECT_EQ(describe(e.richSpans), c.after);
}

// Text inserted at a span's start pushes it, inside joins it, and at its end stays out. Replacing
// 4 to 7 by two units in "2-5+b" cuts the span at 4 and then takes in the new text, giving 2-6. An
// edit that neither deletes nor inserts leaves even an empty span stored, while a real edit drops
// it. The largest end stays at its limit when 5 is added instead of wrapping round.
INSTANTIATE_TEST_SUITE_P(
    Table, FollowEdit,
    ::testing::Values(EditCase{"insertAtStartPushes", "2-5+b", 2, 0, 3, "5-8+b"},
                      EditCase{"insertInsideJoins", "2-5+b", 3, 0, 3, "2-8+b"},
                      EditCase{"insertAtEndStaysOutside", "2-5+b", 5, 0, 3, "2-5+b"},
                      EditCase{"deleteBefore", "2-5+b", 0, 2, 0, "0-3+b"},
                      EditCase{"deleteInside", "2-5+b", 3, 1, 0, "2-4+b"},
                      EditCase{"deleteTail", "2-5+b", 3, 2, 0, "2-3+b"}, EditCase{"deleteWhole", "2-5+b", 1, 4, 0, ""},
                      EditCase{"deleteAfter", "2-5+b", 5, 3, 0, "2-5+b"},
                      // A deletion reaching into a span from before it: the span starts where the deletion did
                      // and takes in nothing that was outside it.
                      EditCase{"deletionStartsBeforeSpan", "5-10+b", 3, 3, 0, "3-7+b"},
                      EditCase{"replacementOverSpanStart", "5-10+b", 3, 3, 1, "3-8+b"},
                      EditCase{"replacementOfSpanTail", "2-5+b", 4, 3, 2, "2-6+b"},
                      EditCase{"nothing", "2-5+b 1-1+i", 4, 0, 0, "2-5+b 1-1+i"},
                      EditCase{"negativeArgumentsAreNoEdit", "2-5+b", -1, 2, 0, "2-5+b"},
                      EditCase{"listOrderKept", "6-8+u 0-4+i", 1, 1, 0, "5-7+u 0-3+i"},
                      EditCase{"emptyStoredSpanDropped", "3-3+b 2-5+i", 8, 0, 1, "2-5+i"},
                      EditCase{"hugeEndsDoNotOverflow", "0-9223372036854775807+b", 0, 0, 5, "5-9223372036854775807+b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FollowEdit, OneCharacterReplacedByOneLeavesEverySpan)
{
    // The spans cover all ten positions, touch at 2 and 5 and overlap at 7, so the loop meets
    // starts, ends and shared characters.
    const QString before = "0-2+b 2-5+i 5-8+u 7-10#FF112233";
    for (qint64 p = 0; p < 10; ++p) {
        // A new element per position keeps one edit from hiding the effect of another.
        CanvasElement e = element(tenChars, before);
        adjustSpansForEdit(e, p, 1, 1);
        EXPECT_EQ(describe(e.richSpans), describe(spans(before))) << p;
    }
}

struct TextChangeCase
{
    const char* name;
    QString oldText;
    QString newText;
    qint64 caret; // start of the selection after the change
    QString before;
    std::string after;
};

class FollowTextChange : public ::testing::TestWithParam<TextChangeCase>
{
};

TEST_P(FollowTextChange, FindsTheEditFromLengthsAndCaret)
{
    const TextChangeCase& c = GetParam();
    CanvasElement e = element(c.oldText, c.before);
    // The element still holds the old text at this point. This overload works out position and
    // lengths from the two texts and the caret, which also counts UTF-16 units: 3 after an emoji
    // and a space.
    adjustSpansForEdit(e, c.oldText, c.newText, c.caret);
    EXPECT_EQ(describe(e.richSpans), c.after);
}

// "Hello big world" is 4 units longer and the caret is at 10, so 4 units were inserted at 6 and
// the span 6-11 moves to 10-15. From "abcdefghij" to "abcxij" 4 units are lost with the caret at
// 4, so the result is that of deleting 4 to 8: the span 5-10 becomes 4-6. Texts of equal length
// leave the spans alone.
INSTANTIATE_TEST_SUITE_P(
    Table, FollowTextChange,
    ::testing::Values(
        TextChangeCase{"typedBeforeSpan", "Hello world", "Hello big world", 10, "6-11+b", "10-15+b"},
        TextChangeCase{"typedInsideSpan", "Hello world", "Hello woXrld", 9, "6-11+b", "6-12+b"},
        TextChangeCase{"backspace", "Hello world", "Hello wrld", 7, "6-11+b", "6-10+b"},
        TextChangeCase{"sameLengthLeavesSpans", tenChars, "abcXefghij", 4, "0-4+b 4-6+i", "0-4+b 4-6+i"},
        TextChangeCase{"emojiTypedBefore", "Pray", QString::fromUtf8("\U0001F64F Pray"), 3, "0-4+b", "3-7+b"},
        TextChangeCase{"emojiTypedAfter", "Pray", QString::fromUtf8("Pray\U0001F64F"), 6, "0-4+b", "0-4+b"},
        TextChangeCase{"emojiDeleted", praying, "I  you", 2, "2-4+b 4-8+i", "2-6+i"},
        TextChangeCase{"selectionReplacedByLess", tenChars, "abcxij", 4, "5-10+b 0-2+i", "4-6+b 0-2+i"},
        // The caret does not sit at the edit: the texts show where it was, and spans stay on their
        // characters instead of sliding over others.
        TextChangeCase{"deletionWithStrayCaret", tenChars, "abcdefgh", 0, "5-8+b", "5-8+b"},
        TextChangeCase{"insertionWithStrayCaret", tenChars, "abcdefghijXY", 0, "5-8+b", "5-8+b"},
        TextChangeCase{"replacementWithStrayCaret", tenChars, "abcxij", 0, "8-10+b", "4-6+b"},
        // Where repeated letters leave it open, the caret decides.
        TextChangeCase{"repeatedLettersCaretAtStart", "aaa", "aa", 0, "0-1+b 2-3+i", "1-2+i"},
        TextChangeCase{"repeatedLettersCaretAtEnd", "aaa", "aa", 2, "0-1+b 2-3+i", "0-1+b"}),
    [](const auto& info) { return std::string(info.param.name); });
