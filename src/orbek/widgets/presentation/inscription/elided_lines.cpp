/*
 * Wraps text with QTextLayout, ends the last permitted line with an ellipsis when text is left
 * over, and offers a label that repeats this on each resize. The label keeps the full text apart
 * from the shown text, so widening it brings words back.
 */
#include "orbek/widgets/presentation/inscription/elided_lines.h"

#include <QFontMetrics>
#include <QTextLayout>

#include <algorithm>

namespace orbek {

QString elideToLines(const QString& text, const QFont& font, int width, int maxLines)
{
    if (width <= 0 || maxLines <= 0)
        return {};
    QString flat = text;
    // One character replaces one character, so positions in the layout also hold for flat.
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the line's length is read, since that is what decides where
        // it breaks. With maxLines 2 the first line is stored as wrapped, and the second takes
        // everything from its start and is elided.
        line.setLineWidth(width);
        if (int(lines.size()) == maxLines - 1) {
            // The last line shown takes the rest of the text, cut to the width.
            const QString rest = flat.mid(line.textStart()).trimmed();
            lines << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << flat.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

ElidedLinesLabel::ElidedLinesLabel(const QString& text, int maxLines, QWidget* parent)
    : QLabel(parent), m_full(text), m_maxLines(std::max(1, maxLines))
{
    setTextFormat(Qt::PlainText);
    setToolTip(text);
    // The width hint is ignored, so the length of the text cannot push the surrounding layout
    // wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumHeight(fontMetrics().lineSpacing());
    setMaximumHeight(fontMetrics().lineSpacing() * m_maxLines + 2);
    elide();
}

void ElidedLinesLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLinesLabel::elide()
{
    // Widths under 40 are treated as 40. Setting only a changed text spares a needless relayout on
    // each resize.
    const QString shown = elideToLines(m_full, font(), std::max(40, width()), m_maxLines);
    if (shown != text())
        setText(shown);
}

} // namespace orbek
