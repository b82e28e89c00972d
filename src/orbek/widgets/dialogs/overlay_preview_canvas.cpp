/*
 * Draws the theme editor's model as a scaled overlay and turns mouse input into changes of that
 * model. It keeps no copy of the layers: painting and hit testing both build a scene from the
 * model when needed, and the model's change signals cause the repaint. A press chooses the drag
 * kind and key, moves feed scaled steps to the model, and the release clears both.
 */
#include "orbek/widgets/dialogs/overlay_preview_canvas.h"

#include "orbek/services/overlay/obs_theme_editor_model.h"

#include <QMouseEvent>
#include <QPainter>

namespace orbek {

OverlayPreviewCanvas::OverlayPreviewCanvas(ObsThemeEditorModel& model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    setMouseTracking(true);
    setMinimumSize(320, 200);
    // With this attribute Qt does not clear the background first, so paintEvent() has to fill the
    // whole widget, margin included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&model, &ObsThemeEditorModel::structureChanged, this, qOverload<>(&QWidget::update));
    connect(&model, &ObsThemeEditorModel::valuesChanged, this, qOverload<>(&QWidget::update));
    connect(&model, &ObsThemeEditorModel::geometryChanged, this, qOverload<>(&QWidget::update));
}

QRectF OverlayPreviewCanvas::canvas() const
{
    return OverlayPreviewPainter::canvasRect(QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin));
}

double OverlayPreviewCanvas::scale() const
{
    return canvas().width() / OverlayPreviewPainter::kCanvasWidth;
}

OverlayPreviewPainter::Scene OverlayPreviewCanvas::scene() const
{
    OverlayPreviewPainter::Scene scene;
    scene.theme = &m_model.theme();
    scene.overlay = m_model.isCustomOverlay() ? m_model.overlay() : nullptr;
    scene.slideType = m_model.slideType();
    scene.previewType = m_model.previewType();
    scene.selectedKey = m_model.selectedFrameKey();
    return scene;
}

QString OverlayPreviewCanvas::layerAt(const QPointF& point) const
{
    const QRectF area = canvas();
    if (!area.contains(point))
        return {};
    const auto layers = OverlayPreviewPainter::layers(scene());
    // Walked from the back so that, where layers overlap, the last in the list wins.
    for (auto it = layers.crbegin(); it != layers.crend(); ++it) {
        if (OverlayPreviewPainter::toCanvas(area, it->second).contains(point))
            return it->first;
    }
    return {};
}

void OverlayPreviewCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x11, 0x11, 0x11));
    m_painter.paint(painter, canvas(), scene());
}

void OverlayPreviewCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF at = event->position();
    m_last = at;
    // The selected layer's handle first: it reaches beyond the layer's corner.
    const QString selected = m_model.selectedFrameKey();
    if (!selected.isEmpty()) {
        if (const std::optional<QRectF> rect = m_model.layerRect(selected);
            rect && OverlayPreviewPainter::handleRect(canvas(), *rect).contains(at)) {
            m_drag = Drag::resize;
            m_dragKey = selected;
            return;
        }
    }
    const QString key = layerAt(at);
    if (key.isEmpty()) {
        m_drag = Drag::none;
        m_model.clearSelection();
        return;
    }
    m_drag = Drag::move;
    m_dragKey = key;
    m_model.select(key);
}

void OverlayPreviewCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    // Without a held left button the move only picks a cursor, testing the handle before the
    // layers as the press does.
    if (m_drag == Drag::none || !(event->buttons() & Qt::LeftButton)) {
        const QString selected = m_model.selectedFrameKey();
        const std::optional<QRectF> rect = selected.isEmpty() ? std::nullopt : m_model.layerRect(selected);
        if (rect && OverlayPreviewPainter::handleRect(canvas(), *rect).contains(at))
            setCursor(Qt::SizeFDiagCursor);
        else if (!layerAt(at).isEmpty())
            setCursor(Qt::SizeAllCursor);
        else
            unsetCursor();
        return;
    }
    // Mouse deltas are widget pixels and the model takes overlay units, so they are divided by the
    // scale: on a canvas 960 wide it is 0.5, and a step of 10 pixels becomes 20.
    const double s = scale();
    if (s <= 0)
        return;
    const QPointF delta = at - m_last;
    // Moving the reference point each time makes delta one step, not the whole way since the
    // press.
    m_last = at;
    if (m_drag == Drag::resize) {
        m_model.dragResize(m_dragKey, delta.x() / s, delta.y() / s);
    } else {
        m_model.select(m_dragKey);
        m_model.dragMove(m_dragKey, delta.x() / s, delta.y() / s);
    }
}

void OverlayPreviewCanvas::mouseReleaseEvent(QMouseEvent*)
{
    m_drag = Drag::none;
    m_dragKey.clear();
}

} // namespace orbek
