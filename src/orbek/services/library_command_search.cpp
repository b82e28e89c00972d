/*
 * Answers one query against three lists with a single TermMatcher. Each list is scanned in its own
 * order and cut to its limit, and the message is set last because it depends on all three groups
 * being empty.
 */
#include "orbek/services/library_command_search.h"

#include "orbek/utils/term_matcher.h"

namespace orbek {

namespace {

// Tests the count before the item, so a full result ends the scan and a limit of 0 gives an empty
// list.
template <typename T, typename Match> QList<T> firstMatching(const QList<T>& source, int limit, Match match)
{
    QList<T> out;
    for (const T& item : source) {
        if (out.size() >= limit)
            break;
        if (match(item))
            out.append(item);
    }
    return out;
}

} // namespace

LibraryCommandResults LibraryCommandResults::search(const QString& query, const QList<models::Song>& onlineSongs,
                                                    const QList<LocalSong>& localSongs,
                                                    const QList<models::Artist>& artists)
{
    const TermMatcher matcher(query);
    const bool typed = !matcher.query().isEmpty();
    LibraryCommandResults results;
    // A typed query lists at most 10 + 8 + 6 = 24 entries, an empty one 8 + 5 + 6 = 19.
    results.songs = firstMatching(onlineSongs, typed ? songsLimit : songsLimitEmpty,
                                  [&](const models::Song& song) { return matcher.matches(song.title, song.artist); });
    results.localSongs = firstMatching(localSongs, typed ? localLimit : localLimitEmpty,
                                       [&](const LocalSong& song) { return matcher.matches(song.title, song.artist); });
    results.artists = firstMatching(artists, artistsLimit,
                                    [&](const models::Artist& artist) { return matcher.matches(artist.name); });
    if (typed && results.isEmpty())
        results.noMatches = QStringLiteral("No matches for \"%1\"").arg(matcher.query());
    return results;
}

} // namespace orbek
