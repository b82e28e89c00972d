/*
 * Checks that ids made from a prefix and a millisecond time stay distinct when the time repeats.
 */
#include "common/unique_id.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace orbek;

TEST(UniqueId, RepeatedMillisecondGetsACounter)
{
    EXPECT_EQ(UniqueId::make("slide_", 1000), "slide_1000");
    EXPECT_EQ(UniqueId::make("slide_", 1000), "slide_1000_2");
    EXPECT_EQ(UniqueId::make("slide_", 1000), "slide_1000_3");
    // Repeats are counted per prefix, so another prefix at the same millisecond starts without a
    // suffix.
    EXPECT_EQ(UniqueId::make("note_", 1000), "note_1000");
    EXPECT_EQ(UniqueId::make("slide_", 1001), "slide_1001");
}

TEST(UniqueId, ManyIdsInARowAreDistinct)
{
    QSet<QString> ids;
    // Many of these calls fall within the same millisecond, so distinct ids depend on the counter.
    for (int i = 0; i < 1000; ++i)
        ids.insert(UniqueId::make("folder_"));
    EXPECT_EQ(ids.size(), 1000);
}
