/*
 * Checks that the locations AppPaths hands out start with the folder named by ORBEK_TEST_ROOT.
 */
#include "common/app_paths.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace orbek;

TEST(AppPaths, EveryLocationMovesUnderTheTestRoot)
{
    const QString root = qEnvironmentVariable("ORBEK_TEST_ROOT");
    // Every string starts with an empty one, so without a root the loop below would prove nothing.
    ASSERT_FALSE(root.isEmpty());
    EXPECT_EQ(AppPaths::documentsRoot(), QDir(root).filePath("Documents/Zephane"));
    for (const QString& path : {AppPaths::documentsDir(), AppPaths::configDir(), AppPaths::settingsFile(),
                                AppPaths::runtimeDir(), AppPaths::cacheDir()})
        EXPECT_TRUE(path.startsWith(root)) << path.toStdString();
}
