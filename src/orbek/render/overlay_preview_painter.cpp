/*
 * Paints a still preview of an overlay scene: a dark backdrop with a caption, the scene's layers,
 * then thin frames and a handle on the selected layer. Layer geometry is kept in overlay pixels;
 * paint scales the painter to the canvas for the contents, while toCanvas does the same sum for
 * the frames. Boxes, pictures and elements go through drawBox, drawPicture and drawElement, which
 * share picture, fillPicture and drawText. Decoded pictures, text outlines and finished text
 * images stay in member caches between calls, so repainting while a layer is dragged is mostly
 * copying.
 */
#include "orbek/render/overlay_preview_painter.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImageReader>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace orbek {

namespace {

// Layer keys are these prefixes plus an id, while the two theme boxes use the bare "title" and
// "body". Scene::selectedKey is compared with the finished key, so a selection has to be stored
// with its prefix.
const QString kElementPrefix = QStringLiteral("coel_");
const QString kImagePrefix = QStringLiteral("img_");

// Goes through fromRgba because the QColor constructor taking a QRgb ignores the alpha byte.
QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

} // namespace

// ---- helpers ----------------------------------------------------------------------------------

quint32 OverlayPreviewPainter::parseGradientFirstColor(const QString& css)
{
    static const QRegularExpression pattern(QStringLiteral("rgba?\\((\\d+),\\s*(\\d+),\\s*(\\d+),?\\s*([\\d.]*)\\)"));
    const QRegularExpressionMatch match = pattern.match(css);
    if (!match.hasMatch())
        return 0x88800080u;
    const auto channel = [&](int group) -> quint32 {
        // Only the low eight bits count; digits beyond what an integer holds keep theirs too.
        const QString digits = match.captured(group);
        // Cutting to 32 bits at each digit stops the sum from overflowing and leaves the low byte
        // right, as 256 divides 2^32. A channel of 300 comes out as 44.
        quint64 value = 0;
        for (const QChar c : digits)
            value = (value * 10 + quint64(c.digitValue())) & 0xFFFFFFFFull;
        return quint32(value) & 0xFFu;
    };
    // An rgb() colour has no fourth number and is opaque. So is one whose alpha matches the
    // pattern but is no number, such as "1.2.3".
    double alpha = 1.0;
    if (const QString a = match.captured(4); !a.isEmpty()) {
        bool ok = false;
        const double value = a.toDouble(&ok);
        alpha = ok && std::isfinite(value) ? value : 1.0;
    }
    const quint32 a8 = quint32(std::llround(alpha * 255.0)) & 0xFFu;
    return (a8 << 24) | (channel(1) << 16) | (channel(2) << 8) | channel(3);
}

// Gives -1, 0 or 1 on each axis for start, centre or end. Unknown words, "justify" among them,
// fall to left or top. drawText turns the value into a share of the free space with (a + 1) / 2,
// that is 0, 0.5 or 1.
QPoint OverlayPreviewPainter::combinedAlignment(const QString& horizontal, const QString& vertical)
{
    const int x = horizontal == u"center" ? 0 : (horizontal == u"right" ? 1 : -1);
    const int y = (vertical == u"center" || vertical == u"middle") ? 0 : (vertical == u"bottom" ? 1 : -1);
    return QPoint(x, y);
}

// Minutes and seconds padded to two digits, with no hours: 75 gives "01:15" and 3600 gives
// "60:00". The two digits are a minimum, so 6000 gives "100:00". Negative time shows as "00:00".
QString OverlayPreviewPainter::countdownText(qint64 seconds)
{
    const qint64 s = std::max<qint64>(0, seconds);
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// The second test looks for the text anywhere, so a gradient with one such stop counts as clear as
// a whole.
bool OverlayPreviewPainter::isClearBackground(const QString& css)
{
    return css == u"transparent" || css.contains(QStringLiteral("rgba(0,0,0,0)"));
}

// Only red, green and blue come from the css; its alpha is replaced by opacity.
// "rgba(10,20,30,0.2)" at opacity 0.5 is filled with alpha 128. No value means nothing is to be
// filled.
std::optional<QColor> OverlayPreviewPainter::boxFill(const QString& background, double opacity)
{
    if (isClearBackground(background))
        return std::nullopt;
    QColor colour = argb(parseGradientFirstColor(background));
    // The finite test comes first because clamp passes NaN through, and NaN can't be rounded to an
    // alpha; such an opacity counts as 1.
    const double a = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
    colour.setAlpha(int(std::lround(a * 255.0)));
    return colour;
}

// Lists layers from back to front in overlay pixels. Its choices (overlay before theme, title only
// on scriptural slides, first image with a matching id) are the ones paint makes when drawing;
// change both together, or frames appear around layers that aren't drawn.
QList<QPair<QString, QRectF>> OverlayPreviewPainter::layers(const Scene& scene)
{
    QList<QPair<QString, QRectF>> out;
    if (scene.overlay) {
        for (const CustomOverlayElement& e : scene.overlay->elements)
            out.append({kElementPrefix + e.id, QRectF(e.px, e.py, e.sw, e.sh)});
        return out;
    }
    if (!scene.theme)
        return out;
    const ObsTheme& theme = *scene.theme;
    for (const QString& entry : theme.elementOrder) {
        if (entry == u"title") {
            if (scene.slideType == u"scriptural")
                out.append({entry, QRectF(theme.title.px, theme.title.py, theme.title.sw, theme.title.sh)});
        } else if (entry == u"body") {
            out.append({entry, QRectF(theme.body.px, theme.body.py, theme.body.sw, theme.body.sh)});
        } else {
            // An entry of the order that matches no image id adds nothing, so a stale id in the
            // order does no harm.
            for (const ObsImageElement& image : theme.imageElements) {
                if (image.id == entry) {
                    out.append({kImagePrefix + image.id, QRectF(image.px, image.py, image.sw, image.sh)});
                    break;
                }
            }
        }
    }
    return out;
}

// The largest 16:9 rectangle centred in area. For 1000 x 500 the full width would need a height of
// 562.5, so the height decides and the canvas is about 889 x 500.
QRectF OverlayPreviewPainter::canvasRect(const QRectF& area)
{
    QSizeF size(area.width(), area.width() * 9.0 / 16.0);
    if (size.height() > area.height())
        size = QSizeF(area.height() * 16.0 / 9.0, area.height());
    return QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

// One factor taken from the width serves both axes, which holds as long as the canvas has the
// shape canvasRect gives it.
QRectF OverlayPreviewPainter::toCanvas(const QRectF& canvas, const QRectF& layer)
{
    const double s = canvas.width() / kCanvasWidth;
    return QRectF(canvas.left() + layer.x() * s, canvas.top() + layer.y() * s, layer.width() * s, layer.height() * s);
}

// The square's bottom right corner lies kHandleReach beyond the layer's on both axes. Reach and
// size are added after the scaling, so the handle keeps its size however small the canvas is.
QRectF OverlayPreviewPainter::handleRect(const QRectF& canvas, const QRectF& layer)
{
    const QRectF r = toCanvas(canvas, layer);
    return QRectF(r.right() + kHandleReach - kHandleSize, r.bottom() + kHandleReach - kHandleSize, kHandleSize,
                  kHandleSize);
}

// ---- pictures and texts -----------------------------------------------------------------------

const QImage* OverlayPreviewPainter::picture(const QString& path, const QSize& target, const QString& fit,
                                             QRectF* drawn, const QRectF& box)
{
    if (path.isEmpty() || target.width() < 1 || target.height() < 1)
        return nullptr;
    QFileInfo info(path);
    // Without this QFileInfo could answer from remembered data and a changed or deleted file would
    // go unnoticed.
    info.setCaching(false);
    if (!info.exists() || !info.isFile()) {
        m_images.remove(path);
        return nullptr;
    }
    ImageEntry& entry = m_images[path];
    // Decodes again when the time or size of the file has changed, and drops the scaled copy made
    // from the old pixels. A file that failed to decode leaves a null image, so it is tried again
    // on each call.
    if (entry.image.isNull() || entry.modified != info.lastModified() || entry.size != info.size()) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        entry.image = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        entry.modified = info.lastModified();
        entry.size = info.size();
        entry.scaled = QImage();
    }
    if (entry.image.isNull())
        return nullptr;
    // A 400 x 200 picture for a 100 x 100 target becomes 100 x 100 with "fill", 200 x 100 with
    // "cover" and 100 x 50 with anything else.
    QSize size = entry.image.size();
    if (fit == u"fill")
        size = target;
    else if (fit == u"cover")
        size.scale(target, Qt::KeepAspectRatioByExpanding);
    else
        size.scale(target, Qt::KeepAspectRatio);
    // A very thin picture can round to zero on one side; one pixel is kept so that scaling still
    // yields an image.
    size = size.expandedTo(QSize(1, 1));
    // Each path keeps one scaled copy, so asking for the same file at another size or fit scales
    // it anew from the full picture.
    if (entry.scaled.isNull() || entry.scaledFor != size || entry.scaledFit != fit) {
        entry.scaled = entry.image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        entry.scaledFor = size;
        entry.scaledFit = fit;
    }
    *drawn = QRectF(box.center() - QPointF(size.width() / 2.0, size.height() / 2.0), QSizeF(size));
    return &entry.scaled;
}

// Lays the text out as one outline path with its origin at the block's top left, and caches it.
// Colour, shadow and stroke play no part here, so changing them reuses the layout. The reference
// points into m_texts, which a later call may clear.
const OverlayPreviewPainter::TextBlock& OverlayPreviewPainter::textBlock(const TextStyle& style)
{
    const QString key = QStringLiteral("%1\x1F%2\x1F%3\x1F%4\x1F%5\x1F%6\x1F%7\x1F%8")
                            .arg(style.text, style.family)
                            .arg(style.pixelSize)
                            .arg(style.bold)
                            .arg(style.lineHeight)
                            .arg(style.align)
                            .arg(style.singleLine)
                            .arg(style.wrapWidth);
    if (const auto it = m_texts.constFind(key); it != m_texts.constEnd())
        return *it;
    // Emptied as a whole rather than entry by entry. This happens before the new block is
    // inserted, so the returned reference stays valid.
    if (m_texts.size() > 256)
        m_texts.clear();

    QFont font(style.family.isEmpty() ? QStringLiteral("Segoe UI") : style.family);
    font.setPixelSize(std::max(1, int(std::lround(style.pixelSize))));
    font.setWeight(style.bold ? QFont::Bold : QFont::Normal);
    const QFontMetricsF metrics(font);
    // Uses the unrounded pixel size, while the font itself takes a whole number of at least 1.
    const double lineHeight = std::max(1.0, style.pixelSize * style.lineHeight);

    // Lines of words: one line for a single-line text, else greedy wrapping at the wrap width.
    QList<QStringList> lines;
    // Line breaks in the text split it even when singleLine is set; that flag only turns off
    // wrapping. Runs of spaces shrink to one, and an empty paragraph still adds an empty line.
    for (const QString& paragraph : style.text.split(QLatin1Char('\n'))) {
        const QStringList words = paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QStringList line;
        for (const QString& word : words) {
            QStringList next = line;
            next << word;
            // With words 40 wide, spaces 5 and a wrap width of 100, two words (85) fit and the
            // third (130) starts a new line. The check for an empty line lets a word wider than
            // the limit stand alone; drawText then shrinks the block.
            if (!style.singleLine && !line.isEmpty() && metrics.horizontalAdvance(next.join(' ')) > style.wrapWidth) {
                lines << line;
                line = QStringList{word};
            } else {
                line = next;
            }
        }
        lines << line;
    }
    double blockWidth = 0;
    for (const QStringList& line : lines)
        blockWidth = std::max(blockWidth, metrics.horizontalAdvance(line.join(' ')));
    if (!style.singleLine && style.wrapWidth > 0)
        blockWidth = std::max(blockWidth, std::min(style.wrapWidth, blockWidth));

    TextBlock block;
    const double space = metrics.horizontalAdvance(QLatin1Char(' '));
    for (int i = 0; i < int(lines.size()); ++i) {
        const QStringList& line = lines.at(i);
        // Centres the font's height within the line. With a line height of 48, a font height of 40
        // and an ascent of 32, the baselines are at 36, 84 and so on.
        const double baseline = i * lineHeight + (lineHeight - metrics.height()) / 2 + metrics.ascent();
        const double width = metrics.horizontalAdvance(line.join(' '));
        // The block's last line and lines of one word stay at the left; the latter would also
        // divide by zero below.
        const bool justify = style.align == u"justify" && i + 1 < int(lines.size()) && line.size() > 1;
        if (justify) {
            double wordsWidth = 0;
            for (const QString& word : line)
                wordsWidth += metrics.horizontalAdvance(word);
            // Spreads the space left by the words evenly. Words 80, 70 and 60 wide in a block of
            // 300 leave 90, so each of the two gaps is 45.
            const double gap = (blockWidth - wordsWidth) / double(line.size() - 1);
            double x = 0;
            for (const QString& word : line) {
                block.path.addText(QPointF(x, baseline), font, word);
                x += metrics.horizontalAdvance(word) + gap;
            }
            continue;
        }
        double x = 0;
        if (style.align == u"center")
            x = (blockWidth - width) / 2;
        else if (style.align == u"right")
            x = blockWidth - width;
        Q_UNUSED(space);
        block.path.addText(QPointF(x, baseline), font, line.join(' '));
    }
    block.size = QSizeF(blockWidth, lineHeight * double(lines.size()));
    return *m_texts.insert(key, block);
}

// Fits the text block into inner by shrinking it as a whole, aligns it, and copies it from a
// cached image that is painted on first use.
void OverlayPreviewPainter::drawText(QPainter& painter, const QRectF& inner, const TextStyle& style,
                                     const QString& horizontal, const QString& vertical, quint32 color, double shadowX,
                                     double shadowY, double shadowBlur, quint32 shadowColor, double strokeWidth,
                                     quint32 strokeColor)
{
    // inner is in overlay pixels; the painter is already scaled to the canvas.
    const TextBlock& block = textBlock(style);
    if (block.size.isEmpty() || inner.width() <= 0 || inner.height() <= 0)
        return;
    // Shrinks but never enlarges. A 400 x 100 block in a 200 x 100 box gets k = 0.5 and measures
    // 200 x 50; centred vertically it starts 25 below the top.
    const double k = std::min({1.0, inner.width() / block.size.width(), inner.height() / block.size.height()});
    const QSizeF size = block.size * k;
    const QPoint align = combinedAlignment(horizontal, vertical);
    const double x = inner.left() + (inner.width() - size.width()) * (align.x() + 1) / 2.0;
    const double y = inner.top() + (inner.height() - size.height()) * (align.y() + 1) / 2.0;
    // The finished text (outline, shadow, fill) is kept as a picture at the scale it is shown at, so
    // moving its box only copies it.
    const double total = std::abs(painter.transform().m11()) * k * painter.device()->devicePixelRatioF();
    const bool hasShadow = shadowBlur > 0 || shadowX != 0 || shadowY != 0;
    // Margins are in the block's own units, before k is applied. Shadow offsets and blur are
    // divided by k so that they keep their set size on the overlay: 4 at k = 0.5 becomes 8 here
    // and shows as 4. The stroke isn't divided, so it thins along with the text.
    const double margin = std::max(0.0, strokeWidth) +
                          (hasShadow ? (std::abs(shadowX) + std::abs(shadowY) + std::max(0.0, shadowBlur)) / k : 0.0) +
                          2;
    const QRectF bounds = block.path.boundingRect().adjusted(-margin, -margin, margin, margin);
    const QSize pixels(int(std::ceil(bounds.width() * total)), int(std::ceil(bounds.height() * total)));
    // Bounds the memory of one text image; text needing more than 8000 pixels on a side isn't
    // drawn.
    if (pixels.isEmpty() || pixels.width() > 8000 || pixels.height() > 8000)
        return;
    // The text is joined on outside arg(), so a percent sign in it isn't taken for a placeholder.
    // The position is left out of the key, which is why moving a box finds the same image.
    const QString key =
        style.text + QChar(0x1E) + style.family +
        QStringLiteral("|%1|%2|%3|%4|%5|%6|%7|%8|%9")
            .arg(style.pixelSize)
            .arg(style.bold)
            .arg(style.lineHeight)
            .arg(style.align)
            .arg(style.singleLine)
            .arg(style.wrapWidth)
            .arg(color)
            .arg(total, 0, 'f', 4)
            .arg(strokeWidth) +
        QStringLiteral("|%1|%2|%3|%4|%5").arg(strokeColor).arg(shadowX).arg(shadowY).arg(shadowBlur).arg(shadowColor);
    auto it = m_textImages.find(key);
    if (it == m_textImages.end()) {
        if (m_textImages.size() > 64)
            m_textImages.clear();
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Scale has to come before translate: the shift is then in block units and puts the corner
        // of bounds, margin included, on pixel 0,0.
        p.scale(total, total);
        p.translate(-bounds.topLeft());
        // The stroke is centred on the outline and the fill painted last covers its inner half, so
        // a width of 4 shows as 2 around the letters. The shadow is painted between the two and
        // lies over the stroke.
        if (strokeWidth > 0)
            p.strokePath(block.path, QPen(argb(strokeColor), strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (hasShadow) {
            const QPainterPath shadow = block.path.translated(shadowX / k, shadowY / k);
            const QColor c = argb(shadowColor);
            if (shadowBlur > 0) {
                // A soft edge standing for the blur.
                QColor soft = c;
                soft.setAlphaF(c.alphaF() * 0.35);
                p.strokePath(shadow, QPen(soft, shadowBlur / k, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            }
            p.fillPath(shadow, c);
        }
        p.fillPath(block.path, argb(color));
        // Ends painting before the image is stored, since copying a QImage that is still being
        // painted on makes a deep copy.
        p.end();
        it = m_textImages.insert(key, image);
    }
    painter.save();
    // x and y place the block's origin, not the image's corner. The image is drawn at bounds, so
    // its margin with stroke and shadow may reach outside inner.
    painter.translate(x, y);
    painter.scale(k, k);
    painter.drawImage(bounds, *it);
    painter.restore();
}

// ---- layers -----------------------------------------------------------------------------------

void OverlayPreviewPainter::drawBox(QPainter& painter, const QRectF& rect, double scale, const ObsBoxStyle& box,
                                    const QString& text, bool singleLine, double lineHeight)
{
    QPainterPath shape;
    shape.addRoundedRect(rect, box.borderRadius, box.borderRadius);
    if (!box.bgImage.isEmpty()) {
        QRectF drawn;
        // The rectangle is in overlay pixels and the picture is wanted in screen pixels: 800 x 450
        // at scale 0.5 asks for 400 x 225.
        const QSize target = (QSizeF(rect.size()) * scale).toSize();
        if (const QImage* image = picture(box.bgImage, target, QStringLiteral("cover"), &drawn, rect))
            fillPicture(painter, rect, box.borderRadius, *image, pictureRect(rect, *image, scale), scale, box.opacity);
    } else if (const std::optional<QColor> fill = boxFill(box.background, box.opacity)) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(shape, *fill);
        painter.restore();
    }
    if (text.isEmpty())
        return;
    const QRectF inner = rect.adjusted(box.paddingH, box.paddingV, -box.paddingH, -box.paddingV);
    // The wrap width is at least 1 even when the padding uses up the box; drawText then returns
    // early because inner has no area.
    TextStyle style{text,       box.fontFamily, double(box.fontSize), box.bold,
                    lineHeight, box.textAlign,  singleLine,           std::max(1.0, inner.width())};
    drawText(painter, inner, style, box.textAlign, box.verticalAlign, box.color, box.shadowOffsetX, box.shadowOffsetY,
             box.shadowBlur, box.shadowColor, box.strokeWidth, box.strokeColor);
}

void OverlayPreviewPainter::fillPicture(QPainter& painter, const QRectF& rect, double radius, const QImage& picture,
                                        const QRectF& drawn, double scale, double opacity)
{
    // The picture was scaled to screen pixels; the painter works in overlay pixels. It is laid down as
    // a brush over the rounded shape, which costs far less than clipping to a path.
    QBrush brush(picture);
    QTransform transform;
    // Maps picture pixel p to drawn's corner plus p / scale. At scale 0.5, pixel 100 lies 200
    // overlay pixels from the left edge of drawn.
    transform.translate(drawn.left(), drawn.top());
    transform.scale(1.0 / scale, 1.0 / scale);
    brush.setTransform(transform);
    painter.save();
    painter.setOpacity(std::clamp(opacity, 0.0, 1.0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    // A texture brush repeats outside its picture, so the area is cut to where the picture lies.
    // With a fit that leaves bars, the rounded corners therefore belong to the picture and not to
    // the box.
    const QRectF area = rect.intersected(QRectF(drawn.topLeft(), QSizeF(picture.size()) / scale));
    if (radius > 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawRoundedRect(area, radius, radius);
    } else {
        painter.drawRect(area);
    }
    painter.restore();
}

// Draws an image layer, or a grey box with a sign when picture returns null.
void OverlayPreviewPainter::drawPicture(QPainter& painter, const QRectF& rect, double scale,
                                        const ObsImageElement& image)
{
    QRectF drawn;
    const QSize target = (QSizeF(rect.size()) * scale).toSize();
    // The qualifier is needed because the local variable of the same name already hides the method
    // within its own initializer.
    if (const QImage* picture = this->picture(image.imagePath, target, image.fit, &drawn, rect)) {
        fillPicture(painter, rect, image.borderRadius, *picture, pictureRect(rect, *picture, scale), scale,
                    image.opacity);
        return;
    }
    painter.save();
    QPainterPath shape;
    shape.addRoundedRect(rect, image.borderRadius, image.borderRadius);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, QColor(0x33, 0x33, 0x33));
    // A broken-picture sign: a frame with a crack.
    const double side = std::min({rect.width(), rect.height(), 24.0 / scale}) * 0.8;
    const QRectF icon(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    painter.setPen(QPen(QColor(0x66, 0x66, 0x66), 2.0 / scale));
    painter.drawRect(icon);
    painter.drawLine(icon.topLeft() + QPointF(side * 0.55, 0), icon.center());
    painter.drawLine(icon.center(), icon.bottomLeft() + QPointF(side * 0.4, 0));
    painter.restore();
}

// The picture is already scaled to screen pixels, so dividing by scale gives its size in overlay
// pixels. It is centred on rect and, with "cover", reaches past it.
QRectF OverlayPreviewPainter::pictureRect(const QRectF& rect, const QImage& picture, double scale)
{
    const QSizeF size = QSizeF(picture.size()) / scale;
    return QRectF(rect.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

// Draws one custom overlay element. An image returns early with its picture or a placeholder; the
// other types get a background and then text.
void OverlayPreviewPainter::drawElement(QPainter& painter, const QRectF& rect, double scale,
                                        const CustomOverlayElement& e, qint64 countdownSeconds)
{
    QPainterPath shape;
    shape.addRoundedRect(rect, e.borderRadius, e.borderRadius);
    if (e.type == u"image") {
        QRectF drawn;
        const QSize target = (QSizeF(rect.size()) * scale).toSize();
        if (const QImage* picture = this->picture(e.imagePath, target, e.imageFit, &drawn, rect)) {
            fillPicture(painter, rect, e.borderRadius, *picture, pictureRect(rect, *picture, scale), scale,
                        e.imageOpacity);
            return;
        }
        painter.save();
        {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(shape, QColor(0x33, 0x33, 0x33));
            QFont font;
            font.setPixelSize(std::max(1, int(std::lround(10 / scale))));
            painter.setFont(font);
            painter.setPen(QColor(0x88, 0x88, 0x88));
            // The frame spans 20 to 2 screen pixels above the centre. The caption's rectangle
            // starts 16 lower, which moves its centre 8 down and clear of the frame.
            const QRectF iconBox(rect.center() - QPointF(12 / scale, 20 / scale), QSizeF(24 / scale, 18 / scale));
            painter.drawRect(iconBox);
            painter.drawText(rect.adjusted(0, 16 / scale, 0, 0), Qt::AlignCenter, QStringLiteral("No image"));
        }
        painter.restore();
        return;
    }
    if (const std::optional<QColor> fill = boxFill(e.background, e.opacity)) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(shape, *fill);
        painter.restore();
    }
    QString text;
    // The countdown shows the seconds passed in, a timer a fixed "00:00". An empty text gets a
    // sample word so that the element can still be seen.
    if (e.type == u"countdown")
        text = countdownText(countdownSeconds);
    else if (e.type == u"timer")
        text = QStringLiteral("00:00");
    else
        text = e.text.isEmpty() ? QStringLiteral("Text") : e.text;
    const QRectF inner = rect.adjusted(e.paddingH, e.paddingV, -e.paddingH, -e.paddingV);
    if (e.fontSize <= 0)
        return;
    TextStyle style{text, e.fontFamily, e.fontSize, e.bold, 1.2, e.textAlign, false, std::max(1.0, inner.width())};
    drawText(painter, inner, style, e.textAlign, e.verticalAlign, e.color, e.shadowOffsetX, e.shadowOffsetY,
             e.shadowBlur, e.shadowColor, e.strokeWidth, e.strokeColor);
}

// Paints from back to front: backdrop, caption, layers, frames, selection, border. The save and
// restore pairs separate three states: overlay pixels for the layers, canvas pixels clipped to the
// canvas for the faint frames, and a wider clip for the selection.
void OverlayPreviewPainter::paint(QPainter& painter, const QRectF& canvas, const Scene& scene)
{
    const double s = canvas.width() / kCanvasWidth;
    painter.save();
    painter.setClipRect(canvas);
    painter.fillRect(canvas, QColor(0x1A, 0x1A, 0x1A));
    QLinearGradient gradient(canvas.topLeft(), canvas.bottomLeft());
    gradient.setColorAt(0, QColor(0x2A, 0x35, 0x44, 0x78));
    gradient.setColorAt(1, QColor(0x1A, 0x20, 0x30, 0x78));
    painter.fillRect(canvas, gradient);

    QFont caption;
    caption.setPixelSize(std::max(1, int(std::lround(24 * s))));
    caption.setWeight(QFont::Light);
    painter.setFont(caption);
    painter.setPen(QColor(0x55, 0x55, 0x55));
    painter.drawText(QRectF(canvas.left(), canvas.top() + 40 * s, canvas.width(), 40 * s),
                     Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("📷 Camera / Video Feed Preview"));

    // Layers, drawn in overlay pixels.
    painter.save();
    painter.translate(canvas.topLeft());
    painter.scale(s, s);
    // Same precedence and order as in layers(), which supplies the frames drawn further down.
    if (scene.overlay) {
        for (const CustomOverlayElement& e : scene.overlay->elements)
            drawElement(painter, QRectF(e.px, e.py, e.sw, e.sh), s, e, scene.overlay->countdownSeconds);
    } else if (scene.theme) {
        const ObsTheme& theme = *scene.theme;
        for (const QString& entry : theme.elementOrder) {
            if (entry == u"title") {
                // slideType decides whether the title box exists, previewType whether it holds
                // sample text; with only the first set to scriptural the box is drawn empty.
                if (scene.slideType == u"scriptural") {
                    const ObsBoxStyle& b = theme.title;
                    drawBox(painter, QRectF(b.px, b.py, b.sw, b.sh), s, b,
                            scene.previewType == u"scriptural" ? QStringLiteral("JOHN 3:16 (NLT)") : QString(), true,
                            1.2);
                }
            } else if (entry == u"body") {
                const ObsBoxStyle& b = theme.body;
                QString text;
                if (scene.previewType == u"scriptural")
                    text = QStringLiteral("\"For God so loved the world that He gave His only Son, that whoever "
                                          "believes in Him shall not perish but have eternal life.\"");
                else if (scene.previewType == u"song")
                    text = QStringLiteral("How sweet the sound, that saved a wretch like me");
                else
                    text = QStringLiteral("Welcome to our Sunday Service!");
                drawBox(painter, QRectF(b.px, b.py, b.sw, b.sh), s, b, text, false, 1.3);
            } else {
                for (const ObsImageElement& image : theme.imageElements) {
                    if (image.id == entry) {
                        drawPicture(painter, QRectF(image.px, image.py, image.sw, image.sh), s, image);
                        break;
                    }
                }
            }
        }
    }
    // Back in canvas pixels, so the pen widths of the frames don't shrink with the preview.
    painter.restore();

    // Frames: a faint outline on every layer, green on the selected one with its handle.
    painter.setRenderHint(QPainter::Antialiasing);
    std::optional<QRectF> selected;
    for (const auto& [key, rect] : layers(scene)) {
        const QRectF r = toCanvas(canvas, rect);
        // The selected layer is put off until after the loop, so its frame lies over those of
        // layers in front of it.
        if (key == scene.selectedKey) {
            selected = rect;
            continue;
        }
        painter.setPen(QPen(QColor(255, 255, 255, 0x22), 0.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
    }
    painter.restore();
    if (selected) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        // Drawn after the canvas clip is gone, with room on the right and below for the handle;
        // otherwise a layer ending at the canvas corner would have its handle cut off.
        painter.setClipRect(canvas.adjusted(-kHandleReach - 2, -2, kHandleReach + 2, kHandleReach + 2));
        painter.setPen(QPen(QColor(0x66, 0xBB, 0x6A), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(toCanvas(canvas, *selected));
        const QRectF handle = handleRect(canvas, *selected);
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(QColor(0x66, 0xBB, 0x6A));
        painter.drawRect(handle);
        painter.restore();
    }
    painter.save();
    painter.setPen(QColor(0x33, 0x33, 0x33));
    painter.setBrush(Qt::NoBrush);
    // A one pixel pen draws the right and bottom edges just past the rectangle, so it is made one
    // smaller to keep the border within the canvas.
    painter.drawRect(canvas.adjusted(0, 0, -1, -1));
    painter.restore();
}

} // namespace orbek
