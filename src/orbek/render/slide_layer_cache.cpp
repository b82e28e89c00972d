/*
 * Looks up finished slide images through a hash index of iterators into a recency-ordered list.
 * layerFor runs the whole path: build a key, look it up, and on a miss render and insert. List,
 * index and byte total change together under one mutex, while file checks and rendering run
 * outside it. An empty key counts as a miss and is not stored, so such slides are drawn on every
 * call.
 */
#include "orbek/render/slide_layer_cache.h"

#include "orbek/models/default_font.h"

#include <QFileInfo>

#include <algorithm>

namespace orbek {

namespace {

// "|path:mtime:size" for a picture the slide draws, so a file replaced on disk gives a new key.
void appendFileSignature(QString& key, const QString& path)
{
    // A missing file is written as -1:-1, so the key changes once the file appears.
    const QFileInfo info(path);
    key += QLatin1Char('|') + path + QLatin1Char(':') +
           QString::number(info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1) + QLatin1Char(':') +
           QString::number(info.exists() ? info.size() : -1);
}

} // namespace

SlideLayerCache::SlideLayerCache(qint64 maxBytes) : m_maxBytes(std::max<qint64>(0, maxBytes)) {}

QString SlideLayerCache::keyOf(const QSize& size, const SlideContent& slide)
{
    if (size.isEmpty())
        return {};
    QString key = QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height()) +
                  QLatin1Char('|') + DefaultFont::family();
    if (!slide.hasElements()) {
        key += QLatin1String("|text|") + slide.content;
        return key;
    }
    for (const Json& map : slide.elements) {
        if (!map.is_object())
            continue;
        const auto type = map.find("type");
        if (type != map.end() && type->is_string() && type->get_ref<const std::string&>() == "video")
            return {};
        const auto path = map.find("imagePath");
        if (path != map.end() && path->is_string() && !path->get_ref<const std::string&>().empty())
            appendFileSignature(key, QString::fromStdString(path->get_ref<const std::string&>()));
    }
    key += QLatin1String("|elements|") + QString::fromStdString(slide.elements.dump());
    return key;
}

QImage SlideLayerCache::find(const QString& key)
{
    if (key.isEmpty())
        return {};
    QMutexLocker lock(&m_mutex);
    const auto it = m_index.find(key);
    if (it == m_index.end())
        return {};
    // splice relinks the node without copying it, so the iterator held in m_index stays valid.
    m_lru.splice(m_lru.begin(), m_lru, it->second);
    return it->second->layer;
}

bool SlideLayerCache::contains(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_index.count(key) > 0;
}

void SlideLayerCache::insert(const QString& key, const QImage& layer)
{
    const qint64 bytes = layer.isNull() ? 0 : layer.sizeInBytes();
    if (key.isEmpty() || layer.isNull())
        return;
    QMutexLocker lock(&m_mutex);
    if (bytes > m_maxBytes || m_index.count(key))
        return; // too large to keep, or already there
    m_lru.push_front(Entry{key, layer, bytes});
    m_index.emplace(key, m_lru.begin());
    m_used += bytes;
    evictLocked();
}

// The lock is released between find and insert, so two threads may both draw the same slide; the
// second insert is then dropped.
QImage SlideLayerCache::layerFor(const SlideRenderer& renderer, const QSize& size, const SlideContent& slide)
{
    const QString key = keyOf(size, slide);
    if (QImage found = find(key); !found.isNull())
        return found;
    QImage layer = renderer.renderSlideLayer(size, slide);
    insert(key, layer);
    return layer;
}

void SlideLayerCache::evictLocked()
{
    // At 4 bytes a pixel a 1920 x 1080 layer takes 8294400 bytes. The default 50331648 holds six;
    // a seventh makes 58060800, and dropping one leaves 49766400. The newest entry survives
    // because insert refuses layers above the limit.
    while (m_used > m_maxBytes && !m_lru.empty()) {
        m_used -= m_lru.back().bytes;
        // The index entry goes first, since its key is read from the node that pop_back destroys.
        m_index.erase(m_lru.back().key);
        m_lru.pop_back();
    }
}

void SlideLayerCache::clear()
{
    QMutexLocker lock(&m_mutex);
    m_lru.clear();
    m_index.clear();
    m_used = 0;
}

qint64 SlideLayerCache::usedBytes() const
{
    QMutexLocker lock(&m_mutex);
    return m_used;
}

int SlideLayerCache::count() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_lru.size());
}

} // namespace orbek
