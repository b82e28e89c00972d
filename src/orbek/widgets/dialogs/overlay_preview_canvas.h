#pragma once

#include "orbek/render/overlay_preview_painter.h"

#include <QWidget>

namespace orbek {

class ObsThemeEditorModel;

// The preview of the overlay theme editor: one painted widget showing the overlay at a reduced scale.
// A press selects the layer under the pointer (or clears the selection on bare canvas); dragging a
// layer moves it, dragging the selected layer's handle resizes it. A drag step changes the model and
// repaints; no child widget exists or is made.
class OverlayPreviewCanvas : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMargin = 16;

    explicit OverlayPreviewCanvas(ObsThemeEditorModel& model, QWidget* parent = nullptr);

    // The canvas rectangle at the present size, and the scale (canvas width / 1920).
    QRectF canvas() const;
    double scale() const;
    // The frame key of the topmost layer at a point, or empty.
    QString layerAt(const QPointF& point) const;
    OverlayPreviewPainter& painter() { return m_painter; }
    OverlayPreviewPainter::Scene scene() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Drag
    {
        none,
        move,
        resize,
    };

    ObsThemeEditorModel& m_model;
    OverlayPreviewPainter m_painter;
    Drag m_drag = Drag::none;
    QString m_dragKey;
    QPointF m_last;
};

} // namespace orbek
