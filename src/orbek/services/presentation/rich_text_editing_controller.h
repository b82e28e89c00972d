#pragma once

#include "orbek/models/canvas_element.h"
#include "orbek/utils/rich_text_spans.h"

#include <QString>

#include <optional>
#include <vector>

namespace orbek {

// The text controller of one canvas element: the text and selection of its in-place field, and the
// styled runs that field draws. The canvas keeps one per element (images included), keyed by id; the
// field (ArtboardTextEditor) mirrors it on every change.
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

    // The style the field draws with; nothing: the field's own.
    const std::optional<TextStyle>& baseStyle() const { return m_baseStyle; }
    void setBaseStyle(const std::optional<TextStyle>& style) { m_baseStyle = style; }

    // What the field draws: with an element that has spans, the element's runs (its content, which
    // the field keeps equal to the text); otherwise the text in one run. fieldStyle stands in when no
    // base style is set.
    std::vector<richtext::TextRun> buildTextRuns(const TextStyle& fieldStyle) const;

private:
    QString m_text;
    qint64 m_selectionStart = 0;
    qint64 m_selectionEnd = 0;
    CanvasElement* m_element = nullptr;
    std::optional<TextStyle> m_baseStyle;
};

} // namespace orbek
