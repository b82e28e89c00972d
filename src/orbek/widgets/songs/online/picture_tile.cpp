/*
 * A clickable label that paints a picture picked from disk, else one stored under an address, else
 * a placeholder text. A left click runs pick(), whose chosen file goes to setPickedPath().
 * showStored() just notes the cache and address; paintEvent() asks the cache, and imageReady
 * brings the repaint.
 */
#include "orbek/widgets/songs/online/picture_tile.h"

#include "orbek/widgets/shell/file_dialogs.h"
#include "orbek/widgets/songs/online/online_image_cache.h"
#include "orbek/widgets/songs/online/online_ui.h"

#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace orbek {

PictureTile::PictureTile(int width, int height, bool round, QString placeholder, QWidget* parent)
    : QLabel(parent), m_round(round), m_placeholder(std::move(placeholder))
{
    setObjectName("pictureTile");
    setFixedSize(width, height);
    setCursor(Qt::PointingHandCursor);
}

void PictureTile::setPickedPath(const QString& path)
{
    m_path = path;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // An unreadable file leaves a null image, so painting falls back to the stored picture or
    // placeholder; picked is emitted regardless.
    m_image = reader.read();
    update();
    emit picked(path);
}

void PictureTile::pick()
{
    const QString path = FileDialogs::instance().openFile(
        this, QStringLiteral("Choose Picture"), QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"));
    if (!path.isEmpty())
        setPickedPath(path);
}

void PictureTile::showStored(OnlineImageCache& images, const QString& url)
{
    // Kept as a plain pointer, so the cache must outlive the tile's painting.
    m_images = &images;
    m_storedUrl = url;
    connect(&images, &OnlineImageCache::imageReady, this, [this](const QString& ready) {
        if (ready == m_storedUrl)
            update();
    });
    update();
}

void PictureTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isEnabled())
        pick();
}

void PictureTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    // A round 100x100 tile has r at 98x98 and a radius of 49, a full circle.
    const qreal radius = m_round ? std::min(r.width(), r.height()) / 2 : 8;
    QImage shown = m_image;
    if (shown.isNull() && m_images && !m_storedUrl.isEmpty())
        shown = m_images->image(m_storedUrl);
    online_ui::paintCover(p, r, shown, radius, shown.isNull() ? m_placeholder : QString(), 13);
}

} // namespace orbek
