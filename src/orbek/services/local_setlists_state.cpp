#include "orbek/services/local_setlists_state.h"

#include "common/app_paths.h"
#include "orbek/services/local_songs_state.h"

#include <QDebug>
#include <QDir>

#include <algorithm>

namespace orbek {

LocalSetlistsState::LocalSetlistsState(const QString& setlistsFolder, LocalSongsState& songs, QObject* parent)
    : QObject(parent), m_songs(songs), m_files(setlistsFolder, QStringLiteral("setlist"))
{
}

LocalSetlistsState::~LocalSetlistsState() = default;

LocalSetlistsState& LocalSetlistsState::instance()
{
    static LocalSetlistsState state(QDir(AppPaths::documentsRoot()).filePath(QStringLiteral("Setlists")),
                                    LocalSongsState::instance());
    return state;
}

QFuture<void> LocalSetlistsState::init()
{
    m_isLoading = true;
    emit changed();
    return m_files.prepareAndLoad().then(this, [this](QFuture<local_store::FolderContents<LocalSetlist>> loading) {
        try {
            m_setlists = loading.result().records;
            m_setlistsDir = m_files.folder();
            sortSetlists();
        } catch (const std::exception& e) {
            qWarning().noquote() << "Error loading local setlists: " + QString::fromUtf8(e.what());
            m_setlists.clear();
        }
        m_isLoading = false;
        emit changed();
    });
}

std::optional<LocalSetlist> LocalSetlistsState::getSetlistById(const QString& id) const
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return std::nullopt;
    return m_setlists.at(i);
}

QList<LocalSong> LocalSetlistsState::getSetlistSongs(const QString& setlistId) const
{
    QList<LocalSong> songs;
    const qsizetype i = indexOf(setlistId);
    if (i < 0)
        return songs;
    for (const QString& songId : m_setlists.at(i).songIds) {
        if (std::optional<LocalSong> song = m_songs.getSongById(songId))
            songs.append(*song);
    }
    return songs;
}

QFuture<LocalSetlist> LocalSetlistsState::createSetlist(const QString& name, const std::optional<QString>& description)
{
    const LocalSetlist setlist = LocalSetlist::create(name, description);
    return m_files.write(setlist).then(this, [this, setlist] {
        m_setlists.prepend(setlist);
        emit changed();
        return setlist;
    });
}

QFuture<void> LocalSetlistsState::updateSetlist(const LocalSetlist& setlist)
{
    return m_files.write(setlist).then(this, [this, setlist] {
        // Looked up now, not before the write: the list may have changed meanwhile.
        const qsizetype i = indexOf(setlist.id);
        if (i >= 0)
            m_setlists[i] = setlist;
        else
            m_setlists.prepend(setlist);
        sortSetlists();
        emit changed();
    });
}

QFuture<void> LocalSetlistsState::deleteSetlist(const QString& id)
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return QtFuture::makeReadyFuture();
    return m_files.remove(m_setlists.at(i)).then(this, [this, id] {
        const qsizetype at = indexOf(id);
        if (at >= 0)
            m_setlists.removeAt(at);
        emit changed();
    });
}

QFuture<void> LocalSetlistsState::addSongsToSetlist(const QString& setlistId, const QStringList& songIds)
{
    return afterPendingChanges([this, setlistId, songIds] {
        const std::optional<LocalSetlist> setlist = getSetlistById(setlistId);
        if (!setlist)
            return QtFuture::makeReadyFuture();
        QStringList added;
        for (const QString& songId : songIds) {
            if (!setlist->songIds.contains(songId))
                added.append(songId);
        }
        if (added.isEmpty())
            return QtFuture::makeReadyFuture();
        return updateSetlist(setlist->copyWith({.songIds = setlist->songIds + added}));
    });
}

QFuture<void> LocalSetlistsState::removeSongFromSetlist(const QString& setlistId, const QString& songId)
{
    return afterPendingChanges([this, setlistId, songId] {
        const std::optional<LocalSetlist> setlist = getSetlistById(setlistId);
        if (!setlist)
            return QtFuture::makeReadyFuture();
        QStringList remaining = setlist->songIds;
        remaining.removeAll(songId);
        return updateSetlist(setlist->copyWith({.songIds = remaining}));
    });
}

QFuture<void> LocalSetlistsState::reorderSetlistSongs(const QString& setlistId, const QStringList& songIds)
{
    return afterPendingChanges([this, setlistId, songIds] {
        const std::optional<LocalSetlist> setlist = getSetlistById(setlistId);
        if (!setlist)
            return QtFuture::makeReadyFuture();
        return updateSetlist(setlist->copyWith({.songIds = songIds}));
    });
}

// Each change reads the setlist when it starts, so it must not start before the previous one has
// reached the list. With nothing pending the change starts at once (the continuation of a finished
// future runs directly on this thread).
QFuture<void> LocalSetlistsState::afterPendingChanges(std::function<QFuture<void>()> change)
{
    QFuture<void> next =
        m_pendingChanges.then(this, [change = std::move(change)](QFuture<void>) { return change(); }).unwrap();
    m_pendingChanges = next;
    return next;
}

void LocalSetlistsState::sortSetlists()
{
    std::stable_sort(m_setlists.begin(), m_setlists.end(),
                     [](const LocalSetlist& a, const LocalSetlist& b) { return a.updatedAt > b.updatedAt; });
}

qsizetype LocalSetlistsState::indexOf(const QString& id) const
{
    for (qsizetype i = 0; i < m_setlists.size(); ++i) {
        if (m_setlists.at(i).id == id)
            return i;
    }
    return -1;
}

} // namespace orbek
