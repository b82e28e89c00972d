/*
 * Checks the JSON parsing wrappers, which refuse text nested deeper than 256 levels. Test texts
 * are built by repeating an opener and a closer; the checks cover the exact limit, brackets that
 * are only string content, and the form that returns a discarded value with a reason instead of
 * throwing.
 */
#include "common/json_parse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace orbek {
namespace {

using ::testing::HasSubstr;

// Puts `inner` between `depth` openers and as many closers: nested(2) gives "[[]]". Objects need a
// non-empty `inner`, because the innermost key must have a value.
std::string nested(int depth, const std::string& open = "[", const std::string& close = "]",
                   const std::string& inner = "")
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    text += inner;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

TEST(JsonParseTest, NestingIsLimitedAt256Levels)
{
    // The outermost array holds exactly one element, the next array.
    EXPECT_EQ(json::parse(nested(256)).size(), 1u);
    EXPECT_TRUE(json::parse(nested(256, "{\"k\":", "}", "1")).is_object());
    // One level too many is refused for arrays and objects alike. The reported position counts
    // from 1, so in the array texts it is byte 257 whether 257 or 100000 levels follow.
    for (const std::string& text : {nested(257), nested(257, "{\"k\":", "}", "1"), nested(100000)}) {
        try {
            json::parse(text);
            // The exception itself has to be inspected, so an accepted text is reported by hand
            // here.
            ADD_FAILURE() << "accepted " << text.size() << " bytes of nesting";
        } catch (const Json::parse_error& e) {
            EXPECT_THAT(e.what(), HasSubstr("nested deeper than 256 levels"));
            // Points at the bracket that opens level 257.
            EXPECT_EQ(std::count_if(text.begin(), text.begin() + qsizetype(e.byte),
                                    [](char c) { return c == '[' || c == '{'; }),
                      257);
        }
    }
}

TEST(JsonParseTest, BracketsInsideStringsDoNotCount)
{
    // Escaped quotes and backslashes must not end the string early.
    const std::string brackets(1000, '[');
    // In the third text the first string is one escaped backslash. Taking its closing quote for an
    // escaped one would run the string on to the next quote and count the 1000 brackets as
    // nesting.
    const std::string texts[] = {
        "[\"" + brackets + "\"]",
        "{\"" + brackets + "\":\"\\\"" + brackets + "\"}",
        "[\"\\\\\", \"" + brackets + "\"]",
    };
    for (const std::string& text : texts)
        EXPECT_NO_THROW(json::parse(text)) << text.substr(0, 20);

    // A quote escaped by an escaped backslash ends the string: what follows is real nesting.
    EXPECT_THROW(json::parse("[\"\\\\\"," + nested(300) + "]"), Json::parse_error);
}

TEST(JsonParseTest, DiscardedFormGivesTheReason)
{
    std::string error;
    EXPECT_TRUE(json::parseOrDiscarded(nested(100000), &error).is_discarded());
    EXPECT_THAT(error, HasSubstr("nested deeper than 256 levels"));
    EXPECT_TRUE(json::parseOrDiscarded(std::string_view("{oops"), &error).is_discarded());
    EXPECT_THAT(error, HasSubstr("parse error"));
    EXPECT_EQ(json::parseOrDiscarded(QByteArray("{\"a\":[1]}")), Json({{"a", {1}}}));
    // A stray closer does not hide deeper nesting after it.
    EXPECT_TRUE(json::firstTooDeep("]]]]" + nested(257)).has_value());
    // The ten levels close again before the 256 open, so the depth peaks exactly at the limit.
    // Ignoring closers would give 266.
    EXPECT_FALSE(json::firstTooDeep(nested(10) + "]]]]" + nested(256)).has_value());
}

} // namespace
} // namespace orbek
