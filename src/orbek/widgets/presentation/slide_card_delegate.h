#pragma once

#include "orbek/models/slide_data.h"

#include <QRectF>
#include <QStyledItemDelegate>

class QPainter;

namespace orbek {

class PresentationSession;
class SlideGridModel;

// How one card or list row looks at a moment.
struct SlideCardState
{
    int number = 0; // position in the shown list, from 1
    bool selected = false;
    bool active = false;
    bool live = false;
    bool editing = false;        // open on the artboard
    bool dragOver = false;       // another slide is dragged over it
    bool placeholder = false;    // the slide itself is being dragged
    bool verseDropAfter = false; // dragged verses would land right after it
    quint32 bandColor = 0xFF0D47A1;
};

// Paints slide cards and list rows. Shared by the grid's delegate, the drag image and the list
// view's miniature cards.
namespace slide_card {

// Card width for a grid of `columns` across `width`, 8 px apart; height is 0.625 of it.
double cardWidth(double width, int columns);
void paintCard(QPainter& painter, const QRectF& rect, const SlideData& slide, const SlideCardState& state);
void paintListRow(QPainter& painter, const QRectF& rect, const SlideData& slide, const SlideCardState& state);
void paintPlaceholder(QPainter& painter, const QRectF& rect);
// Line counts after which the body text is cut: 8 over 250 px, 6 over 150 px, else 4.
int maxBodyLines(double cardWidth);

} // namespace slide_card

// The delegate of the slide grid: reads the card's state from the session and the slide controllers
// at paint time, so nothing has to be copied into the model.
class SlideCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    SlideCardDelegate(PresentationSession& session, SlideGridModel& model, QObject* parent = nullptr);

    // The cell size the view lays out (card plus its 8 px gap, or a list row plus 4 px).
    void setCellSize(const QSize& size) { m_cellSize = size; }
    // The card's own rectangle inside its cell: exact column positions, so columns are spread over
    // the whole width with 8 px between them.
    QRectF cardRect(const QRect& cell, double viewportWidth, int columns) const;
    void setViewportWidth(double width) { m_viewportWidth = width; }

    SlideCardState stateFor(int row) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    PresentationSession& m_session;
    SlideGridModel& m_model;
    QSize m_cellSize{100, 70};
    double m_viewportWidth = 0;
};

} // namespace orbek
