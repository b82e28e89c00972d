/*
 * Turns album calls into requests on the "albums" table and the bucket of that name, and hands
 * back a future at once. Reads and inserts ask for whole rows and decode them into Album; updates
 * and deletes discard the answer, so their futures report only success or failure. The
 * continuations capture nothing from the repository and run in the client's thread.
 */
#include "core/repositories/album_repository.h"

#include "core/backend_client.h"
#include "core/repositories/repository_support.h"

namespace orbek {

using models::Album;

QFuture<QList<Album>> AlbumRepository::getAlbums() const
{
    return m_client.from(QStringLiteral("albums"))
        .select(QStringLiteral("*"))
        .order(QStringLiteral("name"), true)
        .execute()
        .then(&m_client, [](const Json& rows) { return repo::rowsAs<Album>(rows); });
}

QFuture<Album> AlbumRepository::createAlbum(const Album& album) const
{
    return m_client.from(QStringLiteral("albums"))
        .insert(album.toJson())
        .select(QStringLiteral("*"))
        .single()
        .then(&m_client, [](const Json& row) { return repo::decode([&] { return Album::fromJson(row); }); });
}

QFuture<void> AlbumRepository::updateAlbum(const Album& album) const
{
    return m_client.from(QStringLiteral("albums"))
        .update(album.toJson())
        .select(QStringLiteral("id"))
        .eq(QStringLiteral("id"), album.id)
        .execute()
        .then(&m_client, [](const Json&) {});
}

QFuture<void> AlbumRepository::deleteAlbum(const QString& id) const
{
    return m_client.from(QStringLiteral("albums"))
        .remove()
        .select(QStringLiteral("id"))
        .eq(QStringLiteral("id"), id)
        .execute()
        .then(&m_client, [](const Json&) {});
}

QFuture<QUrl> AlbumRepository::uploadAlbumCover(const QByteArray& bytes, const QString& path) const
{
    // Only the file is stored here and no album row is written, so linking the address to an album
    // is a separate call.
    return m_client.upload(QStringLiteral("albums"), path, bytes, {}, 3600, false);
}

} // namespace orbek
