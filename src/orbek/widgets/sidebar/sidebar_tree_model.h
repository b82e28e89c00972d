#pragma once

#include "orbek/models/file_system_node.h"

#include <QList>
#include <QString>

namespace orbek {

// One row of the sidebar's tree as shown: the node, its shown children, and whether it is open.
struct SidebarItem
{
    FileSystemNode node;
    QList<SidebarItem> children;
    bool expanded = false;
};

// The sidebar's tree rules: which entries show, the search, the second line of a document row,
// and where a dragged entry goes.
struct SidebarTreeModel
{
    // What a drop on a row (or on the tree area) does with the dragged path.
    enum class Drop
    {
        nothing,    // dropped on itself
        intoFolder, // onto another folder that does not hold it directly
        reorder,    // onto a sibling: in-memory order only
        toRoot,     // the tree area: into the documents root
    };

    // Folders "images" and ".zp_temp" (exact) and any "songs" (any case) are never shown.
    static bool isHidden(const FileSystemNode& node);
    // The search text as matched: trimmed, lower case.
    static QString normalizedQuery(const QString& text);
    // The shown tree. Without a query: everything shown, collapsed. With one: files whose display
    // name contains it, folders whose name does or that hold a match (open exactly then, showing only
    // what matches).
    static QList<SidebarItem> build(const QList<FileSystemNode>& nodes, const QString& query);

    // "Mar 10 • 7 items" for a document (date and count empty or 0 when unknown); empty for others.
    static QString subtitle(const FileSystemNode& node);

    // Depth-first search by path.
    static const FileSystemNode* find(const QList<FileSystemNode>& nodes, const QString& path);
    // The list holding the entry's siblings: the top level for an entry of the root, else the
    // children of its folder; none when that folder is not in the tree.
    static QList<FileSystemNode>* siblingsOf(QList<FileSystemNode>& nodes, const QString& rootPath,
                                             const QString& path);
    // Moves dragged before (above) or after target within their folder's list; false when they are
    // not siblings in the tree.
    static bool reorder(QList<FileSystemNode>& nodes, const QString& rootPath, const QString& dragged,
                        const QString& target, bool above);

    // The drop on a row (none: the free tree area).
    static Drop dropFor(const QString& dragged, const FileSystemNode* row);
};

} // namespace orbek
