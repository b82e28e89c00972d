#pragma once

#include "models/album.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QUrl>

namespace orbek {

class BackendClient;

// The albums of the shared library ("albums") and their bucket "albums". Stateless; failures
// arrive as BackendError through the future.
class AlbumRepository
{
public:
    explicit AlbumRepository(BackendClient& client) : m_client(client) {}

    QFuture<QList<models::Album>> getAlbums() const; // by name
    // Inserts the record (without "id" when it has none) and gives the row the backend stored.
    QFuture<models::Album> createAlbum(const models::Album& album) const;
    QFuture<void> updateAlbum(const models::Album& album) const;
    QFuture<void> deleteAlbum(const QString& id) const;
    // Stores the cover in the bucket "albums" (never replacing an object of that name) and gives its public address.
    QFuture<QUrl> uploadAlbumCover(const QByteArray& bytes, const QString& path) const;

private:
    BackendClient& m_client;
};

} // namespace orbek
