/*
 * Checks the key-value store behind the application's preferences, which is kept in a file. Values
 * of each type are written, then read through a second Prefs on the same file; absent or
 * unparsable values give the caller's default. The process-wide instance must keep its file under
 * the test root.
 */
#include "common/prefs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbek;

TEST(Prefs, ValuesSurviveAReopenAndMissingKeysGiveTheDefault)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("prefs.ini");
    {
        // This object is gone before the second one opens the file, so the values read below come
        // from disk.
        Prefs prefs(file);
        // Quotes, commas and backslashes have a meaning of their own in an INI file, so this value
        // shows that they are escaped and restored.
        prefs.setString("output_screens", R"([{"id":"output_1","label":"Main, \"left\""}])");
        prefs.setInt("obs_port", 8686);
        prefs.setDouble("media_panel_height", 312.5);
        prefs.setBool("sidebar_expanded", false);
        prefs.sync();
    }
    Prefs prefs(file);
    EXPECT_EQ(prefs.getString("output_screens"), R"([{"id":"output_1","label":"Main, \"left\""}])");
    // The defaults passed here differ from the stored values, so a value that was lost cannot go
    // unnoticed.
    EXPECT_EQ(prefs.getInt("obs_port", 1), 8686);
    EXPECT_DOUBLE_EQ(prefs.getDouble("media_panel_height"), 312.5);
    EXPECT_FALSE(prefs.getBool("sidebar_expanded", true));
    EXPECT_EQ(prefs.getString("missing", "fallback"), "fallback");
    EXPECT_EQ(prefs.getInt("missing", 4455), 4455);
    EXPECT_TRUE(prefs.getBool("missing", true));
    prefs.remove("obs_port");
    EXPECT_FALSE(prefs.contains("obs_port"));
}

TEST(Prefs, UnreadableValuesFallBackToTheDefault)
{
    QTemporaryDir dir;
    Prefs prefs(dir.filePath("prefs.ini"));
    // Stored as text under keys that are then read as a number and a flag; a failed conversion
    // must not come out as 0 or false.
    prefs.setString("obs_port", "not a number");
    prefs.setString("sidebar_expanded", "maybe");
    EXPECT_EQ(prefs.getInt("obs_port", 8686), 8686);
    EXPECT_TRUE(prefs.getBool("sidebar_expanded", true));
}

TEST(Prefs, TheProcessWideStoreLivesUnderTheTestRoot)
{
    EXPECT_TRUE(Prefs::instance().filePath().startsWith(qEnvironmentVariable("ORBEK_TEST_ROOT")));
}
