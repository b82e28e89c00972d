#include "orbek/utils/external_link.h"
#include "orbek/utils/list_reorder.h"
#include "orbek/utils/plural_text.h"
#include "orbek/utils/term_matcher.h"

#include <gtest/gtest.h>

using namespace orbek;

namespace {

struct MatchCase
{
    const char* query;
    const char* title;
    const char* artist;
    bool matches;
};

TEST(TermMatcher, EveryTermAnywhereInTitleAndArtist)
{
    const MatchCase cases[] = {
        {"", "Amazing Grace", "Newton", true},
        {"   \t ", "Amazing Grace", "Newton", true}, // white space only: no terms
        {"grace", "Amazing Grace", "Newton", true},
        {"GRACE", "amazing grace", "", true},
        {"newton amazing", "Amazing Grace", "Newton", true}, // any order, across title and artist
        {"grace  newton", "Amazing Grace", "Newton", true},
        {"grace wesley", "Amazing Grace", "Newton", false}, // every term is needed
        {"e n", "Amazing Grace", "Newton", true},
        {"gracenewton", "Amazing Grace", "Newton", false}, // title and artist are parted by a space
        {"grace newton", "Amazing Grace", "", false},
        {"ÉTÉ", "Un été", "", true},
    };
    for (const MatchCase& c : cases) {
        const TermMatcher matcher(QString::fromUtf8(c.query));
        EXPECT_EQ(matcher.matches(QString::fromUtf8(c.title), QString::fromUtf8(c.artist)), c.matches)
            << c.query << " / " << c.title << " / " << c.artist;
    }
}

TEST(TermMatcher, KeepsTheLowerCasedQueryAndItsTerms)
{
    const TermMatcher matcher(QStringLiteral("  How GREAT\tthou "));
    EXPECT_EQ(matcher.query(), QStringLiteral("  how great\tthou "));
    EXPECT_EQ(matcher.terms(), (QStringList{"how", "great", "thou"}));
    EXPECT_FALSE(TermMatcher(QStringLiteral(" ")).hasTerms());
}

TEST(TermMatcher, PhraseMatchesTheWholeQueryInOrder)
{
    EXPECT_TRUE(TermMatcher::containsPhrase(QStringLiteral("Hymns of Faith"), QString()));
    EXPECT_TRUE(TermMatcher::containsPhrase(QStringLiteral("Hymns of Faith"), QStringLiteral("OF FA")));
    EXPECT_FALSE(TermMatcher::containsPhrase(QStringLiteral("Hymns of Faith"), QStringLiteral("faith hymns")));
    EXPECT_FALSE(TermMatcher::containsPhrase(QStringLiteral("Hymns of Faith"), QStringLiteral("hymns  of")));
}

TEST(PluralText, EveryCountButOneTakesThePlural)
{
    EXPECT_EQ(plural_text::countWithNoun(0, QStringLiteral("song")), QStringLiteral("0 songs"));
    EXPECT_EQ(plural_text::countWithNoun(1, QStringLiteral("song")), QStringLiteral("1 song"));
    EXPECT_EQ(plural_text::countWithNoun(2, QStringLiteral("album")), QStringLiteral("2 albums"));
    EXPECT_EQ(plural_text::suffix(1), QString());
    EXPECT_EQ(plural_text::suffix(-1), QStringLiteral("s"));
}

TEST(ListReorder, DropIndexCountsTheRowInItsOldPlace)
{
    struct Case
    {
        qsizetype from, to;
        QStringList expected;
        bool moved;
    };
    const QStringList start{"a", "b", "c", "d"};
    const Case cases[] = {
        {0, 4, {"b", "c", "d", "a"}, true}, // dropped below the last row
        {0, 2, {"b", "a", "c", "d"}, true},
        {3, 0, {"d", "a", "b", "c"}, true},
        {1, 1, start, false}, // dropped on its own place
        {1, 2, start, false}, // just below itself: still the same place
        {-1, 2, start, false},
        {4, 0, start, false},
        {0, 5, start, false},
    };
    for (const Case& c : cases) {
        QStringList list = start;
        EXPECT_EQ(list_reorder::apply(list, c.from, c.to), c.moved) << c.from << "->" << c.to;
        EXPECT_EQ(list, c.expected) << c.from << "->" << c.to;
    }
}

TEST(ExternalLink, OnlyHttpsAddressesWithAHostOpen)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://youtube.com/@choir", true},
        {"  https://open.spotify.com/artist/1  ", true},
        {"HTTPS://example.org/x", true}, // the scheme is read without case
        {"http://youtube.com/@choir", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"youtube.com/@choir", false},
        {"https://", false},
        {"https://user:secret@example.org/", false},
        {"", false},
    };
    for (const auto& [text, opens] : cases)
        EXPECT_EQ(external_link::openable(QString::fromUtf8(text)).has_value(), opens) << text;
}

} // namespace
