#pragma once

#include <QList>

namespace orbek {

// Drops of a reorderable list report the target index as if the dragged row were still in its old
// place; these helpers turn that into a move.
namespace list_reorder {

// The index the entry ends up at: one less when it moves down.
inline qsizetype targetIndex(qsizetype from, qsizetype to)
{
    return from < to ? to - 1 : to;
}

// Moves the entry; false (and nothing changes) when an index is out of range or the entry stays.
template <typename T> bool apply(QList<T>& list, qsizetype from, qsizetype to)
{
    if (from < 0 || from >= list.size() || to < 0 || to > list.size())
        return false;
    const qsizetype target = targetIndex(from, to);
    if (target == from)
        return false;
    list.move(from, target);
    return true;
}

} // namespace list_reorder

} // namespace orbek
