#pragma once

// Finished slide layers (SlideRenderer::renderSlideLayer) by what they show and their size, so a slide
// shown again, or drawn ahead while the previous one was on screen, costs a copy instead of a render.
//
// The key holds the slide's full element maps (or its plain text), the size, the default font and the
// modification time and size of every picture the slide draws: a changed file or font gives a new key,
// never a stale picture. Slides with a video element are never kept (their pictures move). The least
// recently used layers go first once maxBytes is reached. Thread-safe.

#include "orbek/render/slide_renderer.h"

#include <QImage>
#include <QMutex>
#include <QSize>
#include <QString>

#include <list>
#include <unordered_map>

namespace orbek {

class SlideLayerCache
{
public:
    explicit SlideLayerCache(qint64 maxBytes = qint64(48) * 1024 * 1024);

    // The key of the slide drawn at size; empty when the slide is not to be kept (a video element,
    // an empty size).
    static QString keyOf(const QSize& size, const SlideContent& slide);

    // The layer under key, or a null image; a found layer becomes the most recently used.
    QImage find(const QString& key);
    bool contains(const QString& key) const;
    void insert(const QString& key, const QImage& layer);

    // The layer for the slide at size: from the cache, or drawn by renderer and kept.
    QImage layerFor(const SlideRenderer& renderer, const QSize& size, const SlideContent& slide);

    void clear();
    qint64 usedBytes() const;
    int count() const;

private:
    struct Entry
    {
        QString key;
        QImage layer;
        qint64 bytes = 0;
    };
    void evictLocked();

    mutable QMutex m_mutex;
    qint64 m_maxBytes;
    qint64 m_used = 0;
    std::list<Entry> m_lru; // most recent first
    std::unordered_map<QString, std::list<Entry>::iterator> m_index;
};

} // namespace orbek
