#pragma once

#include "orbek/models/local_album.h"
#include "orbek/services/local_record_store.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace orbek {

// The local albums: one .zpalbum file each in Documents/Zephane/Albums, listed by name (lower-cased).
// Operations return futures that finish once their file step has succeeded (and the list has
// changed) or fail with DocumentError, leaving the list as it was.
// They finish through this thread's event loop: continue with QFuture::then, never block on them.
class LocalAlbumsState : public QObject
{
    Q_OBJECT
public:
    // Tests pass their own folder; the program uses instance().
    explicit LocalAlbumsState(const QString& albumsFolder, QObject* parent = nullptr);
    ~LocalAlbumsState() override;

    static LocalAlbumsState& instance();

    const QList<LocalAlbum>& albums() const { return m_store.records(); }
    // The Albums folder once init() has prepared it, else empty; the album editor copies images into it.
    const QString& albumsDir() const { return m_store.dir(); }

    // Creates the folder and loads the albums. Never fails: a failure is logged and leaves the list empty.
    QFuture<void> init();

    std::optional<LocalAlbum> getAlbumById(const QString& id) const;
    // The albums of one artist, in list order.
    QList<LocalAlbum> getAlbumsForArtist(const QString& artistId) const;

    // Writes the album's file and lists it; an album whose id is listed already replaces that entry.
    QFuture<void> addAlbum(const LocalAlbum& album);
    QFuture<LocalAlbum> createAlbum(const QString& artistId, const QString& name);
    // Writes the album's file (deleting its previous file when the name changed) and replaces the entry
    // with the same id, or adds the album when there is none.
    QFuture<void> updateAlbum(const LocalAlbum& album);
    // An unknown id does nothing.
    QFuture<void> deleteAlbum(const QString& id);

signals:
    void changed();

private:
    local_store::RecordStore<LocalAlbum> m_store;
};

} // namespace orbek
