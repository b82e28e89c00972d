/*
 * Checks the typed readers for JSON objects. A missing key and an explicit null both yield the
 * caller's default, or an exception where the value is required, while a value of the wrong type
 * is refused instead of converted.
 */
#include "common/json_read.h"

#include <gtest/gtest.h>

using namespace orbek;

TEST(JsonRead, MissingAndNullGiveDefaults)
{
    // "a" is present but null and "b" is absent; both cases must behave the same.
    const Json obj = Json::parse(R"({"a": null})");
    EXPECT_EQ(json::readString(obj, "a", "x"), "x");
    EXPECT_EQ(json::readInt(obj, "b", 7), 7);
    EXPECT_DOUBLE_EQ(json::readDouble(obj, "a", 1.5), 1.5);
    EXPECT_TRUE(json::readBool(obj, "a", true));
    EXPECT_EQ(json::readOptionalString(obj, "a"), std::nullopt);
    EXPECT_EQ(json::findArray(obj, "a"), nullptr);
    EXPECT_THROW(json::requireString(obj, "a"), JsonMissingKeyError);
}

TEST(JsonRead, WrongTypesAreRejected)
{
    // A number written as 28.0 is a real to the parser, so readInt refuses it although it has no
    // fraction. The other way round is allowed: readDouble takes the integer 28.
    const Json obj = Json::parse(R"({"real": 28.0, "int": 28, "text": "t", "list": [], "flag": 1})");
    EXPECT_EQ(json::readInt(obj, "int"), 28);
    EXPECT_THROW(json::readInt(obj, "real"), JsonTypeError);
    EXPECT_DOUBLE_EQ(json::readDouble(obj, "int"), 28.0);
    EXPECT_THROW(json::readDouble(obj, "text"), JsonTypeError);
    EXPECT_THROW(json::readString(obj, "int"), JsonTypeError);
    EXPECT_THROW(json::readBool(obj, "flag"), JsonTypeError);
    EXPECT_THROW(json::findObject(obj, "list"), JsonTypeError);
    // Reading a key from something that is not an object is a type error, not a missing key.
    EXPECT_THROW(json::readString(Json::array(), "x"), JsonTypeError);
}

TEST(JsonRead, IntegersBeyondSixtyFourBitsAreRejected)
{
    // "big" is 2^64 - 1 and fits only an unsigned integer; as a signed one it would wrap to -1.
    // "max" is the largest value accepted.
    const Json obj = Json::parse(R"({"big": 18446744073709551615, "max": 9223372036854775807})");
    EXPECT_THROW(json::readInt(obj, "big"), JsonTypeError);
    EXPECT_EQ(json::readInt(obj, "max"), std::numeric_limits<qint64>::max());
}

TEST(JsonRead, ColoursKeepTheirLow32Bits)
{
    // Colours may come as unsigned or as negative signed numbers: -16777216 is -0x1000000, whose
    // low 32 bits are 0xFF000000.
    const Json obj = Json::parse(R"({"c": 4294967295, "neg": -16777216})");
    EXPECT_EQ(json::readColor(obj, "c", 0), 0xFFFFFFFFu);
    EXPECT_EQ(json::readColor(obj, "neg", 0), 0xFF000000u);
}
