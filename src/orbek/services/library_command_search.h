#pragma once

#include "models/artist.h"
#include "models/song.h"
#include "orbek/models/local_song.h"

#include <QList>
#include <QString>

namespace orbek {

// What the songs library's command search lists for a query: online songs (roots only, as given),
// local songs and online artists, each cut to its group's limit, in the sources' order.
struct LibraryCommandResults
{
    QList<models::Song> songs;
    QList<LocalSong> localSongs;
    QList<models::Artist> artists;
    // Set when the query has terms and no group holds anything: "No matches for "<query>"".
    QString noMatches;

    bool isEmpty() const { return songs.isEmpty() && localSongs.isEmpty() && artists.isEmpty(); }

    static constexpr int songsLimitEmpty = 8;
    static constexpr int songsLimit = 10;
    static constexpr int localLimitEmpty = 5;
    static constexpr int localLimit = 8;
    static constexpr int artistsLimit = 6;

    // Songs match when every term of the lower-cased query occurs in "title artist", artists when
    // every term occurs in the name. A query of white space only has no terms (everything matches)
    // but counts as typed for the limits.
    static LibraryCommandResults search(const QString& query, const QList<models::Song>& onlineSongs,
                                        const QList<LocalSong>& localSongs, const QList<models::Artist>& artists);
};

} // namespace orbek
