// The built-in Bible as the build makes it (the King James Version beside the program), read the way
// the program reads it at start.
#include "orbek/services/bible_repository.h"

#include "common/prefs.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbek;

TEST(BibleBuiltIn, TheKingJamesVersionLoadsAtStart)
{
    const QString bin = QStringLiteral(ORBEK_BIN_DIR);
    if (!QFileInfo::exists(bin + "/data/orbek/" + BibleRepository::kAssetEnc))
        GTEST_SKIP() << "the build made no built-in Bible (sword-text-kjv missing)";

    QTemporaryDir dir;
    Prefs prefs(dir.filePath("prefs.ini"));
    prefs.setString("backend_url", "http://127.0.0.1:9"); // nothing listens: the catalog request just fails
    BibleRepository repo(prefs, nullptr, dir.filePath("docs"), bin);
    QFuture<BibleData> loading = repo.loadBibleData();
    ASSERT_TRUE(test::waitUntil([&] { return loading.isFinished(); }, 60'000));
    const BibleData data = loading.result();

    ASSERT_EQ(data.versions.size(), 1);
    const BibleVersion& kjv = *data.versions.first();
    EXPECT_EQ(kjv.abbreviation, BibleRepository::kEnglishDefault);
    EXPECT_EQ(kjv.language, "English");
    EXPECT_EQ(kjv.verses.size(), 31102);
    const QStringList books = repo.getBooks("KJV");
    ASSERT_EQ(books.size(), 66);
    EXPECT_EQ(books.first(), "GEN");
    EXPECT_EQ(books.last(), "REV");
    EXPECT_EQ(repo.getChapters("KJV", "PSA").size(), 150);

    const QList<BibleVerse> john = repo.searchVerses("John 3:16");
    ASSERT_EQ(john.size(), 1);
    EXPECT_TRUE(john.first().text.startsWith("For God so loved the world")) << john.first().text.toStdString();
    EXPECT_FALSE(john.first().text.contains(QChar(0x00B6))) << "no paragraph marks";
    EXPECT_EQ(repo.searchVerses("Ps 23").size(), 6);
    // "jn" is also inside the code 1JN, so the short form finds 1 John 3:16 as well, in book order.
    const QList<BibleVerse> jn = repo.searchVerses("Jn 3:16");
    ASSERT_EQ(jn.size(), 2);
    EXPECT_EQ(jn.at(0).bookName, "JHN");
    EXPECT_EQ(jn.at(1).bookName, "1JN");
    EXPECT_EQ(repo.searchVerses("John 3:1-999999999").size(), 36);
    EXPECT_EQ(repo.searchVerses("love").size(), 100);
    EXPECT_TRUE(repo.searchVerses("no such words in scripture").isEmpty());
}
