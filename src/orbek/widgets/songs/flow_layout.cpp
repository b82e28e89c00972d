/*
 * Places visible items from left to right at their size hints and starts a new row when the next
 * one would pass the right edge. setGeometry() and heightForWidth() share doLayout(), so the
 * reported height matches the real placement. The layout owns its items, and clear() disposes of
 * their widgets too.
 */
#include "orbek/widgets/songs/flow_layout.h"

#include <QWidget>

namespace orbek {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : FlowLayout(parent, spacing, spacing) {}

FlowLayout::FlowLayout(QWidget* parent, int spacing, int rowSpacing)
    : QLayout(parent), m_gap(spacing), m_rowGap(rowSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

void FlowLayout::clear()
{
    while (QLayoutItem* item = takeAt(0)) {
        // deleteLater() waits for the event loop, so a widget may trigger clear() from its own
        // signal.
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

int FlowLayout::doLayout(const QRect& rect, bool testOnly) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem* item : m_items) {
        if (item->widget() && item->widget()->isHidden())
            continue;
        const QSize hint = item->sizeHint();
        // right() is x + width - 1, hence the + 1: two 46 px items with an 8 px gap exactly fill a
        // 100 px row. lineHeight > 0 keeps an item wider than the area from wrapping off an empty
        // row.
        if (x + hint.width() > area.right() + 1 && lineHeight > 0) {
            x = area.x();
            y += lineHeight + m_rowGap;
            lineHeight = 0;
        }
        if (!testOnly)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + m_gap;
        lineHeight = std::max(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y() + contentsMargins().bottom();
}

} // namespace orbek
