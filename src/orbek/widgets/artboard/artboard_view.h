#pragma once

#include "orbek/render/artboard_painter.h"
#include "orbek/services/presentation/artboard_manipulator.h"
#include "orbek/widgets/artboard/artboard_text_editor.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QSlider;

namespace orbek {

class ArtboardCanvas;
class ArtboardHost;

// The artboard's view: the 1920 x 1080 canvas at the operator's zoom and pan over a dot grid, the
// slide's elements with their selection handles, the marquee and text-tool boxes, the zoom controls,
// the in-place text field, and the artboard's keys. One painted widget with its own hit testing:
// mouse events go to an ArtboardManipulator, which edits the canvas.
class ArtboardView : public QWidget
{
    Q_OBJECT
public:
    using ImagePicker = std::function<QString(QWidget* parent)>;

    explicit ArtboardView(ArtboardHost& host, QWidget* parent = nullptr);
    ~ArtboardView() override;

    ArtboardManipulator& manipulator() { return m_manipulator; }
    ArtboardTextEditor* textEditor() const { return m_editor; }
    // The zoom in effect as a whole percentage, "48%".
    QString zoomPercentText() const;
    QPushButton* zoomPercentButton() const { return m_zoomPercent; }
    QSlider* zoomSlider() const { return m_zoomSlider; }

    // Presses inside this widget (the right panel) keep the text being edited open.
    void setKeepsEditingWidget(QWidget* widget) { m_keepsEditing = widget; }

    // The artboard's key handler: true when it took the key.
    bool handleKey(const QKeyEvent& event);

    // The file dialog for one jpg or png, then the copy next to the document and a new image element.
    void pickAndAddImage();
    void setImagePicker(ImagePicker picker) { m_picker = std::move(picker); }

    // Selects the element and opens its context menu (the layers panel's) at a global position.
    void showElementMenu(const QString& elementId, const QPoint& globalPos);

signals:
    // An operation failed; for a toast or the status line.
    void failed(const QString& message);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void onCanvasChanged();
    void syncEditor();
    void openEditor(const QString& elementId, bool selectWord);
    void closeEditor();
    void placeEditor();
    void updateZoomControls();
    void refreshCursor();
    void paintSelectionOverlays(QPainter& painter);
    QRectF paintHandlesOf(QPainter& painter, const CanvasElement& element);
    void onElementsMoved(const QStringList& ids, const QPointF& delta);
    const QPixmap& staticLayers();

    ArtboardHost& m_host;
    ArtboardCanvas& m_canvas;
    ArtboardManipulator m_manipulator;
    ArtboardPainter m_painter;
    QPointer<ArtboardTextEditor> m_editor;
    QPointer<QWidget> m_keepsEditing;
    ImagePicker m_picker;
    QPixmap m_dotGrid;
    QPixmap m_static;    // background, dot grid, slide, grid and theme pictures
    QString m_staticKey; // what m_static shows
    QPointF m_lastMouse;
    // What each element painted last (view units), and the handles of the selected element, so a move
    // repaints only where the moved elements were and are.
    QHash<QString, QRect> m_painted;
    QRect m_overlay;
    QString m_overlayId;
    QRegion m_moveDirty;
    bool m_moveOnly = false;
    bool m_filterInstalled = false;

    QWidget* m_zoomControls = nullptr;
    QSlider* m_zoomSlider = nullptr;
    QPushButton* m_zoomPercent = nullptr;
};

} // namespace orbek
