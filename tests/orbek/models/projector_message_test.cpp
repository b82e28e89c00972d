/*
 * Checks the messages that drive the projector window: slide updates, with optional slides ahead,
 * and video commands. Updates are compared as exact JSON text and sent through toJson and
 * fromJson, which takes an object or text holding one. Reading an update is forgiving: each
 * unusable value falls back to its own default. A video command has no default, so an unknown one
 * reads as nothing.
 */
#include "orbek/models/projector_message.h"

#include <gtest/gtest.h>

using namespace orbek;

namespace {

// Gives values that differ from the defaults, such as false for both video flags and 750 for the
// fade, so that a key lost on the way shows up as a difference. The "ä" in the image path does the
// same for text beyond ASCII.
ProjectorSlideUpdate sample()
{
    ProjectorSlideUpdate u;
    u.content = QStringLiteral("Amazing grace, how sweet");
    u.elements = {Json::parse(R"({"id":"elem_1","type":"text","content":"Grace","px":160})"),
                  Json::parse(R"({"id":"elem_2","type":"image","imagePath":"/p/ä.png"})")};
    u.backgroundType = QStringLiteral("video");
    u.backgroundPath = QStringLiteral("/media/loop.mp4");
    u.videoLooping = false;
    u.videoPlaying = false;
    u.fadeDurationMs = 750;
    return u;
}

} // namespace

TEST(ProjectorSlideUpdate, WireTextKeepsItsKeysOrderAndTypes)
{
    ProjectorSlideUpdate u;
    u.content = "Grace";
    u.elements = {Json{{"id", "e1"}}};
    u.backgroundType = "black";
    u.videoPlaying = false;
    u.fadeDurationMs = 500;
    // The text is compared, not the value, because that also fixes the key order. Fields left at
    // their defaults, here backgroundPath and videoLooping, are written as well.
    EXPECT_EQ(u.toJson().dump(),
              R"({"content":"Grace","elements":[{"id":"e1"}],"backgroundType":"black",)"
              R"("backgroundPath":"","videoLooping":true,"videoPlaying":false,"fadeDurationMs":500})");
}

TEST(ProjectorSlideUpdate, RoundTripsAsValueAndAsText)
{
    const ProjectorSlideUpdate u = sample();
    EXPECT_EQ(ProjectorSlideUpdate::fromJson(u.toJson()), u);
    // Wraps the dumped text in a JSON string, the second form that fromJson accepts.
    EXPECT_EQ(ProjectorSlideUpdate::fromJson(Json(u.toJson().dump())), u);
}

TEST(ProjectorSlideUpdate, MissingOrWronglyTypedKeysTakeTheWindowDefaults)
{
    const ProjectorSlideUpdate defaults;
    EXPECT_EQ(defaults.backgroundType, "none");
    EXPECT_TRUE(defaults.videoLooping);
    EXPECT_TRUE(defaults.videoPlaying);
    EXPECT_EQ(defaults.fadeDurationMs, 0);

    // Anything that is not an object, or text of one, reads as no keys at all.
    for (const Json& arg : {Json(), Json::array({1, 2}), Json(42), Json("nonsense"), Json("[1]"), Json::object()}) {
        SCOPED_TRACE(arg.dump());
        EXPECT_EQ(ProjectorSlideUpdate::fromJson(arg), defaults);
    }
    // Nothing is converted: 0 does not count as false, nor "500" as a number. Each key falls back
    // alone, so the result equals a fresh update.
    const Json wrong = Json::parse(R"({"content":5,"elements":{"id":"e"},"backgroundType":null,
        "backgroundPath":[],"videoLooping":"no","videoPlaying":0,"fadeDurationMs":"500"})");
    EXPECT_EQ(ProjectorSlideUpdate::fromJson(wrong), defaults);
}

TEST(ProjectorSlideUpdate, ElementsKeepOnlyObjectsAndTheFadeIsHeldInRange)
{
    const ProjectorSlideUpdate u =
        ProjectorSlideUpdate::fromJson(Json::parse(R"({"elements":[1,{"id":"a"},"x",null,{"id":"b"}]})"));
    ASSERT_EQ(u.elements.size(), 2u);
    EXPECT_EQ(u.elements[0]["id"], "a");
    EXPECT_EQ(u.elements[1]["id"], "b");

    // Fractions are cut off, so 250.7 gives 250, and the value is held between 0 and 60000
    // milliseconds. True is not taken as a number and gives the default 0.
    const struct
    {
        Json given;
        int expected;
    } fades[] = {{250.7, 250}, {-5, 0}, {1e9, 60000}, {60000, 60000}, {true, 0}};
    for (const auto& f : fades) {
        SCOPED_TRACE(f.given.dump());
        EXPECT_EQ(ProjectorSlideUpdate::fromJson(Json{{"fadeDurationMs", f.given}}).fadeDurationMs, f.expected);
    }
}

TEST(VideoCommand, EveryCommandRoundTripsAndNothingElseIsOne)
{
    const struct
    {
        VideoCommand command;
        const char* wire;
    } commands[] = {{VideoCommand::play, "play"},
                    {VideoCommand::pause, "pause"},
                    {VideoCommand::loopOn, "loop_on"},
                    {VideoCommand::loopOff, "loop_off"}};
    for (const auto& c : commands) {
        EXPECT_EQ(videoCommandToJson(c.command), Json(c.wire));
        EXPECT_EQ(videoCommandFromJson(Json(c.wire)), c.command);
    }
    // Commands match by exact text, so "PLAY" is refused, and so is an array that merely contains
    // "play".
    for (const Json& other : {Json("stop"), Json("PLAY"), Json(1), Json(), Json::array({"play"})})
        EXPECT_EQ(videoCommandFromJson(other), std::nullopt) << other.dump();
}

TEST(ProjectorSlideUpdate, SlidesAheadTravelOnlyWhenGivenAndAreReadWithinTheLimit)
{
    ProjectorSlideUpdate u = sample();
    EXPECT_FALSE(u.toJson().contains("ahead")) << "an update without slides ahead keeps its old text";

    u.ahead = {ProjectorSlideAhead{QStringLiteral("Next"), {Json{{"id", "n1"}, {"content", "Next"}}}},
               ProjectorSlideAhead{QStringLiteral("Before"), {}}};
    EXPECT_EQ(u.toJson()["ahead"].dump(),
              R"([{"content":"Next","elements":[{"id":"n1","content":"Next"}]},{"content":"Before","elements":[]}])");
    EXPECT_EQ(ProjectorSlideUpdate::fromJson(Json(u.toJson().dump())), u);

    // Entries that are no objects are dropped; only the first few are read; wrong kinds take defaults.
    Json many = Json::array({1, "x", Json{{"content", 5}, {"elements", "no"}}});
    for (int i = 0; i < 10; ++i)
        many.push_back(Json{{"content", "s" + std::to_string(i)}});
    // Of the 13 entries, 1 and "x" are dropped without using up the limit, so the object with
    // wrong kinds comes first and "s0" second. That leaves 11 usable entries; a kMaxAhead above 11
    // would need a longer list here.
    const ProjectorSlideUpdate read = ProjectorSlideUpdate::fromJson(Json{{"ahead", many}});
    ASSERT_EQ(read.ahead.size(), ProjectorSlideUpdate::kMaxAhead);
    EXPECT_EQ(read.ahead[0], ProjectorSlideAhead{});
    EXPECT_EQ(read.ahead[1].content, "s0");
    EXPECT_TRUE(ProjectorSlideUpdate::fromJson(Json{{"ahead", "nonsense"}}).ahead.empty());
}
