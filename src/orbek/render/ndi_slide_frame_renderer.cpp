#include "orbek/render/ndi_slide_frame_renderer.h"

#include "orbek/models/canvas_element.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cstring>

namespace orbek {

NdiSlideFrameRenderer::NdiSlideFrameRenderer(QObject* parent, qint64 cacheBytes)
    : NdiFrameScheduler("[NDI] ", parent), m_stills(std::make_shared<VideoStillProvider>()),
      m_cache(std::make_shared<ImageCache>(cacheBytes)), m_layers(std::make_shared<SlideLayerCache>(kLayerCacheBytes))
{
    m_aheadPool.setMaxThreadCount(1);
    // Drawing ahead waits until the frame of the live state is out, so it never delays that frame.
    connect(this, &NdiFrameScheduler::frameReady, this, &NdiSlideFrameRenderer::drawAhead);
}

QRectF NdiSlideFrameRenderer::slideBox(const QSize& frameSize)
{
    return SlideRenderer::letterbox(QRectF(QPointF(0, 0), QSizeF(frameSize)));
}

QString NdiSlideFrameRenderer::frameKeyOf(const QSize& size, const NdiSlideFrameInput& input)
{
    // A video background shows a still that is made on demand: such frames are drawn every time.
    if (size.isEmpty() || input.backgroundType == QLatin1String("video"))
        return {};
    const QString slide = SlideLayerCache::keyOf(slideBox(size).size().toSize(), input.slide);
    if (slide.isEmpty())
        return {};
    QString key = QStringLiteral("frame|") + QString::number(size.width()) + QLatin1Char('x') +
                  QString::number(size.height()) + QLatin1Char('|') + input.backgroundType;
    if (input.backgroundType == QLatin1String("image")) {
        const QFileInfo info(input.backgroundPath);
        key += QLatin1Char('|') + input.backgroundPath + QLatin1Char(':') +
               QString::number(info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1) + QLatin1Char(':') +
               QString::number(info.exists() ? info.size() : -1);
    }
    return key + QLatin1Char('|') + slide;
}

void NdiSlideFrameRenderer::drawAhead()
{
    if (m_ahead.empty() || m_aheadSizes.isEmpty() || m_aheadWatcher.isRunning())
        return;
    NdiSlideFrameInput state = std::exchange(m_aheadState, {});
    std::vector<SlideContent> slides = std::exchange(m_ahead, {});
    QList<QSize> sizes = std::exchange(m_aheadSizes, {});
    m_aheadWatcher.setFuture(QtConcurrent::run(&m_aheadPool, [state = std::move(state), slides = std::move(slides),
                                                              sizes = std::move(sizes), cache = m_cache,
                                                              layers = m_layers]() mutable {
        // Whole frames over the live background, so the change is a copy; the slide layers as well,
        // so a change of background still finds the slide drawn.
        for (const QSize& frame : sizes) {
            for (SlideContent& slide : slides) {
                state.slide = slide;
                const QString key = frameKeyOf(frame, state);
                if (key.isEmpty()) {
                    const QSize box = slideBox(frame).size().toSize();
                    const QString layerKey = SlideLayerCache::keyOf(box, slide);
                    if (!layerKey.isEmpty() && !layers->contains(layerKey))
                        layers->insert(layerKey, SlideRenderer(cache.get()).renderSlideLayer(box, slide));
                    continue;
                }
                if (layers->contains(key))
                    continue;
                QImage picture(frame, QImage::Format_ARGB32_Premultiplied);
                paint(picture, state, *cache, {}, layers.get());
                layers->insert(key, picture);
            }
        }
    }));
}

bool NdiSlideFrameRenderer::waitForAhead(int timeoutMs)
{
    if (!waitForIdle(timeoutMs))
        return false;
    QEventLoop loop;
    connect(&m_aheadWatcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    if (!m_aheadWatcher.isRunning())
        return true;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return !m_aheadWatcher.isRunning();
}

void NdiSlideFrameRenderer::setVideoStillProvider(VideoStillProvider provider)
{
    // A new object: a frame being drawn keeps the provider it started with.
    m_stills = std::make_shared<VideoStillProvider>(std::move(provider));
}

QImage NdiSlideFrameRenderer::draw(const NdiSlideFrameInput& input, const QSize& size, ImageCache& cache,
                                   const VideoStillProvider& stills)
{
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    paint(image, input, cache, stills);
    return image;
}

void NdiSlideFrameRenderer::paint(QImage& image, const NdiSlideFrameInput& input, ImageCache& cache,
                                  const VideoStillProvider& stills, SlideLayerCache* layers)
{
    const QSize size = image.size();
    if (size.isEmpty())
        return;
    if (layers) {
        // A frame drawn ahead for this state: copied into the target's own pixels.
        const QImage ready = layers->find(frameKeyOf(size, input));
        if (!ready.isNull() && ready.size() == size && ready.format() == image.format()) {
            const qsizetype row = std::min(ready.bytesPerLine(), image.bytesPerLine());
            for (int y = 0; y < size.height(); ++y)
                std::memcpy(image.scanLine(y), ready.constScanLine(y), size_t(row));
            return;
        }
    }
    // Every pixel opaque from the start, so the frame's alpha is 255 throughout.
    image.fill(input.backgroundType == QLatin1String("white") ? Qt::white : Qt::black);
    QPainter painter(&image);
    const QRectF all(QPointF(0, 0), QSizeF(size));

    QString picture;
    if (input.backgroundType == QLatin1String("image"))
        picture = input.backgroundPath;
    else if (input.backgroundType == QLatin1String("video") && !input.backgroundPath.isEmpty() && stills)
        picture = stills(input.backgroundPath);
    if (!picture.isEmpty()) {
        const QImage original = cache.load(picture);
        if (!original.isNull()) {
            // Covering the frame, the overflow cut off equally on both sides; the scaled picture is
            // cached, so the next frame of the same background costs one copy.
            const QSize cover = original.size().scaled(size, Qt::KeepAspectRatioByExpanding);
            const QImage scaled = cache.loadScaled(picture, cover);
            if (!scaled.isNull()) {
                const QPoint origin((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2);
                painter.drawImage(origin, scaled);
            } else {
                SlideRenderer::paintCover(painter, original, all);
            }
        }
    }

    SlideRenderer renderer(&cache);
    QHash<QString, QString> videos; // element id -> video file; the provider below reads it while painting
    if (stills && input.slide.hasElements()) {
        // A video element shows a still of its video, as the artboard shows its thumbnail.
        int index = 0;
        for (const Json& map : input.slide.elements) {
            const int i = index++;
            if (!map.is_object())
                continue;
            const CanvasElement element = CanvasElement::readLenient(map);
            if (element.isVideo() && element.imagePath)
                videos.insert(SlideRenderer::elementId(element, i), *element.imagePath);
        }
        if (!videos.isEmpty()) {
            renderer.setVideoFrameProvider([&](const QString& id) {
                const QString video = videos.value(id);
                const QString still = video.isEmpty() ? QString() : stills(video);
                return still.isEmpty() ? QImage() : cache.load(still);
            });
        }
    }
    const QRectF box = slideBox(size);
    const bool tinted = input.backgroundType == QLatin1String("white") && !input.slide.hasElements() &&
                        !input.slide.content.isEmpty();
    if (layers && !tinted && videos.isEmpty()) {
        const QImage layer = layers->layerFor(renderer, box.size().toSize(), input.slide);
        painter.drawImage(box.topLeft(), layer);
    } else if (tinted) {
        // The plain text of a slide without elements is white; on a white background the feed shows
        // it in black, so it stays readable.
        QImage layer = renderer.renderSlideLayer(box.size().toSize(), input.slide);
        {
            QPainter tint(&layer);
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(layer.rect(), Qt::black);
        }
        painter.drawImage(box.topLeft(), layer);
    } else {
        renderer.paintSlide(painter, box, input.slide);
    }
}

NdiFrameScheduler::Draw NdiSlideFrameRenderer::prepare()
{
    if (!m_source)
        return {};
    NdiSlideFrameInput input = m_source();
    m_ahead = std::move(input.ahead);
    m_aheadSizes = targetSizes();
    m_aheadState.backgroundType = input.backgroundType;
    m_aheadState.backgroundPath = input.backgroundPath;
    return [input = std::move(input), cache = m_cache, stills = m_stills, layers = m_layers](QImage& target) {
        paint(target, input, *cache, *stills, layers.get());
    };
}

} // namespace orbek
