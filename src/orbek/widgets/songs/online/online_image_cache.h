#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class QNetworkAccessManager;
class QNetworkReply;

namespace orbek {

// Pictures of the online library (song, album, artist covers) fetched over http(s), at most
// maxConcurrent at a time, and kept in memory by address. Cards ask for an address and repaint on
// imageReady; an address that failed is remembered and not fetched again.
class OnlineImageCache : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxConcurrent = 4;
    static constexpr qint64 maxBytes = 8 * 1024 * 1024; // one picture

    explicit OnlineImageCache(QNetworkAccessManager* network = nullptr, QObject* parent = nullptr);
    static OnlineImageCache& instance();

    // The picture when it is loaded; otherwise a null image and the fetch is started (or queued).
    QImage image(const QString& url);
    bool hasFailed(const QString& url) const { return m_failed.contains(url); }
    int runningFetches() const { return m_running; }
    int fetchesStarted() const { return m_started; }

signals:
    // The picture of that address is loaded, or failed (hasFailed).
    void imageReady(const QString& url);

private:
    void pump();
    void finish(QNetworkReply* reply, const QString& url);

    QNetworkAccessManager* m_network;
    QCache<QString, QImage> m_images;
    QSet<QString> m_failed;
    QSet<QString> m_pending; // queued or running
    QStringList m_queue;
    int m_running = 0;
    int m_started = 0;
};

} // namespace orbek
