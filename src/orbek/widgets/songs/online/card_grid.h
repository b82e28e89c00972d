#pragma once

#include <QList>
#include <QScrollArea>

namespace orbek {

// A vertically scrolling grid of equal cells: as many columns as fit cells of at most maxCellWidth,
// each cell width / aspect high, with the given gaps and side margin.
class CardGrid : public QScrollArea
{
    Q_OBJECT
public:
    CardGrid(int maxCellWidth, qreal aspect, int rowGap, int columnGap, int margin, QWidget* parent = nullptr);

    // Takes the widgets, in order (the previous ones are deleted).
    void setItems(const QList<QWidget*>& items);
    const QList<QWidget*>& items() const { return m_items; }
    QWidget* canvas() const { return m_canvas; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    int m_maxCellWidth;
    qreal m_aspect;
    int m_rowGap, m_columnGap, m_margin;
    QWidget* m_canvas;
    QList<QWidget*> m_items;
};

} // namespace orbek
