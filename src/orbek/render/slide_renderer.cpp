#include "orbek/render/slide_renderer.h"

#include "common/log_categories.h"
#include "orbek/models/canvas_element.h"
#include "orbek/models/default_font.h"
#include "orbek/render/text_lines.h"
#include "orbek/utils/rich_text_spans.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImageReader>
#include <QMutexLocker>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace orbek {

// ---------------------------------------------------------------------------------------------
// Image cache

namespace {

// Pictures larger than this many pixels are decoded scaled down: no output needs more, and a huge
// photo would otherwise fail the decoder's allocation limit and show nothing.
constexpr qint64 kMaxDecodedPixels = qint64(32) * 1024 * 1024;
// Failed decodes are remembered too (so a broken file is not read again on every frame); their
// number is bounded separately because they cost no pixels.
constexpr std::size_t kMaxEntries = 2000;

QString fileSignature(const QFileInfo& info)
{
    return QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char(':') + QString::number(info.size());
}

QImage decodeImage(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxDecodedPixels) {
        const double f = std::sqrt(double(kMaxDecodedPixels) / (double(size.width()) * size.height()));
        reader.setScaledSize(QSize(std::max(1, int(size.width() * f)), std::max(1, int(size.height() * f))));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        qCWarning(lcProjector).noquote() << "[Projector] Image load error: " + path + ": " + reader.errorString();
        return {};
    }
    // The two formats the raster engine draws fastest.
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

} // namespace

ImageCache::ImageCache(qint64 maxBytes) : m_maxBytes(std::max<qint64>(0, maxBytes)) {}

ImageCache& ImageCache::shared()
{
    static ImageCache cache;
    return cache;
}

QImage ImageCache::find(const QString& key, const QString& signature)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_index.find(key);
    if (it == m_index.end())
        return {};
    if (it->second->signature != signature) {
        // The file changed on disk: forget the old picture.
        m_used -= it->second->bytes;
        m_lru.erase(it->second);
        m_index.erase(it);
        return {};
    }
    m_lru.splice(m_lru.begin(), m_lru, it->second);
    return it->second->image;
}

void ImageCache::insert(const QString& key, const QString& signature, const QImage& image)
{
    const qint64 bytes = image.isNull() ? 0 : image.sizeInBytes();
    QMutexLocker lock(&m_mutex);
    if (bytes > m_maxBytes || m_index.count(key))
        return; // too large to keep, or another thread was quicker
    m_lru.push_front(Entry{key, signature, image, bytes});
    m_index.emplace(key, m_lru.begin());
    m_used += bytes;
    evictLocked();
}

QImage ImageCache::load(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    const QString signature = fileSignature(info);
    {
        QMutexLocker lock(&m_mutex);
        if (const auto it = m_index.find(path); it != m_index.end() && it->second->signature == signature) {
            m_lru.splice(m_lru.begin(), m_lru, it->second);
            return it->second->image; // a failed decode is remembered as a null picture
        }
    }
    find(path, signature); // drops an entry of an older version of the file
    QImage image = decodeImage(path);
    insert(path, signature, image);
    return image;
}

QImage ImageCache::loadScaled(const QString& path, const QSize& size)
{
    if (size.isEmpty())
        return {};
    const QImage original = load(path);
    if (original.isNull())
        return {};
    if (original.size() == size)
        return original;
    const QString signature = fileSignature(QFileInfo(path));
    const QString key = path + QStringLiteral("\n@") + QString::number(size.width()) + QLatin1Char('x') +
                        QString::number(size.height());
    QImage scaled = find(key, signature);
    if (scaled.isNull()) {
        scaled = original.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        insert(key, signature, scaled);
    }
    return scaled;
}

void ImageCache::evictLocked()
{
    while (!m_lru.empty() && (m_used > m_maxBytes || m_lru.size() > kMaxEntries)) {
        // Keep the entry just added even when it alone fills the cache.
        if (m_lru.size() == 1)
            break;
        auto last = std::prev(m_lru.end());
        m_index.erase(last->path);
        m_used -= last->bytes;
        m_lru.erase(last);
    }
}

void ImageCache::clear()
{
    QMutexLocker lock(&m_mutex);
    m_lru.clear();
    m_index.clear();
    m_used = 0;
}

qint64 ImageCache::usedBytes() const
{
    QMutexLocker lock(&m_mutex);
    return m_used;
}

int ImageCache::count() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_lru.size());
}

// ---------------------------------------------------------------------------------------------
// Elements as the outputs draw them

namespace {

constexpr double kPi = 3.14159265; // the constant the artboard uses, so both turn alike
constexpr double kMaxCoordinate = 100000;

// Values of hand-edited or foreign maps are held to ranges the drawing code copes with.
double held(double value, double lo = -kMaxCoordinate, double hi = kMaxCoordinate)
{
    return std::clamp(value, lo, hi);
}

struct Shadow
{
    QColor color;
    QPointF offset;
    double blurRadius = 0;
};

// One element as this renderer draws it: the model's element with its values held to range, its
// empty rich runs dropped and its shadows worked out.
struct Element
{
    QString type;
    double px = 0, py = 0, sw = 1600, sh = 700;
    QString content;
    double fontSize = 128;
    bool bold = true, italic = false, underline = false;
    quint32 textColor = 0xFFFFFFFF;
    QString fontFamily;
    QString textAlign;
    bool areaText = false, fitToBox = false;
    std::optional<quint32> backgroundColor;
    std::vector<RichSpan> spans;
    bool stroke = false;
    quint32 strokeColor = 0xFF000000;
    double strokeWidth = 2;
    std::vector<Shadow> shadows;
    QString imagePath;
    double rotation = 0;
    bool flipH = false, flipV = false;
    std::optional<CropRect> crop;
    double opacity = 1;

    static Element of(const CanvasElement& c)
    {
        Element e;
        e.type = c.type;
        e.px = held(c.position.x());
        e.py = held(c.position.y());
        e.sw = held(c.size.width(), 0);
        e.sh = held(c.size.height(), 0);
        e.content = c.content;
        e.fontSize = held(c.fontSize, 1, 1000);
        e.bold = c.isBold;
        e.italic = c.isItalic;
        e.underline = c.isUnderline;
        e.textColor = c.textColor;
        e.fontFamily = c.fontFamily;
        e.textAlign = c.textAlign;
        e.areaText = c.isAreaText;
        e.fitToBox = c.fitToBox;
        e.backgroundColor = c.backgroundColor();
        for (const RichSpan& span : c.richSpans) {
            if (span.start < span.end)
                e.spans.push_back(span);
        }
        e.stroke = c.strokeEnabled;
        e.strokeColor = c.strokeColor;
        e.strokeWidth = held(c.strokeWidth, 0, 500);
        if (c.shadowEnabled) {
            const double opacity = held(c.shadowOpacity, 0, 1);
            const double angle = held(c.shadowAngle) * kPi / 180;
            const double distance = held(c.shadowDistance);
            const double spread = held(c.shadowSpread, -500, 500);
            const double size = held(c.shadowSize, -500, 500);
            QColor color = QColor::fromRgba(c.shadowColor);
            color.setAlphaF(float(opacity));
            const QPointF offset(std::cos(angle) * distance, std::sin(angle) * distance);
            e.shadows.push_back(Shadow{color, offset, std::max(0.0, size + spread)});
            if (spread > 0)
                e.shadows.push_back(Shadow{color, offset, spread});
        }
        e.imagePath = c.imagePath.value_or(QString());
        e.rotation = std::fmod(held(c.rotation), 360.0);
        e.flipH = c.flipHorizontal;
        e.flipV = c.flipVertical;
        if (c.cropRect) {
            const CropRect& crop = *c.cropRect;
            e.crop = CropRect{held(crop.left), held(crop.top), held(crop.right), held(crop.bottom)};
        }
        e.opacity = held(c.opacity(), 0, 1);
        return e;
    }

    QRectF box() const { return QRectF(px, py, sw, sh); }
};

// Turns the painter about centre by the element's rotation, positive clockwise on screen.
void rotateAbout(QPainter& painter, const QPointF& centre, double degrees)
{
    if (degrees == 0)
        return;
    painter.translate(centre);
    painter.rotate(degrees);
    painter.translate(-centre);
}

// ---------------------------------------------------------------------------------------------
// Glyph masks: the outline and the shadows of a text are made from the coverage of its glyphs

// The blur sigma for a shadow blur radius, as the editor's toolkit converts it.
double sigmaForRadius(double radius)
{
    return radius > 0 ? radius * 0.57735 + 0.5 : 0;
}

// Coverage (0..255) of what was drawn into area (element units), sampled at `scale` pixels per unit.
struct Mask
{
    QRectF area;
    int width = 0;
    int height = 0;
    std::vector<uchar> alpha;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    uchar& at(int x, int y) { return alpha[std::size_t(y) * width + x]; }
};

// An empty mask over area at (up to) scale pixels per unit.
Mask blankMask(const QRectF& area, double scale)
{
    Mask mask;
    // Huge texts get a coarser mask rather than a huge one.
    const double s = std::min({scale, 4096 / std::max(1.0, area.width()), 4096 / std::max(1.0, area.height())});
    if (!(s > 0) || area.isEmpty())
        return mask;
    mask.area = area;
    mask.width = int(std::ceil(area.width() * s));
    mask.height = int(std::ceil(area.height() * s));
    if (mask.isEmpty())
        return Mask{};
    mask.alpha.assign(std::size_t(mask.width) * mask.height, 0);
    return mask;
}

Mask makeMask(const QRectF& area, double scale, const std::function<void(QPainter&)>& draw)
{
    Mask mask;
    // Huge texts get a coarser mask rather than a huge one.
    const double s = std::min({scale, 4096 / std::max(1.0, area.width()), 4096 / std::max(1.0, area.height())});
    mask.area = area;
    mask.width = int(std::ceil(area.width() * s));
    mask.height = int(std::ceil(area.height() * s));
    if (mask.isEmpty() || !(s > 0))
        return Mask{};
    // Painting onto Alpha8 takes a slow generic path; ARGB32 and one pass to pick the alpha is faster.
    QImage image(mask.width, mask.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    {
        QPainter p(&image);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        p.scale(double(mask.width) / area.width(), double(mask.height) / area.height());
        p.translate(-area.topLeft());
        draw(p);
    }
    mask.alpha.resize(std::size_t(mask.width) * mask.height);
    for (int y = 0; y < mask.height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uchar* out = &mask.at(0, y);
        for (int x = 0; x < mask.width; ++x)
            out[x] = uchar(qAlpha(line[x]));
    }
    return mask;
}

// One running-sum box blur of width 2r+1 along each row.
void boxBlurRows(const uchar* src, uchar* dst, int width, int height, int r)
{
    const quint32 scale = (1u << 16) / quint32(2 * r + 1);
    for (int y = 0; y < height; ++y) {
        const uchar* in = src + qsizetype(y) * width;
        uchar* out = dst + qsizetype(y) * width;
        quint32 sum = 0;
        for (int i = 0; i < r && i < width; ++i)
            sum += in[i];
        for (int x = 0; x < width; ++x) {
            if (x + r < width)
                sum += in[x + r];
            if (x - r - 1 >= 0)
                sum -= in[x - r - 1];
            out[x] = uchar(std::min<quint32>(255, (sum * scale + (1u << 15)) >> 16));
        }
    }
}

// The same down the columns, a whole row at a time so memory is read in order.
void boxBlurColumns(const uchar* src, uchar* dst, int width, int height, int r)
{
    const quint32 scale = (1u << 16) / quint32(2 * r + 1);
    std::vector<quint32> sums(std::size_t(width), 0);
    for (int i = 0; i < r && i < height; ++i) {
        const uchar* in = src + qsizetype(i) * width;
        for (int x = 0; x < width; ++x)
            sums[std::size_t(x)] += in[x];
    }
    for (int y = 0; y < height; ++y) {
        if (y + r < height) {
            const uchar* add = src + qsizetype(y + r) * width;
            for (int x = 0; x < width; ++x)
                sums[std::size_t(x)] += add[x];
        }
        if (y - r - 1 >= 0) {
            const uchar* sub = src + qsizetype(y - r - 1) * width;
            for (int x = 0; x < width; ++x)
                sums[std::size_t(x)] -= sub[x];
        }
        uchar* out = dst + qsizetype(y) * width;
        for (int x = 0; x < width; ++x)
            out[x] = uchar(std::min<quint32>(255, (sums[std::size_t(x)] * scale + (1u << 15)) >> 16));
    }
}

// A gaussian blur (sigma in mask pixels), approximated by three box blurs each way.
void blur(Mask& mask, double sigma)
{
    if (sigma < 0.5 || mask.isEmpty())
        return;
    const int passes = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / passes + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const int m = int(std::lround((12 * sigma * sigma - passes * lower * lower - 4 * passes * lower - 3 * passes) /
                                  (-4.0 * lower - 4)));
    std::vector<uchar> tmp(mask.alpha.size());
    for (int pass = 0; pass < passes; ++pass) {
        const int r = ((pass < m ? lower : upper) - 1) / 2;
        if (r <= 0)
            continue;
        boxBlurRows(mask.alpha.data(), tmp.data(), mask.width, mask.height, r);
        boxBlurColumns(tmp.data(), mask.alpha.data(), mask.width, mask.height, r);
    }
}

// The mask at 1/factor of its resolution (each pixel the mean of a factor x factor block).
Mask downsample(const Mask& mask, int factor)
{
    if (factor <= 1 || mask.isEmpty())
        return mask;
    Mask out;
    out.area = mask.area;
    out.width = (mask.width + factor - 1) / factor;
    out.height = (mask.height + factor - 1) / factor;
    out.alpha.assign(std::size_t(out.width) * out.height, 0);
    std::vector<quint32> sums(std::size_t(out.width));
    for (int oy = 0; oy < out.height; ++oy) {
        std::fill(sums.begin(), sums.end(), 0);
        const int y0 = oy * factor, y1 = std::min(mask.height, y0 + factor);
        for (int y = y0; y < y1; ++y) {
            const uchar* in = &mask.alpha[std::size_t(y) * mask.width];
            for (int ox = 0, x = 0; ox < out.width; ++ox) {
                quint32 sum = 0;
                for (const int end = std::min(mask.width, x + factor); x < end; ++x)
                    sum += in[x];
                sums[std::size_t(ox)] += sum;
            }
        }
        for (int ox = 0; ox < out.width; ++ox)
            out.at(ox, oy) = uchar(sums[std::size_t(ox)] / quint32(factor * factor));
    }
    // The mask keeps covering the same area; a partial last block counts as if filled with nothing.
    out.area.setWidth(mask.area.width() * out.width * factor / mask.width);
    out.area.setHeight(mask.area.height() * out.height * factor / mask.height);
    return out;
}

// Grows the coverage by a disc of radius r pixels: the glyphs' outline of width 2r, seen from outside
// (the fill is drawn over the inner half, as with a stroke centred on the outline).
Mask dilate(const Mask& mask, double radius)
{
    const int r = int(std::lround(radius));
    if (r <= 0 || mask.isEmpty())
        return mask;
    Mask out = mask;
    const int w = mask.width, h = mask.height;
    // Horizontal maxima over half-widths 0..r, each computed once per row.
    std::vector<std::vector<uchar>> rows(std::size_t(r) + 1);
    rows[0] = mask.alpha;
    for (int hx = 1; hx <= r; ++hx) {
        const std::vector<uchar>& prev = rows[std::size_t(hx) - 1];
        std::vector<uchar>& cur = rows[std::size_t(hx)];
        cur.resize(prev.size());
        for (int y = 0; y < h; ++y) {
            const uchar* in = &prev[std::size_t(y) * w];
            uchar* o = &cur[std::size_t(y) * w];
            for (int x = 0; x < w; ++x) {
                uchar v = in[x];
                if (x > 0)
                    v = std::max(v, in[x - 1]);
                if (x + 1 < w)
                    v = std::max(v, in[x + 1]);
                o[x] = v;
            }
        }
    }
    std::vector<int> halfWidth(std::size_t(2 * r) + 1);
    for (int dy = -r; dy <= r; ++dy)
        halfWidth[std::size_t(dy + r)] = int(std::floor(std::sqrt(double(r * r - dy * dy)) + 0.5));
    for (int y = 0; y < h; ++y) {
        uchar* o = &out.alpha[std::size_t(y) * w];
        for (int dy = -r; dy <= r; ++dy) {
            const int sy = y + dy;
            if (sy < 0 || sy >= h)
                continue;
            const uchar* in = &rows[std::size_t(halfWidth[std::size_t(dy + r)])][std::size_t(sy) * w];
            for (int x = 0; x < w; ++x)
                o[x] = std::max(o[x], in[x]);
        }
    }
    return out;
}

// When the mask's pixels are exactly pixels of the image being painted (no turn, no resampling),
// the tinted coverage is blended straight into it: no intermediate picture, and none of the worker
// threads the painter hands large images to. Returns false when that does not hold.
bool blendOntoImage(QPainter& painter, const Mask& mask, const QRgb (&table)[256], const QPointF& offset)
{
    auto* image = dynamic_cast<QImage*>(painter.device());
    const QTransform& t = painter.worldTransform();
    if (!image || image->format() != QImage::Format_ARGB32_Premultiplied || t.type() > QTransform::TxScale ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0 ||
        image->devicePixelRatio() != 1.0)
        return false;
    const QRectF device = t.mapRect(QRectF(mask.area.topLeft() + offset, mask.area.size()));
    const QPoint origin(int(std::lround(device.left())), int(std::lround(device.top())));
    if (std::abs(device.left() - origin.x()) > 1e-3 || std::abs(device.top() - origin.y()) > 1e-3 ||
        std::abs(device.width() - mask.width) > 1e-3 || std::abs(device.height() - mask.height) > 1e-3)
        return false;
    QRect clip = image->rect();
    if (painter.hasClipping())
        clip &= t.mapRect(painter.clipBoundingRect()).toAlignedRect();
    const QRect target = QRect(origin, QSize(mask.width, mask.height)) & clip;
    for (int y = target.top(); y <= target.bottom(); ++y) {
        QRgb* dst = reinterpret_cast<QRgb*>(image->scanLine(y));
        const uchar* cov = &mask.alpha[std::size_t(y - origin.y()) * mask.width];
        for (int x = target.left(); x <= target.right(); ++x) {
            const uchar v = cov[x - origin.x()];
            if (v == 0)
                continue;
            const QRgb src = table[v];
            const quint32 inverse = 255 - qAlpha(src);
            if (inverse == 0) {
                dst[x] = src;
                continue;
            }
            const QRgb d = dst[x];
            auto mix = [&](quint32 sc, quint32 dc) { return sc + (dc * inverse + 127) / 255; };
            dst[x] = qRgba(int(mix(qRed(src), qRed(d))), int(mix(qGreen(src), qGreen(d))),
                           int(mix(qBlue(src), qBlue(d))), int(mix(qAlpha(src), qAlpha(d))));
        }
    }
    return true;
}

// Draws the mask in one colour (its alpha times the coverage), moved by offset (element units).
void paintMask(QPainter& painter, const Mask& mask, const QColor& colour, const QPointF& offset = {})
{
    if (mask.isEmpty() || colour.alpha() == 0)
        return;
    // The premultiplied pixel for each coverage value.
    QRgb table[256];
    const QRgb c = colour.rgba();
    const quint32 ca = qAlpha(c), cr = qRed(c), cg = qGreen(c), cb = qBlue(c);
    for (quint32 v = 0; v < 256; ++v) {
        const quint32 a = (v * ca + 127) / 255;
        table[v] = qRgba(int((cr * a + 127) / 255), int((cg * a + 127) / 255), int((cb * a + 127) / 255), int(a));
    }
    if (blendOntoImage(painter, mask, table, offset))
        return;
    QImage image(mask.width, mask.height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < mask.height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const uchar* in = &mask.alpha[std::size_t(y) * mask.width];
        for (int x = 0; x < mask.width; ++x)
            line[x] = table[in[x]];
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(mask.area.topLeft() + offset, mask.area.size()), image);
    painter.restore();
}

void paintShadows(QPainter& painter, const Mask& coverage, const std::vector<Shadow>& shadows)
{
    for (const Shadow& shadow : shadows) {
        const double sigma = sigmaForRadius(shadow.blurRadius) * double(coverage.width) / coverage.area.width();
        // A soft shadow has no detail to lose: it is blurred at a lower resolution (still a blur of
        // 2 pixels or more there) and drawn scaled up, which keeps wide blurs cheap.
        const int factor = std::clamp(int(sigma / 2), 1, 4);
        Mask blurred = downsample(coverage, factor);
        blur(blurred, sigma / factor);
        paintMask(painter, blurred, shadow.color, shadow.offset);
    }
}

// ---------------------------------------------------------------------------------------------
// Text layout

constexpr double kLineHeight = 1.3;
constexpr int kMaxLines = 100;

QFont makeFont(const QString& family, double size, bool bold, bool italic, bool underline)
{
    return textlines::unhintedFont(family, int(std::lround(size)), bold, italic, underline);
}

using textlines::layoutText;
using textlines::TextBlock;

// Left, centre (also the default), right or justified.
Qt::Alignment alignFrom(const QString& textAlign)
{
    if (textAlign == QLatin1String("left"))
        return Qt::AlignLeft;
    if (textAlign == QLatin1String("right"))
        return Qt::AlignRight;
    if (textAlign == QLatin1String("justify"))
        return Qt::AlignJustify;
    return Qt::AlignHCenter;
}

// Lays text out at line height 1.3, at most 100 lines. width > 0 wraps at that width and Qt aligns
// (or justifies) the lines within it; width <= 0 breaks at line breaks only, and the block is as wide
// as its longest line.
TextBlock layOut(const QString& text, const QFont& font, double width, Qt::Alignment align,
                 const QList<QTextLayout::FormatRange>& formats = {})
{
    textlines::LineSettings settings;
    settings.lineHeightFactor = kLineHeight;
    settings.wrapWidth = width;
    settings.maxLines = kMaxLines;
    settings.align = align;
    settings.qtAlignsWrappedLines = true;
    return textlines::layOut(text, font, settings, formats);
}

// Glyph bitmaps by font, size and glyph. Qt fills the outlines of glyphs above 64 pixels on every
// draw, and slide text is mostly larger; a letter rasterised once here costs a copy afterwards.
class GlyphCache
{
public:
    struct Glyph
    {
        QImage alpha;  // Alpha8
        QPoint offset; // of the bitmap's top-left from the glyph's origin on the baseline
    };

    Glyph get(const QRawFont& font, quint32 index)
    {
        const QString key = font.familyName() + QLatin1Char('|') + font.styleName() + QLatin1Char('|') +
                            QString::number(font.weight()) + QLatin1Char('|') + QString::number(int(font.style())) +
                            QLatin1Char('|') + QString::number(font.pixelSize(), 'f', 3) + QLatin1Char('|') +
                            QString::number(index);
        QMutexLocker lock(&m_mutex);
        if (const auto it = m_glyphs.constFind(key); it != m_glyphs.constEnd())
            return *it;
        lock.unlock();
        Glyph glyph;
        glyph.alpha = font.alphaMapForGlyph(index, QRawFont::PixelAntialiasing);
        if (glyph.alpha.format() != QImage::Format_Alpha8 && !glyph.alpha.isNull())
            glyph.alpha = glyph.alpha.convertToFormat(QImage::Format_Grayscale8); // coverage as grey levels
        const QRectF bounds = font.boundingRect(index);
        glyph.offset = QPoint(int(std::floor(bounds.left() + 0.5)), int(std::floor(bounds.top() + 0.5)));
        lock.relock();
        if (m_glyphs.size() >= kMaxGlyphs)
            m_glyphs.clear();
        m_glyphs.insert(key, glyph);
        return glyph;
    }

    static GlyphCache& shared()
    {
        static GlyphCache cache;
        return cache;
    }

private:
    static constexpr qsizetype kMaxGlyphs = 6000;
    QMutex m_mutex;
    QHash<QString, Glyph> m_glyphs;
};

// Adds the glyphs of layout (drawn at origin, in element units) to the mask: the characters
// [from, from + length), or all with from < 0; with underline, their underline too.
void addGlyphs(Mask& mask, const QTextLayout& layout, const QPointF& origin, int from, int length, bool underline)
{
    if (mask.isEmpty())
        return;
    const double s = double(mask.width) / mask.area.width();
    auto blit = [&](const QImage& alpha, int left, int top) {
        const int x0 = std::max(0, left), x1 = std::min(mask.width, left + alpha.width());
        const int y0 = std::max(0, top), y1 = std::min(mask.height, top + alpha.height());
        for (int y = y0; y < y1; ++y) {
            const uchar* in = alpha.constScanLine(y - top) + (x0 - left);
            uchar* out = &mask.at(x0, y);
            for (int x = 0; x < x1 - x0; ++x) {
                // Overlapping glyphs: coverage "over" coverage.
                const quint32 a = in[x], b = out[x];
                out[x] = uchar(a + b - (a * b + 127) / 255);
            }
        }
    };
    const QList<QGlyphRun> runs = from < 0 ? layout.glyphRuns() : layout.glyphRuns(from, length);
    for (const QGlyphRun& run : runs) {
        QRawFont font = run.rawFont();
        font.setPixelSize(font.pixelSize() * s);
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i) {
            const GlyphCache::Glyph glyph = GlyphCache::shared().get(font, indexes[i]);
            if (glyph.alpha.isNull())
                continue;
            const QPointF at = (origin + positions[i] - mask.area.topLeft()) * s;
            blit(glyph.alpha, int(std::floor(at.x() + 0.5)) + glyph.offset.x(),
                 int(std::floor(at.y() + 0.5)) + glyph.offset.y());
        }
    }
    if (!underline)
        return;
    const QFontMetricsF metrics(layout.font());
    const double thickness = std::max(1.0, metrics.lineWidth() * s);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const int start = std::max(from < 0 ? 0 : from, line.textStart());
        const int end = std::min(from < 0 ? line.textStart() + line.textLength() : from + length,
                                 line.textStart() + line.textLength());
        if (end <= start)
            continue;
        const double x1 = (origin.x() + line.cursorToX(start) - mask.area.left()) * s;
        const double x2 = (origin.x() + line.cursorToX(end) - mask.area.left()) * s;
        const double y = (origin.y() + line.y() + line.ascent() + metrics.underlinePos() - mask.area.top()) * s;
        const int top = int(std::floor(y + 0.5)), bottom = top + int(std::lround(thickness));
        for (int yy = std::max(0, top); yy < std::min(mask.height, bottom); ++yy)
            for (int xx = std::max(0, int(std::min(x1, x2))); xx < std::min(mask.width, int(std::max(x1, x2))); ++xx)
                mask.at(xx, yy) = 255;
    }
}

QList<QTextLayout::FormatRange> richFormats(const Element& e)
{
    CanvasElement element(QString(), e.areaText, QPointF(), QSizeF());
    element.content = e.content;
    element.isBold = e.bold;
    element.isItalic = e.italic;
    element.isUnderline = e.underline;
    element.textColor = e.textColor;
    element.richSpans = e.spans;
    TextStyle base;
    base.color = e.textColor;
    base.fontWeight = e.bold ? 700 : 400;
    base.italic = e.italic;
    base.underline = e.underline;

    return textlines::runFormats(richtext::buildTextSpans(element, base));
}

void paintTextElement(QPainter& painter, const Element& e)
{
    if (e.content.isEmpty())
        return;
    const QString text = layoutText(e.content);
    const Qt::Alignment align = alignFrom(e.textAlign);
    auto fontAt = [&](double size) { return makeFont(e.fontFamily, size, e.bold, e.italic, e.underline); };

    double size = e.fontSize;
    const double width = e.areaText ? std::max(e.sw, 1.0) : 0; // point text: no wrapping
    TextBlock plain = layOut(text, fontAt(size), width, align);
    if (e.areaText) {
        // The plain text in the base style decides the size; rich runs do not change it.
        const double limit = (e.fitToBox ? 0.9 : 0.95) * e.sh;
        while (size > 16 && plain.height > limit) {
            size -= 4;
            plain = layOut(text, fontAt(size), width, align);
        }
    }
    const QFont font = fontAt(size);
    TextBlock rich;
    if (!e.spans.empty())
        rich = layOut(text, font, width, align, richFormats(e));
    const TextBlock& fill = e.spans.empty() ? plain : rich;

    QPointF plainOrigin, fillOrigin;
    QRectF frame; // what the element occupies: its box (area text) or the text block (point text)
    if (e.areaText) {
        frame = e.box();
        plainOrigin = QPointF(e.px, e.py + (e.sh - plain.height) / 2);
        fillOrigin = QPointF(e.px, e.py + (e.sh - fill.height) / 2);
    } else {
        frame = QRectF(e.px, e.py, plain.width, plain.height);
        plainOrigin = fillOrigin = frame.topLeft();
    }

    painter.save();
    rotateAbout(painter, frame.center(), e.rotation);
    if (e.areaText && e.backgroundColor)
        painter.fillRect(frame, QColor::fromRgba(*e.backgroundColor));
    if (e.areaText && e.fitToBox)
        painter.setClipRect(frame, Qt::IntersectClip);

    // The outline and the shadows come from masks of the glyphs at the painter's resolution: room
    // for glyph overhang (italics, accents), the outline and the widest blur around the lines.
    const bool stroke = e.stroke && e.strokeWidth > 0;
    const QColor textColour = QColor::fromRgba(e.textColor);
    const QTransform& t = painter.worldTransform();
    const double scale = std::sqrt(std::abs(t.determinant()));
    double blurMargin = 0;
    for (const Shadow& shadow : e.shadows)
        blurMargin = std::max(blurMargin, 3 * sigmaForRadius(shadow.blurRadius));
    // Room for glyph overhang (italics, accents) around the lines; the outline and the shadows need
    // the stroke width and the widest blur besides.
    const double glyphPad = size * 0.25 + 2;
    const double effectPad = glyphPad + (stroke ? e.strokeWidth : 0) + blurMargin;
    auto areaOf = [&](const TextBlock& block, const QPointF& origin, double pad) {
        QRectF area = block.ink.translated(origin).adjusted(-pad, -pad, pad, pad);
        // Unturned, the mask's pixels are the target's pixels: no resampling when it is drawn.
        if (t.type() <= QTransform::TxScale)
            area = t.inverted().mapRect(QRectF(t.mapRect(area).toAlignedRect()));
        return area;
    };

    if (align != Qt::AlignJustify) {
        // The glyphs go into coverage masks: the fill, the outline (the mask grown by half the stroke
        // width) and the shadows (the mask blurred) all come from them. The rich runs go into one
        // mask per colour.
        auto addText = [&](Mask& mask, const TextBlock& block, const QPointF& origin, bool rich,
                           std::optional<QRgb> colour) {
            if (!rich) {
                addGlyphs(mask, *block.layout, origin, -1, 0, e.underline);
                return;
            }
            for (const QTextLayout::FormatRange& range : block.layout->formats()) {
                if (!colour || range.format.foreground().color().rgba() == *colour)
                    addGlyphs(mask, *block.layout, origin, range.start, range.length, range.format.fontUnderline());
            }
        };
        // A soft shadow has no detail to lose: its mask is made at a lower resolution (still a blur of
        // 2 pixels or more there) and drawn scaled up, which keeps wide blurs cheap.
        auto paintShadowsOf = [&](const TextBlock& block, const QPointF& origin, bool rich, bool outline) {
            for (const Shadow& shadow : e.shadows) {
                const double sigmaPixels = sigmaForRadius(shadow.blurRadius) * scale;
                const int factor = std::clamp(int(sigmaPixels / 2), 1, 4);
                Mask mask = blankMask(areaOf(block, origin, effectPad), scale / factor);
                if (mask.isEmpty())
                    continue;
                addText(mask, block, origin, rich, std::nullopt);
                const double pixelsPerUnit = double(mask.width) / mask.area.width();
                if (outline)
                    mask = dilate(mask, e.strokeWidth / 2 * pixelsPerUnit);
                blur(mask, sigmaForRadius(shadow.blurRadius) * pixelsPerUnit);
                paintMask(painter, mask, shadow.color, shadow.offset);
            }
        };

        if (stroke) {
            // The outline copy follows the plain text, whatever the rich runs do.
            Mask outline = blankMask(areaOf(plain, plainOrigin, glyphPad + e.strokeWidth), scale);
            if (!outline.isEmpty()) {
                addText(outline, plain, plainOrigin, false, std::nullopt);
                outline = dilate(outline, e.strokeWidth / 2 * double(outline.width) / outline.area.width());
                paintShadowsOf(plain, plainOrigin, false, true);
                paintMask(painter, outline, QColor::fromRgba(e.strokeColor));
            }
        }
        const bool rich = !e.spans.empty();
        paintShadowsOf(fill, fillOrigin, rich, false);
        if (!rich) {
            Mask glyphs = blankMask(areaOf(plain, plainOrigin, glyphPad), scale);
            addText(glyphs, plain, plainOrigin, false, std::nullopt);
            paintMask(painter, glyphs, textColour);
        } else {
            std::vector<QRgb> colours;
            for (const QTextLayout::FormatRange& range : fill.layout->formats()) {
                const QRgb c = range.format.foreground().color().rgba();
                if (std::find(colours.begin(), colours.end(), c) == colours.end())
                    colours.push_back(c);
            }
            for (const QRgb colour : colours) {
                Mask glyphs = blankMask(areaOf(fill, fillOrigin, glyphPad), scale);
                addText(glyphs, fill, fillOrigin, true, colour);
                paintMask(painter, glyphs, QColor::fromRgba(colour));
            }
        }
        painter.restore();
        return;
    }

    // Justified lines: Qt places the words, so Qt draws the glyphs.
    if (stroke || !e.shadows.empty()) {
        auto maskOf = [&](const TextBlock& block, const QPointF& origin) {
            return makeMask(areaOf(block, origin, effectPad), scale,
                            [&](QPainter& p) { block.layout->draw(&p, origin); });
        };
        const Mask plainMask = maskOf(plain, plainOrigin);
        if (stroke && !plainMask.isEmpty()) {
            const double pixelsPerUnit = double(plainMask.width) / plainMask.area.width();
            const Mask outline = dilate(plainMask, e.strokeWidth / 2 * pixelsPerUnit);
            paintShadows(painter, outline, e.shadows);
            paintMask(painter, outline, QColor::fromRgba(e.strokeColor));
        }
        paintShadows(painter, e.spans.empty() ? plainMask : maskOf(fill, fillOrigin), e.shadows);
    }
    painter.setPen(textColour);
    fill.layout->draw(&painter, fillOrigin);
    painter.restore();
}

// ---------------------------------------------------------------------------------------------
// Pictures

// Draws the part of image that lands inside clip when the whole image is stretched to child.
void drawStretchedPart(QPainter& painter, const QImage& image, const QRectF& child, const QRectF& clip)
{
    const QRectF visible = child.intersected(clip);
    if (visible.isEmpty() || child.width() <= 0 || child.height() <= 0)
        return;
    const double fx = image.width() / child.width();
    const double fy = image.height() / child.height();
    const QRectF source((visible.left() - child.left()) * fx, (visible.top() - child.top()) * fy, visible.width() * fx,
                        visible.height() * fy);
    painter.drawImage(visible, image, source);
}

void paintImageElement(QPainter& painter, const Element& e, ImageCache& cache)
{
    if (e.imagePath.isEmpty() || e.sw <= 0 || e.sh <= 0 || e.opacity <= 0)
        return;
    const QImage image = cache.load(e.imagePath);
    if (image.isNull())
        return;
    const QRectF box = e.box();
    QRectF child = box;
    if (e.crop && *e.crop != CropRect{}) {
        // The crop rectangle fills the box: the picture is stretched so that the cropped part is as
        // large as the box, and aligned so that part lands in it.
        const CropRect& c = *e.crop;
        const double fw = std::clamp(c.right - c.left, 0.01, 1.0);
        const double fh = std::clamp(c.bottom - c.top, 0.01, 1.0);
        const double cw = e.sw / fw;
        const double ch = e.sh / fh;
        const double ax = 2 * c.left / std::max(1 - fw, 0.0001) - 1;
        const double ay = 2 * c.top / std::max(1 - fh, 0.0001) - 1;
        child = QRectF(e.px + (e.sw - cw) * (ax + 1) / 2, e.py + (e.sh - ch) * (ay + 1) / 2, cw, ch);
    }
    painter.save();
    painter.setOpacity(painter.opacity() * e.opacity);
    if (child == box && e.rotation == 0 && !e.flipH && !e.flipV &&
        painter.worldTransform().type() <= QTransform::TxScale) {
        // The common case (a whole, unturned picture): drawn 1:1 from a copy scaled once to its
        // size on the target.
        const QRect target = painter.worldTransform().mapRect(box).toAlignedRect();
        if (target.width() <= 8192 && target.height() <= 8192) {
            const QImage scaled = cache.loadScaled(e.imagePath, target.size());
            if (!scaled.isNull()) {
                painter.resetTransform();
                painter.drawImage(target.topLeft(), scaled);
                painter.restore();
                return;
            }
        }
    }
    // The mirror applies to the picture first, then the turn; both about the box centre.
    const QPointF centre = box.center();
    painter.translate(centre);
    painter.rotate(e.rotation);
    painter.scale(e.flipH ? -1 : 1, e.flipV ? -1 : 1);
    painter.translate(-centre);
    drawStretchedPart(painter, image, child, box);
    painter.restore();
}

void paintVideoElement(QPainter& painter, const Element& e, const QImage& frame)
{
    const QRectF box = e.box();
    if (box.isEmpty())
        return;
    painter.save();
    rotateAbout(painter, box.center(), e.rotation);
    painter.fillRect(box, Qt::black);
    if (!frame.isNull() && frame.width() > 0 && frame.height() > 0) {
        // Fitted inside the box, keeping its aspect ratio.
        const double s = std::min(box.width() / frame.width(), box.height() / frame.height());
        QRectF target(0, 0, frame.width() * s, frame.height() * s);
        target.moveCenter(box.center());
        painter.drawImage(target, frame);
    }
    painter.restore();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// SlideRenderer

SlideRenderer::SlideRenderer(ImageCache* cache) : m_cache(cache ? cache : &ImageCache::shared()) {}

QRectF SlideRenderer::letterbox(const QRectF& target)
{
    if (target.width() <= 0 || target.height() <= 0)
        return QRectF(target.topLeft(), QSizeF(0, 0));
    const double s = std::min(target.width() / kArtboardWidth, target.height() / kArtboardHeight);
    QRectF r(0, 0, kArtboardWidth * s, kArtboardHeight * s);
    r.moveCenter(target.center());
    return r;
}

QString SlideRenderer::elementId(const Json& map, int index)
{
    if (!map.is_object())
        return QStringLiteral("v_") + QString::number(index);
    return elementId(CanvasElement::readLenient(map), index);
}

QString SlideRenderer::elementId(const CanvasElement& element, int index)
{
    if (!element.id.isEmpty())
        return element.id;
    return (element.isAudio() ? QStringLiteral("a_") : QStringLiteral("v_")) + QString::number(index);
}

QImage SlideRenderer::render(const QSize& size, const SlideContent& slide, const SlideBackground& background) const
{
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A plain fill of the whole image: cheaper than the painter's fill, which hands large
    // rectangles to worker threads and waits for them.
    image.fill(background.type == QLatin1String("white") ? Qt::white : Qt::black);
    QPainter painter(&image);
    const QRectF all(QPointF(0, 0), QSizeF(size));
    paintBackgroundPicture(painter, all, background);
    paintSlide(painter, letterbox(all), slide);
    return image;
}

QImage SlideRenderer::renderSlideLayer(const QSize& size, const SlideContent& slide) const
{
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintSlide(painter, QRectF(QPointF(0, 0), QSizeF(size)), slide);
    return image;
}

void SlideRenderer::paintBackground(QPainter& painter, const QRectF& target, const SlideBackground& background) const
{
    const bool white = background.type == QLatin1String("white");
    painter.fillRect(target, white ? Qt::white : Qt::black);
    paintBackgroundPicture(painter, target, background);
}

void SlideRenderer::paintBackgroundPicture(QPainter& painter, const QRectF& target,
                                           const SlideBackground& background) const
{
    if (background.type == QLatin1String("image") && !background.path.isEmpty()) {
        const QImage image = m_cache->load(background.path);
        if (!image.isNull())
            paintCover(painter, image, target);
    } else if (background.type == QLatin1String("video") && !background.videoFrame.isNull()) {
        paintCover(painter, background.videoFrame, target);
    }
}

void SlideRenderer::paintCover(QPainter& painter, const QImage& image, const QRectF& area)
{
    if (image.isNull() || area.isEmpty())
        return;
    const double s = std::max(area.width() / image.width(), area.height() / image.height());
    QRectF child(0, 0, image.width() * s, image.height() * s);
    child.moveCenter(area.center());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawStretchedPart(painter, image, child, area);
    painter.restore();
}

void SlideRenderer::paintSlide(QPainter& painter, const QRectF& target, const SlideContent& slide) const
{
    if (target.isEmpty())
        return;
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.translate(target.topLeft());
    painter.scale(target.width() / kArtboardWidth, target.height() / kArtboardHeight);
    painter.setClipRect(QRectF(0, 0, kArtboardWidth, kArtboardHeight), Qt::IntersectClip);
    if (slide.hasElements()) {
        int index = 0;
        for (const Json& map : slide.elements) {
            const int i = index++;
            if (map.is_object())
                drawElement(painter, CanvasElement::readLenient(map), i);
        }
    } else if (!slide.content.isEmpty()) {
        paintPlainText(painter, slide.content);
    }
    painter.restore();
}

void SlideRenderer::paintElementMap(QPainter& painter, const Json& map, int index) const
{
    if (map.is_object())
        paintElement(painter, CanvasElement::readLenient(map), index);
}

void SlideRenderer::paintElement(QPainter& painter, const CanvasElement& element, int index) const
{
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    drawElement(painter, element, index);
    painter.restore();
}

void SlideRenderer::drawElement(QPainter& painter, const CanvasElement& element, int index) const
{
    if (!element.isVisible)
        return;
    try {
        const Element e = Element::of(element);
        if (e.type == QLatin1String("image")) {
            paintImageElement(painter, e, *m_cache);
        } else if (e.type == QLatin1String("video")) {
            if (e.imagePath.isEmpty() || !QFileInfo(e.imagePath).isFile())
                return;
            const QImage frame = m_videoFrames ? m_videoFrames(elementId(element, index)) : QImage();
            paintVideoElement(painter, e, frame);
        } else if (e.type == QLatin1String("audio")) {
            // Heard, not seen.
        } else {
            paintTextElement(painter, e);
        }
    } catch (const std::exception& error) {
        // Nothing above should throw; if it does, one element is lost from this frame, not the slide.
        qCWarning(lcProjector).noquote() << "[Projector] Element render error: " + QString::fromUtf8(error.what());
    }
}

void SlideRenderer::paintPlainText(QPainter& painter, const QString& content) const
{
    const QString text = layoutText(content);
    const QString family = DefaultFont::family();
    double size = 128;
    TextBlock block = layOut(text, makeFont(family, size, true, false, false), 1600, Qt::AlignHCenter);
    while (size > 24 && block.height > 900) {
        size -= 4;
        block = layOut(text, makeFont(family, size, true, false, false), 1600, Qt::AlignHCenter);
    }
    // Centred within the box less 80 on every side.
    const QRectF inner(80, 80, kArtboardWidth - 160, kArtboardHeight - 160);
    const QPointF origin(inner.center().x() - block.width / 2, inner.center().y() - block.height / 2);
    painter.save();
    painter.setPen(Qt::white);
    block.layout->draw(&painter, origin);
    painter.restore();
}

} // namespace orbek
