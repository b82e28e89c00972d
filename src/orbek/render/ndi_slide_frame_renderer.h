#pragma once

#include "orbek/render/ndi_frame.h"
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
};

// Program NDI frames: the live background and slide drawn the way the projector windows draw them
// (SlideRenderer), at the size of every running program sender, on a worker thread. A video
// background and a video element show a still picture of their video. Plain slide text is black on a
// white background. Decoded pictures are kept in a bounded cache of this renderer's own.
class NdiSlideFrameRenderer : public NdiFrameScheduler
{
    Q_OBJECT
public:
    using Source = std::function<NdiSlideFrameInput()>;
    // The file of a still picture of a video, empty when there is none. Runs on the worker thread and
    // may take a while (it may have to make the still).
    using VideoStillProvider = std::function<QString(const QString& videoPath)>;

    static constexpr qint64 kDefaultCacheBytes = qint64(160) * 1024 * 1024;

    explicit NdiSlideFrameRenderer(QObject* parent = nullptr, qint64 cacheBytes = kDefaultCacheBytes);

    // Read on the owning thread when a frame starts.
    void setSource(Source source) { m_source = std::move(source); }
    void setVideoStillProvider(VideoStillProvider provider);

    ImageCache& imageCache() { return *m_cache; }

    // One frame of input over the whole target (any size); safe on any thread.
    static void paint(QImage& target, const NdiSlideFrameInput& input, ImageCache& cache,
                      const VideoStillProvider& stills = {});
    // The same into a new picture of that size.
    static QImage draw(const NdiSlideFrameInput& input, const QSize& size, ImageCache& cache,
                       const VideoStillProvider& stills = {});

protected:
    Draw prepare() override;

private:
    Source m_source;
    std::shared_ptr<VideoStillProvider> m_stills;
    std::shared_ptr<ImageCache> m_cache;
};

} // namespace orbek
