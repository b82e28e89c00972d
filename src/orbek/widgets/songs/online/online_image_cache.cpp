/*
 * Answers picture requests from memory and fetches what is missing. image() returns a cached
 * picture or queues the address, pump() starts requests while slots are free, and finish() stores
 * the outcome, frees the slot and pumps again. An address stays in m_pending from queueing until
 * finish(), so repeated paints do not fetch it twice.
 */
#include "orbek/widgets/songs/online/online_image_cache.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace orbek {

OnlineImageCache::OnlineImageCache(QNetworkAccessManager* network, QObject* parent)
    : QObject(parent), m_network(network ? network : new QNetworkAccessManager(this))
{
    m_images.setMaxCost(64 * 1024 * 1024); // bytes of decoded pictures
}

OnlineImageCache& OnlineImageCache::instance()
{
    // Never deleted, so its destructor does not run during static teardown, when the Qt
    // application may already be gone.
    static OnlineImageCache* cache = new OnlineImageCache;
    return *cache;
}

QImage OnlineImageCache::image(const QString& url)
{
    if (url.isEmpty() || m_failed.contains(url))
        return {};
    if (const QImage* cached = m_images.object(url))
        return *cached;
    if (!m_pending.contains(url)) {
        const QUrl address(url);
        const QString scheme = address.scheme().toLower();
        if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            // An address refused here fails at once and without imageReady; the caller already
            // gets its null image.
            m_failed.insert(url);
            return {};
        }
        m_pending.insert(url);
        m_queue.append(url);
        pump();
    }
    return {};
}

void OnlineImageCache::pump()
{
    while (m_running < maxConcurrent && !m_queue.isEmpty()) {
        const QString url = m_queue.takeFirst();
        QNetworkRequest request{QUrl(url)};
        request.setTransferTimeout(30000);
        QNetworkReply* reply = m_network->get(request);
        ++m_running;
        ++m_started;
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
            // abort() makes the reply finish with an error, so an oversized picture ends up in
            // m_failed.
            if (received > maxBytes)
                reply->abort();
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply, url] { finish(reply, url); });
    }
}

void OnlineImageCache::finish(QNetworkReply* reply, const QString& url)
{
    reply->deleteLater();
    --m_running;
    m_pending.remove(url);
    QImage image;
    if (reply->error() == QNetworkReply::NoError)
        image.loadFromData(reply->readAll());
    if (image.isNull()) {
        m_failed.insert(url);
    } else {
        // Read before the move below empties image.
        const qsizetype cost = image.sizeInBytes();
        m_images.insert(url, new QImage(std::move(image)), cost);
    }
    pump();
    emit imageReady(url);
}

} // namespace orbek
