/*
 * Checks the way from typed text to a passage: book codes to names, names to codes, and a whole
 * reference to code, chapter and verse ranges. References typed by a user go through normalize
 * before parse, which gives no value when the text does not have the form of a reference. An
 * unknown book is not a failure, since its name is passed on in place of a code.
 */
#include "orbek/utils/bible_books.h"
#include "orbek/utils/bible_reference.h"

#include <gtest/gtest.h>

using namespace orbek;

TEST(BibleBooks, NamesInBothLanguages)
{
    struct Case
    {
        const char* code;
        const char* language;
        const char* name;
    };
    // Codes match in either case, but the language must be spelled exactly: "tagalog" falls back
    // to the English "Romans". An unknown code comes back just as it was given.
    const Case cases[] = {
        {"JHN", "English", "John"},     {"jhn", "Tagalog", "Juan"},
        {"jol", "Tagalog", "Joel"},     {"JAS", "English", "James"},
        {"JAS", "Tagalog", "Santiago"}, {"ROM", "Tagalog", "Mga Taga-Roma"},
        {"ROM", "tagalog", "Romans"},   {"SNG", "English", "Song of Solomon"},
        {"XYZ", "Tagalog", "XYZ"},      {"xyz", "English", "xyz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BibleBooks::fullNameLocalized(c.code, c.language), c.name) << c.code << " " << c.language;
    EXPECT_EQ(BibleBooks::fullName("1co"), "1 Corinthians");
    EXPECT_EQ(BibleBooks::fullName("XYZ"), "XYZ");
}

TEST(BibleBooks, CodesResolveByAliasThenByFirstPrefixInTableOrder)
{
    // "ma" begins more than one book name, and the first in table order wins, giving ECC. A name
    // that matches nothing is returned in capitals.
    const std::pair<const char*, const char*> cases[] = {
        {"john", "JHN"}, {"juan", "JHN"}, {"1 cor", "1CO"}, {"mga taga-roma", "ROM"}, {"awit", "PSA"},
        {"jol", "JOE"},  {"jas", "JAM"},  {"ma", "ECC"},    {"joh", "JHN"},           {"xyz", "XYZ"},
    };
    for (const auto& [name, code] : cases)
        EXPECT_EQ(BibleBooks::resolveCode(name), code) << name;
    // So the JHN that "joh" gave above came from the prefix step, not from an alias.
    EXPECT_FALSE(BibleBooks::codeForAlias("joh").has_value());
}

TEST(BibleReference, NormalisesAndReadsReferences)
{
    EXPECT_EQ(BibleReference::normalize("  1 Cor.  13:4 "), "1 Cor 13:4");
    EXPECT_EQ(BibleReference::normalize(" . . "), "");

    struct Case
    {
        const char* query;
        const char* code;
        int chapter;
        QList<std::pair<qint64, qint64>> verses;
    };
    // A single number n becomes the range {n, n}, and ranges stay in the order typed. Backward
    // ranges such as 20-18 and malformed ones such as 5-6-7 or -2 are dropped without failing the
    // parse. A missing chapter counts as 1. The huge range stays a pair of ends and is not
    // expanded.
    const Case cases[] = {
        {"John 3:16", "JHN", 3, {{16, 16}}},
        {"john 3:16-18", "JHN", 3, {{16, 18}}},
        {"John 3:18, 16", "JHN", 3, {{18, 18}, {16, 16}}},
        {"John 3:20-18", "JHN", 3, {}},
        {"John 3:1-999999999", "JHN", 3, {{1, 999999999}}},
        {"John 3:5-6-7, -2", "JHN", 3, {}},
        {"John", "JHN", 1, {}},
        {"Ps 23", "PSA", 23, {}},
        {"1 Cor 13:4", "1CO", 13, {{4, 4}}},
        {"Mga Taga-Roma 8:28", "ROM", 8, {{28, 28}}},
        {"Juan 3:16", "JHN", 3, {{16, 16}}},
        {"xyz 1", "XYZ", 1, {}},
    };
    for (const Case& c : cases) {
        const auto reference = BibleReference::parse(BibleReference::normalize(c.query));
        ASSERT_TRUE(reference.has_value()) << c.query;
        EXPECT_EQ(reference->code, c.code) << c.query;
        EXPECT_EQ(reference->chapter, c.chapter) << c.query;
        EXPECT_EQ(reference->verses, c.verses) << c.query;
    }
    // These have no book, a character outside the verse syntax, nothing at all, or a letter for a
    // verse.
    for (const char* notAReference : {"3:16", "John 3:16;18", "", "John 3:a"})
        EXPECT_FALSE(BibleReference::parse(BibleReference::normalize(notAReference)).has_value()) << notAReference;
}

TEST(BibleReference, AVerseSetWithoutNumbersMeansTheWholeChapter)
{
    // The backward range is dropped, which leaves the verse list empty, and an empty list includes
    // every verse.
    const auto all = BibleReference::parse("John 3:20-18");
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->includesVerse(1));
    const auto some = BibleReference::parse("John 3:16, 18");
    ASSERT_TRUE(some);
    EXPECT_TRUE(some->includesVerse(18));
    // 16 and 18 are two separate ranges, not the ends of one, so 17 lies outside.
    EXPECT_FALSE(some->includesVerse(17));
}
