#include "orbek/widgets/artboard/artboard_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace orbek {

QPixmap artboardPixmap(ArtboardIcon icon, const QColor& colour, int size, qreal dpr)
{
    QPixmap pixmap(int(size * dpr), int(size * dpr));
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 24-unit grid.
    p.scale(size / 24.0, size / 24.0);
    QPen pen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    auto bar = [&](double x, double y, double w, double h) {
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(x, y, w, h), 1, 1);
        p.restore();
    };
    switch (icon) {
    case ArtboardIcon::Cursor: {
        QPolygonF arrow;
        arrow << QPointF(6, 3) << QPointF(18, 14) << QPointF(12.5, 14.5) << QPointF(15.5, 21) << QPointF(13, 22)
              << QPointF(10, 15.5) << QPointF(6, 19);
        p.setBrush(colour);
        p.drawPolygon(arrow);
        break;
    }
    case ArtboardIcon::Hand:
        p.drawLine(QPointF(8, 12), QPointF(8, 6));
        p.drawLine(QPointF(11, 11), QPointF(11, 4));
        p.drawLine(QPointF(14, 11), QPointF(14, 5));
        p.drawLine(QPointF(17, 12), QPointF(17, 7));
        p.drawArc(QRectF(6, 9, 13, 13), 180 * 16, 180 * 16);
        p.drawLine(QPointF(6, 15.5), QPointF(5, 12));
        break;
    case ArtboardIcon::Text:
        p.drawLine(QPointF(5, 5), QPointF(19, 5));
        p.drawLine(QPointF(12, 5), QPointF(12, 20));
        p.drawLine(QPointF(9, 20), QPointF(15, 20));
        break;
    case ArtboardIcon::Image:
        p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
        p.drawEllipse(QPointF(9, 9.5), 1.8, 1.8);
        p.drawPolyline(QPolygonF() << QPointF(3.5, 18) << QPointF(10, 12) << QPointF(14, 15.5) << QPointF(17, 13)
                                   << QPointF(20.5, 16));
        break;
    case ArtboardIcon::Video:
        p.drawRoundedRect(QRectF(3, 6, 13, 12), 2, 2);
        p.drawPolygon(QPolygonF() << QPointF(16, 10.5) << QPointF(21, 7.5) << QPointF(21, 16.5) << QPointF(16, 13.5));
        break;
    case ArtboardIcon::Audio:
        p.drawLine(QPointF(9, 18), QPointF(9, 5));
        p.drawLine(QPointF(9, 5), QPointF(19, 3));
        p.drawLine(QPointF(19, 3), QPointF(19, 16));
        p.drawEllipse(QPointF(6.5, 18), 2.5, 2);
        p.drawEllipse(QPointF(16.5, 16), 2.5, 2);
        break;
    case ArtboardIcon::ResetZoom:
        p.drawEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
        p.drawLine(QPointF(15.5, 15.5), QPointF(21, 21));
        p.drawLine(QPointF(7.5, 10.5), QPointF(13.5, 10.5));
        break;
    case ArtboardIcon::AlignLeft:
        p.drawLine(QPointF(4, 3), QPointF(4, 21));
        bar(7, 6, 12, 4);
        bar(7, 14, 8, 4);
        break;
    case ArtboardIcon::AlignCenterH:
        p.drawLine(QPointF(12, 3), QPointF(12, 21));
        bar(5, 6, 14, 4);
        bar(8, 14, 8, 4);
        break;
    case ArtboardIcon::AlignRight:
        p.drawLine(QPointF(20, 3), QPointF(20, 21));
        bar(5, 6, 12, 4);
        bar(9, 14, 8, 4);
        break;
    case ArtboardIcon::AlignTop:
        p.drawLine(QPointF(3, 4), QPointF(21, 4));
        bar(6, 7, 4, 12);
        bar(14, 7, 4, 8);
        break;
    case ArtboardIcon::AlignMiddleV:
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        bar(6, 5, 4, 14);
        bar(14, 8, 4, 8);
        break;
    case ArtboardIcon::AlignBottom:
        p.drawLine(QPointF(3, 20), QPointF(21, 20));
        bar(6, 5, 4, 12);
        bar(14, 9, 4, 8);
        break;
    case ArtboardIcon::DistributeH:
        bar(3, 7, 4, 10);
        bar(10, 7, 4, 10);
        bar(17, 7, 4, 10);
        break;
    case ArtboardIcon::DistributeV:
        bar(7, 3, 10, 4);
        bar(7, 10, 10, 4);
        bar(7, 17, 10, 4);
        break;
    case ArtboardIcon::EyeOpen:
    case ArtboardIcon::EyeClosed: {
        QPainterPath eye;
        eye.moveTo(2, 12);
        eye.quadTo(12, 2, 22, 12);
        eye.quadTo(12, 22, 2, 12);
        p.drawPath(eye);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        if (icon == ArtboardIcon::EyeClosed)
            p.drawLine(QPointF(4, 20), QPointF(20, 4));
        break;
    }
    case ArtboardIcon::Delete:
        p.drawLine(QPointF(4, 6), QPointF(20, 6));
        p.drawLine(QPointF(9, 6), QPointF(10, 3));
        p.drawLine(QPointF(15, 6), QPointF(14, 3));
        p.drawPolyline(QPolygonF() << QPointF(6, 6) << QPointF(7, 21) << QPointF(17, 21) << QPointF(18, 6));
        break;
    case ArtboardIcon::DragHandle:
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        for (double y : {6.0, 12.0, 18.0})
            for (double x : {9.0, 15.0})
                p.drawEllipse(QPointF(x, y), 1.6, 1.6);
        break;
    case ArtboardIcon::Add:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case ArtboardIcon::Close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    }
    return pixmap;
}

QIcon artboardIcon(ArtboardIcon icon, const QColor& colour, int size)
{
    return QIcon(artboardPixmap(icon, colour, size));
}

} // namespace orbek
