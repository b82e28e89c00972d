/*
 * Lays text out in lines a fixed distance apart and builds the fonts and format ranges that go
 * with it. layOut first breaks the text into lines, then finds the widest, and only then places
 * them, because unwrapped lines are aligned within the longest one. Format ranges address UTF-16
 * positions, so the string given to layOut must be as long as the joined runs; layoutText keeps
 * that length.
 */
#include "orbek/render/text_lines.h"

#include <QColor>
#include <QTextOption>

#include <algorithm>

namespace orbek::textlines {

QString layoutText(const QString& text)
{
    QString out = text;
    // In "a\r\nb" the CR becomes a zero-width space and the LF a separator: one break, still two
    // positions. The CR is handled first, while the LF after it is still unchanged.
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c == QLatin1Char('\n'))
            out[i] = QChar::LineSeparator;
        else if (c == QLatin1Char('\r'))
            out[i] = i + 1 < out.size() && out.at(i + 1) == QLatin1Char('\n') ? QChar(0x200B) : QChar::LineSeparator;
    }
    return out;
}

QFont unhintedFont(const QString& family, int pixelSize, bool bold, bool italic, bool underline)
{
    QFont font(family);
    font.setPixelSize(std::max(1, pixelSize));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    font.setUnderline(underline);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QList<QTextLayout::FormatRange> runFormats(const std::vector<richtext::TextRun>& runs)
{
    QList<QTextLayout::FormatRange> formats;
    int start = 0;
    for (const richtext::TextRun& run : runs) {
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = int(run.text.size());
        // Weights collapse to two steps: 600 draws as normal, 700 as bold.
        range.format.setFontWeight(run.style.fontWeight >= 700 ? QFont::Bold : QFont::Normal);
        range.format.setFontItalic(run.style.italic);
        range.format.setFontUnderline(run.style.underline);
        range.format.setForeground(QColor::fromRgba(run.style.color));
        formats.push_back(range);
        start += range.length;
    }
    return formats;
}

TextBlock layOut(const QString& text, const QFont& font, const LineSettings& settings,
                 const QList<QTextLayout::FormatRange>& formats)
{
    TextBlock block;
    block.layout = std::make_unique<QTextLayout>(text, font);
    QTextLayout& layout = *block.layout;
    QTextOption option;
    option.setUseDesignMetrics(true);
    const bool wraps = settings.wrapWidth > 0;
    const bool qtAligns = wraps && settings.qtAlignsWrappedLines;
    option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    // Otherwise the lines are placed below, by hand.
    option.setAlignment(qtAligns ? settings.align : Qt::AlignLeft);
    layout.setTextOption(option);
    if (!formats.isEmpty())
        layout.setFormats(formats);
    layout.setCacheEnabled(true);

    const double lineHeight = font.pixelSize() * settings.lineHeightFactor;
    std::vector<QTextLine> lines;
    layout.beginLayout();
    // Text past maxLines gets no line at all, so it counts in neither the width nor the height.
    while (settings.maxLines < 0 || int(lines.size()) < settings.maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(wraps ? settings.wrapWidth : 1e7);
        lines.push_back(line);
    }
    layout.endLayout();

    double natural = 0;
    for (const QTextLine& line : lines)
        natural = std::max(natural, line.naturalTextWidth());
    block.width = wraps ? settings.wrapWidth : natural;
    const Qt::Alignment align = settings.align;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        QTextLine& line = lines[i];
        const double glyphHeight = line.ascent() + line.descent();
        // With ascent 12, descent 4 and a line height of 20, the first baseline is at 12 * 20 / 16
        // = 15 and the second at 35.
        const double baseline =
            double(i) * lineHeight + (glyphHeight > 0 ? line.ascent() * lineHeight / glyphHeight : 0);
        // Where the line's glyphs start: placed there by hand, or by Qt when it aligns the line.
        const double free = std::max(0.0, block.width - line.naturalTextWidth());
        const double x = align & Qt::AlignHCenter ? free / 2 : align & Qt::AlignRight ? free : 0;
        // When Qt aligns, it adds the offset itself, so passing x here would shift the line twice;
        // x then serves the ink rectangle only.
        line.setPosition(QPointF(qtAligns ? 0 : x, baseline - line.ascent()));
        block.ink |= QRectF(x, baseline - line.ascent(), line.naturalTextWidth(), glyphHeight);
    }
    block.lineCount = int(lines.size());
    block.height = double(lines.size()) * lineHeight;
    return block;
}

} // namespace orbek::textlines
