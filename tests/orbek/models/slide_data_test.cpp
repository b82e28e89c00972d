/*
 * Checks the two stored forms of a slide: the full one with eight known keys, and the pre-roll
 * one, which stores four. In both, keys that are not known are carried along and written back, and
 * a known key of the wrong kind throws an error naming it. The forms differ over a missing id: the
 * full one refuses the slide, the pre-roll one makes an id.
 */
#include "orbek/models/slide_data.h"

#include <gtest/gtest.h>

#include <ostream>

// Lets GoogleTest print a QString as text when a check fails. It finds PrintTo through the
// argument's namespace, and QString is in the global one, so this must stay outside orbek.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace orbek {
namespace {

// A scripture slide with a text element carrying keys the editor does not know.
const char* const kScriptureSlide = R"json({
  "id": "bible_jhn_3_16",
  "content": "For God so loved the world",
  "label": "John 3:16",
  "color": 4281545523,
  "slideType": "scriptural",
  "tagColor": 4288423856,
  "group": "Scripture",
  "elements": [
    {"id": "elem_1", "px": 120.5, "py": 80, "sw": 1680, "sh": 920, "content": "For God so loved the world",
     "type": "text", "isAreaText": true, "isVisible": true, "fitToBox": true, "fontSize": 96,
     "textColor": 4294967295, "fontFamily": "Noto Serif", "isBold": false, "isItalic": false,
     "isUnderline": false, "textAlign": "center", "richSpans": [{"s": 0, "e": 3, "b": true}],
     "backgroundColor": 2147483648, "glowRadius": 12.5},
    {"id": "elem_2", "px": "not a number", "type": "image", "imagePath": "images/3b9f.png"}
  ]
})json";

TEST(SlideDataTest, DefaultsAreThoseOfANewSlide)
{
    const SlideData slide("empty_1700000000000", "", "Blank");
    EXPECT_EQ(slide.color, 0xFF333333u);
    EXPECT_EQ(slide.slideType, "slide");
    EXPECT_EQ(slide.tagColor, 0u);
    EXPECT_EQ(slide.group, "");
    EXPECT_TRUE(slide.elements.empty());
    EXPECT_EQ(slide.extras, Json::object());
}

TEST(SlideDataTest, WritesAllEightKeysInOrderThenUnknownKeys)
{
    SlideData slide("slide_0", "Amazing grace", "Verse 1", 0xFF4CAF50, "song", 0, "",
                    {Json{{"id", "lyric_slide_0"}, {"type", "text"}}});
    // The "id" among the extras clashes with a known key. The slide's own id must be the one
    // written, and only once.
    slide.extras = Json{{"backgroundPath", "/media/bg.png"}, {"id", "must not win"}};

    const Json written = slide.toJson();
    // Colours are stored as unsigned decimals: 0xFF4CAF50 is 4283215696.
    EXPECT_EQ(written.dump(), R"({"id":"slide_0","content":"Amazing grace","label":"Verse 1","color":4283215696,)"
                              R"("slideType":"song","tagColor":0,"group":"",)"
                              R"("elements":[{"id":"lyric_slide_0","type":"text"}],"backgroundPath":"/media/bg.png"})");
}

TEST(SlideDataTest, RoundTripKeepsElementMapsAsStored)
{
    const Json stored = Json::parse(kScriptureSlide);
    const SlideData slide = SlideData::fromJson(stored);
    EXPECT_EQ(slide.id, "bible_jhn_3_16");
    EXPECT_EQ(slide.slideType, "scriptural");
    EXPECT_EQ(slide.tagColor, 0xFF9C27B0u);
    ASSERT_EQ(slide.elements.size(), 2u);
    // Element keys are not interpreted: unknown keys and even a badly typed key survive, so a
    // later save writes exactly what was read.
    EXPECT_EQ(slide.elements[0]["glowRadius"], 12.5);
    EXPECT_EQ(slide.elements[1]["px"], "not a number");

    // The stored slide has all eight keys, so no defaults are added and the written value can be
    // compared with it directly.
    EXPECT_EQ(slide.toJson(), stored);
    EXPECT_EQ(SlideData::fromJson(slide.toJson()), slide);
}

TEST(SlideDataTest, MissingAndNullKeysTakeDefaults)
{
    const SlideData slide = SlideData::fromJson(
        Json::parse(R"({"id": "s1", "content": null, "color": null, "slideType": null, "elements": null})"));
    // Null and missing keys give the same result as a slide built from just its id, so the reader
    // and the constructor must keep the same defaults.
    EXPECT_EQ(slide, SlideData("s1", "", ""));
}

TEST(SlideDataTest, UnknownKeysAreKeptAndWrittenLast)
{
    // "backgroundPath" is stored ahead of "id" on purpose: on writing, the eight known keys come
    // first, with defaults where none was stored, and the unknown ones follow in their stored
    // order.
    const Json stored = Json::parse(R"({"backgroundPath": "images/a1.png", "id": "s1", "future": {"x": [1, 2]}})");
    const SlideData slide = SlideData::fromJson(stored);
    EXPECT_EQ(slide.extras, Json::parse(R"({"backgroundPath": "images/a1.png", "future": {"x": [1, 2]}})"));

    const Json written = slide.toJson();
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "content", "label", "color", "slideType", "tagColor", "group",
                                              "elements", "backgroundPath", "future"}));
}

// One rejected input and the key that its error must report.
struct BadSlide
{
    const char* json;
    const char* key; // named in the error
};

class SlideDataBadInputTest : public ::testing::TestWithParam<BadSlide>
{
};

TEST_P(SlideDataBadInputTest, IsRejectedNamingTheKey)
{
    const Json stored = Json::parse(GetParam().json);
    // A plain EXPECT_THROW would check only the type of the error; catching it here gives access
    // to the key it names.
    try {
        SlideData::fromJson(stored);
        FAIL() << "accepted " << GetParam().json;
    } catch (const JsonTypeError& e) {
        EXPECT_EQ(e.key(), GetParam().key) << e.what();
    }
}

// A colour must be a JSON integer, so 4281545523.0 is refused although it is whole. A bad entry
// within the elements is reported under "elements", and a value that is no object at all under
// "slide", which is not a key of the stored form.
INSTANTIATE_TEST_SUITE_P(WrongTypes, SlideDataBadInputTest,
                         ::testing::Values(BadSlide{R"({"id": 7})", "id"},
                                           BadSlide{R"({"id": "s", "content": ["a"]})", "content"},
                                           BadSlide{R"({"id": "s", "color": 4281545523.0})", "color"},
                                           BadSlide{R"({"id": "s", "tagColor": "0"})", "tagColor"},
                                           BadSlide{R"({"id": "s", "slideType": false})", "slideType"},
                                           BadSlide{R"({"id": "s", "group": 1})", "group"},
                                           BadSlide{R"({"id": "s", "elements": {"id": "e"}})", "elements"},
                                           BadSlide{R"({"id": "s", "elements": [{"id": "e"}, "e2"]})", "elements"},
                                           BadSlide{R"(["id", "s"])", "slide"}));

TEST(SlideDataTest, MissingIdIsRejected)
{
    // A missing id has its own error type, apart from an id of the wrong kind. It is the one key
    // without a default in this form.
    EXPECT_THROW(SlideData::fromJson(Json::parse(R"({"content": "x"})")), JsonMissingKeyError);
}

TEST(SlideDataTest, PreRollFormStoresFourKeysAndFixesTheRest)
{
    // The colour, type, tag colour and group all differ from the defaults, so the comparison below
    // proves that the pre-roll form drops them and the reader puts the defaults in their place.
    SlideData slide("preroll_1700000000000", "Welcome", "Intro", 0xFF123456, "song", 0xFF9C27B0, "Tag",
                    {Json{{"id", "elem_1"}, {"content", "Welcome"}}});
    const Json written = slide.toPreRollJson();
    EXPECT_EQ(
        written.dump(),
        R"({"id":"preroll_1700000000000","content":"Welcome","label":"Intro","elements":[{"id":"elem_1","content":"Welcome"}]})");

    const SlideData read = SlideData::fromPreRollJson(written);
    EXPECT_EQ(read, SlideData("preroll_1700000000000", "Welcome", "Intro", 0xFF333333, "slide", 0, "",
                              {Json{{"id", "elem_1"}, {"content", "Welcome"}}}));
}

TEST(SlideDataTest, PreRollSlideWithoutIdGetsOne)
{
    const Json stored = Json::parse(R"({"content": "Welcome", "elements": null})");
    // The second argument is the id to use when none is stored. Without it, a new one is made with
    // the "preroll_" prefix.
    EXPECT_EQ(SlideData::fromPreRollJson(stored, "preroll_42").id, "preroll_42");
    const QString made = SlideData::fromPreRollJson(stored).id;
    EXPECT_TRUE(made.startsWith("preroll_")) << made.toStdString();
    EXPECT_GT(made.size(), QString("preroll_").size());
}

TEST(SlideDataTest, PreRollUnknownKeysSurvive)
{
    // Keys the pre-roll form does not read (a newer version's, or a slide colour) come back unchanged.
    const Json stored =
        Json::parse(R"({"id": "p1", "content": "", "label": "", "elements": [], "color": 5, "loop": true})");
    // A "color" is an unknown key to this form, so the 5 is kept for writing even though it does
    // not have to be a usable slide colour.
    EXPECT_EQ(SlideData::fromPreRollJson(stored).toPreRollJson(), stored);
    // Leniency towards unknown keys does not extend to the four known ones, so a numeric label
    // still throws.
    EXPECT_THROW(SlideData::fromPreRollJson(Json::parse(R"({"id": "p1", "label": 3})")), JsonTypeError);
}

} // namespace
} // namespace orbek
