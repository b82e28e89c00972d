#pragma once

#include <QHash>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbek {

class MediaJobQueue;
class PresentationSession;

// The media library of a presentation tab: the pictures and videos of the chosen folder, filtered,
// with the frame size of every video (read by ffprobe) and a cached thumbnail of every video shown
// (made by ffmpeg). A click on a file makes it the live background, or the background of a keynote
// item waiting for one. The listing, the probes and the thumbnails never run on the UI thread; at
// most four probe or thumbnail jobs run at once. Every change it shows is announced by changed().
class MediaLibraryController : public QObject
{
    Q_OBJECT
public:
    static inline const QString folderPrefsKey = QStringLiteral("media_folder_path");
    static constexpr qint64 maxVideoBytes = 524'288'000; // 500 MiB
    static constexpr int maxVideoWidth = 1920;
    static constexpr int maxVideoHeight = 1080;

    enum class Filter
    {
        all = 0,
        images = 1,
        videos = 2,
    };
    // A tile's border, first matching rule: the pick item's background, the live background, plain.
    enum class TileState
    {
        plain,
        live,
        picked,
    };

    explicit MediaLibraryController(PresentationSession& session);
    ~MediaLibraryController() override;

    // ---- folder and listing
    const std::optional<QString>& folder() const { return m_folder; }
    // The stored folder, when it still exists (at tab start).
    void loadCachedFolder();
    // A folder chosen in the dialog; stored in the preferences once it has been listed. An empty
    // choice (the dialog was cancelled) changes nothing.
    void chooseFolder(const QString& folder);
    // Lists the folder again on a worker; the list stays as it was when that fails.
    void refresh();
    bool isListing() const { return m_listing; }
    const QStringList& files() const { return m_files; }

    // ---- what is shown
    Filter filter() const { return m_filter; }
    void setFilter(Filter filter);
    double columnValue() const { return m_columnValue; }
    // The slider: 2 to 8 (whole numbers); the grid shows at most 4 columns.
    void setColumnValue(double value);
    // The slider value for a tap or drag at x on a track of width w.
    static double sliderValueAt(double x, double width);
    int columnCount() const;
    // The files that pass the filter (videos only when the gate lets them through), in list order.
    QStringList visibleFiles() const;
    // "Choose a folder", "No images found", "No videos found" or "No media files found".
    QString emptyMessage() const;
    // Size at most 500 MiB (read now) and a known frame size within 1920 × 1080.
    bool isVideoAllowed(const QString& path) const;
    static bool isImage(const QString& path);

    // ---- frame sizes and thumbnails
    // none: being read; an empty size: could not be read; no key: not asked yet.
    const QHash<QString, std::optional<QSize>>& resolutions() const { return m_resolutions; }
    // none: being made; empty text: failed; else the thumbnail file. No key: not asked yet.
    const QHash<QString, std::optional<QString>>& thumbnails() const { return m_thumbnails; }
    // Asks for the thumbnail of a video once per tab.
    void requestThumbnail(const QString& path);
    // Where the thumbnails are cached.
    QString cacheFolder() const;
    const MediaJobQueue& jobs() const { return *m_jobs; }

    // ---- picking and the live background
    // The keynote item waiting for a background ("Set Background" in the keynote tree).
    std::optional<QString> pickItemId() const;
    // The banner's close icon: the item keeps its background.
    void cancelPick();
    // The banner's text, empty without a pick.
    QString pickBanner() const;
    TileState tileState(const QString& path) const;
    void clickFile(const QString& path);

    // The live video bar: shown while a video is the live background.
    bool showsLiveVideoBar() const;
    QString liveVideoName() const;
    bool liveVideoLooping() const;
    bool liveVideoPlaying() const;
    void toggleVideoLoop();
    void toggleVideoPlaying();

signals:
    void changed();

private:
    void notify();
    void scanResolutions();

    PresentationSession& m_session;
    MediaJobQueue* m_jobs;
    std::optional<QString> m_folder;
    QStringList m_files;
    Filter m_filter = Filter::all;
    double m_columnValue = 4.0;
    QHash<QString, std::optional<QSize>> m_resolutions;
    QHash<QString, std::optional<QString>> m_thumbnails;
    QString m_shownBackground; // the live background as the view last showed it
    bool m_listing = false;
    int m_listGeneration = 0;
};

} // namespace orbek
