#pragma once

#include <QByteArray>
#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

namespace orbek {

// Line icons kept as SVG resources (":/assets/icons/..."). They draw in "currentColor", which takes the
// colour asked for, so one file serves every tint. Used from the GUI thread.
class SvgIcon
{
public:
    // Draws the icon stretched over box. strokeWidth, when given, replaces the file's stroke width (in
    // the file's own units), for icons whose lines must not get thinner than a pixel or so.
    static void paint(QPainter& painter, const QString& resource, const QRectF& box, const QColor& colour,
                      const QByteArray& strokeWidth = {});
    // The icon on a transparent square of size logical pixels.
    static QPixmap pixmap(const QString& resource, const QColor& colour, int size, qreal devicePixelRatio);
};

} // namespace orbek
