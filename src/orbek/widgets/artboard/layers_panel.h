#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class QMenu;
class QVBoxLayout;

namespace orbek {

class ArtboardCanvas;

// The element menu of a layer row and of an element on the artboard: Copy, Cut, Paste (only with
// something on the element clipboard), then Arrange: Bring to Front, Bring Forward, Send Backward,
// Send to Back. Each action's data is its value ("copy", "cut", "paste", "bringToFront", ...).
QMenu* buildLayerContextMenu(ArtboardCanvas& canvas, QWidget* parent);
// Makes the element the only selection, then opens the menu at a global position (it does not wait).
void showLayerContextMenu(ArtboardCanvas& canvas, const QString& elementId, const QPoint& globalPos, QWidget* parent);

// The "Layers" tab of the artboard's right panel: the elements of the canvas from front (top row) to
// back, each with a drag handle, a visibility toggle, its type, its name and a delete button. A
// click selects the row's element, a right-click opens the element menu, dragging the handle
// restacks it. The header's add button switches the artboard to the text tool.
class LayersPanel : public QWidget
{
    Q_OBJECT
public:
    explicit LayersPanel(ArtboardCanvas& canvas, QWidget* parent = nullptr);

    int rowCount() const { return int(m_rows.size()); }
    QWidget* row(int index) const;         // row 0 is the frontmost element
    QString rowElementId(int index) const; // its element's id
    QString rowText(int index) const;      // its element's name as shown
    bool isShowingEmptyText() const;

    // A row dropped at a gap (0 = above the first row, rowCount() = below the last).
    void dropRow(int row, int gap);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    int gapAt(int y) const;

    ArtboardCanvas& m_canvas;
    QVBoxLayout* m_list = nullptr;
    QWidget* m_listHost = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_dropLine = nullptr;
    std::vector<QPointer<QWidget>> m_rows;
    QString m_shown; // what the rows show: rebuilt only when that changes (not on every move)
    bool m_built = false;
    int m_draggedRow = -1;
};

} // namespace orbek
