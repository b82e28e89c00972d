/*
 * Checks the sidebar's tree logic as static functions over hand-built nodes, with no widget and no
 * real files. The helpers make nodes from paths, and shown() flattens a built tree to text so that
 * nesting, order and expansion are compared in one step. The tests cover building and searching
 * the tree, subtitles, the choice of a drop action, and reordering, which changes the node list in
 * place.
 */
#include "orbek/widgets/sidebar/sidebar_tree_model.h"

#include <gtest/gtest.h>

using namespace orbek;

namespace {

// The name is the last path segment, so "/r/Easter/Sermon.zpn" gives "Sermon.zpn". Date and item
// count stay at their defaults, as for a document that has not been read.
FileSystemNode file(const QString& path)
{
    FileSystemNode node;
    node.path = path;
    node.name = path.section('/', -1);
    return node;
}

// Children are taken as given: their paths must already start with this folder's path, since
// nothing here adds a prefix.
FileSystemNode folder(const QString& path, QList<FileSystemNode> children = {})
{
    FileSystemNode node = file(path);
    node.isDirectory = true;
    node.children = std::move(children);
    return node;
}

// The shown tree as text: one line per item, indented, "+" for an open folder.
QStringList shown(const QList<SidebarItem>& items, int depth = 0)
{
    QStringList lines;
    for (const SidebarItem& item : items) {
        // Depth 2 gives four spaces before the name, so an open "Camp" inside "Youth" reads "
        // +Camp".
        lines << QString(depth * 2, ' ') + (item.expanded ? "+" : "") + item.node.name;
        lines += shown(item.children, depth + 1);
    }
    return lines;
}

// /r with: Easter (Good Friday.zps, images, Sermon.zpn), Youth (Camp (Night.zps)), images, Images,
// .zp_temp, SONGS, Sunday.zps, readme.txt
QList<FileSystemNode> sampleTree()
{
    return {
        folder("/r/Easter",
               {file("/r/Easter/Good Friday.zps"), folder("/r/Easter/images"), file("/r/Easter/Sermon.zpn")}),
        folder("/r/Youth", {folder("/r/Youth/Camp", {file("/r/Youth/Camp/Night.zps")})}),
        folder("/r/images"),
        folder("/r/Images"),
        folder("/r/.zp_temp"),
        folder("/r/SONGS"),
        file("/r/Sunday.zps"),
        file("/r/readme.txt"),
    };
}

} // namespace

TEST(SidebarTreeModel, HidesWorkFoldersAndShowsEverythingElseCollapsed)
{
    // The empty query means no search. "images", ".zp_temp" and "SONGS" disappear, while "Images"
    // stays, so the match on "images" depends on case. The images folder inside Easter is hidden
    // too, which shows that the rule applies below the top level.
    EXPECT_EQ(shown(SidebarTreeModel::build(sampleTree(), "")),
              (QStringList{"Easter", "  Good Friday.zps", "  Sermon.zpn", "Youth", "  Camp", "    Night.zps", "Images",
                           "Sunday.zps", "readme.txt"}));
}

TEST(SidebarTreeModel, SearchShowsMatchesWithTheirFoldersOpen)
{
    struct Case
    {
        const char* typed;
        QStringList lines;
    };
    const Case cases[] = {
        // Only a file deep in a collapsed folder matches: its folders open, showing it alone.
        {"night", {"+Youth", "  +Camp", "    Night.zps"}},
        // Trimmed and in any case; extensions of documents are not searched.
        {"  SUN ", {"Sunday.zps"}},
        {".zps", {}},
        // A folder matching by name stays, closed, with only what matches inside it (nothing here).
        {"easter", {"Easter"}},
        // Other files are matched with their extension.
        {"me.txt", {"readme.txt"}},
        {"zzz", {}},
    };
    for (const Case& c : cases) {
        // The typed text goes through normalizedQuery first, which turns "  SUN " into a query
        // that finds "Sunday.zps"; build receives the normalised form.
        EXPECT_EQ(shown(SidebarTreeModel::build(sampleTree(), SidebarTreeModel::normalizedQuery(c.typed))), c.lines)
            << c.typed;
    }
}

TEST(SidebarTreeModel, DocumentRowsReadDateAndCount)
{
    FileSystemNode doc = file("/r/Sunday.zps");
    doc.scheduledDate = QDateTime(QDate(2024, 3, 10), QTime(9, 30));
    doc.itemCount = 7;
    EXPECT_EQ(SidebarTreeModel::subtitle(doc), QStringLiteral("Mar 10 \u2022 7 items"));
    // Without a date the separator stays with nothing before it, and the missing count reads as 0.
    // Plain files and folders get an empty subtitle instead.
    FileSystemNode unread = file("/r/Broken.zpn");
    EXPECT_EQ(SidebarTreeModel::subtitle(unread), QStringLiteral(" \u2022 0 items"));
    EXPECT_EQ(SidebarTreeModel::subtitle(file("/r/readme.txt")), "");
    EXPECT_EQ(SidebarTreeModel::subtitle(folder("/r/Easter")), "");
}

TEST(SidebarTreeModel, DropsGoIntoFoldersOrBesideSiblingsOrToTheRoot)
{
    using D = SidebarTreeModel::Drop;
    const FileSystemNode easter = folder("/r/Easter");
    const FileSystemNode youth = folder("/r/Youth");
    const FileSystemNode camp = folder("/r/Youth/Camp");
    const FileSystemNode sunday = file("/r/Sunday.zps");
    const FileSystemNode goodFriday = file("/r/Easter/Good Friday.zps");
    const FileSystemNode night = file("/r/Youth/Camp/Night.zps");
    struct Case
    {
        const char* dragged;
        const FileSystemNode* row;
        D drop;
    };
    // The outcome depends on where the dragged path sits relative to the row. Night.zps is in
    // Youth/Camp, so dropping it on Youth moves it up one level, but dropping it on Camp, its
    // direct parent, sends it to the root.
    const Case cases[] = {
        {"/r/Sunday.zps", &easter, D::intoFolder},
        {"/r/Easter", &youth, D::intoFolder},
        {"/r/Youth/Camp/Night.zps", &youth, D::intoFolder}, // deeper than directly inside
        {"/r/Easter/Good Friday.zps", &easter, D::toRoot},  // already directly inside
        {"/r/Easter", &easter, D::nothing},                 // onto itself
        {"/r/readme.txt", &sunday, D::reorder},             // siblings
        {"/r/Easter/Sermon.zpn", &goodFriday, D::reorder},  // siblings in a folder
        {"/r/Easter/Sermon.zpn", &night, D::toRoot},        // a file of another folder
        {"/r/Youth/Camp/Night.zps", &camp, D::toRoot},      // the folder that holds it
        {"/r/Youth/Camp/Night.zps", nullptr, D::toRoot},    // the free tree area
    };
    for (const Case& c : cases)
        EXPECT_EQ(SidebarTreeModel::dropFor(c.dragged, c.row), c.drop)
            << c.dragged << " onto " << (c.row ? c.row->path.toStdString() : "area");
}

TEST(SidebarTreeModel, ReorderingMovesWithinTheFolderOnly)
{
    QList<FileSystemNode> nodes = {folder("/r/A"), file("/r/a.zps"), file("/r/b.zps"), file("/r/c.zps"),
                                   folder("/r/F", {file("/r/F/x.zps"), file("/r/F/y.zps")})};
    auto order = [](const QList<FileSystemNode>& list) {
        QStringList names;
        for (const FileSystemNode& n : list)
            names << n.name;
        return names;
    };
    // The last argument chooses the side of the target: true puts the item before it, false after
    // it. Here c.zps goes from the fourth place to the second, ahead of a.zps.
    ASSERT_TRUE(SidebarTreeModel::reorder(nodes, "/r", "/r/c.zps", "/r/a.zps", true));
    EXPECT_EQ(order(nodes), (QStringList{"A", "c.zps", "a.zps", "b.zps", "F"}));
    // Works on the list left by the previous call: c.zps is taken out and put back after b.zps,
    // which restores the original order.
    ASSERT_TRUE(SidebarTreeModel::reorder(nodes, "/r", "/r/c.zps", "/r/b.zps", false));
    EXPECT_EQ(order(nodes), (QStringList{"A", "a.zps", "b.zps", "c.zps", "F"}));
    // The parent folder is found at depth; the top-level list keeps its order and F's children
    // swap.
    ASSERT_TRUE(SidebarTreeModel::reorder(nodes, "/r", "/r/F/x.zps", "/r/F/y.zps", false));
    EXPECT_EQ(order(nodes.last().children), (QStringList{"y.zps", "x.zps"}));

    // Different parents are refused, and so is an item dropped on itself. The false result tells
    // the caller that there was no reorder.
    EXPECT_FALSE(SidebarTreeModel::reorder(nodes, "/r", "/r/F/x.zps", "/r/a.zps", true));
    EXPECT_FALSE(SidebarTreeModel::reorder(nodes, "/r", "/r/a.zps", "/r/a.zps", true));
    // find searches nested folders by full path and returns null for an unknown one, so "y.zps"
    // under another folder does not match by name alone.
    EXPECT_EQ(SidebarTreeModel::find(nodes, "/r/F/y.zps")->name, "y.zps");
    EXPECT_EQ(SidebarTreeModel::find(nodes, "/elsewhere/y.zps"), nullptr);
}
