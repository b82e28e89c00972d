/*
 * Checks how CustomOverlay and its elements are read from JSON and written back. An empty object
 * must yield usable defaults, a value of the wrong kind must throw JsonTypeError, and an overlay
 * built in code must survive the trip through toJson, text and fromJson unchanged. The tests share
 * no state, so they can run in any order.
 */
#include "orbek/models/custom_overlay.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace orbek;

TEST(CustomOverlay, EmptyMapGivesTheDefaults)
{
    const CustomOverlay o = CustomOverlay::fromJson(Json::object());
    // The id is generated when none is stored, so only its shape can be checked: 13 digits, then
    // an optional numeric suffix.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^custom_\\d{13}(_\\d+)?$")).match(o.id).hasMatch());
    EXPECT_EQ(o.name, "Custom Overlay");
    EXPECT_EQ(o.countdownSeconds, 300);
    EXPECT_TRUE(o.autoTriggerScene.isEmpty());
    EXPECT_FALSE(o.themeId.has_value());
    EXPECT_TRUE(o.elements.isEmpty());
    EXPECT_TRUE(o.titleText.isEmpty());
    EXPECT_TRUE(o.bodyText.isEmpty());
    // An unset themeId is written as null, so the key stays present.
    EXPECT_EQ(o.toJson()["themeId"], Json(nullptr));

    const CustomOverlayElement e = CustomOverlayElement::fromJson(Json::object());
    EXPECT_TRUE(e.id.startsWith("el_"));
    EXPECT_EQ(e.type, "text");
    EXPECT_EQ(e.px, 60);
    EXPECT_EQ(e.py, 200);
    EXPECT_EQ(e.sw, 500);
    EXPECT_EQ(e.sh, 200);
    EXPECT_EQ(e.color, 0xFFFFFFFFu);
    EXPECT_EQ(e.fontSize, 48);
    EXPECT_EQ(e.fontFamily, "Segoe UI");
    EXPECT_TRUE(e.bold);
    EXPECT_EQ(e.verticalAlign, "center");
    EXPECT_EQ(e.background, "linear-gradient(135deg, rgba(128,0,128,0.8), rgba(75,0,130,0.7))");
    EXPECT_EQ(e.borderRadius, 10);
    EXPECT_EQ(e.paddingH, 20);
    EXPECT_EQ(e.paddingV, 14);
    EXPECT_EQ(e.shadowBlur, 4);
    EXPECT_EQ(e.imageFit, "cover");
    EXPECT_EQ(e.toJson().size(), 27u);
}

TEST(CustomOverlay, KindsAreReadStrictly)
{
    // The object holds elements twice; the parser keeps the later value, so the list replaces the
    // null. The stored 0 must stay 0 and not turn into the default 300.
    const CustomOverlay ok = CustomOverlay::fromJson(
        Json::parse(R"({"themeId":null,"elements":null,"countdownSeconds":0,"elements":[{"px":100}]})"));
    EXPECT_EQ(ok.elements.at(0).px, 100.0);
    EXPECT_EQ(ok.countdownSeconds, 0);
    EXPECT_TRUE(CustomOverlay::fromJson(Json::parse(R"({"elements":null})")).elements.isEmpty());

    // A whole number written as 300.0 still counts as a real and is refused where an integer is
    // expected.
    for (const char* bad : {R"({"countdownSeconds":300.0})", R"({"elements":{}})", R"({"elements":[1]})",
                            R"({"themeId":5})", R"({"elements":[{"color":1.5}]})", R"({"elements":[{"bold":"no"}]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(CustomOverlay::fromJson(Json::parse(bad)), JsonTypeError);
    }
}

TEST(CustomOverlay, RoundTripKeepsIdsOrderAndUnknownKinds)
{
    CustomOverlay o;
    o.id = QStringLiteral("custom_overlay_1");
    o.themeId = QStringLiteral("custom_overlay_custom_overlay_1");
    o.autoTriggerScene = QStringLiteral("Service");
    for (const char* type : {"countdown", "banner", "image"}) {
        CustomOverlayElement e;
        e.id = QStringLiteral("%1_1").arg(type);
        e.type = QString::fromLatin1(type);
        e.imagePath = QStringLiteral("/x/%1.png").arg(type);
        o.elements.append(e);
    }
    const Json map = o.toJson();
    std::vector<std::string> keys;
    for (auto it = map.begin(); it != map.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "countdownSeconds", "autoTriggerScene", "themeId",
                                              "elements", "titleText", "bodyText"}));
    const CustomOverlay back = CustomOverlay::fromJson(Json::parse(map.dump()));
    EXPECT_EQ(back, o);
    EXPECT_EQ(back.elements[1].type, "banner");
    // The reader refuses a real for color, so the writer has to emit an integer.
    EXPECT_TRUE(map["elements"][0]["color"].is_number_integer());
}
