/*
 * Turns pointer movements on a 16:9 canvas into edits of a private copy of the stage layout. The
 * static geometry functions map block fractions to view pixels, and the hit tests use the same
 * functions, so the pointer finds a block where they place it. A gesture runs beginDrag(), then
 * moveBy() or resizeBy() for each movement, then endDrag(). Both kinds of movement share the two
 * accumulators, which hold distance not yet turned into a step. The edited layout is read through
 * config().
 */
#include "orbek/services/stage_layout_editor_model.h"

#include <algorithm>
#include <cmath>

namespace orbek {

namespace {

// Like std::clamp, but defined when the limits cross (a stored block larger than the stage or
// already past its edge): then the lower limit wins.
double hold(double value, double lo, double hi)
{
    return std::max(lo, std::min(value, hi));
}

// Sums of fractions pick up noise (0.65 - 0.15 = 0.5000000000000001); the layout is stored as
// text, so keep the values clean.
double clean(double value)
{
    return std::round(value * 1e9) / 1e9;
}

} // namespace

StageLayoutEditorModel::StageLayoutEditorModel(const StageLayoutConfig& live) : m_config(live.copy()) {}

const StageBlock* StageLayoutEditorModel::selectedBlock() const
{
    if (!m_selected || *m_selected < 0 || *m_selected >= m_config.blocks.size())
        return nullptr;
    return &m_config.blocks[*m_selected];
}

StageBlock* StageLayoutEditorModel::block(int index)
{
    if (index < 0 || index >= m_config.blocks.size())
        return nullptr;
    return &m_config.blocks[index];
}

void StageLayoutEditorModel::select(int index)
{
    if (index < 0 || index >= m_config.blocks.size())
        m_selected.reset();
    else
        m_selected = index;
}

double StageLayoutEditorModel::snap(double value)
{
    // 0.23 becomes 5 / 20 = 0.25. Dividing by 20 gives the same double as the decimal text: 3 / 20
    // equals 0.15, while 3 * 0.05 does not. moveBy() compares positions with == and relies on
    // this.
    return std::round(value * 20) / 20;
}

QRectF StageLayoutEditorModel::canvasRect(const QSizeF& area)
{
    // An 800 x 600 area gives w 800 and h 450, placed 75 down. A 1600 x 450 area would need h 900,
    // so the height decides and w becomes 800, placed 400 across. Negative sizes count as 0.
    double w = std::max(0.0, area.width());
    double h = w * 9 / 16;
    if (h > area.height()) {
        h = std::max(0.0, area.height());
        w = h * 16 / 9;
    }
    return QRectF((area.width() - w) / 2, (area.height() - h) / 2, w, h);
}

QRectF StageLayoutEditorModel::blockRect(const StageBlock& block, const QRectF& canvas)
{
    return QRectF(canvas.left() + block.x * canvas.width(), canvas.top() + block.y * canvas.height(),
                  block.w * canvas.width(), block.h * canvas.height());
}

QRectF StageLayoutEditorModel::handleRect(const QRectF& block, Handle handle)
{
    // The squares lie inside a block of at least 8 pixels a side, so at the canvas edge they stay
    // within reach. Along a side shorter than three handles (24 pixels) they overlap, which
    // handleAt() resolves by order.
    const double s = kHandleSize;
    const double left = block.left();
    const double midX = block.center().x() - s / 2;
    const double right = block.right() - s;
    const double top = block.top();
    const double midY = block.center().y() - s / 2;
    const double bottom = block.bottom() - s;
    switch (handle) {
    case Handle::tl:
        return QRectF(left, top, s, s);
    case Handle::t:
        return QRectF(midX, top, s, s);
    case Handle::tr:
        return QRectF(right, top, s, s);
    case Handle::l:
        return QRectF(left, midY, s, s);
    case Handle::r:
        return QRectF(right, midY, s, s);
    case Handle::bl:
        return QRectF(left, bottom, s, s);
    case Handle::b:
        return QRectF(midX, bottom, s, s);
    case Handle::br:
        return QRectF(right, bottom, s, s);
    }
    return {};
}

int StageLayoutEditorModel::blockAt(const QPointF& point, const QRectF& canvas) const
{
    if (!canvas.contains(point))
        return -1;
    for (int i = int(m_config.blocks.size()) - 1; i >= 0; --i) {
        const StageBlock& b = m_config.blocks[i];
        if (b.enabled && blockRect(b, canvas).contains(point))
            return i;
    }
    return -1;
}

std::optional<StageLayoutEditorModel::Handle> StageLayoutEditorModel::handleAt(const QPointF& point,
                                                                               const QRectF& canvas) const
{
    const StageBlock* b = selectedBlock();
    if (!b || !b->enabled)
        return std::nullopt;
    const QRectF rect = blockRect(*b, canvas);
    // Later handles are drawn over earlier ones where a small block makes them overlap.
    for (auto it = kHandles.rbegin(); it != kHandles.rend(); ++it) {
        if (handleRect(rect, *it).contains(point))
            return *it;
    }
    return std::nullopt;
}

void StageLayoutEditorModel::beginDrag()
{
    m_accumX = 0;
    m_accumY = 0;
}

void StageLayoutEditorModel::endDrag()
{
    m_accumX = 0;
    m_accumY = 0;
}

bool StageLayoutEditorModel::moveBy(int index, double dx, double dy)
{
    StageBlock* b = block(index);
    if (!b || !std::isfinite(dx) || !std::isfinite(dy))
        return false;
    // The sum of unspent movement is snapped, not each movement, or a slow drag in small steps
    // would get nowhere. From x 0.2, a dx of 0.01 changes nothing; a further 0.02 makes 0.23,
    // which snaps to 0.25 and leaves -0.02 in the accumulator.
    m_accumX += dx;
    m_accumY += dy;
    const double sx = snap(b->x + m_accumX);
    const double sy = snap(b->y + m_accumY);
    if (sx == b->x && sy == b->y)
        return false;
    // A block at x 0.7 with w 0.3 cannot go further right. The pointer then has to come back over
    // the distance it overshot before the block follows it again.
    const double nx = clean(hold(sx, 0, 1 - b->w));
    const double ny = clean(hold(sy, 0, 1 - b->h));
    if (nx == b->x && ny == b->y)
        return false; // held at an edge: the movement stays in the accumulators
    m_accumX -= nx - b->x;
    m_accumY -= ny - b->y;
    b->x = nx;
    b->y = ny;
    return true;
}

bool StageLayoutEditorModel::resizeBy(Handle handle, double dx, double dy)
{
    if (!m_selected || !std::isfinite(dx) || !std::isfinite(dy))
        return false;
    StageBlock* b = block(*m_selected);
    if (!b)
        return false;
    m_accumX += dx;
    m_accumY += dy;
    const bool left = handle == Handle::tl || handle == Handle::l || handle == Handle::bl;
    const bool right = handle == Handle::tr || handle == Handle::r || handle == Handle::br;
    const bool top = handle == Handle::tl || handle == Handle::t || handle == Handle::tr;
    const bool bottom = handle == Handle::bl || handle == Handle::b || handle == Handle::br;

    const double x = b->x, y = b->y, w = b->w, h = b->h;
    double nx = x, ny = y, nw = w, nh = h;
    // The right edge stays put: x moves and w takes up the difference. With x 0.2, w 0.3 and 0.25
    // of movement, the left edge stops at 0.4, where w reaches the 0.1 minimum, and 0.05 stays in
    // the accumulator.
    if (left) {
        nx = hold(snap(x + m_accumX), 0, x + w - kMinSize);
        nw = w + (x - nx);
    }
    if (right)
        nw = hold(snap(x + w + m_accumX), x + kMinSize, 1.0) - x;
    if (top) {
        ny = hold(snap(y + m_accumY), 0, y + h - kMinSize);
        nh = h + (y - ny);
    }
    if (bottom)
        nh = hold(snap(y + h + m_accumY), y + kMinSize, 1.0) - y;
    // This also lifts a stored size below the minimum on an axis the handle does not touch.
    nw = clean(hold(nw, kMinSize, 1.0));
    nh = clean(hold(nh, kMinSize, 1.0));
    nx = clean(nx);
    ny = clean(ny);
    if (nx == x && ny == y && nw == w && nh == h)
        return false;
    // For a left or top handle the change of x or y already is the distance spent; adding the size
    // change, its mirror image, would cancel it to 0.
    m_accumX -= (nx - x) + (right ? nw - w : 0);
    m_accumY -= (ny - y) + (bottom ? nh - h : 0);
    b->x = nx;
    b->y = ny;
    b->w = nw;
    b->h = nh;
    return true;
}

void StageLayoutEditorModel::setEnabled(int index, bool enabled)
{
    if (StageBlock* b = block(index))
        b->enabled = enabled;
}

void StageLayoutEditorModel::setFontSize(double fontSize)
{
    if (!m_selected || std::isnan(fontSize))
        return;
    if (StageBlock* b = block(*m_selected))
        b->fontSize = std::clamp(fontSize, kMinFontSize, kMaxFontSize);
}

void StageLayoutEditorModel::setFontWeight(const QString& weight)
{
    if (m_selected) {
        if (StageBlock* b = block(*m_selected))
            b->fontWeight = weight;
    }
}

void StageLayoutEditorModel::setUse24Hour(bool use24Hour)
{
    m_config.use24Hour = use24Hour;
}

void StageLayoutEditorModel::reset()
{
    // The selection goes too, because its index refers to the list being replaced.
    m_config = StageLayoutConfig(StageLayoutConfig::defaultBlocks(), true);
    m_selected.reset();
    m_accumX = 0;
    m_accumY = 0;
}

QString StageLayoutEditorModel::percentText(double fraction)
{
    if (!std::isfinite(fraction))
        return QStringLiteral("0%");
    // Clamped before rounding, because std::lround has no defined result for a value that does not
    // fit a long.
    return QString::number(std::lround(std::clamp(fraction, -1e6, 1e6) * 100)) + QLatin1Char('%');
}

QString StageLayoutEditorModel::sizeText(const StageBlock& block)
{
    return percentText(block.w) + QStringLiteral(" \u00D7 ") + percentText(block.h);
}

double StageLayoutEditorModel::fontSliderValue(double fontSize)
{
    return std::isnan(fontSize) ? 1.0 : std::clamp(fontSize, kMinFontSize, kMaxFontSize);
}

} // namespace orbek
