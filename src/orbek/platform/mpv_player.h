#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <atomic>

struct mpv_handle;
struct mpv_render_context;
struct mpv_event_property;

namespace orbek {

// A libmpv player that draws its video into QImages on the CPU (the software render API), so a
// window, an offscreen frame or a test can show it without a GPU. Only existing local files are
// opened: no network, no scripts, no user configuration. Every signal is delivered on the thread that
// owns the player (the UI thread), and frames are rendered there too.
class MpvPlayer : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // false (background video): no audio output at all. true: audio plays at volume().
        bool withAudio = false;
        // false (editor players): the video is decoded for timing only and never drawn; no frames.
        bool withVideo = true;
        // libmpv's audio output driver ("null" for none); empty: libmpv's own choice.
        QString audioOutput;
    };

    // The audio outputs tried, in order, unless Options::audioOutput names one.
    static constexpr const char* kDefaultAudioOutputs = "pipewire,pulse,alsa,null";

    explicit MpvPlayer(bool withAudio = false, QObject* parent = nullptr);
    explicit MpvPlayer(const Options& options, QObject* parent = nullptr);
    ~MpvPlayer() override;

    // false when libmpv could not be set up; every other call then does nothing.
    bool isValid() const { return m_mpv != nullptr; }

    // Whether path names an existing local file that the player may open; error says why not.
    static bool isOpenableLocalFile(const QString& path, QString* error = nullptr);

    // Opens the file, playing at once or paused on its first frame. Returns false (and keeps what was
    // loaded) for a path that is not an existing local file. Loading goes on in the background:
    // fileLoaded() or loadFailed() tells how it ended.
    bool open(const QString& path, bool playing = true);
    // Unloads the file; the current frame becomes null.
    void stop();
    // Silences the player at once and lets libmpv shut down on a worker thread (that can take a
    // moment, and this thread never waits for it); the player does nothing afterwards and can be
    // deleted straight away.
    void releaseInBackground();

    // Goes to a position in seconds (below 0: the start). Before the file has loaded, the position is
    // kept and taken when it has.
    void seek(double seconds);

    void play() { setPaused(false); }
    void pause() { setPaused(true); }
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    // Repeats the file when on, else plays it once and keeps its last frame.
    void setLoop(bool loop);
    bool isLooping() const { return m_loop; }
    // 0..100; only heard when the player was made with audio.
    void setVolume(double percent);
    double volume() const { return m_volume; }
    // The audio output libmpv opened for the file playing ("pulse", "null", ...); empty while none is open.
    QString audioOutput() const;

    QString path() const { return m_path; }
    bool isLoaded() const { return m_loaded; }
    // Playback position and length in seconds, as libmpv last reported them (0 until known).
    double position() const { return m_position; }
    double duration() const { return m_duration; }
    // Loaded, not paused and not held at the end of the file.
    bool isPlaying() const { return m_playing; }
    // Playback stopped at the end of the file (never while looping).
    bool isAtEnd() const { return m_atEnd; }
    // The latest frame, RGB32, at most maxFrameSize() large (aspect ratio kept); null before the first.
    QImage currentFrame() const { return m_frame; }
    int framesRendered() const { return m_framesRendered; }
    // The video's own display size; empty until known.
    QSize videoSize() const { return m_videoSize; }
    void setMaxFrameSize(const QSize& size);
    QSize maxFrameSize() const { return m_maxFrameSize; }

signals:
    void frameReady();
    void fileLoaded();
    void loadFailed(const QString& error);
    void positionChanged(double seconds);
    void durationChanged(double seconds);
    void playingChanged(bool playing);
    // The end of the file was reached and playback stopped there.
    void endReached();

private:
    void handleEvents();
    void handleProperty(const mpv_event_property& prop);
    void renderFrame();
    QSize frameSizeFor(const QSize& video) const;
    void updatePlaying();
    void sendSeek(double seconds);

    mpv_handle* m_mpv = nullptr;
    mpv_render_context* m_render = nullptr;
    std::atomic_bool m_eventsQueued{false};
    std::atomic_bool m_renderQueued{false};
    QString m_path;
    bool m_loaded = false;
    bool m_paused = false;
    bool m_loop = false;
    double m_volume = 100;
    QSize m_videoSize;
    QSize m_maxFrameSize{1920, 1080};
    QImage m_frame;
    int m_framesRendered = 0;
    double m_position = 0;
    double m_duration = 0;
    bool m_mpvPaused = false; // as libmpv reports it: it pauses by itself at the end of a file
    bool m_atEnd = false;
    bool m_playing = false;
    double m_pendingSeek = -1;
};

} // namespace orbek
