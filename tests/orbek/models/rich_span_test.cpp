/*
 * Checks that a RichSpan keeps an unset override apart from one set to false, both when written as
 * a compact map and when read back.
 */
#include "orbek/models/rich_span.h"

#include <gtest/gtest.h>

using namespace orbek;

TEST(RichSpan, MapHasPositionsThenOnlyTheSetOverrides)
{
    EXPECT_EQ((RichSpan{3, 9, {}, {}, {}, {}}).toMap().dump(), R"({"s":3,"e":9})");
    // The colour is written as an unsigned decimal: 0xFFFF0000 is 4294901760.
    EXPECT_EQ((RichSpan{0, 4, false, true, false, 0xFFFF0000u}).toMap().dump(),
              R"({"s":0,"e":4,"b":false,"i":true,"u":false,"c":4294901760})");
    EXPECT_EQ((RichSpan{1, 2, {}, {}, true, {}}).toMap().dump(), R"({"s":1,"e":2,"u":true})");
}

TEST(RichSpan, ReadsWhatItWritesAndKeepsFalseOverrides)
{
    for (const RichSpan& span : {RichSpan{0, 4, false, true, false, 0xFFFF0000u}, RichSpan{2, 7, {}, {}, {}, 0u},
                                 RichSpan{5, 6, true, {}, {}, {}}}) {
        EXPECT_EQ(RichSpan::fromMap(span.toMap()), span);
    }
}

TEST(RichSpan, MissingValuesReadAsZeroAndNone)
{
    EXPECT_EQ(RichSpan::fromMap(Json::object()), (RichSpan{0, 0, {}, {}, {}, {}}));
    // A negative colour is read as the same 32 bits: -65536 plus 4294967296 is 4294901760, or
    // 0xFFFF0000.
    EXPECT_EQ(RichSpan::fromMap(Json::parse(R"({"s": null, "e": 5, "b": null, "c": -65536})")),
              (RichSpan{0, 5, {}, {}, {}, 0xFFFF0000u}));
}

TEST(RichSpan, WrongTypesAreRejected)
{
    // Positions must be JSON integers, so even 2.0 is refused.
    for (const char* map : {R"({"s": "0"})", R"({"e": 2.0})", R"({"b": 1})", R"({"i": "yes"})", R"({"c": 1.5})",
                            R"([0, 5])", R"("0-5")"}) {
        EXPECT_THROW(RichSpan::fromMap(Json::parse(map)), JsonTypeError) << map;
    }
}
