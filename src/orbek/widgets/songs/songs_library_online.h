#pragma once

#include "models/artist.h"
#include "models/song.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace orbek {

// What the songs library tab hands to the views of its "Online" mode.
struct OnlineLibraryCallbacks
{
    std::function<void(const models::Song&)> onSongTap;     // open the song's detail in the tab
    std::function<void(const models::Artist&)> onArtistTap; // show the artist's page (Artist view)
    std::function<void()> onBack;                           // leave a song's detail
    std::function<void()> onViewAllArtists;                 // the Artist view with no artist
    std::function<void(const QString& section)> onSeeAll;   // "Popular", "Trending", else Browse
};

// The seam between the songs library tab and its "Online" side: the online screens register their
// builders here once at start-up (like the tab host's screen builders); the tab calls them whenever
// it shows an online view. A builder left empty shows an empty area; an opener left empty hides
// nothing but does nothing.
struct SongsLibraryOnline
{
    // Online view by sidebar index: 0 Browse, 1 Popular, 2 Trending, 3 Setlist, 4 Album, 5 Artist
    // (artist: the page of that artist, none for the grid of all artists).
    using ViewBuilder = std::function<QWidget*(int index, const std::optional<models::Artist>& artist,
                                               const OnlineLibraryCallbacks& callbacks, QWidget* parent)>;
    // The detail page of an online song; onBack leaves it.
    using SongDetailBuilder =
        std::function<QWidget*(const models::Song& song, const std::function<void()>& onBack, QWidget* parent)>;
    // A modal editor for a new online record; true when it saved.
    using EditorOpener = std::function<bool(QWidget* parent)>;

    ViewBuilder viewBuilder;
    SongDetailBuilder songDetailBuilder;
    EditorOpener createSong;
    EditorOpener createAlbum;
    EditorOpener createArtist;

    static SongsLibraryOnline& instance();
};

} // namespace orbek
