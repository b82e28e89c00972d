/*
 * Keeps the songs in a RecordStore and follows edits made to the folder by other programs. After
 * init() has loaded the songs, watcher events restart a short timer, and its timeout compares the
 * folder with what is known. Only a real difference replaces the list, but the set of watched
 * files is brought up to date after each successful check.
 */
#include "orbek/services/local_songs_state.h"

#include "common/app_paths.h"
#include "common/log_categories.h"
#include "orbek/utils/term_matcher.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace orbek {

namespace {

// Keeps the order of paths; the set makes each lookup cheap in a large folder.
QStringList pathsNotIn(const QStringList& paths, const QStringList& others)
{
    const QSet<QString> known(others.cbegin(), others.cend());
    QStringList out;
    for (const QString& path : paths) {
        if (!known.contains(path))
            out.append(path);
    }
    return out;
}

} // namespace

LocalSongsState::LocalSongsState(const QString& songsFolder, QObject* parent)
    : QObject(parent), m_store(this, songsFolder,
                               {.kind = QStringLiteral("song"),
                                .order = local_store::newestFirst<LocalSong>,
                                .newFirst = true,
                                .reportsLoading = true},
                               [this] { emit changed(); })
{
    m_reloadTimer.setSingleShot(true);
    m_reloadTimer.setInterval(reloadDelayMs);
    connect(&m_reloadTimer, &QTimer::timeout, this, &LocalSongsState::reload);
    // Both signals end in the same timer, since one save can raise a folder event and several file
    // events.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &LocalSongsState::scheduleReload);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &LocalSongsState::scheduleReload);
}

LocalSongsState::~LocalSongsState() = default;

LocalSongsState& LocalSongsState::instance()
{
    static LocalSongsState state(QDir(AppPaths::documentsRoot()).filePath(QStringLiteral("Songs")));
    return state;
}

QFuture<void> LocalSongsState::init()
{
    // The store sets its folder before it calls this, which watchFiles needs because it reads
    // dir(). When loading fails the call is skipped and no watch starts.
    return m_store.init([this](const QStringList& files) { watchFiles(files); });
}

std::optional<LocalSong> LocalSongsState::getSongById(const QString& id) const
{
    // The prefix is cut off before the lookup, so "local_42" finds the song with id "42".
    return m_store.byId(id.startsWith(LocalSong::cloudIdPrefix) ? id.mid(LocalSong::cloudIdPrefix.size()) : id);
}

QList<LocalSong> LocalSongsState::searchSongs(const QString& query) const
{
    const TermMatcher matcher(query);
    // A query without terms, such as an empty one, gives the whole list; otherwise matches keep
    // the list's order.
    if (!matcher.hasTerms())
        return m_store.records();
    QList<LocalSong> found;
    for (const LocalSong& song : m_store.records()) {
        if (matcher.matches(song.title, song.artist))
            found.append(song);
    }
    return found;
}

QFuture<LocalSong> LocalSongsState::createSong(const LocalSongDraft& draft)
{
    return m_store.addFirst(LocalSong::create(draft));
}

QFuture<void> LocalSongsState::updateSong(const LocalSong& song)
{
    return m_store.put(song);
}

QFuture<void> LocalSongsState::deleteSong(const QString& id)
{
    return m_store.remove(id);
}

void LocalSongsState::scheduleReload()
{
    m_reloadTimer.start(); // restarts: a burst of events gives one reload
}

void LocalSongsState::reload()
{
    // Empty until a load has succeeded, so there is nothing to compare with yet.
    if (m_store.dir().isEmpty())
        return;
    // Nobody holds the resulting future, so the continuation takes the future itself and reports a
    // failure here; the list then stays as it was.
    m_store.files().checkForChanges().then(this, [this](QFuture<local_store::FolderCheck<LocalSong>> checking) {
        try {
            local_store::FolderCheck<LocalSong> check = checking.result();
            for (const local_store::FileChange& change : check.changes)
                qCDebug(lcLocalStore).noquote()
                    << "[LocalSongsState] DEBUG: File change detected: " + change.kind + ' ' + change.name;
            // reset() emits changed, so it is skipped when nothing differs.
            if (!check.changes.isEmpty()) {
                m_store.reset(std::move(check.records));
                qCDebug(lcLocalStore).noquote()
                    << QStringLiteral("[LocalSongsState] DEBUG: Local songs refreshed — %1 songs found")
                           .arg(m_store.records().size());
            }
            // Needed even without changes: the watcher drops a file that is removed or renamed
            // away, as happens when a program saves by replacing it.
            watchFiles(check.files);
        } catch (const std::exception& e) {
            qCWarning(lcLocalStore).noquote()
                << "[LocalSongsState] Error reloading local songs: " + QString::fromUtf8(e.what());
        }
    });
}

// The folder itself reports files added, removed and renamed; a program that rewrites a song file in
// place is only seen through a watch on the file.
void LocalSongsState::watchFiles(const QStringList& files)
{
    const QString& dir = m_store.dir();
    if (!m_watcher.directories().contains(dir) && QFileInfo(dir).isDir())
        m_watcher.addPath(dir);
    const QStringList watched = m_watcher.files();
    // With a, b watched and b, c in the folder, a is dropped, c is added and the watch on b is
    // left alone. Empty lists are not passed on because Qt logs a warning for them.
    const QStringList stale = pathsNotIn(watched, files);
    if (!stale.isEmpty())
        m_watcher.removePaths(stale);
    const QStringList missing = pathsNotIn(files, watched);
    if (!missing.isEmpty())
        m_watcher.addPaths(missing);
}

} // namespace orbek
