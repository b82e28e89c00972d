#pragma once

#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QStringList>

#include <functional>

class QVBoxLayout;

namespace orbek {

// The grip of a reorderable row: dragging it carries "<list>:<index>" to the list.
class RowDragHandle : public QLabel
{
    Q_OBJECT
public:
    RowDragHandle(QString listName, QWidget* parent = nullptr);
    void setIndex(int index) { m_index = index; }
    int index() const { return m_index; }
    // The border of the raised card that follows the pointer (none: no border).
    void setDragBorder(const QColor& colour) { m_dragBorder = colour; }

    // The picture of a dragged row: the row raised on a dark rounded card with a shadow, framed
    // in `border` when it is valid. `margin` is the room around the row taken by the shadow.
    static QPixmap raisedCard(QWidget* row, const QColor& border, int* margin = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QString m_listName;
    int m_index = 0;
    QPoint m_pressAt;
    QColor m_dragBorder;
};

// A scrolling column of rows keyed by id, reorderable by their handles. sync() keeps the widget of
// every id that stays (so a field being typed into keeps its focus) and builds rows for new ids.
class PlanRowList : public QScrollArea
{
    Q_OBJECT
public:
    PlanRowList(QString listName, QString emptyText, QWidget* parent = nullptr);

    const QString& listName() const { return m_listName; }
    // make(index) builds the row of ids[index]; update(row, index) refreshes a kept one.
    void sync(const QStringList& ids, const std::function<QWidget*(int)>& make,
              const std::function<void(QWidget*, int)>& update);
    QWidget* row(const QString& id) const { return m_rows.value(id); }
    int rowCount() const { return int(m_order.size()); }
    // The index a drop at this height of the content lands on (counted before the removal).
    int dropIndexAt(int y) const;
    // Shows `view` instead of the dim text while the list is empty (the list takes it).
    void setEmptyView(QWidget* view);

signals:
    // A row dragged from old to new (the new index counted before the removal).
    void moved(int oldIndex, int newIndex);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_listName;
    QWidget* m_content;
    QVBoxLayout* m_layout;
    QWidget* m_empty;
    QHash<QString, QWidget*> m_rows;
    QStringList m_order;
};

} // namespace orbek
