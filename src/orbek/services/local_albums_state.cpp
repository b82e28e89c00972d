/*
 * Offers the local albums as a thin layer over m_store, which holds the list and does the file
 * work. Added here are the filter by artist, the creation of new records and the changed() signal,
 * which the store raises through the callback given to it. Call init() before changing albums, as
 * it prepares the folder.
 */
#include "orbek/services/local_albums_state.h"

#include "common/app_paths.h"

#include <QDir>

namespace orbek {

LocalAlbumsState::LocalAlbumsState(const QString& albumsFolder, QObject* parent)
    : QObject(parent),
      m_store(this, albumsFolder, {.kind = QStringLiteral("album"), .order = local_store::byLowerCaseName<LocalAlbum>},
              [this] { emit changed(); })
{
}

LocalAlbumsState::~LocalAlbumsState() = default;

LocalAlbumsState& LocalAlbumsState::instance()
{
    // Built on the first call, so the documents folder is looked up once and kept for the whole
    // run.
    static LocalAlbumsState state(QDir(AppPaths::documentsRoot()).filePath(QStringLiteral("Albums")));
    return state;
}

QFuture<void> LocalAlbumsState::init()
{
    return m_store.init();
}

std::optional<LocalAlbum> LocalAlbumsState::getAlbumById(const QString& id) const
{
    return m_store.byId(id);
}

QList<LocalAlbum> LocalAlbumsState::getAlbumsForArtist(const QString& artistId) const
{
    // Collects copies, so the result stays valid when the list changes later; an artist without
    // albums gives an empty list.
    QList<LocalAlbum> found;
    for (const LocalAlbum& album : m_store.records()) {
        if (album.artistId == artistId)
            found.append(album);
    }
    return found;
}

QFuture<void> LocalAlbumsState::addAlbum(const LocalAlbum& album)
{
    return m_store.put(album);
}

QFuture<LocalAlbum> LocalAlbumsState::createAlbum(const QString& artistId, const QString& name)
{
    const LocalAlbum album = LocalAlbum::create(artistId, name);
    // The continuation runs only after a successful write; a failed write passes its exception on
    // to the returned future.
    return m_store.put(album).then([album] { return album; });
}

QFuture<void> LocalAlbumsState::updateAlbum(const LocalAlbum& album)
{
    return m_store.put(album);
}

QFuture<void> LocalAlbumsState::deleteAlbum(const QString& id)
{
    return m_store.remove(id);
}

} // namespace orbek
