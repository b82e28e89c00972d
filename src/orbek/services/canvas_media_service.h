#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace orbek {

class MpvPlayer;

// The editor's media players: one libmpv player per video or audio element of the slide open on the
// artboard, keyed by element id, heard but never shown (no video output), reporting position,
// duration and whether it plays; and a still picture (thumbnail) of each video element for the
// artboard to show. Only existing local files are opened. Nothing here reaches the live outputs.
//
// changed() follows ensurePlayer(), every duration, playing and end-of-file report, a recorded
// thumbnail, and the end of disposeAll(); position reports emit positionChanged() only.
class CanvasMediaService : public QObject
{
    Q_OBJECT
public:
    using Duration = std::chrono::microseconds;

    struct Options
    {
        // Where thumbnails are written; empty: AppPaths::cacheDir().
        QString thumbnailFolder;
        // libmpv's audio output for the players ("null" in tests); empty: libmpv's choice.
        QString audioOutput;
    };

    static constexpr Duration kSeekStep = std::chrono::seconds(10);
    // Thumbnails fit within this size, keeping the video's shape.
    static constexpr int kThumbnailWidth = 960;
    static constexpr int kThumbnailHeight = 540;

    explicit CanvasMediaService(const Options& options = {}, QObject* parent = nullptr);
    ~CanvasMediaService() override;

    // The editor's service; created on first use, never destroyed.
    static CanvasMediaService& instance();

    // Makes the element's player unless it has one (then nothing changes, whatever the arguments):
    // paused at the start, with the element's loop and volume (0..1). A path that is not an existing
    // local file gives a silent player whose duration stays zero. With makeThumbnail, a still of
    // the video is made (or found) on a worker thread and recorded when ready.
    void ensurePlayer(const QString& id, const QString& path, bool makeThumbnail, bool loop, double volume);
    bool hasPlayer(const QString& id) const;
    std::optional<QString> getThumbnailPath(const QString& id) const;

    // Each does nothing for an id without a player.
    void setLoop(const QString& id, bool loop);
    void setVolume(const QString& id, double volume);
    void seek(const QString& id, Duration position);
    // Ten seconds on, at most to the duration (to zero while the duration is unknown).
    void seekForward(const QString& id);
    // Ten seconds back, at least to zero.
    void seekBackward(const QString& id);
    // Pauses a playing player, else plays; a player held at the end starts again from the beginning.
    void togglePlayPause(const QString& id);
    // Pauses and goes back to the start.
    void stop(const QString& id);

    // The last reported values; zero / false without a player.
    Duration position(const QString& id) const;
    Duration duration(const QString& id) const;
    bool isPlaying(const QString& id) const;
    // The player, for views that need more; nullptr without one.
    MpvPlayer* player(const QString& id) const;

    // "mm:ss", or "hh:mm:ss" from one hour up (hours not limited to two digits).
    static QString formatDuration(Duration duration);

    // Releases one element's player (libmpv shuts down in the background); no notification.
    void disposeElement(const QString& id);
    // Releases every player, then notifies once.
    void disposeAll();

signals:
    void changed();
    void positionChanged(const QString& id, std::chrono::microseconds position);
    void durationChanged(const QString& id, std::chrono::microseconds duration);
    void playingChanged(const QString& id, bool playing);
    void thumbnailReady(const QString& id, const QString& path);

private:
    struct Entry
    {
        std::unique_ptr<MpvPlayer> player;
        Duration position{0};
        Duration duration{0};
        bool playing = false;
        quint64 generation = 0; // tells a late thumbnail of a disposed player from the current one
    };

    void startThumbnail(const QString& id, const QString& path, quint64 generation);
    Entry* entry(const QString& id);
    const Entry* entry(const QString& id) const;

    Options m_options;
    QHash<QString, std::shared_ptr<Entry>> m_entries;
    QHash<QString, QString> m_thumbnails;
    quint64 m_generation = 0;
};

} // namespace orbek
