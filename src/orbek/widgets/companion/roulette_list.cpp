/*
 * Draws a scrollable column of rounded entries and eases them from an earlier look to their
 * present one. setEntries() stores the entries, the looks to start from and the start time; later
 * looks are computed from the clock alone, so no progress is stored between frames. relayout()
 * turns cached text heights and the paddings of the moment into m_tops, m_total and the scroll
 * range, which painting and hit testing then read. A timer repeats layout and repaint while the
 * easing lasts. The layout can also be worked out for the settled state, so a scroll target is
 * known before the movement ends.
 */
#include "orbek/widgets/companion/roulette_list.h"

#include "orbek/render/gaussian_blur.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace orbek {

namespace {

constexpr quint32 kBackground = 0xFF0A0A0A;
constexpr double kHeadingGap = 4;
constexpr double kBadgePadX = 6;
constexpr double kBadgePadY = 1;

QColor mix(const QColor& a, const QColor& b, double t)
{
    // Through premultiplied values, so that a clear colour fades in without a dark fringe.
    const double aa = a.alphaF(), ba = b.alphaF();
    const double alpha = aa + (ba - aa) * t;
    // Two clear colours end here, which also keeps the division below from dividing by zero.
    if (alpha <= 0)
        return QColor(0, 0, 0, 0);
    // Blends the premultiplied channels, then divides by the blended alpha. From clear black to
    // opaque white at t = 0.5 this gives (0 + 1 * 0.5) / 0.5 = 1, a half-opaque white instead of a
    // grey.
    auto channel = [&](double ca, double cb) {
        return std::clamp((ca * aa + (cb * ba - ca * aa) * t) / alpha, 0.0, 1.0);
    };
    return QColor::fromRgbF(float(channel(a.redF(), b.redF())), float(channel(a.greenF(), b.greenF())),
                            float(channel(a.blueF(), b.blueF())), float(alpha));
}

// Shared by headingHeight() and paintEntry(), so the measured row fits what is drawn.
QFont badgeFont()
{
    QFont f;
    f.setPixelSize(10);
    f.setBold(true);
    return f;
}

QFont guitarFont()
{
    QFont f;
    f.setPixelSize(14);
    return f;
}

const QString kGuitar = QStringLiteral("\U0001F3B8 ");

// The height given to one visual line: a 20 px font with a line height of 1.5 takes 30. A font
// sized in points has no pixel size (-1), so its metrics height stands in, cut to whole pixels.
double lineStep(const RouletteLine& line)
{
    const int px = line.font.pixelSize() > 0 ? line.font.pixelSize() : QFontMetricsF(line.font).height();
    return px * line.lineHeight;
}

// Lays out one line of text wrapped at width; calls place(line, top) for each visual line.
template <typename Place>
double layoutWrapped(const RouletteLine& line, double width, bool centred, QTextLayout& layout, Place place)
{
    layout.setText(line.text);
    layout.setFont(line.font);
    QTextOption option(centred ? Qt::AlignHCenter : Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const double step = lineStep(line);
    double y = 0;
    layout.beginLayout();
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
        // The width must be set before height() is read, as setting it fills the line with text.
        // It is at least 1, so a box narrower than its padding still gets a usable width.
        l.setLineWidth(std::max(1.0, width));
        l.setPosition(QPointF(0, y + (step - l.height()) / 2));
        place(l, y);
        y += step;
    }
    layout.endLayout();
    return y;
}

} // namespace

// Takes two progress values because the parts run at their own pace: padding, colours and border
// width follow box, scale and opacity follow fade.
RouletteLook RouletteLook::between(const RouletteLook& a, const RouletteLook& b, double box, double fade)
{
    RouletteLook look;
    look.padding = a.padding + (b.padding - a.padding) * box;
    look.fill = mix(a.fill, b.fill, box);
    look.border = mix(a.border, b.border, box);
    look.borderWidth = a.borderWidth + (b.borderWidth - a.borderWidth) * box;
    look.glow = mix(a.glow, b.glow, box);
    look.scale = a.scale + (b.scale - a.scale) * fade;
    look.opacity = a.opacity + (b.opacity - a.opacity) * fade;
    return look;
}

// The texts in the order they are painted; the guitar comes without the trailing space that
// kGuitar has for drawing.
QStringList RouletteEntry::texts() const
{
    QStringList out;
    if (guitar)
        out << QStringLiteral("\U0001F3B8");
    if (!badge.isEmpty())
        out << badge;
    for (const RouletteLine& line : lines)
        out << line.text;
    return out;
}

RouletteList::RouletteList(Options options, QWidget* parent) : QAbstractScrollArea(parent), m_options(options)
{
    // The default clock; now() reads it until setClock() supplies another.
    m_steady.start();
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Outside roulette mode the bar is always shown, so its appearing can't narrow the viewport
    // and wrap the text anew.
    setVerticalScrollBarPolicy(options.roulette ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::PointingHandCursor);
    verticalScrollBar()->setSingleStep(20);
    m_ticker = new QTimer(this);
    m_ticker->setInterval(16);
    // Lays out and repaints before it checks for the end, so a tick that comes after the end still
    // shows the settled state before the timer stops.
    connect(m_ticker, &QTimer::timeout, this, [this] {
        relayout();
        viewport()->update();
        if (!animating())
            m_ticker->stop();
    });
}

// Set the clock before setEntries(): m_start is not converted, so a running easing would compare
// times of two clocks. An empty function goes back to the steady timer.
void RouletteList::setClock(std::function<qint64()> now)
{
    m_clock = std::move(now);
}

qint64 RouletteList::now() const
{
    return m_clock ? m_clock() : m_steady.elapsed();
}

// The keys of from are indexes into the new entries. An entry without a key starts at its own look
// and so stands still; if none has one, the timer isn't started.
void RouletteList::setEntries(QList<RouletteEntry> entries, const QHash<int, RouletteLook>& from)
{
    m_entries = std::move(entries);
    m_from.clear();
    m_measures = QList<Measure>(m_entries.size());
    bool moving = false;
    for (int i = 0; i < m_entries.size(); ++i) {
        const auto it = from.constFind(i);
        m_from.append(it != from.constEnd() ? *it : m_entries[i].look);
        moving = moving || it != from.constEnd();
    }
    // Must come before relayout(), which reads the looks and the scroll range for the time elapsed
    // since m_start.
    m_start = now();
    relayout();
    viewport()->update();
    if (moving && animating())
        m_ticker->start();
}

// Goes by time alone: it is also true for a while after a setEntries() in which nothing moves.
bool RouletteList::animating() const
{
    return now() - m_start < std::max(kBoxMs, kFadeMs);
}

RouletteLook RouletteList::lookNow(int index) const
{
    const RouletteLook& to = m_entries[index].look;
    const double elapsed = double(now() - m_start);
    if (elapsed >= std::max(kBoxMs, kFadeMs))
        return to;
    static const QEasingCurve curve(QEasingCurve::InOutCubic);
    // Each progress is clamped on its own, so the shorter one rests at 1 while the longer runs on.
    // A quarter of the way through kBoxMs the cubic curve gives 4 * 0.25^3 = 0.0625, halfway 0.5.
    const double box = curve.valueForProgress(std::clamp(elapsed / kBoxMs, 0.0, 1.0));
    const double fade = curve.valueForProgress(std::clamp(elapsed / kFadeMs, 0.0, 1.0));
    return RouletteLook::between(m_from[index], to, box, fade);
}

// A snapshot that can be passed to setEntries() as from, so a change in mid-movement carries on
// from what is on screen. The keys are present indexes; if entries shift, the caller has to map
// them.
QHash<int, RouletteLook> RouletteList::looksNow() const
{
    QHash<int, RouletteLook> looks;
    for (int i = 0; i < m_entries.size(); ++i)
        looks.insert(i, lookNow(i));
    return looks;
}

// Empty room above the first and below the last entry in roulette mode, so that these too can
// scroll towards the middle. In a viewport 600 high the first entry starts at 300 - kFade when
// scrolled fully up.
double RouletteList::endRoom() const
{
    return m_options.roulette ? std::max(0, viewport()->height() / 2 - kFade) : 0;
}

int RouletteList::boxWidth() const
{
    return std::max(1, viewport()->width() - 2 * m_options.inset);
}

// Height of the guitar and badge row including the gap beneath it; 0 means there is no row, and
// paintEntry() relies on that.
double RouletteList::headingHeight(const RouletteEntry& entry) const
{
    if (entry.badge.isEmpty() && !entry.guitar)
        return 0;
    const double badge = QFontMetricsF(badgeFont()).height() + 2 * kBadgePadY;
    const double guitar = entry.guitar ? QFontMetricsF(guitarFont()).height() : 0;
    return std::max(badge, guitar) + kHeadingGap;
}

double RouletteList::linesHeight(const RouletteEntry& entry, int width) const
{
    // Wrapped text is measured once per text, font and width: lists built anew for the same song
    // find their heights here.
    static QHash<QString, double> measured;
    double height = 0;
    for (const RouletteLine& line : entry.lines) {
        // An unwrapped line takes one step however long it is; paintEntry() clips what goes past
        // the box.
        if (!entry.wrap) {
            height += lineStep(line);
            continue;
        }
        // The text is appended after the arg() calls, so a "%1" in a lyric isn't taken for a
        // placeholder, and it comes last, so a "|" in it can't be mistaken for a separator.
        const QString key =
            QStringLiteral("%1|%2|%3|%4|").arg(line.font.key()).arg(width).arg(line.lineHeight).arg(entry.centred) +
            line.text;
        auto it = measured.constFind(key);
        if (it == measured.constEnd()) {
            // Bounds the memory by dropping the whole cache; heights still needed are measured
            // again.
            if (measured.size() >= 4096)
                measured.clear();
            QTextLayout layout;
            it = measured.insert(key,
                                 layoutWrapped(line, width, entry.centred, layout, [](const QTextLine&, double) {}));
        }
        height += *it;
    }
    return height;
}

// Heights are kept per entry for one text width and redone on first use after the width changes.
// Padding is left out because it eases while the text heights stay put.
const RouletteList::Measure& RouletteList::measure(int index) const
{
    Measure& m = m_measures[index];
    const int width = boxWidth() - 2 * m_options.sidePad;
    if (m.width != width) {
        const RouletteEntry& entry = m_entries[index];
        m.width = width;
        m.heading = headingHeight(entry);
        m.content = linesHeight(entry, width);
    }
    return m;
}

// Tops in content coordinates, before scrolling; settled takes the final paddings, otherwise those
// of this moment. Without end room, with spacing 8 and two entries of content 40 and padding 10,
// each is 60 high: the tops are 0 and 68, the total 128.
QList<double> RouletteList::layoutTops(bool settled, double* total) const
{
    QList<double> tops;
    tops.reserve(m_entries.size());
    double y = endRoom();
    for (int i = 0; i < m_entries.size(); ++i) {
        if (i > 0)
            y += m_options.spacing;
        tops.append(y);
        const Measure& m = measure(i);
        const double padding = settled ? m_entries[i].look.padding : lookNow(i).padding;
        y += m.heading + m.content + 2 * padding;
    }
    *total = y + endRoom();
    return tops;
}

void RouletteList::relayout()
{
    m_tops = layoutTops(false, &m_total);
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    const int now = std::max(0, int(std::ceil(m_total)) - viewport()->height());
    // While paddings ease, the range covers both the present and the settled height; otherwise a
    // scroll to a settled position would be cut off while the list is still shorter.
    bar->setRange(0, animating() ? std::max(now, settledMaximum()) : now);
}

int RouletteList::settledMaximum() const
{
    double total = 0;
    layoutTops(true, &total);
    return std::max(0, int(std::ceil(total)) - viewport()->height());
}

// The box in viewport coordinates. tops and total must come from the same layoutTops() call, since
// the bottom is derived from the next top less the spacing (68 - 8 = 60), or from the total for
// the last entry.
QRectF RouletteList::boxOf(int index, const QList<double>& tops, double total) const
{
    // Whole pixels, so that borders and fills stay crisp.
    const double bottom = index + 1 < tops.size() ? tops[index + 1] - m_options.spacing : total - endRoom();
    // Both edges are rounded, not the height: 10.4 to 40.6 becomes 10 to 41.
    const double top = std::round(tops[index]);
    return QRectF(m_options.inset, top - verticalScrollBar()->value(), boxWidth(), std::round(bottom) - top);
}

// Computes a fresh layout, as m_tops may lag behind the easing. An index out of range gives an
// empty rectangle.
QRect RouletteList::entryRect(int index) const
{
    if (index < 0 || index >= m_entries.size())
        return {};
    double total = 0;
    const QList<double> tops = layoutTops(false, &total);
    return boxOf(index, tops, total).toRect();
}

QRect RouletteList::settledEntryRect(int index) const
{
    if (index < 0 || index >= m_entries.size())
        return {};
    double total = 0;
    const QList<double> tops = layoutTops(true, &total);
    return boxOf(index, tops, total).toRect();
}

// The scroll value that puts the settled entry in the middle. Adding the present value undoes the
// subtraction in boxOf(), so the result doesn't depend on where the list is scrolled. The offset
// may lie outside the range; the scroll bar clamps it.
int RouletteList::centreOffset(int index) const
{
    const QRect box = settledEntryRect(index);
    return verticalScrollBar()->value() + box.center().y() - viewport()->height() / 2;
}

int RouletteList::entryAt(QPoint point) const
{
    const double y = point.y() + verticalScrollBar()->value();
    // Finds the last entry starting at or above y, which needs ascending tops. With tops 0 and 68,
    // y = 64 gives entry 0, but its box ends at 60, so the check below rejects the tap in the gap.
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    const int index = int(it - m_tops.begin()) - 1;
    if (index < 0)
        return -1;
    return boxOf(index, m_tops, m_total).contains(point) ? index : -1;
}

// Only remembers the offset; the next resize to a viewport with some height applies it, and a
// later call replaces it.
void RouletteList::scrollWhenLaidOut(int offset)
{
    m_pendingOffset = offset;
}

void RouletteList::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
    // Needs the relayout() above, because setValue() clamps to the range. The exchange empties the
    // offset, so later resizes don't jump back to it.
    if (m_pendingOffset && viewport()->height() > 0)
        verticalScrollBar()->setValue(*std::exchange(m_pendingOffset, std::nullopt));
}

void RouletteList::scrollContentsBy(int, int)
{
    // Repaints everything instead of shifting pixels, since the fades stay fixed to the viewport.
    viewport()->update();
}

void RouletteList::mousePressEvent(QMouseEvent* event)
{
    QAbstractScrollArea::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // Entries may have moved since the last tick; the press is tested against where they are now.
    relayout();
    const int index = entryAt(event->position().toPoint());
    if (index >= 0) {
        event->accept();
        // Comes last, so a slot may replace the entries without a stale index being used here.
        emit tapped(index);
    }
}

void RouletteList::paintEvent(QPaintEvent*)
{
    if (animating())
        relayout();
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor background = QColor::fromRgba(kBackground);
    p.fillRect(viewport()->rect(), background);
    m_painted.clear();

    // Only the entries that reach into the viewport are drawn.
    const double scroll = verticalScrollBar()->value();
    const double height = viewport()->height();
    // The entry before the first top beyond the scroll position may still reach into view, so
    // drawing starts there: with tops 0 and 68 and a scroll of 50, at entry 0.
    const auto first = std::upper_bound(m_tops.begin(), m_tops.end(), scroll);
    for (int i = std::max(0, int(first - m_tops.begin()) - 1); i < m_entries.size(); ++i) {
        if (m_tops[i] - scroll > height)
            break;
        const QRectF box = boxOf(i, m_tops, m_total);
        if (box.bottom() < 0)
            continue;
        m_painted.append(i);
        paintEntry(p, i, box, lookNow(i));
    }

    if (m_options.roulette) {
        // Same colour with no alpha, so the gradient changes only in opacity. The fades are
        // painted last to cover the entries.
        QColor clear = background;
        clear.setAlpha(0);
        QLinearGradient top(0, 0, 0, kFade);
        top.setColorAt(0, background);
        top.setColorAt(1, clear);
        p.fillRect(QRectF(0, 0, viewport()->width(), kFade), top);
        QLinearGradient bottom(0, height - kFade, 0, height);
        bottom.setColorAt(0, clear);
        bottom.setColorAt(1, background);
        p.fillRect(QRectF(0, height - kFade, viewport()->width(), kFade), bottom);
    }
}

void RouletteList::paintEntry(QPainter& p, int index, const QRectF& box, const RouletteLook& look) const
{
    const RouletteEntry& entry = m_entries[index];
    p.save();
    p.setOpacity(look.opacity);
    if (look.scale != 1) {
        // Scales about the centre of the box, so it grows or shrinks evenly in place and the
        // layout is unaffected.
        p.translate(box.center());
        p.scale(look.scale, look.scale);
        p.translate(-box.center());
    }
    const double radius = m_options.radius;
    if (look.glow.alpha() > 0)
        paintGlow(p, box, radius, look.glow, 12, 1);
    if (look.fill.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(look.fill);
        p.drawRoundedRect(box, radius, radius);
    }
    if (look.border.alpha() > 0 && look.borderWidth > 0) {
        // A pen is centred on its path; moving the path in by half the width keeps the border
        // inside the box, and the smaller radius keeps its outer edge on the fill's corner.
        const double half = look.borderWidth / 2;
        p.setPen(QPen(look.border, look.borderWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(half, half, -half, -half), radius - half, radius - half);
    }

    // Set only now, because the glow has to spill outside the box. The text must not, even when a
    // line is too wide.
    p.setClipRect(box);
    const Measure& m = measure(index);
    const double left = box.left() + m_options.sidePad;
    const double width = box.width() - 2 * m_options.sidePad;
    double y = box.top() + look.padding;
    if (m.heading > 0) {
        const QFontMetricsF guitarMetrics(guitarFont());
        const QFontMetricsF badgeMetrics(badgeFont());
        const double guitarWidth = entry.guitar ? guitarMetrics.horizontalAdvance(kGuitar) : 0;
        const double badgeWidth =
            entry.badge.isEmpty() ? 0 : badgeMetrics.horizontalAdvance(entry.badge) + 2 * kBadgePadX;
        const double rowHeight = m.heading - kHeadingGap;
        // Guitar and badge are centred together as one group.
        double x = entry.centred ? left + (width - guitarWidth - badgeWidth) / 2 : left;
        if (entry.guitar) {
            p.setFont(guitarFont());
            p.setPen(Qt::white);
            p.drawText(QRectF(x, y, guitarWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, kGuitar);
            x += guitarWidth;
        }
        if (!entry.badge.isEmpty()) {
            const double badgeHeight = badgeMetrics.height() + 2 * kBadgePadY;
            const QRectF badge(x, y + (rowHeight - badgeHeight) / 2, badgeWidth, badgeHeight);
            p.setPen(Qt::NoPen);
            p.setBrush(entry.badgeColour);
            p.drawRoundedRect(badge, 4, 4);
            p.setFont(badgeFont());
            p.setPen(Qt::white);
            p.drawText(badge, Qt::AlignCenter, entry.badge);
        }
        y += m.heading;
    }
    for (const RouletteLine& line : entry.lines) {
        p.setFont(line.font);
        p.setPen(line.colour);
        if (entry.wrap) {
            QTextLayout layout;
            // Wraps at the same width that measure() used; if the two differed, the text could
            // take more lines than the box has room for.
            const double used = layoutWrapped(line, width, entry.centred, layout, [](const QTextLine&, double) {});
            layout.draw(&p, QPointF(left, y));
            y += used;
            continue;
        }
        const double step = lineStep(line);
        const QFontMetricsF metrics(line.font);
        const double x = entry.centred ? left + (width - metrics.horizontalAdvance(line.text)) / 2 : left;
        // drawText() with a point expects the baseline, hence the ascent: step 30, height 24 and
        // ascent 19 put it at y + 22.
        p.drawText(QPointF(x, y + (step - metrics.height()) / 2 + metrics.ascent()), line.text);
        y += step;
    }
    p.restore();
}

void paintGlow(QPainter& p, const QRectF& box, double radius, const QColor& colour, double blur, double spread)
{
    // The shape (the box grown by spread) drawn into a picture with room for the blur, blurred
    // with a true Gaussian (sigma from the blur radius as Flutter and the web define it). The
    // picture is made for a box no larger than the corners and the blur need and its middle row
    // and column stretched to the box's size, and in the opaque colour, its alpha applied when
    // drawn: a box easing in size and glow reuses the pictures made before.
    const double sigma = blur * 0.57735 + 0.5;
    // Beyond three sigma a Gaussian has all but faded out. A blur of 12 gives sigma 7.43 and a
    // margin of 23.
    const int margin = int(std::ceil(3 * sigma));
    const QRectF shape = box.adjusted(-spread, -spread, spread, spread);
    const double shapeRadius = std::max(0.0, radius + spread);
    const int shapeWidth = int(std::ceil(shape.width()));
    const int shapeHeight = int(std::ceil(shape.height()));
    if (shapeWidth <= 0 || shapeHeight <= 0 || colour.alpha() == 0)
        return;
    // Leaves a middle line that neither the corners nor their blur reach, so stretching it shows
    // no distortion. With shape radius 13 and margin 23 the side is 2 * 36 + 1 = 73.
    const int coreSide = 2 * (int(std::ceil(shapeRadius)) + margin) + 1;
    const int patchWidth = std::min(shapeWidth, coreSide);
    const int patchHeight = std::min(shapeHeight, coreSide);
    const QRgb opaque = colour.rgb();

    static QHash<QString, QImage> made;
    const QString key = QStringLiteral("%1x%2 r%3 s%4 c%5")
                            .arg(patchWidth)
                            .arg(patchHeight)
                            .arg(shapeRadius)
                            .arg(sigma)
                            .arg(opaque, 8, 16);
    auto it = made.constFind(key);
    if (it == made.constEnd()) {
        if (made.size() >= 64)
            made.clear();
        QImage patch(patchWidth + 2 * margin, patchHeight + 2 * margin, QImage::Format_ARGB32_Premultiplied);
        patch.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the picture is read for blurring.
            QPainter painter(&patch);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgb(opaque));
            painter.drawRoundedRect(QRectF(margin, margin, patchWidth, patchHeight), shapeRadius, shapeRadius);
        }
        it = made.insert(key, gaussianBlurred(patch, sigma));
    }
    const QImage& patch = *it;

    // Along each axis: the whole patch, or its start, its middle line stretched, and its end.
    struct Span
    {
        double from, size, to, toSize;
    };
    auto spans = [margin](int patchSide, int shapeSide, double origin, double full) {
        QList<Span> out;
        if (shapeSide <= patchSide) {
            out.append({0, full, origin, full});
            return out;
        }
        // For a shape side of 300, a patch side of 73 and a margin of 23 the picture is 119 long:
        // middle is 59, stretch 228 and rest 59, and 59 + 228 + 59 = 346 = 300 + 2 * 23.
        const int middle = patchSide / 2 + margin;
        const double stretch = shapeSide - patchSide + 1;
        const double rest = full - middle - 1;
        out.append({0, double(middle), origin, double(middle)});
        out.append({double(middle), 1, origin + middle, stretch});
        out.append({double(middle + 1), rest, origin + middle + stretch, rest});
        return out;
    };
    const QList<Span> columns = spans(patchWidth, shapeWidth, shape.left() - margin, patch.width());
    const QList<Span> rows = spans(patchHeight, shapeHeight, shape.top() - margin, patch.height());
    const double opacity = p.opacity();
    // Multiplied with the painter's opacity, so the glow fades along with its entry; the old value
    // is put back for what the caller draws next.
    p.setOpacity(opacity * colour.alphaF());
    for (const Span& row : rows)
        for (const Span& column : columns)
            p.drawImage(QRectF(column.to, row.to, column.toSize, row.toSize), patch,
                        QRectF(column.from, row.from, column.size, row.size));
    p.setOpacity(opacity);
}

} // namespace orbek
