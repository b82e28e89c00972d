/*
 * Covers themes made of a title box, a body box, pictures and a stacking order, and their path
 * through JSON. fromJson fills missing or null keys with defaults and throws on a wrong kind;
 * toJson writes a fixed set of keys; the list codec wraps both and fails as a whole on one bad
 * entry. Font defaults come from the process-wide DefaultFont, so a test that changes it must
 * restore it. ensureElementOrder mends the order after pictures or entries have changed.
 */
#include "orbek/models/obs_theme.h"

#include "orbek/models/default_font.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

// Generated ids hold 13 digits and, if needed, a counter. Tests can match only this form, as the
// digits differ from run to run.
const QRegularExpression kThemeId(QStringLiteral("^obs_theme_\\d{13}(_\\d+)?$"));
const QRegularExpression kImageId(QStringLiteral("^img_\\d{13}(_\\d+)?$"));

// Remembers the default font when created and restores it when the scope ends, also when an
// assertion leaves the test early. Without it the changed font would leak into tests that run
// later in the same process.
struct FontGuard
{
    QString saved = DefaultFont::family();
    ~FontGuard() { DefaultFont::setFamily(saved); }
};

} // namespace

TEST(ObsTheme, EmptyMapAndNullsGiveEveryDefault)
{
    // The two inputs must behave alike: null is taken as missing, also for lists. The id is then
    // generated, not left empty.
    for (const char* text :
         {"{}", R"({"id":null,"name":null,"titlePx":null,"imageElements":null,"elementOrder":null})"}) {
        SCOPED_TRACE(text);
        const ObsTheme t = ObsTheme::fromJson(Json::parse(text));
        EXPECT_TRUE(kThemeId.match(t.id).hasMatch()) << t.id.toStdString();
        EXPECT_EQ(t.name, "Untitled");
        // The expected boxes are built from the current default font, so this does not depend on
        // the fonts of the machine.
        EXPECT_EQ(t.title, ObsBoxStyle::titleDefaults(DefaultFont::family()));
        EXPECT_EQ(t.body, ObsBoxStyle::bodyDefaults(DefaultFont::family()));
        EXPECT_EQ(t.title.px, 58);
        EXPECT_EQ(t.body.py, 838);
        EXPECT_EQ(t.title.color, 0xFFFFD600u);
        EXPECT_EQ(t.body.opacity, 0.85);
        EXPECT_EQ(t.textShadow, "2px 2px 8px rgba(0,0,0,0.8)");
        EXPECT_EQ(t.animationType, "slide");
        EXPECT_EQ(t.animationDurationMs, 400);
        EXPECT_TRUE(t.imageElements.isEmpty());
        EXPECT_EQ(t.elementOrder, (QStringList{"title", "body"}));
    }
}

TEST(ObsTheme, KindsAreReadStrictly)
{
    // Zero is a value and must not be mistaken for missing, which would bring back 58 and 0.85.
    // Whole numbers are accepted for positions and opacity although these are stored as reals.
    const ObsTheme t = ObsTheme::fromJson(Json::parse(R"({"titlePx":0,"bodyOpacity":0,"titleFontSize":40})"));
    EXPECT_EQ(t.title.px, 0.0);
    EXPECT_EQ(t.body.opacity, 0.0);
    EXPECT_EQ(t.title.fontSize, 40);

    // The reverse does not hold: 28.0 is refused as a font size because integer fields take only
    // JSON integers. Text is never converted, so "true" and "58" fail, and one wrong element
    // spoils its whole list.
    const char* bad[] = {
        R"({"titleColor":4294967295.5})",    R"({"titleBold":"true"})", R"({"titleFontSize":28.0})",
        R"({"animationDurationMs":400.5})",  R"({"name":3})",           R"({"elementOrder":["title",3]})",
        R"({"imageElements":[{"px":"1"}]})", R"({"imageElements":{}})", R"({"bodyPx":"58"})",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ObsTheme::fromJson(Json::parse(text)), JsonTypeError);
    }
}

TEST(ObsTheme, MapFormHasSixtyFiveKeysInOrderAndRoundTrips)
{
    ObsTheme t(QStringLiteral("t1"), QStringLiteral("One"));
    ObsImageElement img = ObsImageElement::make(QStringLiteral("/pics/a.png"));
    img.fit = QStringLiteral("cover");
    t.imageElements.append(img);
    // A new theme starts with title and body in its order, so this makes three entries, which the
    // last checks of the test count on.
    t.elementOrder.append(img.id);
    t.body.fillTextBgEnabled = true;
    t.title.strokeWidth = 1.5;

    const Json map = t.toJson();
    // ASSERT rather than EXPECT, because stepping an iterator 64 places through a smaller map
    // would run past its end.
    ASSERT_EQ(map.size(), size_t(ObsTheme::keyCount));
    auto it = map.begin();
    EXPECT_EQ(it.key(), "id");
    ++it;
    EXPECT_EQ(it.key(), "name");
    ++it;
    EXPECT_EQ(it.key(), "titlePx");
    // The positions pin the layout: id and name at 0 and 1, the title box from 2 to 30, the body
    // box from 31 to 59, then the shared keys from 60 to 64. That is 2 + 29 + 29 + 5 = 65.
    EXPECT_EQ(std::next(map.begin(), 30).key(), "titleFillTextBgBorderRadius");
    EXPECT_EQ(std::next(map.begin(), 31).key(), "bodyPx");
    EXPECT_EQ(std::next(map.begin(), 60).key(), "textShadow");
    EXPECT_EQ(std::next(map.begin(), 64).key(), "elementOrder");
    EXPECT_TRUE(map["titleColor"].is_number_integer());
    EXPECT_TRUE(map["titleFontSize"].is_number_integer());
    EXPECT_EQ(map["imageElements"][0].size(), 9u);
    EXPECT_FALSE(map.contains("type"));

    ObsTheme copy = ObsTheme::fromJson(map);
    EXPECT_EQ(copy, t);
    // Changing the copy must leave the source alone. Qt lists share their data until one side
    // writes, so this also guards against a copy that keeps pointing at the same elements.
    copy.elementOrder.removeLast();
    copy.imageElements[0].px = 999;
    EXPECT_EQ(t.elementOrder.size(), 3);
    EXPECT_EQ(t.imageElements[0].px, 100);
}

TEST(ObsTheme, BuiltInsSurviveTheListCodec)
{
    const QList<ObsTheme> builtIns = ObsTheme::defaults();
    // The checks below index the list directly, so a wrong length has to end the test here.
    ASSERT_EQ(builtIns.size(), 4);
    EXPECT_EQ(builtIns[0].id, "builtin_purple_glass");
    EXPECT_EQ(builtIns[1].id, "builtin_clean_minimal");
    EXPECT_EQ(builtIns[2].id, "builtin_classic");
    EXPECT_EQ(builtIns[3].id, "builtin_none");
    EXPECT_EQ(builtIns[0].title.fontSize, 26);
    EXPECT_EQ(builtIns[1].body.bold, false);
    EXPECT_EQ(builtIns[1].title.color, 0xFF82B1FFu);
    EXPECT_EQ(builtIns[3].title.opacity, 0.0);
    EXPECT_EQ(builtIns[3].animationDurationMs, 0);

    const QString text = ObsTheme::encodeList(builtIns);
    // The encoded list must stay on one line.
    EXPECT_FALSE(text.contains('\n'));
    const QList<ObsTheme> back = ObsTheme::decodeList(text);
    EXPECT_EQ(back, builtIns);
    for (const ObsTheme& theme : back)
        EXPECT_EQ(theme.toJson().size(), size_t(ObsTheme::keyCount));

    EXPECT_TRUE(ObsTheme::decodeList(QStringLiteral("[]")).isEmpty());
    // Wrong root, broken text, an entry that is no object and a wrong kind inside an entry. The
    // errors differ in type, so the check accepts whichever is thrown; what matters is that no
    // partial list is returned.
    for (const char* bad : {"{}", "not json", "[1]", R"([{"titleBold":1}])"}) {
        SCOPED_TRACE(bad);
        EXPECT_ANY_THROW(ObsTheme::decodeList(QString::fromUtf8(bad)));
    }
}

TEST(ObsTheme, FontFamiliesFollowTheDefaultFont)
{
    // Must come before setFamily, since it saves the family that is current when it is created.
    FontGuard guard;
    DefaultFont::setFamily(QStringLiteral("Arial"));
    const QList<ObsTheme> builtIns = ObsTheme::defaults();
    EXPECT_EQ(builtIns[0].title.fontFamily, "Arial");
    EXPECT_EQ(builtIns[1].body.fontFamily, "Arial");
    // The classic theme names its own font and ignores the default. The others read the default
    // when defaults() is called, so a list fetched earlier keeps the older family.
    EXPECT_EQ(builtIns[2].title.fontFamily, "Georgia");
    EXPECT_EQ(builtIns[2].body.fontFamily, "Georgia");
    EXPECT_EQ(builtIns[3].body.fontFamily, "Arial");
    EXPECT_EQ(ObsTheme::fromJson(Json::object()).title.fontFamily, "Arial");
}

TEST(ObsTheme, EnsureElementOrderRepairsTheStack)
{
    ObsTheme t(QStringLiteral("t"), QStringLiteral("T"));
    ObsImageElement a = ObsImageElement::make();
    // Fixed ids replace the generated ones so that the expected orders can be written out in the
    // table.
    a.id = QStringLiteral("img_A");
    ObsImageElement b = ObsImageElement::make();
    b.id = QStringLiteral("img_B");

    struct Case
    {
        QStringList order;
        bool pictures;
        QStringList want;
    };
    // In the third row "ghost" names nothing and goes, the missing title is put in front, and
    // img_B is appended, while img_A stays below body as it was. An order that is complete is left
    // alone, even with body first, and a repeated "title" is not removed.
    const Case cases[] = {
        {{"body"}, false, {"title", "body"}},
        {{}, true, {"title", "body", "img_A", "img_B"}},
        {{"img_A", "body", "ghost"}, true, {"title", "img_A", "body", "img_B"}},
        {{"ghost", "title"}, false, {"title", "body"}},
        {{"body", "title"}, false, {"body", "title"}},
        {{"title", "title", "body"}, false, {"title", "title", "body"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order.join(',').toStdString());
        // The same theme serves each row and is repaired in place, so both lists are set anew
        // before each call.
        t.imageElements = c.pictures ? QList<ObsImageElement>{a, b} : QList<ObsImageElement>{};
        t.elementOrder = c.order;
        t.ensureElementOrder();
        EXPECT_EQ(t.elementOrder, c.want);
    }
}

TEST(ObsImageElement, DefaultsAndStrictReads)
{
    const ObsImageElement e = ObsImageElement::fromJson(Json::object());
    EXPECT_TRUE(kImageId.match(e.id).hasMatch());
    EXPECT_EQ(e.px, 100);
    EXPECT_EQ(e.sh, 200);
    EXPECT_EQ(e.fit, "contain");
    // A whole number is accepted for a size and stored as a real.
    EXPECT_EQ(ObsImageElement::fromJson(Json::parse(R"({"sw":640})")).sw, 640.0);
    EXPECT_THROW(ObsImageElement::fromJson(Json::parse(R"({"fit":1})")), JsonTypeError);
    // Both calls can fall in the same millisecond, so the time alone would not be enough to keep
    // the ids apart.
    EXPECT_NE(ObsImageElement::make().id, ObsImageElement::make().id);
}
