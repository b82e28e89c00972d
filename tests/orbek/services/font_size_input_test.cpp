// The size field of the text panel: what typed text is read as, and what a commit reports.
#include "orbek/services/presentation/font_size_input.h"

#include <gtest/gtest.h>

using namespace orbek;
using font_size::Commit;

namespace {

TEST(FontSizeInputTest, TypedTextIsReadAsARoundedNumberWithinTheLimits)
{
    struct Case
    {
        const char* typed;
        std::optional<int> size;
    };
    const Case cases[] = {
        {"72", 72},
        {"72pt", 72},
        {" 72 PT ", 72},
        {"12.5", 13}, // rounded, halves up
        {"12.49", 12},
        {"12,5", 13}, // a decimal comma reads the same
        {".5", 8},    // 1 is held at the minimum
        {"5", 8},
        {"0", 8},
        {"999", 400},
        {"400.4", 400},
        {"99999999999999999999999999999999", 400}, // far beyond an int: held, not wrapped
        {"-20", std::nullopt},                     // a sign is refused, not dropped
        {"+20", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"pt", std::nullopt},
        {"12 14", std::nullopt},
        {"1e3", std::nullopt},
        {"12.5.1", std::nullopt},
        {"\u0663\u0662", std::nullopt}, // digits of other scripts are not read
    };
    for (const Case& c : cases)
        EXPECT_EQ(font_size::parseTypedSize(QString::fromUtf8(c.typed)), c.size) << c.typed;
}

TEST(FontSizeInputTest, CommitReportsOnlyANewSizeAndRewritesTheText)
{
    // A new size is reported and written back clamped.
    EXPECT_EQ(font_size::commitTypedText("72pt", 48), (Commit{72, "72"}));
    EXPECT_EQ(font_size::commitTypedText("5", 48), (Commit{8, "8"}));
    EXPECT_EQ(font_size::commitTypedText("999", 48), (Commit{400, "400"}));
    // The current size reports nothing, even when typed another way.
    EXPECT_EQ(font_size::commitTypedText("48.2", 48), (Commit{std::nullopt, "48"}));
    // Refused text reverts to the current size.
    EXPECT_EQ(font_size::commitTypedText("big", 48), (Commit{std::nullopt, "48"}));
    EXPECT_EQ(font_size::commitTypedText("", 48), (Commit{std::nullopt, "48"}));
    EXPECT_EQ(font_size::commitTypedText("-20", 48), (Commit{std::nullopt, "48"}));
}

TEST(FontSizeInputTest, PresetsAreHighlightedOnlyForPresetSizes)
{
    EXPECT_EQ(font_size::kPresets.size(), 23u);
    EXPECT_EQ(font_size::kPresets.front(), font_size::kMinimum);
    EXPECT_EQ(font_size::kPresets.back(), font_size::kMaximum);
    EXPECT_TRUE(std::is_sorted(font_size::kPresets.begin(), font_size::kPresets.end()));
    EXPECT_EQ(font_size::presetIndex(72), 15);
    EXPECT_EQ(font_size::presetIndex(73), -1);
}

} // namespace
