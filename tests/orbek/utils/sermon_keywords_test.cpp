/*
 * Checks how keywords are drawn from the scripture slides of a sermon item. For a slide with a
 * reference label, the row for that reference comes first, then phrases and single words found in
 * its text, with repeats dropped. The size checks guard the tables behind those three steps, so
 * adding or losing a row shows up here.
 */
#include "orbek/utils/sermon_keywords.h"
#include "orbek/utils/sermon_keywords_tables.h"

#include <gtest/gtest.h>

using namespace orbek;

namespace {

SlideData verse(const QString& label, const QString& content, const QString& type = QStringLiteral("scriptural"))
{
    return SlideData(QStringLiteral("bible_1"), content, label, SlideData::defaultColor, type);
}

// Takes the slides by value, so the table of cases stays intact while the copy is moved into the
// item.
QStringList keywords(std::vector<SlideData> slides)
{
    KeynoteItem item;
    item.slides = std::move(slides);
    return extractKeywordsFromScriptures(item);
}

} // namespace

TEST(SermonKeywords, TablesHaveTheirSizes)
{
    EXPECT_EQ(sermon_keywords::verseTable().size(), 90u);
    EXPECT_EQ(sermon_keywords::phraseTable().size(), 48u);
    EXPECT_EQ(sermon_keywords::wordSet().size(), 341u);
}

TEST(SermonKeywords, Cases)
{
    struct Case
    {
        const char* name;
        std::vector<SlideData> slides;
        QStringList expected;
    };
    // A reference is matched as text inside the label, not as a whole: "John 1:14" contains "John
    // 1:1", and "1 John 3:16" contains "John 3:16". That last row has no content, so its five
    // keywords are the table's; Son and Everlasting in the first John 3:16 row therefore come from
    // the text. A comma after "Son," does no harm, but quotes, hyphens and apostrophes do.
    const std::vector<Case> cases = {
        {"no scriptural slides", {verse("John 3:16", "grace love", "slide")}, {}},
        {"blank label ignores content", {verse("  ", "grace and love")}, {}},
        {"John 3:16 with its text",
         {verse("John 3:16 (KJV)", "For God so loved the world, that he gave his only begotten Son, that whosoever "
                                   "believeth in him should not perish, but have everlasting life.")},
         {"Love", "Salvation", "Eternal Life", "Faith", "Grace", "Son", "Everlasting"}},
        {"John 1:14 takes the John 1:1 row",
         {verse("John 1:14 (KJV)", "And the Word was made flesh, and dwelt among us, full of grace and truth.")},
         {"Word", "Divinity", "Creation", "Jesus", "Grace", "Truth"}},
        {"Psalm 46:10 takes row 24",
         {verse("Psalm 46:10 (KJV)", "Be still, and know that I am God")},
         {"Refuge", "Strength", "Help", "Still"}},
        {"1 John 3:16 takes row 1",
         {verse("1 John 3:16", "")},
         {"Love", "Salvation", "Eternal Life", "Faith", "Grace"}},
        {"attached punctuation keeps a word from matching",
         {verse("Acts 1:1", "\"grace\" sin-free son's sin")},
         {"Sin"}},
        {"phrases overlap and repeat once across slides",
         {verse("Acts 2:1", "the holy spirit of the king of kings"), verse("Acts 2:2", "Holy Spirit")},
         {"Holy Spirit", "Sovereignty", "Holy", "Spirit", "King"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keywords(c.slides), c.expected);
    }
}
