#pragma once

#include "orbek/render/ndi_frame.h"
#include "orbek/render/slide_layer_cache.h"
#include "orbek/render/slide_renderer.h"

#include <QString>

#include <functional>
#include <memory>

namespace orbek {

// The live state a program NDI frame shows.
struct NdiSlideFrameInput
{
    SlideContent slide;
    QString backgroundType = QStringLiteral("black"); // "white", "image", "video"; anything else is black
    QString backgroundPath;
    // Slides likely to go live next: drawn ahead on a worker once the frame of this state is out.
    std::vector<SlideContent> ahead;
};

// Program NDI frames: the live background and slide drawn the way the projector windows draw them
// (SlideRenderer), at the size of every running program sender, on a worker thread. A video
// background and a video element show a still picture of their video. Plain slide text is black on a
// white background. Decoded pictures are kept in a bounded cache of this renderer's own, and finished
// slide layers (the slide over transparent pixels, at each sender's size) in another: a slide shown
// again, or drawn ahead while its neighbour was live, costs a copy over the background; the neighbours
// are drawn ahead as whole frames over the live background, so stepping to one costs one copy.
class NdiSlideFrameRenderer : public NdiFrameScheduler
{
    Q_OBJECT
public:
    using Source = std::function<NdiSlideFrameInput()>;
    // The file of a still picture of a video, empty when there is none. Runs on the worker thread and
    // may take a while (it may have to make the still).
    using VideoStillProvider = std::function<QString(const QString& videoPath)>;

    static constexpr qint64 kDefaultCacheBytes = qint64(160) * 1024 * 1024;
    // Finished slide layers and frames: the live slide and its neighbours at two sender sizes.
    static constexpr qint64 kLayerCacheBytes = qint64(96) * 1024 * 1024;

    explicit NdiSlideFrameRenderer(QObject* parent = nullptr, qint64 cacheBytes = kDefaultCacheBytes);

    // Read on the owning thread when a frame starts.
    void setSource(Source source) { m_source = std::move(source); }
    void setVideoStillProvider(VideoStillProvider provider);

    ImageCache& imageCache() { return *m_cache; }
    SlideLayerCache& layerCache() { return *m_layers; }

    // Waits (event loop running) until the slides of the last frame have been drawn ahead; for tests
    // and benchmarks.
    bool waitForAhead(int timeoutMs);

    // One frame of input over the whole target (any size); safe on any thread. With layers, the slide
    // is taken from (and kept in) that cache.
    static void paint(QImage& target, const NdiSlideFrameInput& input, ImageCache& cache,
                      const VideoStillProvider& stills = {}, SlideLayerCache* layers = nullptr);
    // The same into a new picture of that size.
    static QImage draw(const NdiSlideFrameInput& input, const QSize& size, ImageCache& cache,
                       const VideoStillProvider& stills = {});

    // Where the slide lies in a frame of that size.
    static QRectF slideBox(const QSize& frameSize);
    // The key of the whole frame of input at that size in the layer cache; empty when such a frame is
    // drawn every time (a video background or element).
    static QString frameKeyOf(const QSize& size, const NdiSlideFrameInput& input);

protected:
    Draw prepare() override;

private:
    void drawAhead();

    Source m_source;
    std::shared_ptr<VideoStillProvider> m_stills;
    std::shared_ptr<ImageCache> m_cache;
    std::shared_ptr<SlideLayerCache> m_layers;
    // The background, slides and frame sizes of the last frame started, to draw ahead once it is out.
    NdiSlideFrameInput m_aheadState;
    std::vector<SlideContent> m_ahead;
    QList<QSize> m_aheadSizes;
    QThreadPool m_aheadPool;
    QFutureWatcher<void> m_aheadWatcher;
};

} // namespace orbek
