/*
 * Gives the shell its icons, avatars and logo. The three icon functions turn the enum value into a
 * resource path and leave the drawing and colouring to SvgIcon. The avatar and the logo are drawn
 * here with QPainter, and the logo reads its image directly, so it registers the resource itself
 * first.
 */
#include "orbek/widgets/shell/shell_icons.h"

#include "orbek/widgets/shell/svg_icon.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

// The assets live in a static library: their resource must be registered by hand.
static void initShellAssets()
{
    // The macro declares a function in the global namespace, so it has to be used outside
    // namespace orbek. Running it more than once does no harm.
    Q_INIT_RESOURCE(assets);
}

namespace orbek {

namespace {

// Maps an icon to its file, for example folderOpen to ":/assets/icons/folder_open.svg". The names
// must match the asset files exactly, as a wrong one shows up only at run time, as an icon that is
// not drawn.
QString resource(ShellIcon icon)
{
    const char* name = "";
    // Leaving out a default branch lets the compiler warn when an icon is added to the enum
    // without a name here.
    switch (icon) {
    case ShellIcon::minimise:
        name = "minimise";
        break;
    case ShellIcon::maximise:
        name = "maximise";
        break;
    case ShellIcon::restore:
        name = "restore";
        break;
    case ShellIcon::close:
        name = "close";
        break;
    case ShellIcon::person:
        name = "person";
        break;
    case ShellIcon::folder:
        name = "folder";
        break;
    case ShellIcon::folderOpen:
        name = "folder_open";
        break;
    case ShellIcon::file:
        name = "file";
        break;
    case ShellIcon::notes:
        name = "notes";
        break;
    case ShellIcon::document:
        name = "document";
        break;
    case ShellIcon::search:
        name = "search";
        break;
    case ShellIcon::chevronLeft:
        name = "chevron_left";
        break;
    case ShellIcon::expandAll:
        name = "expand_all";
        break;
    case ShellIcon::collapseAll:
        name = "collapse_all";
        break;
    case ShellIcon::refresh:
        name = "refresh";
        break;
    case ShellIcon::antenna:
        name = "antenna";
        break;
    case ShellIcon::photoLibrary:
        name = "photo_library";
        break;
    case ShellIcon::dragHandle:
        name = "drag_handle";
        break;
    case ShellIcon::recentre:
        name = "recentre";
        break;
    case ShellIcon::update:
        name = "update";
        break;
    case ShellIcon::logout:
        name = "logout";
        break;
    case ShellIcon::block:
        name = "block";
        break;
    case ShellIcon::error:
        name = "error";
        break;
    case ShellIcon::check:
        name = "check";
        break;
    case ShellIcon::plus:
        name = "plus";
        break;
    case ShellIcon::more:
        name = "more";
        break;
    case ShellIcon::music:
        name = "music";
        break;
    case ShellIcon::warning:
        name = "warning";
        break;
    case ShellIcon::bellRing:
        name = "bell_ring";
        break;
    case ShellIcon::clock:
        name = "clock";
        break;
    }
    return QStringLiteral(":/assets/icons/%1.svg").arg(QLatin1String(name));
}

} // namespace

void paintShellIcon(QPainter& painter, ShellIcon icon, const QRectF& box, const QColor& colour)
{
    SvgIcon::paint(painter, resource(icon), box, colour);
}

QPixmap shellPixmap(ShellIcon icon, const QColor& colour, int size, qreal devicePixelRatio)
{
    // The size is in logical pixels. At 16 and the default ratio of 2.0 the pixmap holds 32 by 32
    // real pixels.
    return SvgIcon::pixmap(resource(icon), colour, size, devicePixelRatio);
}

QIcon shellIcon(ShellIcon icon, const QColor& colour, int size)
{
    // No ratio can be passed here, so the icon is made at the default of 2.0.
    return QIcon(shellPixmap(icon, colour, size));
}

void paintInitialsAvatar(QPainter& painter, const QRectF& circle, const QString& initials, int pixelSize)
{
    // The pen, brush, font and render hint all change below. Saving them leaves the caller's
    // painter as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFF27272A));
    painter.drawEllipse(circle);
    QFont font = painter.font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    // The circle was drawn without a pen to avoid an outline. Text needs one, so a pen is set
    // again before the initials.
    painter.setPen(QColor(0xFFFAFAFA));
    painter.drawText(circle, Qt::AlignCenter, initials);
    painter.restore();
}

QPixmap roundedLogo(int size, qreal radius)
{
    // Must come before the image is loaded, since no SvgIcon call may have registered the assets
    // yet.
    initShellAssets();
    QPixmap result(size, size);
    // A new pixmap has undefined content. Filling it keeps the corners outside the clip
    // transparent, and gives the empty square returned when the image fails to load.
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
    // The image is scaled to fill the whole square, so one that is not square would be stretched.
    p.drawImage(QRectF(0, 0, size, size), logo);
    return result;
}

} // namespace orbek
