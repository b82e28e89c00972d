#pragma once

// Text laid out on lines a fixed height apart, as both the artboard (artboard_text) and the projector
// (slide_renderer) draw it; each passes its own line height, line limit, wrap width and alignment.

#include "orbek/utils/rich_text_spans.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <vector>

namespace orbek::textlines {

// Stored line breaks become line separators one for one, so positions still count the same units.
QString layoutText(const QString& text);

// A font at size pixels (at least 1) with unhinted outlines: laid out in artboard units and drawn
// scaled, it breaks lines alike at every zoom and output size.
QFont unhintedFont(const QString& family, int pixelSize, bool bold, bool italic, bool underline);

// One format range per run, back to back from position 0: weight, slant, underline and colour.
QList<QTextLayout::FormatRange> runFormats(const std::vector<richtext::TextRun>& runs);

struct LineSettings
{
    double lineHeightFactor = 1; // the line box is this x the font's pixel size
    double wrapWidth = 0;        // > 0 wraps at that width; otherwise lines break at line breaks only
    int maxLines = -1;           // < 0: no limit
    Qt::Alignment align = Qt::AlignLeft;
    // Wrapped lines are aligned by Qt (which can justify them) rather than placed by hand.
    bool qtAlignsWrappedLines = false;
};

// A laid-out block; its lines sit in (0, 0, width, height).
struct TextBlock
{
    std::unique_ptr<QTextLayout> layout;
    double width = 0;  // the wrap width, or the longest line without one
    double height = 0; // lines x line height
    int lineCount = 0;
    QRectF ink; // where the lines' glyphs are, within the block
};

// Lines are aligned within the wrap width, or without one within the longest line; ascent and
// descent of each line stretch in proportion to fill its line box.
TextBlock layOut(const QString& text, const QFont& font, const LineSettings& settings,
                 const QList<QTextLayout::FormatRange>& formats = {});

} // namespace orbek::textlines
