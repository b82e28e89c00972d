/*
 * Checks how an artboard theme is read from JSON, written back and turned into the element maps
 * that go live. Most cases pass a JSON text through themeFrom() and compare either the fields or
 * the dumped text, which also fixes key order and number form. Missing and null values take
 * defaults, while a value of the wrong type makes the whole read throw JsonTypeError. Unknown keys
 * are carried along and written after the known ones. The live maps are built from the same
 * elements and placed before those of the slide.
 */
#include "orbek/models/artboard_theme.h"

#include <QDateTime>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

// A theme as a document stores it: a logo with integer numbers, a watermark with reals.
constexpr const char* kStoredTheme = R"json({
  "elements": [
    {"id": "theme_img_1718000000000", "imagePath": "images/3fa9c1.png",
     "px": 1620, "py": 60, "sw": 240, "sh": 120, "opacity": 1, "rotation": 0},
    {"id": "theme_img_1718000000500", "imagePath": "/home/ana/Docs/images/cross.png",
     "px": 760.5, "py": 340.25, "sw": 400.0, "sh": 400.0, "opacity": 0.35, "rotation": -12.5}
  ]
})json";

// What writing that theme gives: the same keys in the fixed order, every number a real.
constexpr const char* kWrittenTheme =
    R"json({"elements":[)json"
    R"json({"id":"theme_img_1718000000000","imagePath":"images/3fa9c1.png","px":1620.0,"py":60.0,"sw":240.0,"sh":120.0,"opacity":1.0,"rotation":0.0},)json"
    R"json({"id":"theme_img_1718000000500","imagePath":"/home/ana/Docs/images/cross.png","px":760.5,"py":340.25,"sw":400.0,"sh":400.0,"opacity":0.35,"rotation":-12.5}]})json";

// Json::parse only needs valid JSON. A wrong type inside it is found by fromJson, whose
// JsonTypeError passes through to the caller.
ArtboardTheme themeFrom(const char* text)
{
    return ArtboardTheme::fromJson(Json::parse(text));
}

} // namespace

TEST(ArtboardTheme, StoredThemeReadsAndWritesInTheFixedForm)
{
    const ArtboardTheme theme = themeFrom(kStoredTheme);
    ASSERT_EQ(theme.elements.size(), 2);
    EXPECT_TRUE(theme.isNotEmpty());

    const ArtboardThemeElement& logo = theme.elements[0];
    EXPECT_EQ(logo.id, "theme_img_1718000000000");
    EXPECT_EQ(logo.imagePath, "images/3fa9c1.png");
    EXPECT_EQ(logo.px, 1620.0);
    EXPECT_EQ(logo.sh, 120.0);
    EXPECT_EQ(theme.elements[1].opacity, 0.35);
    EXPECT_EQ(theme.elements[1].rotation, -12.5);

    // Comparing the dumped text catches what comparing values could miss, such as a changed key
    // order or 1620 written in place of 1620.0.
    EXPECT_EQ(theme.toJson().dump(), kWrittenTheme);
    // Writing then reading gives the same theme with the same ids: the editor's working copy.
    EXPECT_EQ(ArtboardTheme::fromJson(theme.toJson()), theme);
    EXPECT_EQ(ArtboardTheme::fromJson(theme.toJson()).toJson().dump(), kWrittenTheme);
}

TEST(ArtboardTheme, IntegerAndRealNumbersReadAlike)
{
    // Opacity, rotation and the image path are left out on both sides and take the same defaults,
    // so only the number form differs. The zero width is a stored value and is not replaced by the
    // default 400.
    const ArtboardTheme ints = themeFrom(R"json({"elements":[{"id":"a","px":100,"py":-3,"sw":0,"sh":1080}]})json");
    const ArtboardTheme reals =
        themeFrom(R"json({"elements":[{"id":"a","px":100.0,"py":-3.0,"sw":0.0,"sh":1080.0}]})json");
    EXPECT_EQ(ints, reals);
    EXPECT_EQ(ints.toJson().dump(), reals.toJson().dump());
    EXPECT_TRUE(ints.toJson()["elements"][0]["px"].is_number_float());
}

// A missing list, a null list and an empty list all have to end as the same empty theme, which is
// written with an explicit "elements" key.
class ArtboardThemeEmpty : public testing::TestWithParam<const char*>
{
};

TEST_P(ArtboardThemeEmpty, ReadsAsNoElementsAndWritesAnEmptyList)
{
    const ArtboardTheme theme = themeFrom(GetParam());
    EXPECT_FALSE(theme.isNotEmpty());
    EXPECT_EQ(theme.toJson().dump(), R"json({"elements":[]})json");
}

INSTANTIATE_TEST_SUITE_P(Cases, ArtboardThemeEmpty,
                         testing::Values(R"json({})json", R"json({"elements":null})json",
                                         R"json({"elements":[]})json"));

TEST(ArtboardTheme, NewThemeIsEmpty)
{
    const ArtboardTheme theme;
    EXPECT_FALSE(theme.isNotEmpty());
    EXPECT_EQ(theme.toJson().dump(), R"json({"elements":[]})json");
}

TEST(ArtboardTheme, ElementWithoutKeysTakesTheDefaults)
{
    // Generated ids carry the clock time of the read, so the test takes the time on both sides of
    // it and expects each id to fall in between, ends included.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const ArtboardTheme theme = themeFrom(
        R"json({"elements":[{}, {"id":null,"imagePath":null,"px":null,"py":null,"sw":null,"sh":null,"opacity":null,"rotation":null}]})json");
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    ASSERT_EQ(theme.elements.size(), 2);

    for (const ArtboardThemeElement& e : theme.elements) {
        EXPECT_EQ(e.imagePath, "");
        EXPECT_EQ(e.px, 0.0);
        EXPECT_EQ(e.py, 0.0);
        EXPECT_EQ(e.sw, 400.0);
        EXPECT_EQ(e.sh, 400.0);
        EXPECT_EQ(e.opacity, 1.0);
        EXPECT_EQ(e.rotation, 0.0);

        // "elem_" and the milliseconds at reading time, possibly with a "_2" suffix.
        const auto match = QRegularExpression("^elem_(\\d+)(_\\d+)?$").match(e.id);
        ASSERT_TRUE(match.hasMatch()) << e.id.toStdString();
        // Group 1 holds the milliseconds alone. The optional suffix is group 2 and would spoil the
        // range check if it were included.
        const qint64 ms = match.captured(1).toLongLong();
        EXPECT_GE(ms, before);
        EXPECT_LE(ms, after);
    }
    // Two elements read in the same millisecond still get different ids, so the editor can select
    // and delete them one by one.
    EXPECT_NE(theme.elements[0].id, theme.elements[1].id);
    // Once written, the generated ids stay.
    EXPECT_EQ(ArtboardTheme::fromJson(theme.toJson()), theme);
}

TEST(ArtboardTheme, UnknownKeysPassThroughAfterTheKnownOnes)
{
    // "version" is unknown to the theme and "locked" and "blend" to the element. Each must return
    // on its own level, and "locked" stays before "blend" as stored.
    const ArtboardTheme theme = themeFrom(R"json({
      "version": 2,
      "elements": [{"locked": true, "rotation": 5, "id": "x", "blend": {"mode": "multiply"}, "imagePath": "a.png"}]
    })json");
    EXPECT_EQ(theme.toJson().dump(),
              R"json({"elements":[{"id":"x","imagePath":"a.png","px":0.0,"py":0.0,"sw":400.0,"sh":400.0,)json"
              R"json("opacity":1.0,"rotation":5.0,"locked":true,"blend":{"mode":"multiply"}}],"version":2})json");
    EXPECT_EQ(ArtboardTheme::fromJson(theme.toJson()), theme);
}

TEST(ArtboardTheme, KnownKeysAreNeverWrittenTwice)
{
    // A caller that puts a known key into the extras does not get a second "px".
    ArtboardThemeElement e;
    e.id = "a";
    e.px = 7;
    // The field wins over the extra of the same name, so 7.0 is written and "stale" is dropped.
    e.extras["px"] = "stale";
    e.extras["note"] = "kept";
    EXPECT_EQ(e.toJson()["px"], 7.0);
    // Eight known keys and "note" make nine. A second "px" would make ten.
    EXPECT_EQ(e.toJson().size(), 9u);
}

struct MalformedTheme
{
    // Becomes the last part of the test name, so it has to be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    const char* text;
};

class ArtboardThemeMalformed : public testing::TestWithParam<MalformedTheme>
{
};

// One bad entry is enough to refuse the theme: in EntryIsText the first element is good, yet no
// partial theme comes back.
TEST_P(ArtboardThemeMalformed, FailsTheWholeRead)
{
    // Parsed outside the EXPECT_THROW, so that a typing error in a table text is not taken for the
    // expected type error.
    const Json value = Json::parse(GetParam().text);
    EXPECT_THROW(ArtboardTheme::fromJson(value), JsonTypeError);
}

INSTANTIATE_TEST_SUITE_P(Cases, ArtboardThemeMalformed,
                         testing::Values(MalformedTheme{"ThemeIsAList", R"json([])json"},
                                         MalformedTheme{"ThemeIsText", R"json("theme")json"},
                                         MalformedTheme{"ElementsIsAnObject", R"json({"elements":{}})json"},
                                         MalformedTheme{"ElementsIsText", R"json({"elements":"a.png"})json"},
                                         MalformedTheme{"EntryIsText", R"json({"elements":[{"id":"ok"},"a.png"]})json"},
                                         MalformedTheme{"EntryIsNull", R"json({"elements":[null]})json"},
                                         MalformedTheme{"NumberAsText", R"json({"elements":[{"px":"100"}]})json"},
                                         MalformedTheme{"OpacityAsBool", R"json({"elements":[{"opacity":true}]})json"},
                                         MalformedTheme{"IdAsNumber", R"json({"elements":[{"id":17}]})json"},
                                         MalformedTheme{"PathAsList",
                                                        R"json({"elements":[{"imagePath":["a.png"]}]})json"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArtboardTheme, ErrorNamesTheOffendingEntryOrKey)
{
    try {
        themeFrom(R"json({"elements":[{"id":"ok"},"a.png"]})json");
        FAIL() << "read should fail";
    } catch (const JsonTypeError& e) {
        // The index counts from zero, so the second entry is elements[1].
        EXPECT_EQ(e.key(), "elements[1]");
    }
    try {
        themeFrom(R"json({"elements":[{"id":"ok","rotation":"45deg"}]})json");
        FAIL() << "read should fail";
    } catch (const JsonTypeError& e) {
        // For a bad value inside an entry the error gives the key alone, without the index of the
        // entry.
        EXPECT_EQ(e.key(), "rotation");
    }
}

TEST(ArtboardTheme, LiveMapsComeFirstInThemeOrder)
{
    const Json slideMaps = Json::parse(
        R"json([{"id":"elem_1","type":"text","content":"Amazing grace"},{"id":"elem_2","type":"image"}])json");

    EXPECT_EQ(ArtboardTheme().liveElementMapsBefore(slideMaps), slideMaps);
    // Null slide maps count as an empty list, whereas the object at the end of this test is
    // refused.
    EXPECT_EQ(ArtboardTheme().liveElementMapsBefore(Json()), Json::array());

    ArtboardTheme theme = themeFrom(kStoredTheme);
    // The values follow the field order: id, path, px, py, sw, sh, opacity, rotation.
    theme.elements.append(ArtboardThemeElement{"third", "/x/c.png", 1, 2, 3, 4, 0.5, 90});
    const Json maps = theme.liveElementMapsBefore(slideMaps);
    // Three theme elements come first, then the two slide maps unchanged.
    ASSERT_EQ(maps.size(), 5u);
    // The prefix "artboard_theme_" goes in front of the stored id, which here itself begins with
    // "theme_", hence the doubled word.
    EXPECT_EQ(maps[0]["id"], "artboard_theme_theme_img_1718000000000");
    EXPECT_EQ(maps[1]["id"], "artboard_theme_theme_img_1718000000500");
    EXPECT_EQ(maps[2]["id"], "artboard_theme_third");
    EXPECT_EQ(maps[3], slideMaps[0]);
    EXPECT_EQ(maps[4], slideMaps[1]);

    // The live form is not the saved form: it adds content, type, isAreaText and isVisible, and
    // puts rotation before opacity.
    EXPECT_EQ(maps[1].dump(), R"json({"id":"artboard_theme_theme_img_1718000000500","px":760.5,"py":340.25,)json"
                              R"json("sw":400.0,"sh":400.0,"content":"","type":"image","isAreaText":false,)json"
                              R"json("isVisible":true,"imagePath":"/home/ana/Docs/images/cross.png",)json"
                              R"json("rotation":-12.5,"opacity":0.35})json");

    EXPECT_THROW(theme.liveElementMapsBefore(Json::object()), JsonTypeError);
}

TEST(ArtboardTheme, MissingImageFileChangesNothing)
{
    // The model never looks at the file: a deleted image loads, saves and goes live as before.
    const ArtboardTheme theme = themeFrom(R"json({"elements":[{"id":"gone","imagePath":"/nowhere/deleted.png"}]})json");
    EXPECT_EQ(theme.elements[0].imagePath, "/nowhere/deleted.png");
    EXPECT_EQ(theme.liveElementMaps().size(), 1u);
    EXPECT_EQ(ArtboardTheme::fromJson(theme.toJson()), theme);
}
