/*
 * Lays out handed-in widgets as equal cells on a canvas inside a scroll area, placing them anew
 * when the items or the viewport size change.
 */
#include "orbek/widgets/songs/online/card_grid.h"

#include <QResizeEvent>
#include <QScrollBar>

#include <cmath>

namespace orbek {

CardGrid::CardGrid(int maxCellWidth, qreal aspect, int rowGap, int columnGap, int margin, QWidget* parent)
    : QScrollArea(parent), m_maxCellWidth(maxCellWidth), m_aspect(aspect), m_rowGap(rowGap), m_columnGap(columnGap),
      m_margin(margin), m_canvas(new QWidget)
{
    setObjectName("cardGrid");
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setWidget(m_canvas);
}

void CardGrid::setItems(const QList<QWidget*>& items)
{
    // The old widgets die here, so the new list must not contain any of them.
    qDeleteAll(m_items);
    m_items = items;
    for (QWidget* item : m_items) {
        item->setParent(m_canvas);
        item->show();
    }
    place();
}

void CardGrid::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    place();
}

void CardGrid::place()
{
    const int width = std::max(1, viewport()->width());
    const int usable = std::max(1, width - 2 * m_margin);
    // Rounding up keeps a cell within the maximum: with usable 800, maximum 180 and gap 16, 816 /
    // 196 gives 5 columns, each (800 - 64) / 5 = 147 wide.
    const int columns = std::max(1, int(std::ceil(double(usable + m_columnGap) / (m_maxCellWidth + m_columnGap))));
    const int cellWidth = std::max(1, (usable - (columns - 1) * m_columnGap) / columns);
    const int cellHeight = int(cellWidth / m_aspect);
    for (int i = 0; i < m_items.size(); ++i) {
        const int row = i / columns, column = i % columns;
        m_items.at(i)->setGeometry(m_margin + column * (cellWidth + m_columnGap),
                                   m_margin + row * (cellHeight + m_rowGap), cellWidth, cellHeight);
    }
    // Rounds up to count a part-filled last row: 7 items in 5 columns give 2 rows, no items give
    // 0.
    const int rows = (int(m_items.size()) + columns - 1) / columns;
    m_canvas->resize(width, 2 * m_margin + rows * cellHeight + std::max(0, rows - 1) * m_rowGap);
}

} // namespace orbek
