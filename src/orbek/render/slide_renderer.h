#pragma once

// Draws a live slide (its element maps, or its plain text when it has none) the way the projector
// windows show it. Everything is in artboard units of the 1920 x 1080 canvas, mapped onto any
// target rectangle; the drawing goes through QPainter only, so it runs headless into a QImage (NDI
// frames, thumbnails, tests) as well as onto a window.
//
// Element maps come from other processes and other writers: they are read by the artboard's own model
// (CanvasElement::readLenient) with the outputs' defaults, so a key holding a value of the wrong kind
// takes its default, one bad value never costs the slide an element or the renderer a crash, and no
// key means one thing on the artboard and another on the outputs.
//
// The outputs show what the artboard shows: every element turns by its `rotation` about its own
// centre (text and video too), images are mirrored by `flipH`/`flipV` and drawn at the `opacity` that
// artboard theme maps carry, and a turned image keeps its corners (the whole turned box is drawn).

#include "common/json_read.h"
#include "orbek/models/canvas_element.h"

#include <QImage>
#include <QMutex>
#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>
#include <list>
#include <unordered_map>

class QPainter;

namespace orbek {

// Decoded pictures by file, so a slide shown again costs no file read. An entry is keyed by the path
// together with the file's modification time and size, so a file changed on disk is read again. The
// cache holds at most maxBytes of pixels; the least recently used pictures go first. Thread-safe.
class ImageCache
{
public:
    explicit ImageCache(qint64 maxBytes = qint64(256) * 1024 * 1024);

    // The picture of an existing, decodable file; a null image otherwise (never throws).
    QImage load(const QString& path);
    // The same picture smoothly scaled to exactly size (aspect ratio not kept), kept in the cache too:
    // a theme picture behind every slide is scaled once, not on every frame.
    QImage loadScaled(const QString& path, const QSize& size);
    void clear();
    qint64 maxBytes() const { return m_maxBytes; }
    qint64 usedBytes() const;
    int count() const;

    // The one cache the projector window and the other live outputs share.
    static ImageCache& shared();

private:
    struct Entry
    {
        QString path;
        QString signature; // modification time and size of the file when decoded
        QImage image;
        qint64 bytes = 0;
    };
    void evictLocked();
    QImage find(const QString& key, const QString& signature);
    void insert(const QString& key, const QString& signature, const QImage& image);

    mutable QMutex m_mutex;
    qint64 m_maxBytes;
    qint64 m_used = 0;
    std::list<Entry> m_lru; // most recent first
    std::unordered_map<QString, std::list<Entry>::iterator> m_index;
};

// The slide part of an update: what is drawn in the 1920 x 1080 box.
struct SlideContent
{
    QString content;               // drawn only when elements holds no entry
    Json elements = Json::array(); // element maps; anything that is not a list counts as empty

    bool hasElements() const { return elements.is_array() && !elements.empty(); }
};

// The layer behind the slide, filling the whole target.
struct SlideBackground
{
    QString type = QStringLiteral("none"); // "white", "image", "video"; anything else is black
    QString path;                          // image file for "image"
    QImage videoFrame;                     // current picture for "video"; null draws black
};

class SlideRenderer
{
public:
    static constexpr double kArtboardWidth = 1920;
    static constexpr double kArtboardHeight = 1080;

    // Gives the current picture of a video element (by element id), or a null image.
    using VideoFrameProvider = std::function<QImage(const QString& elementId)>;

    explicit SlideRenderer(ImageCache* cache = &ImageCache::shared());

    void setVideoFrameProvider(VideoFrameProvider provider) { m_videoFrames = std::move(provider); }

    // The largest 16:9 rectangle that fits the target, centred in it.
    static QRectF letterbox(const QRectF& target);

    // Background and slide into a new image of that size: the background over the whole image, the
    // slide letterboxed on top. Format ARGB32 premultiplied.
    QImage render(const QSize& size, const SlideContent& slide, const SlideBackground& background = {}) const;
    // Only the slide, on transparent pixels outside what it draws, as large as size (the caller
    // letterboxes). Used for the slide layer of the projector window, which fades it separately.
    QImage renderSlideLayer(const QSize& size, const SlideContent& slide) const;

    // Fills the target with the background (black, white, or a picture covering it).
    void paintBackground(QPainter& painter, const QRectF& target, const SlideBackground& background) const;
    // Draws the slide's 1920 x 1080 box scaled into target (not letterboxed: pass letterbox(...)).
    void paintSlide(QPainter& painter, const QRectF& target, const SlideContent& slide) const;
    // Draws one element in artboard units through the painter's current transform, without the clip
    // to the artboard: the editor draws its pictures with this, beyond the slide's edge too.
    void paintElement(QPainter& painter, const CanvasElement& element, int index = 0) const;
    // The same for an element map, read as the outputs read it; a map that is no object draws nothing.
    void paintElementMap(QPainter& painter, const Json& map, int index = 0) const;

    // Draws a picture so that it covers the area, keeping its aspect ratio; the overflow on one axis
    // is cut off equally on both sides.
    static void paintCover(QPainter& painter, const QImage& image, const QRectF& area);

    // The element id the projector uses for players when a map carries none: "v_" or "a_" and the
    // map's position in the slide.
    static QString elementId(const Json& map, int index);
    static QString elementId(const CanvasElement& element, int index);

private:
    void paintBackgroundPicture(QPainter& painter, const QRectF& target, const SlideBackground& background) const;
    void drawElement(QPainter& painter, const CanvasElement& element, int index) const;
    void paintPlainText(QPainter& painter, const QString& text) const;

    ImageCache* m_cache;
    VideoFrameProvider m_videoFrames;
};

} // namespace orbek
