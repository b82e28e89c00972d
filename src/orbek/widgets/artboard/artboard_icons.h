#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace orbek {

// The artboard's small line icons (SVG resources on a 24-unit grid, drawn in any colour).
enum class ArtboardIcon
{
    Cursor,
    Hand,
    Text,
    Image,
    Video,
    Audio,
    ResetZoom,
    AlignLeft,
    AlignCenterH,
    AlignRight,
    AlignTop,
    AlignMiddleV,
    AlignBottom,
    DistributeH,
    DistributeV,
    EyeOpen,
    EyeClosed,
    Delete,
    DragHandle,
    Add,
    Close,
};

QPixmap artboardPixmap(ArtboardIcon icon, const QColor& colour, int size, qreal devicePixelRatio = 2);
QIcon artboardIcon(ArtboardIcon icon, const QColor& colour, int size = 14);

} // namespace orbek
