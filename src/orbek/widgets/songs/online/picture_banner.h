#pragma once

#include <QColor>
#include <QGradientStops>
#include <QString>
#include <QWidget>

namespace orbek {

class OnlineImageCache;

// The band behind a detail page's header: the picture at the address covering the band, blurred,
// under vertical shade stops (none: the band is transparent without a picture).
class PictureBanner : public QWidget
{
    Q_OBJECT
public:
    // With alwaysShade the stops apply also without a picture; otherwise all but the last turn clear.
    PictureBanner(OnlineImageCache& images, const QString& url, int blurSigma, QGradientStops shade,
                  bool alwaysShade = false, QWidget* parent = nullptr);
    void setPicture(const QString& url);
    bool hasPicture() const { return !m_url.isEmpty(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OnlineImageCache& m_images;
    QString m_url;
    int m_sigma;
    QGradientStops m_shade;
    bool m_alwaysShade;
    QImage m_blurred; // of m_blurredFrom at the band's size
    QString m_blurredFrom;
    QSize m_blurredSize;
};

} // namespace orbek
