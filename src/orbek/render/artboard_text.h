#pragma once

// Text layout as the artboard editor shows it: line height 1.4 of the size (the element's
// computedStyle), text 4 units in from the left and right of its box and 2 from the top and bottom,
// area text wrapped within the box width less 8 and centred in the box, point text on lines that
// break only at line breaks. The projector has rules of its own (slide_renderer); the two agree on
// pictures, not on text.
//
// Everything is in artboard units. Needs a QGuiApplication (fonts).

#include "orbek/models/canvas_element.h"
#include "orbek/render/text_lines.h"

#include <QFont>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

#include <memory>

namespace orbek::artboard {

constexpr double kTextInsetX = 4; // left and right of the text within its box
constexpr double kTextInsetY = 2; // top and bottom
constexpr double kPointTextMinWidth = 100;
constexpr double kFitMinimumSize = 16; // the fit loop stops at the first size at or below this
constexpr double kFitStep = 4;
constexpr double kFitHeightShare = 0.9;
constexpr int kMaxFitLines = 100;

// The placeholder an empty text element shows, and its colour.
QString placeholderText();
constexpr quint32 kPlaceholderColor = 0xFFBBBBBB;

QFont artboardFont(const QString& family, double size, bool bold, bool italic, bool underline);
QFont artboardFont(const TextStyle& style);

// A laid-out block; its lines sit in (0, 0, width, height).
using textlines::TextBlock;

// Stored line breaks become line separators one for one, so positions still count the same units.
using textlines::layoutText;

// wrapWidth > 0 wraps at that width and aligns lines within it; otherwise lines break only at line
// breaks and are aligned within the longest one. maxLines < 0: no limit.
TextBlock layOut(const QString& text, const QFont& font, double lineHeightFactor, double wrapWidth, Qt::Alignment align,
                 const QList<QTextLayout::FormatRange>& formats = {}, int maxLines = -1);

Qt::Alignment alignmentOf(const QString& textAlign);

// The text a text element shows: its content, or the placeholder when empty.
QString shownText(const CanvasElement& element);

// The size of the element's text laid out on lines without a width limit in its computedStyle
// (the placeholder standing in for an empty text), without the insets. Rich spans and fitting are
// not considered.
QSizeF measureText(const CanvasElement& element);

// The size the artboard draws an element's text at: fontSize, or for area text with fitToBox and a
// text, the first size in steps of 4 down from fontSize whose layout (at most 100 lines, within the
// box width less 8) is no taller than 0.9 x the box height, stopping at the first size of 16 or less.
double fittedFontSize(const CanvasElement& element);

// The style the text is drawn in: computedStyle at the fitted size, in the placeholder colour when
// the text is empty.
TextStyle shownStyle(const CanvasElement& element);

// The text block of a text element as the artboard lays it out (fitted size; box width less 8 for
// area text, no limit for point text); with rich spans their runs are applied.
TextBlock layOutElement(const CanvasElement& element, bool withSpans);

// Where the text block's top-left sits within the element's box.
QPointF textOrigin(const CanvasElement& element, const TextBlock& block);

// The element's box on the artboard relative to its position: `size` for area text; for point text
// the text plus the insets, at least 100 wide.
QSizeF displayBoxSize(const CanvasElement& element, const TextBlock& block);

// The text position nearest to a point given relative to the text block's top-left.
int cursorPositionAt(const TextBlock& block, const QPointF& point);

} // namespace orbek::artboard
