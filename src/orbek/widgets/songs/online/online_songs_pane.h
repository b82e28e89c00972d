#pragma once

#include "models/artist.h"
#include "models/song.h"
#include "orbek/widgets/songs/online/online_context.h"
#include "orbek/widgets/songs/songs_library_online.h"

#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace orbek {

// The "Online" side of the songs library. install() hands its builders to the songs library tab
// (SongsLibraryOnline); the pane itself is the same side on its own, showing one view at a time the
// way the tab does (an opened song replaces the view; going back builds the view afresh).
class OnlineSongsPane : public QWidget
{
    Q_OBJECT
public:
    // The views by the tab's online index.
    enum View
    {
        browse = 0,
        popular = 1,
        trending = 2,
        setlists = 3,
        albums = 4,
        artists = 5,
    };

    OnlineSongsPane(OnlineContext context, QWidget* parent = nullptr);

    void showView(int index, const std::optional<models::Artist>& artist = std::nullopt);
    void openSong(const models::Song& song);
    int viewIndex() const { return m_index; }
    const std::optional<models::Song>& openedSong() const { return m_song; }
    QWidget* content() const { return m_content; }

    // The view of an index; callbacks reach the host after the current event, so a host may replace
    // the view from them.
    static QWidget* buildView(OnlineContext context, int index, const std::optional<models::Artist>& artist,
                              const OnlineLibraryCallbacks& callbacks, QWidget* parent);
    static QWidget* buildSongDetail(OnlineContext context, const models::Song& song,
                                    const std::function<void()>& onBack, QWidget* parent);
    // Registers the builders and the three "Create" editors with the songs library tab.
    static void install(std::function<OnlineContext()> context = &OnlineContext::global);

private:
    void rebuild();
    OnlineLibraryCallbacks callbacks();

    OnlineContext m_context;
    int m_index = browse;
    std::optional<models::Artist> m_artist;
    std::optional<models::Song> m_song;
    QVBoxLayout* m_column;
    QWidget* m_content = nullptr;
};

} // namespace orbek
