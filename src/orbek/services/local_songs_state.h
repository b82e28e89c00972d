#pragma once

#include "orbek/models/local_song.h"
#include "orbek/services/local_record_store.h"

#include <QFileSystemWatcher>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace orbek {

// The local songs: one .zpsong file each in Documents/Zephane/Songs, listed newest change first.
// The folder is watched, so song files added, changed or removed by other programs show up about
// half a second later. Operations return futures that finish once their file step has succeeded
// (and the list has changed) or fail with DocumentError, leaving the list as it was.
// They finish through this thread's event loop: continue with QFuture::then, never block on them.
class LocalSongsState : public QObject
{
    Q_OBJECT
public:
    // Tests pass their own folder; the program uses instance().
    explicit LocalSongsState(const QString& songsFolder, QObject* parent = nullptr);
    ~LocalSongsState() override;

    static LocalSongsState& instance();

    const QList<LocalSong>& songs() const { return m_store.records(); }
    bool isLoading() const { return m_store.isLoading(); }
    // The Songs folder once init() has prepared it, else empty.
    const QString& songsDir() const { return m_store.dir(); }

    // Creates the folder, loads the songs and starts the watch. Never fails: a failure is logged and
    // leaves the list empty.
    QFuture<void> init();

    // Accepts the bare id and the cloud form "local_" + id.
    std::optional<LocalSong> getSongById(const QString& id) const;
    // Songs whose "title artist", lower-cased, contains every white-space separated term of the query.
    QList<LocalSong> searchSongs(const QString& query) const;

    QFuture<LocalSong> createSong(const LocalSongDraft& draft);
    // Writes the song's file (deleting its previous file when the name changed) and replaces the entry
    // with the same id, or adds the song when there is none.
    QFuture<void> updateSong(const LocalSong& song);
    // Takes the bare id only; an unknown id does nothing.
    QFuture<void> deleteSong(const QString& id);

    static constexpr int reloadDelayMs = 500;

signals:
    void changed();

private:
    void scheduleReload();
    void reload();
    void watchFiles(const QStringList& files);

    QFileSystemWatcher m_watcher;
    QTimer m_reloadTimer;
    local_store::RecordStore<LocalSong> m_store; // last: waits for running file steps before the rest goes
};

} // namespace orbek
