/*
 * Draws SVG resources in a chosen colour by editing their text before it is parsed. fileText keeps
 * each file's source, renderer puts in the colour, alpha and stroke width and caches the parsed
 * result, and paint draws it. pixmap goes through paint, so both share the cache.
 */
#include "orbek/widgets/shell/svg_icon.h"

#include <QCache>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QtMath>

// The assets live in a static library: their resource must be registered by hand.
static void initIconAssets()
{
    Q_INIT_RESOURCE(assets);
}

namespace orbek {

namespace {

// A file that cannot be opened is remembered as empty text and is not tried again. The reference
// may become invalid at the next insertion, so callers copy the text at once.
const QByteArray& fileText(const QString& resource)
{
    static QHash<QString, QByteArray> texts;
    auto it = texts.find(resource);
    if (it == texts.end()) {
        // A static initialiser runs once, so the assets are registered before the first file is
        // opened and not again.
        static const bool registered = (initIconAssets(), true);
        Q_UNUSED(registered);
        QFile file(resource);
        it = texts.insert(resource, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return *it;
}

// One renderer per icon, colour and stroke width; a fading colour makes many, so the oldest go.
QSvgRenderer* renderer(const QString& resource, const QColor& colour, const QByteArray& strokeWidth)
{
    static QCache<QString, QSvgRenderer> renderers(256);
    const QString rgb = colour.name(QColor::HexRgb);
    // The key includes the alpha, because it changes the text too. Red at alpha 128 has
    // "#80ff0000" in its key, while "#ff0000" goes into the SVG and the opacity is added as
    // 0.5020.
    const QString key = resource + QLatin1Char('|') + colour.name(QColor::HexArgb) + QLatin1Char('|') +
                        QString::fromLatin1(strokeWidth);
    if (QSvgRenderer* cached = renderers.object(key))
        return cached;
    QByteArray text = fileText(resource);
    if (text.isEmpty())
        return nullptr;
    text.replace("currentColor", rgb.toLatin1());
    if (colour.alpha() != 255) {
        // Every line and fill takes the colour's alpha on its own, as when drawn with a translucent pen.
        const QByteArray alpha = QByteArray::number(colour.alphaF(), 'f', 4);
        text.replace("<g ", "<g stroke-opacity=\"" + alpha + "\" fill-opacity=\"" + alpha + "\" ");
    }
    if (!strokeWidth.isEmpty()) {
        static const QRegularExpression width(QStringLiteral("stroke-width=\"[^\"]*\""));
        const QRegularExpressionMatch match = width.match(QString::fromUtf8(text));
        if (match.hasMatch())
            text.replace(match.capturedStart(), match.capturedLength(), "stroke-width=\"" + strokeWidth + '"');
    }
    auto* created = new QSvgRenderer(text);
    // A broken SVG is not cached. The null result makes paint draw nothing.
    if (!created->isValid()) {
        delete created;
        return nullptr;
    }
    // The cache owns the renderer and may delete it at a later insertion, so callers use the
    // pointer at once and do not keep it.
    renderers.insert(key, created);
    return created;
}

} // namespace

void SvgIcon::paint(QPainter& painter, const QString& resource, const QRectF& box, const QColor& colour,
                    const QByteArray& strokeWidth)
{
    QSvgRenderer* svg = renderer(resource, colour, strokeWidth);
    if (!svg)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    svg->render(&painter, box);
    painter.restore();
}

QPixmap SvgIcon::pixmap(const QString& resource, const QColor& colour, int size, qreal devicePixelRatio)
{
    // Rounding up keeps the edge from being cut off: 15 at a ratio of 1.5 is 22.5, so 23 pixels.
    QPixmap pixmap(qCeil(size * devicePixelRatio), qCeil(size * devicePixelRatio));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // The pixmap's ratio is already set, so the painter works in logical units and the box is size
    // by size.
    paint(p, resource, QRectF(0, 0, size, size), colour);
    return pixmap;
}

} // namespace orbek
