/*
 * Checks the four updates sent to the stage display: slide, timer, message and layout. Each is
 * written with toJson, compared with its exact wire form and read back with fromJson to an equal
 * value. Missing or null keys take defaults, but a value of the wrong kind throws
 * std::runtime_error, so an update is taken whole or not at all.
 */
#include "orbek/models/stage_message.h"

#include "orbek/models/stage_layout_config.h"

#include <gtest/gtest.h>

using namespace orbek;

// The text comparison fixes the key order as well, so Json has to keep the order in which keys
// were added.
TEST(StageSlideUpdate, WireTextRoundTripAndText)
{
    StageSlideUpdate u;
    u.currentContent = "Amazing grace";
    u.currentTitle = "Hymn 1";
    u.currentBody = "Amazing grace, how sweet";
    u.nextContent = "How sweet";
    u.nextTitle = "Hymn 1";
    u.slideIndex = 2;
    u.totalSlides = 5;
    EXPECT_EQ(u.toJson().dump(), R"({"currentContent":"Amazing grace","currentTitle":"Hymn 1",)"
                                 R"("currentBody":"Amazing grace, how sweet","nextContent":"How sweet",)"
                                 R"("nextTitle":"Hymn 1","slideIndex":2,"totalSlides":5})");
    EXPECT_EQ(StageSlideUpdate::fromJson(u.toJson()), u);
    // Here the argument is a JSON string that holds the encoded object. The reader must accept
    // this form as well as the object itself.
    EXPECT_EQ(StageSlideUpdate::fromJson(Json(u.toJson().dump())), u);

    // The slide after the next travels last, and only when there is one.
    u.upcomingContent = "Was blind";
    EXPECT_EQ(u.toJson().dump(), R"({"currentContent":"Amazing grace","currentTitle":"Hymn 1",)"
                                 R"("currentBody":"Amazing grace, how sweet","nextContent":"How sweet",)"
                                 R"("nextTitle":"Hymn 1","slideIndex":2,"totalSlides":5,"upcomingContent":"Was blind"})");
    EXPECT_EQ(StageSlideUpdate::fromJson(u.toJson()), u);
}

// A null title reads like a missing one. The position stays nullopt instead of 0, so a receiver
// can tell "not sent" from a number.
TEST(StageSlideUpdate, MissingKeysAreEmptyAndLeaveThePositionUnsaid)
{
    const StageSlideUpdate u =
        StageSlideUpdate::fromJson(Json::parse(R"({"currentTitle":"Psalm 23","nextTitle":null})"));
    EXPECT_EQ(u.currentTitle, "Psalm 23");
    EXPECT_EQ(u.currentContent, "");
    EXPECT_EQ(u.nextTitle, "");
    EXPECT_EQ(u.slideIndex, std::nullopt);
    EXPECT_EQ(u.totalSlides, std::nullopt);
}

// The texts are passed as JSON strings and parsed by the reader. "nonsense" must therefore give
// std::runtime_error too, not the library's own parse error.
TEST(StageSlideUpdate, AWronglyTypedKeyOrANonObjectIsRefused)
{
    const char* broken[] = {R"({"currentTitle":5})",
                            R"({"slideIndex":2.5})",
                            R"({"totalSlides":"5"})",
                            R"({"nextContent":["a"]})",
                            "[1,2]",
                            "nonsense"};
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        EXPECT_THROW(StageSlideUpdate::fromJson(Json(text)), std::runtime_error);
    }
    // A number is neither an object nor a text that could hold one.
    EXPECT_THROW(StageSlideUpdate::fromJson(Json(7)), std::runtime_error);
}

// Unlike the slide position, absent times become 0 and running becomes false. Fractions are
// refused rather than rounded, and 1 doesn't count as true.
TEST(StageTimerUpdate, RoundTripsAndReadsMissingKeysAsZero)
{
    const StageTimerUpdate t{300, 125, true};
    EXPECT_EQ(t.toJson().dump(), R"({"total":300,"remaining":125,"running":true})");
    EXPECT_EQ(StageTimerUpdate::fromJson(t.toJson()), t);
    EXPECT_EQ(StageTimerUpdate::fromJson(Json::object()), StageTimerUpdate{});
    EXPECT_EQ(StageTimerUpdate::fromJson(Json::parse(R"({"remaining":null})")), StageTimerUpdate{});
    for (const char* text : {R"({"total":"60"})", R"({"remaining":1.5})", R"({"running":1})", "true"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(StageTimerUpdate::fromJson(Json::parse(text)), std::runtime_error);
    }
}

// The message travels as a bare string with no object around it. Null and "" both read as no
// message, but a number is not turned into text.
TEST(StageMessageText, IsAStringAndNullClearsIt)
{
    EXPECT_EQ(StageMessageText{"Two minutes"}.toJson(), Json("Two minutes"));
    EXPECT_EQ(StageMessageText{}.toJson(), Json("")); // cleared is sent as an empty string
    EXPECT_EQ(StageMessageText::fromJson(Json("Wrap up")).text, "Wrap up");
    EXPECT_EQ(StageMessageText::fromJson(Json()).text, "");
    EXPECT_THROW(StageMessageText::fromJson(Json(5)), std::runtime_error);
    EXPECT_THROW(StageMessageText::fromJson(Json::object()), std::runtime_error);
}

TEST(StageLayoutUpdate, TravelsAsTheStoredTextAndRoundTrips)
{
    StageLayoutConfig layout;
    layout.blocks[1].enabled = false;
    layout.use24Hour = false;
    const StageLayoutUpdate u = StageLayoutUpdate::of(layout);
    // The layout is sent as one string holding its stored text, not as a nested object. Both forms
    // are read, as the last check shows.
    EXPECT_EQ(u.toJson(), Json(layout.toJsonString().toStdString()));
    EXPECT_EQ(StageLayoutUpdate::fromJson(u.toJson()), u);
    EXPECT_EQ(StageLayoutUpdate::fromJson(layout.toJson()), u);
}

// Stricter than the layout's own reader: no missing types are appended, and one bad block refuses
// the whole update instead of being left out.
TEST(StageLayoutUpdate, AListIsBlocksAloneAndOnlyAWholeLayoutIsRead)
{
    const Json block = StageLayoutConfig::defaultBlocks().first().toJson();
    // Json::array makes the list explicit, since braces around a single value could also be taken
    // as a plain copy.
    const StageLayoutUpdate list = StageLayoutUpdate::fromJson(Json::array({block}));
    ASSERT_EQ(list.blocks.size(), 1);
    EXPECT_TRUE(list.use24Hour);

    const StageLayoutUpdate noBlocks = StageLayoutUpdate::fromJson(Json::parse(R"({"use24Hour":false})"));
    EXPECT_TRUE(noBlocks.blocks.isEmpty()); // exactly the blocks sent
    EXPECT_FALSE(noBlocks.use24Hour);

    // The third entry pairs a good block with one that has no type; the last is a string whose
    // content can't be parsed.
    const Json broken[] = {Json::parse(R"({"use24Hour":"yes"})"), Json::parse(R"({"blocks":{}})"),
                           Json::array({block, Json::object()}), Json(12), Json("{not json")};
    for (const Json& arg : broken) {
        SCOPED_TRACE(arg.dump());
        EXPECT_THROW(StageLayoutUpdate::fromJson(arg), std::runtime_error);
    }
}
