#include "orbek/widgets/shell/shell_icons.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

// The assets live in a static library: their resource must be registered by hand.
static void initShellAssets()
{
    Q_INIT_RESOURCE(assets);
}

namespace orbek {

namespace {

// Glyphs are drawn on a 24-unit grid and scaled into the box.
void drawGlyph(QPainter& p, ShellIcon icon, const QColor& c)
{
    QPen pen(c, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case ShellIcon::minimise:
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case ShellIcon::maximise:
        p.drawRect(QRectF(5, 5, 14, 14));
        break;
    case ShellIcon::restore:
        p.drawRect(QRectF(4, 8, 12, 12));
        p.drawPolyline(QPolygonF({QPointF(8, 8), QPointF(8, 4), QPointF(20, 4), QPointF(20, 16), QPointF(16, 16)}));
        break;
    case ShellIcon::close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case ShellIcon::person:
        p.drawEllipse(QPointF(12, 8), 4, 4);
        p.drawArc(QRectF(4, 14, 16, 12), 0, 180 * 16);
        break;
    case ShellIcon::folder:
    case ShellIcon::folderOpen: {
        QPainterPath path;
        path.moveTo(3, 7);
        path.lineTo(3, 19);
        path.lineTo(21, 19);
        path.lineTo(21, 9);
        path.lineTo(12, 9);
        path.lineTo(10, 6);
        path.lineTo(4, 6);
        path.closeSubpath();
        p.drawPath(path);
        if (icon == ShellIcon::folderOpen)
            p.drawLine(QPointF(3, 12), QPointF(21, 12));
        break;
    }
    case ShellIcon::file:
    case ShellIcon::document:
    case ShellIcon::notes: {
        QPainterPath page;
        page.moveTo(6, 3);
        page.lineTo(14, 3);
        page.lineTo(19, 8);
        page.lineTo(19, 21);
        page.lineTo(6, 21);
        page.closeSubpath();
        p.drawPath(page);
        p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
        if (icon == ShellIcon::document) {
            p.drawLine(QPointF(9, 13), QPointF(16, 13));
            p.drawLine(QPointF(9, 17), QPointF(16, 17));
        } else if (icon == ShellIcon::notes) {
            p.drawLine(QPointF(9, 12), QPointF(16, 12));
            p.drawLine(QPointF(9, 15), QPointF(16, 15));
            p.drawLine(QPointF(9, 18), QPointF(13, 18));
        }
        break;
    }
    case ShellIcon::search:
        p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
        p.drawLine(QPointF(15, 15), QPointF(20, 20));
        break;
    case ShellIcon::chevronLeft:
        p.drawPolyline(QPolygonF({QPointF(15, 5), QPointF(8, 12), QPointF(15, 19)}));
        break;
    case ShellIcon::expandAll:
        p.drawPolyline(QPolygonF({QPointF(7, 9), QPointF(12, 4), QPointF(17, 9)}));
        p.drawPolyline(QPolygonF({QPointF(7, 15), QPointF(12, 20), QPointF(17, 15)}));
        break;
    case ShellIcon::collapseAll:
        p.drawPolyline(QPolygonF({QPointF(7, 4), QPointF(12, 9), QPointF(17, 4)}));
        p.drawPolyline(QPolygonF({QPointF(7, 20), QPointF(12, 15), QPointF(17, 20)}));
        break;
    case ShellIcon::refresh:
    case ShellIcon::update:
        p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 270 * 16);
        p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(17.5, 5.5), QPointF(14, 8.5)}));
        if (icon == ShellIcon::update)
            p.drawLine(QPointF(12, 9), QPointF(12, 14));
        break;
    case ShellIcon::antenna:
        p.drawEllipse(QPointF(12, 11), 2, 2);
        p.drawLine(QPointF(12, 13), QPointF(12, 21));
        p.drawArc(QRectF(6, 5, 12, 12), 135 * 16, 90 * 16);
        p.drawArc(QRectF(6, 5, 12, 12), -45 * 16, 90 * 16);
        p.drawArc(QRectF(2, 1, 20, 20), 135 * 16, 90 * 16);
        p.drawArc(QRectF(2, 1, 20, 20), -45 * 16, 90 * 16);
        break;
    case ShellIcon::photoLibrary:
        p.drawRoundedRect(QRectF(7, 3, 14, 14), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(3, 7), QPointF(3, 21), QPointF(17, 21)}));
        p.drawPolyline(QPolygonF({QPointF(9, 15), QPointF(13, 10), QPointF(16, 13), QPointF(19, 9)}));
        break;
    case ShellIcon::dragHandle:
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        for (int col = 0; col < 2; ++col) {
            for (int row = 0; row < 3; ++row)
                p.drawEllipse(QPointF(9 + col * 6, 6 + row * 6), 1.6, 1.6);
        }
        break;
    case ShellIcon::recentre:
        p.drawEllipse(QPointF(12, 12), 6, 6);
        p.drawLine(QPointF(12, 2), QPointF(12, 6));
        p.drawLine(QPointF(12, 18), QPointF(12, 22));
        p.drawLine(QPointF(2, 12), QPointF(6, 12));
        p.drawLine(QPointF(18, 12), QPointF(22, 12));
        break;
    case ShellIcon::logout:
        p.drawPolyline(QPolygonF({QPointF(10, 4), QPointF(4, 4), QPointF(4, 20), QPointF(10, 20)}));
        p.drawLine(QPointF(9, 12), QPointF(20, 12));
        p.drawPolyline(QPolygonF({QPointF(16, 8), QPointF(20, 12), QPointF(16, 16)}));
        break;
    case ShellIcon::block:
        p.drawEllipse(QPointF(12, 12), 8, 8);
        p.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
        break;
    case ShellIcon::error:
        p.drawEllipse(QPointF(12, 12), 8, 8);
        p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
        p.drawPoint(QPointF(12, 16.5));
        break;
    case ShellIcon::check:
        p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 7)}));
        break;
    case ShellIcon::plus:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case ShellIcon::more:
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(12, 6 + i * 6), 1.8, 1.8);
        break;
    case ShellIcon::music:
        p.drawEllipse(QPointF(8, 18), 3, 2.5);
        p.drawEllipse(QPointF(17, 16), 3, 2.5);
        p.drawPolyline(QPolygonF({QPointF(11, 18), QPointF(11, 5), QPointF(20, 3), QPointF(20, 16)}));
        break;
    }
}

} // namespace

void paintShellIcon(QPainter& painter, ShellIcon icon, const QRectF& box, const QColor& colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    drawGlyph(painter, icon, colour);
    painter.restore();
}

QPixmap shellPixmap(ShellIcon icon, const QColor& colour, int size, qreal devicePixelRatio)
{
    QPixmap pixmap(qCeil(size * devicePixelRatio), qCeil(size * devicePixelRatio));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintShellIcon(p, icon, QRectF(0, 0, size, size), colour);
    return pixmap;
}

QIcon shellIcon(ShellIcon icon, const QColor& colour, int size)
{
    return QIcon(shellPixmap(icon, colour, size));
}

void paintInitialsAvatar(QPainter& painter, const QRectF& circle, const QString& initials, int pixelSize)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFF27272A));
    painter.drawEllipse(circle);
    QFont font = painter.font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(QColor(0xFFFAFAFA));
    painter.drawText(circle, Qt::AlignCenter, initials);
    painter.restore();
}

QPixmap roundedLogo(int size, qreal radius)
{
    initShellAssets();
    QPixmap result(size, size);
    result.fill(Qt::transparent);
    const QImage logo(QStringLiteral(":/assets/zp-logo.png"));
    if (logo.isNull())
        return result;
    QPainter p(&result);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
    p.setClipPath(clip);
    p.drawImage(QRectF(0, 0, size, size), logo);
    return result;
}

} // namespace orbek
