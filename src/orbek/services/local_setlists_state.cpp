/*
 * Keeps the setlists in a RecordStore and builds the song-list edits on top of it. Adding,
 * removing and reordering songs each read the current setlist, derive a changed copy and store it
 * whole, so they are queued through afterPendingChanges; creating, updating and deleting go
 * straight to the store. Songs are held only as ids and are looked up in the song store on
 * request.
 */
#include "orbek/services/local_setlists_state.h"

#include "common/app_paths.h"
#include "orbek/services/local_songs_state.h"

#include <QDir>

namespace orbek {

LocalSetlistsState::LocalSetlistsState(const QString& setlistsFolder, LocalSongsState& songs, QObject* parent)
    : QObject(parent), m_songs(songs), m_store(this, setlistsFolder,
                                               {.kind = QStringLiteral("setlist"),
                                                .order = local_store::newestFirst<LocalSetlist>,
                                                .newFirst = true,
                                                .reportsLoading = true},
                                               [this] { emit changed(); })
{
}

LocalSetlistsState::~LocalSetlistsState() = default;

LocalSetlistsState& LocalSetlistsState::instance()
{
    // The song store is constructed first, as an argument, so it is destroyed after this object,
    // which keeps a reference to it.
    static LocalSetlistsState state(QDir(AppPaths::documentsRoot()).filePath(QStringLiteral("Setlists")),
                                    LocalSongsState::instance());
    return state;
}

QFuture<void> LocalSetlistsState::init()
{
    return m_store.init();
}

std::optional<LocalSetlist> LocalSetlistsState::getSetlistById(const QString& id) const
{
    return m_store.byId(id);
}

QList<LocalSong> LocalSetlistsState::getSetlistSongs(const QString& setlistId) const
{
    QList<LocalSong> songs;
    const std::optional<LocalSetlist> setlist = m_store.byId(setlistId);
    if (!setlist)
        return songs;
    // Looked up one by one to keep the setlist's order; an id listed twice gives its song twice.
    for (const QString& songId : setlist->songIds) {
        if (std::optional<LocalSong> song = m_songs.getSongById(songId))
            songs.append(*song);
    }
    return songs;
}

QFuture<LocalSetlist> LocalSetlistsState::createSetlist(const QString& name, const std::optional<QString>& description)
{
    return m_store.addFirst(LocalSetlist::create(name, description));
}

QFuture<void> LocalSetlistsState::updateSetlist(const LocalSetlist& setlist)
{
    // Not queued itself: the queued changes return this future, so queuing it behind them would
    // make a change wait for itself.
    return m_store.put(setlist);
}

QFuture<void> LocalSetlistsState::deleteSetlist(const QString& id)
{
    return m_store.remove(id);
}

QFuture<void> LocalSetlistsState::addSongsToSetlist(const QString& setlistId, const QStringList& songIds)
{
    return afterPendingChanges([this, setlistId, songIds] {
        const std::optional<LocalSetlist> setlist = getSetlistById(setlistId);
        if (!setlist)
            return QtFuture::makeReadyFuture();
        // With a, b in the setlist and b, c given, only c is added and a, b, c is stored.
        QStringList added;
        for (const QString& songId : songIds) {
            if (!setlist->songIds.contains(songId))
                added.append(songId);
        }
        // Returning here avoids a write that would move an unchanged setlist to the top.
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
        // The given ids replace the old ones whole, with no comparison, so the caller passes the
        // full list.
        return updateSetlist(setlist->copyWith({.songIds = songIds}));
    });
}

// Each change reads the setlist when it starts, so it must not start before the previous one has
// reached the list. With nothing pending the change starts at once (the continuation of a finished
// future runs directly on this thread).
QFuture<void> LocalSetlistsState::afterPendingChanges(std::function<QFuture<void>()> change)
{
    // The continuation takes the finished future instead of its value, so it runs even when the
    // previous change failed, and that failure stays with its own caller. unwrap() makes next
    // finish when the change's write has finished, not when the change has merely started.
    QFuture<void> next =
        m_pendingChanges.then(this, [change = std::move(change)](QFuture<void>) { return change(); }).unwrap();
    m_pendingChanges = next;
    return next;
}

} // namespace orbek
