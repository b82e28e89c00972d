#pragma once

#include "orbek/models/bible_model.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPoint>
#include <QStyledItemDelegate>
#include <QTimer>

namespace orbek {

class BiblePanelModel;

// The verses the Bible panel shows, as rows of a list model (built lazily by the view).
class VerseCardModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit VerseCardModel(BiblePanelModel& panel, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The panel's list changed: a new list.
    void reload();
    // Selection or verse-number format changed: the same rows drawn again.
    void refresh();
    const BibleVerse& verseAt(int row) const;
    BiblePanelModel& panel() const { return m_panel; }

private:
    BiblePanelModel& m_panel;
};

// Paints a verse card: in search results the reference in small italics, then the verse number in
// the accent colour and the verse text; selected cards framed in the accent colour.
class VerseCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The verse cards with their gestures: a single click (handled once no second click follows)
// selects with Ctrl and Shift, a double click projects, a right click offers "Save to Note", and
// press-and-move drags the card's verse maps.
class VerseCardList : public QListView
{
    Q_OBJECT
public:
    explicit VerseCardList(BiblePanelModel& panel, QWidget* parent = nullptr);
    VerseCardModel* cards() const { return m_cards; }
    // The drag payload and its picture, as a drag from this card would carry them.
    static QMimeData* mimeFor(BiblePanelModel& panel, const BibleVerse& verse, int* count = nullptr);
    static QPixmap dragPixmap(int count);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void handleSingleClick();

    BiblePanelModel& m_panel;
    VerseCardModel* m_cards;
    QTimer m_clickTimer;
    int m_pressRow = -1;
    int m_clickRow = -1;
    Qt::KeyboardModifiers m_clickModifiers;
    QPoint m_pressPos;
    bool m_doubleClicked = false;
};

} // namespace orbek
