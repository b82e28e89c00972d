#pragma once

#include "orbek/models/local_setlist.h"
#include "orbek/services/local_record_store.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orbek {

class LocalSongsState;
struct LocalSong;

// The local setlists: one .zpsetlist file each in Documents/Zephane/Setlists, listed newest change
// first. Operations return futures that finish once their file step has succeeded (and the list has
// changed) or fail with DocumentError, leaving the list as it was.
// They finish through this thread's event loop: continue with QFuture::then, never block on them.
class LocalSetlistsState : public QObject
{
    Q_OBJECT
public:
    // Tests pass their own folder and song store; the program uses instance().
    LocalSetlistsState(const QString& setlistsFolder, LocalSongsState& songs, QObject* parent = nullptr);
    ~LocalSetlistsState() override;

    static LocalSetlistsState& instance();

    const QList<LocalSetlist>& setlists() const { return m_store.records(); }
    bool isLoading() const { return m_store.isLoading(); }
    const QString& setlistsDir() const { return m_store.dir(); }

    // Creates the folder and loads the setlists. Never fails: a failure is logged and leaves the list empty.
    QFuture<void> init();

    std::optional<LocalSetlist> getSetlistById(const QString& id) const;
    // The setlist's songs in its order; ids without a local song are skipped.
    QList<LocalSong> getSetlistSongs(const QString& setlistId) const;

    QFuture<LocalSetlist> createSetlist(const QString& name, const std::optional<QString>& description = std::nullopt);
    // Writes the setlist's file (deleting its previous file when the name changed) and replaces the
    // entry with the same id, or adds the setlist when there is none.
    QFuture<void> updateSetlist(const LocalSetlist& setlist);
    // An unknown id does nothing.
    QFuture<void> deleteSetlist(const QString& id);

    // Each of these stores the changed setlist through updateSetlist (so it moves to the top) and does
    // nothing for an unknown setlist id. They run one after another, each on the song ids the one
    // before left, so two quick calls never lose a change.
    // Appends the given ids the setlist does not hold yet, in the given order; none new: nothing happens.
    QFuture<void> addSongsToSetlist(const QString& setlistId, const QStringList& songIds);
    // Removes every occurrence; the setlist is stored again even when the id was not in it.
    QFuture<void> removeSongFromSetlist(const QString& setlistId, const QString& songId);
    QFuture<void> reorderSetlistSongs(const QString& setlistId, const QStringList& songIds);

signals:
    void changed();

private:
    // Runs change (returning its future) once the changes asked for before it are done.
    QFuture<void> afterPendingChanges(std::function<QFuture<void>()> change);

    LocalSongsState& m_songs;
    QFuture<void> m_pendingChanges = QtFuture::makeReadyFuture();
    local_store::RecordStore<LocalSetlist> m_store; // last: waits for running file steps before the rest goes
};

} // namespace orbek
