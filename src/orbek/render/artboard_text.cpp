/*
 * Lays out an element's text and works out where the block sits in its box and which text position
 * a point hits. layOutElement gets its style from shownStyle, which runs fittedFontSize, then lays
 * out the shown text at that size. The resulting block is the input of textOrigin, displayBoxSize
 * and cursorPositionAt, so it should come from the element's current state. Nothing is kept
 * between calls.
 */
#include "orbek/render/artboard_text.h"

#include "orbek/utils/rich_text_spans.h"

#include <algorithm>
#include <cmath>

namespace orbek::artboard {

QString placeholderText()
{
    return QStringLiteral("Type here");
}

QFont artboardFont(const QString& family, double size, bool bold, bool italic, bool underline)
{
    // The cap comes before the rounding, so a huge size cannot overflow the int: 17.6 becomes 18,
    // 9000 becomes 4000.
    return textlines::unhintedFont(family, int(std::lround(std::min(size, 4000.0))), bold, italic, underline);
}

QFont artboardFont(const TextStyle& style)
{
    // Weights collapse to two cases: 600 is drawn regular, 700 bold.
    return artboardFont(style.fontFamily, style.fontSize, style.fontWeight >= 700, style.italic, style.underline);
}

Qt::Alignment alignmentOf(const QString& textAlign)
{
    if (textAlign == QLatin1String("center"))
        return Qt::AlignHCenter;
    if (textAlign == QLatin1String("right"))
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

TextBlock layOut(const QString& text, const QFont& font, double lineHeightFactor, double wrapWidth, Qt::Alignment align,
                 const QList<QTextLayout::FormatRange>& formats, int maxLines)
{
    textlines::LineSettings settings;
    settings.lineHeightFactor = lineHeightFactor;
    settings.wrapWidth = wrapWidth;
    settings.maxLines = maxLines;
    settings.align = align;
    return textlines::layOut(text, font, settings, formats);
}

QString shownText(const CanvasElement& element)
{
    return element.content.isEmpty() ? placeholderText() : element.content;
}

QSizeF measureText(const CanvasElement& element)
{
    const TextStyle style = element.computedStyle();
    const TextBlock block = layOut(layoutText(shownText(element)), artboardFont(style), style.lineHeight, 0,
                                   alignmentOf(element.textAlign));
    return QSizeF(block.width, block.height);
}

double fittedFontSize(const CanvasElement& element)
{
    double size = element.fontSize;
    if (!element.fitToBox || !element.isAreaText || element.content.isEmpty())
        return size;
    const TextStyle style = element.computedStyle();
    const QString text = layoutText(element.content);
    // layOut takes a width of 0 or less as no wrapping, so a box narrower than its insets still
    // gets 1: a width of 6 gives -2, raised to 1.
    const double width = std::max(1.0, element.size.width() - 2 * kTextInsetX);
    const double limit = kFitHeightShare * element.size.height();
    // From 30 the loop measures 30, 26, 22 and 18; if none fits, 14 is returned without being
    // measured and may still be too tall. A starting size of 16 or less comes back as it is.
    while (size > kFitMinimumSize) {
        const TextBlock block =
            layOut(text, artboardFont(style.fontFamily, size, element.isBold, element.isItalic, element.isUnderline),
                   style.lineHeight, width, Qt::AlignLeft, {}, kMaxFitLines);
        if (block.height <= limit)
            break;
        size -= kFitStep;
    }
    return size;
}

TextStyle shownStyle(const CanvasElement& element)
{
    TextStyle style = element.computedStyle();
    style.fontSize = fittedFontSize(element);
    if (element.content.isEmpty())
        style.color = kPlaceholderColor;
    return style;
}

namespace {

QList<QTextLayout::FormatRange> spanFormats(const CanvasElement& element, const TextStyle& style)
{
    return textlines::runFormats(richtext::buildTextSpans(element, style));
}

} // namespace

TextBlock layOutElement(const CanvasElement& element, bool withSpans)
{
    const TextStyle style = shownStyle(element);
    const double width = element.isAreaText ? std::max(1.0, element.size.width() - 2 * kTextInsetX) : 0;
    QList<QTextLayout::FormatRange> formats;
    // Spans belong to the element's content, so they are not applied to the placeholder.
    if (withSpans && !element.content.isEmpty() && !element.richSpans.empty())
        formats = spanFormats(element, style);
    return layOut(layoutText(shownText(element)), artboardFont(style), style.lineHeight, width,
                  alignmentOf(element.textAlign), formats);
}

QPointF textOrigin(const CanvasElement& element, const TextBlock& block)
{
    if (!element.isAreaText)
        return QPointF(kTextInsetX, kTextInsetY);
    // Centred in the box; a block taller than the box starts at the top inset and spills downwards.
    const double free = (element.size.height() - (block.height + 2 * kTextInsetY)) / 2;
    // A box 100 high with a block of 40 leaves (100 - 44) / 2 = 28, so y is 30; a block of 120
    // gives -12 and y stays 2.
    return QPointF(kTextInsetX, free > 0 ? free + kTextInsetY : kTextInsetY);
}

QSizeF displayBoxSize(const CanvasElement& element, const TextBlock& block)
{
    if (element.isAreaText)
        return element.size;
    return QSizeF(std::max(kPointTextMinWidth, block.width + 2 * kTextInsetX), block.height + 2 * kTextInsetY);
}

int cursorPositionAt(const TextBlock& block, const QPointF& point)
{
    // Also keeps the division by lineCount below away from zero.
    if (!block.layout || block.lineCount == 0)
        return 0;
    const QTextLayout& layout = *block.layout;
    // The line whose box holds y (the first above, the last below).
    int lineIndex = 0;
    // Lines count as equally tall: with three lines in a height of 60, y = 45 passes 0 and 20 and
    // 40, so index 2 wins. A negative y passes none and keeps index 0.
    for (int i = 0; i < layout.lineCount(); ++i) {
        const double lineHeight = block.height / block.lineCount;
        if (point.y() >= i * lineHeight)
            lineIndex = i;
    }
    const QTextLine line = layout.lineAt(lineIndex);
    const int position = line.xToCursor(point.x(), QTextLine::CursorBetweenCharacters);
    return std::clamp(position, 0, int(layout.text().size()));
}

} // namespace orbek::artboard
