/*
 * Holds a text and a selection whose two ends stay between 0 and the text length.
 */
#include "orbek/services/presentation/rich_text_editing_controller.h"

#include <algorithm>

namespace orbek {

RichTextEditingController::RichTextEditingController(const QString& text, CanvasElement* element)
    : m_text(text), m_selectionStart(text.size()), m_selectionEnd(text.size()), m_element(element)
{
}

void RichTextEditingController::setText(const QString& text)
{
    m_text = text;
    // Sets the old selection again to clamp it: a caret at 10 moves to 4 in a four-character text.
    setSelection(m_selectionStart, m_selectionEnd);
}

void RichTextEditingController::setSelection(qint64 start, qint64 end)
{
    const qint64 length = m_text.size();
    m_selectionStart = std::clamp<qint64>(start, 0, length);
    m_selectionEnd = std::clamp<qint64>(end, 0, length);
}

} // namespace orbek
