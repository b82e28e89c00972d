#pragma once

#include <QPointer>
#include <QString>
#include <QTextEdit>

namespace orbek {

class ArtboardCanvas;
class CanvasElement;

// The in-place field of a text element on the artboard: a frameless editor laid over the element's
// box at the view's zoom, drawing the element's rich spans, and writing every change straight into
// the element through the canvas (spans follow the edit). The field is not turned with a rotated
// element: it shows the text upright while it is edited.
class ArtboardTextEditor : public QTextEdit
{
    Q_OBJECT
public:
    ArtboardTextEditor(ArtboardCanvas& canvas, const QString& elementId, QWidget* parent = nullptr);
    ~ArtboardTextEditor() override;

    const QString& elementId() const { return m_elementId; }
    // Places the field over the element's box: topLeft in view units, at zoom view units per artboard unit.
    void place(const QPointF& topLeft, double zoom);
    void moveCaretToEnd();
    // Selects the word nearest to a point given in the element's own box (artboard units).
    void selectWordAt(const QPointF& pointInBox);
    // The field's text as stored content (line feeds between lines, nothing converted).
    QString contentText() const;
    // The element changed from outside (the properties panel): style, spans and place follow.
    void refresh();

private:
    class SpanHighlighter;
    CanvasElement* element() const;
    void restyle();
    void onTextChanged();
    void syncSelection();
    void updateGeometryForText();

    ArtboardCanvas& m_canvas;
    QString m_elementId;
    SpanHighlighter* m_highlighter = nullptr;
    QPointF m_topLeft;
    double m_zoom = 1;
    bool m_updating = false;
};

} // namespace orbek
