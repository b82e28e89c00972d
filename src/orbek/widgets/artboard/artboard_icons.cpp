/*
 * Turns an icon value into the path of its SVG resource and has it drawn in the wanted colour and
 * size; the QIcon form goes through the pixmap form, so both use the same lookup.
 */
#include "orbek/widgets/artboard/artboard_icons.h"

#include "orbek/widgets/shell/svg_icon.h"

namespace orbek {

namespace {

QString resource(ArtboardIcon icon)
{
    const char* name = "";
    // There is no default case, so a compiler that warns about unhandled enumerators points out a
    // new icon that has no name here.
    switch (icon) {
    case ArtboardIcon::Cursor:
        name = "cursor";
        break;
    case ArtboardIcon::Hand:
        name = "hand";
        break;
    case ArtboardIcon::Text:
        name = "text";
        break;
    case ArtboardIcon::Image:
        name = "image";
        break;
    case ArtboardIcon::Video:
        name = "video";
        break;
    case ArtboardIcon::Audio:
        name = "audio";
        break;
    case ArtboardIcon::ResetZoom:
        name = "reset_zoom";
        break;
    case ArtboardIcon::AlignLeft:
        name = "align_left";
        break;
    case ArtboardIcon::AlignCenterH:
        name = "align_center_h";
        break;
    case ArtboardIcon::AlignRight:
        name = "align_right";
        break;
    case ArtboardIcon::AlignTop:
        name = "align_top";
        break;
    case ArtboardIcon::AlignMiddleV:
        name = "align_middle_v";
        break;
    case ArtboardIcon::AlignBottom:
        name = "align_bottom";
        break;
    case ArtboardIcon::DistributeH:
        name = "distribute_h";
        break;
    case ArtboardIcon::DistributeV:
        name = "distribute_v";
        break;
    case ArtboardIcon::EyeOpen:
        name = "eye_open";
        break;
    case ArtboardIcon::EyeClosed:
        name = "eye_closed";
        break;
    case ArtboardIcon::Delete:
        name = "delete";
        break;
    case ArtboardIcon::DragHandle:
        name = "drag_handle";
        break;
    // The one resource whose name does not follow its enumerator.
    case ArtboardIcon::Add:
        name = "plus";
        break;
    case ArtboardIcon::Close:
        name = "close";
        break;
    }
    // AlignCenterH, for example, gives ":/assets/icons/align_center_h.svg".
    return QStringLiteral(":/assets/icons/%1.svg").arg(QLatin1String(name));
}

} // namespace

QPixmap artboardPixmap(ArtboardIcon icon, const QColor& colour, int size, qreal dpr)
{
    return SvgIcon::pixmap(resource(icon), colour, size, dpr);
}

QIcon artboardIcon(ArtboardIcon icon, const QColor& colour, int size)
{
    // No ratio is passed, so the header's default of 2 applies on every screen. Code that needs a
    // widget's own ratio has to call artboardPixmap.
    return QIcon(artboardPixmap(icon, colour, size));
}

} // namespace orbek
