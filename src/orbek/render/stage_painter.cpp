/*
 * Draws the stage display by walking the blocks of a state, turning each block's fractions into a
 * rectangle and painting the panel that its type calls for. Panels share helpers that measure text
 * at its nominal size and then scale the painter, while slide text is searched for a size at which
 * its wrapped lines fit. That search and the finished text pictures are costly, so paint and
 * prepareNext both go through two caches in the painter object, one of sizes and one of pictures.
 * The caches have no lock, so one object must serve one call at a time. Calling prepareNext before
 * a slide change fills them with what the following paint will ask for.
 */
#include "orbek/render/stage_painter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace orbek {

namespace {

// Fonts beyond this are never needed on a real display, and much larger ones upset the rasteriser.
constexpr double kMaxFontPixels = 4096.0;
// Blocks are clamped to this much around the display before drawing, so absurd fractions in a
// stored layout can't overflow the rasteriser's fixed-point coordinates.
constexpr double kDrawSlack = 100000.0;
constexpr double kRadius = 8.0;
constexpr double kSlideLineHeight = 1.3;
constexpr int kSlideMaxLines = 100;
// The size search stops once it reaches this or less. It is no lower limit for the text: a smaller
// start size is used as it is, and steps of 2 can end just below it, as in 15 to 13.
constexpr double kSlideMinFitSize = 14.0;
constexpr int kAccentStripAlpha = 38; // 15 %
// Beyond this many slide text pictures, the one unused for longest is dropped.
constexpr size_t kTextLayersKept = 8;

QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

QColor withAlpha(quint32 value, int alpha)
{
    QColor c = argb(value);
    c.setAlpha(alpha);
    return c;
}

// Mixes the four channels separately, alpha included. From 0 to 255 at t = 0.5 a channel gets
// 127.5, rounded to 128. t must lie in 0 to 1, or a channel can leave the range QColor accepts;
// the caller clamps it.
QColor lerp(quint32 from, quint32 to, double t)
{
    const QColor a = argb(from);
    const QColor b = argb(to);
    auto mix = [t](int x, int y) { return qRound(x + (y - x) * t); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()), mix(a.alpha(), b.alpha()));
}

// Callers ask this before makeFont, which would raise a vanishing size to 1 px and draw specks. It
// also turns away NaN and infinity, which must not reach the rounding there.
bool drawableSize(double px)
{
    return std::isfinite(px) && px >= 0.5;
}

QString uiFamily()
{
    return QGuiApplication::font().family();
}

QFont makeFont(const QString& family, double px, int weight, double letterSpacing = 0.0)
{
    QFont f(family);
    // The upper limit is applied before rounding, so a huge value can't overflow the int. The
    // lower limit matters because Qt rejects pixel sizes of 0 and less.
    f.setPixelSize(std::clamp(qRound(std::min(px, kMaxFontPixels)), 1, static_cast<int>(kMaxFontPixels)));
    f.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    if (letterSpacing != 0.0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

// Lines broken only where the text has line breaks.
struct TextRun
{
    QStringList lines;
    QFont font;
    double width = 0.0;
    double lineHeight = 0.0;
    double ascent = 0.0;

    double height() const { return lineHeight * lines.size(); }
};

// Empty text still gives one empty line, so the run then has a height but no width, and
// drawScaledDownValue gives up on it. The width is that of the widest line, which drawRun centres
// the others against.
TextRun measureRun(const QString& text, const QFont& font)
{
    TextRun run;
    run.font = font;
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    run.lines = normalized.split(QLatin1Char('\n'));
    const QFontMetricsF fm(font);
    run.lineHeight = fm.height();
    run.ascent = fm.ascent();
    for (const QString& line : run.lines)
        run.width = std::max(run.width, fm.horizontalAdvance(line));
    return run;
}

// Draws run with its top-left at origin, lines aligned left or centred within the run's width.
void drawRun(QPainter& p, const TextRun& run, const QPointF& origin, const QColor& color, bool centreLines)
{
    p.setFont(run.font);
    p.setPen(color);
    const QFontMetricsF fm(run.font);
    for (int i = 0; i < run.lines.size(); ++i) {
        const QString& line = run.lines.at(i);
        const double dx = centreLines ? (run.width - fm.horizontalAdvance(line)) / 2.0 : 0.0;
        // drawText takes the baseline, not the top of the line, hence the added ascent.
        p.drawText(QPointF(origin.x() + dx, origin.y() + i * run.lineHeight + run.ascent), line);
    }
}

// One-line value: centred in area and shrunk (never grown) until it fits.
void drawScaledDownValue(QPainter& p, const QRectF& area, const QString& text, const QFont& font, const QColor& color)
{
    if (area.width() <= 0 || area.height() <= 0)
        return;
    const TextRun run = measureRun(text, font);
    if (run.width <= 0 || run.height() <= 0)
        return;
    // The tighter direction decides. A run of 400 x 75 in an area of 200 x 150 gives min(1, 0.5,
    // 2) = 0.5 and is drawn at 200 x 37.5.
    const double scale = std::min({1.0, area.width() / run.width, area.height() / run.height()});
    p.save();
    // With the origin at the centre of the area, the scale shrinks the run towards that point, and
    // the run is then placed by half its unscaled size.
    p.translate(area.center());
    p.scale(scale, scale);
    drawRun(p, run, QPointF(-run.width / 2.0, -run.height() / 2.0), color, true);
    p.restore();
}

// Slide text: centred lines wrapped at width, line boxes of 1.3 x size, at most 100 lines.
struct WrappedText
{
    // One layout per paragraph, held by pointer because a QTextLayout can't be copied or moved.
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    int lines = 0;
    double height = 0.0;
};

// Adds to out, whose line count also sets where the next line goes, so it has to start out empty.
// The line boxes follow the exact size, while the font is rounded to whole pixels by makeFont.
void layoutWrapped(WrappedText& out, const QString& text, const QFont& font, double width, double size)
{
    const double lineBox = kSlideLineHeight * size;
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QStringList paragraphs = normalized.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        if (out.lines >= kSlideMaxLines)
            break;
        auto layout = std::make_unique<QTextLayout>(paragraph, font);
        layout->setTextOption(option);
        layout->beginLayout();
        // The limit counts lines over all paragraphs, so it can also end a long paragraph midway.
        // An empty paragraph still yields one line, which is how blank lines keep their height.
        while (out.lines < kSlideMaxLines) {
            QTextLine line = layout->createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(std::max(0.0, width));
            const double glyphHeight = line.ascent() + line.descent();
            // Positions count from the top of the whole text, not of the paragraph, so the callers
            // draw every layout at the same origin. At size 100 the boxes are 130 high; a second
            // line with glyphs 117 high starts at 130 + 6.5 = 136.5.
            line.setPosition(QPointF(0.0, out.lines * lineBox + (lineBox - glyphHeight) / 2.0));
            ++out.lines;
        }
        layout->endLayout();
        out.layouts.push_back(std::move(layout));
    }
    out.height = out.lines * lineBox;
}

// The heading strip of a slide panel: caption and title row with 6 px above and below.
QRectF slideStrip(const QRectF& r, const QString& title)
{
    // paintSlidePanel works out the same fonts and row height for the strip it fills. Change both
    // together, or the text area no longer begins where the visible strip ends.
    const QFontMetricsF captionMetrics(makeFont(uiFamily(), 10, 700, 1.5));
    const QFontMetricsF titleMetrics(makeFont(uiFamily(), 9, 400));
    const double rowHeight = std::max({6.0, captionMetrics.height(), title.isEmpty() ? 0.0 : titleMetrics.height()});
    return QRectF(r.left(), r.top(), r.width(), 6 + rowHeight + 6);
}

// Where a slide panel's text goes: below the strip, 12 px in from every side.
QRectF slideTextArea(const QRectF& r, const QString& title)
{
    // A panel of 300 x 200 with a strip 26 high leaves 276 x 150 for text. Small panels give a
    // zero or negative size, which callers must check before they lay out text.
    const QRectF strip = slideStrip(r, title);
    return QRectF(r.left() + 12, strip.bottom() + 12, r.width() - 24, r.bottom() - 12 - (strip.bottom() + 12));
}

QPainterPath roundedPath(const QRectF& r, double radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// A strip whose top corners are rounded and bottom corners square.
QPainterPath topRoundedPath(const QRectF& r, double radius)
{
    // The radius is cut to half the width and to the full height, so the two corner arcs can't
    // cross or reach below the strip.
    const double rad = std::min({radius, r.width() / 2.0, r.height()});
    QPainterPath path;
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + rad);
    // Qt counts angles anticlockwise from the right, so starting at 180 and sweeping by -90 runs
    // from the left edge up to the top edge.
    path.arcTo(QRectF(r.left(), r.top(), 2 * rad, 2 * rad), 180.0, -90.0);
    path.lineTo(r.right() - rad, r.top());
    path.arcTo(QRectF(r.right() - 2 * rad, r.top(), 2 * rad, 2 * rad), 90.0, -90.0);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    return path;
}

// Fills the panel, strokes its border inside the rectangle and clips what follows to it.
void drawPanelFrame(QPainter& p, const QRectF& r, const QColor& fill, const QColor& border, double borderWidth)
{
    // Leaves its pen, brush and clip set on the painter. paint saves and restores around each
    // block, which keeps one panel's clip from cutting off the next.
    p.fillPath(roundedPath(r, kRadius), fill);
    QPen pen(border, borderWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so the path moves in by half the border width and its
    // radius shrinks as much. A border of 1 is drawn at an inset of 0.5 with radius 7.5, and its
    // outer edge meets the fill.
    const double half = borderWidth / 2.0;
    p.drawRoundedRect(r.adjusted(half, half, -half, -half), kRadius - half, kRadius - half);
    p.setClipPath(roundedPath(r, kRadius), Qt::IntersectClip);
}

// The caption row of the clock, timer and counter panels, 8 px below the top and centred; an
// optional dot follows the caption after an 8 px gap. Returns the row's bottom.
double drawCaptionRow(QPainter& p, const QRectF& r, const QString& caption, std::optional<QColor> dot = std::nullopt)
{
    const QFont font = makeFont(uiFamily(), 11, 600, 2);
    const QFontMetricsF fm(font);
    const double textWidth = fm.horizontalAdvance(caption);
    // The dot's gap and diameter count towards the row, so caption and dot are centred as a pair:
    // a caption 60 wide with a dot makes a row of 74 and starts 37 left of the centre.
    const double rowWidth = textWidth + (dot ? 8.0 + 6.0 : 0.0);
    const double top = r.top() + 8.0;
    const double rowHeight = fm.height();
    double x = r.center().x() - rowWidth / 2.0;
    p.setFont(font);
    p.setPen(argb(StagePainter::kCaption));
    p.drawText(QPointF(x, top + fm.ascent()), caption);
    if (dot) {
        x += textWidth + 8.0;
        p.setPen(Qt::NoPen);
        p.setBrush(*dot);
        p.drawEllipse(QRectF(x, top + rowHeight / 2.0 - 3.0, 6.0, 6.0));
        p.setBrush(Qt::NoBrush);
    }
    return top + rowHeight;
}

// Below the caption row, filling the rest of the panel with an 8 px inset.
QRectF valueArea(const QRectF& r, double captionBottom)
{
    // In a low panel the height comes out negative; drawScaledDownValue then draws nothing.
    const double top = captionBottom + 8.0;
    return QRectF(r.left() + 8.0, top, r.width() - 16.0, r.bottom() - 8.0 - top);
}

QString fitKey(const QString& text, const QSizeF& area, double startSize, int weight)
{
    // Everything the fitted size depends on has to be in the key. The area is rounded to 2
    // decimals, so tiny differences in layout share an entry, while 17 digits keep different start
    // sizes apart.
    return QStringLiteral("%1|%2|%3|%4|%5|")
               .arg(area.width(), 0, 'f', 2)
               .arg(area.height(), 0, 'f', 2)
               .arg(startSize, 0, 'g', 17)
               .arg(weight)
               .arg(uiFamily()) +
           text;
}

} // namespace

QRectF StagePainter::contentArea(const QSizeF& size)
{
    return QRectF(kMargin, kMargin, size.width() - 2 * kMargin, size.height() - 2 * kMargin);
}

// The fractions refer to the area inside the margins, not to the whole display: x = 0.5 and w =
// 0.25 in a content area 1000 wide start 500 after the margin and span 250. Nothing is clamped
// here, so callers have to check the result for non-finite and empty sizes.
QRectF StagePainter::blockRect(const StageBlock& block, const QSizeF& size)
{
    const QRectF area = contentArea(size);
    return QRectF(area.left() + block.x * area.width(), area.top() + block.y * area.height(), block.w * area.width(),
                  block.h * area.height());
}

QString StagePainter::formatTime(const QTime& time, bool use24Hour, bool twoDigitHour)
{
    // An invalid time reads as midnight, since its hour and minute would otherwise be -1.
    const QTime t = time.isValid() ? time : QTime(0, 0);
    const QString minutesSeconds =
        QStringLiteral("%1:%2").arg(t.minute(), 2, 10, QLatin1Char('0')).arg(t.second(), 2, 10, QLatin1Char('0'));
    if (use24Hour)
        return QStringLiteral("%1:%2").arg(t.hour(), 2, 10, QLatin1Char('0')).arg(minutesSeconds);
    // The remainder maps 13 to 1, but both midnight and noon to 0, which must read 12. So 00:05:09
    // becomes 12:05:09 AM, and 13:05:09 becomes 1:05:09 PM, or 01:05:09 PM with two digits.
    int hour = t.hour() % 12;
    if (hour == 0)
        hour = 12;
    const QString hourText =
        twoDigitHour ? QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0')) : QString::number(hour);
    return QStringLiteral("%1:%2 %3").arg(hourText, minutesSeconds, t.hour() < 12 ? "AM" : "PM");
}

QString StagePainter::formatTimer(qint64 seconds)
{
    // The count-down never goes below zero; a negative value from elsewhere reads as its end.
    const qint64 s = std::max<qint64>(0, seconds);
    // Minutes are not carried into hours and two digits are only the minimum width: 3725 s reads
    // 62:05 and 6000 s reads 100:00.
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString StagePainter::timerText(qint64 total, qint64 remaining, bool running)
{
    // Dashes stand for a timer that has no length and isn't running. A stopped timer with a length
    // still shows what remains of it.
    return (total > 0 || running) ? formatTimer(remaining) : QStringLiteral("--:--");
}

QString StagePainter::slideCounterText(qint64 slideIndex, qint64 totalSlides)
{
    if (totalSlides < 1)
        return QStringLiteral("- / -");
    // The index counts from 0 and is shown from 1, so index 2 of 5 reads 3 / 5. The largest index
    // stays as it is, because adding 1 would overflow.
    const qint64 number = slideIndex < std::numeric_limits<qint64>::max() ? slideIndex + 1 : slideIndex;
    return QStringLiteral("%1 / %2").arg(number).arg(totalSlides);
}

// The limits are tested from the lowest up, so each test can rely on the ones before it: 0 is
// expired, 10 critical, 11 and 30 warning, 31 normal. A stopped timer is normal whatever remains.
StageTimerState StagePainter::timerState(bool running, qint64 remaining)
{
    if (!running)
        return StageTimerState::normal;
    if (remaining <= 0)
        return StageTimerState::expired;
    if (remaining <= 10)
        return StageTimerState::critical;
    if (remaining <= 30)
        return StageTimerState::warning;
    return StageTimerState::normal;
}

StagePainter::TimerColors StagePainter::timerColors(StageTimerState state)
{
    switch (state) {
    case StageTimerState::expired:
        return {0xFFFF1744, 0xFF1A0000, 0xFF8B0000};
    case StageTimerState::critical:
        return {0xFFFF5722, 0xFF1A0A00, 0xFF8B4000};
    case StageTimerState::warning:
        return {0xFFFFAB00, kPanel, kPanelBorder};
    case StageTimerState::normal:
        // Leaves the switch for the shared return below, so a value outside the enum gets the
        // normal colours too.
        break;
    }
    return {0xFFFFFFFF, kPanel, kPanelBorder};
}

// The comparison is exact and case-sensitive. Any other string, a number such as 700 included,
// gives the regular weight.
int StagePainter::resolveFontWeight(const QString& fontWeight)
{
    if (fontWeight == QLatin1String("bolder"))
        return 900;
    if (fontWeight == QLatin1String("bold"))
        return 700;
    return 400;
}

// Lays out the whole text just to count its lines, which makes each step of the size search
// expensive.
double StagePainter::slideTextHeight(const QString& text, double width, double size, int weight)
{
    WrappedText wrapped;
    layoutWrapped(wrapped, text, makeFont(uiFamily(), size, weight), width, size);
    return wrapped.height;
}

// Tries startSize, startSize - 2 and so on, and returns the first size whose wrapped text takes at
// most 95 % of the height when wrapped at 90 % of the width. The painting code must wrap at the
// same 90 %, or the lines break differently from those measured.
double StagePainter::fitSlideTextSize(const QString& text, const QSizeF& area, double startSize, int weight)
{
    // Positive infinity becomes a large size to shrink from. NaN and negative infinity become 0,
    // which drawableSize later turns away.
    if (!std::isfinite(startSize))
        startSize = startSize > 0 ? kMaxFontPixels : 0.0;
    double size = std::min(startSize, kMaxFontPixels * 100);
    if (size <= kSlideMinFitSize)
        return size;
    const double maxHeight = 0.95 * area.height();
    const double width = 0.9 * area.width();
    // Every size whose single line box is already taller than the area fails; skip those steps
    // without laying anything out. The sizes visited stay those of the plain 2-step walk.
    const double tallestFitting = maxHeight / kSlideLineHeight;
    // With a maxHeight of 130 one line fits up to size 100, so from 200 the search jumps 50 steps
    // straight to 100. The small tolerance keeps rounding errors from skipping a size that fits
    // exactly.
    if (size > tallestFitting + 1e-9) {
        const double steps = std::ceil((size - tallestFitting - 1e-9) / 2.0);
        // Caps the jump at the first size of 14 or less, which is where the plain walk would have
        // ended as well.
        const double stepsTo14 = std::ceil((size - kSlideMinFitSize) / 2.0);
        size -= 2.0 * std::min(steps, stepsTo14);
    }
    while (size > kSlideMinFitSize) {
        if (slideTextHeight(text, width, size, weight) > maxHeight)
            size -= 2.0;
        else
            break;
    }
    // If the walk ran down to the minimum, this size may still be too tall; the panel's clip then
    // cuts the text.
    return size;
}

double StagePainter::cachedFitSize(const QString& text, const QSizeF& area, double startSize, int weight)
{
    const QString key = fitKey(text, area, startSize, weight);
    if (const auto it = m_fitCache.constFind(key); it != m_fitCache.constEnd())
        return it.value();
    const double size = fitSlideTextSize(text, area, startSize, weight);
    // Full means starting over: all entries go at once, and sizes still in use are searched again
    // when next asked for. This bounds the memory without tracking which entry is old.
    if (m_fitCache.size() >= 64)
        m_fitCache.clear();
    m_fitCache.insert(key, size);
    return size;
}

void StagePainter::drawIcon(QPainter& painter, StageIcon icon, const QRectF& rect, const QColor& color)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    QPainter& p = painter;
    p.save();
    p.translate(rect.topLeft());
    p.scale(rect.width() / 24.0, rect.height() / 24.0);
    QPen pen(color, 2.0);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    auto polyline = [&p](std::initializer_list<QPointF> points) {
        p.drawPolyline(std::data(points), static_cast<int>(points.size()));
    };
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(3, 4, 18, 13), 2.5, 2.5);
    bubble.moveTo(7, 16.5);
    bubble.lineTo(7, 21);
    bubble.lineTo(12, 16.5);
    bubble.closeSubpath();
    // The tail overlaps the bubble's body by half a unit. The default odd-even rule would leave
    // that overlap as a hole.
    bubble.setFillRule(Qt::WindingFill);
    switch (icon) {
    case StageIcon::enterFullscreen:
        polyline({{4, 10}, {4, 4}, {10, 4}});
        polyline({{14, 4}, {20, 4}, {20, 10}});
        polyline({{20, 14}, {20, 20}, {14, 20}});
        polyline({{10, 20}, {4, 20}, {4, 14}});
        break;
    case StageIcon::exitFullscreen:
        polyline({{4, 9}, {9, 9}, {9, 4}});
        polyline({{15, 4}, {15, 9}, {20, 9}});
        polyline({{20, 15}, {15, 15}, {15, 20}});
        polyline({{9, 20}, {9, 15}, {4, 15}});
        break;
    case StageIcon::messageFilled:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(bubble);
        break;
    case StageIcon::messageOutline:
        // Merges body and tail into one outline; without it the stroke would show the edges where
        // they overlap.
        p.drawPath(bubble.simplified());
        break;
    case StageIcon::screenOff:
        p.drawRoundedRect(QRectF(3, 4, 18, 12), 1.5, 1.5);
        polyline({{12, 16}, {12, 20}});
        polyline({{8, 20}, {16, 20}});
        polyline({{2, 2}, {22, 22}});
        break;
    case StageIcon::skipNext:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(QPolygonF({QPointF(6, 6), QPointF(15, 12), QPointF(6, 18)}));
        p.drawRect(QRectF(16, 6, 2.5, 12));
        break;
    case StageIcon::list:
        for (const double y : {7.0, 12.0, 17.0}) {
            polyline({{9, y}, {20, y}});
            // The next round of the loop needs the line pen again, so the pen and brush for the
            // dot are undone here.
            p.save();
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QPointF(5, y), 1.5, 1.5);
            p.restore();
        }
        break;
    }
    p.restore();
}

void StagePainter::paint(QPainter& p, const QSizeF& size, const StageViewState& state, const QRectF& dirty)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF whole(QPointF(0, 0), size);
    // An empty dirty rectangle means everything. Otherwise it limits the background fill and
    // selects blocks, but it isn't set as a clip: a block that touches it is drawn whole.
    const QRectF visible = dirty.isEmpty() ? whole : whole.intersected(dirty);
    p.fillRect(visible, argb(kBackground));
    const QRectF bound = whole.adjusted(-kDrawSlack, -kDrawSlack, kDrawSlack, kDrawSlack);
    for (const StageBlock& block : state.blocks) {
        // paintBlock dereferences knownType() without asking, so blocks of unknown type have to be
        // dropped here.
        if (!block.enabled || !block.knownType())
            continue;
        QRectF rect = blockRect(block, size);
        if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width()) ||
            !std::isfinite(rect.height()) || rect.width() <= 0 || rect.height() <= 0 || !rect.intersects(visible))
            continue;
        rect = rect.intersected(bound);
        // Needed for each block, because paintBlock leaves behind the panel's clip and, for a
        // stage message, a moved and scaled painter.
        p.save();
        paintBlock(p, block, rect, state);
        p.restore();
    }
    p.restore();
}

QImage StagePainter::render(const StageViewState& state, const QSize& size)
{
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(argb(kBackground));
    QPainter p(&image);
    paint(p, QSizeF(size), state);
    return image;
}

void StagePainter::paintBlock(QPainter& p, const StageBlock& block, const QRectF& r, const StageViewState& state)
{
    const double scale = block.fontSize;
    const int weight = resolveFontWeight(block.fontWeight);
    switch (*block.knownType()) {
    case StageBlockType::clock: {
        drawPanelFrame(p, r, argb(kPanel), argb(kPanelBorder), 1.0);
        const double bottom = drawCaptionRow(p, r, QStringLiteral("CLOCK"));
        if (drawableSize(64 * scale))
            drawScaledDownValue(p, valueArea(r, bottom), formatTime(state.now, state.use24Hour),
                                makeFont(kValueFamily, 64 * scale, weight, 4), Qt::white);
        break;
    }
    case StageBlockType::timer: {
        const TimerColors colors = timerColors(timerState(state.timerRunning, state.timerRemaining));
        drawPanelFrame(p, r, argb(colors.background), argb(colors.border), 1.0);
        // The dot shows only while the timer runs, in the same colour as the digits.
        const double bottom = drawCaptionRow(p, r, QStringLiteral("TIMER"),
                                             state.timerRunning ? std::optional(argb(colors.text)) : std::nullopt);
        if (drawableSize(64 * scale))
            drawScaledDownValue(p, valueArea(r, bottom),
                                timerText(state.timerTotal, state.timerRemaining, state.timerRunning),
                                makeFont(kValueFamily, 64 * scale, weight, 4), argb(colors.text));
        break;
    }
    case StageBlockType::currentSlide:
        paintSlidePanel(p, r, block, kCurrentAccent, QStringLiteral("CURRENT"), state.currentSlideText(),
                        state.currentTitle, true);
        break;
    case StageBlockType::nextSlide:
        paintSlidePanel(p, r, block, kNextAccent, QStringLiteral("NEXT"), state.nextContent, state.nextTitle, false);
        break;
    case StageBlockType::stageMessage: {
        const bool hasMessage = state.hasMessage();
        // messageFrame, when set, places the panel between its empty look at 0 and its message
        // look at 1. Without it the panel takes the end that matches whether there is a message.
        // At t = 0.5 the border is 1.5 px wide.
        const double t = std::clamp(state.messageFrame.value_or(hasMessage ? 1.0 : 0.0), 0.0, 1.0);
        drawPanelFrame(p, r, lerp(kPanel, kMessagePanel, t), lerp(kPanelBorder, kMessageBorder, t), 1.0 + t);
        const QRectF inner = r.adjusted(12, 6, -12, -6);
        const double px = hasMessage ? 48 * scale : 12 * scale;
        const QString text = hasMessage ? state.stageMessage : QStringLiteral("No stage message");
        // A size too small to draw gives a run without lines; the icon is then drawn alone.
        const TextRun run =
            drawableSize(px) ? measureRun(text, makeFont(uiFamily(), px, hasMessage ? weight : 400)) : TextRun{};
        const double iconSize = 18.0;
        const double rowWidth = iconSize + 10.0 + run.width;
        const double rowHeight = std::max(iconSize, run.height());
        // Unlike the one-line values, this row also grows: a row of 290 x 58 in 600 x 87 is scaled
        // by min(2.07, 1.5) = 1.5. The font size therefore mostly decides how large the text is
        // next to the 18 px icon. The icon keeps both divisors above zero.
        const double fit = std::min(inner.width() / rowWidth, inner.height() / rowHeight);
        // Written as a negated test so that NaN fails it too. A panel smaller than its insets
        // gives a negative value and ends here with just its frame.
        if (!(fit > 0) || !std::isfinite(fit))
            break;
        p.translate(inner.left(), inner.center().y() - rowHeight * fit / 2.0);
        p.scale(fit, fit);
        drawIcon(p, hasMessage ? StageIcon::messageFilled : StageIcon::messageOutline,
                 QRectF(0, (rowHeight - iconSize) / 2.0, iconSize, iconSize),
                 argb(hasMessage ? kMessageBorder : kPlaceholder));
        if (!run.lines.isEmpty())
            drawRun(p, run, QPointF(iconSize + 10.0, (rowHeight - run.height()) / 2.0),
                    argb(hasMessage ? kMessageText : kPlaceholder), false);
        break;
    }
    case StageBlockType::slideCounter: {
        drawPanelFrame(p, r, argb(kPanel), argb(kPanelBorder), 1.0);
        const double bottom = drawCaptionRow(p, r, QStringLiteral("SLIDE"));
        // The counter has a fixed light weight; the block's own font weight isn't used.
        if (drawableSize(48 * scale))
            drawScaledDownValue(p, valueArea(r, bottom), slideCounterText(state.slideIndex, state.totalSlides),
                                makeFont(kValueFamily, 48 * scale, 300, 2), Qt::white);
        break;
    }
    case StageBlockType::serviceOrder: {
        drawPanelFrame(p, r, argb(kPanel), argb(kPanelBorder), 1.0);
        const QFont font = makeFont(uiFamily(), 11, 700, 2);
        const QFontMetricsF fm(font);
        const double rowHeight = std::max(14.0, fm.height());
        // The strip lies inside the 1 px border, so its corner radius is 7 where the panel's is 8.
        const QRectF strip(r.left() + 1, r.top() + 1, r.width() - 2, 8 + rowHeight + 8);
        p.fillPath(topRoundedPath(strip, 7.0), withAlpha(kServiceOrderAccent, kAccentStripAlpha));
        const double cy = strip.center().y();
        drawIcon(p, StageIcon::list, QRectF(strip.left() + 12, cy - 7, 14, 14), argb(kServiceOrderAccent));
        p.setFont(font);
        p.setPen(argb(kServiceOrderAccent));
        p.drawText(QPointF(strip.left() + 12 + 14 + 8, cy - fm.height() / 2.0 + fm.ascent()),
                   QStringLiteral("SERVICE ORDER"));
        const QRectF body(r.left(), strip.bottom(), r.width(), r.bottom() - strip.bottom());
        if (drawableSize(11 * scale))
            drawScaledDownValue(p, body.adjusted(12, 12, -12, -12), QStringLiteral("No service items"),
                                makeFont(uiFamily(), 11 * scale, 400), argb(0xFF444444));
        break;
    }
    }
}

void StagePainter::paintSlidePanel(QPainter& p, const QRectF& r, const StageBlock& block, quint32 accent,
                                   const QString& caption, const QString& text, const QString& title, bool current)
{
    drawPanelFrame(p, r, argb(kPanel), argb(kPanelBorder), 1.0);
    const bool hasText = !text.isEmpty();

    const QFont captionFont = makeFont(uiFamily(), 10, 700, 1.5);
    const QFont titleFont = makeFont(uiFamily(), 9, 400);
    const QFontMetricsF captionMetrics(captionFont);
    const QFontMetricsF titleMetrics(titleFont);
    const double rowHeight = std::max({6.0, captionMetrics.height(), title.isEmpty() ? 0.0 : titleMetrics.height()});
    const QRectF strip(r.left(), r.top(), r.width(), 6 + rowHeight + 6);
    // The strip has square corners; the clip set by drawPanelFrame rounds them off.
    p.fillRect(strip, withAlpha(accent, kAccentStripAlpha));

    const double cy = strip.center().y();
    double x = r.left() + 10;
    p.setPen(Qt::NoPen);
    p.setBrush(hasText ? argb(accent) : argb(0xFF555555));
    p.drawEllipse(QRectF(x, cy - 3, 6, 6));
    p.setBrush(Qt::NoBrush);
    x += 6 + 6;
    p.setFont(captionFont);
    p.setPen(argb(accent));
    p.drawText(QPointF(x, cy - captionMetrics.height() / 2.0 + captionMetrics.ascent()), caption);
    x += captionMetrics.horizontalAdvance(caption);
    if (!title.isEmpty()) {
        x += 8;
        // The title gets what the dot and caption leave over, less 10 px at the right, and is
        // elided to that. With nothing left it is omitted, although the strip's height still
        // allows for it.
        const double available = r.right() - 10 - x;
        if (available > 0) {
            p.setFont(titleFont);
            p.setPen(argb(0xFF999999));
            p.drawText(QPointF(x, cy - titleMetrics.height() / 2.0 + titleMetrics.ascent()),
                       titleMetrics.elidedText(title, Qt::ElideRight, available));
        }
    }

    const QRectF area = slideTextArea(r, title);
    if (!hasText) {
        const QFont font = makeFont(uiFamily(), 11, 400);
        const QFontMetricsF fm(font);
        const QString label = current ? QStringLiteral("No slide active") : QStringLiteral("No next slide");
        // Icon, gap and label are centred as one column; the label starts 42 below its top.
        const double columnHeight = 36 + 6 + fm.height();
        const double top = area.center().y() - columnHeight / 2.0;
        drawIcon(p, current ? StageIcon::screenOff : StageIcon::skipNext, QRectF(area.center().x() - 18, top, 36, 36),
                 argb(0xFF333333));
        p.setFont(font);
        p.setPen(argb(0xFF444444));
        p.drawText(QPointF(area.center().x() - fm.horizontalAdvance(label) / 2.0, top + 42 + fm.ascent()), label);
        return;
    }
    if (area.width() <= 0 || area.height() <= 0)
        return;
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Under a pure translation the text maps to device pixels at a fixed size, so a stored picture
    // can be reused. A scaled or rotated painter would resample it, so there the text is laid out
    // and drawn directly further down.
    if (p.transform().type() <= QTransform::TxTranslate) {
        QPoint at;
        const QImage& layer = slideTextLayer(text, area, block, p.transform(), dpr, at);
        if (!layer.isNull()) {
            p.save();
            // The picture's position is already in device pixels with the translation included, so
            // the transform must not apply again. The pixel ratio still does, hence the division
            // by it. The panel's clip stays in force.
            p.resetTransform();
            p.drawImage(QPointF(at) / dpr, layer);
            p.restore();
        }
        return;
    }
    const int weight = resolveFontWeight(block.fontWeight);
    const double size = cachedFitSize(text, area.size(), 200 * block.fontSize, weight);
    if (!drawableSize(size))
        return;
    WrappedText wrapped;
    const double width = 0.9 * area.width();
    layoutWrapped(wrapped, text, makeFont(uiFamily(), size, weight), width, size);
    p.setPen(Qt::white);
    const QPointF origin(area.center().x() - width / 2.0, area.center().y() - wrapped.height / 2.0);
    for (const auto& layout : wrapped.layouts)
        layout->draw(&p, origin);
}

// Finds or makes the picture of a wrapped text and sets deviceTopLeft to where it belongs. The
// returned reference points into m_textLayers, whose entries move on the next call, so use it
// before calling again. A null image means there is nothing to draw.
const QImage& StagePainter::slideTextLayer(const QString& text, const QRectF& area, const StageBlock& block,
                                           const QTransform& transform, qreal devicePixelRatio, QPoint& deviceTopLeft)
{
    static const QImage none;
    const int weight = resolveFontWeight(block.fontWeight);
    const double size = cachedFitSize(text, area.size(), 200 * block.fontSize, weight);
    if (!drawableSize(size) || !(devicePixelRatio > 0))
        return none;
    const double width = 0.9 * area.width();
    // The text is filled in last, so a marker such as %1 inside it can't be taken for one of the
    // other values.
    const QString key =
        QStringLiteral("%1|%2|%3|%4|%5").arg(size).arg(weight).arg(width).arg(devicePixelRatio).arg(text);
    auto found = std::find_if(m_textLayers.begin(), m_textLayers.end(), [&](const TextLayer& l) { return l.key == key; });
    if (found != m_textLayers.end()) {
        // The list runs from the longest unused to the latest. A hit moves to the end: using A in
        // A, B, C gives B, C, A.
        std::rotate(found, found + 1, m_textLayers.end());
        found = m_textLayers.end() - 1;
    } else {
        if (m_textLayers.size() >= kTextLayersKept)
            m_textLayers.erase(m_textLayers.begin());
        TextLayer layer;
        layer.key = key;
        // The height is kept with the entry, so a later call can place the text without laying it
        // out again.
        layer.height = slideTextHeight(text, width, size, weight);
        m_textLayers.push_back(std::move(layer));
        found = m_textLayers.end() - 1;
    }
    TextLayer& layer = *found;

    const QPointF origin =
        transform.map(QPointF(area.center().x() - width / 2.0, area.center().y() - layer.height / 2.0));
    const QPointF device = origin * devicePixelRatio;
    // Room for glyphs reaching past their line boxes (italics, tall accents).
    const int pad = int(std::ceil(size * 0.5 * devicePixelRatio)) + 2;
    // Rounds down rather than towards zero, so positions left of or above the display behave
    // alike. With x = 100.3 and a pad of 7 the picture starts at 93, and the text lies 7.3 inside
    // it.
    deviceTopLeft = QPoint(int(std::floor(device.x())) - pad, int(std::floor(device.y())) - pad);
    // The text keeps its place within its pixel (to 1/8 pixel), so the picture matches drawing it directly.
    const QPointF inside = device - QPointF(deviceTopLeft);
    const QPoint subpixel(int(std::lround(inside.x() * 8)), int(std::lround(inside.y() * 8)));
    // Moving the text by whole pixels changes only deviceTopLeft, so the picture is reused.
    // Another fraction of a pixel needs a new one, which replaces the old in the same entry.
    if (!layer.image.isNull() && layer.subpixel == subpixel)
        return layer.image;

    // The pad goes on both sides; the 2 extra pixels take up the fraction by which the text is
    // shifted inside the picture.
    const QSize pixels(int(std::ceil(width * devicePixelRatio)) + 2 * pad + 2,
                       int(std::ceil(layer.height * devicePixelRatio)) + 2 * pad + 2);
    if (pixels.width() > 16384 || pixels.height() > 16384)
        return none;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Has to be set before the painter opens on the image, since the text is then drawn in logical
    // units and its offset is divided by the ratio.
    image.setDevicePixelRatio(devicePixelRatio);
    {
        // The inner scope ends the painter before the image is moved into the cache.
        WrappedText wrapped;
        layoutWrapped(wrapped, text, makeFont(uiFamily(), size, weight), width, size);
        QPainter lp(&image);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.setRenderHint(QPainter::TextAntialiasing);
        lp.setPen(Qt::white);
        for (const auto& lines : wrapped.layouts)
            lines->draw(&lp, inside / devicePixelRatio);
    }
    layer.image = std::move(image);
    layer.subpixel = subpixel;
    return layer.image;
}

// Runs the same size search and text drawing that paint will need after the next slide change, and
// keeps only what lands in the caches. The display size and pixel ratio must be those of the later
// paint, or the entries won't match.
void StagePainter::prepareNext(const QSizeF& size, const StageViewState& state, qreal devicePixelRatio)
{
    const QRectF visible(QPointF(0, 0), size);
    const QRectF bound = visible.adjusted(-kDrawSlack, -kDrawSlack, kDrawSlack, kDrawSlack);
    for (const StageBlock& block : state.blocks) {
        // After the change the current panel shows today's next slide, the next panel the one after it.
        const bool current = block.knownType() == StageBlockType::currentSlide;
        const QString& text = current ? state.nextContent : state.upcomingContent;
        if (!block.enabled || text.isEmpty() || (!current && block.knownType() != StageBlockType::nextSlide))
            continue;
        // Rectangle, checks and clamping follow paint step by step, because a different area would
        // give different cache keys.
        const QRectF rect = blockRect(block, size);
        if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width()) ||
            !std::isfinite(rect.height()) || rect.width() <= 0 || rect.height() <= 0 || !rect.intersects(visible))
            continue;
        // Only whether the title is empty matters here, as that can change the height of the strip
        // and so the text area.
        const QRectF area = slideTextArea(rect.intersected(bound), state.nextTitle);
        if (area.width() <= 0 || area.height() <= 0)
            continue;
        QPoint unused;
        // The picture is made for an unmoved painter. If paint later runs with a translation by
        // part of a pixel, the size and height are still reused and just the picture is drawn
        // anew.
        slideTextLayer(text, area, block, QTransform(), devicePixelRatio, unused);
    }
}

} // namespace orbek
