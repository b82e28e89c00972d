#include "orbek/services/local_albums_state.h"

#include "common/app_paths.h"

#include <QDebug>
#include <QDir>

#include <algorithm>

namespace orbek {

LocalAlbumsState::LocalAlbumsState(const QString& albumsFolder, QObject* parent)
    : QObject(parent), m_files(albumsFolder, QStringLiteral("album"))
{
}

LocalAlbumsState::~LocalAlbumsState() = default;

LocalAlbumsState& LocalAlbumsState::instance()
{
    static LocalAlbumsState state(QDir(AppPaths::documentsRoot()).filePath(QStringLiteral("Albums")));
    return state;
}

QFuture<void> LocalAlbumsState::init()
{
    return m_files.prepareAndLoad().then(this, [this](QFuture<local_store::FolderContents<LocalAlbum>> loading) {
        try {
            m_albums = loading.result().records;
            m_albumsDir = m_files.folder();
            sortAlbums();
        } catch (const std::exception& e) {
            qWarning().noquote() << "Error loading local albums: " + QString::fromUtf8(e.what());
            m_albums.clear();
        }
        emit changed();
    });
}

std::optional<LocalAlbum> LocalAlbumsState::getAlbumById(const QString& id) const
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return std::nullopt;
    return m_albums.at(i);
}

QList<LocalAlbum> LocalAlbumsState::getAlbumsForArtist(const QString& artistId) const
{
    QList<LocalAlbum> found;
    for (const LocalAlbum& album : m_albums) {
        if (album.artistId == artistId)
            found.append(album);
    }
    return found;
}

QFuture<void> LocalAlbumsState::addAlbum(const LocalAlbum& album)
{
    return store(album);
}

QFuture<LocalAlbum> LocalAlbumsState::createAlbum(const QString& artistId, const QString& name)
{
    const LocalAlbum album = LocalAlbum::create(artistId, name);
    return store(album).then([album] { return album; });
}

QFuture<void> LocalAlbumsState::updateAlbum(const LocalAlbum& album)
{
    return store(album);
}

// The list changes only once the file is written, so a failed write leaves list and disk agreeing.
QFuture<void> LocalAlbumsState::store(const LocalAlbum& album)
{
    return m_files.write(album).then(this, [this, album] {
        // Looked up now, not before the write: the list may have changed meanwhile.
        const qsizetype i = indexOf(album.id);
        if (i >= 0)
            m_albums[i] = album;
        else
            m_albums.append(album);
        sortAlbums();
        emit changed();
    });
}

QFuture<void> LocalAlbumsState::deleteAlbum(const QString& id)
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return QtFuture::makeReadyFuture();
    return m_files.remove(m_albums.at(i)).then(this, [this, id] {
        const qsizetype at = indexOf(id);
        if (at >= 0)
            m_albums.removeAt(at);
        emit changed();
    });
}

void LocalAlbumsState::sortAlbums()
{
    std::stable_sort(m_albums.begin(), m_albums.end(),
                     [](const LocalAlbum& a, const LocalAlbum& b) { return a.name.toLower() < b.name.toLower(); });
}

qsizetype LocalAlbumsState::indexOf(const QString& id) const
{
    for (qsizetype i = 0; i < m_albums.size(); ++i) {
        if (m_albums.at(i).id == id)
            return i;
    }
    return -1;
}

} // namespace orbek
