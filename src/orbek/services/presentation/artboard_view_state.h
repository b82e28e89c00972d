#pragma once

#include <QObject>
#include <QPointF>
#include <QString>

namespace orbek {

enum class ArtboardTool
{
    Cursor, // select and move
    Hand,   // pan
    Text,   // make text boxes
};

// The artboard's tool, viewport and canvas settings. Part of the presentation tab's state (it
// survives switching bottom tabs); the canvas settings panel sets the grid, snapping and background.
class ArtboardViewState : public QObject
{
    Q_OBJECT
public:
    static constexpr double kFitPending = -1;
    static constexpr quint32 kDefaultBackground = 0xFF212121;

    explicit ArtboardViewState(QObject* parent = nullptr) : QObject(parent) {}

    ArtboardTool tool() const { return m_tool; }
    void setTool(ArtboardTool tool);

    // -1 until the view fits the canvas at its next layout; otherwise within 0.2 .. 3.
    double zoom() const { return m_zoom; }
    bool isFitPending() const { return m_zoom == kFitPending; }
    void setZoom(double zoom); // -1 asks for a fit; other values are held within 0.2 .. 3
    QPointF panOffset() const { return m_panOffset; }
    void setPanOffset(const QPointF& offset);
    // "Reset Zoom": fit again and centre.
    void resetZoom();
    // The percentage label: 100 %, centred.
    void zoomToActualSize();

    bool isPanning() const { return m_isPanning; }
    void setPanning(bool panning);

    bool showGrid() const { return m_showGrid; }
    void setShowGrid(bool show);
    bool snapToGrid() const { return m_snapToGrid; }
    void setSnapToGrid(bool snap);
    quint32 canvasBackgroundColor() const { return m_canvasBackgroundColor; }
    void setCanvasBackgroundColor(quint32 argb);

signals:
    void changed();

private:
    ArtboardTool m_tool = ArtboardTool::Cursor;
    double m_zoom = kFitPending;
    QPointF m_panOffset;
    bool m_isPanning = false;
    bool m_showGrid = false;
    bool m_snapToGrid = false;
    quint32 m_canvasBackgroundColor = kDefaultBackground;
};

} // namespace orbek
