#pragma once

// Operations on the rich spans of a text element: formatting a range, asking what a range is,
// cutting the text into styled runs for drawing, and moving spans along with an edit. Positions
// count UTF-16 code units of the element's content (QString indices). Nothing here fails: positions
// outside the text are clamped or ignored.

#include "orbek/models/canvas_element.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace orbek::richtext {

// The overrides applyFormatToRange sets; an empty one leaves that property of every character as it was.
struct SpanFormat
{
    std::optional<bool> bold = std::nullopt;
    std::optional<bool> italic = std::nullopt;
    std::optional<bool> underline = std::nullopt;
    std::optional<quint32> color = std::nullopt; // ARGB
};

// One styled run of text for drawing.
struct TextRun
{
    QString text;
    TextStyle style;

    bool operator==(const TextRun&) const = default;
};

// Gives the characters start <= position < end the given overrides on top of what they had; the
// rest keep theirs. Afterwards the spans are sorted, without spans that override nothing or are
// empty, and touching spans with equal overrides are joined. start >= end or start < 0 does nothing;
// end is clamped to the text.
void applyFormatToRange(CanvasElement& element, qint64 start, qint64 end, const SpanFormat& format);

// true or false when every character of [start, end) within the text resolves to that value;
// nothing when the range mixes both or holds no character of the text. Where spans overlap, the
// first span in the list that sets the property decides.
std::optional<bool> isRangeBold(const CanvasElement& element, qint64 start, qint64 end);
std::optional<bool> isRangeItalic(const CanvasElement& element, qint64 start, qint64 end);
std::optional<bool> isRangeUnderline(const CanvasElement& element, qint64 start, qint64 end);
// The common part of the three: valueAt gives the resolved value of one property at a position.
std::optional<bool> checkRangeProperty(const CanvasElement& element, qint64 start, qint64 end,
                                       const std::function<bool(qint64)>& valueAt);

// The style of the character at position: base with weight, italic, underline and colour resolved
// from the element and every span covering it (the last in the list wins); family, size, line
// height and shadows stay as in base.
TextStyle resolvedStyleAt(const CanvasElement& element, qint64 position, const TextStyle& base);

// The runs the text splits into at span edges, each in the style of its first character. Empty
// text gives one "Type here" run in base; no spans gives the whole text in base. A span edge inside
// a surrogate pair cuts after the pair, so no run holds half a character.
std::vector<TextRun> buildTextSpans(const CanvasElement& element, const TextStyle& base);

// Follows an edit that replaced `deleted` characters at start by `inserted` new ones: spans move,
// stretch, shrink or are dropped. Text typed strictly inside a span joins it; typed at its first
// position or at its end it stays outside. A deletion never makes a span cover characters that were
// outside it: a span starting inside the deleted text starts at the edit's start afterwards.
// Negative arguments are no edit and change nothing.
void adjustSpansForEdit(CanvasElement& element, qint64 start, qint64 deleted, qint64 inserted);

// What the in-place editor calls for each change of its text, before storing newText as the
// element's content: judged from the lengths and the caret (the start of the selection after the
// change), a longer text is an insertion of the difference ending at the caret, a shorter one a
// deletion at the caret, and the same length leaves the spans alone. The start is held within the
// positions where oldText and newText agree, so a caret that does not sit at the edit (a change made
// by code, a paste that moved it) can never carry a span over characters it did not cover.
void adjustSpansForEdit(CanvasElement& element, const QString& oldText, const QString& newText, qint64 caret);

} // namespace orbek::richtext
