// What the scripture theme editor edits: copies of the theme, names, labels, moves and resizes
// within their limits, typed numbers, deletions and imported pictures.
#include "orbek/services/scripture_theme_draft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orbek;

namespace {

// at() throws for a missing key, so a lost value fails the test instead of reading as 0. Integers
// are converted too, so it doesn't matter which number type the draft stored.
double num(const Json& e, const char* key)
{
    return e.at(key).get<double>();
}

ScriptureTheme themeWith(QList<Json> elements)
{
    return ScriptureTheme("theme_1", "Mine", std::move(elements));
}

} // namespace

TEST(ScriptureThemeDraft, EditsCopiesAndSavesTheName)
{
    const ScriptureTheme empty = themeWith({});
    ScriptureThemeDraft draft(empty);
    ASSERT_EQ(draft.elements().size(), 2) << "no elements: those of the first built-in theme";
    EXPECT_EQ(draft.result().elements, ScriptureTheme::defaults().first().elements);

    const ScriptureTheme given = ScriptureTheme::defaults().at(1);
    ScriptureThemeDraft edit(given);
    edit.select(0);
    edit.moveBy(100, 20);
    // The name is trimmed when the result is made, not when it is set, and a name of blanks alone
    // becomes "Untitled".
    edit.name = "   ";
    EXPECT_EQ(edit.result().name, "Untitled");
    edit.name = "  Evening  ";
    const ScriptureTheme saved = edit.result();
    EXPECT_EQ(saved.name, "Evening");
    EXPECT_EQ(saved.id, given.id);
    EXPECT_NE(saved.elements.first(), given.elements.first());
    EXPECT_EQ(given.elements, ScriptureTheme::defaults().at(1).elements) << "the given theme is untouched";
}

TEST(ScriptureThemeDraft, LabelsAndHeadings)
{
    Json noId = Json::object();
    noId["content"] = "x";
    Json ref = Json::object();
    ref["id"] = "scripture_ref";
    Json custom = Json::object();
    custom["id"] = "my_big_title";
    ScriptureThemeDraft draft(themeWith({ref, custom, noId}));
    // The picture goes in at index 0 and moves ref, custom and noId to 1, 2 and 3. Its path mixes
    // both kinds of slash, and the label keeps what follows the last of either.
    draft.importImage("/pictures/sub\\dawn.png");
    EXPECT_EQ(draft.rowLabel(0), "Image dawn.png");
    EXPECT_EQ(draft.heading(0), "IMAGE");
    EXPECT_EQ(draft.rowLabel(1), "Scripture Ref");
    EXPECT_EQ(draft.heading(1), "SCRIPTURE REF");
    EXPECT_EQ(draft.rowLabel(2), "my big title");
    EXPECT_EQ(draft.heading(2), "MY BIG TITLE");
    // With no id to show, the row falls back on the element's index, now 3.
    EXPECT_EQ(draft.rowLabel(3), "Element 3");
    EXPECT_EQ(draft.heading(3), "ELEMENT");
    EXPECT_FALSE(ScriptureThemeDraft::isDeletable(draft.elements().at(1)));
    EXPECT_TRUE(ScriptureThemeDraft::isDeletable(draft.elements().at(0)));
    // The first 18 characters end just before the verse, so the test does not depend on the
    // verse's wording.
    EXPECT_EQ(ScriptureThemeDraft::resolveContent("{{REF}} - {{VERSE}}").left(18), "JOHN 3:16 (NLT) - ");
}

TEST(ScriptureThemeDraft, MovesResizesAndTypedNumbers)
{
    ScriptureThemeDraft draft(ScriptureTheme::defaults().first());
    draft.moveBy(10, 10);
    EXPECT_FALSE(draft.selected()) << "nothing selected: nothing moves";
    draft.select(1);
    const double px = num(*draft.selected(), "px");
    draft.moveBy(-5000, 0);
    EXPECT_EQ(num(*draft.selected(), "px"), px - 5000) << "no limit on moves";

    // Resizing stops at 50 by 50 and at 3840 by 2160, however large the step. The 2160 reached
    // here is what the rejected "sh" cases below expect to find unchanged.
    draft.resizeBy(-100000, -100000);
    EXPECT_EQ(num(*draft.selected(), "sw"), 50);
    EXPECT_EQ(num(*draft.selected(), "sh"), 50);
    draft.resizeBy(100000, 100000);
    EXPECT_EQ(num(*draft.selected(), "sw"), 3840);
    EXPECT_EQ(num(*draft.selected(), "sh"), 2160);

    struct Case
    {
        const char* key;
        const char* typed;
        bool stored;
        double value;
    };
    // The cases share one element and run in order, so a rejected entry must show the value left
    // by an earlier one: "sw" stays at the 20 typed first. Typed sizes may be less than the 50
    // that limits resizing, but must be above zero, while positions may be negative. "1e400" is
    // too large for a double and is refused like "inf".
    const Case cases[] = {
        {"sw", " 20 ", true, 20},    {"px", "-35.5", true, -35.5}, {"sw", "0", false, 20},
        {"sh", "-4", false, 2160},   {"sw", "abc", false, 20},     {"py", "inf", false, 0},
        {"px", "nan", false, -35.5}, {"sh", "1e400", false, 2160}, {"py", "12", true, 12},
    };
    // Gives "py" a known value for the rejected "inf" to leave in place.
    draft.selected()->operator[]("py") = 0.0;
    for (const Case& c : cases) {
        EXPECT_EQ(draft.setNumber(c.key, c.typed), c.stored) << c.key << " " << c.typed;
        EXPECT_EQ(num(*draft.selected(), c.key), c.value) << c.key << " " << c.typed;
    }
}

TEST(ScriptureThemeDraft, DeletionKeepsTheSelectedElement)
{
    ScriptureThemeDraft draft(ScriptureTheme::defaults().first());
    draft.importImage("/a.png");
    draft.importImage("/b.png");
    ASSERT_EQ(draft.elements().size(), 4);
    EXPECT_EQ(draft.selectedIndex(), 0) << "an imported picture is selected, behind everything";
    // The list is now b, a and the two built-in elements. The last one is selected at index 3;
    // removing b moves it to index 2, where the next remove hits it.
    draft.select(3);
    const Json selected = *draft.selected();
    draft.remove(0);
    ASSERT_TRUE(draft.selected());
    EXPECT_EQ(*draft.selected(), selected) << "deleting an element before it keeps the same element selected";
    draft.remove(2);
    EXPECT_FALSE(draft.selectedIndex()) << "deleting the selected element clears the selection";
    // An index past the end does nothing.
    draft.remove(7);
    EXPECT_EQ(draft.elements().size(), 2);
}
