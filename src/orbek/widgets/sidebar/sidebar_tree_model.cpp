/*
 * Decides what the sidebar tree shows and where a dragged entry goes, working purely on node lists
 * and path strings, with no widget and no state of its own. The build step filters nodes into
 * rows, dropFor classifies a drop, and reorder carries out the in-memory kind on the caller's
 * list. Nothing here touches the disk: a parent is found by cutting the path text, so node paths,
 * root path and dragged path must be spelled alike.
 */
#include "orbek/widgets/sidebar/sidebar_tree_model.h"

#include <QFileInfo>
#include <QLocale>

namespace orbek {

namespace {

QString parentOf(const QString& path)
{
    return QFileInfo(path).path();
}

QList<FileSystemNode>* siblingsIn(QList<FileSystemNode>& nodes, const QString& folder)
{
    for (FileSystemNode& node : nodes) {
        if (!node.isDirectory)
            continue;
        if (node.path == folder)
            return &node.children;
        // The added slash stops a folder from claiming a neighbour with a longer name: for /d/ab/c
        // the node /d/a is passed over, because /d/a/ is no prefix of it, and the walk goes on to
        // /d/ab.
        if (folder.startsWith(node.path + QLatin1Char('/'))) {
            if (QList<FileSystemNode>* found = siblingsIn(node.children, folder))
                return found;
        }
    }
    return nullptr;
}

} // namespace

bool SidebarTreeModel::isHidden(const FileSystemNode& node)
{
    if (!node.isDirectory)
        return false;
    return node.name == QLatin1String("images") || node.name == QLatin1String(".zp_temp") ||
           node.name.toLower() == QLatin1String("songs");
}

QString SidebarTreeModel::normalizedQuery(const QString& text)
{
    return text.trimmed().toLower();
}

// The query must already be normalized, as only the names are lowered here: a query with a capital
// letter would match nothing. A hidden folder is skipped with its whole subtree, so matches inside
// it do not surface.
QList<SidebarItem> SidebarTreeModel::build(const QList<FileSystemNode>& nodes, const QString& query)
{
    QList<SidebarItem> items;
    for (const FileSystemNode& node : nodes) {
        if (isHidden(node))
            continue;
        if (query.isEmpty()) {
            items.append({node, build(node.children, query), false});
            continue;
        }
        if (!node.isDirectory) {
            if (node.displayName().toLower().contains(query))
                items.append({node, {}, false});
            continue;
        }
        // Filtered before the folder itself is judged, because a match below both keeps the folder
        // and opens it. A folder kept for its own name alone stays closed and has no child rows.
        QList<SidebarItem> children = build(node.children, query);
        const bool holdsMatch = !children.isEmpty();
        if (holdsMatch || node.name.toLower().contains(query))
            items.append({node, std::move(children), holdsMatch});
    }
    return items;
}

QString SidebarTreeModel::subtitle(const FileSystemNode& node)
{
    if (!node.isZephaneFile())
        return {};
    const QString date = node.scheduledDate
                             ? QLocale(QLocale::English, QLocale::UnitedStates).toString(*node.scheduledDate, "MMM d")
                             : QString();
    return date + QStringLiteral(" \u2022 ") + QString::number(node.itemCount.value_or(0)) + QStringLiteral(" items");
}

const FileSystemNode* SidebarTreeModel::find(const QList<FileSystemNode>& nodes, const QString& path)
{
    for (const FileSystemNode& node : nodes) {
        if (node.path == path)
            return &node;
        if (const FileSystemNode* found = find(node.children, path))
            return found;
    }
    return nullptr;
}

QList<FileSystemNode>* SidebarTreeModel::siblingsOf(QList<FileSystemNode>& nodes, const QString& rootPath,
                                                    const QString& path)
{
    const QString folder = parentOf(path);
    if (folder == rootPath)
        return &nodes;
    return siblingsIn(nodes, folder);
}

bool SidebarTreeModel::reorder(QList<FileSystemNode>& nodes, const QString& rootPath, const QString& dragged,
                               const QString& target, bool above)
{
    if (dragged == target || parentOf(dragged) != parentOf(target))
        return false;
    QList<FileSystemNode>* siblings = siblingsOf(nodes, rootPath, target);
    if (!siblings)
        return false;
    const auto at = [siblings](const QString& path) {
        for (qsizetype i = 0; i < siblings->size(); ++i) {
            if (siblings->at(i).path == path)
                return i;
        }
        return qsizetype(-1);
    };
    const qsizetype from = at(dragged);
    if (from < 0 || at(target) < 0)
        return false;
    // Taking the entry out shifts those after it, so the target is looked up again. Moving a above
    // c in [a, b, c] leaves [b, c], finds c at 1 and gives [b, a, c].
    FileSystemNode moving = siblings->takeAt(from);
    const qsizetype targetIndex = at(target);
    const qsizetype index = std::min(above ? targetIndex : targetIndex + 1, siblings->size());
    siblings->insert(index, std::move(moving));
    return true;
}

// The order of the tests matters: a sibling folder takes the entry in rather than being reordered
// with it. Dragging /d/a/x gives intoFolder on folder /d/b, reorder on file /d/a/y, and toRoot on
// its own folder /d/a.
SidebarTreeModel::Drop SidebarTreeModel::dropFor(const QString& dragged, const FileSystemNode* row)
{
    if (!row)
        return Drop::toRoot;
    if (row->path == dragged)
        return Drop::nothing;
    if (row->isDirectory && parentOf(dragged) != row->path)
        return Drop::intoFolder;
    if (parentOf(dragged) == parentOf(row->path))
        return Drop::reorder;
    return Drop::toRoot;
}

} // namespace orbek
