#pragma once

#include "orbek/models/canvas_element.h"

#include <QString>

namespace orbek {

// The text controller of one canvas element: the text and selection of its in-place field. The canvas
// keeps one per element (images included), keyed by id; the field (ArtboardTextEditor) mirrors it on
// every change.
class RichTextEditingController
{
public:
    explicit RichTextEditingController(const QString& text = {}, CanvasElement* element = nullptr);

    const QString& text() const { return m_text; }
    // Sets the text; the selection is held within it.
    void setText(const QString& text);
    void clear() { setText({}); }

    // The selection in UTF-16 units; start == end is the caret.
    qint64 selectionStart() const { return m_selectionStart; }
    qint64 selectionEnd() const { return m_selectionEnd; }
    void setSelection(qint64 start, qint64 end);

    // The element whose text this edits; nothing once the element has left the canvas.
    CanvasElement* element() const { return m_element; }
    void setElement(CanvasElement* element) { m_element = element; }

private:
    QString m_text;
    qint64 m_selectionStart = 0;
    qint64 m_selectionEnd = 0;
    CanvasElement* m_element = nullptr;
};

} // namespace orbek
