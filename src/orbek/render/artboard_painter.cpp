/*
 * Draws canvas elements, the slide's backdrop and editing guides through a QPainter whose
 * transform maps artboard units to the view. paintElement picks a route by element kind: pictures
 * go to the slide renderer, video and audio become cards drawn directly, and text is rendered into
 * an image that is then placed. Those text images are kept by element id and the blurred slide
 * shadow is kept for one zoom, so repeated paints reuse them. paintedBounds reads the same text
 * cache, so it knows about text spilling out of its box only after that element has been painted.
 * Calling prune with the ids still in use is what releases images of removed elements.
 */
#include "orbek/render/artboard_painter.h"

#include "orbek/render/artboard_text.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orbek {

namespace {

// Longest side, in pixels, of a rendered text image. Larger text is rendered at a lower scale and
// enlarged when drawn, which bounds the memory one element can take.
constexpr double kMaxTextImageSide = 4096;

// The blur sigma for a shadow's blur radius, as the editor's toolkit converts it.
double sigmaForRadius(double radius)
{
    // A radius of 10 gives a sigma of about 6.27. Zero stays zero rather than becoming 0.5, so an
    // unblurred shadow keeps its sharp edge.
    return radius > 0 ? radius * 0.57735 + 0.5 : 0;
}

// One running-sum box blur of width 2r+1 over the four channels of a premultiplied image, rows then
// columns.
void boxBlur(QImage& image, int r)
{
    // The pixels are read as 32-bit words, so the image must use a 32-bit format. Premultiplied
    // colour matters too: averaging the channels separately would otherwise bleed the colour of
    // transparent pixels into the edges.
    if (r <= 0 || image.isNull())
        return;
    const int w = image.width(), h = image.height();
    std::vector<quint32> line(std::size_t(std::max(w, h)));
    const quint32 div = quint32(2 * r + 1);
    // The line is copied first because set overwrites the pixels that later sums still need. The
    // window then slides by adding one pixel and removing one, so the cost does not grow with r.
    // With r = 1, the values 0, 90, 0 give a sum of 90 at every position, and (90 + 1) / 3 writes
    // 30, 30, 30.
    auto pass = [&](auto get, auto set, int length) {
        quint32 sum[4] = {0, 0, 0, 0};
        for (int i = 0; i < length; ++i)
            line[std::size_t(i)] = get(i);
        auto add = [&](quint32 px, int sign) {
            for (int c = 0; c < 4; ++c)
                sum[c] = quint32(int(sum[c]) + sign * int((px >> (8 * c)) & 0xFF));
        };
        // Loads the pixels to the right of the start except the last one, which the first step of
        // the main loop adds.
        for (int i = 0; i < r && i < length; ++i)
            add(line[std::size_t(i)], 1);
        for (int i = 0; i < length; ++i) {
            if (i + r < length)
                add(line[std::size_t(i + r)], 1);
            if (i - r - 1 >= 0)
                add(line[std::size_t(i - r - 1)], -1);
            quint32 out = 0;
            // The divisor stays 2r+1 near the ends too, so positions outside the image count as
            // transparent and the blur fades out there. Adding half the divisor rounds to nearest.
            for (int c = 0; c < 4; ++c)
                out |= std::min<quint32>(255, (sum[c] + div / 2) / div) << (8 * c);
            set(i, out);
        }
    };
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        pass([&](int i) { return row[i]; }, [&](int i, quint32 v) { row[i] = v; }, w);
    }
    for (int x = 0; x < w; ++x) {
        pass([&](int i) { return reinterpret_cast<const quint32*>(image.constScanLine(i))[x]; },
             [&](int i, quint32 v) { reinterpret_cast<quint32*>(image.scanLine(i))[x] = v; }, h);
    }
}

// A gaussian blur (sigma in pixels) approximated by three box blurs.
void blur(QImage& image, double sigma)
{
    if (sigma < 0.5)
        return;
    // Picks the box width whose three passes together come near the wanted sigma. For sigma 4,
    // sqrt(65) - 1 is about 7.06, which rounds to 7 and halves to r = 3, a box 7 pixels wide. The
    // minimum of 1 makes small sigmas that pass the check above still blur.
    const int r = std::max(1, int(std::lround(std::sqrt(12 * sigma * sigma / 3 + 1) - 1) / 2));
    for (int i = 0; i < 3; ++i)
        boxBlur(image, r);
}

// The layer's coverage in one colour, blurred: one text shadow.
QImage shadowOf(const QImage& layer, const TextShadow& shadow, double scale)
{
    QImage out = layer.copy();
    {
        QPainter p(&out);
        // SourceIn replaces the colour but keeps the layer's alpha as a mask, multiplied by the
        // shadow colour's own alpha. The inner scope ends the painter before blur writes to the
        // same pixels.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(out.rect(), QColor::fromRgba(shadow.color));
    }
    blur(out, sigmaForRadius(shadow.blurRadius) * scale);
    return out;
}

// Collects the glyph shapes of a laid-out text into one path, so that it can be stroked. Glyph
// positions are relative to the layout, and origin moves them to where the layout itself would be
// drawn.
QPainterPath glyphOutline(const QTextLayout& layout, const QPointF& origin)
{
    QPainterPath path;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont font = run.rawFont();
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i)
            path.addPath(font.pathForGlyph(indexes[i]).translated(origin + positions[i]));
    }
    return path;
}

// The file name without folder or last extension, for either kind of slash. "C:\a\clip.final.mp4"
// gives "clip.final", while a name whose only dot comes first, such as ".clip", is kept whole.
QString baseNameOf(const QString& path)
{
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    return name;
}

// Card labels are sized in pixels, which are artboard units under the painter's transform, so they
// grow with the zoom and not with the screen's point size. Qt needs a pixel size above zero, hence
// the minimum of 1.
QFont cardFont(double size, int weight = QFont::Normal)
{
    QFont font;
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// A play triangle or pause bars of the given size centred on c.
void paintPlayState(QPainter& painter, const QPointF& c, double size, bool playing, const QColor& colour)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const double s = size / 2;
    if (playing) {
        painter.drawRect(QRectF(c.x() - s * 0.6, c.y() - s * 0.7, s * 0.4, s * 1.4));
        painter.drawRect(QRectF(c.x() + s * 0.2, c.y() - s * 0.7, s * 0.4, s * 1.4));
    } else {
        QPolygonF triangle;
        // The triangle reaches further right (0.75) than left (0.45) because its mass lies at the
        // wide left side. This puts its centre of gravity almost on c, so it looks centred in a
        // disc.
        triangle << QPointF(c.x() - s * 0.45, c.y() - s * 0.7) << QPointF(c.x() + s * 0.75, c.y())
                 << QPointF(c.x() - s * 0.45, c.y() + s * 0.7);
        painter.drawPolygon(triangle);
    }
    painter.restore();
}

// A small speaker.
void paintAudioSymbol(QPainter& painter, const QPointF& c, double size, const QColor& colour)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const double s = size / 2;
    QPolygonF speaker;
    speaker << QPointF(c.x() - s * 0.8, c.y() - s * 0.3) << QPointF(c.x() - s * 0.4, c.y() - s * 0.3)
            << QPointF(c.x() + s * 0.1, c.y() - s * 0.75) << QPointF(c.x() + s * 0.1, c.y() + s * 0.75)
            << QPointF(c.x() - s * 0.4, c.y() + s * 0.3) << QPointF(c.x() - s * 0.8, c.y() + s * 0.3);
    painter.drawPolygon(speaker);
    QPen pen(colour, std::max(0.5, s * 0.15));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree. Starting at -50 and spanning 100 degrees
    // makes both waves symmetric about the direction pointing right.
    painter.drawArc(QRectF(c.x() - s * 0.35, c.y() - s * 0.45, s * 0.9, s * 0.9), -50 * 16, 100 * 16);
    painter.drawArc(QRectF(c.x() - s * 0.55, c.y() - s * 0.75, s * 1.5, s * 1.5), -50 * 16, 100 * 16);
    painter.restore();
}

// Text on a rounded dark plate; returns the plate's rectangle.
QRectF paintPlate(QPainter& painter, const QRectF& plate, double radius, const QString& text, const QFont& font,
                  quint32 colour)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 138)); // black at 54 %
    painter.drawRoundedRect(plate, radius, radius);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(colour));
    painter.drawText(plate, Qt::AlignCenter, text);
    painter.restore();
    return plate;
}

// The stroke is centred on its rectangle, so the rectangle is inset by half the pen width to keep
// the border inside the box. A 100 x 50 box strokes a rectangle of 98.5 x 48.5 at (0.75, 0.75). A
// box no wider or higher than the pen gets no border.
void paintBorder(QPainter& painter, const QSizeF& box, quint32 colour, double radius = 0)
{
    const double half = ArtboardPainter::kBorderWidth / 2;
    const QRectF rect(half, half, box.width() - 2 * half, box.height() - 2 * half);
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    painter.save();
    painter.setPen(QPen(QColor::fromRgba(colour), ArtboardPainter::kBorderWidth));
    painter.setBrush(Qt::NoBrush);
    if (radius > 0)
        painter.drawRoundedRect(rect, radius, radius);
    else
        painter.drawRect(rect);
    painter.restore();
}

// Turns the painter about the centre of a box at the element's position.
void placeElement(QPainter& painter, const CanvasElement& element, const QSizeF& box)
{
    // Changes the painter's transform without saving it, so callers wrap this in save and restore.
    // Afterwards the box's top-left corner is the origin, and the turn leaves the box's centre
    // where it was.
    painter.translate(element.position);
    if (element.rotation != 0) {
        const QPointF centre(box.width() / 2, box.height() / 2);
        painter.translate(centre);
        painter.rotate(element.rotation);
        painter.translate(-centre);
    }
}

// Runs paint(box, rect) with the painter turned and moved to the element's box (rect is the box at
// the origin), and restores the painter after; an empty box paints nothing.
template <typename Paint> void paintInBox(QPainter& painter, const CanvasElement& element, Paint paint)
{
    const QSizeF box = element.size;
    if (box.width() <= 0 || box.height() <= 0)
        return;
    painter.save();
    placeElement(painter, element, box);
    paint(box, QRectF(QPointF(0, 0), box));
    painter.restore();
}

} // namespace

ArtboardPainter::ArtboardPainter(ImageCache* cache) : m_renderer(cache) {}

QSizeF ArtboardPainter::elementBoxSize(const CanvasElement& element)
{
    // These kinds carry their own size. Other text is measured from its layout, made without the
    // rich spans, so the box follows the plain text even when renderText draws the spans.
    if (element.isImage() || element.isMedia() || element.isAreaText)
        return element.size;
    const artboard::TextBlock block = artboard::layOutElement(element, false);
    return artboard::displayBoxSize(element, block);
}

QRectF ArtboardPainter::paintedBounds(const CanvasElement& element) const
{
    QSizeF box;
    QRectF local;
    if (element.isImage() || element.isMedia()) {
        box = element.size;
        local = QRectF(QPointF(0, 0), box);
    } else {
        // A cached picture supplies both the box and the wider area holding glyph overhang and
        // shadows. Before the first paint there is just the measured box.
        const auto it = m_textCache.constFind(element.id);
        box = it != m_textCache.constEnd() ? it->box : elementBoxSize(element);
        local = QRectF(QPointF(0, 0), box);
        if (it != m_textCache.constEnd())
            local |= it->area;
    }
    // Repeats the steps of placeElement as a matrix, and the two must stay in step or the bounds
    // will miss what is painted. The result is the upright rectangle around the turned one: a 100
    // x 50 box at (0, 0) turned by 90 degrees covers x from 25 to 75 and y from -25 to 75.
    QTransform t;
    t.translate(element.position.x(), element.position.y());
    if (element.rotation != 0) {
        t.translate(box.width() / 2, box.height() / 2);
        t.rotate(element.rotation);
        t.translate(-box.width() / 2, -box.height() / 2);
    }
    return t.mapRect(local);
}

void ArtboardPainter::paintThemeImages(QPainter& painter, const ArtboardTheme& theme) const
{
    int index = 0;
    for (const ArtboardThemeElement& image : theme.elements)
        m_renderer.paintElementMap(painter, image.toLiveElementMap(), index++);
}

void ArtboardPainter::paintElement(QPainter& painter, const CanvasElement& element, const ElementPaintOptions& options)
{
    if (element.isImage()) {
        // The projector's drawing of the picture: turned, mirrored and cropped alike.
        m_renderer.paintElement(painter, element);
        // The renderer places the picture by itself, so the painter is still unturned here and has
        // to be placed again for the border.
        if (options.selected) {
            painter.save();
            placeElement(painter, element, element.size);
            paintBorder(painter, element.size, kSelectionMedia);
            painter.restore();
        }
        return;
    }
    if (element.isVideo()) {
        paintVideo(painter, element, options);
        return;
    }
    if (element.isAudio()) {
        paintAudio(painter, element, options);
        return;
    }
    paintText(painter, element, options);
}

void ArtboardPainter::paintText(QPainter& painter, const CanvasElement& element, const ElementPaintOptions& options)
{
    const QTransform& t = painter.worldTransform();
    double dpr = 1;
    if (painter.device())
        dpr = painter.device()->devicePixelRatioF();
    // The square root of the determinant is the length scale of the transform, and turning does
    // not change it. A zoom of 0.5 on a screen with a pixel ratio of 2 gives 1. The negated test
    // below also stops on NaN, before the scale is used as a divisor.
    const double scale = std::sqrt(std::abs(t.determinant())) * dpr;
    if (!(scale > 0))
        return;
    QSizeF box;
    if (!options.textHidden) {
        // The picture of the text is made once per look and zoom: a drag only moves it.
        Json look = element.toMap();
        look.erase("px");
        look.erase("py");
        look.erase("rotation");
        // The scale is part of the key, so zooming renders the text again instead of stretching
        // the old picture. The cache is indexed by element id and the new entry replaces the old
        // one, which leaves one picture per element.
        const QString key = QString::fromStdString(look.dump()) + QLatin1Char('@') + QString::number(scale, 'f', 4);
        auto it = m_textCache.find(element.id);
        if (it == m_textCache.end() || it->key != key) {
            CachedText text = renderText(element, scale);
            text.key = key;
            it = m_textCache.insert(element.id, std::move(text));
        }
        box = it->box;
        painter.save();
        placeElement(painter, element, box);
        if (!it->image.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, element.rotation != 0);
            painter.drawImage(it->area, it->image);
        }
        painter.restore();
    } else {
        // No picture is made while the text is hidden, but the selection border still needs the
        // box.
        box = elementBoxSize(element);
    }
    if (options.selected) {
        painter.save();
        placeElement(painter, element, box);
        paintBorder(painter, box, kSelectionText);
        painter.restore();
    }
}

ArtboardPainter::CachedText ArtboardPainter::renderText(const CanvasElement& element, double scale) const
{
    CachedText out;
    // Two layouts can be in play. The plain one fixes the box, the origin and the outline, while
    // the one with spans, when there are any, supplies the filled glyphs.
    const TextStyle style = artboard::shownStyle(element);
    out.box = elementBoxSize(element);
    const bool rich = !element.content.isEmpty() && !element.richSpans.empty();
    const artboard::TextBlock plain = artboard::layOutElement(element, false);
    artboard::TextBlock withSpans;
    if (rich)
        withSpans = artboard::layOutElement(element, true);
    const artboard::TextBlock& fill = rich ? withSpans : plain;
    const QPointF origin = artboard::textOrigin(element, plain);
    const QRectF textRect(origin, QSizeF(plain.width, plain.height));
    const bool stroke = element.strokeEnabled && element.strokeWidth > 0;
    const std::vector<TextShadow> shadows = style.shadows.value_or(std::vector<TextShadow>{});

    // Room for glyph overhang (italics, accents), the outline and the shadows around the lines.
    double pad = style.fontSize * 0.3 + 2 + (stroke ? element.strokeWidth : 0);
    // The largest need of any shadow wins. Three sigmas hold nearly all of a blur, and the larger
    // offset is applied on all four sides. With font size 100, no outline, blur 10 and offset (4,
    // 6), the padding is 30 + 2 + 18.8 + 6, about 56.8; without the shadow it is 32.
    for (const TextShadow& shadow : shadows)
        pad = std::max(pad, style.fontSize * 0.3 + 2 + (stroke ? element.strokeWidth : 0) +
                                3 * sigmaForRadius(shadow.blurRadius) +
                                std::max(std::abs(shadow.offset.x()), std::abs(shadow.offset.y())));
    QRectF area = textRect.adjusted(-pad, -pad, pad, pad);
    if (stroke)
        area = area.intersected(textRect); // both layers are clipped to their common box
    // An outlined text without width or height ends here. The image stays null, which paintText
    // checks before drawing, but the box is already set for the border.
    if (area.isEmpty())
        return out;
    // Caps the longer side. An area of 3000 x 500 at scale 2 would need 6000 pixels, so s falls to
    // about 1.365 and the image becomes about 4096 x 683.
    const double s = std::min({scale, kMaxTextImageSide / area.width(), kMaxTextImageSide / area.height()});
    // Sizes round up to whole pixels and the area is then recomputed from them, so the picture is
    // not squeezed when drawn. A width of 10.3 at s = 2 takes 21 pixels and becomes 10.5.
    const QSize pixels(std::max(1, int(std::ceil(area.width() * s))), std::max(1, int(std::ceil(area.height() * s))));
    // The image covers exactly `area` when drawn.
    out.area = QRectF(area.topLeft(), QSizeF(pixels.width() / s, pixels.height() / s));
    out.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    out.image.fill(Qt::transparent);

    auto newLayer = [&]() {
        QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        return layer;
    };
    // Lets a layer be painted in element units: a point p lands on pixel (p - area.topLeft()) * s,
    // which puts the area's corner at pixel zero.
    auto begin = [&](QPainter& p) {
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        p.scale(s, s);
        p.translate(-area.topLeft());
    };
    QPainter target(&out.image);
    // Shadows go down in list order, then the layer on top of them. The target painter has no
    // transform, so offsets are turned into pixels here, and shadowOf scales its blur by the same
    // s.
    auto composite = [&](const QImage& layer) {
        for (const TextShadow& shadow : shadows)
            target.drawImage(QPointF(shadow.offset.x() * s, shadow.offset.y() * s), shadowOf(layer, shadow, s));
        target.drawImage(QPointF(0, 0), layer);
    };

    if (stroke) {
        // The outline follows the plain text, whatever the spans do.
        QImage layer = newLayer();
        {
            QPainter p(&layer);
            begin(p);
            // The pen is centred on the glyph edges, so half its width lies inside the letters.
            // The fill is composited afterwards and covers that inner half wherever it is opaque.
            QPen pen(QColor::fromRgba(element.strokeColor), element.strokeWidth);
            pen.setJoinStyle(Qt::MiterJoin);
            pen.setMiterLimit(4);
            p.strokePath(glyphOutline(*plain.layout, origin), pen);
        }
        composite(layer);
    }
    QImage layer = newLayer();
    {
        QPainter p(&layer);
        begin(p);
        // The pen colours the text for which the layout's formats set no colour of their own.
        p.setPen(QColor::fromRgba(style.color));
        fill.layout->draw(&p, origin);
    }
    composite(layer);
    return out;
}

void ArtboardPainter::paintVideo(QPainter& painter, const CanvasElement& element,
                                 const ElementPaintOptions& options) const
{
    paintInBox(painter, element, [&](const QSizeF& box, const QRectF& rect) {
        // This black shows as bars beside the thumbnail when the proportions differ. Without a
        // thumbnail the dark fill further down covers it.
        painter.fillRect(rect, Qt::black);
        // The disc and the labels have fixed sizes, so in a small box they are cut off at its edge
        // instead of spilling onto the canvas. The clip turns with the element.
        painter.setClipRect(rect, Qt::IntersectClip);
        const QImage thumbnail =
            options.media.thumbnailPath.isEmpty() ? QImage() : ImageCache::shared().load(options.media.thumbnailPath);
        if (!thumbnail.isNull()) {
            // Shown whole within the box.
            const double f = std::min(box.width() / thumbnail.width(), box.height() / thumbnail.height());
            // A 1920 x 1080 thumbnail in a 400 x 300 box gets f = 0.208 and is shown at 400 x 225,
            // with 37.5 of black above and below.
            QRectF shown(0, 0, thumbnail.width() * f, thumbnail.height() * f);
            shown.moveCenter(rect.center());
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(shown, thumbnail);
        } else {
            painter.fillRect(rect, QColor::fromRgba(0xFF111118));
        }
        const QPointF c = rect.center();
        const double radius = 20;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 138));
        painter.drawEllipse(c, radius, radius);
        paintPlayState(painter, c, 22, options.media.playing, QColor::fromRgba(0xFFAB47BC));

        const QFont nameFont = cardFont(10);
        const QFontMetricsF nameMetrics(nameFont);
        // Leaves room for the plate's 16 of padding and 12 of free space. In a box 200 wide the
        // name gets at most 172, so its plate is at most 188 and stays 6 away from both sides.
        const QString name = nameMetrics.elidedText(baseNameOf(element.imagePath.value_or(QString())), Qt::ElideRight,
                                                    std::max(0.0, box.width() - 16 - 12));
        if (!name.isEmpty()) {
            const double w = nameMetrics.horizontalAdvance(name) + 16;
            const double h = nameMetrics.height() + 6;
            paintPlate(painter, QRectF(c.x() - w / 2, c.y() + radius + 6, w, h), 4, name, nameFont, 0xFFCCCCCC);
        }
        const QFont durationFont = cardFont(9);
        const QFontMetricsF durationMetrics(durationFont);
        const QString duration = formatDuration(options.media.durationUs);
        const double dw = durationMetrics.horizontalAdvance(duration) + 10;
        const double dh = durationMetrics.height() + 4;
        paintPlate(painter, QRectF(box.width() - 6 - dw, box.height() - 6 - dh, dw, dh), 3, duration, durationFont,
                   0xFF888888);
        painter.setClipping(false);
        if (options.selected)
            paintBorder(painter, box, kSelectionMedia);
    });
}

void ArtboardPainter::paintAudio(QPainter& painter, const CanvasElement& element,
                                 const ElementPaintOptions& options) const
{
    paintInBox(painter, element, [&](const QSizeF& box, const QRectF& rect) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(0xFF1E1E2E));
        painter.drawRoundedRect(rect, 8, 8);
        painter.setClipRect(rect, Qt::IntersectClip);
        const double cy = box.height() / 2;
        // x is a running left edge: the play symbol starts at 12, the speaker at 44 and the name
        // at 70. The symbols are drawn about their centres, hence the added half sizes.
        double x = 12;
        paintPlayState(painter, QPointF(x + 11, cy), 22, options.media.playing, QColor::fromRgba(0xFFAB47BC));
        x += 22 + 10;
        paintAudioSymbol(painter, QPointF(x + 9, cy), 18, QColor::fromRgba(0xFF888888));
        x += 18 + 8;
        const QFont durationFont = cardFont(11);
        const QString duration = formatDuration(options.media.durationUs);
        const double dw = QFontMetricsF(durationFont).horizontalAdvance(duration);
        const double right = box.width() - 12;
        painter.setFont(durationFont);
        painter.setPen(QColor::fromRgba(0xFF888888));
        painter.drawText(QRectF(right - dw, 0, dw, box.height()), Qt::AlignVCenter | Qt::AlignRight, duration);
        const QFont nameFont = cardFont(13);
        // The duration is measured first because the name takes what is left. In a box 300 wide
        // with a duration of 30, that is 288 - 30 - 8 - 70 = 180. It stops at zero in a narrow
        // box.
        const double nameWidth = std::max(0.0, right - dw - 8 - x);
        const QString name = QFontMetricsF(nameFont).elidedText(baseNameOf(element.imagePath.value_or(QString())),
                                                                Qt::ElideRight, nameWidth);
        painter.setFont(nameFont);
        painter.setPen(QColor::fromRgba(0xFFCCCCCC));
        painter.drawText(QRectF(x, 0, nameWidth, box.height()), Qt::AlignVCenter | Qt::AlignLeft, name);
        painter.setClipping(false);
        // The card has a border even when unselected; selection just changes its colour.
        paintBorder(painter, box, options.selected ? kSelectionMedia : 0xFF333344, 8);
    });
}

void ArtboardPainter::paintSlideRect(QPainter& painter, quint32 fill)
{
    const QRectF slide(0, 0, SlideRenderer::kArtboardWidth, SlideRenderer::kArtboardHeight);
    const QTransform& t = painter.worldTransform();
    const double scale = std::sqrt(std::abs(t.determinant()));
    // The shadow is an upright image, so it is drawn only when the transform moves and scales.
    // Under a turned or sheared one the slide appears without it.
    if (scale > 0 && t.type() <= QTransform::TxScale) {
        // The shadow is blurred once per zoom, in view pixels, and drawn 1:1.
        const double blurSigma = sigmaForRadius(24) * scale;
        // At scale 0.5 the sigma is about 7.18, so pad is 22 + 2 = 24. The margin has to hold the
        // blur's tail, or the shadow would end in a visible edge.
        const int pad = int(std::ceil(3 * blurSigma)) + 2;
        if (m_slideShadow.isNull() || std::abs(m_slideShadowScale - scale) > 1e-6) {
            const QSize body(int(std::lround(slide.width() * scale)), int(std::lround(slide.height() * scale)));
            // Blurred at a quarter of the size: a soft shadow loses nothing, and a zoom step stays cheap.
            const int f = 4;
            // The added 1 makes up for what the integer division drops. At scale 0.5 the body is
            // 960 x 540 and this image is 253 x 148, which grows back to 1012 x 592. The blur's
            // sigma is divided by f as well, so the softness is the same after enlarging.
            QImage small((body.width() + 2 * pad) / f + 1, (body.height() + 2 * pad) / f + 1,
                         QImage::Format_ARGB32_Premultiplied);
            small.fill(Qt::transparent);
            {
                QPainter p(&small);
                p.fillRect(
                    QRectF(double(pad) / f, double(pad) / f, double(body.width()) / f, double(body.height()) / f),
                    QColor(0, 0, 0, 102)); // black at 40 %
            }
            blur(small, blurSigma / f);
            m_slideShadow =
                small.scaled(small.width() * f, small.height() * f, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            m_slideShadowScale = scale;
        }
        // The drop of 8 is mapped while the slide's transform still applies, so it scales with the
        // zoom. The transform is then reset, because the cached image already has the zoom in it,
        // and pad is subtracted to bring the body under the slide.
        const QPointF topLeft = t.map(QPointF(0, 8));
        painter.save();
        painter.resetTransform();
        painter.drawImage(QPointF(std::round(topLeft.x()) - pad, std::round(topLeft.y()) - pad), m_slideShadow);
        painter.restore();
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(fill));
    painter.drawRoundedRect(slide, 2, 2);
    painter.restore();
}

void ArtboardPainter::prune(const QSet<QString>& liveIds)
{
    for (auto it = m_textCache.begin(); it != m_textCache.end();) {
        // erase returns the next valid entry, so the iterator advances by itself only when the
        // entry is kept.
        if (!liveIds.contains(it.key()))
            it = m_textCache.erase(it);
        else
            ++it;
    }
}

void ArtboardPainter::paintDotGrid(QPainter& painter, const QSizeF& area)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(0xFF2A2A2A));
    // Dots start on the top and left edges, and none is placed on the far ones: an area of 1920 x
    // 1080 gets 96 x 54 dots.
    for (double y = 0; y < area.height(); y += 20)
        for (double x = 0; x < area.width(); x += 20)
            painter.drawEllipse(QPointF(x, y), 1, 1);
    painter.restore();
}

void ArtboardPainter::paintGrid(QPainter& painter, const QSizeF& area)
{
    painter.save();
    const QPen bright(QColor::fromRgba(0x44FFFFFF), 1.0);
    const QPen faint(QColor::fromRgba(0x22FFFFFF), 0.5);
    // The far edge is included, unlike in the dot grid. A line is bright when it falls less than 1
    // from the middle: at width 1920 that is x = 960, the 24th step.
    for (double x = 0; x <= area.width(); x += 40) {
        painter.setPen(std::abs(x - area.width() / 2) < 1 ? bright : faint);
        painter.drawLine(QPointF(x, 0), QPointF(x, area.height()));
    }
    for (double y = 0; y <= area.height(); y += 40) {
        painter.setPen(std::abs(y - area.height() / 2) < 1 ? bright : faint);
        painter.drawLine(QPointF(0, y), QPointF(area.width(), y));
    }
    painter.restore();
}

void ArtboardPainter::paintTransformGuides(QPainter& painter, const QRectF& box)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(0x66AAAAAA), 0.5));
    // The two diagonals cross at the centre of the box, the point about which elements turn.
    painter.drawLine(box.topLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomLeft());
    painter.restore();
}

void ArtboardPainter::paintCenterPoint(QPainter& painter, const QPointF& c)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(0xCCFFFFFF), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(c, 4.5, 4.5);
    // The four ticks run from 2 to 6 units out, so they cross the ring at 4.5 and leave the exact
    // centre uncovered.
    painter.drawLine(QPointF(c.x(), c.y() - 2), QPointF(c.x(), c.y() - 6));
    painter.drawLine(QPointF(c.x(), c.y() + 2), QPointF(c.x(), c.y() + 6));
    painter.drawLine(QPointF(c.x() - 2, c.y()), QPointF(c.x() - 6, c.y()));
    painter.drawLine(QPointF(c.x() + 2, c.y()), QPointF(c.x() + 6, c.y()));
    painter.restore();
}

QString ArtboardPainter::formatDuration(qint64 micros)
{
    // Fractions of a second are dropped and negative input counts as zero: 59999999 gives 00:59,
    // and 3661000000 gives 01:01:01.
    const qint64 totalSeconds = std::max<qint64>(0, micros) / 1000000;
    const qint64 hours = totalSeconds / 3600;
    const qint64 minutes = (totalSeconds / 60) % 60;
    const qint64 seconds = totalSeconds % 60;
    // Two digits is a minimum width, so 100 hours or more are written in full.
    auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    const QString ms = two(minutes) + QLatin1Char(':') + two(seconds);
    return hours > 0 ? two(hours) + QLatin1Char(':') + ms : ms;
}

} // namespace orbek
