#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace orbek {

// The shell's line icons: SVG resources on a 24-unit grid, so they scale and take any colour.
enum class ShellIcon
{
    minimise,
    maximise,
    restore,
    close,
    person,
    folder,
    folderOpen,
    file,
    notes,
    document,
    search,
    chevronLeft,
    expandAll,
    collapseAll,
    refresh,
    antenna,
    photoLibrary,
    dragHandle,
    recentre,
    update,
    logout,
    block,
    error,
    check,
    plus,
    more,
    music,
    warning,
    bellRing,
    clock,
};

void paintShellIcon(QPainter& painter, ShellIcon icon, const QRectF& box, const QColor& colour);
QPixmap shellPixmap(ShellIcon icon, const QColor& colour, int size, qreal devicePixelRatio = 2.0);
QIcon shellIcon(ShellIcon icon, const QColor& colour, int size);

// A round avatar holding the initials.
void paintInitialsAvatar(QPainter& painter, const QRectF& circle, const QString& initials, int pixelSize);

// The logo asset with rounded corners; an empty (transparent) square when it cannot be loaded.
QPixmap roundedLogo(int size, qreal radius);

} // namespace orbek
