#pragma once

#include "models/song.h"
#include "orbek/models/local_song.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace orbek {

// What the song picker lists: local songs, and online songs grouped by title as versions of one
// song, filtered by the search text; a chosen group of two or more shows its versions.
class SongPickerModel
{
public:
    using Group = QPair<QString, QList<models::Song>>; // trimmed title, its songs in load order
    using Groups = QList<Group>;

    // The lists as they are when the picker opens; later store changes are not followed.
    SongPickerModel(const QList<models::Song>& cloudSongs, const QList<LocalSong>& localSongs);

    // Songs are grouped by their exact title with surrounding blanks removed (letter case counts),
    // groups in the order of their first song.
    static Groups groupSongs(const QList<models::Song>& songs);

    const Groups& groups() const { return m_groups; }
    const Groups& filteredGroups() const { return m_filteredGroups; }
    const QList<LocalSong>& filteredLocalSongs() const { return m_filteredLocal; }
    const std::optional<QString>& selectedTitle() const { return m_selectedTitle; }
    const QList<models::Song>& filteredVersions() const { return m_filteredVersions; }
    bool showsVersions() const { return m_selectedTitle.has_value(); }
    const QString& query() const { return m_query; }

    // Refilters the shown mode: groups by title or any song's artist and local songs by title or
    // artist; in the version list, versions by title, artist or version name.
    void setQuery(const QString& query);
    // The group's only song (the picker closes with it), or none after entering its version list
    // (the search text is cleared).
    std::optional<models::Song> selectGroup(const QString& key);
    // Back to the combined list with an empty search.
    void goBack();

    // The record a chosen local song is returned as.
    static models::Song fromLocal(const LocalSong& song) { return song.toCloudSongFormat(); }
    // "2 versions" for a group of two or more, empty otherwise.
    static QString versionsBadge(const Group& group);
    // The title of a version row: its version name, or its artist without one.
    static QString versionTitle(const models::Song& song);

private:
    void refilter();

    Groups m_groups;
    Groups m_filteredGroups;
    QList<LocalSong> m_local;
    QList<LocalSong> m_filteredLocal;
    std::optional<QString> m_selectedTitle;
    QList<models::Song> m_filteredVersions;
    QString m_query;
};

} // namespace orbek
