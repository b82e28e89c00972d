/*
 * Covers the life of a scripture theme: reading one or a list, the built-in themes, filling
 * placeholders with a verse, and copying. A single theme read by fromJson throws on bad data,
 * while decodeList skips bad entries and reports them. Elements stay JSON maps throughout, so
 * several tests check that changing one result leaves its source untouched.
 */
#include "orbek/models/scripture_theme.h"

#include "orbek/models/default_font.h"

#include <gtest/gtest.h>

using namespace orbek;

namespace {
Json parse(const char* text)
{
    return Json::parse(text);
}
} // namespace

TEST(ScriptureTheme, FromJsonFillsGapsAndRefusesWrongKinds)
{
    const ScriptureTheme empty = ScriptureTheme::fromJson(Json::object());
    EXPECT_TRUE(empty.id.startsWith("theme_"));
    EXPECT_EQ(empty.name, "Untitled");
    EXPECT_TRUE(empty.elements.isEmpty());
    EXPECT_EQ(ScriptureTheme::fromJson(parse(R"({"name": ""})")).name, "");
    // Two reads without an id give two different themes, so an id has to be stored if the theme is
    // to be found again.
    EXPECT_NE(ScriptureTheme::fromJson(Json::object()).id, ScriptureTheme::fromJson(Json::object()).id)
        << "ids made in one millisecond still differ";

    for (const char* bad : {R"({"id": 5})", R"({"name": []})", R"({"elements": {}})", R"({"elements": [1]})", "[]"})
        EXPECT_ANY_THROW(ScriptureTheme::fromJson(parse(bad))) << bad;
}

TEST(ScriptureTheme, DecodeListReadsEntryByEntry)
{
    QStringList problems;
    EXPECT_TRUE(ScriptureTheme::decodeList("[]", &problems).isEmpty());
    EXPECT_TRUE(problems.isEmpty());

    // Text that is not a list gives no themes and exactly one problem, without throwing. That
    // problem is what tells it apart from a valid empty list.
    for (const char* bad : {"{}", "null", "not json"}) {
        problems.clear();
        EXPECT_TRUE(ScriptureTheme::decodeList(bad, &problems).isEmpty()) << bad;
        EXPECT_EQ(problems.size(), 1) << bad;
    }
    problems.clear();
    // The 1 and the entry with a numeric id each add a problem. The good entries close up, so "b"
    // lands at index 1 although it was stored at index 3.
    const QList<ScriptureTheme> themes = ScriptureTheme::decodeList(
        R"([1, {"id": "a", "name": "A"}, {"id": 2}, {"id": "b", "elements": [{"type": "text"}]}])", &problems);
    ASSERT_EQ(themes.size(), 2);
    EXPECT_EQ(themes.at(0).id, "a");
    EXPECT_EQ(themes.at(1).elements.size(), 1);
    EXPECT_EQ(problems.size(), 2);
}

TEST(ScriptureTheme, TheBuiltInsRoundTripThroughTheStoredForm)
{
    const QList<ScriptureTheme> defaults = ScriptureTheme::defaults();
    const QString text = ScriptureTheme::encodeList(defaults);
    EXPECT_FALSE(text.contains(": ") || text.contains(QLatin1Char('\n'))) << "compact";
    // The 160.0 shows that positions are written as floating-point numbers even when they are
    // whole.
    EXPECT_TRUE(text.startsWith(
        R"([{"id":"builtin_full_white","name":"Full - White on Black","elements":[{"id":"scripture_ref","px":160.0)"))
        << text.left(120).toStdString();

    const QList<ScriptureTheme> back = ScriptureTheme::decodeList(text);
    ASSERT_EQ(back.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(back.at(i).id, defaults.at(i).id);
        EXPECT_EQ(back.at(i).name, defaults.at(i).name);
        EXPECT_EQ(back.at(i).elements, defaults.at(i).elements);
    }
    EXPECT_EQ(back.at(1).name, "Lower Third");

    const Json& verse = defaults.at(1).elements.at(1);
    EXPECT_EQ(verse["content"], "\u201C{{VERSE}}\u201D");
    EXPECT_EQ(verse["textColor"], 0xFFFFFFFFu);
    EXPECT_EQ(verse["textAlign"], "left");
    // Collects the keys in their stored order, so the comparison covers their sequence as well as
    // their presence.
    QStringList keys;
    for (const auto& [key, value] : verse.items())
        keys << QString::fromStdString(key);
    EXPECT_EQ(keys, (QStringList{"id", "px", "py", "sw", "sh", "content", "type", "isAreaText", "isVisible", "fitToBox",
                                 "fontSize", "textColor", "fontFamily", "isBold", "isItalic", "textAlign"}));
}

TEST(ScriptureTheme, DefaultsFollowTheDefaultFontAndAreNewEachTime)
{
    // The default font is shared by the whole process, so the old family is kept and put back for
    // the tests that run later.
    const QString before = DefaultFont::family();
    DefaultFont::setFamily("Noto Serif");
    QList<ScriptureTheme> first = ScriptureTheme::defaults();
    EXPECT_EQ(first.at(0).elements.at(0)["fontFamily"], "Noto Serif");
    // Changes the first list in place; the next call must still give 160.0, which fails if
    // defaults() hands out shared elements.
    first[0].elements[0]["px"] = 1.0;
    EXPECT_EQ(ScriptureTheme::defaults().at(0).elements.at(0)["px"], 160.0);
    DefaultFont::setFamily(before);
}

TEST(ScriptureTheme, ApplyToVerseFillsEveryPlaceholder)
{
    const ScriptureTheme theme("t", "T",
                               {parse(R"({"id": "r", "content": "{{REF}} / {{REF}}", "fontSize": 40.0})"),
                                parse(R"({"id": "v", "content": "{{VERSE}}"})"),
                                parse(R"({"id": "img", "type": "image", "imagePath": "/p.png"})"),
                                parse(R"({"id": "n", "content": null})")});
    // The order of replacement shows here: the reference goes in first, then the verse. A
    // "{{VERSE}}" inside the reference is therefore filled too, while a "{{REF}}" inside the verse
    // stays as it is.
    const QList<Json> filled = theme.applyToVerse("John 3:16 {{VERSE}}", "For God {{REF}}");
    ASSERT_EQ(filled.size(), 4);
    EXPECT_EQ(filled.at(0)["content"], "John 3:16 For God {{REF}} / John 3:16 For God {{REF}}");
    EXPECT_EQ(filled.at(0)["fontSize"], 40.0);
    EXPECT_EQ(filled.at(1)["content"], "For God {{REF}}");
    // An element without content, or with null, still gets a content text, while its other keys
    // pass through unchanged.
    EXPECT_EQ(filled.at(2)["content"], "");
    EXPECT_EQ(filled.at(2)["imagePath"], "/p.png");
    EXPECT_EQ(filled.at(3)["content"], "");
    EXPECT_EQ(theme.elements.at(0)["content"], "{{REF}} / {{REF}}") << "the theme itself is unchanged";

    EXPECT_TRUE(ScriptureTheme("e", "E", {}).applyToVerse("a", "b").isEmpty());
    EXPECT_ANY_THROW(ScriptureTheme("x", "X", {parse(R"({"content": 3})")}).applyToVerse("a", "b"));
}

TEST(ScriptureTheme, CopiesAreNewThemesWithTheirOwnMaps)
{
    const ScriptureTheme source = ScriptureTheme::defaults().first();
    ScriptureTheme copy = source.copy();
    ScriptureTheme again = copy.copy();
    EXPECT_TRUE(copy.id.startsWith("theme_"));
    EXPECT_NE(copy.id, again.id);
    // Each copy adds its own suffix, so a copy of a copy carries it twice.
    EXPECT_EQ(again.name, "Full - White on Black (Copy) (Copy)");
    copy.elements[0]["content"] = "changed";
    EXPECT_EQ(source.elements.at(0)["content"], "{{REF}}");
}
