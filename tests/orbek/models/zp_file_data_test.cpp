/*
 * Checks the containers behind a document file: a map of named entries that remembers insertion
 * order, and a record that joins a payload with optional parts.
 */
#include "orbek/models/zp_file_data.h"

#include <gtest/gtest.h>

namespace orbek {
namespace {

// A second insert under a known name returns false and changes neither the bytes nor the position.
// Names are case-sensitive.
TEST(EntryMapTest, KeepsInsertionOrderAndFirstBytes)
{
    EntryMap map;
    EXPECT_TRUE(map.insert("images/b.png", "first"));
    EXPECT_TRUE(map.insert("images/a.png", "a"));
    EXPECT_TRUE(map.insert("media/c.mp4", "c"));
    EXPECT_FALSE(map.insert("images/b.png", "second"));

    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.names(), QStringList({"images/b.png", "images/a.png", "media/c.mp4"}));
    // Asserted first because the next line dereferences the pointer; a missing name gives nullptr.
    ASSERT_NE(map.find("images/b.png"), nullptr);
    EXPECT_EQ(*map.find("images/b.png"), "first");
    EXPECT_EQ(map.find("images/missing.png"), nullptr);
    EXPECT_TRUE(map.contains("media/c.mp4"));
    EXPECT_FALSE(map.contains("media/C.mp4"));

    QStringList iterated;
    for (const auto& [name, bytes] : map)
        iterated << name;
    EXPECT_EQ(iterated, map.names());
}

// Same names and bytes in another order are not equal.
TEST(EntryMapTest, EqualityDependsOnOrder)
{
    EntryMap ab, ba, ab2;
    ab.insert("a", "1");
    ab.insert("b", "2");
    ba.insert("b", "2");
    ba.insert("a", "1");
    ab2.insert("a", "1");
    ab2.insert("b", "2");
    EXPECT_EQ(ab, ab2);
    EXPECT_NE(ab, ba);
}

TEST(ZpFileDataTest, OptionalPartsDefaultToEmpty)
{
    const ZpFileData data(Json{{"title", "Sunday"}}, "note");
    EXPECT_EQ(data.type, "note");
    // The extra parentheses keep the macro from splitting the braces at their comma.
    EXPECT_EQ(data.payload, (Json{{"title", "Sunday"}}));
    EXPECT_FALSE(data.config.has_value());
    EXPECT_TRUE(data.images.isEmpty());
    EXPECT_TRUE(data.media.isEmpty());
    EXPECT_TRUE(data.otherEntries.isEmpty());

    // A record made from a null payload is an empty document, not a JSON null.
    EXPECT_TRUE(ZpFileData(Json(), "service").payload.is_object());
}

} // namespace
} // namespace orbek
