// Verse keys, verse-number formats, the verse-card selection, the compact reference of dropped verses
// and the merge of consecutive saved-verse labels.
#include "orbek/utils/scripture_verses.h"

#include <gtest/gtest.h>

using namespace orbek;
namespace sv = orbek::scripture_verses;

namespace {

// Builds a verse with chapter and number as strings, which lets a case pass a number such as "x"
// that does not parse. The book code is always ROM, even for the Corinthians case, so the expected
// book name has to come from the reference text.
Json verse(const char* reference, const char* chapter, const char* number, const char* text = "t")
{
    Json v = Json::object();
    v["reference"] = reference;
    v["verseText"] = text;
    v["version"] = "";
    v["bookName"] = "ROM";
    v["chapter"] = chapter;
    v["verse"] = number;
    return v;
}

} // namespace

TEST(ScriptureVerses, KeyIgnoresTheVersion)
{
    BibleVerse a{"KJV", "JHN", 3, 16, "x"};
    BibleVerse b{"WEB", "JHN", 3, 16, "y"};
    // The key is made of book code, chapter and verse. Version and text differ between the two
    // verses and must leave no trace in it.
    EXPECT_EQ(sv::verseKey(a), "JHN 3:16");
    EXPECT_EQ(sv::verseKey(a), sv::verseKey(b));
}

TEST(ScriptureVerses, VerseNumberFormats)
{
    struct Case
    {
        const char* size;
        const char* bracket;
        const char* number;
        QString expected;
    };
    // "hidden" drops the number together with its space, and "small" uses superscripts and ignores
    // the bracket style. An unknown bracket style gives the bare number, and an unknown size acts
    // like "normal". The superscripts of 1, 2 and 3 sit apart from the others in Unicode, so the
    // three small cases together cover all ten digits.
    const Case cases[] = {
        {"normal", "square", "16", "[16] For God"},
        {"normal", "round", "16", "(16) For God"},
        {"normal", "none", "16", "16 For God"},
        {"normal", "weird", "16", "16 For God"},
        {"hidden", "square", "16", "For God"},
        {"hidden", "round", "16", "For God"},
        {"small", "round", "12", QString::fromUtf16(u"\u00B9\u00B2 For God")},
        {"small", "square", "3", QString::fromUtf16(u"\u00B3 For God")},
        {"small", "none", "4567890", QString::fromUtf16(u"\u2074\u2075\u2076\u2077\u2078\u2079\u2070 For God")},
        {"other", "square", "1", "[1] For God"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sv::formatVerseText(c.number, "For God", c.size, c.bracket), c.expected)
            << c.size << " " << c.bracket;
    // Characters that are not digits pass through unchanged.
    EXPECT_EQ(sv::superscriptDigits("1a2"), QString::fromUtf16(u"\u00B9a\u00B2"));
}

TEST(ScriptureVerses, VersionIsAddedOnce)
{
    EXPECT_EQ(sv::withVersion("John 3:16", "KJV"), "John 3:16 (KJV)");
    EXPECT_EQ(sv::withVersion("John 3:16 (KJV)", "KJV"), "John 3:16 (KJV)");
    // A reference that already carries the version is returned as it is, even with several parts.
    // A different version does not count, so the next check ends up with both.
    EXPECT_EQ(sv::withVersion("Romans 8:28-30 (KJV), Romans 8:32 (KJV)", "KJV"),
              "Romans 8:28-30 (KJV), Romans 8:32 (KJV)");
    EXPECT_EQ(sv::withVersion("John 3:16 (WEB)", "KJV"), "John 3:16 (WEB) (KJV)");
    // Without a version no empty brackets are added.
    EXPECT_EQ(sv::withVersion("John 3:16", ""), "John 3:16");
}

TEST(ScriptureVerses, SelectionByClicks)
{
    // A shift click selects by position in this list, so its order defines what lies between two
    // verses.
    const QStringList shown = {"ROM 8:1", "ROM 8:2", "ROM 8:3", "ROM 8:4", "ROM 8:5"};
    struct Step
    {
        QString key;
        bool shift;
        bool ctrl;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        QSet<QString> keys;
        // The verse a later shift click measures from. A plain or ctrl click sets it, and a shift
        // click leaves it where it was.
        std::optional<QString> anchor;
    };
    // In the replacing case the anchor is 3: shift on 5 selects 3 to 5, then shift on 1 selects 1
    // to 3, and 4 and 5 are gone. Ctrl on a selected verse removes it yet makes it the anchor, so
    // the anchor need not be selected.
    const Case cases[] = {
        {"plain click", {{"ROM 8:2", false, false}}, {"ROM 8:2"}, "ROM 8:2"},
        {"shift without anchor acts as a click", {{"ROM 8:3", true, false}}, {"ROM 8:3"}, "ROM 8:3"},
        {"shift range backwards keeps the anchor",
         {{"ROM 8:5", false, false}, {"ROM 8:2", true, false}},
         {"ROM 8:2", "ROM 8:3", "ROM 8:4", "ROM 8:5"},
         "ROM 8:5"},
        {"shift replaces an earlier range",
         {{"ROM 8:3", false, false}, {"ROM 8:5", true, false}, {"ROM 8:1", true, false}},
         {"ROM 8:1", "ROM 8:2", "ROM 8:3"},
         "ROM 8:3"},
        {"ctrl adds and moves the anchor",
         {{"ROM 8:1", false, false}, {"ROM 8:4", false, true}},
         {"ROM 8:1", "ROM 8:4"},
         "ROM 8:4"},
        {"ctrl on a selected verse removes it and still anchors",
         {{"ROM 8:1", false, false}, {"ROM 8:4", false, true}, {"ROM 8:1", false, true}},
         {"ROM 8:4"},
         "ROM 8:1"},
        {"shift with the anchor outside the list does nothing",
         {{"JHN 3:16", false, false}, {"ROM 8:2", true, false}},
         {"JHN 3:16"},
         "JHN 3:16"},
    };
    for (const Case& c : cases) {
        // The steps of one case build on each other, so the selection is created once per case and
        // not per step.
        sv::VerseSelection selection;
        for (const Step& s : c.steps)
            selection.click(s.key, shown, s.shift, s.ctrl);
        EXPECT_EQ(selection.keys, c.keys) << c.name;
        EXPECT_EQ(selection.anchor, c.anchor) << c.name;
    }
}

TEST(ScriptureVerses, SmartReference)
{
    struct Case
    {
        const char* name;
        std::vector<Json> verses;
        const char* version;
        QString expected;
    };
    // Verses are joined while the number rises by exactly one: 28, 29, 30 become 28-30, and 32
    // starts a new part. Order is kept, so 30 followed by 29 stays "30, 29". The heading comes
    // from the first verse, which is why Romans 9:1 appears as a plain 1 after 8:39.
    const Case cases[] = {
        {"none", {}, "NLT", ""},
        {"one verse", {verse("Romans 8:28", "8", "28")}, "NLT", "Romans 8:28 (NLT)"},
        {"one verse without version", {verse("Romans 8:28", "8", "28")}, "", "Romans 8:28"},
        {"runs",
         {verse("Romans 8:28", "8", "28"), verse("Romans 8:29", "8", "29"), verse("Romans 8:30", "8", "30"),
          verse("Romans 8:32", "8", "32")},
         "NLT",
         "Romans 8:28-30, 32 (NLT)"},
        {"drop order kept",
         {verse("Romans 8:30", "8", "30"), verse("Romans 8:29", "8", "29")},
         "NLT",
         "Romans 8:30, 29 (NLT)"},
        {"not a number counts as 0",
         {verse("Romans 8:1", "8", "1"), verse("Romans 8:x", "8", "x")},
         "",
         "Romans 8:1, 0"},
        {"two chapters under the first",
         {verse("Romans 8:39", "8", "39"), verse("Romans 9:1", "9", "1")},
         "KJV",
         "Romans 8:39, 1 (KJV)"},
        {"book with a number",
         {verse("1 Corinthians 13:4", "13", "4"), verse("1 Corinthians 13:5", "13", "5")},
         "",
         "1 Corinthians 13:4-5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sv::smartReference(c.verses, c.version), c.expected) << c.name;
}

TEST(ScriptureVerses, MergeConsecutiveLabels)
{
    struct Case
    {
        const char* name;
        QStringList labels;
        QStringList expected;
    };
    // Labels are merged when book, chapter and version match and the number is one higher than the
    // one before. 17, 16, 16 has no such step and stays as three labels. A label that does not
    // parse is passed on and ends the run, so 16 and 17 on either side of "Psalm 23" stay apart. A
    // single label keeps even its outer spaces.
    const Case cases[] = {
        {"none", {}, {}},
        {"one stays as given", {" Romans 8:28 "}, {" Romans 8:28 "}},
        {"runs with version",
         {"Romans 8:28 (NLT)", "Romans 8:29 (NLT)", "Romans 8:30 (NLT)", "Romans 8:32 (NLT)"},
         {"Romans 8:28-30 (NLT)", "Romans 8:32 (NLT)"}},
        {"without version", {"Romans 8:28", "Romans 8:29"}, {"Romans 8:28-29"}},
        {"out of order and repeats", {"John 3:17", "John 3:16", "John 3:16"}, {"John 3:17", "John 3:16", "John 3:16"}},
        {"unparsed passes and breaks the run",
         {"John 3:16", "Psalm 23", "John 3:17"},
         {"John 3:16", "Psalm 23", "John 3:17"}},
        {"another chapter or version ends a run",
         {"John 3:16 (KJV)", "John 3:17 (WEB)", "John 4:1 (WEB)", "John 4:2 (WEB)"},
         {"John 3:16 (KJV)", "John 3:17 (WEB)", "John 4:1-2 (WEB)"}},
        {"numbered book", {"1 John 4:7", "1 John 4:8"}, {"1 John 4:7-8"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sv::mergeConsecutiveVerseLabels(c.labels), c.expected) << c.name;
}
