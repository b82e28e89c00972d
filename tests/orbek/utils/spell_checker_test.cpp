/*
 * Checks SpellChecker against a seven-word list written to a temporary folder, and then against
 * the built-in list. Some words pass by their shape alone; the others are looked up without regard
 * to case, and a miss is compared with the list for a close suggestion.
 */
#include "orbek/utils/spell_checker.h"
#include "support/temp_env.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

// A small list; earlier words win a tie.
struct SmallList
{
    // Must stay above the checker: members are built in order, and the checker's path comes from
    // this folder.
    QTemporaryDir dir;
    SpellChecker checker;
    SmallList() : checker(dir.filePath("words.txt"))
    {
        // The file has to exist before init() reads it.
        test::writeFile(dir.filePath("words.txt"), "grace\ngrade\namazing\nfaith\nchrist\nsermon\nhello\n");
        checker.init();
    }
};

} // namespace

TEST(SpellChecker, WordsAcceptedWithoutALookup)
{
    SmallList l;
    // One letter, a digit anywhere or a short run of capitals is enough; none of these words is in
    // the list.
    for (const char* word : {"a", "4th", "COVID-19", "NIV", "NASB95", "USA"})
        EXPECT_TRUE(l.checker.isCorrect(word)) << word;
    EXPECT_FALSE(l.checker.isCorrect("ABCDEF")); // six capitals go to the list
    EXPECT_TRUE(l.checker.isCorrect("Grace"));
    EXPECT_FALSE(l.checker.isCorrect("grase"));
}

TEST(SpellChecker, SuggestionsKeepTheFirstLettersCase)
{
    SmallList l;
    EXPECT_EQ(l.checker.suggest("Grase"), "Grace");
    EXPECT_EQ(l.checker.suggest("grase"), "grace"); // "grade" is as close but later in the list
    EXPECT_EQ(l.checker.suggest("amazng"), "amazing");
    EXPECT_EQ(l.checker.suggest("fiath"), "faith");     // neighbour swap
    EXPECT_EQ(l.checker.suggest("sermmonn"), "sermon"); // two edits
    // No suggestion has two meanings: the word is already right, as here, or nothing is close
    // enough, as below.
    EXPECT_EQ(l.checker.suggest("grace"), std::nullopt);
    EXPECT_EQ(l.checker.suggest("zzzzzzzz"), std::nullopt);
}

TEST(SpellChecker, IgnoredWordsAreAcceptedInAnyCase)
{
    SmallList l;
    // Checked first, so that the pass below can only come from addWord.
    EXPECT_FALSE(l.checker.isCorrect("Zephane"));
    l.checker.addWord("Zephane");
    EXPECT_TRUE(l.checker.isCorrect("zephane"));
    EXPECT_EQ(l.checker.suggest("ZEPHANE"), std::nullopt);
}

TEST(SpellChecker, WithoutAListEverythingPassesAndNothingIsSuggested)
{
    // A missing file must not mark the whole text as wrong, so an unloaded checker accepts words
    // instead of rejecting them.
    SpellChecker checker("/nonexistent/words.txt");
    checker.init();
    EXPECT_FALSE(checker.isLoaded());
    EXPECT_TRUE(checker.isCorrect("qwzx"));
    EXPECT_EQ(checker.suggest("qwzx"), std::nullopt);
}

TEST(SpellChecker, BuiltInListIsMadeFromTheSystemWords)
{
    SpellChecker checker;
    checker.initAsync().waitForFinished();
    // The list is built in the background, so the lookups below mean something only once it has
    // loaded.
    ASSERT_TRUE(checker.isLoaded());
    EXPECT_TRUE(checker.isCorrect("Jesus"));
    EXPECT_TRUE(checker.isCorrect("righteousness"));
    EXPECT_FALSE(checker.isCorrect("rightousness"));
    EXPECT_EQ(checker.suggest("Rightousness"), "Righteousness");
}
