#pragma once

#include <QWidget>

class QMenu;
class QToolButton;

namespace orbek {

class ArtboardCanvas;
class ArtboardView;

// The artboard's tool strip, top to bottom: Select (V), Hand (H / Space), Type (T), Image (I), the
// Video and Audio tools (coming later, drawn dim), a separator, Reset Zoom and the align menu
// (lit while at least one element is selected).
class ArtboardToolStrip : public QWidget
{
    Q_OBJECT
public:
    ArtboardToolStrip(ArtboardCanvas& canvas, ArtboardView& view, QWidget* parent = nullptr);

    QToolButton* button(const QString& toolTip) const; // by its tooltip
    // The align menu for the current selection (shown by the align button).
    QMenu* buildAlignMenu();

private:
    QToolButton* addTool(int icon, const QString& toolTip, bool dim = false);
    void refresh();

    ArtboardCanvas& m_canvas;
    ArtboardView& m_view;
    QToolButton* m_select = nullptr;
    QToolButton* m_hand = nullptr;
    QToolButton* m_text = nullptr;
    QToolButton* m_align = nullptr;
    int m_shownTool = -1; // what the buttons show, so a canvas change that alters neither restyles nothing
    int m_shownLit = -1;
};

} // namespace orbek
