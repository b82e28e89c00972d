#include "orbek/render/artboard_text.h"

#include "orbek/utils/rich_text_spans.h"

#include <QColor>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace orbek::artboard {

QString placeholderText()
{
    return QStringLiteral("Type here");
}

QFont artboardFont(const QString& family, double size, bool bold, bool italic, bool underline)
{
    QFont font(family);
    font.setPixelSize(std::max(1, int(std::lround(std::min(size, 4000.0)))));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    font.setUnderline(underline);
    // Laid out in artboard units and drawn scaled: unhinted outlines break lines alike at every zoom.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont artboardFont(const TextStyle& style)
{
    return artboardFont(style.fontFamily, style.fontSize, style.fontWeight >= 700, style.italic, style.underline);
}

QString layoutText(const QString& text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c == QLatin1Char('\n'))
            out[i] = QChar::LineSeparator;
        else if (c == QLatin1Char('\r'))
            out[i] = i + 1 < out.size() && out.at(i + 1) == QLatin1Char('\n') ? QChar(0x200B) : QChar::LineSeparator;
    }
    return out;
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
    TextBlock block;
    block.layout = std::make_unique<QTextLayout>(text, font);
    QTextLayout& layout = *block.layout;
    QTextOption option;
    option.setUseDesignMetrics(true);
    const bool wraps = wrapWidth > 0;
    option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setAlignment(Qt::AlignLeft); // lines are placed below, by hand
    layout.setTextOption(option);
    if (!formats.isEmpty())
        layout.setFormats(formats);
    layout.setCacheEnabled(true);

    const double lineHeight = font.pixelSize() * lineHeightFactor;
    std::vector<QTextLine> lines;
    layout.beginLayout();
    while (maxLines < 0 || int(lines.size()) < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(wraps ? wrapWidth : 1e7);
        lines.push_back(line);
    }
    layout.endLayout();

    double natural = 0;
    for (const QTextLine& line : lines)
        natural = std::max(natural, line.naturalTextWidth());
    block.width = wraps ? wrapWidth : natural;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        QTextLine& line = lines[i];
        // The line box is lineHeightFactor x the size; ascent and descent stretch to it in proportion.
        const double glyphHeight = line.ascent() + line.descent();
        const double baseline =
            double(i) * lineHeight + (glyphHeight > 0 ? line.ascent() * lineHeight / glyphHeight : 0);
        const double free = std::max(0.0, block.width - line.naturalTextWidth());
        const double x = align & Qt::AlignHCenter ? free / 2 : align & Qt::AlignRight ? free : 0;
        line.setPosition(QPointF(x, baseline - line.ascent()));
    }
    block.lineCount = int(lines.size());
    block.height = double(lines.size()) * lineHeight;
    return block;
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
    const double width = std::max(1.0, element.size.width() - 2 * kTextInsetX);
    const double limit = kFitHeightShare * element.size.height();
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
    QList<QTextLayout::FormatRange> formats;
    int start = 0;
    for (const richtext::TextRun& run : richtext::buildTextSpans(element, style)) {
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = int(run.text.size());
        range.format.setFontWeight(run.style.fontWeight >= 700 ? QFont::Bold : QFont::Normal);
        range.format.setFontItalic(run.style.italic);
        range.format.setFontUnderline(run.style.underline);
        range.format.setForeground(QColor::fromRgba(run.style.color));
        formats.push_back(range);
        start += range.length;
    }
    return formats;
}

} // namespace

TextBlock layOutElement(const CanvasElement& element, bool withSpans)
{
    const TextStyle style = shownStyle(element);
    const double width = element.isAreaText ? std::max(1.0, element.size.width() - 2 * kTextInsetX) : 0;
    QList<QTextLayout::FormatRange> formats;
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
    if (!block.layout || block.lineCount == 0)
        return 0;
    const QTextLayout& layout = *block.layout;
    // The line whose box holds y (the first above, the last below).
    int lineIndex = 0;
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
