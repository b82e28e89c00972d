/*
 * Holds the song picker's two-level state: songs grouped by title plus local songs, and below that
 * the versions of one chosen title. The full lists are the source for every filter pass, and the
 * filtered copies are rebuilt from them. A selected title decides which level a query applies to,
 * and goBack returns to the unfiltered top level.
 */
#include "orbek/services/planning/song_picker_model.h"

#include <QHash>

namespace orbek {

// m_filteredGroups copies m_groups, so m_groups must be declared before it in the class.
SongPickerModel::SongPickerModel(const QList<models::Song>& cloudSongs, const QList<LocalSong>& localSongs)
    : m_groups(groupSongs(cloudSongs)), m_filteredGroups(m_groups), m_local(localSongs), m_filteredLocal(localSongs)
{
}

SongPickerModel::Groups SongPickerModel::groupSongs(const QList<models::Song>& songs)
{
    Groups groups;
    // Maps a title to its position in groups, which keeps groups in order of first appearance.
    // Titles are trimmed but case-sensitive: "Grace " joins "Grace", "grace" starts its own group.
    QHash<QString, qsizetype> at;
    for (const models::Song& song : songs) {
        const QString key = song.title.trimmed();
        const auto found = at.constFind(key);
        if (found == at.constEnd()) {
            at.insert(key, groups.size());
            groups.append({key, {song}});
        } else {
            groups[*found].second.append(song);
        }
    }
    return groups;
}

void SongPickerModel::setQuery(const QString& query)
{
    m_query = query;
    refilter();
}

void SongPickerModel::refilter()
{
    const QString q = m_query.toLower();
    // With a title selected only the versions are refiltered; the top-level lists stay as they
    // were until goBack resets them.
    if (m_selectedTitle) {
        m_filteredVersions.clear();
        for (const Group& group : m_groups) {
            if (group.first != *m_selectedTitle)
                continue;
            for (const models::Song& song : group.second) {
                if (song.title.toLower().contains(q) || song.artist.toLower().contains(q) ||
                    song.versionName.value_or(QString()).toLower().contains(q))
                    m_filteredVersions.append(song);
            }
            break;
        }
        return;
    }
    m_filteredGroups.clear();
    for (const Group& group : m_groups) {
        // One matching artist keeps the whole group, including its other versions. An empty query
        // matches everything, since contains accepts an empty string.
        bool keep = group.first.toLower().contains(q);
        for (qsizetype i = 0; !keep && i < group.second.size(); ++i)
            keep = group.second.at(i).artist.toLower().contains(q);
        if (keep)
            m_filteredGroups.append(group);
    }
    m_filteredLocal.clear();
    for (const LocalSong& song : m_local) {
        if (song.title.toLower().contains(q) || song.artist.toLower().contains(q))
            m_filteredLocal.append(song);
    }
}

std::optional<models::Song> SongPickerModel::selectGroup(const QString& key)
{
    for (const Group& group : m_groups) {
        if (group.first != key)
            continue;
        // A lone version is returned at once and the state stays unchanged. Nullopt means that the
        // versions level was opened or that the key is unknown.
        if (group.second.size() == 1)
            return group.second.front();
        // The title must be set before refilter, which reads it to fill the versions; clearing the
        // query makes them all appear.
        m_selectedTitle = key;
        m_query.clear();
        refilter();
        return std::nullopt;
    }
    return std::nullopt;
}

void SongPickerModel::goBack()
{
    m_selectedTitle.reset();
    m_filteredVersions.clear();
    m_query.clear();
    m_filteredGroups = m_groups;
    m_filteredLocal = m_local;
}

QString SongPickerModel::versionsBadge(const Group& group)
{
    return group.second.size() >= 2 ? QString::number(group.second.size()) + QStringLiteral(" versions") : QString();
}

QString SongPickerModel::versionTitle(const models::Song& song)
{
    return song.versionName ? *song.versionName : song.artist;
}

} // namespace orbek
