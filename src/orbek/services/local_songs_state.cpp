#include "orbek/services/local_songs_state.h"

#include "common/app_paths.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace orbek {

LocalSongsState::LocalSongsState(const QString& songsFolder, QObject* parent)
    : QObject(parent), m_files(songsFolder, QStringLiteral("song"))
{
    m_reloadTimer.setSingleShot(true);
    m_reloadTimer.setInterval(reloadDelayMs);
    connect(&m_reloadTimer, &QTimer::timeout, this, &LocalSongsState::reload);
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
    m_isLoading = true;
    emit changed();
    return m_files.prepareAndLoad().then(this, [this](QFuture<local_store::FolderContents<LocalSong>> loading) {
        try {
            local_store::FolderContents<LocalSong> contents = loading.result();
            m_songs = std::move(contents.records);
            m_songsDir = m_files.folder();
            sortSongs();
            watchFiles(contents.files);
        } catch (const std::exception& e) {
            qWarning().noquote() << "Error loading local songs: " + QString::fromUtf8(e.what());
            m_songs.clear();
        }
        m_isLoading = false;
        emit changed();
    });
}

std::optional<LocalSong> LocalSongsState::getSongById(const QString& id) const
{
    const QString bare = id.startsWith(LocalSong::cloudIdPrefix) ? id.mid(LocalSong::cloudIdPrefix.size()) : id;
    const qsizetype i = indexOf(bare);
    if (i < 0)
        return std::nullopt;
    return m_songs.at(i);
}

QList<LocalSong> LocalSongsState::searchSongs(const QString& query) const
{
    if (query.isEmpty())
        return m_songs;
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    const QStringList terms = query.toLower().split(whiteSpace, Qt::SkipEmptyParts);
    QList<LocalSong> found;
    for (const LocalSong& song : m_songs) {
        const QString text = (song.title + QLatin1Char(' ') + song.artist).toLower();
        if (std::all_of(terms.cbegin(), terms.cend(), [&](const QString& term) { return text.contains(term); }))
            found.append(song);
    }
    return found;
}

QFuture<LocalSong> LocalSongsState::createSong(const LocalSongDraft& draft)
{
    const LocalSong song = LocalSong::create(draft);
    return m_files.write(song).then(this, [this, song] {
        m_songs.prepend(song);
        emit changed();
        return song;
    });
}

QFuture<void> LocalSongsState::updateSong(const LocalSong& song)
{
    return m_files.write(song).then(this, [this, song] {
        // The list may have been reloaded meanwhile: look the entry up now.
        const qsizetype i = indexOf(song.id);
        if (i >= 0)
            m_songs[i] = song;
        else
            m_songs.prepend(song);
        sortSongs();
        emit changed();
    });
}

QFuture<void> LocalSongsState::deleteSong(const QString& id)
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return QtFuture::makeReadyFuture();
    return m_files.remove(m_songs.at(i)).then(this, [this, id] {
        const qsizetype at = indexOf(id);
        if (at >= 0)
            m_songs.removeAt(at);
        emit changed();
    });
}

void LocalSongsState::scheduleReload()
{
    m_reloadTimer.start(); // restarts: a burst of events gives one reload
}

void LocalSongsState::reload()
{
    if (m_songsDir.isEmpty())
        return;
    m_files.checkForChanges().then(this, [this](QFuture<local_store::FolderCheck<LocalSong>> checking) {
        try {
            local_store::FolderCheck<LocalSong> check = checking.result();
            for (const local_store::FileChange& change : check.changes)
                qDebug().noquote() << "DEBUG: File change detected: " + change.kind + ' ' + change.name;
            if (!check.changes.isEmpty()) {
                m_songs = std::move(check.records);
                sortSongs();
                emit changed();
                qDebug().noquote()
                    << QStringLiteral("DEBUG: Local songs refreshed — %1 songs found").arg(m_songs.size());
            }
            watchFiles(check.files);
        } catch (const std::exception& e) {
            qWarning().noquote() << "Error reloading local songs: " + QString::fromUtf8(e.what());
        }
    });
}

// The folder itself reports files added, removed and renamed; a program that rewrites a song file in
// place is only seen through a watch on the file.
void LocalSongsState::watchFiles(const QStringList& files)
{
    if (!m_watcher.directories().contains(m_songsDir) && QFileInfo(m_songsDir).isDir())
        m_watcher.addPath(m_songsDir);
    const QSet<QString> wanted(files.cbegin(), files.cend());
    const QStringList watched = m_watcher.files();
    const QSet<QString> current(watched.cbegin(), watched.cend());
    QStringList stale;
    for (const QString& path : watched) {
        if (!wanted.contains(path))
            stale.append(path);
    }
    if (!stale.isEmpty())
        m_watcher.removePaths(stale);
    QStringList missing;
    for (const QString& path : files) {
        if (!current.contains(path))
            missing.append(path);
    }
    if (!missing.isEmpty())
        m_watcher.addPaths(missing);
}

void LocalSongsState::sortSongs()
{
    std::stable_sort(m_songs.begin(), m_songs.end(),
                     [](const LocalSong& a, const LocalSong& b) { return a.updatedAt > b.updatedAt; });
}

qsizetype LocalSongsState::indexOf(const QString& id) const
{
    for (qsizetype i = 0; i < m_songs.size(); ++i) {
        if (m_songs.at(i).id == id)
            return i;
    }
    return -1;
}

} // namespace orbek
