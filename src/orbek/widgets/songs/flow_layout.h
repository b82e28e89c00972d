#pragma once

#include <QLayout>
#include <QList>

namespace orbek {

// Lays its items out left to right and wraps them onto the next row when the width runs out
// (chips, cards).
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 8);
    // Items spacing apart within a row, rows rowSpacing apart.
    FlowLayout(QWidget* parent, int spacing, int rowSpacing);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return doLayout(QRect(0, 0, width, 0), true); }
    QSize minimumSize() const override;
    QSize sizeHint() const override { return minimumSize(); }
    void setGeometry(const QRect& rect) override;

    // Gap between rows (the item spacing unless set).
    void setRunSpacing(int spacing) { m_rowGap = spacing; }

    // Removes and deletes every item and its widget.
    void clear();

private:
    int doLayout(const QRect& rect, bool testOnly) const;

    QList<QLayoutItem*> m_items;
    int m_gap;
    int m_rowGap;
};

} // namespace orbek
