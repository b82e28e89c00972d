/*
 * Pins the names, numbers and id prefixes of tabs, so that the stored forms stay the same when the
 * enum or the id helpers change.
 */
#include "orbek/models/tab_data.h"

#include <gtest/gtest.h>

using namespace orbek;

TEST(TabData, TypeNamesAndIdsFollowTheStoredForm)
{
    EXPECT_EQ(tabTypeName(TabType::notesPresentation), "TabType.notesPresentation");
    EXPECT_EQ(tabTypeName(TabType::welcome), "TabType.welcome");
    // Adding an enumerator ahead of this one would shift its number and fail here.
    EXPECT_EQ(static_cast<int>(TabType::songEditor), 5);
    EXPECT_EQ(TabData::presentId("/d/a.zps"), "present_/d/a.zps");
    EXPECT_EQ(TabData::notesId("/d/a.zpn"), "notes_/d/a.zpn");
    EXPECT_EQ(TabData::editId("/d/a.zps"), "edit_/d/a.zps");
    EXPECT_EQ(TabData::newServiceId(1700000000123), "new_service_1700000000123");
    EXPECT_EQ(TabData::welcomeTab().title, "Welcome");
    // The two songs library tabs open the same screen but are different tabs.
    EXPECT_EQ(TabData::songsLibraryTab().type, TabData::createSongTab().type);
    EXPECT_NE(TabData::songsLibraryTab().id, TabData::createSongTab().id);
}

// Either separator marks a path, whatever the platform: "/" or "\" means a local file.
TEST(TabData, CloudIdsHaveNoPathSeparator)
{
    EXPECT_TRUE(TabData::isCloudId("3f2a9c"));
    EXPECT_FALSE(TabData::isCloudId("/home/u/a.zps"));
    EXPECT_FALSE(TabData::isCloudId("C:\\Docs\\a.zps"));
}
