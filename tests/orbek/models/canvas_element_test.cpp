/*
 * Checks how a canvas element is stored, read and prepared for drawing. fromMap() is the strict
 * reader and throws on a wrong type, tryFromMap() turns that into an empty result with an error
 * text, and readLenient() skips the bad value and goes on. toMap() writes known keys in a fixed
 * order, some of them only under a condition, and then the unknown keys kept in extras. The later
 * tests cover what is computed from the fields: text style, shadows and the layer name. The
 * default font family is shared by the whole program, so tests that change it do so through
 * DefaultFontScope.
 */
#include "orbek/models/canvas_element.h"
#include "orbek/models/default_font.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace orbek;

namespace {

// Sets the default font family for one test and puts the old one back.
class DefaultFontScope
{
public:
    // The old family is saved in the initializer, before the body replaces it. The destructor then
    // also undoes further setFamily calls made within the scope.
    explicit DefaultFontScope(const QString& family) : m_old(DefaultFont::family()) { DefaultFont::setFamily(family); }
    ~DefaultFontScope() { DefaultFont::setFamily(m_old); }

private:
    QString m_old;
};

// Gives the keys in the order the map holds them, which is how the tests see the stored key order.
std::vector<std::string> keysOf(const Json& map)
{
    std::vector<std::string> keys;
    for (auto it = map.begin(); it != map.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// A lyric line with outline, shadow, two spans, a slight rotation, a box fill written by an import
// and a key of a newer version: every stored value must come back as it was, in the same order.
const char* const styledText = R"json({
  "id": "elem_12",
  "px": 160.5,
  "py": 740.0,
  "sw": 1600.0,
  "sh": 220.25,
  "content": "Amazing grace, how sweet the sound",
  "type": "text",
  "isAreaText": true,
  "isVisible": true,
  "fitToBox": true,
  "fontSize": 96.0,
  "textColor": 4294967295,
  "fontFamily": "Roboto Condensed",
  "isBold": false,
  "isItalic": false,
  "isUnderline": false,
  "textAlign": "center",
  "richSpans": [
    {"s": 0, "e": 13, "b": true, "c": 4294951424},
    {"s": 20, "e": 25, "i": true, "u": false}
  ],
  "strokeEnabled": true,
  "strokeColor": 4278190080,
  "strokeW": 3.5,
  "shadowEnabled": true,
  "shadowColor": 4278190335,
  "shadowOpacity": 0.5,
  "shadowAngle": 90.0,
  "shadowDistance": 6.0,
  "shadowSpread": 2.0,
  "shadowSize": 10.0,
  "rotation": -2.5,
  "backgroundColor": 2147483648,
  "lockAspect": {"enabled": true, "ratio": [16, 9]}
})json";

// An image also stores the text keys such as fontSize and textAlign, though its content is empty.
// The crop edges are fractions, and this one keeps the part from 0.125 to 0.875 across and from 0
// to 0.75 down.
const char* const croppedImage = R"json({
  "id": "elem_3",
  "px": 0.0,
  "py": 0.0,
  "sw": 1920.0,
  "sh": 1080.0,
  "content": "",
  "type": "image",
  "isAreaText": true,
  "isVisible": false,
  "fitToBox": false,
  "fontSize": 72.0,
  "textColor": 4294967295,
  "fontFamily": "Segoe UI",
  "isBold": true,
  "isItalic": false,
  "isUnderline": false,
  "textAlign": "left",
  "imagePath": "C:\\Users\\worship\\Pictures\\cross at dawn.jpg",
  "flipH": true,
  "flipV": true,
  "cropL": 0.125,
  "cropT": 0.0,
  "cropR": 0.875,
  "cropB": 0.75
})json";

// Loop and volume are written for this type even though an image with the same path key would not
// have them.
const char* const loopingVideo = R"json({
  "id": "elem_7",
  "px": 100.0,
  "py": 100.0,
  "sw": 640.0,
  "sh": 360.0,
  "content": "",
  "type": "video",
  "isAreaText": true,
  "isVisible": true,
  "fitToBox": false,
  "fontSize": 72.0,
  "textColor": 4294967295,
  "fontFamily": "Segoe UI",
  "isBold": true,
  "isItalic": false,
  "isUnderline": false,
  "textAlign": "left",
  "imagePath": "/home/media/worship/loops/countdown.mp4",
  "mediaLoop": true,
  "mediaVolume": 0.35
})json";

// A plain visible text with the constructor's defaults for everything but its content. Tests
// change one thing on it, and also use it as the reference for default values.
CanvasElement textElement()
{
    CanvasElement e("elem_1", false, QPointF(10, 20), QSizeF(300, 80));
    e.content = "Hello";
    return e;
}

} // namespace

TEST(CanvasElement, ConstructorGivesEditorDefaultsAndTakesTheDefaultFontThen)
{
    DefaultFontScope font("Noto Sans");
    CanvasElement e("elem_1", true, QPointF(5, 6), QSizeF(7, 8));
    DefaultFont::setFamily("Something Else"); // later changes do not reach a made element

    EXPECT_EQ(e.fontFamily, "Noto Sans");
    EXPECT_EQ(e.id, "elem_1");
    EXPECT_TRUE(e.isAreaText);
    EXPECT_EQ(e.position, QPointF(5, 6));
    EXPECT_EQ(e.size, QSizeF(7, 8));
    EXPECT_EQ(e.type, "text");
    EXPECT_TRUE(e.isVisible);
    EXPECT_EQ(e.fontSize, 72);
    EXPECT_EQ(e.textColor, 0xFFFFFFFFu);
    EXPECT_TRUE(e.isBold);
    EXPECT_EQ(e.textAlign, "left");
    EXPECT_EQ(e.strokeWidth, 2);
    EXPECT_EQ(e.shadowOpacity, 0.75);
    EXPECT_EQ(e.shadowAngle, 135);
    EXPECT_EQ(e.shadowDistance, 4);
    EXPECT_EQ(e.shadowSize, 8);
    EXPECT_EQ(e.mediaVolume, 1);
    // Unset is not the same as empty: a path that is set to an empty string is still written by
    // toMap().
    EXPECT_FALSE(e.imagePath);
    EXPECT_FALSE(e.cropRect);
}

TEST(CanvasElement, EmptyMapReadsAsVisiblePointTextInTheCurrentDefaultFont)
{
    // Fixes the family, since a map without "fontFamily" takes the default that is current while
    // it is being read.
    DefaultFontScope font("Noto Sans");
    const CanvasElement e = CanvasElement::fromMap(Json::object());
    EXPECT_EQ(e.id, "elem_unknown");
    EXPECT_EQ(e.position, QPointF(0, 0));
    // These defaults belong to the reader. The constructor has none for id, position, size or
    // isAreaText and takes them as arguments.
    EXPECT_EQ(e.size, QSizeF(200, 40));
    EXPECT_EQ(e.content, "");
    EXPECT_EQ(e.type, "text");
    EXPECT_FALSE(e.isAreaText);
    EXPECT_TRUE(e.isVisible);
    EXPECT_EQ(e.fontSize, 72);
    EXPECT_EQ(e.textColor, 0xFFFFFFFFu);
    EXPECT_TRUE(e.isBold);
    EXPECT_EQ(e.textAlign, "left");
    EXPECT_EQ(e.fontFamily, "Noto Sans");
    EXPECT_TRUE(e.richSpans.empty());
    EXPECT_TRUE(e.extras.empty());

    // Null is the same as missing.
    const CanvasElement nulls =
        CanvasElement::fromMap(Json::parse(R"({"id": null, "px": null, "fontFamily": null, "isBold": null})"));
    // Equality covers the keys not listed as well, and it shows that a null known key is not kept
    // in extras.
    EXPECT_EQ(nulls, e);
}

class StoredElementMap : public ::testing::TestWithParam<const char*>
{
};

// For a stored map to come back exactly it must have the keys in writing order, reals with a
// decimal point and unknown keys last. A new fixture has to follow the same form.
TEST_P(StoredElementMap, RoundTripsExactlyInStoredKeyOrder)
{
    const Json stored = Json::parse(GetParam());
    const CanvasElement e = CanvasElement::fromMap(stored);
    const Json written = e.toMap();
    // Checked before the full text so that a failure caused by the order shows as a short list of
    // keys.
    EXPECT_EQ(keysOf(written), keysOf(stored));
    EXPECT_EQ(written.dump(2), stored.dump(2));
    EXPECT_EQ(CanvasElement::fromMap(written), e);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, StoredElementMap, ::testing::Values(styledText, croppedImage, loopingVideo));

TEST(CanvasElement, ReadsEveryFieldOfAStyledText)
{
    const CanvasElement e = CanvasElement::fromMap(Json::parse(styledText));
    EXPECT_EQ(e.position, QPointF(160.5, 740));
    EXPECT_EQ(e.size, QSizeF(1600, 220.25));
    EXPECT_TRUE(e.fitToBox);
    EXPECT_FALSE(e.isBold);
    EXPECT_EQ(e.textAlign, "center");
    ASSERT_EQ(e.richSpans.size(), 2u);
    // Empty braces mean that the span does not set this property. The colour 4294951424 is
    // 0xFFFFC200.
    EXPECT_EQ(e.richSpans[0], (RichSpan{0, 13, true, {}, {}, 0xFFFFC200u}));
    // Underline is stored as false and must stay false, which differs from bold, where the key is
    // missing and the value remains unset.
    EXPECT_EQ(e.richSpans[1], (RichSpan{20, 25, {}, true, false, {}}));
    EXPECT_TRUE(e.strokeEnabled);
    EXPECT_EQ(e.strokeWidth, 3.5);
    EXPECT_EQ(e.shadowColor, 0xFF0000FFu);
    EXPECT_EQ(e.rotation, -2.5);
    // Only keys the element does not know end up here, with nested values untouched and in stored
    // order.
    EXPECT_EQ(e.extras.dump(), R"({"backgroundColor":2147483648,"lockAspect":{"enabled":true,"ratio":[16,9]}})");

    const CanvasElement image = CanvasElement::fromMap(Json::parse(croppedImage));
    EXPECT_TRUE(image.isImage());
    EXPECT_FALSE(image.isVisible);
    EXPECT_TRUE(image.flipHorizontal && image.flipVertical);
    EXPECT_EQ(image.cropRect, (CropRect{0.125, 0, 0.875, 0.75}));

    const CanvasElement video = CanvasElement::fromMap(Json::parse(loopingVideo));
    EXPECT_TRUE(video.isVideo() && video.isMedia() && !video.isAudio());
    EXPECT_TRUE(video.mediaLoop);
    EXPECT_EQ(video.mediaVolume, 0.35);
}

// One change to a plain text element, with the keys that must appear in its map because of it and
// those that must stay out.
struct ConditionalKeyCase
{
    const char* name;
    // Runs on a fresh element for each case, so no case can influence another.
    std::function<void(CanvasElement&)> change;
    std::vector<std::string> written;
    std::vector<std::string> notWritten;
};

class ConditionalKeys : public ::testing::TestWithParam<ConditionalKeyCase>
{
};

// The lists need not be complete: a key named in neither of them is not checked. The plainText
// case carries the full list of keys that are absent by default.
TEST_P(ConditionalKeys, AreWrittenOnlyWhenTheirConditionHolds)
{
    CanvasElement e = textElement();
    GetParam().change(e);
    const Json map = e.toMap();
    for (const std::string& key : GetParam().written)
        EXPECT_TRUE(map.contains(key)) << key;
    for (const std::string& key : GetParam().notWritten)
        EXPECT_FALSE(map.contains(key)) << key;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConditionalKeys,
    ::testing::Values(
        ConditionalKeyCase{"plainText",
                           [](CanvasElement&) {},
                           {"id", "px", "textAlign"},
                           {"richSpans",   "strokeEnabled", "strokeColor", "strokeW",        "shadowEnabled",
                            "shadowColor", "shadowOpacity", "shadowAngle", "shadowDistance", "shadowSpread",
                            "shadowSize",  "imagePath",     "rotation",    "flipH",          "flipV",
                            "cropL",       "cropT",         "cropR",       "cropB",          "mediaLoop",
                            "mediaVolume", "isCropping"}},
        ConditionalKeyCase{"emptySpanList", [](CanvasElement& e) { e.richSpans.clear(); }, {}, {"richSpans"}},
        ConditionalKeyCase{"tinyRotation", [](CanvasElement& e) { e.rotation = 0.0001; }, {"rotation"}, {}},
        ConditionalKeyCase{"stroke",
                           [](CanvasElement& e) { e.strokeEnabled = true; },
                           {"strokeEnabled", "strokeColor", "strokeW"},
                           {"shadowEnabled"}},
        ConditionalKeyCase{"shadow",
                           [](CanvasElement& e) { e.shadowEnabled = true; },
                           {"shadowEnabled", "shadowColor", "shadowOpacity", "shadowAngle", "shadowDistance",
                            "shadowSpread", "shadowSize"},
                           {"strokeEnabled"}},
        ConditionalKeyCase{
            "emptyImagePathIsStillSet", [](CanvasElement& e) { e.imagePath = QString(); }, {"imagePath"}, {}},
        ConditionalKeyCase{"audio", [](CanvasElement& e) { e.type = "audio"; }, {"mediaLoop", "mediaVolume"}, {}},
        ConditionalKeyCase{
            "imageHasNoMediaKeys", [](CanvasElement& e) { e.type = "image"; }, {}, {"mediaLoop", "mediaVolume"}},
        ConditionalKeyCase{"cropWritesAllFour",
                           [](CanvasElement& e) { e.cropRect = CropRect{}; },
                           {"cropL", "cropT", "cropR", "cropB"},
                           {}},
        ConditionalKeyCase{"croppingIsNeverStored", [](CanvasElement& e) { e.isCropping = true; }, {}, {"isCropping"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Values set while the switch is off are not stored, so a save and reload loses them. The test
// sets each of them away from its default to make that visible.
TEST(CanvasElement, OutlineAndShadowSwitchedOffComeBackWithDefaults)
{
    CanvasElement e = textElement();
    e.strokeColor = 0xFFFF0000;
    e.strokeWidth = 9;
    e.shadowColor = 0xFF00FF00;
    e.shadowOpacity = 0.1;
    e.shadowAngle = 10;
    e.shadowDistance = 30;
    e.shadowSpread = 5;
    e.shadowSize = 40;
    e.mediaLoop = true;
    e.mediaVolume = 0.2;

    CanvasElement back = CanvasElement::fromMap(e.toMap());
    // Switched on only after reading, which shows the values an editor would find when it enables
    // the effects again.
    back.strokeEnabled = back.shadowEnabled = true;
    const CanvasElement defaults = textElement();
    EXPECT_EQ(back.strokeColor, defaults.strokeColor);
    EXPECT_EQ(back.strokeWidth, defaults.strokeWidth);
    EXPECT_EQ(back.shadowColor, defaults.shadowColor);
    EXPECT_EQ(back.shadowOpacity, defaults.shadowOpacity);
    EXPECT_EQ(back.shadowAngle, defaults.shadowAngle);
    EXPECT_EQ(back.shadowDistance, defaults.shadowDistance);
    EXPECT_EQ(back.shadowSpread, defaults.shadowSpread);
    EXPECT_EQ(back.shadowSize, defaults.shadowSize);
    EXPECT_FALSE(back.mediaLoop); // a text element stores no media settings
    EXPECT_EQ(back.mediaVolume, 1);
}

struct CropCase
{
    const char* map;
    // No value means that the element is not cropped, which is different from a crop that covers
    // the whole picture.
    std::optional<CropRect> crop;
};

class CropReading : public ::testing::TestWithParam<CropCase>
{
};

// The presence of "cropL" decides, not its value: null counts as present and reads as 0. Without
// it the other edges are not even checked for their type. With it, missing edges become 0 for the
// top and 1 for the right and bottom.
TEST_P(CropReading, DependsOnTheLeftKeyAlone)
{
    EXPECT_EQ(CanvasElement::fromMap(Json::parse(GetParam().map)).cropRect, GetParam().crop) << GetParam().map;
}

INSTANTIATE_TEST_SUITE_P(Table, CropReading,
                         ::testing::Values(CropCase{R"({"cropR": 0.5, "cropB": 0.5})", std::nullopt},
                                           CropCase{R"({"cropT": "not read without cropL"})", std::nullopt},
                                           CropCase{R"({"cropL": 0.25})", CropRect{0.25, 0, 1, 1}},
                                           CropCase{R"({"cropL": null, "cropB": 0.5})", CropRect{0, 0, 1, 0.5}},
                                           CropCase{R"({"cropL": 0, "cropT": 1, "cropR": 1, "cropB": 1})",
                                                    CropRect{0, 1, 1, 1}}));

TEST(CanvasElement, IntegersAreTakenWhereRealsAreExpected)
{
    const CanvasElement e = CanvasElement::fromMap(
        Json::parse(R"({"px": 120, "sw": 400, "fontSize": 48, "shadowAngle": -45, "mediaVolume": 0})"));
    EXPECT_EQ(e.position.x(), 120.0);
    EXPECT_EQ(e.size.width(), 400.0);
    EXPECT_EQ(e.fontSize, 48.0);
    EXPECT_EQ(e.shadowAngle, -45.0);
    EXPECT_EQ(e.mediaVolume, 0.0);
    // A number read as the integer 120 is written as 120.0, so the stored form does not depend on
    // how it came in.
    EXPECT_TRUE(e.toMap()["px"].is_number_float());
}

// A value that is no list at all is skipped even by the strict reader, whereas a list with a bad
// entry is refused, as the WrongType table shows.
TEST(CanvasElement, RichSpansThatAreNoListAreIgnored)
{
    for (const char* map : {R"({"richSpans": "0-5 bold"})", R"({"richSpans": {"s": 0, "e": 5, "b": true}})",
                            R"({"richSpans": 3})", R"({"richSpans": null})"}) {
        const CanvasElement e = CanvasElement::fromMap(Json::parse(map));
        EXPECT_TRUE(e.richSpans.empty()) << map;
        EXPECT_FALSE(e.toMap().contains("richSpans")) << map;
    }
}

struct WrongTypeCase
{
    const char* map;
    // The quotes belong to the searched text, so "s" is found as a key and not as a letter
    // somewhere in the message. Where the fault is in the entry or the map itself, the text is a
    // position or "element".
    const char* key; // named in the error
};

class WrongType : public ::testing::TestWithParam<WrongTypeCase>
{
};

// Both strict entry points must agree: the one throws, the other returns nothing and puts the key
// into the error text.
TEST_P(WrongType, RejectsTheMapNamingTheKey)
{
    const Json map = Json::parse(GetParam().map);
    EXPECT_THROW(CanvasElement::fromMap(map), JsonTypeError);

    QString error;
    EXPECT_EQ(CanvasElement::tryFromMap(map, &error), std::nullopt);
    EXPECT_TRUE(error.contains(QString::fromUtf8(GetParam().key))) << error.toStdString();
}

// Integers pass as reals, but not the other way round: the colour 4294967295.0 and the span start
// 0.5 are refused. Nor does 1 pass for true, or a number written as text for a number.
INSTANTIATE_TEST_SUITE_P(
    Table, WrongType,
    ::testing::Values(WrongTypeCase{R"({"id": "elem_1", "px": "120"})", "\"px\""},
                      WrongTypeCase{R"({"textColor": 4294967295.0})", "\"textColor\""},
                      WrongTypeCase{R"({"isBold": "true"})", "\"isBold\""},
                      WrongTypeCase{R"({"isVisible": 1})", "\"isVisible\""},
                      WrongTypeCase{R"({"content": ["a"]})", "\"content\""},
                      WrongTypeCase{R"({"fontFamily": false})", "\"fontFamily\""},
                      WrongTypeCase{R"({"imagePath": 7})", "\"imagePath\""},
                      WrongTypeCase{R"({"cropL": 0, "cropB": "1"})", "\"cropB\""},
                      WrongTypeCase{R"({"mediaVolume": true})", "\"mediaVolume\""},
                      WrongTypeCase{R"({"richSpans": [{"s": 0, "e": 2}, "bold"]})", "richSpans[1]"},
                      WrongTypeCase{R"({"richSpans": [{"s": 0.5, "e": 2, "b": true}]})", "\"s\""},
                      WrongTypeCase{R"({"richSpans": [{"s": 0, "e": 2, "c": "red"}]})", "\"c\""},
                      WrongTypeCase{R"(["not", "a", "map"])", "element"}, WrongTypeCase{R"("elem_1")", "element"}));

// The outputs' reading next to the editor's: where the editor takes a map both read the same element;
// where the editor refuses a value, the outputs read the map as if that value were not there.
struct LenientCase
{
    const char* map;
    const char* sameAs; // the map the outputs read it as
    // Tells which of the two outcomes fromMap must have: the same element as the lenient reader,
    // or a JsonTypeError.
    bool editorTakes;
};

class LenientReading : public ::testing::TestWithParam<LenientCase>
{
};

// Both maps go through the lenient reader, so the comparison shows which values it drops. The
// strict reader is then run on the first map alone.
TEST_P(LenientReading, ReadsAsTheEditorOrAsIfTheValueWereMissing)
{
    const Json map = Json::parse(GetParam().map);
    // The editor's defaults are passed explicitly. With the reader's own defaults even an empty
    // map would differ from what fromMap gives.
    const CanvasElement lenient = CanvasElement::readLenient(map, ElementDefaults::editor());
    EXPECT_EQ(lenient, CanvasElement::readLenient(Json::parse(GetParam().sameAs), ElementDefaults::editor()))
        << GetParam().map;
    if (GetParam().editorTakes)
        EXPECT_EQ(CanvasElement::fromMap(map), lenient) << GetParam().map;
    else
        EXPECT_THROW(CanvasElement::fromMap(map), JsonTypeError) << GetParam().map;
}

// A negative colour is taken as the same 32 bits without sign: -1 becomes 4294967295 and -16777216
// becomes 4278190080. In a span list only the faulty part goes: the text "bold" is dropped as an
// entry, while a span with a bad "s" or "c" stays without that value.
INSTANTIATE_TEST_SUITE_P(
    Table, LenientReading,
    ::testing::Values(
        // Taken by both.
        LenientCase{R"({})", R"({"px": 0, "sw": 200, "textColor": 4294967295, "isBold": true})", true},
        LenientCase{R"({"px": null, "content": null, "isBold": null})", R"({})", true},
        LenientCase{R"({"px": 12, "fontSize": 40})", R"({"px": 12.0, "fontSize": 40.0})", true},
        LenientCase{R"({"textColor": -1, "strokeColor": -16777216})",
                    R"({"textColor": 4294967295, "strokeColor": 4278190080})", true},
        LenientCase{R"({"cropL": null, "cropR": 0.5})", R"({"cropL": 0, "cropT": 0, "cropR": 0.5, "cropB": 1})", true},
        LenientCase{R"({"cropT": 0.2, "cropB": 0.8})", R"({})", true},
        LenientCase{R"({"richSpans": "bold"})", R"({})", true},
        LenientCase{R"({"richSpans": [{"s": 1, "e": 3, "b": null, "c": -1}]})",
                    R"({"richSpans": [{"s": 1, "e": 3, "c": 4294967295}]})", true},
        LenientCase{R"({"opacity": "half", "backgroundColor": 1.5})", R"({"opacity": "half", "backgroundColor": 1.5})",
                    true},
        // Refused by the editor, read around by the outputs.
        LenientCase{R"({"px": "120", "py": 5})", R"({"py": 5})", false},
        LenientCase{R"({"textColor": 4294967295.0})", R"({})", false},
        LenientCase{R"({"isBold": "true", "isVisible": 1})", R"({})", false},
        LenientCase{R"({"content": ["a"], "fontFamily": false, "imagePath": 7})", R"({})", false},
        LenientCase{R"({"cropL": 0, "cropB": "1"})", R"({"cropL": 0})", false},
        LenientCase{R"({"richSpans": [{"s": 0, "e": 2}, "bold"]})", R"({"richSpans": [{"s": 0, "e": 2}]})", false},
        LenientCase{R"({"richSpans": [{"s": 0.5, "e": 2, "b": true}]})", R"({"richSpans": [{"e": 2, "b": true}]})",
                    false},
        LenientCase{R"({"richSpans": [{"s": 0, "e": 2, "c": "red"}]})", R"({"richSpans": [{"s": 0, "e": 2}]})", false},
        LenientCase{R"(["not", "a", "map"])", R"({})", false}, LenientCase{R"("elem_1")", R"({})", false}));

TEST(CanvasElement, LenientReadingTakesTheDefaultsItIsGivenAndDropsNumbersThatAreNotFinite)
{
    DefaultFontScope font("Noto Sans");
    // Without a second argument the reader uses other defaults: an empty id, a larger box, centred
    // text and a fixed "Segoe UI" that ignores the family set above.
    const CanvasElement outputs = CanvasElement::readLenient(Json::object());
    EXPECT_EQ(outputs.id, "");
    EXPECT_EQ(outputs.size, QSizeF(1600, 700));
    EXPECT_EQ(outputs.fontSize, 128);
    EXPECT_EQ(outputs.fontFamily, "Segoe UI");
    EXPECT_EQ(outputs.textAlign, "center");
    const CanvasElement editor = CanvasElement::readLenient(Json::object(), ElementDefaults::editor());
    // With the editor's defaults an empty map gives exactly what the strict reader gives,
    // including the current default font.
    EXPECT_EQ(editor, CanvasElement::fromMap(Json::object()));
    EXPECT_EQ(editor.fontFamily, "Noto Sans");

    // Built in code because JSON text has no way to write NaN or infinity.
    Json map = {{"px", std::numeric_limits<double>::quiet_NaN()},
                {"fontSize", std::numeric_limits<double>::infinity()},
                {"rotation", -std::numeric_limits<double>::infinity()}};
    const CanvasElement e = CanvasElement::readLenient(map);
    EXPECT_EQ(e.position.x(), 0);
    // Falls back to the default 128 of this reader, as if the key were missing.
    EXPECT_EQ(e.fontSize, 128);
    EXPECT_EQ(e.rotation, 0);
}

// These two have no field of their own. They stay in extras and are interpreted only when asked
// for, so a bad value does not make fromMap throw.
TEST(CanvasElement, OpacityAndBackgroundColourAreReadFromTheKeptKeys)
{
    const CanvasElement plain = CanvasElement::fromMap(Json::object());
    EXPECT_EQ(plain.opacity(), 1);
    EXPECT_EQ(plain.backgroundColor(), std::nullopt);

    const CanvasElement set = CanvasElement::fromMap(Json::parse(R"({"opacity": 0.25, "backgroundColor": -16777216})"));
    EXPECT_EQ(set.opacity(), 0.25);
    // The signed -16777216 has the bits 0xFF000000, opaque black.
    EXPECT_EQ(set.backgroundColor(), 0xFF000000u);

    const CanvasElement bad = CanvasElement::fromMap(Json::parse(R"({"opacity": "half", "backgroundColor": 1.5})"));
    // A bad opacity counts as 1 and a bad background as none, the same answers as for missing
    // keys. The stored values themselves are kept.
    EXPECT_EQ(bad.opacity(), 1);
    EXPECT_EQ(bad.backgroundColor(), std::nullopt);
}

TEST(CanvasElement, TolerantReaderGivesTheElementOfAGoodMap)
{
    QString error = "untouched";
    const auto e = CanvasElement::tryFromMap(Json::parse(loopingVideo), &error);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->id, "elem_7");
    // On success the error text is left alone, so a caller must look at the result and not at
    // whether the text is empty.
    EXPECT_EQ(error, "untouched");
    // The error pointer may be left out. A null map is refused here, although a null value inside
    // a map counts as missing.
    EXPECT_EQ(CanvasElement::tryFromMap(Json()), std::nullopt); // null, no error text wanted
}

// "isCropping" is a known key that is neither read nor written, so it must not slip through as an
// unknown one.
TEST(CanvasElement, UnknownKeysFollowTheKnownOnesUnchanged)
{
    const Json stored = Json::parse(R"({
      "zIndex": 4, "id": "imported_1", "backgroundColor": 3422552064, "isCropping": true,
      "content": "Welcome", "notes": {"by": "import", "tags": ["a", null]}
    })");
    CanvasElement e = CanvasElement::fromMap(stored);
    EXPECT_FALSE(e.isCropping);
    e.content = "Welcome home"; // an edit in between
    // A known key placed in extras must not replace the real field or appear a second time.
    e.extras["id"] = "not from extras";

    const Json written = e.toMap();
    const std::vector<std::string> keys = keysOf(written);
    // An assert, because the next check steps back three places from the end and needs that many
    // keys.
    ASSERT_GE(keys.size(), 3u);
    // Unknown keys keep their order among themselves but move behind the known ones: "zIndex" was
    // first in the stored map and is now third from the end.
    EXPECT_EQ(std::vector<std::string>(keys.end() - 3, keys.end()),
              (std::vector<std::string>{"zIndex", "backgroundColor", "notes"}));
    EXPECT_EQ(written["backgroundColor"], stored["backgroundColor"]);
    EXPECT_EQ(written["notes"], stored["notes"]);
    EXPECT_EQ(written["id"], "imported_1");
    EXPECT_FALSE(written.contains("isCropping"));
    EXPECT_EQ(written["content"], "Welcome home");
}

TEST(CanvasElement, StyleFollowsTheElement)
{
    CanvasElement e = textElement();
    e.textColor = 0xFF336699;
    e.fontSize = 54;
    e.isBold = false;
    e.isItalic = true;
    e.isUnderline = true;
    e.fontFamily = "Georgia";
    const TextStyle style = e.computedStyle();
    EXPECT_EQ(style.color, 0xFF336699u);
    EXPECT_EQ(style.fontSize, 54);
    // Bold is passed on as a weight, 700 when set and 400 when not.
    EXPECT_EQ(style.fontWeight, 400);
    EXPECT_TRUE(style.italic);
    EXPECT_TRUE(style.underline);
    EXPECT_EQ(style.lineHeight, 1.4);
    EXPECT_EQ(style.fontFamily, "Georgia");
    // Unset while the shadow is off, and later the same list that computedShadows() gives.
    EXPECT_FALSE(style.shadows);

    e.isBold = true;
    e.shadowEnabled = true;
    EXPECT_EQ(e.computedStyle().fontWeight, 700);
    EXPECT_EQ(e.computedStyle().shadows, e.computedShadows());
}

struct ShadowCase
{
    double spread;
    double size;
    // The order matters: the blur that includes the spread comes first, the extra shadow second.
    std::vector<double> blurRadii;
};

class ShadowBlur : public ::testing::TestWithParam<ShadowCase>
{
};

// The first radius is size plus spread. A second shadow with the spread as its radius is added
// only when the spread is above zero.
TEST_P(ShadowBlur, OneShadowOrTwoWithSpread)
{
    CanvasElement e = textElement();
    e.shadowEnabled = true;
    e.shadowSpread = GetParam().spread;
    e.shadowSize = GetParam().size;
    const auto shadows = e.computedShadows();
    ASSERT_TRUE(shadows);
    std::vector<double> radii;
    for (const TextShadow& s : *shadows)
        radii.push_back(s.blurRadius);
    EXPECT_EQ(radii, GetParam().blurRadii);
}

// Size 8 with spread 3 gives 11 and 3. Spread 0 leaves a single 8, and spread -2 shrinks it to 6
// without a second shadow. With size 0 and spread 0.5 both radii are 0.5.
INSTANTIATE_TEST_SUITE_P(Table, ShadowBlur,
                         ::testing::Values(ShadowCase{3, 8, {11, 3}}, ShadowCase{0, 8, {8}}, ShadowCase{-2, 8, {6}},
                                           ShadowCase{0.5, 0, {0.5, 0.5}}));

TEST(CanvasElement, ShadowColourTakesTheOpacityAndTheOffsetTheAngle)
{
    CanvasElement e = textElement();
    // Switched off means no value rather than an empty list.
    EXPECT_EQ(e.computedShadows(), std::nullopt);

    e.shadowEnabled = true;
    e.shadowColor = 0x12345678;
    e.shadowOpacity = 0.5;
    const auto shadows = e.computedShadows();
    ASSERT_TRUE(shadows);
    // The opacity replaces the alpha of the stored colour and is not multiplied with it: 0.5 of
    // 255 is 127.5, rounded to 128 or 0x80, and the old 0x12 is gone.
    EXPECT_EQ(shadows->front().color, 0x80345678u);

    // Default: 135 degrees, distance 4, to the lower left.
    EXPECT_NEAR(e.shadowOffset().x(), -2.8284271, 1e-6);
    // The offset is distance times cosine and sine of the angle, with y growing downwards. At 135
    // degrees and distance 4 that is -2.83 across and 2.83 down.
    EXPECT_NEAR(e.shadowOffset().y(), 2.8284271, 1e-6);
    EXPECT_EQ(shadows->front().offset, e.shadowOffset());

    // The short pi shows: at 180 degrees the offset keeps a small downward part.
    e.shadowAngle = 180;
    e.shadowDistance = 1e6;
    // With pi cut to 3.14159265 the sine of 180 degrees is about 3.58979e-9 instead of nearly
    // zero, and the distance of a million makes it measurable. A more exact pi would fail here.
    EXPECT_NEAR(e.shadowOffset().y(), 3.58979e-3, 1e-7);

    // Opacity is limited to the range 0 to 1 before it becomes alpha, so 3 gives 255 and -1 gives
    // 0 instead of running over into other bits.
    for (const auto& [opacity, alpha] : std::vector<std::pair<double, quint32>>{{1, 255}, {0, 0}, {3, 255}, {-1, 0}}) {
        e.shadowOpacity = opacity;
        EXPECT_EQ(e.computedShadows()->front().color >> 24, alpha) << opacity;
    }
}

struct NameCase
{
    const char* type;
    // No path and an empty path are separate cases in the table, and both must lead to the name of
    // the type.
    std::optional<QString> imagePath;
    QString content;
    QString expected;
};

class DisplayName : public ::testing::TestWithParam<NameCase>
{
};

// Media are labelled by their file name without folder and extension, text by its content. Where
// that leaves nothing, the label is the type with a capital letter.
TEST_P(DisplayName, LabelsTheLayer)
{
    CanvasElement e = textElement();
    e.type = GetParam().type;
    e.imagePath = GetParam().imagePath;
    e.content = GetParam().content;
    EXPECT_EQ(e.displayName(), GetParam().expected);
}

// Media names are cut after 18 UTF-16 units and get a single ellipsis character, text after 20 and
// gets three dots. "Sunset Beach.final" has exactly 18 and stays whole, while one letter more is
// cut. Only the last extension is removed, a leading dot as in ".hidden" does not start one, and
// both slash and backslash separate folders. In the emoji rows the cut would fall between its two
// units, so 19 and 17 characters remain.
INSTANTIATE_TEST_SUITE_P(
    Table, DisplayName,
    ::testing::Values(
        NameCase{"image", "/pics/Sunset Beach.final.png", "", "Sunset Beach.final"},
        NameCase{"image", "/pics/Sunset Beach.finale.png", "", QString::fromUtf8("Sunset Beach.final\u2026")},
        NameCase{"video", "C:\\Media\\intro.mp4", "", "intro"}, NameCase{"audio", "hymn", "", "hymn"},
        NameCase{"image", "/pics/.hidden", "", ".hidden"}, NameCase{"image", std::nullopt, "", "Image"},
        NameCase{"image", QString(), "", "Image"}, NameCase{"video", std::nullopt, "", "Video"},
        NameCase{"audio", std::nullopt, "", "Audio"}, NameCase{"text", std::nullopt, "", "Text"},
        NameCase{"text", std::nullopt, "12345678901234567890", "12345678901234567890"},
        NameCase{"text", std::nullopt, "123456789012345678901", "12345678901234567890..."},
        // An emoji (two UTF-16 units) across the cut is left out whole rather than split.
        NameCase{"text", std::nullopt, QString::fromUtf8("1234567890123456789\U0001F64F!"), "1234567890123456789..."},
        NameCase{"image", QString::fromUtf8("/p/12345678901234567\U0001F64Fx.png"), "",
                 QString::fromUtf8("12345678901234567\u2026")}));
