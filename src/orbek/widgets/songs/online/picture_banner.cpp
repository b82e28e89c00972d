#include "orbek/widgets/songs/online/picture_banner.h"

#include "orbek/widgets/songs/online/online_image_cache.h"

#include <QLinearGradient>
#include <QPainter>

namespace orbek {

PictureBanner::PictureBanner(OnlineImageCache& images, const QString& url, int blurSigma, QGradientStops shade,
                             bool alwaysShade, QWidget* parent)
    : QWidget(parent), m_images(images), m_url(url), m_sigma(blurSigma), m_shade(std::move(shade)),
      m_alwaysShade(alwaysShade)
{
    connect(&images, &OnlineImageCache::imageReady, this, [this](const QString& ready) {
        if (ready == m_url)
            update();
    });
}

void PictureBanner::setPicture(const QString& url)
{
    m_url = url;
    update();
}

void PictureBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QImage image = m_url.isEmpty() ? QImage() : m_images.image(m_url);
    if (!image.isNull()) {
        if (m_blurredFrom != m_url || m_blurredSize != size()) {
            // Cover the band, then blur by shrinking far and growing back (smooth both ways): about a
            // Gaussian of the given sigma, at a fraction of its cost.
            const QImage cover = image.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            const int factor = std::max(2, m_sigma / 2);
            const QImage small = cover.scaled(std::max(1, cover.width() / factor), std::max(1, cover.height() / factor),
                                              Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            m_blurred = small.scaled(cover.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            m_blurredFrom = m_url;
            m_blurredSize = size();
        }
        p.drawImage(QPointF((width() - m_blurred.width()) / 2.0, (height() - m_blurred.height()) / 2.0), m_blurred);
    }
    if (!m_shade.isEmpty()) {
        QLinearGradient shade(0, 0, 0, height());
        QGradientStops stops = m_shade;
        if (image.isNull() && !m_alwaysShade) {
            // Without a picture the dark stops are clear; the last (the page background) stays.
            for (int i = 0; i + 1 < stops.size(); ++i)
                stops[i].second = Qt::transparent;
        }
        shade.setStops(stops);
        p.fillRect(rect(), shade);
    }
}

} // namespace orbek
